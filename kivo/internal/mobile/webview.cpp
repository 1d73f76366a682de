// The page operations of a window or embedded web view: each one a host
// call; asynchronous results come back as events matched by request number.
#include <cstdio>

#include "kivo/internal/mobile/window.h"
#include "kivo/internal/platform/errors.h"

namespace kivo::mobile {

std::string fileURL(const std::string& path) {
  // Everything but the unreserved characters and the path separator is
  // escaped, so a '#', '?' or '%' in a file name stays part of the path.
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string out = "file://";
  out.reserve(out.size() + path.size());
  for (unsigned char c : path) {
    const bool keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(hex[c >> 4]);
      out.push_back(hex[c & 15]);
    }
  }
  return out;
}

void window::LoadURL(const std::string& u) {
  url = u;
  auto m = forID<wire::LoadURL>(id);
  m.URL = u;
  send(*b, m);
}

void window::LoadFile(const std::string& path, const std::string&) { LoadURL(fileURL(path)); }

void window::LoadHTML(const std::string& html, const std::string& baseURL) {
  auto m = forID<wire::LoadHTML>(id);
  m.HTML = html;
  m.BaseURL = baseURL;
  send(*b, m);
}

void window::Reload(bool ignoreCache) {
  auto m = forID<wire::Reload>(id);
  m.IgnoreCache = ignoreCache;
  send(*b, m);
}

void window::StopLoading() { send(*b, forID<wire::StopLoading>(id)); }
void window::GoBack() { send(*b, forID<wire::GoBack>(id)); }
void window::GoForward() { send(*b, forID<wire::GoForward>(id)); }

void window::Eval(const std::string& script) {
  auto m = forID<wire::Eval>(id);
  m.JS = script;
  send(*b, m);
}

bool window::EvalLater(std::function<std::string()> makeScript) {
  if (!b->t) return false;
  transport* t = b->t.get();
  // Made in the host's drain, where the call queue is performed in order:
  // the script goes at the place this request holds in the queue, with
  // everything its maker collected until then.
  t->send(
      {},
      [t, m = forID<wire::Eval>(id), make = std::move(makeScript)]() mutable {
        m.JS = make();
        if (m.JS.empty()) return;
        wire::Writer w;
        m.Encode(w);
        (void)t->h->call(w.Buf);
      },
      nullptr);
  return true;
}

void window::SetUserScripts(const std::vector<platform::UserScript>& scripts) {
  auto m = forID<wire::SetUserScripts>(id);
  userScriptLists(scripts, m.Scripts, m.ScriptFlags);
  send(*b, m);
}

void window::SetZoom(double factor) {
  zoom = factor;
  auto m = forID<wire::SetZoom>(id);
  m.Factor = factor;
  send(*b, m);
}

void window::SetUserAgent(const std::string& ua) {
  auto m = forID<wire::SetUserAgent>(id);
  m.UserAgent = ua;
  send(*b, m);
}

std::string window::UserAgent() {
  wire::UserAgentReply reply;
  send(*b, forID<wire::UserAgent>(id), reply);
  return reply.UserAgent;
}

namespace {

Error hostError(const std::string& text) { return text.empty() ? Error() : Error::New(text); }

}  // namespace

// The result event and the request's early end share one completion, which
// runs exactly once: with the host's result, or with the reason no result
// can come (no host, the caller gave up, the application ended).
void window::CallAsyncFunction(const std::string& body,
                               std::function<void(std::string, Error)> done) {
  auto once = std::make_shared<std::function<void(std::string, Error)>>(std::move(done));
  auto m = forID<wire::CallAsync>(id);
  m.Req = b->addRequest(
      [once](wire::Reader& r) {
        wire::AsyncResultEvent ev;
        ev.Decode(r);
        if (*once) (*once)(std::move(ev.result), hostError(ev.error));
      },
      [once](Error err) {
        if (*once) (*once)("", std::move(err));
      });
  if (m.Req == 0) return;
  m.Body = body;
  send(*b, m);
}

void window::CapturePage(std::function<void(platform::Bytes, Error)> done) {
  auto once = std::make_shared<std::function<void(platform::Bytes, Error)>>(std::move(done));
  auto m = forID<wire::CapturePage>(id);
  m.Req = b->addRequest(
      [once](wire::Reader& r) {
        wire::CapturedEvent ev;
        ev.Decode(r);
        if (*once) (*once)(std::move(ev.png), hostError(ev.error));
      },
      [once](Error err) {
        if (*once) (*once)({}, std::move(err));
      });
  if (m.Req == 0) return;
  send(*b, m);
}

void window::PictureInPictureActive(std::function<void(bool)> done) {
  if (done) done(false);
}

void window::PrintToPDF(const platform::PDFOptions&,
                        std::function<void(platform::Bytes, Error)> done) {
  if (done) done({}, platform::ErrUnsupported);
}

}  // namespace kivo::mobile
