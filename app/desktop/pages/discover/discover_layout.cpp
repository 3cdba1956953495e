/*
 * Supplies the plumbing and the small painted pieces that the Discover panes share. A pane makes a
 * slot once, then on each refresh notes the focused name, clears the slot, fills the returned
 * column and asks for the focus back by that name. The name has to be read before clearing,
 * because clearing moves the focus to the slot itself. The painted widgets look up their colours
 * while painting, so they hold colour roles and not fixed colours.
 */
#include "desktop/pages/discover/discover_layout.h"

#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include "design/paint.h"
#include "widgets/display.h"

namespace quorvel {

QWidget* discoverSlot(QWidget* parent) {
  auto* slot = new QWidget(parent);
  auto* column = new QVBoxLayout(slot);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return slot;
}

QVBoxLayout* discoverClearSlot(QWidget* slot) {
  // The cast is unchecked: the slot must come from discoverSlot, which gives it a QVBoxLayout.
  auto* column = static_cast<QVBoxLayout*>(slot->layout());
  // The slot holds the focus while its rows go, so it does not wander to
  // the next pane before discoverRefocus hands it on.
  if (const QWidget* focused = QApplication::focusWidget(); focused && slot->isAncestorOf(focused)) {
    slot->setFocus(Qt::OtherFocusReason);
  }
  while (QLayoutItem* item = column->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Deletion waits for the event loop, so the row is hidden now; otherwise it would stay on
      // screen among its successors until then.
      widget->hide();
      widget->deleteLater();
    } else if (QLayout* inner = item->layout()) {
      // Rows built as layouts: their widgets belong to the slot.
      while (QLayoutItem* nested = inner->takeAt(0)) {
        if (QWidget* inside = nested->widget()) {
          inside->hide();
          inside->deleteLater();
        }
        delete nested;
      }
    }
    // takeAt hands the item to the caller. For a widget this frees just the layout's wrapper; for
    // a nested layout the item is the layout itself.
    delete item;
  }
  // A pane may have set its own margins and spacing on the column, so each refill starts from zero
  // again.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  return column;
}

QString discoverFocusedName(const QWidget* slot) {
  const QWidget* focused = QApplication::focusWidget();
  if (focused == nullptr || !slot->isAncestorOf(focused)) return {};
  return focused->accessibleName();
}

// The slot is the timer's context, so the call is dropped if the slot goes first. Old rows still
// waiting for deletion are hidden and fail the visibility test. The first match takes the focus;
// with no match it stays where it is.
void discoverRefocus(QWidget* slot, const QString& name) {
  if (name.isEmpty()) return;
  // After the layout has shown the new rows: a hidden widget takes no focus.
  QTimer::singleShot(0, slot, [slot, name] {
    for (QWidget* widget : slot->findChildren<QWidget*>()) {
      if (!widget->isVisible() || widget->focusPolicy() == Qt::NoFocus || widget->accessibleName() != name)
        continue;
      widget->setFocus(Qt::TabFocusReason);
      return;
    }
  });
}

// The letter spacing of the panes' small capital headings, in ems.
constexpr double kCapsSpacing = 0.07;

MonoLabel* discoverCaps(const QString& text) {
  auto* label = new MonoLabel(text, &QuorvelTokens::inkTertiary, kCapsSpacing);

  label->setAccessibleRole(QAccessible::Heading);
  return label;
}

DiscoverIcon::DiscoverIcon(const Icon& icon, double size, ColourRef colour, QWidget* parent)
    : KitWidget(parent), _icon(icon), _size(size), _colour(colour) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAccessibleHidden(this, true);
}

// Rounded up so that a fractional icon is not cut off: 13.5 asks for 14 by 14.
QSize DiscoverIcon::sizeHint() const { return {int(std::ceil(_size)), int(std::ceil(_size))}; }

void DiscoverIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintIcon(painter, QRectF(rect()), _icon, _size, _colour.resolve(tokens(), &QuorvelTokens::inkTertiary));
}

void DiscoverBulkBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
  painter.fillRect(QRect(0, 0, width(), 1), tokens().fillStrong);
}

DiscoverBox::DiscoverBox(ColourRef fill, ColourRef border, double radius, QWidget* parent)
    : KitWidget(parent), _fill(fill), _border(border), _radius(radius) {}

void DiscoverBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a pixel in on each side puts a line one pixel wide onto whole pixels: at width 100 the
  // box runs from 0.5 to 99.5.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _fill.resolve(tokens()),
           _border.resolve(tokens()));
}

}  // namespace quorvel

#include "moc_discover_layout.cpp"
