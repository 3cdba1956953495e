// Signing out of this computer from the desktop: the question's content for
// what waits, and the whole road (question, "Sync first", sign-out, connect
// page) over a real application controller against the scripted service.

#include "desktop/shell/sign_out_dialog.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "design/kit_test_support.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/widgets/d_button.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// The labels come in the order of the child tree, so comparing them with a list checks the order
// of the buttons as well as which ones exist.
QStringList buttonLabels(QWidget* root) {
  QStringList labels;
  for (const DButton* button : root->findChildren<DButton*>()) labels << button->label();
  return labels;
}

// Each test starts signed in, with no sync running and a shown window whose child view stands for
// the page that asks. The tests answer through the open modal routes and read the outcome from
// app, service, navigator and toasts.
class SignOutDialogTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    signIn();
    // A sync that follows signing in has to end first, or its state would mix with the sync a test
    // starts itself.
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    // Going on from a reset leaves a page to go back to, so a history of one entry after signing
    // out shows that it was replaced and not added to.
    navigator.reset(ProjectsRoute{});
    navigator.go(OfflineRoute{});
    window = std::make_unique<QWidget>();
    window->resize(1120, 720);
    view = new QWidget(window.get());
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    window.reset();
    kit.TearDown();
  }

  // The most recently opened route, or null when none is open. button() uses the result unchecked,
  // so it may only be called while a question is up.
  static ModalRoute* question() {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last();
  }
  static DButton* button(const QString& label) {
    for (DButton* each : question()->findChildren<DButton*>())
      if (each->label() == label) return each;
    return nullptr;
  }
  // Starts signing out and waits for the question.
  QCoro::Task<> startSignOut(QString confirm = QStringLiteral("Sign out")) {
    // This is no coroutine itself: it hands back the task that still waits for an answer. The
    // caller must answer or close the question before awaiting it, or nothing ends the wait.
    auto running = signOutOfThisComputer(*locator, view, std::move(confirm));
    EXPECT_TRUE(test::waitUntil([] { return question() != nullptr; }));
    return running;
  }
  std::size_t revokes() const { return service.requestsTo(api("/me/tokens/current")).size(); }

  test::KitSetup kit;
  std::unique_ptr<QWidget> window;
  QPointer<QWidget> view;
};

TEST_F(SignOutDialogTest, TheQuestionShowsTheWarningAndSyncFirstOnlyWhenItHelps) {
  // "Sync first" goes with the first count alone: 3 there adds the button, while 2 in the second
  // place or 1 in the last brings only the banner.
  const struct {
    SignOutWaiting waiting;
    bool banner;
    QStringList buttons;
  } cases[] = {
      {{0, 0, false, 0}, false, {"Cancel", "Sign out"}},
      {{0, 2, false, 0}, true, {"Cancel", "Sign out"}},
      {{3, 0, false, 0}, true, {"Cancel", "Sync first", "Sign out"}},
      {{0, 0, false, 1}, true, {"Cancel", "Sign out"}},
  };
  ModalRoute* route = ModalRoute::open(view);
  for (const auto& each : cases) {
    std::unique_ptr<QWidget> dialog(buildSignOutDialog(*route, each.waiting, QStringLiteral("Sign out")));
    const auto* banner = dialog->findChild<DBanner*>();
    EXPECT_EQ(banner != nullptr, each.banner) << each.waiting.queued << "/" << each.waiting.conflicts;
    EXPECT_EQ(buttonLabels(dialog.get()), each.buttons)
        << each.waiting.queued << "/" << each.waiting.conflicts;
  }
  std::unique_ptr<QWidget> key(buildSignOutDialog(*route, {}, QStringLiteral("Revoke and sign out")));
  EXPECT_EQ(buttonLabels(key.get()), (QStringList{"Cancel", "Revoke and sign out"}));
  route->close();
}

TEST_F(SignOutDialogTest, SyncFirstSendsTheQueuedEditThenSigningOutEndsOnTheConnectPage) {
  service.on("POST", api("/papers/1/tags"), FixtureReply::json(200, R"({"id": 1, "name": "t"})"));
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
  queueTagWrite();
  auto running = startSignOut();
  ASSERT_NE(button("Sync first"), nullptr);
  ASSERT_NE(question()->findChild<DBanner*>(), nullptr);
  test::click(button("Sync first"));
  // Both conditions are needed: the first question may still count as open right after the click,
  // so an open question alone would not show that the sync has run.
  ASSERT_TRUE(test::waitUntil([&] {
    return !service.requestsTo(api("/papers/1/tags")).empty() && question() != nullptr;
  })) << "it asks again after the sync";
  EXPECT_EQ(service.requestsTo(api("/papers/1/tags")).size(), 1u);
  EXPECT_EQ(button("Sync first"), nullptr) << "nothing queued any more";
  EXPECT_EQ(question()->findChild<DBanner*>(), nullptr) << "and nothing to warn about";
  EXPECT_TRUE(app->signedIn());
  test::click(button("Sign out"));
  test::await(std::move(running));
  EXPECT_FALSE(app->signedIn());
  EXPECT_EQ(revokes(), 1u);
  EXPECT_EQ(navigator.current(), DesktopRoute(ConnectRoute{}));
  EXPECT_EQ(navigator.history().size(), 1) << "the history holds only the connect page";
}

TEST_F(SignOutDialogTest, ADismissedQuestionOrAViewThatWentAwaySignsNothingOut) {
  queueTagWrite();
  auto dismissed = startSignOut();
  question()->close();
  test::await(std::move(dismissed));
  EXPECT_TRUE(app->signedIn());
  EXPECT_EQ(revokes(), 0u);

  // The view goes while the question is open: the answer is not acted on.
  auto answeredLate = startSignOut();
  view->hide();
  test::click(button("Sign out"));
  test::await(std::move(answeredLate));
  EXPECT_TRUE(app->signedIn());
  EXPECT_EQ(revokes(), 0u);

  // A view that is not shown cannot ask at all.
  test::await(signOutOfThisComputer(*locator, view));
  EXPECT_TRUE(ModalRoute::openRoutes().isEmpty());
  EXPECT_TRUE(app->signedIn());
  EXPECT_EQ(revokes(), 0u);
  // After three sign-outs that ended early, none may leave the sync held.
  EXPECT_FALSE(app->syncHeld());
}

TEST_F(SignOutDialogTest, AFailedSignOutStaysSignedInOnTheSamePageWithTheMessage) {
  // The service refuses the revoke, and this computer must then keep its session; the sign-in,
  // page and toast checked below all follow from this one reply.
  service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(500, R"({"error":{"message":"down"}})"));
  auto running = startSignOut();
  test::click(button("Sign out"));
  test::await(std::move(running));
  EXPECT_TRUE(app->signedIn());
  EXPECT_EQ(navigator.current(), DesktopRoute(OfflineRoute{}));
  ASSERT_EQ(toasts.toasts().size(), 1);
  EXPECT_TRUE(toasts.toasts()[0].danger);
  // Only the start is compared, which leaves the rest of the message free to change.
  EXPECT_TRUE(toasts.toasts()[0].message.startsWith("Quorvel could not revoke this device securely."))
      << toasts.toasts()[0].message.toStdString();
}

}  // namespace
}  // namespace quorvel
