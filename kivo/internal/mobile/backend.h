// The mobile backend: the phone's side of the platform interface. It does no
// user-interface work itself: every request becomes a host call carried by
// the transport, and every host event becomes a call of the application's
// handler on the application's main task.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/base/slot.h"
#include "kivo/internal/mobile/transport.h"
#include "kivo/internal/mobile/wire/catalogue.h"
#include "kivo/internal/unsupported/backend.h"
#include "kivo/state/state.h"

namespace kivo::mobile {

// One incoming event: the core's own copy of the bytes and, for an event the
// host waits on, the slot its reply goes to.
struct event {
  wire::ByteVec msg;
  std::shared_ptr<ReplySlot> done;
};

// The receiver of the events addressed to one window or tab bar (window,
// tab, stack and surface code implements it). `r` is positioned at the
// event's first field (its id; StatusBarTappedEvent, which goes to the front
// shown window, has no fields). For a waiting event, what is written to
// `reply` is the answer; returning false leaves the event's default reply.
//
// The app-wide events that every window's surface reacts to reach each
// window through the three notices below, after the application's handler
// has been told; a window without a surface ignores them.
class eventTarget {
 public:
  virtual ~eventTarget() = default;
  virtual bool handleEvent(uint64_t op, wire::Reader& r, wire::Writer& reply) = 0;
  // The appearance changed: a surface asks for a new frame.
  virtual void themeChanged() {}
  // Memory is short: a surface that is not gone gets the memory-warning event.
  virtual void memoryWarning() {}
  // The app came back from the background: a surface that skipped a frame
  // meanwhile clears that mark and asks for a frame.
  virtual void foreground() {}
};

// A scheme request in flight; cancelling it is all the backend core needs.
// `owner` tells which responder registered it, so a late answer to a request
// the host cancelled never removes a newer one under the same number.
struct schemeRequest {
  std::function<void()> cancel;
  const void* owner = nullptr;
};
class schemeResponder;

// Receives a pending request's result event; `r` is positioned at the
// event's `req` field, so the continuation decodes the whole record.
using continuation = std::function<void(wire::Reader& r)>;

using pluginEventFn =
    std::function<void(const std::string& plugin, const std::string& name, wire::ByteView data)>;

// Ends a pending request that will get no result: its caller's context was
// cancelled, the application ended or there is no host.
using requestEnd = std::function<void(Error)>;
struct requestCancels;
class serviceWindow;

class Backend : public unsupported::Backend,
                public platform::DeviceBackend,
                public platform::ExitBackend,
                public platform::NavigationBackend {
 public:
  // Creates the backend, takes over the events that arrived before it and
  // publishes it as current. The transport exists only when the core has a
  // host.
  static std::shared_ptr<Backend> New();

  // The one backend, or null before New.
  static Backend* Current() { return current.load(std::memory_order_acquire); }

  ~Backend() override;
  Backend(const Backend&) = delete;
  Backend& operator=(const Backend&) = delete;

  // --- the platform interface
  std::string Name() override { return "ios/mobile"; }
  Error Init(std::shared_ptr<platform::AppHandler> handler,
             const platform::AppOptions& options) override;
  Error Run() override;
  void Step() override;
  void Signal() override;
  void Wake() override;
  void Quit() override;
  bool IsMainThread() override;
  bool NotificationsSupported() override { return true; }
  bool WebViewAvailable() override { return true; }
  Error ReplaceFile(const std::string& target, const std::string& source) override;
  Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(
      std::function<void(const platform::FileWatchNotice&)> notify) override;  // filewatch.cpp

  // --- windows, tabs and stacks (window.cpp, tabs.cpp, stack.cpp)
  Result<std::shared_ptr<platform::Window>> NewWindow(
      std::shared_ptr<platform::WindowOptions> options,
      std::shared_ptr<platform::WindowHandler> handler) override;
  Result<std::shared_ptr<platform::TabBar>> NewTabs(
      const std::vector<platform::Tab>& tabs,
      std::shared_ptr<platform::TabsHandler> handler) override;
  void PopWindow(std::shared_ptr<platform::Window> window, bool animated) override;
  void PushWindow(std::shared_ptr<platform::Window> parent, std::shared_ptr<platform::Window> child,
                  bool animated) override;

  // --- services (services.cpp, dialogs.cpp, clipboard.cpp, requests.cpp)
  std::shared_ptr<platform::AppController> App() override;
  std::shared_ptr<platform::Clipboard> Clipboard() override;
  std::shared_ptr<platform::Dialogs> Dialogs() override;
  std::shared_ptr<platform::Network> Network() override;
  std::shared_ptr<platform::Power> Power() override;
  std::shared_ptr<platform::Screen> Screen() override;
  std::shared_ptr<platform::Secrets> Secrets() override;
  std::shared_ptr<platform::Shell> Shell() override;
  std::shared_ptr<platform::Theme> Theme() override;
  void PopupMenu(std::shared_ptr<platform::Menu> menu, std::shared_ptr<platform::Window> window,
                 std::shared_ptr<platform::Point> at) override;
  void ShowNotification(std::shared_ptr<platform::Notification> notification,
                        platform::Done done) override;
  void RemoveNotification(const std::string& id) override;
  void RemoveAllNotifications() override;
  platform::BatteryStatus Battery() override;
  void Haptic(const std::string& style) override;
  void SaveFile(const std::string& path, const std::string& name,
                std::function<void(std::string, Error)> done) override;
  void SetBarItems(std::shared_ptr<platform::Window> window,
                   const std::vector<platform::BarItem>& items) override;
  void SetOrientations(uint32_t mask) override;
  void SetSystemBars(const std::string& style, bool hidden) override;
  void Share(const platform::ShareRequest& request, platform::Done done) override;
  void PluginCall(const std::string& plugin, const std::string& method, const std::string& args,
                  std::function<void(std::string, Error)> done);
  // Stores a mobile window's bar buttons and sends them to the host.
  void setBarItems(serviceWindow& w, const std::vector<platform::BarItem>& items);
  // The application ends: every pending request fails.
  void Exiting() override;

  // --- the phone's own
  bool StartedHidden() const { return startedHidden; }
  bool WasEndedBySystem() { return appInfo().Restoring; }
  void OnPluginEvent(pluginEventFn fn) { pluginEvents = std::move(fn); }

  // The host's application information, asked once and cached until the
  // locale changes.
  wire::AppInfoReply appInfo();
  void forgetInfo();

  // Main task only: a new window or tab-bar number (one counter, from 1),
  // and a new pending request whose result event goes to `fn` once.
  int64_t newID() { return ++nextID; }
  int64_t addRequest(continuation fn);
  // A request that also ends, with end, when no result can come any more:
  // at once without a host (returning 0, send nothing then), when the
  // calling task's request context (platform::ScopedRequestContext) is cancelled, and
  // when the application ends. Exactly one of fn and end runs.
  int64_t addRequest(continuation fn, requestEnd end);
  // Ends one pending request (nothing when it is no longer pending), or all
  // of them for good (later ones end at once with err).
  void endRequest(int64_t req, const Error& err);
  void endRequests(const Error& err);
  // Ends the requests whose contexts were cancelled meanwhile.
  void endCancelled();

  // Dispatches one event; the reply for a waiting event (empty when nothing
  // was written), none for every other.
  Reply handle(wire::ByteView msg);
  bool handleAll();
  void postReady();
  void stopEvents();

  // --- state, in the order of the backend record
  std::unique_ptr<transport> t;  // null without a host
  std::shared_ptr<platform::AppHandler> h;
  std::atomic<uint64_t> mainID{0};
  WakeSlot notify;  // wakes the main loop; tokens coalesce
  std::atomic<bool> signaled{false}, woken{false}, quit{false};

  std::mutex mu;             // guards events, stopped and looping
  std::deque<event> events;  // first in, first out
  // The events taken from the queue and not yet handled, in order; every
  // taker (a nested main-loop step's too) takes from here first. Read and
  // written by the main loop's thread only.
  std::deque<event> batch_;
  size_t batchAt_ = 0;
  bool takeEvent(event& e);
  bool stopped = false;
  // Run's loop takes events. Before, the queue is bounded (kEarlyEventsMax)
  // and overflowed records that its overflow was logged; after the stop a
  // waiting event is answered at once with no reply.
  bool looping = false;
  bool overflowed = false;

  // Main task only.
  std::map<int64_t, std::shared_ptr<eventTarget>> windows;
  int64_t nextID = 0;
  std::map<int64_t, continuation> reqs;
  int64_t nextReq = 0;
  struct pendingEnd {
    requestEnd end;
    std::function<bool()> unwatch;  // stops watching the caller's context
  };
  std::map<int64_t, pendingEnd> reqEnds;
  Error reqsEnded;                          // set at the end: later requests end at once with it
  std::shared_ptr<requestCancels> cancels;  // filled from any thread
  std::map<int64_t, schemeRequest> schemes;
  // The responders of open scheme requests, for SchemeHeldEvent, which is
  // handled on arrival (on the host's thread) so that the chunk whose call
  // made the host fall behind is already held back.
  std::mutex streamMu;
  std::map<int64_t, std::weak_ptr<schemeResponder>> streaming;  // guarded by streamMu
  // The host's engine is behind on request `req` (held) or has caught up.
  void holdScheme(int64_t req, bool held);
  std::map<int64_t, std::shared_ptr<eventTarget>> tabs;
  std::vector<int64_t> shown;  // shown windows, the front-most last
  bool dark = false;
  pluginEventFn pluginEvents;
  bool ready = false;
  bool background = false;
  bool startedHidden = false;

  std::mutex infoMu;  // guards infoOK and info; held while the host is asked
  bool infoOK = false;
  wire::AppInfoReply info;

 protected:
  Backend();

 private:
  // The events the catalogue routes to the application itself.
  void handleApp(uint64_t op, wire::Reader& r);
  void handleBackground(bool b);
  // Tells every window, in number order; the list is taken first, as a
  // window may close (and leave the table) while it is told.
  void eachWindow(void (eventTarget::*notice)());
  bool toTarget(std::map<int64_t, std::shared_ptr<eventTarget>>& table, uint64_t op,
                wire::Reader& r, wire::Writer& reply);

  static std::atomic<Backend*> current;
};

// Key names of KeyEvent to the platform's key codes; 0 for any other name.
int keyCode(std::string_view name);

// The calling task's number (kivo::TaskNumber): unique per task, never 0.
uint64_t taskNumber();

// The task that runs the product's main function, which becomes the main
// task when it calls Run: before Init it alone counts as the main thread
// (0, the default, for a core started without kivo_start: every thread).
void setProductMainTask(uint64_t task);

// The product's main function returned: Run has ended or was never
// reached, so events held for Run are answered now with no reply.
void productMainReturned();

// Behind kivo_event: queues one event for the backend's main loop and, for
// an event that waits, returns its reply (none when nobody can answer).
Reply deliver(wire::ByteView msg, bool onMain);

// Behind kivo_drain: drains the current backend's transport, if any.
void drain();

// Number of events held for a backend that does not exist yet.
size_t earlyCount();

// At most this many events are held before a backend exists; later ones are
// dropped (logged once) until a backend takes the list.
inline constexpr size_t kEarlyEventsMax = 1024;

// The per-user directories from the host's application information.
UserDirs hostDirs(const wire::AppInfoReply& ai);

}  // namespace kivo::mobile
