/*
 * Maps an optional score to a tone, a label, a tooltip and a pair of colours, and paints them as a
 * small rounded pill with an icon and a word. The pill stores just the score and derives the tone
 * anew whenever it is measured, painted or named for assistive technology, so these agree. A pill
 * without a score shows a dash in neutral colours. sizeHint() and paintEvent() share their
 * paddings and gaps as plain numbers and must be changed together.
 */
#include "desktop/widgets/significance_pill.h"

#include <QPainter>

#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"

namespace quorvel {

// The tone's number is the index here and in the colour tables below, so a new or moved tone needs
// all three arrays changed in the same order.
QString toString(SignificanceTone tone) {
  static const char* names[] = {"high", "medium", "low"};
  return QStringLiteral("SignificanceTone.") + QLatin1String(names[int(tone)]);
}

SignificanceTint SignificanceTint::of(const QuorvelTokens& tokens, SignificanceTone tone) {
  // Each row is one tone: the background, then the ink.
  static constexpr QRgb light[3][2] = {{0xDCF3E9, 0x0E5C43}, {0xFAF0D7, 0x6B4E0A}, {0xEBEAE8, 0x5C5B5A}};
  static constexpr QRgb dark[3][2] = {{0x0E2C21, 0x98D3B9}, {0x2B2000, 0xD9BD8A}, {0x272625, 0xBCBAB8}};
  const auto& row = tokens.isDark() ? dark[int(tone)] : light[int(tone)];
  return {QColor::fromRgb(row[0] | 0xFF000000u), QColor::fromRgb(row[1] | 0xFF000000u)};
}

// Compares the unrounded score, so 61.9 is medium although the tooltip shows it as 62. No score
// gives no tone, which differs from a score of 0, which is low.
std::optional<SignificanceTone> significanceTone(std::optional<double> score) {
  if (!score) return std::nullopt;
  if (*score >= 62) return SignificanceTone::high;
  if (*score >= 50) return SignificanceTone::medium;
  return SignificanceTone::low;
}

QString significanceLabel(SignificanceTone tone) {
  switch (tone) {
    case SignificanceTone::high:
      return QStringLiteral("High");
    case SignificanceTone::medium:
      return QStringLiteral("Medium");
    case SignificanceTone::low:
      return QStringLiteral("Low");
  }
  return {};
}

// The cut at 76 splits the high tone into two verdicts; the other cuts match significanceTone().
// Only the printed number is rounded: 75.6 reads 76 but is still "Strongly relevant".
QString significanceTitle(std::optional<double> score) {
  if (!score) return QStringLiteral("Not scored yet: waiting for the paper to be indexed");
  QString verdict;
  if (*score >= 76)
    verdict = QStringLiteral("Core to this project");
  else if (*score >= 62)
    verdict = QStringLiteral("Strongly relevant");
  else if (*score >= 50)
    verdict = QStringLiteral("Supporting");
  else
    verdict = QStringLiteral("Peripheral");
  return QStringLiteral("Significance %1 · %2").arg(std::lround(*score)).arg(verdict);
}

namespace {
Icon toneIcon(SignificanceTone tone) {
  switch (tone) {
    case SignificanceTone::high:
      return icons::trendingUp;
    case SignificanceTone::medium:
      return icons::minus;
    case SignificanceTone::low:
      return icons::trendingDown;
  }
  return {};
}
}  // namespace

SignificancePill::SignificancePill(std::optional<double> score, QWidget* parent)
    : KitWidget(parent), _score(score) {
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setToolTip(plainToolTip(significanceTitle(score)));
}

// The new label may be wider or narrower, so the layout is asked to measure again as well as the
// pill to repaint.
void SignificancePill::setScore(std::optional<double> score) {
  _score = score;
  setToolTip(plainToolTip(significanceTitle(score)));
  updateGeometry();
  update();
}

QString SignificancePill::accessibleFallbackName() const {
  const auto tone = significanceTone(_score);
  return tone ? QStringLiteral("Significance ") + significanceLabel(*tone)
              : QStringLiteral("Significance not scored");
}

QSize SignificancePill::sizeHint() const {
  const auto style = type().sans(11, {.height = 1.3, .weight = 500});
  const auto tone = significanceTone(_score);
  // With a tone: a 12 wide icon, a gap of 4 and the label; without one, the dash with 4 on either
  // side. The paddings of 6 left, 8 right and 3 above and below are added last, and rounding up
  // keeps the text from being cut.
  const double content = tone ? 12 + 4 + textWidth(significanceLabel(*tone), style)
                              : 4 + textWidth(QStringLiteral("–"), style) + 4;
  return {int(std::ceil(6 + content + 8)), int(std::ceil(3 + style.lineHeight() + 3))};
}

void SignificancePill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const auto& t = tokens();
  const auto tone = significanceTone(_score);
  const SignificanceTint tint = tone ? SignificanceTint::of(t, *tone) : SignificanceTint{t.fill, t.inkMeta};
  paintBox(painter, QRectF(rect()), 999, tint.background);
  const auto style = type().sans(11, {.colour = tint.ink, .height = 1.3, .weight = 500});
  const QRectF content = QRectF(rect()).adjusted(6, 3, -8, -3);
  if (tone) {
    paintIcon(painter, QRectF(content.left(), content.center().y() - 6, 12, 12), toneIcon(*tone), 12,
              tint.ink);
    // 16 is the icon's 12 plus the gap of 4 counted in sizeHint().
    paintText(painter, content.adjusted(16, 0, 0, 0), significanceLabel(*tone), style,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  } else {
    paintText(painter, content.adjusted(4, 0, 0, 0), QStringLiteral("–"), style,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  }
}

}  // namespace quorvel

#include "moc_significance_pill.cpp"
