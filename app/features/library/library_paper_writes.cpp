// The paper writes of LibraryController and the upkeep that keeps the loaded
// list, an adopted paper and the offline copy in step with each write.

#include <QSet>

#include <algorithm>

#include "data/api/endpoint_support.h"
#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/local_store.h"
#include "features/library/library_controller.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/logged_await.h"

namespace quorvel {

namespace {

const QString kSeparator = QStringLiteral(" · ");

QString quoted(const QString& name) { return QStringLiteral("\u201C") + name + QStringLiteral("\u201D"); }

}  // namespace

// ---- In-memory upkeep -----------------------------------------------------------

std::optional<Paper> LibraryController::findPaper(qint64 id) const {
  for (const Paper& paper : _papers) {
    if (paper.id() == id) return paper;
  }
  if (_adoptedPaper && _adoptedPaper->id() == id) return _adoptedPaper;
  return std::nullopt;
}

void LibraryController::replacePaper(const Paper& paper) {
  if (paper.id() == 0) return;
  for (Paper& listed : _papers) {
    if (listed.id() == paper.id()) listed = paper;
  }
  if (_adoptedPaper && _adoptedPaper->id() == paper.id()) _adoptedPaper = paper;
  notify();
}

void LibraryController::patchPaper(qint64 id, const std::function<void(Json&)>& change) {
  const auto patched = [&](const Paper& paper) {
    Json raw = paper.raw() ? *paper.raw() : Json::object();
    change(raw);
    return Paper::fromJson(std::move(raw));
  };
  for (Paper& listed : _papers) {
    if (listed.id() == id) listed = patched(listed);
  }
  if (_adoptedPaper && _adoptedPaper->id() == id) _adoptedPaper = patched(*_adoptedPaper);
  notify();
}

QCoro::Task<> LibraryController::cache(Paper paper) {
  RecordOptions options;
  options.projectId = _projectId;
  options.paperId = paper.id();
  invalidateCachedPapers();
  co_await _app.store().upsertRecord(QStringLiteral("paper"), QString::number(paper.id()), *paper.raw(),
                                     options);
}

void LibraryController::drop(const QList<qint64>& ids) {
  const QSet<qint64> gone(ids.begin(), ids.end());
  const qint64 before = _papers.size();
  _papers.removeIf([&](const Paper& paper) { return gone.contains(paper.id()); });
  _total = std::clamp<qint64>(_total + _papers.size() - before, 0, _total);
  notify();
}

QCoro::Task<> LibraryController::refreshAfterWrite() {
  const OwnerGuard guard(this);
  auto papers = loadPapers();
  auto folders = loadFolders();
  if (!co_await awaitFor(guard, std::move(papers))) co_return;
  if (!co_await awaitFor(guard, std::move(folders))) co_return;
  startDetached(loadDuplicates());
}

QCoro::Task<DuplicatePage> LibraryController::fetchDuplicates() {
  const OwnerGuard guard(this);
  const QString project = _projectId;
  auto request = _api.library.duplicates(project);
  DuplicatePage page = co_await std::move(request);
  if (guard) {
    _duplicateCount = page.total;
    notify();
  }
  co_return page;
}

QCoro::Task<> LibraryController::loadDuplicates() {
  if (!online()) co_return;
  const OwnerGuard guard(this);
  const QString project = _projectId;
  auto request = _api.library.duplicates(project);
  auto page = co_await awaitLogged(guard, std::move(request));
  if (!page || !page->ok()) co_return;
  _duplicateCount = page->value().total;
  notify();
}

QCoro::Task<BulkResult> LibraryController::bulk(QList<qint64> ids, QString action,
                                                std::optional<qint64> folderId, std::optional<Json> tag) {
  const OwnerGuard guard(this);
  auto sent = _api.library.bulk(_projectId, std::move(action), std::move(ids), folderId, std::move(tag));
  BulkResult result = co_await sent;
  if (guard) startDetached(refreshAfterWrite());
  co_return result;
}

QString LibraryController::provisionalTagKey(qint64 paperId, const QString& name) {
  return QString::number(paperId) + u'\n' + name.toLower();
}

QCoro::Task<QString> LibraryController::queueOffline(QString label, QString method, QString path,
                                                     std::optional<Json> body, std::optional<Json> query,
                                                     qint64 paperId, Paper before) {
  const OwnerGuard guard(this);
  auto queued =
      co_await awaitLogged(guard, _app.queueApiWrite(std::move(label), std::move(method), std::move(path),
                                                     _projectId, std::move(body), std::move(query), paperId));
  if (!queued) co_return QString();
  if (!queued->ok()) {
    // Nothing will be sent: the change must not stay on screen.
    replacePaper(before);
    queued->rethrowIfFailed();
  }
  // The write is queued and will be sent, so the change stays on screen even
  // when the offline copy cannot take it (the failure is logged).
  const std::optional<Paper> patched = findPaper(paperId);
  auto stored = co_await awaitLogged(guard, cache(patched.value_or(before)));
  (void)stored;
  co_return queued->value();
}

QCoro::Task<std::optional<Paper>> LibraryController::refreshPaper(qint64 id) {
  if (!online()) co_return findPaper(id);
  const OwnerGuard guard(this);
  auto fresh = co_await awaitLogged(guard, _api.library.paper(id));
  if (!fresh) co_return std::nullopt;
  if (!fresh->ok()) co_return findPaper(id);
  const Paper paper = fresh->value();
  replacePaper(paper);
  auto stored = co_await awaitLogged(guard, cache(paper));
  co_return paper;
}

QCoro::Task<> LibraryController::requestProcessing(qint64 paperId) { return _api.library.process(paperId); }

// ---- Offline-capable paper writes --------------------------------------------------

QCoro::Task<> LibraryController::toggleStar(Paper paper) {
  const OwnerGuard guard(this);
  const Paper before = findPaper(paper.id()).value_or(paper);
  const bool starred = !before.isStarred();
  const qint64 favouritesBefore = _favouritesCount;
  patchPaper(paper.id(), [&](Json& raw) { raw["is_starred"] = starred; });
  _favouritesCount = std::max<qint64>(0, _favouritesCount + (starred ? 1 : -1));
  const Json query{{"starred", starred}, {"base_version", paper.version()}};
  const auto undo = [&] {
    _favouritesCount = favouritesBefore;
    replacePaper(before);
  };
  if (online()) {
    auto sent = co_await awaitLogged(guard, _api.library.star(paper.id(), paper.version(), starred));
    if (!sent) co_return;
    if (!sent->ok()) {
      undo();
      sent->rethrowIfFailed();
    }
    replacePaper(sent->value());
  } else {
    const QString label =
        (starred ? QStringLiteral("Star") : QStringLiteral("Unstar")) + kSeparator + paper.title();
    const QString path = endpoint::apiPath("/papers/", paper.id(), "/star");
    auto queued = co_await awaitFor(
        guard, queueOffline(label, QStringLiteral("PUT"), path, std::nullopt, query, paper.id(), before));
    if (!queued) co_return;
    if (!queued->ok()) {
      undo();
      queued->rethrowIfFailed();
    }
  }
  if (!starred && _shelf == u"favourites") drop({paper.id()});
}

QCoro::Task<Paper> LibraryController::setPaperFolders(Paper paper, QList<qint64> folderIds) {
  const OwnerGuard guard(this);
  if (online()) {
    auto sent = _api.library.setFolders(paper.id(), paper.version(), folderIds);
    Paper changed = co_await sent;
    if (!guard) co_return changed;
    replacePaper(changed);
    startDetached(refreshAfterWrite());
    co_return changed;
  }
  const Paper before = findPaper(paper.id()).value_or(paper);
  Json ids = Json::array();
  for (qint64 id : folderIds) ids.push_back(id);
  patchPaper(paper.id(), [&](Json& raw) { raw["folder_ids"] = ids; });
  const Json body{{"folder_ids", ids}, {"base_version", paper.version()}};
  const QString path = endpoint::apiPath("/papers/", paper.id(), "/folders");
  const QString label = QStringLiteral("Move") + kSeparator + paper.title();
  auto queued = co_await awaitFor(
      guard, queueOffline(label, QStringLiteral("PUT"), path, body, std::nullopt, paper.id(), before));
  if (!queued) co_return paper;
  queued->rethrowIfFailed();
  if (const auto patched = findPaper(paper.id())) co_return *patched;
  Json raw = *paper.raw();
  raw["folder_ids"] = ids;
  co_return Paper::fromJson(std::move(raw));
}

QCoro::Task<> LibraryController::addTag(Paper paper, QString name) {
  name = name.trimmed();
  if (name.isEmpty()) co_return;
  const OwnerGuard guard(this);
  if (online()) {
    auto sent = _api.tags.addToPaper(paper.id(), name);
    const Paper changed = co_await sent;
    if (!guard) co_return;
    replacePaper(changed);
    startDetached(loadFolders());
    co_return;
  }
  const Paper before = findPaper(paper.id()).value_or(paper);
  patchPaper(paper.id(), [&](Json& raw) {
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
  _provisionalTags.insert(provisionalTagKey(paper.id(), name), queued->value());
}

QCoro::Task<> LibraryController::removeTag(Paper paper, PaperTag tag) {
  const OwnerGuard guard(this);
  const Paper before = findPaper(paper.id()).value_or(paper);
  const qint64 tagId = tag.id();
  // Tags added offline all share the id -1 until the service names them, so
  // one of them is told from the others by its name.
  const QString name = tag.name().toLower();
  patchPaper(paper.id(), [&](Json& raw) {
    if (!raw.contains("tags") || !raw["tags"].is_array()) return;
    Json kept = Json::array();
    for (const auto& entry : raw["tags"]) {
      bool same = entry.is_object() && jsonInt(entry.value("id", Json(0))).value_or(0) == tagId;
      if (same && tagId < 0)
        same = jsonString(entry.value("name", Json())).value_or(QString()).toLower() == name;
      if (!same) kept.push_back(entry);
    }
    raw["tags"] = std::move(kept);
  });
  if (online()) {
    auto sent = co_await awaitLogged(guard, _api.tags.removeFromPaper(paper.id(), tagId));
    if (!sent) co_return;
    if (!sent->ok()) {
      replacePaper(before);
      sent->rethrowIfFailed();
    }
    replacePaper(sent->value());
    startDetached(loadFolders());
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
    if (pending->ok() && pending->value()) {
      auto dropped = co_await awaitLogged(guard, store.completeWrite(writeId));
      if (!dropped) co_return;
      if (!dropped->ok()) {
        replacePaper(before);
        dropped->rethrowIfFailed();
      }
      auto refreshed = co_await awaitLogged(guard, _app.refreshOfflineState());
      if (!refreshed) co_return;
      auto stored = co_await awaitLogged(guard, cache(findPaper(paper.id()).value_or(before)));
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

QCoro::Task<> LibraryController::setReadState(Paper paper, QString state) {
  const OwnerGuard guard(this);
  const Paper before = findPaper(paper.id()).value_or(paper);
  patchPaper(paper.id(), [&](Json& raw) { raw["read_state"] = state.toStdString(); });
  const Json body{{"state", state.toStdString()}};
  if (online()) {
    auto sent = co_await awaitLogged(guard, _api.library.setReadState(paper.id(), body));
    if (!sent) co_return;
    if (!sent->ok()) {
      replacePaper(before);
      sent->rethrowIfFailed();
    }
    if (_readState != u"all" || currentSmartFolder() || _advancedFilter) startLoad();
    co_return;
  }
  const QString label = (state == u"read" ? QStringLiteral("Mark read") : QStringLiteral("Mark unread")) +
                        kSeparator + paper.title();
  const QString path = endpoint::apiPath("/papers/", paper.id(), "/read-state");
  auto queued = co_await awaitFor(
      guard, queueOffline(label, QStringLiteral("PUT"), path, body, std::nullopt, paper.id(), before));
  if (queued) queued->rethrowIfFailed();
}

// ---- Bulk forms ---------------------------------------------------------------------

QCoro::Task<BulkResult> LibraryController::moveTo(QList<qint64> ids, std::optional<qint64> folderId) {
  const OwnerGuard guard(this);
  if (ids.size() == 1) {
    if (const auto paper = findPaper(ids.first())) {
      QList<qint64> folders;
      if (folderId) folders.append(*folderId);
      co_await setPaperFolders(*paper, folders);
      co_return BulkResult{1, {}};
    }
  }
  co_return co_await bulk(std::move(ids), QStringLiteral("move"), folderId, std::nullopt);
}

QCoro::Task<BulkResult> LibraryController::tagPapers(QList<qint64> ids, QString name) {
  if (ids.size() == 1) {
    if (const auto paper = findPaper(ids.first())) {
      co_await addTag(*paper, name);
      co_return BulkResult{1, {}};
    }
  }
  const Json tag{{"name", name.trimmed().toStdString()}};
  co_return co_await bulk(std::move(ids), QStringLiteral("tag"), std::nullopt, tag);
}

QCoro::Task<BulkResult> LibraryController::setRead(QList<qint64> ids, QString state) {
  if (ids.size() == 1) {
    if (const auto paper = findPaper(ids.first())) {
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
  BulkResult result;
  for (qint64 id : ids) {
    const Json body{{"state", state.toStdString()}};
    auto sent = co_await awaitLogged(guard, _api.library.setReadState(id, body));
    if (!sent) co_return result;
    if (sent->ok()) {
      ++result.done;
    } else {
      result.failed.append({id, apiErrorMessage(sent->error())});
    }
  }
  startDetached(refreshAfterWrite());
  co_return result;
}

QCoro::Task<BulkResult> LibraryController::setArchived(QList<qint64> ids, bool archived) {
  if (ids.size() != 1) {
    co_return co_await bulk(std::move(ids),
                            archived ? QStringLiteral("archive") : QStringLiteral("unarchive"), std::nullopt,
                            std::nullopt);
  }
  const OwnerGuard guard(this);
  const Paper paper = co_await _api.library.setArchived(ids.first(), archived);
  if (guard) startDetached(refreshAfterWrite());
  Q_UNUSED(paper);
  co_return BulkResult{1, {}};
}

QCoro::Task<BulkResult> LibraryController::deletePapers(QList<qint64> ids) {
  co_return co_await bulk(std::move(ids), QStringLiteral("delete"), std::nullopt, std::nullopt);
}

QCoro::Task<BulkResult> LibraryController::restorePapers(QList<qint64> ids) {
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
