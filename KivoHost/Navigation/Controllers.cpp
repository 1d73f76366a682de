/*
 * Builds the views that carry a window and sets the navigation bar as its controller appears. One
 * window can pass between several controllers, so layout and inset changes are reported to it only
 * by the controller whose view holds it at that moment.
 */
#include "KivoHost/Navigation/Controllers.h"

#include "KivoHost/SurfaceWindow/SurfaceWindow.h"

namespace KivoHost {

bool ScreenController::holdsWindow() const {
  // Checking isViewLoaded first keeps a mere question from loading the view.
  return window && isViewLoaded() &&
         window->superview() == const_cast<ScreenController*>(this)->view();
}

void ScreenController::loadView() {
  auto v = std::make_shared<View>(window ? window->frame() : Rect{});
  if (window) v->backgroundColor = window->backgroundColor;
  setView(v);
  // For other windows `titles` stays null, so its users must test it.
  if (!std::dynamic_pointer_cast<SurfaceWindow>(window)) return;
  // The surface draws under the bar; this scroll view only lets the bar's
  // large title lay itself out over the content and tells its height.
  titles = std::make_shared<ScrollView>(v->bounds());
  titles->autoresizingMask = View::FlexibleSize;
  titles->userInteractionEnabled = false;
  titles->scrollsToTop = false;
  titles->delegate = std::shared_ptr<ScrollViewDelegate>(shared_from_this(), this);
  v->addSubview(titles);
  setContentScrollView(titles, RectEdge::Top);
}

void ScreenController::viewDidLayoutSubviews() {
  if (holdsWindow()) window->reportSize();
}

void ScreenController::scrollViewDidChangeAdjustedContentInset(ScrollView&) {
  if (holdsWindow()) window->reportSize();
}

void WindowController::viewDidLoad() {
  if (!window) return;
  auto v = view();
  // Only a WindowController places the window on load; a RouteController receives it from
  // Navigation::move.
  window->setFrame(v->bounds());
  window->autoresizingMask = View::FlexibleSize;
  v->insertSubview(window, 0);
}

void WindowController::viewWillAppear(bool animated) {
  auto nav = navigationController();
  if (!nav) return;
  // The bar hides only for an untitled, unrouted stack root. A window pushed above a root keeps
  // its bar whatever the two flags say.
  bool atRoot = !nav->viewControllers().empty() && nav->viewControllers().front().get() == this;
  nav->setNavigationBarHidden(atRoot && !barAtRoot && !routed, animated);
}

RouteController::RouteController(std::shared_ptr<HostWindow> window, std::string key)
    : ScreenController(std::move(window)), key(std::move(key)) {
  navigationItem.largeTitleDisplayMode = LargeTitleDisplayMode::Never;
}

void RouteController::viewWillAppear(bool animated) {
  if (auto nav = navigationController()) nav->setNavigationBarHidden(false, animated);
}

}  // namespace KivoHost
