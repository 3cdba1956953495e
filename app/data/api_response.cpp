/*
 * Holds a body as JSON or bytes and folds raw headers into one list. Names are lowered both when
 * stored and when looked up, so a lookup matches in any case.
 */
#include "data/api_response.h"

namespace quorvel {

ResponseBody ResponseBody::fromJson(Json value) {
  ResponseBody body;
  body._kind = Kind::json;
  body._json = std::make_shared<Json>(std::move(value));
  return body;
}

ResponseBody ResponseBody::fromBytes(QByteArray bytes) {
  ResponseBody body;
  body._kind = Kind::bytes;
  body._bytes = std::move(bytes);
  return body;
}

const Json& ResponseBody::json() const {
  // Static, so the returned reference stays valid without a value.
  static const Json none;
  return _json ? *_json : none;
}

Json ResponseBody::takeJson() {
  if (!_json) return Json();
  // The sole holder gives its value away and turns absent, so a second call returns null; a shared
  // value stays in place.
  if (_json.use_count() == 1) {
    Json out = std::move(*_json);
    _json.reset();
    _kind = Kind::absent;
    return out;
  }
  return *_json;
}

ResponseHeaders::ResponseHeaders(const QList<std::pair<QByteArray, QByteArray>>& raw) {
  for (const auto& [name, value] : raw) {
    const QString key = QString::fromLatin1(name).toLower();
    const QString text = QString::fromUtf8(value);
    bool merged = false;
    // A repeat joins the first entry's place: A: 1, B: 2, a: 3 gives a: "1, 3", then b: "2".
    for (auto& entry : _entries) {
      if (entry.first == key) {
        entry.second += QStringLiteral(", ") + text;
        merged = true;
        break;
      }
    }
    if (!merged) _entries.append({key, text});
  }
}

std::optional<QString> ResponseHeaders::value(QByteArrayView name) const {
  const QString key = QString::fromLatin1(name).toLower();
  for (const auto& entry : _entries) {
    if (entry.first == key) return entry.second;
  }
  return std::nullopt;
}

}  // namespace quorvel
