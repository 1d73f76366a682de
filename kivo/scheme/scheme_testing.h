// A scripted platform for the private schemes: a running application on
// the test backend, a window seen through schemeWindow, and responders that
// record every call the core makes (and on which thread).
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/app.h"
#include "kivo/frontend.h"
#include "kivo/app/mainloop.h"
#include "kivo/modules.h"
#include "kivo/modules/modules_internal.h"
#include "kivo/scheme/scheme_internal.h"
#include "kivo/app/test_backend.h"

namespace kivo::schemetest {

// What a responder heard, in order.
struct Answer {
  int status = 0;
  platform::Header header;
  std::string body;
  std::vector<std::string> calls;  // "Respond 200", "Write 12", "Finish", "Fail <text>"
  bool offMain = false;            // a responder call off the main thread
  bool offTask = false;            // a WriteBody on the main thread

  std::string get(const std::string& name) const {
    auto it = header.find(name);
    return it == header.end() || it->second.empty() ? std::string() : it->second.front();
  }
  bool has(const std::string& name) const { return header.count(name) != 0; }
};

class Responder : public platform::SchemeResponder {
 public:
  void Fail(const Error& err) override { end("Fail " + err.text()); }
  void Finish() override { end("Finish"); }
  void Respond(int status, const platform::Header& headers) override {
    std::lock_guard<std::mutex> lock(mu_);
    check();
    a_.status = status;
    a_.header = headers;
    a_.calls.push_back("Respond " + std::to_string(status));
  }
  void Write(const platform::Bytes& data) override {
    std::lock_guard<std::mutex> lock(mu_);
    check();
    if (keep) a_.body.append(data.begin(), data.end());
    a_.calls.push_back("Write " + std::to_string(data.size()));
  }

  // Blocks until Finish or Fail.
  Answer wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return done_; });
    return a_;
  }
  void rearm() {
    std::lock_guard<std::mutex> lock(mu_);
    done_ = false;
    a_ = Answer();
  }

  // Off for the benchmark: only the calls are counted.
  bool keep = true;

 protected:
  void check() {
    if (!isMainThread()) a_.offMain = true;
  }
  void end(const std::string& call) {
    {
      std::lock_guard<std::mutex> lock(mu_);
      check();
      a_.calls.push_back(call);
      done_ = true;
    }
    cv_.notify_all();
  }

  std::mutex mu_;
  std::condition_variable cv_;
  Answer a_;
  bool done_ = false;
};

// A responder that also takes the body from the serving task.
class BodyResponder : public Responder, public platform::SchemeBodyWriter {
 public:
  Error WriteBody(const platform::Bytes& data) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (isMainThread()) a_.offTask = true;
    if (failAfter >= 0 && writes_ >= failAfter) return failure;
    writes_++;
    a_.body.append(data.begin(), data.end());
    a_.calls.push_back("WriteBody " + std::to_string(data.size()));
    return Error();
  }

  int failAfter = -1;
  Error failure = Error::New("platform: stream closed");

 private:
  int writes_ = 0;
};

inline const int callerKey = 0;

class Window : public schemeWindow {
 public:
  int schemeWindowID() const override { return 7; }
  bool trustsOrigin(std::string_view origin) const override {
    std::lock_guard<std::mutex> lock(mu_);
    for (const auto& o : trusted) {
      if (o == origin) return true;
    }
    return false;
  }
  ContextPtr callerContext(const ContextPtr& parent) const override {
    return Context::WithValue(parent, &callerKey, std::string("window 7"));
  }
  std::string downloadStarted(const std::string& url, const std::string& name) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!isMainThread()) offMain = true;
    started.push_back(url + " " + name);
    return destination;
  }
  void downloadFinished(const std::string& url, const std::string& path,
                        const Error& err) override {
    std::lock_guard<std::mutex> lock(mu_);
    if (!isMainThread()) offMain = true;
    finished.push_back(url + " | " + path + " | " + err.text());
  }

  // Copies taken under the lock (the main thread writes them).
  std::vector<std::string> startedNow() const {
    std::lock_guard<std::mutex> lock(mu_);
    return started;
  }
  std::vector<std::string> finishedNow() const {
    std::lock_guard<std::mutex> lock(mu_);
    return finished;
  }
  void clear() {
    std::lock_guard<std::mutex> lock(mu_);
    started.clear();
    finished.clear();
  }

  std::vector<std::string> trusted;
  std::string destination;
  std::vector<std::string> started;
  std::vector<std::string> finished;
  bool offMain = false;
  mutable std::mutex mu_;
};

// A request body from bytes.
class Body : public platform::SchemeBody {
 public:
  explicit Body(std::string data) : data_(std::move(data)) {}
  Result<size_t> Read(uint8_t* buf, size_t len) override {
    size_t n = std::min(len, data_.size() - pos_);
    std::copy(data_.begin() + static_cast<ptrdiff_t>(pos_),
              data_.begin() + static_cast<ptrdiff_t>(pos_ + n), buf);
    pos_ += n;
    return n;
  }

 private:
  std::string data_;
  size_t pos_ = 0;
};

// A running application for one test: the test thread plays the platform.
class Running {
 public:
  Running() : backend_(apptest::FreshApp()) {
    auto ready = std::make_shared<Slot<bool>>();
    kivo::App.WhenReady([ready] { ready->put(true); });
    run_ = std::make_unique<apptest::AppThread>();
    ready->take();
  }
  ~Running() {
    kivo::App.Quit();
    (void)run_->wait();
    SetFrontend(nullptr);
    protocolState().reset();
  }

  // Runs fn on the main thread and waits for it.
  void onMainThread(std::function<void()> fn) {
    backend_->ask<bool>([&](platform::AppHandler&) {
      fn();
      return true;
    });
  }

  // Hands a request to the core as the platform does and waits for its end.
  Answer serve(const std::shared_ptr<Window>& w, const std::string& method, const std::string& url,
               platform::Header header = {}, std::shared_ptr<Responder> responder = nullptr,
               std::shared_ptr<platform::SchemeBody> body = nullptr, ContextPtr ctx = nullptr) {
    if (!responder) responder = std::make_shared<Responder>();
    auto req = std::make_shared<platform::SchemeRequest>();
    req->Context = ctx ? ctx : Context::Background();
    req->Method = method;
    req->URL = url;
    req->Header = std::move(header);
    req->Body = std::move(body);
    req->Responder = responder;
    onMainThread([&] { serveSchemeRequest(w, req); });
    return responder->wait();
  }

  std::shared_ptr<apptest::TestBackend> backend() { return backend_; }

 private:
  std::shared_ptr<apptest::TestBackend> backend_;
  std::unique_ptr<apptest::AppThread> run_;
};

}  // namespace kivo::schemetest
