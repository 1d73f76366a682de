// The frontend of the "kivo" scheme: the files SetFrontend stored, served
// by a static file server with a fallback to index.html for client-side
// routes.
#include <mutex>

#include "kivo/base/random.h"
#include "kivo/embedded/kivo_runtime_files.h"
#include "kivo/frontend.h"
#include "kivo/scheme/scheme_internal.h"

namespace kivo {

namespace {

// Guards the pointer, not the files: it is held just long enough to copy or replace frontendFiles,
// and a request then works on its own copy without the lock.
std::mutex frontendMu;
FSPtr frontendFiles;

constexpr std::string_view notFound = "404 page not found";

const char noFrontendPage[] =
    "<!doctype html>\n"
    "<html lang=\"en\">\n"
    "<head><meta charset=\"utf-8\"><title>No frontend</title></head>\n"
    "<body>\n"
    "<h1>No frontend</h1>\n"
    "<p>This build has no web files to serve here. Embed your frontend folder with\n"
    "<code>kivo_embed()</code> in CMake and pass it to <code>kivo::SetFrontend</code>\n"
    "before <code>App.Run</code>, or load the window from a web address instead.</p>\n"
    "</body>\n"
    "</html>\n";

// The size test comes first because the subtraction is unsigned and would wrap for a string
// shorter than the suffix.
bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// A path for a Location field: every byte outside the unreserved set and
// "/" escaped.
std::string escapePath(std::string_view p) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Taken as unsigned so that bytes above 127 give valid indexes. The high four bits pick the
  // first digit and the low four the second: a space, 0x20, becomes "%20", and 0xC3 becomes "%C3".
  for (unsigned char c : p) {
    bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (keep) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += digits[c >> 4];
      out += digits[c & 15];
    }
  }
  return out;
}

void redirect(http::ResponseWriter& w, const http::Request& r, const std::string& path) {
  // The path is decoded text, so a "?" or "%" in a file name must be escaped again or it would
  // change the meaning of the address. The query is still in its raw form and is appended as it
  // came.
  std::string location = escapePath(path);
  if (r.URL.HasQuery && !r.URL.RawQuery.empty()) location += "?" + r.URL.RawQuery;
  w.Header().Set("Location", location);
  w.WriteHeader(301);
}

// Entity tags of a list field ("*" or tags separated by commas).
bool etagListMatches(std::string_view field, std::string_view etag, bool weakCompare) {
  // Drops the weak mark, so that W/"a" and "a" are equal in a weak comparison. The strong one
  // keeps the mark and refuses a tag that has it.
  auto strip = [](std::string_view t) {
    if (t.size() >= 2 && t[0] == 'W' && t[1] == '/') t.remove_prefix(2);
    return t;
  };
  while (!field.empty()) {
    size_t comma = field.find(',');
    std::string_view tag = field.substr(0, comma);
    while (!tag.empty() && (tag.front() == ' ' || tag.front() == '\t')) tag.remove_prefix(1);
    while (!tag.empty() && (tag.back() == ' ' || tag.back() == '\t')) tag.remove_suffix(1);
    // Matches even when the file has no entity tag; a listed tag then matches nothing.
    if (tag == "*") return true;
    if (weakCompare) {
      if (!etag.empty() && strip(tag) == strip(etag)) return true;
    } else if (!etag.empty() && tag == etag && tag.substr(0, 2) != "W/") {
      return true;
    }
    if (comma == std::string_view::npos) break;
    field.remove_prefix(comma + 1);
  }
  return false;
}

// A 304 has no body, so the fields that describe one are removed. An ETag set before stays.
void notModified(http::ResponseWriter& w) {
  http::Header& h = w.Header();
  h.Del("Content-Type");
  h.Del("Content-Length");
  h.Del("Content-Encoding");
  w.WriteHeader(304);
}

// One file's content with its type, entity tag, preconditions and ranges.
void serveContent(http::ResponseWriter& w, const http::Request& r, std::string_view name,
                  const FileInfo& info, std::span<const uint8_t> data) {
  http::Header& h = w.Header();
  // The first 32 characters of the hash, in the quotes an entity tag needs. A file without a hash
  // gets no ETag and its tag stays empty, which the comparisons below treat as no match.
  std::string etag = info.Hash.empty() ? std::string() : "\"" + info.Hash.substr(0, 32) + "\"";
  if (!etag.empty()) h.Set("ETag", etag);
  bool getOrHead = r.Method == "GET" || r.Method == "HEAD";
  // If-Match is tested before If-None-Match and compares strongly: when no tag fits, the request
  // ends with 412 and the later conditions are not looked at.
  if (const auto* v = r.Header.Values("If-Match"); v != nullptr) {
    if (!etagListMatches(r.Header.Get("If-Match"), etag, false)) {
      w.WriteHeader(412);
      return;
    }
  }
  if (r.Header.Has("If-None-Match") && etagListMatches(r.Header.Get("If-None-Match"), etag, true)) {
    if (getOrHead) {
      notModified(w);
    } else {
      w.WriteHeader(412);
    }
    return;
  }
  // A type set earlier is kept. The extension goes before the content, which is examined just for
  // names whose extension tells nothing.
  if (!h.Has("Content-Type")) {
    std::string type = http::TypeByExtension(http::Extension(name));
    if (type.empty()) type = http::DetectContentType(data);
    h.Set("Content-Type", type);
  }
  h.Set("Accept-Ranges", "bytes");
  const int64_t size = static_cast<int64_t>(data.size());
  // Keeps its default value when there is no usable Range field, and the switch below relies on
  // that default meaning the whole file.
  http::RangeResult ranges;
  if (getOrHead && r.Header.Has("Range")) {
    bool useRange = true;
    if (r.Header.Has("If-Range")) {
      // Only an entity tag, compared strongly, can confirm the file; we
      // know no dates.
      std::string ifRange = r.Header.Get("If-Range");
      // If the tag is not exactly the current one, the client's part belongs to other content, so
      // the range is ignored and the whole file is sent.
      useRange = !etag.empty() && ifRange == etag;
    }
    if (useRange) ranges = http::ParseRange(r.Header.Get("Range"), size);
  }
  bool head = r.Method == "HEAD";
  switch (ranges.Outcome) {
    case http::RangeOutcome::kUnsatisfiable:
      h.Set("Content-Range", "bytes */" + std::to_string(size));
      http::WriteError(w, "invalid range: failed to overlap", 416);
      return;
    case http::RangeOutcome::kWhole:
      h.Set("Content-Length", std::to_string(size));
      w.WriteHeader(200);
      if (!head) (void)w.Write(data);
      return;
    case http::RangeOutcome::kRanges:
      break;
  }
  // A single range is sent as plain content with its own Content-Range: the first 100 bytes of
  // 1000 have Start 0 and Length 100, and the length sent is 100, not 1000.
  if (ranges.Ranges.size() == 1) {
    const http::ByteRange& br = ranges.Ranges.front();
    h.Set("Content-Range", br.ContentRange(size));
    h.Set("Content-Length", std::to_string(br.Length));
    w.WriteHeader(206);
    if (!head) {
      (void)w.Write(data.subspan(static_cast<size_t>(br.Start), static_cast<size_t>(br.Length)));
    }
    return;
  }
  // Several ranges: one multipart/byteranges body.
  std::string boundary = RandomText();
  std::string type = h.Get("Content-Type");
  // The part headers are built before anything is sent, because Content-Length must cover them,
  // the data and the closing line.
  std::vector<std::string> heads;
  int64_t total = 0;
  for (const http::ByteRange& br : ranges.Ranges) {
    std::string part = "\r\n--" + boundary + "\r\nContent-Type: " + type +
                       "\r\nContent-Range: " + br.ContentRange(size) + "\r\n\r\n";
    // The leading line break ends the data of the part before, so the first part goes without it.
    // It has to go before the size is added to the total.
    if (heads.empty()) part.erase(0, 2);
    total += static_cast<int64_t>(part.size()) + br.Length;
    heads.push_back(std::move(part));
  }
  // Eight bytes longer than the boundary: four before it and four after it.
  std::string tail = "\r\n--" + boundary + "--\r\n";
  total += static_cast<int64_t>(tail.size());
  h.Set("Content-Type", "multipart/byteranges; boundary=" + boundary);
  h.Set("Content-Length", std::to_string(total));
  w.WriteHeader(206);
  // HEAD gets the same fields as GET, including the full length, but no body.
  if (head) return;
  for (size_t i = 0; i < ranges.Ranges.size(); i++) {
    const http::ByteRange& br = ranges.Ranges[i];
    // A failed write ends the response, as the rest could no longer be placed correctly.
    if (w.Write(heads[i])) return;
    if (w.Write(data.subspan(static_cast<size_t>(br.Start), static_cast<size_t>(br.Length)))) {
      return;
    }
  }
  (void)w.Write(tail);
}

// The static file server over the files, for a cleaned name ("." for the
// root) and the decoded request path it came from.
void serveFile(http::ResponseWriter& w, const http::Request& r, const FS& files,
               const std::string& name, const std::string& upath) {
  // The name as an address path: "." becomes "/" and "docs" becomes "/docs".
  std::string clean = name == "." ? "/" : "/" + name;
  // A folder's page has one address, the folder itself: "/docs/index.html" loses its last ten
  // characters and goes to "/docs/". This is decided before any file is opened.
  if (endsWith(upath, "/index.html")) {
    std::string dir = clean.substr(0, clean.size() - std::string_view("index.html").size());
    redirect(w, r, dir);
    return;
  }
  Result<std::shared_ptr<const File>> f = files.Open(name);
  if (!f.ok()) {
    if (f.error().Is(ErrNotExist) || f.error().Is(ErrInvalid)) {
      http::WriteError(w, notFound, 404);
    } else {
      http::WriteError(w, "500 Internal Server Error", 500);
    }
    return;
  }
  FileInfo info = (*f)->Stat();
  // Taken from the request path because the cleaned name no longer shows a final slash. A folder
  // needs one, so that relative links in its page resolve inside it, and a file must not have one:
  // "/docs" goes to "/docs/" and "/logo.png/" to "/logo.png".
  bool slash = !upath.empty() && upath.back() == '/';
  if (info.IsDir && !slash) {
    redirect(w, r, clean + "/");
    return;
  }
  if (!info.IsDir && slash) {
    redirect(w, r, clean);
    return;
  }
  std::string servedName = name;
  if (info.IsDir) {
    servedName = name == "." ? "index.html" : name + "/index.html";
    f = files.Open(servedName);
    if (!f.ok() || (*f)->Stat().IsDir) {
      // No listings of directories: a folder without an index is not a page.
      http::WriteError(w, notFound, 404);
      return;
    }
    // Size and hash must now be those of the index file, or the entity tag would describe the
    // folder.
    info = (*f)->Stat();
  }
  serveContent(w, r, servedName, info, (*f)->Contents());
}

constexpr std::string_view runtimeName = "kivo-runtime.js";

// Decodes and cleans the path with the same steps as FileServer, so another spelling such as
// "/%6Bivo-runtime.js" is recognised too. A path that is too long or cannot be decoded counts as
// no match, which leaves the 414 or 400 to FileServer.
bool namesRuntime(const http::Request& r) {
  if (r.URL.RawPath.size() > kMaxFrontendPath) return false;
  Result<std::string> decoded = http::DecodePath(r.URL.RawPath);
  if (!decoded.ok()) return false;
  std::string upath = *decoded;
  if (upath.empty() || upath.front() != '/') upath.insert(upath.begin(), '/');
  return http::CleanRootedPath(upath).substr(1) == runtimeName;
}

}  // namespace

// Replaces the files for later requests; one already running keeps the copy it took. A null
// pointer brings back the page that says there is no frontend.
void SetFrontend(FSPtr files) {
  std::lock_guard<std::mutex> lock(frontendMu);
  frontendFiles = std::move(files);
}

FSPtr currentFrontend() {
  std::lock_guard<std::mutex> lock(frontendMu);
  return frontendFiles;
}

// The length sent is one less than the array's size, which leaves out the terminating zero.
void noFrontend(http::ResponseWriter& w) {
  w.Header().Set("Content-Type", "text/html; charset=utf-8");
  w.WriteHeader(404);
  (void)w.Write(std::string_view(noFrontendPage, sizeof noFrontendPage - 1));
}

// The returned handler holds its own pointer to the files. It settles method, length and decoding
// in that order, before any file is opened.
http::Handler FileServer(FSPtr files) {
  return [files = std::move(files)](http::ResponseWriter& w, const http::Request& r) {
    // Files are read, never written: other methods (compared exactly, as
    // methods are) are not allowed, and OPTIONS says which are.
    if (r.Method != "GET" && r.Method != "HEAD") {
      w.Header().Set("Allow", "GET, HEAD, OPTIONS");
      if (r.Method == "OPTIONS") {
        w.WriteHeader(204);
      } else {
        http::WriteError(w, "405 method not allowed", 405);
      }
      return;
    }
    if (r.URL.RawPath.size() > kMaxFrontendPath) {
      http::WriteError(w, "414 request URI too long", 414);
      return;
    }
    Result<std::string> decoded = http::DecodePath(r.URL.RawPath);
    if (!decoded.ok()) {
      http::WriteError(w, "400 bad request", 400);
      return;
    }
    std::string upath = *decoded;
    if (upath.empty() || upath.front() != '/') upath.insert(upath.begin(), '/');
    std::string clean = http::CleanRootedPath(upath);
    // The file system's names have no leading slash and its root is ".": "/a/b.css" becomes
    // "a/b.css".
    std::string name = clean == "/" ? "." : clean.substr(1);
    // A name with an extension goes to the file server even if it does not exist, so a missing
    // "/app.js" is a 404 and not an HTML page with status 200. A missing name without one, such as
    // "/library/42", falls through to index.html.
    if (files->Open(name).ok() || !http::Extension(name).empty()) {
      serveFile(w, r, *files, name, upath);
      return;
    }
    // A client-side route: the application's page answers it.
    Result<std::shared_ptr<const File>> index = files->Open("index.html");
    if (!index.ok() || (*index)->Stat().IsDir) {
      http::WriteError(w, notFound, 404);
      return;
    }
    // Set here because the requested name has no extension to derive a type from.
    w.Header().Set("Content-Type", "text/html; charset=utf-8");
    w.WriteHeader(200);
    (void)w.Write((*index)->Contents());
  };
}

void frontendHandler(http::ResponseWriter& w, const http::Request& r) {
  // Only kivo://localhost/ is the frontend.
  if (r.URL.Host != "localhost" || !r.URL.Port.empty() || !r.URL.User.empty()) {
    http::WriteError(w, notFound, 404);
    return;
  }
  // The files of this request stay alive until it ends, whatever
  // SetFrontend does meanwhile.
  FSPtr files = currentFrontend();
  // Null until SetFrontend has been given files.
  if (!files) {
    noFrontend(w);
    return;
  }
  // The page runtime module is the framework's own file, so that any
  // frontend can import kivo://localhost/kivo-runtime.js; a frontend that
  // brings a file of that name keeps it.
  if (namesRuntime(r) && !files->Open(runtimeName).ok()) {
    // Served through the same file server, so the module gets the same method checks, entity tag
    // and ranges as a frontend's own file.
    FileServer(embedded::kivo_runtime_files())(w, r);
    return;
  }
  // The pointer is not used again here, so it moves into the handler, which lives until this call
  // returns.
  FileServer(std::move(files))(w, r);
}

}  // namespace kivo
