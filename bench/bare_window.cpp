// The floor of the cold-start figure: a bare Qt Widgets window of the same
// size as the program's, shown at once, with nothing else in the process.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.resize(1280, 800);
  window.show();
  return QApplication::exec();
}
