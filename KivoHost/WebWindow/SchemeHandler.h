// The one handler of every private scheme of every web view: each request
// becomes a SchemeRequestEvent for the core, whose SchemeRespond,
// SchemeData, SchemeFinish and SchemeFail calls are fed back into the
// request's task. A task the engine stops is reported once with
// SchemeCancelEvent; later calls for it find nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "KivoHost/Platform/WebView.h"
#include "KivoHost/Wire/Calls.h"

namespace KivoHost {

class SchemeHandler : public URLSchemeHandler, public std::enable_shared_from_this<SchemeHandler> {
 public:
  // Request bodies are read off the main thread up to this size; a larger
  // one fails its request.
  static constexpr size_t kMaxBody = 64u << 20;  // 64 MiB
  static constexpr size_t kBodyChunk = 65536;
  // Back-pressure: when more than kBehind bytes of a response wait for the
  // engine to read them, the core is told to hold its chunks back
  // (SchemeHeldEvent) until the engine has read down to kCaughtUp.
  static constexpr size_t kBehind = 1u << 20;      // 1 MiB
  static constexpr size_t kCaughtUp = 256u << 10;  // 256 KiB
  static constexpr const char* kErrorDomain = "kivo";

  static std::shared_ptr<SchemeHandler> shared();
  // A fresh handler for the next use; for a fresh process state in tests.
  static void resetShared();

  // An open request.
  struct Open {
    std::shared_ptr<URLSchemeTask> task;
    bool announced = false;  // the core has heard of it
    bool responded = false;  // the task has its response
    bool held = false;       // the core was told to hold its chunks back
  };
  int64_t next = 0;  // the last identifier handed out
  std::map<int64_t, Open> tasks;
  std::map<int64_t, URL> urls;

  void startURLSchemeTask(WebView& webView, const std::shared_ptr<URLSchemeTask>& task) override;
  void stopURLSchemeTask(WebView& webView, const std::shared_ptr<URLSchemeTask>& task) override;

  void respond(const SchemeRespondCall& c);
  void data(const SchemeDataCall& c);
  void finish(const SchemeFinishCall& c);
  void fail(const SchemeFailCall& c);

 private:
  void announce(int64_t req, int64_t window, std::vector<uint8_t> body, bool hasBody);
  // Ends a task with an error of the kivo domain and forgets it.
  void abandon(int64_t req, const std::string& message);
};

}  // namespace KivoHost
