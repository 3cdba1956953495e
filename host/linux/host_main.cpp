#include "host/linux/host_main.h"

#include <QApplication>
#include <QFontDatabase>

#include <thread>

#include "engine/engine_project.h"
#include "engine/startup_trace.h"
#include "host/common/host_identity.h"
#include "host/linux/host_window.h"
#include "host/linux/single_instance.h"

namespace quorvel {

int runHost(int argc, char** argv) {
  engine::markStartup("main");
  QApplication application(argc, argv);
  engine::markStartup("toolkit");
  application.setApplicationName(QString::fromLatin1(kMainWindowTitle));
  // The window's close ends the loop, not the last visible window: the
  // application may keep running with its window hidden.
  QApplication::setQuitOnLastWindowClosed(false);

  SingleInstance instance(QString::fromLatin1(kApplicationId));
  if (instance.acquire() == SingleInstance::Role::second) {
    // Reached or not (still starting, or gone), this launch ends here.
    instance.askRunningToComeForward();
    return 0;
  }
  engine::markStartup("instance");

  // The system's font list is read on a thread of its own while the window
  // loads the application library: the first frame needs both, and reading
  // the font configuration and caches does not wait for the library. The
  // font database takes its own lock, so a font asked for meanwhile waits for
  // the list rather than reading it a second time.
  std::thread fontList([] { QFontDatabase::families(); });

  auto project = engine::EngineProject::fromDataFolder(QStringLiteral("data"));
  project.entryArguments = QApplication::arguments().mid(1);

  HostWindow window(project, QApplication::applicationDirPath());
  int code = 1;
  const bool created = window.Create(QString::fromLatin1(kMainWindowTitle), QPoint(10, 10), QSize(1280, 800));
  fontList.join();
  if (created) {
    QObject::connect(&instance, &SingleInstance::raiseRequested, &window, &HostWindow::bringToFront);
    instance.listen();
    window.SetQuitWhenClosed(true);
    code = QApplication::exec();
  }
  instance.release();
  return code;
}

}  // namespace quorvel
