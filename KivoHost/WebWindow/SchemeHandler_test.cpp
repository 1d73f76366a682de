// The shared scheme handler between the headless web view's scheme tasks
// and the core's scheme calls. The headless tasks fail the test on any
// breach of the engine's protocol.
#include <gtest/gtest.h>

#include "KivoHost/WebWindow/WebTestFixture.h"

namespace KivoHost {
namespace {

using testing::Get;
using testing::WebFixture;

// One decoded SchemeRequest event. hasBody is kept beside body because an empty body and no body
// both decode to zero bytes.
struct Request {
  int64_t id, req;
  std::string method, url;
  std::vector<std::string> header;
  Bytes body;
  bool hasBody;
};

// Each read moves the reader on, so the order here must match the order in which the event's
// fields are written.
Request ReadRequest(WireReader r) {
  Request q;
  q.id = r.int64();
  q.req = r.int64();
  q.method = r.string();
  q.url = r.string();
  q.header = r.strings();
  q.body = r.bytes();
  q.hasBody = r.boolean();
  return q;
}

// Plays the core's side of the exchange. Its helpers send calls through perform, and requests()
// decodes the request events of the whole test so far, not just the new ones.
class SchemeTest : public WebFixture {
 protected:
  std::vector<Request> requests() {
    std::vector<Request> out;
    for (auto& r : readers(EventOp::SchemeRequest)) out.push_back(ReadRequest(r));
    return out;
  }
  void respond(int64_t req, int64_t status, std::vector<std::string> header) {
    perform(SchemeRespondCall{req, status, std::move(header)});
  }
  void data(int64_t req, const std::string& s) {
    perform(SchemeDataCall{req, Bytes(s.begin(), s.end())});
  }
};

TEST_F(SchemeTest, RequestsBecomeEventsNumberedFromOne) {
  // Window 4 keeps the window's number apart from the first request's number, 1.
  auto v = open(4);
  URLRequest post = Get("kivo://localhost/api");
  post.httpMethod = "POST";
  // Accept comes twice in different case, with another field between, to show both the joining and
  // the resulting order.
  post.headers = {{"Accept", "a"}, {"X-Many", "1"}, {"accept", "b"}};
  post.httpBody = Bytes{'h', 'i'};
  v->fetch(Get("kivo://localhost/index.html"));
  v->fetch(post);
  URLRequest empty = Get("kivo://localhost/e");
  empty.httpBody = Bytes{};
  v->fetch(empty);

  // A web view that is no window of the host still gets its requests sent.
  WebViewConfiguration config;
  // The stray view shares the handler, so its request continues the same count and becomes number
  // 4.
  config.setURLSchemeHandler(SchemeHandler::shared(), "kivo");
  auto stray = std::make_shared<SimWebView>(Rect{}, config);
  stray->fetch(Get("kivo://localhost/stray"));

  auto got = requests();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].id, 4);
  EXPECT_EQ(got[0].req, 1);
  EXPECT_EQ(got[0].method, "GET");  // a request without a method
  EXPECT_EQ(got[0].url, "kivo://localhost/index.html");
  EXPECT_TRUE(got[0].header.empty());
  EXPECT_TRUE(got[0].body.empty());
  EXPECT_FALSE(got[0].hasBody);

  EXPECT_EQ(got[1].req, 2);
  EXPECT_EQ(got[1].method, "POST");
  // announce copies the fields as it gets them, so the joining happens earlier, in
  // allHTTPHeaderFields.
  EXPECT_EQ(got[1].header, (std::vector<std::string>{"Accept", "a, b", "X-Many", "1"}));
  EXPECT_EQ(got[1].body, (Bytes{'h', 'i'}));
  EXPECT_TRUE(got[1].hasBody);

  EXPECT_EQ(got[2].req, 3);
  EXPECT_TRUE(got[2].hasBody);  // an empty body is not none
  EXPECT_TRUE(got[2].body.empty());

  // No window owns this view, so the lookup falls back to 0.
  EXPECT_EQ(got[3].id, 0);
  EXPECT_EQ(got[3].req, 4);
}

TEST_F(SchemeTest, AResponseStreamsIntoTheTask) {
  auto v = open();
  auto t = v->fetch(Get("kivo://localhost/app.js"));
  // Thirteen strings make six pairs and a lone name. The three X-A values become one field and the
  // two cookies stay apart, which leaves four fields.
  respond(1, 200,
          {"Content-Type", "text/javascript; charset=utf-8", "X-A", "a", "X-A", "b", "x-a", "c",
           "Set-Cookie", "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT", "Set-Cookie", "b=2",
           "Trailing"});
  data(1, "let a");
  data(1, " = 1;");
  perform(SchemeFinishCall{1});
  ASSERT_TRUE(t->response);
  EXPECT_EQ(t->response->statusCode, 200);
  EXPECT_EQ(t->response->httpVersion, "HTTP/1.1");
  EXPECT_EQ(t->response->url.absoluteString(), "kivo://localhost/app.js");
  EXPECT_EQ(t->response->mimeType, "text/javascript");
  using Fields = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(t->response->headerFields,
            (Fields{{"Content-Type", "text/javascript; charset=utf-8"},
                    {"X-A", "a, b, c"},  // names compared without case
                    {"Set-Cookie", "a=1; Expires=Wed, 21 Oct 2037 07:28:00 GMT"},
                    {"Set-Cookie", "b=2"}}));
  EXPECT_EQ(std::string(t->data.begin(), t->data.end()), "let a = 1;");
  // Chunks are passed on one by one, not gathered into one delivery.
  EXPECT_EQ(t->dataCalls, 2);
  EXPECT_TRUE(t->finished);

  // The request is closed: whatever follows is ignored.
  data(1, "more");
  perform(SchemeFinishCall{1});
  perform(SchemeFailCall{1, "late"});
  respond(1, 500, {});
  EXPECT_EQ(t->dataCalls, 2);
  EXPECT_FALSE(t->error);
  // The core ended this request itself, so it is not told of a cancel.
  EXPECT_TRUE(events(EventOp::SchemeCancel).empty());
}

TEST_F(SchemeTest, AnEngineThatFallsBehindHoldsTheCoresChunksBack) {
  auto v = open();
  auto t = v->fetch(Get("kivo://localhost/big.bin"));
  respond(1, 200, {});
  // While paused, the task leaves what it receives unread, so the backlog grows by a full chunk
  // each time.
  t->paused = true;
  auto heldEvents = [&] {
    std::vector<std::pair<int64_t, bool>> out;
    for (auto& r : readers(EventOp::SchemeHeld)) {
      int64_t req = r.int64();
      out.emplace_back(req, r.boolean());
    }
    return out;
  };
  using Held = std::vector<std::pair<int64_t, bool>>;
  const std::string chunk(256 * 1024, 'x');
  for (int i = 0; i < 4; i++) data(1, chunk);  // 1 MiB unread: not behind yet
  // Four chunks are 1048576 bytes, exactly kBehind, and only more than that counts as behind.
  EXPECT_EQ(heldEvents(), Held{});
  // The fifth chunk passes the limit and sends the event; the sixth finds the request already held
  // and sends none.
  data(1, chunk);
  data(1, chunk);
  EXPECT_EQ(heldEvents(), (Held{{1, true}}));  // told once
  // Reading down to 256 KiB is catching up.
  t->read(5 * 256 * 1024 - 1);
  // Of 1572864 bytes, 1310719 are read. The 262145 left are one byte over kCaughtUp, so the hold
  // stays.
  EXPECT_EQ(heldEvents(), (Held{{1, true}}));
  t->read(1);
  EXPECT_EQ(heldEvents(), (Held{{1, true}, {1, false}}));
  EXPECT_EQ(t->data.size(), 6 * chunk.size());  // nothing was dropped

  // A task stopped while held is cancelled, and no "caught up" follows.
  for (int i = 0; i < 6; i++) data(1, chunk);
  // Starting from 262144 unread bytes, the third new chunk reaches the limit and the fourth passes
  // it. A second hold is sent, which shows that the release had cleared the flag.
  EXPECT_EQ(heldEvents().size(), 3u);
  v->stopTask(t);
  t->read();
  // The stop erased the entry, so a catch-up callback running now has nothing to release.
  EXPECT_EQ(heldEvents().size(), 3u);
  EXPECT_EQ(events(EventOp::SchemeCancel).size(), 1u);
}

TEST_F(SchemeTest, AFailureReachesThePageWithTheCoresMessage) {
  auto v = open();
  auto before = v->fetch(Get("kivo://localhost/missing"));
  auto after = v->fetch(Get("kivo://localhost/half"));
  // The first request fails before it has a response, the second after a response and some data;
  // both must end with the same kind of error.
  perform(SchemeFailCall{1, "kivo: not found"});
  respond(2, 200, {"Content-Type", "text/plain"});
  data(2, "par");
  perform(SchemeFailCall{2, "kivo: the handler stopped"});
  for (auto& [t, message] :
       {std::pair{before, "kivo: not found"}, std::pair{after, "kivo: the handler stopped"}}) {
    ASSERT_TRUE(t->error);
    EXPECT_EQ(t->error->domain, "kivo");
    EXPECT_EQ(t->error->code, 1);
    EXPECT_EQ(t->error->localizedDescription, message);
  }
  // An entry left behind would keep its task alive, so both tables are checked.
  EXPECT_TRUE(SchemeHandler::shared()->tasks.empty());
  EXPECT_TRUE(SchemeHandler::shared()->urls.empty());
}

TEST_F(SchemeTest, AStoppedTaskIsReportedOnceAndGetsNothingMore) {
  auto v = open();
  auto t = v->fetch(Get("kivo://localhost/video.mp4"));
  respond(1, 206, {"Content-Type", "video/mp4"});
  data(1, "abc");
  v->stopTask(t);
  // The first stop removed the entry, so this one finds no task and sends no second cancel.
  v->stopTask(t);
  data(1, "def");
  respond(1, 200, {});
  perform(SchemeFinishCall{1});
  perform(SchemeFailCall{1, "x"});
  EXPECT_EQ(events(EventOp::SchemeCancel), (std::vector<Bytes>{{0x25, 0x02}}));
  // Only "abc" was delivered; "def" came after the stop.
  EXPECT_EQ(t->dataCalls, 1);
  EXPECT_FALSE(t->finished);

  // Identifiers are not reused.
  v->fetch(Get("kivo://localhost/next"));
  // The count goes on from 1 although the table is empty again, so late calls for request 1 cannot
  // reach this one.
  EXPECT_EQ(requests().back().req, 2);
}

TEST_F(SchemeTest, ATaskWithoutAResponseTakesNoDataAndFailsInsteadOfFinishing) {
  auto v = open();
  auto early = v->fetch(Get("kivo://localhost/a"));
  auto refused = v->fetch(Get("kivo://localhost/b"));
  // The chunk is dropped but the request stays open, so the finish below still finds it.
  data(1, "too early");
  EXPECT_EQ(early->dataCalls, 0);
  perform(SchemeFinishCall{1});
  ASSERT_TRUE(early->error);
  EXPECT_EQ(early->error->localizedDescription, "kivo: no response");

  // A response the platform cannot make fails the request at once and
  // stops the core's stream; its later data goes nowhere.
  respond(2, 42, {"Content-Type", "text/plain"});
  ASSERT_TRUE(refused->error);
  EXPECT_EQ(refused->error->domain, "kivo");
  EXPECT_EQ(refused->error->localizedDescription,
            "kivo: the response could not be made (status 42)");
  data(2, "body");
  perform(SchemeFinishCall{2});
  EXPECT_EQ(refused->dataCalls, 0);
  // Only request 2 is cancelled, because the handler gave it up itself; request 1 ended by the
  // core's own finish.
  EXPECT_EQ(events(EventOp::SchemeCancel), (std::vector<Bytes>{Event::schemeCancel(2)}));

  // Unknown identifiers are ignored.
  respond(77, 200, {});
  data(77, "x");
  perform(SchemeFinishCall{77});
  // Numbers start at 1, so 0 never names a request.
  perform(SchemeFailCall{0, "x"});
}

TEST_F(SchemeTest, APageLoadsThroughTheSchemeAndFailsWithTheCoresMessage) {
  auto v = open();
  // The load names window 1, while the calls that answer it name request 1; the two counts are
  // separate.
  perform(LoadURLCall{1, "kivo://localhost/"});
  auto got = requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].url, "kivo://localhost/");
  respond(1, 200, {"Content-Type", "text/html"});
  data(1, "<!doctype html>");
  EXPECT_EQ(events(EventOp::NavigationCommitted).size(), 1u);
  perform(SchemeFinishCall{1});
  EXPECT_EQ(events(EventOp::LoadFinished), (std::vector<Bytes>{Event::loadFinished(1)}));

  v->tapLink("kivo://localhost/missing.html");
  // The tapped link is the second request, and it fails without ever having had a response.
  perform(SchemeFailCall{2, "kivo: file does not exist"});
  EXPECT_EQ(events(EventOp::LoadFailed),
            (std::vector<Bytes>{Event::loadFailed(1, "kivo://localhost/missing.html", 1,
                                                  "kivo: file does not exist")}));

  // Stopping the page stops its document's request: the core hears of it.
  v->tapLink("kivo://localhost/slow.html");
  perform(StopLoadingCall{1});
  // The stopped page was the third request, announced but not answered, so its stop sends a
  // cancel.
  EXPECT_EQ(events(EventOp::SchemeCancel), (std::vector<Bytes>{Event::schemeCancel(3)}));
  EXPECT_EQ(events(EventOp::LoadFailed).size(), 1u);  // a stop is no failure
}

// Calls Make directly, without the handler. An empty result here is what leads respond to give a
// request up.
TEST_F(SchemeTest, ThePlatformRefusesResponsesItCannotCarry) {
  URL u = *URL::Parse("kivo://localhost/");
  struct Case {
    int64_t status;
    std::pair<std::string, std::string> field;
    bool made;
  };
  // Statuses 200 and 599 are accepted, while 99 and 600 fall just outside. An empty value is
  // allowed, but an empty name or one with a space is not, nor is a line break in a value, which
  // would start another header line.
  const Case cases[] = {
      {200, {"Content-Type", "text/html"}, true},
      {599, {"X", ""}, true},
      {99, {"X", "1"}, false},
      {600, {"X", "1"}, false},
      {200, {"Bad Name", "1"}, false},
      {200, {"", "1"}, false},
      {200, {"X", "a\r\nSet-Cookie: evil=1"}, false},
  };
  for (auto& c : cases) {
    // The status and name are printed because the loop alone would not show which case failed.
    EXPECT_EQ(HTTPURLResponse::Make(u, c.status, "HTTP/1.1", {c.field}).has_value(), c.made)
        << c.status << " " << c.field.first;
  }
}

}  // namespace
}  // namespace KivoHost
