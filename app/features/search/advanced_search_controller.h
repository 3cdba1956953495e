#pragma once

// The state behind the advanced search of one project: the query, what to
// search in, a range of publication years, a folder and tags, the service's
// last answer read into result rows, and where a chosen result opens.
//
// Every change searches 300 ms after the last one; Enter searches at once.
// Each search takes a generation, and a delayed search advances it when it is
// scheduled, so only the newest search's answer is shown and only it clears
// the loading flag. The first search runs at open even with an empty query:
// its facets fill the tag filter. Nothing is kept after the dialog closes.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/folder_node.h"
#include "models/json.h"

namespace quorvel {

class QuorvelApi;

struct AdvancedSearchHit {
  // "p. 4 · Methods" for a full-text hit, the field for a metadata one.
  QString label;
  QString snippet;
  // The page a full-text hit opens the reader at.
  std::optional<qint64> page;
};

struct AdvancedSearchRow {
  // Without it neither the row nor its hits open.
  std::optional<qint64> paperId;
  QString title;
  // Year, authors and match count, joined with " · ".
  QString line;
  // The page of the first full-text hit, when it has one.
  std::optional<qint64> page;
  // The first three hits.
  QList<AdvancedSearchHit> hits;
};

struct AdvancedSearchFolder {
  // None is "Any folder".
  std::optional<qint64> id;
  QString label;
};

// What the results area shows, the first case that holds.
enum class AdvancedSearchBody { error, emptyQuery, results, loading, nothing };

// Where a chosen result opens: the reader at the page when one is given,
// else the library with the paper selected.
struct AdvancedSearchTarget {
  qint64 paperId = 0;
  std::optional<qint64> page;

  bool operator==(const AdvancedSearchTarget&) const = default;
};

// The rows of a search answer, in the service's order.
QList<AdvancedSearchRow> advancedSearchRows(const JsonPtr& answer);
// "3 papers · 7 matches", singular at 1.
QString advancedSearchHeader(qint64 papers, qint64 matches);

class AdvancedSearchController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration typingDelay = std::chrono::milliseconds(300);
  static constexpr qsizetype hitsShown = 3;

  AdvancedSearchController(QuorvelApi& api, QString projectId, QString initialQuery,
                           QObject* parent = nullptr);
  ~AdvancedSearchController() override;

  // Loads the folder tree and searches at once, even with an empty query.
  QCoro::Task<> open();
  // A search now (Enter in the query field).
  QCoro::Task<> search();

  void setQuery(const QString& text);
  void setYearFrom(const QString& text);
  void setYearTo(const QString& text);
  // "all", "text" or "meta"; anything else is ignored.
  void setSearchIn(const QString& scope);
  void setFolder(std::optional<qint64> folderId);
  void toggleTag(const QString& name);
  // Everything back to its start but the query, then a delayed search.
  void resetFilters();
  void dispose();

  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] const QString& yearFrom() const { return _yearFrom; }
  [[nodiscard]] const QString& yearTo() const { return _yearTo; }
  [[nodiscard]] const QString& searchIn() const { return _searchIn; }
  [[nodiscard]] const std::optional<qint64>& folderId() const { return _folderId; }
  [[nodiscard]] const QStringList& tags() const { return _tags; }
  [[nodiscard]] bool loading() const { return _loading; }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] bool hasAnswer() const { return _response != nullptr; }
  [[nodiscard]] const QString& projectId() const { return _projectId; }

  // "Any folder", then the folder tree depth first.
  [[nodiscard]] QList<AdvancedSearchFolder> folderOptions() const;
  // The tag names of the last answer's facets.
  [[nodiscard]] QStringList tagNames() const;
  [[nodiscard]] const QList<AdvancedSearchRow>& rows() const { return _rows; }
  // "Results" before the first answer.
  [[nodiscard]] QString header() const;
  [[nodiscard]] AdvancedSearchBody body() const;
  // Where a row opens, or none when it has no paper id.
  [[nodiscard]] std::optional<AdvancedSearchTarget> targetOf(const AdvancedSearchRow& row) const;
  [[nodiscard]] std::optional<AdvancedSearchTarget> targetOf(const AdvancedSearchRow& row,
                                                             const AdvancedSearchHit& hit) const;

 private:
  QCoro::Task<> loadFolders();
  void schedule();
  void notify();

  QuorvelApi& _api;
  Clock& _clock;
  QString _projectId;
  QString _query;
  QString _yearFrom;
  QString _yearTo;
  QString _searchIn = QStringLiteral("all");
  std::optional<qint64> _folderId;
  QStringList _tags;
  QList<FolderNode> _folders;
  JsonPtr _response;
  QList<AdvancedSearchRow> _rows;
  bool _loading = false;
  std::optional<QString> _error;
  std::unique_ptr<TimerHandle> _debounce;
  qint64 _generation = 0;
  bool _disposed = false;
};

}  // namespace quorvel
