// Origins, page trust and URL resolution, on a real URL parser: a host is
// what the parser says it is, so "https://a@evil/" belongs to evil.
#include <uriparser/Uri.h>

#include <string>

#include "kivo/base/quote.h"
#include "kivo/window/page_internal.h"

namespace kivo {

namespace {

// Changes ASCII letters only, so the result does not depend on the locale.
std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The view points into the parsed text and is valid only as long as its parsedURI. An absent part
// and a present but empty one both come back empty; callers that must tell them apart test the
// first pointer.
std::string_view range(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return std::string_view(r.first, static_cast<size_t>(r.afterLast - r.first));
}

// A parsed URI that frees itself.
class parsedURI {
 public:
  // The parser stores pointers into the text it reads, so the text is copied into text_ first and
  // has to live as long as uri_. Copying the object is disabled because two copies would free the
  // same members.
  explicit parsedURI(std::string_view text) : text_(text) {
    const char* err = nullptr;
    ok_ =
        uriParseSingleUriExA(&uri_, text_.data(), text_.data() + text_.size(), &err) == URI_SUCCESS;
  }
  ~parsedURI() { uriFreeUriMembersA(&uri_); }
  parsedURI(const parsedURI&) = delete;
  parsedURI& operator=(const parsedURI&) = delete;

  bool ok() const { return ok_; }
  const UriUriA& uri() const { return uri_; }
  UriUriA& uri() { return uri_; }
  // A relative reference such as "a/b" parses successfully but has no scheme, so ok() alone does
  // not mean an absolute URL.
  bool hasScheme() const { return ok_ && uri_.scheme.first != nullptr; }

 private:
  std::string text_;
  UriUriA uri_{};
  bool ok_ = false;
};

// Schemes not listed have no default, so an explicit port stays in their origin.
std::string_view defaultPort(std::string_view scheme) {
  if (scheme == "http" || scheme == "ws") return "80";
  if (scheme == "https" || scheme == "wss") return "443";
  return {};
}

std::string originOf(const parsedURI& p) {
  const UriUriA& u = p.uri();
  std::string scheme = lower(range(u.scheme));
  std::string host = lower(range(u.hostText));
  if (u.hostData.ip6 != nullptr || u.hostData.ipFuture.first != nullptr) host = "[" + host + "]";
  std::string out = scheme + "://" + host;
  std::string_view port = range(u.portText);
  if (!port.empty() && port != defaultPort(scheme)) {
    out += ":";
    out += port;
  }
  return out;
}

// The origin a configured trusted origin stands for; empty when the text
// is not an origin (it carries a path, a query, a fragment or user info).
std::string configuredOrigin(std::string_view text) {
  if (!text.empty() && text.back() == '/') text.remove_suffix(1);
  parsedURI p(text);
  if (!p.hasScheme()) return {};
  const UriUriA& u = p.uri();
  if (u.pathHead != nullptr || u.query.first != nullptr || u.fragment.first != nullptr ||
      u.userInfo.first != nullptr || u.hostText.first == nullptr) {
    return {};
  }
  return originOf(p);
}

}  // namespace

std::string urlScheme(std::string_view url) {
  parsedURI p(url);
  if (!p.hasScheme()) return {};
  return lower(range(p.uri().scheme));
}

std::string pageOrigin(std::string_view url) {
  parsedURI p(url);
  if (!p.hasScheme()) return {};
  if (lower(range(p.uri().scheme)) == "blob") {
    std::string_view inner = url.substr(url.find(':') + 1);
    parsedURI q(inner);
    // One level only: a blob URL does not wrap another blob URL.
    if (!q.hasScheme() || lower(range(q.uri().scheme)) == "blob") return {};
    return originOf(q);
  }
  return originOf(p);
}

// The untrusted flag wins over every other rule. Scheme rules come next and ignore the host;
// origin rules follow, and the development rule is last.
bool isTrustedURL(const trustRules& rules, std::string_view url) {
  if (rules.untrusted) return false;
  std::string scheme = urlScheme(url);
  if (scheme.empty()) return false;
  if (scheme == "about" || scheme == "file" || scheme == "kivo") return true;
  for (const auto& s : rules.servedSchemes) {
    if (lower(s) == scheme) return true;
  }
  std::string origin = pageOrigin(url);
  if (origin.empty()) return false;
  // Both sides go through pageOrigin, so a path, letter case or default port in devOrigin does not
  // prevent a match.
  if (!rules.devOrigin.empty() && origin == pageOrigin(rules.devOrigin)) return true;
  for (const auto& t : rules.trustedOrigins) {
    if (t == "*") return true;
    // An entry that is no plain origin gives an empty text and is skipped, so it matches nothing.
    std::string want = configuredOrigin(t);
    if (!want.empty() && want == origin) return true;
  }
  // In development, loopback hosts are accepted on any port. The host is compared as the parser
  // gives it, which is why "::1" has no brackets.
  if (rules.devMode && (scheme == "http" || scheme == "https")) {
    parsedURI p(url);
    std::string host = lower(range(p.uri().hostText));
    if (host == "localhost" || host == "127.0.0.1" || host == "::1") return true;
  }
  return false;
}

// A URL with a scheme is returned exactly as given, without normalizing, and base is not looked
// at. Only a relative reference needs a valid base.
Result<std::string> resolveURL(std::string_view url, std::string_view base) {
  parsedURI ref(url);
  if (!ref.ok()) return Error::New("kivo: invalid URL " + Quote(url));
  if (ref.hasScheme()) return std::string(url);
  parsedURI b(base);
  if (!b.hasScheme()) return Error::New("kivo: invalid base URL " + Quote(base));
  UriUriA out{};
  if (uriAddBaseUriA(&out, &ref.uri(), &b.uri()) != URI_SUCCESS) {
    uriFreeUriMembersA(&out);
    return Error::New("kivo: cannot resolve URL " + Quote(url));
  }
  int chars = 0;
  std::string text;
  if (uriToStringCharsRequiredA(&out, &chars) == URI_SUCCESS) {
    // The required count leaves out the terminating zero, so the buffer gets one more character,
    // which is trimmed off afterwards. For 24 characters the buffer is 25 and the result 24. A
    // failed write leaves the text empty, which is reported as an error below.
    text.resize(static_cast<size_t>(chars) + 1);
    if (uriToStringA(text.data(), &out, chars + 1, nullptr) != URI_SUCCESS) text.clear();
    text.resize(text.empty() ? 0 : static_cast<size_t>(chars));
  }
  uriFreeUriMembersA(&out);
  if (text.empty()) return Error::New("kivo: cannot resolve URL " + Quote(url));
  return text;
}

bool sameDocument(std::string_view a, std::string_view b) {
  auto norm = [](std::string_view s) {
    if (s.empty()) s = "about:blank";
    s = s.substr(0, s.find('#'));
    if (!s.empty() && s.back() == '/') s.remove_suffix(1);
    return s;
  };
  return norm(a) == norm(b);
}

}  // namespace kivo
