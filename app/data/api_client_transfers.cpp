// The calls of the sync engine and the file paths: annotation sync, paper
// import and upload, conditional PDF download, file-producing POSTs, the change
// feed, full paper and folder lists, summaries and push-device removal.
//
// Each call awaits execute(), which fails as cancelled once the client is
// gone; a call that uses the client again after an await checks its guard.

#include <QFileInfo>

#include "data/api_client.h"
#include "data/api_client_download.h"
#include "data/api_error_mapping.h"
#include "data/api_paths.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/paper.h"

namespace quorvel {

namespace {

// The tail is appended as given, so it has to bring its own leading slash: id 12 with "/file"
// gives "/papers/12/file". It is read as Latin-1 and not escaped, so it suits fixed literals only;
// variable text belongs in pathSegment.
QString papersPath(qint64 paperId, const char* tail) {
  return QStringLiteral("/papers/") + pathSegment(paperId) + QString::fromLatin1(tail);
}

// An absent body counts as an empty list, but a body that is present and not an array throws, JSON
// null included. One element that jsonMap rejects by throwing loses the whole list, as nothing
// partial is returned.
QList<Json> objectList(std::optional<Json> body) {
  QList<Json> out;
  if (!body) return out;
  if (!body->is_array()) throw JsonTypeError("Expected a JSON list from the service.");
  for (auto& element : *body) out.append(jsonMap(element));
  return out;
}

}  // namespace

QCoro::Task<Json> ApiClient::listAnnotations(qint64 paperId, std::optional<QString> since) {
  Json query = Json::object();
  // Without a since value the key is left out of the query altogether, rather than sent empty.
  if (since) query["since"] = since->toStdString();
  std::optional<Json> body = co_await getData(papersPath(paperId, "/annotations"), std::move(query));
  co_return jsonMap(body.value_or(Json()));
}

QCoro::Task<Json> ApiClient::syncAnnotations(qint64 paperId, QList<Json> operations) {
  // Inside a coroutine this throw reaches the caller at its co_await, not at the call. The check
  // also has to come before first(), which needs a non-empty list.
  if (operations.isEmpty()) throw std::invalid_argument("An annotation sync needs at least one operation.");
  const auto& first = operations.first();
  // Read before the loop below moves the operations out: first refers into that list, and its
  // element would be left null by then. Only the first operation names the batch, so "c7" there
  // gives "mobile-annotation-c7" whatever the later ones hold.
  const auto clientId =
      first.is_object() && first.contains("client_id") ? jsonString(first["client_id"]) : std::nullopt;
  Json ops = Json::array();
  for (auto& operation : operations) ops.push_back(std::move(operation));
  Json body = Json::object();
  body["ops"] = std::move(ops);
  std::optional<Json> answer =
      co_await send(QStringLiteral("POST"), papersPath(paperId, "/annotations/sync"), std::move(body),
                    QStringLiteral("mobile-annotation-") + clientId.value_or(QString()));
  co_return jsonMap(answer.value_or(Json()));
}

QCoro::Task<QList<Json>> ApiClient::resolveAnnotationConflict(QString annotationId, QString clientId,
                                                              Json data, QDateTime editedAt,
                                                              QString strategy) {
  Json body = Json::object();
  body["strategy"] = strategy.toStdString();
  body["data"] = std::move(data);
  body["client_id"] = clientId.toStdString();
  // Turned to UTC and kept to the millisecond, so an edit at 14:00:00.250 in a +02:00 zone is sent
  // as 12:00:00.250Z and edits from different zones compare directly.
  body["edited_at"] = editedAt.toUTC().toString(Qt::ISODateWithMs).toStdString();
  std::optional<Json> answer =
      co_await send(QStringLiteral("POST"),
                    QStringLiteral("/annotations/") + pathSegment(annotationId) + QStringLiteral("/conflict"),
                    std::move(body));
  co_return objectList(std::move(answer));
}

// Takes one of three shapes. With neither body nor filePath, the input goes as JSON to
// /papers/import; a file with an input goes there as a multipart form; a file with an empty input
// goes to /papers/upload. The key and the progress callback are set before the choice, so they
// apply to all three.
QCoro::Task<Paper> ApiClient::importPaper(QString projectId, QString input, std::optional<qint64> folderId,
                                          std::optional<QString> filePath, std::optional<UploadBody> body,
                                          QString idempotencyKey,
                                          std::function<void(qint64 sent, qint64 total)> onSendProgress) {
  const QString project = QStringLiteral("/projects/") + pathSegment(projectId);
  ApiRequest request;
  request.method = QStringLiteral("POST");
  request.setHeader(QByteArrayLiteral("Idempotency-Key"), idempotencyKey.toUtf8());
  request.onSendProgress = std::move(onSendProgress);

  if (!body && !filePath) {
    request.path = project + QStringLiteral("/papers/import");
    Json fields = Json::object();
    fields["input"] = input.toStdString();
    // JSON carries the folder as a list of one number, such as [7]; the form below carries the
    // same id as the text "7".
    if (folderId) fields["folder_ids"] = Json::array({*folderId});
    request.json = std::move(fields);
  } else {
    MultipartForm form;
    if (!input.isEmpty()) {
      request.path = project + QStringLiteral("/papers/import");
      form.addField(QStringLiteral("input"), input);
    } else {
      request.path = project + QStringLiteral("/papers/upload");
    }
    if (folderId) form.addField(QStringLiteral("folder_ids"), QString::number(*folderId));
    // A body given wins over a path.
    if (body && body->open) {
      // A body that can be opened is handed over as its opener, and its bytes member is then not
      // looked at. Neither kind of body passes on a file name, hence the fixed one; a path keeps
      // the last part of its own.
      form.addDevice(QStringLiteral("file"), body->open, QStringLiteral("paper.pdf"),
                     QStringLiteral("application/pdf"));
    } else if (body) {
      form.addBytes(QStringLiteral("file"), body->bytes, QStringLiteral("paper.pdf"),
                    QStringLiteral("application/pdf"));
    } else {
      form.addFile(QStringLiteral("file"), *filePath, QFileInfo(*filePath).fileName(),
                   QStringLiteral("application/pdf"));
    }
    request.form = std::move(form);
  }
  ApiResponse response = co_await execute(std::move(request));
  co_return Paper::fromJson(jsonMap(response.body.json()));
}

QCoro::Task<std::optional<PaperFileDownload>> ApiClient::downloadPaperIfChanged(qint64 paperId,
                                                                                std::optional<QString> etag) {
  ApiRequest request;
  request.path = papersPath(paperId, "/file");
  request.mode = ResponseMode::bytes;
  // Accepting 304 lets execute() hand it back as a response, which becomes nullopt below instead
  // of a failure.
  request.acceptedStatuses = {304};
  if (etag) request.setHeader(QByteArrayLiteral("If-None-Match"), etag->toUtf8());
  // Copied out before the request is moved into execute(), because the cut-short failure still has
  // to name the method and path.
  const RequestInfo info{request.method, request.path, {}};
  ApiResponse response = co_await execute(std::move(request));
  if (response.statusCode == 304) co_return std::nullopt;
  const QByteArray& body = response.body.bytes();
  // An announced length is compared with what arrived: 600 bytes of an announced 1000 is a
  // cut-short download. Without one there is nothing to count against, so the end of the PDF is
  // inspected instead; right() gives the whole body when it is shorter than the tail asked for.
  // Running this before requirePaperPdf lets a truncated file be told as cut short.
  if (shorterThanAnnounced(response.headers, body.size()) ||
      (!lengthAnnounced(response.headers) && !pdfEndsWhole(body.right(verifiedTailBytes))))
    throw cutShortFailure(info);
  requirePaperPdf(body, body.size());
  // The ETag goes back with the bytes so the caller can pass it in next time and get nullopt for
  // an unchanged file.
  co_return PaperFileDownload{body, response.headers.value("etag")};
}

QCoro::Task<QByteArray> ApiClient::downloadPaperBytes(qint64 paperId) {
  std::optional<PaperFileDownload> download = co_await downloadPaperIfChanged(paperId, std::nullopt);
  // Asked without an ETag, so "unchanged" is not an answer the service may give.
  if (!download) throw ApiException(QStringLiteral("Quorvel could not complete the request."), 304);
  co_return std::move(download->bytes);
}

// The path is used as given, so a caller that builds it from ids escapes them first. The headers
// are returned beside the bytes, since the body alone does not describe the file.
QCoro::Task<ApiFile> ApiClient::postForFile(QString path, Json body) {
  ApiRequest request;
  request.method = QStringLiteral("POST");
  request.path = std::move(path);
  request.json = std::move(body);
  request.mode = ResponseMode::bytes;
  ApiResponse response = co_await execute(std::move(request));
  co_return ApiFile{response.body.bytes(), response.headers};
}

QCoro::Task<Json> ApiClient::changes(qint64 cursor) {
  Json query = Json::object();
  query["since"] = cursor;
  // One call makes one request with this limit and does not loop; going further through the feed
  // takes another call with a later cursor.
  query["limit"] = 500;
  std::optional<Json> body = co_await getData(QStringLiteral("/sync/changes"), std::move(query));
  co_return jsonMap(body.value_or(Json()));
}

QCoro::Task<QList<Paper>> ApiClient::listPapers(QString projectId) {
  QPointer<ApiClient> self(this);
  QList<Paper> papers;
  for (qint64 page = 1;; ++page) {
    // Checked at the top of each round because the client may be destroyed while a page is
    // awaited, and getData below would then run on a dead object. The lists and projectId live in
    // the coroutine's own frame, so they outlast it.
    if (!self)
      throw RequestFailure(
          FailureKind::cancel, {}, std::nullopt, QString(),
          std::make_shared<const ApiException>(QStringLiteral("The request was cancelled.")));
    Json query = Json::object();
    query["project_id"] = projectId.toStdString();
    query["page"] = page;
    query["page_size"] = 100;
    std::optional<Json> answer = co_await getData(QStringLiteral("/papers"), std::move(query));
    const Json body = jsonMap(answer.value_or(Json()));

    qsizetype brought = 0;
    const auto list = body.find("papers");
    if (list != body.end() && !list->is_null()) {
      if (!list->is_array()) throw JsonTypeError("Expected a list of papers from the service.");
      for (const auto& element : *list) {
        papers.append(Paper::fromJson(jsonMap(element)));
        ++brought;
      }
    }
    std::optional<qint64> total;
    const auto pagination = body.find("pagination");
    if (pagination != body.end() && pagination->is_object()) {
      // Once pagination is an object it alone is consulted: a top-level total is ignored even if
      // pagination has none.
      if (pagination->contains("total")) total = jsonInt((*pagination)["total"]);
    } else if (body.contains("total")) {
      total = jsonInt(body["total"]);
    }
    // With a total of 250, the sizes 100 and 200 go on and 250 stops after page 3. An empty page
    // ends the loop too, so a total that is never reached cannot keep it asking. With no total the
    // size is compared with itself, which stops after the first page.
    if (brought == 0 || papers.size() >= total.value_or(papers.size())) break;
  }
  co_return papers;
}

QCoro::Task<QList<FolderNode>> ApiClient::listFolders(QString projectId) {
  std::optional<Json> body = co_await getData(QStringLiteral("/projects/") + pathSegment(projectId) +
                                              QStringLiteral("/folders/tree"));
  QList<FolderNode> folders;
  // The non-const reference lets each folder be moved into fromJson, which spares copying its
  // JSON.
  for (auto& folder : objectList(std::move(body))) folders.append(FolderNode::fromJson(std::move(folder)));
  co_return folders;
}

QCoro::Task<std::optional<SummaryData>> ApiClient::getSummary(qint64 paperId) {
  std::optional<Json> body;
  try {
    body = co_await getData(papersPath(paperId, "/summary"));
  } catch (const RequestFailure& failure) {
    // Only a 404 is read as "no summary"; every other failure is rethrown unchanged, keeping its
    // type and details for the caller.
    if (failure.statusCode() == 404) co_return std::nullopt;
    throw;
  }
  co_return SummaryData::fromJson(shareJson(jsonMap(body.value_or(Json()))));
}

QCoro::Task<> ApiClient::unregisterPushDevice(QString deviceId) {
  // The answer's body is dropped; a failure still reaches whoever awaits the task.
  co_await send(QStringLiteral("DELETE"), QStringLiteral("/me/push-devices/") + pathSegment(deviceId));
}

}  // namespace quorvel
