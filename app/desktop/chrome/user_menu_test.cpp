/*
 * Shows the desktop user menu in a real window and checks what its popover panel displays while
 * the theme, the preferences and the profile change. SetUp builds the menu and waits for the
 * window; each test then opens the panel and reads labels and the theme choice back out of the
 * widget tree. The segments stand for modes by index: 0 light, 1 dark, 2 system. Picks and account
 * changes finish asynchronously, so the tests wait for a condition before they compare. Service
 * replies are scripted and have to be registered before the step that requests them.
 */
#include "desktop/chrome/user_menu.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "design/frame_clock.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/widgets/d_controls.h"

namespace quorvel {
namespace {

using test::FixtureReply;

class UserMenuTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    kit.SetUp();
    FrameClock::instance().setReducedMotion(true);
    // Answers the sending of a theme picked while signed in. An empty object will do, because the
    // tests read the mode from the local preferences controller.
    service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
    window = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(window.get());
    menu = makeDesktopUserMenu(*locator, std::nullopt, window.get());
    column->addWidget(menu);
    window->resize(400, 500);
    window->show();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
    // window that never appeared.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
  }
  void TearDown() override {
    // The window owns the menu, so both go here, while the kit is still set up; `menu` dangles
    // from this line on.
    window.reset();
    kit.TearDown();
  }

  // An empty result can mean a missing label, a hidden one or one without text, so a comparison
  // with "" accepts all three. Visibility is judged relative to the test window.
  QString shown(const char* name) const {
    auto* label = window->findChild<QLabel*>(QString::fromLatin1(name));
    return label && label->isVisibleTo(window.get()) ? label->text() : QString();
  }
  // Searched for on each call and not cached, so a panel that rebuilds its controls cannot leave
  // the tests with a stale pointer. The result is null when the window holds no such control.
  DSegmentedBase* themeChoice() const { return window->findChild<DSegmentedBase*>(); }
  // Finds the theme's caption by its text, as it is looked up without an object name. LIGHT and
  // DARK must match exactly, while AUTO may be followed by more text; without a match the result
  // is empty.
  QString caption() const {
    for (QLabel* label : window->findChildren<QLabel*>()) {
      if (label->text() == QStringLiteral("LIGHT") || label->text() == QStringLiteral("DARK") ||
          label->text().startsWith(QStringLiteral("AUTO"))) {
        return label->text();
      }
    }
    return {};
  }

  test::KitSetup kit;
  std::unique_ptr<QWidget> window;
  UserMenu* menu = nullptr;
};

// The panel stays open while the user tries the choices one after another:
// each choice counts against the one in force, and the panel shows it.
TEST_F(UserMenuTest, TheThemeChoiceFollowsEachPickWhileThePanelStaysOpen) {
  ASSERT_EQ(preferences->themeMode, ThemeMode::system);
  menu->popover()->open();
  ASSERT_TRUE(menu->popover()->isOpen());
  ASSERT_NE(themeChoice(), nullptr);
  EXPECT_EQ(themeChoice()->selectedIndex(), 2);

  themeChoice()->activateAccessibleItem(0);  // Light
  ASSERT_TRUE(test::waitUntil([&] { return preferences->themeMode == ThemeMode::light; }));
  EXPECT_EQ(themeChoice()->selectedIndex(), 0);
  EXPECT_EQ(caption(), QStringLiteral("LIGHT"));

  themeChoice()->activateAccessibleItem(2);  // back to System
  // This is the step that tells the two behaviours apart. The panel opened with system, so a menu
  // that compared picks with its opening value would see 2 against 2, take it for no change and
  // leave light in force.
  EXPECT_TRUE(test::waitUntil([&] { return preferences->themeMode == ThemeMode::system; }))
      << "the pick counted against the choice the panel opened with";
  EXPECT_EQ(themeChoice()->selectedIndex(), 2);
}

// The name and the theme's caption keep the inset of the rows' text and the
// theme choice spans the rows, in both themes: nothing runs to the panel's edge.
TEST_F(UserMenuTest, EveryLineOfThePanelKeepsTheRowsInset) {
  window->resize(420, 1000);  // room for the whole panel under the trigger
  for (const Brightness brightness : {Brightness::light, Brightness::dark}) {
    // The theme is applied straight to the application and the preference stays at system, which
    // is why the caption looked for below begins with AUTO in both passes.
    applyApplicationTheme(buildDesktopTheme(brightness, {}));
    menu->popover()->open();
    ASSERT_TRUE(menu->popover()->isOpen());
    QWidget* panel = menu->popover()->panel();
    // Pending layout requests are delivered now; otherwise the positions read below could be those
    // from before the panel was laid out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ChromeMenuRow* first = panel->findChildren<ChromeMenuRow*>().value(0);
    ASSERT_NE(first, nullptr);
    // All edges are compared in the panel's coordinates. QRect::right() is left + width - 1: a row
    // at 8 that is 200 wide ends at 207, so with an inset of 12 the name must start at 20 and the
    // caption must end at 195.
    const QRect row(first->mapTo(panel, QPoint()), first->size());
    const int inset = int(first->metrics().horizontalPadding);
    const auto edges = [&](QWidget* widget) { return QRect(widget->mapTo(panel, QPoint()), widget->size()); };
    auto* name = panel->findChild<QLabel*>(QStringLiteral("userMenuName"));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(edges(name).left(), row.left() + inset);
    QLabel* themeCaption = nullptr;
    for (QLabel* label : panel->findChildren<QLabel*>()) {
      if (label->text().startsWith(QStringLiteral("AUTO"))) themeCaption = label;
    }
    ASSERT_NE(themeCaption, nullptr);
    EXPECT_EQ(edges(themeCaption).right(), row.right() - inset);
    const QRect choice = edges(panel->findChild<DSegmentedBase*>());
    EXPECT_EQ(choice.left(), row.left());
    EXPECT_EQ(choice.right(), row.right());
    test::saveScreen(panel->parentWidget(),
                     QStringLiteral("user_menu_%1").arg(brightness == Brightness::dark ? "dark" : "light"));
    menu->popover()->close();
  }
}

// A theme that cannot be kept on this computer is told to the user, signed
// out (kept here only) and signed in (kept here, then sent); the new look
// still holds for this run.
TEST_F(UserMenuTest, AThemeThatCannotBeKeptIsToldToTheUser) {
  // The signed-out pass has to come first, since nothing in the loop signs the user out again.
  for (const bool signedIn : {false, true}) {
    SCOPED_TRACE(signedIn ? "signed in" : "signed out");
    if (signedIn) signIn();
    // Clears what earlier steps told the user, including the sign-in just above, so that the first
    // toast found below belongs to this pass.
    dismissToasts();
    failPreferenceWrites = true;
    // Each pass must pick a mode that differs from the one in force: system to light at first,
    // then light to dark, because the first pick still holds in the second pass.
    const ThemeMode picked = signedIn ? ThemeMode::dark : ThemeMode::light;
    menu->popover()->open();
    ASSERT_NE(themeChoice(), nullptr);
    themeChoice()->activateAccessibleItem(signedIn ? 1 : 0);
    ASSERT_TRUE(test::waitUntil([&] { return !toasts.toasts().isEmpty(); })) << "the failure is told";
    EXPECT_EQ(toasts.toasts().first().message, QStringLiteral("Could not save the theme: the disk is full"));
    EXPECT_EQ(preferences->themeMode, picked);
    menu->popover()->close();
    failPreferenceWrites = false;
  }
}

TEST_F(UserMenuTest, AThemeChosenElsewhereShowsTheNextTimeThePanelOpens) {
  // The change goes through the controller while the panel is closed. The menu's model has to
  // follow at once, and the panel must show it when it opens.
  test::await(preferences->update([](PreferencesController& p) { p.themeMode = ThemeMode::dark; }));
  EXPECT_EQ(menu->model().themeMode, ThemeMode::dark);
  menu->popover()->open();
  ASSERT_NE(themeChoice(), nullptr);
  EXPECT_EQ(themeChoice()->selectedIndex(), 1);
  EXPECT_EQ(caption(), QStringLiteral("DARK"));
}

// The menu is made before the sign-in completes; its open panel follows the
// user once known, and a later profile change, in place.
TEST_F(UserMenuTest, TheHeaderFollowsTheSignedInUserAndTheirProfile) {
  menu->popover()->open();
  ASSERT_TRUE(menu->popover()->isOpen());
  EXPECT_EQ(shown("userMenuName"), "You");
  EXPECT_EQ(shown("userMenuEmail"), "");

  signIn();
  ASSERT_TRUE(test::waitUntil([&] { return shown("userMenuName") == "Ada"; }));
  EXPECT_EQ(shown("userMenuEmail"), "a@b.c");
  EXPECT_TRUE(menu->popover()->isOpen()) << "the panel stays open";

  QImage face(8, 8, QImage::Format_RGB32);
  face.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  face.save(&buffer, "PNG");
  const char* const me = R"({"id":"u1","name":"Ada","email":"a@b.c","profile_picture_url":"/avatar"})";
  service.on("GET", api("/users/me"), FixtureReply::json(200, me));
  // The reply is made as JSON and then given the PNG as its body and type.
  // QByteArray::toStdString() keeps the full length, so zero bytes inside the image survive.
  FixtureReply photo = FixtureReply::json(200, "");
  photo.body = png.toStdString();
  photo.contentType = "image/png";
  service.on("GET", api("/users/me/avatar"), photo);
  service.on("GET", api("/billing/credits/summary"), FixtureReply::json(200, R"({"balance": -4})"));
  DesktopAccountController& account = locator->account();
  test::await(account.load());
  ASSERT_TRUE(account.avatarBytes());
  ASSERT_TRUE(test::waitUntil([&] { return !menu->model().photo.isNull(); }));
  EXPECT_EQ(menu->model().credits, -4);
  // Copies of a Qt image share the cache key, while a newly decoded one gets its own, so an equal
  // key later proves that no second decoding took place.
  const qint64 decoded = menu->model().photo.cacheKey();

  service.on("PATCH", api("/users/me"),
             FixtureReply::json(200, R"({"id":"u1","name":"Ada King","email":"ak@b.c"})"));
  // The read is changed along with the write, so that fetching the profile again after the save
  // cannot bring the old name back.
  service.on("GET", api("/users/me"),
             FixtureReply::json(200, R"({"id":"u1","name":"Ada King","email":"ak@b.c"})"));
  EXPECT_TRUE(test::await(account.saveProfile({}, QStringLiteral("Ada King"), {})));
  ASSERT_TRUE(test::waitUntil([&] { return shown("userMenuName") == "Ada King"; }));
  EXPECT_EQ(shown("userMenuEmail"), "ak@b.c");
  EXPECT_EQ(menu->model().photo.cacheKey(), decoded) << "the same photo bytes are not decoded again";
  EXPECT_TRUE(menu->popover()->isOpen());
}

}  // namespace
}  // namespace quorvel
