#pragma once

// What the service answered: a status, the headers and the body as the client
// decoded it.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>

#include "models/json.h"

namespace quorvel {

// A response body: absent, a JSON value (a body that is not JSON is kept as a
// JSON text) or raw bytes (asked for by the caller, or not decodable). Copies
// share the decoded JSON.
class ResponseBody {
 public:
  enum class Kind { absent, json, bytes };

  ResponseBody() = default;
  static ResponseBody fromJson(Json value);
  static ResponseBody fromBytes(QByteArray bytes);

  [[nodiscard]] Kind kind() const { return _kind; }
  [[nodiscard]] bool isAbsent() const { return _kind == Kind::absent; }
  [[nodiscard]] bool isJson() const { return _kind == Kind::json; }
  [[nodiscard]] bool isBytes() const { return _kind == Kind::bytes; }
  // The JSON value; JSON null unless the body is JSON.
  [[nodiscard]] const Json& json() const;
  // The raw bytes; empty unless the body is bytes.
  [[nodiscard]] const QByteArray& bytes() const { return _bytes; }
  // The JSON value, moved out when no copy of this body shares it (so a large
  // answer is not copied on its way to the caller), copied otherwise.
  [[nodiscard]] Json takeJson();

 private:
  Kind _kind = Kind::absent;
  std::shared_ptr<Json> _json;
  QByteArray _bytes;
};

// A response header list with lower-case names; a name sent more than once has
// its values joined with ", ".
class ResponseHeaders {
 public:
  ResponseHeaders() = default;
  explicit ResponseHeaders(const QList<std::pair<QByteArray, QByteArray>>& raw);

  [[nodiscard]] std::optional<QString> value(QByteArrayView name) const;
  [[nodiscard]] bool contains(QByteArrayView name) const { return value(name).has_value(); }
  // Every header, names in lower case, in arrival order.
  [[nodiscard]] const QList<std::pair<QString, QString>>& entries() const { return _entries; }

 private:
  QList<std::pair<QString, QString>> _entries;
};

struct ApiResponse {
  int statusCode = 0;
  ResponseHeaders headers;
  ResponseBody body;
};

}  // namespace quorvel
