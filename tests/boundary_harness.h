// A scripted host for end-to-end tests of the core through the real C
// boundary: a host table that answers the core's calls and records them, a
// core main thread that runs jobs, and a handler that records what the
// backend tells the application. The test thread plays the host's main
// thread: it drains when the core posts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/base/slot.h"
#include "kivo/boundary.h"
#include "kivo/internal/mobile/backend.h"
#include "kivo/internal/mobile/wire/codec.h"
#include "kivo/main.h"

namespace harness {

using Bytes = std::vector<uint8_t>;
namespace mobile = kivo::mobile;
namespace wire = kivo::mobile::wire;

// What the scripted host answers.
inline std::atomic<bool> appBackground{false};
inline std::atomic<bool> themeDark{true};

// Core threads outlive the tests, so what they touch is never destroyed.
inline std::mutex& callsMu = *new std::mutex();
inline std::vector<Bytes>& calls = *new std::vector<Bytes>();
inline kivo::WakeSlot& posted = *new kivo::WakeSlot();    // a post from the core
inline kivo::WakeSlot& progress = *new kivo::WakeSlot();  // something on the core side changed
inline int savedErr = -1;

inline size_t countCalls(uint8_t op) {
  std::lock_guard<std::mutex> lock(callsMu);
  size_t n = 0;
  for (const auto& c : calls) n += !c.empty() && c[0] == op;
  return n;
}

inline void hostCall(const unsigned char* data, long len, unsigned char** out,
                     unsigned long* outLen) {
  Bytes msg(data, data + len);
  {
    std::lock_guard<std::mutex> lock(callsMu);
    calls.push_back(msg);
  }
  wire::Writer w;
  switch (msg[0]) {
    case 1:  // AppInfo
      for (const char* s : {"Vantoro", "1.0", "com.example.vantoro", "/f", "/c", "/t", "/d", "/r"})
        w.String(s);
      w.Strings(std::vector<std::string>{"en"});
      w.String("en_US");
      w.Int(0);
      w.Int(24);
      w.String("iOS");
      w.String("17.0");
      w.String("iPhone");
      w.Bool(true);  // Restoring
      w.Bool(appBackground);
      break;
    case 2:  // TimeZone
      w.String("UTC");
      break;
    case 3:  // Theme
      w.Bool(themeDark);
      w.Int(0x3366FFFF);
      w.Bool(false);
      w.Bool(false);
      w.Bool(false);
      w.Float(1.0);
      break;
    default:
      *out = nullptr;
      *outLen = 0;
      progress.try_put(true);
      return;
  }
  *out = static_cast<unsigned char*>(malloc(w.Buf.empty() ? 1 : w.Buf.size()));
  memcpy(*out, w.Buf.data(), w.Buf.size());
  *outLen = w.Buf.size();
}

inline void hostPost() { posted.try_put(true); }

inline void hostLog(int, const unsigned char* data, long len) {
  if (savedErr < 0) return;
  std::string line(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  line.push_back('\n');
  if (write(savedErr, line.data(), line.size()) < 0) {
  }
}

// The core's main thread: runs jobs one after another.
inline kivo::Slot<std::function<void()>>& jobs = *new kivo::Slot<std::function<void()>>();
inline void coreMain() {
  for (;;) jobs.take()();
}

// Starts the core once for the whole test binary, with `main` as the
// product's main function (by default one that runs jobs).
inline void startCore(kivo::ProductMainFunc main = coreMain) {
  savedErr = dup(2);
  kivo::SetProductMain(main);
  static const kivo_host_table table{hostCall, hostPost, hostLog};
  kivo_start(&table);
}

// Sends one event as the host's main thread; nullopt for a NULL reply.
inline std::optional<Bytes> ask(const Bytes& msg, bool onMain = true) {
  unsigned char* out = nullptr;
  unsigned long outLen = 0;
  kivo_event(msg.data(), static_cast<long>(msg.size()), onMain ? 1 : 0, &out, &outLen);
  if (out == nullptr) return std::nullopt;
  Bytes reply(out, out + outLen);
  kivo_free(out);
  return reply;
}

// Drains for every post until `done` holds.
inline void serveUntil(const std::function<bool()>& done) {
  while (!done()) {
    auto [p, g] = kivo::TakeEither(posted, progress);
    if (p) kivo_drain();
  }
}

// Runs `fn` on the core's main thread (while it is free) and serves the
// host meanwhile.
inline void onCore(std::function<void()> fn) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  jobs.put([fn = std::move(fn), finished] {
    fn();
    *finished = true;
    progress.try_put(true);
  });
  serveUntil([&] { return finished->load(); });
}

// Starts `fn` on the core's main thread and returns at once; the flag is
// set when it has finished.
inline std::shared_ptr<std::atomic<bool>> startOnCore(std::function<void()> fn) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  jobs.put([fn = std::move(fn), finished] {
    fn();
    *finished = true;
    progress.try_put(true);
  });
  return finished;
}

// Messages.
inline Bytes msg(uint8_t op, const std::function<void(wire::Writer&)>& fields = nullptr) {
  wire::Writer w;
  w.Op(op);
  if (fields) fields(w);
  return w.Buf;
}

// An application handler that records what it is told.
class Recorder : public kivo::platform::AppHandler {
 public:
  std::vector<std::string> log() {
    std::lock_guard<std::mutex> lock(mu_);
    return log_;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mu_);
    log_.clear();
  }
  bool has(const std::string& s) {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& l : log_)
      if (l == s) return true;
    return false;
  }
  // Runs `fn` at the next Dispatch (on the core's main thread).
  void atDispatch(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(mu_);
    work_.push_back(std::move(fn));
  }
  std::function<void(const std::string&)> onEvent;  // set before the loop runs

  void Activated(bool visible) override { add(std::string("Activated:") + (visible ? "1" : "0")); }
  void DidBecomeActive() override { add("Active"); }
  void DidResignActive() override { add("Resign"); }
  void Dispatch() override {
    std::deque<std::function<void()>> work;
    {
      std::lock_guard<std::mutex> lock(mu_);
      work.swap(work_);
    }
    add("Dispatch");
    for (auto& fn : work) fn();
  }
  void DisplaysChanged() override { add("Displays"); }
  void HotkeyBound(int, const std::string&) override {}
  void HotkeyPressed(int) override {}
  void LocaleChanged() override { add("Locale"); }
  void MediaCommand(kivo::platform::MediaCommand, kivo::platform::Duration) override {}
  void MemoryWarning() override { add("Memory"); }
  void MenuItemClicked(int) override {}
  void NetworkChanged(const kivo::platform::NetworkStatus& s) override {
    add(std::string("Network:") + (s.Online ? "1" : "0") + (s.Metered ? "1" : "0"));
  }
  void NotificationClicked(const std::string& id) override { add("Notification:" + id); }
  void OpenFiles(const std::vector<std::string>& paths) override { add("Files:" + join(paths)); }
  void OpenURLs(const std::vector<std::string>& urls) override { add("URLs:" + join(urls)); }
  void PowerEvent(const std::string& name) override { add("Power:" + name); }
  bool QuitRequested() override { return true; }
  void Ready() override { add("Ready"); }
  void Terminating() override { add("Terminating"); }
  void ThemeChanged() override { add("Theme"); }

  void add(const std::string& s) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      log_.push_back(s);
    }
    if (onEvent) onEvent(s);
    progress.try_put(true);
  }

 private:
  static std::string join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& x : v) s += (s.empty() ? "" : "|") + x;
    return s;
  }
  std::mutex mu_;
  std::vector<std::string> log_;
  std::deque<std::function<void()>> work_;
};

}  // namespace harness
