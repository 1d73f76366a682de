/*
 * Keeps the state of the module objects and carries it between the application and the platform.
 * Settings go outwards: they are stored under the module's mutex, copied, and handed to the device
 * or backend once the lock is released. Platform reports come inwards, updating the stored state
 * and then calling listeners, again without the lock, so a callback may call back into its module.
 */
#include "kivo/modules.h"

#include "kivo/app.h"
#include "kivo/backend.h"

namespace kivo {

SystemBarsModule SystemBars;
ScreenModule Screen;
ThemeModule Theme;
GlobalShortcutModule GlobalShortcut;
NetworkModule Network;
PowerModule Power;
ProtocolModule Protocol;

void SystemBarsModule::SetHidden(bool h) {
  // Storing and applying both wait for the callback, so hidden keeps its old value until then.
  App.WhenReady([this, h] {
    {
      std::lock_guard<std::mutex> lock(mu);
      hidden = h;
    }
    apply();
  });
}

void SystemBarsModule::apply() {
  BarStyle s;
  bool h;
  {
    std::lock_guard<std::mutex> lock(mu);
    s = style;
    h = hidden;
  }
  // Without a device nothing is sent, but the stored style and flag remain for a later apply.
  if (auto [dev, ok] = device(); ok) dev->SetSystemBars(s, h);
}

void SystemBarsModule::reset() {
  std::lock_guard<std::mutex> lock(mu);
  style.clear();
  hidden = false;
}

void ThemeModule::apply() {
  ThemeSource s;
  {
    std::lock_guard<std::mutex> lock(mu);
    s = source;
  }
  // An empty source means none was chosen, and the backend's setting is left alone.
  if (!s.empty()) backend()->Theme()->SetSource(s);
}

void ThemeModule::changed() {
  {
    std::lock_guard<std::mutex> lock(mu);
    // Invalidated before the listeners fire, so one that reads the theme doesn't get the value
    // cached before the change.
    cacheValid = false;
  }
  fire(onChange);
}

void ThemeModule::reset() {
  {
    std::lock_guard<std::mutex> lock(mu);
    source.clear();
    cacheValid = false;
  }
  onChange.clear();
}

NetworkStatus NetworkModule::Status() {
  std::lock_guard<std::mutex> lock(mu);
  return NetworkStatus{online, metered};
}

void NetworkModule::changed(bool on, bool met) {
  {
    std::lock_guard<std::mutex> lock(mu);
    // Test and store share one lock, so a repeated pair is dropped: after (true, false), a second
    // (true, false) is silent and (true, true) fires.
    if (online == on && metered == met) return;
    online = on;
    metered = met;
  }
  NetworkStatus status{on, met};
  fire1(onChange, status);
}

void NetworkModule::reset() {
  {
    std::lock_guard<std::mutex> lock(mu);
    online = false;
    metered = false;
  }
  onChange.clear();
}

void PowerModule::event(const std::string& name) {
  if (name == "suspend") {
    fire(onSuspend);
  } else if (name == "resume") {
    fire(onResume);
  } else if (name == "lock-screen") {
    fire(onLockScreen);
  } else if (name == "unlock-screen") {
    fire(onUnlockScreen);
  }
}

void PowerModule::reset() {
  onSuspend.clear();
  onResume.clear();
  onLockScreen.clear();
  onUnlockScreen.clear();
}

void GlobalShortcutModule::pressed(int id) {
  std::function<void()> fn;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = pressedFns.find(id);
    if (it == pressedFns.end()) return;
    // Copied so that the callback can run unlocked and may even remove its own entry.
    fn = it->second;
  }
  if (fn) fn();
}

void GlobalShortcutModule::bound(int id, const std::string& accelerator) {
  std::function<void(const std::string&)> fn;
  {
    std::lock_guard<std::mutex> lock(mu);
    auto it = boundFns.find(id);
    if (it == boundFns.end()) return;
    auto known = accelerators.find(id);
    bool same = known != accelerators.end() && known->second == accelerator;
    // Recorded before the duplicate check returns. Reports of Ctrl+K, Ctrl+K, Ctrl+J for one id
    // therefore call the function twice, not three times.
    accelerators[id] = accelerator;
    if (same) return;
    fn = it->second;
  }
  if (fn) fn(accelerator);
}

void GlobalShortcutModule::reset() {
  std::lock_guard<std::mutex> lock(mu);
  pressedFns.clear();
  boundFns.clear();
  accelerators.clear();
}

}  // namespace kivo
