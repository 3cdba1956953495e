/*
 * Turns the filters of the dialog into search requests and the answers into rows, a header and a
 * body state. Setters store their value and go through schedule(), which delays search(); open()
 * and Enter call search() directly. A generation counter shared by schedule() and search() decides
 * whether an answer still counts, and _disposed stops work once the dialog is closed. A failed
 * search replaces only the error, so the rows and facets of the last good answer stay.
 */
#include "features/search/advanced_search_controller.h"

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "models/wire/folders_wire.h"

namespace quorvel {

namespace {

// Only exactly 1 takes the singular, so 0 gives "0 papers".
QString counted(qint64 count, const char* one, const char* many) {
  return QString::number(count) + QLatin1Char(' ') + QLatin1String(count == 1 ? one : many);
}

QString matches(qint64 count) { return counted(count, "match", "matches"); }

// The whole trimmed text must be a number: " 2019 " gives 2019, while "soon" and an empty field
// give none and set no year limit.
std::optional<qint64> yearOf(const QString& text) {
  bool ok = false;
  const qint64 year = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(year) : std::nullopt;
}

// A text hit without a page or section reads "p. ? · Full text" and keeps no page, so choosing it
// opens the library instead of the reader.
AdvancedSearchHit hitOf(const AdvancedSearchHitWire& wire) {
  AdvancedSearchHit hit;
  hit.snippet = wire.snippet().value_or(QString());
  if (wire.kind() == u"text") {
    const auto page = wire.page();
    hit.page = page;
    hit.label = QStringLiteral("p. ") + (page ? QString::number(*page) : QStringLiteral("?")) +
                QStringLiteral(" · ") + wire.section().value_or(QStringLiteral("Full text"));
  } else {
    hit.label = wire.field().value_or(QStringLiteral("Metadata"));
  }
  return hit;
}

// Puts a parent before its children. The tree's shape is lost in the flat list, so the label is
// the full path where there is one, such as "Thesis/Methods", else the bare name.
void flattenInto(const QList<FolderNode>& nodes, QList<AdvancedSearchFolder>& out) {
  for (const FolderNode& node : nodes) {
    out.append({node.id(), FolderNodeWire(node.raw()).path().value_or(node.name())});
    flattenInto(node.children(), out);
  }
}

}  // namespace

QString advancedSearchHeader(qint64 papers, qint64 matchCount) {
  return counted(papers, "paper", "papers") + QStringLiteral(" · ") + matches(matchCount);
}

QList<AdvancedSearchRow> advancedSearchRows(const JsonPtr& answer) {
  QList<AdvancedSearchRow> rows;
  if (!answer) return rows;
  for (const AdvancedSearchPaperWire& paper :
       AdvancedSearchResponseWire(answer).results().value_or(QList<AdvancedSearchPaperWire>())) {
    AdvancedSearchRow row;
    row.paperId = paper.paperId();
    row.title = paper.title().value_or(QStringLiteral("Untitled paper"));
    const QList<AdvancedSearchHitWire> hits = paper.hits().value_or(QList<AdvancedSearchHitWire>());
    QStringList parts;
    if (const auto year = paper.year()) parts << QString::number(*year);
    parts << paper.authors().value_or(QList<QString>());
    // The fallback counts all hits received, not just the three shown.
    parts << matches(paper.matchCount().value_or(hits.size()));
    row.line = parts.join(QStringLiteral(" · "));
    for (const AdvancedSearchHitWire& hit : hits) {
      // Looks past the hits shown, since the first text hit may come fourth. It stops at that hit
      // even when it has no page, and the row then has none.
      if (hit.kind() == u"text") {
        row.page = hit.page();
        break;
      }
    }
    for (qsizetype i = 0; i < hits.size() && i < AdvancedSearchController::hitsShown; ++i)
      row.hits.append(hitOf(hits[i]));
    rows.append(std::move(row));
  }
  return rows;
}

AdvancedSearchController::AdvancedSearchController(QuorvelApi& api, QString projectId, QString initialQuery,
                                                   QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _clock(api.client.clock()),
      _projectId(std::move(projectId)),
      _query(std::move(initialQuery)) {}

AdvancedSearchController::~AdvancedSearchController() = default;

void AdvancedSearchController::notify() {
  if (!_disposed) notifyListeners();
}

QCoro::Task<> AdvancedSearchController::open() {
  // Not awaited, so a slow folder tree holds up neither the search nor the caller.
  startDetached(loadFolders());
  co_await search();
}

QCoro::Task<> AdvancedSearchController::loadFolders() {
  // Made without a generation, because a newer search must not discard the folder tree.
  const OwnerGuard guard(this);
  const auto tree = co_await awaitFor(guard, _api.library.folderTree(_projectId));
  // A failure leaves only "Any folder".
  if (!tree || _disposed || !tree->ok()) co_return;
  _folders = tree->value();
  notify();
}

QCoro::Task<> AdvancedSearchController::search() {
  if (_disposed) co_return;
  _debounce.reset();
  // Has to come before the guard is made: the guard then stands for this search, and earlier ones
  // still waiting become stale.
  ++_generation;
  const OwnerGuard guard(this, _generation);
  _loading = true;
  _error.reset();
  notify();
  SearchOptions options;
  options.folderId = _folderId;
  options.tags = _tags;
  options.yearFrom = yearOf(_yearFrom);
  options.yearTo = yearOf(_yearTo);
  const auto answer = co_await awaitFor(
      guard, _api.library.search(_projectId, _query.trimmed(), _searchIn, std::move(options)));
  // Overtaken by a newer search, or closed: nothing changes.
  if (!answer || _disposed) co_return;
  if (answer->ok()) {
    _response = shareJson(std::move(answer->value()));
    _rows = advancedSearchRows(_response);
  } else {
    // _response and _rows are left alone, so header() and tagNames() still describe the last good
    // answer while body() reports the error.
    _error = apiErrorMessage(answer->error());
  }
  _loading = false;
  notify();
}

void AdvancedSearchController::schedule() {
  if (_disposed) return;
  _debounce.reset();
  // Advanced here already, not only when the search starts. Otherwise an answer to the old filters
  // could arrive during the 300 ms delay, replace the rows and clear the loading flag.
  ++_generation;
  // An empty query is still searched, for its facets, but shows no loading state during the delay.
  _loading = !_query.trimmed().isEmpty();
  _error.reset();
  _debounce = _clock.singleShot(typingDelay, [this] { startDetached(search()); });
  notify();
}

void AdvancedSearchController::setQuery(const QString& text) {
  _query = text;
  schedule();
}

void AdvancedSearchController::setYearFrom(const QString& text) {
  _yearFrom = text;
  schedule();
}

void AdvancedSearchController::setYearTo(const QString& text) {
  _yearTo = text;
  schedule();
}

void AdvancedSearchController::setSearchIn(const QString& scope) {
  // An unknown scope returns before schedule(), so it neither changes the filter nor starts a
  // search.
  if (scope != u"all" && scope != u"text" && scope != u"meta") return;
  _searchIn = scope;
  schedule();
}

void AdvancedSearchController::setFolder(std::optional<qint64> folderId) {
  _folderId = folderId;
  schedule();
}

void AdvancedSearchController::toggleTag(const QString& name) {
  // removeOne() tells whether the tag was there, so a tag is held at most once and the list keeps
  // the order in which tags were chosen.
  if (!_tags.removeOne(name)) _tags.append(name);
  schedule();
}

void AdvancedSearchController::resetFilters() {
  _searchIn = QStringLiteral("all");
  _folderId.reset();
  _tags.clear();
  _yearFrom.clear();
  _yearTo.clear();
  schedule();
}

// Stops the delayed search and drops the listeners. A search already sent may still end; it then
// sees _disposed and leaves the state as it is.
void AdvancedSearchController::dispose() {
  _disposed = true;
  _debounce.reset();
  disconnect();
}

QList<AdvancedSearchFolder> AdvancedSearchController::folderOptions() const {
  QList<AdvancedSearchFolder> out{{std::nullopt, QStringLiteral("Any folder")}};
  flattenInto(_folders, out);
  return out;
}

QStringList AdvancedSearchController::tagNames() const {
  QStringList names;
  if (!_response) return names;
  const auto facets = AdvancedSearchResponseWire(_response).facets();
  if (!facets) return names;
  for (const AdvancedSearchTagWire& tag : facets->tags().value_or(QList<AdvancedSearchTagWire>())) {
    if (const auto name = tag.name()) names << *name;
  }
  return names;
}

QString AdvancedSearchController::header() const {
  if (!_response) return QStringLiteral("Results");
  const AdvancedSearchResponseWire wire(_response);
  // Papers are counted from the rows received, matches from the service's own total, or 0 when it
  // gives none.
  return advancedSearchHeader(_rows.size(), wire.matchTotal().value_or(0));
}

// The order of the tests matters. An empty query hides the rows its search may have brought, and
// rows come before loading so that old results stay in view while a newer search runs.
AdvancedSearchBody AdvancedSearchController::body() const {
  if (_error) return AdvancedSearchBody::error;
  if (_query.trimmed().isEmpty()) return AdvancedSearchBody::emptyQuery;
  if (!_rows.isEmpty()) return AdvancedSearchBody::results;
  if (_loading) return AdvancedSearchBody::loading;
  return AdvancedSearchBody::nothing;
}

std::optional<AdvancedSearchTarget> AdvancedSearchController::targetOf(const AdvancedSearchRow& row) const {
  if (!row.paperId) return std::nullopt;
  return AdvancedSearchTarget{*row.paperId, row.page};
}

// Uses the hit's own page and never falls back to the row's: a metadata hit opens the library even
// when its row would open the reader at page 4.
std::optional<AdvancedSearchTarget> AdvancedSearchController::targetOf(const AdvancedSearchRow& row,
                                                                       const AdvancedSearchHit& hit) const {
  if (!row.paperId) return std::nullopt;
  return AdvancedSearchTarget{*row.paperId, hit.page};
}

}  // namespace quorvel

#include "moc_advanced_search_controller.cpp"
