/*
 * Carries a library's paper changes to the service, or to the send queue when offline, and keeps
 * the shown list, the folder counts and the duplicate count in step. Star, folder, tag and
 * read-state changes have an offline path: the list is patched, the request goes through
 * queueOffline, and the earlier copy is put back if queueing fails. Bulk changes, archiving and
 * restoring call the service directly and then reload the list and the folders. The object may be
 * destroyed while a request runs, so after a wait the OwnerGuard decides whether members may still
 * be touched.
 */
#include "features/library/library_paper_writes.h"

#include <algorithm>

#include "data/api/endpoint_support.h"
#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "data/store/local_store.h"
#include "features/library/library_folders.h"
#include "features/library/library_paper_list.h"
#include "features/library/library_view_state.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

// Stands between the action and the paper's title in the label of a queued write, as in "Star ·
// Title".
const QString kSeparator = QStringLiteral(" · ");

QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

// The request never got an answer: the service is out of reach though the
// program did not know it yet. Star and read state are the same whenever
// they are sent, so such a write goes to the send queue like any offline one.
bool unanswered(const std::exception_ptr& error) {
  // An exception_ptr can only be examined by throwing it again, so the error must not be null; the
  // callers ask only after a result that is not ok.
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    // A RequestFailure that carries a response means the service did answer, so the write was
    // refused rather than lost and must not be queued.
    return !failure.response();
  } catch (...) {
    return false;
  }
}

}  // namespace

// The list, the folders and the view are held by reference and must outlive this object. The list
// should be the one on screen, since patches and undos go through it.
LibraryPaperWrites::LibraryPaperWrites(QuorvelApi& api, AppController& app, QString projectId,
                                       LibraryPaperList& list, LibraryFolders& folders,
                                       const LibraryViewState& view, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _projectId(std::move(projectId)),
      _list(list),
      _folders(folders),
      _view(view) {}

// Reloads what a write may have changed. A QCoro task starts running when it is called, so the
// list and the folders load side by side and are only awaited in turn. The duplicates follow
// without being awaited, so a caller does not wait for their count.
QCoro::Task<> LibraryPaperWrites::refreshAfterWrite() {
  const OwnerGuard guard(this);
  auto papers = _list.loadPapers();
  auto folders = _folders.loadFolders();
  if (!co_await awaitFor(guard, std::move(papers))) co_return;
  if (!co_await awaitFor(guard, std::move(folders))) co_return;
  startDetached(loadDuplicates());
}

// Gives the whole page to the caller and lets a failure through, whereas loadDuplicates keeps only
// the count and leaves the old one in place on failure.
QCoro::Task<DuplicatePage> LibraryPaperWrites::fetchDuplicates() {
  const OwnerGuard guard(this);
  // Copied into the coroutine's frame, so the id lives as long as the request even if this object
  // is destroyed meanwhile.
  const QString project = _projectId;
  auto request = _api.library.duplicates(project);
  DuplicatePage page = co_await std::move(request);
  if (guard) {
    _duplicateCount = page.total;
    notifyListeners();
  }
  // The page is returned even when the object has gone; only the stored count and the notification
  // depend on the guard.
  co_return page;
}

QCoro::Task<> LibraryPaperWrites::loadDuplicates() {
  if (!_app.online()) co_return;
  const OwnerGuard guard(this);
  const QString project = _projectId;
  auto request = _api.library.duplicates(project);
  auto page = co_await awaitLogged(guard, std::move(request));
  if (!page || !page->ok()) co_return;
  _duplicateCount = page->value().total;
  notifyListeners();
}

// The shared path of the bulk actions. It neither patches the list nor queues anything: a failure
// is thrown to the caller before the refresh, so the list stays as it was.
QCoro::Task<BulkResult> LibraryPaperWrites::bulk(QList<qint64> ids, QString action,
                                                 std::optional<qint64> folderId, std::optional<Json> tag) {
  const OwnerGuard guard(this);
  auto sent = _api.library.bulk(_projectId, std::move(action), std::move(ids), folderId, std::move(tag));
  BulkResult result = co_await sent;
  // Not awaited, so the result reaches the caller before the list has been reloaded.
  if (guard) startDetached(refreshAfterWrite());
  co_return result;
}

// The name is lower-cased so that a removal finds the addition whatever its case. The id is all
// digits, so the line break after it keeps keys apart: paper 4 with tag "2x" gives "4\n2x", paper
// 42 with tag "x" gives "42\nx".
QString LibraryPaperWrites::provisionalTagKey(qint64 paperId, const QString& name) {
  return QString::number(paperId) + u'\n' + name.toLower();
}

// Queues one write and gives its id in the queue. The caller must have patched the list already,
// because the copy stored offline is taken from there; `before` is the paper as it was before that
// patch.
QCoro::Task<QString> LibraryPaperWrites::queueOffline(QString label, QString method, QString path,
                                                      std::optional<Json> body, std::optional<Json> query,
                                                      qint64 paperId, Paper before) {
  const OwnerGuard guard(this);
  auto queued =
      co_await awaitLogged(guard, _app.queueApiWrite(std::move(label), std::move(method), std::move(path),
                                                     _projectId, std::move(body), std::move(query), paperId));
  if (!queued) co_return QString();
  if (!queued->ok()) {
    // Nothing will be sent: the change must not stay on screen.
    _list.replacePaper(before);
    // Passes the failure on to the caller, after the list has been put back.
    queued->rethrowIfFailed();
  }
  // The write is queued and will be sent, so the change stays on screen even
  // when the offline copy cannot take it (the failure is logged).
  const std::optional<Paper> patched = _list.findPaper(paperId);
  auto stored = co_await awaitLogged(guard, _list.cache(patched.value_or(before)));
  (void)stored;
  // addTag keeps this id so that removeTag can take the same write out of the queue again.
  co_return queued->value();
}

// Falls back to the list's own copy when offline or when the request fails, so the caller still
// gets a paper if the list has one.
QCoro::Task<std::optional<Paper>> LibraryPaperWrites::refreshPaper(qint64 id) {
  if (!_app.online()) co_return _list.findPaper(id);
  const OwnerGuard guard(this);
  auto fresh = co_await awaitLogged(guard, _api.library.paper(id));
  if (!fresh) co_return std::nullopt;
  if (!fresh->ok()) co_return _list.findPaper(id);
  const Paper paper = fresh->value();
  _list.replacePaper(paper);
  // The result is not looked at: the fresh paper is returned even if it could not be stored
  // offline.
  auto stored = co_await awaitLogged(guard, _list.cache(paper));
  co_return paper;
}

QCoro::Task<> LibraryPaperWrites::requestProcessing(qint64 paperId) { return _api.library.process(paperId); }

// Neither linkPair nor mergePair touches the list or the duplicate count; these change only when a
// refresh is asked for.
QCoro::Task<VersionLink> LibraryPaperWrites::linkPair(qint64 firstId, qint64 secondId) {
  co_return co_await _api.library.linkVersions(_projectId, firstId, secondId);
}

QCoro::Task<MergeResult> LibraryPaperWrites::mergePair(qint64 firstId, qint64 secondId) {
  co_return co_await _api.library.mergePapers(_projectId, firstId, secondId);
}

// ---- Offline-capable paper writes --------------------------------------------------

QCoro::Task<> LibraryPaperWrites::toggleStar(Paper paper) {
  // Shows the new star at once, then sends it, and queues it when offline or when no answer came.
  // Only a refusal or a failed queueing takes the change back.
  const OwnerGuard guard(this);
  // The star is flipped from the list's copy, which may be newer than the paper the caller holds.
  const Paper before = _list.findPaper(paper.id()).value_or(paper);
  const bool starred = !before.isStarred();
  const qint64 favouritesBefore = _folders.favouritesCount();
  _list.patchPaper(paper.id(), [&](Json& raw) { raw["is_starred"] = starred; });
  _folders.setFavouritesCount(std::max<qint64>(0, favouritesBefore + (starred ? 1 : -1)));
  const Json query{{"starred", starred}, {"base_version", paper.version()}};
  // The saved count is restored rather than the step reversed, because the clamp above can swallow
  // the step: unstarring at 0 stays at 0, and adding 1 back would leave 1.
  const auto undo = [&] {
    _folders.setFavouritesCount(favouritesBefore);
    _list.replacePaper(before);
  };
  bool queue = !_app.online();
  if (!queue) {
    auto sent = co_await awaitLogged(guard, _api.library.star(paper.id(), paper.version(), starred));
    if (!sent) co_return;
    if (sent->ok()) {
      // The service's record takes the place of the patched one, so the next write starts from the
      // version it returned.
      _list.replacePaper(sent->value());
    } else if (unanswered(sent->error())) {
      queue = true;
    } else {
      undo();
      sent->rethrowIfFailed();
    }
  }
  if (queue) {
    const QString label =
        (starred ? QStringLiteral("Star") : QStringLiteral("Unstar")) + kSeparator + paper.title();
    const QString path = endpoint::apiPath("/papers/", paper.id(), "/star");
    auto queued = co_await awaitFor(
        guard, queueOffline(label, QStringLiteral("PUT"), path, std::nullopt, query, paper.id(), before));
    if (!queued) co_return;
    // queueOffline has already put the paper back, but it knows nothing of the favourites count,
    // so the full undo runs here.
    if (!queued->ok()) {
      undo();
      queued->rethrowIfFailed();
    }
  }
  // Reached only once the change was accepted or queued. The favourites shelf no longer holds the
  // paper, and drop lowers the total with it: 250 becomes 249.
  if (!starred && _view.shelf() == u"favourites") _list.drop({paper.id()});
}

// Sets the paper's folders to exactly `folderIds`; an empty list leaves it in none. Online the
// list changes only after the service has answered, so a failure needs no undo and goes straight
// to the caller.
QCoro::Task<Paper> LibraryPaperWrites::setPaperFolders(Paper paper, QList<qint64> folderIds) {
  const OwnerGuard guard(this);
  if (_app.online()) {
    auto sent = _api.library.setFolders(paper.id(), paper.version(), folderIds);
    Paper changed = co_await sent;
    if (!guard) co_return changed;
    _list.replacePaper(changed);
    startDetached(refreshAfterWrite());
    co_return changed;
  }
  const Paper before = _list.findPaper(paper.id()).value_or(paper);
  Json ids = Json::array();
  for (qint64 id : folderIds) ids.push_back(id);
  _list.patchPaper(paper.id(), [&](Json& raw) { raw["folder_ids"] = ids; });
  // The version the caller saw travels with the queued write, as it does with the online call.
  const Json body{{"folder_ids", ids}, {"base_version", paper.version()}};
  const QString path = endpoint::apiPath("/papers/", paper.id(), "/folders");
  const QString label = QStringLiteral("Move") + kSeparator + paper.title();
  auto queued = co_await awaitFor(
      guard, queueOffline(label, QStringLiteral("PUT"), path, body, std::nullopt, paper.id(), before));
  if (!queued) co_return paper;
  queued->rethrowIfFailed();
  // The paper may be neither listed nor adopted, in which case patchPaper changed nothing and the
  // result is built from the caller's copy below.
  if (const auto patched = _list.findPaper(paper.id())) co_return *patched;
  Json raw = *paper.raw();
  raw["folder_ids"] = ids;
  co_return Paper::fromJson(std::move(raw));
}

QCoro::Task<> LibraryPaperWrites::addTag(Paper paper, QString name) {
  name = name.trimmed();
  if (name.isEmpty()) co_return;
  const OwnerGuard guard(this);
  if (_app.online()) {
    auto sent = _api.tags.addToPaper(paper.id(), name);
    const Paper changed = co_await sent;
    if (!guard) co_return;
    _list.replacePaper(changed);
    startDetached(_folders.loadFolders());
    co_return;
  }
  const Paper before = _list.findPaper(paper.id()).value_or(paper);
  _list.patchPaper(paper.id(), [&](Json& raw) {
    // A record without a tag array gets one first, since push_back needs an array.
    if (!raw.contains("tags") || !raw["tags"].is_array()) raw["tags"] = Json::array();
    raw["tags"].push_back(Json{{"id", -1}, {"name", name.toStdString()}, {"color", ""}, {"version", 1}});
  });
  const QString label = QStringLiteral("Tag ") + quoted(name) + kSeparator + paper.title();
  const QString path = endpoint::apiPath("/papers/", paper.id(), "/tags");
  const Json body{{"name", name.toStdString()}};
  auto queued = co_await awaitFor(
      guard, queueOffline(label, QStringLiteral("POST"), path, body, std::nullopt, paper.id(), before));
  if (!queued) co_return;
  queued->rethrowIfFailed();
  // Remembered only after queueing succeeded, so that a key always leads to a write that did enter
  // the queue.
  _provisionalTags.insert(provisionalTagKey(paper.id(), name), queued->value());
}

// Takes the tag off the screen first, online as well as offline, and puts the earlier paper back
// if the removal fails.
QCoro::Task<> LibraryPaperWrites::removeTag(Paper paper, PaperTag tag) {
  const OwnerGuard guard(this);
  const Paper before = _list.findPaper(paper.id()).value_or(paper);
  const qint64 tagId = tag.id();
  // Tags added offline all share the id -1 until the service names them, so
  // one of them is told from the others by its name.
  const QString name = tag.name().toLower();
  _list.patchPaper(paper.id(), [&](Json& raw) {
    if (!raw.contains("tags") || !raw["tags"].is_array()) return;
    Json kept = Json::array();
    for (const auto& entry : raw["tags"]) {
      // A missing or unreadable id counts as 0, and entries that are not objects are kept. With
      // "Alpha" and "Beta" both at -1, removing "beta" matches both by id, and the name check
      // below then leaves "Alpha" in place.
      bool same = entry.is_object() && jsonInt(entry.value("id", Json(0))).value_or(0) == tagId;
      if (same && tagId < 0)
        same = jsonString(entry.value("name", Json())).value_or(QString()).toLower() == name;
      if (!same) kept.push_back(entry);
    }
    raw["tags"] = std::move(kept);
  });
  if (_app.online()) {
    auto sent = co_await awaitLogged(guard, _api.tags.removeFromPaper(paper.id(), tagId));
    if (!sent) co_return;
    if (!sent->ok()) {
      _list.replacePaper(before);
      sent->rethrowIfFailed();
    }
    _list.replacePaper(sent->value());
    startDetached(_folders.loadFolders());
    co_return;
  }
  // A tag added offline has no id on the service yet (-1), so a removal by
  // that id could not undo it there. While its addition is still queued,
  // dropping the addition is the removal.
  const QString key = provisionalTagKey(paper.id(), tag.name());
  if (tagId < 0 && _provisionalTags.contains(key)) {
    const QString writeId = _provisionalTags.take(key);
    LocalStore& store = _app.store();
    auto pending = co_await awaitLogged(guard, store.queuedWrite(writeId));
    if (!pending) co_return;
    // The addition can be withdrawn only while the store still has it.
    if (pending->ok() && pending->value()) {
      auto dropped = co_await awaitLogged(guard, store.completeWrite(writeId));
      if (!dropped) co_return;
      if (!dropped->ok()) {
        _list.replacePaper(before);
        dropped->rethrowIfFailed();
      }
      auto refreshed = co_await awaitLogged(guard, _app.refreshOfflineState());
      if (!refreshed) co_return;
      // The list's copy, already without the tag, is stored so that the next offline load does not
      // bring the tag back. Here a failed store reaches the caller, unlike in queueOffline.
      auto stored = co_await awaitLogged(guard, _list.cache(_list.findPaper(paper.id()).value_or(before)));
      if (stored) stored->rethrowIfFailed();
      co_return;
    }
  }
  const QString label = QStringLiteral("Remove tag ") + quoted(tag.name()) + kSeparator + paper.title();
  const QString path = endpoint::apiPath("/papers/", paper.id(), "/tags/", tagId);
  auto queued = co_await awaitFor(guard, queueOffline(label, QStringLiteral("DELETE"), path, std::nullopt,
                                                      std::nullopt, paper.id(), before));
  if (queued) queued->rethrowIfFailed();
}

// Patches the list first. An unanswered request falls through to the queue with the patch still in
// place, and a refusal restores the earlier copy.
QCoro::Task<> LibraryPaperWrites::setReadState(Paper paper, QString state) {
  const OwnerGuard guard(this);
  const Paper before = _list.findPaper(paper.id()).value_or(paper);
  _list.patchPaper(paper.id(), [&](Json& raw) { raw["read_state"] = state.toStdString(); });
  const Json body{{"state", state.toStdString()}};
  if (_app.online()) {
    auto sent = co_await awaitLogged(guard, _api.library.setReadState(paper.id(), body));
    if (!sent) co_return;
    if (sent->ok()) {
      // The paper may no longer belong to a view that filters by read state, a smart folder or an
      // advanced filter, so the list is loaded again. In any other view the patch is enough.
      if (_view.readState() != u"all" || _view.currentSmartFolder() || _view.advancedFilter())
        _list.startLoad();
      co_return;
    }
    if (!unanswered(sent->error())) {
      _list.replacePaper(before);
      sent->rethrowIfFailed();
    }
  }
  const QString label = (state == u"read" ? QStringLiteral("Mark read") : QStringLiteral("Mark unread")) +
                        kSeparator + paper.title();
  const QString path = endpoint::apiPath("/papers/", paper.id(), "/read-state");
  auto queued = co_await awaitFor(
      guard, queueOffline(label, QStringLiteral("PUT"), path, body, std::nullopt, paper.id(), before));
  if (queued) queued->rethrowIfFailed();
}

// ---- Bulk forms ---------------------------------------------------------------------

QCoro::Task<BulkResult> LibraryPaperWrites::moveTo(QList<qint64> ids, std::optional<qint64> folderId) {
  const OwnerGuard guard(this);
  if (ids.size() == 1) {
    if (const auto paper = _list.findPaper(ids.first())) {
      QList<qint64> folders;
      if (folderId) folders.append(*folderId);
      co_await setPaperFolders(*paper, folders);
      co_return BulkResult{1, {}};
    }
  }
  co_return co_await bulk(std::move(ids), QStringLiteral("move"), folderId, std::nullopt);
}

QCoro::Task<BulkResult> LibraryPaperWrites::tagPapers(QList<qint64> ids, QString name) {
  if (ids.size() == 1) {
    if (const auto paper = _list.findPaper(ids.first())) {
      co_await addTag(*paper, name);
      co_return BulkResult{1, {}};
    }
  }
  // The bulk path trims the name itself; the single path leaves that to addTag.
  const Json tag{{"name", name.trimmed().toStdString()}};
  co_return co_await bulk(std::move(ids), QStringLiteral("tag"), std::nullopt, tag);
}

QCoro::Task<BulkResult> LibraryPaperWrites::setRead(QList<qint64> ids, QString state) {
  if (ids.size() == 1) {
    std::optional<Paper> paper = _list.findPaper(ids.first());
    if (!paper && !_app.online()) {
      // A paper the list does not show (a filter hides it) is read from the
      // offline copy, so its read state is queued like any other.
      const OwnerGuard guard(this);
      auto kept = co_await awaitFor(
          guard, _app.store().record(QStringLiteral("paper"), QString::number(ids.first())));
      if (!kept) co_return BulkResult{};
      // A failed read is treated like a missing record, and the id then goes on to the bulk
      // request.
      const JsonPtr record = kept->ok() ? kept->value() : JsonPtr();
      if (record && record->is_object()) paper = Paper::fromJson(record);
    }
    if (paper) {
      co_await setReadState(*paper, state);
      co_return BulkResult{1, {}};
    }
  }
  if (state == u"read" || state == u"unread") {
    co_return co_await bulk(std::move(ids),
                            state == u"read" ? QStringLiteral("mark_read") : QStringLiteral("mark_unread"),
                            std::nullopt, std::nullopt);
  }
  // The bulk action knows only read and unread; any other state ("skimmed")
  // is set paper by paper so that it is not turned into "unread".
  const OwnerGuard guard(this);
  // The papers are sent one after another, and a failure is noted without stopping the rest: of
  // ids 3, 5 and 8 with 5 refused, done is 2 and failed holds 5 with its message.
  BulkResult result;
  for (qint64 id : ids) {
    const Json body{{"state", state.toStdString()}};
    auto sent = co_await awaitLogged(guard, _api.library.setReadState(id, body));
    // If the wait is given up, the papers counted so far are returned and no refresh is started.
    if (!sent) co_return result;
    if (sent->ok()) {
      ++result.done;
    } else {
      result.failed.append({id, apiErrorMessage(sent->error())});
    }
  }
  // One refresh after the loop, rather than one for each paper.
  startDetached(refreshAfterWrite());
  co_return result;
}

QCoro::Task<BulkResult> LibraryPaperWrites::setArchived(QList<qint64> ids, bool archived) {
  // An empty list takes the bulk path too, so first() below has exactly one id to read.
  if (ids.size() != 1) {
    co_return co_await bulk(std::move(ids),
                            archived ? QStringLiteral("archive") : QStringLiteral("unarchive"), std::nullopt,
                            std::nullopt);
  }
  const OwnerGuard guard(this);
  // A failure is thrown from here, so the refresh runs only after the service has accepted the
  // change.
  const Paper paper = co_await _api.library.setArchived(ids.first(), archived);
  if (guard) startDetached(refreshAfterWrite());
  Q_UNUSED(paper);
  co_return BulkResult{1, {}};
}

// Has no single-paper form: even one id is sent as a bulk action, and nothing is queued offline.
QCoro::Task<BulkResult> LibraryPaperWrites::deletePapers(QList<qint64> ids) {
  co_return co_await bulk(std::move(ids), QStringLiteral("delete"), std::nullopt, std::nullopt);
}

// Follows the same split as setArchived: one id uses its own request and any other number goes in
// bulk, with a refresh after either.
QCoro::Task<BulkResult> LibraryPaperWrites::restorePapers(QList<qint64> ids) {
  if (ids.size() != 1) {
    co_return co_await bulk(std::move(ids), QStringLiteral("restore"), std::nullopt, std::nullopt);
  }
  const OwnerGuard guard(this);
  const Paper paper = co_await _api.library.restorePaper(ids.first());
  if (guard) startDetached(refreshAfterWrite());
  Q_UNUSED(paper);
  co_return BulkResult{1, {}};
}

}  // namespace quorvel

#include "moc_library_paper_writes.cpp"
