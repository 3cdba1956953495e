#pragma once

// The chart palette of the overview's library charts, in a light and a dark
// variant that follow the brightness of the token set in force.

#include <QColor>
#include <QList>

namespace quorvel {

class QuorvelTokens;

struct DataColours {
  QColor blue, teal, amber, purple, red, grey, surface;

  static const DataColours& light();
  static const DataColours& dark();
  static const DataColours& of(const QuorvelTokens& tokens);
};

// The seven topic colours; topic i takes colour i modulo 7 everywhere.
QList<QColor> topicColours(const QuorvelTokens& tokens);
inline QColor topicColour(const QList<QColor>& colours, int topic) {
  return colours.at(topic % colours.size());
}

}  // namespace quorvel
