/*
 * Holds the engine-independent half of the web view: header folding and response checks for scheme
 * traffic, PNG encoding, handler lookups, and the creation and observation of views. An engine
 * first passes its maker to installFactory; Make then calls that maker, and aborts the process
 * when there is none. The maker is shared by the whole process and guarded by a mutex, while the
 * watch list belongs to each view and has no lock. Observations are owned by whoever called
 * observe, so a dropped one simply stops being notified.
 */
#include "KivoHost/Platform/WebView.h"

#include <png.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace KivoHost {

namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The range check must come before strchr, which would otherwise match a zero byte against the
// list's own terminator.
bool isToken(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s) {
    if (c <= 32 || c >= 127) return false;
    if (std::strchr("()<>@,;:\\\"/[]?={}", c)) return false;
  }
  return true;
}

// Allocated and never freed, as is the factory below, so both stay usable while other statics are
// destroyed at exit.
std::mutex& factoryMu = *new std::mutex();
WebView::Factory& factory() {
  static auto* f = new WebView::Factory();
  return *f;
}

}  // namespace

// The position survives close, so reopening continues where reading stopped instead of starting
// over.
ptrdiff_t MemoryInputStream::read(uint8_t* buf, size_t max) {
  if (!open_) return -1;
  size_t n = std::min(max, data_.size() - at_);
  if (n) std::memcpy(buf, data_.data() + at_, n);
  at_ += n;
  return static_cast<ptrdiff_t>(n);
}

std::vector<std::pair<std::string, std::string>> URLRequest::allHTTPHeaderFields() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [name, value] : headers) {
    auto key = lower(name);
    // Folds repeats into the first entry: "Accept: a" followed by "accept: b" gives one field,
    // "Accept: a, b".
    auto it = std::find_if(out.begin(), out.end(), [&](auto& f) { return lower(f.first) == key; });
    if (it == out.end()) {
      out.emplace_back(name, value);
    } else {
      it->second += ", " + value;
    }
  }
  return out;
}

std::optional<HTTPURLResponse> HTTPURLResponse::Make(
    const URL& url, int64_t statusCode, std::string httpVersion,
    std::vector<std::pair<std::string, std::string>> headerFields) {
  if (statusCode < 100 || statusCode > 599) return std::nullopt;
  HTTPURLResponse r{url, statusCode, std::move(httpVersion), {}, std::nullopt};
  for (auto& [name, value] : headerFields) {
    if (!isToken(name)) return std::nullopt;
    // The explicit length 3 keeps the NUL in the search set; a plain literal would end before it.
    if (value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
      return std::nullopt;
    // The first Content-Type wins. " Text/HTML ; charset=utf-8" is cut at the semicolon, trimmed
    // and lowered to "text/html"; an empty value gives an empty type, not none.
    if (!r.mimeType && lower(name) == "content-type") {
      std::string t = value.substr(0, value.find(';'));
      while (!t.empty() && std::isspace(static_cast<unsigned char>(t.back()))) t.pop_back();
      size_t start = t.find_first_not_of(" \t");
      r.mimeType = lower(start == std::string::npos ? "" : t.substr(start));
    }
  }
  r.headerFields = std::move(headerFields);
  return r;
}

std::optional<std::vector<uint8_t>> Bitmap::pngData() const {
  // The encoder reads rgba without knowing its length, so the size must match exactly: 2 by 3
  // pixels need 24 bytes. Widening before multiplying avoids int overflow.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4)
    return std::nullopt;
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With a null buffer this call only computes the size needed; the second call writes into a
  // buffer of that size.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr))
    return std::nullopt;
  std::vector<uint8_t> out(size);
  if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) {
    png_image_free(&image);
    return std::nullopt;
  }
  // The second call sets size to the bytes really written.
  out.resize(size);
  return out;
}

std::shared_ptr<ScriptMessageHandler> UserContentController::scriptMessageHandler(
    const std::string& name) const {
  auto it = handlers_.find(name);
  return it == handlers_.end() ? nullptr : it->second;
}

std::vector<std::string> UserContentController::scriptMessageHandlerNames() const {
  std::vector<std::string> out;
  for (auto& [name, h] : handlers_) out.push_back(name);
  return out;
}

WebViewConfiguration::WebViewConfiguration()
    : userContentController(std::make_shared<UserContentController>()) {}

void WebViewConfiguration::setURLSchemeHandler(std::shared_ptr<URLSchemeHandler> handler,
                                               const std::string& scheme) {
  schemeHandlers_[lower(scheme)] = std::move(handler);
}

std::shared_ptr<URLSchemeHandler> WebViewConfiguration::urlSchemeHandler(
    std::string_view scheme) const {
  auto it = schemeHandlers_.find(lower(scheme));
  return it == schemeHandlers_.end() ? nullptr : it->second;
}

std::shared_ptr<WebView> WebView::Make(Rect frame, WebViewConfiguration configuration) {
  // The factory is copied under the lock but called outside it, so a maker may itself call Make or
  // installFactory without deadlocking.
  Factory f;
  {
    std::lock_guard<std::mutex> lock(factoryMu);
    f = factory();
  }
  if (!f) {
    // A real-engine build that forgot its engine must not show headless
    // pages without anybody noticing.
    std::fputs("kivo: no web engine is installed\n", stderr);
    std::abort();
  }
  return f(frame, std::move(configuration));
}

void WebView::installFactory(Factory f) {
  std::lock_guard<std::mutex> lock(factoryMu);
  factory() = std::move(f);
}

bool WebView::handlesURLScheme(std::string_view scheme) {
  static const char* const own[] = {"http", "https",      "file", "about", "blob",
                                    "data", "javascript", "ws",   "wss"};
  auto s = lower(scheme);
  return std::any_of(std::begin(own), std::end(own), [&](const char* o) { return s == o; });
}

WebView::WebView(Rect frame, WebViewConfiguration configuration)
    : View(frame),
      configuration_(std::move(configuration)),
      scrollView_(std::make_shared<ScrollView>(Rect{0, 0, frame.width, frame.height})) {}

// The view keeps only weak references to these; invalidate empties the callback, which didChange
// checks before each call.
class WebView::Watch : public Observation {
 public:
  Watch(WebViewProperty p, std::function<void()> f) : property(p), changed(std::move(f)) {}
  void invalidate() override { changed = nullptr; }
  WebViewProperty property;
  std::function<void()> changed;
};

std::shared_ptr<Observation> WebView::observe(WebViewProperty property,
                                              std::function<void()> changed) {
  auto w = std::make_shared<Watch>(property, std::move(changed));
  watches_.push_back(w);
  return w;
}

void WebView::didChange(WebViewProperty property) {
  // Copied first: an observer may add or end observations.
  std::vector<std::shared_ptr<Watch>> live;
  std::erase_if(watches_, [](auto& w) { return w.expired(); });
  for (auto& w : watches_) {
    if (auto s = w.lock(); s && s->property == property) live.push_back(s);
  }
  for (auto& w : live) {
    // Calls through a copy, since the callback may invalidate its own watch and so clear the
    // function while it runs. Reading it only now also skips a watch that an earlier callback
    // invalidated in this round.
    if (auto f = w->changed) f();
  }
}

}  // namespace KivoHost
