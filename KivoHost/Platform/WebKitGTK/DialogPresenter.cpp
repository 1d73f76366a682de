/*
 * Shows alerts, action sheets, pop-up menus, document pickers and share sheets as GTK dialogs and
 * menus, and carries the user's choice back to their controllers. Display::show makes a numbered
 * record and keeps it in a map; GTK signals carry just the number, so one that arrives after the
 * record has gone does nothing. Choices pass through answer, which accepts one reply and waits
 * while something is presented on top. Answering does not itself remove the widgets: hide,
 * uninstall or sceneClosing takes the record out of the map and disposes of it. The map and the
 * globals have no lock, so everything here belongs to the main thread.
 */
#include "KivoHost/Platform/WebKitGTK/DialogPresenter.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "KivoHost/Platform/Application.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/MainQueue.h"
#include "KivoHost/Platform/Modal.h"
#include "KivoHost/Platform/Pasteboard.h"
#include "KivoHost/Platform/Scene.h"
#include "KivoHost/Platform/View.h"

namespace KivoHost::DialogPresenter {

namespace {

// A pop-up menu's submenus reach the host flattened: each item's label is
// its path of submenu labels joined by this.
constexpr std::string_view kSubmenuSeparator = " \u203a ";
// What the share chooser reports as done.
constexpr char kCopied[] = "copy", kSaved[] = "save", kOpened[] = "open";

// The kind is read back in userCancels, where a lone action may stand for cancelling in an alert
// but not in a sheet or menu.
enum class Kind { Alert, Sheet, Menu, Picker, Share };

// One presentation and the widgets it holds references to. The map owns the record until it is
// moved out, and dispose then frees it along with the widgets.
struct Shown {
  uint64_t id = 0;
  Kind kind = Kind::Alert;
  // Weak, so that a record does not keep a dismissed controller alive; handlers must lock it and
  // allow for null.
  std::weak_ptr<ViewController> vc;
  // Compared for identity and never dereferenced, so it can be matched even when the weak pointer
  // no longer locks.
  const ViewController* raw = nullptr;
  // Also just an address to compare. sceneWindow looks it up among the connected scenes instead of
  // following it.
  const WindowScene* scene = nullptr;
  GtkWidget* window = nullptr;              // a dialog (referenced)
  GtkWidget* menu = nullptr;                // a pop-up menu (referenced)
  GtkFileChooserNative* chooser = nullptr;  // a picker, or the share's save picker
  GtkWidget* appChooser = nullptr;          // the share's open-with dialog (referenced)
  GtkWidget* entry = nullptr;               // an alert's text field
  GtkWidget* status = nullptr;              // the share chooser's line for failures
  // Stays true once an answer is accepted, so a second click before the dialog is hidden has no
  // effect.
  bool answered = false;
};

std::map<uint64_t, std::unique_ptr<Shown>>& all() {
  // Allocated once and not destroyed at exit, so its use does not depend on the order in which
  // statics are torn down.
  static auto* m = new std::map<uint64_t, std::unique_ptr<Shown>>;
  return *m;
}
// Raised before use, so the first number is 1. Numbers are not reused, which keeps a late signal
// from reaching a newer presentation, and a higher one was shown later, which sceneClosing relies
// on.
uint64_t g_next = 0;
bool g_installed = false;
std::function<GtkWidget*(const std::shared_ptr<WindowScene>&)> g_toplevelOf;

// The number travels inside the pointer itself, so a signal's user data needs no allocation and no
// freeing.
gpointer tag(uint64_t id) { return reinterpret_cast<gpointer>(static_cast<uintptr_t>(id)); }
uint64_t idOf(gpointer p) { return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p)); }
// The pointer holds until the record is erased. Code that has called into a controller must look
// the number up again, since the controller may have been hidden meanwhile.
Shown* find(uint64_t id) {
  auto it = all().find(id);
  return it == all().end() ? nullptr : it->second.get();
}

void logError(const std::string& text) {
  UnifiedLog::make("kivo", "host")->log(LogLevel::Error, text);
}

std::string localized(const char* key) {
  return System::Shared().mainBundle().localizedString(key);
}

// Takes a presentation's widgets off the screen at once and frees them
// once the signal that may be running for them has returned.
void dispose(std::unique_ptr<Shown> s) {
  // Callers have already taken the record out of the map, so a signal raised by hiding finds no
  // presentation and answers nothing.
  if (s->menu) gtk_menu_popdown(GTK_MENU(s->menu));
  if (s->window) gtk_widget_hide(s->window);
  if (s->appChooser) gtk_widget_hide(s->appChooser);
  if (s->chooser) gtk_native_dialog_hide(GTK_NATIVE_DIALOG(s->chooser));
  g_idle_add(
      +[](gpointer p) -> gboolean {
        auto* s = static_cast<Shown*>(p);
        // Destroying makes GTK let go of the widget; the unref then drops the reference that keep
        // took.
        for (GtkWidget* w : {s->menu, s->window, s->appChooser}) {
          if (!w) continue;
          gtk_widget_destroy(w);
          g_object_unref(w);
        }
        if (s->chooser) {
          gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(s->chooser));
          g_object_unref(s->chooser);
        }
        delete s;
        return G_SOURCE_REMOVE;
      },
      s.release());
}

// Answers a presentation once, through its controller. While something is
// presented over it, the answer waits until that is gone: the controller
// would otherwise dismiss the one above instead of itself.
void answer(uint64_t id, std::function<bool(ViewController&)> how, bool force = false) {
  Shown* s = find(id);
  if (!s || s->answered) return;
  auto vc = s->vc.lock();
  // With the controller gone there is nobody to answer.
  if (!vc) return;
  if (!force && vc->presentedViewController()) {
    // Retries by number after a short delay, so the wait ends by itself if the presentation is
    // removed. The action is moved into the block because the caller's copy is gone by then.
    MainQueue::main().asyncAfter(0.05, [id, how = std::move(how)] { answer(id, how); });
    return;
  }
  // Set before the controller is called, so that a signal arriving while its code runs cannot
  // answer a second time.
  s->answered = true;
  // A refused answer (a disabled action) leaves the presentation waiting.
  if (!how(*vc)) {
    // Looked up again because the call may have led to hide, which erases the record and leaves s
    // dangling.
    if (Shown* again = find(id)) again->answered = false;
  }
}

// The index is the position in the controller's own list of actions. Widgets store it explicitly,
// since a menu leaves out the cancel action and widget positions would not match.
void tapAction(uint64_t id, size_t index) {
  answer(id, [index](ViewController& vc) {
    auto* a = dynamic_cast<AlertController*>(&vc);
    return a && a->tap(index);
  });
}

std::optional<size_t> cancelIndex(const AlertController& a) {
  const auto& actions = a.actions();
  for (size_t i = 0; i < actions.size(); i++) {
    if (actions[i]->style == AlertActionStyle::Cancel) return i;
  }
  return std::nullopt;
}

// The user's way out of an alert or sheet (Escape, closing it, a click
// outside a menu): its cancel action, or an alert's only action. Without
// either the alert stays until a button is chosen, as on the phone.
void userCancels(uint64_t id) {
  Shown* s = find(id);
  auto vc = s ? s->vc.lock() : nullptr;
  auto* a = dynamic_cast<AlertController*>(vc.get());
  if (!a) return;
  // An alert with just "OK" treats Escape as OK. With "Yes" and "No" and no cancel action, Escape
  // does nothing.
  if (auto i = cancelIndex(*a)) {
    tapAction(id, *i);
  } else if (a->actions().size() == 1 && s->kind == Kind::Alert) {
    tapAction(id, 0);
  }
}

// The window under a presentation goes: every kind answers as cancelled.
void closedUnder(uint64_t id) {
  // Passes force, so the answer does not wait for what is presented above: the window is going and
  // a retry would come too late.
  answer(
      id,
      [](ViewController& vc) {
        if (auto* a = dynamic_cast<AlertController*>(&vc)) {
          if (auto i = cancelIndex(*a)) return a->tap(*i);
          // Unlike userCancels this holds for sheets and menus too, because the presentation
          // cannot stay open.
          if (a->actions().size() == 1) return a->tap(0);
          // Reached with no cancel action and either none or several others, where picking one
          // would be a guess at the user's choice.
          return a->closeWithoutAction();
        }
        if (auto* p = dynamic_cast<DocumentPickerViewController*>(&vc)) return p->cancel();
        if (auto* sheet = dynamic_cast<ActivityViewController*>(&vc)) {
          sheet->finish("", false);
          return true;
        }
        return false;
      },
      true);
}

// Where a presentation goes: over the dialog it was presented from, or
// over the window of the scene its presenter is in.
GtkWindow* parentFor(const ViewController& vc, Shown& s) {
  // Walks up the chain of presenters, nearest first. It also fills in the record's scene, which
  // menus and sceneClosing need.
  for (auto p = vc.presentingViewController(); p; p = p->presentingViewController()) {
    for (auto& [id, o] : all()) {
      if (o->raw != p.get()) continue;
      s.scene = o->scene;
      // A presenter shown as a menu or a picker has no dialog window, so the scene is noted and
      // the walk goes on upwards.
      if (o->window) return GTK_WINDOW(o->window);
    }
    // A presenter without a loaded view cannot be in a window, so the walk moves on to the one
    // that presented it.
    if (!p->isViewLoaded()) continue;
    if (auto w = p->view()->window()) {
      if (auto scene = w->windowScene()) {
        s.scene = scene.get();
        GtkWidget* top = g_toplevelOf ? g_toplevelOf(scene) : nullptr;
        return top ? GTK_WINDOW(top) : nullptr;
      }
    }
  }
  // A presenter outside every window: the active scene's window.
  for (const auto& scene : Application::Shared().connectedScenes()) {
    GtkWidget* top = g_toplevelOf ? g_toplevelOf(scene) : nullptr;
    if (!top) continue;
    // Keeps a scene already found on the way up and borrows only the window of this one.
    if (!s.scene) s.scene = scene.get();
    return GTK_WINDOW(top);
  }
  // No window at all: the dialog is then shown without a parent.
  return nullptr;
}

// The scene's own window (menus are placed in its coordinates).
GtkWidget* sceneWindow(const Shown& s) {
  // The scene may have been disconnected since the record was made, in which case no window is
  // returned.
  for (const auto& scene : Application::Shared().connectedScenes()) {
    if (scene.get() == s.scene) return g_toplevelOf ? g_toplevelOf(scene) : nullptr;
  }
  return nullptr;
}

GtkWidget* keep(GtkWidget* w) {
  // Turns a floating reference into one the record owns, or adds one to a dialog that GTK already
  // holds. Either way, dispose has exactly one reference to drop.
  g_object_ref_sink(w);
  return w;
}

// Dialogs are never destroyed by GTK behind the controller's back: closing
// one is a response, and the dialog goes when its controller is dismissed.
void holdOnDelete(GtkWidget* w) {
  // GtkDialog's own handler was connected when the dialog was made, so the close has already
  // become a response by the time this one returns TRUE and stops the destruction.
  g_signal_connect(w, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
}

void place(GtkWidget* dialog, GtkWindow* parent) {
  if (parent) gtk_window_set_transient_for(GTK_WINDOW(dialog), parent);
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  // For dialogs made through keep, the record's reference keeps the pointer valid even if the
  // parent is destroyed first.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER_ON_PARENT);
}

// --- alerts and action sheets -------------------------------------------------

void styleButton(GtkWidget* b, const AlertAction& a, bool preferred) {
  // A disabled action stays visible but greyed out, so it cannot be clicked.
  gtk_widget_set_sensitive(b, a.enabled);
  GtkStyleContext* sc = gtk_widget_get_style_context(b);
  if (a.style == AlertActionStyle::Destructive)
    gtk_style_context_add_class(sc, "destructive-action");
  if (preferred) gtk_style_context_add_class(sc, "suggested-action");
}

void showAlert(Shown& s, AlertController& a, GtkWindow* parent) {
  std::string primary = a.title.value_or(""), secondary = a.message.value_or("");
  // An alert with no title shows its message as the main text: an empty title with "Saved" gives
  // the primary text "Saved" and no secondary one.
  if (primary.empty()) std::swap(primary, secondary);
  // The text goes through "%s" because GTK expects a printf format here; a title such as "100%
  // done" would otherwise be read as one.
  GtkWidget* d = keep(gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_OTHER,
                                             GTK_BUTTONS_NONE, "%s", primary.c_str()));
  s.window = d;
  place(d, parent);
  if (!secondary.empty())
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", secondary.c_str());
  gtk_window_set_title(GTK_WINDOW(d), a.title.value_or("").c_str());
  if (!a.textFields().empty()) {
    // One text field is supported: the first is shown and any further ones are not.
    const auto& field = a.textFields().front();
    GtkWidget* entry = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(entry), field->text.c_str());
    gtk_entry_set_placeholder_text(GTK_ENTRY(entry), field->placeholder.c_str());
    // Return in the field then triggers the dialog's default response, chosen below.
    gtk_entry_set_activates_default(GTK_ENTRY(entry), TRUE);
    gtk_container_add(GTK_CONTAINER(gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(d))),
                      entry);
    gtk_widget_show(entry);
    s.entry = entry;
  }
  // The preferred action is the default (Return); without one, the last
  // action that is not the cancel one.
  const auto& actions = a.actions();
  // Minus one means no default. For "Delete", "Archive" and "Cancel" with no preferred action, the
  // backward search passes over the cancel action and settles on index 1.
  int def = -1;
  for (size_t i = 0; i < actions.size(); i++) {
    if (actions[i] == a.preferredAction) def = static_cast<int>(i);
  }
  if (def < 0) {
    for (size_t i = actions.size(); i-- > 0;) {
      // A disabled action is passed over here, so Return does not land on a button that cannot be
      // pressed.
      if (actions[i]->style != AlertActionStyle::Cancel && actions[i]->enabled) {
        def = static_cast<int>(i);
        break;
      }
    }
  }
  for (size_t i = 0; i < actions.size(); i++) {
    // The action's index serves as the response number. Indexes start at 0 and GTK's own responses
    // are negative, which is how the handler below tells a button from a close.
    GtkWidget* b =
        gtk_dialog_add_button(GTK_DIALOG(d), actions[i]->title.c_str(), static_cast<int>(i));
    // A lone button is still the default but is not highlighted, since there is nothing to set it
    // apart from.
    styleButton(b, *actions[i], static_cast<int>(i) == def && actions.size() > 1);
  }
  if (def >= 0) gtk_dialog_set_default_response(GTK_DIALOG(d), def);
  holdOnDelete(d);
  g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog*, gint response, gpointer p) {
                     uint64_t id = idOf(p);
                     Shown* s = find(id);
                     if (!s) return;
                     // Escape and closing the window arrive here as negative responses.
                     if (response < 0) {
                       userCancels(id);
                       return;
                     }
                     // What the user typed is the field's text when the action runs.
                     auto vc = s->vc.lock();
                     auto* alert = dynamic_cast<AlertController*>(vc.get());
                     if (alert && s->entry && !alert->textFields().empty())
                       alert->textFields().front()->text = gtk_entry_get_text(GTK_ENTRY(s->entry));
                     tapAction(id, static_cast<size_t>(response));
                   }),
                   tag(s.id));
  gtk_window_present(GTK_WINDOW(d));
  // Comes after the window is presented, so that typing goes into the field rather than to a
  // button.
  if (s.entry) gtk_widget_grab_focus(s.entry);
}

void showSheet(Shown& s, AlertController& a, GtkWindow* parent) {
  GtkWidget* d = keep(gtk_dialog_new());
  s.window = d;
  place(d, parent);
  gtk_window_set_title(GTK_WINDOW(d), a.title.value_or("").c_str());
  gtk_window_set_default_size(GTK_WINDOW(d), 300, -1);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(d))), box);
  for (const auto& text : {a.title, a.message}) {
    if (!text || text->empty()) continue;
    GtkWidget* l = gtk_label_new(text->c_str());
    gtk_label_set_line_wrap(GTK_LABEL(l), TRUE);
    gtk_label_set_max_width_chars(GTK_LABEL(l), 40);
    gtk_box_pack_start(GTK_BOX(box), l, FALSE, FALSE, 0);
  }
  // Stacked as the phone stacks them, the cancel action apart at the end.
  const auto& actions = a.actions();
  for (size_t i = 0; i < actions.size(); i++) {
    GtkWidget* b = gtk_button_new_with_label(actions[i]->title.c_str());
    styleButton(b, *actions[i], actions[i] == a.preferredAction);
    // The signal's user data already holds the presentation's number, so the action's index rides
    // on the button.
    g_object_set_data(G_OBJECT(b), "kivo-action", GSIZE_TO_POINTER(i));
    if (actions[i]->style == AlertActionStyle::Cancel) gtk_widget_set_margin_top(b, 6);
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
    g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer p) {
                       tapAction(idOf(p),
                                 GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(b), "kivo-action")));
                     }),
                     tag(s.id));
  }
  holdOnDelete(d);
  // No button here has a response number, so a response can only mean that the dialog was closed.
  g_signal_connect(d, "response",
                   G_CALLBACK(+[](GtkDialog*, gint, gpointer p) { userCancels(idOf(p)); }),
                   tag(s.id));
  // Must come before the action row is hidden, because it would make that row visible again.
  gtk_widget_show_all(d);
  // Every button is in the stack: the dialog's own row stays empty.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  gtk_widget_hide(gtk_dialog_get_action_area(GTK_DIALOG(d)));
  G_GNUC_END_IGNORE_DEPRECATIONS
  gtk_window_present(GTK_WINDOW(d));
}

// There is at least one part, so callers may use back(). For "File › Export › PDF" the first
// separator is at byte 4 and, being 5 bytes long in UTF-8, puts the next start at 9; the result is
// "File", "Export", "PDF".
std::vector<std::string> splitPath(const std::string& label) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (size_t next; (next = label.find(kSubmenuSeparator, at)) != std::string::npos;) {
    parts.push_back(label.substr(at, next - at));
    at = next + kSubmenuSeparator.size();
  }
  parts.push_back(label.substr(at));
  return parts;
}

void cancelMenuLater(uint64_t id) {
  // A pick deactivates the menu before it activates the item: the item has
  // its turn first.
  g_idle_add(
      +[](gpointer p) -> gboolean {
        // By now an accepted pick has marked the record answered or removed it, and the cancel has
        // no effect.
        userCancels(idOf(p));
        return G_SOURCE_REMOVE;
      },
      tag(id));
}

void showMenu(Shown& s, AlertController& a) {
  GtkWidget* top = sceneWindow(s);
  GdkWindow* at = top ? gtk_widget_get_window(top) : nullptr;
  GtkWidget* menu = keep(gtk_menu_new());
  s.menu = menu;
  // The containers by path ("" is the menu itself), and the path of the
  // item before, for the separators between them.
  std::map<std::string, GtkWidget*> containers{{"", menu}};
  std::vector<std::string> previous;
  const auto& actions = a.actions();
  for (size_t i = 0; i < actions.size(); i++) {
    const auto& action = *actions[i];
    // Skipping it leaves the other indexes alone, because i still counts the controller's full
    // list.
    if (action.style == AlertActionStyle::Cancel) continue;  // the menu's dismissal
    auto parts = splitPath(action.title);
    std::string path;
    GtkWidget* container = menu;
    // A separator belongs to the deepest submenu the items on both its
    // sides share.
    size_t shared = 0;
    // Only submenu labels are compared, not the item's own. After "File › Open", the item "File ›
    // Export › PNG" gives shared 1, so its separator goes into File, before Export. After "File ›
    // Export › PDF" it gives 2, and the separator goes into Export, before PNG.
    while (shared + 1 < parts.size() && shared + 1 < previous.size() &&
           parts[shared] == previous[shared])
      shared++;
    for (size_t k = 0; k + 1 < parts.size(); k++) {
      if (action.separatorBefore && k == shared) {
        gtk_menu_shell_append(GTK_MENU_SHELL(container), gtk_separator_menu_item_new());
      }
      // The whole path is the key, so submenus with the same label under different parents stay
      // apart.
      path += parts[k] + std::string(kSubmenuSeparator);
      // A missing key yields null and the submenu is made then. An item that returns to an earlier
      // submenu is added to the existing one.
      auto& sub = containers[path];
      if (!sub) {
        sub = gtk_menu_new();
        GtkWidget* parent = gtk_menu_item_new_with_label(parts[k].c_str());
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(parent), sub);
        gtk_menu_shell_append(GTK_MENU_SHELL(container), parent);
      }
      container = sub;
    }
    // Covers the case the loop cannot reach, where the separator stands directly before the item.
    // The two tests exclude each other, so a single separator is added.
    if (action.separatorBefore && shared + 1 >= parts.size())
      gtk_menu_shell_append(GTK_MENU_SHELL(container), gtk_separator_menu_item_new());
    GtkWidget* item;
    if (action.checked) {
      item = gtk_check_menu_item_new_with_label(parts.back().c_str());
      // Done before the handler is connected, because setting a check item active emits "activate"
      // and would count as the user's pick.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), TRUE);
    } else {
      item = gtk_menu_item_new_with_label(parts.back().c_str());
    }
    gtk_widget_set_sensitive(item, action.enabled);
    g_object_set_data(G_OBJECT(item), "kivo-action", GSIZE_TO_POINTER(i));
    g_signal_connect(
        item, "activate", G_CALLBACK(+[](GtkMenuItem* item, gpointer p) {
          tapAction(idOf(p), GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(item), "kivo-action")));
        }),
        tag(s.id));
    gtk_menu_shell_append(GTK_MENU_SHELL(container), item);
    previous = std::move(parts);
  }
  g_signal_connect(menu, "deactivate",
                   G_CALLBACK(+[](GtkMenuShell*, gpointer p) { cancelMenuLater(idOf(p)); }),
                   tag(s.id));
  gtk_widget_show_all(menu);
  if (!at) {
    logError("kivo: a pop-up menu has no window to show in");
    // The controller still gets its cancel, so the app is not left waiting for a menu that never
    // appeared.
    cancelMenuLater(s.id);
    return;
  }
  gtk_menu_attach_to_widget(GTK_MENU(menu), top, nullptr);
  // The anchor is in the root view, which fills the window.
  GdkRectangle r{0, 0, 1, 1};
  // Without an anchor the menu opens at the window's top left corner.
  auto vc = s.vc.lock();
  if (auto* pp = vc ? vc->popoverPresentationController() : nullptr) {
    r.x = static_cast<int>(pp->sourceRect.x);
    r.y = static_cast<int>(pp->sourceRect.y);
  }
  // A menu takes the pointer and keyboard for as long as it is up; it is
  // popped up as if by a click at the anchor, the event GTK grabs with.
  GdkEvent* trigger = gdk_event_new(GDK_BUTTON_PRESS);
  // Freeing the event also releases its window, so the event needs a reference of its own.
  trigger->button.window = GDK_WINDOW(g_object_ref(at));
  trigger->button.send_event = TRUE;
  trigger->button.time = gtk_get_current_event_time();
  trigger->button.x = r.x;
  trigger->button.y = r.y;
  trigger->button.button = GDK_BUTTON_SECONDARY;
  GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(at));
  if (GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr)
    gdk_event_set_device(trigger, pointer);
  // Both gravities are north-west, which puts the menu's top left corner on the anchor: a source
  // rect at 120, 48 opens it at that point of the window.
  gtk_menu_popup_at_rect(GTK_MENU(menu), at, &r, GDK_GRAVITY_NORTH_WEST, GDK_GRAVITY_NORTH_WEST,
                         trigger);
  gdk_event_free(trigger);
  // A menu that could not take the input is not up: nothing was chosen.
  if (!gtk_widget_get_visible(menu)) {
    logError("kivo: the pop-up menu could not be shown");
    // Queued like a dismissal, so the controller is answered through the same path as a click
    // outside the menu.
    cancelMenuLater(s.id);
  }
}

// --- document pickers --------------------------------------------------------

void showError(GtkWindow* parent, const std::string& what, const std::string& why) {
  // Stands outside the map, as no controller is behind it. It is not held on delete either:
  // whatever the response, it destroys itself.
  GtkWidget* d = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, GTK_MESSAGE_ERROR,
                                        GTK_BUTTONS_CLOSE, "%s", what.c_str());
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(d), "%s", why.c_str());
  place(d, parent);
  g_signal_connect(d, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
  gtk_widget_show(d);
}

// Copies a file over the user's choice; the error's text when it fails.
std::string copyFile(const std::string& from, const std::string& to) {
  GFile* src = g_file_new_for_path(from.c_str());
  GFile* dst = g_file_new_for_path(to.c_str());
  GError* e = nullptr;
  // Runs synchronously and replaces a file already at the destination. An empty result means
  // success, so a failure has to return some text even without a GError.
  bool ok = g_file_copy(src, dst, G_FILE_COPY_OVERWRITE, nullptr, nullptr, nullptr, &e);
  std::string why = ok ? "" : (e ? e->message : "the file could not be copied");
  if (e) g_error_free(e);
  g_object_unref(src);
  g_object_unref(dst);
  return why;
}

std::vector<std::string> chosenPaths(GtkFileChooser* c) {
  std::vector<std::string> out;
  GSList* files = gtk_file_chooser_get_files(c);
  for (GSList* f = files; f; f = f->next) {
    char* path = g_file_get_path(G_FILE(f->data));
    // A choice without a local path is left out, so the list may be empty even though the user
    // accepted.
    if (path) out.emplace_back(path);
    g_free(path);
  }
  g_slist_free_full(files, g_object_unref);
  return out;
}

// "/tmp/a/report.pdf" gives "report.pdf", and a name without a slash is returned as it is.
std::string baseName(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void addPatterns(GtkFileFilter* f, const std::string& ext) {
  // Patterns are matched as written: every letter in either case.
  std::string pattern = "*.";
  // "mp4" becomes "*.[mM][pP]4", which matches clip.MP4 as well as clip.mp4. Digits and other
  // characters have no second case and stay as written.
  for (char c : ext) {
    if (g_ascii_isalpha(c)) {
      pattern += '[';
      pattern += g_ascii_tolower(c);
      pattern += g_ascii_toupper(c);
      pattern += ']';
    } else {
      pattern += c;
    }
  }
  gtk_file_filter_add_pattern(f, pattern.c_str());
}

void onPickerResponse(GtkNativeDialog* native, gint response, gpointer p) {
  uint64_t id = idOf(p);
  Shown* s = find(id);
  if (!s) return;
  auto vc = s->vc.lock();
  auto* picker = dynamic_cast<DocumentPickerViewController*>(vc.get());
  if (!picker) return;
  // Closing the picker comes this way too, not just its Cancel button.
  if (response != GTK_RESPONSE_ACCEPT) {
    answer(id, [](ViewController& vc) {
      return static_cast<DocumentPickerViewController&>(vc).cancel();
    });
    return;
  }
  std::vector<std::string> chosen = chosenPaths(GTK_FILE_CHOOSER(native));
  std::vector<URL> urls;
  if (!picker->exporting.empty()) {
    // Exporting copies the files where the user chose: one file to its
    // new name, several into the chosen folder.
    std::string failure;
    for (const auto& file : picker->exporting) {
      if (chosen.empty()) break;
      std::string to = picker->exporting.size() == 1 ? chosen.front()
                                                     : chosen.front() + "/" + baseName(file.path());
      std::string why = copyFile(file.path(), to);
      if (!why.empty()) {
        failure = why;
        // The first failure ends the export. Files copied before it stay where they are.
        break;
      }
      urls.push_back(URL::fileURL(to));
    }
    if (!failure.empty() || urls.empty()) {
      GtkWidget* top = sceneWindow(*s);
      showError(top ? GTK_WINDOW(top) : nullptr, "The file could not be saved", failure);
      // The picker ends as cancelled after the message; the user is not taken back to the file
      // chooser.
      answer(id, [](ViewController& vc) {
        return static_cast<DocumentPickerViewController&>(vc).cancel();
      });
      return;
    }
  } else {
    // The desktop's files are the app's to read where they are: the picks
    // are passed on in place, not copied.
    for (const auto& path : chosen) {
      // Tells the URL whether it names a folder, since the path alone does not show it.
      bool dir = g_file_test(path.c_str(), G_FILE_TEST_IS_DIR);
      urls.push_back(URL::fileURL(path, dir));
    }
  }
  if (urls.empty()) {
    // Happens when nothing chosen had a local path; the app is told of a cancel rather than given
    // an empty pick.
    answer(id, [](ViewController& vc) {
      return static_cast<DocumentPickerViewController&>(vc).cancel();
    });
    return;
  }
  // The list is captured by value because the answer may be retried after this handler has
  // returned.
  answer(id, [urls](ViewController& vc) {
    return static_cast<DocumentPickerViewController&>(vc).pick(urls);
  });
}

void showPicker(Shown& s, DocumentPickerViewController& p, GtkWindow* parent) {
  const bool exporting = !p.exporting.empty();
  // Folder mode needs the folder type to be the only one asked for. A list that mixes it with file
  // types opens the ordinary file picker.
  const bool folders = !exporting && p.contentTypes == std::vector<UTType>{UTType::folder};
  GtkFileChooserAction action = GTK_FILE_CHOOSER_ACTION_OPEN;
  const char* title = p.allowsMultipleSelection ? "Open Files" : "Open File";
  const char* accept = "_Open";
  if (folders) {
    action = GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    title = "Choose a Folder";
    accept = "_Choose";
  } else if (exporting) {
    // A single file gets a save dialog where its name can be changed; several keep their names and
    // go into a chosen folder.
    action = p.exporting.size() == 1 ? GTK_FILE_CHOOSER_ACTION_SAVE
                                     : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER;
    title = p.exporting.size() == 1 ? "Save File" : "Save Files to a Folder";
    accept = "_Save";
  }
  GtkFileChooserNative* c = gtk_file_chooser_native_new(title, parent, action, accept, "_Cancel");
  // A native chooser is not a widget and its reference does not float, so it is stored without
  // keep; dispose releases it.
  s.chooser = c;
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(c), TRUE);
  GtkFileChooser* fc = GTK_FILE_CHOOSER(c);
  if (exporting && action == GTK_FILE_CHOOSER_ACTION_SAVE) {
    gtk_file_chooser_set_do_overwrite_confirmation(fc, TRUE);
    gtk_file_chooser_set_current_name(fc, baseName(p.exporting.front().path()).c_str());
  }
  if (!exporting && !folders) {
    gtk_file_chooser_set_select_multiple(fc, p.allowsMultipleSelection);
    // The requested types are the filter; generic types let anything in.
    GtkFileFilter* f = gtk_file_filter_new();
    // Counts the patterns because a filter without any would match no file. In that case no filter
    // is added and all files can be chosen.
    int patterns = 0;
    for (const auto& t : p.contentTypes) {
      for (const auto& ext : t.filenameExtensions()) {
        addPatterns(f, ext);
        patterns++;
      }
    }
    if (patterns > 0) {
      gtk_file_filter_set_name(f, "Supported files");
      gtk_file_chooser_add_filter(fc, f);  // takes it
    } else {
      // The unused filter still has a floating reference; sinking it and then dropping it frees
      // the filter.
      g_object_ref_sink(f);
      g_object_unref(f);
    }
  }
  g_signal_connect(c, "response", G_CALLBACK(onPickerResponse), tag(s.id));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(c));
}

// --- the share chooser -------------------------------------------------------

struct ShareItems {
  std::vector<std::string> texts, links, files;
};

// Sorts the shared items by what can be done with them. An item that is neither a text nor a URL
// is left out.
ShareItems itemsOf(const ActivityViewController& a) {
  ShareItems out;
  for (const auto& item : a.items) {
    if (auto* t = std::get_if<std::string>(&item)) {
      out.texts.push_back(*t);
    } else if (auto* u = std::get_if<URL>(&item)) {
      if (u->isFileURL()) {
        out.files.push_back(u->path());
      } else {
        out.links.push_back(u->absoluteString());
      }
    }
  }
  return out;
}

// Everything shared, as one text (the texts, then the links, then the
// files' paths, one to a line).
std::string asText(const ShareItems& items) {
  std::string out;
  for (const auto* list : {&items.texts, &items.links, &items.files}) {
    for (const auto& t : *list) {
      if (!out.empty()) out += "\n";
      out += t;
    }
  }
  return out;
}

void finishShare(uint64_t id, const char* activity, bool completed) {
  // The activity is captured as a bare pointer and may be used later by a retry, so callers must
  // pass a constant or a literal.
  answer(id, [activity, completed](ViewController& vc) {
    static_cast<ActivityViewController&>(vc).finish(completed ? activity : "", completed);
    return true;
  });
}

// Leaves the presentation unanswered, so the user can try another choice after reading the
// message.
void shareFailed(uint64_t id, const std::string& why) {
  Shown* s = find(id);
  if (!s) return;
  logError("kivo: share: " + why);
  if (s->status) {
    gtk_label_set_text(GTK_LABEL(s->status), why.c_str());
    gtk_widget_show(s->status);
  }
  // The save picker hides the share dialog while it is up, so the dialog has to come back for the
  // message to be seen.
  if (s->window) gtk_widget_show(s->window);
}

// The save picker of a share: the one file where the user chose, several
// into a folder, or the text as a text file.
void shareSave(uint64_t id) {
  Shown* s = find(id);
  auto vc = s ? s->vc.lock() : nullptr;
  auto* sheet = dynamic_cast<ActivityViewController*>(vc.get());
  if (!sheet) return;
  ShareItems items = itemsOf(*sheet);
  // With files present, only the files are saved; the texts and links are written out just when
  // there are no files.
  const bool folder = items.files.size() > 1;
  GtkFileChooserNative* c = gtk_file_chooser_native_new(
      folder ? "Save Files to a Folder" : "Save", GTK_WINDOW(s->window),
      folder ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_SAVE, "_Save",
      "_Cancel");
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(c), TRUE);
  if (!folder) {
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(c), TRUE);
    gtk_file_chooser_set_current_name(
        GTK_FILE_CHOOSER(c),
        (items.files.empty() ? std::string("Shared text.txt") : baseName(items.files.front()))
            .c_str());
  }
  if (s->chooser) g_object_unref(s->chooser);
  s->chooser = c;
  // Hidden while the picker is up. Cancelling or a failure shows it again, and success ends the
  // share.
  gtk_widget_hide(s->window);
  g_signal_connect(c, "response",
                   G_CALLBACK(+[](GtkNativeDialog* native, gint response, gpointer p) {
                     uint64_t id = idOf(p);
                     Shown* s = find(id);
                     auto vc = s ? s->vc.lock() : nullptr;
                     auto* sheet = dynamic_cast<ActivityViewController*>(vc.get());
                     if (!sheet) return;
                     if (response != GTK_RESPONSE_ACCEPT) {
                       gtk_widget_show(s->window);  // back to the chooser
                       return;
                     }
                     auto chosen = chosenPaths(GTK_FILE_CHOOSER(native));
                     // Collected afresh, since the handler receives nothing but the presentation's
                     // number.
                     ShareItems items = itemsOf(*sheet);
                     std::string why = chosen.empty() ? "no file was chosen" : "";
                     if (why.empty() && items.files.empty()) {
                       GError* e = nullptr;
                       std::string text = asText(items) + "\n";
                       if (!g_file_set_contents(chosen.front().c_str(), text.data(),
                                                static_cast<gssize>(text.size()), &e))
                         why = e ? e->message : "the file could not be written";
                       if (e) g_error_free(e);
                     }
                     // The condition on why skips the copying after an earlier failure and stops
                     // it at the first file that fails.
                     for (size_t i = 0; why.empty() && i < items.files.size(); i++) {
                       std::string to = items.files.size() == 1
                                            ? chosen.front()
                                            : chosen.front() + "/" + baseName(items.files[i]);
                       why = copyFile(items.files[i], to);
                     }
                     if (!why.empty()) {
                       shareFailed(id, "Not saved: " + why);
                       return;
                     }
                     finishShare(id, kSaved, true);
                   }),
                   tag(id));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(c));
}

// Another application for the files, or the default handler for a link.
void shareOpen(uint64_t id) {
  Shown* s = find(id);
  auto vc = s ? s->vc.lock() : nullptr;
  auto* sheet = dynamic_cast<ActivityViewController*>(vc.get());
  if (!sheet) return;
  ShareItems items = itemsOf(*sheet);
  if (items.files.empty()) {
    GError* e = nullptr;
    // With no links the launch is not attempted and e stays null, which selects the general
    // message. Of several links the first is opened.
    if (items.links.empty() ||
        !g_app_info_launch_default_for_uri(items.links.front().c_str(), nullptr, &e)) {
      shareFailed(id, std::string("Not opened: ") + (e ? e->message : "no application opens it"));
      if (e) g_error_free(e);
      return;
    }
    finishShare(id, kOpened, true);
    return;
  }
  // The first file decides which applications are offered, but the handler passes all the files to
  // the chosen one.
  GFile* first = g_file_new_for_path(items.files.front().c_str());
  GtkWidget* d = keep(gtk_app_chooser_dialog_new(GTK_WINDOW(s->window), GTK_DIALOG_MODAL, first));
  g_object_unref(first);
  // An earlier dialog that the user left is only hidden, so it is released here before its pointer
  // is replaced.
  if (s->appChooser) {
    gtk_widget_destroy(s->appChooser);
    g_object_unref(s->appChooser);
  }
  s->appChooser = d;
  holdOnDelete(d);
  g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer p) {
                     uint64_t id = idOf(p);
                     Shown* s = find(id);
                     auto vc = s ? s->vc.lock() : nullptr;
                     auto* sheet = dynamic_cast<ActivityViewController*>(vc.get());
                     if (!sheet) return;
                     gtk_widget_hide(GTK_WIDGET(d));
                     if (response != GTK_RESPONSE_OK) return;  // back to the chooser
                     // Returns a reference of our own, dropped after the launch.
                     GAppInfo* app = gtk_app_chooser_get_app_info(GTK_APP_CHOOSER(d));
                     if (!app) return;
                     GList* files = nullptr;
                     for (const auto& f : itemsOf(*sheet).files)
                       files = g_list_append(files, g_file_new_for_path(f.c_str()));
                     GError* e = nullptr;
                     bool ok = g_app_info_launch(app, files, nullptr, &e);
                     // The list owns its GFile objects, and they must live until the launch call
                     // has returned.
                     g_list_free_full(files, g_object_unref);
                     g_object_unref(app);
                     if (!ok) {
                       shareFailed(
                           id, std::string("Not opened: ") + (e ? e->message : "unknown error"));
                       if (e) g_error_free(e);
                       return;
                     }
                     finishShare(id, kOpened, true);
                   }),
                   tag(id));
  gtk_widget_show(d);
}

void showShare(Shown& s, ActivityViewController& a, GtkWindow* parent) {
  ShareItems items = itemsOf(a);
  GtkWidget* d = keep(gtk_dialog_new());
  s.window = d;
  place(d, parent);
  gtk_window_set_title(GTK_WINDOW(d), "Share");
  gtk_window_set_default_size(GTK_WINDOW(d), 300, -1);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(d))), box);
  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(heading), "<b>Share</b>");
  gtk_widget_set_halign(heading, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(box), heading, FALSE, FALSE, 0);
  // What is shared, a line each.
  std::string what;
  for (const auto& t : items.texts) what += (what.empty() ? "" : "\n") + t;
  for (const auto& l : items.links) what += (what.empty() ? "" : "\n") + l;
  // Files are listed by name here, whereas copying them as text gives their full paths.
  for (const auto& f : items.files) what += (what.empty() ? "" : "\n") + baseName(f);
  GtkWidget* summary = gtk_label_new(what.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(summary), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(summary), 36);
  gtk_label_set_lines(GTK_LABEL(summary), 6);
  gtk_label_set_ellipsize(GTK_LABEL(summary), PANGO_ELLIPSIZE_END);
  gtk_label_set_selectable(GTK_LABEL(summary), FALSE);
  gtk_widget_set_halign(summary, GTK_ALIGN_START);
  gtk_label_set_xalign(GTK_LABEL(summary), 0);
  gtk_box_pack_start(GTK_BOX(box), summary, FALSE, FALSE, 0);
  // What this machine can do with them.
  struct Choice {
    const char* label;
    // A plain function pointer because it is stored on the button as object data; a lambda with
    // captures would not convert to one.
    void (*run)(uint64_t);
  };
  std::vector<Choice> choices{
      {"Copy",
       [](uint64_t id) {
         Shown* s = find(id);
         auto vc = s ? s->vc.lock() : nullptr;
         auto* sheet = dynamic_cast<ActivityViewController*>(vc.get());
         if (!sheet) return;
         // Answered as done directly after the write, since this choice has no further dialog to
         // wait for.
         System::Shared().generalPasteboard().setString(asText(itemsOf(*sheet)));
         finishShare(id, kCopied, true);
       }},
      {"Save\u2026", shareSave}};
  // Files take precedence over links, the same order in which shareOpen decides what to open.
  if (!items.files.empty()) {
    choices.push_back({"Open With\u2026", shareOpen});
  } else if (!items.links.empty()) {
    choices.push_back({"Open Link", shareOpen});
  }
  for (const auto& c : choices) {
    GtkWidget* b = gtk_button_new_with_label(c.label);
    g_object_set_data(G_OBJECT(b), "kivo-share", reinterpret_cast<gpointer>(c.run));
    g_signal_connect(b, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer p) {
                       auto run = reinterpret_cast<void (*)(uint64_t)>(
                           g_object_get_data(G_OBJECT(b), "kivo-share"));
                       run(idOf(p));
                     }),
                     tag(s.id));
    gtk_box_pack_start(GTK_BOX(box), b, FALSE, FALSE, 0);
  }
  s.status = gtk_label_new("");
  gtk_label_set_line_wrap(GTK_LABEL(s.status), TRUE);
  // Keeps the empty line out of sight when the dialog shows all its children; shareFailed makes it
  // visible when there is something to say.
  gtk_widget_set_no_show_all(s.status, TRUE);
  gtk_box_pack_start(GTK_BOX(box), s.status, FALSE, FALSE, 0);
  gtk_dialog_add_button(GTK_DIALOG(d), localized("Cancel").c_str(), GTK_RESPONSE_CANCEL);
  holdOnDelete(d);
  // The Cancel button, Escape and closing the window all end the share as not completed.
  g_signal_connect(d, "response", G_CALLBACK(+[](GtkDialog*, gint, gpointer p) {
                     finishShare(idOf(p), "", false);
                   }),
                   tag(s.id));
  gtk_widget_show_all(d);
  gtk_window_present(GTK_WINDOW(d));
}

// Connects the controllers to this code: show builds the record and picks the widget for it, and
// hide takes both away again.
class Display : public PresentationDisplay {
 public:
  void show(const std::shared_ptr<ViewController>& vc) override {
    auto alert = std::dynamic_pointer_cast<AlertController>(vc);
    auto picker = std::dynamic_pointer_cast<DocumentPickerViewController>(vc);
    auto sheet = std::dynamic_pointer_cast<ActivityViewController>(vc);
    if (!alert && !picker && !sheet) return;  // a controller of the app's own: its views
    auto owned = std::make_unique<Shown>();
    Shown& s = *owned;
    s.id = ++g_next;
    s.vc = vc;
    s.raw = vc.get();
    // Has to run before the widgets are made, as it also sets the scene that showMenu looks its
    // window up by.
    GtkWindow* parent = parentFor(*vc, s);
    // Stored before anything is shown, so that signals raised while showing can find it. The
    // reference s stays valid, because moving the pointer does not move the record.
    all()[s.id] = std::move(owned);
    // The menu test must precede the plain sheet test, since a menu is an action sheet with one
    // more flag set.
    if (alert && alert->preferredStyle == AlertControllerStyle::ActionSheet && alert->showsAsMenu) {
      s.kind = Kind::Menu;
      showMenu(s, *alert);
    } else if (alert && alert->preferredStyle == AlertControllerStyle::ActionSheet) {
      s.kind = Kind::Sheet;
      showSheet(s, *alert, parent);
    } else if (alert) {
      s.kind = Kind::Alert;
      showAlert(s, *alert, parent);
    } else if (picker) {
      s.kind = Kind::Picker;
      showPicker(s, *picker, parent);
    } else {
      s.kind = Kind::Share;
      showShare(s, *sheet, parent);
    }
  }

  void hide(ViewController& vc) override {
    for (auto it = all().begin(); it != all().end(); ++it) {
      if (it->second->raw != &vc) continue;
      // Moved out and erased before the widgets are hidden, so signals from hiding find no record.
      // A controller that has none here is ignored.
      auto s = std::move(it->second);
      all().erase(it);
      dispose(std::move(s));
      return;
    }
  }
};

Display& display() {
  static auto* d = new Display;
  return *d;
}

}  // namespace

void install(std::function<GtkWidget*(const std::shared_ptr<WindowScene>&)> toplevelOf) {
  // Kept until uninstall and called again for each presentation, so what it captures must stay
  // valid that long.
  g_toplevelOf = std::move(toplevelOf);
  g_installed = true;
  ViewController::installDisplay(&display());
  ActivityViewController::reportsOutcome = true;
}

void uninstall() {
  // Makes a second call, or one without install, do nothing.
  if (!g_installed) return;
  g_installed = false;
  // A display that somebody else has installed since is left in place.
  if (ViewController::display() == &display()) ViewController::installDisplay(nullptr);
  ActivityViewController::reportsOutcome = false;
  // The records leave the map before any widget is hidden. Their controllers get no answer here,
  // unlike in sceneClosing.
  auto gone = std::move(all());
  all().clear();
  for (auto& [id, s] : gone) dispose(std::move(s));
  g_toplevelOf = nullptr;
}

void sceneClosing(const WindowScene& scene) {
  // The numbers are collected first because answering may remove records, which would upset a loop
  // over the map itself.
  std::vector<uint64_t> ids;
  for (auto& [id, s] : all()) {
    if (s->scene == &scene) ids.push_back(id);
  }
  // The one on top first: a controller dismissed under another would take
  // that one away instead.
  std::sort(ids.rbegin(), ids.rend());
  // In descending order now, for example 7, 5, 2, so the latest shown is answered first.
  for (uint64_t id : ids) closedUnder(id);
  // Whatever is left of them goes with the window.
  for (uint64_t id : ids) {
    auto it = all().find(id);
    // Records already removed in the course of the answers are skipped; those remaining lose their
    // widgets without a further answer.
    if (it == all().end()) continue;
    auto s = std::move(it->second);
    all().erase(it);
    dispose(std::move(s));
  }
}

// Counts a presentation until it is hidden, so one that has been answered but not yet dismissed is
// included.
int shownCount() { return static_cast<int>(all().size()); }

}  // namespace KivoHost::DialogPresenter
