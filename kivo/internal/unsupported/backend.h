// The backend of a platform that has none: every operation does nothing,
// returns its zero value or fails, with errUnsupported or, for the file
// watch, file replacement, cookies, content rules, clipboard watching,
// TrashItemResult and secrets, with the seam's platform::ErrUnsupported.
//
// It is also the set of defaults of a real backend: derive from Backend (and
// from the service classes below) and override only what the platform
// implements. Every operation is virtual and keeps no state, so a subclass
// owes nothing to the base. No operation blocks; every completion runs at
// once, on the calling thread, exactly once.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kivo/base/error.h"
#include "kivo/internal/platform/platform.h"

namespace kivo::unsupported {

// "kivo: <os>/<arch> is not supported yet", the platform fixed at build time.
extern const Error errUnsupported;

// Can be derived from on its own: a subclass overrides one method, keeps the other defaults, and
// is handed out by an overridden Backend::App().
class App : public platform::AppController {
 public:
  void Activate() override;
  Error AddRecentDocument(const std::string& path) override;
  void AllowForeground() override;
  std::string Badge() override;
  // Yields request 0. CancelBounce has nothing to look up, so it must accept an id that was never
  // handed out.
  int Bounce(bool critical) override;
  void CancelBounce(int request) override;
  // Completes with errUnsupported, whereas the cookie operations below complete with
  // platform::ErrUnsupported. Callers that tell the two errors apart depend on this split.
  void ClearBrowsingData(std::shared_ptr<platform::DataStore> store, platform::SiteData kinds,
                         platform::Done done) override;
  void ClearCookies(std::shared_ptr<platform::DataStore> store, platform::Done done) override;
  Error ClearRecentDocuments() override;
  // done receives an empty std::any beside platform::ErrUnsupported. Check the error first: a
  // std::any_cast to a value type throws on an empty any.
  void CompileContentRules(const std::string& id, const std::string& rules,
                           const std::string& cacheDir,
                           std::function<void(std::any, Error)> done) override;
  void DeleteCookie(std::shared_ptr<platform::DataStore> store, const platform::CookieKey& key,
                    platform::Done done) override;
  void Hide() override;
  bool IsActive() override;
  bool IsHidden() override;
  bool IsURLSchemeRegistered(const std::string& scheme, const std::string& name,
                             const std::string& path) override;
  // The list is empty and the error is platform::ErrUnsupported, so an empty list alone does not
  // mean that the store holds no cookies.
  void ListCookies(std::shared_ptr<platform::DataStore> store, const std::string& url,
                   std::function<void(std::vector<platform::Cookie>, Error)> done) override;
  // The value beside errUnsupported is a null store. The cookie and browsing data operations of
  // this class must therefore cope with a null store argument.
  Result<std::shared_ptr<platform::DataStore>> NewDataStore(
      const platform::DataStoreOptions& options) override;
  bool OpenAtLogin(const std::string& id, const std::string& name,
                   const std::string& path) override;
  bool OpenedAtLogin() override;
  std::optional<platform::PackageInfo> Package() override;
  // Not a zero value: the answer is the single tag "en-US", so a caller that picks the first entry
  // has one.
  std::vector<std::string> PreferredLanguages() override;
  // The answer is {"", -1, 0}. FirstWeekday is -1 rather than 0, so code that indexes with it has
  // to check the sign first.
  platform::Region Region() override;
  Error RegisterURLScheme(const std::string& scheme, const std::string& name,
                          const std::string& path) override;
  // Returns false because nothing is stored, which agrees with SavedLocale giving std::nullopt
  // afterwards.
  bool SaveLocale(const std::string& tag) override;
  std::optional<std::string> SavedLocale() override;
  void SetActivationPolicy(const std::string& policy) override;
  void SetBadge(const std::string& text) override;
  void SetCookie(std::shared_ptr<platform::DataStore> store, const platform::Cookie& cookie,
                 platform::Done done) override;
  Error SetDockIcon(const platform::Bytes& png) override;
  void SetDockMenu(std::shared_ptr<platform::Menu> menu) override;
  Error SetJumpList(const platform::JumpList& list) override;
  void SetLanguages(const std::vector<std::string>& tags, bool persist) override;
  Error SetOpenAtLogin(bool on, const std::string& id, const std::string& name,
                       const std::string& path) override;
  void ShowAboutPanel(const platform::AboutPanelOptions& options) override;
  void Unhide() override;
  Error UnregisterURLScheme(const std::string& scheme, const std::string& name,
                            const std::string& path) override;
  // fn must run even though the token is of no use here. It carries the caller's own work, which
  // would be lost if this were a plain no-op; it runs once, before the call returns.
  void WithActivationToken(const std::string& token, std::function<void()> fn) override;
};

class Dialogs : public platform::Dialogs {
 public:
  // The result is {0, false} whatever the options say: with DefaultID 1 and CheckboxChecked true
  // it is still 0 and false. Since that looks like an ordinary answer, the error has to be checked
  // first.
  void ShowMessageBox(std::shared_ptr<platform::Window> window,
                      std::shared_ptr<platform::MessageBoxOptions> options,
                      std::function<void(platform::MessageBoxResult, Error)> done) override;
  void ShowOpenDialog(std::shared_ptr<platform::Window> window,
                      std::shared_ptr<platform::OpenDialogOptions> options,
                      std::function<void(std::vector<std::string>, Error)> done) override;
  void ShowSaveDialog(std::shared_ptr<platform::Window> window,
                      std::shared_ptr<platform::SaveDialogOptions> options,
                      std::function<void(std::string, Error)> done) override;
};

// The text and HTML writers return nothing, so their data is dropped without a report and a later
// read is still empty. Operations that can return an error do report one.
class Clipboard : public platform::Clipboard {
 public:
  std::vector<std::string> AvailableFormats() override;
  void Clear() override;
  void Close() override;
  Error Flush() override;
  std::vector<platform::TransferFormat> Formats() override;
  Result<platform::TransferDataPtr> ReadData(
      const std::vector<platform::TransferFormat>& formats) override;
  std::string ReadHTML() override;
  platform::Bytes ReadImage() override;
  std::string ReadText() override;
  // On failure the release beside platform::ErrUnsupported is empty and must not be called, unlike
  // the releases of Power, which are callable.
  Result<platform::Release> WatchChanges(std::function<void()> changed) override;
  Error WriteData(platform::TransferDataPtr data, bool persist,
                  std::function<void()> lost) override;
  void WriteHTML(const std::string& html) override;
  Error WriteImage(const platform::Bytes& png) override;
  void WriteText(const std::string& text) override;
};

class Shell : public platform::Shell {
 public:
  void Beep() override;
  Result<platform::Application> DefaultApp(const std::string& kind) override;
  Result<platform::Bytes> FileIcon(const std::string& path, int size) override;
  Error OpenApplication(const std::string& name) override;
  Error OpenExternal(const std::string& url) override;
  Error OpenPath(const std::string& path) override;
  Error PreviewItem(const std::string& path) override;
  void ShowItemInFolder(const std::string& path) override;
  Error TrashItem(const std::string& path) override;
  // Fails with platform::ErrUnsupported and an empty string, while TrashItem above fails with
  // errUnsupported. An override of one does not change the other.
  Result<std::string> TrashItemResult(const std::string& path) override;
  Result<platform::Bytes> TypeIcon(const std::string& type, int size) override;
};

class Screen : public platform::Screen {
 public:
  platform::Point CursorPoint() override;
  // The list is empty, so a caller must not take the first display without checking.
  std::vector<platform::Display> Displays() override;
};

class Theme : public platform::Theme {
 public:
  platform::FontRendering FontRendering() override;
  bool IsDark() override;
  platform::Preferences Preferences() override;
  // The source is ignored: after SetSource("dark"), IsDark still answers false.
  void SetSource(const std::string& source) override;
  std::string UIFont() override;
};

class Power : public platform::Power {
 public:
  platform::Duration IdleTime() override;
  // No error can be returned here, so callers may call the release without testing it. It must be
  // callable, and calling it twice must do no harm; an override has to keep both rules.
  platform::Release KeepAwake(bool display, const std::string& reason) override;
  platform::Release KeepRunning(const std::string& reason) override;
  bool OnBattery() override;
  void Watch() override;
};

class Network : public platform::Network {
 public:
  platform::NetworkStatus Status() override;
  void Watch() override;
};

class NowPlaying : public platform::NowPlaying {
 public:
  // A null info is accepted as well as a filled one.
  void Set(std::shared_ptr<platform::NowPlayingInfo> info) override;
};

class Secrets : public platform::Secrets {
 public:
  Error DeleteSecret(const std::string& service, const std::string& account) override;
  // Returns empty bytes with platform::ErrUnsupported; only the error tells this apart from a
  // stored value of length zero.
  Result<platform::Bytes> Secret(const std::string& service, const std::string& account) override;
  Error SetSecret(const std::string& service, const std::string& account,
                  const platform::Bytes& value) override;
};

// The one zero service record: every service of the unsupported backend is
// this object seen through one of its interfaces.
class Services final : public App,
                       public Dialogs,
                       public Clipboard,
                       public Shell,
                       public Screen,
                       public Theme,
                       public Power,
                       public Network,
                       public NowPlaying,
                       public Secrets {
 public:
  // Hands out a reference to one shared pointer, so the accessors of separate Backend instances
  // lead to the same object. That works only while the services keep no state. Use it through an
  // interface: Watch, for example, is inherited from both Power and Network and is ambiguous on
  // Services itself.
  static const std::shared_ptr<Services>& Shared();
};

// Overriding an accessor such as App() replaces that whole service, so the replacement should
// derive from the matching class above to keep the remaining defaults. Inside this class and its
// subclasses the accessor names hide those classes, which then need the unsupported:: prefix.
class Backend : public platform::Backend {
 public:
  std::shared_ptr<platform::AppController> App() override;
  Result<std::vector<platform::Application>> Applications() override;
  std::shared_ptr<platform::Clipboard> Clipboard() override;
  std::shared_ptr<platform::Dialogs> Dialogs() override;
  // Fails with errUnsupported without calling the handler, which may be null.
  Error Init(std::shared_ptr<platform::AppHandler> handler,
             const platform::AppOptions& options) override;
  // Answers true on whatever thread asks, before and after a failed Init. Run never starts a loop
  // here, so no other thread exists to which work could be handed.
  bool IsMainThread() override;
  std::string Name() override;
  std::shared_ptr<platform::Network> Network() override;
  // Gives a null watch with platform::ErrUnsupported, whereas NewTray and NewWindow give null with
  // errUnsupported.
  Result<std::shared_ptr<platform::FileWatch>> NewFileWatch(
      std::function<void(const platform::FileWatchNotice&)> notify) override;
  Result<std::shared_ptr<platform::Tray>> NewTray(
      const std::string& title, std::shared_ptr<platform::TrayHandler> handler) override;
  Result<std::shared_ptr<platform::Window>> NewWindow(
      std::shared_ptr<platform::WindowOptions> options,
      std::shared_ptr<platform::WindowHandler> handler) override;
  bool NotificationsSupported() override;
  std::shared_ptr<platform::NowPlaying> NowPlaying() override;
  void PopupMenu(std::shared_ptr<platform::Menu> menu, std::shared_ptr<platform::Window> window,
                 std::shared_ptr<platform::Point> at) override;
  std::shared_ptr<platform::Power> Power() override;
  void Quit() override;
  Error RegisterHotkey(int id, const std::string& accelerator, const std::string& name) override;
  void RemoveAllNotifications() override;
  void RemoveNotification(const std::string& id) override;
  Error ReplaceFile(const std::string& target, const std::string& source) override;
  // Returns errUnsupported at once instead of blocking, and the application handler gets no
  // callback.
  Error Run() override;
  std::shared_ptr<platform::Screen> Screen() override;
  std::shared_ptr<platform::Secrets> Secrets() override;
  void SetApplicationMenu(std::shared_ptr<platform::Menu> menu) override;
  std::shared_ptr<platform::Shell> Shell() override;
  // Completes with errUnsupported before returning, although NotificationsSupported already
  // answers false; a caller that skips that question still gets its completion.
  void ShowNotification(std::shared_ptr<platform::Notification> notification,
                        platform::Done done) override;
  void Signal() override;
  // Must return immediately. Wake does nothing, so a Step that waited would hang its caller.
  void Step() override;
  std::shared_ptr<platform::Theme> Theme() override;
  void UnregisterHotkey(int id) override;
  void UpdateMenuItem(std::shared_ptr<platform::MenuItem> item) override;
  void Wake() override;
  bool WebViewAvailable() override;
};

}  // namespace kivo::unsupported
