/*
 * Lays out an icon, a stretching label and an optional trailing widget in one row, and paints the
 * rounded background behind them. The colours are looked up from the tokens on each paint, so none
 * are stored.
 */
#include "desktop/pages/ask/answer_status_box.h"

#include <QHBoxLayout>
#include <QPainter>

#include "design/paint.h"
#include "desktop/pages/ask/ask_styles.h"

namespace quorvel {

namespace {

// The box's icon, in the tertiary ink.
class StatusGlyph : public KitWidget {
 public:
  explicit StatusGlyph(const Icon& icon) : _icon(icon) { setFixedSize(14, 14); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(rect()), _icon, 14, tokens().inkTertiary);
  }

 private:
  Icon _icon;
};

}  // namespace

AnswerStatusBox::AnswerStatusBox(const Icon& icon, const QString& text, StyleFn style, QWidget* trailing,
                                 bool tinted, QWidget* parent)
    : KitWidget(parent), _tinted(tinted) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 8, 8, 8);
  row->setSpacing(9);
  // Aligned to the top so the icon stays beside the first line when the text wraps.
  row->addWidget(new StatusGlyph(icon), 0, Qt::AlignTop);
  _label = new TextLabel(text, std::move(style));
  _label->setObjectName(QStringLiteral("answer-status-text"));
  _label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The only item with stretch: the label takes the spare width and pushes the trailing widget to
  // the right edge.
  row->addWidget(_label, 1);
  // May be null, for a box of icon and text alone.
  if (trailing) row->addWidget(trailing, 0, Qt::AlignVCenter);
}

void AnswerStatusBox::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const AskColours colours = AskColours::of(t);
  // The half-pixel inset puts the edges on pixel centres, where a thin antialiased border stays
  // sharp: a box 40 wide is painted from 0.5 to 39.5.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, _tinted ? colours.noticeFill : t.fill,
           _tinted ? colours.noticeBorder : t.border);
}

}  // namespace quorvel

#include "moc_answer_status_box.cpp"
