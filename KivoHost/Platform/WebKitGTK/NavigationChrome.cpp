/*
 * Draws a scene's navigation bars, tab bars and plain view backgrounds as GTK widgets in one
 * container. place() does a whole pass: it walks the scene's view tree into a Shown, hands the
 * colours to the canvas, builds or rebuilds bars whose signature changed, positions them, takes
 * out those no longer shown and raises the rest. Widgets live in process-wide maps between passes,
 * so an unchanged bar is reused, and the query functions at the end read those maps. A press goes
 * to the controller and then to the hook from setLayoutRequest(). Backgrounds are painted only in
 * a container that holds a widget from makeCanvas(), and forget() releases a container's bars.
 */
#include "KivoHost/Platform/WebKitGTK/NavigationChrome.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Platform/View.h"
#include "KivoHost/Platform/ViewController.h"

namespace KivoHost::NavigationChrome {

namespace {

// The system's blue, which tints the bars' buttons and the selected tab.
constexpr const char* kCss = R"css(
.kivo-bar { background-color: rgba(249, 249, 249, 0.96); border-bottom: 1px solid rgba(0, 0, 0, 0.18); }
.kivo-bar.dark { background-color: rgba(29, 29, 31, 0.96); border-bottom-color: rgba(255, 255, 255, 0.16); }
.kivo-tabbar { background-color: rgba(249, 249, 249, 0.96); border-top: 1px solid rgba(0, 0, 0, 0.18); }
.kivo-tabbar.dark { background-color: rgba(29, 29, 31, 0.96); border-top-color: rgba(255, 255, 255, 0.16); }
.kivo-bar label, .kivo-tabbar label { color: #1c1c1e; }
.kivo-bar.dark label, .kivo-tabbar.dark label { color: #f2f2f7; }
.kivo-bar .kivo-title { font-weight: 600; font-size: 12pt; }
.kivo-bar .kivo-large-title { font-weight: 700; font-size: 22pt; }
.kivo-bar button, .kivo-tabbar button {
  background: none; border: none; box-shadow: none; padding: 2px 6px; min-height: 0; min-width: 0; }
.kivo-bar button label, .kivo-bar button image { color: #007aff; }
.kivo-tabbar button label { color: #8e8e93; font-size: 8pt; }
.kivo-tabbar button image { color: #8e8e93; }
.kivo-tabbar button.kivo-selected label, .kivo-tabbar button.kivo-selected image { color: #007aff; }
.kivo-tabbar button label.kivo-badge {
  background-color: #ff3b30; color: white; border-radius: 9px; padding: 0 5px;
  min-width: 8px; min-height: 17px; font-size: 8pt; font-weight: 600; }
)css";

// Allocated on first use and left for the life of the process, as are the maps below, so no
// destructor order at exit can leave a late callback with a dead object.
std::function<void()>& layoutRequest() {
  static auto* r = new std::function<void()>;
  return *r;
}
// Does nothing until setLayoutRequest() has been given a hook; the test is needed because calling
// an empty std::function throws.
void relayout() {
  if (layoutRequest()) layoutRequest()();
}

// Runs from both makeCanvas() and place(), but adds the style sheet once per process. The flag is
// set only after a screen is found, so a call made before there is a display leaves the work to a
// later one.
void installStyle() {
  static bool done = false;
  if (done) return;
  GdkScreen* screen = gdk_screen_get_default();
  if (!screen) return;
  done = true;
  GtkCssProvider* css = gtk_css_provider_new();
  gtk_css_provider_load_from_data(css, kCss, -1, nullptr);
  gtk_style_context_add_provider_for_screen(screen, GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The screen keeps its own reference to the provider, so ours can go.
  g_object_unref(css);
}

// System symbols as the desktop's icon theme names them.
const char* iconNameOf(const std::string& symbol) {
  // A symbol missing here gives null, which callers take as "no icon": a bar button then shows its
  // title and a tab an empty box of the icon's size. The names are string literals, so the
  // returned pointer stays valid.
  static const std::map<std::string, const char*> names = {
      {"arrow.clockwise", "view-refresh-symbolic"},
      {"arrow.left", "go-previous-symbolic"},
      {"arrow.right", "go-next-symbolic"},
      {"bell", "preferences-system-notifications-symbolic"},
      {"bookmark", "user-bookmarks-symbolic"},
      {"gear", "emblem-system-symbolic"},
      {"gearshape", "emblem-system-symbolic"},
      {"heart", "emblem-favorite-symbolic"},
      {"house", "go-home-symbolic"},
      {"info.circle", "dialog-information-symbolic"},
      {"magnifyingglass", "system-search-symbolic"},
      {"minus", "list-remove-symbolic"},
      {"ellipsis", "view-more-horizontal-symbolic"},
      {"ellipsis.circle", "view-more-horizontal-symbolic"},
      {"pencil", "document-edit-symbolic"},
      {"person", "avatar-default-symbolic"},
      {"play.fill", "media-playback-start-symbolic"},
      {"plus", "list-add-symbolic"},
      {"square.and.arrow.up", "send-to-symbolic"},
      {"star", "non-starred-symbolic"},
      {"star.fill", "starred-symbolic"},
      {"trash", "edit-delete-symbolic"},
      {"xmark", "window-close-symbolic"},
      {"pause.fill", "media-playback-pause-symbolic"},
  };
  auto it = names.find(symbol);
  return it == names.end() ? nullptr : it->second;
}

// A bitmap image at `points` high; template images take the tint.
GtkWidget* imageWidget(const Image& image, int points, bool tinted, bool selected) {
  // A symbol name wins over a bitmap, and an unknown symbol returns null without trying the
  // pixels. Symbolic icons get their colour from the style sheet, so `tinted` and `selected`
  // matter only for bitmaps below.
  if (!image.symbolName.empty()) {
    const char* name = iconNameOf(image.symbolName);
    if (!name) return nullptr;
    GtkWidget* w = gtk_image_new_from_icon_name(name, GTK_ICON_SIZE_LARGE_TOOLBAR);
    gtk_image_set_pixel_size(GTK_IMAGE(w), points);
    return w;
  }
  if (!image.rgba || image.width <= 0 || image.height <= 0) return nullptr;
  // Tinting writes into the pixels, so it works on a copy and leaves the shared image as it was.
  std::vector<uint8_t> px = *image.rgba;
  if (image.isTemplate && tinted) {
    // Drawn in the tint: only the alpha of the picture counts.
    uint8_t r = selected ? 0x00 : 0x8e, g = selected ? 0x7a : 0x8e, b = selected ? 0xff : 0x93;
    // Four bytes per pixel, with the fourth, alpha, left alone. The bound i + 3 < size keeps an
    // incomplete last pixel from being written past the end.
    for (size_t i = 0; i + 3 < px.size(); i += 4) {
      px[i] = r;
      px[i + 1] = g;
      px[i + 2] = b;
    }
  }
  // The pixbuf made next borrows its bytes instead of copying them, so they move to the heap and
  // are freed by the pixbuf's destroy callback. A local vector would be gone while the pixbuf
  // still read it.
  auto* copy = new std::vector<uint8_t>(std::move(px));
  // Rows are taken as packed, width * 4 bytes each, so the buffer must hold width * height * 4
  // bytes.
  GdkPixbuf* pb = gdk_pixbuf_new_from_data(
      copy->data(), GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height, image.width * 4,
      +[](guchar*, gpointer p) { delete static_cast<std::vector<uint8_t>*>(p); }, copy);
  // Keeps the proportions at a height of `points`: 60 x 40 pixels at 22 points gives 60 * 22 / 40
  // = 33 wide. A very narrow picture, such as 3 x 100 at 24, divides down to 0 and is raised to 1,
  // since a pixbuf needs a positive width.
  int h = points, w = std::max(1, image.width * points / std::max(1, image.height));
  GdkPixbuf* scaled = gdk_pixbuf_scale_simple(pb, w, h, GDK_INTERP_BILINEAR);
  // Scaling made a separate pixbuf, so dropping this one also frees the unscaled bytes.
  g_object_unref(pb);
  GtkWidget* out = gtk_image_new_from_pixbuf(scaled);
  g_object_unref(scaled);
  return out;
}

// The widgets of one navigation controller, kept from one pass to the next. The button handlers
// hold its raw address, so it is allocated once, never moved, and deleted only after its widgets
// are destroyed.
struct Bar {
  // Weak, so that a bar does not keep its controller alive; expiry is how place() learns that the
  // bar can be dropped.
  std::weak_ptr<ViewController> nav;
  GtkWidget* container = nullptr;
  GtkWidget* box = nullptr;  // the event box placed in the container (referenced)
  // Null while the stack has no controller to go back to. Like the title label, it belongs to the
  // contents of `box` and dies when they are rebuilt.
  GtkWidget* back = nullptr;
  GtkWidget* titleLabel = nullptr;  // the label that shows the title
  std::string title;
  std::string signature;  // what the contents were built from
  // Where put() last placed the box. The negative size matches no rounded rectangle, whose sides
  // are at least 1, so this value forces the next put() to act.
  Rect placed{-1, -1, -1, -1};
  std::vector<std::shared_ptr<BarButtonItem>> items;  // the buttons' items, kept for presses
};

// The same arrangement for a tab bar controller, with the same rule that its address must outlive
// the buttons. `buttons` follows the order of the tabs.
struct TabBar {
  std::weak_ptr<ViewController> bar;
  GtkWidget* container = nullptr;
  GtkWidget* box = nullptr;
  std::vector<GtkWidget*> buttons;
  std::string signature;
  Rect placed{-1, -1, -1, -1};
};

// Paints the backgrounds behind a scene's content. It is owned by its drawing area and deleted in
// that widget's destroy handler, so nothing else may free it.
struct Canvas {
  std::weak_ptr<WindowScene> scene;
  GtkWidget* widget = nullptr;
  // What it painted: a rectangle and colour per plain view, in order.
  std::vector<std::pair<Rect, Color>> drawn;
};

using Key = std::weak_ptr<ViewController>;
// Ordering by owner, not by address, keeps a key usable after its controller has died: the entry
// stays in its place in the map, and place() can find it expired and erase it.
std::map<Key, Bar*, std::owner_less<>>& bars() {
  static auto* m = new std::map<Key, Bar*, std::owner_less<>>;
  return *m;
}
std::map<Key, TabBar*, std::owner_less<>>& tabBars() {
  static auto* m = new std::map<Key, TabBar*, std::owner_less<>>;
  return *m;
}
// Keyed by widget, so that place() can tell a canvas from the other children of the container.
std::map<GtkWidget*, Canvas*>& canvases() {
  static auto* m = new std::map<GtkWidget*, Canvas*>;
  return *m;
}

// For widgets we hold a reference to. Destroying detaches the widget and ends its children and
// their handlers; the unref then releases our own hold, and the caller's pointer is cleared.
void dropWidget(GtkWidget*& w) {
  if (!w) return;
  gtk_widget_destroy(w);
  g_object_unref(w);
  w = nullptr;
}

// Brings a box to `at` in a GtkFixed container. With another parent, or none, it is moved in; with
// the right parent and the same rectangle nothing is done, which spares GTK a new layout;
// otherwise it is moved. Our own reference keeps the box alive between removal from the old parent
// and insertion in the new one.
void put(GtkWidget* container, GtkWidget* w, Rect& placed, Rect at) {
  if (gtk_widget_get_parent(w) != container) {
    if (GtkWidget* old = gtk_widget_get_parent(w)) gtk_container_remove(GTK_CONTAINER(old), w);
    gtk_fixed_put(GTK_FIXED(container), w, static_cast<int>(at.x), static_cast<int>(at.y));
  } else if (placed == at) {
    return;
  } else {
    gtk_fixed_move(GTK_FIXED(container), w, static_cast<int>(at.x), static_cast<int>(at.y));
  }
  placed = at;
  gtk_widget_set_size_request(w, static_cast<int>(at.width), static_cast<int>(at.height));
  // Newly built children start out hidden in GTK, so the whole box is shown again, not just
  // placed.
  gtk_widget_show_all(w);
}

// The overlap of two rectangles, or {} when they are apart or merely touch. {0, 0, 100, 100} with
// {50, 80, 100, 100} gives {50, 80, 50, 20}.
Rect intersect(Rect a, Rect b) {
  double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  double x1 = std::min(a.maxX(), b.maxX()), y1 = std::min(a.maxY(), b.maxY());
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

// Whole pixels for put(), whose casts to int would otherwise cut 43.9 down to 43. {0, 20.4, 375,
// 44.6} becomes {0, 20, 375, 45}, and a side that rounds to 0 becomes 1.
Rect rounded(Rect r) {
  return {std::round(r.x), std::round(r.y), std::max(1.0, std::round(r.width)),
          std::max(1.0, std::round(r.height))};
}

bool darkOf(const View& v) {
  return v.traitCollection().userInterfaceStyle == UserInterfaceStyle::Dark;
}

// Applied on each pass and not part of the signature, so a change between light and dark restyles
// a bar without rebuilding it. Adding a class that is there, or removing one that is not, has no
// effect.
void setDark(GtkWidget* w, bool dark) {
  GtkStyleContext* s = gtk_widget_get_style_context(w);
  if (dark)
    gtk_style_context_add_class(s, "dark");
  else
    gtk_style_context_remove_class(s, "dark");
}

// --- navigation bars --------------------------------------------------------

std::string barSignature(const NavigationController& nav) {
  // A text that place() compares with the one from the last build; buildBar() runs only when it
  // differs. The height is in it because it decides whether the large title is drawn, and the
  // title below the top because it labels the back button. The result is never empty, so a new
  // Bar, whose signature is empty, gets built on its first pass.
  std::string s;
  auto& vcs = nav.viewControllers();
  auto top = nav.topViewController();
  s += std::to_string(vcs.size()) + "\n";
  s += std::to_string(nav.barHeight()) + "\n";
  if (top) s += top->navigationItem.title + "\n";
  if (vcs.size() > 1) s += vcs[vcs.size() - 2]->navigationItem.title + "\n";
  if (top) {
    for (auto& item : top->navigationItem.rightBarButtonItems) {
      s += item ? item->primaryAction.title + "|" + (item->image ? item->image->symbolName : "") +
                      std::to_string(item->image && item->image->rgba ? item->image->width : 0)
                : "-";
      s += ";";
    }
  }
  return s;
}

// Replaces the contents of the box with a column: a row of standard height holding back button,
// title and items, and under it the large title if there is one. Destroying the old child ends the
// old buttons, so the pointers into them and the item list are reset before anything new is added.
// The caller must reset `placed` afterwards, or put() may return before showing the new widgets.
void buildBar(Bar& b, NavigationController& nav) {
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(b.box))) gtk_widget_destroy(child);
  b.back = nullptr;
  b.titleLabel = nullptr;
  b.items.clear();
  auto& vcs = nav.viewControllers();
  auto top = nav.topViewController();
  b.title = top ? top->navigationItem.title : "";
  // A bar taller than the standard row has room for the large title below it.
  const bool large = nav.barHeight() > NavigationController::kBarHeight;

  GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(row, -1, static_cast<int>(NavigationController::kBarHeight));
  gtk_box_pack_start(GTK_BOX(column), row, FALSE, FALSE, 0);

  // Leading: the back button, titled with the controller below the top.
  GtkWidget* leading = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_size_request(leading, 110, -1);
  if (vcs.size() > 1) {
    std::string below = vcs[vcs.size() - 2]->navigationItem.title;
    // A title of up to 14 bytes is shown as it is, so "Settings" stays, while "Account Settings",
    // with 16, gives way to "Back".
    if (below.empty() || below.size() > 14) below = "Back";
    b.back = gtk_button_new();
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 2);
    gtk_box_pack_start(GTK_BOX(content),
                       gtk_image_new_from_icon_name("go-previous-symbolic", GTK_ICON_SIZE_BUTTON),
                       FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(content), gtk_label_new(below.c_str()), FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(b.back), content);
    gtk_widget_set_valign(b.back, GTK_ALIGN_CENTER);
    gtk_widget_set_tooltip_text(b.back, "Back");
    AtkObject* a = gtk_widget_get_accessible(b.back);
    // The accessible name and the tooltip stay "Back" whatever title the button shows.
    if (a) atk_object_set_name(a, "Back");
    g_signal_connect(b.back, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
                       auto* bar = static_cast<Bar*>(p);
                       // The cast holds because barFor() stores only navigation controllers here.
                       // The locked pointer keeps the controller alive through the call, and `bar`
                       // is not read afterwards, since going back may lead to new contents.
                       auto n = std::static_pointer_cast<NavigationController>(bar->nav.lock());
                       if (n) n->backByUser();
                       relayout();
                     }),
                     &b);
    gtk_box_pack_start(GTK_BOX(leading), b.back, FALSE, FALSE, 4);
  }
  gtk_box_pack_start(GTK_BOX(row), leading, FALSE, FALSE, 0);

  // With a large title the centre label stays empty, so that the title is not shown twice;
  // `titleLabel` ends up at whichever label carries the text, which is what barTitleOf() reads.
  GtkWidget* title = gtk_label_new(large ? "" : b.title.c_str());
  gtk_label_set_ellipsize(GTK_LABEL(title), PANGO_ELLIPSIZE_END);
  gtk_style_context_add_class(gtk_widget_get_style_context(title), "kivo-title");
  gtk_box_set_center_widget(GTK_BOX(row), title);
  b.titleLabel = title;

  // Trailing: the items, the first at the trailing edge.
  if (top) {
    for (auto& item : top->navigationItem.rightBarButtonItems) {
      if (!item) continue;
      GtkWidget* button = gtk_button_new();
      // The item's own image comes first, then its action's image, then the action's title as
      // text. Passing `selected` as true gives template bitmaps the blue that the style sheet
      // gives the symbols.
      GtkWidget* icon = item->image ? imageWidget(*item->image, 22, true, true) : nullptr;
      if (!icon && item->primaryAction.image)
        icon = imageWidget(*item->primaryAction.image, 22, true, true);
      if (icon) {
        gtk_container_add(GTK_CONTAINER(button), icon);
      } else {
        gtk_container_add(GTK_CONTAINER(button), gtk_label_new(item->primaryAction.title.c_str()));
      }
      std::string label =
          !item->accessibilityLabel.empty() ? item->accessibilityLabel : item->primaryAction.title;
      if (!label.empty()) {
        gtk_widget_set_tooltip_text(button, label.c_str());
        if (AtkObject* a = gtk_widget_get_accessible(button)) atk_object_set_name(a, label.c_str());
      }
      gtk_widget_set_valign(button, GTK_ALIGN_CENTER);
      b.items.push_back(item);
      // Object data that was never set reads back as null, the same as 0, so indexes are stored
      // from 1: the first item as 1, the second as 2. Null items were skipped above and take no
      // number.
      g_object_set_data(G_OBJECT(button), "kivo-item",
                        reinterpret_cast<gpointer>(b.items.size()));  // one past its index
      g_signal_connect(
          button, "clicked", G_CALLBACK(+[](GtkButton* self, gpointer p) {
            auto* bar = static_cast<Bar*>(p);
            auto i = reinterpret_cast<size_t>(g_object_get_data(G_OBJECT(self), "kivo-item"));
            // Zero means no number was attached, and a number beyond the list has no item; either
            // way the press is ignored.
            if (i == 0 || i > bar->items.size()) return;
            auto item = bar->items[i - 1];  // the tap may rebuild the bar
            item->tap();
            relayout();
          }),
          &b);
      gtk_box_pack_end(GTK_BOX(row), button, FALSE, FALSE, 4);
    }
  }

  if (large) {
    GtkWidget* big = gtk_label_new(b.title.c_str());
    gtk_label_set_xalign(GTK_LABEL(big), 0);
    gtk_label_set_ellipsize(GTK_LABEL(big), PANGO_ELLIPSIZE_END);
    gtk_widget_set_margin_start(big, 16);
    gtk_style_context_add_class(gtk_widget_get_style_context(big), "kivo-large-title");
    gtk_box_pack_start(GTK_BOX(column), big, TRUE, TRUE, 0);
    b.titleLabel = big;
  }
  gtk_container_add(GTK_CONTAINER(b.box), column);
}

// Finds the controller's bar or makes an empty one, which place() then fills. The controller must
// be owned by a shared_ptr, or its weak key would be empty.
Bar* barFor(NavigationController& nav, GtkWidget* container) {
  auto& all = bars();
  auto key = nav.weak_from_this();
  auto it = all.find(key);
  if (it == all.end()) {
    auto* b = new Bar;
    b->nav = key;
    b->box = gtk_event_box_new();
    // Turns the widget's floating reference into our own, so the box survives being taken out of a
    // container while its bar is hidden.
    g_object_ref_sink(b->box);
    gtk_style_context_add_class(gtk_widget_get_style_context(b->box), "kivo-bar");
    it = all.emplace(key, b).first;
  }
  // Recorded on each pass, because the controller may now be shown in another container, and the
  // clean-up in place() and forget() goes by this field.
  it->second->container = container;
  return it->second;
}

// --- tab bars ---------------------------------------------------------------

std::string tabSignature(const TabBarController& bar) {
  // The counterpart of barSignature(). The selected index comes first, so switching tabs rebuilds
  // the bar and moves the highlight.
  std::string s = std::to_string(bar.selectedIndex()) + "\n";
  for (auto& c : bar.viewControllers()) {
    const TabBarItem& i = c->tabBarItem;
    // A missing badge is written as \x01 to tell it from an empty one, for which a badge is still
    // drawn.
    s += i.title + "|" + i.badgeValue.value_or("\x01") + "|" +
         (i.image ? i.image->symbolName + std::to_string(i.image->width) : "") + "\n";
  }
  return s;
}

// Rebuilds the row of equally wide tabs. The old buttons die with the old child, so the list of
// them is emptied first and filled again in tab order.
void buildTabBar(TabBar& t, TabBarController& bar) {
  if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(t.box))) gtk_widget_destroy(child);
  t.buttons.clear();
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_box_set_homogeneous(GTK_BOX(row), TRUE);
  auto& tabs = bar.viewControllers();
  for (size_t i = 0; i < tabs.size(); i++) {
    const TabBarItem& item = tabs[i]->tabBarItem;
    const bool selected = i == bar.selectedIndex();
    GtkWidget* button = gtk_button_new();
    gtk_widget_set_name(button, ("kivo-tab-" + std::to_string(i)).c_str());
    if (selected)
      gtk_style_context_add_class(gtk_widget_get_style_context(button), "kivo-selected");
    GtkWidget* content = gtk_box_new(GTK_ORIENTATION_VERTICAL, 1);
    GtkWidget* overlay = gtk_overlay_new();
    GtkWidget* icon = item.image ? imageWidget(*item.image, 24, true, selected) : nullptr;
    if (!icon) {
      icon = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);  // keeps the titles in one line
      gtk_widget_set_size_request(icon, 24, 24);
    }
    gtk_widget_set_halign(icon, GTK_ALIGN_CENTER);
    gtk_container_add(GTK_CONTAINER(overlay), icon);
    // Overlaid on the icon so that it takes no room in the column. The start margin counts in the
    // centring and so pushes the badge to the right of the icon's middle.
    if (item.badgeValue) {
      GtkWidget* badge = gtk_label_new(item.badgeValue->c_str());
      gtk_style_context_add_class(gtk_widget_get_style_context(badge), "kivo-badge");
      gtk_widget_set_halign(badge, GTK_ALIGN_CENTER);
      gtk_widget_set_valign(badge, GTK_ALIGN_START);
      gtk_widget_set_margin_start(badge, 28);
      gtk_overlay_add_overlay(GTK_OVERLAY(overlay), badge);
    }
    gtk_box_pack_start(GTK_BOX(content), overlay, FALSE, FALSE, 0);
    GtkWidget* label = gtk_label_new(item.title.c_str());
    gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(button), content);
    if (AtkObject* a = gtk_widget_get_accessible(button)) {
      std::string name = item.title;
      // Puts the badge into the accessible name: "Inbox" with badge 3 is read as "Inbox (3)".
      if (item.badgeValue) name += " (" + *item.badgeValue + ")";
      atk_object_set_name(a, name.c_str());
    }
    // Counted from 1, as for the bar items: tab 0 is stored as 1, and the handler takes the 1 off
    // again.
    g_object_set_data(G_OBJECT(button), "kivo-tab", reinterpret_cast<gpointer>(i + 1));
    g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* self, gpointer p) {
                       auto* tb = static_cast<TabBar*>(p);
                       auto i =
                           reinterpret_cast<size_t>(g_object_get_data(G_OBJECT(self), "kivo-tab"));
                       auto c = std::static_pointer_cast<TabBarController>(tb->bar.lock());
                       if (c && i > 0) c->selectByUser(i - 1);
                       relayout();
                     }),
                     &t);
    gtk_box_pack_start(GTK_BOX(row), button, TRUE, TRUE, 0);
    t.buttons.push_back(button);
  }
  gtk_container_add(GTK_CONTAINER(t.box), row);
}

// As barFor(): our own reference on the box, and the container noted anew on each call.
TabBar* tabBarFor(TabBarController& bar, GtkWidget* container) {
  auto& all = tabBars();
  auto key = bar.weak_from_this();
  auto it = all.find(key);
  if (it == all.end()) {
    auto* t = new TabBar;
    t->bar = key;
    t->box = gtk_event_box_new();
    g_object_ref_sink(t->box);
    gtk_style_context_add_class(gtk_widget_get_style_context(t->box), "kivo-tabbar");
    it = all.emplace(key, t).first;
  }
  it->second->container = container;
  return it->second;
}

// --- the walk ---------------------------------------------------------------

struct Shown {
  // What one walk found. The shared pointers keep the controllers alive while place() builds and
  // positions their bars.
  std::vector<std::pair<std::shared_ptr<NavigationController>, Rect>> bars;
  std::vector<std::pair<std::shared_ptr<TabBarController>, Rect>> tabBars;
  std::vector<std::pair<Rect, Color>> plain;
  std::shared_ptr<NavigationController> front;  // the last stack shown, in tree order
};

// Visits a view, then its subviews, collecting what chrome needs. A hidden view hides its whole
// subtree. A view's colour is added before those of its subviews, so that theirs are painted over
// it.
void walk(const std::shared_ptr<View>& v, Rect clip, Shown& out) {
  if (!v || v->hidden()) return;
  Rect r = v->convertTo(v->bounds(), nullptr);
  Rect visible = intersect(clip, r);
  if (v->backgroundColor && v->backgroundColor->alpha > 0 && !visible.empty())
    out.plain.emplace_back(visible, *v->backgroundColor);
  // Only a view that clips narrows the area for its subviews; under other views they may paint
  // beyond their parent's edges.
  if (v->clipsToBounds) clip = visible;
  for (auto& s : v->subviews()) walk(s, clip, out);
  // Bars go over their controller's content, so after its subviews.
  auto c = v->owningController();
  if (auto nav = std::dynamic_pointer_cast<NavigationController>(c)) {
    // Set even when the bar is hidden, so visibleTitle() still has a title. It is overwritten
    // after the subviews are done, so an enclosing stack wins over one nested in it, and a later
    // stack over an earlier one.
    out.front = nav;
    if (!nav->navigationBarHidden() && nav->barHeight() > 0) {
      // The top inset is taken to include the bar, so what remains is the strip above it: an inset
      // of 64 with a bar of 44 puts the bar 20 below the view's top. An inset smaller than the bar
      // gives 0, not a place above the view.
      double top = v->safeAreaInsets().top - nav->barHeight();
      if (top < 0) top = 0;
      out.bars.emplace_back(nav, Rect{r.x, r.y + top, r.width, nav->barHeight()});
    }
  } else if (auto tabs = std::dynamic_pointer_cast<TabBarController>(c)) {
    double h = TabBarController::kTabBarHeight;
    double bottom = 0;
    if (auto w = v->window()) bottom = w->windowInsets().bottom;
    // The bar grows downwards over the window's bottom inset. For a view ending at 800, a bar
    // height of 50 and an inset of 34, it starts at 716 and is 84 high.
    out.tabBars.emplace_back(tabs, Rect{r.x, r.maxY() - h - bottom, r.width, h + bottom});
  }
}

// Windows are walked in the scene's order, each starting with its own bounds as the clip, so the
// colours of later windows are painted over those of earlier ones.
Shown shownIn(const std::shared_ptr<WindowScene>& scene) {
  Shown out;
  for (auto& w : scene->windows()) {
    if (w->hidden()) continue;
    walk(w, w->convertTo(w->bounds(), nullptr), out);
  }
  return out;
}

gboolean drawCanvas(GtkWidget*, cairo_t* cr, gpointer p) {
  auto* c = static_cast<Canvas*>(p);
  for (auto& [r, color] : c->drawn) {
    cairo_set_source_rgba(cr, color.red, color.green, color.blue, color.alpha);
    cairo_rectangle(cr, r.x, r.y, r.width, r.height);
    cairo_fill(cr);
  }
  // FALSE lets GTK go on with its other draw handlers.
  return FALSE;
}

// Bars have windows of their own, as the web views do: they are kept above
// every other child window of the top-level, so that content placed later
// does not cover them.
void restack(GtkWidget* container, const std::vector<GtkWidget*>& chrome) {
  GtkWidget* top = gtk_widget_get_toplevel(container);
  GdkWindow* parent = top ? gtk_widget_get_window(top) : nullptr;
  // Before the top-level is realized there is no window to order the bars in.
  if (!parent) return;
  std::set<GdkWindow*> mine;
  for (GtkWidget* w : chrome)
    if (GdkWindow* g = gtk_widget_get_window(w); g && gtk_widget_get_realized(w)) mine.insert(g);
  size_t seen = 0;
  bool ordered = true;
  // GDK lists children topmost first and keeps ownership of the list, so it is not freed here. The
  // order is right if no visible foreign window comes before all of ours: bar, tab bar, web view
  // passes, while web view, bar does not.
  for (GList* l = gdk_window_peek_children(parent); l && seen < mine.size(); l = l->next) {
    auto* g = static_cast<GdkWindow*>(l->data);
    if (!gdk_window_is_visible(g)) continue;
    if (!mine.contains(g)) {
      ordered = false;
      break;
    }
    seen++;
  }
  // Raising only when needed avoids restacking windows on each pass.
  if (ordered) return;
  for (GdkWindow* g : mine) gdk_window_raise(g);
}

}  // namespace

// Returns a new drawing area for the caller to add to the container. Its entry in the map is what
// lets place() recognise it there; the destroy handler removes that entry and frees the Canvas, so
// both last exactly as long as the widget is in use.
GtkWidget* makeCanvas(const std::shared_ptr<WindowScene>& scene) {
  installStyle();
  auto* c = new Canvas;
  c->scene = scene;
  c->widget = gtk_drawing_area_new();
  g_signal_connect(c->widget, "draw", G_CALLBACK(drawCanvas), c);
  g_signal_connect(c->widget, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer p) {
                     canvases().erase(w);
                     delete static_cast<Canvas*>(p);
                   }),
                   c);
  canvases()[c->widget] = c;
  return c->widget;
}

// Brings a GtkFixed container in line with the scene and can be repeated at will, since unchanged
// parts are left alone.
void place(const std::shared_ptr<WindowScene>& scene, GtkWidget* container) {
  installStyle();
  Shown shown = shownIn(scene);

  // The canvas, the size of the window.
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  for (GList* l = children; l; l = l->next) {
    auto it = canvases().find(static_cast<GtkWidget*>(l->data));
    if (it == canvases().end()) continue;
    Canvas& c = *it->second;
    Rect b = scene->screenBounds();
    int w = static_cast<int>(b.width), h = static_cast<int>(b.height);
    int cw = 0, ch = 0;
    gtk_widget_get_size_request(c.widget, &cw, &ch);
    // Set only on a change, because a new size request makes GTK lay out again.
    if (cw != w || ch != h) gtk_widget_set_size_request(c.widget, w, h);
    // The canvas is repainted only if a rectangle, a colour or their order differs from the last
    // pass.
    if (c.drawn != shown.plain) {
      c.drawn = shown.plain;
      gtk_widget_queue_draw(c.widget);
    }
  }
  g_list_free(children);

  std::vector<GtkWidget*> chrome;
  std::set<Bar*> liveBars;
  for (auto& [nav, at] : shown.bars) {
    Bar* b = barFor(*nav, container);
    liveBars.insert(b);
    std::string sig = barSignature(*nav);
    if (sig != b->signature) {
      b->signature = sig;
      buildBar(*b, *nav);
      // Without this, a bar rebuilt at the same place would meet put()'s early return and its new
      // widgets would stay hidden.
      b->placed = {-1, -1, -1, -1};  // shown again with its new contents
    }
    setDark(b->box, darkOf(*nav->view()));
    put(container, b->box, b->placed, rounded(at));
    chrome.push_back(b->box);
  }
  std::set<TabBar*> liveTabs;
  for (auto& [bar, at] : shown.tabBars) {
    TabBar* t = tabBarFor(*bar, container);
    liveTabs.insert(t);
    std::string sig = tabSignature(*bar);
    if (sig != t->signature) {
      t->signature = sig;
      buildTabBar(*t, *bar);
      t->placed = {-1, -1, -1, -1};
    }
    setDark(t->box, darkOf(*bar->view()));
    put(container, t->box, t->placed, rounded(at));
    chrome.push_back(t->box);
  }

  // Bars of this container that are no longer shown, and those of gone controllers.
  for (auto it = bars().begin(); it != bars().end();) {
    Bar* b = it->second;
    bool gone = it->first.expired();
    // The live set covers only this container's scene, so bars of other containers are left alone
    // unless their controller is gone. A bar that is merely hidden leaves the container but stays
    // built, ready to be put back.
    if ((b->container == container && !liveBars.contains(b)) || gone) {
      if (GtkWidget* parent = gtk_widget_get_parent(b->box))
        gtk_container_remove(GTK_CONTAINER(parent), b->box);
      b->placed = {-1, -1, -1, -1};
    }
    if (gone) {
      // The widgets go before the Bar, since their handlers hold its address.
      dropWidget(b->box);
      delete b;
      it = bars().erase(it);
    } else {
      ++it;
    }
  }
  for (auto it = tabBars().begin(); it != tabBars().end();) {
    TabBar* t = it->second;
    bool gone = it->first.expired();
    // The same two cases for tab bars: taken out when not shown, deleted when the controller is
    // gone.
    if ((t->container == container && !liveTabs.contains(t)) || gone) {
      if (GtkWidget* parent = gtk_widget_get_parent(t->box))
        gtk_container_remove(GTK_CONTAINER(parent), t->box);
      t->placed = {-1, -1, -1, -1};
    }
    if (gone) {
      dropWidget(t->box);
      delete t;
      it = tabBars().erase(it);
    } else {
      ++it;
    }
  }
  // Last, because only boxes that are already placed and realized have windows to raise.
  restack(container, chrome);
}

// Replaces the earlier hook; an empty function turns the requests off.
void setLayoutRequest(std::function<void()> request) { layoutRequest() = std::move(request); }

// Drops a container's bars even if their controllers live on; a later place() would build them
// afresh. Our references keep the box pointers valid here even if the container was destroyed
// first. Canvases are not touched, as they go with their own widgets.
void forget(GtkWidget* container) {
  for (auto* all : {&bars()}) {
    for (auto it = all->begin(); it != all->end();) {
      if (it->second->container != container) {
        ++it;
        continue;
      }
      dropWidget(it->second->box);
      delete it->second;
      it = all->erase(it);
    }
  }
  for (auto it = tabBars().begin(); it != tabBars().end();) {
    if (it->second->container != container) {
      ++it;
      continue;
    }
    dropWidget(it->second->box);
    delete it->second;
    it = tabBars().erase(it);
  }
}

// The scene's own title comes first, then that of the top controller in the front stack, then "".
// It walks the views itself, so the answer does not wait for a place().
std::string visibleTitle(const std::shared_ptr<WindowScene>& scene) {
  if (!scene) return "";
  if (!scene->title.empty()) return scene->title;
  Shown shown = shownIn(scene);
  if (!shown.front) return "";
  auto top = shown.front->topViewController();
  return top ? top->navigationItem.title : "";
}

// Null for a controller that has no bar yet and for one whose bar is built but currently out of
// its container. The const_cast is there because weak_from_this() on a const object gives a
// pointer to const, which is not the map's key type.
GtkWidget* barOf(const NavigationController& nav) {
  auto it = bars().find(const_cast<NavigationController&>(nav).weak_from_this());
  if (it == bars().end() || !gtk_widget_get_parent(it->second->box)) return nullptr;
  return it->second->box;
}

// Also null when the bar is shown without a back button. The widget is borrowed and dies with the
// next rebuild, so ask again after a pass.
GtkWidget* backButtonOf(const NavigationController& nav) {
  auto it = bars().find(const_cast<NavigationController&>(nav).weak_from_this());
  if (it == bars().end() || !gtk_widget_get_parent(it->second->box)) return nullptr;
  return it->second->back;
}

// Reads the label and not the controller, so it gives the title as last built.
std::string barTitleOf(const NavigationController& nav) {
  auto it = bars().find(const_cast<NavigationController&>(nav).weak_from_this());
  if (it == bars().end() || !gtk_widget_get_parent(it->second->box)) return "";
  GtkWidget* label = it->second->titleLabel;
  return label ? gtk_label_get_text(GTK_LABEL(label)) : "";
}

// Button i belongs to tab i. The list is empty while the bar is not in a container, and its
// widgets last only until the next rebuild.
std::vector<GtkWidget*> tabButtonsOf(const TabBarController& bar) {
  auto it = tabBars().find(const_cast<TabBarController&>(bar).weak_from_this());
  if (it == tabBars().end() || !gtk_widget_get_parent(it->second->box)) return {};
  return it->second->buttons;
}

GtkWidget* tabBarOf(const TabBarController& bar) {
  auto it = tabBars().find(const_cast<TabBarController&>(bar).weak_from_this());
  if (it == tabBars().end() || !gtk_widget_get_parent(it->second->box)) return nullptr;
  return it->second->box;
}

}  // namespace KivoHost::NavigationChrome
