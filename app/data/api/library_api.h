/*
 * Declares the coroutine calls of a project library and the option structs that shape its list and
 * search queries. A call yields a parsed model, raw JSON, bytes or nothing once awaited. The
 * coroutines take their arguments by value: a suspended coroutine keeps its own copies, while a
 * reference to a caller's temporary would dangle after the first suspension. papersQuery is no
 * coroutine and can take references. Edits that ask for a baseVersion have no default for it, so a
 * caller must have read the item before changing it.
 */
#pragma once

// The endpoint group of a project library: papers, folders, smart folders and
// citation exports. Holds only the shared client; calls may overlap freely.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "data/api/library_results.h"
#include "models/json.h"

namespace quorvel {

// A forward declaration is enough to name a type inside a task's result. Code that awaits such a
// call needs the full definition; Paper already comes in through library_results.h.
class ApiClient;
class FolderNode;
class Paper;
class SummaryData;
struct LibraryCounts;

// The filters and sort of a paper list, with their defaults.
struct PapersOptions {
  // Keep the order of these fields: the tests fill them with designated initializers, which C++
  // accepts only in declaration order. With cursorPaging on, a given cursor also adds
  // include_total=false to the query.
  std::optional<QString> cursor;
  // Sends pagination=cursor in place of the page number, so page = 3 leaves no trace in the query.
  bool cursorPaging = false;
  // When only dateFrom is given, "published" is sent as the field.
  std::optional<QString> dateField;
  std::optional<QString> dateFrom;
  // A named range wins over explicit dates: "last_year" is sent without dateFrom and without
  // include_undated. With dateFrom alone the range goes out as "custom".
  std::optional<QString> dateRange;
  std::optional<QString> dateTo;
  QString direction = QStringLiteral("desc");
  std::optional<Json> filter;
  std::optional<qint64> folderId;
  bool hasNotes = false;
  bool includeChildFolders = true;
  bool includeUndated = false;
  // An empty text counts as no filter and is not sent.
  std::optional<QString> language;
  std::optional<QString> methodology;
  qint64 page = 1;
  // Trimmed before sending, and dropped when nothing is left: "  deep nets " becomes deep%20nets,
  // while "   " adds no key.
  std::optional<QString> query;
  std::optional<QString> readState;
  std::optional<QString> shelf;
  QString sort = QStringLiteral("relevance");
  std::optional<QString> tagMode;
  // Sent as one key per tag, so {"a", "b"} gives tags=a&tags=b.
  QStringList tags;
  // The second sort key. When it equals sort, it is dropped together with thenDirection, since
  // sorting twice by "year" would settle no ties.
  std::optional<QString> then;
  std::optional<QString> thenDirection;
  std::optional<QString> topic;
};

struct SearchOptions {
  std::optional<qint64> folderId;
  std::optional<qint64> paperId;
  QStringList tags;
  std::optional<qint64> yearFrom;
  std::optional<qint64> yearTo;
};

class LibraryApi {
 public:
  // Keeps a reference and takes no ownership: the client must outlive this object and the tasks
  // started from it.
  explicit LibraryApi(ApiClient& client) : _client(client) {}

  // The query of a paper list, in the order the service documents.
  static Json papersQuery(const QString& projectId, qint64 pageSize, const PapersOptions& options);

  QCoro::Task<PaperPage> papers(QString projectId, qint64 pageSize, PapersOptions options = {});
  QCoro::Task<Json> search(QString projectId, QString text, QString scope, SearchOptions options = {});
  QCoro::Task<Json> searchExternal(QString text);
  QCoro::Task<Paper> paper(qint64 paperId);
  QCoro::Task<Paper> createManual(QString projectId, QString title, std::optional<QString> abstract,
                                  std::optional<qint64> year, std::optional<QString> doi,
                                  std::optional<QString> sourceUrl, QList<qint64> folderIds);
  // `process` asks for the paper to be processed at once, which spends
  // credits; the key makes a repeated press one import.
  QCoro::Task<Paper> importExternal(QString projectId, QString externalId, QString source,
                                    QList<qint64> folderIds = {}, bool process = true,
                                    std::optional<QString> idempotencyKey = std::nullopt);
  QCoro::Task<> deletePaper(qint64 paperId);
  QCoro::Task<Paper> restorePaper(qint64 paperId);
  QCoro::Task<Paper> setArchived(qint64 paperId, bool archived);
  QCoro::Task<Paper> setFolders(qint64 paperId, qint64 baseVersion, QList<qint64> folderIds);
  QCoro::Task<Paper> star(qint64 paperId, qint64 baseVersion, bool starred);
  QCoro::Task<Json> setReadState(qint64 paperId, Json state);
  QCoro::Task<Json> readState(qint64 paperId);
  QCoro::Task<Json> passage(qint64 paperId, QString passageId);
  // Absent when the paper has no summary (404).
  QCoro::Task<std::optional<SummaryData>> summary(qint64 paperId);
  // The task yields no text; the finished summary is read through summary().
  QCoro::Task<> summarize(qint64 paperId, std::optional<QString> presetId = std::nullopt);
  QCoro::Task<> process(qint64 paperId);
  QCoro::Task<Json> counts(QString projectId);
  QCoro::Task<LibraryCounts> libraryCounts(QString projectId);
  QCoro::Task<DuplicatePage> duplicates(QString projectId);
  QCoro::Task<BulkResult> bulk(QString projectId, QString action, QList<qint64> paperIds,
                               std::optional<qint64> targetFolderId = std::nullopt,
                               std::optional<Json> tag = std::nullopt);
  QCoro::Task<VersionLink> linkVersions(QString projectId, qint64 firstPaperId, qint64 secondPaperId);
  QCoro::Task<MergeResult> mergePapers(QString projectId, qint64 firstPaperId, qint64 secondPaperId);
  // An answer whose primary paper id is 0 ends in an ApiException without a status code, so such
  // an answer does not come back as a VersionLink.
  QCoro::Task<VersionLink> importVersion(qint64 paperId, QString externalId, QString source);

  // Folders, smart folders and citation exports.
  QCoro::Task<QList<FolderNode>> folderTree(QString projectId);
  QCoro::Task<Json> createFolder(QString projectId, QString name,
                                 std::optional<qint64> parentId = std::nullopt);
  // Makes the folder, or finds the one of that name the service says exists.
  QCoro::Task<std::optional<qint64>> ensureFolder(QString projectId, QString name,
                                                  std::optional<qint64> parentId = std::nullopt);
  QCoro::Task<Json> renameFolder(QString projectId, qint64 folderId, qint64 baseVersion, QString name);
  // No parent moves the folder to the top level.
  QCoro::Task<Json> moveFolder(QString projectId, qint64 folderId, qint64 baseVersion,
                               std::optional<qint64> parentId);
  QCoro::Task<> deleteFolder(QString projectId, qint64 folderId, qint64 baseVersion);
  QCoro::Task<QList<SmartFolder>> smartFolders(QString projectId);
  QCoro::Task<SmartFolder> createSmartFolder(QString projectId, Json filter, QString name, Json sort);
  QCoro::Task<SmartFolder> updateSmartFolder(QString projectId, qint64 smartFolderId,
                                             std::optional<Json> filter = std::nullopt,
                                             std::optional<QString> name = std::nullopt,
                                             std::optional<Json> sort = std::nullopt);
  QCoro::Task<> deleteSmartFolder(QString projectId, qint64 smartFolderId);
  QCoro::Task<ExportedBibliography> exportCitations(QString projectId, QString format, Json include,
                                                    bool preview, Json scope, QString style);
  QCoro::Task<QByteArray> exportBibliography(QString projectId, std::optional<qint64> folderId,
                                             bool includeSubfolders, std::optional<QList<qint64>> paperIds,
                                             QString style);

 private:
  // Being a reference, it cannot be reseated, which also rules out assigning one LibraryApi to
  // another.
  ApiClient& _client;
};

}  // namespace quorvel
