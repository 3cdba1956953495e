/*
 * Runs the services against a real navigator, toast controller and app core, with a fake platform
 * that records what reaches it and a clock that the tests move by hand. The fixture wires these
 * together as the app would, and a test then calls the services or changes the core and looks at
 * the toasts, the navigator or the fake. Only the sign-out test signs in first; the others work
 * signed out.
 */
#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_project_record.h"
#include "features/mobile/mobile_route_test_printer.h"
#include "features/mobile/mobile_services.h"
#include "models/feedback_draft.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"

namespace quorvel {
namespace {

using test::FixtureReply;
using namespace std::chrono_literals;

// ServiceTest has to be the first base: AppStack is built from its service, client and clock, and
// bases are constructed in the order listed.
class MobileServicesTest : public test::ServiceTest, public test::AppStack {
 protected:
  MobileServicesTest() : AppStack(service, client, clock) {
    // Canned answers for the user's profile and for deleting the token, so that signing in and out
    // can run without a server.
    service.on("GET", api("/users/me"),
               FixtureReply::json(200, R"({"id":"u1","name":"Ada","email":"a@b.c"})"));
    service.on("DELETE", api("/me/tokens/current"), FixtureReply::json(204, ""));
    captures = std::make_unique<CaptureController>(*app, share);
    services = std::make_unique<MobileServices>(quorvelApi, *captures, *app, navigator, toasts, platform);
  }
  // The services hold a reference to the captures and go first. The toasts are disposed once
  // nothing is left that could show another.
  ~MobileServicesTest() override {
    services.reset();
    captures.reset();
    toasts.dispose();
  }

  void signIn() {
    storeSignIn();
    // The stored sign-in has to be in place before this, since initialize() is what picks it up.
    test::await(app->initialize());
    // A failed ASSERT leaves only this helper, and the calling test goes on.
    ASSERT_TRUE(app->signedIn());
  }
  // Message texts in the order of the toasts; titles are left out, so a notice appears by its text
  // alone.
  QStringList shown() const {
    QStringList texts;
    for (const ToastMessage& toast : toasts.toasts()) texts << toast.message;
    return texts;
  }

  QuorvelApi quorvelApi{client};
  // The navigator, toasts and platform are declared before the services that refer to them, so
  // they are built earlier and destroyed later.
  MobileNavigator navigator;
  ToastController toasts{clock, MobileServices::toastDefaultDuration};
  test::FakeMobilePlatform platform;
  std::unique_ptr<CaptureController> captures;
  std::unique_ptr<MobileServices> services;
};

TEST_F(MobileServicesTest, MessagesLastThreeSecondsErrorsSixAndNoticesThreePointSix) {
  AppHost::MessageOptions error;
  error.error = true;
  services->showMessage(QStringLiteral("Saved"));
  services->showMessage(QStringLiteral("Failed"), error);
  services->notify(QStringLiteral("Offline"), QStringLiteral("Changes wait here."), false);
  ASSERT_EQ(toasts.toasts().size(), 3);
  EXPECT_FALSE(toasts.toasts()[0].danger);
  EXPECT_TRUE(toasts.toasts()[1].danger);
  EXPECT_EQ(toasts.toasts()[2].title, QStringLiteral("Offline"));
  EXPECT_FALSE(toasts.toasts()[2].danger);

  // The timers decide, not the durations written down.
  clock.advance(2999ms);
  EXPECT_EQ(shown().size(), 3);
  clock.advance(1ms);
  EXPECT_EQ(shown(), (QStringList{QStringLiteral("Failed"), QStringLiteral("Changes wait here.")}));
  clock.advance(600ms);
  EXPECT_EQ(shown(), QStringList{QStringLiteral("Failed")});
  clock.advance(2399ms);
  EXPECT_EQ(shown(), QStringList{QStringLiteral("Failed")});
  clock.advance(1ms);
  EXPECT_TRUE(shown().isEmpty());

  services->notify(QStringLiteral("Sync"), QStringLiteral("Not sent."), true);
  EXPECT_TRUE(toasts.toasts()[0].danger);
  // The error flag colours a notice but does not lengthen it to the six seconds of an error
  // message.
  EXPECT_EQ(toasts.toasts()[0].duration, MobileServices::noticeDuration);
}

TEST_F(MobileServicesTest, ANoticeIsShownOnceAndEmptiedBeforeItShows) {
  app->notice().set(QStringLiteral("Held changes were sent."));
  EXPECT_EQ(shown(), QStringList{QStringLiteral("Held changes were sent.")});
  // The toast is already up and the notice already empty here, without any waiting: both happen
  // while set() runs.
  EXPECT_FALSE(app->notice().value());
  EXPECT_FALSE(toasts.toasts()[0].danger);
  EXPECT_EQ(toasts.toasts()[0].duration, MobileServices::messageDuration);
  // The same text again is a new notice.
  app->notice().set(QStringLiteral("Held changes were sent."));
  EXPECT_EQ(shown().size(), 2);
}

TEST_F(MobileServicesTest, SharingCopiesAndSaysSoOnlyWhenTheClipboardTookIt) {
  services->shareText(QStringLiteral("10.1000/xyz"));
  EXPECT_EQ(platform.clipboard, QStringLiteral("10.1000/xyz"));
  EXPECT_EQ(shown(), QStringList{MobileServices::copiedMessage});

  platform.clipboardRefuses = true;
  services->shareText(QStringLiteral("other"));
  // The refused text has not replaced the earlier one, and the second toast must report the
  // failure, not "Copied".
  EXPECT_EQ(platform.clipboard, QStringLiteral("10.1000/xyz"));
  ASSERT_EQ(toasts.toasts().size(), 2);
  EXPECT_TRUE(toasts.toasts()[1].danger);
  EXPECT_NE(toasts.toasts()[1].message, MobileServices::copiedMessage);
  EXPECT_THROW(services->copyText(QStringLiteral("x")), std::runtime_error);
}

TEST_F(MobileServicesTest, LinksOpenThroughTheNavigatorOrSayWhereTheyOpen) {
  services->open(PaperTarget{QStringLiteral("p2"), 4, std::nullopt, std::nullopt, std::nullopt});
  // Opening a paper also switches to the project named in the link.
  EXPECT_EQ(navigator.projectId(), QStringLiteral("p2"));
  EXPECT_EQ(navigator.current(), mobile::MobileRoute(mobile::PaperRoute{
                                     4, mobile::PaperTab::summary, mobile::MobileTab::library, {}}));
  EXPECT_TRUE(shown().isEmpty());

  // A phone has no writing screen.
  services->open(ProjectTarget{QStringLiteral("p3"), ProjectArea::writing, QStringLiteral("w1"), {}});
  EXPECT_EQ(shown(),
            QStringList{QStringLiteral("That part of Quorvel opens on the web or the desktop app.")});
  // The refused link named p3, so finding p2 shows that a link is turned down before it changes
  // the project.
  EXPECT_EQ(navigator.projectId(), QStringLiteral("p2"));
}

TEST_F(MobileServicesTest, OnlyWebAddressesReachTheBrowser) {
  EXPECT_TRUE(services->openWeb(QUrl(QStringLiteral("https://quorvel.example/profile"))));
  // The scheme is accepted in capitals, because QUrl turns it into lower case.
  EXPECT_TRUE(services->openWeb(QUrl(QStringLiteral("HTTP://127.0.0.1:4000/signup"))));
  for (const char* refused :
       {"file:///etc/passwd", "javascript:alert(1)", "quorvel://open", "https://", "mailto:a@b.c"})
    EXPECT_FALSE(services->openWeb(QUrl(QString::fromLatin1(refused)))) << refused;
  // Only the two accepted addresses were passed on; the refused ones stopped before the platform.
  EXPECT_EQ(platform.opened.size(), 2);

  platform.browserOpens = false;
  // The address is fine here, so the false comes from the platform and is handed on to the caller.
  EXPECT_FALSE(services->openWeb(QUrl(QStringLiteral("https://quorvel.example/"))));
}

TEST_F(MobileServicesTest, ASaveOffersItsExtensionsAndASafeName) {
  platform.saveAnswer = QStringLiteral("/home/ada/Documents/refs.bib");
  EXPECT_EQ(test::await(services->saveFile(QStringLiteral("refs.bib"), QByteArray("@article{}"),
                                           {QStringLiteral("bib")})),
            QStringLiteral("/home/ada/Documents/refs.bib"));
  ASSERT_EQ(platform.saves.size(), 1);
  EXPECT_EQ(platform.saves[0].extensions, QStringList{QStringLiteral("bib")});
  EXPECT_EQ(platform.saves[0].bytes, QByteArray("@article{}"));

  // Names from the service never lead the dialog elsewhere.
  const QList<std::pair<QString, QString>> names{
      {QStringLiteral("../../.ssh/authorized_keys"), QStringLiteral("authorized_keys")},
      {QStringLiteral("C:\\Windows\\notes.md"), QStringLiteral("notes.md")},
      {QStringLiteral(""), QStringLiteral("download")},
      {QStringLiteral(".."), QStringLiteral("download")},
  };
  // Without an answer the fake behaves like a cancelled dialog, which saveFile passes on as no
  // path.
  platform.saveAnswer.reset();
  for (const auto& [given, offered] : names) {
    EXPECT_EQ(test::await(services->saveFile(given, QByteArray("x"), {})), std::nullopt);
    // Only the part after the last separator is offered, whether slash or backslash. An empty name
    // and ".." leave nothing usable, so the fallback "download" takes their place.
    EXPECT_EQ(platform.saves.last().suggestedName, offered) << given.toStdString();
  }
  // A cancel shows nothing.
  EXPECT_TRUE(shown().isEmpty());
}

TEST_F(MobileServicesTest, SignOutClearsTheDraftResetsTheNavigatorAndForgetsTheProject) {
  // Connected before the project is selected, so that the selection is recorded in the store.
  persistMobileProject(navigator, *store);
  signIn();
  navigator.selectProject(QStringLiteral("p7"));
  navigator.push(mobile::PaperRoute{5, mobile::PaperTab::summary, mobile::MobileTab::library, {}});
  navigator.showPanel(mobile::MobilePanel::folders);
  services->feedback().setMessage(QStringLiteral("The reader froze."));
  // Shows that the record was really written; without this the empty value at the end would prove
  // nothing.
  EXPECT_EQ(test::await(readMobileProject(*store)), QStringLiteral("p7"));

  // A change of the core while still signed in leaves everything.
  app->notice().set(QStringLiteral("Welcome back."));
  // Makes the services look at the core again while the user is still signed in, which must not
  // count as a sign-out.
  emit app->changed();
  EXPECT_EQ(navigator.projectId(), QStringLiteral("p7"));
  EXPECT_EQ(services->feedback().message(), QStringLiteral("The reader froze."));

  test::await(app->signOut());
  ASSERT_FALSE(app->signedIn());
  EXPECT_EQ(services->feedback().message(), QString());
  EXPECT_EQ(navigator.projectId(), std::nullopt);
  EXPECT_EQ(navigator.stacks(), mobile::rootStacks());
  EXPECT_FALSE(navigator.panel());
  // Resetting the navigator drops the project, and the stored record has to follow, or the next
  // start would find p7 again.
  EXPECT_EQ(test::await(store->value(QStringLiteral("mobile_project"))), std::nullopt);
}

TEST_F(MobileServicesTest, TheServicesAreFoundFromAnyObjectBelowTheirRoot) {
  // Declared before its children, so they are destroyed first and leave their parent before it
  // would delete them.
  QObject root;
  QObject child(&root);
  QObject grandChild(&child);
  QObject stranger;
  // Nothing has been provided yet, so the walk up the parents ends without a result.
  EXPECT_EQ(MobileServices::of(&grandChild), nullptr);
  services->provideTo(&root);
  EXPECT_EQ(MobileServices::of(&grandChild), services.get());
  EXPECT_EQ(MobileServices::of(&root), services.get());
  EXPECT_EQ(MobileServices::of(&stranger), nullptr);
}

}  // namespace
}  // namespace quorvel
