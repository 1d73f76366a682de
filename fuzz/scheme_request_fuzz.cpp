// A request made of fuzz bytes: a URL, a method and header fields (Range,
// If-Range, If-Match, If-None-Match, Origin), served by the file server
// over a sub-tree of files with a secret beside it. The request never
// reaches the secret, the cleaned path is always a valid name, ranges stay
// inside the file, and a declared length is what the body has.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "kivo/base/fs.h"
#include "kivo/base/http.h"
#include "kivo/frontend.h"

namespace {

using namespace kivo;

class recorder : public http::ResponseWriter {
 public:
  http::Header& Header() override { return header; }
  void WriteHeader(int s) override {
    if (status == 0) status = s;
  }
  Error Write(std::span<const uint8_t> data) override {
    if (status == 0) status = 200;
    body.append(data.begin(), data.end());
    return Error();
  }
  void Flush() override {}

  http::Header header;
  int status = 0;
  std::string body;
};

const FSPtr& files() {
  static const FSPtr site = [] {
    FSPtr all = MemoryFS({{"secret.txt", "TOPSECRET"},
                          {"site/index.html", "<html>index</html>"},
                          {"site/a.txt", "0123456789abcdef"},
                          {"site/d/b.js", "export{}"}});
    return *Sub(all, "site");
  }();
  return site;
}

void check(bool ok) {
  if (!ok) std::abort();
}

// Fields separated by a 0xFF byte: url, method, then header values.
std::vector<std::string_view> split(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); i++) {
    if (i == s.size() || static_cast<unsigned char>(s[i]) == 0xFF) {
      out.push_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> f = split(in);
  auto field = [&](size_t i) { return i < f.size() ? std::string(f[i]) : std::string(); };

  // Path pieces alone.
  std::string clean = http::CleanRootedPath(in);
  check(!clean.empty() && clean.front() == '/');
  check(clean == "/" || ValidPath(clean.substr(1)));
  if (Result<std::string> d = http::DecodePath(field(0)); d.ok()) {
    check(d->find('\0') == std::string::npos);
  }

  // Ranges against a size taken from the input.
  int64_t rsize = size > 0 ? data[0] : 0;
  http::RangeResult r = http::ParseRange(field(2), rsize);
  int64_t total = 0;
  check(r.Ranges.size() <= http::kMaxRanges);
  for (const http::ByteRange& b : r.Ranges) {
    check(b.Start >= 0 && b.Length > 0 && b.Start + b.Length <= rsize);
    total += b.Length;
  }
  check(total <= rsize);
  (void)http::DetectContentType({data, size});

  Result<http::URL> url = http::ParseURL(field(0));
  if (!url.ok()) return 0;
  http::Request req;
  req.Context = Context::Background();
  req.Method = field(1);
  req.URL = *url;
  req.RequestURI = url->RequestURI();
  http::Header::Map raw = {{"range", {field(2)}},
                           {"if-range", {field(3)}},
                           {"IF-MATCH", {field(4)}},
                           {"If-None-Match", {field(5)}},
                           {"origin", {field(6)}}};
  for (auto it = raw.begin(); it != raw.end();) {
    it = it->second.front().empty() ? raw.erase(it) : std::next(it);
  }
  req.Header = http::Header::From(raw);
  recorder w;
  FileServer(files())(w, req);
  check(w.body.find("TOPSECRET") == std::string::npos);
  check(w.status >= 100 && w.status <= 599);
  if (const auto* cl = w.header.Values("Content-Length");
      cl != nullptr && req.Method != "HEAD" && w.status != 304 && w.status != 412) {
    check(cl->front() == std::to_string(w.body.size()));
  }
  return 0;
}
