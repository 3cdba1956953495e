/*
 * Supplies a plain label, a self-painted caption and a scrolling wrapper for a panel's rows. The
 * caption looks up its measures by placement both when it reports its size and when it paints, so
 * the two agree.
 */
#include "desktop/chrome/chrome_text_label.h"

#include <QPainter>
#include <QScrollArea>

#include <algorithm>

#include "design/paint.h"
#include "design/plain_text.h"

namespace quorvel {

namespace {

struct CaptionStyle {
  double textSize = 10.5;
  // The menu rows' horizontal padding, so headings line up with row icons.
  double inset = 10;
  double top = 8;
  double bottom = 4;
};
constexpr CaptionStyle kCaption;

}  // namespace

QLabel* chromeTextLabel(const QString& text, QWidget* parent, bool bold) {
  auto* label = plainLabel(text, parent);
  // Keeps angle brackets in a text as typed; QLabel's default format may take them for rich text.
  label->setTextFormat(Qt::PlainText);
  QFont font = label->font();
  font.setBold(bold);
  label->setFont(font);
  return label;
}

ChromeCaption::ChromeCaption(const QString& text, QWidget* parent, Placement placement)
    : KitWidget(parent), _text(text), _placement(placement) {
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setAccessibleName(text);
}

namespace {
// A heading keeps the full measures; a mark shares only the text size and has all its padding set
// to zero.
CaptionStyle captionStyle(ChromeCaption::Placement placement) {
  if (placement == ChromeCaption::Placement::heading) return kCaption;
  CaptionStyle mark = kCaption;
  mark.inset = mark.top = mark.bottom = 0;
  return mark;
}
}  // namespace

QSize ChromeCaption::sizeHint() const {
  const CaptionStyle caption = captionStyle(_placement);
  const QuorvelTextStyle style = type().mono(caption.textSize);
  const double height = QFontMetricsF(style.font()).height() + caption.top + caption.bottom;
  // Rounded up: a text 40.2 wide asks for 61 as a heading and 41 as a mark.
  return {qCeil(textWidth(_text, style) + 2 * caption.inset), qCeil(height)};
}

void ChromeCaption::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const CaptionStyle caption = captionStyle(_placement);
  const QuorvelTextStyle style = type().mono(caption.textSize, {.colour = tokens().inkTertiary});
  // A heading squeezed to 15 pixels would get 15 - 20 = -5, so the width stops at zero.
  const QRectF box(caption.inset, caption.top, std::max(0.0, width() - 2 * caption.inset),
                   height() - caption.top - caption.bottom);
  paintText(painter, box, _text, style, TextOptions{Qt::AlignLeft | Qt::AlignVCenter, 1, false});
}

QWidget* chromePanelList(QWidget* rows, QWidget* panel, int maxHeight) {
  auto* scroller = new QScrollArea(panel);
  // The scroll area takes ownership of rows and deletes them with itself.
  scroller->setWidget(rows);
  scroller->setWidgetResizable(true);
  scroller->setFrameShape(QFrame::NoFrame);
  scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The rows take the focus (and are scrolled into view when they do).
  scroller->setFocusPolicy(Qt::NoFocus);
  // QScrollArea makes its widget fill its background: keep both see-through.
  scroller->setAutoFillBackground(false);
  scroller->viewport()->setAutoFillBackground(false);
  rows->setAutoFillBackground(false);
  scroller->setMaximumHeight(maxHeight);
  // With a limit of 300, rows 120 tall give a minimum of 120, and rows 500 tall give 300, which
  // fixes the height. The hint is read once, so rows added later do not raise it.
  scroller->setMinimumHeight(std::min(rows->sizeHint().height(), maxHeight));
  return scroller;
}

}  // namespace quorvel

#include "moc_chrome_text_label.cpp"
