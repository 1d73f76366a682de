// Script evaluation through Page::Eval, with the page's asynchronous
// function run by JavaScriptCore, so the wrappers are judged by an engine
// and not only as text.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <thread>

#include "kivo/window/window_testing.h"

// The engine keeps per-thread allocations of the threads that used it for
// the life of the process; they are not this program's leaks.
extern "C" const char* __lsan_default_suppressions() { return "leak:libjavascriptcoregtk\n"; }

namespace kivo {
namespace {

using windowtest::RunningApp;

std::string text(JSContextRef ctx, JSValueRef v) {
  JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
  if (s == nullptr) return {};
  size_t max = JSStringGetMaximumUTF8CStringSize(s);
  std::string out(max, '\0');
  size_t n = JSStringGetUTF8CString(s, out.data(), max);
  JSStringRelease(s);
  out.resize(n > 0 ? n - 1 : 0);
  return out;
}

JSValueRef evaluate(JSGlobalContextRef ctx, const std::string& source, JSValueRef* exception) {
  JSStringRef s = JSStringCreateWithUTF8CString(source.c_str());
  JSValueRef v = JSEvaluateScript(ctx, s, nullptr, nullptr, 1, exception);
  JSStringRelease(s);
  return v;
}

// The platform's CallAsyncFunction over a JavaScriptCore context: the
// script is the body of an async function; its promise settles within the
// evaluation (the engine drains its job queue before returning), or never.
class Engine {
 public:
  // One context for the process, never released: the engine's teardown
  // runs its own shared-pointer code through the instrumented copy in this
  // binary, which the sanitizers then misjudge.
  static Engine& shared() {
    static Engine* engine = new Engine();
    return *engine;
  }

  void call(const std::string& body, const std::function<void(std::string, Error)>& done) {
    JSValueRef exception = nullptr;
    evaluate(ctx_,
             "globalThis.__settled = false;\n(async function(){" + body +
                 "})().then(function(r){globalThis.__settled=true;globalThis.__result=r;},"
                 "function(e){globalThis.__settled=true;globalThis.__failure=String(e);});",
             &exception);
    if (exception != nullptr) {
      done("", Error::New(text(ctx_, exception)));
      return;
    }
    if (read("String(globalThis.__settled)") != "true") {
      pending_.push_back(done);  // never settles
      return;
    }
    std::string failure = read("globalThis.__failure === undefined ? '' : globalThis.__failure");
    std::string result = read("String(globalThis.__result)");
    evaluate(ctx_, "delete globalThis.__failure; delete globalThis.__result;", nullptr);
    if (!failure.empty()) {
      done("", Error::New(failure));
    } else {
      done(result, Error());
    }
  }

 private:
  std::string read(const std::string& expr) {
    JSValueRef exception = nullptr;
    JSValueRef v = evaluate(ctx_, expr, &exception);
    return exception != nullptr ? std::string("<exception>") : text(ctx_, v);
  }

  Engine() : ctx_(JSGlobalContextCreate(nullptr)) {}

  JSGlobalContextRef ctx_;
  std::vector<std::function<void(std::string, Error)>> pending_;
};

class EngineEval : public ::testing::Test {
 protected:
  void SetUp() override {
    app = std::make_unique<RunningApp>();
    window = NewWindow({});
    auto fake = app->fake(window);
    // Called on the main thread, which runs every platform operation; the
    // engine's own lock lets each test's main thread use the context.
    fake->call = [](const std::string& script, std::function<void(std::string, Error)> done) {
      Engine::shared().call(script, done);
    };
  }
  void TearDown() override {
    window->Close();
    app.reset();
  }

  std::unique_ptr<RunningApp> app;
  std::shared_ptr<Window> window;
};

TEST_F(EngineEval, ExpressionsStatementsAndErrors) {
  auto page = window->Page();
  struct Case {
    const char* script;
    const char* json;   // the result as JSON; nullptr: no value
    const char* error;  // the error text instead
  };
  const Case cases[] = {
      {"1 + 1;", "2", nullptr},
      {"1 + 1 ;\n; \t", "2", nullptr},
      {"return 1", "1", nullptr},
      {"const a = 2;\nreturn a * 3;", "6", nullptr},
      {"({a: [1, 'x'], b: null})", R"({"a":[1,"x"],"b":null})", nullptr},
      {"new Promise(function(r){ r('later'); })", "\"later\"", nullptr},
      {"undefined", nullptr, nullptr},
      {"let x = 1;", nullptr, nullptr},  // statements without a return
      {"throw new Error('x')", nullptr, "kivo: javascript error: x"},
      {"throw 'plain'", nullptr, "kivo: javascript error: plain"},
      {"Promise.reject(new TypeError('late'))", nullptr, "kivo: javascript error: late"},
      {"nosuchname", nullptr, "kivo: javascript error: Can't find variable: nosuchname"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.script);
    Result<nlohmann::json> r = page->Eval(c.script);
    if (c.error != nullptr) {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(r.ok()) << r.error().text();
    if (c.json == nullptr) {
      EXPECT_TRUE(r->is_null()) << r->dump();
    } else {
      EXPECT_EQ(r->dump(), c.json);
    }
  }
  // The statement wrapper ran only for the scripts that are not
  // expressions: its text reached the engine for "return 1".
  auto scripts = app->fake(window)->asyncScripts;
  EXPECT_NE(std::find(scripts.begin(), scripts.end(), evalStatementWrapper("return 1")),
            scripts.end());
  EXPECT_EQ(std::find(scripts.begin(), scripts.end(), evalStatementWrapper("1 + 1;")),
            scripts.end());
}

TEST_F(EngineEval, TypedResultsAndAScriptSyntaxErrorInBothForms) {
  Result<std::vector<int>> list = window->Page()->EvalAs<std::vector<int>>("[3, 2, 1].sort()");
  ASSERT_TRUE(list.ok()) << list.error().text();
  EXPECT_EQ(*list, (std::vector<int>{1, 2, 3}));
  // Neither an expression nor statements: the statement form's syntax
  // error is what the caller sees.
  Result<nlohmann::json> bad = window->Page()->Eval("}{");
  ASSERT_FALSE(bad.ok());
  EXPECT_TRUE(bad.error().text().starts_with("SyntaxError")) << bad.error().text();
}

TEST_F(EngineEval, ACancelledContextEndsAWaitForAPromiseThatNeverSettles) {
  auto [ctx, cancelCtx] = Context::WithCancel(Context::Background());
  CancelFunc cancel = cancelCtx;
  std::thread canceller([cancel] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    cancel();
  });
  Result<nlohmann::json> r = window->Page()->EvalContext(ctx, "new Promise(function(){})");
  canceller.join();
  EXPECT_TRUE(r.error().Is(ErrCanceled)) << r.error().text();
}

// The injected scripts parse and run in order in an engine: the
// preferences line reaches the page's receive with its payload intact.
TEST(InjectedScripts, RunInOrderInAnEngine) {
  RunningApp app;
  app.backend->theme->prefs.Accent = {1, 2, 3, 255};
  app.backend->theme->prefs.TextScale = 1.5;
  WindowOptions o;
  o.Page.PreloadScript = "window.preloaded = typeof window.__kivo;";
  auto w = NewWindow(o);
  auto scripts = app.fake(w)->options->UserScripts;
  ASSERT_EQ(scripts.size(), 3u);
  // Never released, like the shared engine's context (see Engine).
  JSGlobalContextRef ctx = JSGlobalContextCreate(nullptr);
  JSValueRef exception = nullptr;
  evaluate(ctx, "var window = globalThis; var seen = [];", &exception);
  // A page runtime that records what the core sends it.
  evaluate(ctx,
           "window.__kivo = Object.freeze({receive: function(m){ seen.push(JSON.stringify(m)); },"
           " find: function(){}, stopFind: function(){}});",
           &exception);
  for (const auto& s : scripts) {
    evaluate(ctx, s.Source, &exception);
    ASSERT_EQ(exception, nullptr) << text(ctx, exception) << " in " << s.Source.substr(0, 80);
  }
  std::string seen = text(ctx, evaluate(ctx, "seen.join('|')", &exception));
  EXPECT_EQ(seen,
            "{\"t\":\"event\",\"n\":\"kivo:preferences\",\"p\":{\"accent\":\"#010203\","
            "\"highContrast\":false,\"reduceMotion\":false,\"reduceTransparency\":false,"
            "\"textScale\":1.5}}");
  EXPECT_EQ(text(ctx, evaluate(ctx, "window.preloaded", &exception)), "object");
  w->Close();
}

}  // namespace
}  // namespace kivo
