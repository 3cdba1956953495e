/*
 * Paints a fixed block of badge, title and wrapped hint without child widgets. One private routine
 * breaks the hint into lines for a given width, and both the height query and the painting run it,
 * so the height reported to a layout matches the text that is drawn. The two methods add up the
 * same badge, gap and title sizes, and a change to one sum has to be made in the other. No layout
 * is kept between calls.
 */
#include "desktop/pages/reader/nothing_marked_view.h"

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

namespace {
constexpr const AnnotationsPanelStyle& kNothingStyle = kAnnotationsPanelStyle;
}  // namespace

// ---- NothingMarkedView

namespace {

const QString kNothingTitle = QStringLiteral("Nothing marked yet");
// The hint is held in three pieces so that the place of the key can be worked out from their
// lengths.
const QString kNothingHintBefore = QStringLiteral("Select any passage to highlight it, or press ");
const QString kNothingKey = QStringLiteral("N");
const QString kNothingHintAfter = QStringLiteral(
    " to drop a note where you are. Everything you mark appears here and in the project\u2019s notes.");

}  // namespace

NothingMarkedView::NothingMarkedView(QWidget* parent) : KitWidget(parent) {
  // Clicks and wheel turns pass through to whatever lies beneath.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(text());
}

QString NothingMarkedView::text() {
  return kNothingTitle + QStringLiteral("\n\n") + kNothingHintBefore + kNothingKey + kNothingHintAfter;
}

double NothingMarkedView::layoutHint(QTextLayout& layout, double width) const {
  const QuorvelType t = type();
  const QuorvelTextStyle body = t.sans(kNothingStyle.emptySize, {.colour = tokens().inkTertiary});
  const QuorvelTextStyle key = t.mono(kNothingStyle.nothingKeySize, {.colour = tokens().inkSecondary});
  layout.setText(kNothingHintBefore + kNothingKey + kNothingHintAfter);
  layout.setFont(body.font());
  QTextCharFormat keyFormat;
  keyFormat.setFont(key.font());
  keyFormat.setForeground(key.colour);
  // The piece before the key is 45 characters long, so the key format covers one character from
  // position 45. Rewording the hint keeps this right while the text is joined from the same three
  // pieces.
  layout.setFormats(
      {QTextLayout::FormatRange{int(kNothingHintBefore.size()), int(kNothingKey.size()), keyFormat}});
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const double leading = QFontMetricsF(body.font()).height() * kNothingStyle.nothingLeading;
  double y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height() + leading;
  }
  layout.endLayout();
  // The loop adds leading after the last line too, and it is taken off here: three lines of 16
  // with a leading of 8 give 72 - 8 = 64. The lower bound covers a layout without lines.
  return std::max(0.0, y - leading);
}

int NothingMarkedView::heightForWidth(int width) const {
  QTextLayout hint;
  const double title =
      QFontMetricsF(type().sans(kNothingStyle.titleSize, {.weight = kNothingStyle.strongWeight}).font())
          .height();
  // Rounded up, so a fractional height does not cut off the last line. The title counts as one
  // line at every width, as it is drawn unwrapped.
  return int(std::ceil(kNothingStyle.nothingBadge + kNothingStyle.nothingTitleGap + title +
                       kNothingStyle.nothingHintGap + layoutHint(hint, width)));
}

void NothingMarkedView::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF badge(width() / 2.0 - kNothingStyle.nothingBadge / 2, 0, kNothingStyle.nothingBadge,
                     kNothingStyle.nothingBadge);
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.fill);
  painter.drawEllipse(badge);
  paintIcon(painter, badge, icons::highlighter, kNothingStyle.nothingIcon, t.inkSecondary);
  const QuorvelTextStyle title = type().sans(kNothingStyle.titleSize, {.weight = kNothingStyle.strongWeight});
  const double titleTop = kNothingStyle.nothingBadge + kNothingStyle.nothingTitleGap;
  const double titleHeight = QFontMetricsF(title.font()).height();
  painter.setFont(title.font());
  painter.setPen(t.ink);
  painter.drawText(QRectF(0, titleTop, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   kNothingTitle);
  QTextLayout hint;
  layoutHint(hint, width());
  // Only the key carries a colour in its format. The rest of the hint takes the painter's pen,
  // which must therefore be set before the layout is drawn.
  painter.setPen(t.inkTertiary);
  hint.draw(&painter, QPointF(0, titleTop + titleHeight + kNothingStyle.nothingHintGap));
}

}  // namespace quorvel

#include "moc_nothing_marked_view.cpp"
