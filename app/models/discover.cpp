/*
 * Turns Discover answers into values that read their JSON on demand. A fromJson passes its
 * argument through objectOrEmpty and stores it; an accessor then wraps the stored object in a wire
 * reader, takes one member and either fills in a default or leaves it optional. Nested values are
 * built the same way from the child object that shared() returns, and lists go through valuesFrom.
 * Nothing is checked at construction, so the two required members, a view's seed and an add
 * result's triage, fail when they are read.
 */
#include "models/discover.h"

#include "models/json_helpers.h"
#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/discover_wire.h"

namespace quorvel {
namespace {

// Keeps an absent folder absent. Calling DiscoverFolderRef::fromJson on an empty object instead
// would yield id 0 with the placeholder name, which looks like a real folder.
std::optional<DiscoverFolderRef> folderOf(const std::optional<FolderRefWire>& folder) {
  if (!folder) return std::nullopt;
  return DiscoverFolderRef::fromJson(folder->shared());
}

}  // namespace

// Reads both members at once into plain fields, so the result no longer depends on the JSON. The
// pointer goes straight to the wire reader here, without objectOrEmpty.
DiscoverFolderRef DiscoverFolderRef::fromJson(const JsonPtr& json) {
  const FolderRefWire folder(json);
  // A missing id becomes 0, the same as the field's default; an object with just the name "Lab"
  // gives {0, "Lab"}.
  return {folder.id().value_or(0), textOr(folder.name(), QStringLiteral("Untitled folder"))};
}

// --- seeds, sources and picks -------------------------------------------------------

SeedOption SeedOption::fromJson(JsonPtr json) { return SeedOption(objectOrEmpty(std::move(json))); }
QString SeedOption::kind() const { return textOr(SeedOptionWire(_raw).kind(), QStringLiteral("brief")); }
QString SeedOption::label() const { return textOr(SeedOptionWire(_raw).label()); }
QString SeedOption::sub() const { return textOr(SeedOptionWire(_raw).sub()); }
// Uses unlessFalse where the other plain flags here use onlyTrue. The two are not interchangeable
// when the flag is missing.
bool SeedOption::available() const { return unlessFalse(SeedOptionWire(_raw).available()); }
// The three ids get no default, so a caller can see which target the option names, if it names
// one.
std::optional<qint64> SeedOption::paperId() const { return SeedOptionWire(_raw).paperId(); }
std::optional<qint64> SeedOption::folderId() const { return SeedOptionWire(_raw).folderId(); }
std::optional<QString> SeedOption::writingId() const { return SeedOptionWire(_raw).writingId(); }

SourceOption SourceOption::fromJson(JsonPtr json) { return SourceOption(objectOrEmpty(std::move(json))); }
QString SourceOption::id() const { return textOr(SourceOptionWire(_raw).id()); }
QString SourceOption::name() const { return textOr(SourceOptionWire(_raw).name()); }
QString SourceOption::size() const { return textOr(SourceOptionWire(_raw).size()); }
bool SourceOption::watched() const { return onlyTrue(SourceOptionWire(_raw).watched()); }

DiscoverPickOption DiscoverPickOption::fromJson(JsonPtr json) {
  return DiscoverPickOption(objectOrEmpty(std::move(json)));
}
// The id is text in a pick option, while SeedOption gives paper and folder ids as qint64, so
// comparing the two needs a conversion.
QString DiscoverPickOption::id() const { return textOr(PickOptionWire(_raw).id()); }
QString DiscoverPickOption::name() const { return textOr(PickOptionWire(_raw).name()); }
QString DiscoverPickOption::detail() const { return textOr(PickOptionWire(_raw).detail()); }

// --- scan ---------------------------------------------------------------------------

DiscoverScan DiscoverScan::fromJson(JsonPtr json) { return DiscoverScan(objectOrEmpty(std::move(json))); }
// The default matters to isActive(): a scan object without a status counts as queued and therefore
// as active.
QString DiscoverScan::status() const { return textOr(ScanWire(_raw).status(), QStringLiteral("queued")); }
// Lists the active states, so any other text, known or new, counts as finished. A new state for
// work in progress must be added here.
bool DiscoverScan::isActive() const {
  const QString state = status();
  return state == QLatin1String("queued") || state == QLatin1String("running");
}
// Passed on as read, with no clamping to a range here.
qint64 DiscoverScan::progress() const { return ScanWire(_raw).progress().value_or(0); }
qint64 DiscoverScan::scanned() const { return ScanWire(_raw).scanned().value_or(0); }
std::optional<QString> DiscoverScan::stage() const { return ScanWire(_raw).stage(); }
QList<QString> DiscoverScan::sources() const { return listOr(ScanWire(_raw).sources()); }
// Read without looking at status(), so an error text alone does not make the scan inactive.
std::optional<QString> DiscoverScan::error() const { return ScanWire(_raw).error(); }
std::optional<QDateTime> DiscoverScan::finishedAt() const { return timeOf(ScanWire(_raw).finishedAt()); }

// --- candidates ---------------------------------------------------------------------

DiscoverFactor DiscoverFactor::fromJson(JsonPtr json) {
  return DiscoverFactor(objectOrEmpty(std::move(json)));
}
QString DiscoverFactor::key() const { return textOr(FactorWire(_raw).key()); }
QString DiscoverFactor::label() const { return textOr(FactorWire(_raw).label()); }
QString DiscoverFactor::detail() const { return textOr(FactorWire(_raw).detail()); }
// Weight and points are separate members; neither is computed from the other.
double DiscoverFactor::weight() const { return FactorWire(_raw).weight().value_or(0.0); }
qint64 DiscoverFactor::points() const { return FactorWire(_raw).points().value_or(0); }

DiscoverLinkRow DiscoverLinkRow::fromJson(JsonPtr json) {
  return DiscoverLinkRow(objectOrEmpty(std::move(json)));
}
QString DiscoverLinkRow::kind() const { return textOr(LinkRowWire(_raw).kind(), QStringLiteral("cites")); }
QString DiscoverLinkRow::title() const { return textOr(LinkRowWire(_raw).title()); }
std::optional<qint64> DiscoverLinkRow::paperId() const { return LinkRowWire(_raw).paperId(); }
// A row without a count stands for one link, hence 1 and not 0; a count of 0 that was sent stays
// 0.
qint64 DiscoverLinkRow::count() const { return LinkRowWire(_raw).count().value_or(1); }

DiscoverTriage DiscoverTriage::fromJson(JsonPtr json) {
  return DiscoverTriage(objectOrEmpty(std::move(json)));
}
// With the default "none", all three predicates below are false.
QString DiscoverTriage::state() const { return textOr(TriageWire(_raw).state(), QStringLiteral("none")); }
bool DiscoverTriage::isShortlisted() const { return state() == QLatin1String("shortlisted"); }
bool DiscoverTriage::isDismissed() const { return state() == QLatin1String("dismissed"); }
// A work kept as a reference only counts as added too, so callers that need the difference must
// compare state() themselves.
bool DiscoverTriage::isAdded() const {
  const QString current = state();
  return current == QLatin1String("added") || current == QLatin1String("reference_only");
}
// Returned whatever the state is; Candidate::paperId() relies on it without asking isAdded().
std::optional<qint64> DiscoverTriage::paperId() const { return TriageWire(_raw).paperId(); }
std::optional<DiscoverFolderRef> DiscoverTriage::folder() const {
  return folderOf(TriageWire(_raw).folder());
}

Candidate Candidate::fromJson(JsonPtr json) { return Candidate(objectOrEmpty(std::move(json))); }
QString Candidate::workId() const { return textOr(CandidateWire(_raw).workId()); }
QString Candidate::title() const { return textOr(CandidateWire(_raw).title(), QStringLiteral("Untitled")); }
QList<QString> Candidate::authors() const { return listOr(CandidateWire(_raw).authors()); }
QString Candidate::authorLine() const { return textOr(CandidateWire(_raw).authorLine()); }
// An unknown year stays absent, whereas citedBy() and score() give 0 both for a missing number and
// for a real zero.
std::optional<qint64> Candidate::year() const { return CandidateWire(_raw).year(); }
std::optional<QString> Candidate::venue() const { return CandidateWire(_raw).venue(); }
qint64 Candidate::citedBy() const { return CandidateWire(_raw).citedBy().value_or(0); }
qint64 Candidate::score() const { return CandidateWire(_raw).score().value_or(0); }
QString Candidate::band() const { return textOr(CandidateWire(_raw).band()); }
// The fallback applies when no color is sent; the form of a color that was sent is not checked
// here.
QString Candidate::bandColor() const {
  return textOr(CandidateWire(_raw).bandColor(), QStringLiteral("#2D3748"));
}
std::optional<QString> Candidate::why() const { return CandidateWire(_raw).why(); }
// Builds a new list on each call, so keep the result in a local when using it more than once.
QList<DiscoverFactor> Candidate::factors() const {
  return valuesFrom<DiscoverFactor>(CandidateWire(_raw).factors());
}
QList<DiscoverLinkRow> Candidate::links() const {
  return valuesFrom<DiscoverLinkRow>(CandidateWire(_raw).links());
}
QList<QString> Candidate::terms() const { return listOr(CandidateWire(_raw).terms()); }
std::optional<QString> Candidate::passage() const { return CandidateWire(_raw).passage(); }
std::optional<QString> Candidate::passageWhere() const { return CandidateWire(_raw).passageWhere(); }
std::optional<QString> Candidate::abstract() const { return CandidateWire(_raw).abstract(); }
std::optional<QString> Candidate::warning() const { return CandidateWire(_raw).warning(); }
// Has three outcomes: open, not open and unknown. Collapsing it to a bool would turn unknown into
// an answer.
std::optional<bool> Candidate::openAccess() const { return CandidateWire(_raw).openAccess(); }
QString Candidate::sourceName() const { return textOr(CandidateWire(_raw).sourceName()); }
std::optional<QString> Candidate::sourceUrl() const { return CandidateWire(_raw).sourceUrl(); }
std::optional<QString> Candidate::doi() const { return CandidateWire(_raw).doi(); }
std::optional<QString> Candidate::arxivId() const { return CandidateWire(_raw).arxivId(); }
std::optional<QString> Candidate::openalexId() const { return CandidateWire(_raw).openalexId(); }
std::optional<DiscoverFolderRef> Candidate::suggestedFolder() const {
  return folderOf(CandidateWire(_raw).suggestedFolder());
}
// An absent triage gives nullopt, while an empty triage object gives a value whose state is
// "none". Code that wants to know whether the work is undecided must handle both.
std::optional<DiscoverTriage> Candidate::triage() const {
  const auto triage = CandidateWire(_raw).triage();
  if (!triage) return std::nullopt;
  return DiscoverTriage::fromJson(triage->shared());
}
// Empty both when the work has no in-library object and when that object lacks a paper id, so an
// empty result does not prove the work is missing from the library.
std::optional<qint64> Candidate::inLibraryPaperId() const {
  const auto inLibrary = CandidateWire(_raw).inLibrary();
  return inLibrary ? inLibrary->paperId() : std::nullopt;
}
// The folder may be absent even though inLibraryPaperId() has a value; test each on its own.
std::optional<DiscoverFolderRef> Candidate::inLibraryFolder() const {
  const auto inLibrary = CandidateWire(_raw).inLibrary();
  return inLibrary ? folderOf(inLibrary->folder()) : std::nullopt;
}
// The library's own id wins over the triage's: with 7 in the library and 9 in the triage the
// result is 7, and without the first it is 9. The test is for presence, not value, so an id of 0
// read as present is returned and the triage is not asked.
std::optional<qint64> Candidate::paperId() const {
  if (auto id = inLibraryPaperId()) return id;
  const auto decision = triage();
  return decision ? decision->paperId() : std::nullopt;
}

// --- claims and the view ------------------------------------------------------------

DraftClaim DraftClaim::fromJson(JsonPtr json) { return DraftClaim(objectOrEmpty(std::move(json))); }
QString DraftClaim::text() const { return textOr(ClaimWire(_raw).text()); }
QString DraftClaim::section() const { return textOr(ClaimWire(_raw).section()); }
QString DraftClaim::filePath() const { return textOr(ClaimWire(_raw).filePath()); }

// Succeeds even for an object without a seed. The error comes from the first seed() call, so that
// call belongs where a failed load is handled.
DiscoverView DiscoverView::fromJson(JsonPtr json) { return DiscoverView(objectOrEmpty(std::move(json))); }
QString DiscoverView::seedKey() const { return textOr(DiscoverViewWire(_raw).seedKey()); }
SeedOption DiscoverView::seed() const {
  const auto seed = DiscoverViewWire(_raw).seed();
  // An empty SeedOption would read as kind "brief" and pass for a real seed, so absence is
  // reported by throwing.
  if (!seed) throw JsonTypeError("The service sent a Discover view without its seed.");
  return SeedOption::fromJson(seed->shared());
}
QList<SeedOption> DiscoverView::seeds() const {
  return valuesFrom<SeedOption>(DiscoverViewWire(_raw).seeds());
}
QList<SourceOption> DiscoverView::sources() const {
  return valuesFrom<SourceOption>(DiscoverViewWire(_raw).sources());
}
// Folders, papers and writings share one option type and differ just in the list they come from,
// so an option does not tell its own kind.
QList<DiscoverPickOption> DiscoverView::folders() const {
  return valuesFrom<DiscoverPickOption>(DiscoverViewWire(_raw).folders());
}
QList<DiscoverPickOption> DiscoverView::papers() const {
  return valuesFrom<DiscoverPickOption>(DiscoverViewWire(_raw).papers());
}
QList<DiscoverPickOption> DiscoverView::writings() const {
  return valuesFrom<DiscoverPickOption>(DiscoverViewWire(_raw).writings());
}
QList<Candidate> DiscoverView::candidates() const {
  return valuesFrom<Candidate>(DiscoverViewWire(_raw).candidates());
}
QList<DraftClaim> DiscoverView::claims() const {
  return valuesFrom<DraftClaim>(DiscoverViewWire(_raw).claims());
}
// An empty scan must not stand in for a missing one: its status would default to "queued", and
// isActive() would report a scan that does not exist.
std::optional<DiscoverScan> DiscoverView::scan() const {
  const auto scan = DiscoverViewWire(_raw).scan();
  if (!scan) return std::nullopt;
  return DiscoverScan::fromJson(scan->shared());
}
QString DiscoverView::summary() const { return textOr(DiscoverViewWire(_raw).summary()); }
qint64 DiscoverView::libraryCount() const { return DiscoverViewWire(_raw).libraryCount().value_or(0); }
// A missing price falls back to 1 credit, and addCost() to 40, so it does not look free. A price
// of 0 that was sent is kept.
qint64 DiscoverView::scanCost() const { return DiscoverViewWire(_raw).scanCost().value_or(1); }
qint64 DiscoverView::addCost() const { return DiscoverViewWire(_raw).addCost().value_or(40); }
bool DiscoverView::digest() const { return onlyTrue(DiscoverViewWire(_raw).digest()); }
std::optional<QString> DiscoverView::digestError() const { return DiscoverViewWire(_raw).digestError(); }
// Read with onlyTrue, so automatic scanning needs an explicit yes.
bool DiscoverView::canAutoScan() const { return onlyTrue(DiscoverViewWire(_raw).canAutoScan()); }
std::optional<QString> DiscoverView::unavailable() const { return DiscoverViewWire(_raw).unavailable(); }

// --- add results --------------------------------------------------------------------

DiscoverAddResult DiscoverAddResult::fromJson(JsonPtr json) {
  return DiscoverAddResult(objectOrEmpty(std::move(json)));
}
// A missing id is 0 here, not an empty optional as in Candidate and DiscoverTriage, so check for 0
// before using it.
qint64 DiscoverAddResult::paperId() const { return AddResultWire(_raw).paperId().value_or(0); }
QString DiscoverAddResult::workId() const { return textOr(AddResultWire(_raw).workId()); }
bool DiscoverAddResult::processing() const { return onlyTrue(AddResultWire(_raw).processing()); }
std::optional<QString> DiscoverAddResult::duplicateReason() const {
  return AddResultWire(_raw).duplicateReason();
}
// Required in the same way as a view's seed. A default triage would have the state "none" and say
// that the work just added was not added.
DiscoverTriage DiscoverAddResult::triage() const {
  const auto triage = AddResultWire(_raw).triage();
  if (!triage) throw JsonTypeError("The service sent an add result without its triage.");
  return DiscoverTriage::fromJson(triage->shared());
}

DiscoverAddAllResult DiscoverAddAllResult::fromJson(JsonPtr json) {
  return DiscoverAddAllResult(objectOrEmpty(std::move(json)));
}
// An entry without its triage does not fail here but when that entry's triage() is called. A loop
// over the list can thus throw at its second entry after handling the first.
QList<DiscoverAddResult> DiscoverAddAllResult::added() const {
  return valuesFrom<DiscoverAddResult>(AddAllResultWire(_raw).added());
}
// Independent of added(); the lengths of the two lists are not compared with each other or with
// what was requested.
QList<QString> DiscoverAddAllResult::failed() const { return listOr(AddAllResultWire(_raw).failed()); }

}  // namespace quorvel
