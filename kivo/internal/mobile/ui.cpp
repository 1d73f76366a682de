#include "kivo/internal/mobile/ui.h"

#include <sys/syscall.h>
#include <unistd.h>

#include "kivo/internal/mobile/backend.h"

namespace kivo::mobile {

bool onProcessMainThread() { return syscall(SYS_gettid) == getpid(); }

void RunOnUI(const std::function<void()>& fn) {
  Backend* b = Backend::Current();
  if (b == nullptr || !b->t || onProcessMainThread()) {
    fn();
    return;
  }
  b->t->send({}, fn, std::make_shared<ReplySlot>());
}

void PostToUI(std::function<void()> fn) {
  Backend* b = Backend::Current();
  if (b == nullptr || !b->t) {
    fn();
    return;
  }
  b->t->send({}, std::move(fn), nullptr);
}

std::function<void(const std::function<void()>&)> runOnUIHook = RunOnUI;
std::function<void(std::function<void()>)> postToUIHook = PostToUI;

}  // namespace kivo::mobile
