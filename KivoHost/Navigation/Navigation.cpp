#include "KivoHost/Navigation/Navigation.h"

#include <algorithm>

#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/App/RootViewController.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

namespace {
std::shared_ptr<Navigation>& sharedSlot() {
  static auto* s = new std::shared_ptr<Navigation>;
  return *s;
}

void detach(const std::shared_ptr<ViewController>& c) {
  c->willMoveToParent(nullptr);
  if (c->isViewLoaded()) c->view()->removeFromSuperview();
  c->removeFromParent();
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
  auto& c = controllers[w->id];
  if (!c) c = std::make_shared<WindowController>(w);
  return c;
}

std::shared_ptr<NavigationController> Navigation::stack(
    const std::shared_ptr<ViewController>& root) {
  auto nav = NavigationController::Make(root);
  nav->delegate = std::shared_ptr<NavigationControllerDelegate>(shared_from_this(), this);
  nav->prefersLargeTitles = true;
  stacks[nav.get()] = windowIDs(*nav);
  return nav;
}

void Navigation::add(const std::shared_ptr<ViewController>& container) {
  auto root = Host::shared()->root;
  if (!container || !root) return;
  auto rootView = root->view();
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
    if (auto bar = nav->tabBarController()) {
      auto& tabsOf = bar->viewControllers();
      auto it = std::find(tabsOf.begin(), tabsOf.end(), nav);
      if (it != tabsOf.end()) bar->setSelectedIndex(static_cast<size_t>(it - tabsOf.begin()));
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
  auto& vcs = nav->viewControllers();
  auto pos = std::find(vcs.begin(), vcs.end(), c);
  if (pos == vcs.end()) return;
  if (pos == vcs.begin()) {
    if (nav->tabBarController()) return;  // a tab keeps its root
    stacks.erase(nav.get());
    detach(nav);
    return;
  }
  std::vector<std::shared_ptr<ViewController>> kept(vcs.begin(), pos);
  nav->setViewControllers(std::move(kept), false);
}

void Navigation::forget(int64_t id) {
  controllers.erase(id);
  routes.erase(id);
  moves.erase(id);
}

std::vector<int64_t> Navigation::windowIDs(const NavigationController& nav) const {
  std::vector<int64_t> ids;
  for (auto& vc : nav.viewControllers()) {
    if (auto wc = std::dynamic_pointer_cast<WindowController>(vc); wc && wc->window)
      ids.push_back(wc->window->id);
  }
  return ids;
}

void Navigation::navigationDidShow(NavigationController& nav, ViewController&, bool) {
  // Every pushed window that left the stack, whoever removed it.
  auto now = windowIDs(nav);
  auto it = stacks.find(&nav);
  if (it != stacks.end()) {
    auto before = it->second;
    for (int64_t id : before) {
      if (std::find(now.begin(), now.end(), id) == now.end()) sendEvent(Event::popped(id));
    }
  }
  stacks[&nav] = now;
}

namespace KivoWindows {
std::shared_ptr<WindowController> controller(int64_t id) {
  auto w = Host::shared()->find(id);
  return w ? Navigation::shared()->controller(w) : nullptr;
}
}  // namespace KivoWindows

}  // namespace KivoHost
