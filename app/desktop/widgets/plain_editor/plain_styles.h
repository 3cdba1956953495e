#pragma once

// The block editor's text styles and colours, made from the design tokens of
// the theme in force, and the vertical space around each kind of block. The
// editor makes a new set at every build, so a theme change reaches every
// block on the next paint.

#include <QColor>
#include <QTextCharFormat>

#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "models/json.h"

namespace quorvel {

class PlainEditorStyles {
 public:
  explicit PlainEditorStyles(const QuorvelTokens& tokens);

  [[nodiscard]] const QuorvelTokens& tokens() const { return _tokens; }
  [[nodiscard]] const QuorvelType& type() const { return _type; }

  // The accent tint at 22 %: a selection the editor paints itself.
  [[nodiscard]] QColor selection() const;
  // The accent at 30 %: the ring around a selected image.
  [[nodiscard]] QColor selectedRing() const;
  [[nodiscard]] QuorvelTextStyle body() const;
  [[nodiscard]] QuorvelTextStyle caption() const;
  [[nodiscard]] QuorvelTextStyle cell() const;
  [[nodiscard]] QuorvelTextStyle code() const;
  [[nodiscard]] QuorvelTextStyle chip() const;
  // No colour of its own: the caller keeps the inherited one.
  [[nodiscard]] QuorvelTextStyle heading(int level, const QColor& colour) const;

  // What a mark of the type adds to a run of the base style; nothing for an
  // unknown type.
  [[nodiscard]] QTextCharFormat mark(const QString& type, const QuorvelTextStyle& base) const;
  // The size of code-marked text in a run of the base size (0: no size).
  static double codeMarkSize(double baseSize) { return 0.875 * (baseSize > 0 ? baseSize : 16); }

 private:
  QuorvelTokens _tokens;
  QuorvelType _type;
};

struct PlainBlockMargins {
  double after = 0;
  double before = 0;
  bool operator==(const PlainBlockMargins&) const = default;
};

// The space after and before a block; `first` tells whether it is the first
// of its siblings, `compact` that it stands in a table cell.
PlainBlockMargins plainBlockMargins(const Json& node, bool first, bool compact);

// A format carrying the whole text style (family, size, weight, colour).
QTextCharFormat plainCharFormat(const QuorvelTextStyle& style);

}  // namespace quorvel
