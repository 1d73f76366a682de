// The embedded bridge script, run in a real JavaScript engine with a
// scripted native message handler that records what the page posts.
#include "kivo/internal/bridge/bridge.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "kivo/base/json.h"
#include "kivo/internal/bridge/jsc_page.h"

// The engine, kept for the whole run (below), keeps what it allocated too.
extern "C" const char* __lsan_default_suppressions() {
  // LeakSanitizer calls this hook by name to get its suppression list; a "leak:" entry drops
  // reports whose allocation stack matches the given library.
  return "leak:libjavascriptcoregtk-4.1.so\n";
}

namespace kivo::bridge {
namespace {

using jstest::engine;
using jstest::Page;
using jstest::toString;

// One test searches what a page can read for the first eight letters of this text. Changing them
// without changing that search would let it pass without looking for anything real.
const char kSecret[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Platform and version stay at Config's defaults and the fit limits stay zero, so the tests that
// expect "ios" and "0.10.0" must follow any change of those defaults.
Config testConfig() {
  Config c;
  c.windowId = 3;
  c.secret = kSecret;
  c.locale = "de-DE";
  c.dir = "ltr";
  return c;
}

// Compares the embedded script with the source file byte for byte, hence the binary mode. A file
// that cannot be opened gives an empty text, which the first assertion catches before it could
// match an empty embedded script.
TEST(BridgeScript, WrapsTheSourceFileWithItsConfiguration) {
  std::ifstream in(KIVO_BRIDGE_JS, std::ios::binary);
  std::stringstream file;
  file << in.rdbuf();
  ASSERT_FALSE(file.str().empty());
  EXPECT_EQ(ClientScript(), file.str());

  Config c = testConfig();
  EXPECT_EQ(
      ConfigJSON(c),
      R"({"platform":"ios","windowId":3,"version":"0.10.0","secret":"ABCDEFGHIJKLMNOPQRSTUVWXYZ",)"
      R"("locale":"de-DE","dir":"ltr"})");
  // One limit that is not zero is enough for the whole "fit" object to appear, with the other
  // three written as 0. The bytes E2 80 A8 are U+2028, which older JavaScript engines take as a
  // line end inside a string literal, so it has to come out as an escape.
  c.fit.maxWidth = 400.5;
  c.locale = "x\xE2\x80\xA8y";
  EXPECT_EQ(
      ConfigJSON(c),
      R"({"platform":"ios","windowId":3,"version":"0.10.0","secret":"ABCDEFGHIJKLMNOPQRSTUVWXYZ",)"
      R"("locale":"x\u2028y","dir":"ltr","fit":{"minWidth":0,"minHeight":0,"maxWidth":400.5,"maxHeight":0}})");
  EXPECT_EQ(Script(c), "(function(__KIVO_CONFIG__){\n" + file.str() + "})(" + ConfigJSON(c) + ");");
}

// Covers what a page script can do to the two globals: they cannot be changed, replaced or
// deleted, and they do not show the secret.
TEST(BridgeScript, GlobalsAreFrozenAndTheScriptRunsOnce) {
  Page page(testConfig());
  EXPECT_EQ(
      page.run("Object.isFrozen(kivo) && Object.isFrozen(__kivo) && Object.isFrozen(kivo.window)"),
      "true");
  // Outside strict mode a refused assignment or delete fails silently, so the script runs on to
  // the comparison, which shows that the first object is still in place.
  EXPECT_EQ(
      page.run("var k = kivo; window.kivo = 1; kivo = 2; delete window.kivo; window.kivo === k"),
      "true");
  EXPECT_EQ(page.run("window.__kivo = null; typeof __kivo.receive + typeof __kivo.find + "
                     "typeof __kivo.stopFind"),
            "functionfunctionfunction");
  EXPECT_EQ(
      page.run("kivo.platform + ' ' + kivo.windowId + ' ' + kivo.version + ' ' + kivo.locale + "
               "' ' + kivo.dir + ' ' + kivo.windowActive + ' ' + kivo.preferences.textScale"),
      "ios 3 0.10.0 de-DE ltr true 1");
  // String() of a function gives its source text, so this search covers the bodies of functions
  // among the window's enumerable globals as well as plain values.
  EXPECT_EQ(page.run("JSON.stringify(kivo).indexOf('ABCDEFGH') < 0 && "
                     "Object.keys(window).every(function(n) { return "
                     "String(window[n]).indexOf('ABCDEFGH') < 0; })"),
            "true");
  // Without a document it is ready at once.
  ASSERT_EQ(page.messages().size(), 1u);
  // posts holds the raw text with the secret in front, while messages() gives the parsed JSON, so
  // only posts can show the prefix.
  EXPECT_EQ(page.posts[0], std::string(kSecret) + R"({"t":"dom-ready"})");
  // A second injection into the same document does nothing.
  page.run(Script(testConfig()));
  EXPECT_EQ(page.posts.size(), 1u);
}

TEST(BridgeScript, CallsRepliesAndErrors) {
  Page page(testConfig());
  page.run(
      "var r1, r2, r3, r4;"
      "kivo.call('Player.Add', 2, 3).then(function(v) { r1 = v; });"
      "kivo.call('Player.Find', 'x').catch(function(e) { r2 = e.name + '|' + e.method + '|' + "
      "e.message + '|' + (e instanceof Error); });"
      "kivo.callWith('Player.None', [1, {a: [true]}]).catch(function(e) { r3 = e.message; });"
      "kivo.window.setTitle(7).then(function(v) { r4 = v; });");
  auto msgs = page.messages();
  // Message 0 is dom-ready and the four calls follow in order, so here msgs[n] is the call with id
  // n.
  ASSERT_EQ(msgs.size(), 5u);
  std::string k = page.key();
  ASSERT_FALSE(k.empty());
  EXPECT_EQ(msgs[1],
            (JSON{{"t", "call"}, {"id", 1}, {"k", k}, {"m", "Player.Add"}, {"a", {2, 3}}}));
  // The "cancel" member is sent for a call made with an abort signal, as the abort test shows; a
  // plain call leaves it out.
  EXPECT_FALSE(msgs[1].contains("cancel"));
  EXPECT_EQ(msgs[3]["a"], JSON::parse(R"([1,{"a":[true]}])"));
  EXPECT_EQ(msgs[4]["m"], "kivo:window.SetTitle");
  // The page passed the number 7, and the client turns it into text before posting, so the core
  // receives the string "7".
  EXPECT_EQ(msgs[4]["a"], JSON::array({"7"}));
  EXPECT_EQ(msgs[4]["id"], 4);
  // The exact post: secret, then the JSON with its keys in this order.
  EXPECT_EQ(page.posts[1], std::string(kSecret) + R"({"t":"call","id":1,"k":")" + k +
                               R"(","m":"Player.Add","a":[2,3]})");

  // A reply for another document's key is ignored.
  page.receive(R"({"t":"reply","id":1,"k":"other","ok":true,"v":99})");
  EXPECT_EQ(page.run("r1"), "undefined");
  // One receive may carry an array of messages. These four settle the calls in turn: a value, an
  // error with a text, an error without one, which becomes "unknown error", and an explicit null,
  // which resolves as null and not as undefined.
  page.receive(R"([{"t":"reply","id":1,"k":")" + k + R"(","ok":true,"v":5},)" +
               R"({"t":"reply","id":2,"k":")" + k + R"(","ok":false,"e":"no title"},)" +
               R"({"t":"reply","id":3,"k":")" + k + R"(","ok":false},)" +
               R"({"t":"reply","id":4,"k":")" + k + R"(","ok":true,"v":null}])");
  EXPECT_EQ(page.run("r1"), "5");
  EXPECT_EQ(page.run("r2"), "CallError|Player.Find|no title|true");
  EXPECT_EQ(page.run("r3"), "unknown error");
  EXPECT_EQ(page.run("r4"), "null");
  // A second reply for a settled call changes nothing.
  page.receive(R"({"t":"reply","id":1,"k":")" + k + R"(","ok":true,"v":6})");
  EXPECT_EQ(page.run("r1"), "5");
}

// The outcome depends on when the abort comes: before sending, nothing is posted; while the call
// is pending, a cancel follows it; after the reply, nothing more is sent.
TEST(BridgeScript, AbortBeforeAndAfterTheCallIsSent) {
  Page page(testConfig());
  page.run(
      "var a, b, c, late;"
      "var s1 = makeSignal(); s1.abort('early');"
      "kivo.callWith('S.M', [], {signal: s1}).catch(function(e) { a = e; });"
      "var s2 = makeSignal(); s2.abort();"
      "kivo.callWith('S.M', [], {signal: s2}).catch(function(e) { b = e.message; });");
  // A reason given to abort() becomes the rejection value itself, here a plain string. Without a
  // reason the call fails with an error that has the default text.
  EXPECT_EQ(page.run("a"), "early");
  EXPECT_EQ(page.run("b"), "kivo: the call was aborted");
  EXPECT_EQ(page.messages().size(), 1u);  // nothing was posted

  page.run(
      "var s3 = makeSignal();"
      "kivo.callWith('S.M', [1], {signal: s3}).then(function(v) { late = v; }, function(e) { c = "
      "e; });");
  JSON callMsg = page.last();
  EXPECT_EQ(callMsg["cancel"], true);
  std::string k = page.key();
  page.run("s3.abort('stop')");
  EXPECT_EQ(page.run("c"), "stop");
  // The cancel repeats the id and key of the call it ends, which is how the two messages can be
  // matched.
  EXPECT_EQ(page.last(), (JSON{{"t", "cancel"}, {"id", callMsg["id"]}, {"k", k}}));
  EXPECT_EQ(page.run("s3.listeners()"), "0");  // the call let go of the signal
  // The core's reply after the abort is ignored.
  page.receive(R"({"t":"reply","id":)" + callMsg["id"].dump() + R"(,"k":")" + k +
               R"(","ok":true,"v":1})");
  EXPECT_EQ(page.run("late"), "undefined");

  // A call that settles first drops its abort listener.
  page.run("var s4 = makeSignal(); kivo.callWith('S.M', [], {signal: s4});");
  JSON m4 = page.last();
  // This reply has no "v" at all, which still settles the call and so must remove the abort
  // listener.
  page.receive(R"({"t":"reply","id":)" + m4["id"].dump() + R"(,"k":")" + k + R"(","ok":true})");
  EXPECT_EQ(page.run("s4.listeners()"), "0");
  size_t before = page.posts.size();
  page.run("s4.abort()");
  EXPECT_EQ(page.posts.size(), before);  // no cancel for a finished call
}

TEST(BridgeScript, ChannelsDeliverInOrderAndAcknowledge) {
  Page page(testConfig());
  page.run(
      "var got = [], closed = 0, err;"
      "var ch = kivo.channel(function(v) { got.push(v); });"
      "ch.onclose = function() { closed++; };"
      "kivo.callWith('S.Stream', ['x', ch]);"
      "kivo.call('S.Again', ch).catch(function(e) { err = e.message; });");
  std::string k = page.key();
  JSON callMsg = page.messages()[1];
  EXPECT_EQ(callMsg["a"], JSON::parse(R"(["x",1])"));  // the channel travels as its id
  // S.Again was given the channel that S.Stream had already taken, so it is rejected in the page
  // and is not posted.
  EXPECT_EQ(page.run("err"), "kivo: a channel can be passed to one call, before it is closed");

  std::string c = R"("c":1,"k":")" + k + R"(")";
  // Of the four messages two are delivered. The third has another document's key and the fourth
  // names channel 9, which does not exist, so both are ignored. The acknowledgement sent after the
  // value marked "a":1 counts both delivered values, hence n is 2.
  page.receive(R"([{"t":"chan",)" + c + R"(,"p":"a"},{"t":"chan",)" + c + R"(,"a":1,"p":"b"},)" +
               R"({"t":"chan","c":1,"k":"old","p":"stale"},{"t":"chan","c":9,)" + R"("k":")" + k +
               R"(","p":"unknown"}])");
  EXPECT_EQ(page.run("got.join()"), "a,b");
  EXPECT_EQ(page.last(), (JSON{{"t", "chan-ack"}, {"c", 1}, {"k", k}, {"n", 2}}));
  page.receive(R"({"t":"chan",)" + c + R"(,"end":true})");
  EXPECT_EQ(page.run("closed + ' ' + ch.closed"), "1 true");
  // The key and id are still right here, so it is the earlier end alone that keeps this value from
  // the listener.
  page.receive(R"({"t":"chan",)" + c + R"(,"p":"after end"})");
  EXPECT_EQ(page.run("got.length"), "2");

  // Asynchronous iteration: values wait until taken, and the
  // acknowledgement counts what was taken.
  page.run(
      "var it = kivo.channel(); var seen = [], done = false;"
      "kivo.callWith('S.Stream', [it]);"
      "(async function() { for await (var v of it) seen.push(v); done = true; })();");
  std::string c2 = R"("c":2,"k":")" + k + R"(")";
  // The loop is already waiting when these arrive and takes all three, so the acknowledgement
  // asked for by the third value carries n 3.
  page.receive(R"([{"t":"chan",)" + c2 + R"(,"p":1},{"t":"chan",)" + c2 + R"(,"p":2},)" +
               R"({"t":"chan",)" + c2 + R"(,"a":1,"p":3}])");
  EXPECT_EQ(page.run("seen.join()"), "1,2,3");
  EXPECT_EQ(page.last(), (JSON{{"t", "chan-ack"}, {"c", 2}, {"k", k}, {"n", 3}}));
  // The reply ends the call's channels.
  JSON m = page.messages()[3];
  // Message 0 is dom-ready, 1 the first stream call and 2 its acknowledgement, so 3 is the second
  // stream call. The index would shift if the refused S.Again had been posted. Ending the channel
  // through the reply lets the for-await loop finish normally.
  page.receive(R"({"t":"reply","id":)" + m["id"].dump() + R"(,"k":")" + k + R"(","ok":true})");
  EXPECT_EQ(page.run("done"), "true");

  // close() tells the core once and refuses the channel afterwards.
  page.run(
      "var c3 = kivo.channel(); kivo.callWith('S.Stream', [c3]); c3.close(); c3.close();"
      "var err3; kivo.call('S.Stream', c3).catch(function(e) { err3 = e.message; });");
  EXPECT_EQ(page.last(), (JSON{{"t", "chan-close"}, {"c", 3}, {"k", k}}));
  EXPECT_EQ(page.run("err3"), "kivo: a channel can be passed to one call, before it is closed");
}

TEST(BridgeScript, NothingReachesAChannelThePageClosed) {
  Page page(testConfig());
  // A listener, an iterator with values waiting in it, and a channel whose
  // listener comes after values have arrived.
  page.run(
      "var got = [], seen = [], later = [];"
      "var a = kivo.channel(function(v) { got.push(v); });"
      "var b = kivo.channel(), c = kivo.channel();"
      "kivo.callWith('S.Stream', [a, b, c]);"
      "var it = b[Symbol.asyncIterator]();");
  std::string k = page.key();
  // Every value built here asks for an acknowledgement, so a value wrongly accepted after close()
  // would show up as an extra post.
  auto chan = [&](int id, const std::string& value) {
    return R"({"t":"chan","c":)" + std::to_string(id) + R"(,"k":")" + k + R"(","a":1,"p":)" +
           value + "}";
  };
  // Channels are numbered 1, 2 and 3 as they stand in the call. After this batch the first has
  // delivered its value, the second holds 1, 2 and 3 for its iterator, and the third holds one
  // value with no listener to take it.
  page.receive("[" + chan(1, "1") + "," + chan(2, "1") + "," + chan(2, "2") + "," + chan(2, "3") +
               "," + chan(3, "1") + "]");
  EXPECT_EQ(page.run("got.join()"), "1");
  page.run("it.next().then(function(r) { seen.push(r.value); });");
  EXPECT_EQ(page.run("seen.join()"), "1");
  // Taking one value leaves 2 and 3 waiting in the iterator. The count is noted only now, so that
  // acknowledgements already sent do not disturb the checks below.
  const size_t acked = page.posts.size();

  page.run("a.close(); b.close(); c.close();");
  EXPECT_EQ(page.posts.size(), acked + 3);  // the three chan-close messages
  // Values on their way when the page closed, and those still waiting in
  // the iterator or for a listener, are dropped, and none is acknowledged.
  page.receive("[" + chan(1, "2") + "," + chan(2, "4") + "," + chan(3, "2") + "]");
  page.run(
      "it.next().then(function(r) { seen.push(r.done ? 'done' : r.value); });"
      "c.onmessage = function(v) { later.push(v); };");
  // The iterator answers "done" rather than the waiting 2, and the listener set after the close
  // gets nothing, which leaves the last part empty.
  EXPECT_EQ(page.run("got.join() + ' | ' + seen.join() + ' | ' + later.join()"), "1 | 1,done | ");
  EXPECT_EQ(page.posts.size(), acked + 3);

  // A listener that closes its channel hears nothing after that, also of
  // values that arrived with the one it was handling.
  page.run(
      "var d = kivo.channel(), heard = [];"
      "kivo.callWith('S.Stream', [d]);");
  // This is the page's fourth channel, so its id is 4. It has no listener yet, so all three values
  // wait and are handed over when onmessage is set; closing during the first must discard the
  // other two.
  page.receive("[" + chan(4, "1") + "," + chan(4, "2") + "," + chan(4, "3") + "]");
  page.run("d.onmessage = function(v) { heard.push(v); d.close(); };");
  EXPECT_EQ(page.run("heard.join()"), "1");
}

TEST(BridgeScript, EventsUpdateStateAndReachEveryListener) {
  Page page(testConfig());
  page.run(
      "var seen = [];"
      "kivo.on('kivo:locale', function(p) { seen.push('locale ' + p.locale); });"
      "kivo.on('news', function(p) { throw new Error('listener failed'); });"
      "kivo.on('news', function(p) { seen.push('news ' + p.n); });"
      "kivo.once('news', function(p) { seen.push('once ' + p.n); });"
      "var off = kivo.on('news', function(p) { seen.push('removed'); }); off();"
      "kivo.on('kivo:window-active', function(a) { seen.push('active ' + a); });");
  // The page starts with locale "de-DE" and as active, so the first locale event and the first
  // active event bring no change, while the second of each does.
  page.receive(R"([{"t":"event","n":"news","p":{"n":1}},{"t":"event","n":"news","p":{"n":2}},)"
               R"({"t":"event","n":"kivo:locale","p":{"locale":"de-DE","dir":"ltr"}},)"
               R"({"t":"event","n":"kivo:locale","p":{"locale":"ar","dir":"rtl"}},)"
               R"({"t":"event","n":"kivo:window-active","p":true},)"
               R"({"t":"event","n":"kivo:window-active","p":false},)"
               R"({"t":"event","n":"kivo:preferences","p":{"accent":"#ff0000","textScale":1.5}}])");
  // The unchanged locale and active state are dropped; the throwing
  // listener does not stop the others.
  EXPECT_EQ(page.run("seen.join(';')"), "news 1;once 1;news 2;locale ar;active false");
  // kivo is frozen, so values that change like these cannot be plain data properties of it; they
  // have to be read through accessors.
  EXPECT_EQ(page.run("kivo.locale + ' ' + kivo.dir + ' ' + kivo.windowActive"), "ar rtl false");
  EXPECT_EQ(page.run("kivo.preferences.textScale + ' ' + Object.isFrozen(kivo.preferences)"),
            "1.5 true");
}

TEST(BridgeScript, PageScriptsCannotInterceptTheSecret) {
  Page page(testConfig());
  // These replacements are made after the client script has run. The test holds only while the
  // client uses references it took at its start; looking up JSON.stringify, postMessage, call or
  // bind at the time of a call would add an entry to leaked.
  page.run(
      "var leaked = [];"
      "JSON.stringify = function(v) { leaked.push('stringify'); return '{}'; };"
      "webkit.messageHandlers.kivo.postMessage = function(s) { leaked.push(s); };"
      "window.webkit = {messageHandlers: {kivo: {postMessage: function(s) { leaked.push(s); }}}};"
      "Function.prototype.call = function() { leaked.push('call'); };"
      "Function.prototype.bind = function() { leaked.push('bind'); };"
      "kivo.call('S.M', 'payload');");
  EXPECT_EQ(page.run("leaked.length"), "0");
  // The call must still arrive with its arguments intact, since an empty leaked list alone would
  // also result from a call that was never sent.
  JSON m = page.last();
  EXPECT_EQ(m["m"], "S.M");
  EXPECT_EQ(m["a"], JSON::array({"payload"}));
}

// Just enough of a document for the script's own reactions: ready state,
// listeners, the root element's attributes and a style element.
const char kFakeDocument[] = R"(
var listeners = {window: {}, document: {}};
function listenOn(target, name) {
  target.addEventListener = function(t, f) { (listeners[name][t] = listeners[name][t] || []).push(f); };
  target.removeEventListener = function() {};
}
function dispatch(name, type, ev) {
  (listeners[name][type] || []).forEach(function(f) { f(ev); });
}
var style = null;
var document = {
  readyState: 'loading',
  documentElement: {attrs: {}, setAttribute: function(n, v) { this.attrs[n] = v; },
                    removeAttribute: function(n) { delete this.attrs[n]; }},
  head: {appendChild: function(el) { style = el; }},
  createElement: function(tag) { return {tagName: tag, textContent: ''}; },
  querySelectorAll: function() { return []; },
};
listenOn(window, 'window');
listenOn(document, 'document');
)";

// Runs the client against the fake document, whose events fire only when the test dispatches them,
// so each reaction can be checked step by step.
TEST(BridgeScript, DocumentReadinessStyleAndBackForwardCache) {
  Page page(testConfig(), kFakeDocument);
  EXPECT_TRUE(page.posts.empty());  // still loading
  // readyState is changed before the event is dispatched, as a browser does it, so the client sees
  // a consistent document whichever of the two it looks at.
  page.run("document.readyState = 'interactive'; dispatch('document', 'DOMContentLoaded', {});");
  // The first theme-colour report says there is none, then the document is ready.
  ASSERT_EQ(page.posts.size(), 2u);
  EXPECT_EQ(page.messages()[0], (JSON{{"t", "theme-color"}, {"v", ""}}));
  EXPECT_EQ(page.last(), (JSON{{"t", "dom-ready"}}));

  // Three events in one batch feed the same style element. Lengths gain a unit, so height 30
  // becomes 30px, while the accent and the text scale are written as they come.
  page.receive(
      R"([{"t":"event","n":"kivo:title-bar","p":{"height":30,"left":70,"right":0,"bottom":28}},)"
      R"({"t":"event","n":"kivo:preferences","p":{"accent":"#ff0000","textScale":1.25}},)"
      R"({"t":"event","n":"kivo:window-active","p":false}])");
  std::string css = page.run("style.textContent");
  // Each declaration is looked for separately, so their order in the style text does not matter.
  for (const char* want :
       {"--kivo-titlebar-height:30px", "--kivo-titlebar-inset-left:70px",
        "--kivo-titlebar-inset-right:0px", "--kivo-titlebar-controls-bottom:28px",
        "--kivo-accent:#ff0000", "--kivo-text-scale:1.25"})
    EXPECT_NE(css.find(want), std::string::npos) << want << " in " << css;
  // The "in" operator tests whether the attribute is present, whatever its value; becoming active
  // again has to remove it, not just empty it.
  EXPECT_EQ(page.run("'data-kivo-window-inactive' in document.documentElement.attrs"), "true");
  page.receive(R"({"t":"event","n":"kivo:window-active","p":true})");
  EXPECT_EQ(page.run("'data-kivo-window-inactive' in document.documentElement.attrs"), "false");

  // An Escape that no handler prevented is reported; a prevented one is not.
  page.run("dispatch('window', 'keydown', {key: 'Escape', defaultPrevented: true});");
  EXPECT_NE(page.last()["t"], "escape");
  page.run("dispatch('window', 'keydown', {key: 'Escape', defaultPrevented: false});");
  EXPECT_EQ(page.last(), (JSON{{"t", "escape"}}));

  // Shown again from the back/forward cache: pending calls fail, the
  // document is reported ready again.
  page.run("var left; kivo.call('S.M').catch(function(e) { left = e.name + ': ' + e.message; });");
  size_t before = page.posts.size();
  // A pageshow with persisted false belongs to an ordinary load, which has already reported itself
  // ready, so it must post nothing.
  page.run("dispatch('window', 'pageshow', {persisted: false});");
  EXPECT_EQ(page.posts.size(), before);
  page.run("dispatch('window', 'pageshow', {persisted: true});");
  EXPECT_EQ(page.run("left"), "CallError: the page was left before the call returned");
  EXPECT_EQ(page.last(), (JSON{{"t", "dom-ready"}}));
}

// Uses a bare context instead of Page, because Page supplies the native message handler that has
// to be absent here.
TEST(BridgeScript, WithoutANativeChannelNothingIsDefined) {
  JSGlobalContextRef ctx = JSGlobalContextCreateInGroup(engine(), nullptr);
  // A plain JavaScriptCore context has no window, so the global object is given that name first.
  // The last expression gives the evaluation its value, which lets one run both inject the script
  // and report the two types.
  JSStringRef src = JSStringCreateWithUTF8CString((std::string("var window = globalThis;") +
                                                   Script(testConfig()) +
                                                   ";typeof window.kivo + typeof window.__kivo")
                                                      .c_str());
  JSValueRef exc = nullptr;
  JSValueRef v = JSEvaluateScript(ctx, src, nullptr, nullptr, 1, &exc);
  JSStringRelease(src);
  // Injecting without a handler must also not throw; the client has to give up quietly.
  ASSERT_EQ(exc, nullptr);
  EXPECT_EQ(toString(ctx, v), "undefinedundefined");
  JSGlobalContextRelease(ctx);
}

}  // namespace
}  // namespace kivo::bridge
