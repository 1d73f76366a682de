/*
 * Keeps an in-process copy of the desktop clipboard and turns GIO's connectivity into path
 * reports. When another program takes the clipboard, the copy is emptied and two asynchronous
 * fetches refill it; a result counts only while the generation it was started with is current. A
 * write replaces the copy first and then offers it through GTK on the main thread, and the bytes
 * are read from the copy when somebody pastes. A network change is read into a path where the
 * signal arrives and passed to the start queue. Signal handlers and queued blocks share ownership
 * of the state, so they do not depend on the outer object's lifetime.
 */
#include "KivoHost/Platform/WebKitGTK/DesktopServices.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <atomic>

#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

namespace {
// The info number GTK hands back when a program asks for the data. Counting from 1 leaves 0 for
// the placeholder type, which matches neither branch in offer.
enum Target : guint { TargetText = 1, TargetPNG = 2 };
}

struct GtkPasteboard::State {
  GtkClipboard* clipboard = nullptr;
  GObject* owner = nullptr;  // stands for this pasteboard as the clipboard's owner
  gulong changed = 0;
  // Guards items and generation. The clipboard, the owner and the handler number are set in the
  // constructor and not changed afterwards.
  mutable std::mutex mu;
  std::vector<Item> items;
  unsigned generation = 0;  // of the desktop's contents being fetched

  // Text and picture arrive separately and both go into the first item, so a clipboard with both
  // becomes one item with two types. A result of generation 4 that arrives after a write has made
  // it 5 is dropped.
  void took(unsigned gen, const char* type, std::vector<uint8_t> bytes) {
    std::lock_guard<std::mutex> lock(mu);
    if (gen != generation) return;  // the clipboard changed again meanwhile
    if (items.empty()) items.emplace_back();
    items.front()[type] = std::move(bytes);
  }
};

namespace {
// Allocated for one request and freed by that request's callback, also when the clipboard had
// nothing of the type.
struct Fetch {
  std::shared_ptr<GtkPasteboard::State> state;
  unsigned generation;
};

void ownerChanged(GtkClipboard* clipboard, GdkEvent*, gpointer p) {
  auto& state = *static_cast<std::shared_ptr<GtkPasteboard::State>*>(p);
  // Without this test our own write would empty the copy just set, including the types that are
  // not offered to the desktop.
  if (gtk_clipboard_get_owner(clipboard) == state->owner) return;  // our own write
  unsigned gen;
  {
    // The lock ends before the requests are made, because their callbacks lock the same mutex in
    // took.
    std::lock_guard<std::mutex> lock(state->mu);
    state->items.clear();
    gen = ++state->generation;
  }
  gtk_clipboard_request_text(
      clipboard,
      +[](GtkClipboard*, const gchar* text, gpointer f) {
        std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(f));
        if (!text) return;
        std::string s(text);
        fetch->state->took(fetch->generation, kPasteboardTypeText,
                           std::vector<uint8_t>(s.begin(), s.end()));
      },
      new Fetch{state, gen});
  gtk_clipboard_request_image(
      clipboard,
      +[](GtkClipboard*, GdkPixbuf* pixbuf, gpointer f) {
        std::unique_ptr<Fetch> fetch(static_cast<Fetch*>(f));
        if (!pixbuf) return;
        gchar* buffer = nullptr;
        gsize size = 0;
        // Pictures are stored as PNG bytes whatever format the other program offered. If encoding
        // fails, the copy simply has no picture.
        if (!gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr)) return;
        std::vector<uint8_t> png(buffer, buffer + size);
        g_free(buffer);
        fetch->state->took(fetch->generation, kPasteboardTypePNG, std::move(png));
      },
      new Fetch{state, gen});
}

// The value of the first item that has the type, if any.
const std::vector<uint8_t>* firstOf(const std::vector<Pasteboard::Item>& items, const char* type) {
  // The result points into items, so it may be used only while the caller holds the lock.
  for (const auto& item : items) {
    auto it = item.find(type);
    if (it != item.end()) return &it->second;
  }
  return nullptr;
}
}  // namespace

GtkPasteboard::GtkPasteboard(GtkClipboard* clipboard) : state_(std::make_shared<State>()) {
  state_->clipboard = clipboard ? clipboard : gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // A bare object is enough: its address tells our own writes from others', and it carries the
  // state to the paste callback.
  state_->owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  // The handler owns a heap copy of the shared pointer, which the closure's destroy function
  // deletes when the handler is disconnected.
  state_->changed = g_signal_connect_data(
      state_->clipboard, "owner-change", G_CALLBACK(ownerChanged),
      new std::shared_ptr<State>(state_),
      +[](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<State>*>(p); },
      GConnectFlags(0));
}

GtkPasteboard::~GtkPasteboard() {
  g_signal_handler_disconnect(state_->clipboard, state_->changed);
  // Leaves the desktop's clipboard as it is; ours is cleared with us.
  if (gtk_clipboard_get_owner(state_->clipboard) == state_->owner)
    gtk_clipboard_clear(state_->clipboard);
  g_object_unref(state_->owner);
}

std::vector<Pasteboard::Item> GtkPasteboard::items() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  return state_->items;
}

void GtkPasteboard::setItems(std::vector<Item> items) {
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    state_->items = std::move(items);
    ++state_->generation;  // a fetch still under way is stale now
  }
  // GTK is the main thread's only; the copy kept here is current at once.
  if (MainQueue::main().isMainThread()) {
    offer(state_);
  } else {
    // The block reads the items when it runs, so after two quick writes both offers announce the
    // later contents.
    MainQueue::main().async([state = state_] { offer(state); });
  }
}

void GtkPasteboard::offer(const std::shared_ptr<State>& state_) {
  bool text, png;
  {
    // Only the presence of the types is read under the lock. It is not held into the GTK calls
    // below, since the paste callback takes it too.
    std::lock_guard<std::mutex> lock(state_->mu);
    text = firstOf(state_->items, kPasteboardTypeText) != nullptr;
    png = firstOf(state_->items, kPasteboardTypePNG) != nullptr;
  }
  GtkTargetList* list = gtk_target_list_new(nullptr, 0);
  if (text) gtk_target_list_add_text_targets(list, TargetText);
  if (png) gtk_target_list_add(list, gdk_atom_intern_static_string("image/png"), 0, TargetPNG);
  // Nothing the desktop could take: the clipboard is still taken, so that
  // other programs see it emptied, with a type of this process only.
  if (!text && !png)
    gtk_target_list_add(list, gdk_atom_intern_static_string("application/x-kivo-empty"), 0, 0);
  gint n = 0;
  GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
  gtk_target_list_unref(list);
  {
    gtk_clipboard_set_with_owner(
        state_->clipboard, targets, static_cast<guint>(n),
        +[](GtkClipboard*, GtkSelectionData* data, guint info, gpointer owner) {
          // Runs at paste time and serves what the copy holds then, so no bytes are handed over
          // when the offer is made.
          auto* state = static_cast<State*>(g_object_get_data(G_OBJECT(owner), "state"));
          if (!state) return;
          std::lock_guard<std::mutex> lock(state->mu);
          if (info == TargetText) {
            if (auto* t = firstOf(state->items, kPasteboardTypeText))
              gtk_selection_data_set_text(data, reinterpret_cast<const gchar*>(t->data()),
                                          static_cast<gint>(t->size()));
          } else if (info == TargetPNG) {
            if (auto* p = firstOf(state->items, kPasteboardTypePNG))
              gtk_selection_data_set(data, gdk_atom_intern_static_string("image/png"), 8, p->data(),
                                     static_cast<gint>(p->size()));
          }
        },
        +[](GtkClipboard*, gpointer) {}, state_->owner);
    g_object_set_data(state_->owner, "state", state_.get());
  }
  gtk_target_table_free(targets, n);
}

struct GioPathMonitor::State {
  GNetworkMonitor* monitor = nullptr;
  gulong changed = 0;
  std::shared_ptr<DispatchQueue> queue;
  std::function<void(const NetworkPath&)> handler;
  std::atomic<bool> cancelled{false};

  NetworkPath path() const {
    NetworkPath p;
    // The default branch takes in both local-only and limited connectivity.
    switch (g_network_monitor_get_connectivity(monitor)) {
      case G_NETWORK_CONNECTIVITY_FULL:
        p.status = NetworkPath::Status::Satisfied;
        break;
      case G_NETWORK_CONNECTIVITY_PORTAL:
        p.status = NetworkPath::Status::RequiresConnection;
        break;
      default:
        p.status = NetworkPath::Status::Unsatisfied;
    }
    p.isExpensive = g_network_monitor_get_network_metered(monitor);
    return p;
  }
  // Takes the shared pointer to itself so that the queued block keeps the state alive until it has
  // run.
  void report(const std::shared_ptr<State>& self) {
    if (cancelled || !queue) return;
    NetworkPath p = path();
    queue->async([self, p] {
      // Tested again because cancel may come between queueing and running.
      if (!self->cancelled && self->handler) self->handler(p);
    });
  }
};

GioPathMonitor::GioPathMonitor(GNetworkMonitor* monitor) : state_(std::make_shared<State>()) {
  state_->monitor = monitor ? monitor : g_network_monitor_get_default();
  g_object_ref(state_->monitor);
}

GioPathMonitor::~GioPathMonitor() {
  cancel();
  g_object_unref(state_->monitor);
}

void GioPathMonitor::start(std::shared_ptr<DispatchQueue> queue) {
  // A monitor starts once: a second start, or one after cancel, does nothing.
  if (state_->queue || state_->cancelled) return;
  state_->queue = std::move(queue);
  // The handler is copied here, so it must be set before start; a later assignment is not seen.
  state_->handler = pathUpdateHandler;
  // The monitor signals on the main context it was made on; the handler is
  // the start queue's.
  state_->changed = g_signal_connect_data(
      state_->monitor, "network-changed", G_CALLBACK(+[](GNetworkMonitor*, gboolean, gpointer p) {
        auto& self = *static_cast<std::shared_ptr<State>*>(p);
        self->report(self);
      }),
      new std::shared_ptr<State>(state_),
      +[](gpointer p, GClosure*) { delete static_cast<std::shared_ptr<State>*>(p); },
      GConnectFlags(0));
  state_->report(state_);
}

void GioPathMonitor::cancel() {
  // The flag comes first, so blocks already queued skip the handler. Zeroing the signal number
  // lets the destructor call this again after an explicit cancel.
  state_->cancelled = true;
  if (state_->changed) {
    g_signal_handler_disconnect(state_->monitor, state_->changed);
    state_->changed = 0;
  }
}

}  // namespace KivoHost
