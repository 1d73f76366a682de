// The container of the main scene: it holds the visible stacks, tracks the
// keyboard, decides the status bar and orientations itself, and reports
// appearance, locale, time-zone and status-bar-tap changes to the core.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "KivoHost/Platform/NotificationCenter.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

class RootViewController : public ViewController, public ScrollViewDelegate {
 public:
  RootViewController();

  std::optional<Rect> keyboardFrame;  // screen coordinates; none while hidden
  std::shared_ptr<ScrollView> statusBarTap;
  std::string barStyle = "auto";
  bool barsHidden = false;
  unsigned orientations = OrientationAll;

  StatusBarStyle preferredStatusBarStyle() const override;
  bool prefersStatusBarHidden() const override { return barsHidden; }
  bool prefersHomeIndicatorAutoHidden() const override { return barsHidden; }
  unsigned supportedInterfaceOrientations() const override { return orientations; }
  // No child decides the status bar: the core sets it for the whole app.
  std::shared_ptr<ViewController> childForStatusBarStyle() const override { return nullptr; }
  std::shared_ptr<ViewController> childForStatusBarHidden() const override { return nullptr; }

  // The status-bar tap: tell the core, scroll nothing.
  bool scrollViewShouldScrollToTop(ScrollView&) override;

  // Every window in the host's table reports its size.
  void reportAllSizes();

 protected:
  void loadView() override;
  void viewDidLoad() override;
  void viewDidLayoutSubviews() override { reportAllSizes(); }
  void viewSafeAreaInsetsDidChange() override { reportAllSizes(); }

 private:
  void keyboardChanged(const Notification& n);
};

}  // namespace KivoHost
