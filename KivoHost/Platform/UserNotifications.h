// The user-notification centre of the platform layer: for now only the
// delegate slot that the launch fills; delivery and requests join it with
// the notification services.
#pragma once

#include <memory>

namespace KivoHost {

class UserNotificationCenterDelegate {
 public:
  virtual ~UserNotificationCenterDelegate() = default;
};

class UserNotificationCenter {
 public:
  static UserNotificationCenter& current() {
    static UserNotificationCenter c;
    return c;
  }
  std::weak_ptr<UserNotificationCenterDelegate> delegate;
};

}  // namespace KivoHost
