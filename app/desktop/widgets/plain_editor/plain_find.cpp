/*
 * Searches each textblock for the query and keeps the hits as document offsets in layout order,
 * with an index to the current one. setQuery() only stores the text, so refind() has to run after
 * a change of query or layout before current() and step() can reflect it.
 */
#include "desktop/widgets/plain_editor/plain_find.h"

#include "desktop/widgets/plain_editor/plain_layout.h"

namespace quorvel {

std::optional<PlainMatch> PlainFind::current() const {
  if (_index < 0 || _index >= _matches.size()) return std::nullopt;
  return _matches[_index];
}

void PlainFind::refind(const PlainLayout& layout, std::optional<qint64> from) {
  std::optional<qint64> previous;
  if (_index >= 0 && _index < _matches.size()) previous = _matches[_index].from;
  _matches.clear();
  const QString q = _query.toLower();
  if (!q.isEmpty()) {
    for (const auto& tb : layout.textblocks()) {
      const QString text = tb->text().toLower();
      // Lower-casing that changes the length would shift offsets: those
      // blocks are searched letter by letter instead.
      const bool sameLength = text.size() == tb->text().size();
      qsizetype at = 0;
      while (true) {
        const qsizetype found =
            sameLength ? text.indexOf(q, at) : tb->text().indexOf(_query, at, Qt::CaseInsensitive);
        if (found < 0) break;
        _matches << PlainMatch{tb->start() + found, tb->start() + found + q.size()};
        at = found + q.size();
      }
    }
  }
  int index = -1;
  if (!_matches.isEmpty()) {
    index = 0;
    const std::optional<qint64> after = from ? from : previous;
    // Matches at 3, 9 and 20 with `after` at 10 give index 2; with `after` at 25 none is left and
    // the choice wraps to 0.
    if (after) {
      index = -1;
      for (int i = 0; i < _matches.size(); ++i) {
        if (_matches[i].from >= *after) {
          index = i;
          break;
        }
      }
      if (index < 0) index = 0;
    }
  }
  _index = index;
}

bool PlainFind::step(int step) {
  if (_matches.isEmpty()) return false;
  const int count = int(_matches.size());
  // The second modulo brings a negative remainder back into range: index 0, step -1 and count 3
  // give 2.
  _index = ((_index + step) % count + count) % count;
  return true;
}

}  // namespace quorvel
