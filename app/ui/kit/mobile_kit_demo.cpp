// Shows the touch kit over the demo world's projects, served in this
// process, for looking at it and trying it by mouse, touch or pen:
//   build/dev/app/quorvel_mobile_kit_demo [--form phone|tablet] [--dark]
//       [--width W] [--height H] [--show sheet|note|toasts] [--grab out.png]
// Tapping a project opens its sheet (a bottom sheet on phones, a form sheet
// on tablets); the buttons show toasts and errors; the bars select tabs.

#include <QApplication>
#include <QCommandLineParser>
#include <QCoroTask>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "demo_harness.h"
#include "design/quorvel_theme.h"
#include "features/account/app_controllers.h"
#include "features/projects/projects_controller.h"
#include "state/toasts.h"
#include "ui/kit/kit_gallery.h"

int main(int argc, char** argv) {
  using namespace quorvel;
  QApplication app(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions shown(390, 844);
  const QCommandLineOption form(QStringLiteral("form"), QStringLiteral("phone or tablet"),
                                QStringLiteral("form"), QStringLiteral("phone"));
  const QCommandLineOption show(
      QStringLiteral("show"),
      QStringLiteral("open the first project's sheet or the note sheet, or show three toasts"),
      QStringLiteral("sheet|note|toasts"));
  parser.addOptions(shown.all() + QList<QCommandLineOption>{form, show});
  parser.addHelpOption();
  parser.process(app);
  demo::applyLook(parser, shown, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));
  const bool tablet = parser.value(form) == u"tablet";
  if (!tablet && parser.value(form) != u"phone") {
    std::fprintf(stderr, "--form takes phone or tablet\n");
    return 2;
  }
  // The touch theme: the larger type scale of phones and tablets.
  applyApplicationTheme(
      buildQuorvelTheme(parser.isSet(shown.dark) ? QuorvelTokens::dark() : QuorvelTokens::light(), true));

  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  demo::SignedInDemo signedIn(world);
  AppControllers controllers(signedIn.api(), signedIn.app());
  ToastController toasts(Clock::system(), std::chrono::seconds(3));

  KitGallery gallery(tablet ? KitGallery::Form::tablet : KitGallery::Form::phone, toasts);
  gallery.setWindowTitle(QStringLiteral("Touch kit"));
  ProjectsController* projects = controllers.projects(QStringLiteral("recent"), &gallery);
  gallery.followProjects(projects);
  QCoro::waitFor(projects->load());
  if (projects->error()) std::fprintf(stderr, "projects: %s\n", qPrintable(*projects->error()));

  const int defaultWidth = tablet ? 1366 : 390;
  const int defaultHeight = tablet ? 1024 : 844;
  const bool sized = parser.isSet(shown.width) || parser.isSet(shown.height);
  gallery.resize(sized ? parser.value(shown.width).toInt() : defaultWidth,
                 sized ? parser.value(shown.height).toInt() : defaultHeight);
  gallery.show();
  if (parser.value(show) == u"sheet") {
    gallery.openProject({projects->visible().isEmpty() ? QStringLiteral("Reading list")
                                                       : projects->visible().constFirst().name(),
                         projects->visible().isEmpty() ? 0 : projects->visible().constFirst().paperCount()});
  } else if (parser.value(show) == u"note") {
    gallery.openNote();
  } else if (parser.value(show) == u"toasts") {
    toasts.show(QStringLiteral("Copied"));
    toasts.show(QStringLiteral("The note is saved on this device and syncs when you are online."),
                {.title = QStringLiteral("Saved offline"), .actionLabel = QStringLiteral("Undo")});
    toasts.error(QStringLiteral("The service did not answer. Try again in a moment."));
  }

  if (parser.isSet(shown.grab)) {
    QTimer::singleShot(400, [&] {
      gallery.grab().save(parser.value(shown.grab));
      app.quit();
    });
  }
  const int code = app.exec();
  projects->dispose();
  toasts.dispose();
  return code;
}
