/*
 * Shows a row of menu buttons inside the window, each paired by index with a definition and a
 * drop-down, with one menu at a time tracked as open. Mouse, keyboard and shortcut presses all
 * lead to opening or closing by index. Closing goes through the drop-down, whose callback then
 * clears the open state and gives the focus back. While a menu is open, an event filter moves to a
 * neighbour on pointer movement or the arrow keys, and a switching flag keeps that step from
 * counting as a real close.
 */
#include "desktop/shell/in_window_menu_bar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>

#include "data/async/guard_callback.h"
#include "desktop/shell/desktop_shortcuts.h"
#include "desktop/widgets/d_overlays.h"

namespace quorvel {

namespace {
struct MenuBarStyle {
  double height = 24;
  double padding = 8;
  double radius = 5;
  double textSize = 12.5;
};
constexpr MenuBarStyle kMenuBarStyle;
}  // namespace

MenuBarButton::MenuBarButton(const QString& title, std::function<void()> onPressed, QWidget* parent)
    : KitWidget(parent), _title(title), _onPressed(std::move(onPressed)) {
  // A mouse click does not take the focus, so the widget being edited is still the focused one
  // when the menu opens.
  setFocusPolicy(Qt::TabFocus);
  setAccessibleName(accessibleFallbackName());
  setFocusRingShape(kMenuBarStyle.radius, 3, 0.22);
}

void MenuBarButton::setOpen(bool open) {
  if (_open == open) return;
  _open = open;
  update();
}

// Rounds up so that the title is not clipped: a text 30.2 wide plus 8 on both sides gives 46.2,
// hence 47.
QSize MenuBarButton::sizeHint() const {
  const QFontMetricsF metrics(type().sans(kMenuBarStyle.textSize).font());
  return {static_cast<int>(std::ceil(metrics.horizontalAdvance(_title) + 2 * kMenuBarStyle.padding)),
          static_cast<int>(kMenuBarStyle.height)};
}

QAccessible::State MenuBarButton::accessibleState() const {
  QAccessible::State state;
  state.expandable = true;
  state.expanded = _open;
  return state;
}

void MenuBarButton::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && _onPressed) _onPressed();
}

void MenuBarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // Centres the fixed-height box vertically; in a button 30 high it starts at 3.
  const QRectF box(0, (height() - kMenuBarStyle.height) / 2, width(), kMenuBarStyle.height);
  if (_open || isHovered()) {
    painter.setPen(Qt::NoPen);
    // The open colour wins over hover when both apply.
    painter.setBrush(_open ? t.chromeSelected : t.chromeHover);
    painter.drawRoundedRect(box, kMenuBarStyle.radius, kMenuBarStyle.radius);
  }
  const QuorvelTextStyle style = type().sans(kMenuBarStyle.textSize, {.colour = t.ink});
  painter.setFont(style.font());
  painter.setPen(style.colour);
  painter.drawText(box, Qt::AlignCenter, _title);
}

void MenuBarButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _onPressed) {
    // Runs a copy, because the callback may lead to this button being deleted along with its
    // member. Nothing after the call touches the button.
    const auto run = _onPressed;
    run();
    event->accept();
    return;
  }
  KitWidget::mousePressEvent(event);
}

void MenuBarButton::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || key == Qt::Key_Down) &&
      _onPressed) {
    const auto run = _onPressed;
    run();
    event->accept();
    return;
  }
  KitWidget::keyPressEvent(event);
}

InWindowMenuBar::InWindowMenuBar(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("In-window menus"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

InWindowMenuBar::~InWindowMenuBar() {
  // Makes closed() stop early, so tearing down the bar does not move the focus.
  _switching = true;
  for (DMenu* dropDown : _dropDowns) dropDown->close();
}

// An entry without keys gets an empty trailing text, and a disabled one carries no action at all.
QList<DMenuItem> InWindowMenuBar::itemsOf(const DesktopMenuDefinition& menu) const {
  QList<DMenuItem> items;
  for (const DesktopMenuEntry& entry : menu.entries) {
    if (entry.separator) {
      items << DMenuItem::rule();
      continue;
    }
    DMenuItem item;
    item.label = entry.label;
    item.trailing = entry.keys().value_or(QString());
    item.enabled = entry.enabled;
    if (entry.enabled) item.onSelected = entry.action;
    items << item;
  }
  return items;
}

// A changed count, say 4 to 5, rebuilds everything and closes the open menu. An equal count hands
// the new items to the existing drop-downs by index.
void InWindowMenuBar::setMenus(QList<DesktopMenuDefinition> menus) {
  const bool sameCount = menus.size() == _menus.size();
  _menus = std::move(menus);
  if (!sameCount) {
    rebuildButtons();
    return;
  }
  for (int i = 0; i < _menus.size(); ++i) _dropDowns.at(i)->setItems(itemsOf(_menus.at(i)));
}

void InWindowMenuBar::rebuildButtons() {
  // Must come while the buttons and drop-downs still exist, since closing reaches into both lists.
  closeMenu();
  _open.reset();
  for (MenuBarButton* button : _buttons) delete button;
  for (DMenu* dropDown : _dropDowns) delete dropDown;
  _buttons.clear();
  _dropDowns.clear();
  auto* row = static_cast<QHBoxLayout*>(layout());
  for (int i = 0; i < _menus.size(); ++i) {
    // Captures the index, which stays right because each rebuild makes new buttons and callbacks.
    const auto toggle = guardCallback(this, [this, i] {
      if (_open == i)
        closeMenu();
      else
        openMenu(i);
    });
    auto* button = new MenuBarButton(_menus.at(i).title, toggle, this);
    button->installEventFilter(this);
    row->addWidget(button);
    _buttons << button;
    DMenuOptions options;
    options.width = kMenuWidth;
    options.alignmentOffset = QPoint(0, 6);
    auto* dropDown = new DMenu(itemsOf(_menus.at(i)), options, this);
    dropDown->setOnClose(guardCallback(this, [this, i] { closed(i); }));
    _dropDowns << dropDown;
  }
  // The old shortcuts go before new ones are made, so the bar never holds the same key twice.
  _keys.clear();
  QStringList titles;
  for (const DesktopMenuDefinition& menu : _menus) titles << menu.title;
  _keys = bindMenuBarKeys(this, titles, [this](int index) {
    if (_open == index)
      closeMenu();
    else
      openMenu(index);
  });
  updateGeometry();
}

void InWindowMenuBar::openMenu(int index) {
  if (index < 0 || index >= _dropDowns.size()) return;
  if (_open == index) return;
  // Remembered when going from closed to open, not when switching; otherwise the focus would
  // return to something inside the previous menu.
  if (!_open) _returnFocus = QApplication::focusWidget();
  if (_open) {
    // Going from menu 0 to 1, closing 0 calls closed(0), which then clears that button's highlight
    // but leaves the open index and the focus alone.
    _switching = true;
    const int previous = *_open;
    _dropDowns.at(previous)->close();
    _buttons.at(previous)->setOpen(false);
    _switching = false;
  }
  _open = index;
  _buttons.at(index)->setOpen(true);
  _dropDowns.at(index)->open(_buttons.at(index));
  // Looked up after open(), and filtered on each opening so that keys and pointer moves over the
  // menu reach this bar.
  if (DMenuPanel* panel = _dropDowns.at(index)->panel()) {
    panel->installEventFilter(this);
    if (QWidget* backdrop = panel->parentWidget()) {
      // Without tracking, Qt sends move events only while a mouse button is held.
      backdrop->setMouseTracking(true);
      backdrop->installEventFilter(this);
    }
  }
}

// Leaves the state to closed(), which also runs when the drop-down closes for another reason.
void InWindowMenuBar::closeMenu() {
  if (!_open) return;
  _dropDowns.at(*_open)->close();
}

void InWindowMenuBar::closed(int index) {
  if (index < _buttons.size()) _buttons.at(index)->setOpen(false);
  // A close during a switch, or of a menu that is no longer the current one, must not reset the
  // state of the open one.
  if (_switching || _open != index) return;
  _open.reset();
  // The focus goes back where it was before the menu opened, when it can.
  if (_returnFocus && _returnFocus->isVisible() && _returnFocus->isEnabled())
    _returnFocus->setFocus(Qt::PopupFocusReason);
  _returnFocus = nullptr;
}

bool InWindowMenuBar::eventFilter(QObject* watched, QEvent* event) {
  if (_open && event->type() == QEvent::MouseMove) {
    // The open menu's backdrop covers the bar: find the button under the pointer.
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    for (int i = 0; i < _buttons.size(); ++i) {
      MenuBarButton* button = _buttons.at(i);
      // The open menu's own button is left out, and the move event is not consumed, so the menu
      // still receives it.
      if (i != *_open && button->rect().contains(button->mapFromGlobal(global))) {
        openMenu(i);
        break;
      }
    }
  }
  if (_open && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !_menus.isEmpty()) {
      const int count = static_cast<int>(_menus.size());
      // Wraps at both ends. With 3 menus, Left from 0 gives -1, then 2; Right from 2 gives 0.
      // Adding the count is needed because % keeps the minus sign in C++.
      openMenu(((*_open + (key == Qt::Key_Right ? 1 : -1)) % count + count) % count);
      // Consumes the arrow key, so the watched widget does not act on it too.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_in_window_menu_bar.cpp"
