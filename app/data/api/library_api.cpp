/*
 * Turns operations on papers, folders, smart folders and citations into HTTP requests and the
 * answers into model objects or plain Json. A method builds its path with apiPath, collects its
 * input in Fields, and awaits one of the endpoint helpers with the shared _client, the one member
 * used here. Only ensureFolder may send a second request, and only after its first was refused.
 * The coroutines take their arguments by value, because a reference could outlive its target while
 * the coroutine is suspended. Changes that carry a base_version need the version the caller's edit
 * started from, so a caller reads the item before changing it.
 */
#include "data/api/library_api.h"

#include "data/api/endpoint_support.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/library_counts.h"
#include "models/paper.h"
#include "models/wire/folders_wire.h"
#include "models/wire/papers_wire.h"
#include "models/wire/sync_wire.h"

namespace quorvel {

namespace verb = endpoint::verb;

using endpoint::apiPath;
using endpoint::Fields;

namespace {

// Treats an absent text and an empty one alike. It does not trim, so a text of blanks counts as
// given.
bool hasText(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Reads the "paper" member of an answer that wraps the paper with other data. If the member is
// missing or is not an object, such as null, Paper::fromJson gets an empty object instead, so the
// end iterator is never dereferenced.
Paper paperOf(const Json& answer) {
  const auto it = answer.find("paper");
  return Paper::fromJson(it != answer.end() && it->is_object() ? *it : Json::object());
}

// Depth first, a folder before its children.
const FolderNode* findFolder(const QList<FolderNode>& folders, qint64 id) {
  // The result points into the caller's list, so that list has to outlive the pointer and stay
  // unchanged while it is in use.
  for (const FolderNode& folder : folders) {
    if (folder.id() == id) return &folder;
    // A null from one subtree only means the search goes on with the next sibling. In a tree where
    // 1 holds 2 and 4, and 2 holds 3, looking for 4 visits 1, 2, 3, 4.
    if (const FolderNode* found = findFolder(folder.children(), id)) return found;
  }
  return nullptr;
}

}  // namespace

// Maps the paper list options to query fields without sending anything; papers() does the request.
// Options that depend on another one are written only together with it, so a leftover value does
// not reach the query on its own.
Json LibraryApi::papersQuery(const QString& projectId, qint64 pageSize, const PapersOptions& options) {
  Fields query;
  query.set("project_id", projectId);
  if (options.folderId) {
    query.set("folder_id", *options.folderId).set("include_child_folders", options.includeChildFolders);
  }
  // The text is trimmed for the test and for the value: "  graph " is sent as "graph", and a text
  // of blanks sends no query field.
  if (options.query && !options.query->trimmed().isEmpty()) query.set("query", options.query->trimmed());
  query.set("sort", options.sort).set("direction", options.direction);
  // A second sort key equal to the first cannot order anything further, so it is dropped along
  // with its direction.
  if (options.then && *options.then != options.sort) {
    query.set("then", *options.then).setWhenGiven("then_direction", options.thenDirection);
  }
  // The two paging styles exclude each other: with cursorPaging on, options.page is ignored.
  if (options.cursorPaging) {
    query.set("pagination", "cursor");
    // The first cursor request has no cursor yet and names only the pagination style. Later ones
    // carry the cursor and decline the total, so a caller that shows a total has to keep what it
    // got with the first page.
    if (options.cursor) query.set("cursor", *options.cursor).set("include_total", false);
  } else {
    query.set("page", options.page);
  }
  query.set("page_size", pageSize);
  // Any one of these three starts the date filter; dateField alone does not. With only dateFrom
  // set to 2020-01-01, the query gets date_field=published, date_range=custom and
  // date_from=2020-01-01.
  if (options.dateRange || options.dateFrom || options.dateTo) {
    const QString field = options.dateField.value_or(QStringLiteral("published"));
    const QString range = options.dateRange.value_or(QStringLiteral("custom"));
    query.set("date_field", field).set("date_range", range);
    // Explicit bounds belong to the custom range only. When another range is named, dateFrom and
    // dateTo are left out even if they are set.
    if (range == QLatin1String("custom")) {
      query.setWhenGiven("date_from", options.dateFrom).setWhenGiven("date_to", options.dateTo);
    }
    // Undated papers can be asked for only when filtering by the published date; for another date
    // field the option has no effect.
    if (field == QLatin1String("published") && options.includeUndated) query.set("include_undated", true);
  }
  query.setWhenGiven("shelf", options.shelf);
  // The filter is a JSON structure, so it travels as one query value holding its serialized text.
  if (options.filter) query.set("filter", QString::fromStdString(options.filter->dump()));
  // The tag mode says how several tags combine, so it is left out when there are no tags.
  if (!options.tags.isEmpty()) query.set("tags", options.tags).setWhenGiven("tag_mode", options.tagMode);
  if (hasText(options.readState)) query.set("read_state", *options.readState);
  if (hasText(options.topic)) query.set("topic", *options.topic);
  if (hasText(options.methodology)) query.set("methodology", *options.methodology);
  if (hasText(options.language)) query.set("language", *options.language);
  // False means no restriction rather than papers without notes, so only true is sent.
  if (options.hasNotes) query.set("has_notes", true);
  return std::move(query).json();
}

QCoro::Task<PaperPage> LibraryApi::papers(QString projectId, qint64 pageSize, PapersOptions options) {
  co_return PaperPage::fromJson(co_await endpoint::getObject(_client, QStringLiteral("/papers"),
                                                             papersQuery(projectId, pageSize, options)));
}

// Searches inside one project and returns the answer as plain Json. Unlike papersQuery, it passes
// the text on untrimmed, even when it is empty.
QCoro::Task<Json> LibraryApi::search(QString projectId, QString text, QString scope, SearchOptions options) {
  Fields query;
  query.set("q", text)
      .set("scope", scope)
      .setWhenGiven("paper_id", options.paperId)
      .setWhenGiven("folder_id", options.folderId);
  if (!options.tags.isEmpty()) query.set("tags", options.tags);
  query.setWhenGiven("year_from", options.yearFrom).setWhenGiven("year_to", options.yearTo);
  co_return co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/search"),
                                         std::move(query));
}

// Takes no project and asks for a fixed page size of 10, with no way to request a further page.
QCoro::Task<Json> LibraryApi::searchExternal(QString text) {
  co_return co_await endpoint::getObject(_client, QStringLiteral("/external/search"),
                                         Fields().set("query", text).set("page_size", 10));
}

QCoro::Task<Paper> LibraryApi::paper(qint64 paperId) {
  co_return co_await endpoint::getValue<Paper>(_client, apiPath("/papers/", paperId));
}

// The optional details go through setWhenGiven, while folder_ids is part of the body even when the
// list is empty.
QCoro::Task<Paper> LibraryApi::createManual(QString projectId, QString title, std::optional<QString> abstract,
                                            std::optional<qint64> year, std::optional<QString> doi,
                                            std::optional<QString> sourceUrl, QList<qint64> folderIds) {
  Fields body;
  body.set("title", title)
      .setWhenGiven("abstract", abstract)
      .setWhenGiven("year", year)
      .setWhenGiven("doi", doi)
      .setWhenGiven("source_url", sourceUrl)
      .set("folder_ids", folderIds);
  co_return co_await endpoint::sendValue<Paper>(_client, verb::post,
                                                apiPath("/projects/", projectId, "/papers"), std::move(body));
}

QCoro::Task<Paper> LibraryApi::importExternal(QString projectId, QString externalId, QString source,
                                              QList<qint64> folderIds, bool process,
                                              std::optional<QString> idempotencyKey) {
  endpoint::RequestOptions options;
  // The key belongs to the request options and not to the body. A caller that repeats an import
  // can pass the same key again to mark it as the same request.
  options.idempotencyKey = std::move(idempotencyKey);
  co_return co_await endpoint::sendValue<Paper>(_client, verb::post,
                                                apiPath("/projects/", projectId, "/papers/import"),
                                                Fields()
                                                    .set("source", source)
                                                    .set("external_id", externalId)
                                                    .set("folder_ids", folderIds)
                                                    .set("process", process),
                                                nullptr, std::move(options));
}

QCoro::Task<> LibraryApi::deletePaper(qint64 paperId) {
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/papers/", paperId));
}

QCoro::Task<Paper> LibraryApi::restorePaper(qint64 paperId) {
  co_return co_await endpoint::sendValue<Paper>(_client, verb::post, apiPath("/papers/", paperId, "/restore"),
                                                Json::object());
}

// Carries no base_version, unlike star and setFolders, so the caller needs no current version of
// the paper to archive it.
QCoro::Task<Paper> LibraryApi::setArchived(qint64 paperId, bool archived) {
  co_return co_await endpoint::sendStrictValue<Paper>(_client, verb::put,
                                                      apiPath("/papers/", paperId, "/archived"), std::nullopt,
                                                      Fields().set("archived", archived));
}

// The body holds one plain list of folder ids, with nothing that marks an id as added or removed.
QCoro::Task<Paper> LibraryApi::setFolders(qint64 paperId, qint64 baseVersion, QList<qint64> folderIds) {
  co_return co_await endpoint::sendValue<Paper>(
      _client, verb::put, apiPath("/papers/", paperId, "/folders"),
      Fields().set("folder_ids", folderIds).set("base_version", baseVersion));
}

QCoro::Task<Paper> LibraryApi::star(qint64 paperId, qint64 baseVersion, bool starred) {
  co_return co_await endpoint::sendStrictValue<Paper>(
      _client, verb::put, apiPath("/papers/", paperId, "/star"), std::nullopt,
      Fields().set("starred", starred).set("base_version", baseVersion));
}

// The caller's Json becomes the whole body unchanged, so its shape is the caller's responsibility.
// readState reads from the same path.
QCoro::Task<Json> LibraryApi::setReadState(qint64 paperId, Json state) {
  co_return co_await endpoint::sendObject(_client, verb::put, apiPath("/papers/", paperId, "/read-state"),
                                          std::move(state));
}

QCoro::Task<Json> LibraryApi::readState(qint64 paperId) {
  co_return co_await endpoint::getObject(_client, apiPath("/papers/", paperId, "/read-state"));
}

QCoro::Task<Json> LibraryApi::passage(qint64 paperId, QString passageId) {
  co_return co_await endpoint::getObject(_client, apiPath("/papers/", paperId, "/passages/", passageId));
}

QCoro::Task<std::optional<SummaryData>> LibraryApi::summary(qint64 paperId) {
  std::optional<Json> answer =
      co_await endpoint::getObjectOrAbsent(_client, apiPath("/papers/", paperId, "/summary"));
  // An absent summary is a normal result here, not an error. The check must come before the
  // dereference below, which moves the Json out.
  if (!answer) co_return std::nullopt;
  co_return SummaryData::fromJson(shareJson(std::move(*answer)));
}

// Requests a summary with force always set and returns nothing of the result; the text is fetched
// separately through summary().
QCoro::Task<> LibraryApi::summarize(qint64 paperId, std::optional<QString> presetId) {
  co_await endpoint::sendOnly(_client, verb::post, apiPath("/papers/", paperId, "/summarize"), std::nullopt,
                              Fields().set("force", true).setWhenGiven("preset", presetId));
}

QCoro::Task<> LibraryApi::process(qint64 paperId) {
  co_await endpoint::sendOnly(_client, verb::post, apiPath("/papers/", paperId, "/process"));
}

QCoro::Task<Json> LibraryApi::counts(QString projectId) {
  co_return co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/library/counts"));
}

// Sends the same request as counts() and converts the answer, so a change to the path there
// applies here too.
QCoro::Task<LibraryCounts> LibraryApi::libraryCounts(QString projectId) {
  co_return LibraryCounts::fromJson(co_await counts(std::move(projectId)));
}

QCoro::Task<DuplicatePage> LibraryApi::duplicates(QString projectId) {
  co_return DuplicatePage::fromJson(
      co_await endpoint::getObject(_client, apiPath("/projects/", projectId, "/papers/duplicates")));
}

QCoro::Task<BulkResult> LibraryApi::bulk(QString projectId, QString action, QList<qint64> paperIds,
                                         std::optional<qint64> targetFolderId, std::optional<Json> tag) {
  Fields body;
  body.set("paper_ids", paperIds).set("action", action);
  // Only a move names a folder; a move without one goes to the library root.
  if (action == QLatin1String("move")) body.set("folder_id", targetFolderId);
  // The tag depends on being given and not on the action, in contrast to folder_id. With action
  // "move" and target 7 the body has folder_id 7; with another action the 7 is ignored.
  body.setWhenGiven("tag", tag);
  co_return BulkResult::fromJson(co_await endpoint::sendObject(
      _client, verb::post, apiPath("/projects/", projectId, "/papers/bulk"), std::move(body)));
}

// Links two papers as versions of one another and reports which one is primary, along with the
// paper from the answer.
QCoro::Task<VersionLink> LibraryApi::linkVersions(QString projectId, qint64 firstPaperId,
                                                  qint64 secondPaperId) {
  // Built outside the await: GCC 12 cannot keep an initializer list's array
  // across a suspension.
  const QList<qint64> pair{firstPaperId, secondPaperId};
  Json body = Fields().set("paper_ids", pair);
  const Json answer = co_await endpoint::sendObject(
      _client, verb::post, apiPath("/projects/", projectId, "/papers/versions/link"), std::move(body));
  // The wire object gets its own copy of the Json, because paperOf still reads answer afterwards.
  const LinkPaperVersionsResponseWire linked(shareJson(Json(answer)));
  // If the answer names no primary paper, the first argument stands in: linking 12 and 30 then
  // reports 12.
  co_return VersionLink{paperOf(answer), linked.primaryPaperId().value_or(firstPaperId)};
}

// Merges two papers in one request. The order of the arguments matters when the answer names
// neither id: for 12 and 30, the result then says 12 was kept and 30 merged.
QCoro::Task<MergeResult> LibraryApi::mergePapers(QString projectId, qint64 firstPaperId,
                                                 qint64 secondPaperId) {
  // Built outside the await: GCC 12 cannot keep an initializer list's array
  // across a suspension.
  const QList<qint64> pair{firstPaperId, secondPaperId};
  Json body = Fields().set("paper_ids", pair);
  const Json answer = co_await endpoint::sendObject(
      _client, verb::post, apiPath("/projects/", projectId, "/papers/merge"), std::move(body));
  const MergePapersResponseWire merged(shareJson(Json(answer)));
  co_return MergeResult{merged.keptPaperId().value_or(firstPaperId),
                        merged.mergedPaperId().value_or(secondPaperId), paperOf(answer)};
}

QCoro::Task<VersionLink> LibraryApi::importVersion(qint64 paperId, QString externalId, QString source) {
  const Json answer =
      co_await endpoint::sendObject(_client, verb::post, apiPath("/papers/", paperId, "/versions/import"),
                                    Fields().set("source", source).set("external_id", externalId));
  const std::optional<qint64> primary =
      LinkPaperVersionsResponseWire(shareJson(Json(answer))).primaryPaperId();
  // There is no local id to fall back on as in linkVersions, since the new version gets its id
  // from the service. A missing id, 0 or a negative one therefore throws, while 1 is the lowest
  // accepted. The post has been answered by then, so this exception does not prove that nothing
  // was imported.
  if (!primary || *primary < 1)
    throw ApiException(QStringLiteral("The service did not return the new version."));
  co_return VersionLink{paperOf(answer), *primary};
}

QCoro::Task<QList<FolderNode>> LibraryApi::folderTree(QString projectId) {
  co_return co_await endpoint::getValues<FolderNode>(_client,
                                                     apiPath("/projects/", projectId, "/folders/tree"));
}

// Creates a folder and hands back the raw answer, from which ensureFolder reads the id. A refused
// name arrives as an exception.
QCoro::Task<Json> LibraryApi::createFolder(QString projectId, QString name, std::optional<qint64> parentId) {
  co_return co_await endpoint::sendObject(_client, verb::post, apiPath("/projects/", projectId, "/folders"),
                                          Fields().set("name", name).setWhenGiven("parent_id", parentId));
}

// Returns the id of a folder with this name under the parent, creating it if needed. It tries the
// creation first and looks at the tree only when the service says the name is taken, which avoids
// a gap between looking and creating.
QCoro::Task<std::optional<qint64>> LibraryApi::ensureFolder(QString projectId, QString name,
                                                            std::optional<qint64> parentId) {
  // C++ does not allow co_await inside a catch handler, so the exception is stored here and the
  // folder lookup runs after the handler has ended.
  std::exception_ptr createFailure;
  try {
    Json created = co_await createFolder(projectId, name, parentId);
    co_return FolderNodeWire(shareJson(std::move(created))).id();
  } catch (...) {
    createFailure = std::current_exception();
  }
  const auto exception = endpoint::apiExceptionOf(createFailure);
  // The order of the conditions matters: exception may be null when the failure was of another
  // kind, and the details are read only for a 409. A 409 with a different reason counts as a real
  // failure and is rethrown unchanged.
  const bool nameTaken = exception && exception->statusCode() == 409 &&
                         WriteRefusalDetailsWire(shareJson(exception->errorDetails())).reason() ==
                             std::optional<QString>(QStringLiteral("folder_name_taken"));
  if (!nameTaken) std::rethrow_exception(createFailure);

  const QList<FolderNode> tree = co_await folderTree(projectId);
  QList<FolderNode> candidates;
  // Only direct children of the parent, or the top level without one, are compared, because the
  // same name may occur elsewhere in the tree. If the parent is not in the tree, candidates stays
  // empty and the original error is thrown below.
  if (parentId) {
    if (const FolderNode* parent = findFolder(tree, *parentId)) candidates = parent->children();
  } else {
    candidates = tree;
  }
  // Both sides are trimmed and lowercased, so " Reading " finds an existing "reading".
  const QString wanted = name.trimmed().toLower();
  for (const FolderNode& folder : candidates) {
    if (folder.name().trimmed().toLower() == wanted) co_return folder.id();
  }
  // Reached when no candidate matches, for example if the folder was removed between the two
  // requests. The caller then gets the creation error.
  std::rethrow_exception(createFailure);
}

QCoro::Task<Json> LibraryApi::renameFolder(QString projectId, qint64 folderId, qint64 baseVersion,
                                           QString name) {
  co_return co_await endpoint::sendObject(_client, verb::patch,
                                          apiPath("/projects/", projectId, "/folders/", folderId),
                                          Fields().set("name", name).set("base_version", baseVersion));
}

// parent_id goes through set even when parentId is empty, whereas createFolder uses setWhenGiven.
// A move has to state its destination, and an empty one is passed on as such.
QCoro::Task<Json> LibraryApi::moveFolder(QString projectId, qint64 folderId, qint64 baseVersion,
                                         std::optional<qint64> parentId) {
  co_return co_await endpoint::sendObject(
      _client, verb::patch, apiPath("/projects/", projectId, "/folders/", folderId, "/move"),
      Fields().set("parent_id", parentId).set("base_version", baseVersion));
}

QCoro::Task<> LibraryApi::deleteFolder(QString projectId, qint64 folderId, qint64 baseVersion) {
  co_await endpoint::sendOnly(_client, verb::del, apiPath("/projects/", projectId, "/folders/", folderId),
                              std::nullopt, Fields().set("base_version", baseVersion));
}

QCoro::Task<QList<SmartFolder>> LibraryApi::smartFolders(QString projectId) {
  co_return co_await endpoint::getValues<SmartFolder>(_client,
                                                      apiPath("/projects/", projectId, "/smart-folders"));
}

QCoro::Task<SmartFolder> LibraryApi::createSmartFolder(QString projectId, Json filter, QString name,
                                                       Json sort) {
  co_return co_await endpoint::sendValue<SmartFolder>(
      _client, verb::post, apiPath("/projects/", projectId, "/smart-folders"),
      Fields().set("name", name).set("filter", filter).set("sort", sort));
}

// Sends only the parts that are given: with just a name, the body has neither filter nor sort.
// createSmartFolder, in contrast, sends all three.
QCoro::Task<SmartFolder> LibraryApi::updateSmartFolder(QString projectId, qint64 smartFolderId,
                                                       std::optional<Json> filter,
                                                       std::optional<QString> name,
                                                       std::optional<Json> sort) {
  co_return co_await endpoint::sendValue<SmartFolder>(
      _client, verb::patch, apiPath("/projects/", projectId, "/smart-folders/", smartFolderId),
      Fields().setWhenGiven("name", name).setWhenGiven("filter", filter).setWhenGiven("sort", sort));
}

QCoro::Task<> LibraryApi::deleteSmartFolder(QString projectId, qint64 smartFolderId) {
  co_await endpoint::sendOnly(_client, verb::del,
                              apiPath("/projects/", projectId, "/smart-folders/", smartFolderId));
}

// Exports citations as a file and returns its bytes, its name and, where the answer states it, the
// number of entries. The caller supplies the finished scope object; exportBibliography shows three
// forms of it.
QCoro::Task<ExportedBibliography> LibraryApi::exportCitations(QString projectId, QString format, Json include,
                                                              bool preview, Json scope, QString style) {
  Fields body;
  body.set("scope", scope).set("format", format).set("style", style);
  // An include that is empty or not an object is left out of the body, as is a preview that is
  // false.
  if (include.is_object() && !include.empty()) body.set("include", include);
  if (preview) body.set("preview", true);
  ApiFile file = co_await endpoint::sendForFile(
      _client, verb::post, apiPath("/projects/", projectId, "/citations/export"), std::move(body));
  ExportedBibliography exported{file.bytes, file.filename(), std::nullopt};
  if (const auto count = file.headers.value("x-export-count")) {
    bool ok = false;
    const qint64 value = count->toLongLong(&ok);
    // toLongLong returns 0 for text that is not a number, so ok decides: "12" sets the count to
    // 12, while "abc" leaves it empty instead of claiming zero entries.
    if (ok) exported.exportCount = value;
  }
  co_return exported;
}

// Exports plain text through the same path as exportCitations, but builds the scope itself and
// returns only the bytes.
QCoro::Task<QByteArray> LibraryApi::exportBibliography(QString projectId, std::optional<qint64> folderId,
                                                       bool includeSubfolders,
                                                       std::optional<QList<qint64>> paperIds, QString style) {
  Fields scope;
  // Given paper ids win over a folder, and a folder over the whole project. With ids 4 and 9 and
  // folder 3, the scope is "papers" with 4 and 9, and the folder is ignored. A given but empty
  // list still selects "papers", so pass no list at all to export the project.
  if (paperIds) {
    scope.set("kind", "papers").set("paper_ids", *paperIds);
  } else if (folderId) {
    scope.set("kind", "folder").set("folder_id", *folderId).set("include_subfolders", includeSubfolders);
  } else {
    scope.set("kind", "project");
  }
  ApiFile file = co_await endpoint::sendForFile(
      _client, verb::post, apiPath("/projects/", projectId, "/citations/export"),
      Fields().set("scope", std::move(scope).json()).set("format", "text").set("style", style));
  co_return file.bytes;
}

}  // namespace quorvel
