// The private schemes: the registry, turning a platform request into an
// HTTP request, the cross-origin rules and the response writer that streams
// the answer back through the platform's responder on the main thread.
#include <charconv>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <deque>
#include <mutex>
#include <optional>
#include <unordered_map>

#include "kivo/base/task.h"
#include "kivo/app/mainloop.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_internal.h"
#include "kivo/window/page_internal.h"
#include "kivo/scheme/scheme_internal.h"

namespace kivo {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool bodyAllowed(int status) {
  return !((status >= 100 && status < 200) || status == 204 || status == 304);
}

// A declared length: the field's digits, or -1 when absent or not a number.
int64_t declaredLength(const http::Header& h) {
  const std::vector<std::string>* v = h.Values("Content-Length");
  if (v == nullptr || v->empty()) return -1;
  const std::string& s = v->front();
  int64_t n = -1;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size() || n < 0) return -1;
  return n;
}

platform::Header toPlatform(const http::Header& h) { return h.map(); }

const Error errBodyNotAllowed =
    Error::New("kivo: request method or response status code does not allow body");
const Error errTooLong = Error::New("kivo: wrote more than the declared Content-Length");

// Tokens for chunks in flight: posted to the main thread and not yet taken
// by the platform.
class tokens {
 public:
  // False once stopped: the request was cancelled, and what is in flight
  // may never be taken.
  bool acquire() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return used_ < kSchemeInFlight || stopped_; });
    if (stopped_) return false;
    used_++;
    return true;
  }
  void stop() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      stopped_ = true;
    }
    cv_.notify_all();
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      used_--;
    }
    cv_.notify_one();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  int used_ = 0;
  bool stopped_ = false;
};

// The response side of one request, used by the serving task only.
class schemeWriter : public http::ResponseWriter {
 public:
  schemeWriter(std::shared_ptr<platform::SchemeRequest> req, bool head, std::string url)
      : req_(std::move(req)),
        responder_(req_->Responder),
        body_(std::dynamic_pointer_cast<platform::SchemeBodyWriter>(req_->Responder)),
        queued_(std::make_shared<tokens>()),
        head_(head),
        url_(std::move(url)) {
    if (req_->Context) {
      auto q = queued_;
      unwatch_ = req_->Context->OnDone([q] { q->stop(); });
    }
  }
  ~schemeWriter() override {
    if (unwatch_) unwatch_();
  }

  http::Header& Header() override { return header_; }

  void WriteHeader(int status) override {
    if (wroteHeader_) return;
    wroteHeader_ = true;
    status_ = status < 100 || status > 999 ? 500 : status;
    declared_ = declaredLength(header_);
  }

  Error Write(std::span<const uint8_t> data) override {
    if (err_) return err_;
    if (req_->Context && req_->Context->Done()) return req_->Context->Err();
    if (!wroteHeader_) WriteHeader(200);
    if (data.empty()) return Error();
    if (!bodyAllowed(status_)) return errBodyNotAllowed;
    if (declared_ >= 0 && written_ + static_cast<int64_t>(data.size()) > declared_) {
      return errTooLong;
    }
    written_ += static_cast<int64_t>(data.size());
    if (head_) {
      // Nothing is sent for HEAD; the first bytes still tell the type.
      if (!sentHeader_ && buf_.size() < 512) {
        size_t take = std::min(data.size(), 512 - buf_.size());
        buf_.insert(buf_.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(take));
      }
      return Error();
    }
    while (!data.empty()) {
      if (buf_.empty() && data.size() >= kSchemeChunk) {
        // A whole chunk straight from the caller's bytes.
        chunked_ = true;
        sendHead(false, data);
        sendChunk(platform::Bytes(data.begin(), data.begin() + kSchemeChunk));
        data = data.subspan(kSchemeChunk);
      } else {
        size_t take = std::min(data.size(), kSchemeChunk - buf_.size());
        buf_.insert(buf_.end(), data.begin(), data.begin() + static_cast<ptrdiff_t>(take));
        data = data.subspan(take);
        if (buf_.size() == kSchemeChunk) {
          chunked_ = true;
          sendHead(false);
          sendChunk(std::exchange(buf_, {}));
        }
      }
      if (err_) return err_;
    }
    return Error();
  }

  void Flush() override {
    if (!wroteHeader_) WriteHeader(200);
    // Once flushed the body is a stream: its length is no longer known.
    chunked_ = true;
    flush(false);
  }

  // Ends the response: once, with Finish, or with Fail when it cannot be
  // a whole answer.
  void finish() {
    if (finished_) return;
    finished_ = true;
    if (!wroteHeader_) WriteHeader(200);
    Error failure = err_;
    if (!failure && req_->Context && req_->Context->Done()) failure = req_->Context->Err();
    if (!failure && !head_ && declared_ >= 0 && bodyAllowed(status_) && written_ < declared_) {
      failure =
          Error::New("kivo: serving " + url_ + ": the handler wrote " + std::to_string(written_) +
                     " of the " + std::to_string(declared_) + " bytes it declared");
      std::fprintf(stderr, "%s\n", failure.text().c_str());
    }
    if (!failure) flush(true);
    if (!failure && err_) failure = err_;
    auto r = responder_;
    if (failure) {
      // Buffered bytes are dropped: the platform hears of the failure
      // after whatever it already received, in order.
      (void)loop.post([r, failure] { r->Fail(failure); });
      return;
    }
    (void)loop.post([r] { r->Finish(); });
  }

  // Ends the response with this failure instead of its answer.
  void fail(Error e) {
    if (!err_) err_ = std::move(e);
  }

  // The handler threw: while nothing has reached the platform the answer
  // becomes a bare 500; after that the response can only fail, or the
  // page would take a cut body for a whole one.
  void panic(const Error& e) {
    if (sentHeader_) {
      fail(e);
      return;
    }
    header_.clear();
    buf_.clear();
    written_ = 0;
    declared_ = -1;
    chunked_ = false;
    wroteHeader_ = false;
    WriteHeader(500);
  }

 private:
  void flush(bool final) {
    sendHead(final);
    if (!buf_.empty() && !head_) sendChunk(std::exchange(buf_, {}));
    if (head_) buf_.clear();
  }

  // The head, once. `final`: the whole body is in the buffer, so its
  // length is known.
  // `first`: the bytes about to go out when they are not buffered.
  void sendHead(bool final, std::span<const uint8_t> first = {}) {
    if (sentHeader_ || err_) return;
    sentHeader_ = true;
    std::span<const uint8_t> sniff = buf_.empty() ? first : std::span<const uint8_t>(buf_);
    if (!header_.Has("Content-Type") && status_ != 204 && status_ != 304 && !sniff.empty()) {
      header_.Set("Content-Type", http::DetectContentType(sniff));
    }
    if (final && !chunked_ && bodyAllowed(status_)) {
      // The length of what was written, whatever the handler claimed (a
      // claim larger than the body fails the response in finish).
      if (!head_ || (written_ > 0 && declared_ < 0)) {
        header_.Set("Content-Length", std::to_string(written_));
      }
    }
    if (!bodyAllowed(status_)) header_.Del("Content-Length");
    auto r = responder_;
    platform::Header h = toPlatform(header_);
    int status = status_;
    if (body_) {
      bool ran = false;
      onMain([&] {
        ran = true;
        r->Respond(status, h);
      });
      if (!ran) err_ = errLoopStopped;
      return;
    }
    if (!loop.post([r, status, h = std::move(h)] { r->Respond(status, h); })) {
      err_ = errLoopStopped;
    }
  }

  void sendChunk(platform::Bytes chunk) {
    if (err_ || chunk.empty()) return;
    if (body_) {
      if (Error e = body_->WriteBody(chunk)) err_ = e;
      return;
    }
    auto q = queued_;
    if (!q->acquire()) {
      err_ = req_->Context->Err();
      return;
    }
    auto r = responder_;
    if (!loop.post(
            [r, q, chunk = std::move(chunk)] { r->WriteThen(chunk, [q] { q->release(); }); })) {
      q->release();
      err_ = errLoopStopped;
    }
  }

  std::shared_ptr<platform::SchemeRequest> req_;
  std::shared_ptr<platform::SchemeResponder> responder_;
  std::shared_ptr<platform::SchemeBodyWriter> body_;
  std::shared_ptr<tokens> queued_;
  std::function<bool()> unwatch_;
  const bool head_;
  const std::string url_;
  http::Header header_;
  int status_ = 0;
  bool wroteHeader_ = false;
  platform::Bytes buf_;
  bool chunked_ = false;
  bool sentHeader_ = false;
  bool finished_ = false;
  Error err_;
  int64_t declared_ = -1;
  int64_t written_ = 0;
};

bool isRedirect(int status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Stands between a handler and the response for one hop: a redirect
// within the request's own scheme and host is kept back (neither the
// engine's scheme tasks nor the phone's follow one; they take it as the
// final answer), anything else goes straight through.
class redirectCatcher : public http::ResponseWriter {
 public:
  redirectCatcher(http::ResponseWriter& out, const http::Request& r, http::Header start,
                  bool sameDirectory)
      : out_(out), r_(r), header_(std::move(start)), sameDirectory_(sameDirectory) {}

  http::Header& Header() override { return passed_ ? out_.Header() : header_; }

  void WriteHeader(int status) override {
    if (passed_ || caught_) return;
    if (isRedirect(status)) {
      if (std::optional<http::URL> to = sameSite(header_.Get("Location"))) {
        caught_ = true;
        status_ = status;
        target_ = std::move(*to);
        return;
      }
    }
    passed_ = true;
    out_.Header() = std::move(header_);
    out_.WriteHeader(status);
  }

  Error Write(std::span<const uint8_t> data) override {
    if (!passed_ && !caught_) WriteHeader(200);
    if (caught_) return Error();  // a redirect's body is never shown
    return out_.Write(data);
  }

  void Flush() override {
    if (!passed_ && !caught_) WriteHeader(200);
    if (!caught_) out_.Flush();
  }

  bool caught() const { return caught_; }
  int status() const { return status_; }
  const http::URL& target() const { return target_; }
  const std::string& targetText() const { return targetText_; }

 private:
  // The Location resolved against the request, when it stays on the
  // request's scheme, host and port, and (when asked) in the request's own
  // directory: a page keeps the URL it asked for, so relative links inside
  // the answer must resolve the same from both (a directory named without
  // its slash is not followed: its page's links would resolve one level
  // too high).
  std::optional<http::URL> sameSite(const std::string& location) {
    if (location.empty()) return std::nullopt;
    Result<std::string> abs = resolveURL(location, r_.RawURL);
    if (!abs.ok()) return std::nullopt;
    Result<http::URL> u = http::ParseURL(*abs);
    if (!u.ok() || u->Scheme != r_.URL.Scheme || u->Host != r_.URL.Host || u->Port != r_.URL.Port ||
        u->User != r_.URL.User ||
        (sameDirectory_ && directory(u->RawPath) != directory(r_.URL.RawPath))) {
      return std::nullopt;
    }
    targetText_ = *abs;
    return *u;
  }

  static std::string_view directory(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  }

  http::ResponseWriter& out_;
  const http::Request& r_;
  http::Header header_;
  bool sameDirectory_;
  bool passed_ = false;
  bool caught_ = false;
  int status_ = 0;
  http::URL target_;
  std::string targetText_;
};

// The request a kept-back redirect leads to: the same request at the new
// URL; 303, and 301 or 302 after a POST, turn it into a GET without body,
// as browsers do.
void followRedirect(http::Request& r, const redirectCatcher& c) {
  r.RawURL = c.targetText();
  r.URL = c.target();
  r.RequestURI = r.URL.RequestURI();
  bool toGet = (c.status() == 303 && r.Method != "GET" && r.Method != "HEAD") ||
               ((c.status() == 301 || c.status() == 302) && r.Method == "POST");
  if (toGet) {
    r.Method = "GET";
    r.Body.clear();
    r.ContentLength = 0;
    r.Header.Del("Content-Length");
    r.Header.Del("Content-Type");
  }
}

}  // namespace

Error serveFollowingRedirects(const http::Handler& handler, http::ResponseWriter& w,
                              http::Request& r, bool sameDirectory) {
  const http::Header start = w.Header();
  for (int hops = 0;; hops++) {
    redirectCatcher c(w, r, start, sameDirectory);
    handler(c, r);
    if (!c.caught()) return Error();
    if (hops == kMaxSchemeRedirects) {
      return Error::New("more than " + std::to_string(kMaxSchemeRedirects) +
                        " redirects (the last to " + c.targetText() + ")");
    }
    if (r.Context && r.Context->Done()) return Error();  // the writer reports the cancellation
    followRedirect(r, c);
  }
}

namespace {

// Reads a platform body to its end; fails past kMaxSchemeBody.
Result<std::vector<uint8_t>> readBody(platform::SchemeBody* body, bool& tooLarge) {
  std::vector<uint8_t> out;
  if (body == nullptr) return out;
  uint8_t buf[16384];
  for (;;) {
    Result<size_t> n = body->Read(buf, sizeof buf);
    if (!n.ok()) return n.error();
    if (*n == 0) return out;
    if (out.size() + *n > kMaxSchemeBody) {
      tooLarge = true;
      return Error::New("kivo: request body too large");
    }
    out.insert(out.end(), buf, buf + std::min(*n, sizeof buf));
  }
}

std::string describe(std::exception_ptr e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown exception";
  }
}

}  // namespace

// --- the registry ---

ProtocolState& protocolState() {
  static auto* s = new ProtocolState();
  return *s;
}

bool ProtocolModule::IsHandled(std::string_view scheme) const {
  const ProtocolState& s = protocolState();
  std::shared_lock<std::shared_mutex> lock(s.mu);
  return s.handlers.count(lower(scheme)) != 0;
}

std::vector<std::string> ProtocolState::schemes() const {
  std::shared_lock<std::shared_mutex> lock(mu);
  std::vector<std::string> out;
  for (const auto& [name, h] : handlers) out.push_back(name);
  if (handlers.count("kivo") == 0) out.push_back("kivo");
  return out;
}

ProtocolModule::Handler ProtocolState::handler(const std::string& scheme) const {
  std::shared_lock<std::shared_mutex> lock(mu);
  auto it = handlers.find(scheme);
  return it == handlers.end() ? ProtocolModule::Handler() : it->second;
}

void ProtocolState::handle(std::string scheme, ProtocolModule::Handler h) {
  std::unique_lock<std::shared_mutex> lock(mu);
  handlers[lower(scheme)] = std::move(h);
}

void ProtocolState::reset() {
  std::unique_lock<std::shared_mutex> lock(mu);
  handlers.clear();
}

std::string schemeOf(std::string_view url) {
  size_t colon = url.find(':');
  return colon == std::string_view::npos ? std::string() : lower(url.substr(0, colon));
}

http::Handler schemeHandler(std::string_view scheme) {
  std::string s = lower(scheme);
  if (http::Handler h = protocolState().handler(s)) return h;
  if (s == "kivo") return frontendHandler;
  return {};
}

bool isAppScheme(std::string_view scheme) {
  return lower(scheme) == "kivo" || Protocol.IsHandled(scheme);
}

void registerSchemeHandler(std::string scheme, http::Handler handler) {
  protocolState().handle(std::move(scheme), std::move(handler));
}

// --- serving ---

namespace {

// An HTTP token (a method or a field name): one or more of the characters
// the grammar allows, nothing else (no spaces, no CR or LF).
bool isToken(std::string_view s) {
  if (s.empty() || s.size() > 256) return false;
  for (unsigned char c : s) {
    bool ok =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
        std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// The field names of an Access-Control-Request-Headers value, as a list
// joined with ", "; empty when any entry is not a token, so that nothing
// the page sent is copied into the answer unchecked.
std::string requestedHeaders(std::string_view field) {
  std::string out;
  while (true) {
    size_t comma = field.find(',');
    std::string_view name = field.substr(0, comma);
    while (!name.empty() && (name.front() == ' ' || name.front() == '\t')) name.remove_prefix(1);
    while (!name.empty() && (name.back() == ' ' || name.back() == '\t')) name.remove_suffix(1);
    if (!name.empty()) {
      if (!isToken(name)) return "";
      if (!out.empty()) out += ", ";
      out += name;
    }
    if (comma == std::string_view::npos) break;
    field.remove_prefix(comma + 1);
  }
  return out;
}

}  // namespace

bool allowCORS(const schemeWindow& window, http::Header& header, const http::Request& r) {
  if (!r.Header.Has("Origin")) return false;
  std::string origin = r.Header.Get("Origin");
  if (origin == "null" || origin.empty()) return false;
  // The scheme-host mapping that would turn a web origin back into a
  // private one is off on this platform.
  if (!window.trustsOrigin(origin)) return false;
  header.Set("Access-Control-Allow-Origin", origin);
  header.Set("Access-Control-Expose-Headers", "*");
  header.Add("Vary", "Origin");
  if (r.Method != "OPTIONS" || !r.Header.Has("Access-Control-Request-Method")) return false;
  // Only well-formed tokens are answered: a malformed request gets a
  // preflight answer without them, which the engine takes as a refusal.
  std::string method = r.Header.Get("Access-Control-Request-Method");
  if (isToken(method)) header.Set("Access-Control-Allow-Methods", method);
  std::string wanted = requestedHeaders(r.Header.Get("Access-Control-Request-Headers"));
  if (!wanted.empty()) header.Set("Access-Control-Allow-Headers", wanted);
  header.Set("Access-Control-Max-Age", "600");
  return true;
}

namespace {

// The requests of one window: at most kSchemeRequestsPerWindow are served
// at once, each on a task of the pool; the others wait in arrival order
// and are taken, one after the other, by the tasks that finish.
struct schemeLane {
  int serving = 0;
  std::deque<std::function<void()>> waiting;
};
std::mutex lanesMu;
std::unordered_map<int, schemeLane> lanes;  // guarded by lanesMu; only lanes in use

void serveLane(int window, std::function<void()> job) {
  for (;;) {
    job();
    std::lock_guard<std::mutex> lock(lanesMu);
    auto it = lanes.find(window);
    if (it->second.waiting.empty()) {
      if (--it->second.serving == 0) lanes.erase(it);
      return;
    }
    job = std::move(it->second.waiting.front());
    it->second.waiting.pop_front();
  }
}

}  // namespace

size_t schemeRequestsWaiting(int window) {
  std::lock_guard<std::mutex> lock(lanesMu);
  auto it = lanes.find(window);
  return it == lanes.end() ? 0 : it->second.waiting.size();
}

void serveSchemeRequest(std::shared_ptr<schemeWindow> window,
                        std::shared_ptr<platform::SchemeRequest> request) {
  if (!window || !request || !request->Responder) return;
  http::Handler handler = schemeHandler(schemeOf(request->URL));
  const int id = window->schemeWindowID();
  std::function<void()> job = [window = std::move(window), handler = std::move(handler),
                               request] { serveScheme(window, handler, request); };
  {
    std::lock_guard<std::mutex> lock(lanesMu);
    schemeLane& lane = lanes[id];
    if (lane.serving >= kSchemeRequestsPerWindow) {
      lane.waiting.push_back(std::move(job));
      return;
    }
    lane.serving++;
  }
  try {
    Go([id, job = std::move(job)]() mutable { serveLane(id, std::move(job)); }, "kivo-scheme");
  } catch (const std::exception& e) {
    // No task could start (no thread to be had): this request still gets
    // its one answer; those waiting go on with the lane's running tasks.
    {
      std::lock_guard<std::mutex> lock(lanesMu);
      auto it = lanes.find(id);
      if (--it->second.serving == 0 && it->second.waiting.empty()) lanes.erase(it);
    }
    request->Responder->Fail(Error::New(std::string("kivo: cannot serve ") + request->URL +
                                        ": no task could start: " + e.what()));
  }
}

void serveScheme(const std::shared_ptr<schemeWindow>& window, const http::Handler& handler,
                 const std::shared_ptr<platform::SchemeRequest>& request) {
  std::string method = request->Method.empty() ? "GET" : request->Method;
  schemeWriter w(request, method == "HEAD", request->URL);
  try {
    if (!handler) {
      w.WriteHeader(404);
      w.finish();
      return;
    }
    Result<http::URL> url = http::ParseURL(request->URL);
    if (!url.ok()) {
      w.WriteHeader(400);
      w.finish();
      return;
    }
    http::Request r;
    ContextPtr ctx = request->Context ? request->Context : Context::Background();
    r.Context = window->callerContext(ctx);
    r.Method = method;
    r.RawURL = request->URL;
    r.URL = *url;
    r.RequestURI = r.URL.RequestURI();
    r.Header = http::Header::From(request->Header);
    bool tooLarge = false;
    Result<std::vector<uint8_t>> body = readBody(request->Body.get(), tooLarge);
    if (!body.ok()) {
      w.WriteHeader(tooLarge ? 413 : 400);
      w.finish();
      return;
    }
    r.Body = std::move(*body);
    r.ContentLength = static_cast<int64_t>(r.Body.size());
    r.RemoteAddr = "kivo:" + std::to_string(window->schemeWindowID());
    if (allowCORS(*window, w.Header(), r)) {
      w.WriteHeader(204);
      w.finish();
      return;
    }
    // CORS fields go with whichever answer is final.
    if (Error e = serveFollowingRedirects(handler, w, r, /*sameDirectory=*/true)) {
      e = Error::New("kivo: serving " + request->URL + ": " + e.text());
      std::fprintf(stderr, "%s\n", e.text().c_str());
      w.fail(e);
    }
  } catch (...) {
    std::string value = describe(std::current_exception());
    // C++ keeps no stack of a throw; the exception's text is what we have.
    std::fprintf(stderr,
                 "kivo: panic serving %s: %s\n(no stack: the failure was a C++ exception)\n",
                 request->URL.c_str(), value.c_str());
    w.panic(Error::New("kivo: panic serving " + request->URL + ": " + value));
  }
  w.finish();
}

}  // namespace kivo
