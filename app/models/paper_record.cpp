/*
 * Answers each question about a record by wrapping the held JSON in a wire view, reading one key,
 * and replacing absent or empty results with the accessor's default. Nothing is cached, so lists
 * such as the authors are built anew on each call. The one piece of state outside the JSON is the
 * typed publication date, which the label prefers over the stored one. The section table reaches
 * the same readers through value().
 */
#include "models/paper_record.h"

#include "models/record_sections.h"
#include "models/value_reading.h"
#include "models/wire/paper_record_wire.h"

namespace quorvel {

// --- parts ----------------------------------------------------------------------

RecordAuthor::RecordAuthor(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString RecordAuthor::name() const { return textOr(RecordAuthorWire(_raw).name()); }
std::optional<QString> RecordAuthor::affiliation() const {
  return nonEmptyText(RecordAuthorWire(_raw).affiliation());
}
std::optional<QString> RecordAuthor::role() const { return nonEmptyText(RecordAuthorWire(_raw).role()); }
qint64 RecordAuthor::position() const { return RecordAuthorWire(_raw).position().value_or(0); }

RecordFunding::RecordFunding(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString RecordFunding::id() const { return textOr(RecordFundingWire(_raw).id()); }
QString RecordFunding::funder() const { return textOr(RecordFundingWire(_raw).funder()); }
std::optional<QString> RecordFunding::grant() const { return nonEmptyText(RecordFundingWire(_raw).grant()); }

FieldProvenance::FieldProvenance(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
std::optional<QString> FieldProvenance::source() const {
  return nonEmptyText(FieldProvenanceWire(_raw).source());
}
std::optional<QString> FieldProvenance::at() const { return nonEmptyText(FieldProvenanceWire(_raw).at()); }
std::optional<QString> FieldProvenance::editedAt() const {
  return nonEmptyText(FieldProvenanceWire(_raw).editedAt());
}
std::optional<QString> FieldProvenance::editedByName() const {
  return nonEmptyText(FieldProvenanceWire(_raw).editedByName());
}

// --- PaperRecord ----------------------------------------------------------------

PaperRecord::PaperRecord() : PaperRecord(nullptr, std::nullopt) {}

// A null pointer ends up as an empty object here, which is how the default constructor gets its
// record. The accessors can therefore read the JSON without checking the pointer.
PaperRecord::PaperRecord(JsonPtr raw, std::optional<QString> publishedOverride)
    : _raw(objectOrEmpty(std::move(raw))), _publishedOverride(std::move(publishedOverride)) {}

PaperRecord PaperRecord::fromJson(JsonPtr json) { return PaperRecord(std::move(json), std::nullopt); }

PaperRecordWire PaperRecord::wire() const { return PaperRecordWire(_raw); }

std::optional<QString> PaperRecord::title() const { return nonEmptyText(wire().title()); }
std::optional<QString> PaperRecord::abstract() const { return nonEmptyText(wire().abstract()); }
std::optional<QString> PaperRecord::doi() const { return nonEmptyText(wire().doi()); }
std::optional<QString> PaperRecord::published() const { return nonEmptyText(wire().published()); }
// The stored text is passed on unchecked, so a precision outside the three known words can come
// back from here; formatPublished has to cope with it.
QString PaperRecord::datePrecision() const { return textOr(wire().datePrecision(), QStringLiteral("year")); }

QString PaperRecord::publishedLabel() const {
  // Tests whether an override is present, not whether it has text. A date the user has just
  // cleared is an empty override and must show as blank instead of falling back to the stored
  // date.
  if (_publishedOverride) return *_publishedOverride;
  return formatPublished(published(), datePrecision());
}

// Blank entries are left out but the others are not trimmed, so "  transformers " keeps its
// spaces.
QList<QString> PaperRecord::keywords() const { return nonBlankEntries(wire().keywords()); }
std::optional<QString> PaperRecord::keywordsSource() const { return nonEmptyText(wire().keywordsSource()); }

QList<RecordAuthor> PaperRecord::authors() const {
  QList<RecordAuthor> out;
  // Each part takes a shared pointer to its own entry, so a RecordAuthor stays usable after the
  // list and the record are gone.
  for (const auto& author : listOr(wire().authors())) out.append(RecordAuthor(author.shared()));
  return out;
}

QList<RecordFunding> PaperRecord::funding() const {
  QList<RecordFunding> out;
  for (const auto& entry : listOr(wire().funding())) out.append(RecordFunding(entry.shared()));
  return out;
}

// Gives nothing both when the record has no provenance and when this key has no usable entry;
// callers cannot tell the two apart.
std::optional<FieldProvenance> PaperRecord::provenance(const QString& key) const {
  const auto provenance = wire().provenance();
  if (!provenance) return std::nullopt;
  const auto* entry = provenance->find(key);
  if (entry == nullptr) return std::nullopt;
  return FieldProvenance(entry->shared());
}

// The fallback of 1 gives an edit a version to be based on even when the record carries none.
qint64 PaperRecord::syncVersion() const { return wire().syncVersion().value_or(1); }
bool PaperRecord::citeKeyFixed() const { return onlyTrue(wire().citeKeyFixed()); }

std::optional<QString> PaperRecord::doiUrl() const {
  const auto links = wire().links();
  return links ? nonEmptyText(links->doiUrl()) : std::nullopt;
}

std::optional<QString> PaperRecord::linkedSourceUrl() const {
  const auto links = wire().links();
  return links ? nonEmptyText(links->sourceUrl()) : std::nullopt;
}

std::optional<RecordPdf> PaperRecord::pdf() const {
  const auto links = wire().links();
  if (!links) return std::nullopt;
  const auto pdf = links->pdf();
  if (!pdf) return std::nullopt;
  // Unlike the link texts, the filename is not filtered for emptiness: an empty filename stays
  // present, and a PDF without name or size still counts as a PDF.
  return RecordPdf{pdf->filename(), pdf->size()};
}

namespace {
// The count to read is a template argument, a pointer to a member of the stats view, so the six
// accessors share one check for missing stats. An absent count stays absent and does not turn into
// 0.
template <std::optional<qint64> (RecordStatsWire::*Count)() const>
std::optional<qint64> statOf(const PaperRecordWire& record) {
  const auto stats = record.stats();
  if (!stats) return std::nullopt;
  return ((*stats).*Count)();
}
}  // namespace

std::optional<qint64> PaperRecord::pages() const { return statOf<&RecordStatsWire::pages>(wire()); }
std::optional<qint64> PaperRecord::words() const { return statOf<&RecordStatsWire::words>(wire()); }
std::optional<qint64> PaperRecord::references() const { return statOf<&RecordStatsWire::references>(wire()); }
std::optional<qint64> PaperRecord::figures() const { return statOf<&RecordStatsWire::figures>(wire()); }
std::optional<qint64> PaperRecord::tables() const { return statOf<&RecordStatsWire::tables>(wire()); }
std::optional<qint64> PaperRecord::equations() const { return statOf<&RecordStatsWire::equations>(wire()); }

QString PaperRecord::value(const RecordFieldDef& field) const {
  // The date goes first because its shown text depends on the override and the precision, which a
  // reader given only the wire view could not combine.
  if (field.key == u"published") return publishedLabel();
  if (field.read == nullptr) return {};
  return textOr(field.read(wire()));
}

}  // namespace quorvel
