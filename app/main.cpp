// The application's entry, called by the engine once the host has its window.

#include <QApplication>
#include <QLabel>

namespace {

QWidget* startApplication() {
  // Until the boot sequence lands, the window shows only the product's name.
  auto* window = new QLabel(QStringLiteral("Quorvel"));
  window->setAlignment(Qt::AlignCenter);
  window->setWindowTitle(QStringLiteral("Quorvel"));
  window->setMinimumSize(1120, 720);
  window->setAttribute(Qt::WA_DeleteOnClose);
  window->show();
  return window;
}

}  // namespace

extern "C" Q_DECL_EXPORT int quorvel_app_main(int argc, const char* const* argv, const char* assetsPath) {
  Q_UNUSED(argc);
  Q_UNUSED(argv);
  Q_UNUSED(assetsPath);
  startApplication();
  return 0;
}
