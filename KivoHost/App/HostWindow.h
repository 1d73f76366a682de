// The native counterpart of one core window: a view that reports its size,
// safe area and keyboard overlap to the core.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "KivoHost/Platform/View.h"

namespace KivoHost {

class SurfaceWindow;

class HostWindow : public View {
 public:
  explicit HostWindow(int64_t id) : id(id) {}

  const int64_t id;
  std::weak_ptr<SurfaceWindow> holder;  // the surface this window is embedded in
  bool ownScene = false;
  std::vector<double> lastSize;  // the values of the last ResizedEvent

  virtual void close() { removeFromSuperview(); }
  virtual void focus() {}
  virtual void setBackground(const Color& c) { backgroundColor = c; }

  // Sends ResizedEvent when width, height, scale, the four insets or the
  // keyboard cover changed since the last one, and never for zero width.
  void reportSize();
  // How far the on-screen keyboard covers the bottom of this view.
  double keyboardCover() const;

 protected:
  void layoutSubviews() override { reportSize(); }
  void safeAreaInsetsDidChange() override { reportSize(); }
};

// A window that shows one native view made by a plug-in.
class PluginViewWindow : public HostWindow {
 public:
  PluginViewWindow(int64_t id, std::shared_ptr<View> content);
  const std::shared_ptr<View> content;
};

}  // namespace KivoHost
