/*
 * Turns note text or a paper title into a title that is never empty, working from the given string
 * alone with no shared state.
 */
#include "features/notes/note_title.h"

#include <QStringList>

namespace quorvel {

QString deriveNoteTitle(const QString& text) {
  constexpr qsizetype limit = 80;
  for (const QString& raw : text.split(u'\n')) {
    const QString line = raw.trimmed();
    if (line.isEmpty()) continue;
    if (line.size() <= limit) return line;
    QString cut = line.left(limit);
    while (!cut.isEmpty() && cut.back().isSpace()) cut.chop(1);
    return cut + QStringLiteral("…");
  }
  return QStringLiteral("Quick note");
}

QString noteTitleFor(const QString& paperTitle) {
  const QString trimmed = paperTitle.trimmed();
  QString head = trimmed.section(QLatin1Char(':'), 0, 0).trimmed();
  // For ": nothing before" the part ahead of the colon is empty, so the whole trimmed title is
  // used.
  if (head.isEmpty()) head = trimmed;
  return (QStringLiteral("Notes on ") + head).left(240);
}

}  // namespace quorvel
