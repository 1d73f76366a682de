// View controllers of the host's platform layer: plain controllers with
// child containment, navigation stacks and tab bars, and the status-bar,
// orientation and trait questions the system asks them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/BarButtonItem.h"
#include "KivoHost/Platform/View.h"

namespace KivoHost {

class NavigationController;
class TabBarController;
class ViewController;

// What draws presented controllers for the user. A real platform installs
// one (its dialogs, pickers and menus); the headless model installs none,
// and its tests play the user on the controllers themselves. Either way the
// user's answer comes back through the controller (an alert's tap, a
// picker's pick), so the host hears it the same way.
class PresentationDisplay {
 public:
  virtual ~PresentationDisplay() = default;
  // vc has just been presented (its transition begins): put it on screen.
  virtual void show(const std::shared_ptr<ViewController>& vc) = 0;
  // vc is being dismissed: take it off the screen.
  virtual void hide(ViewController& vc) = 0;
};

enum class StatusBarStyle { Default, LightContent, DarkContent };

enum InterfaceOrientationMask : unsigned {
  OrientationPortrait = 1u << 1,
  OrientationPortraitUpsideDown = 1u << 2,
  OrientationLandscapeRight = 1u << 3,
  OrientationLandscapeLeft = 1u << 4,
  OrientationLandscape = OrientationLandscapeLeft | OrientationLandscapeRight,
  OrientationAll = OrientationPortrait | OrientationPortraitUpsideDown | OrientationLandscape,
  OrientationAllButUpsideDown = OrientationPortrait | OrientationLandscape,
};

enum class LargeTitleDisplayMode { Automatic, Always, Never };
enum class RectEdge { Top, Bottom };

struct NavigationItem {
  std::string title;
  LargeTitleDisplayMode largeTitleDisplayMode = LargeTitleDisplayMode::Automatic;
  // Right to left: the first item sits at the trailing edge.
  std::vector<std::shared_ptr<BarButtonItem>> rightBarButtonItems;
};

enum class ModalPresentationStyle { Automatic, Popover };

// Where a pop-over points on large screens (phones show it as a sheet).
struct PopoverPresentationController {
  std::weak_ptr<View> sourceView;
  Rect sourceRect;
};

struct TabBarItem {
  std::string title;
  std::optional<Image> image;
  int64_t tag = 0;
  std::optional<std::string> badgeValue;
};

class ViewController : public std::enable_shared_from_this<ViewController> {
 public:
  ViewController() = default;
  ViewController(const ViewController&) = delete;
  ViewController& operator=(const ViewController&) = delete;
  virtual ~ViewController() = default;

  // The root view, loaded (loadView, then viewDidLoad) on first use.
  std::shared_ptr<View> view();
  bool isViewLoaded() const { return view_ != nullptr; }

  std::shared_ptr<ViewController> parent() const { return parent_.lock(); }
  const std::vector<std::shared_ptr<ViewController>>& children() const { return children_; }
  // Containment as on the phone: addChild tells the child willMoveToParent;
  // the caller adds the view and then calls didMoveToParent. For removal the
  // caller calls willMoveToParent(nullptr), removes the view, then
  // removeFromParent (which tells didMoveToParent(nullptr)).
  void addChild(const std::shared_ptr<ViewController>& child);
  void removeFromParent();
  virtual void willMoveToParent(ViewController*) {}
  virtual void didMoveToParent(ViewController*) {}

  const std::string& title() const { return title_; }
  // Also titles the navigation item, as the platform does.
  void setTitle(const std::string& t);
  NavigationItem navigationItem;
  TabBarItem tabBarItem;

  // The nearest navigation or tab-bar controller among the ancestors.
  std::shared_ptr<NavigationController> navigationController() const;
  std::shared_ptr<TabBarController> tabBarController() const;

  virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::Default; }
  virtual bool prefersStatusBarHidden() const { return false; }
  virtual bool prefersHomeIndicatorAutoHidden() const { return false; }
  virtual unsigned supportedInterfaceOrientations() const { return OrientationAllButUpsideDown; }
  // A child that decides the status bar instead of this controller, or null.
  virtual std::shared_ptr<ViewController> childForStatusBarStyle() const { return nullptr; }
  virtual std::shared_ptr<ViewController> childForStatusBarHidden() const { return nullptr; }
  void setNeedsStatusBarAppearanceUpdate() { ++statusBarUpdates_; }
  void setNeedsUpdateOfHomeIndicatorAutoHidden() { ++statusBarUpdates_; }
  void setNeedsUpdateOfSupportedInterfaceOrientations() { ++statusBarUpdates_; }
  int statusBarUpdates() const { return statusBarUpdates_; }

  void setContentScrollView(const std::shared_ptr<ScrollView>& sv, RectEdge edge);
  std::shared_ptr<ScrollView> contentScrollView(RectEdge edge) const;

  // Calls the handler whenever one of the traits in the mask changes for
  // this controller.
  void registerForTraitChanges(unsigned traits, std::function<void()> handler);

  // Appearance, told by the containers that show this controller.
  virtual void viewWillAppear(bool) {}
  virtual void viewDidAppear(bool) {}

  // Modal presentation, one controller at a time. The system refuses (with
  // a warning only: nothing happens and the completion never runs) a
  // presentation from a controller that already presents one or that is
  // itself being presented or dismissed; callers see the refusal as a
  // controller without a presenting controller afterwards.
  void present(const std::shared_ptr<ViewController>& vc, bool animated,
               std::function<void()> completion = nullptr);
  // Dismisses what this controller presents (or, when it presents nothing,
  // this controller from its presenter).
  void dismiss(bool animated, std::function<void()> completion = nullptr);
  std::shared_ptr<ViewController> presentedViewController() const { return presented_; }
  std::shared_ptr<ViewController> presentingViewController() const { return presenting_.lock(); }
  bool isBeingPresented() const { return beingPresented_; }
  bool isBeingDismissed() const { return beingDismissed_; }
  ModalPresentationStyle modalPresentationStyle = ModalPresentationStyle::Automatic;
  // Present for the pop-over style only.
  PopoverPresentationController* popoverPresentationController();
  // How long an animated presentation or dismissal takes (the headless
  // model may stretch it to hold a transition under way).
  static double presentationSeconds;
  // The platform's display of presentations, or null (not owned).
  static void installDisplay(PresentationDisplay* d);
  static PresentationDisplay* display();

 protected:
  virtual void loadView();
  virtual void viewDidLoad() {}
  virtual void viewWillLayoutSubviews() {}
  virtual void viewDidLayoutSubviews() {}
  virtual void viewSafeAreaInsetsDidChange() {}
  void setView(std::shared_ptr<View> v);

  // The containers' common step: makes `vcs` (nulls dropped) the children
  // in that order, taking out the ones no longer listed (with their views)
  // and adopting the new ones, then telling the new ones they moved in.
  void replaceChildren(std::vector<std::shared_ptr<ViewController>> vcs);

 private:
  friend class View;
  friend class Window;
  friend class NavigationController;
  friend class TabBarController;
  void traitsChanged(unsigned changed);

  std::shared_ptr<View> view_;
  std::weak_ptr<ViewController> parent_;
  std::vector<std::shared_ptr<ViewController>> children_;
  std::string title_;
  std::weak_ptr<ScrollView> topScroll_, bottomScroll_;
  std::vector<std::pair<unsigned, std::function<void()>>> traitHandlers_;
  int statusBarUpdates_ = 0;
  std::shared_ptr<ViewController> presented_;
  std::weak_ptr<ViewController> presenting_;
  bool beingPresented_ = false, beingDismissed_ = false;
  std::optional<PopoverPresentationController> popover_;
};

class NavigationControllerDelegate {
 public:
  virtual ~NavigationControllerDelegate() = default;
  virtual void navigationWillShow(NavigationController&, ViewController&, bool /*animated*/) {}
  // After every transition: a push, a pop (also the user's) or a stack change.
  virtual void navigationDidShow(NavigationController&, ViewController&, bool /*animated*/) {}
};

// A stack of controllers; the top one's view fills the controller's view
// and the navigation bar, when shown, covers the top of it (its height
// joins the safe area of the shown controller).
class NavigationController : public ViewController {
 public:
  static constexpr double kBarHeight = 44;
  static constexpr double kLargeTitleBarHeight = 96;
  // How long an animated push or pop takes; the delegate hears of it after.
  static constexpr double kTransitionSeconds = 0.35;

  static std::shared_ptr<NavigationController> Make(const std::shared_ptr<ViewController>& root);

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
  std::shared_ptr<ViewController> topViewController() const;
  void pushViewController(const std::shared_ptr<ViewController>& vc, bool animated);
  void popToViewController(const ViewController* vc, bool animated);
  void popViewController(bool animated);
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs, bool animated);

  bool navigationBarHidden() const { return barHidden_; }
  void setNavigationBarHidden(bool hidden, bool animated);
  bool prefersLargeTitles = false;
  std::weak_ptr<NavigationControllerDelegate> delegate;
  // The height of the bar as the shown controller sees it (0 when hidden).
  double barHeight() const;
  bool lastTransitionAnimated() const { return lastAnimated_; }
  // Animated transitions still under way.
  int transitions() const { return transitions_; }

  // The user's back button or back swipe: pops the top controller.
  void backByUser();

 protected:
  void viewDidLayoutSubviews() override;

 private:
  void showTop(const std::shared_ptr<ViewController>& oldTop, bool animated);
  void didShow(const std::shared_ptr<ViewController>& top, bool animated);
  void updateBarInset();

  bool barHidden_ = false;
  bool lastAnimated_ = false;
  int transitions_ = 0;
};

class TabBarControllerDelegate {
 public:
  virtual ~TabBarControllerDelegate() = default;
  // Only the user's selection is reported, not the app's own.
  virtual void tabBarDidSelect(TabBarController&, ViewController&) {}
};

class TabBarController : public ViewController {
 public:
  static constexpr double kTabBarHeight = 49;

  const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return children(); }
  void setViewControllers(std::vector<std::shared_ptr<ViewController>> vcs);
  void appendViewController(const std::shared_ptr<ViewController>& vc);
  size_t selectedIndex() const { return selected_; }
  void setSelectedIndex(size_t i);
  std::shared_ptr<ViewController> selectedViewController() const;
  std::weak_ptr<TabBarControllerDelegate> delegate;

  // The user taps a tab.
  void selectByUser(size_t i);

 private:
  void showSelected();
  size_t selected_ = 0;
};

}  // namespace KivoHost
