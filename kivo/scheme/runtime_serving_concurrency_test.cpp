// The page runtime module served by the "kivo" scheme beside the product's
// frontend, as a page (also a trusted remote one) imports it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "kivo/scheme/scheme_testing.h"

namespace kivo::schemetest {
namespace {

// Drives requests for the page runtime module through the scheme handler and checks the status,
// body and headers a page receives. The expected body is read from disk at KIVO_RUNTIME_JS, so the
// served bytes are compared with the file itself. Each test installs the frontend it needs with
// SetFrontend before calling app.serve on the fixture's window.
std::string shippedRuntime() {
  std::ifstream in(KIVO_RUNTIME_JS, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class RuntimeServing : public ::testing::Test {
 protected:
  Running app;
  std::shared_ptr<Window> window = std::make_shared<Window>();
};

TEST_F(RuntimeServing, BesideTheFrontend) {
  const std::string runtime = shippedRuntime();
  // An unreadable file would give an empty string, so stop here rather than compare answers with
  // nothing.
  ASSERT_THAT(runtime, ::testing::HasSubstr("function bind("));
  SetFrontend(MemoryFS({{"index.html", "<p>app"}}));
  struct Case {
    std::string path;
    int status;
    std::string body, location;
  };
  // Dot segments and %2D (a hyphen) must reach the same module. The trailing-slash 301 arrives
  // unfollowed: its target lies in directory "/", the request in "/kivo-runtime.js/", and
  // serveScheme follows redirects only within one directory.
  const Case cases[] = {
      {"/kivo-runtime.js", 200, runtime, ""},
      {"/assets/../kivo-runtime.js", 200, runtime, ""},
      {"/kivo%2Druntime.js", 200, runtime, ""},
      {"/kivo-runtime.js/", 301, "", "/kivo-runtime.js"},
      {"/assets/kivo-runtime.js", 404, "404 page not found\n", ""},
      {"/", 200, "<p>app", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Answer a = app.serve(window, "GET", "kivo://localhost" + c.path);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
    EXPECT_EQ(a.get("Location"), c.location);
    if (c.status == 200 && c.body == runtime) {
      // A module script needs a script type.
      EXPECT_EQ(a.get("Content-Type"), "text/javascript; charset=utf-8");
    }
  }
}

TEST_F(RuntimeServing, TheFrontendsOwnFileWins) {
  SetFrontend(MemoryFS({{"index.html", "<p>app"}, {"kivo-runtime.js", "export const mine = 1;"}}));
  EXPECT_EQ(app.serve(window, "GET", "kivo://localhost/kivo-runtime.js").body,
            "export const mine = 1;");
}

TEST_F(RuntimeServing, WithoutAFrontendNothingIsServed) {
  // Holds only while no frontend is set, hence no SetFrontend call.
  Answer a = app.serve(window, "GET", "kivo://localhost/kivo-runtime.js");
  EXPECT_EQ(a.status, 404);
  EXPECT_THAT(a.body, ::testing::HasSubstr("<title>No frontend</title>"));
}

TEST_F(RuntimeServing, ATrustedRemotePageMayImportIt) {
  SetFrontend(MemoryFS({{"index.html", "<p>app"}}));
  window->trusted = {"https://app.vantoro.example"};
  Answer a = app.serve(window, "GET", "kivo://localhost/kivo-runtime.js",
                       {{"origin", {"https://app.vantoro.example"}}});
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.get("Access-Control-Allow-Origin"), "https://app.vantoro.example");
  // allowCORS returns before setting any field for an untrusted origin, yet the request still
  // reaches the handler; only the missing header is checked.
  Answer other = app.serve(window, "GET", "kivo://localhost/kivo-runtime.js",
                           {{"origin", {"https://evil.example"}}});
  EXPECT_FALSE(other.has("Access-Control-Allow-Origin"));
}

}  // namespace
}  // namespace kivo::schemetest
