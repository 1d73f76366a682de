// Request bodies that come as streams are read on the body reader's
// thread and reach the core from the main queue.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

#include "KivoHost/WebWindow/BodyReader.h"
#include "KivoHost/WebWindow/WebTestFixture.h"

namespace KivoHost {
namespace {

using testing::WebFixture;

// A stream that hands out at most `piece` bytes a read, as a socket would.
class TrickleStream : public MemoryInputStream {
 public:
  TrickleStream(std::vector<uint8_t> d, size_t piece)
      : MemoryInputStream(std::move(d)), piece_(piece) {}
  ptrdiff_t read(uint8_t* buf, size_t max) override {
    maxAsked = std::max(maxAsked, max);
    return MemoryInputStream::read(buf, std::min(max, piece_));
  }
  size_t maxAsked = 0;

 private:
  size_t piece_;
};

class BrokenStream : public InputStream {
 public:
  void open() override {}
  void close() override {}
  bool hasBytesAvailable() const override { return true; }
  ptrdiff_t read(uint8_t*, size_t) override { return -1; }
  std::string streamError() const override { return "the connection was reset"; }
};

// A stream whose reads wait until the test lets them go: holds the reader.
class GatedStream : public InputStream {
 public:
  void open() override {
    std::lock_guard<std::mutex> lock(mu_);
    opened_ = true;
    cv_.notify_all();
  }
  void close() override {}
  bool hasBytesAvailable() const override { return !done_; }
  ptrdiff_t read(uint8_t* buf, size_t) override {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return released_; });
    done_ = true;
    buf[0] = 'g';
    return 1;
  }
  std::string streamError() const override { return ""; }
  void waitOpened() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait(lock, [&] { return opened_; });
  }
  void release() {
    std::lock_guard<std::mutex> lock(mu_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool opened_ = false, released_ = false;
  std::atomic<bool> done_ = false;
};

class SchemeBodyTest : public WebFixture {
 protected:
  std::shared_ptr<SimSchemeTask> post(const std::shared_ptr<SimWebView>& v,
                                      std::shared_ptr<InputStream> body) {
    URLRequest r;
    r.url = URL::Parse("kivo://localhost/upload");
    r.httpMethod = "POST";
    r.httpBodyStream = std::move(body);
    return v->fetch(r);
  }
  bool waitFor(size_t requests) {
    return app->queue().runUntil([&] { return events(EventOp::SchemeRequest).size() >= requests; });
  }
};

TEST_F(SchemeBodyTest, AStreamedBodyArrivesWhole) {
  auto v = open();
  std::vector<uint8_t> body(200000);
  for (size_t i = 0; i < body.size(); i++) body[i] = static_cast<uint8_t>(i * 7);
  auto stream = std::make_shared<TrickleStream>(body, 5000);
  post(v, stream);
  // A request without a body does not wait for the one being read.
  v->fetch(testing::Get("kivo://localhost/index.html"));
  ASSERT_TRUE(waitFor(2));
  struct Seen {
    std::string method;
    Bytes body;
    bool hasBody;
  };
  std::map<int64_t, Seen> seen;
  for (auto& r : readers(EventOp::SchemeRequest)) {
    r.int64();
    int64_t req = r.int64();
    auto method = r.string();
    r.string();
    r.strings();
    auto b = r.bytes();
    seen[req] = {method, b, r.boolean()};
  }
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].body, body);
  EXPECT_TRUE(seen[1].hasBody);
  EXPECT_FALSE(seen[2].hasBody);
  EXPECT_EQ(stream->maxAsked, SchemeHandler::kBodyChunk);
}

TEST_F(SchemeBodyTest, ABodyOverTheLimitOrAFailedReadFailsTheRequest) {
  auto v = open();
  auto big = post(v, std::make_shared<MemoryInputStream>(
                         std::vector<uint8_t>(SchemeHandler::kMaxBody + 1, 'x')));
  auto broken = post(v, std::make_shared<BrokenStream>());
  ASSERT_TRUE(app->queue().runUntil([&] { return big->error && broken->error; }));
  EXPECT_EQ(big->error->domain, "kivo");
  EXPECT_EQ(big->error->code, 1);
  EXPECT_EQ(big->error->localizedDescription, "kivo: the request body is larger than 64 MiB");
  EXPECT_EQ(broken->error->localizedDescription,
            "kivo: reading the request body failed: the connection was reset");
  // The core never heard of either.
  EXPECT_TRUE(events(EventOp::SchemeRequest).empty());
  EXPECT_TRUE(events(EventOp::SchemeCancel).empty());

  // A body of exactly the limit goes through.
  auto fits = post(
      v, std::make_shared<MemoryInputStream>(std::vector<uint8_t>(SchemeHandler::kMaxBody, 'y')));
  ASSERT_TRUE(waitFor(1));
  EXPECT_FALSE(fits->error);
}

TEST_F(SchemeBodyTest, ATaskStoppedWhileItsBodyIsReadNeverReachesTheCore) {
  auto v = open();
  auto t = post(v, std::make_shared<MemoryInputStream>(std::vector<uint8_t>(1 << 20, 'z')));
  v->stopTask(t);
  // Bodies are read in turn and their outcomes queued in order, so once the
  // next one has arrived the stopped one's read has come and gone.
  post(v, std::make_shared<MemoryInputStream>(std::vector<uint8_t>{'n'}));
  ASSERT_TRUE(waitFor(1));
  auto got = readers(EventOp::SchemeRequest);
  ASSERT_EQ(got.size(), 1u);
  got[0].int64();
  EXPECT_EQ(got[0].int64(), 2);
  EXPECT_TRUE(events(EventOp::SchemeCancel).empty());
}

TEST_F(SchemeBodyTest, TheBodiesWaitingForTheReaderAreBounded) {
  auto v = open();
  auto gate = std::make_shared<GatedStream>();
  auto held = post(v, gate);
  gate->waitOpened();  // the reader is busy with it; the rest wait
  std::vector<std::shared_ptr<SimSchemeTask>> waiting;
  for (size_t i = 0; i < kMaxBodiesWaiting; i++) {
    waiting.push_back(post(v, std::make_shared<MemoryInputStream>(std::vector<uint8_t>{'w'})));
  }
  auto refused = post(v, std::make_shared<MemoryInputStream>(std::vector<uint8_t>{'r'}));
  ASSERT_TRUE(app->queue().runUntil([&] { return refused->error.has_value(); }));
  EXPECT_EQ(refused->error->domain, "kivo");
  EXPECT_EQ(refused->error->localizedDescription,
            "kivo: too many request bodies are waiting to be read (64)");
  gate->release();
  ASSERT_TRUE(waitFor(kMaxBodiesWaiting + 1));
  EXPECT_FALSE(held->error);
  for (auto& t : waiting) EXPECT_FALSE(t->error);
  // Once they are read, bodies are taken again.
  post(v, std::make_shared<MemoryInputStream>(std::vector<uint8_t>{'a'}));
  ASSERT_TRUE(waitFor(kMaxBodiesWaiting + 2));
}

}  // namespace
}  // namespace KivoHost
