#pragma once

// Discover: the view of one seed (seeds and sources on offer, pick lists, the
// latest scan, ranked candidates with their triage, draft claims and costs) and
// the answers of adding works to the library.
//
// Every value but DiscoverFolderRef keeps its object as `raw` and reads on each
// call. A view's seed and an add result's triage are required: reading them
// from an object that lacks them throws JsonTypeError, which the caller
// treats as a failed load or add.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// A folder named by a candidate or a triage; read when built.
struct DiscoverFolderRef {
  qint64 id = 0;
  QString name = QStringLiteral("Untitled folder");

  static DiscoverFolderRef fromJson(const JsonPtr& json);
  friend bool operator==(const DiscoverFolderRef&, const DiscoverFolderRef&) = default;
};

class SeedOption {
 public:
  static SeedOption fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // "brief" (the default), "words", "paper", "folder", "draft", "reading",
  // "citing" or "trending".
  [[nodiscard]] QString kind() const;
  [[nodiscard]] QString label() const;
  [[nodiscard]] QString sub() const;
  [[nodiscard]] bool available() const;
  [[nodiscard]] std::optional<qint64> paperId() const;
  [[nodiscard]] std::optional<qint64> folderId() const;
  [[nodiscard]] std::optional<QString> writingId() const;

 private:
  explicit SeedOption(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class SourceOption {
 public:
  static SourceOption fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] QString name() const;
  [[nodiscard]] QString size() const;
  // Chosen by default for this seed.
  [[nodiscard]] bool watched() const;

 private:
  explicit SourceOption(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// A folder, paper or writing to pick.
class DiscoverPickOption {
 public:
  static DiscoverPickOption fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString id() const;
  [[nodiscard]] QString name() const;
  [[nodiscard]] QString detail() const;

 private:
  explicit DiscoverPickOption(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class DiscoverScan {
 public:
  static DiscoverScan fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // "queued" (the default), "running", "done" or "failed".
  [[nodiscard]] QString status() const;
  [[nodiscard]] bool isActive() const;
  [[nodiscard]] qint64 progress() const;
  [[nodiscard]] qint64 scanned() const;
  [[nodiscard]] std::optional<QString> stage() const;
  [[nodiscard]] QList<QString> sources() const;
  [[nodiscard]] std::optional<QString> error() const;
  [[nodiscard]] std::optional<QDateTime> finishedAt() const;

 private:
  explicit DiscoverScan(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class DiscoverFactor {
 public:
  static DiscoverFactor fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString key() const;
  [[nodiscard]] QString label() const;
  [[nodiscard]] QString detail() const;
  [[nodiscard]] double weight() const;
  [[nodiscard]] qint64 points() const;

 private:
  explicit DiscoverFactor(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class DiscoverLinkRow {
 public:
  static DiscoverLinkRow fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // "cites" (the default), "cited_by" or "co_cited".
  [[nodiscard]] QString kind() const;
  [[nodiscard]] QString title() const;
  // Below 1: no library paper.
  [[nodiscard]] std::optional<qint64> paperId() const;
  [[nodiscard]] qint64 count() const;

 private:
  explicit DiscoverLinkRow(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class DiscoverTriage {
 public:
  static DiscoverTriage fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // "none" (the default), "shortlisted", "dismissed", "added" or "reference_only".
  [[nodiscard]] QString state() const;
  [[nodiscard]] bool isShortlisted() const;
  [[nodiscard]] bool isDismissed() const;
  [[nodiscard]] bool isAdded() const;
  [[nodiscard]] std::optional<qint64> paperId() const;
  [[nodiscard]] std::optional<DiscoverFolderRef> folder() const;

 private:
  explicit DiscoverTriage(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class Candidate {
 public:
  static Candidate fromJson(JsonPtr json);
  static Candidate fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // Every triage and add names the work by it.
  [[nodiscard]] QString workId() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] QList<QString> authors() const;
  [[nodiscard]] QString authorLine() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] std::optional<QString> venue() const;
  [[nodiscard]] qint64 citedBy() const;
  [[nodiscard]] qint64 score() const;
  [[nodiscard]] QString band() const;
  // "#RRGGBB"; "#2D3748" by default.
  [[nodiscard]] QString bandColor() const;
  [[nodiscard]] std::optional<QString> why() const;
  [[nodiscard]] QList<DiscoverFactor> factors() const;
  [[nodiscard]] QList<DiscoverLinkRow> links() const;
  [[nodiscard]] QList<QString> terms() const;
  [[nodiscard]] std::optional<QString> passage() const;
  [[nodiscard]] std::optional<QString> passageWhere() const;
  [[nodiscard]] std::optional<QString> abstract() const;
  [[nodiscard]] std::optional<QString> warning() const;
  [[nodiscard]] std::optional<bool> openAccess() const;
  [[nodiscard]] QString sourceName() const;
  [[nodiscard]] std::optional<QString> sourceUrl() const;
  [[nodiscard]] std::optional<QString> doi() const;
  [[nodiscard]] std::optional<QString> arxivId() const;
  [[nodiscard]] std::optional<QString> openalexId() const;
  [[nodiscard]] std::optional<DiscoverFolderRef> suggestedFolder() const;
  [[nodiscard]] std::optional<DiscoverTriage> triage() const;
  [[nodiscard]] std::optional<qint64> inLibraryPaperId() const;
  [[nodiscard]] std::optional<DiscoverFolderRef> inLibraryFolder() const;
  // The library paper the work already is: in-library first, then the triage's.
  [[nodiscard]] std::optional<qint64> paperId() const;

 private:
  explicit Candidate(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// A sentence of the seed writing that cites nothing.
class DraftClaim {
 public:
  static DraftClaim fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString text() const;
  [[nodiscard]] QString section() const;
  [[nodiscard]] QString filePath() const;

 private:
  explicit DraftClaim(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class DiscoverView {
 public:
  static DiscoverView fromJson(JsonPtr json);
  static DiscoverView fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString seedKey() const;
  // Throws JsonTypeError when the object has no "seed" object.
  [[nodiscard]] SeedOption seed() const;
  [[nodiscard]] QList<SeedOption> seeds() const;
  [[nodiscard]] QList<SourceOption> sources() const;
  [[nodiscard]] QList<DiscoverPickOption> folders() const;
  [[nodiscard]] QList<DiscoverPickOption> papers() const;
  [[nodiscard]] QList<DiscoverPickOption> writings() const;
  // In the service's ranking order.
  [[nodiscard]] QList<Candidate> candidates() const;
  [[nodiscard]] QList<DraftClaim> claims() const;
  [[nodiscard]] std::optional<DiscoverScan> scan() const;
  [[nodiscard]] QString summary() const;
  [[nodiscard]] qint64 libraryCount() const;
  [[nodiscard]] qint64 scanCost() const;
  [[nodiscard]] qint64 addCost() const;
  [[nodiscard]] bool digest() const;
  [[nodiscard]] std::optional<QString> digestError() const;
  [[nodiscard]] bool canAutoScan() const;
  [[nodiscard]] std::optional<QString> unavailable() const;

 private:
  explicit DiscoverView(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class DiscoverAddResult {
 public:
  static DiscoverAddResult fromJson(JsonPtr json);
  static DiscoverAddResult fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 paperId() const;
  [[nodiscard]] QString workId() const;
  [[nodiscard]] bool processing() const;
  // Present when the work was already in the project and nothing was added.
  [[nodiscard]] std::optional<QString> duplicateReason() const;
  // Throws JsonTypeError when the object has no "triage" object.
  [[nodiscard]] DiscoverTriage triage() const;

 private:
  explicit DiscoverAddResult(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class DiscoverAddAllResult {
 public:
  static DiscoverAddAllResult fromJson(JsonPtr json);
  static DiscoverAddAllResult fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QList<DiscoverAddResult> added() const;
  [[nodiscard]] QList<QString> failed() const;

 private:
  explicit DiscoverAddAllResult(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

}  // namespace quorvel
