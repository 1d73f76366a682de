#include "kivo/internal/mobile/window_fixture.h"

namespace kivo::mobile::testing {
namespace {

using wire::EventOp;

B schemeRequest(int64_t id, int64_t req, const S& header, const B* body) {
  return ev(EventOp::SchemeRequest, [&](wire::Writer& w) {
    w.Int(id);
    w.Int(req);
    w.String("POST");
    w.String("kivo://localhost/api");
    w.Strings(header);
    w.Bytes(body ? *body : B{});
    w.Bool(body != nullptr);
  });
}

std::string readAll(platform::SchemeBody& body) {
  std::string out;
  uint8_t buf[3];
  for (;;) {
    auto n = body.Read(buf, sizeof buf);
    EXPECT_TRUE(n.error().ok());
    if (*n == 0) return out;
    out.append(reinterpret_cast<char*>(buf), *n);
  }
}

TEST_F(Mobile, ASchemeRequestForNoWindowFailsAtOnce) {
  event(schemeRequest(9, 77, {}, nullptr));
  EXPECT_EQ(calls(), (S{"SchemeFail{77,no window}"}));
  EXPECT_TRUE(b->schemes.empty());
}

TEST_F(Mobile, ASchemeRequestReachesTheHandlerAndIsAnsweredOnce) {
  auto [w, h] = make("a");
  const B body = {'a', 'b', 'c', 'd', 'e'};
  event(schemeRequest(
      1, 5, {"Accept", "text/html", "X-Two", "1", "x-two", "3", "X-Two", "2", "Tail"}, &body));
  ASSERT_EQ(h->schemes.size(), 1u);
  auto req = h->schemes[0];
  EXPECT_EQ(log, (S{"a:Scheme:POST kivo://localhost/api"}));
  EXPECT_EQ(req->Header,
            (platform::Header{{"Accept", {"text/html"}}, {"X-Two", {"1", "2"}}, {"x-two", {"3"}}}));
  ASSERT_NE(req->Body, nullptr);
  EXPECT_EQ(readAll(*req->Body), "abcde");
  EXPECT_FALSE(req->Context->Done());
  EXPECT_EQ(b->schemes.count(5), 1u);

  forget();
  req->Responder->Respond(200, {{"Content-Type", {"text/html"}}, {"Set-Cookie", {"a", "b"}}});
  req->Responder->Write({});  // nothing to send
  req->Responder->Write({'h', 'i'});
  req->Responder->Finish();
  req->Responder->Finish();
  req->Responder->Write({'x'});  // after the end: dropped
  req->Responder->Fail(Error::New("late"));
  EXPECT_EQ(calls(), (S{"SchemeRespond{5,200,[Content-Type|text/html|Set-Cookie|a|Set-Cookie|b]}",
                        "SchemeData{5,6869}", "SchemeFinish{5}"}));
  EXPECT_TRUE(req->Context->Done());
  EXPECT_TRUE(b->schemes.empty());

  // Without the has-body flag there is no body, even an empty one.
  event(schemeRequest(1, 6, {}, nullptr));
  ASSERT_EQ(h->schemes.size(), 2u);
  EXPECT_EQ(h->schemes[1]->Body, nullptr);
  forget();
  h->schemes[1]->Responder->Fail(Error::New("kivo: not found"));
  h->schemes[1]->Responder->Finish();
  EXPECT_EQ(calls(), (S{"SchemeFail{6,kivo: not found}"}));
}

TEST_F(Mobile, ACancelWhileTheResponseStreams) {
  auto [w, h] = make("a");
  event(schemeRequest(1, 8, {}, nullptr));
  auto req = h->schemes.at(0);
  int cancelled = 0;
  (void)req->Context->OnDone([&] { cancelled++; });
  forget();
  req->Responder->Respond(200, {});
  req->Responder->Write({1});
  event(ev(EventOp::SchemeCancel, 8));
  EXPECT_EQ(cancelled, 1);
  EXPECT_TRUE(b->schemes.empty());
  // The serving side may still be writing: that goes out and the host drops
  // it; the end is still sent once, and cancels nothing twice.
  req->Responder->Write({2});
  req->Responder->Finish();
  req->Responder->Finish();
  EXPECT_EQ(cancelled, 1);
  EXPECT_EQ(calls(), (S{"SchemeRespond{8,200,[]}", "SchemeData{8,01}", "SchemeData{8,02}",
                        "SchemeFinish{8}"}));

  // A host that reuses the number after a cancel: the old responder's end
  // leaves the new request registered.
  event(schemeRequest(1, 8, {}, nullptr));
  ASSERT_EQ(h->schemes.size(), 2u);
  EXPECT_EQ(b->schemes.count(8), 1u);
  event(ev(EventOp::SchemeCancel, 8));
  event(schemeRequest(1, 8, {}, nullptr));
  h->schemes[1]->Responder->Finish();
  EXPECT_EQ(b->schemes.count(8), 1u);
  EXPECT_FALSE(h->schemes[2]->Context->Done());
}

TEST_F(Mobile, AChunkIsTakenOnceTheHostHasPerformedItsCall) {
  auto [w, h] = make("a");
  event(schemeRequest(1, 9, {}, nullptr));
  auto req = h->schemes.at(0);
  req->Responder->Respond(200, {});
  forget();
  // The host holds its drain: the call waits in the queue, and so does
  // the word that the chunk was taken.
  bool drainNow = false;
  host.onPost = [&] { drainNow = true; };
  int taken = 0;
  req->Responder->WriteThen({7}, [&] { taken++; });
  EXPECT_EQ(taken, 0);
  EXPECT_TRUE(calls().empty());
  ASSERT_TRUE(drainNow);
  kivo_drain();
  EXPECT_EQ(calls(), (S{"SchemeData{9,07}"}));
  EXPECT_EQ(taken, 1);
  // Nothing to send, or nothing more after the end: taken at once.
  req->Responder->WriteThen({}, [&] { taken++; });
  req->Responder->Finish();
  kivo_drain();
  req->Responder->WriteThen({8}, [&] { taken++; });
  EXPECT_EQ(taken, 3);
  host.onPost = [] { kivo_drain(); };
}

TEST_F(Mobile, ChunksWaitWhileTheHostSaysItsEngineIsBehind) {
  auto [w, h] = make("a");
  event(schemeRequest(1, 10, {}, nullptr));
  auto req = h->schemes.at(0);
  req->Responder->Respond(200, {});
  auto held = [&](int64_t r, bool on) {
    event(ev(EventOp::SchemeHeld, [&](wire::Writer& wr) {
      wr.Int(r);
      wr.Bool(on);
    }));
  };
  int taken = 0;
  req->Responder->WriteThen({1}, [&] { taken++; });
  EXPECT_EQ(taken, 1);
  // Behind: the data still goes out, but the chunks are not taken.
  held(10, true);
  forget();
  req->Responder->WriteThen({2}, [&] { taken++; });
  req->Responder->WriteThen({3}, [&] { taken++; });
  EXPECT_EQ(calls(), (S{"SchemeData{10,02}", "SchemeData{10,03}"}));
  EXPECT_EQ(taken, 1);
  held(99, false);  // another request's news changes nothing here
  EXPECT_EQ(taken, 1);
  // Caught up: what was held is taken, in order, and the next at once.
  held(10, false);
  EXPECT_EQ(taken, 3);
  req->Responder->WriteThen({4}, [&] { taken++; });
  EXPECT_EQ(taken, 4);

  // Held again, then the end or a cancel lets go of everything held.
  held(10, true);
  req->Responder->WriteThen({5}, [&] { taken++; });
  EXPECT_EQ(taken, 4);
  req->Responder->Finish();
  EXPECT_EQ(taken, 5);

  event(schemeRequest(1, 11, {}, nullptr));
  auto other = h->schemes.at(1);
  other->Responder->Respond(200, {});
  held(11, true);
  other->Responder->WriteThen({6}, [&] { taken++; });
  EXPECT_EQ(taken, 5);
  event(ev(EventOp::SchemeCancel, 11));
  EXPECT_EQ(taken, 6);
  EXPECT_TRUE(other->Context->Done());
}

}  // namespace
}  // namespace kivo::mobile::testing
