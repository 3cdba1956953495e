// The application's entry, called by the engine once the host has its window.

#include <QLabel>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include "engine/app_start.h"

namespace {

void startApplication(QWidget* view) {
  // Until the boot sequence lands, the window shows only the product's name.
  auto* content = new QLabel(QStringLiteral("Quorvel"));
  content->setAlignment(Qt::AlignCenter);
  view->layout()->addWidget(content);
  QWidget* window = view->window();
  window->setMinimumSize(1120, 720);
  // The host creates its window hidden; show it once the first frame is ready.
  QTimer::singleShot(0, window, [window] {
    window->show();
    window->activateWindow();
  });
}

}  // namespace

extern "C" Q_DECL_EXPORT int quorvel_app_main(const quorvel::engine::AppStart& start) {
  if (start.view == nullptr || start.view->layout() == nullptr) return 1;
  startApplication(start.view);
  return 0;
}
