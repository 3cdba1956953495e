/*
 * Turns the service's paper objects into values the program can read without handling missing
 * fields itself. Each class keeps the shared JSON object and reads it through a wire view, and the
 * accessors here put the defaults on top. Paper also copies its identity, title, year, authors,
 * file flag, folders and version into members while it is built, so those reads do not go back to
 * the JSON. The byline and the short author text work from the copied authors, while the
 * processing and failure tests read the two status fields anew on each call.
 */
#include "models/paper.h"

#include "models/value_reading.h"
#include "models/wire/paper_detail_wire.h"
#include "models/wire/papers_wire.h"

namespace quorvel {
namespace {

// Shared by byline and shortAuthors, so a paper without usable authors reads the same in both.
const QString kUnknownAuthor = QStringLiteral("Unknown author");

// The display name of one author object, or the empty text when it has none.
QString authorName(const AuthorWire& author) {
  // A full name that is blank after trimming counts as missing, and the name is then built from
  // its parts: full name "  ", first name "Ana" and no last name give "Ana".
  if (const auto full = author.fullName()) {
    const QString trimmed = full->trimmed();
    if (!trimmed.isEmpty()) return trimmed;
  }
  QList<QString> parts;
  for (const auto& part : {author.firstName(), author.lastName()}) {
    // Blank parts are left out so that the join adds no stray space. Trimming serves only the
    // test; a kept part goes in with its own outer spaces.
    if (part && !part->trimmed().isEmpty()) parts.append(*part);
  }
  return parts.join(u' ');
}

// Widens a whole number to a real one and keeps absent apart from 0. Any fraction is already gone
// here, since the parameter is an integer.
std::optional<double> truncatedReal(const std::optional<qint64>& number) {
  if (!number) return std::nullopt;
  return static_cast<double>(*number);
}

}  // namespace

// --- companions -----------------------------------------------------------------

PaperTag::PaperTag(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
// An absent id reads as 0, so 0 cannot be told from a tag that came without one.
qint64 PaperTag::id() const { return TagWire(_raw).id().value_or(0); }
QString PaperTag::name() const { return textOr(TagWire(_raw).name()); }
std::optional<QString> PaperTag::color() const { return nonEmptyText(TagWire(_raw).color()); }

PaperVersion::PaperVersion(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
bool PaperVersion::hasFile() const { return onlyTrue(PaperVersionWire(_raw).hasFile()); }
bool PaperVersion::isPrimary() const { return onlyTrue(PaperVersionWire(_raw).isPrimary()); }
std::optional<QString> PaperVersion::label() const { return nonEmptyText(PaperVersionWire(_raw).label()); }

TagSuggestion::TagSuggestion(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
qint64 TagSuggestion::id() const { return TagSuggestionWire(_raw).id().value_or(0); }
QString TagSuggestion::name() const { return textOr(TagSuggestionWire(_raw).name()); }
std::optional<QString> TagSuggestion::kind() const { return nonEmptyText(TagSuggestionWire(_raw).kind()); }
std::optional<QString> TagSuggestion::color() const { return nonEmptyText(TagSuggestionWire(_raw).color()); }

// The private constructor stores its pointer as given, so this is the step that puts an object
// behind the accessors even when the input is null.
SummaryData SummaryData::fromJson(JsonPtr json) { return SummaryData(objectOrEmpty(std::move(json))); }
// Handed on as the wire view reads it, without the empty-text filter that a version's label goes
// through.
std::optional<QString> SummaryData::overview() const { return SummaryWire(_raw).overview(); }
QList<QString> SummaryData::findings() const { return listOr(SummaryWire(_raw).keyFindings()); }
QList<QString> SummaryData::contributions() const { return listOr(SummaryWire(_raw).contributions()); }
std::optional<QString> SummaryData::methodology() const { return SummaryWire(_raw).methodology(); }
QList<QString> SummaryData::limitations() const { return listOr(SummaryWire(_raw).limitations()); }
bool SummaryData::isStale() const { return onlyTrue(SummaryWire(_raw).isStale()); }
QString SummaryData::presetName() const {
  // Trimming comes before the emptiness test, so a name of spaces alone also falls back to the
  // default.
  const QString name = textOr(SummaryWire(_raw).summaryPresetName()).trimmed();
  return name.isEmpty() ? QStringLiteral("Default") : name;
}
std::optional<QDateTime> SummaryData::summarizedAt() const {
  return timeOf(SummaryWire(_raw).summarizedAt());
}

// --- Paper ----------------------------------------------------------------------

Paper::Paper() : Paper(nullptr) {}

// The initializer list sets _raw before the body runs, so the wire view below already has its
// object. The members filled here are a snapshot: a change made to the shared JSON afterwards
// would not reach them.
Paper::Paper(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const PaperWire paper(_raw);
  _id = paper.id().value_or(0);
  _projectId = textOr(paper.projectId());
  _title = textOr(paper.title(), QStringLiteral("Untitled paper"));
  _year = paper.year();
  if (const auto authors = paper.authors()) {
    _authors.reserve(authors->size());
    for (const auto& author : *authors) {
      QString name = authorName(author);
      // Authors without any name are dropped, so this list can be shorter than the service's, and
      // byline and shortAuthors never meet an empty entry.
      if (!name.isEmpty()) _authors.append(std::move(name));
    }
  }
  _hasFile = onlyTrue(paper.hasFile());
  _folderIds = listOr(paper.folderIds());
  // The fallback 1 matches the member's initial value in the class.
  _version = paper.version().value_or(1);
}

Paper Paper::fromJson(JsonPtr json) { return Paper(std::move(json)); }

// The header only forward-declares PaperWire, so the accessors that go through this view are
// defined in this file.
PaperWire Paper::wire() const { return PaperWire(_raw); }

std::optional<QString> Paper::readState() const { return wire().readState(); }
std::optional<QString> Paper::language() const { return nonEmptyText(wire().language()); }
QList<QString> Paper::methodologies() const { return nonBlankEntries(wire().methodologies()); }
bool Paper::methodologiesManual() const { return onlyTrue(wire().methodologiesManual()); }
std::optional<QString> Paper::sourceUrl() const { return nonEmptyText(wire().sourceUrl()); }

std::optional<QString> Paper::venue() const {
  const auto venue = wire().venue();
  // A missing venue object and a venue without a name both come out as absent.
  if (!venue) return std::nullopt;
  return venue->name();
}

QList<QString> Paper::tags() const {
  QList<QString> out;
  for (const auto& tag : listOr(wire().tags())) {
    // A tag without a name is skipped here as well as in paperTags, so neither list shows a
    // nameless tag.
    QString name = textOr(tag.name());
    if (!name.isEmpty()) out.append(std::move(name));
  }
  return out;
}

QList<PaperTag> Paper::paperTags() const {
  QList<PaperTag> out;
  for (const auto& tag : listOr(wire().tags())) {
    if (nonEmptyText(tag.name())) out.append(PaperTag(tag.shared()));
  }
  return out;
}

QList<TagSuggestion> Paper::tagSuggestions() const {
  return valuesOver<TagSuggestion>(wire().tagSuggestions());
}
std::optional<QString> Paper::doi() const { return wire().doi(); }
std::optional<QString> Paper::abstract() const { return nonEmptyText(wire().abstract()); }
std::optional<QDateTime> Paper::addedAt() const { return timeOf(wire().createdAt()); }
std::optional<QDateTime> Paper::deletedAt() const { return timeOf(wire().deletedAt()); }
std::optional<QDateTime> Paper::archivedAt() const { return timeOf(wire().archivedAt()); }
bool Paper::hasNotes() const { return onlyTrue(wire().hasNotes()); }
bool Paper::isStarred() const { return onlyTrue(wire().isStarred()); }
bool Paper::hasAnnotations() const { return onlyTrue(wire().hasAnnotations()); }
std::optional<double> Paper::significance() const { return truncatedReal(wire().significance()); }
std::optional<double> Paper::relevance() const { return truncatedReal(wire().relevance()); }
QString Paper::summarizationStatus() const {
  // The fallback "none" equals neither "processing" nor "failed", so a paper without a status
  // counts as neither in the tests at the end.
  return textOr(wire().summarizationStatus(), QStringLiteral("none"));
}
std::optional<double> Paper::summarizationProgress() const {
  return truncatedReal(wire().summarizationProgress());
}
std::optional<QString> Paper::summarizationStage() const { return wire().summarizationStage(); }
std::optional<QString> Paper::summarizationError() const { return wire().summarizationError(); }
QString Paper::parsingStatus() const { return textOr(wire().parsingStatus(), QStringLiteral("none")); }
std::optional<QString> Paper::uploadStatus() const { return wire().uploadStatus(); }
std::optional<QString> Paper::pdfUnavailableReason() const { return wire().pdfUnavailableReason(); }
std::optional<QString> Paper::imageExtractionStatus() const { return wire().imageExtractionStatus(); }
std::optional<qint64> Paper::pageCount() const { return wire().pageCount(); }
// This count and the two below turn absent into 0, while pageCount leaves an unknown number
// absent.
qint64 Paper::noteCount() const { return wire().noteCount().value_or(0); }
qint64 Paper::highlightCount() const { return wire().highlightCount().value_or(0); }
qint64 Paper::commentCount() const { return wire().commentCount().value_or(0); }
QList<PaperVersion> Paper::versions() const { return valuesOver<PaperVersion>(wire().versions()); }

qint64 Paper::versionCount() const {
  const PaperWire paper = wire();
  // The service's own count wins even if the list has another length: a count of 3 with no list
  // gives 3. The list is measured only when the count is absent, and with neither the answer is 0.
  if (const auto count = paper.versionCount()) return *count;
  const auto versions = paper.versions();
  return versions ? versions->size() : 0;
}

std::optional<QString> Paper::versionLabel() const { return nonEmptyText(wire().versionLabel()); }

QString Paper::byline() const {
  if (_authors.isEmpty()) return kUnknownAuthor;
  // mid stops at the end of a shorter list. Five authors A to E give "A, B, C", with nothing added
  // for the other two.
  return _authors.mid(0, 3).join(QStringLiteral(", "));
}

QString Paper::shortAuthors() const {
  // This test must come first, because first() needs an element.
  if (_authors.isEmpty()) return kUnknownAuthor;
  // Split at each single space, so a trailing space leaves an empty last piece.
  const QString last = _authors.first().split(u' ').last();
  // "Ana Li" alone gives "Li"; with a second author it gives "Li et al."
  return _authors.size() >= 2 ? last + QStringLiteral(" et al.") : last;
}

// Either job is enough, and the two states do not exclude each other: with the summary processing
// and the parsing failed, both this and hasFailed are true.
bool Paper::isProcessing() const {
  return summarizationStatus() == u"processing" || parsingStatus() == u"processing";
}

bool Paper::hasFailed() const { return summarizationStatus() == u"failed" || parsingStatus() == u"failed"; }

}  // namespace quorvel
