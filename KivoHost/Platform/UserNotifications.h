// The user-notification centre: authorisation, requests delivered at once
// or by push, the delivered list, and the delegate that hears of
// notifications shown in front and of the user's taps. Completions of
// authorisation and adding run on a queue of the system's, not the main
// thread; the delegate is called on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/Scene.h"

namespace KivoHost {

enum AuthorizationOptions : unsigned {
  AuthorizationBadge = 1u << 0,
  AuthorizationSound = 1u << 1,
  AuthorizationAlert = 1u << 2,
};

enum PresentationOptions : unsigned {
  PresentationBadge = 1u << 0,
  PresentationSound = 1u << 1,
  PresentationList = 1u << 3,
  PresentationBanner = 1u << 4,
};

struct NotificationContent {
  std::string title, subtitle, body;
  std::string threadIdentifier;
  bool defaultSound = false;  // no sound unless set
  UserInfo userInfo;
};

struct NotificationRequest {
  std::string identifier;
  NotificationContent content;
  bool pushTrigger = false;  // false: no trigger, delivered at once
};

struct UserNotification {
  NotificationRequest request;
};

class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
  virtual void willPresentNotification(const UserNotification&,
                                       std::function<void(unsigned)> completion) {
    completion(0);
  }
  virtual void didReceiveNotificationResponse(const UserNotification&,
                                              std::function<void()> completion) {
    completion();
  }
};

class UserNotificationCenter {
 public:
  virtual ~UserNotificationCenter() = default;
  // The installed system's centre.
  static UserNotificationCenter& current();

  std::weak_ptr<UserNotificationCenterDelegate> delegate;

  // error: the system's description of a failure, none without one.
  using ErrorText = std::optional<std::string>;
  virtual void requestAuthorization(unsigned options,
                                    std::function<void(bool granted, ErrorText error)> done) = 0;
  virtual void add(const NotificationRequest& request, std::function<void(ErrorText)> done) = 0;
  virtual void removeDeliveredNotifications(const std::vector<std::string>& ids) = 0;
  virtual void removePendingNotificationRequests(const std::vector<std::string>& ids) = 0;
  virtual void removeAllDeliveredNotifications() = 0;
  virtual void removeAllPendingNotificationRequests() = 0;
};

}  // namespace KivoHost
