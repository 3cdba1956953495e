/*
 * Implements the common steps of the endpoint classes: values become JSON, makeRequest gathers the
 * parts of a request, the client runs it, and a reader decides which answers are acceptable. The
 * send helpers differ mainly in that last step, where one reader accepts anything and falls back
 * to an empty object while the other throws. Cursor checks and the naming of file types stand
 * apart from that path.
 */
#include "data/api/endpoint_support.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include "models/json_helpers.h"

namespace quorvel::endpoint {

Json toJson(const QString& text) { return text.toStdString(); }
// Without this overload a string literal would convert to bool, a built-in conversion that wins
// over the one to QString, and be sent as true.
Json toJson(const char* text) { return std::string(text); }
Json toJson(bool value) { return value; }
Json toJson(double value) { return value; }
Json toJson(const Json& value) { return value; }

Json toJson(const QStringList& texts) {
  // Starting from an array makes an empty list [] instead of null.
  Json out = Json::array();
  for (const QString& text : texts) out.push_back(text.toStdString());
  return out;
}

Json toJson(const QList<qint64>& ids) {
  Json out = Json::array();
  for (qint64 id : ids) out.push_back(static_cast<std::int64_t>(id));
  return out;
}

QList<Json> objectsUnder(const Json& object, const char* key) {
  QList<Json> out;
  if (!object.is_object()) return out;
  const auto it = object.find(key);
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& element : *it) {
    // Other elements are skipped silently: [{"a":1}, null, 3] gives one object.
    if (element.is_object()) out.append(element);
  }
  return out;
}

// Leaves the response mode at its default; a caller that wants bytes changes it afterwards. An
// absent body differs from a body that is JSON null, which is why it is an optional.
ApiRequest makeRequest(QString method, QString path, std::optional<Json> body, Json query,
                       const RequestOptions& options) {
  ApiRequest request;
  request.method = std::move(method);
  request.path = std::move(path);
  request.json = std::move(body);
  request.query = std::move(query);
  if (options.idempotencyKey) {
    request.setHeader(QByteArrayLiteral("Idempotency-Key"), options.idempotencyKey->toUtf8());
  }
  request.sendTimeout = options.sendTimeout;
  request.receiveTimeout = options.receiveTimeout;
  request.onSendProgress = options.onSendProgress;
  return request;
}

namespace {

// Moves the JSON out of the response, so the response's body should not be read again afterwards.
Json objectOrEmpty(ApiResponse& response) {
  if (response.body.isJson() && response.body.json().is_object()) return response.body.takeJson();
  return Json::object();
}

// jsonMap throws the type error for anything that is not an object, an
// absent body (null) included.
Json strictObject(ApiResponse& response) {
  if (!response.body.isJson()) return jsonMap(Json());
  Json body = response.body.takeJson();
  if (!body.is_object()) return jsonMap(body);
  return body;
}

}  // namespace

QCoro::Task<Json> getObject(ApiClient& client, QString path, Json query) {
  co_return co_await client.getJson(std::move(path), std::move(query));
}

// Uses execute rather than getJson, which would let an absent body pass as an empty object.
QCoro::Task<Json> getStrict(ApiClient& client, QString path, Json query) {
  ApiResponse response = co_await client.execute(
      makeRequest(QStringLiteral("GET"), std::move(path), std::nullopt, std::move(query), {}));
  co_return strictObject(response);
}

QCoro::Task<std::optional<Json>> getObjectOrAbsent(ApiClient& client, QString path, Json query) {
  try {
    co_return co_await client.getJson(std::move(path), std::move(query));
  } catch (const RequestFailure& failure) {
    // Only a 404 means absent. Any other failure is rethrown unchanged, so callers still see its
    // original type and status.
    if (failure.statusCode() == 404) co_return std::nullopt;
    throw;
  }
}

QCoro::Task<Json> sendObject(ApiClient& client, QString method, QString path, std::optional<Json> body,
                             Json query, RequestOptions options) {
  ApiResponse response = co_await client.execute(
      makeRequest(std::move(method), std::move(path), std::move(body), std::move(query), options));
  co_return objectOrEmpty(response);
}

QCoro::Task<Json> sendStrict(ApiClient& client, QString method, QString path, std::optional<Json> body,
                             Json query, RequestOptions options) {
  ApiResponse response = co_await client.execute(
      makeRequest(std::move(method), std::move(path), std::move(body), std::move(query), options));
  co_return strictObject(response);
}

// Only the answer is dropped; a failed request still throws to the caller.
QCoro::Task<> sendOnly(ApiClient& client, QString method, QString path, std::optional<Json> body, Json query,
                       RequestOptions options) {
  co_await client.execute(
      makeRequest(std::move(method), std::move(path), std::move(body), std::move(query), options));
}

QCoro::Task<ApiFile> sendForFile(ApiClient& client, QString method, QString path, std::optional<Json> body,
                                 Json query) {
  ApiRequest request = makeRequest(std::move(method), std::move(path), std::move(body), std::move(query), {});
  // Must be set before execute, which takes the request over.
  request.mode = ResponseMode::bytes;
  ApiResponse response = co_await client.execute(std::move(request));
  co_return ApiFile{response.body.bytes(), response.headers};
}

QCoro::Task<Json> sendFormStrict(ApiClient& client, QString path, MultipartForm form,
                                 RequestOptions options) {
  ApiRequest request = makeRequest(QStringLiteral("POST"), std::move(path), std::nullopt, nullptr, options);
  request.form = std::move(form);
  ApiResponse response = co_await client.execute(std::move(request));
  co_return strictObject(response);
}

// An exception_ptr can only be examined by rethrowing it, so the error is thrown and caught again
// here.
std::shared_ptr<const ApiException> apiExceptionOf(const std::exception_ptr& error) {
  if (!error) return nullptr;
  try {
    std::rethrow_exception(error);
  } catch (const RequestFailure& failure) {
    return failure.sharedApiException();
  } catch (const ApiException& exception) {
    // Copied, because the caught reference need not outlive the handler.
    return std::make_shared<const ApiException>(exception);
  } catch (...) {
    return nullptr;
  }
}

// Cursors "a", "b", "a" give true, true and then an exception. The trail remembers what it has
// seen, so each listing needs a new one.
bool CursorTrail::advance(const std::optional<QString>& next) {
  if (!next) return false;
  if (next->isEmpty() || !_seen.insert(*next).second) throw ApiException(_message);
  return true;
}

QString contentTypeForFileName(const QString& fileName) {
  // The database also knows whole names such as "README"; only an extension
  // names a type here.
  if (QFileInfo(fileName).suffix().isEmpty()) return QStringLiteral("application/octet-stream");
  static const QMimeDatabase database;
  // MatchExtension judges by the name alone and does not open the file, so "notes.pdf" gives
  // application/pdf even if no such file exists.
  const QMimeType type = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
  if (!type.isValid() || type.isDefault()) return QStringLiteral("application/octet-stream");
  return type.name();
}

void addFilePart(MultipartForm& form, const QString& name, const QString& filePath) {
  // Only the last segment is used as the sent name, which keeps local folder names out of the
  // form.
  const QString fileName = QFileInfo(filePath).fileName();
  form.addFile(name, filePath, fileName, contentTypeForFileName(fileName));
}

}  // namespace quorvel::endpoint
