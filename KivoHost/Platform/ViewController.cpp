/*
 * Runs controller containment and decides which child's view a container shows. Navigation stacks
 * and tab bars both change their children through replaceChildren, then swap the visible view and
 * set additionalSafeArea_ on it, which the next layout pass turns into safe-area insets. Parents
 * own their children, while links to parents and delegates are weak. Since callbacks may drop the
 * last reference, several methods hold a shared_ptr to themselves, so controllers must be owned by
 * one before they are used.
 */
#include "KivoHost/Platform/ViewController.h"

#include <algorithm>

#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

std::shared_ptr<View> ViewController::view() {
  if (!view_) {
    loadView();
    if (!view_) setView(std::make_shared<View>());
    // Runs after view_ is set, so viewDidLoad can call view() without starting a second load.
    viewDidLoad();
  }
  return view_;
}

void ViewController::loadView() { setView(std::make_shared<View>()); }

void ViewController::setView(std::shared_ptr<View> v) {
  if (view_) view_->controller_.reset();
  view_ = std::move(v);
  // Needs a controller already owned by a shared_ptr. Loaded from a constructor, the link would be
  // empty and the view could not pass layout and safe-area callbacks on.
  if (view_) view_->controller_ = weak_from_this();
}

void ViewController::addChild(const std::shared_ptr<ViewController>& child) {
  if (!child || child.get() == this) return;
  if (child->parent().get() == this) return;
  // A child has one parent at a time, so it leaves the old one first. Its parent() is therefore
  // null while willMoveToParent runs.
  if (child->parent()) child->removeFromParent();
  child->willMoveToParent(this);
  children_.push_back(child);
  child->parent_ = weak_from_this();
}

void ViewController::removeFromParent() {
  auto p = parent();
  if (!p) return;
  // The parent's list may hold the last reference, which the erase below drops before
  // didMoveToParent is called.
  auto keep = shared_from_this();
  std::erase(p->children_, keep);
  parent_.reset();
  didMoveToParent(nullptr);
}

void ViewController::setTitle(const std::string& t) {
  title_ = t;
  navigationItem.title = t;
}

std::shared_ptr<NavigationController> ViewController::navigationController() const {
  // The search starts at the parent, so a navigation controller asked for its own gets an
  // enclosing one or null.
  for (auto p = parent(); p; p = p->parent()) {
    if (auto n = std::dynamic_pointer_cast<NavigationController>(p)) return n;
  }
  return nullptr;
}

std::shared_ptr<TabBarController> ViewController::tabBarController() const {
  for (auto p = parent(); p; p = p->parent()) {
    if (auto t = std::dynamic_pointer_cast<TabBarController>(p)) return t;
  }
  return nullptr;
}

void ViewController::setContentScrollView(const std::shared_ptr<ScrollView>& sv, RectEdge edge) {
  (edge == RectEdge::Top ? topScroll_ : bottomScroll_) = sv;
}

std::shared_ptr<ScrollView> ViewController::contentScrollView(RectEdge edge) const {
  return (edge == RectEdge::Top ? topScroll_ : bottomScroll_).lock();
}

void ViewController::registerForTraitChanges(unsigned traits, std::function<void()> handler) {
  traitHandlers_.emplace_back(traits, std::move(handler));
}

// Runs the handlers whose mask shares a bit with the change, this controller's before its
// children's. The list of children is copied because a handler may alter it.
void ViewController::traitsChanged(unsigned changed) {
  auto keep = shared_from_this();
  for (auto& [mask, fn] : traitHandlers_) {
    if (mask & changed) fn();
  }
  auto kids = children_;
  for (auto& c : kids) c->traitsChanged(changed);
}

// Navigation stacks.

std::shared_ptr<NavigationController> NavigationController::Make(
    const std::shared_ptr<ViewController>& root) {
  auto n = std::make_shared<NavigationController>();
  // Done here and not in a constructor, because setViewControllers calls shared_from_this.
  if (root) n->setViewControllers({root}, false);
  return n;
}

std::shared_ptr<ViewController> NavigationController::topViewController() const {
  return children().empty() ? nullptr : children().back();
}

void NavigationController::pushViewController(const std::shared_ptr<ViewController>& vc,
                                              bool animated) {
  if (!vc || vc->parent().get() == this) return;
  // Taken before addChild, which makes vc the new top; showTop needs the old one to remove its
  // view.
  auto old = topViewController();
  addChild(vc);
  vc->didMoveToParent(this);
  showTop(old, animated);
}

void NavigationController::popToViewController(const ViewController* vc, bool animated) {
  auto& kids = children();
  auto it = std::find_if(kids.begin(), kids.end(), [&](const auto& c) { return c.get() == vc; });
  // Nothing happens for a controller outside the stack or one already on top.
  if (it == kids.end() || it + 1 == kids.end()) return;
  // Keeps the stack up to and including vc: popping A, B, C to A leaves just A. It is a copy,
  // since replaceChildren changes the list these iterators point into.
  std::vector<std::shared_ptr<ViewController>> keep(kids.begin(), it + 1);
  setViewControllers(std::move(keep), animated);
}

void NavigationController::popViewController(bool animated) {
  // The root controller stays, as there would be nothing beneath it to show.
  if (children().size() < 2) return;
  popToViewController(children()[children().size() - 2].get(), animated);
}

void ViewController::replaceChildren(std::vector<std::shared_ptr<ViewController>> vcs) {
  std::erase(vcs, nullptr);
  // A copy, because removeFromParent erases from children_ during the loop.
  auto oldList = children();
  for (auto& c : oldList) {
    if (std::find(vcs.begin(), vcs.end(), c) != vcs.end()) continue;
    c->willMoveToParent(nullptr);
    if (c->isViewLoaded() && c->view()->superview().get() == view().get())
      c->view()->removeFromSuperview();
    c->removeFromParent();
  }
  std::vector<std::shared_ptr<ViewController>> added;
  for (auto& c : vcs) {
    if (c->parent().get() != this) {
      addChild(c);
      added.push_back(c);
    }
  }
  // addChild appends, so the order is set here: going from A, B to C, A first drops B, then gives
  // A, C, and ends as C, A. Waiting until now to call didMoveToParent lets the new children see
  // the final list.
  children_ = std::move(vcs);  // the new order
  for (auto& c : added) c->didMoveToParent(this);
}

void NavigationController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs,
                                              bool animated) {
  std::erase(vcs, nullptr);
  if (vcs == children()) return;
  auto keep = shared_from_this();
  auto old = topViewController();
  replaceChildren(std::move(vcs));
  showTop(old, animated);
  // A stack change that kept the top is still a transition for the delegate.
  if (old == topViewController() && old) didShow(old, animated);
}

void NavigationController::showTop(const std::shared_ptr<ViewController>& oldTop, bool animated) {
  auto top = topViewController();
  lastAnimated_ = animated;
  // An unchanged top gets no appearance calls from here; setViewControllers reports that case
  // itself.
  if (top == oldTop) return;
  auto keep = shared_from_this();
  auto d = delegate.lock();
  if (top) {
    if (d) d->navigationWillShow(*this, *top, animated);
    top->viewWillAppear(animated);
  }
  // After a pop replaceChildren has already removed this view. After a push the old controller
  // remains a child, so its view is taken out here.
  if (oldTop && oldTop->isViewLoaded() && oldTop->view()->superview().get() == view().get())
    oldTop->view()->removeFromSuperview();
  if (top) {
    auto v = top->view();
    v->setFrame(view()->bounds());
    v->autoresizingMask = View::FlexibleSize;
    view()->addSubview(v);
  }
  updateBarInset();
  if (top) didShow(top, animated);
}

void NavigationController::didShow(const std::shared_ptr<ViewController>& top, bool animated) {
  if (!animated) {
    top->viewDidAppear(false);
    if (auto d = delegate.lock()) d->navigationDidShow(*this, *top, false);
    return;
  }
  // An animated transition ends after its animation, on the main queue.
  ++transitions_;
  std::weak_ptr<ViewController> weakSelf = weak_from_this(), weakTop = top;
  MainQueue::main().asyncAfter(kTransitionSeconds, [weakSelf, weakTop] {
    auto self = std::static_pointer_cast<NavigationController>(weakSelf.lock());
    auto shown = weakTop.lock();
    if (!self) return;
    // Counted down before the check on the shown controller, so transitions() balances even if
    // that controller is gone by then.
    --self->transitions_;
    if (!shown) return;
    shown->viewDidAppear(true);
    if (auto d = self->delegate.lock()) d->navigationDidShow(*self, *shown, true);
  });
}

void NavigationController::setNavigationBarHidden(bool hidden, bool) {
  if (barHidden_ == hidden) return;
  barHidden_ = hidden;
  updateBarInset();
}

double NavigationController::barHeight() const {
  if (barHidden_) return 0;
  auto top = topViewController();
  // Any mode but Never counts as large once prefersLargeTitles is set, giving 96; otherwise, or
  // with an empty stack, the height is 44.
  bool large = prefersLargeTitles && top &&
               top->navigationItem.largeTitleDisplayMode != LargeTitleDisplayMode::Never;
  return large ? kLargeTitleBarHeight : kBarHeight;
}

void NavigationController::updateBarInset() {
  // Clears the inset of every loaded child first, so a controller that is no longer on top does
  // not keep the bar's height.
  for (auto& c : children()) {
    if (c->isViewLoaded()) c->view()->additionalSafeArea_ = {};
  }
  if (auto top = topViewController()) {
    // This adds to what the view inherits: under a top inset of 20 with the plain bar, the shown
    // view ends up with 64.
    top->view()->additionalSafeArea_ = {barHeight(), 0, 0, 0};
    top->view()->setNeedsLayout();
  }
}

// layoutIfNeeded calls this before it descends to the subviews, so a new frame or inset reaches
// the top view within the same pass. The inset is compared first because updateBarInset marks that
// view for layout again.
void NavigationController::viewDidLayoutSubviews() {
  if (auto top = topViewController(); top && top->isViewLoaded()) {
    if (top->view()->superview().get() == view().get()) top->view()->setFrame(view()->bounds());
    // The bar's height follows the large-title preference and the top
    // controller's mode, which may change after the bar was last shown.
    if (top->view()->additionalSafeArea_ != EdgeInsets{barHeight(), 0, 0, 0}) updateBarInset();
  }
}

void NavigationController::backByUser() {
  if (children().size() > 1) popViewController(true);
}

// Tab bars.

void TabBarController::setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs) {
  auto keep = shared_from_this();
  replaceChildren(std::move(vcs));
  // The selection is an index, not a controller: index 2 falls back to 0 when only two tabs
  // remain, and a reordered list may show another controller.
  if (selected_ >= children_.size()) selected_ = 0;
  showSelected();
}

void TabBarController::appendViewController(const std::shared_ptr<ViewController>& vc) {
  auto list = children();
  list.push_back(vc);
  setViewControllers(std::move(list));
}

void TabBarController::setSelectedIndex(size_t i) {
  if (i >= children().size()) return;
  selected_ = i;
  showSelected();
}

std::shared_ptr<ViewController> TabBarController::selectedViewController() const {
  return selected_ < children().size() ? children()[selected_] : nullptr;
}

void TabBarController::selectByUser(size_t i) {
  // Checked here as well because setSelectedIndex ignores a bad index silently, and children()[i]
  // below would then read past the end. Tapping the current tab again still reaches the delegate.
  if (i >= children().size()) return;
  setSelectedIndex(i);
  if (auto d = delegate.lock()) d->tabBarDidSelect(*this, *children()[i]);
}

void TabBarController::showSelected() {
  auto sel = selectedViewController();
  for (auto& c : children()) {
    if (c != sel && c->isViewLoaded() && c->view()->superview().get() == view().get())
      c->view()->removeFromSuperview();
  }
  if (!sel) return;
  auto v = sel->view();
  // A controller already on show gets no second round of appearance calls.
  if (v->superview().get() != view().get()) {
    sel->viewWillAppear(false);
    v->setFrame(view()->bounds());
    v->autoresizingMask = View::FlexibleSize;
    view()->addSubview(v);
    sel->viewDidAppear(false);
  }
  v->additionalSafeArea_ = {0, 0, kTabBarHeight, 0};
}

}  // namespace KivoHost
