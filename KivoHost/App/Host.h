// The one host object of the process: it performs the core's calls and
// holds the window table and the root of the view-controller tree.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

#include "KivoHost/Platform/UserNotifications.h"
#include "KivoHost/Platform/View.h"
#include "KivoHost/Wire/HostCalls.h"

namespace KivoHost {

class HostWindow;
class RootViewController;
class SurfaceWindow;
class ViewController;

class Host : public HostCalls,
             public UserNotificationCenterDelegate,
             public std::enable_shared_from_this<Host> {
 public:
  // Made on first use, with the root controller and empty tables.
  static std::shared_ptr<Host> shared();
  // Drops the shared host so that the next use makes a new one; for a
  // fresh process state in tests.
  static void resetShared();

  Host();

  std::shared_ptr<RootViewController> root;
  std::shared_ptr<Window> window;  // the main scene's window, once it connected
  std::map<int64_t, std::shared_ptr<HostWindow>> windows;
  std::map<const ViewController*, int64_t> pickers;  // open file pickers and their requests
  bool watchingNetwork = false;

  std::shared_ptr<HostWindow> find(int64_t id) const;
  std::shared_ptr<SurfaceWindow> surface(int64_t id) const;

  // Every requirement of HostCalls, one per call of the catalogue.
  KIVOHOST_REQUIREMENT_OVERRIDES
};

}  // namespace KivoHost
