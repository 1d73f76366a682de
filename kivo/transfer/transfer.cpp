/*
 * Holds data on offer as items, each giving one thing in several formats, with bytes that are
 * either present or made by a provider on first read. Reads pass from Data through Item to
 * value::read, where a mutex and three states let a provider run at most once, however many
 * threads ask. Copies of a representation share its value and so its result. Snapshot carries data
 * over without running providers, while Materialize runs those of the wanted formats. Failed reads
 * come back as errors, but malformed representations end in Fatal.
 */
#include "kivo/transfer/transfer.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <set>

#include "kivo/base/fatal.h"

namespace kivo::transfer {

const Error ErrFormat = Error::New("transfer: representation unavailable");
const Error ErrProviderPanic = Error::New("transfer: provider panicked");
const Error ErrProviderReentrant = Error::New("transfer: provider reads its own representation");

namespace {

// The value a thrown object carries, for the panic error's text.
std::string thrownText(std::exception_ptr e) {
  // Rethrowing is how the type of a caught exception is found out. The last handler takes types
  // that carry no text.
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& x) {
    return x.what();
  } catch (const std::string& s) {
    return s;
  } catch (const char* s) {
    return s ? s : "";
  } catch (...) {
    return "unknown exception";
  }
}

// Formats made of lines, so that the bytes of several items can be put together. For other formats
// Data::Read takes the first item that has them.
bool joined(const Format& f) { return f == TextPlain || f == URIList || f == FileList; }

bool equalFold(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // The cast matters: tolower is undefined for negative values, which a plain char above
           // 127 can have.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view range(const UriTextRangeA& r) {
  // A part the URL lacks has null pointers and gives an empty view. Absent and empty then look
  // alike, so callers that need the difference test the pointer itself.
  if (r.first == nullptr || r.afterLast == nullptr) return {};
  return {r.first, static_cast<size_t>(r.afterLast - r.first)};
}

// The decoded path of a local "file" URL; empty when line is not one.
std::optional<std::string> localPath(const std::string& line) {
  UriUriA uri;
  const char* errPos = nullptr;
  if (uriParseSingleUriA(&uri, line.c_str(), &errPos) != URI_SUCCESS) return std::nullopt;
  // Set up only after a successful parse. From here on each return frees the parsed parts, whose
  // ranges point into line.
  struct freeURI {
    UriUriA* u;
    ~freeURI() { uriFreeUriMembersA(u); }
  } guard{&uri};
  // The parser stops at an embedded NUL of the line itself.
  if (line.find('\0') != std::string::npos) return std::nullopt;
  if (!equalFold(range(uri.scheme), "file")) return std::nullopt;
  std::string_view host = range(uri.hostText);
  if (!host.empty() && !equalFold(host, "localhost")) return std::nullopt;
  if (uri.userInfo.first != nullptr || uri.portText.first != nullptr) return std::nullopt;

  std::string path;
  // uriparser does not set absolutePath for a URL with a host, so the presence of a host also
  // counts as a leading slash.
  const bool rooted = uri.absolutePath || uri.hostText.first != nullptr;
  bool first = true;
  for (const UriPathSegmentA* s = uri.pathHead; s != nullptr; s = s->next) {
    std::string seg(range(s->text));
    std::vector<char> buf(seg.begin(), seg.end());
    buf.push_back('\0');
    // Decodes within the copy, which works because the result is never longer than the input. A
    // plus sign and line breaks are left as they are, and the returned pointer marks the new end:
    // "a%20b" becomes "a b" with n = 3.
    const char* end = uriUnescapeInPlaceExA(buf.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    size_t n = static_cast<size_t>(end - buf.data());
    if (std::memchr(buf.data(), '\0', n) != nullptr) return std::nullopt;  // a %00
    if (!first || rooted) path += '/';
    path.append(buf.data(), n);
    first = false;
  }
  // "/C:/x": a drive letter, which is no absolute path here.
  if (path.size() > 3 && path[0] == '/' && path[2] == ':') path.erase(0, 1);
  // Refuses "file:a", which yields just "a", a URL without a path, and the drive paths whose slash
  // was dropped above.
  if (path.empty() || path[0] != '/') return std::nullopt;
  return path;
}

std::string text(const Buffer& b) { return std::string(b.begin(), b.end()); }

}  // namespace

std::optional<std::string> LocalPath(const std::string& url) { return localPath(url); }

bool ValidFormat(const Format& f) {
  // The length is given because the literal begins with a NUL and would otherwise be taken for an
  // empty string.
  return !f.empty() && f.find_first_of(std::string_view("\0\r\n", 3)) == std::string::npos;
}

// --- value -------------------------------------------------------------------

value::value(Buffer b) : st(state::done), bytes(std::move(b)) {}
value::value(Provider p) : st(state::pending), provider(std::move(p)) {}
value::value(Buffer b, Error e) : st(state::done), bytes(std::move(b)), err(std::move(e)) {}

// The first reader moves the value from pending to running and calls the provider, while others
// wait for done. The outcome is final: a failure is stored like bytes and returned to later
// readers without another try.
kivo::Result<Buffer> value::read() {
  std::unique_lock<std::mutex> lock(mu);
  while (st == state::running) {
    // Waiting for ourselves would never end.
    if (runner == std::this_thread::get_id()) return ErrProviderReentrant;
    cv.wait(lock);
  }
  if (st == state::pending) {
    st = state::running;
    runner = std::this_thread::get_id();
    // Moved out so that whatever the provider holds is released after its single run instead of
    // living as long as the value.
    Provider p = std::move(provider);
    // The provider runs unlocked. Otherwise settled() would block for as long as it takes, and a
    // provider reading its own value would hang on the mutex instead of reaching the check above.
    lock.unlock();
    Buffer got;
    Error e;
    try {
      kivo::Result<Buffer> r = p();
      e = r.error();
      if (e.ok()) got = std::move(r).value();
    } catch (...) {
      // The thrown text goes into the message, with ErrProviderPanic wrapped as the cause.
      e = Error::Wrap(ErrProviderPanic.text() + ": " + thrownText(std::current_exception()),
                      ErrProviderPanic);
    }
    lock.lock();
    bytes = std::move(got);
    err = std::move(e);
    st = state::done;
    cv.notify_all();
  }
  if (err) return err;
  return bytes;
}

// Once true it stays true, since nothing leaves done. That is why Snapshot may ask this first and
// fetch the result under a second lock.
bool value::settled() {
  std::lock_guard<std::mutex> lock(mu);
  return st == state::done;
}

// Does not wait. Before the value is settled it gives empty bytes and no error, so ask settled()
// first.
std::pair<Buffer, Error> value::settledResult() {
  std::lock_guard<std::mutex> lock(mu);
  return {bytes, err};
}

// --- constructors ------------------------------------------------------------

Representation Bytes(const Format& format, Buffer bytes) {
  if (!ValidFormat(format)) Fatal("transfer: invalid format");
  return {format, std::make_shared<transfer::value>(std::move(bytes))};
}

Representation Lazy(const Format& format, Provider provider) {
  if (!ValidFormat(format)) Fatal("transfer: invalid format");
  if (!provider) Fatal("transfer: invalid or duplicate representation");
  return {format, std::make_shared<transfer::value>(std::move(provider))};
}

Item::Item(std::vector<Representation> rs) : reps(std::move(rs)) {
  std::set<Format> seen;
  for (const auto& r : reps) {
    // Item::Read uses the value without a null check and stops at the first match, so a null value
    // or a repeated format must not get in.
    if (!r.value || !ValidFormat(r.format) || !seen.insert(r.format).second) {
      Fatal("transfer: invalid or duplicate representation");
    }
  }
}

std::vector<Format> Item::Formats() const {
  std::vector<Format> out;
  out.reserve(reps.size());
  for (const auto& r : reps) out.push_back(r.format);
  return out;
}

bool Item::Has(const Format& format) const {
  return std::any_of(reps.begin(), reps.end(), [&](const auto& r) { return r.format == format; });
}

kivo::Result<Buffer> Item::Read(const Format& format) const {
  for (const auto& r : reps)
    if (r.format == format) return r.value->read();
  return ErrFormat;
}

// --- data --------------------------------------------------------------------

std::shared_ptr<const Data> Data::Text(const std::string& t) {
  return std::make_shared<const Data>(
      std::vector<Item>{Item({Bytes(TextPlain, Buffer(t.begin(), t.end()))})});
}

// Lists formats in the order they are first met: items with {A, B} and {B, C} give A, B, C.
std::vector<Format> Data::Formats() const {
  std::vector<Format> out;
  std::set<Format> seen;
  for (const auto& it : items)
    for (const auto& r : it.Reps())
      if (seen.insert(r.format).second) out.push_back(r.format);
  return out;
}

// The caller's order decides, not that of the items: asked for {X, Y}, it returns X even if only
// the second item has X and the first has Y.
std::optional<Format> Data::Preferred(const std::vector<Format>& formats) const {
  for (const auto& f : formats)
    for (const auto& it : items)
      if (it.Has(f)) return f;
  return std::nullopt;
}

Data Data::Snapshot() const {
  std::vector<Item> out;
  out.reserve(items.size());
  for (const auto& it : items) {
    std::vector<Representation> reps;
    for (const auto& r : it.Reps()) {
      // A provider that finishes just after this check does no harm: the shared value then simply
      // holds the result.
      if (r.value->settled()) {
        auto [b, e] = r.value->settledResult();
        reps.push_back({r.format, std::make_shared<transfer::value>(std::move(b), std::move(e))});
      } else {
        reps.push_back(r);  // shared: its provider still runs only once
      }
    }
    out.emplace_back(std::move(reps));
  }
  return Data(std::move(out));
}

// The first failing item fails the whole read, even when earlier items gave their bytes.
kivo::Result<Buffer> Data::Read(const Format& format) const {
  std::vector<Buffer> parts;
  for (const auto& it : items) {
    if (!it.Has(format)) continue;
    kivo::Result<Buffer> r = it.Read(format);
    if (!r.ok()) return r.error();
    parts.push_back(std::move(r).value());
    // Stopping here also spares the providers of later items, whose bytes would not be used.
    if (!joined(format)) break;
  }
  if (parts.empty()) return ErrFormat;
  if (parts.size() == 1) return std::move(parts[0]);
  // Separators go between parts only: texts "a" and "b" give "a\nb", with nothing added at the
  // end.
  const std::string sep = format == TextPlain ? "\n" : "\r\n";
  Buffer out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out.insert(out.end(), sep.begin(), sep.end());
    out.insert(out.end(), parts[i].begin(), parts[i].end());
  }
  return out;
}

// Providers of formats not asked for do not run, and items left without a representation are
// dropped. One failed read ends it all, with no partial result.
kivo::Result<Data> Data::Materialize(const std::vector<Format>& formats) const {
  std::vector<Item> out;
  for (const auto& it : items) {
    std::vector<Representation> reps;
    for (const auto& r : it.Reps()) {
      if (std::find(formats.begin(), formats.end(), r.format) == formats.end()) continue;
      kivo::Result<Buffer> b = r.value->read();
      if (!b.ok()) return b.error();
      reps.push_back(Bytes(r.format, std::move(b).value()));
    }
    if (!reps.empty()) out.emplace_back(std::move(reps));
  }
  if (out.empty()) return ErrFormat;
  return Data(std::move(out));
}

std::vector<std::string> SplitLines(const std::string& t) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t nl = t.find('\n', start);
    std::string line = t.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
    // Only a carriage return before a newline is dropped. "a\r\nb\n" gives "a", "b" and a last
    // empty line, and empty text gives one empty line.
    if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(std::move(line));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return out;
}

kivo::Result<std::vector<std::string>> Data::URLs() const {
  kivo::Result<Buffer> r = Read(URIList);
  if (!r.ok()) return r.error();
  std::vector<std::string> out;
  for (auto& line : SplitLines(text(*r))) {
    const char* ws = " \t\r\n\f\v";
    size_t b = line.find_first_not_of(ws);
    if (b == std::string::npos) continue;
    size_t e = line.find_last_not_of(ws);
    std::string s = line.substr(b, e - b + 1);
    // Lines starting with # are comments in a URI list. Blank lines were skipped above, so s has a
    // first character.
    if (s[0] == '#') continue;
    out.push_back(std::move(s));
  }
  return out;
}

// Lines that are no local file URLs are left out silently, so the result can be shorter than the
// input or empty.
std::vector<std::string> FilePaths(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines)
    if (auto p = localPath(l)) out.push_back(std::move(*p));
  return out;
}

kivo::Result<std::vector<std::string>> Data::Files() const {
  kivo::Result<Buffer> r = Read(FileList);
  if (r.ok()) return FilePaths(SplitLines(text(*r)));
  // Only a missing file list leads on to the URLs. If its provider failed, that error is reported
  // and not hidden behind another format.
  if (!r.error().Is(ErrFormat)) return r.error();
  kivo::Result<std::vector<std::string>> urls = URLs();
  if (!urls.ok()) return urls.error();
  return FilePaths(*urls);
}

// Other bits are masked off, both known ones may remain together, and if nothing is left copying
// is assumed.
Operation Allowed(Operation op) {
  op &= OpCopy | OpMove;
  return op == 0 ? OpCopy : op;
}

// Follows the caller's order like Data::Preferred, but looks at format names alone and needs no
// data.
std::optional<Format> Offer::Preferred(const std::vector<Format>& formats) const {
  for (const auto& f : formats)
    if (std::find(Formats.begin(), Formats.end(), f) != Formats.end()) return f;
  return std::nullopt;
}

}  // namespace kivo::transfer
