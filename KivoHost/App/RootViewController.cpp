/*
 * Turns platform notices into core events and keeps the keyboard frame that windows measure
 * themselves against. viewDidLoad sets up the tap catcher and the observers, so nothing is
 * reported before the view is loaded. A keyboard notice is stored first and then makes each window
 * in the host's table report its size; reportSize drops the reports that change nothing.
 */
#include "KivoHost/App/RootViewController.h"

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/HostWindow.h"
#include "KivoHost/Platform/Application.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

namespace {
const Color kSystemBackground{1, 1, 1, 1};
}

RootViewController::RootViewController() : statusBarTap(std::make_shared<ScrollView>()) {}

// Values other than "light" and "dark", "auto" among them, give the default style.
StatusBarStyle RootViewController::preferredStatusBarStyle() const {
  if (barStyle == "light") return StatusBarStyle::LightContent;
  if (barStyle == "dark") return StatusBarStyle::DarkContent;
  return StatusBarStyle::Default;
}

void RootViewController::loadView() {
  auto v = std::make_shared<View>();
  v->backgroundColor = kSystemBackground;
  setView(v);
}

void RootViewController::viewDidLoad() {
  statusBarTap->setFrame({0, 0, 1, 1});
  // Content three high in a view one high, resting at offset 1, is away from its top, so there is
  // something for a scroll to the top to do.
  statusBarTap->contentSize = {1, 3};
  statusBarTap->setContentOffset({0, 1});
  statusBarTap->scrollsToTop = true;
  // The pointer shares the controller's ownership but points at its delegate base. It needs a
  // controller already held by a shared_ptr, so this can't move into the constructor.
  statusBarTap->delegate = std::shared_ptr<ScrollViewDelegate>(shared_from_this(), this);
  view()->addSubview(statusBarTap);

  registerForTraitChanges(TraitUserInterfaceStyle | TraitPreferredContentSizeCategory,
                          [] { sendEvent(Event::themeChanged()); });

  // Observers hold the controller weakly: a new host's root replaces this one.
  std::weak_ptr<ViewController> weak = weak_from_this();
  auto& center = Application::Shared().notificationCenter();
  center.addObserver(Notifications::kReduceMotionStatusDidChange, [weak](const Notification&) {
    if (weak.lock()) sendEvent(Event::themeChanged());
  });
  center.addObserver(Notifications::kCurrentLocaleDidChange, [weak](const Notification&) {
    if (weak.lock()) sendEvent(Event::localeChanged());
  });
  center.addObserver(Notifications::kSystemTimeZoneDidChange, [weak](const Notification&) {
    if (!weak.lock()) return;
    // The platform keeps answering the zone it cached before the change.
    auto& app = Application::Shared();
    app.resetSystemTimeZone();
    sendEvent(Event::timeZoneChanged(app.systemTimeZoneIdentifier()));
  });
  auto onKeyboard = [weak](const Notification& n) {
    if (auto self = std::static_pointer_cast<RootViewController>(weak.lock()))
      self->keyboardChanged(n);
  };
  center.addObserver(Notifications::kKeyboardWillChangeFrame, onKeyboard);
  center.addObserver(Notifications::kKeyboardWillHide, onKeyboard);
}

// A hide notice clears the frame whatever it carries. A repeated frame returns early.
void RootViewController::keyboardChanged(const Notification& n) {
  std::optional<Rect> next;
  if (n.name != Notifications::kKeyboardWillHide) {
    next = n.keyboardFrameEnd;
    if (next == keyboardFrame) return;
  }
  // Must precede the reports, because keyboardCover reads this field.
  keyboardFrame = next;
  reportAllSizes();
}

bool RootViewController::scrollViewShouldScrollToTop(ScrollView&) {
  sendEvent(Event::statusBarTapped());
  // Refusing the scroll keeps the offset at 1, so the next tap is reported too.
  return false;
}

void RootViewController::reportAllSizes() {
  auto windows = Host::shared()->windows;  // reporting may send events that change the table
  // The copied table also keeps a window alive if it is closed during the loop.
  for (auto& [id, w] : windows) w->reportSize();
}

}  // namespace KivoHost
