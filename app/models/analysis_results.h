#pragma once

// The structured results of the methodology, agreements and gaps analyses of a
// comparison. The plain structures read every field, their nested lists
// included, when they are built; the outside-literature check and its works
// keep their object as `raw` and read on access.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

struct MethodologyPoint {
  QString text;
  QList<qint64> paperIds;

  static MethodologyPoint fromJson(const JsonPtr& json);
};

struct MethodologyDimension {
  QString label;
  QList<MethodologyPoint> points;

  static MethodologyDimension fromJson(const JsonPtr& json);
};

struct MethodologyResult {
  QList<MethodologyDimension> dimensions;
  // Papers whose stored summary reports no methodology.
  QList<qint64> missingPaperIds;

  static MethodologyResult fromJson(const JsonPtr& json);
};

// One paper's claim with its exact quotation.
struct EvidenceClaim {
  qint64 paperId = 0;
  QString position;
  QString claim;
  QString quote;
  std::optional<qint64> page;

  static EvidenceClaim fromJson(const JsonPtr& json);
};

struct AgreementGroup {
  QString question;
  // "agreeing" and "conflicting" are told apart; anything else is shown plainly.
  QString classification;
  QString summary;
  QList<EvidenceClaim> claims;

  static AgreementGroup fromJson(const JsonPtr& json);
};

struct AgreementResult {
  QList<AgreementGroup> groups;

  static AgreementResult fromJson(const JsonPtr& json);
};

// One work found outside the library.
class ExternalCandidate {
 public:
  static ExternalCandidate fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString title() const;
  [[nodiscard]] std::optional<QString> url() const;
  [[nodiscard]] std::optional<QString> venue() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] QList<QString> authors() const;

 private:
  explicit ExternalCandidate(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

// The search for newer work outside the library on one gap.
class ExternalCheck {
 public:
  static ExternalCheck fromJson(JsonPtr json);

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString query() const;
  // "unavailable" (the default) when the outside source could not be searched.
  [[nodiscard]] QString status() const;
  [[nodiscard]] QList<ExternalCandidate> results() const;

 private:
  explicit ExternalCheck(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

struct GapEvidence {
  qint64 paperId = 0;
  QString sentence;

  static GapEvidence fromJson(const JsonPtr& json);
};

struct ResearchGap {
  QString theme;
  QString whyItMatters;
  qint64 paperCount = 0;
  QList<GapEvidence> evidence;
  std::optional<ExternalCheck> externalCheck;

  static ResearchGap fromJson(const JsonPtr& json);
};

struct GapResult {
  QString caution;
  QList<ResearchGap> gaps;

  static GapResult fromJson(const JsonPtr& json);
};

}  // namespace quorvel
