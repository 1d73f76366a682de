// Private-scheme requests of a web view, bridged to the window's handler;
// the answer streams back as SchemeRespond, SchemeData and one SchemeFinish
// or SchemeFail.
#include <algorithm>
#include <cstring>

#include "kivo/internal/mobile/window.h"

namespace kivo::mobile {

namespace {

// A request body held in memory.
class bytesBody final : public platform::SchemeBody {
 public:
  explicit bytesBody(wire::ByteVec data) : data_(std::move(data)) {}
  // The offset never passes the size, so the subtraction cannot wrap. A read at the end returns 0,
  // which is how a reader knows the body is over: five bytes read through a three-byte buffer give
  // 3, 2, then 0.
  Result<size_t> Read(uint8_t* buf, size_t len) override {
    const size_t n = std::min(len, data_.size() - off_);
    if (n > 0) std::memcpy(buf, data_.data() + off_, n);
    off_ += n;
    return n;
  }

 private:
  wire::ByteVec data_;
  size_t off_ = 0;
};

void fail(Backend& b, int64_t req, const std::string& message) {
  wire::SchemeFail m;
  m.Req = req;
  m.Message = message;
  send(b, m);
}

}  // namespace

void schemeForNoWindow(Backend& b, wire::Reader& r) {
  wire::SchemeRequestEvent ev;
  ev.Decode(r);
  fail(b, ev.req, "no window");
}

void schemeRequested(window& w, wire::Reader& r) {
  wire::SchemeRequestEvent ev;
  ev.Decode(r);
  Backend& b = *w.b;
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  auto responder = std::make_shared<schemeResponder>(&b, ev.req, cancel);
  // The raw pointer only marks whose entry this is: end() compares it before erasing. A host that
  // reuses a number overwrites the entry.
  b.schemes[ev.req] = schemeRequest{cancel, responder.get()};
  {
    // This map holds the responder weakly; the request handed to the window below is what keeps it
    // alive.
    std::lock_guard<std::mutex> lock(b.streamMu);
    b.streaming[ev.req] = responder;
  }

  auto req = std::make_shared<platform::SchemeRequest>();
  req->Context = ctx;
  req->Method = std::move(ev.method);
  req->URL = std::move(ev.url);
  // Name, value, name, value…: a trailing name without its value is dropped.
  for (size_t i = 0; i + 1 < ev.header.size(); i += 2) {
    req->Header[ev.header[i]].push_back(std::move(ev.header[i + 1]));
  }
  // An empty body that was sent stays distinct from no body, which leaves the pointer null.
  if (ev.hasBody) req->Body = std::make_shared<bytesBody>(std::move(ev.body));
  req->Responder = responder;
  w.h->SchemeRequest(req);
}

void schemeResponder::Respond(int status, const platform::Header& headers) {
  wire::SchemeRespond m;
  m.Req = req;
  m.Status = status;
  // Flattened to name, value pairs, so a name with two values is repeated: Set-Cookie, a,
  // Set-Cookie, b.
  for (const auto& [name, values] : headers) {
    for (const auto& v : values) {
      m.Header.push_back(name);
      m.Header.push_back(v);
    }
  }
  send(*b, m);
}

void schemeResponder::Write(const platform::Bytes& data) {
  if (data.empty() || done) return;
  wire::SchemeData m;
  m.Req = req;
  m.Data = data;
  send(*b, m);
}

void schemeResponder::WriteThen(const platform::Bytes& data, std::function<void()> taken) {
  Write(data);
  if (b->t && !data.empty() && !done) {
    // Queued behind the call: performed right after it, in order, unless
    // the host's engine is behind by then.
    std::weak_ptr<schemeResponder> weak = weak_from_this();
    b->t->send(
        {},
        [weak, taken = std::move(taken)]() mutable {
          // The queued task does not keep the responder alive. If it is gone, or does not keep the
          // callback, the callback runs here, so the writer is never left waiting.
          if (auto self = weak.lock(); self && self->keep(taken)) return;
          taken();
        },
        nullptr);
    return;
  }
  taken();
}

// Moves the callback out only when it returns true; on false the caller still owns it and must run
// it.
bool schemeResponder::keep(std::function<void()>& taken) {
  std::lock_guard<std::mutex> lock(holdMu);
  if (!held || ended) return false;
  heldBack.push_back(std::move(taken));
  return true;
}

void schemeResponder::hold(bool on) {
  std::vector<std::function<void()>> go;
  {
    std::lock_guard<std::mutex> lock(holdMu);
    held = on && !ended;
    if (!held) go.swap(heldBack);
  }
  // Run outside the lock, in the order they were kept: a callback may write the next chunk, and
  // keep() takes the same mutex.
  for (auto& fn : go) fn();
}

void Backend::holdScheme(int64_t req, bool held) {
  std::shared_ptr<schemeResponder> r;
  {
    std::lock_guard<std::mutex> lock(streamMu);
    auto it = streaming.find(req);
    if (it != streaming.end()) r = it->second.lock();
  }
  // Called after streamMu is released, because a freed callback may finish the response and end()
  // locks it again.
  if (r) r->hold(held);
}

void schemeResponder::end() {
  {
    std::lock_guard<std::mutex> lock(holdMu);
    // Set before the release below, so that no callback can be kept after the last swap and then
    // be forgotten.
    ended = true;
  }
  hold(false);
  {
    std::lock_guard<std::mutex> lock(b->streamMu);
    auto it = b->streaming.find(req);
    // The number may already belong to a newer request, so only this responder's own entry goes;
    // the same holds for schemes below.
    if (it != b->streaming.end() && it->second.lock().get() == this) b->streaming.erase(it);
  }
  done = true;
  auto it = b->schemes.find(req);
  if (it != b->schemes.end() && it->second.owner == this) b->schemes.erase(it);
  if (cancel) cancel();
}

void schemeResponder::Finish() {
  if (done) return;
  end();
  wire::SchemeFinish m;
  m.Req = req;
  send(*b, m);
}

void schemeResponder::Fail(const Error& err) {
  if (done) return;
  end();
  fail(*b, req, err.text());
}

}  // namespace kivo::mobile
