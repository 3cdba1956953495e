/*
 * Chooses, describes and paints the notes of the library list. notesInView filters and sorts
 * copies of the notes for one folder, and the list then paints a row per note with
 * paintLibraryNoteRow, which gets its bottom line from libraryNoteRowMeta. The functions keep no
 * state between calls beyond a constant date used for sorting.
 */
#include "desktop/pages/notes/library_note_row.h"

#include <QDateTime>
#include <QPainter>

#include <algorithm>

#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "features/paper/paper_text_format.h"
#include "widgets/markdown_text.h"

namespace quorvel {

// A folderId of nullopt equals the nullopt of a note without a folder, so the root lists just the
// notes outside folders. A search that is blank after trimming filters nothing.
QList<ProjectNote> notesInView(const QList<ProjectNote>& notes, std::optional<qint64> folderId,
                               bool plainScope, bool filtering, const QString& search) {
  if (filtering || !plainScope) return {};
  const QString query = search.trimmed().toLower();
  QList<ProjectNote> out;
  for (const ProjectNote& note : notes) {
    if (note.folderId() != folderId) continue;
    if (!query.isEmpty()) {
      const std::optional<QString> own = note.title();
      const QString title = own && !own->trimmed().isEmpty() ? *own : note.displayTitle();
      // Title and body are joined by a space before the test, so a query may span both: "list of"
      // finds the title "Gene list" with the body "of mice".
      if (!(title + u' ' + note.bodyMd()).toLower().contains(query)) continue;
    }
    out.append(note);
  }
  // Stands in for a missing update time, which puts such a note behind the dated ones of its
  // pinned or unpinned group. Notes with equal times keep their input order, because the sort is
  // stable.
  static const QDateTime epoch = QDateTime(QDate(1970, 1, 1), QTime(0, 0));
  std::stable_sort(out.begin(), out.end(), [](const ProjectNote& a, const ProjectNote& b) {
    if (a.isPinned() != b.isPinned()) return a.isPinned();
    return a.updatedAt().value_or(epoch) > b.updatedAt().value_or(epoch);
  });
  return out;
}

QString noteWordCountText(int words) {
  return QString::number(words) + (words == 1 ? QStringLiteral(" WORD") : QStringLiteral(" WORDS"));
}

QStringList libraryNoteRowMeta(const ProjectNote& note) {
  QStringList parts{QStringLiteral("Note"), timeAgo(note.updatedAt(), QDateTime::currentDateTime())};
  // Holds distinct ids, so the note's own file is not counted twice: file 7 with linked ids 7 and
  // 9 gives "2 LINKED PAPERS".
  QList<qint64> papers;
  if (note.fileId()) papers.append(*note.fileId());
  for (qint64 id : note.linkedPaperIds())
    if (!papers.contains(id)) papers.append(id);
  parts << (papers.isEmpty() ? QStringLiteral("NO LINKS")
                             : QString::number(papers.size()) + QStringLiteral(" LINKED ") +
                                   (papers.size() == 1 ? QStringLiteral("PAPER") : QStringLiteral("PAPERS")));
  if (note.visibility() == QStringLiteral("project"))
    parts << (note.isMine() ? QStringLiteral("Shared") : QStringLiteral("By ") + note.authorName());
  return parts;
}

void paintLibraryNoteRow(QPainter& painter, const QRectF& rect, const ProjectNote& note, bool selected,
                         bool hovered, const QuorvelType& type) {
  const QuorvelTokens& t = type.tokens();
  painter.fillRect(rect, selected ? withAlpha(t.accent, 0.10) : hovered ? t.rowHover : t.surface);
  painter.fillRect(QRectF(rect.left(), rect.bottom() - 1, rect.width(), 1), t.divider);
  const double left = rect.left() + 20;
  // Leaves 20 free at the right edge: the text starts at 20 + 24 = 44 and is rect.width() - 64
  // wide.
  const double width = rect.width() - 20 - 20 - 24;
  paintIcon(painter, QRectF(left, rect.top() + 15, 18, 20), note.isPinned() ? icons::pin : icons::stickyNote,
            14, note.isPinned() ? t.accent : t.inkMeta);
  const double textLeft = left + 24;
  const QString title =
      note.title() && !note.title()->trimmed().isEmpty() ? *note.title() : QStringLiteral("Untitled note");
  paintText(painter, QRectF(textLeft, rect.top() + 14, width, 22), title, type.sans(14, {.weight = 500}),
            {.maxLines = 1});
  const QString excerpt = noteExcerptBelowTitle(note.bodyMd(), title);
  paintText(painter, QRectF(textLeft, rect.top() + 40, width, 40),
            excerpt.isEmpty() ? QStringLiteral("Empty note") : excerpt,
            type.readingFont(13, 1.5, t.inkSecondary), {.maxLines = 2});
  paintText(painter, QRectF(textLeft, rect.top() + 86, width, 18),
            libraryNoteRowMeta(note).join(QStringLiteral("  ·  ")), type.sans(12, {.colour = t.inkMeta}),
            {.maxLines = 1, .wrap = false});
}

}  // namespace quorvel
