/*
 * Picks one of two fixed colour sets by brightness: a widget leads to its tokens, and those lead
 * to the dark or the light set.
 */
#include "ui/kit/tones.h"

#include "design/quorvel_tokens.h"

namespace quorvel {

const TTones& TTones::light() {
  // The colours are matched to the fields by position, so they must keep the order of the struct's
  // declaration.
  static const TTones tones{QColor(0xE3F1F8), QColor(0x006486), QColor(0xFBE7A1), QColor(0xB9D9EE),
                            QColor(0xEEF6FB), QColor(0xE6F2EB), QColor(0xC4E0CF), QColor(0xE2F4F2),
                            QColor(0xC0E6E1), QColor(0x1F5751)};
  return tones;
}

const TTones& TTones::dark() {
  static const TTones tones{QColor(0x15313D), QColor(0x7CC8EA), QColor(0x6B5A1C), QColor(0x1E4A63),
                            QColor(0x1B2A33), QColor(0x1C3327), QColor(0x2C5040), QColor(0x173532),
                            QColor(0x285550), QColor(0x8FD6CC)};
  return tones;
}

const TTones& TTones::forTokens(const QuorvelTokens& tokens) { return tokens.isDark() ? dark() : light(); }

const TTones& TTones::of(const QWidget* widget) { return forTokens(QuorvelTokens::of(widget)); }

}  // namespace quorvel
