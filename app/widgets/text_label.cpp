#include "widgets/text_label.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace quorvel {

TextLabel::TextLabel(const QString& text, StyleFn style, QWidget* parent)
    : KitWidget(parent), _text(text), _style(std::move(style)) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TextLabel::setText(const QString& text) {
  if (text == _text) return;
  _text = text;
  updateGeometry();
  update();
}

void TextLabel::setStyle(StyleFn style) {
  _style = std::move(style);
  updateGeometry();
  update();
}

void TextLabel::setOptions(const TextOptions& options) {
  _options = options;
  QSizePolicy policy = sizePolicy();
  policy.setHeightForWidth(hasHeightForWidth());
  setSizePolicy(policy);
  updateGeometry();
  update();
}

void TextLabel::setAlignment(Qt::Alignment alignment) {
  auto options = _options;
  options.alignment = alignment;
  setOptions(options);
}

void TextLabel::setMaxLines(int lines) {
  auto options = _options;
  options.maxLines = lines;
  setOptions(options);
}

void TextLabel::setWrap(bool wrap) {
  auto options = _options;
  options.wrap = wrap;
  setOptions(options);
}

QuorvelTextStyle TextLabel::resolvedStyle() const {
  const QuorvelType scale = type();
  return _style ? _style(scale) : scale.body();
}

// The contents margins are the label's padding: measured around the text,
// and the text drawn inside them, as a QLabel's are.
bool TextLabel::isElided() const {
  return textElides(shownText(), resolvedStyle(), contentsRect().width(), _options);
}

bool TextLabel::hasHeightForWidth() const { return _options.wrap && _options.maxLines != 1; }

QSize TextLabel::sizeHint() const {
  const QSizeF natural = measureText(shownText(), resolvedStyle(), 1e6, {.wrap = false});
  const QMargins pad = contentsMargins();
  return {int(std::ceil(natural.width())) + pad.left() + pad.right(),
          int(std::ceil(natural.height())) + pad.top() + pad.bottom()};
}

QSize TextLabel::minimumSizeHint() const {
  const auto style = resolvedStyle();
  const QMargins pad = contentsMargins();
  const int lineHeight = int(std::ceil(style.lineHeight())) + pad.top() + pad.bottom();
  // Single lines may shrink to their ellipsis; wrapping text to a short line.
  const int width = hasHeightForWidth()
                        ? std::min(sizeHint().width(), 60 + pad.left() + pad.right())
                        : int(std::ceil(textWidth(QStringLiteral("…"), style))) + pad.left() + pad.right();
  return {std::min(width, sizeHint().width()), lineHeight};
}

int TextLabel::heightForWidth(int width) const {
  // Layouts offer their own width, but a label with a narrower maximum is
  // laid out at that maximum and wraps into more lines.
  const QMargins pad = contentsMargins();
  width = std::max(0, std::min(width, maximumWidth()) - pad.left() - pad.right());
  return int(std::ceil(measureText(shownText(), resolvedStyle(), width, _options).height())) + pad.top() +
         pad.bottom();
}

void TextLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing);
  paintText(painter, QRectF(contentsRect()), shownText(), resolvedStyle(), _options);
}

}  // namespace quorvel

#include "moc_text_label.cpp"
