/*
 * Paints, hit-tests and drives a vertical list of cited sources inside a single widget. Painting,
 * mouse handling, tool tips and accessibility share the geometry of rowRect() and rowAt(), so a
 * change to the row pitch has to reach both. Clicks, keys and assistive input end in open(), which
 * hands the row's marker to the callback. Three separate states shape a row's look: the selected
 * marker, set from outside; the hovered row; and the current row, which the keyboard acts on.
 */
#include "desktop/pages/ask/citation_source_list.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/ask/ask_styles.h"
#include "features/ask/ask_labels.h"
#include "models/wire/ask_wire.h"

namespace quorvel {

namespace {

// "Ada · 2019 · p. 4", with "removed from the library" for a removed paper.
QString sourceMeta(const AskCitation& citation) {
  QStringList parts;
  if (const auto author = citation.firstAuthor()) parts << *author;
  if (const auto year = citation.year()) parts << QString::number(*year);
  // An abstract is tested first, so its page is left out even when the citation has one.
  if (citation.isAbstract()) {
    parts << QStringLiteral("abstract only");
  } else if (const auto page = citation.page()) {
    parts << QStringLiteral("p. ") + QString::number(*page);
  } else {
    parts << QStringLiteral("page unknown");
  }
  // Only an explicit false adds the note; an unset value says nothing about the paper and adds
  // nothing.
  if (CitationWire(citation.raw()).openable() == std::optional<bool>(false))
    parts << QStringLiteral("removed from the library");
  return parts.join(QStringLiteral(" · "));
}

QString sourceMatch(const std::optional<double>& score) {
  return QStringLiteral("MATCH ") + formatScore(score);
}

}  // namespace

CitationSourceList::CitationSourceList(QList<Row> rows, std::function<void(qint64)> onOpen, QWidget* parent)
    : KitWidget(parent), _rows(std::move(rows)), _onOpen(std::move(onOpen)) {
  // Without tracking, moves arrive only while a button is held, and the hover look could not
  // follow the pointer.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Row tops lie 61 apart, so row 2 covers y 122 to 173. The index is not checked here; rowAt()
// checks it before calling.
QRect CitationSourceList::rowRect(int index) const {
  return {0, index * (kRowHeight + kRowGap), width(), kRowHeight};
}

// The division finds the 61-high slot and contains() then rejects the gap at its end. At y 55 the
// slot is 0 but row 0 ends at 51, so the result is -1; y 61 gives row 1.
int CitationSourceList::rowAt(const QPoint& point) const {
  if (point.x() < 0 || point.x() >= width() || point.y() < 0) return -1;
  const int index = point.y() / (kRowHeight + kRowGap);
  return index < rowCount() && rowRect(index).contains(point) ? index : -1;
}

int CitationSourceList::heightForWidth(int) const {
  // No gap follows the last row: three rows take 3 * 61 - 9 = 174. The empty list is split off
  // because the formula would give it -9.
  return _rows.isEmpty() ? 0 : rowCount() * (kRowHeight + kRowGap) - kRowGap;
}

QSize CitationSourceList::sizeHint() const { return {300, heightForWidth(300)}; }

QString CitationSourceList::rowName(int index) const {
  // A passage whose paper has no title yet is still named by its number.
  const AskCitation& citation = _rows.at(index).citation;
  return citation.paperTitle().trimmed().isEmpty()
             ? QStringLiteral("Source ") + QString::number(citation.marker())
             : citation.paperTitle();
}

QString CitationSourceList::rowDescription(int index) const {
  const Row& row = _rows.at(index);
  return sourceMeta(row.citation) + QStringLiteral(" · ") + sourceMatch(row.score);
}

void CitationSourceList::setSelected(std::optional<qint64> marker) {
  if (marker == _selected) return;
  const auto rowOf = [this](std::optional<qint64> m) {
    // Testing m in the loop condition ends it at once for nullopt, which then yields -1 like an
    // unlisted marker.
    for (int i = 0; m && i < rowCount(); ++i) {
      if (markerAt(i) == *m) return i;
    }
    return -1;
  };
  // Both rows are looked up before _selected changes, since the old one has to be repainted too.
  const int before = rowOf(_selected);
  const int after = rowOf(marker);
  // A marker that is not listed clears the selection, so selected() reports only markers found in
  // the rows.
  _selected = after >= 0 ? marker : std::nullopt;
  if (before >= 0) update(rowRect(before));
  if (after >= 0) update(rowRect(after));
}

AccessibleItem CitationSourceList::accessibleItem(int index) const {
  AccessibleItem item;
  item.name = rowName(index);
  item.description = rowDescription(index);
  item.role = QAccessible::Button;
  // An empty _selected is unequal to every marker, so without a selection no row is reported as
  // selected.
  item.state.selected = _selected == markerAt(index);
  item.state.selectable = true;
  item.state.focusable = true;
  item.state.focused = hasFocus() && index == _current;
  item.rect = rowRect(index);
  return item;
}

void CitationSourceList::activateAccessibleItem(int index) { open(index); }

void CitationSourceList::open(int index) {
  if (index < 0 || index >= rowCount() || !_onOpen) return;
  const auto copy = _onOpen;  // opening may rebuild the view that holds the list
  copy(markerAt(index));
}

void CitationSourceList::setCurrent(int index) {
  // std::clamp() needs its lower bound not above its upper one, and with no rows the upper bound
  // would be -1.
  if (_rows.isEmpty()) return;
  index = std::clamp(index, 0, rowCount() - 1);
  if (index == _current) return;
  // The row being left is repainted as well, or its focus ring would stay on screen.
  update(rowRect(_current));
  _current = index;
  update(rowRect(_current));
  // The list sits in the thread's scroll area: the row the keyboard is on stays in view.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      const QRect row = rowRect(_current);
      // The row is in the list's own coordinates, while ensureVisible() takes those of the
      // scrolled widget.
      const QPoint centre = mapTo(scroll->widget(), row.center());
      // The vertical margin is 52 / 2 + 12 = 38 around the centre, which shows the whole row and
      // 12 pixels beyond each edge.
      scroll->ensureVisible(centre.x(), centre.y(), 0, row.height() / 2 + 12);
      break;
    }
  }
  if (hasFocus()) notifyAccessibleItemFocus(_current);
}

void CitationSourceList::setHovered(int index) {
  if (index == _hovered) return;
  if (_hovered >= 0) update(rowRect(_hovered));
  _hovered = index;
  if (_hovered >= 0) update(rowRect(_hovered));
  if (index >= 0) {
    setCursor(Qt::PointingHandCursor);
  } else {
    unsetCursor();  // the gaps between rows take no click
  }
}

void CitationSourceList::mouseMoveEvent(QMouseEvent* event) {
  setHovered(rowAt(event->position().toPoint()));
  KitWidget::mouseMoveEvent(event);
}

void CitationSourceList::mouseReleaseEvent(QMouseEvent* event) {
  const int index = rowAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || index < 0) return KitWidget::mouseReleaseEvent(event);
  // Set directly because setCurrent() would also scroll, and before open(), whose callback may
  // rebuild the view.
  _current = index;
  open(index);
}

void CitationSourceList::keyPressEvent(QKeyEvent* event) {
  if (_rows.isEmpty()) return KitWidget::keyPressEvent(event);
  if (isActivationKey(event)) return open(_current);
  switch (event->key()) {
    case Qt::Key_Up:
      return setCurrent(_current - 1);
    case Qt::Key_Down:
      return setCurrent(_current + 1);
    case Qt::Key_Home:
      return setCurrent(0);
    case Qt::Key_End:
      return setCurrent(rowCount() - 1);
    default:
      KitWidget::keyPressEvent(event);
  }
}

void CitationSourceList::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  setHovered(-1);
}

void CitationSourceList::focusInEvent(QFocusEvent* event) {
  // Coming to the list, the keyboard starts on the chosen source.
  for (int i = 0; _selected && i < rowCount(); ++i) {
    // Focus that comes from the mouse leaves the current row where it was.
    if (markerAt(i) == *_selected && event->reason() != Qt::MouseFocusReason) _current = i;
  }
  KitWidget::focusInEvent(event);
  if (!_rows.isEmpty()) {
    update(rowRect(_current));
    notifyAccessibleItemFocus(_current);
  }
}

void CitationSourceList::focusOutEvent(QFocusEvent* event) {
  KitWidget::focusOutEvent(event);
  if (!_rows.isEmpty()) update(rowRect(_current));
}

bool CitationSourceList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = rowAt(help->pos());
    if (index >= 0) {
      // Given the row's rectangle, Qt hides the tip once the pointer leaves that row.
      QToolTip::showText(help->globalPos(), plainToolTip(_rows.at(index).citation.paperTitle()), this,
                         rowRect(index));
    } else {
      QToolTip::hideText();
      // Over a gap there is no tip to show, and the ignored event can pass on to the parent.
      event->ignore();
    }
    return true;
  }
  return KitWidget::event(event);
}

void CitationSourceList::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Only the rows the exposed area meets: a long list is mostly out of view.
  const QRect exposed = event->rect();
  // An exposed area from y 100 to 200 gives rows 1 to 3, as 100 / 61 is 1 and 200 / 61 is 3.
  const int first = std::max(0, exposed.top() / (kRowHeight + kRowGap));
  const int last = std::min(rowCount() - 1, exposed.bottom() / (kRowHeight + kRowGap));
  for (int i = first; i <= last; ++i) {
    // The area may start in a gap: y 115 belongs to slot 1, but row 1 already ended at 112.
    if (rowRect(i).intersects(exposed)) paintRow(painter, i);
  }
}

void CitationSourceList::paintRow(QPainter& painter, int index) const {
  const Row& row = _rows.at(index);
  const QuorvelTokens& t = tokens();
  const QuorvelType type = this->type();
  const QRectF rect = rowRect(index);
  // The half-pixel inset centres a one-pixel border on whole pixels, which keeps it sharp and
  // inside the row.
  const QRectF box = rect.adjusted(0.5, 0.5, -0.5, -0.5);
  // Selection wins over hover, and hover shows only when there is a callback to run.
  if (_selected == row.citation.marker()) {
    paintBox(painter, box, 8, t.fill, t.borderHeavy);
  } else if (index == _hovered && _onOpen) {
    paintBox(painter, box, 8, t.rowHover, t.borderStrong);
  } else {
    paintBox(painter, box, 8, t.surface, t.border);
  }
  // The row the keyboard is on: a two-pixel ring on its border.
  if (index == _current && hasFocus() && focusShown()) {
    paintBox(painter, box, 8, QColor(Qt::transparent), t.focusRing);
    paintBox(painter, box.adjusted(1, 1, -1, -1), 7, QColor(Qt::transparent), t.focusRing);
  }
  const double top = rect.top();
  const double width = rect.width();
  MarkerDot::paint(painter, QRectF(12, top + (kRowHeight - 20) / 2.0, 20, 20), row.citation.marker(), t,
                   type);
  const QString match = sourceMatch(row.score);
  const QuorvelTextStyle meta = ThreadsType::monoMeta(type, std::nullopt, 0.04);
  const double matchWidth = textWidth(match, meta) + 1;
  const double chevron = 14;
  // The right side is laid out from the edge inwards. At width 600 with a match text of 80, right
  // is 484, and the title gets 484 - 43 - 10 = 431.
  const double right = width - 12 - chevron - 10 - matchWidth;
  const double left = 12 + 20 + 11;
  paintText(painter, QRectF(left, top + 9, right - left - 10, 18), row.citation.paperTitle(),
            type.sans(13, {.weight = 500}), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  paintText(painter, QRectF(left, top + 28, right - left - 10, 16), sourceMeta(row.citation), meta,
            {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  paintText(painter, QRectF(right, top, matchWidth, kRowHeight), match, meta, {Qt::AlignVCenter, 1, false});
  paintIcon(painter, QRectF(width - 12 - chevron, top + (kRowHeight - chevron) / 2.0, chevron, chevron),
            icons::chevronRight, chevron, t.inkTertiary);
}

}  // namespace quorvel

#include "moc_citation_source_list.cpp"
