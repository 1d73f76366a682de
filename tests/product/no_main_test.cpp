// kivo_start in a program that registered no product main: one clear line
// in the host's log, written before kivo_start returns.
#include <gtest/gtest.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "kivo/boundary.h"

namespace {

std::mutex mu;
std::vector<std::string> logged;
int calls = 0;

void call(const unsigned char*, long, unsigned char** out, unsigned long* outLen) {
  std::lock_guard<std::mutex> lock(mu);
  ++calls;
  *out = nullptr;
  *outLen = 0;
}
void post() {}
void log(int error, const unsigned char* data, long len) {
  std::lock_guard<std::mutex> lock(mu);
  logged.push_back(std::to_string(error) + " " +
                   std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(len)));
}

TEST(StartWithoutProductMain, LogsOneClearLine) {
  const kivo_host_table table{call, post, log};
  kivo_start(&table);
  std::lock_guard<std::mutex> lock(mu);
  EXPECT_EQ(calls, 1);  // the time zone, as at every start
  // Only this line: the relay may add the test's own output later.
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0],
            "1 kivo: no product main function is registered (KIVO_PRODUCT_MAIN in a source file "
            "linked into the executable); nothing will call App.Run");
}

}  // namespace
