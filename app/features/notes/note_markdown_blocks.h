#pragma once

// The block starts that the note Markdown reader tests and the writer guards
// against at the start of a written line.

#include <QChar>
#include <QString>
#include <QStringView>

#include <optional>

namespace quorvel::notemd {

struct ListMarker {
  bool ordered = false;
  // The bullet character, or the "." or ")" after the digits.
  QChar delimiter;
  qint64 number = 1;
  // Whether text (or spaces) follows the marker on its line.
  bool hasContent = false;
  // Where the item's first line begins.
  int contentColumn = 0;
  // The indentation of the item's further lines.
  int width = 0;
};

std::optional<ListMarker> markerOf(const QString& line);
bool isThematicBreakLine(const QString& line);
bool isHtmlBlockStart(const QString& line);
bool isDefinitionLine(const QString& line);

// A link definition read from `at` of lines joined by line feeds: the key
// of its label (definitionLabelKey) and where the line after it starts.
struct Definition {
  QString key;
  int end = 0;
};
std::optional<Definition> definitionAt(QStringView text, int at);
bool isTableDelimiterRow(const QString& line);

}  // namespace quorvel::notemd
