/*
 * Builds the payloads of queued writes and converts the record of kept work to and from its stored
 * JSON. The payload builders add keys in a fixed order and leave absent parts out. KeptWrites
 * passes its three id lists through OrderedTextSet in both directions, so repeats vanish on
 * reading while the order stays. Missing keys are tolerated when reading, but a wrong shape throws
 * JsonTypeError.
 */
#include "models/queued_write.h"

#include "models/json_helpers.h"

namespace quorvel {
namespace {

// An element's text form for an id set: a number its decimal text, null the
// text "null", a text as it is (the empty text included).
QString idText(const Json& element) {
  // Has to come first: jsonString yields none for null, and the element would then end up as the
  // empty text.
  if (element.is_null()) return QStringLiteral("null");
  // Elements without a text from jsonString share the empty text, so several of them leave a
  // single entry in the set.
  return jsonString(element).value_or(QString());
}

OrderedTextSet readSet(const Json& object, const char* key) {
  OrderedTextSet set;
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return set;
  if (!it->is_array()) throw JsonTypeError(std::string("KeptWrites: \"") + key + "\" is not a list");
  for (const auto& element : *it) set.insert(idText(element));
  return set;
}

Json writeSet(const OrderedTextSet& set) {
  Json out = Json::array();
  for (const auto& text : set) out.push_back(text.toStdString());
  return out;
}

}  // namespace

Json QueuedWrite::apiPayload(const QString& method, const QString& path, const std::optional<Json>& body,
                             const std::optional<Json>& query, const QString& label) {
  Json payload = Json::object();
  payload["method"] = method.toStdString();
  payload["path"] = path.toStdString();
  if (body) payload["body"] = *body;
  if (query) payload["query"] = *query;
  payload["label"] = label.toStdString();
  return payload;
}

Json QueuedWrite::capturePayload(const QString& input, std::optional<qint64> folderId, bool intoInbox,
                                 const std::optional<QString>& filePath) {
  Json payload = Json::object();
  payload["input"] = input.toStdString();
  if (folderId) payload["folder_id"] = *folderId;
  if (intoInbox) payload["into_inbox"] = true;
  if (filePath) payload["file_path"] = filePath->toStdString();
  return payload;
}

OrderedTextSet::OrderedTextSet(std::initializer_list<QString> texts) {
  // Going through insert keeps the no-repeats rule here too: {"a", "b", "a"} holds "a" and "b".
  for (const auto& text : texts) insert(text);
}

bool OrderedTextSet::insert(const QString& text) {
  // A linear search, so filling a set takes time that grows with the square of its size.
  if (_texts.contains(text)) return false;
  _texts.append(text);
  return true;
}

Json KeptWrites::toJson() const {
  Json out = Json::object();
  // The key is written even without a user, as null, which fromJson reads back as none.
  out["user_id"] = userId ? Json(userId->toStdString()) : Json();
  if (userLabel) out["user_label"] = userLabel->toStdString();
  out["writes"] = writeSet(writes);
  out["conflicts"] = writeSet(conflicts);
  out["writing_drafts"] = writeSet(writingDrafts);
  out["dropped"] = dropped;
  return out;
}

KeptWrites KeptWrites::fromJson(const Json& object) {
  if (!object.is_object()) throw JsonTypeError("KeptWrites: not an object");
  KeptWrites kept;
  if (const auto it = object.find("user_id"); it != object.end()) kept.userId = jsonString(*it);
  // Records written before the label was kept have none.
  if (const auto it = object.find("user_label"); it != object.end()) kept.userLabel = jsonString(*it);
  kept.writes = readSet(object, "writes");
  kept.conflicts = readSet(object, "conflicts");
  kept.writingDrafts = readSet(object, "writing_drafts");
  // A missing key leaves the member at its initial 0; a fraction is cut, so 2.9 reads as 2.
  if (const auto it = object.find("dropped"); it != object.end()) kept.dropped = jsonInt(*it).value_or(0);
  return kept;
}

}  // namespace quorvel
