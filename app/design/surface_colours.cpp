/*
 * Both functions mix roles of the token set passed in, in floating point with alpha included, and
 * keep no state.
 */
#include "design/surface_colours.h"

namespace quorvel {

QColor accentSubtle(const QuorvelTokens& tokens) {
  const double a = 0.08 * tokens.accent.alphaF();
  const QColor& under = tokens.surface;
  // Source-over compositing: with accent and surface both opaque, a is 0.08 and outAlpha is 0.08 +
  // 1 * 0.92 = 1.
  const double outAlpha = a + under.alphaF() * (1 - a);
  // Two fully transparent inputs give 0 here, which channel would divide by.
  if (outAlpha <= 0) return QColor(Qt::transparent);
  const auto channel = [&](double accent, double surface) {
    return (accent * a + surface * under.alphaF() * (1 - a)) / outAlpha;
  };
  return QColor::fromRgbF(float(channel(tokens.accent.redF(), under.redF())),
                          float(channel(tokens.accent.greenF(), under.greenF())),
                          float(channel(tokens.accent.blueF(), under.blueF())), float(outAlpha));
}

QColor writingBarColor(const QuorvelTokens& tokens) {
  const QColor& low = tokens.canvas;
  const QColor& high = tokens.surface;
  return QColor::fromRgbF(float((low.redF() + high.redF()) / 2), float((low.greenF() + high.greenF()) / 2),
                          float((low.blueF() + high.blueF()) / 2), float((low.alphaF() + high.alphaF()) / 2));
}

}  // namespace quorvel
