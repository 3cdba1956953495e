/*
 * Turns raw JSON and optional getter results into text, ids, objects and times, mostly passing
 * absence on, while a required id throws.
 */
#include "models/value_reading.h"

#include "models/json_helpers.h"

namespace quorvel {

std::optional<QString> textOf(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  // Passing the length along keeps text with an embedded zero byte whole.
  const auto& text = value.get_ref<const std::string&>();
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<QString> jsonStringAt(const WireView& view, std::string_view key) {
  const Json& object = view.json();
  // Keys exist only in objects, so a view over any other value answers absent.
  if (!object.is_object()) return std::nullopt;
  const auto it = object.find(key);
  if (it == object.end()) return std::nullopt;
  return jsonString(*it);
}

QString requireId(const std::optional<QString>& id, const char* what) {
  if (!id) throw MissingIdError(std::string(what) + " has no id");
  return *id;
}

JsonPtr objectOrEmpty(JsonPtr json) {
  if (json) return json;
  // Built on the first null input and reused afterwards, so values made over nothing share one
  // pointer.
  static const JsonPtr empty = shareJson(Json::object());
  return empty;
}

QList<QString> nonBlankEntries(const std::optional<QList<QString>>& entries) {
  QList<QString> out;
  if (!entries) return out;
  out.reserve(entries->size());
  for (const auto& entry : *entries) {
    if (!entry.trimmed().isEmpty()) out.append(entry);
  }
  return out;
}

std::optional<QDateTime> timeOf(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // parseTime is handed a JSON value, so the text is wrapped as one first.
  return parseTime(Json(text->toStdString()));
}

}  // namespace quorvel
