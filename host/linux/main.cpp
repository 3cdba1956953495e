// The Linux form of the host program: one Qt application whose window the
// application code fills; the application code is loaded from data/app.so.

#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "engine/app_loader.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  application.setApplicationName(QStringLiteral("Quorvel"));

  auto project = quorvel::engine::EngineProject::fromDataFolder(QStringLiteral("data"));
  project.entryArguments = QApplication::arguments().mid(1);
  const auto loaded = quorvel::engine::runApplication(project, QApplication::applicationDirPath());
  if (!loaded.error.isEmpty()) {
    std::fprintf(stderr, "quorvel: %s\n", qPrintable(loaded.error));
    return 1;
  }
  if (loaded.code != 0) return loaded.code;
  return QApplication::exec();
}
