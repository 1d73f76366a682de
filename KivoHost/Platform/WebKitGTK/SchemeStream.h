// A response body the host writes while the engine reads it: a GInputStream
// fed on the main thread, read asynchronously by the engine (which asks for
// 8192 bytes at a time whatever the host writes). The engine giving up on
// the stream (a cancelled read, or closing it before its end) is reported
// once through onStopped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

typedef struct _GInputStream GInputStream;
struct _GTask;

namespace KivoHost {

class SchemeFeed {
 public:
  // A stream that reads from `feed`; the caller owns the reference.
  static GInputStream* NewStream(const std::shared_ptr<SchemeFeed>& feed);

  SchemeFeed();
  ~SchemeFeed();

  void push(std::span<const uint8_t> data);
  void finish();
  void fail(const std::string& message);

  std::function<void()> onStopped;
  size_t buffered() const { return buffered_; }

  // The stream's side.
  struct Reader;

 private:
  friend struct Reader;
  void serve();
  void stopped();
  size_t take(void* buffer, size_t count);
  struct _GTask* release();

  // The pieces written and not read yet; the first is read from at_.
  std::deque<std::vector<uint8_t>> data_;
  size_t at_ = 0, buffered_ = 0;
  bool ended_ = false, eofRead_ = false, stopped_ = false;
  std::optional<std::string> error_;
  struct Pending;
  std::unique_ptr<Pending> pending_;
};

}  // namespace KivoHost
