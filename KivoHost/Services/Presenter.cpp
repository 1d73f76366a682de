// Finding the controller that presents modal UI, and presenting from it
// with retries while another presentation or dismissal is under way.
#include "KivoHost/App/Host.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

std::shared_ptr<ViewController> Host::presenter() const {
  std::shared_ptr<ViewController> top;
  for (const auto& scene : Application::Shared().connectedScenes()) {
    if (scene->activationState() != ActivationState::ForegroundActive) continue;
    if (auto key = scene->keyWindow()) top = key->rootViewController();
    break;
  }
  if (!top) top = root;
  while (auto next = top->presentedViewController()) top = next;
  return top;
}

void Host::present(const std::shared_ptr<ViewController>& vc, int tries, std::function<void()> then,
                   std::function<void()> refused) {
  auto from = presenter();
  if ((from->isBeingPresented() || from->isBeingDismissed()) && tries > 0) {
    std::weak_ptr<Host> weak = weak_from_this();
    MainQueue::main().asyncAfter(kPresentRetrySeconds, [weak, vc, tries, then, refused] {
      if (auto self = weak.lock()) self->present(vc, tries - 1, then, refused);
    });
    return;
  }
  from->present(vc, true, std::move(then));
  // The system refuses without saying so: the controller has no presenter.
  if (!vc->presentingViewController() && refused) refused();
}

}  // namespace KivoHost
