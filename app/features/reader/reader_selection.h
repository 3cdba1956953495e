#pragma once

// The text the reader has selected and the notes around it: the note being
// composed (on the selection, at a point or on a page), the note open in its
// popover and the mark in focus. A part of ReaderController, which owns it.

#include <QList>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>

#include "features/reader/reader_values.h"
#include "models/annotation_mark.h"
#include "models/json.h"
#include "models/pdf/text_anchor.h"

namespace quorvel {

class ReaderController;
class ReaderTools;

class ReaderSelection : public QObject {
  Q_OBJECT

 public:
  // The reader and its tools outlive the part.
  ReaderSelection(ReaderController& reader, ReaderTools& tools);

  [[nodiscard]] const QString& selectionQuote() const { return _quote; }
  [[nodiscard]] const QList<Json>& selectionRects() const { return _rects; }
  [[nodiscard]] const std::optional<qint64>& selectionPage() const { return _page; }
  [[nodiscard]] const QString& selectionPrefix() const { return _prefix; }
  [[nodiscard]] const QString& selectionSuffix() const { return _suffix; }
  [[nodiscard]] const std::optional<PendingNote>& pendingNote() const { return _pendingNote; }
  [[nodiscard]] const std::optional<QString>& focusId() const { return _focusId; }
  [[nodiscard]] const std::optional<QString>& openNoteKey() const { return _openNoteKey; }

  void setSelection(const QString& quote, const QList<Json>& rects, std::optional<qint64> page,
                    const QString& prefix = {}, const QString& suffix = {});
  void selectText(const TextMark& mark);
  void clearSelection();
  // Some text that is not only spaces, with its rectangles.
  [[nodiscard]] bool hasSelection() const;

  void focusMark(const std::optional<QString>& id);
  void openNote(const std::optional<AnnotationMark>& mark);
  // The open note among the marks the pages show.
  [[nodiscard]] std::optional<AnnotationMark> openNoteMark() const;
  // A note on the selection; without one, the note tool to place it.
  void startNote();
  // A note at a point of a page, from a click.
  void placeNote(const PagePoint& point);
  void startPageNote(qint64 page);
  void cancelNote();

 private:
  // For the tools and the mark writes, which tell the change with their own.
  friend class ReaderController;
  friend class ReaderTools;
  void dropPendingNote() { _pendingNote.reset(); }
  // The note being composed, taken to be saved.
  [[nodiscard]] std::optional<PendingNote> takePendingNote() {
    return std::exchange(_pendingNote, std::nullopt);
  }

  ReaderController& _reader;
  ReaderTools& _tools;
  QString _quote;
  QList<Json> _rects;
  std::optional<qint64> _page;
  QString _prefix;
  QString _suffix;
  std::optional<PendingNote> _pendingNote;
  std::optional<QString> _focusId;
  std::optional<QString> _openNoteKey;
};

}  // namespace quorvel
