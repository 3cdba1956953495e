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

}  // namespace quorvel
