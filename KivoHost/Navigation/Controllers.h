// The controllers that carry a window: ScreenController shows a HostWindow;
// a WindowController is the window's own controller in a stack or scene, a
// RouteController one of a surface's own screens above it.
#pragma once

#include <memory>
#include <string>

#include "KivoHost/App/HostWindow.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost {

class ScreenController : public ViewController, public ScrollViewDelegate {
 public:
  explicit ScreenController(std::shared_ptr<HostWindow> window) : window(std::move(window)) {}

  std::shared_ptr<HostWindow> window;
  std::shared_ptr<View> snapshot;      // a still of the window during stack transitions
  std::shared_ptr<ScrollView> titles;  // surface windows only: carries the large title

  // Whether the window's view currently sits in this controller's view.
  bool holdsWindow() const;

  void scrollViewDidChangeAdjustedContentInset(ScrollView&) override;

 protected:
  void loadView() override;
  void viewDidLayoutSubviews() override;
};

class WindowController : public ScreenController {
 public:
  using ScreenController::ScreenController;

  bool barAtRoot = false;  // show the bar even at the root of its stack (titled tabs)
  bool routed = false;     // a surface shows its own screens through this controller

  void viewWillAppear(bool animated) override;

 protected:
  void viewDidLoad() override;
};

class RouteController : public ScreenController {
 public:
  RouteController(std::shared_ptr<HostWindow> window, std::string key);

  const std::string key;

  void viewWillAppear(bool animated) override;
};

}  // namespace KivoHost
