#include "services/text_splice.h"

#include <algorithm>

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
