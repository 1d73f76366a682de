// Downloads of private-scheme URLs into files the window chose.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "kivo/state/appfile.h"
#include "kivo/scheme/scheme_testing.h"

namespace kivo::schemetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Runs downloads end to end against a real temporary directory and a window that records what it
// was asked and told. Each test registers a handler, starts the download on the main thread, waits
// for its end, then compares the records and the files on disk. Records read "url name" for a
// start and "url | path | error" for an end. The cases cover naming, declining, failures,
// redirects and destinations that already exist.
std::string slurp(const std::string& path) {
  Result<std::vector<uint8_t>> b = readAppFile(path);
  return b.ok() ? std::string(b->begin(), b->end()) : "<" + b.error().text() + ">";
}

// Gives each test its own directory and a destination inside it, which a test may clear to decline
// or fill beforehand.
class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    // Process id and test name keep tests that run side by side out of each other's files.
    dir = std::filesystem::temp_directory_path() /
          ("kivo-download-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears leftovers of an earlier run that had the same process id, as the tests check for an
    // empty directory.
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    window->destination = (dir / "out.bin").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }

  // Downloads url and waits until the window heard of the end; a declined
  // download reports nothing, so then until the handler returned.
  void download(const std::string& url, bool reported = true) {
    // Counting from here lets a test run several downloads in a row without clearing the records:
    // each call waits for one more entry.
    size_t before = window->finishedNow().size();
    app.onMainThread([&] { downloadSchemeURL(window, url); });
    if (!reported) {
      // No report will come, so the handler's own signal is the only thing to wait for.
      done->take();
      app.onMainThread([] {});
      return;
    }
    while (window->finishedNow().size() == before) {
      // The end is posted to the main loop; each round trip lets it run.
      app.onMainThread([] {});
      std::this_thread::yield();
    }
    (void)done->try_take();
  }

  // Registers fn under "kivo" with a signal around it. The handler returns before the writer's end
  // is posted, so by the time download() sees a report the signal has been given and can be taken
  // out again, leaving none for the next download.
  void handle(std::function<void(http::ResponseWriter&)> fn) {
    registerSchemeHandler("kivo", [fn, d = done](http::ResponseWriter& w, const http::Request&) {
      // Signals from a destructor so that a handler that throws, as in the "panic" case, still
      // does so.
      struct signal {
        std::shared_ptr<Slot<bool>> d;
        ~signal() { (void)d->try_put(true); }  // a followed redirect runs it again
      } s{d};
      fn(w);
    });
  }

  // Declared first and so destroyed last, after the fixture's own references to the window and the
  // slot are gone.
  Running app;
  // Shared because the download task and the posted report hold the window too.
  std::shared_ptr<Window> window = std::make_shared<Window>();
  std::filesystem::path dir;
  std::shared_ptr<Slot<bool>> done = std::make_shared<Slot<bool>>();
};

TEST_F(Download, SavesTheBodyUnderTheChosenPath) {
  handle([](http::ResponseWriter& w) {
    // The quoted form is needed here, as the name contains a space.
    w.Header().Set("Content-Disposition", "attachment; filename=\"report 1.pdf\"");
    ASSERT_FALSE(w.Write(std::string(300000, 'r')));
  });
  download("kivo://localhost/files/get?id=1");
  EXPECT_THAT(window->startedNow(), ElementsAre("kivo://localhost/files/get?id=1 report 1.pdf"));
  // The empty last field means the download ended without an error.
  EXPECT_THAT(window->finishedNow(),
              ElementsAre("kivo://localhost/files/get?id=1 | " + window->destination + " | "));
  EXPECT_EQ(slurp(window->destination), std::string(300000, 'r'));
  EXPECT_FALSE(window->offMain);
}

TEST_F(Download, NamesFromTheURLWhenTheHandlerGivesNone) {
  handle([](http::ResponseWriter& w) { ASSERT_FALSE(w.Write("x")); });
  window->destination.clear();  // declined: nothing is written or reported
  // In turn: a plain name, a trailing slash that is ignored, a path of slashes only, and escapes
  // that are decoded for the suggested name.
  for (const char* url : {"kivo://localhost/a/b/report.txt", "kivo://localhost/a/dir/",
                          "kivo://localhost///", "kivo://localhost/%C3%A9t%C3%A9.txt"}) {
    download(url, false);
  }
  EXPECT_THAT(window->startedNow(),
              ElementsAre("kivo://localhost/a/b/report.txt report.txt",
                          "kivo://localhost/a/dir/ dir", "kivo://localhost/// /",
                          "kivo://localhost/%C3%A9t%C3%A9.txt \xC3\xA9t\xC3\xA9.txt"));
  EXPECT_THAT(window->finishedNow(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// The first two cases fail on the status, before a file is opened. The last two have already
// written to one, so they check that end() removes it.
TEST_F(Download, ErrorsLeaveNoFile) {
  struct Case {
    std::string name;
    std::function<void(http::ResponseWriter&)> fn;
    std::string error;
  };
  const std::string url = "kivo://localhost/f.bin";
  const Case cases[] = {
      {"status", [](http::ResponseWriter& w) { http::WriteError(w, "404 page not found", 404); },
       "kivo: downloading " + url + ": 404 Not Found"},
      {"redirect",
       [](http::ResponseWriter& w) {
         // Another scheme and host, so the redirect is not followed and the 301 itself becomes the
         // final answer.
         w.Header().Set("Location", "https://elsewhere.example/f.bin");
         w.WriteHeader(301);
         (void)w.Write("<a href=\"https://elsewhere.example/f.bin\">Moved</a>");
       },
       "kivo: downloading " + url + ": 301 Moved Permanently"},
      {"panic",
       [](http::ResponseWriter& w) {
         (void)w.Write("half");
         throw std::runtime_error("boom");
       },
       "kivo: downloading " + url + ": panic: boom"},
      {"cut short",
       [](http::ResponseWriter& w) {
         // The body written below has 9 bytes, hence "9 of 100" in the expected error.
         w.Header().Set("Content-Length", "100");
         (void)w.Write("only this");
       },
       "kivo: downloading " + url + ": cut short after 9 of 100 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the exact match below would also see the previous case's report.
    window->clear();
    handle(c.fn);
    ::testing::internal::CaptureStderr();
    // Standard error is captured around this call because the "panic" case logs its exception
    // there.
    download(url);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_THAT(window->finishedNow(), ElementsAre(url + " |  | " + c.error));
    EXPECT_TRUE(std::filesystem::is_empty(dir));
  }
}

TEST_F(Download, FollowsRedirectsWithinTheSchemeAndHost) {
  // Registered directly instead of through handle(), because the answer depends on the request's
  // path.
  registerSchemeHandler("kivo", [](http::ResponseWriter& w, const http::Request& r) {
    const std::string& p = r.URL.RawPath;
    auto to = [&](const std::string& location) {
      w.Header().Set("Location", location);
      w.WriteHeader(302);
    };
    // Resolved against /old/f.bin this leads to /new/f.bin.
    if (p == "/old/f.bin") return to("../new/f.bin");  // another directory is fine here
    if (p == "/new/f.bin") return (void)w.Write("moved content");
    // Redirects to itself, so it runs into the limit of kMaxSchemeRedirects, 10.
    if (p == "/loop") return to("/loop");
    to("https://elsewhere.example/f.bin");
  });
  download("kivo://localhost/old/f.bin");
  // The file keeps the name it was asked for.
  EXPECT_THAT(window->startedNow(), ElementsAre("kivo://localhost/old/f.bin f.bin"));
  EXPECT_THAT(window->finishedNow(),
              ElementsAre("kivo://localhost/old/f.bin | " + window->destination + " | "));
  EXPECT_EQ(slurp(window->destination), "moved content");

  // The successful file has to go, or the final check for an empty directory would fail.
  std::filesystem::remove(window->destination);
  window->clear();
  download("kivo://localhost/loop");
  download("kivo://localhost/away");
  EXPECT_THAT(window->finishedNow(),
              ElementsAre("kivo://localhost/loop |  | kivo: downloading kivo://localhost/loop: "
                          "more than 10 redirects (the last to kivo://localhost/loop)",
                          "kivo://localhost/away |  | kivo: downloading kivo://localhost/away: "
                          "302 Found"));
  // Neither failure got as far as asking for a destination: one ended before an answer began, the
  // other on its 302 status.
  EXPECT_THAT(window->startedNow(), IsEmpty());
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

// Tries a file with content, an empty file and a link at the destination; only the empty file may
// be filled.
TEST_F(Download, NeverReplacesAFileWithContent) {
  handle([](http::ResponseWriter& w) { (void)w.Write("new"); });
  { std::ofstream(window->destination) << "precious"; }
  download("kivo://localhost/f.bin");
  // A fatal check, since the next line indexes the first entry.
  ASSERT_EQ(window->finishedNow().size(), 1u);
  EXPECT_THAT(window->finishedNow()[0], ::testing::HasSubstr("file exists"));
  // Also shows that the clean-up after the error did not unlink a file the download had not opened
  // for itself.
  EXPECT_EQ(slurp(window->destination), "precious");

  // An empty file is the name the window reserved: it is filled.
  std::filesystem::resize_file(window->destination, 0);
  window->clear();
  download("kivo://localhost/f.bin");
  EXPECT_THAT(window->finishedNow(),
              ElementsAre("kivo://localhost/f.bin | " + window->destination + " | "));
  EXPECT_EQ(slurp(window->destination), "new");

  // A link is never followed, even to an empty file.
  std::filesystem::remove(window->destination);
  // The target is empty, so the size check alone would accept it; the link itself has to be
  // refused.
  std::string target = (dir / "target").string();
  { std::ofstream(target) << ""; }
  std::filesystem::create_symlink(target, window->destination);
  window->clear();
  download("kivo://localhost/f.bin");
  ASSERT_EQ(window->finishedNow().size(), 1u);
  // Only the start of the message is compared, as the rest is the system's error text.
  EXPECT_THAT(window->finishedNow()[0], ::testing::HasSubstr("| open "));
  // A missing target would read as an error text in angle brackets, so this also proves it still
  // exists.
  EXPECT_EQ(slurp(target), "");
}

// Both URLs stop in downloadScheme before a writer exists, yet the window still hears of the end,
// with an empty path.
TEST_F(Download, WithoutAHandlerOrAURL) {
  for (const char* url : {"other://localhost/x", "kivo:opaque"}) {
    app.onMainThread([&] { downloadSchemeURL(window, url); });
    // The end is posted from the task; wait for it on the main loop.
    while (window->finishedNow().empty()) {
      app.onMainThread([] {});
      std::this_thread::yield();
    }
    EXPECT_THAT(window->finishedNow(),
                ElementsAre(std::string(url) + " |  | kivo: cannot download " + url));
    // The wait above ends at the first record, so the next URL must start with none.
    window->clear();
  }
}

}  // namespace
}  // namespace kivo::schemetest
