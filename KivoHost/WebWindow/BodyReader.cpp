/*
 * Queues request bodies for one detached thread and posts each outcome back to the main queue.
 * ReadBodyInBackground packs the stream and its limits into a job; the worker runs jobs in the
 * order posted, and readAll turns a stream into either a whole body or an error. A full queue
 * drops the job, so the callback is shared between job and caller and can still report the
 * refusal.
 */
#include "KivoHost/WebWindow/BodyReader.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "KivoHost/Platform/MainQueue.h"

namespace KivoHost {

namespace {

// One worker for the process, started on first use and never stopped: the
// main queue may still hand it work while the process ends.
class Worker {
 public:
  // False, and the job dropped, when kMaxBodiesWaiting are waiting already.
  bool post(std::function<void()> job) {
    std::lock_guard<std::mutex> lock(mu_);
    if (jobs_.size() >= kMaxBodiesWaiting) return false;
    if (!started_) {
      // The new thread blocks on the lock until post() returns, so it finds the job pushed below.
      std::thread([this] { run(); }).detach();
      started_ = true;
    }
    jobs_.push_back(std::move(job));
    cv_.notify_one();
    return true;
  }

 private:
  void run() {
    for (;;) {
      std::function<void()> job;
      {
        std::unique_lock<std::mutex> lock(mu_);
        cv_.wait(lock, [&] { return !jobs_.empty(); });
        job = std::move(jobs_.front());
        jobs_.pop_front();
      }
      // Runs outside the lock, so post() does not wait while a body is read.
      job();
    }
  }
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::function<void()>> jobs_;
  bool started_ = false;
};

Worker& worker() {
  // Never deleted, so the detached thread cannot meet a destroyed mutex at exit.
  static auto* w = new Worker();
  return *w;
}

BodyRead readAll(InputStream& s, size_t limit, size_t chunk) {
  BodyRead out;
  std::vector<uint8_t> buf(chunk);
  s.open();
  while (s.hasBytesAvailable()) {
    ptrdiff_t n = s.read(buf.data(), buf.size());
    if (n < 0) {
      auto why = s.streamError();
      out.error = "kivo: reading the request body failed" + (why.empty() ? "" : ": " + why);
      break;
    }
    if (n == 0) break;
    // Checked before appending: exactly limit bytes pass, and out.body never grows beyond them.
    if (out.body.size() + static_cast<size_t>(n) > limit) {
      out.error = "kivo: the request body is larger than " + std::to_string(limit >> 20) + " MiB";
      break;
    }
    out.body.insert(out.body.end(), buf.begin(), buf.begin() + n);
  }
  s.close();
  // A failure hands over no partial body.
  if (out.error) out.body.clear();
  return out;
}

}  // namespace

void ReadBodyInBackground(std::shared_ptr<InputStream> stream, size_t limit, size_t chunk,
                          std::function<void(BodyRead)> done) {
  auto main = MainQueue::shared();
  auto finish = std::make_shared<std::function<void(BodyRead)>>(std::move(done));
  bool queued = worker().post([stream = std::move(stream), limit, chunk, finish, main] {
    auto result = std::make_shared<BodyRead>(readAll(*stream, limit, chunk));
    main->async([finish, result] { (*finish)(std::move(*result)); });
  });
  if (!queued) {
    // Answered on the main queue too, never inside the caller.
    main->async([finish] {
      BodyRead refused;
      refused.error = "kivo: too many request bodies are waiting to be read (" +
                      std::to_string(kMaxBodiesWaiting) + ")";
      (*finish)(std::move(refused));
    });
  }
}

}  // namespace KivoHost
