/*
 * Paints the closed field and leaves the list to a DMenu that the constructor builds once. The
 * shown label and the check mark both come from comparing the options with _current, which nothing
 * here changes later, so a choice only travels out through _onChanged. Mouse, keyboard and
 * accessible press all end in open().
 */
#include "desktop/pages/library/library_select.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "data/async/guard_callback.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/widgets/d_overlays.h"

namespace quorvel {

LibrarySelect::LibrarySelect(Options options, QVariant current,
                             std::function<void(const QVariant&)> onChanged, QString label, double menuWidth,
                             QWidget* parent)
    : KitWidget(parent),
      _options(std::move(options)),
      _current(std::move(current)),
      _onChanged(std::move(onChanged)),
      _label(std::move(label)),
      _menuWidth(menuWidth) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(32);
  QList<DMenuItem> items;
  for (const auto& [value, text] : _options) {
    DMenuItem item;
    item.label = text;
    // Every option equal to the current value is checked, while currentLabel() stops at the first,
    // so option values need to be distinct for the two to agree.
    item.checked = value == _current;
    // The callback runs long after the loop, so it takes its own copy of the value; the guard ties
    // it to this select's lifetime.
    item.onSelected = guardCallback(this, [this, value = value] {
      if (_onChanged) _onChanged(value);
    });
    items << item;
  }
  DMenuOptions menuOptions;
  menuOptions.width = _menuWidth;
  menuOptions.checkable = true;
  menuOptions.alignmentOffset = QPoint(0, 6);
  _menu = std::make_unique<DMenu>(items, menuOptions);
}

// Defined here because the header only declares DMenu, and unique_ptr needs the complete type to
// delete it.
LibrarySelect::~LibrarySelect() = default;

QString LibrarySelect::currentLabel() const {
  for (const auto& [value, text] : _options) {
    if (value == _current) return text;
  }
  return {};
}

void LibrarySelect::open() { _menu->open(this); }

// Press is the only action offered, so the name need not be looked at.
void LibrarySelect::doAccessibleAction(const QString& name) {
  Q_UNUSED(name);
  open();
}

QSize LibrarySelect::sizeHint() const { return {150, 32}; }

void LibrarySelect::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  paintBox(painter, box, t.radii.control, isHovered() ? t.rowHover : t.surface,
           isHovered() ? t.borderHeavy : t.borderStrong);
  // The text ends 28 from the right of the box and the chevron starts at 24, which leaves 4
  // between them.
  paintText(painter, box.adjusted(10, 0, -28, 0), currentLabel(), type().sans(12.5, {.colour = t.ink}),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  paintIcon(painter, QRectF(box.right() - 24, box.top(), 16, box.height()), icons::chevronDown, 14,
            t.inkMeta);
}

void LibrarySelect::mouseReleaseEvent(QMouseEvent* event) {
  // A release outside the field does not open the menu, so a press can be abandoned by dragging
  // away.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void LibrarySelect::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Down) {
    open();
    return;
  }
  KitWidget::keyPressEvent(event);
}

}  // namespace quorvel

#include "moc_library_select.cpp"
