#pragma once

// The few shapes every endpoint operation is made of, so that an operation
// reads as its request and its reading of the answer:
//
//   co_return co_await endpoint::sendValue<Paper>(_client, "PUT",
//       endpoint::apiPath("/papers/", paperId, "/folders"),
//       endpoint::Fields().set("folder_ids", folderIds).set("base_version", baseVersion).json());
//
// Paths: apiPath joins literal pieces (const char*) as they are and places
// every id (a QString or an integer) as one percent-encoded path segment, so
// an id can never change the path.
//
// Query and body objects: Fields keeps the keys in the order they are set.
// `set` always writes the key (an absent optional as JSON null, which a query
// leaves out); `setWhenGiven` leaves the key out when the value is absent.
//
// Result kinds, as the client verbs give them:
//   object         getObject / getValue: a JSON object; an absent body is an
//                  empty object, any other body fails
//   object or empty sendObject / sendValue: the answer when it is an object,
//                  else an empty object
//   strict object  getStrict / sendStrict / sendStrictValue: the answer must be
//                  a JSON object; anything else (an empty answer included) fails
//   list           getValues: a JSON list of objects (an absent body is empty)
//   bytes          client.getBytes, sendForFile
//   nothing        sendOnly

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <concepts>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <type_traits>
#include <utility>

#include "data/api_client.h"
#include "data/api_paths.h"
#include "models/json.h"

namespace quorvel::endpoint {

// ---- verbs ------------------------------------------------------------------

// The methods the operations send, named once for every endpoint class.
namespace verb {
inline const QString get = QStringLiteral("GET");
inline const QString post = QStringLiteral("POST");
inline const QString put = QStringLiteral("PUT");
inline const QString patch = QStringLiteral("PATCH");
inline const QString del = QStringLiteral("DELETE");
}  // namespace verb

// ---- paths ------------------------------------------------------------------

namespace detail {
inline void appendPathPart(QString& out, const char* literal) { out += QLatin1String(literal); }
inline void appendPathPart(QString& out, const QString& id) { out += pathSegment(id); }
template <std::integral Id>
requires(!std::same_as<Id, bool> && !std::same_as<Id, char>) void appendPathPart(QString& out, Id id) {
  out += pathSegment(static_cast<qint64>(id));
}
}  // namespace detail

// "/papers/", 12, "/passages/", "p 1" gives "/papers/12/passages/p%201".
template <class... Parts>
QString apiPath(const Parts&... parts) {
  QString out;
  (detail::appendPathPart(out, parts), ...);
  return out;
}

// ---- JSON values of queries and bodies --------------------------------------

Json toJson(const QString& text);
Json toJson(const char* text);
Json toJson(bool value);
Json toJson(double value);
Json toJson(const QStringList& texts);
Json toJson(const QList<qint64>& ids);
Json toJson(const Json& value);
template <std::integral Int>
requires(!std::same_as<Int, bool>) Json toJson(Int value) { return static_cast<std::int64_t>(value); }
template <class T>
Json toJson(const std::optional<T>& value) {
  return value ? toJson(*value) : Json();
}

// A JSON object built key by key in order: a query or a request body.
class Fields {
 public:
  Fields() : _json(Json::object()) {}

  template <class T>
  Fields& set(const char* key, const T& value) {
    _json[key] = toJson(value);
    return *this;
  }
  template <class T>
  Fields& setWhenGiven(const char* key, const std::optional<T>& value) {
    if (value) _json[key] = toJson(*value);
    return *this;
  }

  [[nodiscard]] const Json& json() const& { return _json; }
  [[nodiscard]] Json json() && { return std::move(_json); }
  operator Json() const& { return _json; }         // NOLINT(google-explicit-constructor)
  operator Json() && { return std::move(_json); }  // NOLINT(google-explicit-constructor)

 private:
  Json _json;
};

// ---- building values ---------------------------------------------------------

// A domain value over one service object: through T::fromJson when the type
// has one, else through its constructor over the shared object.
template <class T>
T build(Json object) {
  JsonPtr shared = shareJson(std::move(object));
  if constexpr (requires { T::fromJson(shared); }) {
    return T::fromJson(shared);
  } else {
    return T(std::move(shared));
  }
}

template <class T>
QList<T> buildEach(QList<Json> objects) {
  QList<T> out;
  out.reserve(objects.size());
  for (auto& object : objects) out.append(build<T>(std::move(object)));
  return out;
}

// The elements of `object[key]` that are JSON objects, in order; a missing key
// or one that is not a list gives none.
QList<Json> objectsUnder(const Json& object, const char* key);

template <class T>
QList<T> buildEachUnder(const Json& object, const char* key) {
  return buildEach<T>(objectsUnder(object, key));
}

// ---- requests ----------------------------------------------------------------

// The options of one request beyond method, path, query and body.
struct RequestOptions {
  std::optional<QString> idempotencyKey;
  std::optional<Clock::Duration> sendTimeout;
  std::optional<Clock::Duration> receiveTimeout;
  std::function<void(qint64 sent, qint64 total)> onSendProgress;
};

// A request whose answer the service writes while it is asked (a suggestion,
// a rewrite, a draft, an analysis): its answer may take a while to start, so
// it waits the whole receive limit for it rather than the first-byte limit.
inline RequestOptions writtenWhileAsked() {
  RequestOptions options;
  options.receiveTimeout = std::chrono::seconds(180);
  return options;
}

// The request that the helpers below send.
ApiRequest makeRequest(QString method, QString path, std::optional<Json> body, Json query,
                       const RequestOptions& options);

// object
QCoro::Task<Json> getObject(ApiClient& client, QString path, Json query = nullptr);
// strict object
QCoro::Task<Json> getStrict(ApiClient& client, QString path, Json query = nullptr);
// object, or absent when the service answers 404
QCoro::Task<std::optional<Json>> getObjectOrAbsent(ApiClient& client, QString path, Json query = nullptr);
// object or empty
QCoro::Task<Json> sendObject(ApiClient& client, QString method, QString path, std::optional<Json> body,
                             Json query = nullptr, RequestOptions options = {});
// strict object
QCoro::Task<Json> sendStrict(ApiClient& client, QString method, QString path, std::optional<Json> body,
                             Json query = nullptr, RequestOptions options = {});
// nothing
QCoro::Task<> sendOnly(ApiClient& client, QString method, QString path,
                       std::optional<Json> body = std::nullopt, Json query = nullptr,
                       RequestOptions options = {});
// bytes with the response headers (and so the content-disposition file name)
QCoro::Task<ApiFile> sendForFile(ApiClient& client, QString method, QString path, std::optional<Json> body,
                                 Json query = nullptr);
// A multipart form; the answer is a strict object.
QCoro::Task<Json> sendFormStrict(ApiClient& client, QString path, MultipartForm form,
                                 RequestOptions options = {});

template <class T>
QCoro::Task<T> getValue(ApiClient& client, QString path, Json query = nullptr) {
  co_return build<T>(co_await getObject(client, std::move(path), std::move(query)));
}

template <class T>
QCoro::Task<QList<T>> getValues(ApiClient& client, QString path, Json query = nullptr) {
  co_return buildEach<T>(co_await client.getList(std::move(path), std::move(query)));
}

template <class T>
QCoro::Task<T> sendValue(ApiClient& client, QString method, QString path, std::optional<Json> body,
                         Json query = nullptr, RequestOptions options = {}) {
  co_return build<T>(co_await sendObject(client, std::move(method), std::move(path), std::move(body),
                                         std::move(query), std::move(options)));
}

template <class T>
QCoro::Task<T> sendStrictValue(ApiClient& client, QString method, QString path, std::optional<Json> body,
                               Json query = nullptr, RequestOptions options = {}) {
  co_return build<T>(co_await sendStrict(client, std::move(method), std::move(path), std::move(body),
                                         std::move(query), std::move(options)));
}

// ---- failures and paging -------------------------------------------------------

// The ApiException of a failure: the failure itself or the one a
// RequestFailure carries; null for anything else.
std::shared_ptr<const ApiException> apiExceptionOf(const std::exception_ptr& error);

// Guards a cursor loop against a service that never ends it: every next
// cursor must be non-empty text not seen before in this listing, else the
// listing fails with `message`.
class CursorTrail {
 public:
  explicit CursorTrail(QString message) : _message(std::move(message)) {}

  // Takes the next cursor of a page: false when there is none (the listing is
  // complete), true to go on with it; throws ApiException(message) for an
  // empty or a repeated cursor.
  bool advance(const std::optional<QString>& next);

 private:
  QString _message;
  std::set<QString> _seen;
};

// ---- files ------------------------------------------------------------------

// The content type that a file name's extension implies, from the system's
// MIME database; "application/octet-stream" when it knows none.
QString contentTypeForFileName(const QString& fileName);
// A form file part read from `filePath`, sent under its last path segment with
// the content type of its extension.
void addFilePart(MultipartForm& form, const QString& name, const QString& filePath);

}  // namespace quorvel::endpoint
