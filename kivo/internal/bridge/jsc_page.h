// A page document for tests: a fresh global object in a real JavaScript
// engine, with window.webkit.messageHandlers.kivo whose postMessage records
// what the page posts, and the injected bridge script.
//
// A test binary that uses it under LeakSanitizer defines
// __lsan_default_suppressions for the engine's own allocations.
#pragma once

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/base/json.h"
#include "kivo/internal/bridge/bridge.h"

namespace kivo::bridge::jstest {

inline std::string toString(JSContextRef ctx, JSValueRef v) {
  JSStringRef s = JSValueToStringCopy(ctx, v, nullptr);
  if (!s) return "<unprintable>";
  size_t max = JSStringGetMaximumUTF8CStringSize(s);
  std::string out(max, '\0');
  size_t n = JSStringGetUTF8CString(s, out.data(), max);
  JSStringRelease(s);
  out.resize(n ? n - 1 : 0);
  return out;
}

// Every document shares one engine, kept for the whole run: the engine's
// own teardown would run inline library code of this (instrumented) binary
// on objects the engine made, which the sanitizers cannot follow.
inline JSContextGroupRef engine() {
  static JSContextGroupRef group = JSContextGroupCreate();
  return group;
}

// One document: a fresh global object with window.webkit.messageHandlers.kivo
// whose postMessage records into posts, then the injected script.
class Page {
 public:
  explicit Page(const Config& cfg, const std::string& pageScript = "") : secret_(cfg.secret) {
    ctx_ = JSGlobalContextCreateInGroup(engine(), nullptr);
    {
      std::lock_guard<std::mutex> lock(mu());
      pages()[ctx_] = this;
    }
    JSStringRef name = JSStringCreateWithUTF8CString("__record");
    JSObjectRef fn = JSObjectMakeFunctionWithCallback(ctx_, name, &Page::record);
    JSObjectSetProperty(ctx_, JSContextGetGlobalObject(ctx_), name, fn, kJSPropertyAttributeNone,
                        nullptr);
    JSStringRelease(name);
    run("var window = globalThis;"
        "window.webkit = {messageHandlers: {kivo: {postMessage: function(s) { __record(s); }}}};"
        // An abort signal as the platform has it, without the DOM.
        "function makeSignal() {"
        "  var ls = [];"
        "  return {aborted: false, reason: undefined,"
        "    addEventListener: function(t, f) { ls.push(f); },"
        "    removeEventListener: function(t, f) { var i = ls.indexOf(f); if (i >= 0) ls.splice(i, "
        "1); },"
        "    abort: function(r) { this.aborted = true; this.reason = r; "
        "ls.slice().forEach(function(f) { f(); }); },"
        "    listeners: function() { return ls.length; }};"
        "}"
        "var log = [];");
    if (!pageScript.empty()) run(pageScript);
    run(Script(cfg));
  }
  ~Page() {
    {
      std::lock_guard<std::mutex> lock(mu());
      pages().erase(ctx_);
    }
    JSGlobalContextRelease(ctx_);
  }

  // Evaluates js (pending promise reactions run before this returns) and
  // gives its value as text, or "throw: " and the exception.
  std::string run(const std::string& js) {
    JSStringRef src = JSStringCreateWithUTF8CString(js.c_str());
    JSValueRef exc = nullptr;
    JSValueRef v = JSEvaluateScript(ctx_, src, nullptr, nullptr, 1, &exc);
    JSStringRelease(src);
    if (exc) return "throw: " + toString(ctx_, exc);
    return toString(ctx_, v);
  }

  // Hands messages to the page as the core does.
  void receive(const std::string& json) {
    std::string r = run("__kivo.receive(" + json + ")");
    EXPECT_EQ(r, "undefined") << json;
  }

  // The posts, each checked to begin with the secret and parsed.
  std::vector<JSON> messages() {
    std::vector<JSON> out;
    for (const std::string& p : posts) {
      EXPECT_EQ(p.rfind(secret_, 0), 0u) << p;
      auto j = ParseJSON(std::string_view(p).substr(secret_.size()));
      EXPECT_TRUE(j.ok()) << p;
      out.push_back(j.ok() ? *j : JSON());
    }
    return out;
  }
  JSON last() {
    auto all = messages();
    return all.empty() ? JSON() : all.back();
  }
  std::string key() {
    for (const JSON& m : messages())
      if (m.contains("k")) return m["k"].get<std::string>();
    return "";
  }

  std::vector<std::string> posts;

 private:
  static JSValueRef record(JSContextRef ctx, JSObjectRef, JSObjectRef, size_t argc,
                           const JSValueRef argv[], JSValueRef*) {
    Page* p;
    {
      std::lock_guard<std::mutex> lock(mu());
      p = pages()[JSContextGetGlobalContext(ctx)];
    }
    if (p && argc > 0) p->posts.push_back(toString(ctx, argv[0]));
    return JSValueMakeUndefined(ctx);
  }
  static std::mutex& mu() {
    static std::mutex m;
    return m;
  }
  static std::map<JSGlobalContextRef, Page*>& pages() {
    static std::map<JSGlobalContextRef, Page*> m;
    return m;
  }

  std::string secret_;
  JSGlobalContextRef ctx_;
};

}  // namespace kivo::bridge::jstest
