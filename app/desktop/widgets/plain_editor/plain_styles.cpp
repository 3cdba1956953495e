/*
 * Turns the design tokens into text styles, colours and character formats for the editor's blocks,
 * and picks the space around a block from its JSON node. The style methods fill a size, line
 * height and colour into a serif, sans or mono style. mark() builds a partial format to lay over
 * such a base style, while plainCharFormat() turns a style into a complete one. Nodes with missing
 * or mistyped fields fall back to defaults instead of failing.
 */
#include "desktop/widgets/plain_editor/plain_styles.h"

#include <QFont>

#include "models/json_reading.h"
#include "models/truncated_integer.h"

namespace quorvel {
namespace {

std::string styleNodeType(const Json& node) {
  if (!node.is_object()) return {};
  const auto it = node.find("type");
  return it != node.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing, mistyped or unreadable level counts as 1, which plainBlockMargins spaces like
// ordinary text: attrs with level 2 give 2, empty attrs give 1.
int styleHeadingLevel(const Json& node) {
  if (!node.is_object() || !node.contains("attrs") || !node["attrs"].is_object()) return 1;
  const Json& attrs = node["attrs"];
  const auto it = attrs.find("level");
  if (it == attrs.end()) return 1;
  const std::optional<qint64> level = jsonNumber(*it);
  return level ? clampedInt(*level) : 1;
}

}  // namespace

// _type is built from the member _tokens, not from the argument, so _tokens must stay declared
// before _type.
PlainEditorStyles::PlainEditorStyles(const QuorvelTokens& tokens) : _tokens(tokens), _type(_tokens, false) {}

QColor PlainEditorStyles::selection() const { return withAlpha(_tokens.focusRing, 0.22); }
QColor PlainEditorStyles::selectedRing() const { return withAlpha(_tokens.accent, 0.3); }

QuorvelTextStyle PlainEditorStyles::body() const {
  return _type.serif(16, TextArgs{.colour = _tokens.ink, .height = 1.6});
}
QuorvelTextStyle PlainEditorStyles::caption() const {
  return _type.sans(12, TextArgs{.colour = _tokens.inkTertiary, .height = 1.5});
}
QuorvelTextStyle PlainEditorStyles::cell() const {
  return _type.sans(14, TextArgs{.colour = _tokens.ink, .height = 1.5});
}
QuorvelTextStyle PlainEditorStyles::code() const {
  return _type.mono(13.5, TextArgs{.colour = _tokens.ink, .height = 1.5});
}
QuorvelTextStyle PlainEditorStyles::chip() const {
  return _type.mono(11, TextArgs{.colour = _tokens.success, .height = 1.4, .weight = 500});
}

// Levels other than 1, 2 and 3, zero and negative ones included, keep the starting size of 16 and
// height of 1.4.
QuorvelTextStyle PlainEditorStyles::heading(int level, const QColor& colour) const {
  double size = 16;
  double height = 1.4;
  if (level == 1) {
    size = 26;
    height = 1.3;
  } else if (level == 2) {
    size = 22;
    height = 1.3;
  } else if (level == 3) {
    size = 17;
  }
  return _type.serif(size, TextArgs{.colour = colour, .height = height, .weight = 600});
}

QTextCharFormat PlainEditorStyles::mark(const QString& type, const QuorvelTextStyle& base) const {
  QTextCharFormat format;
  if (type == QLatin1String("bold")) {
    format.setFontWeight(600);
  } else if (type == QLatin1String("italic")) {
    format.setFontItalic(true);
  } else if (type == QLatin1String("underline")) {
    format.setFontUnderline(true);
    format.setUnderlineColor(base.colour);
  } else if (type == QLatin1String("strike")) {
    format.setFontStrikeOut(true);
  } else if (type == QLatin1String("code")) {
    format.setBackground(_tokens.fill);
    format.setFontFamilies(QStringList{kMonoFamily});
    // The reduced size goes through a copy of the base style, so that font() converts it as it
    // does the text around it: a base of 16 gives 0.875 × 16 = 14.
    QuorvelTextStyle sized = base;
    sized.size = codeMarkSize(base.size);
    format.setFontPointSize(sized.font().pointSizeF());
  } else if (type == QLatin1String("link")) {
    format.setForeground(_tokens.accent);
    format.setFontUnderline(true);
    format.setUnderlineColor(_tokens.accent);
  } else if (type == QLatin1String("writingComment")) {
    format.setBackground(_tokens.warningTint);
    format.setUnderlineStyle(QTextCharFormat::DotLine);
    format.setUnderlineColor(_tokens.warning);
  }
  return format;
}

// The braces hold the space after, then the space before, as the struct declares them: a level 2
// heading with a sibling above it gets 12 after and 28 before. `first` matters to such headings
// alone.
PlainBlockMargins plainBlockMargins(const Json& node, bool first, bool compact) {
  if (compact) return {0, 0};
  const std::string type = styleNodeType(node);
  if (type == "heading" && styleHeadingLevel(node) != 1) return {12, first ? 0.0 : 28.0};
  if (type == "table") return {20, 8};
  if (type == "writingImage") return {20, 20};
  return {16, 0};
}

QTextCharFormat plainCharFormat(const QuorvelTextStyle& style) {
  QTextCharFormat format;
  // FontPropertiesAll also writes the font properties left at their defaults, so merging this
  // format over another leaves nothing of the other's font.
  format.setFont(style.font(), QTextCharFormat::FontPropertiesAll);
  format.setForeground(style.colour);
  return format;
}

}  // namespace quorvel
