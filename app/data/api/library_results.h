#pragma once

// The small values the library endpoints build from their answers.

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"
#include "models/paper.h"

namespace quorvel {

// One page of a paper list.
struct PaperPage {
  QList<Paper> papers;
  qint64 total = 0;
  bool hasMore = false;
  std::optional<QString> nextCursor;

  // Throws JsonTypeError when "next_cursor" is neither text nor absent.
  static PaperPage fromJson(const Json& object);
};

struct BulkFailure {
  qint64 id = 0;
  QString reason;
};

// The outcome of a bulk action.
struct BulkResult {
  qint64 done = 0;
  QList<BulkFailure> failed;

  static BulkResult fromJson(const Json& object);
};

// One group of papers the service takes for duplicates or versions of one work.
struct DuplicatePair {
  QString id;
  QString reason;
  qint64 recommendedPaperId = 0;
  bool versionCandidate = false;
  QList<Paper> papers;

  static DuplicatePair fromJson(const Json& object);
};

struct DuplicatePage {
  qint64 total = 0;
  QList<DuplicatePair> pairs;

  static DuplicatePage fromJson(const Json& object);
};

// Linking or importing a version.
struct VersionLink {
  Paper paper;
  qint64 primaryId = 0;
};

struct MergeResult {
  qint64 keptId = 0;
  qint64 mergedId = 0;
  Paper paper;
};

// A saved library filter shown as a folder.
struct SmartFolder {
  qint64 id = 0;
  QString name = QStringLiteral("Smart folder");
  Json filter = Json::object();
  qint64 paperCount = 0;
  Json sort = Json::object();

  static SmartFolder fromJson(const JsonPtr& object);
};

// A citation export rendered by the service.
struct ExportedBibliography {
  QByteArray bytes;
  std::optional<QString> filename;
  std::optional<qint64> exportCount;
};

}  // namespace quorvel
