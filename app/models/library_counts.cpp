/*
 * Reads the counts answer through LibraryCountsWire into a LibraryCounts value. The plain totals
 * come first, 0 standing for an absent one, except for notes, which stays unset so that callers
 * can tell it from zero. The folder map and the facet lists follow, and entries without a usable
 * key, name or code are left out.
 */
#include "models/library_counts.h"

#include "models/value_reading.h"
#include "models/wire/folders_wire.h"

namespace quorvel {

TagCount TagCount::fromWire(const TagCountWire& tag) {
  return {tag.id().value_or(0), textOr(tag.name()), tag.color(), tag.count().value_or(0),
          tag.version().value_or(1)};
}

LibraryCounts LibraryCounts::fromJson(const JsonPtr& json) {
  const LibraryCountsWire wire(json);
  LibraryCounts counts;
  counts.all = wire.all().value_or(0);
  counts.favourites = wire.favourites().value_or(0);
  counts.archived = wire.archived().value_or(0);
  counts.deleted = wire.deleted().value_or(0);
  counts.notes = wire.notes();

  if (const auto folders = wire.folders()) {
    for (const auto& [key, folder] : *folders) {
      bool isInteger = false;
      // The flag tells a failed reading from a real 0. Keys that read as the same number, such as
      // "7" and "07", share one entry, and the later one wins.
      const qint64 id = key.toLongLong(&isInteger);
      if (!isInteger) continue;
      counts.folders.insert(id, {folder.direct().value_or(0), folder.total().value_or(0)});
    }
  }
  for (const auto& tag : listOr(wire.tags())) {
    if (nonEmptyText(tag.name())) counts.tags.append(TagCount::fromWire(tag));
  }
  for (const auto& topic : listOr(wire.topics())) {
    if (auto name = nonEmptyText(topic.name())) counts.topics.append({*name, topic.count().value_or(0)});
  }
  for (const auto& methodology : listOr(wire.methodologies())) {
    if (auto name = nonEmptyText(methodology.name())) {
      counts.methodologies.append({*name, methodology.count().value_or(0)});
    }
  }
  for (const auto& language : listOr(wire.languages())) {
    const auto code = nonEmptyText(language.code());
    if (!code) continue;
    counts.languages.append({*code, textOr(language.name(), code->toUpper()), language.count().value_or(0)});
  }
  return counts;
}

}  // namespace quorvel
