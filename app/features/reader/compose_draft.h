#pragma once

// The text a tablet reader user writes about a PDF without leaving the page:
// a note on the selected text, a note on a whole page, a new body for one of
// their own marks, or a reply to another member's mark. A draft is a plain
// value the composer replaces with changed copies; saving turns it into the
// one reader operation it stands for. Nothing of a draft is stored.

#include <QCoroTask>
#include <QString>

#include <optional>
#include <stdexcept>

#include "models/annotation_mark.h"

namespace quorvel {

class ReaderController;

enum class ComposeKind { selection, page, edit, reply };

// A draft that cannot be saved, with the words the composer shows as they
// are; every other failure is worded by apiErrorMessage.
class ComposeException : public std::runtime_error {
 public:
  explicit ComposeException(const QString& message)
      : std::runtime_error(message.toStdString()), _message(message) {}
  [[nodiscard]] const QString& message() const { return _message; }

  static inline const QString kWriteFirst = QStringLiteral("Write something first");
  static inline const QString kSelectAgain = QStringLiteral("Select the text again");
  static inline const QString kNeedsConnection = QStringLiteral("Replying needs a connection");
  static inline const QString kNoteGone = QStringLiteral("That note is gone");

 private:
  QString _message;
};

struct ComposeDraft {
  ComposeKind kind = ComposeKind::page;
  qint64 page = 1;
  std::optional<QString> quote;
  // The mark edited or answered; none for a new note.
  std::optional<QString> markId;
  QString colourKey = QStringLiteral("1");
  QString visibility = QStringLiteral("private");
  // As typed, untrimmed.
  QString text;
  std::optional<QString> authorName;
  // The pending note's anchor when the draft was begun, so a draft keyed on
  // one passage is never saved on another selected since.
  QList<Json> anchorRects;

  // The note the reader is placing; the reader must hold a pending note.
  static ComposeDraft pending(const ReaderController& reader);
  // Editing an own mark, or answering another member's.
  static ComposeDraft forMark(const ReaderController& reader, const AnnotationMark& mark);

  [[nodiscard]] ComposeDraft copyWith(std::optional<QString> colourKey,
                                      std::optional<QString> text = std::nullopt,
                                      std::optional<QString> visibility = std::nullopt) const;
  // "Write a note…", or "Reply to Ada…" after the first word of the author.
  [[nodiscard]] QString placeholder() const;
  // Whether this draft still stands for the reader's pending note: the same
  // page, quote and rectangles. A new selection replaces the draft.
  [[nodiscard]] bool keysPending(const ReaderController& reader) const;

  friend bool operator==(const ComposeDraft&, const ComposeDraft&) = default;
};

// Saves the draft through the reader and answers the confirmation to show.
// Fails with ComposeException for the four drafts that cannot be saved and
// passes on any failure of the reader unchanged.
QCoro::Task<QString> saveComposeDraft(ReaderController& reader, ComposeDraft draft);

// The first mark whose service id or client id is `id`.
std::optional<AnnotationMark> markById(const ReaderController& reader, const std::optional<QString>& id);

}  // namespace quorvel
