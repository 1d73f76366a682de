// Window creation, title bars, tabs, bar items and navigation stacks.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kivo/internal/platform/geometry.h"
#include "kivo/internal/platform/page.h"
#include "kivo/internal/platform/types.h"

namespace kivo::platform {

// The space the platform's title-bar controls take from the content.
struct TitleBar {
  int Height = 0;
  int Left = 0;
  int Right = 0;
  int Bottom = 0;
  friend bool operator==(const TitleBar&, const TitleBar&) = default;
};

struct Tab {
  std::string Title;
  std::string Symbol;  // a system symbol name
  Bytes Icon;          // PNG
  std::shared_ptr<platform::Window> Window;
};

struct BarItem {
  std::string Title;
  std::string Symbol;
  Bytes Icon;
  std::function<void()> OnClick;
};

struct StackScreen {
  uint64_t Key = 0;
  std::string Title;
  friend bool operator==(const StackScreen&, const StackScreen&) = default;
};

struct WindowOptions {
  std::string Title;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  bool Center = false;
  bool UseContentSize = false;
  Size MinSize;
  Size MaxSize;
  std::shared_ptr<Rect> StateBounds;
  bool Resizable = false;
  bool Movable = false;
  bool Minimizable = false;
  bool Maximizable = false;
  bool Closable = false;
  bool Focusable = false;
  bool Fullscreenable = false;
  bool AlwaysOnTop = false;
  bool FullScreen = false;
  bool Maximized = false;
  bool SkipTaskbar = false;
  bool AutoHideMenu = false;
  bool HasShadow = false;
  bool Frameless = false;
  bool Transparent = false;
  std::shared_ptr<Color> BackgroundColor;  // null: platform default
  std::string TitleBarStyle;
  int TitleBarHeight = 0;
  bool HideWindowButtons = false;
  std::shared_ptr<Point> TrafficLightPosition;
  std::string Vibrancy;
  std::shared_ptr<Color> VibrancyTint;
  int CornerRadius = 0;
  double Opacity = 0;
  std::shared_ptr<Window> Parent;
  bool Modal = false;
  std::shared_ptr<platform::Flyout> Flyout;
  bool Panel = false;
  std::vector<UserScript> UserScripts;
  std::vector<std::string> Schemes;
  bool DevTools = false;
  std::string UserAgent;
  std::string UserAgentSuffix;
  double Zoom = 0;
  bool TabFocusesLinks = false;
  bool NoBackgroundThrottling = false;
  bool Autoplay = false;
  bool PictureInPicture = false;
  bool SwipeNavigation = false;
  bool PinchZoom = false;
  std::shared_ptr<platform::DataStore> DataStore;  // null: the default store
  uintptr_t Native = 0;                            // a native web view handed over by the platform
  bool ScrollToContainer = false;
  bool Surface = false;
  bool OwnScene = false;
};

}  // namespace kivo::platform
