// Shows the phone and tablet pages over the demo world, served in this
// process, for looking at them and trying them by mouse, touch or pen:
//   build/dev/app/quorvel_mobile_pages_demo [--form phone|tablet]
//       [--screen account|activity|credits|people|progress|ask] [--section overview|costs|pool|activity]
//       [--dark]
//       [--width W]
//       [--height H] [--grab out.png]
// The pages run over the form's real services: toasts show over the page,
// web addresses open in the computer's browser, and a tapped notification
// moves the navigator (its route is printed, as no shell is around it yet).

#include <QApplication>
#include <QClipboard>
#include <QCommandLineParser>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "demo_harness.h"
#include "design/quorvel_theme.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/notifications/notifications_controller.h"
#include "features/projects/project_controllers.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "ui/ask/ask_screen.h"
#include "ui/credits/credits_screen.h"
#include "ui/kit/sheets.h"
#include "ui/people/people_screen.h"
#include "ui/phone/account_screen.h"
#include "ui/phone/activity_screen.h"
#include "ui/platform/linux_mobile_platform.h"
#include "ui/progress/progress_screen.h"

namespace {

using namespace quorvel;

// What the computer lends the pages: its browser, clipboard and save dialog.
class PagesDemoFacilities final : public MobileHostFacilities {
 public:
  // The window is borrowed, not owned: it is the parent of the save dialog. In main it is declared
  // before the platform that owns this object, so it is still there when the platform is
  // destroyed.
  explicit PagesDemoFacilities(QWidget* window) : _window(window) {}
  bool openBrowser(const QUrl& address) override { return QDesktopServices::openUrl(address); }
  void copyText(const QString& text) override { QGuiApplication::clipboard()->setText(text); }
  // A finished save gives the chosen path, a cancelled dialog gives nullopt, and a file that can't
  // be written throws. Callers can therefore tell the user's own choice from a failure.
  QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QStringList extensions,
                                               QString suggestedName) override {
    QStringList patterns;
    // Extensions come without their dot, since "*." is put before each: "pdf" and "png" give the
    // dialog filter "*.pdf *.png". An empty list gives an empty filter.
    for (const QString& extension : extensions) patterns << QStringLiteral("*.") + extension;
    const QString path = QFileDialog::getSaveFileName(_window, QString(), suggestedName, patterns.join(u' '));
    if (path.isEmpty()) co_return std::nullopt;
    QFile file(path);
    // QFile::write returns -1 or the number of bytes taken, so comparing it with the full size
    // treats a short write like a failed open. The exception reaches whoever awaits the task.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      throw std::runtime_error("The file could not be written.");
    co_return path;
  }
  // Answers at once with nullopt, the value saveFile also gives when the user picks nothing.
  QCoro::Task<std::optional<QString>> pickImage() override { co_return std::nullopt; }
  QCoro::Task<QString> applicationVersion() override { co_return QStringLiteral("demo"); }

 private:
  QWidget* _window;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions shown(390, 844);
  const QCommandLineOption form(QStringLiteral("form"), QStringLiteral("phone or tablet"),
                                QStringLiteral("form"), QStringLiteral("phone"));
  const QCommandLineOption screenOption(QStringLiteral("screen"),
                                        QStringLiteral("account, activity, credits, people, progress or ask"),
                                        QStringLiteral("screen"), QStringLiteral("account"));
  const QCommandLineOption sectionOption(
      QStringLiteral("section"), QStringLiteral("the credits section: overview, costs, pool or activity"),
      QStringLiteral("section"), QStringLiteral("overview"));
  // Options must be registered before process() runs, because it ends the program itself on --help
  // and on options it doesn't know.
  parser.addOptions(shown.all() + QList<QCommandLineOption>{form, screenOption, sectionOption});
  parser.addHelpOption();
  parser.process(app);
  demo::applyLook(parser, shown, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));
  const bool tablet = parser.value(form) == u"tablet";
  // Bad values end the run with code 2 here, before the demo service or any window exists.
  if (!tablet && parser.value(form) != u"phone") {
    std::fprintf(stderr, "--form takes phone or tablet\n");
    return 2;
  }
  const QString which = parser.value(screenOption);
  // The choice of page below relies on this list: its last else has no test of its own and stands
  // for "activity", the one name left. A name added here needs its own branch there.
  const QStringList screens = {QStringLiteral("account"),  QStringLiteral("activity"),
                               QStringLiteral("credits"),  QStringLiteral("people"),
                               QStringLiteral("progress"), QStringLiteral("ask")};
  if (!screens.contains(which)) {
    std::fprintf(stderr, "--screen takes account, activity, credits, people, progress or ask\n");
    return 2;
  }
  applyApplicationTheme(
      buildQuorvelTheme(parser.isSet(shown.dark) ? QuorvelTokens::dark() : QuorvelTokens::light(), true));

  // The locals from here on are destroyed in reverse order, so the world and the signed-in app
  // outlast the services and controllers built on them. Keep new objects below what they refer to.
  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  demo::SignedInDemo signedIn(world);
  AppController& core = signedIn.app();

  QWidget window;
  window.setWindowTitle(tablet ? QStringLiteral("Tablet pages") : QStringLiteral("Phone pages"));
  const int defaultWidth = tablet ? 1024 : 390;
  const int defaultHeight = tablet ? 1366 : 844;
  // Giving either --width or --height makes both sides come from the parser. With neither, the
  // form decides: 390 by 844 for a phone, 1024 by 1366 for a tablet.
  const bool sized = parser.isSet(shown.width) || parser.isSet(shown.height);
  window.resize(sized ? parser.value(shown.width).toInt() : defaultWidth,
                sized ? parser.value(shown.height).toInt() : defaultHeight);

  MobileNavigator navigator(QStringLiteral("demo-thesis"));
  navigator.adaptTo(tablet ? mobile::FormFactor::tablet : mobile::FormFactor::phone);
  ToastController toasts(Clock::system(), MobileServices::toastDefaultDuration);
  LinuxMobilePlatform platform(std::make_unique<PagesDemoFacilities>(&window), &window, core.share(), {});
  CaptureController captures(core, core.share());
  MobileServices services(signedIn.api(), captures, core, navigator, toasts, platform);
  services.provideTo(&window);
  // The window is the connection's context and the navigator its sender, so the connection ends
  // with whichever goes first. That keeps the captured reference valid whenever the lambda runs.
  QObject::connect(&navigator, &ChangeNotifier::changed, &window, [&navigator] {
    std::fprintf(stderr, "route: %s\n", qPrintable(navigator.current().text()));
  });

  // Both pointers live outside the branches that fill them because the page keeps working with
  // these objects during app.exec(). Each stays null for the pages that don't need it, hence the
  // checks at the end.
  std::unique_ptr<NotificationsController> notifications;
  // The thesis project, open as the shell opens it, for the project's pages.
  std::unique_ptr<ProjectSession> session;
  if (which == u"people" || which == u"progress" || which == u"ask") {
    session =
        std::make_unique<ProjectSession>(signedIn.api(), core, std::nullopt, QStringLiteral("demo-thesis"));
    // The session gets its inputs before it is opened, and both come before a page takes
    // controllers from it.
    session->setControllerInputs(core, services);
    session->open();
  }
  QWidget* page = nullptr;
  if (which == u"ask") {
    page = new AskScreen(ProjectControllers(*session).ask(), core, services, std::nullopt);
  } else if (which == u"people") {
    page = new PeopleScreen(*session, ProjectControllers(*session).people(), services, Clock::system());
  } else if (which == u"progress") {
    page = new ProgressScreen(ProjectControllers(*session).progress(), services);
  } else if (which == u"account") {
    page = new AccountScreen(services);
  } else if (which == u"credits") {
    auto* credits = new CreditsScreen(services, Clock::system());
    const QString section = parser.value(sectionOption);
    // The section is captured by value because this block ends long before the timer fires. The
    // page is the timer's context, so nothing runs if it is gone by then. "overview" and unknown
    // names match no test and leave the page as it opened.
    QTimer::singleShot(600, credits, [credits, section] {
      if (section == u"costs") credits->select(CreditsScreen::Section::costs);
      if (section == u"pool") credits->select(CreditsScreen::Section::pool);
      if (section == u"activity") credits->select(CreditsScreen::Section::activity);
    });
    page = credits;
  } else {
    notifications = services.controllers().notifications();
    // Runs an event loop until the first load has ended, so the list is built over a controller
    // that has already started.
    QCoro::waitFor(notifications->start());
    page = new ActivityScreen(services, *notifications, Clock::system());
  }
  auto* overlay = new TToastOverlay(toasts, page, 8);
  overlay->setTablet(tablet);
  auto* layout = new QVBoxLayout(&window);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(overlay);
  window.show();

  if (parser.isSet(shown.grab)) {
    // Fires at 1200 ms, after the 600 ms section change above, so the picture shows the chosen
    // section. Capturing by reference works because the timer runs inside app.exec(), while main's
    // locals are alive.
    QTimer::singleShot(1200, [&] {
      window.grab().save(parser.value(shown.grab));
      app.quit();
    });
  }
  const int code = app.exec();
  // The page goes first, as it was built on the session, the notifications and the toasts disposed
  // of below. Deleting the overlay also takes it out of the window, so the window's destructor
  // won't delete it again.
  delete overlay;
  if (session) session->dispose();
  if (notifications) notifications->dispose();
  toasts.dispose();
  return code;
}
