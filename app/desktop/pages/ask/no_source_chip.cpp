/*
 * Paints a fixed warning label, sized to its own words and given a tooltip that says why the claim
 * stands without a source.
 */
#include "desktop/pages/ask/no_source_chip.h"

#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/ask/inline_citation.h"

namespace quorvel {

NoSourceChip::NoSourceChip(QWidget* parent) : KitWidget(parent) {
  setToolTip(plainToolTip(QStringLiteral(
      "This claim could not be traced to a passage in the papers, so it is not shown as sourced.")));
}

QSize NoSourceChip::sizeHint() const {
  // Measured in the text style paintEvent() draws with and rounded up, so the words fit; the added
  // 10 leaves about 5 on either side of them. The colour is left unset because it has no bearing
  // on the width.
  return {int(std::ceil(textWidth(QStringLiteral("NO SOURCE"), AnswerChip::text(type(), QColor())) + 10)),
          int(AnswerChip::kHeight)};
}

void NoSourceChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  paintBox(painter, QRectF(rect()), 4, t.warningTint, t.warningBorder);
  paintText(painter, QRectF(rect()), QStringLiteral("NO SOURCE"), AnswerChip::text(type(), t.warningInk),
            {Qt::AlignCenter, 1, false});
}

}  // namespace quorvel

#include "moc_no_source_chip.cpp"
