#include "services/text_splice.h"

#include <algorithm>
#include <limits>

namespace quorvel {

QString TextSplice::toString() const {
  return QStringLiteral("TextSplice(%1, -%2, +\"%3\")").arg(start).arg(deleteCount).arg(text);
}

TextSplice diffText(const QString& oldText, const QString& newText, qint64 cursor) {
  const qint64 oldLength = oldText.size();
  const qint64 newLength = newText.size();
  if (oldText == newText) return {oldLength, 0, {}};
  const qint64 shorter = std::min(oldLength, newLength);
  qint64 prefix = 0;
  while (prefix < shorter && oldText[prefix] == newText[prefix]) ++prefix;
  qint64 suffix = 0;
  while (suffix < shorter - prefix && oldText[oldLength - 1 - suffix] == newText[newLength - 1 - suffix])
    ++suffix;
  qint64 start = prefix;
  qint64 tail = suffix;
  while (start > 0 && cursor < newLength - tail &&
         oldText[oldLength - 1 - tail] == newText[newLength - 1 - tail]) {
    --start;
    ++tail;
  }
  if (start > 0 && newText[start - 1].isHighSurrogate()) --start;
  if (tail > 0 && newText[newLength - tail].isLowSurrogate()) --tail;
  return {start, oldLength - tail - start, newText.mid(start, newLength - tail - start)};
}

qint64 mapOffset(qint64 offset, const QList<TextDeltaOp>& delta) {
  qint64 position = 0;
  qint64 shift = 0;
  for (const TextDeltaOp& op : delta) {
    if (op.insert) {
      if (position >= offset) break;
      shift += op.insert->size();
    } else if (op.remove) {
      const qint64 n = *op.remove;
      if (position + n <= offset) {
        shift -= n;
        position += n;
      } else {
        if (position < offset) shift -= offset - position;
        break;
      }
    } else {
      const qint64 n = op.retain.value_or(0);
      if (offset < position + n) break;
      position += n;
    }
  }
  return std::max<qint64>(0, offset + shift);
}

namespace {

// An op's length in the text it reads (retain, remove) or writes (insert).
qint64 lengthOf(const TextDeltaOp& op) {
  if (op.insert) return op.insert->size();
  if (op.remove) return *op.remove;
  return op.retain.value_or(0);
}

// Appends `op`, merged into the last op when that is of the same kind.
void push(QList<TextDeltaOp>& out, TextDeltaOp op) {
  if (lengthOf(op) <= 0) return;
  if (!out.isEmpty()) {
    TextDeltaOp& last = out.last();
    if (op.insert && last.insert) {
      *last.insert += *op.insert;
      return;
    }
    if (op.remove && last.remove) {
      *last.remove += *op.remove;
      return;
    }
    if (op.retain && last.retain && !last.insert && !last.remove) {
      *last.retain += *op.retain;
      return;
    }
  }
  out.append(std::move(op));
}

// Walks an op list, handing out pieces of its ops; past its end it retains
// for ever.
class OpReader {
 public:
  explicit OpReader(const QList<TextDeltaOp>& ops) : _ops(ops) {}
  [[nodiscard]] bool done() const { return _at >= _ops.size(); }
  [[nodiscard]] bool inserting() const { return !done() && _ops[_at].insert.has_value(); }
  [[nodiscard]] bool removing() const { return !done() && _ops[_at].remove.has_value(); }
  // What is left of the current op; unbounded past the end.
  [[nodiscard]] qint64 left() const {
    return done() ? std::numeric_limits<qint64>::max() : lengthOf(_ops[_at]) - _used;
  }
  // The next `count` units of the current op.
  TextDeltaOp take(qint64 count) {
    if (done()) return TextDeltaOp::retainOf(count);
    const TextDeltaOp& op = _ops[_at];
    TextDeltaOp piece = op.insert   ? TextDeltaOp::insertOf(op.insert->mid(_used, count))
                        : op.remove ? TextDeltaOp::removeOf(count)
                                    : TextDeltaOp::retainOf(count);
    _used += count;
    if (_used >= lengthOf(op)) {
      ++_at;
      _used = 0;
    }
    return piece;
  }
  // Past ops of no length.
  void skipEmpty() {
    while (!done() && lengthOf(_ops[_at]) <= 0) ++_at;
  }

 private:
  const QList<TextDeltaOp>& _ops;
  qsizetype _at = 0;
  qint64 _used = 0;
};

}  // namespace

QList<TextDeltaOp> composeDeltas(const QList<TextDeltaOp>& first, const QList<TextDeltaOp>& second) {
  QList<TextDeltaOp> out;
  OpReader a(first);
  OpReader b(second);
  while (true) {
    a.skipEmpty();
    b.skipEmpty();
    if (a.done() && b.done()) break;
    // What the second inserts comes first; what the first removed is gone
    // before the second reads anything.
    if (b.inserting()) {
      push(out, b.take(b.left()));
      continue;
    }
    if (a.removing()) {
      push(out, a.take(a.left()));
      continue;
    }
    // The rest of the first makes no change: the second's own ops stand.
    if (a.done()) {
      push(out, b.take(b.left()));
      continue;
    }
    // The second reads what the first made: a piece the length of the
    // shorter op of the two.
    const qint64 count = std::min(a.left(), b.left());
    const TextDeltaOp made = a.take(count);
    const TextDeltaOp read = b.take(count);
    if (read.remove) {
      // Kept text removed is removed; text inserted and removed was never there.
      if (!made.insert) push(out, TextDeltaOp::removeOf(count));
    } else {
      push(out, made);
    }
  }
  // A last retain changes nothing but is kept: it says how long a text the
  // deltas read, which tells deltas that do not fit it.
  return out;
}

std::optional<QString> applyDeltas(const QString& text, const QList<QList<TextDeltaOp>>& deltas) {
  QList<TextDeltaOp> whole;
  for (const QList<TextDeltaOp>& delta : deltas) whole = composeDeltas(whole, delta);
  QString next;
  next.reserve(text.size());
  qsizetype at = 0;
  for (const TextDeltaOp& op : whole) {
    if (op.insert) {
      next += *op.insert;
    } else if (op.remove) {
      if (*op.remove < 0 || *op.remove > text.size() - at) return std::nullopt;
      at += qsizetype(*op.remove);
    } else {
      const qint64 count = op.retain.value_or(0);
      if (count < 0 || count > text.size() - at) return std::nullopt;
      next += QStringView(text).mid(at, qsizetype(count));
      at += qsizetype(count);
    }
  }
  next += QStringView(text).mid(at);
  return next;
}

bool editableLineBreaks(const QString& text) { return !text.contains(QLatin1Char('\r')); }

QString LineColumn::toString() const { return QStringLiteral("%1:%2").arg(line).arg(column); }

LineIndex::LineIndex(QString text) : _text(std::move(text)) {
  _starts.append(0);
  // Read through a view: indexing the text itself would copy a shared text
  // (the editor's mirror, the session's) on every index made.
  const QStringView view(_text);
  for (qsizetype j = view.indexOf(QLatin1Char('\n')); j >= 0; j = view.indexOf(QLatin1Char('\n'), j + 1)) {
    _starts.append(j + 1);
  }
}

void LineIndex::apply(qint64 start, qint64 removed, QStringView inserted, QString text) {
  const qint64 end = start + removed;
  // The starts after a line feed inside the removed range go; those after
  // it move by the change of length.
  const auto first = std::upper_bound(_starts.begin(), _starts.end(), start) - _starts.begin();
  const auto last = std::upper_bound(_starts.begin() + first, _starts.end(), end) - _starts.begin();
  const qint64 shift = inserted.size() - removed;
  QList<qint64> added;
  for (qsizetype j = inserted.indexOf(QLatin1Char('\n')); j >= 0;
       j = inserted.indexOf(QLatin1Char('\n'), j + 1))
    added.append(start + j + 1);
  _starts.remove(first, last - first);
  for (qsizetype i = first; i < _starts.size(); ++i) _starts[i] += shift;
  _starts.insert(first, added.size(), 0);
  std::copy(added.begin(), added.end(), _starts.begin() + first);
  _text = std::move(text);
}

void LineIndex::apply(const QList<TextSplice>& edits, QString text) {
  // Past a few edits, each moving every line start after it, one pass over
  // the text costs less.
  constexpr qsizetype kEditsMovedOneByOne = 8;
  if (edits.size() > kEditsMovedOneByOne) {
    *this = LineIndex(std::move(text));
    return;
  }
  for (const TextSplice& edit : edits) apply(edit.start, edit.deleteCount, edit.text, text);
  _text = std::move(text);
}

LineColumn LineIndex::at(qint64 offset) const {
  offset = std::clamp<qint64>(offset, 0, _text.size());
  qint64 low = 0;
  qint64 high = _starts.size() - 1;
  while (low < high) {
    const qint64 middle = (low + high + 1) / 2;
    if (offset < _starts[middle]) {
      high = middle - 1;
    } else {
      low = middle;
    }
  }
  return {low, offset - _starts[low]};
}

qint64 LineIndex::lineEnd(qint64 line) const {
  return line + 1 < _starts.size() ? _starts[line + 1] - 1 : _text.size();
}

qint64 LineIndex::offsetOf(qint64 line, qint64 column) const {
  line = std::clamp<qint64>(line, 0, _starts.size() - 1);
  const qint64 start = _starts[line];
  const qint64 offset = column > 0 ? start + column : start;
  return std::min(offset, lineEnd(line));
}

QString LineIndex::lineText(qint64 line) const {
  const qint64 start = _starts.at(line);
  return _text.mid(start, lineEnd(line) - start);
}

}  // namespace quorvel
