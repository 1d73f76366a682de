// A scripted host for the mobile package's tests: records every call and
// post, and answers calls through a replaceable responder.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "kivo/internal/mobile/host.h"

namespace kivo::mobile::testing {

class TestHost : public host {
 public:
  Reply call(wire::ByteView msg) override {
    std::function<Reply(wire::ByteView)> r;
    {
      std::lock_guard<std::mutex> lock(mu_);
      calls_.emplace_back(msg.begin(), msg.end());
      r = responder;
    }
    return r ? r(msg) : std::nullopt;
  }
  void post() override {
    std::function<void()> p;
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++posts_;
      p = onPost;
    }
    if (p) p();
  }
  Reply callHere(wire::ByteView msg) override {
    {
      std::lock_guard<std::mutex> lock(mu_);
      ++here_;
    }
    return call(msg);
  }

  std::vector<wire::ByteVec> calls() const {
    std::lock_guard<std::mutex> lock(mu_);
    return calls_;
  }
  int posts() const {
    std::lock_guard<std::mutex> lock(mu_);
    return posts_;
  }
  int callsHere() const {
    std::lock_guard<std::mutex> lock(mu_);
    return here_;
  }

  // Set before the host is used from more than one thread.
  std::function<Reply(wire::ByteView)> responder;
  std::function<void()> onPost;

 private:
  mutable std::mutex mu_;
  std::vector<wire::ByteVec> calls_;
  int posts_ = 0;
  int here_ = 0;
};

}  // namespace kivo::mobile::testing
