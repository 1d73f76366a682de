// The core side of one page's bridge: messages from the page (calls,
// cancels, channel acknowledgements and document messages), bound calls on
// tasks, and the queue of messages to the page.
//
// The window owns one pageBridge, through a std::shared_ptr (calls running
// on tasks keep it alive), and implements bridgePage for it; the bridge
// keeps only a weak reference to the window, so calls still running when the
// window goes away find it gone and send nothing.
//
// A page window connects it like this (content windows have none):
//   - at creation and at every commit, resetPage with a context carrying
//     the window under callerKey (the host window for a web view) and the
//     page under pageKey;
//   - its platform Message callback hands the text to handleMessage and
//     acts on the document message it returns;
//   - its Closed handling calls closed();
//   - events for the page go through Emit ("kivo:window-active", ...);
//   - bridge::Script (internal/bridge/bridge.h) is its first user script.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/bind.h"
#include "kivo/bind/bind_internal.h"
#include "kivo/internal/bridge/doc_message.h"

namespace kivo {

using evalLaterFunc = std::function<bool(std::function<std::string()> makeScript)>;

// What the bridge needs of the window that shows the page. Called on the
// main thread, except windowID and post, which may be called from any task.
class bridgePage {
 public:
  virtual ~bridgePage() = default;
  virtual int windowID() = 0;
  // The random key every message of this window's pages begins with.
  virtual const std::string& secret() = 0;
  // PageOptions.Untrusted: never trusted, whatever the origin.
  virtual bool untrusted() = 0;
  // Whether the page's current origin is trusted (recomputed at each commit).
  virtual bool trusted() = 0;
  virtual bool isOpen() = 0;
  // Runs script in the page (the platform's Eval).
  virtual void evalScript(const std::string& script) = 0;
  // Runs fn on the main thread later (the main loop's post).
  virtual void post(std::function<void()> fn) = 0;
  // Whether the caller runs on the main thread, where nothing may wait for
  // the page: its acknowledgements arrive on that thread (any task).
  virtual bool onMainThread();
  // Asked on the main thread: a way to send scripts to the page from any
  // task, each made only when the platform is about to send it (an empty
  // one sends nothing); it answers false when it could not take the script.
  // Null (the default) when the platform has none: the bridge then sends
  // from the main thread.
  virtual evalLaterFunc evalLater() { return nullptr; }
};

// Texts of refused calls (docs/bridge.md lists them).
extern const char kUntrustedPageText[];
extern const char kNotTrustedPageText[];

// A page may have this many bound calls running at once; past it a call is
// answered at once with an error and starts no task.
inline constexpr size_t kMaxCallsInFlight = 256;
// How many values a channel may send ahead of what the page has taken.
inline constexpr uint64_t kChannelWindow = 64;
// A send past the window on the main thread fails with this rather than
// wait for acknowledgements that only the main thread could take.
extern const Error errChannelSendOnMain;
// Sizes of the per-document bookkeeping tables.
inline constexpr size_t kBridgeTableLimit = 1024;

// "plugin:" method keys: whether the plug-in was enabled with kivo.Use.
// Null until plug-ins exist: none is enabled.
extern bool (*pluginEnabled)(std::string_view name);

class pageBridge : public std::enable_shared_from_this<pageBridge> {
 public:
  explicit pageBridge(std::weak_ptr<bridgePage> page);
  ~pageBridge();

  // A new document committed (and at creation): the old page context is
  // cancelled, the per-document tables start afresh, and messages that
  // must wait for the document wait again. base carries the calling window.
  void resetPage(ContextPtr base);
  // The window closed: pending calls see their context cancelled.
  void closed();

  // A message the page posted (main thread). Calls, cancels and channel
  // messages are handled here; the document messages ("dom-ready",
  // "theme-color", ...) are returned for the window to act on, "dom-ready"
  // after its held messages have been released.
  std::optional<docMessage> handleMessage(std::string_view text);

  // The steps of handleMessage, for a window that checks the secret and
  // decodes the document messages itself (main thread):
  //   a remainder that starts with {"t":"call", goes to handleCall;
  //   "cancel" to cancelCall, "chan-ack" to channelAck, "chan-close" to
  //   channelClosedByPage; "dom-ready" to documentReady before the window's
  //   own handling.
  void handleCall(std::string_view json);
  void cancelCall(int64_t id, const std::string& key);
  void channelAck(int64_t id, const std::string& key, int64_t n);
  void channelClosedByPage(int64_t id, const std::string& key);
  void documentReady() { domReady(); }

  // Sends an event to the page once its document is ready.
  Error emit(std::string_view name, std::string payloadJSON);
  template <class T>
  Error Emit(std::string_view name, const T& payload) {
    std::string out;
    if (Error e = EncodeJSON(payload, out))
      return WrapPrefix("kivo: cannot encode event " + Quote(name) + ": ", e);
    return emit(name, std::move(out));
  }

  // Sends what is queued, as one script (main thread).
  void flush();
  // Takes what is queued as one script, or "" when nothing is or the page
  // has closed (any thread; what evalLater runs).
  std::string takeScript();

  // Runs one call message (the JSON after the secret) on this thread, as
  // a task would: for the benchmark and the fuzzer, which measure and
  // explore the call path without the thread hop.
  void runCallHere(std::string_view json);

  // For tests and the benchmark.
  size_t callsInFlight();
  ContextPtr pageContext();

  // One message to the page, in three parts so that a large value is never
  // copied into a new buffer.
  struct message {
    std::string head, value, tail;
  };
  void enqueue(message m, bool waitForDocument);

 private:
  friend class bridgeChannel;

  void runCall(std::string json, ContextPtr ctx, bool trusted);
  void reply(uint64_t id, const std::string& key, const bind_detail::CallOutcome& out);
  bool addCancel(uint64_t id, const std::string& key, CancelFunc cancel);
  void removeCancel(uint64_t id);
  Result<std::shared_ptr<bridgeChannel>> newChannel(const ContextPtr& pageCtx,
                                                    const ContextPtr& callCtx, CancelFunc cancel,
                                                    uint64_t id, const std::string& key);
  void forgetChannel(uint64_t id, const bridgeChannel* c);
  void domReady();
  // Has what enqueue queued sent, through evalLater when the page has it.
  void scheduleFlush(const evalLaterFunc& later);

  std::weak_ptr<bridgePage> page_;

  // Guards the page context and the call and channel tables.
  std::mutex mu_;
  ContextPtr pageCtx_;
  CancelFunc pageCancel_;
  std::unordered_map<uint64_t, std::shared_ptr<bridgeChannel>> channels_;
  std::map<uint64_t, std::string> closedEarly_;
  std::deque<uint64_t> closedEarlyOrder_;
  struct pendingCancel {
    std::string token;
    CancelFunc cancel;  // empty once the call ran
  };
  std::unordered_map<uint64_t, pendingCancel> cancels_;
  std::deque<uint64_t> ran_;
  std::map<uint64_t, std::string> canceledEarly_;
  std::deque<uint64_t> canceledEarlyOrder_;
  size_t inFlight_ = 0;

  // Guards the outgoing queue. A script taken from it is handed to the
  // platform under it too (flush), or taken by the platform in its own call
  // order (evalLater): scripts reach the page in queue order either way.
  std::mutex outMu_;
  std::vector<message> outbox_;
  bool flushing_ = false;
  // The page's evalLater (set on the main thread once the window has one);
  // closed_: the window closed, nothing more is sent.
  evalLaterFunc later_;
  bool laterAsked_ = false;  // main thread only
  bool closed_ = false;
  std::deque<message> held_;
  bool domReady_ = false;
};

// The core side of one stream to the page.
class bridgeChannel : public std::enable_shared_from_this<bridgeChannel> {
 public:
  enum class reason { page, callEnded, contextEnded };

  bridgeChannel(std::weak_ptr<pageBridge> bridge, uint64_t id, std::string token, ContextPtr ctx,
                CancelFunc cancel);

  Error send(std::string value);
  // The page has taken n values.
  void ack(uint64_t n);
  void close(reason why);
  bool isClosed();
  uint64_t id() const { return id_; }
  const std::string& token() const { return token_; }
  void setStop(std::function<bool()> stop);

 private:
  std::weak_ptr<pageBridge> bridge_;
  const uint64_t id_;
  const std::string token_;
  ContextPtr ctx_;
  CancelFunc cancel_;
  std::string head_, ackHead_;
  std::mutex mu_;
  std::condition_variable cond_;
  bool closed_ = false;
  std::function<bool()> stop_;
  uint64_t seq_ = 0, sent_ = 0, taken_ = 0, asked_ = 0;
  std::deque<std::pair<uint64_t, uint64_t>> asks_;
};

}  // namespace kivo
