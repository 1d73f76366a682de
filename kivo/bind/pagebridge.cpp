/*
 * Carries messages between one page and the native core, in both directions. Text from the page
 * enters through handleMessage, which checks the secret and routes it: a call goes to a task that
 * runs runCall and queues a reply, while cancels and channel messages find their target by id and
 * key. Outgoing messages gather in outbox_, and one pending flush or takeScript turns them into a
 * single script. A bridgeChannel streams values through the same queue and holds senders back when
 * the page falls behind. mu_ guards the call and channel tables, outMu_ the queue; cancel
 * functions and channel closes run with mu_ released, because closing a channel takes mu_ again.
 */
#include "kivo/bind/pagebridge.h"

#include <cstdio>

#include "kivo/base/json.h"
#include "kivo/base/quote.h"
#include "kivo/base/task.h"
#include "kivo/app/app_internal.h"
#include "kivo/app/mainloop.h"

namespace kivo {

namespace {

// A call as the page sends it.
struct callMessage {
  std::string t;
  uint64_t id = 0;
  std::string k;
  std::string m;
  JSON a;
  // When set, runCall gives the call a cancellable context of its own and registers it, so that a
  // later cancel with the same id and key can reach it.
  bool cancel = false;
};
KIVO_RECORD(callMessage, KIVO_FIELD(t, "t"), KIVO_FIELD(id, "id"), KIVO_FIELD(k, "k"),
            KIVO_FIELD(m, "m"), KIVO_FIELD(a, "a"), KIVO_FIELD(cancel, "cancel"));

// Compared byte for byte, so a call must have "t" as its first key and no spaces; other spellings
// go on to decodeDocMessage.
constexpr std::string_view kCallPrefix = R"({"t":"call",)";

void logLine(const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); }

Error decodeCall(std::string_view json, callMessage& c) {
  auto j = ParseJSON(json);
  if (!j.ok()) return j.error();
  // The arguments move out of the parsed message instead of being copied.
  if (j->is_object()) {
    auto it = j->find("a");
    if (it != j->end()) {
      c.a = std::move(*it);
      // The moved-from entry is removed so that DecodeJSON does not find it and write it over c.a.
      j->erase(it);
    }
  }
  if (Error e = DecodeJSON(*j, c)) return e;
  // Missing arguments leave c.a null, which is accepted like an array; an object, string or number
  // is refused here, before a method sees it.
  if (!c.a.is_null() && !c.a.is_array())
    return Error::New("json: cannot decode " + JSONKind(c.a) + " into the arguments");
  return {};
}

// A JSON string of text that may not be valid UTF-8 (an error text made by
// product code): mended rather than lost.
void quoteInto(std::string& out, const std::string& text) {
  if (WriteJSONString(out, text)) (void)WriteJSONString(out, ToValidUTF8(text));
}

// Stores key under id in a table capped at kBridgeTableLimit, dropping the oldest id first: with
// 1024 ids stored, a new one pushes out the first. An id already present gets the new key but
// keeps its place. Table and order must hold the same ids, so code that erases from one erases
// from the other.
template <class Map>
void remember(Map& table, std::deque<uint64_t>& order, uint64_t id, const std::string& key) {
  if (!table.count(id)) {
    order.push_back(id);
    if (order.size() > kBridgeTableLimit) {
      table.erase(order.front());
      order.pop_front();
    }
  }
  table[id] = key;
}

}  // namespace

const char kUntrustedPageText[] =
    "kivo: this page is untrusted (PageOptions.Untrusted) and may not call native methods";
const char kNotTrustedPageText[] =
    "kivo: this page is not allowed to call native methods (see PageOptions.TrustedOrigins)";

bool (*pluginEnabled)(std::string_view name) = nullptr;

const Error errChannelSendOnMain = Error::New(
    "kivo: Channel.Send on the main thread: the page has not taken the values sent so far, "
    "and waiting here would stop it from ever taking them; send from a task");

// Only a started application has a main thread: before Init a backend may
// count every thread as its main one.
bool bridgePage::onMainThread() { return appState().initialized && isMainThread(); }

pageBridge::pageBridge(std::weak_ptr<bridgePage> page) : page_(std::move(page)) {}

pageBridge::~pageBridge() {
  if (pageCancel_) pageCancel_();
}

// Swaps the old state out under mu_ and ends it afterwards. inFlight_ is not reset, because calls
// of the old document still count themselves out when they finish. Queued and held messages also
// stay.
void pageBridge::resetPage(ContextPtr base) {
  CancelFunc old;
  std::unordered_map<uint64_t, std::shared_ptr<bridgeChannel>> oldChannels;
  {
    std::lock_guard<std::mutex> lock(mu_);
    old = std::move(pageCancel_);
    std::tie(pageCtx_, pageCancel_) = Context::WithCancel(base ? base : Context::Background());
    oldChannels.swap(channels_);
    closedEarly_.clear();
    closedEarlyOrder_.clear();
    cancels_.clear();
    ran_.clear();
    canceledEarly_.clear();
    canceledEarlyOrder_.clear();
  }
  {
    std::lock_guard<std::mutex> lock(outMu_);
    domReady_ = false;
  }
  // The old document's calls and streams end with its context.
  if (old) old();
  // Each close calls forgetChannel, which locks mu_ and finds nothing, as the table was already
  // swapped out. With contextEnded, no end message is queued for the page.
  for (auto& [id, ch] : oldChannels) ch->close(bridgeChannel::reason::contextEnded);
}

void pageBridge::closed() {
  CancelFunc cancel;
  {
    std::lock_guard<std::mutex> lock(mu_);
    cancel = pageCancel_;
  }
  {
    std::lock_guard<std::mutex> lock(outMu_);
    // Set before the context is cancelled, so that answers from calls woken by the cancellation
    // are dropped by flush and takeScript instead of being sent.
    closed_ = true;
    later_ = nullptr;
  }
  if (cancel) cancel();
}

ContextPtr pageBridge::pageContext() {
  std::lock_guard<std::mutex> lock(mu_);
  return pageCtx_;
}

size_t pageBridge::callsInFlight() {
  std::lock_guard<std::mutex> lock(mu_);
  return inFlight_;
}

std::optional<docMessage> pageBridge::handleMessage(std::string_view text) {
  auto page = page_.lock();
  if (!page) return std::nullopt;
  // An untrusted page cannot make the core parse large texts.
  if (page->untrusted() && text.size() > 4096) return std::nullopt;
  const std::string& secret = page->secret();
  // An empty secret refuses the message; without that test any text would count as starting with
  // it.
  if (secret.empty() || text.size() < secret.size() || text.substr(0, secret.size()) != secret)
    return std::nullopt;
  std::string_view rest = text.substr(secret.size());
  if (rest.substr(0, kCallPrefix.size()) == kCallPrefix) {
    handleCall(rest);
    return std::nullopt;
  }
  auto decoded = decodeDocMessage(rest);
  if (!decoded) return std::nullopt;
  docMessage& msg = *decoded;
  if (msg.t == "cancel") {
    cancelCall(msg.id, msg.k);
    return std::nullopt;
  }
  if (msg.t == "chan-ack") {
    channelAck(msg.c, msg.k, msg.n);
    return std::nullopt;
  }
  if (msg.t == "chan-close") {
    channelClosedByPage(msg.c, msg.k);
    return std::nullopt;
  }
  // The only document message that is both acted on here and returned to the window.
  if (msg.t == "dom-ready") domReady();
  return decoded;
}

void pageBridge::channelAck(int64_t id, const std::string& key, int64_t n) {
  // Ids arrive signed but the tables use unsigned keys, so a negative id would otherwise turn into
  // a huge one.
  if (id <= 0) return;
  std::shared_ptr<bridgeChannel> ch;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = channels_.find(static_cast<uint64_t>(id));
    // The key must match as well as the id, so an acknowledgement meant for another channel with
    // the same number is ignored.
    if (it != channels_.end() && it->second->token() == key) ch = it->second;
  }
  if (ch) ch->ack(n > 0 ? static_cast<uint64_t>(n) : 0);
}

void pageBridge::channelClosedByPage(int64_t id, const std::string& key) {
  if (id <= 0) return;
  std::shared_ptr<bridgeChannel> ch;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = channels_.find(static_cast<uint64_t>(id));
    if (it == channels_.end()) {
      // The close can overtake the call's task, which may not have made the channel yet. It is
      // remembered, and newChannel then closes the channel as soon as it is made.
      remember(closedEarly_, closedEarlyOrder_, static_cast<uint64_t>(id), key);
    } else if (it->second->token() == key) {
      ch = it->second;
    }
  }
  if (ch) ch->close(bridgeChannel::reason::page);
}

void pageBridge::handleCall(std::string_view json) {
  auto page = page_.lock();
  if (!page) return;
  if (page->untrusted()) {
    // Answered here, without a task or a context: the answer is always no.
    callMessage c;
    if (Error e = decodeCall(json, c)) {
      logLine("kivo: malformed call from window " + std::to_string(page->windowID()) + ": " +
              e.text());
      return;
    }
    reply(c.id, c.k, {false, "", kUntrustedPageText});
    return;
  }
  // Read now because trusted() belongs to the main thread; the task receives the answer as a value
  // and does not ask again.
  bool trusted = page->trusted();
  ContextPtr ctx;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // The slot is taken under the same lock as the test, so the count cannot pass the limit here.
    // With 256 calls running, the next one leaves ctx null and is refused below.
    if (inFlight_ < kMaxCallsInFlight) {
      inFlight_++;
      ctx = pageCtx_ ? pageCtx_ : Context::Background();
    }
  }
  if (!ctx) {
    // The message is decoded even for a refusal, since the reply needs the call's id and key to
    // reach its caller.
    callMessage c;
    if (Error e = decodeCall(json, c)) {
      logLine("kivo: malformed call from window " + std::to_string(page->windowID()) + ": " +
              e.text());
      return;
    }
    reply(c.id, c.k,
          {false, "",
           "kivo: too many calls in flight (" + std::to_string(kMaxCallsInFlight) +
               "); wait for earlier calls to return"});
    return;
  }
  if (!laterAsked_) {
    // Asked once the window exists (its first call): from then on the
    // call's task sends its answer itself, without a hop through the main
    // thread.
    if (auto later = page->evalLater()) {
      // Set only when a function was returned; after a null answer the next call asks again.
      laterAsked_ = true;
      std::lock_guard<std::mutex> lock(outMu_);
      if (!closed_) later_ = std::move(later);
    }
  }
  // Without evalLater the answer comes back to the main thread a task's run
  // later: it looks for it before sleeping.
  bool viaLoop;
  {
    std::lock_guard<std::mutex> lock(outMu_);
    viaLoop = !later_;
  }
  if (viaLoop) loop.expectPost();
  Go(
      [self = shared_from_this(), text = std::string(json), ctx, trusted, viaLoop]() mutable {
        self->runCall(std::move(text), std::move(ctx), trusted);
        if (viaLoop) loop.postExpected();
      },
      "kivo-call");
}

void pageBridge::runCallHere(std::string_view json) {
  auto page = page_.lock();
  if (!page) return;
  bool trusted = page->trusted();
  ContextPtr ctx;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // Counted without testing the limit, because runCall lowers the count when it returns whoever
    // started it.
    inFlight_++;
    ctx = pageCtx_ ? pageCtx_ : Context::Background();
  }
  runCall(std::string(json), std::move(ctx), trusted);
}

// Decodes one call, runs its method and queues the answer. The caller must have raised inFlight_
// already. A refusal, an unknown method and an exception all become error replies; malformed JSON
// is only logged, since its id and key may not have been read.
void pageBridge::runCall(std::string json, ContextPtr ctx, bool trusted) {
  // Gives the slot back on each way out, the early return for malformed JSON included. Being
  // declared first, it is destroyed last, after the call's other locals.
  struct done {
    pageBridge* b;
    ~done() {
      std::lock_guard<std::mutex> lock(b->mu_);
      b->inFlight_--;
    }
  } finished{this};

  callMessage c;
  if (Error e = decodeCall(json, c)) {
    auto page = page_.lock();
    logLine("kivo: malformed call from window " + std::to_string(page ? page->windowID() : 0) +
            ": " + e.text());
    return;
  }
  ContextPtr callCtx = ctx;
  CancelFunc cancel;
  bool registered = false;
  if (c.cancel) {
    std::tie(callCtx, cancel) = Context::WithCancel(ctx);
    // If the page's cancel came first, addCancel cancels the new context at once; the method still
    // runs, with a context that is already done.
    registered = addCancel(c.id, c.k, cancel);
  }

  bind_detail::CallOutcome out;
  std::shared_ptr<const method> m;
  // Work the method hands to the main thread (App.WhenReady, a post) comes
  // before its answer: when some of it is still queued as it returns, the
  // answer goes out behind it, through the main loop, instead of straight
  // from this task.
  const uint64_t postedBefore = mainLoop::lastPostedHere();
  // Tested before the lookup, so an untrusted page gets the same text whether or not the method
  // exists.
  if (!trusted) {
    out = {false, "", kNotTrustedPageText};
  } else if (!(m = lookupMethod(c.m))) {
    std::string plugin;
    if (c.m.rfind("plugin:", 0) == 0) {
      // Takes the text between "plugin:" and the first dot: in "plugin:fs.read" the dot is at 9,
      // so 9 - 7 = 2 characters give "fs". Without a dot the whole remainder is the name.
      plugin =
          c.m.substr(7, c.m.find('.') == std::string::npos ? std::string::npos : c.m.find('.') - 7);
    }
    if (c.m.rfind("plugin:", 0) == 0 && !(pluginEnabled && pluginEnabled(plugin))) {
      out = {false, "",
             "the " + plugin + " plugin is not used: call kivo.Use with it before App.Run"};
    } else {
      out = {false, "", "method " + c.m + " is not bound"};
    }
  } else {
    // Streaming methods get a context of their own, so that the page
    // closing a channel can stop the call.
    ContextPtr methodCtx = callCtx;
    CancelFunc streamCancel;
    if (m->streams) std::tie(methodCtx, streamCancel) = Context::WithCancel(callCtx);
    std::vector<std::shared_ptr<bridgeChannel>> made;
    CallContext cc(methodCtx, trusted);
    bind_detail::CallInput in;
    in.ctx = &cc;
    in.args = &c.a;
    // Passes the page context as well as the method's, since newChannel compares the former with
    // the bridge's current one to spot a document that has gone. The lambda captures locals by
    // reference and must not be called once this block has ended.
    in.makeChannel = [&](uint64_t id) -> Result<std::shared_ptr<bridgeChannel>> {
      auto ch = newChannel(ctx, methodCtx, streamCancel, id, c.k);
      if (ch.ok()) made.push_back(*ch);
      return ch;
    };
    try {
      m->fn(m->target.get(), in, out);
    } catch (const std::exception& e) {
      out = {false, "", std::string("panic: ") + e.what()};
      logLine("kivo: panic in " + m->key() + ": " + Quote(e.what()));
    } catch (...) {
      out = {false, "", "panic: unknown exception"};
      logLine("kivo: panic in " + m->key() + ": unknown exception");
    }
    // Closed before the reply is queued, so the page receives a stream's end message ahead of the
    // call's answer. Channels that are already closed ignore this.
    for (auto& ch : made) ch->close(bridgeChannel::reason::callEnded);
    if (streamCancel) streamCancel();
  }
  const uint64_t postedAfter = mainLoop::lastPostedHere();
  // For example, if the thread's last post was 7 before the method and 9 after it, the reply is
  // posted behind 9 unless the loop has already run through 9. With no new post it is queued
  // directly.
  if (postedAfter != postedBefore && !loop.ranThrough(postedAfter)) {
    mainLoop::restorePostedHere(postedBefore);
    if (auto page = page_.lock()) {
      page->post([self = shared_from_this(), id = c.id, key = c.k, out = std::move(out)] {
        self->reply(id, key, out);
      });
    }
  } else {
    reply(c.id, c.k, out);
  }
  if (registered) removeCancel(c.id);
  // Ends the call's own context even after a normal return, so nothing tied to it stays waiting.
  if (cancel) cancel();
}

// Builds the answer from JSON text: id 7, key "x" and value 42 give
// {"t":"reply","id":7,"k":"x","ok":true,"v":42}. out.value is inserted as it is, so it must
// already be valid JSON, and an empty one is sent as null. Replies do not wait for the document to
// be ready.
void pageBridge::reply(uint64_t id, const std::string& key, const bind_detail::CallOutcome& out) {
  message msg;
  msg.head = R"({"t":"reply","id":)";
  WriteJSONNumber(msg.head, id);
  msg.head += R"(,"k":)";
  quoteInto(msg.head, key);
  if (out.ok) {
    msg.head += R"(,"ok":true,"v":)";
    msg.value = out.value.empty() ? "null" : out.value;
  } else {
    msg.head += R"(,"ok":false,"e":)";
    quoteInto(msg.value, out.error);
  }
  msg.tail = "}";
  enqueue(std::move(msg), false);
}

// Registers a call's cancel function and settles a cancel that arrived before the task got here.
// In that case the entry is stored without a function, because the cancel is used up immediately.
bool pageBridge::addCancel(uint64_t id, const std::string& key, CancelFunc cancel) {
  bool early = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = canceledEarly_.find(id);
    if (it != canceledEarly_.end() && it->second == key) {
      canceledEarly_.erase(it);
      std::erase(canceledEarlyOrder_, id);
      early = true;
    }
    cancels_[id] = {key, early ? CancelFunc() : cancel};
  }
  if (early) cancel();
  return true;
}

// Keeps the entry without its function, so that a late cancel finds it and is not filed in
// canceledEarly_ as if the call were still to come. If the page already cancelled the call, the
// entry is gone and nothing is recorded.
void pageBridge::removeCancel(uint64_t id) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = cancels_.find(id);
  if (it == cancels_.end()) return;
  it->second.cancel = nullptr;  // stays known as having run
  ran_.push_back(id);
  while (ran_.size() > kBridgeTableLimit) {
    auto old = cancels_.find(ran_.front());
    // An id used again by a running call has a function in its entry, and that entry must survive
    // the removal of the old record.
    if (old != cancels_.end() && !old->second.cancel) cancels_.erase(old);
    ran_.pop_front();
  }
}

void pageBridge::cancelCall(int64_t id, const std::string& key) {
  if (id <= 0) return;
  CancelFunc cancel;
  {
    std::lock_guard<std::mutex> lock(mu_);
    auto it = cancels_.find(static_cast<uint64_t>(id));
    if (it == cancels_.end()) {
      remember(canceledEarly_, canceledEarlyOrder_, static_cast<uint64_t>(id), key);
      return;
    }
    if (it->second.token != key) return;
    cancel = std::move(it->second.cancel);
    cancels_.erase(it);
  }
  // Run after mu_ is released: cancelling can close the call's channels, and forgetChannel locks
  // mu_.
  if (cancel) cancel();
}

// Makes a channel and enters it in the table, unless its document has been replaced or the page
// has already closed it. In those two cases the caller still gets a channel, but a closed one,
// whose sends return ErrChannelClosed.
Result<std::shared_ptr<bridgeChannel>> pageBridge::newChannel(const ContextPtr& pageCtx,
                                                              const ContextPtr& callCtx,
                                                              CancelFunc cancel, uint64_t id,
                                                              const std::string& key) {
  auto ch = std::make_shared<bridgeChannel>(weak_from_this(), id, key, callCtx, cancel);
  bool stale = false, closedByPage = false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (pageCtx != pageCtx_) {
      stale = true;
    } else {
      auto it = closedEarly_.find(id);
      if (it != closedEarly_.end() && it->second == key) {
        closedEarly_.erase(it);
        std::erase(closedEarlyOrder_, id);
        closedByPage = true;
      } else {
        channels_[id] = ch;
      }
    }
  }
  if (stale) {
    ch->close(bridgeChannel::reason::contextEnded);
  } else if (closedByPage) {
    ch->close(bridgeChannel::reason::page);
  } else {
    // A weak reference, so that the context's callback does not keep a finished channel alive.
    std::weak_ptr<bridgeChannel> weak = ch;
    ch->setStop(callCtx->OnDone([weak] {
      if (auto c = weak.lock()) c->close(bridgeChannel::reason::contextEnded);
    }));
  }
  return ch;
}

void pageBridge::forgetChannel(uint64_t id, const bridgeChannel* c) {
  std::lock_guard<std::mutex> lock(mu_);
  auto it = channels_.find(id);
  // The pointer is compared because the id may by now belong to a newer channel, which must stay
  // in the table.
  if (it != channels_.end() && it->second.get() == c) channels_.erase(it);
}

// Queues an event that waits for dom-ready. payloadJSON goes into the message unchanged and must
// be valid JSON. Unlike reply, a name that cannot be encoded is returned as an error and not
// mended.
Error pageBridge::emit(std::string_view name, std::string payloadJSON) {
  message msg;
  msg.head = R"({"t":"event","n":)";
  if (Error e = WriteJSONString(msg.head, name))
    return WrapPrefix("kivo: cannot encode event " + Quote(name) + ": ", e);
  msg.head += R"(,"p":)";
  msg.value = std::move(payloadJSON);
  msg.tail = "}";
  enqueue(std::move(msg), true);
  return {};
}

void pageBridge::enqueue(message m, bool waitForDocument) {
  bool schedule = false;
  evalLaterFunc later;
  {
    std::lock_guard<std::mutex> lock(outMu_);
    if (waitForDocument && !domReady_) {
      // Before the document is ready at most 1024 events are held; one more drops the oldest.
      if (held_.size() >= kBridgeTableLimit) held_.pop_front();
      held_.push_back(std::move(m));
      return;
    }
    outbox_.push_back(std::move(m));
    if (!flushing_) {
      // flushing_ means a send is scheduled and has not yet taken the queue. Three messages queued
      // before it runs cause one schedule and leave in one script.
      schedule = flushing_ = true;
      later = later_;
    }
  }
  if (schedule) scheduleFlush(later);
}

// Must be called without outMu_, which is locked below and also by the takeScript callback. When
// later refuses, flushing_ stays set and the posted flush clears it.
void pageBridge::scheduleFlush(const evalLaterFunc& later) {
  std::weak_ptr<pageBridge> weak = weak_from_this();
  if (later) {
    if (later([weak] {
          auto self = weak.lock();
          return self ? self->takeScript() : std::string();
        }))
      return;
    // The platform could not take it (its window is going, or it has no
    // way): from now on the main thread sends.
    std::lock_guard<std::mutex> lock(outMu_);
    later_ = nullptr;
  }
  auto page = page_.lock();
  if (!page) return;
  page->post([weak] {
    if (auto self = weak.lock()) self->flush();
  });
}

void pageBridge::domReady() {
  bool schedule = false;
  evalLaterFunc later;
  {
    std::lock_guard<std::mutex> lock(outMu_);
    domReady_ = true;
    // Held events go behind what is already queued, in their own order. If a send is already
    // pending it picks them up, so no second one is scheduled.
    for (auto& m : held_) outbox_.push_back(std::move(m));
    held_.clear();
    if (!outbox_.empty() && !flushing_) {
      schedule = flushing_ = true;
      later = later_;
    }
  }
  if (schedule) scheduleFlush(later);
}

namespace {

std::string scriptOf(const std::vector<pageBridge::message>& msgs) {
  // The fixed text takes 18 characters, which 20 covers, and the 1 per message pays for its comma.
  // Messages of 30 and 40 characters reserve 20 + 31 + 41 = 92 and use 89, so the string does not
  // grow while it is filled.
  size_t size = 20;
  for (const auto& m : msgs) size += m.head.size() + m.value.size() + m.tail.size() + 1;
  std::string script;
  script.reserve(size);
  script += "__kivo.receive([";
  for (size_t i = 0; i < msgs.size(); i++) {
    if (i) script += ',';
    script += msgs[i].head;
    script += msgs[i].value;
    script += msgs[i].tail;
  }
  script += "])";
  return script;
}

}  // namespace

void pageBridge::flush() {
  auto page = page_.lock();
  // Taken and handed over under the lock: a script that evalLater takes
  // after this one cannot reach the platform before it.
  std::lock_guard<std::mutex> lock(outMu_);
  std::vector<message> msgs;
  msgs.swap(outbox_);
  flushing_ = false;
  if (msgs.empty() || !page || closed_ || !page->isOpen()) return;
  // Runs with outMu_ held, so evalScript must not call back into enqueue or flush on this thread:
  // the mutex is not recursive.
  page->evalScript(scriptOf(msgs));
}

std::string pageBridge::takeScript() {
  std::vector<message> msgs;
  {
    std::lock_guard<std::mutex> lock(outMu_);
    msgs.swap(outbox_);
    flushing_ = false;
    if (closed_) return {};
  }
  if (msgs.empty()) return {};
  // Joined after the lock is released, so that a large script does not hold up threads that are
  // queueing messages.
  return scriptOf(msgs);
}

// ---- channels ----

bridgeChannel::bridgeChannel(std::weak_ptr<pageBridge> bridge, uint64_t id, std::string token,
                             ContextPtr ctx, CancelFunc cancel)
    : bridge_(std::move(bridge)),
      id_(id),
      token_(std::move(token)),
      ctx_(std::move(ctx)),
      cancel_(std::move(cancel)) {
  // The fixed start of a message is built once and reused by each send. For id 5 and token "x" a
  // value 1 goes out as {"t":"chan","c":5,"k":"x","p":1}; the second form adds "a":1 to ask for an
  // acknowledgement.
  std::string prefix = R"({"t":"chan","c":)";
  WriteJSONNumber(prefix, id_);
  prefix += R"(,"k":)";
  quoteInto(prefix, token_);
  head_ = prefix + R"(,"p":)";
  ackHead_ = prefix + R"(,"a":1,"p":)";
}

void bridgeChannel::setStop(std::function<bool()> stop) {
  std::unique_lock<std::mutex> lock(mu_);
  // The channel may have closed before its stop function was known; close then had nothing to run,
  // so it is run here.
  if (closed_) {
    lock.unlock();
    stop();
    return;
  }
  stop_ = std::move(stop);
}

// Sends one value, given as JSON text, and blocks while 64 values are out and not yet taken. With
// seq_ 64 and taken_ 0 a task waits until an acknowledgement or a close wakes it, while the main
// thread gets an error.
Error bridgeChannel::send(std::string value) {
  bool ask = false;
  // The page's acknowledgements are handled on the main thread: there a
  // full window can never open, so the send fails instead of waiting.
  std::shared_ptr<bridgePage> page;
  if (auto bridge = bridge_.lock()) page = bridge->page_.lock();
  const bool main = page && page->onMainThread();
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (main && !closed_ && seq_ - taken_ >= kChannelWindow) return errChannelSendOnMain;
    cond_.wait(lock, [&] { return closed_ || seq_ - taken_ < kChannelWindow; });
    if (closed_) return ErrChannelClosed;
    seq_++;
    // Asked for an acknowledgement twice per window, so that a page that
    // keeps up never stalls the sender.
    if (seq_ - asked_ >= kChannelWindow / 2) {
      ask = true;
      asked_ = seq_;
      asks_.push_back({seq_, sent_});
    }
    sent_++;
  }
  auto bridge = bridge_.lock();
  if (!bridge) return ErrChannelClosed;
  bridge->enqueue({ask ? ackHead_ : head_, std::move(value), "}"}, false);
  return {};
}

void bridgeChannel::ack(uint64_t n) {
  {
    // n is a running total, not an increment, so a late smaller number changes nothing. With 40
    // values sent, an acknowledgement of 100 counts as 40; otherwise seq_ - taken_ would wrap
    // around.
    std::lock_guard<std::mutex> lock(mu_);
    while (!asks_.empty() && asks_.front().first <= n) asks_.pop_front();
    // The page cannot take what was never sent.
    if (n > taken_) taken_ = std::min(n, seq_);
  }
  cond_.notify_all();
}

// The first close wins and later ones return at once. A close by the page cancels the method's
// context, the end of the call queues an end message, and an ended context does neither. Waiting
// senders wake in all three cases and return ErrChannelClosed.
void bridgeChannel::close(reason why) {
  std::function<bool()> stop;
  {
    std::lock_guard<std::mutex> lock(mu_);
    if (closed_) return;
    closed_ = true;
    stop = std::move(stop_);
  }
  cond_.notify_all();
  auto bridge = bridge_.lock();
  if (why == reason::page && cancel_) cancel_();
  if (why == reason::callEnded && bridge) {
    std::string end = R"({"t":"chan","c":)";
    WriteJSONNumber(end, id_);
    end += R"(,"k":)";
    quoteInto(end, token_);
    end += R"(,"end":true})";
    bridge->enqueue({std::move(end), "", ""}, false);
  }
  if (stop) stop();
  // This can drop the table's reference to the channel, so whoever calls close must hold one of
  // its own.
  if (bridge) bridge->forgetChannel(id_, this);
}

// The answer can be out of date as soon as it is returned; send makes its own check under the
// lock.
bool bridgeChannel::isClosed() {
  std::lock_guard<std::mutex> lock(mu_);
  return closed_;
}

namespace bind_detail {

Error channelSend(bridgeChannel& c, std::string value) { return c.send(std::move(value)); }
bool channelClosed(bridgeChannel& c) { return c.isClosed(); }
uint64_t channelID(bridgeChannel& c) { return c.id(); }

}  // namespace bind_detail

}  // namespace kivo
