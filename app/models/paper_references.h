#pragma once

// A paper's references, the profile of one of its authors, and who cites it.
// Each value keeps its service object as `raw` and reads it on every access.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// The public arXiv abstract page that reference links point at.
inline const QString& arxivAbstractPrefix() {
  static const QString prefix = QStringLiteral("https://arxiv.org/abs/");
  return prefix;
}

// What a reference can be added to the library by.
struct ImportTarget {
  QString identifier;
  QString source;  // "doi" or "arxiv"
  friend bool operator==(const ImportTarget&, const ImportTarget&) = default;
};

// One entry of the paper's reference list, with its match in the library.
class PaperReference {
 public:
  explicit PaperReference(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] QString rawText() const;
  [[nodiscard]] qint64 sequenceNumber() const;
  [[nodiscard]] std::optional<QString> title() const;
  [[nodiscard]] QList<QString> authors() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] std::optional<QString> venue() const;
  [[nodiscard]] std::optional<QString> doi() const;
  [[nodiscard]] std::optional<QString> arxivId() const;
  [[nodiscard]] std::optional<QString> url() const;
  [[nodiscard]] bool inLibrary() const;
  [[nodiscard]] std::optional<qint64> matchedPaperId() const;
  [[nodiscard]] std::optional<QString> matchedTitle() const;
  // A fraction of 1.
  [[nodiscard]] std::optional<double> matchConfidence() const;
  // "manual" when the user set the match.
  [[nodiscard]] std::optional<QString> matchType() const;
  // A library match the service is not sure of (below 0.95) and the user did
  // not set: labelled "Suggested" instead of "In library".
  [[nodiscard]] bool suggested() const;
  // The DOI resolver, else the arXiv page, else the reference's own address.
  [[nodiscard]] std::optional<QString> link() const;
  [[nodiscard]] std::optional<ImportTarget> importTarget() const;

 private:
  JsonPtr _raw;
};

// One work in an author's profile.
class AuthorWork {
 public:
  explicit AuthorWork(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] std::optional<QString> venue() const;
  [[nodiscard]] std::optional<qint64> citedBy() const;
  // The project paper that is this work.
  [[nodiscard]] std::optional<qint64> inProjectPaperId() const;
  // The work's id at the bibliographic index, used to import it.
  [[nodiscard]] std::optional<QString> openalexId() const;

 private:
  JsonPtr _raw;
};

// The public profile of one author of the paper.
class AuthorProfile {
 public:
  explicit AuthorProfile(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString name() const;
  [[nodiscard]] std::optional<QString> affiliation() const;
  [[nodiscard]] std::optional<QString> role() const;
  [[nodiscard]] qint64 position() const;
  [[nodiscard]] qint64 authorCount() const;
  [[nodiscard]] std::optional<QString> orcid() const;
  // A profile that surely belongs to this author was found.
  [[nodiscard]] bool found() const;
  // The profile source could not be reached and no earlier copy exists.
  [[nodiscard]] bool unavailable() const;
  [[nodiscard]] std::optional<QString> fetchedAt() const;
  [[nodiscard]] std::optional<qint64> hIndex() const;
  [[nodiscard]] std::optional<qint64> citedByCount() const;
  [[nodiscard]] std::optional<qint64> worksCount() const;
  // Shown under "In project"; below 1 is shown as a dash.
  [[nodiscard]] qint64 inProject() const;
  [[nodiscard]] QList<QString> interests() const;
  [[nodiscard]] QList<AuthorWork> works() const;

 private:
  JsonPtr _raw;
};

struct YearCount {
  qint64 count = 0;
  qint64 year = 0;
  friend bool operator==(const YearCount&, const YearCount&) = default;
};

// One work that cites the paper.
class CitingWork {
 public:
  explicit CitingWork(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] std::optional<QString> authorsShort() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] std::optional<QString> venue() const;
  [[nodiscard]] qint64 citedBy() const;
  [[nodiscard]] QString openalexId() const;
  [[nodiscard]] std::optional<qint64> inLibraryPaperId() const;

 private:
  JsonPtr _raw;
};

// Who cites the paper.
class CitationStats {
 public:
  explicit CitationStats(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] bool lookedUp() const;
  [[nodiscard]] std::optional<qint64> total() const;
  [[nodiscard]] std::optional<qint64> selfCitations() const;
  [[nodiscard]] std::optional<qint64> influential() const;
  [[nodiscard]] bool hasBreakdown() const;
  [[nodiscard]] std::optional<QString> fetchedAt() const;
  [[nodiscard]] std::optional<QString> source() const;
  [[nodiscard]] QList<YearCount> perYear() const;
  [[nodiscard]] QList<CitingWork> top() const;

 private:
  JsonPtr _raw;
};

}  // namespace quorvel
