/*
 * Turns the service's JSON about a paper's references, its author profiles and its citations into
 * typed values with defaults for the rest of the program. Each constructor passes its pointer
 * through objectOrEmpty and stores the result, and each getter builds a short-lived wire reader
 * over that pointer, so no parsed state is kept between calls. The getters then differ in how they
 * treat a gap: some hand on an empty optional, others settle on a fixed default. The list getters
 * wrap each entry in its own value class, and suggested(), link() and importTarget() are worked
 * out from the other getters.
 */
#include "models/paper_references.h"

#include "models/paper_record.h"
#include "models/value_reading.h"
#include "models/wire/references_wire.h"

namespace quorvel {

// --- PaperReference --------------------------------------------------------------

PaperReference::PaperReference(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}

QString PaperReference::rawText() const { return textOr(StoredReferenceWire(_raw).rawText()); }
// An absent number becomes 0, so a caller cannot tell a missing position from a real 0.
qint64 PaperReference::sequenceNumber() const {
  return StoredReferenceWire(_raw).sequenceNumber().value_or(0);
}
std::optional<QString> PaperReference::title() const {
  return nonEmptyText(StoredReferenceWire(_raw).title());
}
QList<QString> PaperReference::authors() const { return listOr(StoredReferenceWire(_raw).authors()); }
std::optional<qint64> PaperReference::year() const { return StoredReferenceWire(_raw).year(); }
std::optional<QString> PaperReference::venue() const {
  return nonEmptyText(StoredReferenceWire(_raw).venue());
}
std::optional<QString> PaperReference::doi() const { return nonEmptyText(StoredReferenceWire(_raw).doi()); }
std::optional<QString> PaperReference::arxivId() const {
  return nonEmptyText(StoredReferenceWire(_raw).arxivId());
}
std::optional<QString> PaperReference::url() const { return nonEmptyText(StoredReferenceWire(_raw).url()); }
// The three-way reading (true, false, absent) is folded into a plain bool here. The matched*
// getters do not consult it, so they can return a value even when this is false.
bool PaperReference::inLibrary() const { return onlyTrue(StoredReferenceWire(_raw).inLibrary()); }
// The wire field is called matchedFileId, while the rest of the program sees it as a paper id.
// Absence stays an empty optional rather than an id of 0.
std::optional<qint64> PaperReference::matchedPaperId() const {
  return StoredReferenceWire(_raw).matchedFileId();
}
std::optional<QString> PaperReference::matchedTitle() const {
  return nonEmptyText(StoredReferenceWire(_raw).matchedTitle());
}
std::optional<double> PaperReference::matchConfidence() const {
  return StoredReferenceWire(_raw).matchConfidence();
}
std::optional<QString> PaperReference::matchType() const {
  return nonEmptyText(StoredReferenceWire(_raw).matchType());
}

// All three conditions must hold. An absent match type differs from "manual", and an absent
// confidence counts as 0.0, so a library match carrying neither is a suggestion. The limit is
// strict: 0.94 gives true, 0.95 gives false, and a "manual" match gives false even at 0.10.
bool PaperReference::suggested() const {
  return inLibrary() && matchType() != u"manual" && matchConfidence().value_or(0.0) < 0.95;
}

// The first identifier present wins and the later ones are not read. A reference with both a DOI
// and an arXiv id therefore links through the DOI, and its own url is used only when both are
// missing. The identifiers are appended to the prefixes unchanged, with no escaping here.
std::optional<QString> PaperReference::link() const {
  // The local variable hides the method of the same name, so the call needs this-> to reach the
  // method.
  if (const auto doi = this->doi()) return doiResolverPrefix() + *doi;
  if (const auto arxiv = arxivId()) return arxivAbstractPrefix() + *arxiv;
  return url();
}

// Keeps the same preference as link(), so both act on the same identifier. There is no url step: a
// reference with only a url has a link but no import target, and callers must handle the empty
// result. The source text has to match the identifier it travels with.
std::optional<ImportTarget> PaperReference::importTarget() const {
  if (const auto doi = this->doi()) return ImportTarget{*doi, QStringLiteral("doi")};
  if (const auto arxiv = arxivId()) return ImportTarget{*arxiv, QStringLiteral("arxiv")};
  return std::nullopt;
}

// --- AuthorProfile ---------------------------------------------------------------

AuthorWork::AuthorWork(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString AuthorWork::title() const { return textOr(AuthorWorkWire(_raw).title()); }
std::optional<qint64> AuthorWork::year() const { return AuthorWorkWire(_raw).year(); }
std::optional<QString> AuthorWork::venue() const { return nonEmptyText(AuthorWorkWire(_raw).venue()); }
// Stays optional, unlike CitingWork::citedBy(), so an unknown count can be told from a work with 0
// citations.
std::optional<qint64> AuthorWork::citedBy() const { return AuthorWorkWire(_raw).citedBy(); }
std::optional<qint64> AuthorWork::inProjectPaperId() const { return AuthorWorkWire(_raw).inProjectPaperId(); }
std::optional<QString> AuthorWork::openalexId() const {
  return nonEmptyText(AuthorWorkWire(_raw).openalexId());
}

AuthorProfile::AuthorProfile(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString AuthorProfile::name() const { return textOr(AuthorProfileWire(_raw).name()); }
std::optional<QString> AuthorProfile::affiliation() const {
  return nonEmptyText(AuthorProfileWire(_raw).affiliation());
}
std::optional<QString> AuthorProfile::role() const { return nonEmptyText(AuthorProfileWire(_raw).role()); }
// Position and author count both fall back to 1, so a profile without them reads as author 1 of 1
// and the position never exceeds the count through defaults alone.
qint64 AuthorProfile::position() const { return AuthorProfileWire(_raw).position().value_or(1); }
qint64 AuthorProfile::authorCount() const { return AuthorProfileWire(_raw).authorCount().value_or(1); }
std::optional<QString> AuthorProfile::orcid() const { return nonEmptyText(AuthorProfileWire(_raw).orcid()); }
// Read independently of unavailable(), so both can be false at once. Check the two flags
// separately instead of deriving one from the other.
bool AuthorProfile::found() const { return onlyTrue(AuthorProfileWire(_raw).found()); }
bool AuthorProfile::unavailable() const { return onlyTrue(AuthorProfileWire(_raw).unavailable()); }
std::optional<QString> AuthorProfile::fetchedAt() const {
  return nonEmptyText(AuthorProfileWire(_raw).fetchedAt());
}
std::optional<qint64> AuthorProfile::hIndex() const { return AuthorProfileWire(_raw).hIndex(); }
std::optional<qint64> AuthorProfile::citedByCount() const { return AuthorProfileWire(_raw).citedByCount(); }
std::optional<qint64> AuthorProfile::worksCount() const { return AuthorProfileWire(_raw).worksCount(); }
qint64 AuthorProfile::inProject() const { return AuthorProfileWire(_raw).inProject().value_or(0); }
QList<QString> AuthorProfile::interests() const { return listOr(AuthorProfileWire(_raw).interests()); }

// Builds a new list on every call, in the order of the service's entries. Keep the result in a
// variable when looping over it by index.
QList<AuthorWork> AuthorProfile::works() const {
  QList<AuthorWork> out;
  for (const auto& work : listOr(AuthorProfileWire(_raw).works())) out.append(AuthorWork(work.shared()));
  return out;
}

// --- CitationStats ---------------------------------------------------------------

CitingWork::CitingWork(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString CitingWork::title() const { return textOr(CitingWorkWire(_raw).title()); }
std::optional<QString> CitingWork::authorsShort() const {
  return nonEmptyText(CitingWorkWire(_raw).authorsShort());
}
std::optional<qint64> CitingWork::year() const { return CitingWorkWire(_raw).year(); }
std::optional<QString> CitingWork::venue() const { return nonEmptyText(CitingWorkWire(_raw).venue()); }
// An absent count becomes 0 here, so it looks the same as a work that nobody has cited yet.
qint64 CitingWork::citedBy() const { return CitingWorkWire(_raw).citedBy().value_or(0); }
QString CitingWork::openalexId() const { return textOr(CitingWorkWire(_raw).openalexId()); }
std::optional<qint64> CitingWork::inLibraryPaperId() const { return CitingWorkWire(_raw).inLibraryPaperId(); }

CitationStats::CitationStats(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
bool CitationStats::lookedUp() const { return onlyTrue(CitationStatsWire(_raw).lookedUp()); }
// The three counts stay optional and do not depend on lookedUp() or hasBreakdown(). An empty value
// means the count is not known, which is different from 0.
std::optional<qint64> CitationStats::total() const { return CitationStatsWire(_raw).total(); }
std::optional<qint64> CitationStats::selfCitations() const { return CitationStatsWire(_raw).selfCitations(); }
std::optional<qint64> CitationStats::influential() const { return CitationStatsWire(_raw).influential(); }
bool CitationStats::hasBreakdown() const { return onlyTrue(CitationStatsWire(_raw).hasBreakdown()); }
std::optional<QString> CitationStats::fetchedAt() const {
  return nonEmptyText(CitationStatsWire(_raw).fetchedAt());
}
std::optional<QString> CitationStats::source() const {
  return nonEmptyText(CitationStatsWire(_raw).source());
}

// Entries keep the service's order; nothing is sorted, merged or filled in for missing years.
QList<YearCount> CitationStats::perYear() const {
  QList<YearCount> out;
  for (const auto& entry : listOr(CitationStatsWire(_raw).perYear())) {
    // The braces fill YearCount by position, count first and year second. Both are qint64, so a
    // swap would still compile: 12 citations in 2020 must be {12, 2020}. An entry without a year
    // is kept with year 0 rather than dropped.
    out.append({entry.count().value_or(0), entry.year().value_or(0)});
  }
  return out;
}

// Takes the entries as the service lists them, without ranking them by citedBy() or limiting their
// number.
QList<CitingWork> CitationStats::top() const {
  QList<CitingWork> out;
  for (const auto& work : listOr(CitationStatsWire(_raw).top())) out.append(CitingWork(work.shared()));
  return out;
}

}  // namespace quorvel
