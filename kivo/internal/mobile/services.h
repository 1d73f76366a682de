// The platform services of the mobile backend: each is a small record that
// holds the backend and turns the core's requests into host calls.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/wire/nested.h"
#include "kivo/internal/platform/requestcontext.h"

namespace kivo::mobile {

// "kivo: the app runs outside its host": a request made without a host
// connection, which nobody could ever answer.
extern const Error errNoHost;
// "kivo: no app opens " and the URL follow this prefix.
extern const Error errNoApp;
// "kivo: ios does not support this": clipboard data with neither text nor
// an image.
extern const Error errClipboardData;

// What the services need of a mobile window (the window code implements
// it): its number, its safe-area insets and its bar buttons.
class serviceWindow {
 public:
  virtual ~serviceWindow() = default;
  virtual int64_t windowID() const = 0;
  virtual platform::Insets safeInsets() const = 0;
  virtual void setBarItems(std::vector<platform::BarItem> items) = 0;
};

// The mobile window behind a platform window or an event target; null for
// anything else.
serviceWindow* asServiceWindow(const std::shared_ptr<platform::Window>& w);
serviceWindow* asServiceWindow(const std::shared_ptr<eventTarget>& t);

// Called by ~Backend: cancellations that come later find no backend.
void detachCancels(Backend& b);

// The pop-up menu encoding of a platform menu; refused, as the encoder
// refuses it, when the menu contains itself or is nested too deep.
Result<wire::MenuDesc> menuDesc(const platform::Menu& menu);

// The file name a save dialog offers for a default path: its last element,
// "Untitled" when that is empty or names no file ("." or "..").
std::string saveName(const std::string& defaultPath);

// Standard Base64 with padding.
std::string base64(const platform::Bytes& b);

class appController final : public unsupported::App {
 public:
  explicit appController(Backend* b) : b(b) {}
  bool IsActive() override;
  std::vector<std::string> PreferredLanguages() override;
  platform::Region Region() override;
  std::optional<platform::PackageInfo> Package() override;
  Error RegisterURLScheme(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
  bool IsURLSchemeRegistered(const std::string&, const std::string&, const std::string&) override {
    return true;
  }
  Backend* const b;
};

class dialogs final : public unsupported::Dialogs {
 public:
  explicit dialogs(Backend* b) : b(b) {}
  void ShowMessageBox(std::shared_ptr<platform::Window> window,
                      std::shared_ptr<platform::MessageBoxOptions> options,
                      std::function<void(platform::MessageBoxResult, Error)> done) override;
  void ShowOpenDialog(std::shared_ptr<platform::Window> window,
                      std::shared_ptr<platform::OpenDialogOptions> options,
                      std::function<void(std::vector<std::string>, Error)> done) override;
  void ShowSaveDialog(std::shared_ptr<platform::Window> window,
                      std::shared_ptr<platform::SaveDialogOptions> options,
                      std::function<void(std::string, Error)> done) override;
  Backend* const b;
};

class clipboard final : public unsupported::Clipboard {
 public:
  explicit clipboard(Backend* b) : b(b) {}
  std::vector<std::string> AvailableFormats() override;
  void Clear() override;
  Error Flush() override { return {}; }
  std::vector<platform::TransferFormat> Formats() override;
  Result<platform::TransferDataPtr> ReadData(
      const std::vector<platform::TransferFormat>& formats) override;
  platform::Bytes ReadImage() override;
  std::string ReadText() override;
  Error WriteData(platform::TransferDataPtr data, bool persist,
                  std::function<void()> lost) override;
  Error WriteImage(const platform::Bytes& png) override;
  void WriteText(const std::string& text) override;
  Backend* const b;
};

class shell final : public unsupported::Shell {
 public:
  explicit shell(Backend* b) : b(b) {}
  void Beep() override;
  Result<platform::Application> DefaultApp(const std::string&) override {
    return platform::ErrUnsupported;
  }
  Error OpenExternal(const std::string& url) override;
  Error OpenPath(const std::string& path) override;
  Error PreviewItem(const std::string&) override { return platform::ErrUnsupported; }
  void ShowItemInFolder(const std::string& path) override;
  Backend* const b;
};

class screen final : public unsupported::Screen {
 public:
  explicit screen(Backend* b) : b(b) {}
  std::vector<platform::Display> Displays() override;
  Backend* const b;
};

class theme final : public unsupported::Theme {
 public:
  explicit theme(Backend* b) : b(b) {}
  bool IsDark() override { return b->dark; }
  platform::Preferences Preferences() override;
  void SetSource(const std::string& source) override;
  Backend* const b;
};

class power final : public unsupported::Power {
 public:
  explicit power(Backend* b) : b(b) {}
  platform::Release KeepAwake(bool display, const std::string& reason) override;
  platform::Release KeepRunning(const std::string&) override {
    return [] {};
  }
  bool OnBattery() override;
  Backend* const b;
};

class network final : public unsupported::Network {
 public:
  explicit network(Backend* b) : b(b) {}
  platform::NetworkStatus Status() override;
  void Watch() override;
  void Unwatch() override;
  Backend* const b;
};

class secrets final : public unsupported::Secrets {
 public:
  explicit secrets(Backend* b) : b(b) {}
  Error DeleteSecret(const std::string& service, const std::string& account) override;
  Result<platform::Bytes> Secret(const std::string& service, const std::string& account) override;
  Error SetSecret(const std::string& service, const std::string& account,
                  const platform::Bytes& value) override;
  Backend* const b;
};

}  // namespace kivo::mobile
