// Modal presentation of view controllers. Transitions end on the main
// queue after presentationSeconds, so while one runs a second presentation
// from the same chain is refused, as the device refuses it.
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

double ViewController::presentationSeconds = 0.3;

namespace {
PresentationDisplay* g_display = nullptr;
void warn(const std::string& text) { UnifiedLog::make("", "")->log(LogLevel::Default, text); }
}  // namespace

void ViewController::installDisplay(PresentationDisplay* d) { g_display = d; }
PresentationDisplay* ViewController::display() { return g_display; }

PopoverPresentationController* ViewController::popoverPresentationController() {
  if (modalPresentationStyle != ModalPresentationStyle::Popover) return nullptr;
  // Created on first request and then kept, so anchor settings made through the pointer last as
  // long as the controller.
  if (!popover_) popover_.emplace();
  return &*popover_;
}

void ViewController::present(const std::shared_ptr<ViewController>& vc, bool animated,
                             std::function<void()> completion) {
  if (!vc || vc.get() == this) return;
  // presented_ stays set until a dismissal's transition ends, so presenting from a callback in the
  // middle of it is refused. A refused call never runs its completion.
  if (presented_ || beingPresented_ || beingDismissed_ || vc->presentingViewController()) {
    warn("Attempt to present a view controller while a presentation is in progress");
    return;
  }
  presented_ = vc;
  // The presenter owns the presented controller; the link back is weak, so the two do not keep
  // each other alive.
  vc->presenting_ = weak_from_this();
  if (g_display) g_display->show(vc);
  if (!animated) {
    if (completion) completion();
    return;
  }
  vc->beingPresented_ = true;
  // The timer does not keep the controller alive; if it is gone by then, the completion is
  // dropped.
  std::weak_ptr<ViewController> weak = vc;
  MainQueue::main().asyncAfter(presentationSeconds, [weak, completion = std::move(completion)] {
    auto shown = weak.lock();
    if (!shown) return;
    shown->beingPresented_ = false;
    if (completion) completion();
  });
}

void ViewController::dismiss(bool animated, std::function<void()> completion) {
  // A controller that presents another dismisses that one; otherwise it is dismissed itself
  // through its presenter. If A presents B, A.dismiss() and B.dismiss() both take B away.
  std::shared_ptr<ViewController> presenter = presented_ ? shared_from_this() : presenting_.lock();
  if (!presenter || !presenter->presented_) return;
  auto gone = presenter->presented_;
  if (gone->beingDismissed_) return;
  if (g_display) g_display->hide(*gone);
  // Strong references keep both controllers alive until the transition has ended, whatever the
  // host releases meanwhile.
  auto finish = [presenter, gone, completion = std::move(completion)] {
    gone->beingDismissed_ = false;
    // A dismissal may begin while the presentation is still running, so that flag is cleared here
    // too.
    gone->beingPresented_ = false;
    if (presenter->presented_ == gone) presenter->presented_.reset();
    gone->presenting_.reset();
    if (completion) completion();
  };
  if (!animated) {
    finish();
    return;
  }
  gone->beingDismissed_ = true;
  MainQueue::main().asyncAfter(presentationSeconds, std::move(finish));
}

}  // namespace KivoHost
