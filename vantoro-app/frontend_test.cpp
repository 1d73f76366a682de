// The built-in splash frontend as the private scheme's file server serves it.
#include <gtest/gtest.h>

#include <string>

#include "kivo/base/fs.h"
#include "kivo/base/http.h"
#include "kivo/embedded/vantoro_files.h"
#include "kivo/frontend.h"

namespace {

// Keeps a response in memory, so a test can read status, headers and body after the handler
// returns.
class Recorder : public kivo::http::ResponseWriter {
 public:
  kivo::http::Header& Header() override { return header; }
  void WriteHeader(int s) override {
    // The first status wins and later calls change nothing; 0 means none has been set yet.
    if (status == 0) status = s;
  }
  kivo::Error Write(std::span<const uint8_t> data) override {
    // A body written before any WriteHeader implies 200, as in HTTP servers of this style.
    if (status == 0) status = 200;
    body.append(data.begin(), data.end());
    return {};
  }
  void Flush() override {}

  kivo::http::Header header;
  int status = 0;
  std::string body;
};

// Calls the file server directly, with no host or web view between; path needs its leading slash
// because it is appended to the host name.
Recorder get(const std::string& path) {
  kivo::Result<kivo::FSPtr> files = kivo::Sub(kivo::embedded::vantoro_files(), "kivo_frontend");
  EXPECT_TRUE(files.ok());
  kivo::http::Request r;
  r.Context = kivo::Context::Background();
  r.Method = "GET";
  r.RawURL = "kivo://localhost" + path;
  r.URL = *kivo::http::ParseURL(r.RawURL);
  r.RequestURI = path;
  Recorder w;
  kivo::FileServer (*files)(w, r);
  return w;
}

TEST(SplashFrontend, TheRootIsThePage) {
  Recorder w = get("/");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.header.Get("Content-Type"), "text/html; charset=utf-8");
  // Pins the exact page size; AClientRouteGetsThePage repeats the number, so a changed page means
  // updating both.
  EXPECT_EQ(w.body.size(), 659u);
  // What the page pulls in is there, under the names it uses.
  for (const char* part :
       {"/assets/index-BGealozB.js", "/assets/index-BjuZ63bs.css", "/logo.png",
        "viewport-fit=cover", "lang=\"zh-CN\"", "aria-hidden=\"true\"", ">Vantoro<"}) {
    EXPECT_NE(w.body.find(part), std::string::npos) << part;
  }
}

TEST(SplashFrontend, ItsFilesHaveTheirTypes) {
  struct Case {
    const char* path;
    const char* type;
  };
  const Case cases[] = {
      {"/assets/index-BGealozB.js", "text/javascript; charset=utf-8"},
      {"/assets/index-BjuZ63bs.css", "text/css; charset=utf-8"},
      {"/logo.png", "image/png"},
  };
  for (const Case& c : cases) {
    Recorder w = get(c.path);
    EXPECT_EQ(w.status, 200) << c.path;
    EXPECT_EQ(w.header.Get("Content-Type"), c.type) << c.path;
    EXPECT_FALSE(w.body.empty()) << c.path;
  }
  // The logo is a 256 x 256 PNG: the signature, then IHDR's width and height.
  Recorder logo = get("/logo.png");
  // Signature 8, chunk length 4, chunk type 4, width 4 and height 4 make 24 bytes; stopping here
  // keeps substr(16, 8) from throwing on a short body.
  ASSERT_GE(logo.body.size(), 24u);
  EXPECT_EQ(logo.body.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // Both numbers are big-endian: 0 0 1 0 is 256. The explicit length keeps the leading NUL from
  // ending the string.
  EXPECT_EQ(logo.body.substr(16, 8), std::string("\0\0\1\0\0\0\1\0", 8));
}

TEST(SplashFrontend, AClientRouteGetsThePage) {
  Recorder w = get("/offline");
  EXPECT_EQ(w.status, 200);
  EXPECT_EQ(w.body.size(), 659u);
}

}  // namespace
