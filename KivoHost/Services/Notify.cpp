// Local notifications: each request asks for permission (the system asks
// the user once) and is delivered at once; taps and notifications shown in
// front come back through the centre's delegate.
#include "KivoHost/App/EventSender.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Device.h"
#include "KivoHost/Plugins/PluginViews.h"
#include "KivoHost/Services/Uuid.h"
#include "KivoHost/Wire/Events.h"

namespace KivoHost {

// Returns before anything is known; the outcome follows as a notifyDone event with the caller's
// request number, from the refusal branch or from the completion of the add. The call is captured
// by copy because the callback may run after the caller's object is gone.
void Host::notify(const NotifyCall& c) {
  UserNotificationCenter* center = &UserNotificationCenter::current();
  center->requestAuthorization(
      AuthorizationAlert | AuthorizationSound | AuthorizationBadge,
      [center, c](bool granted, UserNotificationCenter::ErrorText error) {
        // On the system's queue.
        if (!granted) {
          sendEvent(
              Event::notifyDone(c.req, error.value_or("kivo: notifications are not allowed")));
          return;
        }
        NotificationRequest request;
        request.content.title = c.title;
        request.content.subtitle = c.subtitle;
        request.content.body = c.body;
        request.content.threadIdentifier = c.group;
        request.content.defaultSound = !c.silent;
        // A generated identifier is not part of notifyDone; the core first sees it in
        // notificationClicked.
        request.identifier = c.notificationID.empty() ? NewUUID() : c.notificationID;
        const int64_t req = c.req;
        center->add(request, [req](UserNotificationCenter::ErrorText err) {
          // An empty text means success.
          sendEvent(Event::notifyDone(req, err.value_or("")));
        });
      });
}

// The notification may be shown already or still be waiting, so the identifier is removed from
// both lists.
void Host::removeNotification(const RemoveNotificationCall& c) {
  auto& center = UserNotificationCenter::current();
  center.removeDeliveredNotifications({c.notificationID});
  center.removePendingNotificationRequests({c.notificationID});
}

void Host::removeAllNotifications() {
  auto& center = UserNotificationCenter::current();
  center.removeAllDeliveredNotifications();
  center.removeAllPendingNotificationRequests();
}

// Plugins hear of pushes only; a local notification goes straight to the completion, which
// receives the same options in both cases.
void Host::willPresentNotification(const UserNotification& n,
                                   std::function<void(unsigned)> completion) {
  if (n.request.pushTrigger) {
    Plugins::applicationEvent(
        {ApplicationEvent::Kind::pushMessage, {}, {}, n.request.content.userInfo});
  }
  // Shown also while the app is in front.
  completion(PresentationSound | PresentationList | PresentationBanner);
}

// A push is reported to the plugins as opened before the core gets the click; a local notification
// sends the click alone. The completion runs last, after both have been told.
void Host::didReceiveNotificationResponse(const UserNotification& n,
                                          std::function<void()> completion) {
  if (n.request.pushTrigger) {
    Plugins::applicationEvent(
        {ApplicationEvent::Kind::pushOpened, {}, {}, n.request.content.userInfo});
  }
  sendEvent(Event::notificationClicked(n.request.identifier));
  completion();
}

}  // namespace KivoHost
