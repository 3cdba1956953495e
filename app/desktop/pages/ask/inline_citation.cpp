#include "desktop/pages/ask/inline_citation.h"

#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"

namespace quorvel {

QuorvelTextStyle AnswerChip::text(const QuorvelType& type, const QColor& colour) {
  return type.mono(10, {.colour = colour, .height = 1.0, .weight = 600});
}

InlineCitation::InlineCitation(qint64 marker, QWidget* parent) : HoverTap(parent), _marker(marker) {
  setObjectName(keyFor(marker));
  setSemanticLabel(QStringLiteral("Citation ") + QString::number(marker));
}

QString InlineCitation::keyFor(qint64 marker) {
  return QStringLiteral("citation-chip-") + QString::number(marker);
}

void InlineCitation::set(bool selected, const std::optional<QString>& title, std::function<void()> onTap) {
  // An answer that settles hands every chip its title at once: a chip whose
  // look and action stay as they were is left alone (a new tool tip or action
  // is an event and a repaint per chip).
  setSelected(selected);
  const QString named = title.value_or(QStringLiteral("Source"));
  if (!_named || named != *_named) {
    _named = named;
    setToolTip(plainToolTip(named));
  }
  if (bool(onTap) != enabledTap() || !_tapSet) {
    _tapSet = true;
    setOnTap(std::move(onTap));
  }
}

QSize InlineCitation::sizeHint() const {
  const double width = textWidth(QString::number(_marker), AnswerChip::text(type(), QColor())) + 10;
  return {int(std::ceil(std::max(width, AnswerChip::kHeight + 2))), int(AnswerChip::kHeight)};
}

void InlineCitation::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  const AskColours colours = AskColours::of(t);
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (selected()) {
    paintBox(painter, box, 4, t.accent, t.accent);
  } else if (hovered) {
    paintBox(painter, box, 4, withAlpha(t.accent, 0.18), t.accent);
  } else {
    paintBox(painter, box, 4, colours.markerFill, colours.markerBorder);
  }
  paintText(painter, QRectF(rect()), QString::number(_marker),
            AnswerChip::text(type(), selected() ? t.onAccent : colours.markerText),
            {Qt::AlignCenter, 1, false});
}

}  // namespace quorvel

#include "moc_inline_citation.cpp"
