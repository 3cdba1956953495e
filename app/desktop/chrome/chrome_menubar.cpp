/*
 * Turns a list of menu descriptions into painted buttons with one popup per id, and routes clicks,
 * hover and keys between them. A button only reports presses and hovers through callbacks: toggle
 * answers a press, and switchTo moves an open menu to another button. Both reach openMenu, which
 * fills the popup, shows it and calls opened to record the id and start filtering the panel's
 * events. The popup's close handler comes back through closed, which clears that record. Two
 * members carry the state: _openId gates switching, stepping and the event filter, while
 * _returnFocus is the target of the text commands and of Escape.
 */
#include "desktop/chrome/chrome_menubar.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

#include <cmath>

#include "design/paint.h"
#include "design/quorvel_theme.h"
#include "desktop/shell/desktop_shortcuts.h"
#include "desktop/widgets/d_overlays.h"
#include "widgets/modal_route.h"

namespace quorvel {

namespace {

struct MenubarButtonStyle {
  double height = 30;
  double padding = 10;
  double radius = 7;
  double textSize = 13;
  int spacing = 2;
};
constexpr MenubarButtonStyle kMenubarButtonStyle;

struct TextCommandEntry {
  const char* label;
  const char* key;
  TextCommand command;
};
constexpr TextCommandEntry kTextCommands[] = {
    {"Undo", "Z", TextCommand::undo},   {"Redo", "Y", TextCommand::redo},
    {"Cut", "X", TextCommand::cut},     {"Copy", "C", TextCommand::copy},
    {"Paste", "V", TextCommand::paste}, {"Select all", "A", TextCommand::selectAll},
};

// False for null and for a widget that is hidden itself or through an ancestor, so a field on a
// page no longer shown counts as gone.
bool attached(const QWidget* widget) { return widget && widget->isVisible() && widget->window(); }

// The three editors offer the same slots but share no base class that declares them, so the target
// is cast to each in turn. Null or another kind of widget fails every cast and nothing happens.
void runTextCommand(QWidget* target, TextCommand command) {
  if (auto* line = qobject_cast<QLineEdit*>(target)) {
    switch (command) {
      case TextCommand::undo:
        return line->undo();
      case TextCommand::redo:
        return line->redo();
      case TextCommand::cut:
        return line->cut();
      case TextCommand::copy:
        return line->copy();
      case TextCommand::paste:
        return line->paste();
      case TextCommand::selectAll:
        return line->selectAll();
    }
  }
  // Generic so that one switch serves both multi-line editors, whose classes do not derive from
  // each other.
  auto runOn = [command](auto* edit) {
    switch (command) {
      case TextCommand::undo:
        return edit->undo();
      case TextCommand::redo:
        return edit->redo();
      case TextCommand::cut:
        return edit->cut();
      case TextCommand::copy:
        return edit->copy();
      case TextCommand::paste:
        return edit->paste();
      case TextCommand::selectAll:
        return edit->selectAll();
    }
  };
  if (auto* text = qobject_cast<QTextEdit*>(target)) return runOn(text);
  if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) return runOn(plain);
}

}  // namespace

MenubarButton::MenubarButton(const QString& title, QWidget* parent) : KitWidget(parent), _title(title) {
  setCursor(Qt::PointingHandCursor);
  // toggle reads the application's focus widget after the press, so a button that took the focus
  // would be recorded in place of the field being edited.
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleName(title + QStringLiteral(" menu"));
}

void MenubarButton::setOpen(bool open) {
  if (_open == open) return;
  _open = open;
  update();
}

QSize MenubarButton::sizeHint() const {
  // Rounded up so a fractional text width is not cut: 41.3 of text plus 10 on each side is 61.3,
  // which gives a hint of 62 by 30.
  const double width = kMenubarButtonStyle.padding * 2 +
                       textWidth(_title, type().sans(kMenubarButtonStyle.textSize, {.weight = 500}));
  return {static_cast<int>(std::ceil(width)), static_cast<int>(kMenubarButtonStyle.height)};
}

QAccessible::State MenubarButton::accessibleState() const {
  QAccessible::State state;
  state.expandable = true;
  state.expanded = _open;
  return state;
}

void MenubarButton::doAccessibleAction(const QString& name) {
  // Runs the same handler as a left click, so assistive tools open and close the menu by the same
  // route.
  if (name == QAccessibleActionInterface::pressAction() && _onPressed) _onPressed();
}

void MenubarButton::hoverFromBar() {
  if (_onHover) _onHover();
}

void MenubarButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box(0, (height() - kMenubarButtonStyle.height) / 2, width(), kMenubarButtonStyle.height);
  // Open wins over hover, so the button keeps its selected look while the pointer rests on it.
  if (_open) {
    paintBox(painter, box, kMenubarButtonStyle.radius, t.chromeSelected);
  } else if (isHovered()) {
    paintBox(painter, box, kMenubarButtonStyle.radius, t.chromeHover);
  }
  const QuorvelTextStyle style = type().sans(kMenubarButtonStyle.textSize, {.colour = t.ink, .weight = 500});
  paintText(painter, box, _title, style, TextOptions{Qt::AlignCenter, 1, false});
}

void MenubarButton::enterEvent(QEnterEvent* event) {
  KitWidget::enterEvent(event);
  if (_onHover) _onHover();
}

void MenubarButton::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && _onPressed) _onPressed();
  // Accepted for the other mouse buttons too, so such a press ends here and is not passed on to
  // the parent.
  event->accept();
}

ChromeMenubar::ChromeMenubar(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Project menus"));
  setFocusPolicy(Qt::NoFocus);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kMenubarButtonStyle.spacing);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

ChromeMenubar::~ChromeMenubar() {
  for (auto& [id, menu] : _controllers) {
    // The handler set in controller captures this bar. It is cleared before close so that closing
    // cannot call closed on an object being destroyed.
    menu->setOnClose({});
    menu->close();
  }
}

// The pointer leads into _menus and is valid only until setMenus replaces the list.
const ChromeMenu* ChromeMenubar::find(const QString& id) const {
  for (const ChromeMenu& menu : _menus) {
    if (menu.id == id) return &menu;
  }
  return nullptr;
}

MenubarButton* ChromeMenubar::button(const QString& id) const {
  const auto found = _buttons.find(id);
  return found == _buttons.end() ? nullptr : found->second.data();
}

DMenu* ChromeMenubar::menu(const QString& id) const {
  const auto found = _controllers.find(id);
  return found == _controllers.end() ? nullptr : found->second.get();
}

// Buttons are matched by id: those still listed are reused, the others are deleted, and new ids
// get a button wired to switchTo and toggle.
void ChromeMenubar::setMenus(QList<ChromeMenu> menus) {
  _menus = std::move(menus);
  auto* row = static_cast<QHBoxLayout*>(layout());
  QStringList ids;
  for (const ChromeMenu& menu : _menus) ids << menu.id;
  for (auto it = _buttons.begin(); it != _buttons.end();) {
    if (ids.contains(it->first)) {
      ++it;
      continue;
    }
    // The QPointer is null if the button was already destroyed; deleting null does nothing and
    // only the map entry goes.
    delete it->second.data();
    it = _buttons.erase(it);
  }
  // The items go, the buttons they hold are placed again below.
  while (QLayoutItem* item = row->takeAt(0)) delete item;
  // The row is empty here, so adding every button again in list order also moves the reused ones
  // to their new places.
  for (const ChromeMenu& menu : _menus) {
    MenubarButton* made = button(menu.id);
    if (!made) {
      made = new MenubarButton(menu.title, this);
      // Copied because the handlers outlive this loop, while menu refers to an element that the
      // next setMenus replaces.
      const QString id = menu.id;
      made->setOnHover([this, id] { switchTo(id); });
      made->setOnPressed([this, id] { toggle(id); });
      _buttons[menu.id] = made;
    }
    made->setOpen(_openId == menu.id);
    row->addWidget(made);
    // Popups are made on first use, so only those that exist are refreshed; the others get their
    // items in openMenu.
    if (DMenu* kept = this->menu(menu.id)) kept->setItems(itemsOf(menu));
  }
  bindKeys();
  updateGeometry();
}

void ChromeMenubar::bindKeys() {
  // The old shortcuts go before new ones are bound. Qt reports two active shortcuts on one key as
  // ambiguous instead of activating either.
  _keys.clear();
  QStringList titles, ids;
  for (const ChromeMenu& menu : _menus) titles << menu.title, ids << menu.id;
  // titles and ids are filled in step, so an index into one is valid for the other. The copy of
  // ids keeps the pairing for the life of these shortcuts.
  _keys = bindMenuBarKeys(this, titles, [this, ids](int index) { toggle(ids.value(index)); });
}

QList<DMenuItem> ChromeMenubar::itemsOf(const ChromeMenu& menu) const {
  if (menu.id != u"edit") return menu.items;
  QList<DMenuItem> items;
  // Read when the items are built, so _returnFocus must be set before openMenu runs. Each item
  // keeps its own guarded pointer, which turns null if the field is destroyed.
  const QPointer<QWidget> target = _returnFocus;
  for (const TextCommandEntry& entry : kTextCommands) {
    DMenuItem item;
    item.label = QString::fromLatin1(entry.label);
    item.trailing = shortcutLabel(QString::fromLatin1(entry.key));
    const TextCommand command = entry.command;
    item.enabled = attached(target) && desktopTextCommandEnabled(target, command);
    item.onSelected = [target, command] {
      // The field may have gone or changed while the menu was open.
      if (!attached(target) || !desktopTextCommandEnabled(target, command)) return;
      target->setFocus(Qt::OtherFocusReason);
      runTextCommand(target, command);
    };
    items << item;
    // Gives three groups: Undo and Redo, then Cut to Select all, then the menu's own items.
    if (command == TextCommand::redo || command == TextCommand::selectAll) items << DMenuItem::rule();
  }
  items << menu.items;
  return items;
}

// Makes the popup on first use and keeps it, so the reference stays valid as long as the bar. It
// starts empty; openMenu supplies the items.
DMenu& ChromeMenubar::controller(const QString& id) {
  if (DMenu* kept = menu(id)) return *kept;
  DMenuOptions options;
  options.width = menuWidth;
  options.checkable = true;
  options.alignmentOffset = QPoint(0, menuOffset);
  auto made = std::make_unique<DMenu>(QList<DMenuItem>{}, options);
  made->setOnClose([this, id] { closed(id); });
  DMenu& result = *made;
  _controllers[id] = std::move(made);
  return result;
}

void ChromeMenubar::toggle(const QString& id) {
  DMenu& menu = controller(id);
  if (menu.isOpen()) {
    menu.close();
    return;
  }
  // Recorded only when a press or key opens a menu. switchTo skips this step, so moving between
  // menus does not replace the text field with whatever holds the focus by then.
  _returnFocus = QApplication::focusWidget();
  openMenu(id);
}

void ChromeMenubar::openMenu(const QString& id) {
  const ChromeMenu* value = find(id);
  MenubarButton* anchor = button(id);
  if (!value || !anchor) return;
  DMenu& menu = controller(id);
  // Rebuilt at each opening, because which text commands are enabled depends on the field's state
  // at that moment.
  menu.setItems(itemsOf(*value));
  menu.open(anchor);
  opened(id);
}

void ChromeMenubar::opened(const QString& id) {
  _openId = id;
  for (auto& [key, made] : _buttons) {
    if (made) made->setOpen(key == id);
  }
  if (const ChromeMenu* value = find(id); value && value->onOpen) value->onOpen();
  // The keys and the pointer over the other buttons come through the panel
  // and the overlay that holds it.
  DMenu* open = menu(id);
  if (open && open->panel()) {
    // Installing the same filter again on an object does not double it, so opening a kept panel
    // repeatedly is fine.
    open->panel()->installEventFilter(this);
    for (QWidget* up = open->panel()->parentWidget(); up; up = up->parentWidget()) {
      if (qobject_cast<ModalRoute*>(up)) {
        // Without tracking, Qt sends mouse moves only while a button is held, and hovering could
        // not switch menus.
        up->setMouseTracking(true);
        up->installEventFilter(this);
        _watched = up;
        break;
      }
    }
  }
}

void ChromeMenubar::closed(const QString& id) {
  // A close reported late must not clear a newer menu: if "file" closes after "edit" was recorded,
  // the ids differ and nothing changes.
  if (_openId != id) return;
  _openId.reset();
  if (MenubarButton* made = button(id)) made->setOpen(false);
}

void ChromeMenubar::switchTo(const QString& id) {
  // With no menu open a hover changes nothing here; hovering the open menu's own button must not
  // close and reopen it.
  if (!_openId || *_openId == id) return;
  if (DMenu* open = menu(*_openId)) open->close();
  openMenu(id);
}

void ChromeMenubar::closeAll() {
  if (!_openId) return;
  if (DMenu* open = menu(*_openId)) open->close();
}

void ChromeMenubar::step(int delta) {
  if (!_openId) return;
  QStringList ids;
  for (const ChromeMenu& menu : _menus) ids << menu.id;
  const qsizetype index = ids.indexOf(*_openId);
  const qsizetype n = ids.size();
  // The index is -1 when the open menu is no longer in the list, and with a single menu there is
  // nowhere to move.
  if (index < 0 || n < 2) return;
  // Adding n handles C++'s negative remainder: with 4 menus, index 0 and delta -1 give -1, then 3,
  // the last menu; index 3 and delta 1 give 0.
  switchTo(ids.at(((index + delta) % n + n) % n));
}

void ChromeMenubar::escape() {
  closeAll();
  if (attached(_returnFocus)) _returnFocus->setFocus(Qt::OtherFocusReason);
}

bool ChromeMenubar::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && _openId) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
      escape();
      return true;
    }
    if (key == Qt::Key_Right || key == Qt::Key_Left) {
      step(key == Qt::Key_Right ? 1 : -1);
      return true;
    }
  }
  if (event->type() == QEvent::MouseMove && watched == _watched && _openId) {
    // The event's position is relative to the overlay, so it goes through global coordinates
    // before being compared with each button.
    const QPoint global = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
    for (auto& [id, made] : _buttons) {
      if (made && made->rect().contains(made->mapFromGlobal(global))) {
        // Runs on each move over a button; switchTo returns at once when that button's menu is
        // already open.
        made->hoverFromBar();
        break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_chrome_menubar.cpp"
