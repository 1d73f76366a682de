// The X server's test extension, kept out of the header: its macros
// (None, Bool, Status...) would clash with the code that includes it.
#include "KivoHost/Platform/WebKitGTK/DialogTestSupport.h"

#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>

namespace KivoHost::dialogtest {

namespace {
Display* xdisplay() {
  GdkDisplay* d = gdk_display_get_default();
  return d && GDK_IS_X11_DISPLAY(d) ? gdk_x11_display_get_xdisplay(d) : nullptr;
}

std::vector<KeyCode> modifierKeys(Display* x, GdkModifierType mods) {
  std::vector<KeyCode> held;
  if (mods & GDK_CONTROL_MASK) held.push_back(XKeysymToKeycode(x, GDK_KEY_Control_L));
  if (mods & GDK_SHIFT_MASK) held.push_back(XKeysymToKeycode(x, GDK_KEY_Shift_L));
  return held;
}

}  // namespace

// Gives the window the keyboard, as a window manager does for a new one
// (the test's display has none).
void focus(GtkWidget* w) {
  GtkWidget* top = gtk_widget_get_toplevel(w);
  if (GTK_IS_WINDOW(top)) gtk_window_present(GTK_WINDOW(top));
}

bool clickAt(GtkWidget* w, int px, int py, GdkModifierType mods) {
  Display* x = xdisplay();
  GtkWidget* top = gtk_widget_get_toplevel(w);
  GdkWindow* win = top ? gtk_widget_get_window(top) : nullptr;
  if (!x || !win || !gtk_widget_get_mapped(w)) return false;
  int wx = 0, wy = 0, ox = 0, oy = 0;
  if (!gtk_widget_translate_coordinates(w, top, px, py, &wx, &wy)) return false;
  gdk_window_get_origin(win, &ox, &oy);
  auto held = modifierKeys(x, mods);
  XTestFakeMotionEvent(x, -1, ox + wx, oy + wy, 0);
  for (KeyCode m : held) XTestFakeKeyEvent(x, m, True, 0);
  XTestFakeButtonEvent(x, 1, True, 50);
  XTestFakeButtonEvent(x, 1, False, 50);
  for (auto m = held.rbegin(); m != held.rend(); ++m) XTestFakeKeyEvent(x, *m, False, 50);
  XFlush(x);
  return true;
}

bool click(GtkWidget* w) {
  GtkAllocation a;
  gtk_widget_get_allocation(w, &a);
  return clickAt(w, a.width / 2, a.height / 2);
}

// A key pressed and released, with the modifiers held, where the keyboard
// goes (the focused window, or the menu that holds the keyboard).
bool key(guint keyval, GdkModifierType mods) {
  Display* x = xdisplay();
  if (!x) return false;
  KeyCode code = XKeysymToKeycode(x, keyval);
  if (code == 0) return false;
  // A keysym on the key's second level needs Shift.
  if (XkbKeycodeToKeysym(x, code, 0, 0) != keyval) mods = GdkModifierType(mods | GDK_SHIFT_MASK);
  auto held = modifierKeys(x, mods);
  for (KeyCode m : held) XTestFakeKeyEvent(x, m, True, 0);
  XTestFakeKeyEvent(x, code, True, 0);
  XTestFakeKeyEvent(x, code, False, 0);
  for (auto m = held.rbegin(); m != held.rend(); ++m) XTestFakeKeyEvent(x, *m, False, 0);
  XFlush(x);
  return true;
}

bool type(const std::string& ascii) {
  for (char c : ascii) {
    if (!key(gdk_unicode_to_keyval(static_cast<guint32>(static_cast<unsigned char>(c)))))
      return false;
  }
  return true;
}

}  // namespace KivoHost::dialogtest
