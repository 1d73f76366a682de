// A phone-like test backend for the module tests: the test backend's loop
// plus the device operations and the shell, theme and clipboard services,
// each recording what the core asked for.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "kivo/app/test_backend.h"
#include "kivo/transfer/transfer.h"

namespace kivo::apptest {

// All services write to one log, so a test can check the order of calls across them. Calls that
// change nothing a test could read elsewhere are logged; the clipboard text is checked through the
// text field instead.
class ModulesBackend : public TestBackend, public platform::DeviceBackend {
 public:
  class shell : public unsupported::Shell {
   public:
    explicit shell(ModulesBackend* b) : b(b) {}
    Error OpenExternal(const std::string& url) override {
      b->record("open " + url + (b->IsMainThread() ? " on main" : " off main"));
      // The "bad:" prefix lets a test choose the failure: "bad:x" returns "kivo: no app opens
      // bad:x", other URLs succeed.
      return url.starts_with("bad:") ? Error::New("kivo: no app opens " + url) : Error();
    }
    ModulesBackend* b;
  };
  class theme : public unsupported::Theme {
   public:
    explicit theme(ModulesBackend* b) : b(b) {}
    platform::Preferences Preferences() override {
      // Logged so that a test can tell a fresh query from an answer out of the cache.
      b->record("preferences");
      return b->prefs;
    }
    ModulesBackend* b;
  };
  class clipboard : public unsupported::Clipboard {
   public:
    explicit clipboard(ModulesBackend* b) : b(b) {}
    Error Flush() override {
      b->record("flush");
      return {};
    }
    std::string ReadText() override { return b->text; }
    void WriteText(const std::string& t) override { b->text = t; }
    Error WriteData(platform::TransferDataPtr data, bool, std::function<void()>) override {
      // As the phone does: the text is read at once, running its provider.
      auto r = data->Read(transfer::TextPlain);
      // A failed provider passes its error back through WriteData and leaves the earlier text in
      // place.
      if (!r.ok()) return r.error();
      b->text.assign(r->begin(), r->end());
      return {};
    }
    ModulesBackend* b;
  };

  class network : public unsupported::Network {
   public:
    explicit network(ModulesBackend* b) : b(b) {}
    void Watch() override {
      // The thread is named only when it is the wrong one, so a correct run logs plain "watch".
      b->record(std::string("watch") + (b->IsMainThread() ? "" : " off main"));
    }
    void Unwatch() override {
      b->record(std::string("unwatch") + (b->IsMainThread() ? "" : " off main"));
    }
    ModulesBackend* b;
  };

  // A new service object for each call loses nothing, as its only field is the pointer back here.
  // That pointer owns nothing, so the backend must outlive the services.
  std::shared_ptr<platform::Network> Network() override { return std::make_shared<network>(this); }
  std::shared_ptr<platform::Shell> Shell() override { return std::make_shared<shell>(this); }
  std::shared_ptr<platform::Theme> Theme() override { return std::make_shared<theme>(this); }
  std::shared_ptr<platform::Clipboard> Clipboard() override {
    return std::make_shared<clipboard>(this);
  }

  platform::BatteryStatus Battery() override { return {}; }
  void Haptic(const std::string&) override {}
  void SaveFile(const std::string&, const std::string&,
                std::function<void(std::string, Error)>) override {}
  void SetBarItems(std::shared_ptr<platform::Window>,
                   const std::vector<platform::BarItem>&) override {}
  void SetOrientations(uint32_t mask) override { record("orientations " + std::to_string(mask)); }
  void SetSystemBars(const std::string& style, bool hidden) override {
    record("bars '" + style + "' " + (hidden ? "hidden" : "shown"));
  }
  void Share(const platform::ShareRequest&, platform::Done) override {}

  // Locked because the main loop writes the log while a test reads it from another thread.
  void record(const std::string& s) {
    std::lock_guard<std::mutex> lock(mu);
    log.push_back(s);
  }
  // Empties the log as it returns it, so each check sees only what was recorded since the one
  // before.
  std::vector<std::string> taken() {
    std::lock_guard<std::mutex> lock(mu);
    std::vector<std::string> out;
    out.swap(log);
    return out;
  }

  platform::Preferences prefs;
  std::string text;  // the clipboard, main thread only

 private:
  std::mutex mu;
  std::vector<std::string> log;
};

// The factory hands the core the same backend that the test gets back, so the test can read its
// log. Call it before registering listeners or queuing work, because it resets the application
// first.
inline std::shared_ptr<ModulesBackend> FreshPhoneApp() {
  ResetAppForTesting();
  setStopGrace(std::chrono::nanoseconds::zero());
  auto b = std::make_shared<ModulesBackend>();
  SetBackendFactory([b] { return b; });
  return b;
}

}  // namespace kivo::apptest
