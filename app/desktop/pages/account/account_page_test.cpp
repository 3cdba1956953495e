// The account page over the desktop services, the application controller and
// the scripted service: each tab as a user reaches it, what it shows, and the
// changes it makes and refuses.

#include "desktop/pages/account/account_page.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLineEdit>
#include <QListView>
#include <QLocale>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "design/kit_test_support.h"
#include "design/quorvel_appearance.h"
#include "desktop/pages/account/account_credits_tab.h"
#include "desktop/pages/account/account_frames.h"
#include "desktop/pages/account/account_profile_tab.h"
#include "desktop/pages/account/account_settings_tab.h"
#include "desktop/pages/account/computer_settings.h"
#include "desktop/pages/account/settings_appearance_section.h"
#include "desktop/shell/account_chrome.h"
#include "desktop/shell/shell_test_fixture.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_panes.h"
#include "features/account/credit_activity_controller.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Every text shown under `root`.
QStringList textsIn(const QWidget* root) {
  // isVisibleTo() asks whether a label would show if root were shown, so labels in hidden parts
  // are left out even when the window itself is not on screen. Text painted by anything other than
  // a TextLabel is not found here.
  QStringList texts;
  for (const TextLabel* label : root->findChildren<TextLabel*>())
    if (label->isVisibleTo(root)) texts << label->text();
  return texts;
}

// The match is against a label's whole text, case and punctuation included, so a part of a
// sentence does not count.
bool shows(const QWidget* root, const QString& text) { return textsIn(root).contains(text); }

// Returns the first match, or null when there is none. Disabled buttons are found too, which the
// security test needs in order to check that "Disconnect" and "Connect" are switched off.
DButton* buttonLabelled(const QWidget* root, const QString& label) {
  for (DButton* button : root->findChildren<DButton*>())
    if (button->label() == label && button->isVisibleTo(root)) return button;
  return nullptr;
}

// Scripts a quiet default answer for the endpoints the account area reads, so that a test states
// only what differs. A test does so by calling service.on() again with the same method and path,
// before open() when the page's first load must see it.
class AccountPageTest : public test::ShellServicesTest {
 protected:
  void SetUp() override {
    // Signing in asks for /users/me once by itself, which the first test has to include in its
    // count.
    signIn();
    service.on(
        "GET", api("/users/me"),
        FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"ada@lab.org","affiliation":"Lab"})"));
    service.on("GET", api("/me/preferences"), FixtureReply::json(200, "{}"));
    service.on("PATCH", api("/me/preferences"), FixtureReply::json(200, "{}"));
    // The weekly digest switch reads recommendations.enabled. It starts false here, and the
    // notification test begins from that value.
    service.on("GET", api("/me/notification-preferences"),
               FixtureReply::json(200, R"({"push":{"processing":true},"collaboration":{"mentions":false},
                 "recommendations":{"enabled":false}})"));
    service.on("GET", api("/me/tokens"), FixtureReply::json(200, "[]"));
    service.on("GET", api("/annotations/devices"), FixtureReply::json(200, "[]"));
    // The balance of 1200 is the number behind the paper headline tested further down.
    service.on("GET", api("/billing/credits/summary"),
               FixtureReply::json(200, R"({"balance": 1200, "tier": "pro",
      "topup_eligible": true, "grant": 2000, "grant_left": 1200})"));
    service.on("GET", api("/billing/credits/ledger"),
               FixtureReply::json(200, R"({"entries": [], "has_more": false})"));
    service.on("GET", api("/billing/credit-catalogue"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/billing/storage"), FixtureReply::json(200, "{}"));
    service.on("GET", api("/me/security"), FixtureReply::json(200, R"({"has_password": true})"));
  }
  // The page holds plain references to the services, so it is destroyed before the fixture takes
  // them apart.
  void TearDown() override { page.reset(); }

  // Puts the projects route beneath the account route, so that back() has somewhere to go. The
  // route must be set before the page is made, because the constructor already reads it to choose
  // the tab. When a test opens pages in a loop, the new page is built first and the assignment
  // then destroys the former one.
  AccountPage& open(AccountRoute route, int width = 1120) {
    navigator.reset(ProjectsRoute{});
    navigator.go(route);
    page = std::make_unique<AccountPage>(*locator);
    locator->provideTo(page.get());
    page->resize(width, 820);
    page->show();
    settle();
    return *page;
  }
  // Lets the loads the page started answer.
  void settle() {
    // Waits for the profile and the settings only. The security details and the credit prices load
    // on their own, so tests that need them wait for them separately. The events are processed
    // last, so that the page has taken up the answers before a test looks at it.
    test::waitUntil([&] { return !locator->account().loading() && !locator->account().settingsLoading(); });
    QCoreApplication::processEvents();
  }
  // The same paths are also read with GET, so the method is checked. Requests stay in the order
  // they were recorded, which lets callers take back() as the latest save.
  std::vector<test::RecordedRequest> patchesTo(const std::string& path) const {
    std::vector<test::RecordedRequest> patches;
    for (const auto& request : service.requestsTo(api(path)))
      if (request.method == "PATCH") patches.push_back(request);
    return patches;
  }
  // Replaces a field's text as typing would.
  static void typeInto(DTextField* field, const QString& text) {
    // Key events make the line edit report an edit by the user, which setText() would not do.
    // Backspace is a step of its own because an empty text sends no keys and would otherwise leave
    // the old content selected but in place. The focus stays in the field afterwards, and several
    // tests depend on that.
    field->lineEdit()->setFocus();
    field->lineEdit()->selectAll();
    QTest::keyClick(field->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(field->lineEdit(), text);
  }
  template <class View>
  View& view() {
    // Call this again after a tab change rather than keeping the reference: the page makes a new
    // view for each new tab and deletes the old one.
    auto* shown = qobject_cast<View*>(page->tabView());
    EXPECT_NE(shown, nullptr);
    return *shown;
  }

  std::unique_ptr<AccountPage> page;
};

TEST_F(AccountPageTest, EveryTabOpensAndComputerBringsItsOwnFrame) {
  open(AccountRoute{AccountTab::profile, {}});
  ASSERT_TRUE(page->chrome());
  EXPECT_FALSE(page->chrome()->creditMeter()) << "the meter shows only on the credits tab";
  EXPECT_NE(qobject_cast<AccountProfileTab*>(page->tabView()), nullptr);
  // replace() changes the route under a living page, so it is the page's refresh() that has to
  // swap the view and the chrome.
  navigator.replace(AccountRoute{AccountTab::credits, {}});
  QCoreApplication::processEvents();
  EXPECT_NE(qobject_cast<AccountCreditsTab*>(page->tabView()), nullptr);
  EXPECT_TRUE(page->chrome()->creditMeter());
  navigator.replace(AccountRoute{AccountTab::computer, {}});
  QCoreApplication::processEvents();
  EXPECT_NE(qobject_cast<ComputerSettings*>(page->tabView()), nullptr);
  EXPECT_EQ(page->chrome(), nullptr) << "this computer's page has its own frame";
  navigator.replace(AccountRoute{AccountTab::settings, QStringLiteral("appearance")});
  QCoreApplication::processEvents();
  // The section key travels in the route, and the new settings view has to pick it up when it is
  // built.
  EXPECT_EQ(view<AccountSettingsTab>().section(), SettingsSection::appearance);
  // Four tabs were shown on one page. Had each of them started the load again, there would be five
  // requests: the sign-in's and four more.
  EXPECT_EQ(service.requestsTo(api("/users/me")).size(), 2u) << "the sign-in's and one load per visit";
}

TEST_F(AccountPageTest, TheOrcidIsCheckedBeforeAnythingIsSent) {
  // The answer is the same whatever iD was sent, so the test reads the outcome from the recorded
  // request and not from the profile.
  service.on("PATCH", api("/users/me"),
             FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"ada@lab.org",
    "affiliation":"Lab","orcid":"0000-0002-1825-0097"})"));
  open(AccountRoute{AccountTab::profile, {}});
  auto& profile = view<AccountProfileTab>();
  ASSERT_TRUE(profile.seeded());
  EXPECT_EQ(profile.emailField()->text(), QString("ada@lab.org"));
  // The last character is a check over the 15 digits before it: starting from 0, add each digit
  // and double, then take (12 - total mod 11) mod 11. For 0000-0002-1825-009 the total is 1314,
  // which leaves 5, so the check is 7 and an ending of 8 is refused. For 0000-0002-1694-233 the
  // total is 1410, which leaves 2, so the check is 10, the X.
  const struct {
    const char* typed;
    bool accepted;
  } cases[] = {
      {"0000-0002-1825-0097", true},  {"0000-0002-1694-233X", true},   // the check character 10 is written X
      {"0000-0002-1694-233x", false},                                  // but not as a lower-case x
      {"0000-0002-1825-0098", false}, {"0000-0000-0000-0000", false},  // the placeholder itself
  };
  for (const auto& each : cases) {
    // Earlier cases leave their requests in the record, so a save shows as growth of the count. A
    // refused iD must leave the count as it was.
    const size_t before = patchesTo("/users/me").size();
    typeInto(profile.orcidField(), each.typed);
    test::await(profile.save());
    const auto patches = patchesTo("/users/me");
    const bool sent = patches.size() > before;

    EXPECT_EQ(sent, each.accepted) << each.typed;
    EXPECT_EQ(profile.orcidForm()->error(), each.accepted ? QString() : kOrcidRefused) << each.typed;
    if (sent) {
      // The whole body is compared: a save carries just the changed field and leaves name and
      // affiliation out.
      EXPECT_EQ(Json::parse(patches.back().body), (Json{{"orcid", each.typed}})) << each.typed;
    }
  }
  // Typing after a refusal removes the message at once.
  typeInto(profile.orcidField(), "0000-0002-1825-009");
  // The text is one character short and still no valid iD. The message has gone because of the
  // typing alone, as the check belongs to the save.
  EXPECT_EQ(profile.orcidForm()->error(), QString());

  // An emptied field clears the iD with a null.
  typeInto(profile.orcidField(), "");
  test::await(profile.save());
  EXPECT_EQ(Json::parse(patchesTo("/users/me").back().body), (Json{{"orcid", nullptr}}));
}

TEST_F(AccountPageTest, TheProfileIsSeededOnceAndTheFooterFollowsTheTyping) {
  open(AccountRoute{AccountTab::profile, {}});
  auto& profile = view<AccountProfileTab>();
  EXPECT_EQ(profile.footerText(), QString("ALL CHANGES SAVED"));
  // Trimmed, "Ada  " equals the loaded "Ada", so the form does not count as changed and the button
  // stays disabled.
  typeInto(profile.nameField(), "Ada  ");
  EXPECT_EQ(profile.footerText(), QString("ALL CHANGES SAVED")) << "spaces alone change nothing";
  EXPECT_FALSE(profile.saveButton()->isEnabled());
  typeInto(profile.nameField(), "Ada Lovelace");
  EXPECT_EQ(profile.footerText(), QString("UNSAVED CHANGES"));
  EXPECT_TRUE(profile.saveButton()->isEnabled());
  // A later load replaces the profile but not what is being typed.
  test::await(locator->account().load());
  QCoreApplication::processEvents();
  // The load answered "Ada" once more, so seeding the form a second time would have put that back
  // over the typed name.
  EXPECT_EQ(profile.nameField()->text(), QString("Ada Lovelace"));
  EXPECT_FALSE(profile.removePhotoButton()->isVisibleTo(&profile)) << "no picture address, no Remove photo";
  EXPECT_EQ(profile.signInText(),
            QString("Password and two-factor sign-in are managed under Sign-in & security."));
  // The picture's initials come from the saved profile, not from the name still being typed.
  EXPECT_EQ(profile.avatar()->initials(), initialsOf("Ada"));
}

// Enter in a field of the profile saves it, as the button does; a
// "Sign-in & security →" link is reached by Tab and is a link.
TEST_F(AccountPageTest, EnterInTheProfileFormSavesIt) {
  // The answer carries the new name. The stored profile then equals the typed text, and that is
  // what brings the footer back to saved.
  service.on("PATCH", api("/users/me"),
             FixtureReply::json(
                 200, R"({"id":"u1","name":"Ada Lovelace","email":"ada@lab.org","affiliation":"Lab"})"));
  open(AccountRoute{AccountTab::profile, {}});
  auto& profile = view<AccountProfileTab>();
  // QApplication::focusWidget() reports a widget only in the active window, so the window is made
  // active before the typing sets the focus.
  QApplication::setActiveWindow(page.get());
  typeInto(profile.nameField(), "Ada Lovelace");
  // Enter must find a form that can be saved and a focus inside the name field. Checking both
  // first keeps a failure further down from being blamed on the key.
  ASSERT_TRUE(profile.saveButton()->isActionable());
  ASSERT_EQ(QApplication::focusWidget(), profile.nameField()->lineEdit());
  test::windowKey(page.get(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return !patchesTo("/users/me").empty(); }, 5000)) << "Enter did not save";
  EXPECT_EQ(Json::parse(patchesTo("/users/me")[0].body)["name"], "Ada Lovelace");
  // The second Enter has to wait for this. Before the answer arrives the form still differs from
  // the stored profile, and the key would meet unsaved changes.
  ASSERT_TRUE(test::waitUntil([&] { return profile.footerText() == u"ALL CHANGES SAVED"; }, 5000));
  test::windowKey(page.get(), Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_EQ(patchesTo("/users/me").size(), 1u) << "nothing to save, nothing sent";
  // Walks the focus with Tab and picks the widget by its accessible name, as a screen reader would
  // know it. A widget may have no accessible interface, hence the null check.
  QWidget* link = test::tabUntil(page.get(), [](QWidget* w) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(w);
    return node && node->text(QAccessible::Name) == u"Sign-in & security →";
  });
  ASSERT_TRUE(link) << "Tab never reaches Sign-in & security";
  EXPECT_EQ(QAccessible::queryAccessibleInterface(link)->role(), QAccessible::Link);
}

TEST_F(AccountPageTest, APhotoPickedIsUploadedAndShown) {
  // One small picture is used in two forms: as a file for the chooser to hand over, and as PNG
  // bytes for the service to return when the page fetches the picture.
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  const QString path = QDir::temp().filePath("quorvel-account-photo.png");
  image.save(path);
  service.on("POST", api("/users/me/avatar"),
             FixtureReply::json(
                 200, R"({"id":"u1","name":"Ada","email":"ada@lab.org","profile_picture_url":"/a.png"})"));
  service.on("GET", api("/users/me/avatar"), FixtureReply::bytes(200, png.toStdString(), "image/png"));
  open(AccountRoute{AccountTab::profile, {}});
  auto& profile = view<AccountProfileTab>();
  // The chooser's answer has to be in place before changePhoto() runs, since the call asks for the
  // file.
  platform.pickAnswers = {{path}};
  test::await(profile.changePhoto());
  QCoreApplication::processEvents();
  EXPECT_TRUE(profile.removePhotoButton()->isVisibleTo(&profile));
  // The upload is the first request to this path: the loaded profile names no picture, so nothing
  // was fetched before it. The GET follows once the answer to the upload brings a picture address.
  EXPECT_EQ(service.requestsTo(api("/users/me/avatar")).front().method, "POST");
  EXPECT_TRUE(locator->account().avatarBytes());
}

TEST_F(AccountPageTest, NotificationSwitchesChangeOnlyOnceTheServiceAgrees) {
  open(AccountRoute{AccountTab::settings, QStringLiteral("notifications")});
  auto& settings = view<AccountSettingsTab>();
  // The row is looked up anew at each use, because a refresh may rebuild the section and leave an
  // older pointer dangling.
  auto digest = [&]() -> DToggleRow* {
    for (DToggleRow* row : settings.toggleRows())
      if (row->toggle()->accessibleName() == "Weekly Discover digest · email") return row;
    return nullptr;
  };
  ASSERT_TRUE(digest());
  EXPECT_FALSE(digest()->toggle()->value());

  // Refused: the old value stays and the message is a toast.
  service.on("PATCH", api("/me/notification-preferences"),
             FixtureReply::json(500, R"({"error":{"message":"Not now"}})"));
  test::click(digest()->toggle());
  // Read straight after the click, before the service can have answered. The switch must not run
  // ahead of the request.
  EXPECT_FALSE(digest()->toggle()->value()) << "nothing changes before the answer";
  ASSERT_TRUE(test::waitUntil([&] { return locator->toasts().toasts().size() == 1; }));
  EXPECT_EQ(locator->toasts().toasts().first().message, QString("Not now"));
  // Read again once the toast is up, so after the refusal has been handled.
  EXPECT_FALSE(digest()->toggle()->value());

  service.on("PATCH", api("/me/notification-preferences"),
             FixtureReply::json(200, R"({"recommendations":{"enabled":true,"cadence":"weekly"}})"));
  test::click(digest()->toggle());
  // The row may be missing for a moment while the section is rebuilt, so the condition tests the
  // pointer before the value.
  ASSERT_TRUE(test::waitUntil([&] { return digest() && digest()->toggle()->value(); }));
  // This list also holds the GET of the first load. The PATCH for the click just made is its last
  // entry.
  const auto patches = service.requestsTo(api("/me/notification-preferences"));
  EXPECT_EQ(Json::parse(patches.back().body),
            Json::parse(R"({"recommendations":{"enabled":true,"cadence":"weekly"}})"));

  service.on("PATCH", api("/me/notification-preferences"),
             FixtureReply::json(200, R"({"recommendations":{"enabled":false}})"));
  test::click(digest()->toggle());
  ASSERT_TRUE(test::waitUntil([&] { return digest() && !digest()->toggle()->value(); }));
  // Switching on sends a cadence along with the flag; switching off sends the flag alone.
  EXPECT_EQ(Json::parse(service.requestsTo(api("/me/notification-preferences")).back().body),
            Json::parse(R"({"recommendations":{"enabled":false}})"));
}

TEST_F(AccountPageTest, SectionsLiveInTheRouteAndBackLeavesTheTab) {
  open(AccountRoute{AccountTab::settings, QStringLiteral("billing")});
  auto& settings = view<AccountSettingsTab>();
  EXPECT_EQ(settings.section(), SettingsSection::security) << "an unknown key opens Sign-in & security";
  // Two sections are opened, yet a single back() below reaches the projects. Opening a section
  // therefore replaces the current route; had it added one, back() would have stopped at the
  // access section.
  settings.openSection(SettingsSection::access);
  settings.openSection(SettingsSection::appearance);
  QCoreApplication::processEvents();
  EXPECT_EQ(settings.section(), SettingsSection::appearance);
  ASSERT_TRUE(navigator.back());
  EXPECT_EQ(navigator.current(), DesktopRoute(ProjectsRoute{}));
}

TEST_F(AccountPageTest, AnAccountScopeRefusalShowsTheReconnectBannerOnEveryTab) {
  // One refused request is enough: the other endpoints still answer normally, and the banner must
  // appear all the same.
  service.on("GET", api("/me/notification-preferences"),
             FixtureReply::json(
                 403, R"({"error":{"code":"insufficient_scope","message":"Needs the account scope"}})"));
  open(AccountRoute{AccountTab::settings, QStringLiteral("language")});
  // The error is held by the account controller and not by a tab, so it outlives the views that
  // the route changes below throw away.
  ASSERT_TRUE(locator->account().scopeError());
  EXPECT_TRUE(shows(page.get(), kReconnectBanner));
  EXPECT_TRUE(buttonLabelled(page.get(), "Reconnect"));
  // The page builds no AccountChrome for this tab, so here the banner has to come from the tab's
  // own frame.
  navigator.replace(AccountRoute{AccountTab::computer, {}});
  QCoreApplication::processEvents();
  EXPECT_TRUE(shows(page.get(), kReconnectBanner));
  navigator.replace(AccountRoute{AccountTab::credits, {}});
  QCoreApplication::processEvents();
  EXPECT_TRUE(shows(page.get(), kReconnectBanner));
}

TEST_F(AccountPageTest, TheAppearanceChipAndTheAccentFieldFollowTheStoredChoice) {
  open(AccountRoute{AccountTab::settings, QStringLiteral("appearance")});
  SettingsAppearanceSection* appearance = view<AccountSettingsTab>().appearance();
  ASSERT_TRUE(appearance);
  EXPECT_EQ(appearance->chipText(), QString("Saved"));
  // Both spellings of the default accent select Cerulean and show its colour.
  for (const char* stored : {"#0079BC", "#0691C1"}) {
    test::await(preferences->update([stored](PreferencesController& p) { p.accent = stored; }));
    // Two passes, so that work posted while the first one runs is done as well.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    // Fetched again because a rebuild may have replaced the section the older pointer names.
    appearance = view<AccountSettingsTab>().appearance();
    EXPECT_TRUE(appearance->swatches().first()->selected()) << stored;
    EXPECT_EQ(appearance->hexField()->text(), QString("#0691C1")) << stored;
    EXPECT_EQ(appearance->contrastNotice(), QString()) << stored;
  }
  // Five digits are not a colour; the sixth saves it with "#" in upper case.
  typeInto(appearance->hexField(), "2c5fa");
  QCoreApplication::processEvents();
  // Still the value that the last round of the loop stored, so the unfinished colour was not
  // saved.
  EXPECT_EQ(preferences->accent, QString("#0691C1"));
  // Plain key clicks add to the five digits already there; typeInto() would have cleared the field
  // first.
  QTest::keyClicks(appearance->hexField()->lineEdit(), "8");
  ASSERT_TRUE(test::waitUntil([&] { return preferences->accent == "#2C5FA8"; }));
  // While typing, a rebuild does not overwrite the field.
  typeInto(appearance->hexField(), "#12");
  // A change of density has nothing to do with the accent, but it refreshes the page while the
  // field has the focus.
  test::await(preferences->update([](PreferencesController& p) { p.density = QuorvelDensity::compact; }));
  QCoreApplication::processEvents();
  EXPECT_EQ(appearance->hexField()->text(), QString("#12"));
  // A mid-light custom colour warns, and is kept all the same.
  appearance->hexField()->lineEdit()->clearFocus();
  test::await(locator->account().setAccent("#7A7A7A"));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  appearance = view<AccountSettingsTab>().appearance();
  EXPECT_EQ(appearance->contrastNotice(),
            QString("This colour cannot reach 4.5:1 contrast. Choose a darker or lighter colour."));
  EXPECT_EQ(appearance->hexField()->text(), QString("#7A7A7A"));
}

TEST_F(AccountPageTest, TheAppearanceShowsSavingUntilTheLastChangeIsAnswered) {
  // The second change answers well after the first.
  service.onRequest("PATCH", api("/me/preferences"), [](const test::RecordedRequest& request) {
    FixtureReply reply = FixtureReply::json(200, "{}");
    reply.delay = std::chrono::milliseconds(request.body.find("spacious") == std::string::npos ? 20 : 300);
    return reply;
  });
  open(AccountRoute{AccountTab::settings, QStringLiteral("appearance")});
  SettingsAppearanceSection* appearance = view<AccountSettingsTab>().appearance();
  // Both changes are started before either is awaited, so they overlap.
  auto first = appearance->save(locator->account().setDensity(QuorvelDensity::compact));
  auto second = appearance->save(locator->account().setDensity(QuorvelDensity::spacious));
  EXPECT_EQ(appearance->chipText(), QString("Saving"));
  test::await(std::move(first));
  // A plain saving flag, cleared by the first answer, would fail here. The chip has to follow the
  // changes still open.
  EXPECT_EQ(appearance->chipText(), QString("Saving")) << "one change is still on its way";
  test::await(std::move(second));
  EXPECT_EQ(appearance->chipText(), QString("Saved"));
  // Replaces the delayed answers with a refusal. The choice still holds locally, and the chip says
  // so instead of "Saved".
  service.on("PATCH", api("/me/preferences"), FixtureReply::json(503, "{}"));
  test::await(appearance->save(locator->account().setTheme(ThemeMode::dark)));
  EXPECT_EQ(appearance->chipText(), QString("This computer only"));
}

TEST_F(AccountPageTest, TheAppearanceTilesAreOneExclusiveGroupForTheKeyboard) {
  open(AccountRoute{AccountTab::settings, QStringLiteral("appearance")});
  SettingsAppearanceSection* appearance = view<AccountSettingsTab>().appearance();
  const QList<ChoiceButton*> tiles = appearance->textSizeTiles();
  ASSERT_EQ(tiles.size(), 4);
  QStringList names;
  for (ChoiceButton* tile : tiles) names << tile->accessibleName();
  // Each name starts with the group's own label, since "Small" or "Large" by itself would not tell
  // a screen reader user what is being sized.
  EXPECT_EQ(names, (QStringList{"UI text size Small", "UI text size Default", "UI text size Large",
                                "UI text size Larger"}));
  // Nothing has been stored yet, so the default size at index 1 is the checked one and the arrow
  // key starts there.
  EXPECT_TRUE(tiles[1]->accessibleState().checked);
  tiles[1]->setFocus();
  // Right moves the focus from Default to Large, and Space then chooses the tile that has it.
  QTest::keyClick(tiles[1], Qt::Key_Right);
  EXPECT_TRUE(tiles[2]->hasFocus());
  QTest::keyClick(tiles[2], Qt::Key_Space);
  ASSERT_TRUE(test::waitUntil([&] { return preferences->textSize == QuorvelTextSize::large; }));
  QStringList swatchNames;
  for (ChoiceButton* swatch : appearance->swatches()) swatchNames << swatch->accessibleName();
  // Cerulean comes first, which the test of the accent field relies on when it looks at
  // swatches().first().
  EXPECT_EQ(swatchNames, (QStringList{"Cerulean", "Forest", "Sienna", "Violet", "Ocean"}));
}

TEST_F(AccountPageTest, TheTextSizeTilesShareTheRowAndSaveEvenWhenChosenAgain) {
  // A wide page, so that the four tiles have room to stand in one row.
  open(AccountRoute{AccountTab::settings, QStringLiteral("appearance")}, 1600);
  SettingsAppearanceSection* appearance = view<AccountSettingsTab>().appearance();
  const QList<ChoiceButton*> tiles = appearance->textSizeTiles();
  ASSERT_EQ(tiles.size(), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tiles[i]->height(), 52) << i;
    // The row's spare pixel or two of a width that four does not divide.
    EXPECT_LE(std::abs(tiles[i]->width() - tiles[0]->width()), 1) << "equal widths, tile " << i;
    if (i > 0) {
      // QRect::right() is the last pixel inside the tile, hence the extra 1. A tile at 0 that is
      // 243 wide ends at 242; with the next at 252, the gap is 252 - 242 - 1 = 9.
      EXPECT_EQ(tiles[i]->x() - tiles[i - 1]->geometry().right() - 1, 9) << "the gap before " << i;
    }
  }
  // The stored size is the one selected, and choosing it again still saves.
  EXPECT_TRUE(tiles[1]->selected());
  // Counted before the click, so the check below is about this one save and not about the requests
  // that came earlier.
  const size_t patches = patchesTo("/me/preferences").size();
  test::click(tiles[1]);
  ASSERT_TRUE(test::waitUntil([&] { return patchesTo("/me/preferences").size() == patches + 1; }));
  test::click(tiles[3]);
  ASSERT_TRUE(test::waitUntil([&] { return preferences->textSize == QuorvelTextSize::larger; }));
  QCoreApplication::processEvents();
  appearance = view<AccountSettingsTab>().appearance();
  // Exactly one tile is selected after the change: the new one is on and the former one has been
  // switched off.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(appearance->textSizeTiles()[i]->selected(), i == 3) << i;
  // The reading font tiles preview each face; Atkinson keeps Plex Sans behind it.
  const QList<ChoiceButton*> fonts = appearance->readingFontTiles();
  ASSERT_EQ(fonts.size(), 3);
  EXPECT_EQ(fonts[2]->accessibleName(), QString("Reading font Atkinson Hyperlegible"));
  const QuorvelTextStyle title =
      readingFontTileTitle(QuorvelType::of(appearance), QuorvelReadingFont::atkinson);
  // The order matters: Qt takes the first family and turns to the next for what the first cannot
  // supply.
  EXPECT_EQ(title.font().families(), (QStringList{"Atkinson Hyperlegible", "IBM Plex Sans"}));
}

TEST_F(AccountPageTest, TheContrastNoticeShowsTheRatioOrWarnsForACustomAccent) {
  open(AccountRoute{AccountTab::settings, QStringLiteral("appearance")});
  // The ratio is (lighter + 0.05) / (darker + 0.05) over relative luminance. #7A7A7A has a
  // luminance of about 0.195, so even white text on it reaches just 1.05 / 0.245 = 4.3, under the
  // 4.5 that is asked for. Very dark and very light colours pass easily. The preset comes last, so
  // the notice of the case before it must also be taken away again.
  const struct {
    const char* accent;
    bool shown;
    bool readable;
    const char* text;
  } cases[] = {
      {"#111111", true, true, "Button text contrast is 18.7:1."},
      {"#F4F4F4", true, true, "Button text contrast is 14.3:1."},
      {"#7A7A7A", true, false, "This colour cannot reach 4.5:1 contrast. Choose a darker or lighter colour."},
      {"#2F6B4F", false, false, ""},  // a preset: no notice
  };
  for (const auto& each : cases) {
    test::await(locator->account().setAccent(each.accent));
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    SettingsAppearanceSection* appearance = view<AccountSettingsTab>().appearance();
    EXPECT_EQ(appearance->contrastNotice(), QString(each.text)) << each.accent;
    // Without a notice there is no box to ask, so a preset ends its round here.
    if (!each.shown) continue;
    ASSERT_TRUE(appearance->contrastNoticeBox()) << each.accent;
    EXPECT_EQ(appearance->contrastNoticeBox()->readable(), each.readable) << each.accent;
    // Checked for the unreadable colour as well: the warning informs, and the chosen colour is
    // stored unchanged.
    EXPECT_EQ(preferences->accent, QString(each.accent)) << "the notice never stops the save";
  }
}

TEST_F(AccountPageTest, SecurityIsReadOnlyAndKeepsTheOnlyWayIn) {
  // No password and a single connected account make that account the last way in. The total of
  // recovery codes is given as 0, and the page then counts against 10, which is where "7 of 10
  // unused" comes from. Google is set up on the server and Microsoft is not, so the two provider
  // buttons differ.
  service.on("GET", api("/me/security"), FixtureReply::json(200, R"({"has_password": false,
    "identities": [{"provider": "google", "display": "ada@gmail.com", "added_at": "2026-02-01T09:00:00Z"}],
    "providers": [{"key": "google", "configured": true}, {"key": "microsoft", "configured": false}],
    "two_factor": {"enabled": true, "recovery_codes_unused": 7, "recovery_codes_total": 0},
    "other_sessions": 1})"));
  // The second token has neither a prefix nor scopes, so its line must read well without them.
  service.on("GET", api("/me/tokens"), FixtureReply::json(200, R"([
    {"id": "tok-1", "name": "Zotero connector", "prefix": "qv_z8k2", "scopes": ["read"]},
    {"id": "tok-2", "name": "Bare"}])"));
  open(AccountRoute{AccountTab::settings, QStringLiteral("security")});
  // open() does not wait for the security load, and the section has nothing to show until it has
  // answered.
  ASSERT_TRUE(test::waitUntil([&] { return locator->account().securityLoaded(); }));
  QCoreApplication::processEvents();
  EXPECT_TRUE(shows(page.get(), "No password set"));
  EXPECT_TRUE(shows(page.get(), "SINGLE SIGN-ON ONLY"));
  EXPECT_TRUE(shows(page.get(),
                    "This is your only way in — add a password or another account before disconnecting it."));
  EXPECT_TRUE(shows(page.get(), "7 of 10 unused. Each one signs you in once if you lose the app."));
  EXPECT_TRUE(shows(page.get(), "1 browser is signed in to this account."));
  // One account is connected, so there is one such button. It stays visible but disabled, with the
  // reason given in the text checked above.
  DButton* disconnect = buttonLabelled(page.get(), "Disconnect");
  ASSERT_TRUE(disconnect);
  EXPECT_FALSE(disconnect->isEnabled()) << "the last way in cannot be disconnected";
  DButton* connect = buttonLabelled(page.get(), "Connect");
  ASSERT_TRUE(connect);
  EXPECT_FALSE(connect->isEnabled()) << "Microsoft is not set up on this server";

  navigator.replace(AccountRoute{AccountTab::settings, QStringLiteral("access")});
  QCoreApplication::processEvents();
  QStringList chips;
  // The chips are a type of their own and are read directly, as shows() looks at TextLabel texts.
  for (SettingsStateChip* chip : page->findChildren<SettingsStateChip*>()) chips << chip->text();
  EXPECT_TRUE(chips.contains(QString::fromUtf8("qv_z8k2…"))) << "only the prefix is shown";
  EXPECT_TRUE(shows(page.get(), "never used · no expiry"));
  // This is the token with the "read" scope; the line above is the bare one, which starts with its
  // last use.
  EXPECT_TRUE(shows(page.get(), "read · never used · no expiry"));
}

TEST_F(AccountPageTest, ThisComputerSpeaksThisSystemsWordsAndStoresFolderAndProjectTogether) {
  // The picker offers cached projects, so both must exist before the page asks for one.
  cacheProject("p1", "Thesis");
  cacheProject("p2", "Seminar");
  // The token carries no kind, so its tile can go by the name alone, and "IPAD" in capitals must
  // still give a tablet. The device states its kind. Neither has a sync time.
  service.on("GET", api("/me/tokens"), FixtureReply::json(200, R"([{"id": "tok-9", "name": "Ada's IPAD"}])"));
  service.on("GET", api("/annotations/devices"),
             FixtureReply::json(200, R"([{"id": "d1", "name": "Phone", "kind": "smartphone"}])"));
  open(AccountRoute{AccountTab::computer, {}});
  auto& computer = view<ComputerSettings>();
  // The wording depends on the system the test runs on, so the expected texts are chosen at
  // compile time.
  const ComputerWords words = computerWords();
#ifdef Q_OS_WIN
  EXPECT_EQ(words.startAtLogin, QString("Start with Windows"));
#else
  EXPECT_EQ(words.startAtLogin, QString("Start when you log in"));
  EXPECT_EQ(words.notifications, QString("System notifications"));
  EXPECT_EQ(deviceKeyLine(std::nullopt, std::nullopt), QString("Stored in the system keyring"));
#endif
  EXPECT_TRUE(shows(&computer, "Off — pick a folder to import PDFs into a project automatically."));
  QStringList icons;
  for (AccountIconTile* tile : computer.findChildren<AccountIconTile*>(QStringLiteral("deviceIcon")))
    icons << QString::fromLatin1(tile->icon().name);
  // The order counts too: the connected token is listed before the annotation device.
  EXPECT_EQ(icons, (QStringList{"tablet", "smartphone"}));
  EXPECT_TRUE(shows(&computer, "NEVER SYNCED"));

  // Closed dialogs can still be children of the window, so the search skips them. Otherwise the
  // second round might find the picker cancelled in the first.
  auto openPicker = [&]() -> ModalRoute* {
    for (ModalRoute* route : page->window()->findChildren<ModalRoute*>())
      if (!route->isClosed()) return route;
    return nullptr;
  };
  // A folder chosen and then no project: nothing is stored.
  platform.pickAnswers = {{"/papers/in"}};
  // The call is started but not awaited: it cannot finish before the picker is answered, and that
  // happens below in this same test.
  auto cancelled = computer.changeWatchFolder();
  ModalRoute* picker = nullptr;
  ASSERT_TRUE(test::waitUntil([&] { return (picker = openPicker()) != nullptr; }));
  EXPECT_TRUE(shows(picker, "Import into which project?"));
  test::click(buttonLabelled(picker, "Cancel"));
  test::await(std::move(cancelled));
  // The folder had already been chosen at this point, so this shows that it is not stored ahead of
  // the project.
  EXPECT_FALSE(preferences->watchPath);

  // Both chosen: stored together, and shown with the project's name.
  platform.pickAnswers = {{"/papers/in"}};
  // The chooser's answer is set again for this second run, which then stops at the project picker
  // as before.
  auto chosen = computer.changeWatchFolder();
  ASSERT_TRUE(test::waitUntil([&] { return (picker = openPicker()) != nullptr; }));
  NavRow* seminar = nullptr;
  for (NavRow* row : picker->findChildren<NavRow*>())
    if (row->accessibleFallbackName() == "Seminar") seminar = row;
  ASSERT_TRUE(seminar);
  test::click(seminar);
  test::await(std::move(chosen));
  EXPECT_EQ(preferences->watchPath, QString("/papers/in"));
  // The project's id is stored, while the page shows its name: "p2" here and "Seminar" in the line
  // below.
  EXPECT_EQ(preferences->watchProject, QString("p2"));
  EXPECT_TRUE(preferences->watchFolder);
  QCoreApplication::processEvents();
  EXPECT_TRUE(shows(&computer, QString::fromUtf8("/papers/in → Seminar · Inbox")));
  // Nothing follows the colon because no folder was stored when the chooser was last opened.
  EXPECT_EQ(platform.calls.filter("chooseFolder").last(), QString("chooseFolder:"))
      << platform.calls.join(",").toStdString();
  // An empty answer this time. The check is about the folder the chooser was opened with, not
  // about the result.
  platform.pickAnswers = {{}};
  test::await(computer.changeWatchFolder());
  EXPECT_EQ(platform.calls.filter("chooseFolder").last(), QString("chooseFolder:/papers/in"))
      << "the chooser opens in the watched folder";
}

TEST_F(AccountPageTest, ThePlanPanelsFillAGridByTheirWidth) {
  // 577 and 576 stand on either side of a step: one pixel less takes the second column away.
  // However narrow the panel, one column remains, and however wide, there are no more than three.
  const struct {
    int width;
    int columns;
  } cases[] = {{874, 3}, {577, 2}, {576, 1}, {100, 1}, {2000, 3}};
  for (const auto& each : cases) EXPECT_EQ(creditPanelColumns(each.width), each.columns) << each.width;

  open(AccountRoute{AccountTab::credits, {}}, 1600);
  auto& credits = view<AccountCreditsTab>();
  ASSERT_TRUE(credits.panelGrid());
  QCoreApplication::processEvents();
  // Direct children only, so that cards nested inside a panel are not counted as panels.
  const QList<DSectionCard*> panels =
      credits.panelGrid()->findChildren<DSectionCard*>(Qt::FindDirectChildrenOnly);
  ASSERT_EQ(panels.size(), 3);
  // The width left for the panels depends on the layout around them, so the shared row is checked
  // only when it has room for three.
  if (creditPanelColumns(credits.panel()->width()) == 3) {
    EXPECT_EQ(panels[0]->y(), panels[2]->y());
  }
  // The "pool" key counts only when the second argument is true. Otherwise the overview opens, as
  // it does when the route has no key.
  EXPECT_EQ(creditsSectionFromKey(QStringLiteral("pool"), false), CreditsSection::overview);
  EXPECT_EQ(creditsSectionFromKey(QStringLiteral("pool"), true), CreditsSection::pool);
  EXPECT_EQ(creditsSectionFromKey(std::nullopt, true), CreditsSection::overview);
}

TEST_F(AccountPageTest, TheActivitySectionPagesTheLedgerWithItsFooter) {
  Json entries = Json::array();
  // Ten entries together with has_more: the section lists the ten and offers the rest of the cycle
  // through its footer button.
  for (int i = 0; i < 10; ++i) entries.push_back({{"task", "Summary " + std::to_string(i)}, {"amount", -2}});
  service.on("GET", api("/billing/credits/ledger"),
             FixtureReply::json(200, Json{{"entries", entries}, {"has_more", true}}.dump()));
  open(AccountRoute{AccountTab::credits, QStringLiteral("activity")});
  auto* activity = page->findChild<CreditsActivitySection*>();
  ASSERT_TRUE(activity);
  ASSERT_TRUE(test::waitUntil([&] { return activity->model()->rowCount() == 10; }));
  EXPECT_EQ(activity->footerButton()->label(), QString("Show the full cycle"));
  service.on("GET", api("/billing/credits/usage.csv"), FixtureReply::text(200, "a,b\n", "text/csv"));
  // The answer to the save dialog, set before the click because the export asks for it.
  platform.savePath = QStringLiteral("/tmp/usage.csv");
  test::click(activity->exportButton());
  ASSERT_TRUE(test::waitUntil([&] { return !locator->toasts().toasts().isEmpty(); }));
  // The toast gives the file's name without its folder.
  EXPECT_EQ(locator->toasts().toasts().first().message, QString("Saved usage.csv")) << "the file saved";
  // Leaving the section drops its controller; coming back starts at recent.
  navigator.replace(AccountRoute{AccountTab::credits, QStringLiteral("costs")});
  QCoreApplication::processEvents();
  EXPECT_EQ(page->findChild<CreditsActivitySection*>(), nullptr);
}

// The balance's headline needs the price list, which answers after the
// summary; it shows on the first visit and again after moving between tabs.
TEST_F(AccountPageTest, ThePaperHeadlineShowsOnceThePricesArriveAndAfterATabSwitch) {
  service.on("GET", api("/billing/credit-catalogue"),
             FixtureReply::json(200, R"({"actions": {"paper.extract_text": 1, "paper.references": 1,
               "paper.summarize": 4, "paper.index": 1}})"));
  open(AccountRoute{AccountTab::credits, std::nullopt});
  // One paper costs 1 + 1 + 4 + 1 = 7 credits. The balance of 1200 divided by 7 is 171.4, shown
  // rounded down.
  const QString headline = QStringLiteral("About 171 full papers");
  // open() does not wait for the prices, so the headline may come later. Events are processed on
  // each try, so that the page can take up the answer.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return shows(page.get(), headline);
  }));
  // Leaving the credits tab deletes its view, and coming back builds a new one. That view has to
  // take the balance and the prices from what is already loaded and cannot count on another answer
  // to fill it in.
  for (const AccountTab tab : {AccountTab::profile, AccountTab::settings, AccountTab::credits}) {
    navigator.replace(AccountRoute{tab, std::nullopt});
    QCoreApplication::processEvents();
  }
  EXPECT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return shows(page.get(), headline);
  }));
}

// The ledger's times read the application's clock, not the machine's: the
// fake clock's day is far from today's, so a wall-clock read shows other texts.
TEST_F(AccountPageTest, LedgerTimesFollowTheAppClockAndMoveOnAtMidnight) {
  // The rows are grouped by local calendar day, so the cases are laid out in local time and turned
  // into UTC just for the service's answer.
  const QDateTime now = clock.now().toLocalTime();
  const QDate today = now.date();
  auto at = [](QDate day, QTime time) { return QDateTime(day, time).toUTC(); };
  // A null text means that the row shows a date, which dayText works out. What counts is the
  // calendar day and not the hours passed: 23:59 of the day before is already "Y’DAY", even if the
  // clock stands shortly after midnight. Once midnight passes, today's row takes that text and
  // yesterday's becomes a date.
  const struct {
    const char* name;
    QDateTime when;
    const char* before;  // on the clock's day
    const char* after;   // once the clock passed the next midnight
  } cases[] = {
      {"earlier today", at(today, QTime(0, 5)), "00:05", "Y\u2019DAY"},
      {"yesterday", at(today.addDays(-1), QTime(23, 59)), "Y\u2019DAY", nullptr},
      {"two days back", at(today.addDays(-2), QTime(12, 0)), nullptr, nullptr},
      {"last year", at(today.addYears(-1), QTime(12, 0)), nullptr, nullptr},
  };
  Json entries = Json::array();
  for (const auto& each : cases)
    entries.push_back(
        {{"task", each.name}, {"amount", -1}, {"when", each.when.toString(Qt::ISODateWithMs).toStdString()}});
  service.on("GET", api("/billing/credits/ledger"),
             FixtureReply::json(200, Json{{"entries", entries}, {"has_more", false}}.dump()));
  open(AccountRoute{AccountTab::credits, QStringLiteral("activity")});
  auto* activity = page->findChild<CreditsActivitySection*>();
  ASSERT_TRUE(activity);
  // Row and case share an index, so all rows must be there before the loops compare them.
  ASSERT_TRUE(test::waitUntil([&] { return activity->model()->rowCount() == int(std::size(cases)); }));
  auto shown = [&](int row) { return activity->model()->index(row).data(LedgerModel::WhenRole).toString(); };
  // What a day's row reads as on `day`, when the case gives no fixed text.
  auto dayText = [](const QDateTime& when, QDate on) {
    // The year is added only when it differs from the year of the day the list is read on. A row
    // of 30 December reads "30 DEC" on the 31st and gets its year on 1 January, so the expected
    // text is worked out again for each reading day.
    const QDate day = when.toLocalTime().date();
    QString text = QString::number(day.day()) + u' ' +
                   QLocale(QLocale::English).monthName(day.month(), QLocale::ShortFormat).toUpper();
    if (day.year() != on.year()) text += u' ' + QString::number(day.year());
    return text;
  };
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const auto& each = cases[i];
    EXPECT_EQ(shown(i), each.before ? QString::fromUtf8(each.before) : dayText(each.when, today))
        << each.name;
  }

  int repaints = 0;
  QObject::connect(activity->model(), &QAbstractItemModel::dataChanged, [&] { ++repaints; });
  // Moves the fake clock to one minute past the next midnight. `today` was taken before this and
  // keeps meaning the old day.
  clock.advance(std::chrono::milliseconds(now.msecsTo(QDateTime(today.addDays(1), QTime(0, 1)))));
  // At least one notice is asked for, not exactly one, since the model may report its rows in
  // several steps.
  EXPECT_GE(repaints, 1) << "the list is told its times moved on";
  const QDate tomorrow = today.addDays(1);
  for (int i = 0; i < int(std::size(cases)); ++i) {
    const auto& each = cases[i];
    EXPECT_EQ(shown(i), each.after ? QString::fromUtf8(each.after) : dayText(each.when, tomorrow))
        << each.name << " after midnight";
  }
}

TEST_F(AccountPageTest, TheNativeFrameSwitchesBetweenThisComputerAndTheOfflinePage) {
  navigator.reset(ProjectsRoute{});
  navigator.go(OfflineRoute{std::nullopt, true});
  // The second argument is the section being left and the third the one to open. Here both are the
  // offline page, so the route must stay exactly as it was, with its flag.
  openNativeAccountSection(*locator, NativeAccountSection::offline, NativeAccountSection::offline);
  EXPECT_EQ(navigator.current(), DesktopRoute(OfflineRoute{std::nullopt, true}))
      << "its own page again does nothing";
  openNativeAccountSection(*locator, NativeAccountSection::offline, NativeAccountSection::computer);
  EXPECT_EQ(navigator.current(), DesktopRoute(AccountRoute{AccountTab::computer, std::nullopt}));
  openNativeAccountSection(*locator, NativeAccountSection::computer, NativeAccountSection::offline);
  EXPECT_TRUE(holds<OfflineRoute>(navigator.current()));
  // The flag marks that the offline page was opened from the account area, and switching from this
  // computer's page must set it.
  EXPECT_TRUE(std::get<OfflineRoute>(navigator.current()).fromAccount);

  // The aside stays put while the cards scroll, 24 from the content's edge.
  for (const int width : {1120, 1600, 900}) {
    open(AccountRoute{AccountTab::computer, {}}, width);
    NativeAccountChrome* frame = view<ComputerSettings>().frame();
    // The content is centred and never wider than kMaxContent. On a wider frame half of the spare
    // width lies to its left; on a narrower one that share is 0 and just the inset remains.
    const int content = std::min(frame->width(), NativeAccountChrome::kMaxContent);
    const int left = (frame->width() - content) / 2 + NativeAccountChrome::kInsetH;
    EXPECT_EQ(frame->aside()->x(), left) << width;
    const QPoint before = frame->aside()->mapTo(frame, QPoint());
    // The scroll bar limits the value to its own range. The aside's position is measured against
    // the frame, so it would move if the aside scrolled along with the cards.
    frame->scroll()->verticalScrollBar()->setValue(200);
    EXPECT_EQ(frame->aside()->mapTo(frame, QPoint()), before) << width;
    QAccessibleInterface* row = test::findAccessible(frame, QAccessible::Button, "Offline and sync");
    EXPECT_TRUE(row) << "the aside's rows are buttons with their names";
  }
}

}  // namespace
}  // namespace quorvel
namespace quorvel {
namespace {

// A short row title ("Sync now" beside its key caption) has the whole line
// to itself: no title of this computer's rows breaks onto a second line.
TEST_F(AccountPageTest, ThisComputersRowTitlesKeepToOneLine) {
  for (const int width : {1120, 1440, 1920}) {
    SCOPED_TRACE(width);
    open(AccountRoute{AccountTab::computer, {}}, width);
    auto& computer = view<ComputerSettings>();
    int checked = 0;
    for (SettingsRow* row : computer.findChildren<SettingsRow*>()) {
      for (TextLabel* label : row->findChildren<TextLabel*>()) {
        // A row holds other labels too, such as captions, so only the visible label that carries
        // the row's title is measured.
        if (label->text() != row->title() || !label->isVisibleTo(&computer)) continue;
        ++checked;
        // A label with less width than it asks for would have to wrap or cut its text, and one
        // taller than its hint has wrapped already. Both are checked, since either alone could
        // miss a case.
        EXPECT_GE(label->width(), label->sizeHint().width()) << row->title().toStdString();
        EXPECT_LE(label->height(), label->sizeHint().height()) << row->title().toStdString();
      }
    }
    // Without this, a width at which no title label was found would pass with nothing measured.
    EXPECT_GT(checked, 0);
  }
}

}  // namespace
}  // namespace quorvel
