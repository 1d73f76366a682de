/*
 * Makes the elements drawn inside a GTK drawing area visible to assistive technology through ATK,
 * and shows the edit menu as a popover over that area. Each area carries a function that finds its
 * container view; the area's accessible asks that view for element descriptions and builds one ATK
 * object for each, and actions on those objects go back to the view. Installing hooks the menu,
 * the magnifier and the accessibility notices to this code, and uninstalling unhooks them. The
 * live accessibles, the open menu and the function that finds a view's area are process-wide state
 * without locks, to be used from the GTK main thread.
 */
#include "KivoHost/Platform/WebKitGTK/SurfaceAccess.h"

#include <gtk/gtk-a11y.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "KivoHost/Platform/Accessibility.h"
#include "KivoHost/Platform/EditMenu.h"
#include "KivoHost/Platform/Input.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/Magnifier.h"
#include "KivoHost/Platform/View.h"

namespace KivoHost::SurfaceAccess {

namespace {

std::shared_ptr<UnifiedLog> log() {
  static auto l = UnifiedLog::make("kivo", "surface");
  return l;
}

// --- elements ---------------------------------------------------------------

struct ElementData {
  // A copy taken when the element was built. It is not edited later: a changed description leads
  // to a new object.
  AccessibilityElementInfo info;
  // Weak, because an assistive client may hold the element longer than the view exists; users lock
  // it and give up when it is gone.
  std::weak_ptr<View> container;
  GtkWidget* area = nullptr;  // weak
};

}  // namespace

extern "C" {

// GObject allocates instances as zeroed memory and runs no C++ constructors, so the C++ members
// sit behind a pointer that init allocates and finalize deletes.
typedef struct {
  AtkObject parent;
  ElementData* data;
} KivoElement;
typedef struct {
  AtkObjectClass parent_class;
} KivoElementClass;

static void kivo_element_component_init(AtkComponentIface* iface);
static void kivo_element_action_init(AtkActionIface* iface);
static void kivo_element_value_init(AtkValueIface* iface);

G_DEFINE_TYPE_WITH_CODE(KivoElement, kivo_element, ATK_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(ATK_TYPE_COMPONENT, kivo_element_component_init)
                            G_IMPLEMENT_INTERFACE(ATK_TYPE_ACTION, kivo_element_action_init)
                                G_IMPLEMENT_INTERFACE(ATK_TYPE_VALUE, kivo_element_value_init))

typedef struct {
  GtkWidgetAccessible parent;
  // Holds one reference to each element, in the same order as the descriptions in infos from which
  // they were built.
  std::vector<AtkObject*>* children;
  std::vector<AccessibilityElementInfo>* infos;
} KivoAreaAccessible;
typedef struct {
  GtkWidgetAccessibleClass parent_class;
} KivoAreaAccessibleClass;

G_DEFINE_TYPE(KivoAreaAccessible, kivo_area_accessible, GTK_TYPE_WIDGET_ACCESSIBLE)

typedef struct {
  GtkDrawingArea parent;
} KivoSurfaceArea;
typedef struct {
  GtkDrawingAreaClass parent_class;
} KivoSurfaceAreaClass;

// GTK chooses the accessible's type by widget class, so the area needs a class of its own to get
// one that lists elements.
G_DEFINE_TYPE(KivoSurfaceArea, kivo_surface_area, GTK_TYPE_DRAWING_AREA)

}  // extern "C"

namespace {

// Also takes AtkComponent, AtkAction and AtkValue pointers, since a GObject interface pointer is
// the instance pointer itself.
ElementData* dataOf(gpointer p) { return reinterpret_cast<KivoElement*>(p)->data; }

using ContainerOf = std::function<std::shared_ptr<View>(GtkWidget*)>;
constexpr const char* kContainerKey = "kivo-accessibility-container";

// Null when the area has no function attached or an empty one; callers treat that as a surface
// without elements.
std::shared_ptr<View> containerOf(GtkWidget* area) {
  auto* fn = static_cast<ContainerOf*>(g_object_get_data(G_OBJECT(area), kContainerKey));
  return fn && *fn ? (*fn)(area) : nullptr;
}

// Null for a null view or one that is no container. The result is borrowed, so the caller must
// keep the shared pointer while using it.
AccessibilityContainer* asContainer(const std::shared_ptr<View>& v) {
  return dynamic_cast<AccessibilityContainer*>(v.get());
}

// Traits are bits that can be combined, and the first match wins: an element that is both a button
// and an image gets the push button role.
AtkRole roleOf(uint64_t traits) {
  if (traits & TraitAdjustable) return ATK_ROLE_SLIDER;
  if (traits & TraitButton) return ATK_ROLE_PUSH_BUTTON;
  if (traits & TraitLink) return ATK_ROLE_LINK;
  if (traits & TraitImage) return ATK_ROLE_IMAGE;
  if (traits & TraitHeader) return ATK_ROLE_HEADING;
  if (traits & TraitStaticText) return ATK_ROLE_STATIC;
  return ATK_ROLE_LABEL;
}

// The caller owns the returned reference; refresh hands it to the children list.
AtkObject* makeElement(const AccessibilityElementInfo& info, const std::shared_ptr<View>& container,
                       GtkWidget* area, AtkObject* parent) {
  auto* e = static_cast<KivoElement*>(g_object_new(kivo_element_get_type(), nullptr));
  e->data->info = info;
  e->data->container = container;
  e->data->area = area;
  // GObject sets the area pointer to null when the widget goes away, which is how the element
  // later knows that it is defunct.
  g_object_add_weak_pointer(G_OBJECT(area), reinterpret_cast<gpointer*>(&e->data->area));
  AtkObject* a = ATK_OBJECT(e);
  atk_object_initialize(a, nullptr);
  atk_object_set_parent(a, parent);
  atk_object_set_role(a, roleOf(info.traits));
  atk_object_set_name(a, info.label.c_str());
  atk_object_set_description(a, info.hint.c_str());
  return a;
}

void dropChildren(KivoAreaAccessible* self) {
  for (AtkObject* c : *self->children) {
    // A client may still hold the element. With its parent cleared it is detached from the tree
    // and gives -1 as its index.
    atk_object_set_parent(c, nullptr);
    g_object_unref(c);
  }
  self->children->clear();
}

// Brings the children up to date with the container's elements; true when
// they changed.
bool refresh(KivoAreaAccessible* self) {
  // Once the widget is gone this is null, the list of descriptions stays empty, and any remaining
  // children are dropped.
  GtkWidget* area = gtk_accessible_get_widget(GTK_ACCESSIBLE(self));
  auto container = area ? containerOf(area) : nullptr;
  auto* c = asContainer(container);
  std::vector<AccessibilityElementInfo> now;
  if (c) now = c->accessibilityElementInfos();
  // Equal descriptions keep the existing objects, so references held by clients still point into
  // the tree. Any difference rebuilds every element, not just the changed one.
  if (now == *self->infos && self->children->size() == now.size()) return false;
  dropChildren(self);
  *self->infos = now;
  for (auto& info : now)
    self->children->push_back(makeElement(info, container, area, ATK_OBJECT(self)));
  return true;
}

// The set is never freed, so an accessible finalized late during exit can still remove itself from
// it.
std::set<KivoAreaAccessible*>& liveAreas() {
  static auto* s = new std::set<KivoAreaAccessible*>;
  return *s;
}

}  // namespace

extern "C" {

static void kivo_element_init(KivoElement* self) { self->data = new ElementData; }

static void kivo_element_finalize(GObject* o) {
  auto* self = reinterpret_cast<KivoElement*>(o);
  // The weak pointer's address lies inside the data deleted below. If it stayed registered, the
  // widget's end would write into freed memory.
  if (self->data->area)
    g_object_remove_weak_pointer(G_OBJECT(self->data->area),
                                 reinterpret_cast<gpointer*>(&self->data->area));
  delete self->data;
  G_OBJECT_CLASS(kivo_element_parent_class)->finalize(o);
}

static AtkStateSet* kivo_element_ref_state_set(AtkObject* a) {
  // The parent class returns a set that the caller will own, so states are added to it directly
  // and it is passed on.
  AtkStateSet* set = ATK_OBJECT_CLASS(kivo_element_parent_class)->ref_state_set(a);
  auto* d = dataOf(a);
  if (!(d->info.traits & TraitNotEnabled)) {
    atk_state_set_add_state(set, ATK_STATE_ENABLED);
    atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  }
  if (d->info.traits & TraitSelected) atk_state_set_add_state(set, ATK_STATE_SELECTED);
  // Whether the element is showing follows the area as a whole; the element's own frame is not
  // consulted.
  if (d->area && gtk_widget_get_mapped(d->area)) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (!d->area) atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
  return set;
}

static gint kivo_element_get_index_in_parent(AtkObject* a) {
  AtkObject* parent = atk_object_get_parent(a);
  // The cast below is valid only for the area's accessible, so any other parent gives -1, as does
  // an element that is no longer among the children.
  if (!parent || !G_TYPE_CHECK_INSTANCE_TYPE(parent, kivo_area_accessible_get_type())) return -1;
  auto* area = reinterpret_cast<KivoAreaAccessible*>(parent);
  auto it = std::find(area->children->begin(), area->children->end(), a);
  return it == area->children->end() ? -1 : static_cast<gint>(it - area->children->begin());
}

static void kivo_element_class_init(KivoElementClass* k) {
  G_OBJECT_CLASS(k)->finalize = kivo_element_finalize;
  ATK_OBJECT_CLASS(k)->ref_state_set = kivo_element_ref_state_set;
  ATK_OBJECT_CLASS(k)->get_index_in_parent = kivo_element_get_index_in_parent;
}

static void kivo_element_get_extents(AtkComponent* c, gint* x, gint* y, gint* width, gint* height,
                                     AtkCoordType type) {
  auto* d = dataOf(c);
  *x = *y = *width = *height = 0;
  auto view = d->container.lock();
  // The outputs were zeroed above, so an element whose view or area is gone reports an empty
  // rectangle at 0,0.
  if (!view || !d->area) return;
  Rect r = view->convertTo(d->info.frame, nullptr);  // the window's coordinates
  double ox = 0, oy = 0;
  // Subtracts the area's place in the window. With the area at 0,40 and the element at 10,60 in
  // the window, the offset is 0,-40 and the result 10,20.
  if (type == ATK_XY_PARENT) {
    GtkAllocation a;
    gtk_widget_get_allocation(d->area, &a);
    int wx = 0, wy = 0;
    GtkWidget* top = gtk_widget_get_toplevel(d->area);
    gtk_widget_translate_coordinates(d->area, top, 0, 0, &wx, &wy);
    ox = -wx;
    oy = -wy;
  } else if (type == ATK_XY_SCREEN) {
    GtkWidget* top = gtk_widget_get_toplevel(d->area);
    // A toplevel that is not realized has no window yet, and the offset then stays 0. Types other
    // than parent and screen keep the window's coordinates.
    if (GdkWindow* w = gtk_widget_get_window(top)) {
      int sx = 0, sy = 0;
      gdk_window_get_origin(w, &sx, &sy);
      ox = sx;
      oy = sy;
    }
  }
  *x = static_cast<gint>(r.x + ox);
  *y = static_cast<gint>(r.y + oy);
  *width = static_cast<gint>(r.width);
  *height = static_cast<gint>(r.height);
}

// Returns FALSE to tell the client that focus was not taken.
static gboolean kivo_element_grab_focus(AtkComponent*) { return FALSE; }

static void kivo_element_component_init(AtkComponentIface* iface) {
  iface->get_extents = kivo_element_get_extents;
  iface->grab_focus = kivo_element_grab_focus;
}

// The indexes are shared by three functions: 0 presses, 1 increments, 2 decrements. The count, the
// names and the dispatch must change together.
static gint kivo_element_n_actions(AtkAction* a) {
  return (dataOf(a)->info.traits & TraitAdjustable) ? 3 : 1;
}

static const gchar* kivo_element_action_name(AtkAction*, gint i) {
  static const char* names[] = {"press", "increment", "decrement"};
  return i >= 0 && i < 3 ? names[i] : nullptr;
}

static gboolean kivo_element_do_action(AtkAction* a, gint i) {
  auto* d = dataOf(a);
  auto view = d->container.lock();
  auto* c = asContainer(view);
  // The bound depends on the element: index 1 is refused for a plain button and accepted for an
  // adjustable element.
  if (!c || i < 0 || i >= kivo_element_n_actions(a)) return FALSE;
  // A press returns the view's own answer, while the two adjustments report TRUE once they have
  // been passed on.
  if (i == 0) return c->accessibilityActivate(d->info.id);
  if (i == 1) c->accessibilityIncrement(d->info.id);
  if (i == 2) c->accessibilityDecrement(d->info.id);
  return TRUE;
}

static void kivo_element_action_init(AtkActionIface* iface) {
  iface->get_n_actions = kivo_element_n_actions;
  iface->get_name = kivo_element_action_name;
  iface->do_action = kivo_element_do_action;
}

// Only the text carries the element's value: "40%" is reported as the number 0 with the text
// "40%". The text is a copy that the caller frees, or null when the element has no value.
static void kivo_element_get_value_and_text(AtkValue* v, gdouble* value, gchar** text) {
  auto* d = dataOf(v);
  if (value) *value = 0;
  if (text) *text = d->info.value ? g_strdup(d->info.value->c_str()) : nullptr;
}

static void kivo_element_value_init(AtkValueIface* iface) {
  iface->get_value_and_text = kivo_element_get_value_and_text;
}

// The area's accessible.

static void kivo_area_accessible_init(KivoAreaAccessible* self) {
  self->children = new std::vector<AtkObject*>;
  self->infos = new std::vector<AccessibilityElementInfo>;
  // Registers the accessible so that a layout notice can reach it; finalize takes it out again.
  liveAreas().insert(self);
}

static void kivo_area_accessible_finalize(GObject* o) {
  auto* self = reinterpret_cast<KivoAreaAccessible*>(o);
  liveAreas().erase(self);
  // The children are released before the vector that lists them is deleted.
  dropChildren(self);
  delete self->children;
  delete self->infos;
  G_OBJECT_CLASS(kivo_area_accessible_parent_class)->finalize(o);
}

static gint kivo_area_accessible_n_children(AtkObject* a) {
  auto* self = reinterpret_cast<KivoAreaAccessible*>(a);
  // Asking for the count is what brings the list up to date, so a client that counts first sees
  // current elements.
  refresh(self);
  return static_cast<gint>(self->children->size());
}

static AtkObject* kivo_area_accessible_ref_child(AtkObject* a, gint i) {
  auto* self = reinterpret_cast<KivoAreaAccessible*>(a);
  // Refreshes only an empty list. A refresh on each call could replace the elements while a client
  // walks through the indexes it has just counted.
  if (self->children->empty()) refresh(self);
  if (i < 0 || static_cast<size_t>(i) >= self->children->size()) return nullptr;
  // ATK expects a new reference here, which the client releases.
  return ATK_OBJECT(g_object_ref((*self->children)[static_cast<size_t>(i)]));
}

static void kivo_area_accessible_initialize(AtkObject* a, gpointer data) {
  ATK_OBJECT_CLASS(kivo_area_accessible_parent_class)->initialize(a, data);
  // The surface is no element itself: a pane that holds its elements.
  atk_object_set_role(a, ATK_ROLE_PANEL);
}

static void kivo_area_accessible_class_init(KivoAreaAccessibleClass* k) {
  G_OBJECT_CLASS(k)->finalize = kivo_area_accessible_finalize;
  ATK_OBJECT_CLASS(k)->get_n_children = kivo_area_accessible_n_children;
  ATK_OBJECT_CLASS(k)->ref_child = kivo_area_accessible_ref_child;
  ATK_OBJECT_CLASS(k)->initialize = kivo_area_accessible_initialize;
}

static void kivo_surface_area_init(KivoSurfaceArea*) {}

static void kivo_surface_area_class_init(KivoSurfaceAreaClass* k) {
  gtk_widget_class_set_accessible_type(GTK_WIDGET_CLASS(k), kivo_area_accessible_get_type());
}

}  // extern "C"

namespace {

// A layout change: the children are read again and the change announced,
// with the element to move to when the notice names one.
void layoutChanged(int64_t focus) {
  // Goes over a copy, because handlers of the signals below may cause accessibles to be created,
  // which would change the live set during the loop.
  for (KivoAreaAccessible* area :
       std::vector<KivoAreaAccessible*>(liveAreas().begin(), liveAreas().end())) {
    if (!gtk_accessible_get_widget(GTK_ACCESSIBLE(area))) continue;
    size_t before = area->children->size();
    std::vector<AtkObject*> old = *area->children;
    // The refresh drops the list's own references, and these extra ones keep the old elements
    // alive for the removal signals.
    for (AtkObject* o : old) g_object_ref(o);
    bool changed = refresh(area);
    if (changed) {
      // Removals run from the last to the first so that each index still fits the client's
      // shrinking list: three old elements are announced as 2, 1, 0. Additions then count up from
      // 0.
      for (size_t i = before; i-- > 0;)
        g_signal_emit_by_name(area, "children-changed::remove", static_cast<guint>(i), old[i]);
      for (size_t i = 0; i < area->children->size(); i++)
        g_signal_emit_by_name(area, "children-changed::add", static_cast<guint>(i),
                              (*area->children)[i]);
    }
    for (AtkObject* o : old) g_object_unref(o);
    // An id of 0 means that the notice names no element. Otherwise focus is announced even if the
    // children did not change.
    if (focus == 0) continue;
    for (AtkObject* c : *area->children) {
      if (dataOf(c)->info.id != focus) continue;
      atk_object_notify_state_change(c, ATK_STATE_FOCUSED, TRUE);
      g_signal_emit_by_name(c, "focus-event", TRUE);
    }
  }
}

// --- the edit menu -----------------------------------------------------------

GtkWidget* g_menu = nullptr;  // the popover on screen (referenced)
// Set by install and cleared by uninstall; while it is empty, no menu can be placed.
std::function<GtkWidget*(const View&)> g_areaOf;

void closeMenu() {
  if (!g_menu) return;
  GtkWidget* m = g_menu;
  // Cleared before the destruction, because a "closed" signal sent during it compares the popover
  // with g_menu and must not schedule another close.
  g_menu = nullptr;
  gtk_widget_destroy(m);
  g_object_unref(m);
}

// Each button's signal connection owns one of these and deletes it when it is disconnected. The
// weak view keeps an open menu from prolonging the view's life.
struct MenuAction {
  std::weak_ptr<View> view;
  std::string action;
};

void presentMenu(EditMenuInteraction& menu) {
  closeMenu();
  auto view = menu.view.lock();
  // The earlier menu is already closed here, so an interaction with nothing presented simply
  // dismisses it.
  if (!menu.presented || !view) return;
  GtkWidget* area = g_areaOf ? g_areaOf(*view) : nullptr;
  auto* responder = dynamic_cast<InputResponder*>(view.get());
  if (!area || !responder) {
    log()->log(LogLevel::Error, "edit menu: the view is not on screen");
    return;
  }
  static const std::pair<const char*, const char*> offered[] = {
      {"cut", "Cut"}, {"copy", "Copy"}, {"paste", "Paste"}, {"selectAll", "Select All"}};
  GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  int shown = 0;
  for (auto [action, title] : offered) {
    // The responder is asked each time the menu is presented, so the buttons match what it can do
    // at that moment.
    if (!responder->canPerformEditAction(action)) continue;
    GtkWidget* b = gtk_button_new_with_label(title);
    gtk_button_set_relief(GTK_BUTTON(b), GTK_RELIEF_NONE);
    gtk_widget_set_name(b, (std::string("kivo-edit-") + action).c_str());
    g_signal_connect_data(
        b, "clicked", G_CALLBACK(+[](GtkButton*, gpointer p) {
          auto* a = static_cast<MenuAction*>(p);
          auto v = a->view.lock();
          std::string action = a->action;  // closing the menu frees this
          // The menu closes before the action runs, so a menu that the action itself presents is
          // not taken down here.
          closeMenu();
          if (auto* r = dynamic_cast<InputResponder*>(v.get())) r->performEditAction(action);
        }),
        new MenuAction{view, action},
        +[](gpointer p, GClosure*) { delete static_cast<MenuAction*>(p); },
        static_cast<GConnectFlags>(0));
    gtk_box_pack_start(GTK_BOX(row), b, FALSE, FALSE, 0);
    shown++;
  }
  if (shown == 0) {
    gtk_widget_destroy(row);
    return;
  }
  // The point is in the view's coordinates; the popover points from the area.
  Point p = menu.presented->sourcePoint;
  // Goes through the window's coordinates. For a view at 20,100 and an area at 0,40, the point 5,8
  // becomes 25,108 in the window and 25,68 in the area.
  Rect inWindow = view->convertTo({p.x, p.y, 1, 1}, nullptr);
  int ax = 0, ay = 0;
  gtk_widget_translate_coordinates(gtk_widget_get_toplevel(area), area,
                                   static_cast<int>(inWindow.x), static_cast<int>(inWindow.y), &ax,
                                   &ay);
  g_menu = gtk_popover_new(area);
  // This reference keeps g_menu a valid pointer until closeMenu, even if GTK destroys the popover
  // earlier together with its area.
  g_object_ref_sink(g_menu);
  // A modal popover would grab input and keyboard focus; without that, the surface goes on
  // receiving events while the menu is open.
  gtk_popover_set_modal(GTK_POPOVER(g_menu), FALSE);
  gtk_container_add(GTK_CONTAINER(g_menu), row);
  GdkRectangle at{ax, ay, 1, 1};
  gtk_popover_set_pointing_to(GTK_POPOVER(g_menu), &at);
  // Above the point with the arrow pointing down, unless asked otherwise.
  gtk_popover_set_position(
      GTK_POPOVER(g_menu),
      menu.presented->preferredArrowDirection == ArrowDirection::Up ? GTK_POS_BOTTOM : GTK_POS_TOP);
  // The popover is still emitting its own signal here, so the destruction waits for an idle turn
  // of the main loop.
  g_signal_connect(g_menu, "closed", G_CALLBACK(+[](GtkPopover* self, gpointer) {
                     if (GTK_WIDGET(self) == g_menu)
                       g_idle_add(
                           +[](gpointer) -> gboolean {
                             closeMenu();
                             return G_SOURCE_REMOVE;
                           },
                           nullptr);
                   }),
                   nullptr);
  // GTK 3 creates widgets hidden, so the row and its buttons have to be shown as well as the
  // popover.
  gtk_widget_show_all(g_menu);
  gtk_popover_popup(GTK_POPOVER(g_menu));
}

}  // namespace

// The returned widget has a floating reference, which the container it is added to takes over.
GtkWidget* makeArea(ContainerOf find) {
  GtkWidget* area = GTK_WIDGET(g_object_new(kivo_surface_area_get_type(), nullptr));
  // The area owns this heap copy of the function, and the callback deletes it together with the
  // area's data.
  g_object_set_data_full(
      G_OBJECT(area), kContainerKey, new ContainerOf(std::move(find)),
      +[](gpointer p) { delete static_cast<ContainerOf*>(p); });
  return area;
}

void install(std::function<GtkWidget*(const View&)> areaOf) {
  g_areaOf = std::move(areaOf);
  EditMenuInteraction::presenter() = presentMenu;
  // Sessions can be presented many times, but the message is logged once per process.
  TextMagnifierSession::presenter() = [](TextMagnifierSession&) {
    static bool told = false;
    if (told) return;
    told = true;
    log()->log(LogLevel::Default,
               "the text magnifier is not available on this desktop; it is not shown");
  };
  // Other kinds of notice are ignored. The notice's element id becomes the focus target.
  AccessibilityNotices::observer() = [](const AccessibilityNotice& n) {
    if (n.kind == AccessibilityNotice::LayoutChanged) layoutChanged(n.element);
  };
}

// Existing areas keep their finder functions and still answer assistive clients; only menus,
// magnifier sessions and layout notices are no longer handled.
void uninstall() {
  closeMenu();
  g_areaOf = nullptr;
  EditMenuInteraction::presenter() = nullptr;
  TextMagnifierSession::presenter() = nullptr;
  AccessibilityNotices::observer() = nullptr;
}

// Borrowed, and null when no menu is open; the pointer must not be kept past the next close.
GtkWidget* editMenu() { return g_menu; }

}  // namespace KivoHost::SurfaceAccess
