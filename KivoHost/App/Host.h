// The one host object of the process: it performs the core's calls and
// holds the window table and the root of the view-controller tree.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

#include "KivoHost/Platform/Modal.h"
#include "KivoHost/Platform/UserNotifications.h"
#include "KivoHost/Platform/View.h"
#include "KivoHost/Wire/HostCalls.h"

namespace KivoHost {

class HostWindow;
class RootViewController;
class SurfaceWindow;
class ViewController;
struct NetworkMonitorState;

class Host : public HostCalls,
             public UserNotificationCenterDelegate,
             public DocumentPickerDelegate,
             public std::enable_shared_from_this<Host> {
 public:
  // Made on first use, with the root controller and empty tables.
  static std::shared_ptr<Host> shared();
  // Drops the shared host so that the next use makes a new one; for a
  // fresh process state in tests.
  static void resetShared();

  Host();
  ~Host() override;

  std::shared_ptr<RootViewController> root;
  std::shared_ptr<Window> window;  // the main scene's window, once it connected
  std::map<int64_t, std::shared_ptr<HostWindow>> windows;
  std::map<const ViewController*, int64_t> pickers;  // open file pickers and their requests
  std::map<const ViewController*, std::string> exportCopies;  // save pickers' temporary folders
  // The path monitor, its queue, the last path and the watching flag,
  // shared with the monitor's queue (Services/Network.cpp).
  std::shared_ptr<NetworkMonitorState> network;

  // The controller that presents modal UI: the top of the presentation
  // chain of the foreground scene's key window (or of root).
  std::shared_ptr<ViewController> presenter() const;
  // Presents from the presenter, retrying every 0.05 s while it is being
  // presented or dismissed, then once regardless. `refused` runs instead of
  // `then` when the system still refuses, so that a request answers anyway.
  void present(const std::shared_ptr<ViewController>& vc, int tries, std::function<void()> then,
               std::function<void()> refused = nullptr);
  static constexpr int kPresentTries = 20;
  static constexpr double kPresentRetrySeconds = 0.05;

  // Document pickers report here.
  void documentPickerDidPick(DocumentPickerViewController& picker,
                             const std::vector<URL>& urls) override;
  void documentPickerWasCancelled(DocumentPickerViewController& picker) override;
  // The notification centre's delegate.
  void willPresentNotification(const UserNotification& n,
                               std::function<void(unsigned)> completion) override;
  void didReceiveNotificationResponse(const UserNotification& n,
                                      std::function<void()> completion) override;

  std::shared_ptr<HostWindow> find(int64_t id) const;
  std::shared_ptr<SurfaceWindow> surface(int64_t id) const;

  // Every requirement of HostCalls, one per call of the catalogue.
  KIVOHOST_REQUIREMENT_OVERRIDES
};

}  // namespace KivoHost
