/*
 * Builds a draft from the pending note or from an existing mark, and turns it back into a single
 * reader operation when it is saved. The kind chosen while building decides which operation that
 * is. A new note also remembers its page, quote and rectangles, and saving compares them with the
 * reader's current pending note, because the selection can move on while the user types.
 */
#include "features/reader/compose_draft.h"

#include "features/reader/reader_controller.h"
#include "features/reader/reader_texts.h"

namespace quorvel {

namespace {

// Gives nothing when the key is missing, null or holds another type, since get on a value that is
// not a string would throw.
std::optional<QString> composeDraftText(const AnnotationMark& mark, const char* key) {
  const Json& raw = *mark.raw();
  const auto it = raw.find(key);
  if (it == raw.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

AnnotationMark composeDraftMark(const ReaderController& reader, const std::optional<QString>& id) {
  std::optional<AnnotationMark> mark = markById(reader, id);
  if (!mark) throw ComposeException(ComposeException::kNoteGone);
  return *mark;
}

}  // namespace

ComposeDraft ComposeDraft::pending(const ReaderController& reader) {
  const std::optional<PendingNote>& note = reader.selectionPart().pendingNote();
  ComposeDraft draft;
  draft.colourKey = reader.toolsPart().colourKey();
  if (!note) return draft;
  // A note with a rectangle or a quote belongs to a passage; with neither it covers the whole
  // page.
  draft.kind = !note->rects.isEmpty() || note->quote ? ComposeKind::selection : ComposeKind::page;
  draft.page = note->page;
  draft.quote = note->quote;
  draft.anchorRects = note->rects;
  return draft;
}

ComposeDraft ComposeDraft::forMark(const ReaderController& reader, const AnnotationMark& mark) {
  ComposeDraft draft;
  draft.page = mark.page();
  draft.quote = composeDraftText(mark, "quote");
  draft.markId = mark.id();
  draft.colourKey = mark.colourKey();
  if (reader.isMine(mark)) {
    draft.kind = ComposeKind::edit;
    draft.visibility = composeDraftText(mark, "visibility").value_or(QStringLiteral("private"));
    draft.text = mark.body().value_or(QString());
  } else {
    draft.kind = ComposeKind::reply;
    draft.visibility = QStringLiteral("project");
    draft.authorName = composeDraftText(mark, "author_name");
  }
  return draft;
}

// An argument left out keeps the present value, while an empty string counts as a value: passing
// one as text clears the text.
ComposeDraft ComposeDraft::copyWith(std::optional<QString> colourKey, std::optional<QString> text,
                                    std::optional<QString> visibility) const {
  ComposeDraft copy = *this;
  if (colourKey) copy.colourKey = std::move(*colourKey);
  if (text) copy.text = std::move(*text);
  if (visibility) copy.visibility = std::move(*visibility);
  return copy;
}

QString ComposeDraft::placeholder() const {
  if (kind != ComposeKind::reply) return QStringLiteral("Write a note…");
  const QString name = authorName.value_or(QString());
  // Finds the end of the first word: "Ada Lovelace" stops at 3 and gives "Ada", while a missing
  // name or one starting with a space stops at 0 and gives the bare hint.
  qsizetype end = 0;
  while (end < name.size() && !name[end].isSpace()) ++end;
  if (end == 0) return QStringLiteral("Reply…");
  return QStringLiteral("Reply to ") + name.left(end) + QStringLiteral("…");
}

bool ComposeDraft::keysPending(const ReaderController& reader) const {
  const std::optional<PendingNote>& note = reader.selectionPart().pendingNote();
  if (!note) return false;
  return note->page == page && note->quote == quote && note->rects == anchorRects;
}

// The draft comes by value so that the coroutine owns it across each co_await; the reader is only
// referenced and must outlive the save.
QCoro::Task<QString> saveComposeDraft(ReaderController& reader, ComposeDraft draft) {
  const QString text = draft.text.trimmed();
  if (text.isEmpty()) throw ComposeException(ComposeException::kWriteFirst);
  switch (draft.kind) {
    case ComposeKind::selection:
    case ComposeKind::page: {
      const bool pending = reader.selectionPart().pendingNote().has_value();
      if (draft.kind == ComposeKind::selection) {
        // A note keyed on one passage is never saved on another that was
        // selected since: the pending note must still be the draft's.
        if (!pending || !draft.keysPending(reader)) throw ComposeException(ComposeException::kSelectAgain);
      } else if (!pending || !draft.keysPending(reader)) {
        // Cancelled or replaced meanwhile, the page note is begun again, as the page number alone
        // is enough to place it.
        reader.selectionPart().startPageNote(draft.page);
      }
      co_await reader.saveNote(text, draft.colourKey, draft.visibility);
      co_return noteSavedToast();
    }
    case ComposeKind::edit: {
      const AnnotationMark mark = composeDraftMark(reader, draft.markId);
      co_await reader.updateNote(mark, text, draft.colourKey, std::nullopt, draft.visibility);
      co_return noteSavedToast();
    }
    case ComposeKind::reply: {
      // Checked before the lookup, so an offline user hears about the connection even when the
      // mark is gone too.
      if (!reader.online()) throw ComposeException(ComposeException::kNeedsConnection);
      const AnnotationMark mark = composeDraftMark(reader, draft.markId);
      co_await reader.reply(mark, text);
      co_return QStringLiteral("Reply sent");
    }
  }
  co_return QString();
}

std::optional<AnnotationMark> markById(const ReaderController& reader, const std::optional<QString>& id) {
  if (!id) return std::nullopt;
  for (const AnnotationMark& mark : reader.marks()) {
    if (mark.id() == *id || mark.clientId() == *id) return mark;
  }
  return std::nullopt;
}

}  // namespace quorvel
