// The sync engine object, reachability, the sync pass, the library refresh and
// the change pull.

#include "services/sync_service.h"

#include <QNetworkInformation>
#include <QUuid>

#include "data/api_client.h"
#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "data/store/store_json.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/paper.h"
#include "models/project.h"
#include "models/queued_write.h"
#include "services/note_outbox.h"

namespace quorvel {

using store::dumpJson;
using store::member;
using store::parseObject;

namespace {

const QString kSyncCursor = QStringLiteral("sync_cursor");
const QString kOfflineRefreshPending = QStringLiteral("offline_refresh_pending");
const QString kLastSyncAt = QStringLiteral("last_sync_at");

// The platform's view of the network, asked once and kept for the process.
bool platformHasNoConnection() {
  static const bool loaded =
      QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
  if (!loaded) return false;
  const QNetworkInformation* information = QNetworkInformation::instance();
  return information && information->reachability() == QNetworkInformation::Reachability::Disconnected;
}

SqlValue optionalText(const std::optional<QString>& text) {
  return text ? SqlValue(*text) : SqlValue(nullptr);
}

SqlValue optionalInteger(const std::optional<qint64>& integer) {
  return integer ? SqlValue(*integer) : SqlValue(nullptr);
}

void writeRecord(SqlConnection& connection, const QString& kind, const QString& id,
                 const std::optional<QString>& projectId, const std::optional<qint64>& paperId,
                 const QString& json, const QString& updatedAt) {
  connection.execute(QStringLiteral("INSERT OR REPLACE INTO records (kind, id, project_id, paper_id, json, "
                                    "updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                     {kind, id, optionalText(projectId), optionalInteger(paperId), json, updatedAt});
}

std::optional<qint64> integerText(const QString& text) {
  bool ok = false;
  const qint64 value = text.toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// A number truncated, or decimal text; anything else is absent.
std::optional<qint64> integerValue(const Json& value) {
  if (value.is_number()) return jsonInt(value);
  if (value.is_string()) return integerText(QString::fromStdString(value.get<std::string>()));
  return std::nullopt;
}

// What one page of the change feed does to the store, worked out and applied
// inside its transaction.
struct PageOutcome {
  qint64 applied = 0;
  QList<qint64> removedPapers;
};

// Whether a stored annotation or a queued annotation write says the mark was
// edited here and the service has not confirmed it yet.
bool annotationHeldHere(SqlConnection& connection, const QString& id, const QList<Json>& annotationWrites) {
  const auto row = connection.queryOne(
      QStringLiteral("SELECT json FROM records WHERE kind = 'annotation' AND id = ?"), {id});
  if (row && member(parseObject(row->text(0).value_or(QString())), "queued") == Json(true)) return true;
  for (const Json& payload : annotationWrites) {
    if (jsonString(member(payload, "client_id")) == std::optional<QString>(id) ||
        jsonString(member(payload, "annotation_id")) == std::optional<QString>(id)) {
      return true;
    }
  }
  return false;
}

PageOutcome applyChangePage(SqlConnection& connection, const QList<Json>& changes, qint64 cursor,
                            const QString& updatedAt) {
  PageOutcome outcome;
  // The outbox as it stands inside this transaction: a local save that is
  // not acknowledged yet keeps its copy over the service's.
  QList<Json> recordWrites;
  QList<Json> annotationWrites;
  for (const auto& row : connection.query(QStringLiteral("SELECT kind, payload FROM outbox"))) {
    Json payload = parseObject(row.text(1).value_or(QString()));
    if (row.text(0) == QueuedWrite::kAnnotation) {
      annotationWrites.append(std::move(payload));
    } else if (!member(payload, "record_kind").is_null()) {
      recordWrites.append(std::move(payload));
    }
  }

  for (const Json& change : changes) {
    const QString kind = jsonString(member(change, "type")).value_or(QString());
    const QString id = jsonString(member(change, "id")).value_or(QString());
    if (kind == u"note") {
      bool pending = false;
      for (const Json& payload : recordWrites) {
        if (jsonString(member(payload, "record_kind")) == std::optional<QString>(kind) &&
            jsonString(member(payload, "record_id")) == std::optional<QString>(id)) {
          pending = true;
          break;
        }
      }
      if (pending) continue;
    }
    if (kind == u"annotation" && annotationHeldHere(connection, id, annotationWrites)) continue;

    const Json& record = member(change, "record");
    if (member(change, "deleted") == Json(true) || record.is_null()) {
      connection.execute(QStringLiteral("DELETE FROM records WHERE kind = ? AND id = ?"), {kind, id});
      if (kind == u"paper") {
        if (const auto paperId = integerText(id)) outcome.removedPapers.append(*paperId);
      }
    } else {
      const std::optional<QString> projectId = jsonString(member(change, "project_id"));
      const std::optional<qint64> paperId =
          kind == u"paper" ? integerText(id) : integerValue(member(record, "paper_id"));
      writeRecord(connection, kind, id, projectId, paperId, dumpJson(record), updatedAt);
    }
    ++outcome.applied;
  }

  connection.execute(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"),
                     {kSyncCursor, QString::number(cursor)});
  if (!changes.isEmpty()) {
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"),
                       {kOfflineRefreshPending, QStringLiteral("true")});
  }
  return outcome;
}

}  // namespace

SyncService::SyncService(ApiClient& api, LocalStore& store, QObject* parent)
    : QObject(parent),
      _api(api),
      _store(store),
      _uuidSource([] { return QUuid::createUuid().toString(QUuid::WithoutBraces); }),
      _noConnection(platformHasNoConnection) {}

SyncService::~SyncService() = default;

NoteOutbox& SyncService::noteOutbox() {
  if (!_noteOutbox) _noteOutbox = std::make_shared<NoteOutbox>(_store, _api.clock());
  return *_noteOutbox;
}

void SyncService::requireAlive(const QPointer<SyncService>& self) {
  if (!self) throw SyncServiceGone();
}

QCoro::Task<bool> SyncService::isOnline() {
  if (_noConnection && _noConnection()) co_return false;
  const bool reachable = co_await _api.reachable();
  co_return reachable;
}

QCoro::Task<SyncReport> SyncService::syncNow(SyncProgress onProgress, bool rebuildOfflineCopy) {
  QPointer<SyncService> self(this);
  LocalStore& store = _store;
  const qint64 generation = store.accountGeneration();

  const bool online = co_await isOnline();
  requireAlive(self);
  if (!online) co_return SyncReport{};

  store.requireAccountGeneration(generation);
  co_await _flushOutbox(false, std::move(onProgress));
  requireAlive(self);

  store.requireAccountGeneration(generation);
  const std::optional<QString> cursor = co_await store.value(kSyncCursor);
  requireAlive(self);
  bool offlinePending = false;
  if (rebuildOfflineCopy || !cursor) {
    store.requireAccountGeneration(generation);
    co_await refreshLibrary();
    requireAlive(self);
    offlinePending = true;
  } else {
    store.requireAccountGeneration(generation);
    offlinePending = co_await refreshProjects();
    requireAlive(self);
  }

  store.requireAccountGeneration(generation);
  if (offlinePending) {
    co_await store.setValue(kOfflineRefreshPending, QStringLiteral("true"));
    requireAlive(self);
  }

  store.requireAccountGeneration(generation);
  co_await _pullChanges();
  requireAlive(self);

  store.requireAccountGeneration(generation);
  const std::optional<QString> pending = co_await store.value(kOfflineRefreshPending);
  requireAlive(self);
  if (pending == u"true") {
    store.requireAccountGeneration(generation);
    co_await refreshOfflineContent();
    requireAlive(self);
    store.requireAccountGeneration(generation);
    co_await store.deleteValue(kOfflineRefreshPending);
    requireAlive(self);
  }

  store.requireAccountGeneration(generation);
  co_await store.setValue(kLastSyncAt, LocalStore::storedTime(_api.clock().now()));
  requireAlive(self);
  co_return SyncReport{};
}

QCoro::Task<bool> SyncService::refreshProjects() {
  QPointer<SyncService> self(this);
  const qint64 generation = _store.accountGeneration();
  QList<Project> listed = co_await _api.listProjects();
  requireAlive(self);
  _store.requireAccountGeneration(generation);

  const QList<JsonPtr> stored = co_await _store.records(QStringLiteral("project"));
  requireAlive(self);
  QSet<QString> storedIds;
  for (const JsonPtr& record : stored) {
    if (const auto id = jsonString(member(*record, "id"))) storedIds.insert(*id);
  }
  for (const Project& project : listed) {
    if (!storedIds.contains(project.id())) {
      co_await refreshLibrary(listed);
      requireAlive(self);
      co_return true;
    }
  }

  auto storeProjects = [&store = _store, generation, listed,
                        updatedAt = LocalStore::storedTime(_api.clock().now())](SqlConnection& connection) {
    store.requireAccountGeneration(generation);
    for (const Project& project : listed) {
      writeRecord(connection, QStringLiteral("project"), project.id(), project.id(), std::nullopt,
                  dumpJson(project.raw() ? *project.raw() : Json::object()), updatedAt);
    }
  };
  co_await _store.database().runInTransaction(std::move(storeProjects));
  requireAlive(self);
  co_await _removeInaccessibleProjects(listed);
  requireAlive(self);
  co_return false;
}

QCoro::Task<> SyncService::refreshLibrary(std::optional<QList<Project>> knownProjects) {
  QPointer<SyncService> self(this);
  const qint64 generation = _store.accountGeneration();
  QList<Project> projects;
  if (knownProjects) {
    projects = std::move(*knownProjects);
  } else {
    projects = co_await _api.listProjects();
    requireAlive(self);
  }
  _store.requireAccountGeneration(generation);

  // Everything is read before anything is written, so a failed read leaves
  // the stored library as it was.
  struct ProjectContent {
    QList<FolderNode> folders;
    QList<Paper> papers;
  };
  QList<ProjectContent> contents;
  contents.reserve(projects.size());
  for (const Project& project : projects) {
    const QList<FolderNode> tree = co_await _api.listFolders(project.id());
    requireAlive(self);
    QList<Paper> papers = co_await _api.listPapers(project.id());
    requireAlive(self);
    _store.requireAccountGeneration(generation);
    contents.append({_flattenFolders(tree), std::move(papers)});
  }

  auto storeLibrary = [&store = _store, generation, projects, contents,
                       updatedAt = LocalStore::storedTime(_api.clock().now())](SqlConnection& connection) {
    store.requireAccountGeneration(generation);
    for (qsizetype i = 0; i < projects.size(); ++i) {
      const Project& project = projects.at(i);
      const QString projectId = project.id();
      writeRecord(connection, QStringLiteral("project"), projectId, projectId, std::nullopt,
                  dumpJson(project.raw() ? *project.raw() : Json::object()), updatedAt);
      for (const FolderNode& folder : contents.at(i).folders) {
        writeRecord(connection, QStringLiteral("folder"), QString::number(folder.id()), projectId,
                    std::nullopt, dumpJson(folder.raw() ? *folder.raw() : Json::object()), updatedAt);
      }
      for (const Paper& paper : contents.at(i).papers) {
        writeRecord(connection, QStringLiteral("paper"), QString::number(paper.id()), projectId, paper.id(),
                    dumpJson(paper.raw() ? *paper.raw() : Json::object()), updatedAt);
      }
    }
  };
  co_await _store.database().runInTransaction(std::move(storeLibrary));
  requireAlive(self);
  co_await _removeInaccessibleProjects(projects);
  requireAlive(self);
}

QCoro::Task<> SyncService::_removeInaccessibleProjects(QList<Project> projects) {
  QPointer<SyncService> self(this);
  QSet<QString> listed;
  for (const Project& project : projects) listed.insert(project.id());

  const QList<JsonPtr> stored = co_await _store.records(QStringLiteral("project"));
  requireAlive(self);
  QStringList gone;
  for (const JsonPtr& record : stored) {
    const auto id = jsonString(member(*record, "id"));
    if (id && !listed.contains(*id)) gone.append(*id);
  }
  if (gone.isEmpty()) co_return;

  // A project that left the list (archived, or access lost) may still hold
  // work made here that was never sent, or conflicts the user has not
  // settled. Removing its data would drop them without a word, so such a
  // project is kept until its outbox rows and conflicts are gone.
  const QList<QueuedWrite> outbox = co_await _store.outbox();
  requireAlive(self);
  const QList<Json> conflicts = co_await _store.conflicts();
  requireAlive(self);
  QSet<QString> withUnsentWork;
  for (const QueuedWrite& write : outbox) {
    if (write.projectId) withUnsentWork.insert(*write.projectId);
  }
  for (const Json& conflict : conflicts) {
    if (const auto projectId = jsonString(member(conflict, "project_id"))) withUnsentWork.insert(*projectId);
    if (const auto projectId = jsonString(member(member(conflict, "server"), "project_id")))
      withUnsentWork.insert(*projectId);
  }

  for (const QString& projectId : gone) {
    if (withUnsentWork.contains(projectId)) continue;
    co_await _store.removeProjectData(projectId);
    requireAlive(self);
  }
}

QList<FolderNode> SyncService::_flattenFolders(const QList<FolderNode>& folders) {
  QList<FolderNode> flat;
  const std::function<void(const QList<FolderNode>&)> walk = [&](const QList<FolderNode>& nodes) {
    for (const FolderNode& node : nodes) {
      flat.append(node);
      walk(node.children());
    }
  };
  walk(folders);
  return flat;
}

QCoro::Task<qint64> SyncService::_pullChanges() {
  QPointer<SyncService> self(this);
  const qint64 generation = _store.accountGeneration();
  const std::optional<QString> storedCursor = co_await _store.value(kSyncCursor);
  requireAlive(self);
  qint64 cursor = storedCursor ? integerText(*storedCursor).value_or(0) : 0;
  qint64 applied = 0;

  for (;;) {
    const Json page = co_await _api.changes(cursor);
    requireAlive(self);
    _store.requireAccountGeneration(generation);

    const qint64 requested = cursor;
    const QList<Json> changes = jsonList(member(page, "changes"));
    if (const auto next = integerValue(member(page, "cursor"))) cursor = *next;
    const bool hasMore = member(page, "has_more") == Json(true);

    auto apply = [&store = _store, generation, changes, cursor,
                  updatedAt = LocalStore::storedTime(_api.clock().now())](SqlConnection& connection) {
      store.requireAccountGeneration(generation);
      return applyChangePage(connection, changes, cursor, updatedAt);
    };
    const PageOutcome outcome = co_await _store.database().runInTransaction(std::move(apply));
    requireAlive(self);
    applied += outcome.applied;

    for (const qint64 paperId : outcome.removedPapers) {
      _store.requireAccountGeneration(generation);
      co_await _store.removeDocument(paperId);
      requireAlive(self);
    }

    if (!hasMore) break;
    // Asking again from the same cursor would get the same page forever.
    if (cursor == requested) {
      throw ApiException(QStringLiteral("The change feed returned an invalid cursor."));
    }
  }
  co_return applied;
}

}  // namespace quorvel
