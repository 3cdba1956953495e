/*
 * Keeps the project list in step with the server while online and falls back to the cached library
 * while offline. A change of tab, sort, query or connectivity leads to a fetch or to local
 * filtering, and the reads combine the last page with the library. The page is stored with the
 * tab, sort and query it was requested for, which lets the reads tell whether it still matches the
 * current choice. A generation counter, raised by each fetch and by changes that outdate one,
 * separates current answers from old ones. Project operations call the server first and then
 * reload the first page.
 */
#include "features/projects/projects_controller.h"

#include <QDateTime>

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/store/local_store.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

const QStringList kTabs{"active", "archived", "deleted"};
const QStringList kSorts{"recent", "name", "papers"};

// A project without an update time counts as 0, which places it after projects with a later date.
qint64 recency(const Project& project) {
  const auto updated = project.updatedAt();
  return updated ? updated->toMSecsSinceEpoch() : 0;
}

// Newest first, then by id.
bool moreRecent(const Project& a, const Project& b) {
  // The id breaks ties, so projects with equal times keep the same order from one call to the
  // next.
  if (recency(a) != recency(b)) return recency(a) > recency(b);
  return a.id() < b.id();
}

}  // namespace

ProjectsController::ProjectsController(QuorvelApi& api, AppController& app, QString sort, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app), _clock(api.client.clock()), _sort(std::move(sort)) {
  // Recorded before connecting, so the first change signal is compared with the real starting
  // state.
  _wasOnline = _app.online();
  QObject::connect(&app, &ChangeNotifier::changed, this, [this] { coreChanged(); });
}

bool ProjectsController::online() const { return _app.online(); }

void ProjectsController::notify() {
  if (!_disposed) notifyListeners();
}

// Safe to reach while a fetch is waiting: the flag silences notify and stops fetch after its
// await, and the raised generation outdates the request. Dropping the timer keeps a delayed search
// from starting later.
void ProjectsController::dispose() {
  _disposed = true;
  QObject::disconnect(&_app, nullptr, this, nullptr);
  ++_generation;
  _queryTimer.reset();
}

QString ProjectsController::tabOf(const Project& project) {
  // Deletion is tested first, so a project that is both archived and deleted belongs to the
  // deleted tab.
  if (project.deletedAt()) return QStringLiteral("deleted");
  return project.isArchived() ? QStringLiteral("archived") : QStringLiteral("active");
}

// Works on its own copy of the list. Names compare in lower case without locale rules, paper
// counts run from high to low, and ties in both fall back to recency. Any other sort key means
// newest first.
QList<Project> ProjectsController::sortProjects(QList<Project> projects, const QString& sort) {
  if (sort == u"name") {
    std::stable_sort(projects.begin(), projects.end(), [](const Project& a, const Project& b) {
      const QString x = a.name().toLower(), y = b.name().toLower();
      return x != y ? x < y : moreRecent(a, b);
    });
  } else if (sort == u"papers") {
    std::stable_sort(projects.begin(), projects.end(), [](const Project& a, const Project& b) {
      return a.paperCount() != b.paperCount() ? a.paperCount() > b.paperCount() : moreRecent(a, b);
    });
  } else {
    std::stable_sort(projects.begin(), projects.end(), moreRecent);
  }
  return projects;
}

// ---- Reads ----------------------------------------------------------------------

bool ProjectsController::paged() const {
  // True when the stored page answers exactly the current tab, sort and trimmed query. Right after
  // one of them changes this turns false, although the old page is still held.
  return online() && _page && _pageTab == _tab && _pageSort == _sort && _pageQuery == _query.trimmed();
}

// Paging is allowed only from a settled page; a running fetch, a waiting search or an error blocks
// next and previous.
bool ProjectsController::browsing() const { return paged() && !_loading && !_searching && !_error; }

QList<Project> ProjectsController::visible() const {
  QList<Project> list;
  if (_page && _pageTab == _tab) list = _page->projects;
  // Offline, library projects of this tab come first, and page rows then replace those with the
  // same id or are appended. A library of A and B with a page of B and C gives A, the page's B,
  // and C.
  if (!online()) {
    QList<Project> merged;
    for (const Project& project : _app.library().projects()) {
      if (tabOf(project) == _tab) merged.append(project);
    }
    for (const Project& project : list) {
      const auto at = std::find_if(merged.begin(), merged.end(),
                                   [&](const Project& p) { return p.id() == project.id(); });
      if (at != merged.end()) {
        *at = project;
      } else {
        merged.append(project);
      }
    }
    list = merged;
  }
  const QString needle = _query.trimmed().toLower();
  // A matching page is already the server's answer to this query, so filtering by name is for the
  // other cases, such as the old page shown while a search waits.
  if (!needle.isEmpty() && (!online() || !paged())) {
    list.removeIf([&](const Project& project) { return !project.name().toLower().contains(needle); });
  }
  // Online rows keep the order of the page; merged offline rows have no order of their own and are
  // sorted here.
  return online() ? list : sortProjects(list, _sort);
}

QMap<QString, qint64> ProjectsController::counts() const {
  // The page's counts are used whichever tab it was fetched for. The fallback starts all three
  // tabs at 0, so a tab with no projects still has an entry.
  if (_page) return _page->counts;
  QMap<QString, qint64> counts{{"active", 0}, {"archived", 0}, {"deleted", 0}};
  for (const Project& project : _app.library().projects()) ++counts[tabOf(project)];
  return counts;
}

qint64 ProjectsController::activePaperTotal() const {
  if (_page) return _page->activePaperCount;
  qint64 total = 0;
  for (const Project& project : _app.library().projects()) {
    if (tabOf(project) == u"active") total += project.paperCount();
  }
  return total;
}

std::optional<Project> ProjectsController::resume() const {
  // Once a page exists its value is returned as it is, without falling back to the library.
  if (_page) return _page->resume;
  QList<Project> active;
  for (const Project& project : _app.library().projects()) {
    if (tabOf(project) == u"active") active.append(project);
  }
  if (active.isEmpty()) return std::nullopt;
  return sortProjects(active, QStringLiteral("recent")).first();
}

// Without a matching page the total is the number of rows shown, after any name filter.
qint64 ProjectsController::total() const { return paged() ? _page->total : visible().size(); }

qint64 ProjectsController::pageNumber() const { return paged() ? _page->page : 1; }

bool ProjectsController::canNext() const { return browsing() && _page->nextCursor.has_value(); }

bool ProjectsController::canPrevious() const {
  // Going back needs the cursors of earlier pages, so the list must reach at least the current
  // page number.
  return browsing() && pageNumber() > 1 && _cursors.size() >= pageNumber();
}

bool ProjectsController::isOffline(const Project& project) const {
  for (const OfflineScope& scope : _app.library().scopes()) {
    // A scope counts if it names the project as its owner or is itself a project scope with this
    // id.
    if (scope.projectId == project.id() || (scope.kind == u"project" && scope.scopeId == project.id()))
      return true;
  }
  return false;
}

// ---- Fetching -------------------------------------------------------------------

void ProjectsController::startFetch(std::optional<QString> cursor) {
  startDetached(fetch(std::move(cursor)));
}

QCoro::Task<> ProjectsController::load() { co_await fetch(std::nullopt); }

// Clearing the timer keeps a delayed search from repeating this request. The guard is created
// after the generation is raised and so belongs to this fetch. Offline, the method just resets the
// flags, notifies and leaves the stored page for visible to merge.
QCoro::Task<> ProjectsController::fetch(std::optional<QString> cursor) {
  _queryTimer.reset();
  ++_generation;
  const OwnerGuard guard(this, _generation);
  // Copies are taken before the await, so the page is later labelled with what was requested even
  // if the fields have changed.
  const QString tab = _tab;
  const QString query = _query.trimmed();
  const QString sort = _sort;
  _loading = online();
  _searching = online() && !query.isEmpty();
  _error.reset();
  notify();
  if (!online()) co_return;

  const bool first = !cursor.has_value();
  // Named first: GCC 12 destroys the temporaries of an awaited expression
  // twice, and a doubly released search text corrupts the heap.
  std::optional<QString> search;
  if (!query.isEmpty()) search = query;
  auto request = _api.projects.page(std::move(cursor), pageSize, std::move(search), tab, sort);
  auto answer = co_await awaitLogged(guard, std::move(request));
  // Leaves the flags alone: whatever outdated this fetch has already set them for the new state.
  if (!answer || _disposed) co_return;
  if (answer->ok()) {
    const ProjectPage& page = answer->value();
    if (first) _cursors.clear();
    // Entry i holds the cursor of page i + 1. When page 2 arrives after page 3, everything from
    // index 1 on is removed and page 2's cursor is appended, leaving two entries.
    if (_cursors.size() >= page.page) _cursors.erase(_cursors.begin() + (page.page - 1), _cursors.end());
    _cursors.append(page.cursor);
    _page = page;
    _pageTab = tab;
    _pageSort = sort;
    _pageQuery = query;
  } else {
    // A failure keeps the previous page and its labels, so its rows remain available. Status 409
    // gets its own message in both exception types that carry a status code.
    try {
      answer->rethrowIfFailed();
    } catch (const ApiException& failure) {
      _error = failure.statusCode() == 409 ? kExpired : apiErrorMessage(failure);
    } catch (const RequestFailure& failure) {
      _error = failure.statusCode() == 409 ? kExpired : apiErrorMessage(failure);
    } catch (const std::exception& failure) {
      _error = apiErrorMessage(failure);
    }
  }
  _loading = false;
  _searching = false;
  notify();
}

QCoro::Task<> ProjectsController::next() {
  if (!canNext()) co_return;
  co_await fetch(_page->nextCursor);
}

QCoro::Task<> ProjectsController::previous() {
  if (!canPrevious()) co_return;
  // Page 3 goes back with index 1, the cursor of page 2.
  co_await fetch(_cursors.at(pageNumber() - 2));
}

void ProjectsController::setTab(const QString& tab) {
  // Unknown keys and the current tab are ignored, so no request is spent on them.
  if (tab == _tab || !kTabs.contains(tab)) return;
  _tab = tab;
  startFetch();
}

void ProjectsController::setSort(const QString& sort) {
  if (sort == _sort || !kSorts.contains(sort)) return;
  _sort = sort;
  startFetch();
}

void ProjectsController::setQuery(const QString& text) {
  if (text == _query) return;
  _query = text;
  // Outdates a fetch still in flight. Since that fetch will not clear the loading flag, it is
  // cleared here.
  ++_generation;
  _queryTimer.reset();
  _error.reset();
  _loading = false;
  const bool blank = text.trimmed().isEmpty();
  _searching = online() && !blank;
  // An emptied query reloads at once; other text waits for the delay, and each further edit
  // restarts it. Offline no timer is needed, because visible filters by name itself.
  if (blank) {
    startFetch();
  } else if (online()) {
    _queryTimer = _clock.singleShot(queryDelay, [this] { startFetch(); });
  }
  notify();
}

void ProjectsController::coreChanged() {
  // The app signals many kinds of change; only a switch between online and offline matters here.
  if (online() == _wasOnline) return;
  _wasOnline = online();
  if (_wasOnline) {
    startFetch();
    return;
  }
  // Going offline abandons the running fetch, so its flags are reset here.
  ++_generation;
  _queryTimer.reset();
  _loading = false;
  _searching = false;
  notify();
}

// ---- Project operations ---------------------------------------------------------

QCoro::Task<Project> ProjectsController::create(QString name, QString description) {
  // This guard is given no generation, unlike the one in fetch. It is checked after each await
  // before members are used again, and the created project is returned even when the check fails.
  const OwnerGuard guard(this);
  auto request = _api.projects.create(std::move(name), std::move(description));
  const Project made = co_await std::move(request);
  if (!guard) co_return made;
  co_await fetch(std::nullopt);
  if (!guard) co_return made;
  // Detached, so the caller gets the new project without waiting for the sync.
  startDetached(_app.syncNow(true));
  co_return made;
}

// The project is taken by value because a coroutine keeps its parameters across the await, where a
// reference could dangle.
QCoro::Task<> ProjectsController::rename(Project project, QString name) {
  const OwnerGuard guard(this);
  auto request = _api.projects.update(project.id(), std::move(name));
  co_await std::move(request);
  if (!guard) co_return;
  co_await fetch(std::nullopt);
}

QCoro::Task<> ProjectsController::setArchived(Project project, bool archived) {
  const OwnerGuard guard(this);
  // The empty name argument leaves the name out, so only the archive state is sent.
  auto request = _api.projects.update(project.id(), std::nullopt, archived);
  co_await std::move(request);
  if (!guard) co_return;
  co_await fetch(std::nullopt);
}

// The server call comes first, so if it throws, the local copy and queued writes are untouched.
// The cached library is reloaded after the removal and before the fetch, whose first notification
// already lets listeners read it.
QCoro::Task<> ProjectsController::deleteProject(Project project, bool permanent) {
  const OwnerGuard guard(this);
  auto request = _api.projects.deleteProject(project.id(), permanent);
  co_await std::move(request);
  if (!guard) co_return;
  // A project in the deleted tab can still be restored, so the user's unsent
  // writes for it wait for that instead of being thrown away with the copy.
  const auto queued = permanent ? LocalStore::QueuedWrites::Remove : LocalStore::QueuedWrites::Keep;
  auto removing = _app.store().removeProjectData(project.id(), queued);
  co_await std::move(removing);
  if (!guard) co_return;
  co_await _app.loadCachedLibrary();
  if (!guard) co_return;
  co_await fetch(std::nullopt);
}

QCoro::Task<> ProjectsController::restore(Project project) {
  const OwnerGuard guard(this);
  auto request = _api.projects.restore(project.id());
  co_await std::move(request);
  if (!guard) co_return;
  co_await fetch(std::nullopt);
}

QCoro::Task<> ProjectsController::leave(Project project) {
  const OwnerGuard guard(this);
  auto request = _api.projects.leave(project.id());
  co_await std::move(request);
  if (!guard) co_return;
  // The reload comes before the sync, and the guard is checked in between because the sync goes
  // through a member.
  co_await fetch(std::nullopt);
  if (!guard) co_return;
  startDetached(_app.syncNow(true));
}

}  // namespace quorvel

#include "moc_projects_controller.cpp"
