// The adapter that makes a web view inside a content window look like a
// platform window to the rest of the core.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "kivo/internal/platform/platform.h"

namespace kivo {

// Window operations reach the host's platform window; page operations reach
// the web view. A web view has no surface, no title and no title-bar insets.
class webViewNative final : public platform::Window {
 public:
  // Both pointers are dereferenced by the forwarders without a test, so neither may be null. The
  // adapter shares ownership of the host's platform window and of the web view, and both outlive
  // it.
  webViewNative(std::shared_ptr<platform::Window> window, std::shared_ptr<platform::WebView> web)
      : Window(std::move(window)), web(std::move(web)) {}

  // The member hides the base type's short name inside this class, so the base is spelled
  // platform::Window throughout. Being const, the two targets stay the same for the adapter's
  // whole life.
  const std::shared_ptr<platform::Window> Window;
  const std::shared_ptr<platform::WebView> web;
  // This and the four fields below are plain storage: no method of the adapter reads or changes
  // them. Bounds and IsVisible in particular answer from the host's window, not from frame or
  // shown.
  platform::RectF frame;
  // A factor of 1 leaves sizes unchanged, so an adapter that has not been given a scale yet acts
  // as unscaled.
  double scaleX = 1, scaleY = 1;
  bool shown = false;
  bool misplaced = false;

  // --- the page
  void CallAsyncFunction(const std::string& s,
                         std::function<void(std::string, Error)> done) override {
    // The callback is moved on, so the web view alone decides when it runs and the adapter keeps
    // no copy.
    web->CallAsyncFunction(s, std::move(done));
  }
  bool CanGoBack() override { return web->CanGoBack(); }
  bool CanGoForward() override { return web->CanGoForward(); }
  void CapturePage(std::function<void(platform::Bytes, Error)> done) override {
    web->CapturePage(std::move(done));
  }
  platform::CaptureState CaptureState(platform::CaptureKind k) override {
    return web->CaptureState(k);
  }
  void CloseDevTools() override { web->CloseDevTools(); }
  std::vector<std::string> DroppedFiles() override { return web->DroppedFiles(); }
  void Eval(const std::string& s) override { web->Eval(s); }
  int GPUProcessID() override { return web->GPUProcessID(); }
  void GoBack() override { web->GoBack(); }
  void GoForward() override { web->GoForward(); }
  bool IsAudible() override { return web->IsAudible(); }
  bool IsAudioMuted() override { return web->IsAudioMuted(); }
  bool IsDevToolsOpened() override { return web->IsDevToolsOpened(); }
  bool IsLoading() override { return web->IsLoading(); }
  void LoadFile(const std::string& p, const std::string& d) override { web->LoadFile(p, d); }
  void LoadHTML(const std::string& h, const std::string& b) override { web->LoadHTML(h, b); }
  void LoadURL(const std::string& u) override { web->LoadURL(u); }
  void OpenDevTools() override { web->OpenDevTools(); }
  void PictureInPictureActive(std::function<void(bool)> done) override {
    web->PictureInPictureActive(std::move(done));
  }
  void Print() override { web->Print(); }
  void PrintToPDF(const platform::PDFOptions& o,
                  std::function<void(platform::Bytes, Error)> done) override {
    web->PrintToPDF(o, std::move(done));
  }
  int ProcessID() override { return web->ProcessID(); }
  void Reload(bool hard) override { web->Reload(hard); }
  bool RestoreSessionState(const platform::Bytes& b) override {
    return web->RestoreSessionState(b);
  }
  platform::Bytes SessionState() override { return web->SessionState(); }
  void SetAudioMuted(bool m) override { web->SetAudioMuted(m); }
  void SetCaptureState(platform::CaptureKind k, platform::CaptureState s) override {
    web->SetCaptureState(k, s);
  }
  void SetContentRules(const std::vector<std::any>& r) override { web->SetContentRules(r); }
  void SetUserAgent(const std::string& ua) override { web->SetUserAgent(ua); }
  void SetUserScripts(const std::vector<platform::UserScript>& s) override {
    web->SetUserScripts(s);
  }
  void SetZoom(double z) override { web->SetZoom(z); }
  void StopLoading() override { web->StopLoading(); }
  void TogglePictureInPicture() override { web->TogglePictureInPicture(); }
  std::string URL() override { return web->URL(); }
  std::string UserAgent() override { return web->UserAgent(); }
  // This is the web view's own handle, while Handle below gives the host window's. Code that needs
  // a native object must pick the right one of the two.
  uintptr_t WebViewHandle() override { return web->WebViewHandle(); }
  double Zoom() override { return web->Zoom(); }

  // --- the view itself
  void Close() override { web->Close(); }
  // Focus goes to the web view, but Blur and IsFocused go to the host's window. IsFocused
  // therefore tells whether the window has focus, not whether this view has it within the window.
  void Focus() override { web->Focus(); }
  // Colours the view alone. When windowState::applyColors runs for a web view it lands here, so
  // the host's background stays as it was.
  void SetBackgroundColor(const platform::Color& c) override { web->SetBackgroundColor(c); }
  // The title is dropped rather than passed to the host, so a page cannot rename the window that
  // contains it. Title answers with an empty string to match.
  void SetTitle(const std::string&) override {}
  std::string Title() override { return {}; }
  // Callers must be ready for null here, unlike the pointers the adapter was built with.
  std::shared_ptr<platform::Surface> Surface() override { return nullptr; }
  // The value-initialised result stands for no insets on any side.
  platform::TitleBar TitleBar() override { return {}; }

  // --- the host's window
  void Blur() override { Window->Blur(); }
  // These are the host window's bounds. Reading and writing go to the same target, so
  // Window::SetSize, which reads Bounds and then calls SetBounds, stays consistent but resizes the
  // whole window, not the view.
  platform::Rect Bounds() override { return Window->Bounds(); }
  void Center() override { Window->Center(); }
  platform::Rect ContentBounds() override { return Window->ContentBounds(); }
  double CornerRadius() override { return Window->CornerRadius(); }
  void FlashFrame(bool on) override { Window->FlashFrame(on); }
  uintptr_t Handle() override { return Window->Handle(); }
  bool HasShadow() override { return Window->HasShadow(); }
  // Hides the whole host window together with everything else in it. Show, Minimize and the other
  // state changes in this group have the same reach.
  void Hide() override { Window->Hide(); }
  bool IgnoresMouseEvents() override { return Window->IgnoresMouseEvents(); }
  bool IsAlwaysOnTop() override { return Window->IsAlwaysOnTop(); }
  bool IsClosable() override { return Window->IsClosable(); }
  bool IsFocused() override { return Window->IsFocused(); }
  bool IsFullScreen() override { return Window->IsFullScreen(); }
  bool IsMaximizable() override { return Window->IsMaximizable(); }
  bool IsMaximized() override { return Window->IsMaximized(); }
  bool IsMinimizable() override { return Window->IsMinimizable(); }
  bool IsMinimized() override { return Window->IsMinimized(); }
  bool IsMovable() override { return Window->IsMovable(); }
  bool IsResizable() override { return Window->IsResizable(); }
  // windowState::show compares this before showing to decide whether to fire onShow. With a host
  // already on screen the answer is true, so showing a state backed by this adapter fires nothing.
  bool IsVisible() override { return Window->IsVisible(); }
  void Maximize() override { Window->Maximize(); }
  void Minimize() override { Window->Minimize(); }
  double Opacity() override { return Window->Opacity(); }
  void PlaceFlyout(const platform::Flyout& f, const platform::Size& s) override {
    Window->PlaceFlyout(f, s);
  }
  void Restore() override { Window->Restore(); }
  void SetActiveAppearance(bool on) override { Window->SetActiveAppearance(on); }
  void SetAlwaysOnTop(bool on) override { Window->SetAlwaysOnTop(on); }
  void SetAutoHideMenu(bool on) override { Window->SetAutoHideMenu(on); }
  void SetBounds(const platform::Rect& b) override { Window->SetBounds(b); }
  void SetClosable(bool on) override { Window->SetClosable(on); }
  void SetContentBounds(const platform::Rect& b) override { Window->SetContentBounds(b); }
  void SetContentProtection(bool on) override { Window->SetContentProtection(on); }
  void SetDocumentEdited(bool on) override { Window->SetDocumentEdited(on); }
  void SetFullScreen(bool on) override { Window->SetFullScreen(on); }
  void SetHasShadow(bool on) override { Window->SetHasShadow(on); }
  // The host's error is handed back unchanged, so Window::SetIcon reports it to the caller.
  Error SetIcon(const platform::Bytes& png) override { return Window->SetIcon(png); }
  void SetIgnoreMouseEvents(bool on) override { Window->SetIgnoreMouseEvents(on); }
  void SetMaximizable(bool on) override { Window->SetMaximizable(on); }
  void SetMaximumSize(const platform::Size& s) override { Window->SetMaximumSize(s); }
  void SetMenu(std::shared_ptr<platform::Menu> m) override { Window->SetMenu(std::move(m)); }
  void SetMinimizable(bool on) override { Window->SetMinimizable(on); }
  void SetMinimumSize(const platform::Size& s) override { Window->SetMinimumSize(s); }
  void SetMovable(bool on) override { Window->SetMovable(on); }
  void SetOpacity(double o) override { Window->SetOpacity(o); }
  void SetProgressBar(const std::string& s, double v) override { Window->SetProgressBar(s, v); }
  void SetRepresentedFile(const std::string& p) override { Window->SetRepresentedFile(p); }
  void SetResizable(bool on) override { Window->SetResizable(on); }
  void SetSkipTaskbar(bool on) override { Window->SetSkipTaskbar(on); }
  void SetVibrancy(const std::string& m) override { Window->SetVibrancy(m); }
  // The tint may be null: Window::SetVibrancyTint sends null for an empty colour string. It is
  // passed on without being read, so the adapter needs no test.
  void SetVibrancyTint(std::shared_ptr<platform::Color> t) override {
    Window->SetVibrancyTint(std::move(t));
  }
  void SetVisibleOnAllWorkspaces(bool on) override { Window->SetVisibleOnAllWorkspaces(on); }
  void SetWindowButtonsTheme(const std::string& t) override { Window->SetWindowButtonsTheme(t); }
  void Show() override { Window->Show(); }
  void ShowInactive() override { Window->ShowInactive(); }
  void StartDrag() override { Window->StartDrag(); }
  void TitleBarDoubleClicked() override { Window->TitleBarDoubleClicked(); }
  void Unmaximize() override { Window->Unmaximize(); }
};

}  // namespace kivo
