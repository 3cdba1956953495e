// A stand-in for the application code, loaded by the engine's and the host's
// tests as data/app.so: it keeps what its entry was given, fills the view with
// a label and answers the exit code the test set.

#include <QLabel>
#include <QLayout>
#include <QWidget>

#include "engine/app_start.h"

namespace {

quorvel::engine::AppStart lastStart;
int startCount = 0;
int exitCode = 0;

}  // namespace

extern "C" Q_DECL_EXPORT int quorvel_app_main(const quorvel::engine::AppStart& start) {
  lastStart = start;
  ++startCount;
  if (start.view != nullptr && start.view->layout() != nullptr) {
    start.view->layout()->addWidget(new QLabel(QStringLiteral("test application")));
  }
  return exitCode;
}

extern "C" Q_DECL_EXPORT const quorvel::engine::AppStart* quorvel_test_app_last_start() { return &lastStart; }
extern "C" Q_DECL_EXPORT int quorvel_test_app_start_count() { return startCount; }
extern "C" Q_DECL_EXPORT void quorvel_test_app_set_exit_code(int code) { exitCode = code; }
