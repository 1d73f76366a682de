#include "kivo/internal/mobile/transport.h"

namespace kivo::mobile {

namespace {
// The transport whose drain runs on this thread, if any (drains nest when a
// drained request makes a waiting call).
thread_local const transport* draining = nullptr;
}  // namespace

Reply transport::send(wire::ByteVec msg, std::function<void()> fn,
                      std::shared_ptr<ReplySlot> reply) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(mu);
    pending.push_back({std::move(msg), std::move(fn), reply});
    if (waiting > 0) {
      kick.try_put(true);  // one token is enough
    } else if (!posted) {
      posted = true;
      post = true;
    }
  }
  if (post && draining != this) h->post();
  if (!reply) return std::nullopt;
  if (draining == this) {
    // Our own drain is running further up this stack: run the queue here.
    while (true) {
      if (auto r = reply->try_take()) return std::move(*r);
      drain();
    }
  }
  return reply->take();
}

void transport::drain() {
  const transport* outer = draining;
  draining = this;
  for (;;) {
    request r;
    {
      std::lock_guard<std::mutex> lock(mu);
      if (pending.empty()) {
        posted = false;
        break;
      }
      r = std::move(pending.front());
      pending.pop_front();
    }
    Reply out;
    if (r.fn) {
      r.fn();
    } else {
      out = h->call(r.msg);
    }
    if (r.reply) r.reply->put(std::move(out));
  }
  draining = outer;
}

void transport::enterWait() {
  std::lock_guard<std::mutex> lock(mu);
  ++waiting;
}

Reply transport::wait(ReplySlot& done) {
  Reply reply;
  for (;;) {
    drain();
    auto [r, woken] = TakeEither(done, kick);
    if (r) {
      reply = std::move(*r);
      break;
    }
  }
  drain();
  leaveWait();
  return reply;
}

void transport::leaveWait() {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(mu);
    --waiting;
    if (waiting == 0 && !pending.empty() && !posted) {
      posted = true;
      post = true;
    }
  }
  if (post) h->post();
}

}  // namespace kivo::mobile
