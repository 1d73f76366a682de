// Arranges the host's windows into native navigation: every shown window
// without a scene of its own sits in a navigation controller that is a
// child of the root controller or one tab of a tab bar. Performs the core's
// stack and tab calls, mirrors a surface's own screens as route controllers
// and reports every change the user makes.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "KivoHost/Navigation/Controllers.h"
#include "KivoHost/Platform/ViewController.h"
#include "KivoHost/Wire/Calls.h"

namespace KivoHost {

class Navigation : public NavigationControllerDelegate,
                   public TabBarControllerDelegate,
                   public std::enable_shared_from_this<Navigation> {
 public:
  static std::shared_ptr<Navigation> shared();
  static void resetShared();

  // Containers are keyed by their control block, held weakly: unlike a raw
  // address it is never handed to a new controller while the entry exists.
  template <class T>
  using ByIdentity = std::map<std::weak_ptr<ViewController>, T, std::owner_less<>>;

  std::map<int64_t, std::shared_ptr<WindowController>> controllers;
  ByIdentity<std::vector<int64_t>> stacks;  // window numbers last seen, bottom first
  std::map<int64_t, std::shared_ptr<TabBarController>> tabs;
  ByIdentity<int64_t> tabIDs;
  std::map<int64_t, std::vector<std::shared_ptr<RouteController>>> routes;
  std::map<int64_t, int64_t> moves;

  // How long after StackShown the live view of a surface is revealed.
  static constexpr double kRevealSeconds = 1.0 / 30;

  // The window's controller, made on first use.
  std::shared_ptr<WindowController> controller(const std::shared_ptr<HostWindow>& w);
  // Brings the window's stack (or tab) to the front, making a stack when it
  // is in none.
  void show(const std::shared_ptr<HostWindow>& w);
  // Takes the window out of its stack: a root takes its whole stack away
  // (except a tab's root, which stays); a pushed window cuts the stack.
  // Hiding is not popping: the hidden window itself is never reported.
  void hide(const std::shared_ptr<HostWindow>& w);
  // Drops what Navigation keeps for a closed window.
  void forget(int64_t id);
  // A new navigation controller with this root, delegated to Navigation.
  std::shared_ptr<NavigationController> stack(const std::shared_ptr<ViewController>& root);
  // Puts a container (stack or tab bar) in front in the root controller.
  void add(const std::shared_ptr<ViewController>& container);

  // The core's stack and tab calls.
  void push(const PushWindowCall& c);
  void pop(const PopWindowCall& c);
  void createTabs(const CreateTabsCall& c);
  void addTab(const AddTabCall& c);
  void showTabs(const ShowTabsCall& c);
  void selectTab(const SelectTabCall& c);
  void setTabBadge(const SetTabBadgeCall& c);
  void closeTabs(const CloseTabsCall& c);
  void setStack(const SetStackCall& c);
  void stackShown(const StackShownCall& c);

  void navigationDidShow(NavigationController& nav, ViewController& shown, bool animated) override;
  void tabBarDidSelect(TabBarController& bar, ViewController& selected) override;

 private:
  std::vector<int64_t> windowIDs(const NavigationController& nav) const;
  // Moves a surface window's view into a screen controller; a move back
  // hides the live view until StackShown unless a still covers it.
  void move(const std::shared_ptr<HostWindow>& w, const std::shared_ptr<ScreenController>& into,
            bool back);
  // Takes a stack out of its container (root controller or tab bar) and
  // empties it, reporting the windows it drops except `keep`.
  void dissolve(const std::shared_ptr<NavigationController>& nav, int64_t keep);
};

// Published for native plug-ins that need a controller to present from.
namespace KivoWindows {
std::shared_ptr<WindowController> controller(int64_t id);
}

}  // namespace KivoHost
