#pragma once

// One paper of a project library, and the small views that come with it.
//
// A Paper reads its identity and list-sorting fields once, when it is built,
// and keeps the service's object whole as `raw` for everything else, which is
// read through PaperWire on every access. Papers are never changed in place:
// copy *raw(), change the copy and build a new Paper from it.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

class PaperWire;

// One tag on a paper (also the answer of the tag rename, colour and merge calls).
class PaperTag {
 public:
  explicit PaperTag(JsonPtr raw);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 id() const;
  [[nodiscard]] QString name() const;
  [[nodiscard]] std::optional<QString> color() const;

 private:
  JsonPtr _raw;
};

// One version of the paper's version group.
class PaperVersion {
 public:
  explicit PaperVersion(JsonPtr raw);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] bool hasFile() const;
  [[nodiscard]] bool isPrimary() const;
  [[nodiscard]] std::optional<QString> label() const;

 private:
  JsonPtr _raw;
};

// A tag that the service suggests for the paper; kind "existing" names a tag the
// project already has.
class TagSuggestion {
 public:
  explicit TagSuggestion(JsonPtr raw);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 id() const;
  [[nodiscard]] QString name() const;
  [[nodiscard]] std::optional<QString> kind() const;
  [[nodiscard]] std::optional<QString> color() const;

 private:
  JsonPtr _raw;
};

// A paper's summary as the service answers it (also the content of one language
// summary, which shares the object).
class SummaryData {
 public:
  static SummaryData fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] std::optional<QString> overview() const;
  [[nodiscard]] QList<QString> findings() const;
  [[nodiscard]] QList<QString> contributions() const;
  [[nodiscard]] std::optional<QString> methodology() const;
  [[nodiscard]] QList<QString> limitations() const;
  [[nodiscard]] bool isStale() const;
  // Trimmed; "Default" when absent or blank.
  [[nodiscard]] QString presetName() const;
  [[nodiscard]] std::optional<QDateTime> summarizedAt() const;

 private:
  explicit SummaryData(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class Paper {
 public:
  // An empty paper, the same as fromJson of an empty object.
  Paper();
  // Never fails: missing and mistyped fields take their defaults. A null
  // pointer reads as an empty object.
  static Paper fromJson(JsonPtr json);
  static Paper fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  // Read once, when built.
  [[nodiscard]] qint64 id() const { return _id; }
  [[nodiscard]] const QString& projectId() const { return _projectId; }
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] std::optional<qint64> year() const { return _year; }
  [[nodiscard]] const QList<QString>& authors() const { return _authors; }
  [[nodiscard]] bool hasFile() const { return _hasFile; }
  [[nodiscard]] const QList<qint64>& folderIds() const { return _folderIds; }
  [[nodiscard]] qint64 version() const { return _version; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  // Read from raw on every call.
  [[nodiscard]] std::optional<QString> readState() const;
  [[nodiscard]] std::optional<QString> language() const;
  [[nodiscard]] QList<QString> methodologies() const;
  [[nodiscard]] bool methodologiesManual() const;
  [[nodiscard]] std::optional<QString> sourceUrl() const;
  [[nodiscard]] std::optional<QString> venue() const;
  [[nodiscard]] QList<QString> tags() const;
  [[nodiscard]] QList<PaperTag> paperTags() const;
  [[nodiscard]] QList<TagSuggestion> tagSuggestions() const;
  [[nodiscard]] std::optional<QString> doi() const;
  [[nodiscard]] std::optional<QString> abstract() const;
  [[nodiscard]] std::optional<QDateTime> addedAt() const;
  [[nodiscard]] std::optional<QDateTime> deletedAt() const;
  [[nodiscard]] std::optional<QDateTime> archivedAt() const;
  [[nodiscard]] bool hasNotes() const;
  [[nodiscard]] bool isStarred() const;
  [[nodiscard]] bool hasAnnotations() const;
  // The service sends these as whole numbers; a fraction is truncated (0.75 gives 0.0).
  [[nodiscard]] std::optional<double> significance() const;
  [[nodiscard]] std::optional<double> relevance() const;
  [[nodiscard]] QString summarizationStatus() const;
  [[nodiscard]] std::optional<double> summarizationProgress() const;
  [[nodiscard]] std::optional<QString> summarizationStage() const;
  [[nodiscard]] std::optional<QString> summarizationError() const;
  [[nodiscard]] QString parsingStatus() const;
  [[nodiscard]] std::optional<QString> uploadStatus() const;
  [[nodiscard]] std::optional<QString> pdfUnavailableReason() const;
  [[nodiscard]] std::optional<QString> imageExtractionStatus() const;
  [[nodiscard]] std::optional<qint64> pageCount() const;
  [[nodiscard]] qint64 noteCount() const;
  [[nodiscard]] qint64 highlightCount() const;
  [[nodiscard]] qint64 commentCount() const;
  [[nodiscard]] QList<PaperVersion> versions() const;
  [[nodiscard]] qint64 versionCount() const;
  [[nodiscard]] std::optional<QString> versionLabel() const;

  // Derived.
  [[nodiscard]] QString byline() const;
  [[nodiscard]] QString shortAuthors() const;
  [[nodiscard]] bool isProcessing() const;
  [[nodiscard]] bool hasFailed() const;

 private:
  explicit Paper(JsonPtr raw);
  [[nodiscard]] PaperWire wire() const;

  qint64 _id = 0;
  QString _projectId;
  QString _title;
  std::optional<qint64> _year;
  QList<QString> _authors;
  bool _hasFile = false;
  QList<qint64> _folderIds;
  qint64 _version = 1;
  JsonPtr _raw;
};

}  // namespace quorvel
