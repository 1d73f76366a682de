// Pages: loading, the page operations, script evaluation and find.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "kivo/base/quote.h"
#include "kivo/window/content.h"
#include "kivo/app/deliver.h"
#include "kivo/app/mainloop.h"
#include "kivo/app/nativecalls.h"
#include "kivo/app/startup.h"
#include "kivo/window/window_hooks.h"
#include "kivo/window/window_state.h"

namespace kivo {

namespace {

// Gives LoadURL the base it resolves addresses against. An empty dev server URL falls back to the
// kivo scheme even in dev mode, so the base is not empty in either mode.
std::string privateBase() {
  std::string dev = devMode() ? devServerURL() : std::string();
  return dev.empty() ? std::string("kivo://localhost/") : dev;
}

// A non-empty startExe wins over the /proc link. An empty result means the directory is unknown,
// and resolveFile then searches the working directory alone.
std::string exeDir() {
  if (!startExe.empty()) return std::filesystem::path(startExe).parent_path().string();
  // The error_code overload turns a failed link read into an empty result instead of an exception.
  std::error_code ec;
  auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : p.parent_path().string();
}

// An absolute path is only checked for existence and returned as written. A relative one is tried
// against each base in order, and the first that exists wins. With the executable in /opt/app/bin,
// "ui/a.html" is looked for in the working directory, then as /opt/app/bin/ui/a.html, then as
// /opt/app/Resources/ui/a.html.
Result<std::string> resolveFile(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (fs::path(path).is_absolute()) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      return Error::New("kivo: stat " + path + ": " + std::strerror(errno));
    }
    return path;
  }
  std::vector<fs::path> bases;
  bases.push_back(fs::current_path(ec));
  std::string exe = exeDir();
  if (!exe.empty()) {
    bases.emplace_back(exe);
    bases.push_back(fs::path(exe) / ".." / "Resources");
  }
  for (const auto& b : bases) {
    // Normalising works on the text alone: /opt/app/bin/../Resources becomes /opt/app/Resources
    // without following symlinks.
    fs::path candidate = (b / path).lexically_normal();
    if (fs::exists(candidate, ec)) return candidate.string();
  }
  return Error::New("kivo: file " + Quote(path) + " not found");
}

// Runs fn on the main thread with the native window, and returns false, with fn not called, once
// that window is gone. The closure holds ran and fn by reference, so this relies on onMain
// returning only after the closure has finished. It does not look at s->content; callers that must
// report errNoPage test that first.
bool onPage(const std::shared_ptr<windowState>& s,
            const std::function<void(platform::Window&)>& fn) {
  bool ran = false;
  onMain([&] {
    if (!s->native) return;
    ran = true;
    fn(*s->native);
  });
  return ran;
}

// The reading counterpart of onPage. When the native window is gone, or the window shows content
// instead of a page, the answer is T{}: false, 0 or an empty string. Callers cannot tell that
// apart from a real value of the same kind.
template <class T>
T pageValue(const std::shared_ptr<windowState>& s, const std::function<T(platform::Window&)>& fn) {
  return onMainValue<T>([&]() -> T { return s->native && !s->content ? fn(*s->native) : T{}; });
}

}  // namespace

// --- first load ---

void windowState::loadPage(const std::vector<uint8_t>& saved, const std::string& url) {
  // The address to load is chosen in steps: a native restore of the saved state, else the URL
  // inside that state, else the url argument. Saved bytes that do not decode leave the url
  // argument in force.
  std::string target = url;
  if (!saved.empty()) {
    if (auto st = decodeSessionState(saved)) {
      // The platform tag must match the one SessionState writes, since the state bytes are handed
      // to the native window as they are. The restore call stands last because it acts on the
      // window; if it returns false, the saved URL is loaded instead.
      if (st->platform == "ios" && !st->state.empty() && native &&
          native->RestoreSessionState(st->state)) {
        return;
      }
      if (!st->url.empty()) target = st->url;
    }
  }
  auto p = page();
  if (target.empty() || !p) return;
  // There is no caller to return the error to, so it goes to stderr.
  if (Error err = p->LoadURL(target)) std::fprintf(stderr, "%s\n", err.text().c_str());
}

// --- loading ---

Error Page::LoadURL(const std::string& url) {
  if (s_->content) return errNoPage;
  // Text the platform could not load is refused here, not reported as a
  // load that started.
  Result<std::string> resolved = resolveURL(url, privateBase());
  if (!resolved.ok()) return resolved.error();
  auto s = s_;
  std::string u = *resolved;
  bool open = false;
  // The state and the address are captured by value, while open is a reference to this frame and
  // is read as soon as onMain returns.
  onMain([s, u, &open] {
    if (!s->native) return;
    open = true;
    // Forgets the document kept by LoadHTML, which no longer describes what the window shows. The
    // load count goes up before the native call, so anything that call triggers at once already
    // sees the new number.
    s->html.reset();
    s->loads++;
    s->native->LoadURL(u);
  });
  return open ? Error() : errDestroyed;
}

Error Page::LoadFile(const std::string& path) {
  if (s_->content) return errNoPage;
  // The path is resolved before any state changes, so a missing file returns an error and leaves
  // the current page, its kept html and the load count alone.
  Result<std::string> resolved = resolveFile(path);
  if (!resolved.ok()) return resolved.error();
  auto s = s_;
  std::string p = *resolved;
  bool open = false;
  onMain([s, p, &open] {
    if (!s->native) return;
    open = true;
    s->html.reset();
    s->loads++;
    // The file's directory goes along with the file: /a/b/c.html is passed with /a/b.
    s->native->LoadFile(p, std::filesystem::path(p).parent_path().string());
  });
  return open ? Error() : errDestroyed;
}

void Page::LoadHTML(const std::string& html, const std::string& baseURL) {
  auto s = s_;
  onMain([s, html, baseURL] {
    // With no return value, a call on a closed window or on one that shows content is dropped
    // silently.
    if (!s->native || s->content) return;
    // Keeps a copy of the document and its base in the window state until LoadURL or LoadFile
    // clears it.
    s->html = htmlDocument{html, baseURL, false};
    s->loads++;
    s->native->LoadHTML(html, baseURL);
  });
}

void Page::Reload() {
  auto s = s_;
  // A reload counts as a load too, but s->html stays, because the same document is shown again.
  onPage(s, [s](platform::Window& n) {
    s->loads++;
    n.Reload(false);
  });
}

void Page::ReloadIgnoringCache() {
  auto s = s_;
  onPage(s, [s](platform::Window& n) {
    s->loads++;
    // The flag is the only difference from Reload: true asks the native window to bypass its
    // cache.
    n.Reload(true);
  });
}

void Page::Stop() {
  onPage(s_, [](platform::Window& n) { n.StopLoading(); });
}
void Page::GoBack() {
  onPage(s_, [](platform::Window& n) { n.GoBack(); });
}
void Page::GoForward() {
  onPage(s_, [](platform::Window& n) { n.GoForward(); });
}
void Page::OpenDevTools() {
  onPage(s_, [](platform::Window& n) { n.OpenDevTools(); });
}
void Page::CloseDevTools() {
  onPage(s_, [](platform::Window& n) { n.CloseDevTools(); });
}
void Page::Print() {
  onPage(s_, [](platform::Window& n) { n.Print(); });
}
void Page::TogglePictureInPicture() {
  onPage(s_, [](platform::Window& n) { n.TogglePictureInPicture(); });
}
void Page::ToggleDevTools() {
  // The test and the action share one main-thread closure, so no other main-thread work can change
  // the state between them.
  onPage(s_, [](platform::Window& n) {
    if (n.IsDevToolsOpened()) {
      n.CloseDevTools();
    } else {
      n.OpenDevTools();
    }
  });
}

bool Page::CanGoBack() {
  return pageValue<bool>(s_, [](platform::Window& n) { return n.CanGoBack(); });
}
bool Page::CanGoForward() {
  return pageValue<bool>(s_, [](platform::Window& n) { return n.CanGoForward(); });
}
std::string Page::URL() {
  return pageValue<std::string>(s_, [](platform::Window& n) { return n.URL(); });
}
bool Page::IsLoading() {
  return pageValue<bool>(s_, [](platform::Window& n) { return n.IsLoading(); });
}
std::string Page::UserAgent() {
  return pageValue<std::string>(s_, [](platform::Window& n) { return n.UserAgent(); });
}
int Page::ProcessID() {
  return pageValue<int>(s_, [](platform::Window& n) { return n.ProcessID(); });
}
int Page::GPUProcessID() {
  return pageValue<int>(s_, [](platform::Window& n) { return n.GPUProcessID(); });
}
bool Page::IsDevToolsOpened() {
  return pageValue<bool>(s_, [](platform::Window& n) { return n.IsDevToolsOpened(); });
}
bool Page::IsAudible() {
  return pageValue<bool>(s_, [](platform::Window& n) { return n.IsAudible(); });
}
bool Page::IsAudioMuted() {
  return pageValue<bool>(s_, [](platform::Window& n) { return n.IsAudioMuted(); });
}

void Page::SetZoomFactor(double zoom) {
  // Written as !(zoom > 0) so that NaN is refused along with zero and negatives: comparing NaN
  // gives false, which the negation turns into a return. Positive infinity passes that test and is
  // stopped by isfinite.
  if (!(zoom > 0) || !std::isfinite(zoom)) return;
  auto s = s_;
  onPage(s, [s, zoom](platform::Window& n) {
    n.SetZoom(zoom);
    // Stored before zoomChanged runs, so that call finds the new factor in the state.
    s->zoom = zoom;
    s->zoomChanged();
  });
}

double Page::ZoomFactor() {
  // Reads the native window's factor, not the stored s->zoom, so it gives 0 when there is no page
  // to ask.
  return pageValue<double>(s_, [](platform::Window& n) { return n.Zoom(); });
}

void Page::SetUserAgent(const std::string& ua) {
  onPage(s_, [&](platform::Window& n) { n.SetUserAgent(ua); });
}

void Page::SetAudioMuted(bool muted) {
  onPage(s_, [&](platform::Window& n) { n.SetAudioMuted(muted); });
}

kivo::CaptureState Page::CaptureState(CaptureKind kind) {
  // Kinds run from 0 to 2. Others answer 0 here, without a trip to the main thread.
  if (kind < 0 || kind > 2) return 0;
  return pageValue<int>(s_, [kind](platform::Window& n) { return n.CaptureState(kind); });
}

void Page::SetCaptureState(CaptureKind kind, kivo::CaptureState state) {
  // Both the kind and the state must lie between 0 and 2; otherwise the call does nothing.
  if (kind < 0 || kind > 2 || state < 0 || state > 2) return;
  onPage(s_, [&](platform::Window& n) { n.SetCaptureState(kind, state); });
}

bool Page::IsPictureInPictureActive() {
  auto s = s_;
  // The answer comes through a callback, so the slot is shared: the callback's copy keeps it alive
  // however late it runs.
  auto q = std::make_shared<Slot<bool>>();
  // Without a native window no callback would ever fill the slot, so this must return before
  // await. The wait itself comes after onPage, so the main-thread closure does not block on its
  // own answer.
  if (!onPage(s, [q](platform::Window& n) {
        n.PictureInPictureActive([q](bool on) { deliver(*q, on); });
      })) {
    return false;
  }
  return await(*q);
}

std::pair<Color, bool> Page::ThemeColor() {
  auto s = s_;
  // The colour and its flag are read in one main-thread step, so they belong together. A false
  // flag means the colour carries no meaning.
  return onMainValue<std::pair<Color, bool>>([s]() -> std::pair<Color, bool> {
    if (!s->native) return {Color{}, false};
    return {s->themeColor, s->hasThemeColor};
  });
}

Result<std::vector<uint8_t>> Page::PrintToPDF(const PDFOptions& options) {
  if (s_->content) return errNoPage;
  platform::PDFOptions p;
  PageSize size = options.PageSize;
  // One bad side replaces the whole size: a width of 5 with a height of 0 gives Letter, not a page
  // 5 wide. The negated tests catch NaN as well.
  if (!(size.Width > 0) || !(size.Height > 0)) size = PageLetter;
  p.Landscape = options.Landscape;
  p.PageWidth = size.Width;
  p.PageHeight = size.Height;
  // The 0.4 default applies only when no margins are given. Margins that are given pass through
  // unchanged, zeros included.
  Margins m = options.Margins ? *options.Margins : Margins{0.4, 0.4, 0.4, 0.4};
  p.MarginTop = m.Top;
  p.MarginRight = m.Right;
  p.MarginBottom = m.Bottom;
  p.MarginLeft = m.Left;
  p.Background = options.Background;
  auto q = std::make_shared<Slot<Result<std::vector<uint8_t>>>>();
  if (!onPage(s_, [&](platform::Window& n) {
        n.PrintToPDF(p, [q](platform::Bytes b, Error e) {
          // Delivers either the error or the bytes; when an error is set, the bytes are ignored.
          deliver(*q,
                  e ? Result<std::vector<uint8_t>>(e) : Result<std::vector<uint8_t>>(std::move(b)));
        });
      })) {
    return errDestroyed;
  }
  return await(*q);
}

Result<std::vector<uint8_t>> Page::SessionState() {
  if (s_->content) return errNoPage;
  // Stays unset if the closure did not run, which tells a closed window apart from an encoded
  // state.
  std::optional<std::vector<uint8_t>> out;
  onPage(s_, [&](platform::Window& n) {
    // The URL is saved beside the native state so that loadPage still has something to load when
    // the native restore is not possible.
    out = encodeSessionState(sessionState{"ios", n.URL(), n.SessionState()});
  });
  if (!out) return errDestroyed;
  return *out;
}

// --- script evaluation ---

namespace {

using evalSlot = Slot<Result<std::string>>;

// The second attempt for EvalJSON, filling the same slot. The window may have closed between the
// post and this run, hence the weak pointer. Each path has to deliver something, because EvalJSON
// is still waiting on the slot.
void runStatement(const std::shared_ptr<evalSlot>& q, const std::weak_ptr<windowState>& weak,
                  const std::string& script) {
  auto s = weak.lock();
  if (!s || !s->native) {
    deliver(*q, Result<std::string>(errDestroyed));
    return;
  }
  s->native->CallAsyncFunction(evalStatementWrapper(script), [q](std::string r, Error err) {
    deliver(*q, err ? Result<std::string>(err) : Result<std::string>(std::move(r)));
  });
}

}  // namespace

Result<std::string> Page::EvalJSON(const ContextPtr& ctx, const std::string& script) {
  auto s = s_;
  if (s->content) return errNoPage;
  // Several parties can fill this slot: the script's completion, the context ending, the window
  // closing or the loop having stopped. The caller just waits on it and does not care which one
  // answered.
  auto q = std::make_shared<evalSlot>();
  // A null context is treated as the background context, so the code below can use c without
  // checks.
  ContextPtr c = ctx ? ctx : Context::Background();
  // The callback is stored in the context itself, so a strong pointer here would make the context
  // keep itself alive. If the context is already gone when it runs, ErrCanceled stands in for its
  // error.
  std::weak_ptr<Context> weakCtx = c;
  auto unregister = c->OnDone([q, weakCtx] {
    auto ctx = weakCtx.lock();
    deliver(*q, Result<std::string>(ctx ? ctx->Err() : ErrCanceled));
  });
  bool started = false;
  RemoveFunc removeClosed;
  onMain([&] {
    if (!s->native) return;
    started = true;
    // started is already true here, so control goes on to await and returns errLoopStopped from
    // the slot rather than errDestroyed.
    if (nativeCalls.isClosed()) {
      deliver(*q, Result<std::string>(errLoopStopped));
      return;
    }
    // Ends the wait if the window closes while the script is still running.
    removeClosed = s->onClosed.add([q] { deliver(*q, Result<std::string>(errDestroyed)); });
    // Weak, so that a pending completion does not keep the window state alive.
    std::weak_ptr<windowState> weak = s;
    s->native->CallAsyncFunction(
        evalExpressionWrapper(script), [q, weak, script](std::string r, Error err) {
          // The script is first tried as an expression. Something like "let x = 1;" is a
          // statement, fails to parse that way and takes this path. The slot stays empty until
          // runStatement fills it, or until the failed post below does.
          if (err && err.text().starts_with("SyntaxError")) {
            // Not an expression: run it again as statements, on the main
            // thread (this completion may run on any thread).
            if (!loop.post([q, weak, script] { runStatement(q, weak, script); })) {
              deliver(*q, Result<std::string>(errLoopStopped));
            }
            return;
          }
          deliver(*q, err ? Result<std::string>(err) : Result<std::string>(std::move(r)));
        });
  });
  // Nothing was started, so nothing would fill the slot. Only the context hook exists at this
  // point and needs removing.
  if (!started) {
    unregister();
    return errDestroyed;
  }
  Result<std::string> got = await(*q);
  // Both hooks hold the slot and would otherwise pile up on a long-lived context or window.
  // removeClosed is empty when the stopped loop cut the closure short, hence the test.
  unregister();
  if (removeClosed) removeClosed();
  if (!got.ok()) return got.error();
  return decodeEvalResult(*got);
}

Result<nlohmann::json> Page::EvalContext(const ContextPtr& ctx, const std::string& script) {
  Result<std::string> raw = EvalJSON(ctx, script);
  if (!raw.ok()) return raw.error();
  // An empty result becomes JSON null instead of a parse error.
  if (raw->empty()) return nlohmann::json();
  // The final false turns parser exceptions off; bad input then comes back as a discarded value,
  // tested next.
  auto j = nlohmann::json::parse(*raw, nullptr, false);
  if (j.is_discarded()) return Error::New("kivo: the script's result is not JSON");
  return j;
}

Result<nlohmann::json> Page::Eval(const std::string& script) {
  return EvalContext(Context::Background(), script);
}

// Found by nlohmann::json through its from_json convention when a result is converted to
// FindResult. Missing keys count as 0, but j must be an object, because value() throws for other
// kinds.
void from_json(const nlohmann::json& j, FindResult& r) {
  r.Matches = j.value("matches", 0);
  r.Active = j.value("active", 0);
}

Result<FindResult> Page::FindInPage(const std::string& text, const FindOptions& options) {
  Result<FindResult> r = EvalAs<FindResult>(findScript(text, options));
  if (!r.ok()) return WrapPrefix("kivo: finding in the page: ", r.error());
  return r;
}

void Page::StopFindInPage() {
  // The && guard makes this a no-op on a page where window.__kivo is not defined. No result is
  // awaited.
  onPage(s_, [](platform::Window& n) { n.Eval("window.__kivo && window.__kivo.stopFind()"); });
}

// --- handlers ---

void Page::SetWindowOpenHandler(WindowOpenHandler h) {
  // Setting a handler replaces the previous one, and an empty function clears it. This setter and
  // the four below write under mu, so code reading a handler must take the same lock.
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->openHandler = std::move(h);
}
void Page::SetPermissionHandler(PermissionHandler h) {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->permissionHandler = std::move(h);
}
void Page::SetAuthHandler(AuthHandler h) {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->authHandler = std::move(h);
}
void Page::SetCertificateErrorHandler(CertificateErrorHandler h) {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->certificateHandler = std::move(h);
}
void Page::SetClientCertificateHandler(ClientCertificateHandler h) {
  std::lock_guard<std::mutex> lock(s_->mu);
  s_->clientCertHandler = std::move(h);
}
// No content-rules hook is installed in this build.
void Page::SetContentRules(const std::vector<std::shared_ptr<ContentRules>>&) {}

std::shared_ptr<kivo::Window> Page::Window() const {
  // A web view's page is in its host window.
  // (Its record and host link are fixed when it is made: read from any task.)
  auto h = pageHost(s_);
  return h ? h->window() : nullptr;
}
std::shared_ptr<kivo::WebView> Page::WebView() const {
  // Asks on the main thread, unlike Window above. The result is null for a page that has no
  // surface.
  return onMainValue<std::shared_ptr<kivo::WebView>>(
      [s = s_]() { return s->surface ? s->surface->handle : nullptr; });
}

// --- listeners ---

RemoveFunc Page::OnPageTitleUpdated(std::function<void(TitleEvent&)> fn) {
  // Unlike the handlers above, listeners add up. The returned function takes this one off again,
  // so the caller has to keep it to unsubscribe.
  return s_->onPageTitleUpdated.add(std::move(fn));
}
// The event arrives by non-const reference, so a listener can write to it; OnDidNavigate gets its
// string as const and can only observe.
RemoveFunc Page::OnWillNavigate(std::function<void(NavigateEvent&)> fn) {
  return s_->onWillNavigate.add(std::move(fn));
}
RemoveFunc Page::OnDidNavigate(std::function<void(const std::string&)> fn) {
  return s_->onDidNavigate.add(std::move(fn));
}
RemoveFunc Page::OnDOMReady(std::function<void()> fn) { return s_->onDOMReady.add(std::move(fn)); }
RemoveFunc Page::OnDidFinishLoad(std::function<void()> fn) {
  return s_->onDidFinishLoad.add(std::move(fn));
}
RemoveFunc Page::OnDidFailLoad(std::function<void(const LoadError&)> fn) {
  return s_->onDidFailLoad.add(std::move(fn));
}
RemoveFunc Page::OnRenderProcessGone(std::function<void(const std::string&)> fn) {
  return s_->onRenderGone.add(std::move(fn));
}
RemoveFunc Page::OnThemeColorChanged(std::function<void(Color, bool)> fn) {
  return s_->onThemeColorChanged.add(std::move(fn));
}
RemoveFunc Page::OnAudibleChanged(std::function<void(bool)> fn) {
  return s_->onAudibleChanged.add(std::move(fn));
}
RemoveFunc Page::OnContextMenu(std::function<void(ContextMenuEvent&)> fn) {
  return s_->onContextMenu.add(std::move(fn));
}
RemoveFunc Page::OnCaptureStateChanged(
    std::function<void(kivo::CaptureKind, kivo::CaptureState)> fn) {
  return s_->onCaptureStateChanged.add(std::move(fn));
}
// The event is writable here, while OnDownloadDone passes a const Download.
RemoveFunc Page::OnWillDownload(std::function<void(DownloadEvent&)> fn) {
  return s_->onWillDownload.add(std::move(fn));
}
RemoveFunc Page::OnDownloadDone(std::function<void(const Download&)> fn) {
  return s_->onDownloadDone.add(std::move(fn));
}

}  // namespace kivo
