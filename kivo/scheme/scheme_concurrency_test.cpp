// Serving private-scheme requests end to end on the core: a request handed
// over on the main thread, served on a task, answered through a scripted
// responder on the main thread.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "kivo/scheme/scheme_testing.h"

namespace kivo::schemetest {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::UnorderedElementsAre;

// Checks served requests by what a scripted responder recorded: status, fields, body and the
// sequence of Respond, Write, Finish and Fail calls. Most tests go through app.serve, which hands
// back the complete Answer. Tests that must act while a response is still under way build a
// SchemeRequest by hand, start it inside app.onMainThread and then wait on the responder. Content
// comes either from files installed with SetFrontend or from a handler given to
// registerSchemeHandler, where a later registration for the same scheme takes the place of the
// earlier one. Handlers run concurrently with the test, so state touched during serving is atomic
// or locked, and plain locals set by a handler are read after the answer is complete.
const std::string indexHTML = "<!doctype html><html><head><title>Vantoro</title></head></html>";
const std::string moduleJS = "const p=document.createElement('link').relList;export{p};";
// The length is given because the bytes contain NULs, at which a string built from a bare pointer
// would stop. The 16 bytes are 8 of signature, 4 of chunk length and 4 of chunk name, enough for
// the type to be sniffed as image/png.
const std::string pngBytes("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);

FSPtr productFiles() {
  return MemoryFS({
      {"outside.txt", "SECRET"},
      {"kivo_frontend/index.html", indexHTML},
      {"kivo_frontend/logo.png", pngBytes},
      {"kivo_frontend/assets/index-BGealozB.js", moduleJS},
      {"kivo_frontend/assets/index-BjuZ63bs.css", "body{}"},
      {"kivo_frontend/blob.dat", pngBytes},
      {"kivo_frontend/LICENSE", "plain words"},
      {"kivo_frontend/docs/guide/index.html", "<p>guide"},
      {"kivo_frontend/empty/.keep", ""},
      {"kivo_frontend/digits.txt", "0123456789"},
  });
}

// The ASSERT returns from this helper alone. If Sub failed, the calling test would be marked as
// failed but would still run on, without a frontend.
void setProductFrontend() {
  Result<FSPtr> sub = Sub(productFiles(), "kivo_frontend");
  ASSERT_TRUE(sub.ok());
  SetFrontend(*sub);
}

// GoogleTest builds a new fixture for every test, so each one gets its own Running and its own
// window. RoutingAndTheRequestModel relies on this default window having the ID 7.
class Scheme : public ::testing::Test {
 protected:
  Running app;
  std::shared_ptr<Window> window = std::make_shared<Window>();
};

TEST_F(Scheme, FrontendTable) {
  setProductFrontend();
  struct Case {
    // The type and location columns are compared through get, so an empty string there stands for
    // a field that was not sent.
    std::string method, path;
    int status;
    std::string type, body, location;
  };
  const std::string html = "text/html; charset=utf-8";
  const std::string text = "text/plain; charset=utf-8";
  const std::string missing = "404 page not found\n";
  // A path without an extension that names no file gets the index page with 200, so that the page
  // can do its own routing. A missing path with an extension, such as /missing.js, is a 404,
  // because a script or style sheet must not be answered with HTML.
  const Case cases[] = {
      {"GET", "/", 200, html, indexHTML, ""},
      {"GET", "", 200, html, indexHTML, ""},
      {"GET", "/settings", 200, html, indexHTML, ""},
      {"GET", "/settings/profile?tab=2", 200, html, indexHTML, ""},
      {"HEAD", "/settings", 200, html, "", ""},
      {"HEAD", "/", 200, html, "", ""},
      {"GET", "/missing.js", 404, text, missing, ""},
      {"GET", "/assets/nope.css", 404, text, missing, ""},
      {"GET", "/assets/index-BGealozB.js", 200, "text/javascript; charset=utf-8", moduleJS, ""},
      {"GET", "/assets/index-BjuZ63bs.css", 200, "text/css; charset=utf-8", "body{}", ""},
      {"GET", "/logo.png", 200, "image/png", pngBytes, ""},
      {"GET", "/blob.dat", 200, "image/png", pngBytes, ""},  // sniffed
      {"GET", "/LICENSE", 200, text, "plain words", ""},     // exists, no extension: sniffed
      // The file server's redirects within the frontend are followed: the
      // engine would take a 301 as the page.
      {"GET", "/index.html", 200, html, indexHTML, ""},
      {"GET", "/index.html?x=1", 200, html, indexHTML, ""},
      {"HEAD", "/index.html", 200, html, "", ""},
      {"GET", "/docs/guide/index.html", 200, html, "<p>guide", ""},
      {"GET", "/docs/guide", 301, "", "", "/docs/guide/"},  // another directory: passed on
      {"GET", "/docs/guide/", 200, html, "<p>guide", ""},
      {"GET", "/logo.png/", 301, "", "", "/logo.png"},
      {"GET", "/empty/", 404, text, missing, ""},  // no listings
      {"GET", "/a%2Fb", 400, text, "400 bad request\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    Answer a = app.serve(window, c.method, "kivo://localhost" + c.path);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.get("Content-Type"), c.type);
    EXPECT_EQ(a.body, c.body);
    EXPECT_EQ(a.get("Location"), c.location);
    EXPECT_EQ(a.calls.back(), "Finish");
    EXPECT_FALSE(a.offMain);
    // This comparison works because every HEAD row resolves to the index page. A HEAD row for some
    // other file would need that file's length here.
    if (c.method == "HEAD") {
      // Headers alone, with the length of what GET would send.
      EXPECT_EQ(a.get("Content-Length"), std::to_string(indexHTML.size()));
      EXPECT_THAT(a.calls, ElementsAre("Respond 200", "Finish"));
    }
  }
}

TEST_F(Scheme, TheFrontendOnlyReads) {
  setProductFrontend();
  // Methods are compared exactly: lower case, mixed case and a trailing space are all refused just
  // like POST. The last entry is a method of 100 KiB, which must get the same short answer.
  const std::string methods[] = {"POST",  "PUT",     "DELETE",  "TRACE",
                                 "PATCH", "CONNECT", "head",    "get",
                                 "Get",   "GET ",    "options", std::string(100 * 1024, 'M')};
  // The list includes a file that does not exist and the runtime script, which shows that the
  // method is judged before the path: POST /missing.js is a 405, not a 404.
  for (std::string path : {"/", "/settings", "/logo.png", "/missing.js", "/kivo-runtime.js"}) {
    for (const std::string& method : methods) {
      // The method is cut to 16 characters so that a failure does not print the 100 KiB one.
      SCOPED_TRACE(method.substr(0, 16) + " " + path);
      Answer a = app.serve(window, method, "kivo://localhost" + path);
      EXPECT_EQ(a.status, 405);
      EXPECT_EQ(a.get("Allow"), "GET, HEAD, OPTIONS");
      EXPECT_EQ(a.body, "405 method not allowed\n");
      EXPECT_EQ(a.calls.back(), "Finish");
    }
    SCOPED_TRACE(path);
    Answer o = app.serve(window, "OPTIONS", "kivo://localhost" + path);
    EXPECT_EQ(o.status, 204);
    EXPECT_EQ(o.get("Allow"), "GET, HEAD, OPTIONS");
    EXPECT_EQ(o.body, "");
  }
}

TEST_F(Scheme, OnlyLocalhostIsTheFrontend) {
  setProductFrontend();
  // A port or a user name in front of the host is enough to make it a different origin from plain
  // localhost, even though the host name itself matches.
  for (const char* url : {"kivo://evil/", "kivo://localhost:8080/", "kivo://u@localhost/"}) {
    Answer a = app.serve(window, "GET", url);
    EXPECT_EQ(a.status, 404) << url;
    EXPECT_EQ(a.body, "404 page not found\n") << url;
  }
  // The scheme is matched in any case; the host is lower-cased by the URL.
  EXPECT_EQ(app.serve(window, "GET", "KIVO://LOCALHOST/").body, indexHTML);
}

TEST_F(Scheme, TraversalNeverLeavesTheFrontend) {
  setProductFrontend();
  struct Case {
    std::string path;
    int status;
  };
  // Three outcomes are kept apart. Dot segments, plain or percent-encoded, resolve within the
  // frontend and find nothing there, a 404. An encoded slash, an encoded NUL or a malformed escape
  // is a bad request, a 400. A path that is too long is a 414.
  const Case cases[] = {
      {"/../outside.txt", 404},
      {"/../../../outside.txt", 404},
      {"/%2e%2e/outside.txt", 404},
      {"/%2E%2E/%2e%2e/outside.txt", 404},
      {"/.%2e/outside.txt", 404},
      {"/assets/../../outside.txt", 404},
      {"/..%2foutside.txt", 400},
      {"/..%2Foutside.txt", 400},
      {"/%2F..%2Foutside.txt", 400},
      {"/..%5coutside.txt", 404},
      {"/outside.txt%00.js", 400},
      {"/%00", 400},
      {"/%zz", 400},
      {"/" + std::string(5000, 'a'), 414},
      {"/" +
           [] {
             // A thousand steps make a path of 1 + 3000 + 11 = 3012 bytes. That stays below the
             // limit which the 5000-character row above runs into, so this row tests the climbing
             // and not the length.
             std::string s;
             for (int i = 0; i < 1000; i++) s += "../";
             return s;
           }() +
           "outside.txt",
       404},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 60));
    Answer a = app.serve(window, "GET", "kivo://localhost" + c.path);
    EXPECT_EQ(a.status, c.status);
    // Checked for every status, so that an error text quoting file content would be noticed as
    // well.
    EXPECT_THAT(a.body, Not(HasSubstr("SECRET")));
  }
  // Paths the URL parser refuses never reach the files.
  Answer raw = app.serve(window, "GET", std::string("kivo://localhost/\0outside.txt", 29));
  // The URL was built with an explicit length of 29, which is 17 bytes up to the slash, the NUL
  // and the 11 of the file name. Without it the string would end at the NUL and ask for the index
  // page.
  EXPECT_EQ(raw.status, 400);
  EXPECT_THAT(raw.calls, ElementsAre("Respond 400", "Finish"));
}

// Deliberately does not call setProductFrontend, and so depends on no frontend being left over
// from a test that ran earlier in the same process. The page is HTML with status 404 even for a
// script path, unlike the plain text sent for a file missing from an existing frontend.
TEST_F(Scheme, NoFrontendPage) {
  for (const char* path : {"/", "/settings", "/app.js"}) {
    Answer a = app.serve(window, "GET", std::string("kivo://localhost") + path);
    EXPECT_EQ(a.status, 404);
    EXPECT_EQ(a.get("Content-Type"), "text/html; charset=utf-8");
    EXPECT_THAT(a.body, HasSubstr("<title>No frontend</title>"));
    EXPECT_THAT(a.body, HasSubstr("<h1>No frontend</h1>"));
    EXPECT_THAT(a.body, HasSubstr("kivo::SetFrontend"));
  }
}

TEST_F(Scheme, RoutingAndTheRequestModel) {
  // No handler for the scheme: 404; a URL that forms no request: 400.
  EXPECT_THAT(app.serve(window, "GET", "other://localhost/").calls,
              ElementsAre("Respond 404", "Finish"));
  EXPECT_EQ(app.serve(window, "GET", "kivo:opaque").status, 400);

  // The handler copies the request here so that it can be examined once serve has returned.
  http::Request seen;
  std::string caller;
  bool sameContext = false;
  // The pair holds the context in first and the function that cancels it in second. The handler
  // calls second while it is serving, which plays the platform giving up on the request.
  auto platformCtx = Context::WithCancel(Context::Background());
  registerSchemeHandler("Test", [&](http::ResponseWriter& w, const http::Request& r) {
    seen = r;
    caller = r.Context->ValueAs<std::string>(&callerKey);
    // Two observations are combined: the request's context is not done before the cancel and is
    // done right after it. Either one alone would also hold for a context that is unrelated to the
    // platform's.
    sameContext = !r.Context->Done();
    platformCtx.second();
    sameContext = sameContext && r.Context->Done();  // the platform's cancel reaches it
    (void)w.Write("ok");
  });
  // Registered as "Test", asked for as "TEST" and listed as "test": scheme names are stored in
  // lower case and looked up without regard to case.
  EXPECT_TRUE(Protocol.IsHandled("TEST"));
  EXPECT_THAT(protocolState().schemes(), UnorderedElementsAre("kivo", "test"));
  EXPECT_TRUE(isAppScheme("KIVO"));
  EXPECT_FALSE(isAppScheme("https"));

  Answer a = app.serve(window, "PUT", "test://localhost/a%20b/c?q=1#frag",
                       {{"x-custom", {"1", "2"}}, {"content-length", {"999"}}}, nullptr,
                       std::make_shared<Body>("abc"), platformCtx.first);
  EXPECT_EQ(seen.Method, "PUT");
  // The escape %20 stays as it was sent and the query is kept, while the fragment "#frag" is
  // dropped.
  EXPECT_EQ(seen.RequestURI, "/a%20b/c?q=1");
  EXPECT_EQ(seen.URL.Scheme, "test");
  // The request carried the field as "x-custom". Both values arrive in their order, whatever case
  // the name is asked for in.
  EXPECT_EQ(*seen.Header.Values("X-CUSTOM"), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(std::string(seen.Body.begin(), seen.Body.end()), "abc");
  EXPECT_EQ(seen.ContentLength, 3);  // the body's, not the field's
  EXPECT_EQ(seen.RemoteAddr, "kivo:7");
  EXPECT_EQ(caller, "window 7");
  EXPECT_TRUE(sameContext);
  // The platform cancelled the request: the write failed and so does the
  // response.
  EXPECT_THAT(a.calls, ElementsAre("Fail context canceled"));
}

TEST_F(Scheme, RedirectsWithinTheSchemeAndHostAreFollowed) {
  window->trusted = {"https://app.vantoro.example"};
  // The handler runs on a task while the test's thread collects the list through hops(), so both
  // take this lock.
  std::mutex mu;
  std::vector<std::string> seen;  // what each hop asked for
  registerSchemeHandler("test", [&](http::ResponseWriter& w, const http::Request& r) {
    {
      std::lock_guard<std::mutex> lock(mu);
      seen.push_back(r.Method + " " + r.RequestURI + " " +
                     std::string(r.Body.begin(), r.Body.end()));
    }
    const std::string& p = r.URL.RawPath;
    // Builds a redirect that carries a marker field and a body. Both tell afterwards whether the
    // redirect itself became the answer or was followed and thrown away.
    auto to = [&](int status, const std::string& location) {
      w.Header().Set("Location", location);
      w.Header().Set("X-Hop", p);
      w.WriteHeader(status);
      (void)w.Write("<a>moved</a>");
    };
    if (p == "/loop") return to(302, "/loop");
    // A countdown: /n/3 redirects to /n/2, then /n/1, then /n/0, which answers. So /n/N takes
    // exactly N redirects and N + 1 requests.
    if (p.rfind("/n/", 0) == 0) {
      int n = std::stoi(p.substr(3));
      // The cast gives both arms of the conditional the type void, which is also what the handler
      // returns.
      return n == 0 ? (void)w.Write("landed") : to(301, "/n/" + std::to_string(n - 1));
    }
    if (p == "/a/rel") return to(307, "sub?x=1");
    if (p == "/see") return to(303, "/done");
    if (p == "/perm") return to(301, "/done");
    if (p == "/keep") return to(308, "/done");
    if (p == "/away") return to(302, "test://other/done");
    if (p == "/port") return to(302, "test://localhost:8/done");
    if (p == "/web") return to(302, "https://localhost/done");
    if (p == "/empty") return to(302, "");
    if (p == "/dir") return to(301, "/dir/");
    w.Header().Set("Content-Type", "text/plain");
    (void)w.Write("at " + r.RequestURI);
  });
  // Returns what was recorded and leaves the list empty in one step under the lock, so the next
  // request starts from nothing.
  auto hops = [&] {
    std::lock_guard<std::mutex> lock(mu);
    return std::exchange(seen, {});
  };

  struct Case {
    std::string method, path, body;
    // Left empty, the hops are not compared. The /n/10 row uses that, and its count is checked
    // after the loop instead.
    std::vector<std::string> hops;
    int status;
    std::string answer, location;
  };
  const Case cases[] = {
      // Relative to the request; a 307 keeps the method and the body.
      {"POST",
       "/a/rel",
       "data",
       {"POST /a/rel data", "POST /a/sub?x=1 data"},
       200,
       "at /a/sub?x=1",
       ""},
      // 303, and 301 after a POST, ask again with a GET without body; 308
      // keeps the POST.
      {"PUT", "/see", "data", {"PUT /see data", "GET /done "}, 200, "at /done", ""},
      {"POST", "/perm", "data", {"POST /perm data", "GET /done "}, 200, "at /done", ""},
      {"POST", "/keep", "data", {"POST /keep data", "POST /done data"}, 200, "at /done", ""},
      {"PUT", "/perm", "data", {"PUT /perm data", "PUT /done data"}, 200, "at /done", ""},
      // Ten hops are followed.
      {"GET", "/n/10", "", {}, 200, "landed", ""},
      // Another host, port or scheme, or no target: the redirect is the
      // answer.
      {"GET", "/away", "", {"GET /away "}, 302, "<a>moved</a>", "test://other/done"},
      {"GET", "/port", "", {"GET /port "}, 302, "<a>moved</a>", "test://localhost:8/done"},
      {"GET", "/web", "", {"GET /web "}, 302, "<a>moved</a>", "https://localhost/done"},
      {"GET", "/empty", "", {"GET /empty "}, 302, "<a>moved</a>", ""},
      // Another directory: the page's relative links would resolve from
      // the wrong one.
      {"GET", "/dir", "", {"GET /dir "}, 301, "<a>moved</a>", "/dir/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.path);
    // A row with an empty body sends no body object at all, rather than one of zero length.
    Answer a = app.serve(window, c.method, "test://localhost" + c.path,
                         {{"Origin", {"https://app.vantoro.example"}}}, nullptr,
                         c.body.empty() ? nullptr : std::make_shared<Body>(c.body));
    // Drained on every pass, even where the row does not compare it. Otherwise the eleven entries
    // of /n/10 would be counted against the row that follows.
    std::vector<std::string> asked = hops();
    if (!c.hops.empty()) {
      EXPECT_EQ(asked, c.hops);
    }
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.answer);
    EXPECT_EQ(a.get("Location"), c.location);
    EXPECT_EQ(a.calls.back(), "Finish");
    // The cross-origin fields go with the final answer, and a followed
    // hop's own fields stay behind.
    EXPECT_EQ(a.get("Access-Control-Allow-Origin"), "https://app.vantoro.example");
    // In this table a status other than 200 means that the redirect was passed on as the answer,
    // and then its own fields must be there. A status of 200 means a hop was followed, and its
    // X-Hop must be gone.
    EXPECT_EQ(a.has("X-Hop"), c.status != 200);
  }
  EXPECT_EQ(hops().size(), 0u);
  EXPECT_EQ(app.serve(window, "GET", "test://localhost/n/10").body, "landed");
  // The first request and the ten that follow it, /n/10 down to /n/0.
  EXPECT_EQ(hops().size(), 11u);

  // An eleventh redirect fails the request, with the reason in the log.
  ::testing::internal::CaptureStderr();
  Answer loop = app.serve(window, "GET", "test://localhost/loop");
  std::string log = ::testing::internal::GetCapturedStderr();
  const std::string why =
      "kivo: serving test://localhost/loop: more than 10 redirects (the last to "
      "test://localhost/loop)";
  // Fail is the sole call. Nothing was sent to the platform while the hops were being followed, so
  // there is no response that would have to be cut off.
  EXPECT_THAT(loop.calls, ElementsAre("Fail " + why));
  EXPECT_THAT(log, HasSubstr(why + "\n"));
  // Eleven requests again: the eleventh answer is one more redirect, and that one is not followed.
  EXPECT_EQ(hops().size(), 11u);
  ::testing::internal::CaptureStderr();
  Answer eleven = app.serve(window, "GET", "test://localhost/n/11");
  (void)::testing::internal::GetCapturedStderr();
  // The same limit met by a chain that does end. /n/11 needs eleven redirects, one more than
  // /n/10, and fails although /n/0 would have answered.
  EXPECT_EQ(eleven.calls.size(), 1u);
  EXPECT_EQ(eleven.calls[0].rfind("Fail kivo: serving test://localhost/n/11: more than 10", 0), 0u);
  (void)hops();
}

TEST_F(Scheme, CrossOrigin) {
  window->trusted = {"https://app.vantoro.example"};
  // Tells who answered: the count goes up when the handler ran and stays put when a preflight was
  // answered on its behalf.
  int calls = 0;
  registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
    calls++;
    w.WriteHeader(200);
  });
  // Makes the fields a browser sends ahead of a cross-origin POST with two request fields, so that
  // the trusted and the untrusted case differ in the origin alone.
  auto preflight = [](const std::string& origin) {
    return platform::Header{{"Origin", {origin}},
                            {"Access-Control-Request-Method", {"POST"}},
                            {"Access-Control-Request-Headers", {"content-type, x-token"}}};
  };

  Answer a = app.serve(window, "OPTIONS", "kivo://localhost/api",
                       preflight("https://app.vantoro.example"));
  EXPECT_EQ(a.status, 204);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(a.get("Access-Control-Allow-Origin"), "https://app.vantoro.example");
  EXPECT_EQ(a.get("Access-Control-Allow-Methods"), "POST");
  EXPECT_EQ(a.get("Access-Control-Allow-Headers"), "content-type, x-token");
  EXPECT_EQ(a.get("Access-Control-Max-Age"), "600");
  EXPECT_EQ(a.get("Access-Control-Expose-Headers"), "*");
  EXPECT_EQ(a.get("Vary"), "Origin");

  // The field name is in lower case here and must be recognised all the same.
  Answer get = app.serve(window, "GET", "kivo://localhost/api",
                         {{"origin", {"https://app.vantoro.example"}}});
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(get.get("Access-Control-Allow-Origin"), "https://app.vantoro.example");
  EXPECT_EQ(get.get("Access-Control-Expose-Headers"), "*");
  // Max-Age belongs to the preflight's answer; an ordinary response from a trusted origin goes
  // without it.
  EXPECT_FALSE(get.has("Access-Control-Max-Age"));

  // An untrusted origin, "null" included, gets no preflight answer. The OPTIONS request goes on to
  // the handler like any other, and no cross-origin field is added to what the handler says.
  for (const char* origin : {"https://evil.example", "null"}) {
    SCOPED_TRACE(origin);
    Answer u = app.serve(window, "OPTIONS", "kivo://localhost/api", preflight(origin));
    EXPECT_EQ(u.status, 200);  // the handler's answer
    for (const auto& [name, values] : u.header) {
      // A search anchored at position 0 that finds nothing means that the name does not start with
      // the prefix.
      EXPECT_EQ(name.rfind("Access-Control-", 0), std::string::npos) << name;
    }
    EXPECT_FALSE(u.has("Vary"));
  }
  // One call for the GET and one for each of the two untrusted OPTIONS requests.
  EXPECT_EQ(calls, 3);

  // Only well-formed tokens are copied into a preflight's answer.
  struct Case {
    std::string method, headers, allowMethods, allowHeaders;
  };
  // Method and field list are judged separately, so a bad method still lets "x-token" through. In
  // a list, empty items are skipped and blanks trimmed, which turns "Content-Type,,X-Token ,\tx-b"
  // into "Content-Type, X-Token, x-b". One malformed name drops the whole list. The rows with line
  // breaks make sure that a value cannot add a field of its own to the answer.
  const Case cases[] = {
      {"PUT", "Content-Type,,X-Token ,\tx-b", "PUT", "Content-Type, X-Token, x-b"},
      {"POST\r\nSet-Cookie: a=b", "x-token", "", "x-token"},
      {"POST\n", "", "", ""},
      {"PO ST", "", "", ""},
      {"", "x-token", "", "x-token"},
      {std::string(100 * 1024, 'M'), "", "", ""},
      {"POST", "x-token\r\nSet-Cookie: a=b", "POST", ""},
      {"POST", "x-token, bad name", "POST", ""},
      {"POST", "x:y", "POST", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method.substr(0, 16) + " | " + c.headers);
    platform::Header h{{"Origin", {"https://app.vantoro.example"}},
                       {"Access-Control-Request-Method", {c.method}}};
    // The field is left out altogether for an empty column, which is how a preflight without extra
    // fields looks.
    if (!c.headers.empty()) h["Access-Control-Request-Headers"] = {c.headers};
    Answer p = app.serve(window, "OPTIONS", "kivo://localhost/api", h);
    // A refused method or list does not change the status. The browser is refused by the missing
    // Allow field.
    EXPECT_EQ(p.status, 204);
    EXPECT_EQ(p.get("Access-Control-Allow-Methods"), c.allowMethods);
    EXPECT_EQ(p.get("Access-Control-Allow-Headers"), c.allowHeaders);
    EXPECT_EQ(p.has("Access-Control-Allow-Headers"), !c.allowHeaders.empty());
  }
  // Still 3, so none of these preflights reached the handler.
  EXPECT_EQ(calls, 3);
}

TEST_F(Scheme, BufferingAndChunks) {
  struct Case {
    size_t size;
    std::vector<std::string> calls;
    std::string length;  // Content-Length sent
  };
  // The buffer holds 262144 bytes. A body that ends below that is still complete in memory, so its
  // length can be declared: 262143 gets a Content-Length. At 262144 the buffer is full and the
  // head goes out before the end is known, so no length is sent. 300 KiB is 307200 bytes, one full
  // chunk and a rest of 45056.
  const Case cases[] = {
      {0, {"Respond 200", "Finish"}, "0"},
      {12, {"Respond 200", "Write 12", "Finish"}, "12"},
      {262143, {"Respond 200", "Write 262143", "Finish"}, "262143"},
      {262144, {"Respond 200", "Write 262144", "Finish"}, ""},
      {300 * 1024, {"Respond 200", "Write 262144", "Write 45056", "Finish"}, ""},
      {3 * 262144 + 1,
       {"Respond 200", "Write 262144", "Write 262144", "Write 262144", "Write 1", "Finish"},
       ""},
  };
  // The chunks must depend on the total alone and not on how the handler divides its writes.
  for (bool pieces : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.size) + (pieces ? " in pieces" : " at once"));
      std::string body(c.size, 'x');
      registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
        if (!pieces) {
          // Write returns an error that converts to true when it is set, so ASSERT_FALSE means
          // that the write was accepted. In a lambda the ASSERT leaves just the handler, not the
          // test.
          ASSERT_FALSE(w.Write(body));
          return;
        }
        // Pieces of 1000 bytes do not divide 262144 evenly, so one of them has to be split across
        // the border between two chunks.
        for (size_t i = 0; i < body.size(); i += 1000) {
          ASSERT_FALSE(w.Write(std::string_view(body).substr(i, 1000)));
        }
      });
      Answer a = app.serve(window, "GET", "kivo://localhost/big");
      EXPECT_EQ(a.calls, c.calls);
      EXPECT_EQ(a.body, body);
      EXPECT_EQ(a.get("Content-Length"), c.length);
      // Sniffed from the bytes; nothing to sniff in an empty body.
      EXPECT_EQ(a.get("Content-Type"), c.size == 0 ? "" : "text/plain; charset=utf-8");
      EXPECT_FALSE(a.offMain);
    }
  }
}

// Holds the first chunk on the main thread until the handler got four
// chunks out, then checks at every chunk that no more than four were ever
// handed over ahead of the platform.
class SlowResponder : public Responder {
 public:
  // Keeps a reference to the test's counter, which must therefore outlive the responder.
  explicit SlowResponder(const std::atomic<int>& sent) : sent_(sent) {}
  void Write(const platform::Bytes& data) override {
    // Spins until the handler has got its full allowance out. If fewer chunks than that were let
    // through, this loop would not end and the test would hang instead of failing.
    if (received_ == 0) {
      while (sent_.load() < kSchemeInFlight) std::this_thread::yield();
    }
    // Taken before received_ goes up, so the chunk now being delivered still counts as ahead.
    maxAhead = std::max(maxAhead, sent_.load() - received_);
    received_++;
    Responder::Write(data);
  }
  int maxAhead = 0;

 private:
  const std::atomic<int>& sent_;
  int received_ = 0;
};

TEST_F(Scheme, AtMostFourChunksInFlight) {
  std::atomic<int> sent{0};
  registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
    for (int i = 0; i < 12; i++) {
      ASSERT_FALSE(w.Write(std::string(kSchemeChunk, 'c')));
      // Counted after Write has returned, so the number covers the chunks the handler was actually
      // let past.
      sent++;
    }
  });
  auto r = std::make_shared<SlowResponder>(sent);
  Answer a = app.serve(window, "GET", "kivo://localhost/stream", {}, r);
  // One Respond, twelve Writes and one Finish.
  EXPECT_EQ(a.calls.size(), 14u);
  // Equality tests both sides: the wait at the first chunk makes sure that the limit is reached,
  // and the handler must not get beyond it.
  EXPECT_EQ(r->maxAhead, kSchemeInFlight);
}

// Keeps the platform's word that it took each chunk until the test gives
// it (from the test's thread).
class HoldingResponder : public Responder {
 public:
  // The data is recorded at once, but the callback that reports it as taken is put aside. Until
  // that runs, the chunk still counts against the handler's allowance.
  void WriteThen(const platform::Bytes& data, std::function<void()> taken) override {
    Responder::Write(data);
    std::lock_guard<std::mutex> lock(heldMu_);
    held_.push_back(std::move(taken));
    maxHeld = std::max(maxHeld, static_cast<int>(held_.size()));
    heldCv_.notify_all();
  }
  // Waits for a chunk that is not taken yet, and takes it.
  void takeOne(std::atomic<int>& taken) {
    std::function<void()> fn;
    {
      std::unique_lock<std::mutex> lock(heldMu_);
      heldCv_.wait(lock, [&] { return !held_.empty(); });
      // The callback is moved out under the lock and run without it. Running it can let the next
      // chunk through to WriteThen, which needs the same mutex. Taking the front keeps the order
      // in which the chunks came.
      fn = std::move(held_.front());
      held_.erase(held_.begin());
    }
    // Counted before the callback runs. The callback may release the handler at once, and the
    // handler then compares its own count with this one; counting afterwards would let it read a
    // stale number and fail for no reason.
    taken++;
    fn();
  }
  // Waits until n chunks are held at the same time and leaves them untaken.
  void waitHeld(size_t n) {
    std::unique_lock<std::mutex> lock(heldMu_);
    heldCv_.wait(lock, [&] { return held_.size() >= n; });
  }
  int maxHeld = 0;  // read once the answer is complete

 private:
  std::mutex heldMu_;
  std::condition_variable heldCv_;
  std::vector<std::function<void()>> held_;
};

TEST_F(Scheme, TheHandlerRunsAtMostFourChunksAheadOfWhatThePlatformTook) {
  std::atomic<int> taken{0};
  registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
    for (int i = 1; i <= 12; i++) {
      ASSERT_FALSE(w.Write(std::string(kSchemeChunk, 'c')));
      // Checked after Write returned. With four in flight, chunk 5 may get here once one chunk has
      // been taken, as 5 <= 1 + 4, and chunk 6 needs a second one.
      EXPECT_LE(i, taken.load() + kSchemeInFlight) << "chunk " << i;
    }
  });
  auto r = std::make_shared<HoldingResponder>();
  // Built by hand because the chunks have to be taken while the response is still running, whereas
  // app.serve returns when it is complete.
  auto req = std::make_shared<platform::SchemeRequest>();
  req->Context = Context::Background();
  req->Method = "GET";
  req->URL = "kivo://localhost/stream";
  req->Responder = r;
  app.onMainThread([&] { serveSchemeRequest(window, req); });
  // Every call blocks until a chunk is there, so the twelve calls pace the handler through the
  // whole body.
  for (int i = 0; i < 12; i++) r->takeOne(taken);
  Answer a = r->wait();
  EXPECT_EQ(a.calls.size(), 14u);
  EXPECT_EQ(a.calls.back(), "Finish");
  EXPECT_LE(r->maxHeld, kSchemeInFlight);

  // Chunks never taken hold the handler only until the request is
  // cancelled.
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  Error stopped;
  registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
    // Stops at the first error, which keeps the error that ended the wait from being overwritten
    // by a later write.
    for (int i = 0; i < 12 && !stopped; i++) stopped = w.Write(std::string(kSchemeChunk, 'c'));
  });
  auto stuck = std::make_shared<HoldingResponder>();
  auto req2 = std::make_shared<platform::SchemeRequest>();
  req2->Context = ctx;
  req2->Method = "GET";
  req2->URL = "kivo://localhost/stream";
  req2->Responder = stuck;
  app.onMainThread([&] { serveSchemeRequest(window, req2); });
  // Cancelling before the allowance is used up could stop the handler earlier, at a write that had
  // no need to wait. Here all four places are taken first, so a further write has nowhere to go.
  stuck->waitHeld(kSchemeInFlight);
  cancel();
  Answer b = stuck->wait();
  // The blocked write itself returns the cancellation, so a handler that checks its errors learns
  // why it has to stop.
  EXPECT_EQ(stopped, ErrCanceled);
  EXPECT_EQ(b.calls.back(), "Fail context canceled");
}

TEST_F(Scheme, ExplicitFlushStreamsWhatIsBuffered) {
  registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
    w.Header().Set("Content-Type", "text/event-stream");
    ASSERT_FALSE(w.Write("data: 1\n\n"));
    // Sends the head and the 9 buffered bytes now. Without it both events would fit in the buffer
    // and go out as one write of 18 bytes with a Content-Length.
    w.Flush();
    ASSERT_FALSE(w.Write("data: 2\n\n"));
  });
  Answer a = app.serve(window, "GET", "kivo://localhost/events");
  EXPECT_THAT(a.calls, ElementsAre("Respond 200", "Write 9", "Write 9", "Finish"));
  EXPECT_EQ(a.get("Content-Type"), "text/event-stream");
  EXPECT_FALSE(a.has("Content-Length"));
}

TEST_F(Scheme, BodyWriterResponder) {
  std::string body(300 * 1024, 'y');
  registerSchemeHandler(
      "kivo", [&](http::ResponseWriter& w, const http::Request&) { ASSERT_FALSE(w.Write(body)); });
  // This responder takes the body through WriteBody instead of Write. The chunk sizes stay the
  // same, 262144 and 45056 for 300 KiB; offMain and offTask report a call made from the wrong
  // place.
  auto r = std::make_shared<BodyResponder>();
  Answer a = app.serve(window, "GET", "kivo://localhost/big", {}, r);
  EXPECT_THAT(a.calls, ElementsAre("Respond 200", "WriteBody 262144", "WriteBody 45056", "Finish"));
  EXPECT_EQ(a.body, body);
  EXPECT_FALSE(a.offMain);
  EXPECT_FALSE(a.offTask);

  // A failing WriteBody fails every later write and the response.
  Error later;
  registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
    (void)w.Write(std::string(262144, 'a'));
    later = w.Write("more");
  });
  auto failing = std::make_shared<BodyResponder>();
  // Makes the very first WriteBody fail, after the head has already gone out.
  failing->failAfter = 0;
  Answer f = app.serve(window, "GET", "kivo://localhost/big", {}, failing);
  // The later write of four bytes would merely be buffered, yet it returns the error of the chunk
  // before it. The handler finds out without having to fill another buffer.
  EXPECT_EQ(later, failing->failure);
  EXPECT_THAT(f.calls, ElementsAre("Respond 200", "Fail platform: stream closed"));
}

TEST_F(Scheme, HandlerFailures) {
  registerSchemeHandler("kivo", [](http::ResponseWriter& w, const http::Request&) {
    // Set before the throw to show that the 500 starts from clean fields and does not inherit what
    // the handler had prepared.
    w.Header().Set("X-Dropped", "1");
    throw std::runtime_error("boom");
  });
  ::testing::internal::CaptureStderr();
  Answer before = app.serve(window, "GET", "kivo://localhost/x");
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(before.calls, ElementsAre("Respond 500", "Finish"));
  EXPECT_FALSE(before.has("X-Dropped"));
  EXPECT_THAT(log, HasSubstr("kivo: panic serving kivo://localhost/x: boom\n"));

  // Here the handler had chosen a status and written 7 bytes, but they were still in the buffer.
  // Nothing had reached the platform, so the answer can still become a 500.
  registerSchemeHandler("kivo", [](http::ResponseWriter& w, const http::Request&) {
    w.WriteHeader(201);
    (void)w.Write("partial");
    // Not derived from std::exception, so there is no text to log and a fixed wording is used.
    throw 42;
  });
  ::testing::internal::CaptureStderr();
  Answer after = app.serve(window, "GET", "kivo://localhost/y");
  log = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(after.calls, ElementsAre("Respond 500", "Finish"));
  EXPECT_THAT(log, HasSubstr("kivo: panic serving kivo://localhost/y: unknown exception"));

  // Once bytes have gone out, with no declared length, a throw can only
  // fail the response: finishing it would pass a cut body for a whole one.
  registerSchemeHandler("kivo", [](http::ResponseWriter& w, const http::Request&) {
    // Of these 307200 bytes the first 262144 have been sent when the throw comes. The other 45056
    // are still buffered and are dropped, as the calls below show.
    ASSERT_FALSE(w.Write(std::string(300 * 1024, 'q')));
    throw std::runtime_error("half way");
  });
  ::testing::internal::CaptureStderr();
  Answer cut = app.serve(window, "GET", "kivo://localhost/z");
  (void)::testing::internal::GetCapturedStderr();
  EXPECT_THAT(cut.calls, ElementsAre("Respond 200", "Write 262144",
                                     "Fail kivo: panic serving kivo://localhost/z: half way"));
}

TEST_F(Scheme, ResponsesCutShortFail) {
  struct Case {
    std::string name;
    int64_t declared;
    size_t wrote;
    std::vector<std::string> calls;
  };
  // With 10 of 100 bytes everything is still buffered, so the shortfall is known before the head
  // is sent and Fail comes alone. With 307200 of 1048576 the head and one chunk are already out,
  // and the failure can only follow them; the buffered rest is not sent.
  const Case cases[] = {
      {"buffered",
       100,
       10,
       {"Fail kivo: serving kivo://localhost/c: the handler wrote 10 of the 100 bytes it "
        "declared"}},
      {"streamed",
       1 << 20,
       300 * 1024,
       {"Respond 200", "Write 262144",
        "Fail kivo: serving kivo://localhost/c: the handler wrote 307200 of the 1048576 bytes it "
        "declared"}},
      {"exact", 10, 10, {"Respond 200", "Write 10", "Finish"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
      w.Header().Set("Content-Length", std::to_string(c.declared));
      // Writing too little is no error at the time of the write. The shortfall is noticed when the
      // handler returns.
      ASSERT_FALSE(w.Write(std::string(c.wrote, 'z')));
    });
    ::testing::internal::CaptureStderr();
    Answer a = app.serve(window, "GET", "kivo://localhost/c");
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(a.calls, c.calls);
  }

  // More than declared is refused (a declared zero too); the response is
  // then short and fails, or carries only what was declared.
  const struct {
    const char* declared;
    const char* body;
    const char* end;
  } over[] = {{"5", "0123456789", "Fail "}, {"0", "x", "Finish"}};
  // A write that goes over is refused whole, not cut to fit: with 5 declared, none of the 10 bytes
  // is kept, so the response is 5 bytes short and fails. With 0 declared nothing is missing after
  // the refusal, and the empty response finishes normally.
  for (const auto& o : over) {
    SCOPED_TRACE(o.declared);
    Error tooMuch;
    registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request&) {
      w.Header().Set("Content-Length", o.declared);
      tooMuch = w.Write(o.body);
    });
    ::testing::internal::CaptureStderr();
    Answer a = app.serve(window, "GET", "kivo://localhost/c");
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(tooMuch.text(), "kivo: wrote more than the declared Content-Length");
    ASSERT_FALSE(a.calls.empty());
    EXPECT_EQ(a.calls.back().rfind(o.end, 0), 0u);
    EXPECT_EQ(a.body, "");
  }
}

// Counts the threads of this process: Linux lists one directory under /proc/self/task for each of
// them.
size_t processThreads() {
  size_t n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n++;
  return n;
}

TEST_F(Scheme, AWindowsRequestsAreServedAFewAtATimeInOrderWithoutAThreadEach) {
  // Holds requests inside the handler until the test opens it. The mutex guards the flag, the
  // count and the list together, and the condition variable serves both directions: handlers
  // announce that they are inside, and the test announces that the gate is open.
  struct Gate {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
    int inside = 0;
    std::vector<int> started;
  } gate;
  registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request& r) {
    if (r.URL.RawPath.rfind("/held/", 0) == 0) {
      std::unique_lock<std::mutex> lock(gate.mu);
      // Recorded under the lock at the moment of entry, so the list shows the order in which the
      // handlers started.
      gate.started.push_back(std::stoi(r.URL.RawPath.substr(6)));
      gate.inside++;
      gate.cv.notify_all();
      gate.cv.wait(lock, [&] { return gate.open; });
    }
    (void)w.Write(r.URL.RawPath);
  });
  // Taken before any request is handed over, as the base against which the threads added by
  // serving are measured.
  const size_t before = processThreads();
  const int n = 60;
  std::vector<std::shared_ptr<Responder>> answers;
  app.onMainThread([&] {
    for (int i = 0; i < n; i++) {
      auto req = std::make_shared<platform::SchemeRequest>();
      req->Context = Context::Background();
      req->Method = "GET";
      req->URL = "kivo://localhost/held/" + std::to_string(i);
      answers.push_back(std::make_shared<Responder>());
      req->Responder = answers.back();
      serveSchemeRequest(window, req);
    }
  });
  {
    std::unique_lock<std::mutex> lock(gate.mu);
    // The count never goes down, and while the gate is shut no handler leaves, so this state lasts
    // once it is reached.
    gate.cv.wait(lock, [&] { return gate.inside == kSchemeRequestsPerWindow; });
  }
  // The others wait for a turn, holding no thread of their own.
  EXPECT_EQ(schemeRequestsWaiting(window->schemeWindowID()), size_t(n - kSchemeRequestsPerWindow));
  EXPECT_LE(processThreads(), before + kSchemeRequestsPerWindow);

  // Another window's request is not held back by this one's.
  struct Other : Window {
    int schemeWindowID() const override { return 8; }
  };
  Answer free = app.serve(std::make_shared<Other>(), "GET", "kivo://localhost/free");
  // Answered while the gate is still shut: its path does not start with /held/, so its handler
  // does not wait. It would hang here if all windows shared one allowance.
  EXPECT_EQ(free.body, "/free");
  {
    std::lock_guard<std::mutex> lock(gate.mu);
    // Looked at again after the other window was served: no further held request slipped in
    // meanwhile.
    EXPECT_EQ(gate.inside, kSchemeRequestsPerWindow);
    gate.open = true;
  }
  gate.cv.notify_all();
  // Every request is answered, and the waiting ones were taken in arrival
  // order (tasks that take two at once may start them either way round).
  for (int i = 0; i < n; i++) {
    Answer a = answers[size_t(i)]->wait();
    EXPECT_EQ(a.body, "/held/" + std::to_string(i));
    EXPECT_EQ(a.calls.back(), "Finish");
  }
  ASSERT_EQ(gate.started.size(), size_t(n));
  // When request k starts, all requests before it have been taken, and at most the limit minus one
  // of those can still be short of recording their start. So position j can hold no number of j
  // plus the limit or higher. With a limit of 4, the first to start must be one of 0 to 3.
  for (int j = 0; j < n; j++) EXPECT_LT(gate.started[size_t(j)], j + kSchemeRequestsPerWindow) << j;
  EXPECT_EQ(schemeRequestsWaiting(window->schemeWindowID()), 0u);
}

TEST_F(Scheme, CancelledRequestFailsLaterWrites) {
  auto [ctx, cancel] = Context::WithCancel(Context::Background());
  // Passes a signal from the handler to the test's thread, which must not cancel before the first
  // chunk has been accepted.
  auto wrote = std::make_shared<Slot<bool>>();
  Error later;
  registerSchemeHandler("kivo", [&](http::ResponseWriter& w, const http::Request& r) {
    // Exactly one full buffer, so it is sent without a flush. A smaller body would still be
    // buffered at the cancel and no Write would be recorded.
    ASSERT_FALSE(w.Write(std::string(262144, 'a')));
    wrote->put(true);
    r.Context->Wait();
    // A single byte would normally just be buffered, so the error comes from checking the context
    // and not from an attempt to send.
    later = w.Write("b");
  });
  auto responder = std::make_shared<Responder>();
  auto req = std::make_shared<platform::SchemeRequest>();
  req->Context = ctx;
  req->Method = "GET";
  req->URL = "kivo://localhost/slow";
  req->Responder = responder;
  app.onMainThread([&] { serveSchemeRequest(window, req); });
  wrote->take();
  cancel();
  Answer a = responder->wait();
  EXPECT_EQ(later, ErrCanceled);
  EXPECT_THAT(a.calls, ElementsAre("Respond 200", "Write 262144", "Fail context canceled"));
}

TEST_F(Scheme, RangesAndConditionalRequests) {
  setProductFrontend();
  const std::string url = "kivo://localhost/digits.txt";
  Answer whole = app.serve(window, "GET", url);
  const std::string etag = whole.get("Etag");
  // 32 hexadecimal digits and the two quotes. An ASSERT, because the rows below build their
  // conditions from this value.
  ASSERT_EQ(etag.size(), 34u);
  EXPECT_EQ(whole.get("Accept-Ranges"), "bytes");
  EXPECT_EQ(etag, "\"" +
                      SHA256Hex(std::span<const uint8_t>(
                                    reinterpret_cast<const uint8_t*>("0123456789"), 10))
                          .substr(0, 32) +
                      "\"");

  struct Case {
    std::string method;
    platform::Header header;
    int status;
    std::string body, contentRange, length;
  };
  // Ranges count from 0 and include both ends: in ten bytes, 7- means 7 to 9 and -2 means the last
  // two, 8 to 9. A range that starts past the end is a 416, while a reversed one such as 9-1 is
  // ignored and the whole file sent. An If-Range that does not match, or that holds a date, also
  // gives the whole file. If-None-Match accepts a weak tag, and a POST is refused before any
  // condition is looked at.
  const Case cases[] = {
      {"GET", {{"Range", {"bytes=2-4"}}}, 206, "234", "bytes 2-4/10", "3"},
      {"GET", {{"Range", {"bytes=7-"}}}, 206, "789", "bytes 7-9/10", "3"},
      {"GET", {{"Range", {"bytes=-2"}}}, 206, "89", "bytes 8-9/10", "2"},
      {"HEAD", {{"Range", {"bytes=-2"}}}, 206, "", "bytes 8-9/10", "2"},
      {"GET",
       {{"Range", {"bytes=10-"}}},
       416,
       "invalid range: failed to overlap\n",
       "bytes */10",
       "33"},
      {"GET", {{"Range", {"bytes=9-1"}}}, 200, "0123456789", "", "10"},
      {"GET", {{"Range", {"bytes=0-1"}}, {"If-Range", {etag}}}, 206, "01", "bytes 0-1/10", "2"},
      {"GET", {{"Range", {"bytes=0-1"}}, {"If-Range", {"\"stale\""}}}, 200, "0123456789", "", "10"},
      {"GET",
       {{"Range", {"bytes=0-1"}}, {"If-Range", {"Wed, 21 Oct 2015 07:28:00 GMT"}}},
       200,
       "0123456789",
       "",
       "10"},
      {"POST", {{"Range", {"bytes=0-1"}}}, 405, "405 method not allowed\n", "", "23"},
      {"GET", {{"If-None-Match", {etag}}}, 304, "", "", ""},
      {"HEAD", {{"If-None-Match", {"\"x\", W/" + etag}}}, 304, "", "", ""},
      {"GET", {{"If-None-Match", {"*"}}}, 304, "", "", ""},
      {"GET", {{"If-None-Match", {"\"other\""}}}, 200, "0123456789", "", "10"},
      {"POST", {{"If-None-Match", {etag}}}, 405, "405 method not allowed\n", "", "23"},
      {"GET", {{"If-Match", {"\"other\""}}}, 412, "", "", "0"},
      {"GET", {{"If-Match", {"W/" + etag}}}, 412, "", "", "0"},  // weak never matches strongly
      {"GET", {{"If-Match", {etag}}}, 200, "0123456789", "", "10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.header.begin()->first + ": " + c.header.begin()->second[0]);
    Answer a = app.serve(window, c.method, url, c.header);
    EXPECT_EQ(a.status, c.status);
    EXPECT_EQ(a.body, c.body);
    EXPECT_EQ(a.get("Content-Range"), c.contentRange);
    EXPECT_EQ(a.get("Content-Length"), c.length);
    // A 304 tells the client to use its own copy, so it names the tag again but describes no
    // content.
    if (c.status == 304) {
      EXPECT_FALSE(a.has("Content-Type"));
      EXPECT_EQ(a.get("Etag"), etag);
    }
  }

  // Several ranges: one multipart body whose declared length is its own.
  Answer multi = app.serve(window, "GET", url, {{"Range", {"bytes=0-1,5-6"}}});
  EXPECT_EQ(multi.status, 206);
  std::string type = multi.get("Content-Type");
  ASSERT_EQ(type.rfind("multipart/byteranges; boundary=", 0), 0u);
  // The boundary is read from the answer and not assumed. The first equals sign is the one after
  // "boundary", as the prefix checked above contains no other.
  std::string boundary = type.substr(type.find('=') + 1);
  EXPECT_EQ(multi.body, "--" + boundary +
                            "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Range: bytes "
                            "0-1/10\r\n\r\n01\r\n--" +
                            boundary +
                            "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Range: bytes "
                            "5-6/10\r\n\r\n56\r\n--" +
                            boundary + "--\r\n");
  // The length has to cover the part headers and the closing boundary, not just the four bytes
  // asked for.
  EXPECT_EQ(multi.get("Content-Length"), std::to_string(multi.body.size()));
  EXPECT_EQ(multi.calls.back(), "Finish");
}

// Files whose first Open waits until the test lets it go.
class GatedFS : public FS {
 public:
  // Takes over the files to be gated. Calls are passed on to them unchanged once the gate has been
  // dealt with.
  explicit GatedFS(FSPtr inner) : inner_(std::move(inner)) {}
  Result<std::shared_ptr<const File>> Open(std::string_view name) const override {
    // The exchange lets exactly one caller see false, even if several open files at the same time.
    // That one reports its arrival and waits; the others go straight through.
    if (!opened_.exchange(true)) {
      entered.put(true);
      release.take();
    }
    return inner_->Open(name);
  }
  // The slots are mutable because Open is const and still has to signal and wait through them.
  mutable Slot<bool> entered;
  mutable Slot<bool> release;

 private:
  FSPtr inner_;
  mutable std::atomic<bool> opened_{false};
};

TEST_F(Scheme, RequestsKeepTheFilesTheyStartedWith) {
  auto gated = std::make_shared<GatedFS>(MemoryFS({{"index.html", "old"}}));
  SetFrontend(gated);
  auto responder = std::make_shared<Responder>();
  auto req = std::make_shared<platform::SchemeRequest>();
  req->Method = "GET";
  req->URL = "kivo://localhost/";
  req->Responder = responder;
  app.onMainThread([&] { serveSchemeRequest(window, req); });
  // Returns when the request is inside Open on the old files. Replacing the frontend any sooner
  // could let the request start with the new ones, and the test would prove nothing.
  gated->entered.take();
  SetFrontend(MemoryFS({{"index.html", "new"}}));
  gated->release.put(true);
  // The frontend had already been replaced when the gate opened, so "old" can come only from files
  // the request held on to. The next request shows that the replacement did take effect.
  EXPECT_EQ(responder->wait().body, "old");
  EXPECT_EQ(app.serve(window, "GET", "kivo://localhost/").body, "new");
}

}  // namespace
}  // namespace kivo::schemetest
