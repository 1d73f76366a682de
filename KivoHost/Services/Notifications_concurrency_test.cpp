// Permission and adding complete on the notification centre's own queue,
// which sends the results; taps come back on the main thread.
#include <gtest/gtest.h>

#include <regex>

#include "KivoHost/Services/ServicesTestSupport.h"

namespace KivoHost::testing {
namespace {

// Installs the host as the centre's delegate, so taps and foreground notifications take the same
// path through Host as in the app. Tests send encoded calls and compare the events that come back.
class NotificationsTest : public ServicesFixture {
 protected:
  void SetUp() override {
    ServicesFixture::SetUp();
    UserNotificationCenter::current().delegate = host();
  }
  // Writes the fields in the order the notify call is decoded, then waits for the outcome, so a
  // test can look at the events as soon as this returns.
  void notify(int64_t req, const std::string& id, const std::string& group, bool silent) {
    call(52, [&](WireWriter& w) {
      w.int64(req);
      w.string(id);
      w.string("Title");
      w.string("Sub");
      w.string("Body");
      w.string(group);
      w.boolean(silent);
    });
    // The centre's own queue is emptied before the app settles, because permission and adding
    // complete there.
    sys().notifications.drain();
    app->settle();
  }
  SimNotificationCenter& center() { return sys().notifications; }
};

// A refusal without a system text gets the host's own sentence; one with a text passes it on
// unchanged. Both answers carry the request number they belong to.
TEST_F(NotificationsTest, RefusedPermissionAnswersAnError) {
  center().answerAuthorization(false);
  notify(1, "n1", "", false);
  center().answerAuthorization(false, "The user turned notifications off");
  notify(2, "n2", "", false);
  EXPECT_EQ(events(EventOp::NotifyDone),
            (std::vector<Bytes>{Event::notifyDone(1, "kivo: notifications are not allowed"),
                                Event::notifyDone(2, "The user turned notifications off")}));
  EXPECT_TRUE(center().delivered().empty());
  EXPECT_EQ(center().requestedOptions(),
            AuthorizationAlert | AuthorizationSound | AuthorizationBadge);
}

TEST_F(NotificationsTest, AllowedNotificationsAreDeliveredAndTapped) {
  center().answerAuthorization(true);
  notify(1, "n1", "chat", false);
  // An empty identifier makes the host generate one, and silent turns the default sound off.
  notify(2, "", "", true);
  EXPECT_EQ(events(EventOp::NotifyDone),
            (std::vector<Bytes>{Event::notifyDone(1, ""), Event::notifyDone(2, "")}));
  auto d = center().delivered();
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(d[0].identifier, "n1");
  EXPECT_EQ(d[0].content.title, "Title");
  EXPECT_EQ(d[0].content.subtitle, "Sub");
  EXPECT_EQ(d[0].content.body, "Body");
  EXPECT_EQ(d[0].content.threadIdentifier, "chat");
  EXPECT_TRUE(d[0].content.defaultSound);
  EXPECT_FALSE(d[1].content.defaultSound);  // silent
  // The pattern pins the two marks NewUUID sets: a 4 opening the third group and 8, 9, A or B
  // opening the fourth.
  EXPECT_TRUE(std::regex_match(
      d[1].identifier,
      std::regex("[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
      << d[1].identifier;
  // Shown also while the app is in front.
  EXPECT_EQ(center().presentations().at(0),
            PresentationSound | PresentationList | PresentationBanner);

  ASSERT_TRUE(center().tap("n1"));
  app->settle();
  EXPECT_EQ(events(EventOp::NotificationClicked),
            std::vector<Bytes>{Event::notificationClicked("n1")});

  call(53, [](WireWriter& w) { w.string(""); });  // an empty identifier removes nothing
  EXPECT_EQ(center().delivered().size(), 2u);
  call(53, [](WireWriter& w) { w.string("n1"); });
  ASSERT_EQ(center().delivered().size(), 1u);
  // Takes no fields and clears what is left, here the notification with the generated identifier.
  call(54, [](WireWriter&) {});
  EXPECT_TRUE(center().delivered().empty());
}

// Permission is granted here, so the error comes from the completion of the add and not from the
// refusal branch.
TEST_F(NotificationsTest, AddingFailsWithTheSystemsDescription) {
  center().answerAuthorization(true);
  center().failAdding("Too many notifications");
  notify(9, "x", "", false);
  EXPECT_EQ(events(EventOp::NotifyDone),
            std::vector<Bytes>{Event::notifyDone(9, "Too many notifications")});
}

// A push reaches the plugins twice, once when it is presented and once when it is tapped; the tap
// also sends the click event that local notifications send.
TEST_F(NotificationsTest, PushNotificationsReachThePlugins) {
  std::vector<ApplicationEvent::Kind> seen;
  Plugins::setApplicationEventHook([&](const ApplicationEvent& e) { seen.push_back(e.kind); });
  center().receivePush({{"k", std::string("v")}}, "p1");
  app->settle();
  ASSERT_TRUE(center().tap("p1"));
  app->settle();
  // The hook refers to the local vector, so it is taken out before the vector goes away.
  Plugins::setApplicationEventHook(nullptr);
  EXPECT_EQ(seen, (std::vector<ApplicationEvent::Kind>{ApplicationEvent::Kind::pushMessage,
                                                       ApplicationEvent::Kind::pushOpened}));
  EXPECT_EQ(events(EventOp::NotificationClicked),
            std::vector<Bytes>{Event::notificationClicked("p1")});
}

}  // namespace
}  // namespace KivoHost::testing
