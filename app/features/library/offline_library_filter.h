#pragma once

// The library's filters, sort and counts over cached papers, for when the
// service cannot be reached. A paper is decoded once into OfflinePaper (the
// lower-cased texts, periods and flags the tests read), so a filter change
// reruns only the compiled tests. A filter tree compiles once into nested
// three-valued tests: unknown (a paper without a year under a year condition)
// rejects the paper and stays unknown under negation.

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "features/library/library_filter_tree.h"
#include "models/json.h"
#include "models/paper.h"

namespace quorvel {

// A filter tree, value or custom range that cannot be evaluated.
class OfflineFilterError : public std::runtime_error {
 public:
  OfflineFilterError() : std::runtime_error("The offline filter is invalid.") {}
};

struct ResearchArea {
  QString level;  // "topic", "subfield", "field" or "domain"
  QString name;
};

// The first and last UTC day a paper's date covers.
using DayPeriod = std::pair<QDate, QDate>;

struct OfflinePaper {
  Paper paper;
  // Lower-cased texts; absent values are empty.
  QString title, abstract, doi, venue, sourceUrl, externalSource, sourceType;
  QString searchText;  // title, a space, the authors joined by spaces
  QStringList authors, tags, methodologies;
  QStringList methodologiesExact;   // as the service wrote them
  QList<ResearchArea> areas;        // names as written
  std::optional<QString> language;  // as written
  std::optional<QString> readState;
  QStringList statuses;  // parsing, summarization, index ("pending" when missing)
  std::optional<qint64> year;
  std::optional<QDateTime> createdAt;  // UTC
  std::optional<DayPeriod> added, published;
  bool starred = false, hasFile = false, hasNotes = false, hasAnnotations = false, hasAnyAnnotation = false;
  bool archivedSet = false, deletedSet = false;  // the fields are present
  bool archived = false, deleted = false;        // readable times
  double relevance = -1, significance = -1;
  qint64 citations = -1;
  QString firstAuthor;

  // Never fails: a "published" text that is not a date leaves the paper
  // without a published period.
  static OfflinePaper decode(Paper paper);
};

// The shelf test; `includesInactive` lets archived and deleted papers through
// when no shelf is chosen.
bool matchesOfflineShelf(const OfflinePaper& paper, const std::optional<QString>& shelf,
                         bool includesInactive = false);
// Throws OfflineFilterError for a custom range that dateFilterError refuses
// or an unknown range.
bool matchesOfflineDate(const OfflinePaper& paper, const LibraryDateFilter& filter, const QDateTime& now);

class OfflineLibraryFilter {
 public:
  static constexpr int maxNodes = 50;
  static constexpr int maxDepth = 4;
  static constexpr int maxChildren = 20;
  static constexpr int maxTextLength = 500;

  // Throws OfflineFilterError when the tree breaks a rule.
  OfflineLibraryFilter(const Json& tree, QDateTime now);

  [[nodiscard]] bool matches(const OfflinePaper& paper) const { return _test(paper) == Truth::yes; }
  // The tree asks for archived or deleted papers.
  [[nodiscard]] bool includesInactive() const { return _includesInactive; }

  enum class Truth { no, yes, unknown };
  using Test = std::function<Truth(const OfflinePaper&)>;

 private:
  Test compile(const Json& node, int depth);
  Test compileCondition(const Json& node);

  QDateTime _now;
  int _nodes = 0;
  bool _includesInactive = false;
  Test _test;
};

// LIKE over `text` with "%needle%": "%" any run, "_" one character, a
// backslash makes the next character literal; case is ignored.
class LikePattern {
 public:
  explicit LikePattern(const QString& needle);
  [[nodiscard]] bool matches(const QString& lowerText) const;

 private:
  enum class Kind { anyRun, one, literal };
  struct Token {
    Kind kind;
    QChar c;
  };
  QList<Token> _tokens;
};

// Library sort keys and their natural order offline.
enum class LibrarySort { relevance, significance, added, title, authors, year, citations };
QString librarySortKey(LibrarySort sort);
std::optional<LibrarySort> librarySortByKey(const QString& key);
QString librarySortDefaultDirection(LibrarySort sort);
// Negative, zero or positive, in the natural (ascending) order of `sort`.
int compareOfflinePapers(const OfflinePaper& a, const OfflinePaper& b, LibrarySort sort);

// What chooses the offline list: scope, filters, search and sort.
struct OfflineView {
  std::optional<QSet<qint64>> folders;  // the folder and, when wanted, its descendants
  std::optional<QString> shelf;
  std::optional<LibraryDateFilter> date;
  std::optional<Json> filter;  // the smart folder's or the advanced tree
  QString topic;
  QString readState = QStringLiteral("all");
  QStringList tags;
  bool anyTag = false;
  QString methodology;
  QString language;
  bool hasNotes = false;
  QString query;
  LibrarySort sort = LibrarySort::relevance;
  QString direction = QStringLiteral("desc");
  std::optional<LibrarySort> then;
  QString thenDirection = QStringLiteral("asc");
};

// The papers a smart folder's compiled filter holds: every cached paper that
// is active (or inactive when the filter asks for it) and matches.
qint64 countOfflineMatches(const QList<OfflinePaper>& papers, const OfflineLibraryFilter& filter);

// The order of one list of cached papers under one sort, kept between calls:
// while the papers and the sort stay, a keystroke in the search walks this
// order and keeps what matches, which gives what sorting the matches would
// (the sort is stable) without sorting ten thousand papers again. It holds a
// shared copy of the list it ordered, so a list changed or made anew at the
// same address is told apart and ordered again.
class OfflineOrder {
 public:
  // Indexes into `papers`, in the view's sort.
  const QList<qsizetype>& of(const QList<OfflinePaper>& papers, const OfflineView& view);

 private:
  QList<OfflinePaper> _papers;
  LibrarySort _sort = LibrarySort::relevance;
  QString _direction;
  std::optional<LibrarySort> _then;
  QString _thenDirection;
  QList<qsizetype> _order;
  bool _valid = false;
};

// From this many papers on, the walk in a kept order runs on a few threads.
inline constexpr qsizetype kOfflineSplitAt = 20000;

// The papers of the view, sorted; with `order`, the sort comes from it (and
// is kept in it for the next call). Throws OfflineFilterError when the filter
// tree or the date filter cannot be evaluated.
QList<Paper> filterOfflinePapers(const QList<OfflinePaper>& papers, const OfflineView& view,
                                 const QDateTime& now, OfflineOrder* order = nullptr);

}  // namespace quorvel
