#include "desktop/chrome/notification_bell.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "design/kit_test_support.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "features/notifications/notifications_controller.h"
#include "models/wire/notifications_wire.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using test::FixtureReply;

JsonPtr notification(const Json& fields) { return shareJson(fields); }

TEST(NotificationDays, GroupOnTheLastChangeAndHeadTheDay) {
  const QDateTime now(QDate(2026, 3, 5), QTime(15, 0));
  const auto local = [](QDate day) {
    return QDateTime(day, QTime(9, 30)).toUTC().toString(Qt::ISODate).toStdString();
  };
  const struct {
    const char* name;
    Json fields;
    const char* heading;
  } cases[] = {
      {"updated today, made last week",
       {{"updated_at", local(QDate(2026, 3, 5))}, {"created_at", local(QDate(2026, 2, 26))}},
       "Today"},
      {"made yesterday", {{"created_at", local(QDate(2026, 3, 4))}}, "Yesterday"},
      {"same day last year", {{"created_at", local(QDate(2025, 3, 5))}}, "5 Mar 2025"},
      {"an unreadable change falls back to when it was made",
       {{"updated_at", "soon"}, {"created_at", local(QDate(2026, 3, 1))}},
       "1 Mar 2026"},
      {"no dates", Json::object(), "Earlier"},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(notificationDayHeading(notificationMoment(notification(each.fields)), now),
              QString(each.heading))
        << each.name;
  }
}

class NotificationBellTest : public test::KitTest {
 protected:
  static std::string api(const std::string& path) { return "/api/v1" + path; }

  void SetUp() override {
    KitTest::SetUp();
    const QString today = QDateTime::currentDateTime().toUTC().toString(Qt::ISODate);
    const Json page = {{"items",
                        {{{"id", 1},
                          {"type", "comment.reply"},
                          {"title", "Bea replied"},
                          {"is_read", false},
                          {"created_at", today.toStdString()}},
                         {{"id", 2},
                          {"type", "library.paper_version"},
                          {"title", "A new version of Spin glasses"},
                          {"is_read", true},
                          {"project_id", "p1"},
                          {"created_at", today.toStdString()},
                          {"payload", {{"paper_id", "5"}, {"source", "arxiv"}, {"external_id", "2101.1"}}}}}},
                       {"unread_count", 1}};
    service.on("GET", api("/notifications"), FixtureReply::json(200, page.dump()));
    service.on("POST", api("/notifications/read"), FixtureReply::json(200, "{}"));
    stack.storeSignIn();
    test::await(stack.app->initialize());
    notifications = std::make_unique<NotificationsController>(quorvelApi, *stack.app);
    test::await(notifications->start());
    ASSERT_EQ(notifications->items().size(), 2);

    window = std::make_unique<QWidget>();
    window->resize(800, 700);
    NotificationBell::Handlers handlers;
    handlers.onAddVersion = [this](JsonPtr offered) -> QCoro::Task<bool> {
      added << NotificationWire(offered).id().value_or(0);
      co_return addAnswer;
    };
    bell = new NotificationBell(*notifications, std::move(handlers), window.get());
    bell->move(700, 20);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    window.reset();
    notifications->dispose();
    notifications.reset();
    KitTest::TearDown();
  }

  // The open panel's widget of the notification, found by its row's order.
  QWidget* item(int index) const {
    const auto items = bell->popover()->panel()->findChildren<QWidget*>("notificationItem");
    return index < items.size() ? items[index] : nullptr;
  }
  QList<Json> readPosts() const {
    QList<Json> bodies;
    for (const auto& request : service.requestsTo(api("/notifications/read"))) {
      if (request.bodyRead) bodies << Json::parse(request.body);
    }
    return bodies;
  }

  test::FixtureService service;
  test::FakeClock clock;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1"), clock};
  test::AppStack stack{service, client, clock};
  QuorvelApi quorvelApi{client};
  std::unique_ptr<NotificationsController> notifications;
  std::unique_ptr<QWidget> window;
  NotificationBell* bell = nullptr;
  QList<qint64> added;
  bool addAnswer = true;
};

TEST_F(NotificationBellTest, EachRowTogglesItsReadStateWithItsOwnButton) {
  test::keyboardFocus(bell);
  test::key(bell, Qt::Key_Return);
  ASSERT_TRUE(bell->popover()->isOpen());
  auto* unread = item(0)->findChild<DIconButton*>("notificationReadToggle");
  auto* read = item(1)->findChild<DIconButton*>("notificationReadToggle");
  ASSERT_TRUE(unread && read);
  EXPECT_EQ(unread->accessibleName(), QString("Mark read"));
  EXPECT_EQ(read->accessibleName(), QString("Mark unread"));

  QTest::mouseClick(unread, Qt::LeftButton);
  EXPECT_EQ(notifications->unreadCount(), 0) << "marked at once";
  ASSERT_TRUE(test::waitUntil([&] { return readPosts().size() == 1; }));
  EXPECT_EQ(readPosts()[0], Json::parse(R"({"ids":[1],"read":true})"));
  ASSERT_TRUE(bell->popover()->isOpen()) << "the panel stays open and redraws";

  auto* nowRead = item(0)->findChild<DIconButton*>("notificationReadToggle");
  EXPECT_EQ(nowRead->accessibleName(), QString("Mark unread"));
  QWidget* const panel = bell->popover()->panel();

  // From the keyboard the focus stays on the row's toggle: the open panel
  // is refilled in place, not closed and opened again.
  test::keyboardFocus(nowRead);
  test::key(nowRead, Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return notifications->unreadCount() == 1; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(bell->popover()->panel(), panel);
  auto* refilled = item(0)->findChild<DIconButton*>("notificationReadToggle");
  EXPECT_EQ(QApplication::focusWidget(), refilled);
  EXPECT_EQ(refilled->accessibleName(), QString("Mark read"));
  QTest::mouseClick(refilled, Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return notifications->unreadCount() == 0; }));
  QTest::mouseClick(item(1)->findChild<DIconButton*>("notificationReadToggle"), Qt::LeftButton);
  ASSERT_TRUE(test::waitUntil([&] { return readPosts().size() == 4; }));
  // The last two writes are under way together, so they may arrive in
  // either order.
  const auto posts = readPosts();
  const std::vector<Json> lastTwo(posts.end() - 2, posts.end());
  EXPECT_TRUE(std::find(lastTwo.begin(), lastTwo.end(), Json::parse(R"({"ids":[2],"read":false})")) !=
              lastTwo.end());
  EXPECT_TRUE(std::find(lastTwo.begin(), lastTwo.end(), Json::parse(R"({"ids":[1],"read":true})")) !=
              lastTwo.end());
  EXPECT_EQ(notifications->unreadCount(), 1);
}

TEST_F(NotificationBellTest, OnlyAVersionNoticeOffersToAddItAndAnAddedVersionClosesThePanel) {
  for (const bool answer : {false, true}) {
    addAnswer = answer;
    QTest::mouseClick(bell, Qt::LeftButton);
    ASSERT_TRUE(bell->popover()->isOpen());
    EXPECT_EQ(item(0)->findChild<DButton*>("notificationAddVersion"), nullptr);
    auto* add = item(1)->findChild<DButton*>("notificationAddVersion");
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add->label(), QString("Add as new version"));
    test::keyboardFocus(add);
    test::key(add, Qt::Key_Space);
    ASSERT_TRUE(test::waitUntil([&] { return !added.isEmpty() && added.last() == 2; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(bell->popover()->isOpen(), !answer) << "closed only when the version was added";
    if (bell->popover()->isOpen()) bell->popover()->close();
    added.clear();
  }
}

// The desktop bell over the account's shared controller: signing out ends
// that controller, and the same bell follows the next sign-in's.
class DesktopBellTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    service.on("GET", api("/notifications"),
               FixtureReply::json(200, R"({"items": [{"id": 1, "title": "Bea replied", "is_read": false}],
                                           "unread_count": 1})"));
    service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
    signIn();
    window = std::make_unique<QWidget>();
    bell = makeDesktopNotificationBell(*locator, window.get());
    window->show();
  }
  void TearDown() override {
    window.reset();
    kit.TearDown();
  }

  test::KitSetup kit;
  std::unique_ptr<QWidget> window;
  NotificationBell* bell = nullptr;
};

TEST_F(DesktopBellTest, TheBellKeepsWorkingAfterSigningOutAndInAgain) {
  ASSERT_TRUE(
      test::waitUntil([&] { return bell->notifications() && bell->notifications()->unreadCount() == 1; }));
  EXPECT_EQ(bell->accessibleName(), QString("Notifications, 1 unread"));
  test::await(app->signOut());
  ASSERT_FALSE(app->signedIn());
  EXPECT_EQ(bell->notifications(), nullptr) << "the account's controller ended with the sign-in";

  service.on("GET", api("/notifications"),
             FixtureReply::json(200, R"({"items": [{"id": 3, "title": "Cy invited you", "is_read": false},
                                                    {"id": 4, "title": "Done", "is_read": false}],
                                         "unread_count": 2})"));
  signIn();
  ASSERT_TRUE(test::waitUntil([&] {
    return bell->notifications() && bell->notifications()->unreadCount() == 2;
  })) << "the same bell follows the new sign-in's notifications";
  EXPECT_FALSE(bell->notifications()->disposed());
  EXPECT_EQ(bell->accessibleName(), QString("Notifications, 2 unread"));
}

}  // namespace
}  // namespace quorvel
