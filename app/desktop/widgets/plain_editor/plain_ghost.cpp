/*
 * Follows typing against the suggestion: one test looks at text a field has not sent yet, the
 * other moves what an edit confirmed from `text` to `typed`.
 */
#include "desktop/widgets/plain_editor/plain_ghost.h"

#include "desktop/widgets/plain_editor/plain_layout.h"

namespace quorvel {

bool PlainGhost::keptWhileTyping(qint64 fieldEnd, const QString& base, const QString& now) const {
  if (position != fieldEnd || now.size() <= base.size() || !now.startsWith(base)) return false;
  const QString appended = now.mid(base.size());
  return text.startsWith(appended) && appended.size() < text.size();
}

bool PlainGhost::advance(const PlainTextblock* textblock, qint64 head) {
  // With "cat" offered at 10 and "ca" typed, head 12 gives k 2, leaving "t" at 12.
  const qint64 k = head - position;
  if (textblock && head == textblock->start() + textblock->length() && k >= 1 && k <= text.size() - 1 &&
      textblock->text().endsWith(text.left(k))) {
    typed += text.left(k);
    text = text.mid(k);
    position = head;
    return true;
  }
  return false;
}

QString PlainGhost::acceptedHtml() const { return typed.isEmpty() ? html : text.toHtmlEscaped(); }

}  // namespace quorvel
