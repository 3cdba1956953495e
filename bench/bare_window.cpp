// The floors of the cold-start figure: a bare Qt Widgets window of the same
// size as the program's, shown at once, with nothing else in the process; and
// with `--label`, the same window showing one line of text, which pays what
// any window with text pays before its first frame (fontconfig's setup and
// the font database), so the program is compared with a window that shows
// words as it does.

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  const bool label = argc > 1 && std::strcmp(argv[1], "--label") == 0;
  QWidget window;
  window.setWindowTitle(QStringLiteral("Bare window"));
  window.resize(1280, 800);
  if (label) {
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Your library, offline and shared")));
  }
  window.show();
  return QApplication::exec();
}
