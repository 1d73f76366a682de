// The page runtime module in a real JavaScript engine, over the real bridge
// script and a scripted native message handler: what the page posts, and
// how replies, channel values and aborts reach the module's callers.
#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>

#include "kivo/base/json.h"
#include "kivo/internal/bridge/jsc_page.h"
#include "kivo/runtime/jsc_modules.h"

// The engine, kept for the whole run, keeps what it allocated too.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libjavascriptcoregtk-4.1.so\n";
}

namespace kivo::runtime {
namespace {

using bridge::jstest::Page;
using jstest::asScript;
using jstest::readFile;

bridge::Config testConfig() {
  bridge::Config c;
  c.windowId = 3;
  c.secret = "SECRETSECRETSECRETSECRET12";
  c.locale = "en";
  c.dir = "ltr";
  return c;
}

// A document with the bridge and the shipped runtime module, as `rt`.
class Runtime : public ::testing::Test {
 protected:
  explicit Runtime(const std::string& pageScript = "") : page(testConfig(), pageScript) {
    page.run(asScript(readFile(KIVO_RUNTIME_JS), "kivo-runtime"));
    EXPECT_EQ(page.run("var rt = __modules['kivo-runtime']; typeof rt.bind"), "function");
  }
  std::string log() { return page.run("log.join('|')"); }
  std::string reply(int id, const std::string& rest) {
    return "{\"t\":\"reply\",\"id\":" + std::to_string(id) + ",\"k\":\"" + page.key() + "\"," +
           rest + "}";
  }
  Page page;
};

TEST_F(Runtime, BoundMethodsCallThroughTheBridge) {
  page.run(
      "var find = rt.bind('Library.Find', function(q, n) { return [q, n]; });"
      "log.push(find.method, Object.isFrozen(find), typeof find.with);"
      "find('q', 2).then(function(v) { log.push('ok ' + JSON.stringify(v)); });");
  EXPECT_EQ(log(), "Library.Find|true|function");
  JSON call = page.last();
  EXPECT_EQ(call["t"], "call");
  EXPECT_EQ(call["id"], 1);
  EXPECT_EQ(call["m"], "Library.Find");
  EXPECT_EQ(call["a"], JSON::parse(R"(["q",2])"));
  EXPECT_FALSE(call.contains("cancel"));  // no options, nothing to abort

  // A reply for another document is not this call's.
  page.receive(R"({"t":"reply","id":1,"k":"other","ok":true,"v":1})");
  EXPECT_EQ(log(), "Library.Find|true|function");
  page.receive(reply(1, R"("ok":true,"v":{"name":"n"})"));
  EXPECT_EQ(log(), "Library.Find|true|function|ok {\"name\":\"n\"}");

  // A failure is a CallError that names the method.
  page.run(
      "log = [];"
      "find('x').catch(function(e) {"
      "  log.push(rt.isCallError(e), e.name, e.method, e.message, e instanceof Error);"
      "});"
      "log.push(rt.isCallError(new Error('plain')));");
  page.receive(reply(2, R"("ok":false,"e":"no such node")"));
  EXPECT_EQ(log(), "false|true|CallError|Library.Find|no such node|true");

  // The untyped calls are the same calls.
  page.run("rt.call('kivo:window.SetTitle', 't'); rt.callWith('A.B', [1, 2]);");
  auto all = page.messages();
  ASSERT_EQ(all.size(), 5u);  // dom-ready and four calls
  EXPECT_EQ(all[3]["m"], "kivo:window.SetTitle");
  EXPECT_EQ(all[3]["a"], JSON::parse(R"(["t"])"));
  EXPECT_EQ(all[4]["a"], JSON::parse("[1,2]"));
}

TEST_F(Runtime, APackerThatThrowsRejectsWithoutPosting) {
  size_t before = page.posts.size();
  page.run(
      "var bad = rt.bind('A.B', function() { throw new TypeError('no'); });"
      "var r; try { r = bad(); log.push('returned'); } catch (e) { log.push('threw'); }"
      "r.catch(function(e) { log.push(e.name + ' ' + e.message); });");
  EXPECT_EQ(log(), "returned|TypeError no");
  EXPECT_EQ(page.posts.size(), before);
}

TEST_F(Runtime, AbortSignalsCancelTheCall) {
  page.run(
      "var f = rt.bind('Job.Run', function(n) { return [n]; });"
      "var s = makeSignal();"
      "f.with({signal: s})(7).catch(function(e) { log.push('rejected ' + e); });"
      "log.push('listening ' + s.listeners());");
  JSON call = page.last();
  EXPECT_EQ(call["m"], "Job.Run");
  EXPECT_EQ(call["a"], JSON::parse("[7]"));
  EXPECT_EQ(call["cancel"], true);
  int id = call["id"].get<int>();

  page.run("s.abort('stop');");
  JSON cancel = page.last();
  EXPECT_EQ(cancel["t"], "cancel");
  EXPECT_EQ(cancel["id"], id);
  EXPECT_EQ(cancel["k"], page.key());
  // The reply that comes anyway settles nothing.
  page.receive(reply(id, R"("ok":true,"v":1)"));
  EXPECT_EQ(log(), "listening 1|rejected stop");
  EXPECT_EQ(page.run("s.listeners()"), "0");

  // Aborted before the call: rejected at once, nothing posted.
  size_t before = page.posts.size();
  page.run(
      "log = []; var gone = makeSignal(); gone.abort();"
      "f.with({signal: gone})(1).catch(function(e) { log.push(e.message); });");
  EXPECT_EQ(log(), "kivo: the call was aborted");
  EXPECT_EQ(page.posts.size(), before);

  // A signal that never fires leaves the call to its reply.
  page.run(
      "log = []; var quiet = makeSignal();"
      "f.with({signal: quiet})(2).then(function(v) { log.push('ok ' + v + ' ' + "
      "quiet.listeners()); });");
  page.receive(reply(page.last()["id"].get<int>(), R"("ok":true,"v":5)"));
  EXPECT_EQ(log(), "ok 5 0");
}

TEST_F(Runtime, ChannelsTravelAsArgumentsAndEndWithTheCall) {
  page.run(
      "var watch = rt.bind('Library.Watch', function(c, min) { return [c, min]; });"
      "var ch = rt.channel();"
      "ch.onclose = function() { log.push('closed'); };"
      "watch(ch, -1).then(function() { log.push('returned'); });"
      "var it = ch[Symbol.asyncIterator]();"
      "function pull() { it.next().then(function(r) {"
      "  log.push(r.done ? 'done' : JSON.stringify(r.value)); if (!r.done) pull(); }); }"
      "pull();");
  JSON call = page.last();
  EXPECT_EQ(call["a"], JSON::parse("[1,-1]"));  // the channel is its id
  int id = call["id"].get<int>();
  std::string chan = R"({"t":"chan","c":1,"k":")" + page.key() + "\",";
  page.receive(chan + R"("p":{"count":1}})");
  page.receive(chan + R"("a":1,"p":{"count":2}})");
  JSON ack = page.last();
  EXPECT_EQ(ack["t"], "chan-ack");
  EXPECT_EQ(ack["c"], 1);
  EXPECT_EQ(ack["n"], 2);

  // One channel, one call.
  page.run("watch(ch, 0).catch(function(e) { log.push(e.message); });");
  page.receive(reply(id, R"("ok":true,"v":null)"));
  EXPECT_EQ(log(),
            "{\"count\":1}|{\"count\":2}|kivo: a channel can be passed to one call, before it is "
            "closed|closed|done|returned");
  EXPECT_EQ(page.run("ch.closed"), "true");
}

TEST_F(Runtime, EventsReachListenersUntilRemoved) {
  page.run(
      "var stop = rt.on('kivo:window-active', function(v) { log.push('on ' + v); });"
      "rt.once('kivo:locale', function(p) { log.push('once ' + p.locale); });");
  page.receive(R"({"t":"event","n":"kivo:window-active","p":false})");
  page.receive(R"({"t":"event","n":"kivo:locale","p":{"locale":"de","dir":"ltr"}})");
  page.receive(R"({"t":"event","n":"kivo:locale","p":{"locale":"fr","dir":"ltr"}})");
  page.run("stop();");
  page.receive(R"({"t":"event","n":"kivo:window-active","p":true})");
  EXPECT_EQ(log(), "on false|once de");
}

// The same module where there is no native bridge (an ordinary browser).
class NoBridge : public Runtime {
 protected:
  NoBridge() : Runtime("delete window.webkit;") {}
};

TEST_F(NoBridge, TheModuleLoadsAndCallsReject) {
  EXPECT_EQ(page.run("typeof window.kivo"), "undefined");
  page.run(
      "log.push(rt.available());"
      "rt.bind('Player.SetFullscreen', function(on) { return [on]; })(true)"
      "  .catch(function(e) { log.push(e.message); });"
      "try { rt.channel(); } catch (e) { log.push('channel: ' + e.message); }"
      "log.push(typeof rt.on('kivo:locale', function() {}));");
  EXPECT_EQ(log(),
            "false|channel: kivo: the native bridge is not available in this page|function|kivo: "
            "the native bridge is not available in this page");
  EXPECT_TRUE(page.posts.empty());
}

TEST_F(Runtime, AvailableInsideTheApp) { EXPECT_EQ(page.run("rt.available()"), "true"); }

}  // namespace
}  // namespace kivo::runtime
