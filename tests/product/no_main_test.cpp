// kivo_start in a program that registered no product main: one clear line
// in the host's log, written before kivo_start returns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "kivo/boundary.h"

namespace {

std::mutex mu;
std::condition_variable changed;
std::vector<std::string> logged;
int calls = 0;
// The test's own standard error from before kivo_start took it over: what
// the core relays (gtest's report among it) is copied there.
const int testStderr = dup(2);

void call(const unsigned char*, long, unsigned char** out, unsigned long* outLen) {
  std::lock_guard<std::mutex> lock(mu);
  ++calls;
  *out = nullptr;
  *outLen = 0;
}
void post() {}
void log(int error, const unsigned char* data, long len) {
  std::string line(reinterpret_cast<const char*>(data), static_cast<size_t>(len));
  std::string shown = line + "\n";
  // A copy for whoever reads the test's output; the check uses `logged`.
  ssize_t written = write(testStderr, shown.data(), shown.size());
  static_cast<void>(written);
  std::lock_guard<std::mutex> lock(mu);
  logged.push_back(std::to_string(error) + " " + line);
  changed.notify_all();
}

TEST(StartWithoutProductMain, LogsOneClearLine) {
  const kivo_host_table table{call, post, log};
  kivo_start(&table);
  {
    std::lock_guard<std::mutex> lock(mu);
    EXPECT_EQ(calls, 1);  // the time zone, as at every start
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0],
              "1 kivo: no product main function is registered (KIVO_PRODUCT_MAIN in a source "
              "file linked into the executable); nothing will call App.Run");
  }
  // The output is relayed all the same; waiting for this line also brings
  // any failure reported above to the test's output before the process ends.
  std::printf("relayed after the check\n");
  std::fflush(stdout);
  std::unique_lock<std::mutex> lock(mu);
  changed.wait(lock, [] {
    return std::find(logged.begin(), logged.end(), "0 relayed after the check") != logged.end();
  });
}

}  // namespace
