/*
 * Keeps one WindowController per window id and turns the core's calls into changes of navigation
 * stacks, tab bars and surface routes. User changes come back through the delegate methods:
 * navigationDidShow compares a stack with the ids last seen in `stacks` and with `routes`, updates
 * both, and only then sends events. Code that takes a window out for the core must therefore edit
 * `stacks` first, or the window is reported as popped. `moves` counts the moves of a surface's
 * view, so that a delayed reveal can tell it is out of date.
 */
#include "KivoHost/Navigation/Navigation.h"

#include <algorithm>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/Platform/Image.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

namespace {
std::shared_ptr<Navigation>& sharedSlot() {
  // The pointer itself is never deleted, so the slot is still valid for code that runs during
  // static destruction.
  static auto* s = new std::shared_ptr<Navigation>;
  return *s;
}

// The child hears of the removal before its view goes, and leaves the parent last. A view that was
// never loaded is not loaded just to be removed.
void detach(const std::shared_ptr<ViewController>& c) {
  c->willMoveToParent(nullptr);
  if (c->isViewLoaded()) c->view()->removeFromSuperview();
  c->removeFromParent();
}

void removeSnapshot(ScreenController& c) {
  if (!c.snapshot) return;
  c.snapshot->removeFromSuperview();
  c.snapshot = nullptr;
}

// Compares addresses and returns -1 when absent. Callers must test the sign before casting the
// result to size_t.
std::ptrdiff_t indexOf(const std::vector<std::shared_ptr<ViewController>>& list,
                       const ViewController* vc) {
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& c) { return c.get() == vc; });
  return it == list.end() ? -1 : it - list.begin();
}
template <class T>
std::ptrdiff_t indexOf(const std::vector<std::shared_ptr<ViewController>>& list,
                       const std::shared_ptr<T>& vc) {
  return indexOf(list, static_cast<const ViewController*>(vc.get()));
}

// A system symbol when it names one, else the icon (drawn tinted, at
// scale 3) when it decodes, else none.
std::optional<Image> tabImage(const std::string& symbol, const Bytes& icon) {
  if (auto image = Image::systemNamed(symbol)) return image;
  auto image = Image::fromData(icon, 3);
  if (image) image->isTemplate = true;
  return image;
}
}  // namespace

std::shared_ptr<Navigation> Navigation::shared() {
  auto& s = sharedSlot();
  if (!s) s = std::make_shared<Navigation>();
  return s;
}

void Navigation::resetShared() { sharedSlot().reset(); }

std::shared_ptr<WindowController> Navigation::controller(const std::shared_ptr<HostWindow>& w) {
  if (!w) return nullptr;
  // The cache goes by id alone: a new window under a used id gets the old controller unless forget
  // ran in between.
  auto& c = controllers[w->id];
  if (!c) c = std::make_shared<WindowController>(w);
  return c;
}

std::shared_ptr<NavigationController> Navigation::stack(
    const std::shared_ptr<ViewController>& root) {
  // Keys are weak, so a stack that died leaves its entry behind; making a new stack is the moment
  // such entries are swept out.
  std::erase_if(stacks, [](const auto& e) { return e.first.expired(); });
  auto nav = NavigationController::Make(root);
  // The pointer shares ownership with Navigation while pointing at its delegate base.
  // shared_from_this needs a Navigation that a shared_ptr owns, as shared() makes it.
  nav->delegate = std::shared_ptr<NavigationControllerDelegate>(shared_from_this(), this);
  nav->prefersLargeTitles = true;
  // Starts the record with the root, for example {1}, so that the first navigationDidShow has
  // something to compare with.
  stacks[nav] = windowIDs(*nav);
  return nav;
}

void Navigation::add(const std::shared_ptr<ViewController>& container) {
  auto root = Host::shared()->root;
  if (!container || !root) return;
  auto rootView = root->view();
  // A container already in the root controller only comes forward, without a second round of
  // parent and child calls.
  if (container->parent() == root) {
    rootView->bringSubviewToFront(container->view().get());
    return;
  }
  if (container->parent()) detach(container);
  root->addChild(container);
  auto v = container->view();
  v->setFrame(rootView->bounds());
  v->autoresizingMask = View::FlexibleSize;
  rootView->addSubview(v);
  container->didMoveToParent(root.get());
}

void Navigation::show(const std::shared_ptr<HostWindow>& w) {
  auto c = controller(w);
  if (!c) return;
  if (auto nav = c->navigationController()) {
    // A stack hidden as a root is watched again once it is back.
    if (!stacks.contains(nav)) stacks[nav] = windowIDs(*nav);
    // For a stack inside a tab bar the bar is the container to bring forward; adding the stack
    // itself would pull it out of its tab.
    if (auto bar = nav->tabBarController()) {
      auto& tabsOf = bar->viewControllers();
      auto i = indexOf(tabsOf, nav);
      if (i >= 0) bar->setSelectedIndex(static_cast<size_t>(i));
      add(bar);
    } else {
      add(nav);
    }
    return;
  }
  add(stack(c));
}

void Navigation::hide(const std::shared_ptr<HostWindow>& w) {
  if (!w) return;
  auto it = controllers.find(w->id);
  if (it == controllers.end()) return;
  auto c = it->second;
  auto nav = c->navigationController();
  if (!nav) return;
  auto i = indexOf(nav->viewControllers(), c);
  if (i < 0) return;
  if (i == 0) {
    if (nav->tabBarController()) return;  // a tab keeps its root
    // Only the watch entry and the place in the root controller go. The stack keeps its own
    // controllers, and show watches it again if it finds the window still in it.
    stacks.erase(nav);
    detach(nav);
    return;
  }
  // The core hid this window and keeps it: only what stood above it is
  // reported as gone.
  if (auto seen = stacks.find(nav); seen != stacks.end()) std::erase(seen->second, w->id);
  auto& vcs = nav->viewControllers();
  // Keeps what lies below the window. With {1, 2, 3}, hiding 2 gives i = 1 and leaves {1}; the
  // record was just cut to {1, 3}, so only 3 is reported as popped.
  std::vector<std::shared_ptr<ViewController>> kept(vcs.begin(), vcs.begin() + i);
  nav->setViewControllers(std::move(kept), false);
}

// Leaves the stacks alone, so the window has to be out of its stack before this: one still
// standing there stays in the record and is reported as popped when it leaves.
void Navigation::forget(int64_t id) {
  controllers.erase(id);
  routes.erase(id);
  moves.erase(id);
}

std::vector<int64_t> Navigation::windowIDs(const NavigationController& nav) const {
  std::vector<int64_t> ids;
  // Route controllers are skipped, so a surface 1 with two routes and window 2 above them gives
  // {1, 2}. Their removal is found through `routes` instead.
  for (auto& vc : nav.viewControllers()) {
    if (auto wc = std::dynamic_pointer_cast<WindowController>(vc); wc && wc->window)
      ids.push_back(wc->window->id);
  }
  return ids;
}

// --- stacks -----------------------------------------------------------------

void Navigation::push(const PushWindowCall& call) {
  auto host = Host::shared();
  auto parent = host->find(call.parent);
  auto child = host->find(call.child);
  if (!parent || !child || parent == child) return;
  auto pc = controller(parent);
  auto nav = pc->navigationController();
  if (!nav) {
    nav = stack(pc);
    add(nav);
  }
  auto cc = controller(child);
  if (cc->navigationController()) {
    // A window stands in one stack only: it leaves the one it is in.
    hide(child);
    if (cc->navigationController()) return;  // a tab's root stays where it is
  }
  cc->setTitle(call.title);
  cc->navigationItem.largeTitleDisplayMode = LargeTitleDisplayMode::Never;

  // A surface's routes belong to it, so a child goes above the topmost one and not directly above
  // the surface's own controller.
  std::shared_ptr<ViewController> anchor = pc;
  if (auto r = routes.find(parent->id); r != routes.end() && !r->second.empty())
    anchor = r->second.back();
  auto& vcs = nav->viewControllers();
  auto i = indexOf(vcs, anchor);
  // Cuts what stands above the anchor before pushing. With {1, 2, 3}, pushing 4 over 1 keeps {1}
  // and ends as {1, 4}; 2 and 3 stay in the record, so navigationDidShow reports them.
  if (i >= 0 && static_cast<size_t>(i) + 1 < vcs.size()) {
    std::vector<std::shared_ptr<ViewController>> kept(vcs.begin(), vcs.begin() + i + 1);
    nav->setViewControllers(std::move(kept), false);
  }
  nav->pushViewController(cc, call.animated);
}

void Navigation::pop(const PopWindowCall& call) {
  auto it = controllers.find(call.id);
  if (it == controllers.end()) return;
  auto nav = it->second->navigationController();
  if (!nav) return;
  auto& vcs = nav->viewControllers();
  auto i = indexOf(vcs, it->second);
  // Index 0 is the root, which has nothing below it to return to, and -1 means the window is not
  // in this stack.
  if (i <= 0) return;
  // Takes everything above the window along. The record is left as it is, so navigationDidShow
  // reports this pop just like a back swipe.
  nav->popToViewController(vcs[static_cast<size_t>(i) - 1].get(), call.animated);
}

// --- tabs -------------------------------------------------------------------

void Navigation::createTabs(const CreateTabsCall& call) {
  // A number used again replaces the earlier bar as a close would.
  if (tabs.contains(call.id)) closeTabs(CloseTabsCall{call.id});
  auto bar = std::make_shared<TabBarController>();
  bar->delegate = std::shared_ptr<TabBarControllerDelegate>(shared_from_this(), this);
  tabs[call.id] = bar;
  // The way back from bar to number, used when the user picks a tab. It must change together with
  // `tabs`.
  tabIDs[bar] = call.id;
}

void Navigation::dissolve(const std::shared_ptr<NavigationController>& nav, int64_t keep) {
  std::vector<int64_t> dropped;
  // The record is taken out before the stack is emptied, so a navigationDidShow set off by the
  // emptying finds no earlier windows and reports none twice.
  if (auto it = stacks.find(nav); it != stacks.end()) {
    dropped = it->second;
    stacks.erase(it);
  }
  std::erase(dropped, keep);
  if (auto bar = std::dynamic_pointer_cast<TabBarController>(nav->parent())) {
    auto list = bar->viewControllers();
    std::erase(list, nav);
    bar->setViewControllers(std::move(list));
  } else if (nav->parent()) {
    detach(nav);
  }
  nav->setViewControllers({}, false);
  for (int64_t id : dropped) {
    controllers.erase(id);
    routes.erase(id);
    moves.erase(id);
  }
  // A second loop, because the core may call back while it handles an event: the entries of all
  // dropped windows are gone before the first one is sent. For {1, 3} with keep 1, only 3 is
  // forgotten and reported.
  for (int64_t id : dropped) sendEvent(Event::popped(id));
}

void Navigation::addTab(const AddTabCall& call) {
  auto bar = tabs.find(call.id);
  if (bar == tabs.end()) return;
  auto w = Host::shared()->find(call.window);
  if (!w) return;
  // Holds the bar itself, since dissolve sends events and a closeTabs in answer would leave the
  // map iterator dangling.
  auto keepBar = bar->second;
  auto c = controller(w);
  if (auto old = c->navigationController()) dissolve(old, w->id);
  c = controller(w);  // dissolving keeps the window's own entry
  c->setTitle(call.title);
  // An untitled tab has nothing to show in a bar, so its root goes without one.
  c->barAtRoot = !call.title.empty();
  auto nav = stack(c);
  nav->tabBarItem.title = call.title;
  nav->tabBarItem.image = tabImage(call.symbol, call.icon);
  // The count before appending is the new tab's position: 0 for the first tab, 2 for the third.
  nav->tabBarItem.tag = static_cast<int64_t>(keepBar->viewControllers().size());
  keepBar->appendViewController(nav);
}

void Navigation::showTabs(const ShowTabsCall& call) {
  if (auto it = tabs.find(call.id); it != tabs.end()) add(it->second);
}

void Navigation::selectTab(const SelectTabCall& call) {
  auto it = tabs.find(call.id);
  // A negative index is refused before the cast, which would turn -1 into a huge number. The upper
  // end is left to the bar.
  if (it == tabs.end() || call.index < 0) return;
  it->second->setSelectedIndex(static_cast<size_t>(call.index));
}

void Navigation::setTabBadge(const SetTabBadgeCall& call) {
  auto it = tabs.find(call.id);
  if (it == tabs.end() || call.index < 0) return;
  auto& list = it->second->viewControllers();
  if (static_cast<size_t>(call.index) >= list.size()) return;
  auto& item = list[static_cast<size_t>(call.index)]->tabBarItem;
  // Empty text takes the badge away instead of showing an empty one.
  if (call.badge.empty()) {
    item.badgeValue.reset();
  } else {
    item.badgeValue = call.badge;
  }
}

void Navigation::closeTabs(const CloseTabsCall& call) {
  auto it = tabs.find(call.id);
  if (it == tabs.end()) return;
  // This copy keeps the bar alive after its map entry goes, for the detaching and emptying below.
  auto bar = it->second;
  tabs.erase(it);
  tabIDs.erase(bar);
  if (bar->parent()) detach(bar);
  // Its stacks go with it, so that a later show of one of its windows
  // makes a new stack instead of bringing the closed bar back. The windows
  // stay open.
  for (auto& tab : bar->viewControllers()) stacks.erase(tab);
  bar->setViewControllers({});
}

void Navigation::tabBarDidSelect(TabBarController& bar, ViewController& selected) {
  auto it = tabIDs.find(bar.weak_from_this());
  // The core is told the position in the bar's current list, not the tag given when the tab was
  // added.
  auto i = indexOf(bar.viewControllers(), &selected);
  if (it == tabIDs.end() || i < 0) {
    static auto log = UnifiedLog::make("kivo", "navigation");
    log->log(LogLevel::Error, "kivo: a tab pick on a tab bar the core does not know");
    return;
  }
  sendEvent(Event::tabSelected(it->second, i));
}

// --- screen routes of surfaces ----------------------------------------------

void Navigation::move(const std::shared_ptr<HostWindow>& w,
                      const std::shared_ptr<ScreenController>& into, bool back) {
  auto cv = into->view();
  // A window already in place counts as no move: a pending reveal stays valid and the hidden state
  // is left alone.
  if (w->superview() == cv) return;
  ++moves[w->id];
  // A view that has no size yet borrows that of the window's present place, so the window is not
  // laid out at zero size. This has to come before insertSubview, which changes the superview.
  if (cv->bounds().empty()) {
    if (auto sv = w->superview()) cv->setFrame(sv->bounds());
  }
  w->setFrame(cv->bounds());
  w->autoresizingMask = View::FlexibleSize;
  // Index 0 puts the live view beneath a still and the title scroll view.
  cv->insertSubview(w, 0);
  w->setHidden(back && !into->snapshot);
}

void Navigation::setStack(const SetStackCall& call) {
  auto cit = controllers.find(call.id);
  if (cit == controllers.end()) return;
  auto c = cit->second;
  auto w = c->window;
  auto nav = c->navigationController();
  if (!w || !nav) return;
  auto keep = shared_from_this();
  const auto& vcs = nav->viewControllers();
  auto i = indexOf(vcs, c);
  if (i < 0) return;
  // Everything up to and including the surface's own controller. Whatever stands above it is
  // rebuilt from the routes, so a window pushed there goes when this list is set.
  std::vector<std::shared_ptr<ViewController>> list(vcs.begin(), vcs.begin() + i + 1);

  if (call.titles.empty()) {
    auto r = routes.find(call.id);
    bool had = r != routes.end() && !r->second.empty();
    if (r != routes.end()) routes.erase(r);
    c->routed = false;
    c->navigationItem.title = c->title();
    removeSnapshot(*c);
    move(w, c, false);
    // move returns early when the window is already here, so it may still be hidden from an
    // earlier move back.
    w->setHidden(false);
    if (had) nav->setViewControllers(list, false);
    // A controller already on top may get no viewWillAppear from this change, so the same bar rule
    // is applied by hand.
    if (nav->topViewController() == c) nav->setNavigationBarHidden(i == 0 && !c->barAtRoot, false);
    return;
  }

  if (!c->routed) {
    c->routed = true;
    if (nav->topViewController() == c) nav->setNavigationBarHidden(false, false);
  }
  c->navigationItem.title = call.titles.front();

  // The screens above the root, as (title, key) pairs.
  size_t pairs = std::min(call.titles.size(), call.keys.size());
  // The first title is the surface root's own. Titles {"Inbox", "Mail"} with keys {"0", "7"} give
  // min 2 and so one pair; no keys at all give none.
  pairs = pairs > 0 ? pairs - 1 : 0;
  // A copy, so the old routes can be compared after the map changes. The subscript adds an empty
  // entry for a new id, which the erase calls below take out again if no route comes of it.
  auto existing = routes[call.id];
  size_t h = 0;
  // Counts the leading screens whose keys match and reuses them. It stops at the first difference:
  // going from 7, 8 to 5, 8 gives h = 0, and 8 is made anew as well.
  while (h < existing.size() && h < pairs && existing[h]->key == call.keys[h + 1]) {
    existing[h]->setTitle(call.titles[h + 1]);
    ++h;
  }
  if (h == existing.size() && existing.size() == pairs) {
    if (existing.empty()) routes.erase(call.id);
    return;  // only titles changed
  }

  std::shared_ptr<ScreenController> previousTop = c;
  if (!existing.empty()) previousTop = existing.back();
  std::vector<std::shared_ptr<RouteController>> now(existing.begin(), existing.begin() + h);
  for (size_t k = h; k < pairs; k++) {
    auto r = std::make_shared<RouteController>(w, call.keys[k + 1]);
    r->setTitle(call.titles[k + 1]);
    now.push_back(r);
  }
  bool made = now.size() > h;
  if (now.empty()) {
    routes.erase(call.id);
  } else {
    // Stored before the stack changes, so navigationDidShow finds all listed routes present and
    // does not report the core's own change back to it.
    routes[call.id] = now;
  }
  std::shared_ptr<ScreenController> newTop = c;
  if (!now.empty()) newTop = now.back();

  // From 7 to 7, 8 all old routes are kept (h = 1) and one is added: a push. From 7, 8 to 7, h
  // equals pairs: a pop. From 7 to 5, 8 h is 0, neither holds, and the stack changes without
  // animation.
  bool purePush = h == existing.size() && pairs > h;
  bool purePop = h == pairs && existing.size() > h;
  bool animated = nav->view()->window() != nullptr && (purePush || purePop);
  if (animated) {
    removeSnapshot(*previousTop);
    // The live view is about to move to the new top, so a still stays behind for the screen
    // sliding away. It must be taken while the window is still here and visible, and it goes under
    // the large title.
    if (previousTop->holdsWindow() && !w->hidden()) {
      auto still = w->snapshotView(false);
      still->setFrame(w->frame());
      still->autoresizingMask = View::FlexibleSize;
      auto pv = previousTop->view();
      if (previousTop->titles && previousTop->titles->superview() == pv) {
        pv->insertSubviewBelow(still, previousTop->titles.get());
      } else {
        pv->addSubview(still);
      }
      previousTop->snapshot = still;
    }
  }
  if (made) removeSnapshot(*newTop);
  // Without a new screen this is a move back: the live view stays visible only if the target still
  // has a still over it, and otherwise waits hidden for stackShown.
  move(w, newTop, !made);
  for (auto& r : now) list.push_back(r);
  nav->setViewControllers(std::move(list), animated);
  ViewTransaction::flush();
}

void Navigation::stackShown(const StackShownCall& call) {
  auto w = Host::shared()->find(call.id);
  if (!w) return;
  // Remembers the move count. If it is 3 now and a setStack raises it to 4 before the delay ends,
  // the reveal does nothing and the next stackShown does it.
  int64_t seen = moves[call.id];
  std::weak_ptr<Navigation> weakSelf = weak_from_this();
  std::weak_ptr<HostWindow> weakWindow = w;
  MainQueue::main().asyncAfter(kRevealSeconds, [weakSelf, weakWindow, seen] {
    auto self = weakSelf.lock();
    auto win = weakWindow.lock();
    // The window may have been closed during the delay, or its id may belong to another window by
    // now.
    if (!self || !win || Host::shared()->find(win->id) != win) return;
    auto m = self->moves.find(win->id);
    if ((m == self->moves.end() ? 0 : m->second) != seen) return;  // a newer move came
    auto sv = win->superview();
    auto screen =
        sv ? std::dynamic_pointer_cast<ScreenController>(sv->owningController()) : nullptr;
    if (!screen) return;
    removeSnapshot(*screen);
    win->setHidden(false);
  });
}

// --- transitions ------------------------------------------------------------

void Navigation::navigationDidShow(NavigationController& nav, ViewController&, bool) {
  // Events sent at the end can lead to calls that drop Navigation or this stack, so both are held
  // until the method returns.
  auto keep = shared_from_this();
  auto keepNav = nav.shared_from_this();
  const auto& vcs = nav.viewControllers();
  std::vector<Bytes> out;

  // Surfaces whose route screens the user popped.
  for (auto it = routes.begin(); it != routes.end();) {
    int64_t id = it->first;
    auto& list = it->second;
    auto c = controllers.find(id);
    // This surface stands in another stack, or in none, so its routes say nothing about this one.
    if (c == controllers.end() || indexOf(vcs, c->second) < 0) {
      ++it;
      continue;
    }
    size_t kept = 0;
    while (kept < list.size() && indexOf(vcs, list[kept]) >= 0) ++kept;
    if (kept == list.size()) {
      ++it;
      continue;
    }
    // With routes 1, 2, 3 and a pop back to 1, kept is 1: the list shrinks to one route, the live
    // view moves there, and depth 2 is reported because the surface's root counts too.
    list.resize(kept);
    std::shared_ptr<ScreenController> target = c->second;
    if (kept > 0) target = list.back();
    if (c->second->window) move(c->second->window, target, true);
    ViewTransaction::flush();
    out.push_back(Event::stackPopped(id, static_cast<int64_t>(kept) + 1));
    it = kept == 0 ? routes.erase(it) : std::next(it);
  }

  // Pushed windows that left the stack, whoever removed them.
  auto now = windowIDs(nav);
  // A stack without a record gets an empty one here, and so reports nothing this time.
  auto& before = stacks[keepNav];
  for (int64_t id : before) {
    if (std::find(now.begin(), now.end(), id) == now.end()) out.push_back(Event::popped(id));
  }
  before = now;

  // Sent once the state is settled: the core may call back while it answers.
  for (auto& e : out) sendEvent(e);
}

namespace KivoWindows {
std::shared_ptr<WindowController> controller(int64_t id) {
  auto w = Host::shared()->find(id);
  // An unknown id gives null; a known one may have its controller made by this call.
  return w ? Navigation::shared()->controller(w) : nullptr;
}
}  // namespace KivoWindows

}  // namespace KivoHost
