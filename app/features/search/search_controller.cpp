/*
 * Turns a query into one list of results: papers first, in project order, then comments. Typing
 * starts a timer that calls search(), while a scope change calls it directly. search() copies its
 * inputs, gathers from the service or the local store, and writes the results in one step at the
 * end. Edits, searches and clear() raise the shared sequence number, which makes a search already
 * under way stale. Recent searches are kept apart from this, as a JSON array in the store.
 */
#include "features/search/search_controller.h"

#include <vector>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "models/annotation_mark.h"
#include "models/paper.h"
#include "models/project.h"
#include "models/wire/annotations_wire.h"
#include "models/wire/papers_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

// What one search looks at, copied when it starts: a project renamed or a
// scope changed meanwhile does not change a search under way.
struct SearchJob {
  // Trimmed, and not empty once the job is used: search() returns early otherwise.
  QString query;
  SearchScope scope = SearchScope::all;
};

struct ProjectRef {
  QString id;
  QString name;
};

bool searchesTitles(SearchScope scope) { return scope == SearchScope::all || scope == SearchScope::titles; }
bool searchesText(SearchScope scope) { return scope == SearchScope::all || scope == SearchScope::fullText; }

// The comments scope is listed to complete the switch; search() does not ask the service for it.
QString serviceScope(SearchScope scope) {
  switch (scope) {
    case SearchScope::titles:
      return QStringLiteral("meta");
    case SearchScope::fullText:
      return QStringLiteral("text");
    case SearchScope::all:
    case SearchScope::comments:
      break;
  }
  return QStringLiteral("all");
}

QString paperLabel(const ProjectRef& project) { return QStringLiteral("PAPER · ") + project.name.toUpper(); }
QString pageLabel(qint64 page) { return QStringLiteral("FULL TEXT · P. ") + QString::number(page); }
QString commentLabel(const std::optional<QString>& author) {
  return QStringLiteral("COMMENT · ") + author.value_or(QStringLiteral("Someone")).toUpper();
}

// The project and job are taken by value so that the coroutine owns them across its suspensions;
// the store is a reference and must outlive it.
QCoro::Task<QList<SearchResult>> offlinePapers(LocalStore& store, ProjectRef project, SearchJob job) {
  QList<SearchResult> results;
  RecordFilter filter;
  filter.projectId = project.id;
  const QList<JsonPtr> records = co_await store.records(QStringLiteral("paper"), filter);
  for (const JsonPtr& record : records) {
    const Paper paper = Paper::fromJson(record);
    if (searchesTitles(job.scope)) {
      auto snippet = snippetOf(paper.title(), job.query);
      // Authors are tried only when the title has no match, so a paper gives at most one result of
      // this kind. "Trees" by "Graph Lab" is found for "graph" through its author.
      if (!snippet && !paper.authors().isEmpty()) snippet = snippetOf(paper.authors().join(u", "), job.query);
      if (snippet) {
        results.append({SearchResultKind::paper, paperLabel(project), project.id, paper.id(), paper.title(),
                        *snippet, std::nullopt});
      }
    }
    // Not an alternative to the title match: with scope all, one paper can give both results.
    if (searchesText(job.scope)) {
      const QList<PageText> pages = co_await store.paperTexts(paper.id());
      for (const PageText& page : pages) {
        // One result per paper: the first page that matches.
        if (auto snippet = snippetOf(page.text, job.query)) {
          results.append({SearchResultKind::fullText, pageLabel(page.page), project.id, paper.id(),
                          paper.title(), *snippet, std::nullopt});
          break;
        }
      }
    }
  }
  co_return results;
}

QList<SearchResult> serviceResults(const Json& answer, const ProjectRef& project) {
  QList<SearchResult> results;
  const auto papers = LibrarySearchWire(shareJson(answer)).results();
  if (!papers) return results;
  for (const LibrarySearchResultWire& paper : *papers) {
    const auto paperId = paper.paperId();
    if (!paperId) continue;
    const QString title = paper.title().value_or(QStringLiteral("Untitled paper"));
    // Each hit becomes its own result, so a paper may appear several times here, even for full
    // text.
    for (const LibrarySearchHitWire& hit : paper.hits().value_or(QList<LibrarySearchHitWire>())) {
      const SearchSnippet snippet =
          snippetFromMarks(hit.snippet().value_or(QString()), hit.marks().value_or(QList<QList<qint64>>()));
      if (hit.kind() == u"text") {
        results.append({SearchResultKind::fullText, pageLabel(hit.page().value_or(1)), project.id, *paperId,
                        title, snippet, std::nullopt});
      } else {
        results.append({SearchResultKind::paper, paperLabel(project), project.id, *paperId, title, snippet,
                        std::nullopt});
      }
    }
  }
  return results;
}

// The service's search of one project; when it fails, the offline copy's.
QCoro::Task<QList<SearchResult>> onlinePapers(QuorvelApi& api, LocalStore& store, ProjectRef project,
                                              SearchJob job) {
  const QString scope = serviceScope(job.scope);
  auto answer = co_await capture(api.library.search(project.id, job.query, scope));
  if (answer.ok()) {
    try {
      // Reading the answer can throw as well. A handler may not contain co_await, so the exception
      // is stored in the outcome and the fallback runs after the block.
      co_return serviceResults(answer.value(), project);
    } catch (...) {
      answer = Outcome<Json>::failure(std::current_exception());
    }
  }
  logControllerError(answer.error());
  co_return co_await offlinePapers(store, project, job);
}

QCoro::Task<QList<SearchResult>> comments(LocalStore& store, ProjectRef project, SearchJob job) {
  QList<SearchResult> results;
  RecordFilter filter;
  filter.projectId = project.id;
  // Annotations hold just a paper id, so the titles are collected first. A mark whose paper is not
  // in the store is skipped below, as there is no title to show.
  QHash<qint64, QString> titles;
  const QList<JsonPtr> papers = co_await store.records(QStringLiteral("paper"), filter);
  for (const JsonPtr& record : papers) {
    const Paper paper = Paper::fromJson(record);
    titles.insert(paper.id(), paper.title());
  }
  const QList<JsonPtr> marks = co_await store.records(QStringLiteral("annotation"), filter);
  for (const JsonPtr& record : marks) {
    const AnnotationMark mark = AnnotationMark::fromJson(record);
    if (!titles.contains(mark.paperId())) continue;
    const QString title = titles.value(mark.paperId());
    const AnnotationWire wire(record);
    const QString body = mark.body().value_or(QString());
    // A blank body skips only this match; the replies are still searched.
    if (!body.trimmed().isEmpty()) {
      if (auto snippet = snippetOf(body, job.query)) {
        results.append({SearchResultKind::comment, commentLabel(wire.authorName()), project.id,
                        mark.paperId(), title, *snippet, mark.id()});
      }
    }
    for (const ReplyWire& reply : wire.replies().value_or(QList<ReplyWire>())) {
      const QString text = reply.body().value_or(QString());
      if (text.isEmpty()) continue;
      if (auto snippet = snippetOf(text, job.query)) {
        results.append({SearchResultKind::comment, commentLabel(reply.authorName()), project.id,
                        mark.paperId(), title, *snippet, mark.id()});
      }
    }
  }
  co_return results;
}

}  // namespace

SearchController::SearchController(QuorvelApi& api, AppController& app, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app), _clock(api.client.clock()) {}

void SearchController::notify() {
  if (!_disposed) notifyListeners();
}

void SearchController::queryChanged(const QString& text) {
  // Makes a running search stale at the edit itself, not when the pause ends.
  ++_sequence;
  _query = text;
  _debounce.reset();
  if (!text.trimmed().isEmpty()) {
    // Each edit replaces the pending timer: with edits at 0 and 100 ms, one search starts, at 400
    // ms.
    _debounce = _clock.singleShot(typingDelay, [this, text] {
      // Nobody waits for a typed search; it ends by itself.
      startDetached(search(text));
    });
    // Set before any request goes out, so noResults() stays false during the pause.
    _searching = true;
  } else {
    _results.clear();
    _searching = false;
  }
  notify();
}

QCoro::Task<> SearchController::search(QString query) {
  // Drops a pending typed search in favour of this one. When the timer itself made the call, the
  // query is already a copy, so giving up the timer does not affect it.
  _debounce.reset();
  ++_sequence;
  _query = query;
  const SearchJob job{query.trimmed(), _scope};
  if (job.query.isEmpty()) {
    _results.clear();
    _searching = false;
    notify();
    co_return;
  }
  // Takes the number just raised; a later raise marks this search as outdated.
  const OwnerGuard guard(this, _sequence);
  _searching = true;
  notify();

  QList<ProjectRef> projects;
  for (const Project& project : _app.library().projects()) projects.append({project.id(), project.name()});
  QuorvelApi& api = _api;
  LocalStore& store = _app.store();
  // Read once, so a connection change midway does not switch the remaining projects to the other
  // path.
  const bool online = _app.online();

  // Kept in a named variable because the coroutine reaches its captures through the lambda object
  // after it suspends.
  const auto gather = [&]() -> QCoro::Task<QList<SearchResult>> {
    QList<SearchResult> results;
    if (job.scope != SearchScope::comments) {
      if (online) {
        // With six projects, the first batch covers indexes 0 to 3 and the second 4 and 5.
        for (qsizetype start = 0; start < projects.size(); start += projectsInFlight) {
          // The batch runs side by side; its results go in in project order.
          std::vector<QCoro::Task<QList<SearchResult>>> batch;
          for (qsizetype i = start; i < std::min(projects.size(), start + projectsInFlight); ++i) {
            // A task starts running when it is created, so filling the batch sends its requests
            // together.
            batch.push_back(onlinePapers(api, store, projects[i], job));
          }
          // Awaited in order whichever finishes first; the next batch waits for the slowest.
          for (auto& task : batch) results.append(co_await std::move(task));
        }
      } else {
        for (const ProjectRef& project : projects)
          results.append(co_await offlinePapers(store, project, job));
      }
    }
    if (job.scope == SearchScope::all || job.scope == SearchScope::comments) {
      for (const ProjectRef& project : projects) results.append(co_await comments(store, project, job));
    }
    co_return results;
  };

  auto found = co_await awaitFor(guard, gather());
  // Nothing comes back for a dropped search. That is tested first, so no member is read in that
  // case.
  if (!found || _disposed) co_return;
  if (!found->ok()) {
    // The offline copy could not be read: the results stay as they were, but
    // the search is over, so the spinner must not turn on forever.
    logControllerError(found->error());
    _searching = false;
    notify();
    co_return;
  }
  _results = std::move(found->value());
  _searching = false;
  notify();
}

void SearchController::setScope(SearchScope scope) {
  if (scope == _scope) return;
  _scope = scope;
  notify();
  // The new search raises the sequence, so one running with the old scope cannot write its
  // results.
  if (hasQuery()) {
    startDetached(search(_query));
  }
}

void SearchController::clear() {
  // Without this, a search under way could bring its results back after the clearing.
  ++_sequence;
  _debounce.reset();
  _query.clear();
  _results.clear();
  _searching = false;
  notify();
}

QString SearchController::resultLine() const {
  const qsizetype count = _results.size();
  return QString::number(count) + (count == 1 ? QStringLiteral(" RESULT") : QStringLiteral(" RESULTS")) +
         QStringLiteral(" · ALL PROJECTS");
}

QCoro::Task<> SearchController::loadRecents() {
  const OwnerGuard guard(this);
  auto stored = co_await awaitFor(guard, _app.store().value(kRecentsKey));
  if (!stored) co_return;
  QStringList recents;
  if (stored->ok() && stored->value()) {
    // Parsing without exceptions: malformed text gives a value that is not an array, which leaves
    // the list empty.
    const Json list = Json::parse(stored->value()->toStdString(), nullptr, false);
    if (list.is_array()) {
      for (const Json& entry : list) {
        if (recents.size() == maxRecents) break;
        // Entries that are not strings are kept as their JSON text, so 7 becomes "7".
        recents.append(QString::fromStdString(entry.is_string() ? entry.get<std::string>() : entry.dump()));
      }
    }
  } else if (!stored->ok()) {
    logControllerError(stored->error());
  }
  // Also replaces the list after a failed read, then with an empty one.
  _recents = std::move(recents);
  notify();
}

QCoro::Task<> SearchController::recordOpened() {
  const QString query = _query.trimmed();
  if (query.isEmpty()) co_return;
  QStringList recents{query};
  for (const QString& recent : _recents) {
    // The query moves to the front without a duplicate: "graph" over a, graph, b, c, d gives
    // graph, a, b, c, d.
    if (recent != query && recents.size() < maxRecents) recents.append(recent);
  }
  _recents = recents;
  Json list = Json::array();
  for (const QString& recent : recents) list.push_back(recent.toStdString());
  const QString text = QString::fromStdString(list.dump());
  co_await _app.store().setValue(kRecentsKey, text);
}

void SearchController::dispose() {
  if (_disposed) return;
  _disposed = true;
  _debounce.reset();
  // Cuts off every receiver of the signal; a search that ends later returns before touching the
  // results.
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_search_controller.cpp"
