/*
 * Builds the values of three comparison analyses from JSON, working from the outermost result
 * inwards. Each plain fromJson puts a typed wire reader over its object, takes the fields from it
 * and passes nested lists to valuesFrom, which is told the element type to build. A gap is where
 * the two styles meet: its own fields are copied out, while its external check holds on to the
 * nested object. That check and its candidates make a new wire reader inside each accessor, so
 * they share only the stored pointer.
 */
#include "models/analysis_results.h"

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/comparisons_wire.h"

namespace quorvel {

MethodologyPoint MethodologyPoint::fromJson(const JsonPtr& json) {
  const ComparisonMethodologyPointWire point(json);
  return {nonEmptyTextOr(point.text()), listOr(point.paperIds())};
}

MethodologyDimension MethodologyDimension::fromJson(const JsonPtr& json) {
  const ComparisonMethodologyDimensionWire dimension(json);
  return {nonEmptyTextOr(dimension.label()), valuesFrom<MethodologyPoint>(dimension.points())};
}

MethodologyResult MethodologyResult::fromJson(const JsonPtr& json) {
  const ComparisonMethodologyResultWire result(json);
  return {valuesFrom<MethodologyDimension>(result.dimensions()), listOr(result.missingPaperIds())};
}

EvidenceClaim EvidenceClaim::fromJson(const JsonPtr& json) {
  const ComparisonEvidenceClaimWire claim(json);
  // The braces fill the members in declaration order. Position, claim and quote have the same
  // type, so swapping two of them here or in the struct would still compile and show the wrong
  // text. A missing paper id becomes 0, while a missing page stays absent.
  return {claim.paperId().value_or(0), nonEmptyTextOr(claim.position()), nonEmptyTextOr(claim.claim()),
          nonEmptyTextOr(claim.quote()), claim.page()};
}

AgreementGroup AgreementGroup::fromJson(const JsonPtr& json) {
  const ComparisonAgreementGroupWire group(json);
  return {nonEmptyTextOr(group.question()), nonEmptyTextOr(group.classification()),
          nonEmptyTextOr(group.summary()), valuesFrom<EvidenceClaim>(group.claims())};
}

AgreementResult AgreementResult::fromJson(const JsonPtr& json) {
  return {valuesFrom<AgreementGroup>(ComparisonAgreementResultWire(json).groups())};
}

ExternalCandidate ExternalCandidate::fromJson(JsonPtr json) {
  // The pointer goes through objectOrEmpty before it is stored, because the accessors build their
  // readers on _raw without checking it.
  return ExternalCandidate(objectOrEmpty(std::move(json)));
}
QString ExternalCandidate::title() const {
  return nonEmptyTextOr(ComparisonExternalCandidateWire(_raw).title());
}
std::optional<QString> ExternalCandidate::url() const {
  return nonEmptyText(ComparisonExternalCandidateWire(_raw).url());
}
std::optional<QString> ExternalCandidate::venue() const {
  return nonEmptyText(ComparisonExternalCandidateWire(_raw).venue());
}
std::optional<qint64> ExternalCandidate::year() const { return ComparisonExternalCandidateWire(_raw).year(); }
QList<QString> ExternalCandidate::authors() const {
  return listOr(ComparisonExternalCandidateWire(_raw).authors());
}

ExternalCheck ExternalCheck::fromJson(JsonPtr json) { return ExternalCheck(objectOrEmpty(std::move(json))); }
QString ExternalCheck::query() const { return nonEmptyTextOr(ComparisonExternalCheckWire(_raw).query()); }
QString ExternalCheck::status() const {
  return nonEmptyTextOr(ComparisonExternalCheckWire(_raw).status(), QStringLiteral("unavailable"));
}
// The list is built anew on each call, so keep the result when looping over it more than once.
QList<ExternalCandidate> ExternalCheck::results() const {
  return valuesFrom<ExternalCandidate>(ComparisonExternalCheckWire(_raw).results());
}

GapEvidence GapEvidence::fromJson(const JsonPtr& json) {
  const ComparisonGapEvidenceWire evidence(json);
  return {evidence.paperId().value_or(0), nonEmptyTextOr(evidence.sentence())};
}

ResearchGap ResearchGap::fromJson(const JsonPtr& json) {
  const ComparisonResearchGapWire gap(json);
  ResearchGap out{nonEmptyTextOr(gap.theme()), nonEmptyTextOr(gap.whyItMatters()),
                  gap.paperCount().value_or(0), valuesFrom<GapEvidence>(gap.evidence()), std::nullopt};
  // The check is added after the braces have set it to nullopt. No check at all therefore stays
  // distinct from a check whose status is "unavailable".
  if (const auto check = gap.externalCheck()) out.externalCheck = ExternalCheck::fromJson(check->shared());
  return out;
}

GapResult GapResult::fromJson(const JsonPtr& json) {
  const ComparisonGapResultWire result(json);
  return {nonEmptyTextOr(result.caution()), valuesFrom<ResearchGap>(result.gaps())};
}

}  // namespace quorvel
