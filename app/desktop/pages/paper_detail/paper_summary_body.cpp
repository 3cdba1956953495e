#include "desktop/pages/paper_detail/paper_summary_body.h"

#include <QPainter>

#include <cmath>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"

namespace quorvel {

namespace {

QuorvelTextStyle critiqueText(const QuorvelType& t, bool none) {
  return t.readingFont(13, none ? 1.55 : 1.45,
                       none ? std::optional<QColor>(t.tokens().inkMeta) : std::nullopt);
}

}  // namespace

// ---- Markers

SummaryListMarker::SummaryListMarker(int number, QWidget* parent) : KitWidget(parent), _number(number) {
  setFixedSize(20, 20);
  setAccessibleName(QString::number(number));
}

SummaryListMarker::SummaryListMarker(const Icon& icon, QWidget* parent) : KitWidget(parent), _icon(icon) {
  setFixedSize(20, 20);
}

void SummaryListMarker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  if (_icon) {
    paintBox(painter, QRectF(rect()), 8, t.fill);
    paintIcon(painter, QRectF(4, 4, 12, 12), *_icon, 12, t.inkSecondary);
    return;
  }
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.fill);
  painter.drawEllipse(QRectF(rect()));
  const QuorvelTextStyle style = type().mono(11, {.colour = t.inkSecondary, .height = 1.0, .weight = 500});
  painter.setFont(style.font());
  painter.setPen(style.colour);
  painter.drawText(rect(), Qt::AlignCenter, QString::number(_number));
}

// ---- Result card

SummaryResultCard::SummaryResultCard(QString value, QString label, QWidget* parent)
    : KitWidget(parent), _value(std::move(value)), _label(std::move(label)) {
  setAccessibleName(_value + QLatin1Char(' ') + _label);
}

QSize SummaryResultCard::sizeHint() const {
  const QuorvelType t = type();
  const double inner = kWidth - 30;
  const double value = measureText(_value, t.sans(17, {.height = 1.2, .weight = 600}), inner).height();
  const double label =
      _label.isEmpty() ? 0 : measureText(_label, t.sans(12, {.height = 1.4}), inner).height();
  return {kWidth, int(std::ceil(13 + value + 4 + label + 13))};
}

void SummaryResultCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.border);
  const double inner = width() - 30;
  const QuorvelTextStyle valueStyle = ty.sans(17, {.height = 1.2, .weight = 600});
  const double valueHeight = measureText(_value, valueStyle, inner).height();
  paintText(painter, QRectF(15, 13, inner, valueHeight), _value, valueStyle);
  paintText(painter, QRectF(15, 13 + valueHeight + 4, inner, height() - valueHeight - 30), _label,
            ty.sans(12, {.colour = t.inkMeta, .height = 1.4}));
}

// ---- Critique card

SummaryCritiqueCard::SummaryCritiqueCard(QString title, const Icon& icon, ColourRole colour,
                                         QList<QString> items, QWidget* parent)
    : KitWidget(parent), _title(std::move(title)), _icon(icon), _colour(colour), _items(std::move(items)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setAccessibleName(_title);
  setAccessibleDescription(lines().join(QLatin1Char('\n')));
}

QList<QString> SummaryCritiqueCard::lines() const {
  return _items.isEmpty() ? QList<QString>{QStringLiteral("The model named none.")} : _items;
}

int SummaryCritiqueCard::heightForWidth(int width) const {
  const QuorvelType t = type();
  const double textWidth = std::max(40.0, width - 32.0 - (_items.isEmpty() ? 0 : 15));
  double height = 15 + microLabel(t).lineHeight() + 11;
  const QList<QString> all = lines();
  for (qsizetype i = 0; i < all.size(); ++i) {
    if (i > 0) height += 10;
    height += measureText(all.at(i), critiqueText(t, _items.isEmpty()), textWidth).height();
  }
  return int(std::ceil(height + 15));
}

void SummaryCritiqueCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  const QColor colour = t.*_colour;
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.surface, t.border);
  const QuorvelTextStyle head = microLabel(ty);
  paintIcon(painter, QRectF(16, 15 + (head.lineHeight() - 14) / 2, 14, 14), _icon, 14, colour);
  paintText(painter, QRectF(16 + 14 + 8, 15, width() - 54, head.lineHeight()), _title, head, {.maxLines = 1});
  double y = 15 + head.lineHeight() + 11;
  const bool none = _items.isEmpty();
  const double left = none ? 16 : 16 + 15;
  const double textWidth = std::max(40.0, width() - left - 16);
  const QuorvelTextStyle text = critiqueText(ty, none);
  for (const QString& line : lines()) {
    const double h = measureText(line, text, textWidth).height();
    if (!none) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour);
      painter.drawEllipse(QRectF(16, y + 7, 5, 5));
    }
    paintText(painter, QRectF(left, y, textWidth, h), line, text);
    y += h + 10;
  }
}

}  // namespace quorvel
