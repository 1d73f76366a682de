// A response body the host writes while the engine reads it: a GInputStream
// fed on the main thread, read asynchronously by the engine (which asks for
// 8192 bytes at a time whatever the host writes). The engine giving up on
// the stream (a cancelled read, or closing it before its end) is reported
// once through onStopped.
//
// What is written is handed to a waiting read at once, inside push, and so
// is the read the engine starts from that read's callback, until nothing is
// left: the engine keeps up with the writer on the same main-loop turn
// rather than one read per turn behind every source ahead of it, and the
// bytes written are not held longer than the engine takes to ask for them.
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

namespace KivoHost {

class SchemeFeed : public std::enable_shared_from_this<SchemeFeed> {
 public:
  // What the feed holds for an engine that has stopped reading. The core
  // runs at most a few chunks ahead of the calls the host has performed,
  // so only an engine that no longer reads lets this much pile up: past
  // it the feed drops what it holds, fails the stream and reports the stop
  // (the core is told to stop serving), instead of growing for ever.
  static constexpr size_t kMaxBuffered = 16u << 20;  // 16 MiB

  // A stream that reads from `feed`; the caller owns the reference.
  static GInputStream* NewStream(const std::shared_ptr<SchemeFeed>& feed);

  explicit SchemeFeed(size_t maxBuffered = kMaxBuffered);
  ~SchemeFeed();

  void push(std::span<const uint8_t> data);
  void finish();
  void fail(const std::string& message);

  std::function<void()> onStopped;
  size_t buffered() const { return buffered_; }
  // Calls `fn` once when the reads have taken the buffer down to `level`
  // bytes or fewer: at once when it is there already, else from the read
  // that gets it there. A stop drops it.
  void whenBufferedAtMost(size_t level, std::function<void()> fn);

  // The stream's side.
  struct Reader;

 private:
  friend struct Reader;
  struct Pending;
  // Answers the waiting read, and the reads its callback starts, while
  // there is something to answer them with.
  void serve();
  // Whether the waiting read can be answered now.
  bool answerable() const;
  void answer();
  // Serves from an idle of the read's priority (never inside the engine's
  // own read call).
  void serveLater();
  void stopped();
  // More than maxBuffered_ waiting: drops it, fails the stream, reports a stop.
  void overflow();
  size_t take(void* buffer, size_t count);
  // Copies what the reads left of the caller's bytes into the kept pieces.
  void keepBorrowed();
  std::unique_ptr<Pending> release();

  // The pieces written and not read yet; the first is read from at_.
  std::deque<std::vector<uint8_t>> data_;
  // The caller's bytes during a write to a waiting read, not copied yet.
  std::span<const uint8_t> borrowed_;
  size_t at_ = 0, buffered_ = 0;
  const size_t maxBuffered_;
  bool ended_ = false, eofRead_ = false, stopped_ = false;
  bool serving_ = false, serveQueued_ = false;
  std::optional<std::string> error_;
  std::unique_ptr<Pending> pending_;
  size_t drainLevel_ = 0;
  std::function<void()> drained_;
};

}  // namespace KivoHost
