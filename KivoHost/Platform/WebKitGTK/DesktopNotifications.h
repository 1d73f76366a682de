// The notification centre over the desktop's notification service (the
// freedesktop notification interface, over GDBus on the session bus).
//
// Permission is what the desktop gives: granted when a notification service
// answers on the session bus, refused (with one log line that says why)
// when none does. A request is shown at once, with its title as the
// summary and its subtitle and body as the body; a request with the
// identifier of one still shown replaces it. The user's click on a
// notification (its default action, or any other) reaches the delegate on
// the main thread, as the phone reports a tap. Completions of authorisation
// and adding run on a queue of the centre's own, never on the main thread.
//
// Made and called on the main thread, whose GLib main context must run for
// replies and clicks to arrive.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "KivoHost/Platform/UserNotifications.h"

namespace KivoHost {

class DesktopNotificationCenter : public UserNotificationCenter {
 public:
  // appName: the application name the desktop shows with each notification.
  explicit DesktopNotificationCenter(std::string appName);
  ~DesktopNotificationCenter() override;

  void requestAuthorization(unsigned options,
                            std::function<void(bool granted, ErrorText error)> done) override;
  void add(const NotificationRequest& request, std::function<void(ErrorText)> done) override;
  void removeDeliveredNotifications(const std::vector<std::string>& ids) override;
  void removePendingNotificationRequests(const std::vector<std::string>& ids) override;
  void removeAllDeliveredNotifications() override;
  void removeAllPendingNotificationRequests() override;

  // The identifiers of the notifications the desktop still shows.
  std::vector<std::string> delivered() const;
  // The desktop's number for a notification it still shows.
  std::optional<uint32_t> desktopNumber(const std::string& identifier) const;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace KivoHost
