// Playing the user at the desktop's dialogs, for tests and the screenshot
// tool: find the top-level window the user would see, read its texts, and
// click its buttons or type into it through the X server's test extension,
// as the pointer and keyboard would (the events come from the server, as a
// real device's do).
#pragma once

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace KivoHost::dialogtest {

// A widget's visible text: a label's, a button's (without mnemonics).
inline std::string textOf(GtkWidget* w) {
  const char* t = nullptr;
  if (GTK_IS_LABEL(w)) t = gtk_label_get_text(GTK_LABEL(w));
  if (GTK_IS_MENU_ITEM(w)) t = gtk_menu_item_get_label(GTK_MENU_ITEM(w));
  if (GTK_IS_BUTTON(w)) t = gtk_button_get_label(GTK_BUTTON(w));
  std::string s = t ? t : "";
  std::erase(s, '_');
  return s;
}

inline void walk(GtkWidget* w, const std::function<void(GtkWidget*)>& visit) {
  visit(w);
  if (GTK_IS_CONTAINER(w)) {
    GList* kids = gtk_container_get_children(GTK_CONTAINER(w));
    for (GList* k = kids; k; k = k->next) walk(GTK_WIDGET(k->data), visit);
    g_list_free(kids);
  }
}

// The texts of the visible labels under w, in order.
inline std::vector<std::string> labels(GtkWidget* w) {
  std::vector<std::string> out;
  walk(w, [&](GtkWidget* c) {
    if (GTK_IS_LABEL(c) && gtk_widget_is_visible(c) && !textOf(c).empty() &&
        !GTK_IS_BUTTON(gtk_widget_get_parent(c)))
      out.push_back(textOf(c));
  });
  return out;
}

// The visible buttons under w, with their texts, in order.
inline std::vector<GtkWidget*> buttons(GtkWidget* w) {
  std::vector<GtkWidget*> out;
  walk(w, [&](GtkWidget* c) {
    if (GTK_IS_BUTTON(c) && gtk_widget_is_visible(c) && !textOf(c).empty()) out.push_back(c);
  });
  return out;
}
inline std::vector<std::string> buttonTexts(GtkWidget* w) {
  std::vector<std::string> out;
  for (GtkWidget* b : buttons(w)) out.push_back(textOf(b));
  return out;
}
inline GtkWidget* button(GtkWidget* w, const std::string& text) {
  for (GtkWidget* b : buttons(w))
    if (textOf(b) == text) return b;
  return nullptr;
}

// The mapped top-level windows other than `except` that pass `is`, the
// newest (the one on top) last.
inline std::vector<GtkWidget*> toplevels(const std::function<bool(GtkWidget*)>& is,
                                         GtkWidget* except = nullptr) {
  std::vector<GtkWidget*> out;
  GList* all = gtk_window_list_toplevels();
  for (GList* t = all; t; t = t->next) {
    auto* w = GTK_WIDGET(t->data);
    if (w != except && gtk_widget_get_mapped(w) && is(w)) out.push_back(w);
  }
  g_list_free(all);
  return out;
}

// Whether w and its buttons and menu items have their places: a click can
// only land on what is laid out.
inline bool laidOut(GtkWidget* w) {
  bool placed = gtk_widget_get_mapped(w) && gtk_widget_get_allocated_width(w) > 1;
  walk(w, [&](GtkWidget* c) {
    if ((GTK_IS_BUTTON(c) || GTK_IS_MENU_ITEM(c)) && gtk_widget_get_mapped(c) &&
        gtk_widget_get_allocated_width(c) <= 1)
      placed = false;
  });
  return placed;
}

// The menu on screen (the popup window a GtkMenu lives in), or null.
inline GtkWidget* shownMenu() {
  auto tops = toplevels([](GtkWidget* w) {
    GtkWidget* child = gtk_bin_get_child(GTK_BIN(w));
    return child && GTK_IS_MENU(child);
  });
  GtkWidget* menu = tops.empty() ? nullptr : gtk_bin_get_child(GTK_BIN(tops.back()));
  return menu && laidOut(menu) ? menu : nullptr;
}

// Gives the window the keyboard, as a window manager does for a new one
// (the test's display has none).
void focus(GtkWidget* w);
// Moves the pointer to the middle of w and clicks the first button.
bool click(GtkWidget* w);
// Clicks at a point of a widget (in its allocation's coordinates), with
// the modifiers held.
bool clickAt(GtkWidget* w, int x, int y, GdkModifierType mods = GdkModifierType(0));
// A key pressed and released, with the modifiers held, where the keyboard
// goes (the focused window, or the menu that holds the keyboard).
bool key(guint keyval, GdkModifierType mods = GdkModifierType(0));
bool type(const std::string& ascii);

}  // namespace KivoHost::dialogtest
