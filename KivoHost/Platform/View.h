// The view tree of the host's platform layer: views, scroll views and
// windows, shaped after what the host relies on from the phone's framework
// (frames, autoresizing, safe areas, layout passes, coordinate conversion).
// The tree itself is plain in-process state; the system behind it (scenes,
// screens, keyboard, traits) is the Application implementation's.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "KivoHost/Platform/Geometry.h"
#include "KivoHost/Platform/Traits.h"

namespace KivoHost {

class ViewController;
class Window;
class WindowScene;

class View : public std::enable_shared_from_this<View> {
 public:
  enum Autoresizing : unsigned {
    FlexibleWidth = 1u << 1,
    FlexibleHeight = 1u << 4,
    FlexibleSize = FlexibleWidth | FlexibleHeight,
  };

  View();
  explicit View(Rect frame);
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  virtual ~View();

  // The live view at this address, or null. Native views handed over by
  // address are accepted only through this look-up, never by casting.
  static std::shared_ptr<View> FromAddress(uintptr_t address);

  Rect frame() const { return frame_; }
  void setFrame(Rect f);
  Rect bounds() const { return {0, 0, frame_.width, frame_.height}; }

  std::shared_ptr<View> superview() const { return superview_.lock(); }
  const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
  void addSubview(const std::shared_ptr<View>& v);
  void insertSubview(const std::shared_ptr<View>& v, size_t index);
  void insertSubviewBelow(const std::shared_ptr<View>& v, const View* sibling);
  void removeFromSuperview();
  void bringSubviewToFront(const View* v);
  bool isDescendantOf(const View* ancestor) const;

  // A still of this view as it looks now (or after pending screen updates),
  // sized to its bounds; the still shows no later change of the view.
  virtual std::shared_ptr<View> snapshotView(bool afterScreenUpdates);
  // The view a still was taken of, for stills; null otherwise.
  std::shared_ptr<View> snapshotSource() const { return snapshotOf_.lock(); }

  // The window at the top of this view's chain of superviews, or null.
  std::shared_ptr<Window> window() const;

  bool hidden() const { return hidden_; }
  void setHidden(bool h) { hidden_ = h; }
  // Hidden itself or below a hidden superview.
  bool hiddenInTree() const;

  std::optional<Color> backgroundColor;
  std::optional<Color> tintColor;  // none: inherited (the system's blue at the top)
  unsigned autoresizingMask = 0;
  bool clipsToBounds = false;
  bool userInteractionEnabled = true;

  // The part of the bounds that the window's unsafe areas (status bar, home
  // indicator, bars of containing controllers) cover.
  EdgeInsets safeAreaInsets() const;

  // Rectangles between this view's and another's coordinates; null means the
  // window's coordinates.
  Rect convertTo(Rect r, const View* to) const;
  Rect convertFrom(Rect r, const View* from) const;
  // Screen coordinates: the window's frame is in screen coordinates.
  Rect convertFromScreen(Rect r) const;

  void setNeedsLayout() { needsLayout_ = true; }
  bool needsLayout() const { return needsLayout_; }
  // The layout pass: safe areas are brought up to date and every view that
  // needs it lays out its subviews, top down.
  void layoutIfNeeded();

  TraitCollection traitCollection() const;
  // The traits of views outside any window (set by the platform at start).
  static void SetDetachedTraits(const TraitCollection& t);

  // The controller whose root view this is, or null.
  std::shared_ptr<ViewController> owningController() const { return controller_.lock(); }

 protected:
  virtual void layoutSubviews() {}
  virtual void safeAreaInsetsDidChange() {}
  virtual void didMoveToWindow() {}
  // Window of this view for the layout and trait machinery (overridden by Window).
  virtual const Window* selfAsWindow() const { return nullptr; }

 private:
  friend class ViewController;
  friend class NavigationController;
  friend class TabBarController;
  friend class Window;

  Point originInWindow() const;
  void notifyMovedToWindow();
  void updateSafeArea();
  void resizeSubviews(Size old);

  Rect frame_;
  std::weak_ptr<View> superview_;
  std::vector<std::shared_ptr<View>> subviews_;
  std::weak_ptr<ViewController> controller_;
  std::weak_ptr<View> snapshotOf_;
  bool hidden_ = false;
  bool needsLayout_ = true;
  EdgeInsets lastSafeArea_;
  EdgeInsets additionalSafeArea_;  // set by the owning controller's container
};

// The pending transaction of view changes (the platform commits it at the
// end of the run-loop turn); flush commits it at once.
namespace ViewTransaction {
void flush();
// How often flush ran, for the headless model's checks.
int flushes();
}  // namespace ViewTransaction

// The delegate of a scroll view.
class ScrollViewDelegate {
 public:
  virtual ~ScrollViewDelegate() = default;
  // Asked before a status-bar tap scrolls the view to the top.
  virtual bool scrollViewShouldScrollToTop(class ScrollView&) { return true; }
  virtual void scrollViewDidScroll(class ScrollView&) {}
  virtual void scrollViewDidChangeAdjustedContentInset(class ScrollView&) {}
};

class ScrollView : public View {
 public:
  using View::View;

  Size contentSize;
  Point contentOffset() const { return contentOffset_; }
  void setContentOffset(Point p);
  bool scrollsToTop = true;
  std::weak_ptr<ScrollViewDelegate> delegate;
  EdgeInsets contentInset;
  // The content inset plus the safe area, as the platform adjusts it
  // automatically.
  EdgeInsets adjustedContentInset() const { return contentInset + safeAreaInsets(); }

  // The system's status-bar tap on this view: asks the delegate, then scrolls.
  void scrollToTopByStatusBar();

 protected:
  void safeAreaInsetsDidChange() override;

 private:
  Point contentOffset_;
};

// A platform window: the top of a view tree, shown in one scene.
class Window : public View {
 public:
  // Windows always belong to a scene and take its screen's bounds.
  static std::shared_ptr<Window> Make(const std::shared_ptr<WindowScene>& scene);
  explicit Window(const std::shared_ptr<WindowScene>& scene);

  std::shared_ptr<WindowScene> windowScene() const { return scene_.lock(); }
  std::shared_ptr<ViewController> rootViewController() const { return root_; }
  void setRootViewController(std::shared_ptr<ViewController> vc);
  void makeKeyAndVisible();
  bool isKeyWindow() const;
  double screenScale() const;
  // The unsafe areas of the window itself (status bar, home indicator).
  EdgeInsets windowInsets() const;
  TraitCollection windowTraits() const;
  // The window's own interface style over the scene's (Unspecified: follow
  // the system); a change is reported like a system trait change.
  UserInterfaceStyle overrideUserInterfaceStyle() const { return override_; }
  void setOverrideUserInterfaceStyle(UserInterfaceStyle s);

  // Called by the scene when the system changed the traits of its windows.
  void traitsChanged(const TraitCollection& old);

 protected:
  const Window* selfAsWindow() const override { return this; }

 private:
  std::weak_ptr<WindowScene> scene_;
  std::shared_ptr<ViewController> root_;
  UserInterfaceStyle override_ = UserInterfaceStyle::Unspecified;
};

}  // namespace KivoHost
