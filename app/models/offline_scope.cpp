/*
 * Converts a waiting capture to and from its stored JSON object, writing an absent path as null.
 */
#include "models/offline_scope.h"

#include "models/value_reading.h"

namespace quorvel {

Json PendingCapture::toJson() const {
  Json out = Json::object();
  out["input"] = input.toStdString();
  out["file_path"] = filePath ? Json(filePath->toStdString()) : Json();
  return out;
}

PendingCapture PendingCapture::fromJson(const Json& object) {
  // Stored JSON of another type gives an empty capture without a path.
  if (!object.is_object()) return {};
  const auto member = [&](const char* key) {
    const auto it = object.find(key);
    return it == object.end() ? Json() : *it;
  };
  return {textOr(member("input")), nonEmptyText(member("file_path"))};
}

}  // namespace quorvel
