/*
 * Provides the HTTP pieces a request handler needs without a network stack: header fields, URL
 * splitting, error pages, content type detection, byte ranges and path handling. The functions
 * share no mutable state; each works on the text or bytes it is given. Header methods all pass
 * names through the same canonical form, which makes lookup case-insensitive. Parsers refuse
 * malformed input with an error or an empty result, except range parsing, which falls back to a
 * default result. Path text is meant to be decoded first and cleaned afterwards, since decoding
 * can itself produce dot elements.
 */
#include "kivo/base/http.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "kivo/base/quote.h"

namespace kivo::http {

namespace {

// ASCII only and independent of the locale, so bytes of UTF-8 sequences pass through unchanged.
char lowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string lowerString(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = lowerASCII(c);
  return out;
}

// RFC 9110 token characters.
bool isTokenChar(unsigned char c) {
  if (c >= '0' && c <= '9') return true;
  // Setting bit 0x20 folds upper case onto lower case: 'A' (0x41) becomes 'a' (0x61), so one range
  // test covers both.
  if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') return true;
  // strchr also finds the terminating NUL of the list, so c != 0 keeps a NUL byte from counting as
  // a token character.
  return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// Strips spaces and tabs only, not line breaks. The result is a view into the caller's text.
std::string_view trimOWS(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// An absent part and an empty one both give an empty view; a caller that must tell them apart has
// to look at r.first, as ParseURL does for the query.
std::string_view rangeText(const UriTextRangeA& r) {
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return std::string_view(r.first, static_cast<size_t>(r.afterLast - r.first));
}

}  // namespace

std::string CanonicalHeaderKey(std::string_view name) {
  for (char c : name) {
    // One character outside the token set leaves the whole name as it came, case included, so such
    // names match only when spelled identically.
    if (!isTokenChar(static_cast<unsigned char>(c))) return std::string(name);
  }
  std::string out(name);
  bool upper = true;
  for (char& c : out) {
    // Upper case at the start and after each hyphen, lower case elsewhere: "content-TYPE" becomes
    // "Content-Type".
    c = upper ? upperASCII(c) : lowerASCII(c);
    upper = c == '-';
  }
  return out;
}

// Returns the first value only. An absent field and an empty value look the same here; Has tells
// them apart.
std::string Header::Get(std::string_view name) const {
  const auto* v = Values(name);
  return v == nullptr || v->empty() ? std::string() : v->front();
}

bool Header::Has(std::string_view name) const { return Values(name) != nullptr; }

// Points at the stored list, not a copy, so deleting the field leaves the pointer dangling.
const std::vector<std::string>* Header::Values(std::string_view name) const {
  auto it = m_.find(CanonicalHeaderKey(name));
  return it == m_.end() ? nullptr : &it->second;
}

// Replaces all earlier values of the field, where Add appends to them.
void Header::Set(std::string_view name, std::string value) {
  m_[CanonicalHeaderKey(name)] = {std::move(value)};
}

void Header::Add(std::string_view name, std::string value) {
  m_[CanonicalHeaderKey(name)].push_back(std::move(value));
}

void Header::Del(std::string_view name) { m_.erase(CanonicalHeaderKey(name)); }

Header Header::From(const Map& fields) {
  Header h;
  for (const auto& [name, values] : fields) {
    auto& dst = h.m_[CanonicalHeaderKey(name)];
    // Appends because two spellings in the input, such as "etag" and "ETag", fall on one canonical
    // key; assigning would lose the values of one of them.
    dst.insert(dst.end(), values.begin(), values.end());
  }
  return h;
}

// HasQuery rather than a non-empty RawQuery decides, so "/a?" keeps its question mark.
std::string URL::RequestURI() const { return HasQuery ? RawPath + "?" + RawQuery : RawPath; }

Result<URL> ParseURL(std::string_view text) {
  auto invalid = [&] { return Error::New("kivo: invalid URL " + Quote(text)); };
  // uriparser reads up to the first NUL; such text is no URL anyway.
  if (text.find('\0') != std::string_view::npos) return invalid();
  // uriparser stores pointers into this buffer instead of copying, so it has to outlive uri; the
  // parts kept in u are copied out.
  std::string owned(text);
  UriUriA uri{};
  const char* errorPos = nullptr;
  if (uriParseSingleUriExA(&uri, owned.data(), owned.data() + owned.size(), &errorPos) !=
      URI_SUCCESS) {
    return invalid();
  }
  // Releases what the parser allocated on each return from here on, including the refusal just
  // below.
  struct freeURI {
    UriUriA* u;
    ~freeURI() { uriFreeUriMembersA(u); }
  } guard{&uri};
  // Only absolute URLs with a host pass: "/a/b" has no scheme and "mailto:x" has no host.
  if (uri.scheme.first == nullptr || uri.hostText.first == nullptr) return invalid();
  URL u;
  // Scheme and host are case-insensitive and are lowered for comparison; user, path, query and
  // fragment keep their exact text.
  u.Scheme = lowerString(rangeText(uri.scheme));
  u.User = std::string(rangeText(uri.userInfo));
  u.Host = lowerString(rangeText(uri.hostText));
  // The parser reports such a host without its brackets; they are put back so that the colons of
  // "[::1]" cannot be confused with a port separator.
  if (uri.hostData.ip6 != nullptr || uri.hostData.ipFuture.first != nullptr) {
    u.Host = "[" + u.Host + "]";
  }
  u.Port = std::string(rangeText(uri.portText));
  std::string path;
  // Each segment gets a slash in front, so the empty last segment of "/a/" restores the trailing
  // slash. Escapes stay undecoded.
  for (const UriPathSegmentA* s = uri.pathHead; s != nullptr; s = s->next) {
    path += "/";
    path += rangeText(s->text);
  }
  u.RawPath = path.empty() ? "/" : path;
  // A bare "?" gives a non-null but empty range: HasQuery is then true and RawQuery empty.
  if (uri.query.first != nullptr) {
    u.HasQuery = true;
    u.RawQuery = std::string(rangeText(uri.query));
  }
  u.Fragment = std::string(rangeText(uri.fragment));
  return u;
}

// A code not listed, such as 418, gives an empty view. The views refer to string literals, so they
// never expire.
std::string_view StatusText(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 101:
      return "Switching Protocols";
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 203:
      return "Non-Authoritative Information";
    case 204:
      return "No Content";
    case 205:
      return "Reset Content";
    case 206:
      return "Partial Content";
    case 300:
      return "Multiple Choices";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 411:
      return "Length Required";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Request Entity Too Large";
    case 414:
      return "Request URI Too Long";
    case 415:
      return "Unsupported Media Type";
    case 416:
      return "Requested Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return {};
  }
}

void WriteError(ResponseWriter& w, std::string_view text, int status) {
  http::Header& h = w.Header();
  // A length set earlier described another body. Fields are changed before WriteHeader, so they
  // are in place when the status is given.
  h.Del("Content-Length");
  h.Set("Content-Type", "text/plain; charset=utf-8");
  // Tells browsers to keep to text/plain, so markup inside the error text is not rendered as a
  // page.
  h.Set("X-Content-Type-Options", "nosniff");
  w.WriteHeader(status);
  // The page is best effort: a cancelled request has nobody to read it.
  (void)w.Write(std::string(text) + "\n");
}

// --- sniffing ---

namespace {

using bytes = std::span<const uint8_t>;

bool isWS(uint8_t c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }

// A byte that the WHATWG rules count as binary data.
bool isBinary(uint8_t c) {
  // Tab, LF, FF, CR and ESC (0x1B) fall outside these ranges, as does everything from 0x20 up, so
  // UTF-8 text does not count as binary.
  return c <= 0x08 || c == 0x0B || (c >= 0x0E && c <= 0x1A) || (c >= 0x1C && c <= 0x1F);
}

// A signature with a mask: data & mask must equal pattern.
struct masked {
  // Must be as long as pattern, because matchMasked indexes both with the pattern's length.
  std::string_view mask;
  std::string_view pattern;
  bool skipWS;
  const char* type;
};

bool matchMasked(bytes data, const masked& m) {
  if (m.skipWS) {
    while (!data.empty() && isWS(data.front())) data = data.subspan(1);
  }
  if (data.size() < m.pattern.size()) return false;
  for (size_t i = 0; i < m.pattern.size(); i++) {
    // A zero mask byte accepts any data byte, and the pattern must then hold zero there too. The
    // RIFF entries use this to step over the four bytes between "RIFF" and the format name.
    if ((data[i] & static_cast<uint8_t>(m.mask[i])) != static_cast<uint8_t>(m.pattern[i])) {
      return false;
    }
  }
  return true;
}

// An HTML tag: case-insensitive, after leading white space, followed by a
// space or ">".
bool matchHTMLTag(bytes data, std::string_view tag) {
  while (!data.empty() && isWS(data.front())) data = data.subspan(1);
  // One byte more than the tag is needed for the terminator, so data that ends right after "<B"
  // does not match.
  if (data.size() < tag.size() + 1) return false;
  for (size_t i = 0; i < tag.size(); i++) {
    uint8_t c = data[i];
    uint8_t t = static_cast<uint8_t>(tag[i]);
    // Clears the case bit, turning 'h' (0x68) into 'H' (0x48). It is done only where the tag has a
    // letter, so '<', '!' and the digit of "<H1" must match exactly.
    if (t >= 'A' && t <= 'Z') c &= 0xDF;
    if (c != t) return false;
  }
  uint8_t end = data[tag.size()];
  // The terminator keeps "<B" from matching "<BODY>" or "<BR>", which have entries of their own.
  return end == ' ' || end == '>';
}

bool isMP4(bytes data) {
  if (data.size() < 12) return false;
  uint32_t boxSize = (uint32_t{data[0]} << 24) | (uint32_t{data[1]} << 16) |
                     (uint32_t{data[2]} << 8) | uint32_t{data[3]};
  // The whole box must lie within the data. DetectContentType passes at most 512 bytes, so a
  // longer first box is not recognised.
  if (boxSize % 4 != 0 || data.size() < boxSize || boxSize < 12) return false;
  if (std::memcmp(data.data() + 4, "ftyp", 4) != 0) return false;
  // Brands are four bytes each, at offset 8 and then from 16 on. Only three bytes are compared, so
  // "mp41" and "mp42" both match.
  for (size_t i = 8; i + 3 <= boxSize; i += 4) {
    if (i == 12) continue;  // the minor version
    if (std::memcmp(data.data() + i, "mp4", 3) == 0) return true;
  }
  return false;
}

using namespace std::string_view_literals;

// Letters must be upper case here, since matchHTMLTag folds the data only and only at upper-case
// positions.
const std::array<std::string_view, 17> htmlTags = {"<!DOCTYPE HTML",
                                                   "<HTML",
                                                   "<HEAD",
                                                   "<SCRIPT",
                                                   "<IFRAME",
                                                   "<H1",
                                                   "<DIV",
                                                   "<FONT",
                                                   "<TABLE",
                                                   "<A",
                                                   "<STYLE",
                                                   "<TITLE",
                                                   "<B",
                                                   "<BODY",
                                                   "<BR",
                                                   "<P",
                                                   "<!--"};

// Tried in order, first match wins. The sv suffix keeps the NUL bytes inside the literals, which a
// plain C string would end at. An 'A' right after \x00 is written \x41, as it would otherwise be
// read as another hex digit of the escape.
const masked maskedSigs[] = {
    {"\xFF\xFF\xFF\xFF\xFF"sv, "<?xml"sv, true, "text/xml; charset=utf-8"},
    {"\xFF\xFF\xFF\xFF\xFF"sv, "%PDF-"sv, false, "application/pdf"},
    {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "%!PS-Adobe-"sv, false,
     "application/postscript"},
    {"\xFF\xFF\x00\x00"sv, "\xFE\xFF\x00\x00"sv, false, "text/plain; charset=utf-16be"},
    {"\xFF\xFF\x00\x00"sv, "\xFF\xFE\x00\x00"sv, false, "text/plain; charset=utf-16le"},
    {"\xFF\xFF\xFF\x00"sv, "\xEF\xBB\xBF\x00"sv, false, "text/plain; charset=utf-8"},
    {"\xFF\xFF\xFF\xFF"sv, "\x00\x00\x01\x00"sv, false, "image/x-icon"},
    {"\xFF\xFF\xFF\xFF"sv, "\x00\x00\x02\x00"sv, false, "image/x-icon"},
    {"\xFF\xFF"sv, "BM"sv, false, "image/bmp"},
    {"\xFF\xFF\xFF\xFF\xFF\xFF"sv, "GIF87a"sv, false, "image/gif"},
    {"\xFF\xFF\xFF\xFF\xFF\xFF"sv, "GIF89a"sv, false, "image/gif"},
    {"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WEBPVP"sv,
     false, "image/webp"},
    {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "\x89PNG\x0D\x0A\x1A\x0A"sv, false, "image/png"},
    {"\xFF\xFF\xFF"sv, "\xFF\xD8\xFF"sv, false, "image/jpeg"},
    {"\xFF\xFF\xFF\xFF"sv, "\x1A\x45\xDF\xA3"sv, false, "video/webm"},
    {"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "FORM\x00\x00\x00\x00\x41IFF"sv, false,
     "audio/aiff"},
    {"\xFF\xFF\xFF"sv, "ID3"sv, false, "audio/mpeg"},
    {"\xFF\xFF\xFF\xFF\xFF"sv, "OggS\x00"sv, false, "application/ogg"},
    {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "MThd\x00\x00\x00\x06"sv, false, "audio/midi"},
    {"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00\x41VI "sv, false,
     "video/avi"},
    {"\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "RIFF\x00\x00\x00\x00WAVE"sv, false,
     "audio/wave"},
    {"\xFF\xFF\xFF\xFF"sv, "wOFF"sv, false, "font/woff"},
    {"\xFF\xFF\xFF\xFF"sv, "wOF2"sv, false, "font/woff2"},
    {"\xFF\xFF\xFF\xFF"sv, "\x00\x01\x00\x00"sv, false, "font/ttf"},
    {"\xFF\xFF\xFF\xFF"sv, "OTTO"sv, false, "font/otf"},
    {"\xFF\xFF\xFF\xFF"sv, "ttcf"sv, false, "font/collection"},
    {"\xFF\xFF\xFF"sv, "\x1F\x8B\x08"sv, false, "application/x-gzip"},
    {"\xFF\xFF\xFF\xFF"sv, "PK\x03\x04"sv, false, "application/zip"},
    {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "Rar!\x1A\x07\x00"sv, false, "application/x-rar-compressed"},
    {"\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"sv, "Rar!\x1A\x07\x01\x00"sv, false,
     "application/x-rar-compressed"},
    {"\xFF\xFF\xFF\xFF"sv, "\x00\x61\x73\x6D"sv, false, "application/wasm"},
};

}  // namespace

// Goes from specific to general: HTML tags, signatures, MP4, then a scan for binary bytes. The
// signatures must precede the scan, because many of them, PNG included, contain bytes it calls
// binary. Empty data passes every step and ends as plain text.
std::string DetectContentType(bytes data) {
  if (data.size() > 512) data = data.first(512);
  for (std::string_view tag : htmlTags) {
    if (matchHTMLTag(data, tag)) return "text/html; charset=utf-8";
  }
  for (const masked& m : maskedSigs) {
    if (matchMasked(data, m)) return m.type;
  }
  if (isMP4(data)) return "video/mp4";
  for (uint8_t c : data) {
    if (isBinary(c)) return "application/octet-stream";
  }
  return "text/plain; charset=utf-8";
}

std::string TypeByExtension(std::string_view ext) {
  // Keys are lower case and include the dot; ext is lowered before the lookup, so ".JS" finds
  // ".js" while "js" finds nothing.
  static const std::map<std::string_view, std::string_view> table = {
      {".avif", "image/avif"},
      {".css", "text/css; charset=utf-8"},
      {".gif", "image/gif"},
      {".htm", "text/html; charset=utf-8"},
      {".html", "text/html; charset=utf-8"},
      {".ico", "image/vnd.microsoft.icon"},
      {".jpeg", "image/jpeg"},
      {".jpg", "image/jpeg"},
      {".js", "text/javascript; charset=utf-8"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".mp3", "audio/mpeg"},
      {".mp4", "video/mp4"},
      {".otf", "font/otf"},
      {".pdf", "application/pdf"},
      {".png", "image/png"},
      {".svg", "image/svg+xml"},
      {".ttf", "font/ttf"},
      {".txt", "text/plain; charset=utf-8"},
      {".wasm", "application/wasm"},
      {".wav", "audio/wav"},
      {".webm", "video/webm"},
      {".webmanifest", "application/manifest+json"},
      {".webp", "image/webp"},
      {".woff", "font/woff"},
      {".woff2", "font/woff2"},
      {".xml", "text/xml; charset=utf-8"},
  };
  auto it = table.find(lowerString(ext));
  return it == table.end() ? std::string() : std::string(it->second);
}

// Searches backwards and keeps the dot: "app.min.js" gives ".js". A slash ends the search, so the
// dot in "/a.b/c" is not taken and the result is empty.
std::string_view Extension(std::string_view path) {
  for (size_t i = path.size(); i > 0; i--) {
    char c = path[i - 1];
    if (c == '/') break;
    if (c == '.') return path.substr(i - 1);
  }
  return {};
}

// --- ranges ---

std::string ByteRange::ContentRange(int64_t size) const {
  // The last position is inclusive, hence the minus one: Start 0 and Length 500 of 1234 bytes
  // print as "bytes 0-499/1234". Length must be at least 1.
  return "bytes " + std::to_string(Start) + "-" + std::to_string(Start + Length - 1) + "/" +
         std::to_string(size);
}

namespace {

// A decimal number of digits only, without overflow.
std::optional<int64_t> parseNumber(std::string_view s) {
  if (s.empty()) return std::nullopt;
  int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // An error code covers overflow and text without digits; the pointer test refuses trailing
  // characters, as in "12a".
  if (ec != std::errc() || p != s.data() + s.size() || v < 0) return std::nullopt;
  // Needed for "-0", which parses to 0 and so passes the test for negative values.
  if (s.front() == '+' || s.front() == '-') return std::nullopt;
  return v;
}

}  // namespace

RangeResult ParseRange(std::string_view field, int64_t size) {
  // Stays untouched and is returned wherever the field is malformed or asks for too much, dropping
  // any ranges already collected in out.
  RangeResult whole;
  field = trimOWS(field);
  constexpr std::string_view unit = "bytes=";
  if (field.size() < unit.size() || lowerString(field.substr(0, unit.size())) != unit) {
    return whole;
  }
  field.remove_prefix(unit.size());
  RangeResult out;
  size_t specs = 0;
  bool any = false;
  int64_t total = 0;
  while (true) {
    size_t comma = field.find(',');
    std::string_view spec = trimOWS(field.substr(0, comma));
    if (!spec.empty()) {
      any = true;
      // Counts each non-empty spec, including those that turn out unsatisfiable, which bounds the
      // work a long field can cause.
      if (++specs > kMaxRanges) return whole;
      size_t dash = spec.find('-');
      if (dash == std::string_view::npos) return whole;
      std::string_view first = trimOWS(spec.substr(0, dash));
      std::string_view last = trimOWS(spec.substr(dash + 1));
      ByteRange r;
      bool satisfiable = true;
      if (first.empty()) {
        // "-n": the last n bytes.
        auto n = parseNumber(last);
        if (!n) return whole;
        if (*n == 0 || size == 0) {
          satisfiable = false;
        } else {
          // Asking for the last 500 bytes of a 200-byte body takes all 200, starting at 0.
          int64_t take = std::min(*n, size);
          r.Start = size - take;
          r.Length = take;
        }
      } else {
        auto a = parseNumber(first);
        if (!a) return whole;
        std::optional<int64_t> b;
        if (!last.empty()) {
          b = parseNumber(last);
          // A reversed range such as "5-2" is malformed and voids the whole field, unlike a start
          // beyond the end, which only drops that one range.
          if (!b || *b < *a) return whole;
        }
        if (*a >= size) {
          satisfiable = false;
        } else {
          // Cuts the end to the last byte: "900-2000" of 1000 bytes gives end 999, Start 900 and
          // Length 100. An open end, "900-", gives the same.
          int64_t end = b ? std::min(*b, size - 1) : size - 1;
          r.Start = *a;
          r.Length = end - *a + 1;
        }
      }
      if (satisfiable) {
        total += r.Length;
        // Overlapping ranges that add up to more than the whole would make
        // a small request answer with a large body.
        if (total > size) return whole;
        out.Ranges.push_back(r);
      }
    }
    if (comma == std::string_view::npos) break;
    field.remove_prefix(comma + 1);
  }
  // Reached without any spec for "bytes=" or "bytes=,", which counts as malformed, not as
  // unsatisfiable.
  if (!any) return whole;
  // One satisfiable range is enough for kRanges; the outcome is unsatisfiable only when every
  // well-formed range lies outside the body.
  out.Outcome = out.Ranges.empty() ? RangeOutcome::kUnsatisfiable : RangeOutcome::kRanges;
  return out;
}

// --- paths ---

std::string CleanRootedPath(std::string_view path) {
  std::vector<std::string_view> parts;
  size_t i = 0;
  // The bound includes size so that the last element is handled; the step past it then ends the
  // loop. An empty path runs once and yields "/".
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view el = path.substr(i, slash - i);
    if (el == "..") {
      // A ".." with nothing left to remove is dropped, so the result cannot climb above the root:
      // "/../x" becomes "/x", and "/a/./b/../c/" becomes "/a/c".
      if (!parts.empty()) parts.pop_back();
    } else if (!el.empty() && el != ".") {
      parts.push_back(el);
    }
    i = slash + 1;
  }
  std::string out;
  for (std::string_view el : parts) {
    out += '/';
    out += el;
  }
  return out.empty() ? "/" : out;
}

Result<std::string> DecodePath(std::string_view raw) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); i++) {
    char c = raw[i];
    if (c == '%') {
      // Both digits must be present: "%4" is refused, while "%41" at the very end is accepted.
      if (i + 2 >= raw.size()) {
        return Error::New("kivo: invalid escape in path " + Quote(raw));
      }
      int hi = hex(raw[i + 1]);
      int lo = hex(raw[i + 2]);
      if (hi < 0 || lo < 0) return Error::New("kivo: invalid escape in path " + Quote(raw));
      c = static_cast<char>(hi * 16 + lo);
      // Once decoded, this slash could not be told from a real separator, so "a%2Fb" is refused
      // while a plain "a/b" passes.
      if (c == '/') return Error::New("kivo: escaped slash in path " + Quote(raw));
      // Skips the two digits, so the output is never decoded again: "%2541" gives "%41", not "A".
      i += 2;
    }
    // Stands after the decoding so that it catches both a raw NUL and "%00".
    if (c == '\0') return Error::New("kivo: NUL in path " + Quote(raw));
    out += c;
  }
  // Dot elements are not treated here: "%2e%2e" comes out as "..", so cleaning has to follow
  // decoding.
  return out;
}

}  // namespace kivo::http
