/*
 * Holds what the library shows (folder, shelf or smart folder), how it is filtered and sorted, and
 * which display toggles are on. Setters change the fields first, then tell listeners, and where
 * the papers are affected emit reloadWanted; loading the papers is left to whoever hears that
 * signal. papersOptions() and offlineView() express the same state for the service and for the
 * local copy, so a new filter has to go into both. The sort, the toggles and the user's own tags
 * are saved through saveView() and come back through restoreView().
 */
#include "features/library/library_view_state.h"

#include <QSet>

#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/library/library_filter_tree.h"
#include "features/library/library_folders.h"
#include "models/json_helpers.h"
#include "models/wire/folders_wire.h"
#include "models/wire/project_settings_wire.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// Takes the new value of a filter field; whether it differed.
template <class T>
bool assignChanged(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

// A null in the saved view means no choice was made, and the sort's default direction applies.
Json textOrNull(const std::optional<QString>& text) { return text ? Json(text->toStdString()) : Json(); }

// Any other value counts as no choice, so the default direction takes over instead of a text the
// service may not know.
std::optional<QString> directionFrom(const Json& value) {
  const auto text = jsonString(value);
  if (text == u"asc" || text == u"desc") return text;
  return std::nullopt;
}

// A saved view whose value has the wrong type: the apply stops there.
std::optional<QString> storedText(const Json& view, const char* key) {
  // at() throws for a missing key, so callers test contains() first. A null is a valid answer:
  // nothing chosen.
  const Json& value = view.at(key);
  if (value.is_null()) return std::nullopt;
  if (!value.is_string()) throw std::invalid_argument(std::string("saved view: \"") + key + "\" is not text");
  return QString::fromStdString(value.get<std::string>());
}

}  // namespace

LibraryViewState::LibraryViewState(QuorvelApi& api, AppController& app, ProjectSession& session,
                                   const LibraryFolders& folders, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _session(session),
      _folders(folders),
      _clock(api.client.clock()),
      _projectId(session.projectId()) {
  // The chain starts out finished, since the first local save waits on it and would otherwise wait
  // forever.
  _viewSaveChain.finish();
}

LibraryViewState::~LibraryViewState() = default;

void LibraryViewState::dispose() {
  _disposed = true;
  // Drops a search still waiting for its delay, so it cannot ask for a reload after this.
  _queryTimer.reset();
  if (_viewPreferences) _viewPreferences->dispose();
}

// ---- Derived state --------------------------------------------------------------

std::optional<ProjectSettingsWire> LibraryViewState::settings() const {
  if (!_session.project()) return std::nullopt;
  return ProjectWire(_session.project()->raw()).settings();
}

bool LibraryViewState::showChildPapers() const {
  const auto shared = settings();
  // Only an explicit false hides them: no project, no settings or no value all mean that papers in
  // subfolders are shown.
  return !(shared && shared->showChildPapers() == false);
}

QString LibraryViewState::tagMode() const {
  const auto shared = settings();
  // Only the exact text "OR" gives "any"; everything else, including no project, gives "all".
  return shared && shared->tagFilterMode() == QStringLiteral("OR") ? QStringLiteral("any")
                                                                   : QStringLiteral("all");
}

bool LibraryViewState::filtering() const { return !_query.trimmed().isEmpty() || paperFiltering(); }

bool LibraryViewState::showsWholeLibrary() const {
  return !_folderId && !_shelf && !_smartFolderId && _query.isEmpty() && !_publishedYear && !paperFiltering();
}

QString LibraryViewState::folderName() const {
  if (!_folderId) return QStringLiteral("All papers");
  const FolderNode* node = _folders.folder(*_folderId);
  // The id can be known before the folder tree has loaded, for instance from a seed; the general
  // word stands in until then.
  return node ? node->name() : QStringLiteral("Folder");
}

QString LibraryViewState::placeName() const {
  if (_shelf) {
    if (*_shelf == u"favourites") return QStringLiteral("Favourites");
    if (*_shelf == u"archived") return QStringLiteral("Archived");
    if (*_shelf == u"deleted") return QStringLiteral("Recently deleted");
    return *_shelf;
  }
  // The order matters: a shelf comes first, then a smart folder with its name, then a smart folder
  // whose record is not there yet, and last the plain folder.
  if (const SmartFolder* smart = currentSmartFolder()) return smart->name;
  if (_smartFolderId) return QStringLiteral("Smart folder");
  return folderName();
}

QStringList LibraryViewState::selectedTags() const {
  // A linked tag stands in place of the user's own tag filter and is not added to it. The own
  // filter stays underneath and applies again once the link is gone.
  if (_linkedTag) return {*_linkedTag};
  return _tagFilter;
}

std::optional<LibraryDateFilter> LibraryViewState::effectiveDate() const {
  // A date filter wins over the year; with no date filter, a year of 2021 is treated as a date
  // filter for 2021.
  if (_dateFilter) return _dateFilter;
  if (_publishedYear) return LibraryDateFilter::year(*_publishedYear);
  return std::nullopt;
}

const SmartFolder* LibraryViewState::currentSmartFolder() const {
  // Null when no smart folder is selected and also while the selected one is not loaded, so
  // callers must check. The pointer leads into the folders' own data and should not be kept.
  return _smartFolderId ? _folders.smartFolder(*_smartFolderId) : nullptr;
}

std::optional<Json> LibraryViewState::activeFilter() const {
  // A smart folder's filter replaces the advanced one; the two are not joined. A blank filter
  // becomes none, so that paperFiltering() does not report a filter that holds nothing back.
  if (const SmartFolder* folder = currentSmartFolder()) {
    if (smartFilterIsBlank(folder->filter)) return std::nullopt;
    return folder->filter;
  }
  return _advancedFilter;
}

bool LibraryViewState::paperFiltering() const {
  return !selectedTags().isEmpty() || _readState != u"all" || !_topic.isEmpty() || !_methodology.isEmpty() ||
         !_language.isEmpty() || _hasNotes || effectiveDate().has_value() || activeFilter().has_value();
}

QString LibraryViewState::directionInForce() const {
  // An empty _direction means that the user made no choice, so the direction follows the sort
  // key's default.
  return _direction.value_or(librarySortDefaultDirection(_sort));
}

bool LibraryViewState::sortFollowsSmartFolder() const {
  const SmartFolder* folder = currentSmartFolder();
  return folder && _seededSmartFolderId == folder->id;
}

PapersOptions LibraryViewState::papersOptions() const {
  PapersOptions options;
  options.folderId = _folderId;
  options.includeChildFolders = showChildPapers();
  if (!_query.isEmpty()) options.query = _query;
  options.sort = librarySortKey(_sort);
  options.direction = directionInForce();
  if (_then) {
    options.then = librarySortKey(*_then);
    options.thenDirection = _thenDirection.value_or(librarySortDefaultDirection(*_then));
  }
  if (const auto date = effectiveDate()) {
    options.dateField = date->field;
    options.dateRange = date->range;
    options.dateFrom = date->from;
    options.dateTo = date->to;
    options.includeUndated = date->includeUndated;
  }
  options.shelf = _shelf;
  options.filter = activeFilter();
  options.tags = selectedTags();
  // The mode is sent only with tags. "All" as read state and empty texts are left out in the same
  // way, so the request holds just the filters in use.
  if (!options.tags.isEmpty()) options.tagMode = tagMode();
  if (_readState != u"all") options.readState = _readState;
  if (!_topic.isEmpty()) options.topic = _topic;
  if (!_methodology.isEmpty()) options.methodology = _methodology;
  if (!_language.isEmpty()) options.language = _language;
  options.hasNotes = _hasNotes;
  return options;
}

OfflineView LibraryViewState::offlineView() const {
  OfflineView view;
  if (_folderId) {
    // With folder 10 selected and rows 10, 11 (in 10), 12 (in 11), the set grows from {10} to {10,
    // 11} and then {10, 11, 12} in a single pass.
    view.folders = QSet<qint64>{*_folderId};
    if (showChildPapers()) {
      // Rows come depth first, so a parent joins the set before its children.
      for (const FolderRow& row : _folders.rows()) {
        const auto parent = FolderNodeWire(row.node.raw()).parentId();
        if (parent && view.folders->contains(*parent)) view.folders->insert(row.node.id());
      }
    }
  }
  view.shelf = _shelf;
  view.date = effectiveDate();
  view.filter = activeFilter();
  view.topic = _topic;
  view.readState = _readState;
  view.tags = selectedTags();
  view.anyTag = tagMode() == u"any";
  view.methodology = _methodology;
  view.language = _language;
  view.hasNotes = _hasNotes;
  view.query = _query;
  view.sort = _sort;
  view.direction = directionInForce();
  view.then = _then;
  if (_then) view.thenDirection = _thenDirection.value_or(librarySortDefaultDirection(*_then));
  return view;
}

Json LibraryViewState::saveableFilter() const {
  QuickFilters filters;
  // Takes the advanced filter itself and not activeFilter(), so the filter of an open smart folder
  // is not copied into what is saved.
  filters.advanced = _advancedFilter;
  filters.date = effectiveDate();
  filters.hasNotes = _hasNotes;
  filters.language = _language;
  filters.methodology = _methodology;
  filters.query = _query;
  // QuickFilters expects an empty text for no read state, where this class uses "all".
  filters.readState = _readState == u"all" ? QString() : _readState;
  filters.tagMode = tagMode();
  filters.tags = selectedTags();
  filters.topic = _topic;
  return combineLibraryFilters(filters);
}

Json LibraryViewState::sortJson() const {
  Json sort = Json::object();
  sort["key"] = librarySortKey(_sort).toStdString();
  sort["direction"] = directionInForce().toStdString();
  sort["then"] = _then ? Json(librarySortKey(*_then).toStdString()) : Json();
  // The directions are written out even if the user chose none. Without a second sort, "then" is
  // null and its direction is "asc" unless one is still set.
  const QString thenDirection =
      _thenDirection.value_or(_then ? librarySortDefaultDirection(*_then) : QStringLiteral("asc"));
  sort["then_direction"] = thenDirection.toStdString();
  return sort;
}

// ---- Scope ------------------------------------------------------------------------

void LibraryViewState::clearScopedFilters() {
  // The query, the tags and the year are not touched here, so they live on when another folder is
  // opened; clearFilters() clears those itself.
  _readState = QStringLiteral("all");
  _topic.clear();
  _methodology.clear();
  _language.clear();
  _hasNotes = false;
  _dateFilter.reset();
  _advancedFilter.reset();
}

void LibraryViewState::tell(ChangeFlags flags) {
  notifyListeners(flags);
  emit told(flags);
}

void LibraryViewState::scopeChanged(bool seedSort) {
  // Filters are cleared and the sort seeded before anyone is told, so that listeners and the
  // reload see the finished state.
  clearScopedFilters();
  if (seedSort) seedSmartSort();
  tell(queryChanged);
  emit reloadWanted();
}

void LibraryViewState::seedSmartSort() {
  const SmartFolder* folder = currentSmartFolder();
  // No smart folder, or one that has not loaded yet: forgetting the id lets the sort be taken when
  // the folder does arrive.
  if (!folder) {
    _seededSmartFolderId.reset();
    return;
  }
  // The sort is taken once for a folder. When the same folder is seen again, for example after the
  // folders reload, a sort the user has set since then stays.
  if (_seededSmartFolderId != folder->id && folder->sort.is_object() && !folder->sort.empty()) {
    // Noted before the key is read, so a folder whose sort key is unknown counts as handled and
    // leaves the current sort in place.
    _seededSmartFolderId = folder->id;
    const auto key = jsonString(folder->sort.value("key", Json()));
    if (const auto sort = key ? librarySortByKey(*key) : std::nullopt) {
      _sort = *sort;
      _direction = jsonString(folder->sort.value("direction", Json()));
      const auto then = jsonString(folder->sort.value("then", Json()));
      _then = then ? librarySortByKey(*then) : std::nullopt;
      _thenDirection = jsonString(folder->sort.value("then_direction", Json()));
      // Smart folders that load after the scope was chosen change the sort
      // of a complete view, which its listeners must hear of.
      tell(queryChanged);
    }
    return;
  }
  // A folder without a sort of its own is noted too, and the current sort goes on.
  _seededSmartFolderId = folder->id;
}

void LibraryViewState::selectFolder(std::optional<qint64> id) {
  // Choosing the current folder again does nothing, but the same call with a shelf or smart folder
  // open must go on, since those have to be cleared.
  if (_folderId == id && !_shelf && !_smartFolderId) return;
  _folderId = id;
  _shelf.reset();
  _smartFolderId.reset();
  scopeChanged(false);
}

void LibraryViewState::selectShelf(std::optional<QString> shelf) {
  if (_shelf == shelf && !_folderId && !_smartFolderId) return;
  _shelf = std::move(shelf);
  _folderId.reset();
  _smartFolderId.reset();
  scopeChanged(false);
}

void LibraryViewState::selectSmartFolder(std::optional<qint64> id) {
  if (_smartFolderId == id && !_folderId) return;
  _smartFolderId = id;
  _folderId.reset();
  _shelf.reset();
  scopeChanged(true);
}

void LibraryViewState::selectScope(std::optional<qint64> folderId, std::optional<QString> shelf,
                                   std::optional<qint64> smartFolderId) {
  // The first given wins: a shelf counts only without a folder, a smart
  // folder only without both.
  if (folderId) {
    shelf.reset();
    smartFolderId.reset();
  } else if (shelf) {
    smartFolderId.reset();
  }
  if (_folderId == folderId && _shelf == shelf && _smartFolderId == smartFolderId) return;
  _folderId = folderId;
  _shelf = std::move(shelf);
  _smartFolderId = smartFolderId;
  // Only a smart folder brings a sort with it. Given folder 10 and shelf "archived", the shelf is
  // dropped above and no sort is seeded.
  scopeChanged(_smartFolderId.has_value());
}

void LibraryViewState::seed(const LibrarySeed& seed) {
  _folderId = seed.folderId;
  _shelf = seed.shelf;
  _smartFolderId = seed.smartFolderId;
  _publishedYear = seed.publishedYear;
  _topic = seed.topic;
  _linkedTag = seed.linkedTag;
  // A seed without a query leaves the present one, while the other seeded fields are overwritten
  // even when the seed has them empty. No reload is asked for here.
  if (seed.query) _query = *seed.query;
  // Told once the whole seed is in, so no listener sees half of it.
  tell(queryChanged);
}

void LibraryViewState::forgetFolder(qint64 id) {
  // Silent: no notification and no reload, so the caller has to see to both.
  if (_folderId == id) _folderId.reset();
}

// ---- Search, sort and filters -----------------------------------------------------

void LibraryViewState::setQuery(const QString& text) {
  _query = text;
  // What the list holds follows the text at once where it is filtered here
  // (the notes in view); the papers are asked for once typing pauses.
  tell(queryChanged);
  // Each change of the text replaces the timer before it, so typing "gra" quickly leads to one
  // reload, queryDelay after the last letter.
  _queryTimer = _clock.singleShot(queryDelay, [this] { emit reloadWanted(); });
}

void LibraryViewState::sortChanged() {
  tell(queryChanged);
  emit reloadWanted();
  saveView();
  emit sortEdited();
}

void LibraryViewState::setSort(LibrarySort sort) {
  _sort = sort;
  // A direction chosen for the old key does not carry over; the new key starts with its own
  // default.
  _direction.reset();
  // Sorting by the same key twice would settle no ties, so the second key is dropped. setThen()
  // keeps the same rule from the other side.
  if (_then == sort) _then.reset();
  sortChanged();
}

void LibraryViewState::setDirection(const QString& direction) {
  // Without a choice of its own, even the default direction is stored, which makes it explicit and
  // saves it.
  if (_direction && direction == directionInForce()) return;
  _direction = direction;
  sortChanged();
}

void LibraryViewState::setThen(std::optional<LibrarySort> sort) {
  if (sort == _sort) sort.reset();
  _then = sort;
  _thenDirection.reset();
  sortChanged();
}

void LibraryViewState::filtersChanged() {
  tell(queryChanged);
  emit reloadWanted();
}

void LibraryViewState::setReadStateFilter(const QString& state) {
  // Setting the value already in force does nothing, which spares a reload; the setters below work
  // the same way.
  if (assignChanged(_readState, state)) filtersChanged();
}

void LibraryViewState::setTopic(const QString& topic) {
  if (assignChanged(_topic, topic)) filtersChanged();
}

void LibraryViewState::setMethodology(const QString& methodology) {
  if (assignChanged(_methodology, methodology)) filtersChanged();
}

void LibraryViewState::setLanguage(const QString& language) {
  if (assignChanged(_language, language)) filtersChanged();
}

void LibraryViewState::setHasNotes(bool hasNotes) {
  if (assignChanged(_hasNotes, hasNotes)) filtersChanged();
}

void LibraryViewState::setYear(std::optional<int> year) {
  if (year == _publishedYear) return;
  _publishedYear = year;
  emit reloadWanted();
}

void LibraryViewState::setDateFilter(std::optional<LibraryDateFilter> filter) {
  // The year also shows as a date filter, so clearing must go through when only a year is set:
  // with no _dateFilter and year 2021, an empty filter passes this test and removes 2021.
  if (filter == _dateFilter && !(!filter && _publishedYear)) return;
  _dateFilter = std::move(filter);
  _publishedYear.reset();
  filtersChanged();
  saveView();
}

void LibraryViewState::setAdvancedFilter(std::optional<Json> tree) {
  // Not compared with the old tree, so a reload follows even when the same filter is applied
  // again.
  _advancedFilter = std::move(tree);
  filtersChanged();
}

void LibraryViewState::toggleTag(const QString& tag) {
  if (_linkedTag) {
    // With "ml" linked, toggling "ml" removes the link and toggling "ai" moves it to "ai". The
    // user's own tag filter is neither changed nor saved.
    setLinkedTag(tag == *_linkedTag ? std::nullopt : std::optional<QString>(tag));
    return;
  }
  QStringList tags = selectedTags();
  if (tags.contains(tag)) {
    tags.removeAll(tag);
  } else {
    tags.append(tag);
  }
  _tagFilter = tags;
  filtersChanged();
  saveView();
}

void LibraryViewState::setLinkedTag(std::optional<QString> tag) {
  if (tag == _linkedTag) return;
  _linkedTag = std::move(tag);
  filtersChanged();
}

void LibraryViewState::setSelectedTags(QStringList tags) {
  // Picking one tag while a link is in force moves the link and saves nothing. With no tags or
  // several, the link ends and the list becomes the user's own filter, which is saved.
  if (_linkedTag && tags.size() == 1) {
    setLinkedTag(tags.first());
    return;
  }
  _linkedTag.reset();
  _tagFilter = std::move(tags);
  filtersChanged();
  saveView();
}

void LibraryViewState::clearTags() { setSelectedTags({}); }

void LibraryViewState::clearFilters() {
  // The folder, shelf or smart folder and the sort stay as they are; what goes is everything that
  // narrows the list within them.
  _query.clear();
  _linkedTag.reset();
  _tagFilter.clear();
  clearScopedFilters();
  _publishedYear.reset();
  filtersChanged();
  saveView();
}

void LibraryViewState::followTag(const QString& before, const std::optional<QString>& after) {
  if (_tagFilter.contains(before)) {
    // Rebuilt in order and without doubles: in ["ml", "ai"], merging "ml" into "ai" leaves ["ai"],
    // renaming it to "nlp" gives ["nlp", "ai"], and deleting it (no after) leaves ["ai"].
    QStringList rebuilt;
    for (const QString& tag : std::as_const(_tagFilter)) {
      const std::optional<QString> kept = tag == before ? after : std::optional<QString>(tag);
      if (kept && !rebuilt.contains(*kept)) rebuilt.append(*kept);
    }
    _tagFilter = rebuilt;
    saveView();
  }
  if (_linkedTag == before) _linkedTag = after;
  // Asks for no reload, because LibraryTags starts a refresh right after this call.
  tell(queryChanged);
}

void LibraryViewState::dropTagFilter() {
  // Differs from clearTags() in that no reload is asked for, so the caller must load the list if
  // it needs to change.
  _linkedTag.reset();
  _tagFilter.clear();
  saveView();
  tell(queryChanged);
}

// ---- Display toggles and the saved view ---------------------------------------------
// None of it shows an error: failures go to the error log or are dropped.

void LibraryViewState::setShowScores(bool value) {
  _showScores = value;
  // Toggles change how rows are drawn, not which papers are listed, so they send their own flag
  // and no reloadWanted.
  tell(listTogglesChanged);
  saveView();
}

void LibraryViewState::setShowAbstracts(bool value) {
  _showAbstracts = value;
  tell(listTogglesChanged);
  saveView();
}

void LibraryViewState::setShowTagRail(bool value) {
  _showTagRail = value;
  tell(railTogglesChanged);
  saveView();
}

void LibraryViewState::setTagsFolded(bool value) {
  _tagsFolded = value;
  tell(railTogglesChanged);
  saveView();
}

void LibraryViewState::setMetaHideEmpty(bool value) {
  _metaHideEmpty = value;
  tell(detailTogglesChanged);
  saveView();
}

Json LibraryViewState::savedView() const {
  Json tags = Json::array();
  // Saves _tagFilter and not selectedTags(), so a tag that came from a link does not become part
  // of the user's saved view.
  for (const QString& tag : _tagFilter) tags.push_back(tag.toStdString());
  Json view = Json::object();
  view["sort"] = librarySortKey(_sort).toStdString();
  view["direction"] = textOrNull(_direction);
  view["then"] = _then ? Json(librarySortKey(*_then).toStdString()) : Json();
  view["then_direction"] = textOrNull(_thenDirection);
  view["show_scores"] = _showScores;
  view["show_abstracts"] = _showAbstracts;
  view["show_tag_rail"] = _showTagRail;
  view["tags_folded"] = _tagsFolded;
  view["meta_hide_empty"] = _metaHideEmpty;
  view["selected_tags"] = std::move(tags);
  return view;
}

void LibraryViewState::saveView() {
  if (_disposed) return;
  // The view is captured now, so a change made while this save waits its turn goes into its own
  // later save.
  const Json local = savedView();
  if (!_viewPreferences) {
    // Each local save waits for the one before it, so that an older view cannot land after a newer
    // one. The old end of the chain must be taken before the new step replaces it.
    const SharedRun<> previous = _viewSaveChain;
    SharedRun<> step;
    _viewSaveChain = step;
    startDetached(saveLocalView(previous, step, QString::fromStdString(local.dump())));
    return;
  }
  // The account keeps the directions in force, so another computer sorts the
  // same way whatever its defaults; the empty-field toggle stays local.
  Json account = local;
  account["direction"] = directionInForce().toStdString();
  account["then_direction"] =
      _thenDirection.value_or(_then ? librarySortDefaultDirection(*_then) : QStringLiteral("asc"))
          .toStdString();
  account.erase("meta_hide_empty");
  startDetached(_viewPreferences->save(local, std::move(account)));
}

QCoro::Task<> LibraryViewState::saveLocalView(SharedRun<> previous, SharedRun<> step, QString text) {
  const OwnerGuard guard(this);
  // The result is captured, not rethrown, so a failed earlier save does not stop this one.
  co_await capture(previous.result());
  if (guard) {
    const QString key = viewKey();
    auto storing = _app.store().setValue(key, text);
    co_await capture(std::move(storing));
  }
  // Finished on every path, also when the owner is gone, because a later save may be waiting on
  // this step.
  step.finish();
}

QCoro::Task<> LibraryViewState::restoreView() {
  const OwnerGuard guard(this);
  // Keys missing from the saved view leave these values in place, so they have to be set before it
  // is applied.
  _sort = LibrarySort::added;
  _then = LibrarySort::title;
  _direction.reset();
  _thenDirection.reset();
  _metaHideEmpty = false;
  // From here on saveView() goes through the preferences, which hold both the local and the
  // account's view; it writes straight to the store only before this.
  if (!_viewPreferences) {
    _viewPreferences =
        std::make_unique<ProjectViewPreferences>(_api, viewKey(), _app, _projectId, QStringLiteral("views"));
  }
  const auto loaded = co_await _viewPreferences->load();
  if (!guard || _disposed) co_return;
  if (loaded) applySavedView(*loaded);
  // The sort was reset even when nothing was saved.
  tell(queryChanged | listTogglesChanged | railTogglesChanged | detailTogglesChanged);
}

void LibraryViewState::applySavedView(const Json& view) {
  try {
    if (view.contains("sort")) {
      // An unknown sort key keeps the current sort, whereas an unknown second key below means no
      // second sort.
      if (const auto key = storedText(view, "sort")) _sort = librarySortByKey(*key).value_or(_sort);
    }
    _direction = directionFrom(view.value("direction", Json()));
    if (view.contains("then")) {
      const auto key = storedText(view, "then");
      _then = key ? librarySortByKey(*key) : std::nullopt;
    }
    _thenDirection = directionFrom(view.value("then_direction", Json()));
    // These three are on unless the saved value is exactly false, so a missing key shows them. The
    // two after them are off unless the value is exactly true.
    _showScores = view.value("show_scores", Json()) != Json(false);
    _showAbstracts = view.value("show_abstracts", Json()) != Json(false);
    _showTagRail = view.value("show_tag_rail", Json()) != Json(false);
    _tagsFolded = view.value("tags_folded", Json()) == Json(true);
    _metaHideEmpty = view.value("meta_hide_empty", Json()) == Json(true);
    if (view.contains("selected_tags")) {
      const Json& tags = view.at("selected_tags");
      if (!tags.is_array()) throw std::invalid_argument("saved view: \"selected_tags\" is not a list");
      QStringList selected;
      for (const Json& tag : tags) {
        // Entries that are not text, or are empty, are skipped; the rest of the list still counts.
        if (tag.is_string() && !tag.get<std::string>().empty())
          selected.append(QString::fromStdString(tag.get<std::string>()));
      }
      _tagFilter = selected;
      // The restored tags would be hidden behind a linked tag, so the link ends, but only if the
      // saved view has a tag list at all.
      _linkedTag.reset();
    }
  } catch (const std::exception&) {
    // What was applied before the error stays. If "then" holds a number, for example, the sort and
    // its direction are already restored, while the toggles and tags keep the values they had.
    logControllerError(std::current_exception());
  }
}

}  // namespace quorvel

#include "moc_library_view_state.cpp"
