// A small HTTP request and response model: what a handler of a private
// scheme sees (a request, a response writer) and the pieces a file server
// is made of (URLs, header maps, status texts, content types, ranges and
// request paths). Nothing here talks to a network.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/base/context.h"
#include "kivo/base/error.h"
#include "kivo/base/result.h"

namespace kivo::http {

// "content-type" and "CONTENT-TYPE" become "Content-Type": each letter
// after the start or a "-" upper case, the others lower case. A name with a
// byte that cannot be in a header name is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Header fields by canonical name; the values of one name keep their order.
class Header {
 public:
  using Map = std::map<std::string, std::vector<std::string>>;

  // The first value, or empty.
  std::string Get(std::string_view name) const;
  bool Has(std::string_view name) const;
  const std::vector<std::string>* Values(std::string_view name) const;
  void Set(std::string_view name, std::string value);
  void Add(std::string_view name, std::string value);
  void Del(std::string_view name);

  const Map& map() const { return m_; }
  bool empty() const { return m_.empty(); }
  void clear() { m_.clear(); }
  // Fields of another map, their names made canonical (values of names
  // that differ only in case are joined in the map's order).
  static Header From(const Map& fields);

 private:
  Map m_;
};

// An absolute URL split into its parts. Path, query and fragment stay as
// they were written (percent-escapes kept); Host is lower-cased.
struct URL {
  std::string Scheme;  // lower-cased
  std::string User;    // user info, without the "@"
  std::string Host;
  std::string Port;
  std::string RawPath;  // "/" when the URL has none
  std::string RawQuery;
  bool HasQuery = false;
  std::string Fragment;

  // RawPath, then "?" and RawQuery when there is a query.
  std::string RequestURI() const;
};

// Fails with "kivo: invalid URL %q" for text that is not an absolute URL
// with an authority (scheme "://" host).
Result<URL> ParseURL(std::string_view text);

struct Request {
  ContextPtr Context;
  std::string Method;
  std::string RawURL;  // as the platform gave it
  http::URL URL;
  std::string RequestURI;
  http::Header Header;
  std::vector<uint8_t> Body;
  // The length of Body: taken from the body itself, whatever a
  // "Content-Length" field claims.
  int64_t ContentLength = 0;
  std::string RemoteAddr;
};

// The response side of a request, as a handler writes it.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;

  // The fields sent with the head; changes after the head went out are
  // ignored.
  virtual http::Header& Header() = 0;
  // Only the first call counts; a Write without one means 200.
  virtual void WriteHeader(int status) = 0;
  // Fails once the response cannot take more (the request was cancelled,
  // the platform refused a chunk, more than a declared length).
  virtual Error Write(std::span<const uint8_t> data) = 0;
  // Sends what is buffered now.
  virtual void Flush() = 0;

  Error Write(std::string_view text) {
    return Write(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
};

using Handler = std::function<void(ResponseWriter&, const Request&)>;

// "OK", "Not Found", ...; empty for a code without a text.
std::string_view StatusText(int status);

// Writes a plain-text error page: the text and a newline, with
// "text/plain; charset=utf-8" and "X-Content-Type-Options: nosniff".
void WriteError(ResponseWriter& w, std::string_view text, int status);

// The media type of bytes by the WHATWG sniffing rules (at most the first
// 512 bytes are looked at); "application/octet-stream" when nothing fits.
std::string DetectContentType(std::span<const uint8_t> data);

// The media type of a file-name extension (".js", any case); empty when
// the table has none.
std::string TypeByExtension(std::string_view ext);

// The extension of a slash-separated path's last element, with its ".";
// empty when it has none.
std::string_view Extension(std::string_view path);

// One satisfiable byte range of a representation.
struct ByteRange {
  int64_t Start = 0;
  int64_t Length = 0;
  // "bytes a-b/size".
  std::string ContentRange(int64_t size) const;
};

// At most this many ranges are honoured in one request; a request with
// more gets the whole representation.
constexpr size_t kMaxRanges = 16;

enum class RangeOutcome {
  kWhole,          // no usable Range: send everything (200)
  kRanges,         // send the ranges (206)
  kUnsatisfiable,  // none overlaps the representation (416)
};

struct RangeResult {
  RangeOutcome Outcome = RangeOutcome::kWhole;
  std::vector<ByteRange> Ranges;
};

// Reads a "Range" field ("bytes=a-b", "a-", "-n", several separated by
// commas) against a representation of `size` bytes. A field that is not
// valid, names another unit, has more than kMaxRanges ranges or asks for
// more bytes in total than the representation has is ignored (kWhole);
// ranges that start past the end are dropped, and when none is left the
// answer is kUnsatisfiable.
RangeResult ParseRange(std::string_view field, int64_t size);

// Lexical cleaning of a slash-separated path as a rooted path: the result
// starts with "/", has no empty, "." or ".." elements ("/.." is "/") and no
// trailing slash except for the root itself.
std::string CleanRootedPath(std::string_view path);

// Percent-decodes a URL path. Fails for a malformed escape, for a NUL byte
// (escaped or not) and for an escaped "/" (which would turn one path
// element into two).
Result<std::string> DecodePath(std::string_view rawPath);

}  // namespace kivo::http
