// The web window on the headless web view: its configuration from
// CreateWindow, the web calls, and what the page's navigations, messages
// and requests tell the core.
#include <gtest/gtest.h>

#include <png.h>

#include "KivoHost/Platform/Sim/SimApplication.h"
#include "KivoHost/SurfaceWindow/SurfaceWindow.h"
#include "KivoHost/WebWindow/WebTestFixture.h"

namespace KivoHost {
namespace {

using testing::ReadWillNavigate;
using testing::WebFixture;
using testing::WillNavigate;

// Builds an action whose flags a test picks freely, such as a link kind without a gesture. The
// source and target frame are the same, so `mainFrame` decides what the host reads from the
// target.
NavigationAction Action(NavigationType type, const std::string& url, bool mainFrame, bool gesture) {
  NavigationAction a;
  a.navigationType = type;
  a.request.url = URL::Parse(url);
  a.sourceFrame = FrameInfo();
  a.sourceFrame->isMainFrame = mainFrame;
  // A set target frame matters: without one the host takes the action as a request for a new
  // window and allows it without asking the core.
  a.targetFrame = a.sourceFrame;
  a.userGesture = gesture;
  return a;
}

class WebWindowTest : public WebFixture {
 protected:
  // Decodes the recorded WillNavigate events in order. readers() has already cut off the opcode
  // byte, so decoding starts at the window id.
  std::vector<WillNavigate> navigations() {
    std::vector<WillNavigate> out;
    for (auto& r : readers(EventOp::WillNavigate)) out.push_back(ReadWillNavigate(r));
    return out;
  }
  // The address travels as plain text, so a test can also send one that does not parse and see
  // what WebWindow::load makes of it.
  void loadURL(int64_t id, const std::string& url) { perform(LoadURLCall{id, url}); }
};

TEST_F(WebWindowTest, CreateWindowConfiguresTheWebView) {
  CreateWindowCall c;
  c.id = 3;
  // Two of these survive. The second "kivo" is stopped by the set of seen schemes, the empty one
  // by its own check, and "https", "FILE" and "about" because the engine serves them itself;
  // "FILE" shows that this check ignores case.
  c.schemes = {"kivo", "https", "kivo", "app", "", "FILE", "about"};
  c.scripts = {"s0", "s1", "s2", "s3", "s4"};
  c.scriptFlags = {"", "e", "a", "ea"};  // one short: the last script takes ""
  c.userAgentSuffix = "Vantoro/1.0";
  c.inspectable = true;
  c.swipeNavigation = true;
  c.autoplay = true;
  auto v = open(c);
  ASSERT_NE(v, nullptr);
  auto w = web(3);

  std::vector<std::string> registered;
  for (auto& [scheme, handler] : v->configuration().urlSchemeHandlers()) {
    registered.push_back(scheme);
    EXPECT_EQ(handler, SchemeHandler::shared());
  }
  // The registered schemes come back sorted by name, not in the order given.
  EXPECT_EQ(registered, (std::vector<std::string>{"app", "kivo"}));

  struct Want {
    UserScriptInjectionTime time;
    bool mainOnly;
  };
  // One row per script, worked out from its flags: an "e" moves injection to the document's end
  // and an "a" opens it to other frames. So "" gives start and main frame only, "ea" gives end and
  // every frame, and the fifth script, past the end of the flags, matches the first.
  const Want want[] = {{UserScriptInjectionTime::AtDocumentStart, true},
                       {UserScriptInjectionTime::AtDocumentEnd, true},
                       {UserScriptInjectionTime::AtDocumentStart, false},
                       {UserScriptInjectionTime::AtDocumentEnd, false},
                       {UserScriptInjectionTime::AtDocumentStart, true}};
  auto& scripts = v->configuration().userContentController->userScripts();
  ASSERT_EQ(scripts.size(), 5u);
  for (size_t i = 0; i < 5; i++) {
    EXPECT_EQ(scripts[i].source, "s" + std::to_string(i));
    EXPECT_EQ(scripts[i].injectionTime, want[i].time) << i;
    EXPECT_EQ(scripts[i].forMainFrameOnly, want[i].mainOnly) << i;
  }

  EXPECT_EQ(v->configuration().userContentController->scriptMessageHandler("kivo"), w->messages);
  // make sets this weak link after the web view exists. If it stayed empty,
  // didReceiveScriptMessage would drop the page's messages without a trace.
  EXPECT_EQ(w->messages->window.lock(), w);
  EXPECT_TRUE(v->configuration().allowsInlineMediaPlayback);
  // The option is inverted on its way to the engine: autoplay true turns the need for a user
  // action off.
  EXPECT_FALSE(v->configuration().mediaPlaybackRequiresUserAction);
  EXPECT_EQ(v->configuration().applicationNameForUserAgent, "Vantoro/1.0");
  EXPECT_TRUE(v->isInspectable());
  EXPECT_TRUE(v->allowsBackForwardNavigationGestures());
  EXPECT_FALSE(v->customUserAgent());
  EXPECT_EQ(v->superview(), w);
  // make sizes the window before it copies bounds() to the web view; in the other order the view
  // would get the window's earlier size.
  EXPECT_EQ(v->frame(), w->bounds());
  EXPECT_EQ(w->bounds().width, 390);

  // The user agent is read once, after creation.
  EXPECT_EQ(w->userAgent, std::string(SimWebView::kDefaultUserAgent) + " Vantoro/1.0");
  auto reply = perform(UserAgentCall{3});
  ASSERT_TRUE(reply);
  WireReader r(*reply);
  EXPECT_EQ(r.string(), w->userAgent);
}

TEST_F(WebWindowTest, DefaultsAndTheCustomUserAgent) {
  CreateWindowCall c;
  c.id = 1;
  c.userAgent = "Custom/2";
  auto v = open(c);
  EXPECT_TRUE(v->configuration().mediaPlaybackRequiresUserAction);
  EXPECT_FALSE(v->isInspectable());
  EXPECT_EQ(v->customUserAgent(), "Custom/2");
  // The custom agent is set before make evaluates navigator.userAgent, so the value read is the
  // custom one, not the default.
  EXPECT_EQ(web(1)->userAgent, "Custom/2");

  // Removing the custom agent restores the default; the answer stays the
  // value read at creation.
  perform(SetUserAgentCall{1, "Other/3"});
  EXPECT_EQ(v->customUserAgent(), "Other/3");
  // The empty text becomes nullopt in setUserAgent, which is why no custom agent is left below.
  perform(SetUserAgentCall{1, ""});
  EXPECT_FALSE(v->customUserAgent());
  EXPECT_EQ(v->effectiveUserAgent(), SimWebView::kDefaultUserAgent);
  auto reply = perform(UserAgentCall{1});
  ASSERT_TRUE(reply);
  WireReader r(*reply);
  EXPECT_EQ(r.string(), "Custom/2");
}

// Window 2 exists but shows a surface, so the cast in find fails; calls to it must act as if the
// number were unknown. Calls that owe a result answer it, the others stay silent.
TEST_F(WebWindowTest, WindowsThatAreNotWebWindowsIgnoreWebCalls) {
  CreateWindowCall s;
  s.id = 2;
  s.surface = true;
  perform(s);
  perform(LoadURLCall{2, "https://a.example/"});
  perform(EvalCall{2, "1"});
  perform(CallAsyncCall{2, 7, "return 1"});
  perform(CapturePageCall{2, 8});
  // 2 is a window of another kind and 99 is no window at all; the reply must be the same for both.
  for (int64_t id : {2, 99}) {
    auto reply = perform(UserAgentCall{id});
    ASSERT_TRUE(reply);  // a reply is due even here: one empty string
    EXPECT_EQ(*reply, Bytes{0});
  }
  auto async = readers(EventOp::AsyncResult);
  ASSERT_EQ(async.size(), 1u);
  EXPECT_EQ(async[0].int64(), 7);
  EXPECT_EQ(async[0].string(), "");
  EXPECT_EQ(async[0].string(), "kivo: the window is closed");
  auto cap = readers(EventOp::Captured);
  ASSERT_EQ(cap.size(), 1u);
  EXPECT_EQ(cap[0].int64(), 8);
  EXPECT_TRUE(cap[0].bytes().empty());
  EXPECT_EQ(cap[0].string(), "kivo: the window is closed");
  // A LoadFailed comes from WebWindow, and the LoadURL above never reached one.
  EXPECT_TRUE(events(EventOp::LoadFailed).empty());
}

// Walks one window through the kinds of navigation and compares the fields reported to the core.
// finish() completes the loads on the way, so that back and forward have history entries to move
// between.
TEST_F(WebWindowTest, NavigationFieldsForEachKindOfNavigation) {
  auto v = open();
  loadURL(1, "https://app.example/");
  v->finish();
  v->tapLink("https://app.example/a");
  v->finish();
  v->submitForm("https://app.example/form");
  v->finish();
  perform(GoBackCall{1});
  v->finish();
  perform(GoForwardCall{1});
  v->finish();
  perform(ReloadCall{1, false});
  v->finish();
  // Goes through navigate and not through a ReloadCall, so it adds an event but does not count in
  // v->reloads.
  v->navigate(Action(NavigationType::Reload, "https://app.example/frame", false, false));
  v->tapLink("https://ads.example/", false);
  v->scriptNavigate("https://app.example/b");
  // A script's synthetic click has the kind of a link but no tap.
  v->navigate(Action(NavigationType::LinkActivated, "https://app.example/c", true, false));

  // The fields are id, url, main frame, user initiated, unasked and reload. A frame's reload is
  // unasked but has reload false, because that field also requires the main frame. Back, forward
  // and reload count as unasked by their kind alone, while the app's load needs its address to
  // match appLoad.
  const WillNavigate want[] = {
      {1, "https://app.example/", true, false, true, false},        // the app's load
      {1, "https://app.example/a", true, true, false, false},       // a link
      {1, "https://app.example/form", true, true, false, false},    // a form
      {1, "https://app.example/a", true, false, true, false},       // back
      {1, "https://app.example/form", true, false, true, false},    // forward
      {1, "https://app.example/form", true, false, true, true},     // reload
      {1, "https://app.example/frame", false, false, true, false},  // a frame's reload
      {1, "https://ads.example/", false, true, false, false},       // a link in a frame
      {1, "https://app.example/b", true, false, false, false},      // the page's own
      {1, "https://app.example/c", true, false, false, false},      // a synthetic click
  };
  auto got = navigations();
  // Stops here on a wrong count, since the loop below indexes both lists by the same number.
  ASSERT_EQ(got.size(), std::size(want));
  for (size_t i = 0; i < got.size(); i++) EXPECT_EQ(got[i], want[i]) << i;
  EXPECT_EQ(v->reloads, 1);
}

TEST_F(WebWindowTest, TheAppLoadFlagCoversOnlyTheAppsOwnNavigation) {
  auto v = open();
  // The app's load is refused: the flag is spent, not kept for later.
  replies[EventOp::WillNavigate] = Bytes{0};
  // The decision runs while the call is performed: appLoad is matched and reset before the core is
  // asked, so the refusal cannot bring it back.
  loadURL(1, "https://app.example/");
  EXPECT_FALSE(v->navigating());
  replies[EventOp::WillNavigate] = Bytes{1};
  // Uses the very address of the refused load. Had the flag been kept, this navigation of the page
  // would match it and be reported as unasked.
  v->scriptNavigate("https://app.example/");
  // An app load that never reaches a decision (a scheme nobody serves) and
  // one stopped at once leave nothing behind for the page's navigations.
  loadURL(1, "tel:123");
  // The refusal of tel: returns before the step that resets appLoad, which therefore still holds
  // "tel:123" here. The comparison of addresses is what keeps this navigation from being taken for
  // the app's.
  v->scriptNavigate("https://evil.example/");
  loadURL(1, "https://app.example/x");
  v->stopLoading();
  // The call clears appLoad as well as stopping the view, unlike the direct stopLoading() above
  // it.
  perform(StopLoadingCall{1});
  v->scriptNavigate("https://app.example/x");

  auto got = navigations();
  // Six navigations were started but five reached the core: tel: has no handler and is cancelled
  // without asking.
  ASSERT_EQ(got.size(), 5u);
  EXPECT_TRUE(got[0].unasked);
  EXPECT_FALSE(got[1].unasked);
  EXPECT_EQ(got[2].url, "https://evil.example/");
  EXPECT_FALSE(got[2].unasked);
  EXPECT_TRUE(got[3].unasked);  // the app's own load of /x
  EXPECT_FALSE(got[4].unasked);
  EXPECT_TRUE(app->openedURLs().empty());  // an app load of tel: is no tap
}

TEST_F(WebWindowTest, AWindowClosedWhileTheCoreDecidesLoadsNothing) {
  auto v = open();
  // The core closes the window while it answers, as it may: the host
  // performs the core's calls while it waits.
  setEventSender([this](std::span<const uint8_t> m) -> std::optional<Bytes> {
    sent.emplace_back(m.begin(), m.end());
    if (!m.empty() && m[0] == static_cast<uint8_t>(EventOp::WillNavigate)) {
      // Runs inside askBool, in the middle of the policy decision. The host's own reference keeps
      // the window alive until the decision handler has been called.
      perform(CloseWindowCall{1});
      // The answer says allow, so the Cancel expected below can come only from the closed_ check
      // made after the reply.
      return Bytes{1};
    }
    return Bytes{};
  });
  EXPECT_EQ(v->tapLink("https://x.example/"), NavigationActionPolicy::Cancel);
  EXPECT_FALSE(v->navigating());
  EXPECT_EQ(host()->find(1), nullptr);
}

TEST_F(WebWindowTest, SchemesNoOneServesLeaveTheAppOnlyOnATapInTheMainFrame) {
  struct Case {
    const char* name;
    std::string url;
    NavigationType type;
    bool mainFrame, gesture;
    // `opened` means the URL was handed to the system, `asked` that the core got a WillNavigate.
    // No row has both: an address goes outside exactly when the page cannot load it.
    bool opened, asked;
  };
  // The tel rows take away one condition at a time: the synthetic click has the link kind but no
  // gesture, and the frame row has both but is not the main frame. "kivo" is served because open()
  // registers it, and about, data and blob pass although they have no handler here.
  const Case cases[] = {
      {"tel tapped", "tel:+33123", NavigationType::LinkActivated, true, true, true, false},
      {"mailto tapped", "mailto:a@b.example", NavigationType::LinkActivated, true, true, true,
       false},
      {"tel by script", "tel:+33123", NavigationType::Other, true, false, false, false},
      {"tel by synthetic click", "tel:+33123", NavigationType::LinkActivated, true, false, false,
       false},
      {"tel tapped in a frame", "tel:+33123", NavigationType::LinkActivated, false, true, false,
       false},
      {"upper-case scheme", "TEL:1", NavigationType::LinkActivated, true, true, true, false},
      {"about", "about:blank", NavigationType::Other, true, false, false, true},
      {"data", "data:text/plain,hi", NavigationType::Other, true, false, false, true},
      {"blob", "blob:https://app.example/1", NavigationType::Other, true, false, false, true},
      {"served scheme", "kivo://localhost/", NavigationType::LinkActivated, true, true, false,
       true},
      {"web", "https://x.example/", NavigationType::LinkActivated, true, true, false, true},
  };
  auto v = open();
  for (auto& c : cases) {
    sent.clear();
    // The list of opened URLs grows over the whole test, so each case compares against its length
    // beforehand.
    size_t before = app->openedURLs().size();
    auto p = v->navigate(Action(c.type, c.url, c.mainFrame, c.gesture));
    EXPECT_EQ(app->openedURLs().size(), before + (c.opened ? 1 : 0)) << c.name;
    EXPECT_EQ(!events(EventOp::WillNavigate).empty(), c.asked) << c.name;
    // The fixture answers WillNavigate with true, so being asked and being allowed go together
    // here.
    EXPECT_EQ(p, c.asked ? NavigationActionPolicy::Allow : NavigationActionPolicy::Cancel)
        << c.name;
    if (c.opened) {
      // Compared in parsed form, because the host passes on absoluteString() and not the text the
      // page gave.
      EXPECT_EQ(app->openedURLs().back(), URL::Parse(c.url)->absoluteString());
    }
    // Ends a navigation that was allowed, so the next case does not start with one under way.
    v->stopLoading();
  }
}

TEST_F(WebWindowTest, TheCoresAnswerDecidesTheNavigation) {
  struct Case {
    const char* name;
    std::optional<Bytes> reply;
    NavigationActionPolicy want;
  };
  // An empty answer still is an answer and reads as false, so it refuses. With no answer at all
  // the host lets the navigation go on, so a silent core does not block the page.
  const Case cases[] = {
      {"allowed", Bytes{1}, NavigationActionPolicy::Allow},
      {"refused", Bytes{0}, NavigationActionPolicy::Cancel},
      {"empty answer", Bytes{}, NavigationActionPolicy::Cancel},
      {"no answer", std::nullopt, NavigationActionPolicy::Allow},
  };
  auto v = open();
  for (auto& c : cases) {
    replies[EventOp::WillNavigate] = c.reply;
    EXPECT_EQ(v->tapLink("https://x.example/"), c.want) << c.name;
    v->stopLoading();
  }
  // A refused load ends with the engine's policy error: no failure for the
  // core, which refused it itself.
  EXPECT_TRUE(events(EventOp::LoadFailed).empty());
}

TEST_F(WebWindowTest, ARequestForANewWindowIsNoMainFrameNavigation) {
  struct Case {
    const char* name;
    std::optional<Bytes> reply;
    bool gesture;
    bool opened;
  };
  // Any reply, even a refusal or an empty one, means the core has decided and the host must not
  // open the link too. Without a reply a tap opens it outside, while a script's request is
  // dropped.
  const Case cases[] = {
      {"handled", Bytes{1}, true, false},
      {"declined", Bytes{0}, true, false},
      {"empty answer", Bytes{}, true, false},
      {"no answer, tapped", std::nullopt, true, true},
      {"no answer, by script", std::nullopt, false, false},
  };
  auto v = open();
  for (auto& c : cases) {
    sent.clear();
    replies[EventOp::NewWindow] = c.reply;
    size_t before = app->openedURLs().size();
    // The page gets no view even when the core says it handled the request, because createWebView
    // returns null on every path.
    EXPECT_EQ(v->openWindow("https://other.example/x", c.gesture), nullptr) << c.name;
    auto nw = readers(EventOp::NewWindow);
    ASSERT_EQ(nw.size(), 1u) << c.name;
    EXPECT_EQ(nw[0].int64(), 1);
    EXPECT_EQ(nw[0].string(), "https://other.example/x");
    // The third field says whether the link was tapped, which takes both the link kind and a
    // gesture.
    EXPECT_EQ(nw[0].boolean(), c.gesture) << c.name;
    // Without a target frame the policy step allows at once, so the core hears of the request
    // once, as NewWindow.
    EXPECT_TRUE(events(EventOp::WillNavigate).empty()) << c.name;
    EXPECT_EQ(app->openedURLs().size(), before + (c.opened ? 1 : 0)) << c.name;
  }
  // A mail link in a new window: the core decided, so nothing opens.
  replies[EventOp::NewWindow] = Bytes{1};
  size_t before = app->openedURLs().size();
  v->openWindow("mailto:a@b.example", true);
  EXPECT_EQ(app->openedURLs().size(), before);
}

TEST_F(WebWindowTest, LoadProgressAndFailures) {
  auto v = open();
  loadURL(1, "https://app.example/");
  v->commit();
  v->setTitle("Home");
  v->finish();
  auto started = readers(EventOp::NavigationStarted);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_EQ(started[0].int64(), 1);
  EXPECT_EQ(started[0].string(), "https://app.example/");
  auto committed = readers(EventOp::NavigationCommitted);
  ASSERT_EQ(committed.size(), 1u);
  // Fields must be read in wire order, so the id is read and dropped to get to the URL.
  committed[0].int64();
  EXPECT_EQ(committed[0].string(), "https://app.example/");
  // Compared as raw bytes, opcode first, so a change in the encoding fails here too.
  EXPECT_EQ(events(EventOp::LoadFinished), (std::vector<Bytes>{{30, 2}}));

  // The last page state has the page as it stands.
  auto states = readers(EventOp::PageState);
  // reportState sends the full state on each observed change, so one load gives several events and
  // only the newest is checked.
  ASSERT_FALSE(states.empty());
  auto s = states.back();
  EXPECT_EQ(s.int64(), 1);
  EXPECT_EQ(s.string(), "https://app.example/");
  EXPECT_EQ(s.string(), "Home");
  EXPECT_FALSE(s.boolean());  // loading
  EXPECT_FALSE(s.boolean());  // back
  EXPECT_FALSE(s.boolean());  // forward

  struct Case {
    const char* name;
    WebError error;
    bool afterCommit;
    std::optional<std::string> url;  // none: no LoadFailedEvent
  };
  // A failure is kept from the core only if both domain and code match: -999 under
  // NSURLErrorDomain is a cancelled load, while -999 under OtherDomain is reported. The URL is the
  // error's failing one if it has any, otherwise the view's current address, which is next.example
  // already before the commit.
  const Case cases[] = {
      {"cancelled", {"NSURLErrorDomain", -999, "cancelled", std::nullopt}, false, std::nullopt},
      {"refused by policy",
       {"WebKitErrorDomain", 102, "interrupted", std::nullopt},
       false,
       std::nullopt},
      {"offline",
       {"NSURLErrorDomain", -1009, "The Internet connection appears to be offline.",
        "https://down.example/"},
       false,
       "https://down.example/"},
      {"after commit, no failing URL",
       {"NSURLErrorDomain", -1001, "timed out", std::nullopt},
       true,
       "https://next.example/"},
      {"the same code elsewhere",
       {"OtherDomain", -999, "odd", std::nullopt},
       false,
       "https://next.example/"},
  };
  for (auto& c : cases) {
    sent.clear();
    v->tapLink("https://next.example/");
    // Picks the stage at which the load fails; both delegate methods lead to the same failed().
    if (c.afterCommit) v->commit();
    v->fail(c.error);
    auto f = readers(EventOp::LoadFailed);
    if (!c.url) {
      EXPECT_TRUE(f.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(f.size(), 1u) << c.name;
    EXPECT_EQ(f[0].int64(), 1);
    EXPECT_EQ(f[0].string(), *c.url) << c.name;
    EXPECT_EQ(f[0].int64(), c.error.code) << c.name;
    EXPECT_EQ(f[0].string(), c.error.localizedDescription) << c.name;
  }
}

TEST_F(WebWindowTest, LoadCallsReachTheWebView) {
  auto v = open();
  // A text that does not parse ends in load() before appLoad is set or the view is touched, hence
  // the empty list of loads below.
  loadURL(1, "not a url");
  auto f = readers(EventOp::LoadFailed);
  ASSERT_EQ(f.size(), 1u);  // reported, not dropped
  EXPECT_EQ(f[0].int64(), 1);
  EXPECT_EQ(f[0].string(), "not a url");
  EXPECT_EQ(f[0].int64(), kURLErrorBadURL);
  EXPECT_EQ(f[0].string(), "kivo: the URL does not parse");
  EXPECT_TRUE(v->loads.empty());

  loadURL(1, "file:///app/www/index.html?x=1");
  ASSERT_EQ(v->loads.size(), 1u);
  // The page may read its own folder, not just its file: the last path component is cut off, and
  // the query goes with it.
  EXPECT_EQ(v->readAccess->absoluteString(), "file:///app/www/");
  loadURL(1, "https://app.example/p");
  // The file load is the first entry, so the web request is loads[1].
  ASSERT_EQ(v->loads.size(), 2u);
  EXPECT_EQ(v->loads[1].cachePolicy, CachePolicy::UseProtocolCachePolicy);
  EXPECT_EQ(v->loads[1].timeoutInterval, 60);

  sent.clear();
  perform(LoadHTMLCall{1, "<p>hi</p>", "kivo://localhost/"});
  EXPECT_EQ(v->loadedHTML, "<p>hi</p>");
  // "::" does not parse, so the page has no base. appLoad then becomes "about:blank", the address
  // the engine reports, and the navigation still counts as the app's own.
  perform(LoadHTMLCall{1, "<p>no base</p>", "::"});
  auto got = navigations();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (WillNavigate{1, "kivo://localhost/", true, false, true, false}));
  EXPECT_EQ(got[1], (WillNavigate{1, "about:blank", true, false, true, false}));

  v->finish();
  perform(ReloadCall{1, true});
  EXPECT_EQ(v->originReloads, 1);
  perform(EvalCall{1, "__kivo.receive([])"});
  EXPECT_EQ(v->evaluated.back(), "__kivo.receive([])");
  perform(SetZoomCall{1, 1.5});
  EXPECT_EQ(v->pageZoom(), 1.5);
  // There are fewer flags than scripts on purpose: "a" takes "ea" and "b" falls back to the empty
  // flags. The scripts replace the earlier set, because setScripts clears the controller first.
  perform(SetUserScriptsCall{1, {"a", "b"}, {"ea"}});
  auto& scripts = v->configuration().userContentController->userScripts();
  ASSERT_EQ(scripts.size(), 2u);
  EXPECT_EQ(scripts[0].injectionTime, UserScriptInjectionTime::AtDocumentEnd);
  EXPECT_FALSE(scripts[0].forMainFrameOnly);
  EXPECT_EQ(scripts[1].injectionTime, UserScriptInjectionTime::AtDocumentStart);
  EXPECT_TRUE(scripts[1].forMainFrameOnly);
  // Focus is passed on from the window to the web view inside it.
  perform(FocusCall{1});
  EXPECT_TRUE(v->isFirstResponder());
}

TEST_F(WebWindowTest, PinchZoomFollowsTheOptionAfterTheFirstCommit) {
  for (bool pinch : {false, true}) {
    CreateWindowCall c;
    // The first window stays open during the second round, so the two need different numbers.
    c.id = pinch ? 2 : 1;
    c.pinchZoom = pinch;
    auto v = open(c);
    loadURL(c.id, "https://app.example/");
    // The gesture is switched off in didCommitNavigation, so the pinch has to come after the
    // commit to show the option at work.
    v->commit();
    v->pinch(2);
    // With the option off, the pinch to 2 has no effect and the scale stays 1.
    EXPECT_EQ(v->pinchScale(), pinch ? 2 : 1) << pinch;
  }
}

TEST_F(WebWindowTest, OnlyTextFromTheMainFrameReachesTheCore) {
  auto v = open();
  EXPECT_TRUE(v->postMessage(JSValue::Text("SECRET{\"c\":1}")));
  v->postMessage(JSValue::Num(42));
  // The false marks a frame other than the main one; the text alone would have been accepted.
  v->postMessage(JSValue::Text("from a frame"), false);
  JSValue object;
  object.kind = JSValue::Kind::Object;
  v->postMessage(object);
  // One event for four posts: the number, the frame's text and the object are dropped, and the
  // accepted text arrives unchanged.
  EXPECT_EQ(events(EventOp::Message), (std::vector<Bytes>{Event::message(1, "SECRET{\"c\":1}")}));
}

TEST_F(WebWindowTest, PermissionsAskTheCoreAndDenyWithoutItsYes) {
  struct Case {
    MediaCaptureType type;
    SecurityOrigin origin;
    std::optional<Bytes> reply;
    std::vector<std::string> kinds;
    std::string originText;
    PermissionDecision want;
  };
  // Port 0 stands for no port and is left out of the origin, while 8443 is appended. The combined
  // type lists the camera first, then the microphone. The last two rows differ from navigation:
  // here silence denies, just as an empty answer does.
  const Case cases[] = {
      {MediaCaptureType::Camera,
       {"https", "meet.example", 0},
       Bytes{1},
       {"camera"},
       "https://meet.example",
       PermissionDecision::Grant},
      {MediaCaptureType::Microphone,
       {"https", "meet.example", 8443},
       Bytes{1},
       {"microphone"},
       "https://meet.example:8443",
       PermissionDecision::Grant},
      {MediaCaptureType::CameraAndMicrophone,
       {"kivo", "localhost", 0},
       Bytes{0},
       {"camera", "microphone"},
       "kivo://localhost",
       PermissionDecision::Deny},
      {MediaCaptureType::Camera,
       {"https", "a.example", 0},
       Bytes{},
       {"camera"},
       "https://a.example",
       PermissionDecision::Deny},
      {MediaCaptureType::Camera,
       {"https", "a.example", 0},
       std::nullopt,
       {"camera"},
       "https://a.example",
       PermissionDecision::Deny},
  };
  auto v = open();
  for (auto& c : cases) {
    sent.clear();
    replies[EventOp::PermissionRequested] = c.reply;
    EXPECT_EQ(v->requestMediaCapture(c.origin, c.type), c.want) << c.originText;
    EXPECT_EQ(events(EventOp::PermissionRequested),
              (std::vector<Bytes>{Event::permissionRequested(1, c.kinds, c.originText)}));
  }
}

TEST_F(WebWindowTest, AsyncCallsAnswerOnceWithTextErrorOrNothing) {
  auto v = open();
  // Stands in for the page: a text result, a result that is not text, and an error for any other
  // body.
  v->asyncResponder = [](const std::string& body) -> ScriptResult {
    if (body == "return 'hi'") return {JSValue::Text("hi"), std::nullopt};
    if (body == "return 2") return {JSValue::Num(2), std::nullopt};
    return {{}, WebError{"WKErrorDomain", 4, "A JavaScript exception occurred", std::nullopt}};
  };
  perform(CallAsyncCall{1, 1, "return 'hi'"});
  perform(CallAsyncCall{1, 2, "return 2"});
  perform(CallAsyncCall{1, 3, "throw 1"});
  perform(CallAsyncCall{9, 4, "return 1"});  // no such window
  app->settle();
  // The call to window 9 never reached a web view, so three bodies were run.
  EXPECT_EQ(v->asyncBodies.size(), 3u);
  // Request 4 comes first because a missing window is answered during the call, while the others
  // wait for settle(). Request 2 returned a number, which arrives as empty text without an error.
  EXPECT_EQ(events(EventOp::AsyncResult),
            (std::vector<Bytes>{Event::asyncResult(4, "", "kivo: the window is closed"),
                                Event::asyncResult(1, "hi", ""), Event::asyncResult(2, "", ""),
                                Event::asyncResult(3, "", "A JavaScript exception occurred")}));

  // A call under way when the window closes is answered by the close, once.
  sent.clear();
  perform(CallAsyncCall{1, 5, "return 'late'"});
  // close() takes the request out of pendingAsync_ and answers it. When the script's own callback
  // runs in settle(), it finds the window gone or nothing left to erase, and sends nothing.
  perform(CloseWindowCall{1});
  app->settle();
  EXPECT_EQ(events(EventOp::AsyncResult),
            (std::vector<Bytes>{Event::asyncResult(5, "", "kivo: the window is closed")}));
}

TEST_F(WebWindowTest, AnAsyncCallWaitingInAPageThatGoesIsAnsweredAtTheCommit) {
  auto v = open();
  // Holds back scripts whose text begins with "await", so they stay unanswered until the page
  // changes or the test settles them.
  v->holdsScript = [](const std::string& body) { return body.rfind("await", 0) == 0; };
  perform(CallAsyncCall{1, 1, "await new Promise(() => {})"});
  loadURL(1, "https://a.example/next");
  app->settle();
  EXPECT_TRUE(events(EventOp::AsyncResult).empty());
  // The old document's script is answered before the core hears of the
  // commit; one sent after the commit answers from the new document.
  sent.clear();
  v->commit();
  perform(CallAsyncCall{1, 2, "await later"});
  app->settle();
  // Checks everything sent and its order, not just one kind of event. Request 2 is missing because
  // it is still held by the new document.
  EXPECT_EQ(sent, (std::vector<Bytes>{Event::asyncResult(1, "", kScriptPageChanged),
                                      Event::navigationCommitted(1, "https://a.example/next")}));
  sent.clear();
  // Gives the held script its result; the assertion fails if the commit had dropped request 2
  // together with the old page's script.
  ASSERT_TRUE(v->settleHeld({JSValue::Text("fresh"), std::nullopt}));
  app->settle();
  EXPECT_EQ(events(EventOp::AsyncResult), (std::vector<Bytes>{Event::asyncResult(2, "fresh", "")}));
}

TEST_F(WebWindowTest, CapturesArePNGsOrSayWhyNot) {
  auto v = open();
  perform(SetBackgroundCall{1, 0x336699FF});
  perform(CapturePageCall{1, 1});
  app->settle();
  auto cap = readers(EventOp::Captured);
  ASSERT_EQ(cap.size(), 1u);
  EXPECT_EQ(cap[0].int64(), 1);
  Bytes png = cap[0].bytes();
  EXPECT_EQ(cap[0].string(), "");
  // A real PNG of the view: decode it back.
  png_image image{};
  // libpng's simplified reader requires the version to be set on a zeroed struct before the first
  // call.
  image.version = PNG_IMAGE_VERSION;
  ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  EXPECT_EQ(image.width, 390u);
  EXPECT_EQ(image.height, 844u);
  // The output format is chosen after the header is read and before the buffer is sized: RGBA
  // takes 4 bytes a pixel, so 390 x 844 needs 1,316,640 bytes.
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  ASSERT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr));
  // The first pixel is the background set above, 0x336699FF read as red, green, blue and alpha.
  EXPECT_EQ((std::vector<uint8_t>(pixels.begin(), pixels.begin() + 4)),
            (std::vector<uint8_t>{0x33, 0x66, 0x99, 0xFF}));

  sent.clear();
  // With neither an image nor an error, capture falls back to its own text, so the core still
  // learns that the request has ended.
  v->snapshotter = [] {
    return std::pair<std::optional<Bitmap>, std::optional<WebError>>{std::nullopt, std::nullopt};
  };
  perform(CapturePageCall{1, 2});
  // Request 2 has its outcome already and merely waits for settle() to deliver it, so changing the
  // snapshotter now affects request 3 alone.
  v->snapshotter = [] {
    return std::pair<std::optional<Bitmap>, std::optional<WebError>>{
        std::nullopt, WebError{"WKErrorDomain", 1, "The web view is not visible", std::nullopt}};
  };
  perform(CapturePageCall{1, 3});
  app->settle();
  EXPECT_EQ(events(EventOp::Captured),
            (std::vector<Bytes>{Event::captured(2, {}, "kivo: no snapshot"),
                                Event::captured(3, {}, "The web view is not visible")}));
}

TEST_F(WebWindowTest, TheWebViewIsOpaqueExactlyWhenAlphaIsFull) {
  struct Case {
    int64_t rgba;
    bool opaque;
  };
  // 0xFE is the closest alpha below full, 254/255, and must already make the view see-through; a
  // test for "nearly 1" would fail on it.
  const Case cases[] = {
      {0x336699FF, true}, {0x336699FE, false}, {0x00000000, false}, {0xFFFFFF80, false}};
  auto v = open();
  auto w = web(1);
  for (auto& c : cases) {
    perform(SetBackgroundCall{1, c.rgba});
    // The same colour must reach the window, the view, its scroll view and the area under the
    // page; one left out would show another colour there.
    Color want = Color::FromRGBA(c.rgba);
    EXPECT_EQ(v->isOpaque(), c.opaque) << std::hex << c.rgba;
    EXPECT_EQ(w->backgroundColor, want);
    EXPECT_EQ(v->backgroundColor, want);
    EXPECT_EQ(v->scrollView()->backgroundColor, want);
    EXPECT_EQ(v->underPageBackgroundColor(), want);
  }
  // From CreateWindow as well.
  CreateWindowCall c;
  c.id = 2;
  c.hasBackground = true;
  c.background = 0xFF000080;
  EXPECT_FALSE(open(c)->isOpaque());
}

TEST_F(WebWindowTest, ThePageEndingItselfAndItsProcess) {
  auto v = open();
  v->crash();
  // A crash does not mark the window as closed, so the page's later request to close is still
  // reported. The host only tells the core of both and leaves the window open.
  v->closeByScript();
  EXPECT_EQ(events(EventOp::ProcessGone), (std::vector<Bytes>{Event::processGone(1, "crashed")}));
  EXPECT_EQ(events(EventOp::ClosedByPage), (std::vector<Bytes>{Event::closedByPage(1)}));
}

TEST_F(WebWindowTest, NothingFollowsTheClose) {
  auto v = open();
  // Holds the window past its close so that its emptied state can be checked.
  auto w = web(1);
  loadURL(1, "https://app.example/");
  sent.clear();
  perform(CloseWindowCall{1});
  EXPECT_EQ(v->stops, 1);
  EXPECT_TRUE(w->observers.empty());
  EXPECT_EQ(w->superview(), nullptr);
  // The user content controller belongs to the view's configuration, which the test still holds,
  // so the handler has to be removed by name.
  EXPECT_FALSE(v->configuration().userContentController->scriptMessageHandler("kivo"));
  sent.clear();
  // Each late event tries a different path that the close cut: the title an observer, the message
  // its handler, and the link, the crash and the capture request the two delegates.
  v->setTitle("late");
  v->postMessage(JSValue::Text("late"));
  v->tapLink("https://x.example/");
  v->crash();
  v->requestMediaCapture({"https", "a.example", 0}, MediaCaptureType::Camera);
  app->settle();
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace KivoHost
