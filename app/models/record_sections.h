#pragma once

// The fixed table of a paper record's field sections, the completeness counts
// built on it, and the presentation of dates, provenance and author initials.

#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

class PaperRecord;
class PaperRecordWire;
class FieldProvenance;

struct RecordFieldDef {
  QString key;  // the record's JSON key, also the key of the patch that edits it
  QString label;
  QString hint;       // shown in the empty input
  bool mono = false;  // an identifier-like value, shown in the monospace face
  bool wide = false;  // a long value that takes the card's whole width
  // The stored value when it is text (the empty text included), else absent.
  std::optional<QString> (*read)(const PaperRecordWire& record) = nullptr;
};

struct RecordSection {
  QString title;     // the card title
  QString navLabel;  // the label in the tab's list of sections
  QList<RecordFieldDef> fields;
};

// Four sections of 12, 8, 6 and 7 fields, built on first use and never changed.
const QList<RecordSection>& recordSections();

struct SectionFill {
  int filled = 0;
  int total = 0;
  friend bool operator==(const SectionFill&, const SectionFill&) = default;
};

struct RecordCompleteness {
  int filled = 0;
  int percent = 0;
  int total = 0;
  friend bool operator==(const RecordCompleteness&, const RecordCompleteness&) = default;
};

// Counts the fields whose shown value is not empty (only spaces count as filled).
SectionFill sectionFill(const PaperRecord& record, const QList<RecordFieldDef>& fields);
// The same over all four sections; percent rounded half away from zero.
RecordCompleteness recordCompleteness(const PaperRecord& record);

// "12 June 2017", "June 2017" or "2017" by precision ("day", "month", other);
// empty unless the text starts with YYYY-MM-DD; the year alone for a month
// outside 1 to 12.
QString formatPublished(const std::optional<QString>& published, const QString& precision);
// "12 Jun 2017"; empty unless the text starts with a YYYY-MM-DD of month 1 to 12.
QString formatShortDate(const std::optional<QString>& text);
// One line on where a value came from ("From Crossref, 9 Mar 2024"), or absent.
std::optional<QString> provenanceText(const std::optional<FieldProvenance>& provenance);
// Up to two initials, upper-cased, from the first code points of the name's words.
QString recordInitials(const QString& name);

}  // namespace quorvel
