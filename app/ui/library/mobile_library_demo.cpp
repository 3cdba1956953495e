// The phone and tablet library over the demo world's thesis project, served
// in this process, for looking at it and trying it by hand:
//   build/dev/app/quorvel_mobile_library_demo [--form phone|tablet] [--dark]
//       [--width W] [--height H] [--offline] [--grab out.png]
// Scrolling near the end loads the next page; --offline shows the papers
// kept on the device only.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QTimer>

#include <cstdio>

#include "demo_harness.h"
#include "design/quorvel_theme.h"
#include "features/library/library_controller.h"
#include "features/projects/project_controllers.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "ui/library/mobile_library_screen.h"

namespace {

// What the demo's screen asks of the application: messages go to the
// terminal, nothing else leaves the process.
class MobileLibraryDemoHost final : public quorvel::AppHost {
 public:
  void open(const quorvel::LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return false; }
  void showMessage(const QString& text, const MessageOptions& options) override {
    std::fprintf(stderr, "%s: %s\n", options.error ? "error" : "message", qPrintable(text));
  }
  void notify(const QString& title, const QString& text, bool) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
};

}  // namespace

int main(int argc, char** argv) {
  using namespace quorvel;
  QApplication application(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions look(390, 844);
  const QCommandLineOption form(QStringLiteral("form"), QStringLiteral("phone or tablet"),
                                QStringLiteral("form"), QStringLiteral("phone"));
  const QCommandLineOption offline(QStringLiteral("offline"),
                                   QStringLiteral("show what is kept on the device"));
  parser.addOptions(look.all() + QList<QCommandLineOption>{form, offline});
  parser.addHelpOption();
  parser.process(application);
  demo::applyLook(parser, look, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));
  const bool tablet = parser.value(form) == u"tablet";
  if (!tablet && parser.value(form) != u"phone") {
    std::fprintf(stderr, "--form takes phone or tablet\n");
    return 2;
  }
  applyApplicationTheme(
      buildQuorvelTheme(parser.isSet(look.dark) ? QuorvelTokens::dark() : QuorvelTokens::light(), true));

  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  const demo::SignedInDemo signedIn(world);
  MobileLibraryDemoHost host;
  const Project project = QCoro::waitFor(signedIn.api().projects.get(QStringLiteral("demo-thesis")));
  ProjectSession session(signedIn.api(), signedIn.app(), project, QStringLiteral("demo-thesis"));
  session.setControllerInputs(signedIn.app(), host);
  LibraryController& library = ProjectControllers(session).mobileLibrary();
  if (parser.isSet(offline))
    QCoro::waitFor(signedIn.app().toggleScope(OfflineScope::paper("demo-thesis", 2001)));
  QCoro::waitFor(library.load());

  MobileLibraryScreen screen(library, signedIn.app(), tablet);
  screen.setWindowTitle(QStringLiteral("Library"));
  screen.setOpenHandler([](const Paper& paper) { std::fprintf(stderr, "open paper %lld\n", paper.id()); });
  const int width = parser.isSet(look.width) ? parser.value(look.width).toInt() : (tablet ? 1366 : 390);
  const int height = parser.isSet(look.height) ? parser.value(look.height).toInt() : (tablet ? 1024 : 844);
  screen.resize(width, height);
  screen.show();
  if (parser.isSet(look.grab)) {
    QTimer::singleShot(1500, [&] {
      screen.grab().save(parser.value(look.grab));
      application.quit();
    });
  }
  const int code = application.exec();
  session.dispose();
  return code;
}
