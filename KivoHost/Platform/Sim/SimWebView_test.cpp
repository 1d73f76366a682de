// The headless web view holds the host to the engine's rules: breaches of
// the scheme-task protocol and a policy answered twice are reported.
#include <gtest/gtest.h>

#include <functional>

#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/Platform/Sim/SimWebView.h"

namespace KivoHost {
namespace {

// Leaves each task it is given untouched, so a test can drive the task's callbacks by hand in
// whatever order it wants; the one thing it records is how many stops reach it.
class Recorder : public URLSchemeHandler {
 public:
  void startURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>&) override {}
  void stopURLSchemeTask(WebView&, const std::shared_ptr<URLSchemeTask>&) override { stops++; }
  int stops = 0;
};

// The app is declared first, so it is built before the view and destroyed after it.
class SimWebViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda captures this fixture, so TearDown has to put the previous handler back before
    // the violations list is destroyed.
    previous = SetSimWebViolationHandler([this](const std::string& w) { violations.push_back(w); });
    WebViewConfiguration c;
    c.setURLSchemeHandler(handler, "kivo");
    view = std::make_shared<SimWebView>(Rect{0, 0, 10, 10}, c);
  }
  void TearDown() override { SetSimWebViolationHandler(previous); }

  // Opens a fresh task for the scheme registered in SetUp. The handler does nothing on start, so
  // the task comes back open, with no response sent yet.
  std::shared_ptr<SimSchemeTask> task() {
    URLRequest r;
    r.url = URL::Parse("kivo://localhost/");
    return view->fetch(r);
  }

  SimApplication app;
  std::shared_ptr<Recorder> handler = std::make_shared<Recorder>();
  std::shared_ptr<SimWebView> view;
  std::vector<std::string> violations;
  SimWebViolationHandler previous;
};

// Runs each list of steps on a task of its own and checks only whether something was reported, not
// how many reports there were or what they say.
TEST_F(SimWebViewTest, SchemeTaskProtocolBreachesAreReported) {
  auto ok = *HTTPURLResponse::Make(*URL::Parse("kivo://localhost/"), 200, "HTTP/1.1", {});
  const uint8_t byte[] = {1};
  using Step = std::function<void(SimSchemeTask&, SimWebView&, std::shared_ptr<SimSchemeTask>)>;
  Step respond = [&](SimSchemeTask& t, SimWebView&, auto) { t.didReceiveResponse(ok); };
  Step data = [&](SimSchemeTask& t, SimWebView&, auto) { t.didReceiveData(byte); };
  Step finish = [](SimSchemeTask& t, SimWebView&, auto) { t.didFinish(); };
  Step fail = [](SimSchemeTask& t, SimWebView&, auto) {
    t.didFailWithError({"kivo", 1, "x", std::nullopt});
  };
  // A stop goes through the view, which takes the shared pointer and not a reference; that is why
  // each step also receives the task in that form.
  Step stop = [](SimSchemeTask&, SimWebView& v, auto t) { v.stopTask(t); };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool breach;
  };
  // The rows spell out the protocol: one response, then any number of data calls, then one end. A
  // failure may come at any point while the task is open, even before the response, but a finish
  // needs a response first. After an end or a stop, every further call is a breach.
  const Case cases[] = {
      {"response, data, finish", {respond, data, data, finish}, false},
      {"fail at once", {fail}, false},
      {"fail after data", {respond, data, fail}, false},
      {"data before the response", {data}, true},
      {"finish without a response", {finish}, true},
      {"two responses", {respond, respond}, true},
      {"data after the finish", {respond, finish, data}, true},
      {"two ends", {respond, finish, fail}, true},
      {"fail after a failure", {fail, fail}, true},
      {"a response after a stop", {stop, respond}, true},
      {"data after a stop", {respond, stop, data}, true},
  };
  for (auto& c : cases) {
    // The list is shared by all rows, so a report left from one row would make the next look like
    // a breach.
    violations.clear();
    auto t = task();
    ASSERT_NE(t, nullptr);
    for (auto& s : c.steps) s(*t, *view, t);
    EXPECT_EQ(!violations.empty(), c.breach) << c.name;
  }
}

TEST_F(SimWebViewTest, AStopReachesTheHandlerOnceAndOnlyForAnOpenTask) {
  auto open = task();
  view->stopTask(open);
  // The second stop of the same task must not reach the handler, nor must the stop of a task that
  // has already failed, so three calls to stopTask leave the count at 1.
  view->stopTask(open);
  auto done = task();
  done->didFailWithError({"kivo", 1, "x", std::nullopt});
  view->stopTask(done);
  EXPECT_EQ(handler->stops, 1);
  URLRequest other;
  other.url = URL::Parse("nobody://x");
  // No handler is registered for this scheme, so there is no task to hand back.
  EXPECT_EQ(view->fetch(other), nullptr);
}

// Gives two different answers within the same call, so the test can tell which of them took
// effect: Allow means the first.
class TwiceDelegate : public WebNavigationDelegate {
 public:
  void decidePolicyForNavigationAction(WebView&, const NavigationAction&,
                                       std::function<void(NavigationActionPolicy)> h) override {
    h(NavigationActionPolicy::Allow);
    h(NavigationActionPolicy::Cancel);
  }
};

TEST_F(SimWebViewTest, APolicyAnsweredTwiceIsABreach) {
  auto d = std::make_shared<TwiceDelegate>();
  view->navigationDelegate = d;
  EXPECT_EQ(view->tapLink("https://a.example/"), NavigationActionPolicy::Allow);
  EXPECT_EQ(violations.size(), 1u);
  EXPECT_TRUE(view->navigating());  // the first answer stands
}

// Answers each confirm `times` times (0: drops the completion), with true.
class ConfirmDelegate : public WebUIDelegate {
 public:
  explicit ConfirmDelegate(int times) : times(times) {}
  void runJavaScriptConfirmPanel(WebView&, const std::string&, const FrameInfo&,
                                 std::function<void(bool)> completion) override {
    for (int i = 0; i < times; i++) completion(true);
  }
  int times;
};

// With 0 answers the result is empty and one violation is reported; with 1 the result is true and
// nothing is reported; with 2 the result is still true, but the extra call is counted in
// completions and reported once.
TEST_F(SimWebViewTest, AScriptDialogWantsExactlyOneAnswer) {
  for (int times : {0, 1, 2}) {
    SCOPED_TRACE(times);
    violations.clear();
    auto d = std::make_shared<ConfirmDelegate>(times);
    view->uiDelegate = d;
    auto answer = view->confirm("sure?");
    EXPECT_EQ(answer, times ? std::optional<bool>(true) : std::nullopt);
    EXPECT_EQ(view->dialogs.back()->completions, times);
    EXPECT_EQ(violations.size(), times == 1 ? 0u : 1u);
  }
}

// Page 1 is finished without an explicit commit and must still enter the history, because going
// back from page 2 has to lead to it.
TEST_F(SimWebViewTest, HistoryFollowsCommitsAndMoves) {
  view->tapLink("https://a.example/1");
  EXPECT_TRUE(view->isLoading());
  view->finish();
  view->tapLink("https://a.example/2");
  view->commit();
  view->finish();
  EXPECT_TRUE(view->canGoBack());
  EXPECT_FALSE(view->canGoForward());
  view->goBack();
  // The address is expected to be page 1 as soon as goBack returns, before the load is finished.
  EXPECT_EQ(view->url()->absoluteString(), "https://a.example/1");
  view->finish();
  EXPECT_TRUE(view->canGoForward());
  // A provisional load that fails leaves the committed page in place.
  view->tapLink("https://a.example/3");
  view->fail({"NSURLErrorDomain", -1009, "offline", std::nullopt});
  EXPECT_EQ(view->url()->absoluteString(), "https://a.example/1");
  EXPECT_FALSE(view->isLoading());
  // Page 2 must still lie ahead: a new navigation that fails before its commit may not cut off the
  // forward entries.
  EXPECT_TRUE(view->canGoForward());
}

// A script awaiting something in a document that goes is answered with the
// page-changed error at once, before the delegate hears of the commit; a
// script sent afterwards runs in the new document and answers as usual.
class CommitOrder : public WebNavigationDelegate {
 public:
  explicit CommitOrder(std::vector<std::string>& log) : log(log) {}
  void didCommitNavigation(WebView&) override { log.push_back("commit"); }
  std::vector<std::string>& log;
};

TEST_F(SimWebViewTest, ScriptsLeftWaitingAreAnsweredOnceWhenTheirDocumentGoes) {
  std::vector<std::string> log;
  auto delegate = std::make_shared<CommitOrder>(log);
  view->navigationDelegate = delegate;
  // A search for the last match limited to position 0 is a prefix test: scripts that start with
  // "await" are held, and others go on to the responder below, which echoes their text.
  view->holdsScript = [](const std::string& s) { return s.rfind("await", 0) == 0; };
  view->asyncResponder = [](const std::string& s) { return ScriptResult{JSValue::Text(s), {}}; };
  auto note = [&](const std::string& name) {
    // The name is captured by copy because the callback runs after note has returned; the log is
    // captured by reference and outlives the callbacks run here.
    return [&log, name](const ScriptResult& r) {
      log.push_back(name + " " + (r.error ? r.error->localizedDescription : r.value.string));
    };
  };
  const std::string gone(kScriptPageChanged);
  struct Case {
    const char* name;
    std::function<void()> end;
    std::vector<std::string> want;
  };
  // The delegate logs commits into the same list as the scripts, so the expected order also proves
  // that both errors come before the commit. A crash commits nothing, hence no such entry in the
  // second row.
  const Case cases[] = {
      {"a new document commits",
       [&] {
         view->tapLink("https://a.example/next");
         view->commit();
       },
       {"a " + gone, "b " + gone, "commit"}},
      {"the web process ends", [&] { view->crash(); }, {"a " + gone, "b " + gone}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    view->callAsyncJavaScript("await never", note("a"));
    view->evaluateJavaScript("await never too", note("b"));
    // This one is not held, but its answer arrives only when the app settles. It is therefore
    // missing from the log checked right after the document ends, and it comes first among the
    // later entries.
    view->callAsyncJavaScript("return now", note("answered"));
    EXPECT_EQ(view->heldScripts(), 2u);
    c.end();
    EXPECT_EQ(log, c.want);  // at once, not through the main queue
    EXPECT_EQ(view->heldScripts(), 0u);
    // Sent afterwards: held in the new document, settled by it.
    view->callAsyncJavaScript("await later", note("after"));
    app.settle();
    EXPECT_TRUE(view->settleHeld({JSValue::Text("settled"), {}}));
    // The single held script was used up by the call before, so there is nothing left to settle
    // and its callback must not run twice.
    EXPECT_FALSE(view->settleHeld({JSValue::Text("again"), {}}));
    app.settle();
    auto want = c.want;
    want.insert(want.end(), {"answered return now", "after settled"});
    EXPECT_EQ(log, want);
    // The first case stops at the commit, so its navigation is completed here before the next case
    // begins.
    view->finish();
  }
}

}  // namespace
}  // namespace KivoHost
