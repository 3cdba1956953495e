#pragma once

// Small pure functions between a text editor and the live shared text: the
// one splice that turns the editor's old text into its new one, offsets
// carried across a remote change, and lines and columns. Every position and
// length counts UTF-16 code units, as the shared text does.

#include <QList>
#include <QString>

#include <optional>

#include "services/yjs_bridge.h"

namespace quorvel {

// Replace `deleteCount` code units at `start` of the old text by `text`.
struct TextSplice {
  qint64 start = 0;
  qint64 deleteCount = 0;
  QString text;

  [[nodiscard]] QString toString() const;
  bool operator==(const TextSplice&) const = default;
};

// The splice from `oldText` to `newText`, placed so that an ambiguous change
// (typing next to an equal character, deleting one of a run) ends at
// `cursor`, the caret in the new text; it never cuts a surrogate pair.
TextSplice diffText(const QString& oldText, const QString& newText, qint64 cursor);

// `offset` in the text after `delta` changed it; never below 0. An insertion
// at the offset itself leaves the offset before it.
qint64 mapOffset(qint64 offset, const QList<TextDeltaOp>& delta);

// The one delta that makes what `first` and then `second` make (`second`
// reads the text `first` made). Either may end without its last retain;
// neighbouring ops of one kind are merged.
QList<TextDeltaOp> composeDeltas(const QList<TextDeltaOp>& first, const QList<TextDeltaOp>& second);

// `text` changed as `deltas` tell, in order, built in one pass over it
// however many deltas there are; none when they do not fit it.
std::optional<QString> applyDeltas(const QString& text, const QList<QList<TextDeltaOp>>& deltas);

// A text with carriage returns cannot be edited live without rewriting them.
bool editableLineBreaks(const QString& text);

struct LineColumn {
  qint64 line = 0;
  qint64 column = 0;

  [[nodiscard]] QString toString() const;
  bool operator==(const LineColumn&) const = default;
};

// Lines split at line feeds only; a text that ends with one has a last,
// empty line.
class LineIndex {
 public:
  explicit LineIndex(QString text);

  [[nodiscard]] LineColumn at(qint64 offset) const;
  [[nodiscard]] qint64 offsetOf(qint64 line, qint64 column) const;
  // The line's text without its line feed; `line` must exist.
  [[nodiscard]] QString lineText(qint64 line) const;
  [[nodiscard]] qint64 lineCount() const { return _starts.size(); }
  [[nodiscard]] const QString& text() const { return _text; }

  // The index of `text`, which is the indexed text with `removed` code units
  // at `start` replaced by `inserted`: only the line starts inside the change
  // are looked at again and the later ones moved, so a keystroke in a long
  // file costs no scan of the whole text.
  void apply(qint64 start, qint64 removed, QStringView inserted, QString text);
  // The edits, in order, that made `text` of the indexed text. Many of them
  // (another member's change of many places) are taken by indexing `text`
  // again, which costs one pass over it rather than one over the lines
  // after each edit.
  void apply(const QList<TextSplice>& edits, QString text);
  // Lets go of the indexed text until apply() gives it the changed one, so
  // that its owner can change the text in place: a second share of it would
  // make that change copy all of it. Meanwhile the index holds no text.
  void releaseText() { _text = QString(); }

 private:
  [[nodiscard]] qint64 lineEnd(qint64 line) const;

  QString _text;
  QList<qint64> _starts;
};

}  // namespace quorvel
