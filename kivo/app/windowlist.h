// The registry of top-level windows, by number.
//
// The application closes windows at quit and at the end of the session and
// hears when the last one is gone; it sees a window only through
// appWindow, which the window model implements.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "kivo/events.h"

namespace kivo {

// What the application needs of a window.
class appWindow {
 public:
  virtual ~appWindow() = default;

  virtual int windowID() const = 0;
  // Whether the platform window still exists.
  virtual bool hasNative() const = 0;
  // Fires the preventable close event and destroys the window unless a
  // listener prevented it; a window that is already gone counts as closed.
  virtual bool close() = 0;
  // Fires the close event with a fresh CloseEvent whose prevention is
  // ignored (the session is ending).
  virtual void fireClose() = 0;
  // Destroys the window without an event.
  virtual void destroy() = 0;
};

// The registry: the next window number, the windows in creation order and
// the focused window. The mutex is never held while a window is called: a
// window's number is read once, when it is added.
class windowRegistry {
 public:
  // Numbers start at 1 and are never reused.
  int nextID();
  void add(std::shared_ptr<appWindow> w);
  void remove(int id);
  std::shared_ptr<appWindow> byID(int id);
  // A copy of the list, in creation order.
  std::vector<std::shared_ptr<appWindow>> list();
  bool empty();

  void setFocused(const std::shared_ptr<appWindow>& w);
  std::shared_ptr<appWindow> focused();

  void reset();

 private:
  struct entry {
    int id;
    std::shared_ptr<appWindow> window;
  };

  std::mutex mu;
  int next = 0;
  std::vector<entry> windows_;
  std::weak_ptr<appWindow> focused_;
};

extern windowRegistry windows;

}  // namespace kivo
