// Arranges the host's windows into native navigation: every shown window
// without a scene of its own sits in a navigation controller that is a
// child of the root controller or one tab of a tab bar.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "KivoHost/Navigation/Controllers.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

class Navigation : public NavigationControllerDelegate,
                   public TabBarControllerDelegate,
                   public std::enable_shared_from_this<Navigation> {
 public:
  static std::shared_ptr<Navigation> shared();
  static void resetShared();

  std::map<int64_t, std::shared_ptr<WindowController>> controllers;
  std::map<const NavigationController*, std::vector<int64_t>> stacks;
  std::map<int64_t, std::shared_ptr<TabBarController>> tabs;
  std::map<const TabBarController*, int64_t> tabIDs;
  std::map<int64_t, std::vector<std::shared_ptr<RouteController>>> routes;
  std::map<int64_t, int64_t> moves;

  // The window's controller, made on first use.
  std::shared_ptr<WindowController> controller(const std::shared_ptr<HostWindow>& w);
  // Brings the window's stack (or tab) to the front, making a stack when it
  // is in none.
  void show(const std::shared_ptr<HostWindow>& w);
  // Takes the window out of its stack: a root takes its whole stack away
  // (except a tab's root, which stays); a pushed window cuts the stack.
  void hide(const std::shared_ptr<HostWindow>& w);
  // Drops what Navigation keeps for a closed window.
  void forget(int64_t id);
  // A new navigation controller with this root, delegated to Navigation.
  std::shared_ptr<NavigationController> stack(const std::shared_ptr<ViewController>& root);
  // Puts a container (stack or tab bar) in front in the root controller.
  void add(const std::shared_ptr<ViewController>& container);

  void navigationDidShow(NavigationController& nav, ViewController& shown, bool animated) override;

 private:
  std::vector<int64_t> windowIDs(const NavigationController& nav) const;
};

// Published for native plug-ins that need a controller to present from.
namespace KivoWindows {
std::shared_ptr<WindowController> controller(int64_t id);
}

}  // namespace KivoHost
