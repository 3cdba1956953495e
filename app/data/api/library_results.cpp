#include "data/api/library_results.h"

#include "models/json_helpers.h"

namespace quorvel {

namespace {

// A number truncated toward zero; anything else gives the default.
qint64 numberOr(const Json& object, const char* key, qint64 fallback) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
  return *jsonInt(*it);
}

QString textOr(const Json& object, const char* key, const QString& fallback = {}) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return fallback;
  return QString::fromStdString(it->get<std::string>());
}

bool isTrue(const Json& object, const char* key) {
  const auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

QList<Paper> papersUnder(const Json& object) {
  QList<Paper> out;
  const auto it = object.find("papers");
  if (it == object.end() || !it->is_array()) return out;
  for (const Json& element : *it) {
    if (element.is_object()) out.append(Paper::fromJson(element));
  }
  return out;
}

}  // namespace

PaperPage PaperPage::fromJson(const Json& object) {
  PaperPage page;
  page.papers = papersUnder(object);
  page.total = page.papers.size();
  const auto pagination = object.find("pagination");
  if (pagination != object.end() && pagination->is_object()) {
    const auto cursor = pagination->find("next_cursor");
    if (cursor != pagination->end() && !cursor->is_null()) {
      if (!cursor->is_string()) throw JsonTypeError("The page's next cursor is not text.");
      page.nextCursor = QString::fromStdString(cursor->get<std::string>());
    }
    page.total = numberOr(*pagination, "total", page.total);
    page.hasMore = isTrue(*pagination, "has_more") && page.nextCursor.has_value();
  }
  return page;
}

BulkResult BulkResult::fromJson(const Json& object) {
  BulkResult result;
  result.done = numberOr(object, "done", 0);
  const auto failed = object.find("failed");
  if (failed != object.end() && failed->is_array()) {
    for (const Json& element : *failed) {
      if (element.is_object()) result.failed.append({numberOr(element, "paper_id", 0), textOr(element, "reason")});
    }
  }
  return result;
}

DuplicatePair DuplicatePair::fromJson(const Json& object) {
  DuplicatePair pair;
  pair.id = textOr(object, "id");
  pair.reason = textOr(object, "reason");
  pair.recommendedPaperId = numberOr(object, "recommended_paper_id", 0);
  pair.versionCandidate = isTrue(object, "version_candidate");
  pair.papers = papersUnder(object);
  return pair;
}

DuplicatePage DuplicatePage::fromJson(const Json& object) {
  DuplicatePage page;
  page.total = numberOr(object, "total", 0);
  const auto pairs = object.find("pairs");
  if (pairs != object.end() && pairs->is_array()) {
    for (const Json& element : *pairs) {
      if (element.is_object()) page.pairs.append(DuplicatePair::fromJson(element));
    }
  }
  return page;
}

SmartFolder SmartFolder::fromJson(const JsonPtr& object) {
  SmartFolder folder;
  if (!object || !object->is_object()) return folder;
  folder.id = numberOr(*object, "id", 0);
  folder.name = textOr(*object, "name", folder.name);
  if (const auto it = object->find("filter"); it != object->end() && it->is_object()) folder.filter = *it;
  folder.paperCount = numberOr(*object, "paper_count", 0);
  if (const auto it = object->find("sort"); it != object->end() && it->is_object()) folder.sort = *it;
  return folder;
}

}  // namespace quorvel
