#include "kivo/internal/mobile/backend.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "kivo/base/task.h"
#include "kivo/internal/mobile/services.h"
#include "kivo/internal/mobile/waiting.h"
#include "kivo/app/mainloop.h"
#include "kivo/state/state.h"

namespace kivo::mobile {

std::atomic<Backend*> Backend::current{nullptr};

namespace {
// Events that arrived before any backend existed, and the moment a backend
// becomes current: both under one mutex, so no event slips between the two.
std::mutex early;
std::deque<event>& earlyEvents() {
  static auto* list = new std::deque<event>();
  return *list;
}
bool earlyOverflowed = false;  // guarded by early: the overflow was logged
// The task that runs the product's main function, once kivo_start ran it.
std::atomic<uint64_t> productMainTask{0};

const wire::ByteVec readyMsg = {static_cast<uint8_t>(wire::EventOp::Ready)};

// Sleeps until notify has a token. While a task is about to post back (a
// page call started a moment ago being answered), it first looks for the
// token a little while, giving the processor away between looks: a
// sleeping thread's wake-up costs tens of microseconds on a busy machine, a
// good part of a call's whole round trip.
constexpr std::chrono::microseconds kAnswerSpin{100};
constexpr std::chrono::milliseconds kAnswerSoon{1};
//
// While events and answers come one after another (the previous wait ended
// within kBusySpin), it looks that long for the next before sleeping:
// sequential page calls come a few hundred microseconds apart, and a look
// that misses the slower ones makes the next gap longer still. After a long
// wait it does not, so an idle app never spins; nor while many calls are
// out, whose answers keep it awake and whose tasks need the processor.
constexpr std::chrono::microseconds kBusySpin{1000};
// Read and written by the main loop's thread only.
thread_local std::chrono::steady_clock::duration lastWait =
    std::chrono::steady_clock::duration::max();
bool lookFor(WakeSlot& notify) {
  if (lastWait < kBusySpin && !loop.manyExpected()) {
    const auto until = std::chrono::steady_clock::now() + kBusySpin;
    do {
      if (notify.try_take()) return true;
      std::this_thread::yield();
    } while (!loop.manyExpected() && std::chrono::steady_clock::now() < until);
    return false;
  }
  if (loop.expecting(kAnswerSoon)) {
    const auto until = std::chrono::steady_clock::now() + kAnswerSpin;
    do {
      if (notify.try_take()) return true;
      std::this_thread::yield();
    } while (loop.expecting(kAnswerSoon) && std::chrono::steady_clock::now() < until);
  }
  return false;
}
void waitForWork(WakeSlot& notify) {
  const auto since = std::chrono::steady_clock::now();
  if (!lookFor(notify)) notify.take();
  lastWait = std::chrono::steady_clock::now() - since;
}
}  // namespace

// A task's identity, not its thread's: the pool runs many tasks on one
// thread, and only the one that called Init is the main task.
uint64_t taskNumber() { return TaskNumber(); }

Backend::Backend() {
  if (host* hp = theHost()) {
    t = std::make_unique<transport>(hp);
    t->callerIsMain = [this] {
      uint64_t id = mainID.load();
      if (id == 0) id = productMainTask.load();
      return id != 0 && taskNumber() == id;
    };
  }
}

Backend::~Backend() {
  detachCancels(*this);
  // A backend that goes away stops being the one events go to.
  std::lock_guard<std::mutex> lock(early);
  Backend* self = this;
  current.compare_exchange_strong(self, nullptr);
}

std::shared_ptr<Backend> Backend::New() {
  std::shared_ptr<Backend> b(new Backend());
  std::lock_guard<std::mutex> lock(early);
  b->events = std::move(earlyEvents());
  earlyEvents().clear();
  // A queue that is not empty has woken the loop (an event that finds the
  // queue so wakes nobody).
  if (!b->events.empty()) b->notify.try_put(true);
  earlyOverflowed = false;
  current.store(b.get(), std::memory_order_release);
  return b;
}

Error Backend::Init(std::shared_ptr<platform::AppHandler> handler, const platform::AppOptions&) {
  if (!t) {
    return Error::New(
        "kivo: the app runs outside its host; build it with kivo build -platform ios");
  }
  h = std::move(handler);
  mainID = taskNumber();
  // The host is asked for the application first, then for the theme.
  wire::AppInfoReply ai = appInfo();
  usePlatformDirs(hostDirs(ai), ai.Name);
  background = ai.Background;
  startedHidden = ai.Background;
  wire::ThemeReply theme;
  t->call(wire::Theme{}, theme);
  dark = theme.Dark;
  return {};
}

UserDirs hostDirs(const wire::AppInfoReply& ai) {
  UserDirs d;
  // The host's files directory is the app's own configuration directory;
  // home is the container that holds Documents.
  d.config = ai.FilesDir;
  d.cache = ai.CacheDir;
  d.temp = ai.TempDir;
  d.resources = ai.ResourcesDir;
  const std::string docs = "/Documents";
  const std::string& dd = ai.DocumentsDir;
  if (dd.size() > docs.size() && dd.compare(dd.size() - docs.size(), docs.size(), docs) == 0)
    d.home = dd.substr(0, dd.size() - docs.size());
  return d;
}

wire::AppInfoReply Backend::appInfo() {
  std::lock_guard<std::mutex> lock(infoMu);
  if (!infoOK) {
    info = wire::AppInfoReply{};
    if (t) t->call(wire::AppInfo{}, info);
    infoOK = t != nullptr;
  }
  return info;
}

void Backend::forgetInfo() {
  std::lock_guard<std::mutex> lock(infoMu);
  infoOK = false;
}

void setProductMainTask(uint64_t task) { productMainTask.store(task); }

void productMainReturned() {
  std::lock_guard<std::mutex> lock(early);
  if (Backend* b = Backend::Current()) b->stopEvents();
}

bool Backend::IsMainThread() {
  uint64_t id = mainID.load();
  // Before Init the main task is the product's main, when the host started
  // it: a task the product started meanwhile is not, and waits for
  // readiness as it would after.
  if (id == 0) id = productMainTask.load();
  return id == 0 || taskNumber() == id;
}

void Backend::Signal() {
  signaled = true;
  notify.try_put(true);
}

void Backend::Wake() {
  woken = true;
  notify.try_put(true);
}

void Backend::Quit() {
  quit = true;
  notify.try_put(true);
}

Error Backend::ReplaceFile(const std::string& target, const std::string& source) {
  if (std::rename(source.c_str(), target.c_str()) != 0) {
    return Error::New("kivo: rename " + source + " " + target + ": " + std::strerror(errno));
  }
  return {};
}

int64_t Backend::addRequest(continuation fn) {
  int64_t req = ++nextReq;
  reqs[req] = std::move(fn);
  return req;
}

void Backend::postReady() {
  {
    std::lock_guard<std::mutex> lock(mu);
    events.push_front({readyMsg, nullptr});
  }
  notify.try_put(true);
}

Error Backend::Run() {
  {
    std::lock_guard<std::mutex> lock(mu);
    looping = !stopped;
  }
  postReady();
  while (!quit) {
    waitForWork(notify);
    handleAll();
    // An event queued just before the Quit may have come after this round
    // found the queue empty: it is still handled before the loop ends.
    if (quit) handleAll();
  }
  stopEvents();
  endRequests(errLoopStopped);
  return {};
}

bool Backend::handleAll() {
  bool did = false;
  if (!h) return false;  // nothing is handled before Init
  endCancelled();
  if (signaled.exchange(false)) {
    h->Dispatch();
    did = true;
  }
  for (;;) {
    event e;
    if (!takeEvent(e)) break;
    Reply r;
    try {
      r = handle(e.msg);
    } catch (...) {
      // Product code that throws fails its own event only: the loop goes on
      // and a waiting host gets the event's default reply.
      logThrown("an event handler", std::current_exception());
      wire::Reader op(e.msg);
      r = wire::DefaultEventReply(op.Uvarint());
    }
    if (e.done) e.done->put(r ? std::move(r) : Reply(wire::ByteVec{}));
    did = true;
    if (signaled.exchange(false)) h->Dispatch();
  }
  return did;
}

bool Backend::takeEvent(event& e) {
  if (batchAt_ == batch_.size()) {
    batch_.clear();
    batchAt_ = 0;
    std::lock_guard<std::mutex> lock(mu);
    if (events.empty()) return false;
    // The whole queue in one go: the host's thread queueing more meanwhile
    // meets the lock once per batch, not once per event.
    batch_.swap(events);
  }
  e = std::move(batch_[batchAt_++]);
  return true;
}

void Backend::Step() {
  for (;;) {
    if (handleAll()) return;
    if (woken.exchange(false)) return;
    if (quit) return;
    notify.take();
  }
}

void Backend::stopEvents() {
  std::deque<event> left;
  {
    std::lock_guard<std::mutex> lock(mu);
    stopped = true;
    looping = false;
    left.swap(events);
  }
  for (auto& e : left)
    if (e.done) e.done->put(wire::ByteVec{});
}

size_t earlyCount() {
  std::lock_guard<std::mutex> lock(early);
  return earlyEvents().size();
}

Reply deliver(wire::ByteView msg, bool onMain) {
  if (msg.empty()) return std::nullopt;
  wire::Reader r(msg);
  const bool waits = EventWaits(r.Uvarint());
  wire::ByteVec copy(msg.begin(), msg.end());

  Backend* b = Backend::Current();
  if (b == nullptr) {
    std::lock_guard<std::mutex> lock(early);
    b = Backend::Current();
    if (b == nullptr) {
      // Nobody could answer a waiting event yet: the host applies its default.
      if (waits) return std::nullopt;
      if (earlyEvents().size() < kEarlyEventsMax) {
        earlyEvents().push_back({std::move(copy), nullptr});
      } else if (!earlyOverflowed) {
        earlyOverflowed = true;
        std::fprintf(stderr,
                     "kivo: %zu events arrived before the app started; later ones are dropped\n",
                     kEarlyEventsMax);
      }
      return std::nullopt;
    }
  }

  // Until Run's loop takes events the queue holds at most kEarlyEventsMax
  // (those that came before the backend count too); past that an event is
  // dropped, and a waiting one answered at once with no reply.
  auto full = [b] {
    if (b->looping || b->events.size() < kEarlyEventsMax) return false;
    if (!b->overflowed) {
      b->overflowed = true;
      std::fprintf(stderr,
                   "kivo: %zu events arrived before the app started; later ones are dropped\n",
                   kEarlyEventsMax);
    }
    return true;
  };

  if (msg[0] == static_cast<uint8_t>(wire::EventOp::SchemeHeld)) {
    // On arrival: the host sends it from inside the SchemeData call that
    // put it behind, and the word that this chunk was taken runs right
    // after that call, before the core's loop would see the event.
    wire::Reader f(msg.subspan(1));
    int64_t req = f.Int();
    bool held = f.Bool();
    if (f.Err.ok()) b->holdScheme(req, held);
    return std::nullopt;
  }
  if (!waits) {
    bool wake;
    {
      std::lock_guard<std::mutex> lock(b->mu);
      if (full()) return std::nullopt;
      // The loop empties the queue before it sleeps again: only the event
      // that finds it empty needs to wake it.
      wake = b->events.empty();
      b->events.push_back({std::move(copy), nullptr});
    }
    if (wake) b->notify.try_put(true);
    return std::nullopt;
  }

  auto done = std::make_shared<ReplySlot>();
  transport* const waiter = onMain ? b->t.get() : nullptr;
  if (waiter) waiter->enterWait();
  {
    std::lock_guard<std::mutex> lock(b->mu);
    // Once the loop has stopped nobody will answer: the host applies its
    // own default at once. Before Run the event waits in the queue and is
    // answered when Run's loop handles it (or with no reply when the
    // product's main returns without it); meanwhile the waiting host
    // thread still performs the calls the start-up makes.
    if (b->stopped || full()) {
      if (waiter) waiter->leaveWait();
      return std::nullopt;
    }
    // Sent from inside a host call that the core's main task waits for:
    // the core could take the event only after the call returned, and the
    // call cannot return before the event does. It is answered at once
    // with no reply (the host applies its default) and still handled, in
    // order, once the main task is free.
    if (waiter && waiter->insideMainTaskCall()) {
      b->events.push_back({std::move(copy), nullptr});
      waiter->leaveWait();
      b->notify.try_put(true);
      return std::nullopt;
    }
    b->events.push_back({std::move(copy), done});
  }
  b->notify.try_put(true);
  if (waiter) return waiter->wait(*done);
  return done->take();
}

void drain() {
  Backend* b = Backend::Current();
  if (b != nullptr && b->t) b->t->drain();
}

}  // namespace kivo::mobile
