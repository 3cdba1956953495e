// Offline documents (which paper's PDF is stored where, at which version and
// ETag) and the scopes the user keeps offline.

#include <QFileInfo>

#include "data/store/cache_protection.h"
#include "data/store/local_store.h"
#include "models/offline_scope.h"

namespace quorvel {

// The entry holds the paper version whose page text is indexed, as decimal text; for paper 7 the
// key is "text_index_version:7".
QString LocalStore::textIndexVersionKey(qint64 paperId) {
  return QStringLiteral("text_index_version:") + QString::number(paperId);
}

// The ETag lives in kv and not in the documents row, so code that replaces or removes a document
// has to handle both places.
QString LocalStore::documentETagKey(qint64 paperId) {
  return QStringLiteral("document_etag:") + QString::number(paperId);
}

QCoro::Task<> LocalStore::saveDocument(qint64 paperId, QByteArray pdf, std::optional<QString> etag,
                                       std::optional<qint64> paperVersion) {
  // Taken before the first co_await, so that an account change during any of the waits below is
  // noticed when the row is written.
  const qint64 generation = accountGeneration();
  const std::optional<QString> previous = co_await documentPath(paperId);
  // Has to be read before the PDF is moved into the write.
  const qint64 bytes = pdf.size();
  // A failure here leaves the previous copy in place.
  const QString prefix = QStringLiteral("paper-") + QString::number(paperId);
  const QString path = co_await writeProtectedFile(prefix, std::move(pdf));
  co_await recordDocument(paperId, path, bytes, std::move(etag), paperVersion, generation, previous);
}

QCoro::Task<> LocalStore::saveDocumentFile(qint64 paperId, QString pdfPath, std::optional<QString> etag,
                                           std::optional<qint64> paperVersion) {
  const qint64 generation = accountGeneration();
  const std::optional<QString> previous = co_await documentPath(paperId);
  // The recorded size is that of the PDF handed in, measured before its path is passed on, and not
  // that of the protected copy.
  const qint64 bytes = QFileInfo(pdfPath).size();
  // A failure here leaves the previous copy in place.
  const QString prefix = QStringLiteral("paper-") + QString::number(paperId);
  const QString path = co_await writeProtectedFileFrom(prefix, std::move(pdfPath));
  co_await recordDocument(paperId, path, bytes, std::move(etag), paperVersion, generation, previous);
}

// Row and ETag are committed in one transaction, and only then is a file deleted: the old one on
// success, the new one on failure. The documents row thus keeps pointing at a copy that this
// method has not removed.
QCoro::Task<> LocalStore::recordDocument(qint64 paperId, QString path, qint64 bytes,
                                         std::optional<QString> etag, std::optional<qint64> paperVersion,
                                         qint64 generation, std::optional<QString> previous) {
  auto store = [this, generation, paperId, path, bytes, paperVersion, etag,
                updatedAt = now()](SqlConnection& connection) {
    // Throws when the account has changed since the save began. Being inside the transaction, it
    // stops the write before a row of the earlier account can appear in the new one's data.
    requireAccountGeneration(generation);
    connection.execute(
        QStringLiteral("INSERT OR REPLACE INTO documents (paper_id, file_path, bytes, "
                       "paper_version, updated_at) VALUES (?, ?, ?, ?, ?)"),
        {paperId, path, bytes, paperVersion ? SqlValue(*paperVersion) : SqlValue(nullptr), updatedAt});
    if (etag) {
      connection.execute(QStringLiteral("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)"),
                         {documentETagKey(paperId), *etag});
    } else {
      // A copy saved without an ETag must not inherit the one of the copy it replaces.
      connection.execute(QStringLiteral("DELETE FROM kv WHERE key = ?"), {documentETagKey(paperId)});
    }
  };
  // co_await is not allowed inside a catch handler, so the exception is carried out of it and
  // rethrown after the cleanup.
  std::exception_ptr failure;
  try {
    co_await _database->runInTransaction(std::move(store));
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    // The new copy belongs to no row: it goes, the previous one stays.
    co_await deleteProtectedFile(path);
    std::rethrow_exception(failure);
  }
  // If both paths are the same, deleting the previous one would delete the copy just recorded.
  if (previous && *previous != path) co_await deleteProtectedFile(*previous);
}

// Answers only with a path whose file exists. A missing file gives the same empty result as a
// missing row, and the row is left as it is.
QCoro::Task<std::optional<QString>> LocalStore::documentPath(qint64 paperId) {
  auto read = [paperId](SqlConnection& connection) {
    const auto row =
        connection.queryOne(QStringLiteral("SELECT file_path FROM documents WHERE paper_id = ?"), {paperId});
    return row ? row->text(0) : std::nullopt;
  };
  const auto stored = co_await _database->run(std::move(read));
  if (!stored) co_return std::nullopt;
  const QString resolved = resolveStoredPath(*stored);
  if (!QFileInfo::exists(resolved)) co_return std::nullopt;
  // The resolved location is written back, so the row names the place where the file was actually
  // found.
  if (resolved != *stored) {
    auto update = [paperId, resolved](SqlConnection& connection) {
      connection.execute(QStringLiteral("UPDATE documents SET file_path = ? WHERE paper_id = ?"),
                         {resolved, paperId});
    };
    co_await _database->run(std::move(update));
  }
  co_return resolved;
}

QCoro::Task<std::optional<QString>> LocalStore::documentETag(qint64 paperId) {
  // (Awaited on a line of its own: g++ 12 miscompiles co_await inside a condition.)
  const std::optional<QString> path = co_await documentPath(paperId);
  // The kv entry can outlive the file; without the file no ETag is reported.
  if (!path) co_return std::nullopt;
  co_return co_await value(documentETagKey(paperId));
}

// Empty in three cases: no row, no file on disk, or a row saved without a version.
QCoro::Task<std::optional<qint64>> LocalStore::documentVersion(qint64 paperId) {
  const std::optional<QString> path = co_await documentPath(paperId);
  if (!path) co_return std::nullopt;
  auto read = [paperId](SqlConnection& connection) -> std::optional<qint64> {
    const auto row = connection.queryOne(
        QStringLiteral("SELECT paper_version FROM documents WHERE paper_id = ?"), {paperId});
    return row ? row->integer(0) : std::nullopt;
  };
  co_return co_await _database->run(std::move(read));
}

// Moves the stored copy to a newer version without touching its file, for a PDF that is still the
// same.
QCoro::Task<> LocalStore::markDocumentCurrent(qint64 paperId, qint64 paperVersion) {
  // Must be read before the update overwrites it, as it decides whether the text index may move
  // along.
  const std::optional<qint64> oldVersion = co_await documentVersion(paperId);
  auto mark = [paperId, paperVersion, oldVersion, updatedAt = now()](SqlConnection& connection) {
    connection.execute(
        QStringLiteral("UPDATE documents SET paper_version = ?, updated_at = ? WHERE paper_id = ?"),
        {paperVersion, updatedAt, paperId});
    // The page text indexed for the old version is the text of the new one.
    if (oldVersion) {
      // The last condition moves only an index that was up to date. Going from version 3 to 4, an
      // entry of "3" becomes "4", while an entry of "2" stays and still shows that the text is
      // older.
      connection.execute(
          QStringLiteral("UPDATE kv SET value = ? WHERE key = ? AND value = ?"),
          {QString::number(paperVersion), textIndexVersionKey(paperId), QString::number(*oldVersion)});
    }
  };
  co_await _database->runInTransaction(std::move(mark));
}

// The path is looked up first because it comes from the row deleted below. If a step after the
// file's deletion fails, the remaining row does no harm to lookups: documentPath finds no file and
// returns nothing.
QCoro::Task<> LocalStore::removeDocument(qint64 paperId) {
  const std::optional<QString> path = co_await documentPath(paperId);
  if (path) co_await deleteProtectedFile(*path);
  auto remove = [paperId](SqlConnection& connection) {
    connection.execute(QStringLiteral("DELETE FROM documents WHERE paper_id = ?"), {paperId});
    connection.execute(QStringLiteral("DELETE FROM kv WHERE key = ?"), {documentETagKey(paperId)});
  };
  co_await _database->runInTransaction(std::move(remove));
  co_await removePaperText(paperId);
}

// Text and version entry go in one transaction, since an entry left behind would claim an index
// that has no pages.
QCoro::Task<> LocalStore::removePaperText(qint64 paperId) {
  return _database->runInTransaction([paperId](SqlConnection& connection) {
    connection.execute(QStringLiteral("DELETE FROM paper_text WHERE paper_id = ?"), {paperId});
    connection.execute(QStringLiteral("DELETE FROM kv WHERE key = ?"), {textIndexVersionKey(paperId)});
  });
}

QCoro::Task<QList<PageText>> LocalStore::paperTexts(qint64 paperId) {
  return _database->run([paperId](SqlConnection& connection) {
    QList<PageText> pages;
    const auto rows = connection.query(
        QStringLiteral("SELECT page, text FROM paper_text WHERE paper_id = ? ORDER BY page"), {paperId});
    for (const auto& row : rows) pages.append({row.integer(0).value_or(0), row.text(1).value_or(QString())});
    return pages;
  });
}

QCoro::Task<QList<OfflineScope>> LocalStore::scopes() {
  return _database->run([](SqlConnection& connection) {
    QList<OfflineScope> scopes;
    // Scopes created at the same time fall back to rowid, which keeps their order stable.
    const auto rows = connection.query(
        QStringLiteral("SELECT kind, scope_id, project_id FROM offline_scopes ORDER BY created_at, rowid"));
    for (const auto& row : rows) {
      scopes.append({row.text(0).value_or(QString()), row.text(1).value_or(QString()),
                     row.text(2).value_or(QString())});
    }
    return scopes;
  });
}

// A scope that replaces an existing row gets a new creation time and so moves to the end of
// scopes().
QCoro::Task<> LocalStore::addScope(OfflineScope scope) {
  return _database->run([scope, createdAt = now()](SqlConnection& connection) {
    connection.execute(QStringLiteral("INSERT OR REPLACE INTO offline_scopes (kind, scope_id, project_id, "
                                      "created_at) VALUES (?, ?, ?, ?)"),
                       {scope.kind, scope.scopeId, scope.projectId, createdAt});
  });
}

QCoro::Task<> LocalStore::removeScope(QString kind, QString scopeId) {
  return _database->run([kind, scopeId](SqlConnection& connection) {
    connection.execute(QStringLiteral("DELETE FROM offline_scopes WHERE kind = ? AND scope_id = ?"),
                       {kind, scopeId});
  });
}

// Adds up the sizes recorded when documents were saved, without looking at the disk; queued
// captures are not included. SUM over no rows is NULL, which COALESCE turns into 0.
QCoro::Task<qint64> LocalStore::storageBytes() {
  return _database->run([](SqlConnection& connection) -> qint64 {
    const auto row =
        connection.queryOne(QStringLiteral("SELECT COALESCE(SUM(bytes), 0) total FROM documents"));
    return row ? row->integer(0).value_or(0) : 0;
  });
}

}  // namespace quorvel
