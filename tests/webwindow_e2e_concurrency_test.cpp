// The web window across both halves, on the headless host: the page loads
// from kivo://localhost/ through the core's scheme serving, runs the scripts
// the core injected in a real JavaScript engine, calls a bound object and
// gets the reply through __kivo.receive; the core decides the page's
// navigations; a scheme response larger than one piece streams whole.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "KivoHost/App/AppDelegate.h"
#include "KivoHost/App/Host.h"
#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Platform/Sim/SimWebView.h"
#include "KivoHost/WebWindow/WebWindow.h"
#include "kivo/app.h"
#include "kivo/bind.h"
#include "kivo/frontend.h"
#include "kivo/main.h"
#include "kivo/window.h"

extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n";
}

namespace e2e {

struct Greeter {
  std::string Hello(const kivo::CallContext& ctx, std::string who) {
    return std::string(ctx.Trusted() ? "hello " : "hello untrusted ") + who;
  }
};
KIVO_SERVICE(Greeter, KIVO_METHOD(Hello, "who"));

}  // namespace e2e

namespace {

std::mutex mu;
std::shared_ptr<kivo::Window> window;
std::vector<std::string> asked;  // the URLs the core's listener decided
std::atomic<bool> made{false};

void ProductMain() {
  kivo::Bind(std::make_shared<e2e::Greeter>());
  kivo::App.WhenReady([] {
    kivo::WindowOptions o;
    o.URL = "/";
    auto w = kivo::NewWindow(o);
    w->Page()->OnWillNavigate([](kivo::NavigateEvent& e) {
      std::lock_guard<std::mutex> lock(mu);
      asked.push_back(e.URL + (e.UserInitiated ? " tapped" : ""));
      if (e.URL.find("/blocked") != std::string::npos) e.PreventDefault();
    });
    std::lock_guard<std::mutex> lock(mu);
    window = w;
    made = true;
  });
  if (kivo::Error err = kivo::App.Run()) std::fprintf(stderr, "%s\n", err.text().c_str());
}

std::shared_ptr<KivoHost::SimWebView> hostView() {
  for (const auto& [id, w] : KivoHost::Host::shared()->windows) {
    if (auto web = std::dynamic_pointer_cast<KivoHost::WebWindow>(w)) {
      if (auto v = std::dynamic_pointer_cast<KivoHost::SimWebView>(web->webView)) return v;
    }
  }
  return nullptr;
}

std::string text(JSContextRef ctx, JSValueRef v) {
  JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
  if (!s) return "<unprintable>";
  std::string out(JSStringGetMaximumUTF8CStringSize(s), '\0');
  size_t n = JSStringGetUTF8CString(s, out.data(), out.size());
  JSStringRelease(s);
  out.resize(n ? n - 1 : 0);
  return out;
}

// The page's document in a real engine: window.webkit.messageHandlers.kivo
// collects what the page posts. One context for the run, never released,
// so the sanitizers judge only this program's code.
class Document {
 public:
  Document() {
    static JSGlobalContextRef shared = JSGlobalContextCreate(nullptr);
    ctx_ = shared;
    JSStringRef name = JSStringCreateWithUTF8CString("__post");
    JSObjectRef fn = JSObjectMakeFunctionWithCallback(ctx_, name, &Document::post);
    JSObjectSetProperty(ctx_, JSContextGetGlobalObject(ctx_), name, fn, kJSPropertyAttributeNone,
                        nullptr);
    JSStringRelease(name);
    run("var window = globalThis;"
        "window.webkit = {messageHandlers: {kivo: {postMessage: function(s) { __post(s); }}}};"
        "var log = [];");
  }
  // Evaluates js (promise reactions run before this returns): its value as
  // text, or "throw: " and the exception.
  std::string run(const std::string& js) {
    JSStringRef src = JSStringCreateWithUTF8CString(js.c_str());
    JSValueRef exc = nullptr;
    JSValueRef v = JSEvaluateScript(ctx_, src, nullptr, nullptr, 1, &exc);
    JSStringRelease(src);
    return exc ? "throw: " + text(ctx_, exc) : text(ctx_, v);
  }
  static std::vector<std::string> takePosts() { return std::exchange(posts(), {}); }

 private:
  static std::vector<std::string>& posts() {
    static std::vector<std::string> p;
    return p;
  }
  static JSValueRef post(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                         const JSValueRef argv[], JSValueRef*) {
    if (argc > 0) posts().push_back(text(ctx, argv[0]));
    return JSValueMakeUndefined(ctx);
  }
  JSGlobalContextRef ctx_;
};

TEST(WebWindowEndToEnd, PageCallsNavigationsAndLargeResponsesCrossBothHalves) {
  const std::string index = "<!doctype html><title>Vantoro</title>";
  std::string big(300 * 1024, '\0');
  for (size_t i = 0; i < big.size(); i++) big[i] = static_cast<char>('a' + i % 26);
  kivo::SetFrontend(kivo::MemoryFS({{"index.html", index}, {"big.bin", big}}));
  KivoHost::SimApplication app;
  kivo::SetProductMain(ProductMain);
  ASSERT_TRUE(app.launch(std::make_shared<KivoHost::AppDelegate>()));
  auto scene = app.connectScene();
  app.activate(scene);

  // The page's document comes from the frontend through the core.
  ASSERT_TRUE(app.queue().runUntil([] {
    auto v = made.load() ? hostView() : nullptr;
    return v && !v->tasks().empty() && v->tasks().front()->ended() && !v->navigating();
  }));
  auto view = hostView();
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(view->loads.back().url.has_value());
  EXPECT_EQ(view->loads.back().url->absoluteString(), "kivo://localhost/");
  auto doc = view->tasks().front();
  ASSERT_TRUE(doc->response.has_value());
  EXPECT_EQ(doc->response->statusCode, 200);
  EXPECT_EQ(std::string(doc->data.begin(), doc->data.end()), index);
  EXPECT_TRUE(doc->finished);
  ASSERT_TRUE(view->url().has_value());
  EXPECT_EQ(view->url()->absoluteString(), "kivo://localhost/");

  // The engine runs the scripts the core injected, then the page calls the
  // bound object; the host carries its post to the core and the core's
  // answer back as a script, which the engine runs.
  Document page;
  view->scriptResponder = [&page](const std::string& js) {
    KivoHost::ScriptResult r;
    std::string out = page.run(js);
    if (out.starts_with("throw: ")) ADD_FAILURE() << out << " from " << js;
    r.value = KivoHost::JSValue::Text(out);
    return r;
  };
  for (const auto& s : view->configuration().userContentController->userScripts())
    EXPECT_FALSE(page.run(s.source).starts_with("throw: ")) << s.source.substr(0, 80);
  EXPECT_EQ(page.run("kivo.call('Greeter.Hello', 'page').then("
                     "function(v) { log.push('ok ' + v); },"
                     "function(e) { log.push('error ' + e.message); }); log.length"),
            "0");
  bool called = false;
  for (const auto& p : Document::takePosts()) {
    called |= p.find(R"("t":"call")") != std::string::npos &&
              p.find(R"("m":"Greeter.Hello")") != std::string::npos;
    ASSERT_TRUE(view->postMessage(KivoHost::JSValue::Text(p)));
  }
  EXPECT_TRUE(called);
  ASSERT_TRUE(app.queue().runUntil([&] { return page.run("log.length") != "0"; }));
  EXPECT_EQ(page.run("log.join('|')"), "ok hello page");
  bool received = false;
  for (const auto& js : view->evaluated)
    received |= js.find("__kivo.receive(") != std::string::npos;
  EXPECT_TRUE(received);

  // The core decides the page's own navigations.
  EXPECT_EQ(view->tapLink("kivo://localhost/blocked"), KivoHost::NavigationActionPolicy::Cancel);
  EXPECT_EQ(view->tapLink("kivo://localhost/next"), KivoHost::NavigationActionPolicy::Allow);
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(asked, (std::vector<std::string>{"kivo://localhost/blocked tapped",
                                               "kivo://localhost/next tapped"}));
  }
  ASSERT_TRUE(app.queue().runUntil([&] { return !view->navigating(); }));
  EXPECT_EQ(view->url()->absoluteString(), "kivo://localhost/next");

  // A response larger than one piece arrives whole, in several pieces.
  KivoHost::URLRequest r;
  r.url = KivoHost::URL::Parse("kivo://localhost/big.bin");
  r.httpMethod = "GET";
  auto task = view->fetch(r);
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(app.queue().runUntil([&] { return task->ended(); }));
  ASSERT_TRUE(task->response.has_value());
  EXPECT_EQ(task->response->statusCode, 200);
  EXPECT_TRUE(task->finished);
  EXPECT_GT(task->dataCalls, 1);
  EXPECT_TRUE(std::string(task->data.begin(), task->data.end()) == big)
      << task->data.size() << " bytes";

  view->scriptResponder = nullptr;
  {
    std::lock_guard<std::mutex> lock(mu);
    window.reset();
  }
  app.terminate();
}

}  // namespace
