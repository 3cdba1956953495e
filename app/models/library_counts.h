#pragma once

// The facet counts of a project library for the folder rail and the filters.
// Built from the service's counts answer, and offline by the library controller
// from the cached papers with the same fields. Read once; keeps no JSON.

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class TagCountWire;

struct FolderCounts {
  qint64 direct = 0;  // papers filed directly in the folder
  qint64 total = 0;   // papers in the folder and its subfolders
  friend bool operator==(const FolderCounts&, const FolderCounts&) = default;
};

struct TagCount {
  qint64 id = 0;
  QString name;
  std::optional<QString> color;
  qint64 count = 0;
  qint64 version = 1;

  static TagCount fromWire(const TagCountWire& tag);
  friend bool operator==(const TagCount&, const TagCount&) = default;
};

struct TopicCount {
  QString name;
  qint64 count = 0;
  friend bool operator==(const TopicCount&, const TopicCount&) = default;
};

struct MethodologyCount {
  QString name;
  qint64 count = 0;
  friend bool operator==(const MethodologyCount&, const MethodologyCount&) = default;
};

struct LanguageCount {
  QString code;
  QString name;  // the code in upper case when the service gives no name
  qint64 count = 0;
  friend bool operator==(const LanguageCount&, const LanguageCount&) = default;
};

struct LibraryCounts {
  qint64 all = 0;
  qint64 favourites = 0;
  qint64 archived = 0;
  qint64 deleted = 0;
  std::optional<qint64> notes;
  QMap<qint64, FolderCounts> folders;  // by folder id
  QList<TagCount> tags;
  QList<TopicCount> topics;
  QList<MethodologyCount> methodologies;
  QList<LanguageCount> languages;

  // Never fails: entries without a non-empty name (code, for languages) and
  // folder keys that are not integers are skipped.
  static LibraryCounts fromJson(const JsonPtr& json);
  static LibraryCounts fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  friend bool operator==(const LibraryCounts&, const LibraryCounts&) = default;
};

}  // namespace quorvel
