/*
 * Picks one of two fixed chart palettes by the brightness of the tokens and derives the topic
 * colour list from it.
 */
#include "desktop/pages/overview/data_colours.h"

#include "design/quorvel_tokens.h"

namespace quorvel {

const DataColours& DataColours::light() {
  static const DataColours colours{QColor(0x2C5FA8), QColor(0x1F8A76), QColor(0x9A6A21), QColor(0x7B4FA3),
                                   QColor(0xB14B4B), QColor(0x81807E), QColor(0xFFFEFD)};
  return colours;
}

const DataColours& DataColours::dark() {
  static const DataColours colours{QColor(0x79A9EB), QColor(0x71C7B7), QColor(0xE2BD70), QColor(0xBE9BE0),
                                   QColor(0xE58A8A), QColor(0x939290), QColor(0x181716)};
  return colours;
}

const DataColours& DataColours::of(const QuorvelTokens& tokens) { return tokens.isDark() ? dark() : light(); }

QList<QColor> topicColours(const QuorvelTokens& tokens) {
  const DataColours& data = DataColours::of(tokens);
  // The first colour comes from the tokens, the rest from the chart palette. The order matters
  // because topicColour() picks by index: topic 8 takes index 1, amber.
  return {tokens.success, data.amber, data.blue, data.teal, data.purple, data.red, data.grey};
}

}  // namespace quorvel
