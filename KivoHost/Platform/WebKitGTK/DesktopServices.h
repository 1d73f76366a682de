// The pasteboard over GTK's clipboard and the network path monitor over
// GIO's network monitor. The desktop's other services are in SecretService,
// DesktopNotifications and DesktopDevice.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "KivoHost/Platform/Pasteboard.h"
#include "KivoHost/Platform/PathMonitor.h"

typedef struct _GtkClipboard GtkClipboard;
typedef struct _GNetworkMonitor GNetworkMonitor;

namespace KivoHost {

// The desktop's clipboard. Reading never waits on another program (a call
// handler must not block): the pasteboard keeps a copy of the clipboard's
// text and picture, fetched without blocking whenever another program takes
// the clipboard over. What this process puts there is offered as text and
// as a PNG; other types are kept for this process only. Made and written on
// the main thread; read from any.
class GtkPasteboard : public Pasteboard {
 public:
  explicit GtkPasteboard(GtkClipboard* clipboard = nullptr);  // null: the CLIPBOARD selection
  ~GtkPasteboard() override;
  std::vector<Item> items() const override;
  void setItems(std::vector<Item> items) override;

  struct State;

 private:
  static void offer(const std::shared_ptr<State>& state);
  std::shared_ptr<State> state_;
};

// The path from GIO's network monitor (the default one, or one given):
// full connectivity is a satisfied path, a captive portal one that needs a
// connection, anything less unsatisfied; a metered network is expensive.
// Reports on the start queue once at start and at every change the monitor
// signals, until cancelled.
class GioPathMonitor : public PathMonitor {
 public:
  explicit GioPathMonitor(GNetworkMonitor* monitor = nullptr);
  ~GioPathMonitor() override;
  void start(std::shared_ptr<DispatchQueue> queue) override;
  void cancel() override;

  struct State;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace KivoHost
