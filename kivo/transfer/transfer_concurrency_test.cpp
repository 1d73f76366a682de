/*
 * Checks from several threads that a provider behind shared data runs once, whether the readers
 * race through one Data or through it and its snapshot.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kivo/transfer/transfer.h"

namespace kivo::transfer {
namespace {

TEST(TransferConcurrency, ConcurrentFirstReadsRunTheProviderOnce) {
  std::atomic<int> runs{0};
  std::atomic<bool> go{false};
  Data d({Item({Lazy(TextPlain, [&]() -> kivo::Result<Buffer> {
    ++runs;
    std::this_thread::yield();
    return Buffer{'o', 'k'};
  })})});
  std::vector<std::thread> readers;
  std::atomic<int> good{0};
  for (int i = 0; i < 8; ++i) {
    readers.emplace_back([&] {
      while (!go) std::this_thread::yield();
      auto r = d.Read(TextPlain);
      if (r.ok() && *r == Buffer{'o', 'k'}) ++good;
    });
  }
  // Opens the gate the readers spin on, so that their first reads are likely to overlap.
  go = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(runs, 1);
  EXPECT_EQ(good, 8);
}

TEST(TransferConcurrency, SnapshotsTakenWhileAProviderRunsShareItsOneRun) {
  std::atomic<int> runs{0};
  Data d({Item({Lazy(TextPlain, [&]() -> kivo::Result<Buffer> {
    ++runs;
    return Buffer{'x'};
  })})});
  std::thread reader([&] { EXPECT_TRUE(d.Read(TextPlain).ok()); });
  // Nothing orders this against the reader: the snapshot may come before, during or after the run,
  // and the count must be 1 in each case.
  Data snap = d.Snapshot();
  EXPECT_EQ(*snap.Read(TextPlain), Buffer{'x'});
  reader.join();
  EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace kivo::transfer
