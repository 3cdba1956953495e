#pragma once

// One box shadow: colour, offset, blur radius and spread, in logical pixels.

#include <QColor>
#include <QList>
#include <QPointF>

namespace quorvel {

struct QuorvelShadow {
  QColor colour;
  QPointF offset;
  double blur = 0;
  double spread = 0;

  friend bool operator==(const QuorvelShadow& a, const QuorvelShadow& b) {
    return a.colour == b.colour && a.offset == b.offset && a.blur == b.blur && a.spread == b.spread;
  }
};

using QuorvelShadows = QList<QuorvelShadow>;

}  // namespace quorvel
