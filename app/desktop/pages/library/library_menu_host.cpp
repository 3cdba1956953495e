#include "desktop/pages/library/library_menu_host.h"

#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace quorvel {

LibraryMenuHost::LibraryMenuHost(QWidget* content, QWidget* parent)
    : QWidget(parent), _content(content), _anchor(new QWidget(this)), _menu(std::make_unique<DMenu>()) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(content);
  // The invisible anchor the menu opens under; it is moved to the pointer.
  _anchor->setFixedSize(0, 0);
  _anchor->setAttribute(Qt::WA_TransparentForMouseEvents);
  _anchor->move(0, 0);
}

LibraryMenuHost::~LibraryMenuHost() = default;

LibraryMenuHost& LibraryMenuHost::of(const QWidget* widget) {
  for (const QWidget* at = widget; at != nullptr; at = at->parentWidget()) {
    if (auto* host = qobject_cast<LibraryMenuHost*>(const_cast<QWidget*>(at))) return *host;
  }
  throw std::logic_error("LibraryMenuHost::of outside a library page");
}

void LibraryMenuHost::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _anchor->raise();
}

void LibraryMenuHost::show(QPoint globalPosition, const QString& title, QList<DMenuItem> items, double width,
                           bool checkColumn) {
  if (items.isEmpty()) return;
  if (_menu->isOpen()) _menu->close();
  DMenuOptions options;
  options.caption = title;
  options.width = width;
  options.checkable = checkColumn;
  options.alignmentOffset = QPoint(0, 0);
  // The old menu may be running the action that asked for this one.
  _menu.release()->deleteLater();
  _menu.reset(new DMenu(std::move(items), options));
  const quint64 request = ++_request;
  // After the frame: the host must still be shown for the menu to open.
  QTimer::singleShot(0, this, [this, request, globalPosition] {
    if (request != _request || !isVisible()) return;
    _anchor->move(mapFromGlobal(globalPosition));
    _anchor->raise();
    _menu->open(_anchor);
  });
}

}  // namespace quorvel

#include "moc_library_menu_host.cpp"
