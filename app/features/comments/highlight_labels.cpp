/*
 * Supplies the built-in highlight labels and reads a project's palette over them. Each palette
 * entry is matched by key to a default, which fills in a missing name or a colour that is absent
 * or unreadable.
 */
#include "features/comments/highlight_labels.h"

#include "models/wire/annotations_wire.h"

namespace quorvel {

const QList<HighlightLabel>& defaultHighlightLabels() {
  // Built once and kept for the life of the program, so references to the list and to its labels
  // stay valid.
  static const QList<HighlightLabel> labels{
      {QStringLiteral("1"), QStringLiteral("Key claim"), 0xFFEFD469, 0xFFFBEFB6},
      {QStringLiteral("2"), QStringLiteral("Method"), 0xFF8CC7A6, 0xFFCFE9D8},
      {QStringLiteral("3"), QStringLiteral("Evidence"), 0xFF8FB8E0, 0xFFD3E3F5},
      {QStringLiteral("4"), QStringLiteral("Disagree"), 0xFFDE9D9D, 0xFFF6D9D9},
      {QStringLiteral("5"), QStringLiteral("Open question"), 0xFFB49CE6, 0xFFE4DAF8},
  };
  return labels;
}

const HighlightLabel& defaultHighlightLabel(const QString& key) {
  for (const HighlightLabel& label : defaultHighlightLabels()) {
    if (label.key == key) return label;
  }
  return defaultHighlightLabels().first();
}

std::optional<quint32> parseHexArgb(const QString& text) {
  QString hex = text;
  // The "#" goes before the trim, so "# EFD469" is read, while " #EFD469" keeps its "#", counts
  // seven characters and gives none.
  if (hex.startsWith(u'#')) hex.remove(0, 1);
  hex = hex.trimmed();
  if (hex.size() != 6 && hex.size() != 8) return std::nullopt;
  bool ok = false;
  const quint32 value = hex.toUInt(&ok, 16);
  if (!ok) return std::nullopt;
  // Six digits get full opacity: "EFD469" becomes 0xFFEFD469. Eight digits bring their own alpha.
  return hex.size() == 6 ? (0xFF000000u | value) : value;
}

QList<HighlightLabel> paletteFromAnswer(const Json& answer) {
  QList<HighlightLabel> labels;
  const auto entries = AnnotationPaletteWire(shareJson(answer)).entries();
  if (!entries) return labels;
  const auto colour = [](const std::optional<QString>& text, quint32 fallback) {
    if (!text || text->isEmpty()) return fallback;
    return parseHexArgb(*text).value_or(fallback);
  };
  for (const AnnotationPaletteEntryWire& entry : *entries) {
    // An entry without a key keeps an empty key and borrows from the first default.
    const QString key = entry.key().value_or(QString());
    const HighlightLabel& fallback = defaultHighlightLabel(key);
    const QString name = entry.name().value_or(QString());
    labels.append({key, name.isEmpty() ? fallback.name : name, colour(entry.dot(), fallback.dot),
                   colour(entry.tint(), fallback.tint)});
  }
  return labels;
}

}  // namespace quorvel
