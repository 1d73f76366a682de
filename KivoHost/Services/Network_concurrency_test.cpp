// The network monitor reports on its own queue while the main thread reads
// the path; the network itself changes from a third thread.
#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "KivoHost/Services/Network.h"
#include "KivoHost/Services/ServicesTestSupport.h"

namespace KivoHost::testing {
namespace {

using Status = NetworkPath::Status;

class NetworkTest : public ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    // Change events come from the monitor's queue: record them under a lock.
    setEventSender([this](std::span<const uint8_t> m) {
      std::lock_guard<std::mutex> lock(mu);
      if (!m.empty() && m[0] == static_cast<uint8_t>(EventOp::NetworkChanged))
        changes.emplace_back(m.begin(), m.end());
      return std::optional<Bytes>(Bytes{});
    });
  }
  // Waits until the monitor's queue has handled every report so far, then
  // runs what it handed to the main queue.
  void drain() {
    host()->network->pathQueue->sync([] {});
    app->settle();
  }
  std::vector<Bytes> changed() {
    std::lock_guard<std::mutex> lock(mu);
    return changes;
  }
  std::mutex mu;
  std::vector<Bytes> changes;
};

TEST_F(NetworkTest, TheFirstQuestionGetsTheFirstPath) {
  sys().network.setPath({Status::Satisfied, true, false});
  EXPECT_EQ(call({56}), (Bytes{1, 1}));  // online, metered
  sys().network.setPath({Status::Unsatisfied, false, false});
  drain();
  EXPECT_EQ(call({56}), (Bytes{0, 0}));
  sys().network.setPath({Status::Satisfied, false, true});  // constrained counts as metered
  drain();
  EXPECT_EQ(call({56}), (Bytes{1, 1}));
}

TEST_F(NetworkTest, WithoutAFirstPathTheQuestionGivesUpOffline) {
  sys().network.holdFirstUpdate(true);
  EXPECT_EQ(call({56}), (Bytes{0, 0}));  // after at most half a second
  sys().network.holdFirstUpdate(false);  // the late first report still lands
  drain();
  EXPECT_EQ(call({56}), (Bytes{1, 0}));
}

TEST_F(NetworkTest, ChangesAreSentOnlyOnceWatchingAndFromAnotherThread) {
  call({56});
  std::thread flip([&] {
    for (int i = 0; i < 4; ++i)
      sys().network.setPath({i % 2 ? Status::Satisfied : Status::Unsatisfied, false, false});
  });
  // The main thread reads the path while the reports come in.
  for (int i = 0; i < 50; ++i) host()->networkStatus();
  flip.join();
  drain();
  EXPECT_TRUE(changed().empty());  // not watching: the path changes, no event
  EXPECT_EQ(call({56}), (Bytes{1, 0}));

  call({57});  // WatchNetwork
  std::thread flip2([&] {
    sys().network.setPath({Status::Unsatisfied, false, false});
    sys().network.setPath({Status::Satisfied, true, false});
  });
  for (int i = 0; i < 50; ++i) host()->networkStatus();
  flip2.join();
  drain();
  EXPECT_EQ(changed(), (std::vector<Bytes>{Event::networkChanged(false, false),
                                           Event::networkChanged(true, true)}));
  EXPECT_EQ(call({56}), (Bytes{1, 1}));
}

TEST_F(NetworkTest, WatchingFirstStillTakesTheFirstPathQuietly) {
  call({57});
  drain();
  EXPECT_TRUE(changed().empty());  // the first report answers, it is no change
  sys().network.setPath({Status::RequiresConnection, false, false});
  drain();
  EXPECT_EQ(changed(), std::vector<Bytes>{Event::networkChanged(false, false)});
}

// UnwatchNetwork stops the monitor: no event until WatchNetwork again, which
// starts a new one and tells the core of a change it missed meanwhile, but
// not of a network that came back to what the core was last told.
TEST_F(NetworkTest, UnwatchingStopsTheReportsAndWatchingAgainCatchesUp) {
  using Changes = std::vector<Bytes>;
  auto off = Event::networkChanged(false, false), on = Event::networkChanged(true, false);
  call({57});
  sys().network.setPath({Status::Unsatisfied, false, false});
  drain();
  EXPECT_EQ(changed(), Changes{off});

  EXPECT_EQ(call({86}), std::nullopt);  // UnwatchNetwork answers nothing
  EXPECT_EQ(host()->network->pathMonitor, nullptr);
  sys().network.setPath({Status::Satisfied, false, false});
  sys().network.setPath({Status::Unsatisfied, false, false});
  drain();
  EXPECT_EQ(changed(), Changes{off}) << "reports while nobody watches";
  call({86});  // a second stop is no error

  call({57});  // back where the core was told it is: nothing to say
  drain();
  EXPECT_EQ(changed(), Changes{off});
  sys().network.setPath({Status::Satisfied, false, false});
  drain();
  EXPECT_EQ(changed(), (Changes{off, on}));

  // Changed while stopped: the new monitor's first report says so.
  call({86});
  sys().network.setPath({Status::Unsatisfied, false, false});
  call({57});
  drain();
  EXPECT_EQ(changed(), (Changes{off, on, off}));

  // Changed while stopped, seen first by a status question's monitor.
  call({86});
  sys().network.setPath({Status::Satisfied, false, false});
  EXPECT_EQ(call({56}), (Bytes{1, 0}));
  drain();
  EXPECT_EQ(changed(), (Changes{off, on, off}));
  call({57});
  drain();
  EXPECT_EQ(changed(), (Changes{off, on, off, on}));
}

}  // namespace
}  // namespace KivoHost::testing
