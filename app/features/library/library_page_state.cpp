/*
 * Keeps the route's place and the library controller in step for one project. Route moves arrive
 * in followRoute, which lets applyPlace push the difference against _place a turn later; a topic
 * or tag changed in the controller travels back through syncCoveragePlace and go. Neither
 * direction acts until boot has seeded the controller and set _booted. paperFor and fetchOutside
 * share the _outside fields to show a paper the loaded list does not hold, and a pending
 * select-all waits in _selectAllScope until its scope is loaded.
 */
#include "features/library/library_page_state.h"

#include "data/async/after_turn.h"
#include "data/async/owner_guard.h"
#include "features/library/library_controller.h"
#include "features/library/library_route_host.h"
#include "features/library/library_selection.h"
#include "services/local_error_log.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

std::optional<QString> shelfKey(const std::optional<LibraryShelf>& shelf) {
  if (!shelf) return std::nullopt;
  switch (*shelf) {
    case LibraryShelf::favourites:
      return QStringLiteral("favourites");
    case LibraryShelf::archived:
      return QStringLiteral("archived");
    case LibraryShelf::deleted:
      return QStringLiteral("deleted");
  }
  return std::nullopt;
}

// The three scope fields a scope stands for, exactly one (or none) set.
LibraryPlace scopeFields(const LibraryScope& scope) {
  LibraryPlace fields;
  if (const auto* folder = std::get_if<FolderScope>(&scope)) fields.folderId = folder->folderId;
  if (const auto* shelf = std::get_if<ShelfScope>(&scope)) fields.shelf = shelf->shelf;
  if (const auto* smart = std::get_if<SmartFolderScope>(&scope)) fields.smartFolderId = smart->smartFolderId;
  return fields;
}

}  // namespace

LibraryPageState::LibraryPageState(LibraryRouteHost& routes, ProjectSession& session,
                                   LibraryController& library, LibrarySelection& selection, QObject* parent)
    : ChangeNotifier(parent),
      _routes(routes),
      _session(session),
      _library(library),
      _selection(selection),
      _projectId(session.projectId()) {}

LibraryPageState::~LibraryPageState() = default;

void LibraryPageState::start() {
  _library.pageSize = 50;
  _library.cursorPaging = true;
  _library.autoSelect = false;
  _place = currentPlace();
  _routes.followMoves(this, [this] { followRoute(); });
  connect(&_library, &ChangeNotifier::changed, this, &LibraryPageState::syncSelectAll);
  connect(&_library, &ChangeNotifier::changed, this, &LibraryPageState::syncCoveragePlace);
  startDetached(boot(_place));
}

LibraryPlace LibraryPageState::currentPlace() const {
  const std::optional<LibraryRoute> route = _routes.libraryRoute();
  return route ? route->place : LibraryPlace{};
}

bool LibraryPageState::showsOwnLibrary() const {
  const std::optional<LibraryRoute> route = _routes.libraryRoute();
  return route && route->projectId == _projectId;
}

void LibraryPageState::go(const LibraryPlace& place) { _routes.replace({_projectId, place}); }

void LibraryPageState::selectScope(const LibraryScope& scope, std::optional<bool> graph) {
  LibraryPlace place = currentPlace().withScope(scope);
  if (graph) place.graph = *graph;
  go(place);
}

void LibraryPageState::clearYear() {
  LibraryPlace place = currentPlace();
  place.publishedYear.reset();
  place.selecting = false;
  go(place);
}

QCoro::Task<> LibraryPageState::boot(LibraryPlace place) {
  const OwnerGuard guard(this);
  if (!co_await awaitFor(guard, _library.restoreView())) co_return;
  LibrarySeed seed;
  seed.folderId = place.folderId;
  seed.shelf = shelfKey(place.shelf);
  seed.smartFolderId = place.smartFolderId;
  seed.publishedYear = place.publishedYear;
  seed.topic = place.topic.value_or(QString());
  seed.linkedTag = place.tag;
  seed.query = place.query;
  _library.seed(seed);
  startDetached(_library.selectPaper(place.paperNumber()));
  // Set before the load starts: applyPlace and both sync slots return early without it, and the
  // end of this load is what lets a waiting select-all run.
  _booted = true;
  // The pointer is a parameter, not a capture: the closure is gone after this statement, while
  // parameters live in the coroutine frame. It is checked again after the first load, since the
  // controller may have been destroyed meanwhile.
  startDetached([](QPointer<LibraryController> library) -> QCoro::Task<> {
    if (!library) co_return;
    co_await library->load();
    if (library) co_await library->loadDuplicates();
  }(QPointer<LibraryController>(&_library)));
  if (place.selecting) {
    _selection.enter();
    LibraryPlace current = currentPlace();
    // The select request is used up once: with the mode entered, the flag leaves the route, so
    // coming back to this entry does not enter it again.
    if (current.selecting) {
      current.selecting = false;
      go(current);
    }
  }
  // Moves made while restoreView ran were dropped by applyPlace for want of _booted. Opened on
  // folder 10 and moved to 11 in that time, the seed holds 10 and this call brings 11.
  if (currentPlace() != place) applyPlace(currentPlace());
  notifyListeners();
}

void LibraryPageState::followRoute() {
  // A route that shows another page or another project's library holds no
  // place of this one (the page may outlive such a move by a turn).
  if (_applyPending || !showsOwnLibrary() || currentPlace() == _place) return;
  // Folds several moves of one turn into a single apply, which reads the route when it runs and so
  // takes the last one.
  _applyPending = true;
  // The panes show the route at once; the controller follows after the frame.
  afterTurn(this, [this] {
    _applyPending = false;
    if (showsOwnLibrary()) applyPlace(currentPlace());
  });
}

void LibraryPageState::applyPlace(const LibraryPlace& place) {
  if (!_booted || place == _place) return;
  const LibraryPlace previous = _place;
  _place = place;
  const bool scopeChanged = place.scope() != previous.scope();
  if (scopeChanged) _selection.clear();
  // The year and the linked tag survive a change of scope; the topic does
  // not, so it is set again after the scope.
  _library.setYear(place.publishedYear);
  _library.selectScope(place.folderId, shelfKey(place.shelf), place.smartFolderId);
  if (place.topic != previous.topic) {
    _library.setTopic(place.topic.value_or(QString()));
  } else if (place.topic && scopeChanged) {
    // With topic "graphs" kept from folder 10 to folder 11, the comparison above sees no change,
    // yet the controller has lost it.
    _library.setTopic(*place.topic);
  }
  if (place.tag != previous.tag) _library.setLinkedTag(place.tag);
  if (place.query && place.query != previous.query && *place.query != _library.query())
    _library.setQuery(*place.query);
  startDetached(_library.selectPaper(place.paperNumber()));
  if (place.selecting) {
    _selection.enter();
    LibraryPlace current = currentPlace();
    current.selecting = false;
    go(current);
  }
  notifyListeners();
}

bool LibraryPageState::coverageDiffers(const LibraryPlace& place) const {
  // The controller says "no topic" with an empty string, the place with an empty optional. Unless
  // one is mapped to the other they would differ without end and the route would be rewritten
  // again and again.
  const std::optional<QString> topic =
      _library.topic().isEmpty() ? std::nullopt : std::optional<QString>(_library.topic());
  return place.topic != topic || place.tag != _library.linkedTag();
}

void LibraryPageState::syncCoveragePlace() {
  if (!_booted || _coveragePending || !showsOwnLibrary()) return;
  // A route that is ahead of _place still waits for applyPlace; writing back now would put the
  // controller's older topic and tag over it.
  if (currentPlace() != _place || !coverageDiffers(_place)) return;
  _coveragePending = true;
  afterTurn(this, [this] {
    _coveragePending = false;
    if (!showsOwnLibrary()) return;
    const LibraryPlace place = currentPlace();
    // Checked again because the difference may have been a passing one, such as the moment in
    // applyPlace between selectScope and setTopic.
    if (place != _place || !coverageDiffers(place)) return;
    const std::optional<QString> topic =
        _library.topic().isEmpty() ? std::nullopt : std::optional<QString>(_library.topic());
    const LibraryPlace written = place.withCoverage(_library.linkedTag(), topic);
    // The controller already holds both values: applying the written place
    // finds nothing to change in it.
    go(written);
  });
}

bool LibraryPageState::showsScope(const LibraryScope& scope) const {
  const LibraryPlace fields = scopeFields(scope);
  return _library.folderId() == fields.folderId && _library.shelf() == shelfKey(fields.shelf) &&
         _library.smartFolderId() == fields.smartFolderId;
}

void LibraryPageState::selectAllIn(const LibraryScope& scope) {
  _selectAllScope = scope;
  if (currentPlace().scope() != scope) selectScope(scope);
  syncSelectAll();
}

void LibraryPageState::syncSelectAll() {
  if (!_selectAllScope || !_booted || _library.loading() || !showsScope(*_selectAllScope)) return;
  // Cleared first: a change the controller reports while the picking runs would otherwise start it
  // a second time.
  _selectAllScope.reset();
  startDetached(_selection.selectEverything(_library));
}

std::optional<Paper> LibraryPageState::paperFor(qint64 id) {
  for (const Paper& paper : _library.papers()) {
    if (paper.id() == id) {
      _shownPaper = paper;
      return paper;
    }
  }
  if (_outsideId == id && _outsidePaper) {
    const std::optional<Paper>& adopted = _library.adoptedPaper();
    return adopted && adopted->id() == id ? adopted : _outsidePaper;
  }
  // fetchOutside sets _outsideId at its start, so repeated calls for one id ask once, even after a
  // miss. It also notifies at once, which the deferral keeps out of this call.
  if (_outsideId != id && !_library.loading() && !_outsidePending) {
    _outsidePending = true;
    afterTurn(this, [this, id] {
      _outsidePending = false;
      if (_outsideId != id) startDetached(fetchOutside(id));
    });
  }
  // A paper the list stops showing (a filter hides it, a page reloads) is
  // still the open paper: it stays on screen while it is fetched on its own.
  if (_shownPaper && _shownPaper->id() == id && !(_outsideId == id && _outsideMissing)) return _shownPaper;
  return std::nullopt;
}

QCoro::Task<> LibraryPageState::fetchOutside(qint64 id) {
  const OwnerGuard guard(this);
  _outsideId = id;
  _outsidePaper.reset();
  _outsideMissing = false;
  notifyListeners();
  auto looked = co_await awaitFor(guard, _library.findOutside(id));
  // After a fetch for 9 followed by one for 12, the answer for 9 finds _outsideId at 12 and is
  // dropped.
  if (!looked || _outsideId != id) co_return;
  std::optional<Paper> found;
  if (looked->ok()) found = looked->value();
  // Out of reach with no copy kept here: the paper just shown is what there is.
  if (!found && (!looked->ok() || !_library.online()) && _shownPaper && _shownPaper->id() == id)
    found = _shownPaper;
  _library.adoptOutside(found);
  _outsidePaper = found;
  _outsideMissing = !found;
  notifyListeners();
}

}  // namespace quorvel

#include "moc_library_page_state.cpp"
