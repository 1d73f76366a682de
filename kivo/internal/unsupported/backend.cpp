/*
 * Answers the platform interfaces on a target that has no native backend, without calling the
 * operating system. Backend is the entry point: its per-area getters hand out one shared Services
 * object, while Init and Run fail at once. Queries return fixed, usually empty values, and
 * commands without a result do nothing. Operations that can fail give one of two errors, by return
 * value or through their done callback, which runs inside the call on the caller's thread. No call
 * changes any state, so the methods may be used in any order.
 */
#include "kivo/internal/unsupported/backend.h"

#ifndef KIVO_TARGET_PLATFORM
#error "KIVO_TARGET_PLATFORM must name the target as os/arch"
#endif

namespace kivo::unsupported {

using platform::ErrUnsupported;

// The message is built by joining adjacent string literals, so the macro has to expand to a quoted
// literal; a bare os/arch would not compile here. With "plan9/arm" the text reads "kivo: plan9/arm
// is not supported yet". This is a different object from platform::ErrUnsupported, which other
// methods below return, and the two are not interchangeable for code that matches on a particular
// error.
const Error errUnsupported = Error::New("kivo: " KIVO_TARGET_PLATFORM " is not supported yet");

// --- App -------------------------------------------------------------------

void App::Activate() {}
Error App::AddRecentDocument(const std::string&) { return errUnsupported; }
void App::AllowForeground() {}
std::string App::Badge() { return {}; }
// Bounce starts nothing and returns 0; CancelBounce ignores its argument, so handing that 0 back
// to it is harmless.
int App::Bounce(bool) { return 0; }
void App::CancelBounce(int) {}
void App::ClearBrowsingData(std::shared_ptr<platform::DataStore>, platform::SiteData,
                            platform::Done done) {
  // The callback is the only way this method can report, so it must run even though nothing was
  // cleared; otherwise a caller waiting for it would wait forever. It runs before the method
  // returns, so a caller must not hold a lock that its callback also takes. An empty callback is
  // skipped.
  if (done) done(errUnsupported);
}
void App::ClearCookies(std::shared_ptr<platform::DataStore>, platform::Done done) {
  // Gives the shared platform error, while ClearBrowsingData gives the one that names the target.
  if (done) done(ErrUnsupported);
}
Error App::ClearRecentDocuments() { return errUnsupported; }
void App::CompileContentRules(const std::string&, const std::string&, const std::string&,
                              std::function<void(std::any, Error)> done) {
  // The std::any is empty, so the receiver has to look at the error first; a std::any_cast by
  // value on it would throw std::bad_any_cast.
  if (done) done(std::any(), ErrUnsupported);
}
void App::DeleteCookie(std::shared_ptr<platform::DataStore>, const platform::CookieKey&,
                       platform::Done done) {
  if (done) done(ErrUnsupported);
}
void App::Hide() {}
bool App::IsActive() { return false; }
bool App::IsHidden() { return false; }
bool App::IsURLSchemeRegistered(const std::string&, const std::string&, const std::string&) {
  return false;
}
void App::ListCookies(std::shared_ptr<platform::DataStore>, const std::string&,
                      std::function<void(std::vector<platform::Cookie>, Error)> done) {
  // The list is empty here too, so the error is what tells this apart from a store without
  // cookies.
  if (done) done({}, ErrUnsupported);
}
Result<std::shared_ptr<platform::DataStore>> App::NewDataStore(const platform::DataStoreOptions&) {
  return errUnsupported;
}
bool App::OpenAtLogin(const std::string&, const std::string&, const std::string&) { return false; }
bool App::OpenedAtLogin() { return false; }
std::optional<platform::PackageInfo> App::Package() { return std::nullopt; }
// The one thing every platform can answer: a language the framework's own
// texts always exist in.
std::vector<std::string> App::PreferredLanguages() { return {"en-US"}; }
platform::Region App::Region() { return platform::Region{"", -1, 0}; }
Error App::RegisterURLScheme(const std::string&, const std::string&, const std::string&) {
  return errUnsupported;
}
// Returning false agrees with SavedLocale: nothing is stored, so nothing can be read back later.
bool App::SaveLocale(const std::string&) { return false; }
std::optional<std::string> App::SavedLocale() { return std::nullopt; }
void App::SetActivationPolicy(const std::string&) {}
void App::SetBadge(const std::string&) {}
void App::SetCookie(std::shared_ptr<platform::DataStore>, const platform::Cookie&,
                    platform::Done done) {
  if (done) done(ErrUnsupported);
}
Error App::SetDockIcon(const platform::Bytes&) { return errUnsupported; }
void App::SetDockMenu(std::shared_ptr<platform::Menu>) {}
Error App::SetJumpList(const platform::JumpList&) { return errUnsupported; }
void App::SetLanguages(const std::vector<std::string>&, bool) {}
Error App::SetOpenAtLogin(bool, const std::string&, const std::string&, const std::string&) {
  return errUnsupported;
}
void App::ShowAboutPanel(const platform::AboutPanelOptions&) {}
void App::Unhide() {}
Error App::UnregisterURLScheme(const std::string&, const std::string&, const std::string&) {
  return errUnsupported;
}
// The token is ignored but fn still runs, synchronously and once. It carries the caller's own
// work, which would be lost if this were an empty body like its neighbours.
void App::WithActivationToken(const std::string&, std::function<void()> fn) {
  if (fn) fn();
}

// --- Dialogs ---------------------------------------------------------------

void Dialogs::ShowMessageBox(std::shared_ptr<platform::Window>,
                             std::shared_ptr<platform::MessageBoxOptions>,
                             std::function<void(platform::MessageBoxResult, Error)> done) {
  // The result is filled in because the callback takes one; the error is what says that no box was
  // shown and no button chosen.
  if (done) done(platform::MessageBoxResult{0, false}, errUnsupported);
}
void Dialogs::ShowOpenDialog(std::shared_ptr<platform::Window>,
                             std::shared_ptr<platform::OpenDialogOptions>,
                             std::function<void(std::vector<std::string>, Error)> done) {
  // As with the message box, the error and not the empty list tells the caller that no dialog
  // opened. ShowSaveDialog does the same with an empty path.
  if (done) done({}, errUnsupported);
}
void Dialogs::ShowSaveDialog(std::shared_ptr<platform::Window>,
                             std::shared_ptr<platform::SaveDialogOptions>,
                             std::function<void(std::string, Error)> done) {
  if (done) done({}, errUnsupported);
}

// --- Clipboard -------------------------------------------------------------

std::vector<std::string> Clipboard::AvailableFormats() { return {}; }
void Clipboard::Clear() {}
void Clipboard::Close() {}
Error Clipboard::Flush() { return errUnsupported; }
std::vector<platform::TransferFormat> Clipboard::Formats() { return {}; }
Result<platform::TransferDataPtr> Clipboard::ReadData(
    const std::vector<platform::TransferFormat>&) {
  return errUnsupported;
}
std::string Clipboard::ReadHTML() { return {}; }
platform::Bytes Clipboard::ReadImage() { return {}; }
// The signature has no room for an error, so this result looks the same as a clipboard without
// text. WriteText likewise drops its text without a report, and a read after a write still gives
// an empty string.
std::string Clipboard::ReadText() { return {}; }
// The callback is dropped and will not be called. The caller gets an error in place of a release
// function, unlike Power::KeepAwake, which has no way to fail.
Result<platform::Release> Clipboard::WatchChanges(std::function<void()>) { return ErrUnsupported; }
Error Clipboard::WriteData(platform::TransferDataPtr, bool, std::function<void()>) {
  return errUnsupported;
}
void Clipboard::WriteHTML(const std::string&) {}
Error Clipboard::WriteImage(const platform::Bytes&) { return errUnsupported; }
void Clipboard::WriteText(const std::string&) {}

// --- Shell -----------------------------------------------------------------

void Shell::Beep() {}
Result<platform::Application> Shell::DefaultApp(const std::string&) { return errUnsupported; }
Result<platform::Bytes> Shell::FileIcon(const std::string&, int) { return errUnsupported; }
Error Shell::OpenApplication(const std::string&) { return errUnsupported; }
Error Shell::OpenExternal(const std::string&) { return errUnsupported; }
Error Shell::OpenPath(const std::string&) { return errUnsupported; }
Error Shell::PreviewItem(const std::string&) { return errUnsupported; }
void Shell::ShowItemInFolder(const std::string&) {}
Error Shell::TrashItem(const std::string&) { return errUnsupported; }
// Returns the shared platform error, whereas TrashItem returns the one naming the target.
Result<std::string> Shell::TrashItemResult(const std::string&) { return ErrUnsupported; }
Result<platform::Bytes> Shell::TypeIcon(const std::string&, int) { return errUnsupported; }

// --- Screen, Theme, Power, Network, NowPlaying, Secrets ---------------------

platform::Point Screen::CursorPoint() { return {}; }
std::vector<platform::Display> Screen::Displays() { return {}; }

platform::FontRendering Theme::FontRendering() { return {}; }
bool Theme::IsDark() { return false; }
platform::Preferences Theme::Preferences() { return {}; }
void Theme::SetSource(const std::string&) {}
std::string Theme::UIFont() { return {}; }

platform::Duration Power::IdleTime() { return platform::Duration::zero(); }
// Callers always run the release function they get, so it must exist.
platform::Release Power::KeepAwake(bool, const std::string&) {
  return [] {};
}
// Also a callable that does nothing, so running it late or more than once has no effect.
platform::Release Power::KeepRunning(const std::string&) {
  return [] {};
}
bool Power::OnBattery() { return false; }
void Power::Watch() {}

platform::NetworkStatus Network::Status() { return {}; }
void Network::Watch() {}

void NowPlaying::Set(std::shared_ptr<platform::NowPlayingInfo>) {}

Error Secrets::DeleteSecret(const std::string&, const std::string&) { return ErrUnsupported; }
Result<platform::Bytes> Secrets::Secret(const std::string&, const std::string&) {
  return ErrUnsupported;
}
Error Secrets::SetSecret(const std::string&, const std::string&, const platform::Bytes&) {
  return ErrUnsupported;
}

// The object is built on the first call, and the language makes that initialisation run once even
// when threads race for it. The reference stays valid until static objects are destroyed at exit;
// the Backend getters copy the pointer and so share ownership.
const std::shared_ptr<Services>& Services::Shared() {
  static const std::shared_ptr<Services> shared = std::make_shared<Services>();
  return shared;
}

// --- Backend ---------------------------------------------------------------

std::shared_ptr<platform::AppController> Backend::App() { return Services::Shared(); }
Result<std::vector<platform::Application>> Backend::Applications() {
  // Built from an empty list as well as the error, where the other failing Results here are built
  // from the error alone.
  return {std::vector<platform::Application>{}, errUnsupported};
}
std::shared_ptr<platform::Clipboard> Backend::Clipboard() { return Services::Shared(); }
std::shared_ptr<platform::Dialogs> Backend::Dialogs() { return Services::Shared(); }
// The handler is not kept, so none of its methods will be called from here.
Error Backend::Init(std::shared_ptr<platform::AppHandler>, const platform::AppOptions&) {
  return errUnsupported;
}
// With no loop of its own every thread may act as the main thread, so work
// posted for it runs on the caller's thread.
bool Backend::IsMainThread() { return true; }
std::string Backend::Name() { return "unsupported"; }
std::shared_ptr<platform::Network> Backend::Network() { return Services::Shared(); }
Result<std::shared_ptr<platform::FileWatch>> Backend::NewFileWatch(
    std::function<void(const platform::FileWatchNotice&)>) {
  return ErrUnsupported;
}
Result<std::shared_ptr<platform::Tray>> Backend::NewTray(const std::string&,
                                                         std::shared_ptr<platform::TrayHandler>) {
  return errUnsupported;
}
Result<std::shared_ptr<platform::Window>> Backend::NewWindow(
    std::shared_ptr<platform::WindowOptions>, std::shared_ptr<platform::WindowHandler>) {
  return errUnsupported;
}
bool Backend::NotificationsSupported() { return false; }
std::shared_ptr<platform::NowPlaying> Backend::NowPlaying() { return Services::Shared(); }
void Backend::PopupMenu(std::shared_ptr<platform::Menu>, std::shared_ptr<platform::Window>,
                        std::shared_ptr<platform::Point>) {}
std::shared_ptr<platform::Power> Backend::Power() { return Services::Shared(); }
void Backend::Quit() {}
// No hotkey is recorded under the given id, which is why UnregisterHotkey can ignore the id it
// gets.
Error Backend::RegisterHotkey(int, const std::string&, const std::string&) {
  return errUnsupported;
}
void Backend::RemoveAllNotifications() {}
void Backend::RemoveNotification(const std::string&) {}
Error Backend::ReplaceFile(const std::string&, const std::string&) { return ErrUnsupported; }
// Returns at once instead of blocking in a loop. Quit, Wake, Signal and Step have empty bodies to
// match, since there is no loop to stop or wake.
Error Backend::Run() { return errUnsupported; }
std::shared_ptr<platform::Screen> Backend::Screen() { return Services::Shared(); }
std::shared_ptr<platform::Secrets> Backend::Secrets() { return Services::Shared(); }
void Backend::SetApplicationMenu(std::shared_ptr<platform::Menu>) {}
std::shared_ptr<platform::Shell> Backend::Shell() { return Services::Shared(); }
// NotificationsSupported already says false, but a caller that does not ask first still gets its
// callback, with the error, before this returns.
void Backend::ShowNotification(std::shared_ptr<platform::Notification>, platform::Done done) {
  if (done) done(errUnsupported);
}
void Backend::Signal() {}
void Backend::Step() {}
std::shared_ptr<platform::Theme> Backend::Theme() { return Services::Shared(); }
void Backend::UnregisterHotkey(int) {}
void Backend::UpdateMenuItem(std::shared_ptr<platform::MenuItem>) {}
void Backend::Wake() {}
bool Backend::WebViewAvailable() { return false; }

}  // namespace kivo::unsupported
