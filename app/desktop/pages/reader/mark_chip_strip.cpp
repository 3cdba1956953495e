/*
 * Lays out, paints and handles input for a row of filter chips that wraps within one widget.
 * refresh() takes a snapshot of the chips from the reader's filters and palette; layoutFor() turns
 * that snapshot into rectangles, which sizing, painting, hit testing and accessibility all share.
 * Mouse, keyboard and assistive input end in choose(), which changes the reader's filters and not
 * the strip. Which chip is on is asked of the filters each time, while _hovered and _focused are
 * indexes into the snapshot.
 */
#include "desktop/pages/reader/mark_chip_strip.h"

#include <QFontMetricsF>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QToolTip>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/reader/annotations_panel_style.h"
#include "features/reader/reader_controller.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// ---- Chips ------------------------------------------------------------------------------

namespace {

constexpr const AnnotationsPanelStyle& kChipStyle = kAnnotationsPanelStyle;

// A null icon means that the chip has no icon. Colour chips get null too although they draw a dot,
// so callers test for that kind separately.
Icon chipIcon(const MarkChip& chip) {
  if (chip.kind == MarkChip::Kind::author) return icons::users;
  if (chip.kind != MarkChip::Kind::filter) return {};
  switch (chip.filter) {
    case MarkFilter::privateOnly:
      return icons::lock;
    case MarkFilter::shared:
      return icons::users;
    case MarkFilter::notes:
      return icons::stickyNote;
    case MarkFilter::drawings:
      return icons::pencil;
    default:
      return {};
  }
}

QuorvelTextStyle chipStyle(const QuorvelType& t, const QColor& colour) {
  return t.sans(kChipStyle.chipSize, {.colour = colour});
}

}  // namespace

MarkChipStrip::MarkChipStrip(ReaderController& reader, QWidget* parent) : KitWidget(parent), _reader(reader) {
  setObjectName(QStringLiteral("reader-chips"));
  setAccessibleName(QStringLiteral("Filters"));
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt sends move events only while a button is held, and hovering would show
  // nothing.
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Tells layouts that the height follows from the width, so wrapped chips get the lines they
  // need.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  refresh();
}

// Has to run whenever the filters, marks or palette change, as the strip does not subscribe to the
// reader itself.
void MarkChipStrip::refresh() {
  _chips = markChips(_reader.filtersPart(), _reader.palettePart().palette());
  // The list may have become shorter: with focus on index 12 and 11 chips left, focus moves to 10.
  _focused = std::clamp(_focused, 0, std::max(0, int(_chips.size()) - 1));
  updateGeometry();
  update();
}

QString MarkChipStrip::textOf(const MarkChip& chip) const {
  // Only the count goes through arg(), so a "%1" inside a colour's name stays as typed.
  return chip.name + QStringLiteral("  %1").arg(chip.count);
}

// Places chips left to right, one rectangle per chip in the order of _chips; callers rely on the
// equal indexes. Nothing is cached, so a result holds only for the given width and the current
// chips.
QList<QRectF> MarkChipStrip::layoutFor(int width) const {
  const QuorvelType t = type();
  QList<QRectF> rects;
  double x = 0;
  double y = 0;
  for (const MarkChip& chip : _chips) {
    const bool glyph = !chipIcon(chip).isNull() || chip.kind == MarkChip::Kind::colour;
    // The ink does not affect the width, so black does for measuring. Rounding up keeps a fraction
    // of a pixel from cutting the text short.
    const double w = std::ceil(textWidth(textOf(chip), chipStyle(t, Qt::black)) + kChipStyle.chipPadding +
                               (glyph ? kChipStyle.chipGlyph : 0));
    // A chip wider than the strip stays at the start of its line; without the x > 0 test it would
    // leave an empty line above itself.
    if (x > 0 && x + w > width) {
      x = 0;
      y += kChipStyle.chipHeight + kChipStyle.chipGap;
    }
    rects.append(QRectF(x, y, w, kChipStyle.chipHeight));
    x += w + kChipStyle.chipGap;
  }
  return rects;
}

int MarkChipStrip::heightForWidth(int width) const {
  const auto rects = layoutFor(width);
  // The last chip is on the lowest line, so its bottom is the strip's. If chips were 26 high with
  // a gap of 6, two lines would end at 58 and give 59.
  return rects.isEmpty() ? 0 : int(rects.last().bottom()) + 1;
}

QSize MarkChipStrip::sizeHint() const {
  // A strip narrower than stripMinWidth, perhaps not laid out yet, is measured at that minimum, so
  // it does not ask for a needlessly tall column of chips.
  return {kChipStyle.stripHintWidth, heightForWidth(std::max(width(), kChipStyle.stripMinWidth))};
}

QRect MarkChipStrip::chipRect(const QString& key) const {
  const auto rects = layoutFor(width());
  for (qsizetype i = 0; i < _chips.size(); ++i)
    if (_chips[i].key == key) return rects[i].toAlignedRect();
  return {};
}

int MarkChipStrip::chipAt(QPoint point) const {
  const auto rects = layoutFor(width());
  for (qsizetype i = 0; i < rects.size(); ++i)
    if (rects[i].contains(point)) return int(i);
  // Also the answer for the gaps between chips and the space after the last one in a line.
  return -1;
}

bool MarkChipStrip::choose(const QString& key) {
  for (const MarkChip& chip : _chips) {
    if (chip.key != key) continue;
    const MarkChip chosen = chip;  // the reader's notification refreshes _chips
    chooseMarkChip(_reader.filtersPart(), chosen);
    // Returns at once: the loop's iterators, and a `key` taken from _chips, may refer to the list
    // that the refresh replaced.
    return true;
  }
  return false;
}

AccessibleItem MarkChipStrip::accessibleItem(int index) const {
  // The index must be valid here, whereas activateAccessibleItem() ignores one out of range.
  const MarkChip& chip = _chips.at(index);
  AccessibleItem item;
  item.name = chip.name + QStringLiteral(", %1").arg(chip.count);
  item.role = QAccessible::Button;
  item.state.selectable = true;
  item.state.selected = markChipOn(_reader.filtersPart(), chip);
  item.rect = layoutFor(width()).at(index).toAlignedRect();
  return item;
}

void MarkChipStrip::activateAccessibleItem(int index) {
  if (index >= 0 && index < _chips.size()) choose(_chips[index].key);
}

void MarkChipStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& tk = tokens();
  const QuorvelType t = type();
  const auto rects = layoutFor(width());
  for (qsizetype i = 0; i < _chips.size(); ++i) {
    const MarkChip& chip = _chips[i];
    // Moved in by half a pixel, so an outline one pixel wide falls on whole pixels instead of
    // blurring over two.
    const QRectF box = rects[i].adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = markChipOn(_reader.filtersPart(), chip);
    // An active chip keeps the accent fill under the pointer; the hover fill is for inactive ones.
    const QColor fill = on ? tk.accent : (i == _hovered ? tk.fill : tk.surface);
    paintBox(painter, box, kChipStyle.chipRadius, fill, on ? tk.accent : tk.border);
    const QColor ink = on ? tk.onAccent : tk.inkSecondary;
    double x = box.left() + kChipStyle.chipPadX;
    if (chip.kind == MarkChip::Kind::colour) {
      const auto colour =
          std::find_if(_reader.palettePart().palette().begin(), _reader.palettePart().palette().end(),
                       [&](const HighlightLabel& c) { return c.key == chip.colourKey; });
      painter.setPen(Qt::NoPen);
      // The chip comes from the last refresh and the palette is read now, so a colour may be
      // missing; it then gets a faint dot.
      painter.setBrush(colour == _reader.palettePart().palette().end() ? tk.inkFaint
                                                                       : QColor::fromRgba(colour->dot));
      painter.drawEllipse(QRectF(x + kChipStyle.chipDotLeft, box.center().y() - kChipStyle.chipDot / 2,
                                 kChipStyle.chipDot, kChipStyle.chipDot));
      // The same chipGlyph that layoutFor() added to the width; the two must agree or the text
      // loses its room.
      x += kChipStyle.chipGlyph;
    } else if (const Icon icon = chipIcon(chip); !icon.isNull()) {
      paintIcon(
          painter,
          QRectF(x, box.center().y() - kChipStyle.chipIcon / 2, kChipStyle.chipIcon, kChipStyle.chipIcon),
          icon, kChipStyle.chipIcon, ink);
      x += kChipStyle.chipGlyph;
    }
    paintText(painter, QRectF(x, box.top(), box.right() - x - kChipStyle.chipTextRight, box.height()),
              textOf(chip), chipStyle(t, ink),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    if (hasFocus() && focusShown() && i == _focused)
      paintBox(painter,
               box.adjusted(-kChipStyle.chipRingOutset, -kChipStyle.chipRingOutset, kChipStyle.chipRingOutset,
                            kChipStyle.chipRingOutset),
               kChipStyle.chipRingRadius, Qt::transparent, tk.focusRing, kChipStyle.focusPen);
  }
}

void MarkChipStrip::mouseMoveEvent(QMouseEvent* event) {
  const int at = chipAt(event->position().toPoint());
  // Tooltip, cursor and repaint are needed only when the pointer reaches another chip or leaves
  // one, not for each move within it.
  if (at != _hovered) {
    _hovered = at;
    if (at >= 0) {
      const MarkChip& chip = _chips[at];
      setToolTip(plainToolTip(markChipOn(_reader.filtersPart(), chip)
                                  ? QStringLiteral("Clear this filter")
                                  : QStringLiteral("Show only ") + chip.name.toLower()));
    } else {
      setToolTip({});
    }
    setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void MarkChipStrip::mouseReleaseEvent(QMouseEvent* event) {
  const int at = chipAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at >= 0) {
    // Set before choosing, so the arrow keys carry on from the clicked chip.
    _focused = at;
    choose(_chips[at].key);
  }
}

void MarkChipStrip::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      // Movement stops at either end and does not wrap; it moves focus only and leaves the filters
      // alone.
      _focused = std::max(0, _focused - 1);
      notifyAccessibleItemFocus(_focused);
      update();
      return;
    case Qt::Key_Right:
      _focused = std::min(int(_chips.size()) - 1, _focused + 1);
      notifyAccessibleItemFocus(_focused);
      update();
      return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (_focused < _chips.size()) choose(_chips[_focused].key);
      return;
    default:
      // Other keys, Tab among them, go to the base class so that normal handling continues.
      KitWidget::keyPressEvent(event);
  }
}

void MarkChipStrip::leaveEvent(QEvent* event) {
  _hovered = -1;
  update();
  KitWidget::leaveEvent(event);
}

}  // namespace quorvel

#include "moc_mark_chip_strip.cpp"
