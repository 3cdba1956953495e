#pragma once

// Find in the document: a literal, caseless query matched within each
// textblock (never across two), and which match is the current one.

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

class PlainLayout;

struct PlainMatch {
  qint64 from = 0;
  qint64 to = 0;
  bool operator==(const PlainMatch&) const = default;
};

class PlainFind {
 public:
  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] bool active() const { return !_query.isEmpty(); }
  [[nodiscard]] const QList<PlainMatch>& matches() const { return _matches; }
  // The current match, -1 for none.
  [[nodiscard]] int index() const { return _index; }
  [[nodiscard]] std::optional<PlainMatch> current() const;

  void setQuery(const QString& query) { _query = query; }
  // Matches the layout again. The current match becomes the first one at or
  // after `from`, or (without it) the one at or after the previous current
  // match; the first when none is.
  void refind(const PlainLayout& layout, std::optional<qint64> from);
  // Moves the current match by `step`, wrapping; false when there is none.
  bool step(int step);

 private:
  QString _query;
  QList<PlainMatch> _matches;
  int _index = -1;
};

}  // namespace quorvel
