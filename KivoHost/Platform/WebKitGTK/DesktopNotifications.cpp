/*
 * Shows notification requests through the desktop's notification service on the session bus and
 * keeps track of which request stands behind each number the service gives out. add() sends a
 * request, and the service's reply enters it in `shown`; a click looks it up there and goes to the
 * delegate on the main queue, and a closing or removal takes it out. The calls are asynchronous
 * except the first connection to the bus, which blocks. Completions run on the queue held in
 * State, whether the call succeeds or fails. Callbacks hold State weakly, so replies and signals
 * may arrive after the center is gone.
 */
#include "KivoHost/Platform/WebKitGTK/DesktopNotifications.h"

#include <gio/gio.h>

#include <map>
#include <mutex>

#include "KivoHost/Platform/DispatchQueue.h"
#include "KivoHost/Platform/Log.h"
#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

namespace {
constexpr char kName[] = "org.freedesktop.Notifications";
constexpr char kPath[] = "/org/freedesktop/Notifications";
constexpr char kInterface[] = "org.freedesktop.Notifications";
constexpr int kTimeoutMs = 5000;
}  // namespace

// Kept apart from the center so that callbacks can test whether it still exists. `mu` guards
// `shown` alone and is not recursive, so it must not be held when numberOf() is called. `center`
// is a plain back pointer, which the destructor clears.
struct DesktopNotificationCenter::State : std::enable_shared_from_this<State> {
  std::string appName;
  std::shared_ptr<DispatchQueue> queue = std::make_shared<DispatchQueue>("kivo.notifications");
  GDBusConnection* bus = nullptr;  // once connected
  guint actions = 0, closed = 0;   // signal subscriptions
  bool reportedMissing = false;
  mutable std::mutex mu;
  std::map<uint32_t, NotificationRequest> shown;  // by the desktop's number
  UserNotificationCenter* center = nullptr;

  // The session bus, connected on first use; null (with `why`) without one.
  GDBusConnection* connection(std::string* why) {
    // A failed attempt leaves `bus` null, so the next call tries again.
    if (bus) return bus;
    GError* error = nullptr;
    bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
      if (why) *why = error ? error->message : "no session bus";
      if (error) g_error_free(error);
      return nullptr;
    }
    return bus;
  }

  // Searches by value, since the map is keyed by the desktop's number. Gives nothing for a request
  // whose reply has not come yet or whose notification has closed.
  std::optional<uint32_t> numberOf(const std::string& identifier) const {
    std::lock_guard<std::mutex> lock(mu);
    for (const auto& [n, r] : shown)
      if (r.identifier == identifier) return n;
    return std::nullopt;
  }

  void missing(const std::string& why) {
    if (reportedMissing) return;
    reportedMissing = true;
    UnifiedLog::make("kivo", "notifications")
        ->log(LogLevel::Error, "notifications: no notification service on the session bus (" + why +
                                   "); notifications are not allowed");
  }

  // Does its work once, after a connection exists; `actions` being nonzero marks it done. Each
  // subscription gets a weak pointer of its own, which `drop` deletes when that subscription ends;
  // a shared one would be deleted twice.
  void subscribe(const std::shared_ptr<State>& self) {
    if (actions || !bus) return;
    auto* weak = new std::weak_ptr<State>(self);
    auto drop = +[](gpointer p) { delete static_cast<std::weak_ptr<State>*>(p); };
    actions = g_dbus_connection_signal_subscribe(
        bus, nullptr, kInterface, "ActionInvoked", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
            GVariant* args, gpointer p) {
          auto self = static_cast<std::weak_ptr<State>*>(p)->lock();
          if (!self || !g_variant_is_of_type(args, G_VARIANT_TYPE("(us)"))) return;
          guint32 id = 0;
          const gchar* action = nullptr;
          // The action's name is not passed on: add() offers only "default", so any action on one
          // of our notifications is the click.
          g_variant_get(args, "(u&s)", &id, &action);
          self->clicked(id);
        },
        weak, drop);
    closed = g_dbus_connection_signal_subscribe(
        bus, nullptr, kInterface, "NotificationClosed", kPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
        +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
            GVariant* args, gpointer p) {
          auto self = static_cast<std::weak_ptr<State>*>(p)->lock();
          if (!self || !g_variant_is_of_type(args, G_VARIANT_TYPE("(uu)"))) return;
          guint32 id = 0, reason = 0;
          g_variant_get(args, "(uu)", &id, &reason);
          // Whatever the reason for closing, the number is forgotten, so delivered() stops listing
          // the request and a new add() with its identifier starts afresh.
          std::lock_guard<std::mutex> lock(self->mu);
          self->shown.erase(id);
        },
        new std::weak_ptr<State>(self), drop);
  }

  void clicked(uint32_t id) {
    std::optional<NotificationRequest> request;
    {
      std::lock_guard<std::mutex> lock(mu);
      auto it = shown.find(id);
      if (it == shown.end()) return;  // another program's, or no longer ours
      // Copied under the lock because the closing signal may erase the entry before the main queue
      // gets to the delegate.
      request = it->second;
    }
    MainQueue::main().async([w = weak_from_this(), r = *request] {
      auto s = w.lock();
      if (!s || !s->center) return;
      if (auto d = s->center->delegate.lock())
        d->didReceiveNotificationResponse(UserNotification{r}, [] {});
    });
  }

  // Sent without waiting for an answer; a failure goes unnoticed, and callers have already taken
  // the entry out of `shown`.
  void close(uint32_t id) {
    if (!bus) return;
    g_dbus_connection_call(bus, kName, kPath, kInterface, "CloseNotification",
                           g_variant_new("(u)", id), nullptr, G_DBUS_CALL_FLAGS_NONE, kTimeoutMs,
                           nullptr, nullptr, nullptr);
  }
};

namespace {
// What one call needs when its reply comes. The reply's callback takes ownership, and only one of
// `added` and `authorized` is set. The queue is held strongly while the state is weak, so the
// completion is still called after the center has gone.
struct Pending {
  std::weak_ptr<DesktopNotificationCenter::State> state;
  NotificationRequest request;
  std::function<void(UserNotificationCenter::ErrorText)> added;
  std::function<void(bool, UserNotificationCenter::ErrorText)> authorized;
  std::shared_ptr<DispatchQueue> queue;
};
}  // namespace

DesktopNotificationCenter::DesktopNotificationCenter(std::string appName)
    : state_(std::make_shared<State>()) {
  state_->appName = std::move(appName);
  state_->center = this;
}

// Unsubscribing needs the connection, so it comes before the reference is released. Clearing
// `center` stops a main-queue block that finds the State still alive.
DesktopNotificationCenter::~DesktopNotificationCenter() {
  if (state_->bus) {
    if (state_->actions) g_dbus_connection_signal_unsubscribe(state_->bus, state_->actions);
    if (state_->closed) g_dbus_connection_signal_unsubscribe(state_->bus, state_->closed);
    g_object_unref(state_->bus);
  }
  state_->center = nullptr;
}

// Nobody is asked for permission: access is granted when the service answers, and the options are
// ignored. A missing bus, an error or a timeout gives false without an error text; the reason goes
// to the log.
void DesktopNotificationCenter::requestAuthorization(unsigned,
                                                     std::function<void(bool, ErrorText)> done) {
  std::string why;
  GDBusConnection* bus = state_->connection(&why);
  auto queue = state_->queue;
  if (!bus) {
    state_->missing(why);
    queue->async([done = std::move(done)] {
      if (done) done(false, std::nullopt);
    });
    return;
  }
  state_->subscribe(state_);
  // Whoever answers the interface's simplest question serves notifications.
  auto* p = new Pending{state_, {}, nullptr, std::move(done), queue};
  // The call returns at once; `p` passes to the callback, which runs exactly once, on a reply, an
  // error or the timeout.
  g_dbus_connection_call(
      bus, kName, kPath, kInterface, "GetCapabilities", nullptr, G_VARIANT_TYPE("(as)"),
      G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        bool granted = reply != nullptr;
        if (reply) g_variant_unref(reply);
        if (error) {
          if (auto s = p->state.lock()) s->missing(error->message);
          g_error_free(error);
        }
        p->queue->async([done = std::move(p->authorized), granted] {
          if (done) done(granted, std::nullopt);
        });
      },
      p);
}

// Unlike requestAuthorization(), this hands failures to `done` as text and does not log them.
// Success means that the service accepted the request and gave it a number.
void DesktopNotificationCenter::add(const NotificationRequest& request,
                                    std::function<void(ErrorText)> done) {
  std::string why;
  GDBusConnection* bus = state_->connection(&why);
  auto queue = state_->queue;
  if (!bus) {
    queue->async([done = std::move(done), why] {
      if (done) done("kivo: no notification service on the session bus (" + why + ")");
    });
    return;
  }
  state_->subscribe(state_);
  const NotificationContent& c = request.content;
  // The service has one body text, so the subtitle becomes its first line: "Today" and "Two tasks"
  // give "Today\nTwo tasks". If either is empty, the other stands alone without a line break.
  std::string body = c.subtitle.empty() ? c.body
                     : c.body.empty()   ? c.subtitle
                                        : c.subtitle + "\n" + c.body;
  GVariantBuilder actions;
  g_variant_builder_init(&actions, G_VARIANT_TYPE("as"));
  // The default action is the click on the notification itself.
  g_variant_builder_add(&actions, "s", "default");
  // Actions come in pairs of key and label; this is the label belonging to "default".
  g_variant_builder_add(&actions, "s", "Open");
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  if (c.defaultSound) {
    g_variant_builder_add(&hints, "{sv}", "sound-name",
                          g_variant_new_string("message-new-instant"));
  } else {
    g_variant_builder_add(&hints, "{sv}", "suppress-sound", g_variant_new_boolean(TRUE));
  }
  if (!c.threadIdentifier.empty())
    g_variant_builder_add(&hints, "{sv}", "x-kivo-group",
                          g_variant_new_string(c.threadIdentifier.c_str()));
  // Zero asks for a new notification. If the identifier is already shown as number 7, then 7 is
  // sent and the service replaces that one instead of adding a second.
  uint32_t replaces = state_->numberOf(request.identifier).value_or(0);
  auto* p = new Pending{state_, request, std::move(done), nullptr, queue};
  // The call consumes both builders, so they need no clearing. The final -1 leaves the time on
  // screen to the service.
  g_dbus_connection_call(
      bus, kName, kPath, kInterface, "Notify",
      g_variant_new("(susssasa{sv}i)", state_->appName.c_str(), replaces, "", c.title.c_str(),
                    body.c_str(), &actions, &hints, -1),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr,
      +[](GObject* source, GAsyncResult* res, gpointer data) {
        std::unique_ptr<Pending> p(static_cast<Pending*>(data));
        GError* error = nullptr;
        GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, &error);
        ErrorText failure;
        if (reply) {
          guint32 id = 0;
          g_variant_get(reply, "(u)", &id);
          g_variant_unref(reply);
          if (auto s = p->state.lock()) {
            {
              std::lock_guard<std::mutex> lock(s->mu);
              // The service may answer with another number than the one replaced. Dropping the
              // identifier's old entry first keeps one entry for each identifier: shown as 7 and
              // answered with 9, only 9 remains.
              std::erase_if(s->shown,
                            [&](auto& e) { return e.second.identifier == p->request.identifier; });
              s->shown[id] = p->request;
            }
            // As the phone asks in front how to show it; a desktop shows
            // it whatever the answer.
            MainQueue::main().async([w = p->state, r = p->request] {
              auto s = w.lock();
              if (!s || !s->center) return;
              if (auto d = s->center->delegate.lock())
                d->willPresentNotification(UserNotification{r}, [](unsigned) {});
            });
          }
        } else {
          failure = std::string("kivo: the notification service failed (") +
                    (error ? error->message : "no answer") + ")";
        }
        // Freed only after its message has been copied into `failure`.
        if (error) g_error_free(error);
        p->queue->async([done = std::move(p->added), failure] {
          if (done) done(failure);
        });
      },
      p);
}

void DesktopNotificationCenter::removeDeliveredNotifications(const std::vector<std::string>& ids) {
  for (const auto& id : ids) {
    // The entry is erased before the close is sent, so the loop ends without waiting for the
    // closing signal, which then finds nothing to erase. The lock covers only the erasing, because
    // numberOf() takes it too. Unknown identifiers are skipped.
    while (auto n = state_->numberOf(id)) {
      {
        std::lock_guard<std::mutex> lock(state_->mu);
        state_->shown.erase(*n);
      }
      state_->close(*n);
    }
  }
}

// Nothing waits on a desktop: every request is shown when it is added.
void DesktopNotificationCenter::removePendingNotificationRequests(const std::vector<std::string>&) {
}

void DesktopNotificationCenter::removeAllDeliveredNotifications() {
  std::map<uint32_t, NotificationRequest> all;
  {
    std::lock_guard<std::mutex> lock(state_->mu);
    // Empties the map in one step, so the close calls are made without the lock. A request whose
    // reply is still on its way is not in the map and will appear in it afterwards.
    all.swap(state_->shown);
  }
  for (const auto& [n, r] : all) state_->close(n);
}

void DesktopNotificationCenter::removeAllPendingNotificationRequests() {}

// Lists what the service has confirmed and not closed, in the order of the desktop's numbers.
std::vector<std::string> DesktopNotificationCenter::delivered() const {
  std::lock_guard<std::mutex> lock(state_->mu);
  std::vector<std::string> out;
  for (const auto& [n, r] : state_->shown) out.push_back(r.identifier);
  return out;
}

}  // namespace KivoHost

namespace KivoHost {
// The number is known only between the service's reply and the closing or removal; outside that
// time the result is empty.
std::optional<uint32_t> DesktopNotificationCenter::desktopNumber(
    const std::string& identifier) const {
  return state_->numberOf(identifier);
}
}  // namespace KivoHost
