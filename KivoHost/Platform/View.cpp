/*
 * Keeps a tree of views in which superviews own their subviews and the links upward are weak. A
 * frame change resizes flexible subviews at once but only marks layout as due; layoutIfNeeded
 * later walks down the tree, refreshing safe areas before laying out. A window ends the walk
 * upward and brings in its scene's insets and traits. Tree changes and look-ups rely on
 * weak_from_this or shared_from_this, so a view must be held by a shared_ptr before it joins a
 * tree.
 */
#include "KivoHost/Platform/View.h"

#include <algorithm>
#include <atomic>
#include <unordered_set>

#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

namespace {
// Every live view, so that an address from outside can be checked before it
// is trusted. Views are made and dropped on the main thread only.
std::unordered_set<const View*>& LiveViews() {
  // Never deleted, so a view destroyed during static teardown still finds a valid set to erase
  // itself from.
  static auto* s = new std::unordered_set<const View*>;
  return *s;
}
}  // namespace

View::View() { LiveViews().insert(this); }
View::View(Rect frame) : frame_(frame) { LiveViews().insert(this); }
View::~View() { LiveViews().erase(this); }

std::shared_ptr<View> View::FromAddress(uintptr_t address) {
  auto* p = reinterpret_cast<const View*>(address);
  // The set compares pointer values only, so an address that matches no live view is never
  // dereferenced.
  if (!LiveViews().contains(p)) return nullptr;
  return std::const_pointer_cast<View>(p->weak_from_this().lock());
}

void View::setFrame(Rect f) {
  Size old = frame_.size();
  frame_ = f;
  // Subview frames are relative to this view, so a move without a size change leaves them and the
  // layout alone.
  if (old != f.size()) {
    resizeSubviews(old);
    needsLayout_ = true;
  }
}

// A flexible side takes the superview's whole change: growth from 100 to 120 turns a width of 80
// into 100. Clamping loses the remainder: a width of 10 becomes 0 after a change of -30, then 30
// after +30.
void View::resizeSubviews(Size old) {
  double dw = frame_.width - old.width, dh = frame_.height - old.height;
  for (auto& s : subviews_) {
    Rect r = s->frame_;
    if (s->autoresizingMask & FlexibleWidth) r.width = std::max(0.0, r.width + dw);
    if (s->autoresizingMask & FlexibleHeight) r.height = std::max(0.0, r.height + dh);
    s->setFrame(r);
  }
}

void View::addSubview(const std::shared_ptr<View>& v) { insertSubview(v, subviews_.size()); }

void View::insertSubview(const std::shared_ptr<View>& v, size_t index) {
  // A view cannot go inside itself or one of its own subviews.
  if (!v || isDescendantOf(v.get())) return;
  auto oldWindow = v->window();
  auto keep = v;  // removing it from its superview must not drop it
  if (v->superview().get() == this) {
    std::erase(subviews_, v);
  } else if (auto sup = v->superview()) {
    std::erase(sup->subviews_, v);
  }
  // Clamped after the removal above, because that may shorten the list: addSubview on one of three
  // present subviews passes 3, which becomes 2, the new end.
  index = std::min(index, subviews_.size());
  subviews_.insert(subviews_.begin() + static_cast<std::ptrdiff_t>(index), v);
  v->superview_ = weak_from_this();
  v->needsLayout_ = true;
  needsLayout_ = true;
  // Reordering within one window changes nothing here, so it sends no notification.
  if (oldWindow != v->window()) v->notifyMovedToWindow();
}

void View::insertSubviewBelow(const std::shared_ptr<View>& v, const View* sibling) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(),
                         [&](const auto& s) { return s.get() == sibling; });
  if (it == subviews_.end()) {
    addSubview(v);
    return;
  }
  size_t index = static_cast<size_t>(it - subviews_.begin());
  // Moving a view that sits below the sibling shifts the sibling down by one.
  auto cur = std::find(subviews_.begin(), subviews_.end(), v);
  // With A, B, C, moving A below C finds index 2; once A is taken out C sits at 1, so A must go in
  // at 1 to give B, A, C.
  if (cur != subviews_.end() && cur < it) --index;
  insertSubview(v, index);
}

void View::removeFromSuperview() {
  auto sup = superview();
  if (!sup) return;
  // The superview's list may hold the last reference, and the view is still needed for the
  // notification below.
  auto keep = shared_from_this();
  bool hadWindow = window() != nullptr;
  std::erase(sup->subviews_, keep);
  superview_.reset();
  sup->needsLayout_ = true;
  if (hadWindow) notifyMovedToWindow();
}

void View::bringSubviewToFront(const View* v) {
  auto it =
      std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& s) { return s.get() == v; });
  if (it == subviews_.end()) return;
  auto keep = *it;
  subviews_.erase(it);
  subviews_.push_back(keep);
}

// A view counts as its own descendant, which is how insertSubview refuses to put a view inside
// itself.
bool View::isDescendantOf(const View* ancestor) const {
  for (const View* v = this; v; v = v->superview().get()) {
    if (v == ancestor) return true;
  }
  return false;
}

std::shared_ptr<View> View::snapshotView(bool) {
  auto still = std::make_shared<View>(bounds());
  still->snapshotOf_ = weak_from_this();
  return still;
}

namespace ViewTransaction {
namespace {
std::atomic<int> flushCount{0};
}
void flush() { flushCount.fetch_add(1); }
int flushes() { return flushCount.load(); }
}  // namespace ViewTransaction

std::shared_ptr<Window> View::window() const {
  std::shared_ptr<const View> top;
  // A view that no shared_ptr owns yet, as during its constructor, has nothing to lock here and so
  // reports no window.
  for (auto v = weak_from_this().lock(); v; v = v->superview()) top = v;
  if (!top || !top->selfAsWindow()) return nullptr;
  return std::static_pointer_cast<Window>(std::const_pointer_cast<View>(top));
}

bool View::hiddenInTree() const {
  for (auto v = weak_from_this().lock(); v; v = v->superview()) {
    if (v->hidden_) return true;
  }
  return false;
}

Point View::originInWindow() const {
  Point p;
  // Stops before the window is added, since its frame is in screen coordinates. Outside a window
  // the sum runs to the topmost view.
  for (auto v = weak_from_this().lock(); v && !v->selfAsWindow(); v = v->superview()) {
    p.x += v->frame_.x;
    p.y += v->frame_.y;
  }
  return p;
}

Rect View::convertTo(Rect r, const View* to) const {
  Point a = originInWindow();
  Point b = to ? to->originInWindow() : Point{};
  // With this view at (30, 40) and the other at (10, 15) in the window, the rectangle moves by
  // (20, 25).
  return r.offset(a.x - b.x, a.y - b.y);
}

Rect View::convertFrom(Rect r, const View* from) const {
  Point a = from ? from->originInWindow() : Point{};
  Point b = originInWindow();
  return r.offset(a.x - b.x, a.y - b.y);
}

Rect View::convertFromScreen(Rect r) const {
  Rect inWindow = r;
  if (auto w = window()) inWindow = r.offset(-w->frame().x, -w->frame().y);
  return convertFrom(inWindow, nullptr);
}

EdgeInsets View::safeAreaInsets() const {
  if (auto w = selfAsWindow()) return w->windowInsets() + additionalSafeArea_;
  auto sup = superview();
  if (!sup || !window()) return {};
  EdgeInsets ps = sup->safeAreaInsets();
  Size psz = sup->bounds().size();
  EdgeInsets e;
  // Only the part of the superview's inset that reaches into this view counts: a top inset of 50
  // leaves 30 for a view at y 20. At the bottom, an inset of 34 under a gap of 20 leaves 14.
  e.top = std::max(0.0, ps.top - frame_.y);
  e.left = std::max(0.0, ps.left - frame_.x);
  e.bottom = std::max(0.0, ps.bottom - (psz.height - frame_.maxY()));
  e.right = std::max(0.0, ps.right - (psz.width - frame_.maxX()));
  return e + additionalSafeArea_;
}

void View::updateSafeArea() {
  EdgeInsets now = safeAreaInsets();
  if (now == lastSafeArea_) return;
  // Stored before the callbacks, so a nested call that finds the same insets returns early instead
  // of reporting them again.
  lastSafeArea_ = now;
  needsLayout_ = true;
  auto keep = shared_from_this();
  safeAreaInsetsDidChange();
  if (auto c = owningController()) c->viewSafeAreaInsetsDidChange();
}

void View::layoutIfNeeded() {
  auto keep = shared_from_this();
  updateSafeArea();
  if (needsLayout_) {
    // Cleared before the callbacks, so a layout request made during them survives for the next
    // pass.
    needsLayout_ = false;
    auto c = owningController();
    if (c) c->viewWillLayoutSubviews();
    layoutSubviews();
    if (c) c->viewDidLayoutSubviews();
  }
  auto subs = subviews_;  // layout may rearrange the tree
  for (auto& s : subs) {
    // Skips subviews that were moved elsewhere during the pass. The rest are visited even when
    // this view needed no layout, as one deeper down may.
    if (s->superview().get() == this) s->layoutIfNeeded();
  }
}

void View::notifyMovedToWindow() {
  auto keep = shared_from_this();
  didMoveToWindow();
  auto subs = subviews_;
  for (auto& s : subs) s->notifyMovedToWindow();
}

namespace {
TraitCollection& DetachedTraits() {
  static TraitCollection t;
  return t;
}
}  // namespace

void View::SetDetachedTraits(const TraitCollection& t) { DetachedTraits() = t; }

TraitCollection View::traitCollection() const {
  if (auto w = window()) return w->windowTraits();
  return DetachedTraits();
}

void ScrollView::setContentOffset(Point p) {
  contentOffset_ = p;
  if (auto d = delegate.lock()) d->scrollViewDidScroll(*this);
}

void ScrollView::scrollToTopByStatusBar() {
  if (auto d = delegate.lock(); d && !d->scrollViewShouldScrollToTop(*this)) return;
  // The top rest position is minus the adjusted inset: with a top inset of 20 the offset becomes
  // -20, which puts the content just below the covered area.
  setContentOffset({contentOffset_.x, -adjustedContentInset().top});
}

void ScrollView::safeAreaInsetsDidChange() {
  if (auto d = delegate.lock()) d->scrollViewDidChangeAdjustedContentInset(*this);
}

std::shared_ptr<Window> Window::Make(const std::shared_ptr<WindowScene>& scene) {
  auto w = std::make_shared<Window>(scene);
  // Only Make enters the window in its scene's list; the constructor has no shared_ptr to itself
  // to add.
  if (scene) scene->windows_.push_back(w);
  return w;
}

Window::Window(const std::shared_ptr<WindowScene>& scene) : scene_(scene) {
  if (scene) setFrame(scene->screenBounds());
  setHidden(true);
}

void Window::setRootViewController(std::shared_ptr<ViewController> vc) {
  // isViewLoaded comes first because view() would load a view merely to remove it.
  if (root_ && root_->isViewLoaded() && root_->view()->superview().get() == this)
    root_->view()->removeFromSuperview();
  root_ = std::move(vc);
  if (!root_) return;
  auto v = root_->view();
  v->setFrame(bounds());
  v->autoresizingMask = FlexibleSize;
  addSubview(v);
}

void Window::makeKeyAndVisible() {
  setHidden(false);
  if (auto s = scene_.lock()) s->key_ = std::static_pointer_cast<Window>(shared_from_this());
}

bool Window::isKeyWindow() const {
  auto s = scene_.lock();
  return s && s->key_.lock().get() == this;
}

double Window::screenScale() const {
  auto s = scene_.lock();
  return s ? s->screenScale() : 0;
}

EdgeInsets Window::windowInsets() const {
  auto s = scene_.lock();
  return s ? s->windowInsets() : EdgeInsets{};
}

TraitCollection Window::windowTraits() const {
  auto s = scene_.lock();
  TraitCollection t = s ? s->traits() : DetachedTraits();
  if (override_ != UserInterfaceStyle::Unspecified) t.userInterfaceStyle = override_;
  return t;
}

void Window::setOverrideUserInterfaceStyle(UserInterfaceStyle s) {
  if (s == override_) return;
  // Read before the override changes, since traitsChanged compares these traits with the ones then
  // in force.
  TraitCollection old = windowTraits();
  override_ = s;
  traitsChanged(old);
}

void Window::traitsChanged(const TraitCollection& old) {
  unsigned changed = ChangedTraits(old, windowTraits());
  if (changed && root_) root_->traitsChanged(changed);
}

}  // namespace KivoHost
