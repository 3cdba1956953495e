/*
 * Builds and paints the widgets that make up a card on the people page, and adds helpers for
 * removing a part and for settling geometry after a change. The container widgets arrange labels
 * and chips in Qt layouts, which give them a parent and so an owner, while frames, tints, icons
 * and rules are drawn by each paintEvent beneath the child widgets. Colours are looked up from the
 * tokens at paint time or when a label's style function runs, so the widgets keep a tone or a
 * ColourRef. retireWidget and layOutAtOnce work on plain QWidget trees and don't depend on the
 * card classes.
 */
#include "desktop/pages/people/people_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHash>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>

#include "design/quorvel_tokens.h"

#include <algorithm>

namespace quorvel {

PeopleIcon::PeopleIcon(const Icon& icon, double size, ColourRef colour, QWidget* parent)
    : KitWidget(parent), _icon(icon), _size(size), _colour(colour) {
  // The widget is fixed to the size rounded up, so a size of 11.5 gives a 12 by 12 box. setIcon
  // and setColour repaint within that box and never resize it.
  setFixedSize(sizeHint());
}

void PeopleIcon::setColour(ColourRef colour) {
  _colour = colour;
  update();
}

void PeopleIcon::setIcon(const Icon& icon) {
  _icon = icon;
  update();
}

QSize PeopleIcon::sizeHint() const { return {int(std::ceil(_size)), int(std::ceil(_size))}; }

void PeopleIcon::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintIcon(painter, QRectF(rect()), _icon, _size, _colour.resolve(tokens(), &QuorvelTokens::inkTertiary));
}

namespace {
// Gives the text and glyph colour for a tone. Quiet leaves the switch and takes the secondary ink
// at the end.
QColor toneInk(const QuorvelTokens& t, PeopleTone tone) {
  switch (tone) {
    case PeopleTone::danger:
      return t.danger;
    case PeopleTone::warning:
      return t.warningInk;
    case PeopleTone::success:
      return t.success;
    case PeopleTone::accent:
      return t.accent;
    case PeopleTone::quiet:
      break;
  }
  return t.inkSecondary;
}
}  // namespace

PeopleChip::PeopleChip(const QString& text, PeopleTone tone, bool mono, QWidget* parent)
    : KitWidget(parent), _tone(tone) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 2, 8, 2);
  // Captures the tone by value and reads the tokens handed in on each call, so the label's style
  // holds neither a fixed colour nor a pointer to the chip.
  const auto colourOf = [tone](const QuorvelTokens& t) { return toneInk(t, tone); };
  _label = new TextLabel(text, [mono, colourOf](const QuorvelType& type) {
    const QColor colour = colourOf(type.tokens());
    return mono ? type.mono(10, {.colour = colour, .letterSpacing = 0.06, .weight = 600})
                : type.sans(12, {.colour = colour, .weight = 500});
  });
  row->addWidget(_label);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void PeopleChip::setText(const QString& text) { _label->setText(text); }

namespace {
constexpr double kChipIcon = 11;
constexpr double kChipIconGap = 4;
constexpr int kChipPad = 8;
}  // namespace

void PeopleChip::setIcon(const Icon& icon) {
  _icon = icon;
  // The glyph is painted, not laid out, so the left margin has to reserve its room: 8 + 11 + 4 =
  // 23 with an icon, and back to 8 with a null one. paintEvent draws the glyph at the same
  // kChipPad offset, so the two must change together.
  layout()->setContentsMargins(kChipPad + (_icon.isNull() ? 0 : int(kChipIcon + kChipIconGap)), 2, kChipPad,
                               2);
  updateGeometry();
  update();
}

QColor PeopleChip::ink() const { return toneInk(tokens(), _tone); }
QString PeopleChip::text() const { return _label->text(); }

void PeopleChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // Quiet and accent both keep this neutral fill and border; an accent chip stands out by its ink
  // alone.
  QColor fill = t.fill;
  QColor line = t.border;
  if (_tone == PeopleTone::danger) {
    fill = t.dangerTint;
    line = t.dangerBorder;
  } else if (_tone == PeopleTone::warning) {
    fill = t.warningTint;
    line = t.warningBorder;
  } else if (_tone == PeopleTone::success) {
    fill = t.successTint;
    line = t.successBorder;
  }
  painter.setPen(QPen(line, 1));
  painter.setBrush(fill);
  // The half-pixel inset centres the one-pixel pen on the outermost pixels, so the outline is not
  // cut off at the widget's edge.
  painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPeopleSection.pillRadius,
                          kPeopleSection.pillRadius);
  if (!_icon.isNull())
    paintIcon(painter, QRectF(kChipPad, (height() - kChipIcon) / 2, kChipIcon, kChipIcon), _icon, kChipIcon,
              ink());
}

PeopleSection::PeopleSection(const QString& title, QWidget* body, std::optional<qsizetype> count,
                             QWidget* leading, const QString& note, const QString& trailing, QWidget* parent)
    : KitWidget(parent), _title(title), _body(body) {
  setAccessibleName(title);
  auto* column = new QVBoxLayout(this);
  // One pixel on each side keeps the header and body off the border that paintEvent draws.
  column->setContentsMargins(1, 1, 1, 1);
  column->setSpacing(0);
  _header = new QWidget;
  auto* row = new QHBoxLayout(_header);
  row->setContentsMargins(kPeopleSection.headerInsetH, kPeopleSection.headerInsetV,
                          kPeopleSection.headerInsetH, kPeopleSection.headerInsetV);
  row->setSpacing(kPeopleSection.headerGap);
  if (leading) row->addWidget(leading, 0, Qt::AlignVCenter);
  auto* heading = new TextLabel(title, [](const QuorvelType& t) {
    return t.sans(kPeopleSection.titleSize, {.colour = t.tokens().inkSecondary, .weight = 600});
  });
  heading->setAccessibleRole(QAccessible::Heading);
  // Holds the title at its hinted width, so spare room in the header goes to the note or the
  // stretch after it.
  heading->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  row->addWidget(heading);
  // Tests whether a count was given, not its value: a count of 0 still shows a pill reading "0".
  if (count) {
    auto* pill = new PeopleChip(QString::number(*count), PeopleTone::quiet, true);
    pill->setObjectName(QStringLiteral("peopleSectionCount"));
    row->addWidget(pill);
  }
  if (!note.isEmpty()) {
    auto* noteLabel = peopleText(note, 12, &QuorvelTokens::inkTertiary);
    noteLabel->setWrap(true);
    // The note takes the spare width, as the stretch does when there is no note; either way the
    // trailing text ends up at the right edge.
    row->addWidget(noteLabel, 1);
  } else {
    row->addStretch(1);
  }
  if (!trailing.isEmpty()) {
    auto* trailingLabel = peopleText(trailing, 12, &QuorvelTokens::inkFaint);
    trailingLabel->setObjectName(QStringLiteral("peopleSectionTrailing"));
    row->addWidget(trailingLabel);
  }
  column->addWidget(_header);
  if (body) column->addWidget(body);
}

void PeopleSection::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(t.border, 1));
  painter.setBrush(t.surface);
  painter.drawRoundedRect(box, kPeopleSection.radius, kPeopleSection.radius);
  if (_body) {
    // QRect::bottom() is the last row inside the rectangle. A header at y 1 and 40 high has bottom
    // 40, so the line at 40.5 fills the header's own last pixel row. Without a body there is
    // nothing to divide and the rule is left out.
    const double y = _header->geometry().bottom() + 0.5;
    painter.setPen(QPen(t.divider, 1));
    painter.drawLine(QPointF(1, y), QPointF(width() - 1, y));
  }
}

PeopleSectionRow::PeopleSectionRow(QWidget* child, bool divided, QWidget* parent)
    : KitWidget(parent), _divided(divided) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kPeopleSection.rowInsetH, kPeopleSection.rowInsetV, kPeopleSection.rowInsetH,
                          kPeopleSection.rowInsetV);
  row->addWidget(child);
}

void PeopleSectionRow::setDivided(bool divided) {
  if (divided == _divided) return;
  _divided = divided;
  update();
}

void PeopleSectionRow::setHoverable(std::function<void(bool)> onHover) {
  _hoverable = true;
  _onHover = std::move(onHover);
}

void PeopleSectionRow::interactionChanged() {
  // Drops calls that leave the hover state as last reported, so the callback hears only real
  // changes. Since _shownHover starts false, the first report is always true.
  if (!_hoverable || isHovered() == _shownHover) return;
  _shownHover = isHovered();
  if (_onHover) _onHover(_shownHover);
}

void PeopleSectionRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The hover fill covers the whole row, so it has to come before the rule or it would paint over
  // it.
  if (_hoverable && isHovered()) painter.fillRect(rect(), tokens().rowHover);
  if (!_divided) return;
  painter.setPen(QPen(tokens().divider, 1));
  painter.drawLine(QPointF(0, 0.5), QPointF(width(), 0.5));
}

void retireWidget(QWidget* going, QWidget* stable) {
  if (!going) return;
  QWidget* focused = QApplication::focusWidget();
  if (focused && (focused == going || going->isAncestorOf(focused)) && stable) {
    // ClickFocus lets the widget hold focus without becoming a Tab stop. The policy stays changed
    // afterwards.
    if (stable->focusPolicy() == Qt::NoFocus) stable->setFocusPolicy(Qt::ClickFocus);
    stable->setFocus(Qt::OtherFocusReason);
  }
  going->hide();
  // Unparenting takes the widget out of its old parent's layout now, not when the deferred delete
  // runs. It follows hide() because a widget with no parent is a top-level window.
  going->setParent(nullptr);
  going->deleteLater();
}

void layOutAtOnce(const QList<QWidget*>& changed, QWidget* top) {
  // Each widget's distance from `top`. A walk up stops at a widget met from
  // an earlier change: its ancestors are known already.
  QHash<QWidget*, int> depth;
  // The walks below end at a known widget, with `top` as the first one. With a null `top` every
  // walk runs past the root and nothing is laid out.
  if (top) depth.insert(top, 0);
  for (QWidget* widget : changed) {
    QList<QWidget*> path;
    QWidget* step = widget;
    while (step && !depth.contains(step)) {
      path.append(step);
      step = step->parentWidget();
    }
    if (!step) continue;  // not under `top`
    const int base = depth.value(step);
    // The path runs from the widget upwards, so its first entry is the deepest. For top > card >
    // row > label the path is label, row, card; with base 0 they get depths 3, 2 and 1.
    for (qsizetype i = 0; i < path.size(); ++i) depth.insert(path[i], base + int(path.size() - i));
    // A widget just shown has its parts shown after its own layout ran, so
    // their layouts wait too.
    QList<QWidget*> below{widget};
    while (!below.isEmpty()) {
      QWidget* parent = below.takeLast();
      const int level = depth.value(parent) + 1;
      for (QObject* child : parent->children()) {
        auto* part = qobject_cast<QWidget*>(child);
        // children() also returns layouts and other objects that are not widgets, which the cast
        // turns to null. Windows are skipped because a parent's layout does not place them.
        if (!part || part->isWindow() || part->isHidden() || depth.contains(part)) continue;
        depth.insert(part, level);
        below.append(part);
      }
    }
  }
  QList<std::pair<int, QWidget*>> order;
  order.reserve(depth.size());
  for (auto it = depth.cbegin(); it != depth.cend(); ++it) order.append({it.value(), it.key()});
  // The hash has no useful order, so the depths are sorted here. Ties may fall either way, since
  // two widgets at the same depth cannot contain each other.
  std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& entry : order) {
    if (entry.second == top) continue;
    // activate() redoes a layout only if it is marked as needing it, so entries that are already
    // settled cost little.
    if (QLayout* layout = entry.second->layout()) layout->activate();
  }
}

// The colour is resolved each time the style runs, with the main ink as the fallback passed to
// resolve; peopleMono passes the tertiary ink instead.
StyleFn peopleStyle(double size, ColourRef colour, int weight) {
  return [size, colour, weight](const QuorvelType& t) {
    return t.sans(size, {.colour = colour.resolve(t.tokens(), &QuorvelTokens::ink), .weight = weight});
  };
}

// The label is returned without a parent, so the caller must put it in a layout or otherwise take
// ownership.
TextLabel* peopleText(const QString& text, double size, ColourRef colour, int weight) {
  return new TextLabel(text, peopleStyle(size, colour, weight));
}

TextLabel* peopleMono(const QString& text, double size, ColourRef colour, int weight) {
  return new TextLabel(text, [size, colour, weight](const QuorvelType& t) {
    return t.mono(size,
                  {.colour = colour.resolve(t.tokens(), &QuorvelTokens::inkTertiary), .weight = weight});
  });
}

}  // namespace quorvel

#include "moc_people_parts.cpp"
