/*
 * Holds the table of a paper record's fields and produces the completeness counts, dates,
 * provenance lines and initials shown for it. The table is built once and handed out by reference.
 * Each row carries a function pointer that reads its value from the wire record, so code walking
 * the fields needs no switch over keys. The completeness total is the sum of the section counts.
 * Both date formats start from one reader of leading dates, and provenance lines end with the
 * short format.
 */
#include "models/record_sections.h"

#include <QRegularExpression>

#include <cmath>

#include "models/paper_record.h"
#include "models/wire/paper_record_wire.h"

namespace quorvel {
namespace {

using Getter = std::optional<QString> (PaperRecordWire::*)() const;

// Turns a pointer to a member function into a plain function. The getter is a template argument,
// so each getter yields its own instantiation, whose address fits Row::read without any captured
// state.
template <Getter Field>
std::optional<QString> readField(const PaperRecordWire& record) {
  return (record.*Field)();
}

// The publication date is shown from publishedLabel, never read as stored.
std::optional<QString> readNothing(const PaperRecordWire&) { return std::nullopt; }

// The literal form of a RecordFieldDef, which keeps the table below compact. The braces in
// buildSections fill it by position; mono stands before wide, and swapping the two flags would
// still compile.
struct Row {
  const char16_t* key;
  const char16_t* label;
  const char16_t* hint;
  bool mono;
  bool wide;
  std::optional<QString> (*read)(const PaperRecordWire&);
};

QList<RecordFieldDef> fieldsOf(std::initializer_list<Row> rows) {
  QList<RecordFieldDef> out;
  for (const auto& row : rows) {
    // fromUtf16 gets no length and reads up to the terminating zero, which the u"" literals
    // supply.
    out.append({QString::fromUtf16(row.key), QString::fromUtf16(row.label), QString::fromUtf16(row.hint),
                row.mono, row.wide, row.read});
  }
  return out;
}

// The order written here is the order in which callers of recordSections meet the sections and
// fields. Adding a row raises the total of recordCompleteness, so the percentage of a record that
// lacks the new value drops. The "published" row is the only one that uses readNothing.
QList<RecordSection> buildSections() {
  return {
      {QStringLiteral("Publication record"), QStringLiteral("Publication record"),
       fieldsOf({
           {u"published", u"Publication date", u"12 June 2017", false, false, &readNothing},
           {u"venue", u"Journal or conference", u"Full venue name", false, true,
            &readField<&PaperRecordWire::venue>},
           {u"record_type", u"Record type", u"Journal article, conference paper, preprint…", false, false,
            &readField<&PaperRecordWire::recordType>},
           {u"volume", u"Volume", u"Vol. 30", false, false, &readField<&PaperRecordWire::volume>},
           {u"issue", u"Issue", u"No. 4", false, false, &readField<&PaperRecordWire::issue>},
           {u"page_range", u"Page range", u"5998–6008", true, false, &readField<&PaperRecordWire::pageRange>},
           {u"article_number", u"Article number", u"e14032", true, false,
            &readField<&PaperRecordWire::articleNumber>},
           {u"publisher", u"Publisher", u"Publisher or imprint", false, false,
            &readField<&PaperRecordWire::publisher>},
           {u"series", u"Series or proceedings", u"e.g. LNCS 12345", false, false,
            &readField<&PaperRecordWire::series>},
           {u"conference_location", u"Conference location", u"City, country", false, false,
            &readField<&PaperRecordWire::conferenceLocation>},
           {u"conference_dates", u"Conference dates", u"4–9 Dec 2017", false, false,
            &readField<&PaperRecordWire::conferenceDates>},
           {u"language", u"Language", u"English", false, false, &readField<&PaperRecordWire::language>},
       })},
      {QStringLiteral("Identifiers"), QStringLiteral("Identifiers"),
       fieldsOf({
           {u"doi", u"DOI", u"10.1000/xyz123", true, false, &readField<&PaperRecordWire::doi>},
           {u"arxiv", u"arXiv ID", u"arXiv:1706.03762", true, false, &readField<&PaperRecordWire::arxiv>},
           {u"pmid", u"PubMed ID", u"28345678", true, false, &readField<&PaperRecordWire::pmid>},
           {u"pmcid", u"PMC ID", u"PMC5432109", true, false, &readField<&PaperRecordWire::pmcid>},
           {u"issn", u"ISSN", u"1234-5678", true, false, &readField<&PaperRecordWire::issn>},
           {u"isbn", u"ISBN", u"978-3-16-148410-0", true, false, &readField<&PaperRecordWire::isbn>},
           {u"source_url", u"Source URL", u"https://…", true, true, &readField<&PaperRecordWire::sourceUrl>},
           {u"cite_key", u"Citation key", u"brenvik2017attention", true, false,
            &readField<&PaperRecordWire::citeKey>},
       })},
      {QStringLiteral("Access and rights"), QStringLiteral("Access and rights"),
       fieldsOf({
           {u"licence", u"Rights or licence", u"CC BY 4.0, all rights reserved…", false, false,
            &readField<&PaperRecordWire::licence>},
           {u"open_access", u"Open access status", u"Gold, green, bronze, closed", false, false,
            &readField<&PaperRecordWire::openAccess>},
           {u"peer_review", u"Peer review status", u"Peer reviewed, preprint, under review", false, false,
            &readField<&PaperRecordWire::peerReview>},
           {u"version", u"Version", u"v2, camera-ready, accepted manuscript", false, false,
            &readField<&PaperRecordWire::version>},
           {u"embargo_until", u"Embargo until", u"Date the record can be shared", false, false,
            &readField<&PaperRecordWire::embargoUntil>},
           {u"corrections", u"Corrections or retraction", u"Erratum, expression of concern…", false, true,
            &readField<&PaperRecordWire::corrections>},
       })},
      {QStringLiteral("Research artifacts and ethics"), QStringLiteral("Research artifacts"),
       fieldsOf({
           {u"study_type", u"Study type", u"RCT, cohort, simulation, survey…", false, false,
            &readField<&PaperRecordWire::studyType>},
           {u"data_availability", u"Data availability", u"Where the data lives, or why it cannot be shared",
            false, true, &readField<&PaperRecordWire::dataAvailability>},
           {u"dataset_doi", u"Dataset DOI", u"10.5281/zenodo.…", true, false,
            &readField<&PaperRecordWire::datasetDoi>},
           {u"code_repository", u"Code repository", u"https://github.com/lab/project…", true, true,
            &readField<&PaperRecordWire::codeRepository>},
           {u"preregistration", u"Preregistration or trial ID", u"NCT01234567, OSF ID…", true, false,
            &readField<&PaperRecordWire::preregistration>},
           {u"ethics", u"Ethics approval", u"Board and protocol number", false, false,
            &readField<&PaperRecordWire::ethics>},
           {u"conflicts", u"Conflicts of interest", u"Declared interests, or none", false, true,
            &readField<&PaperRecordWire::conflicts>},
       })},
  };
}

// Month m is at index m - 1, so a caller must check for 1 to 12 before indexing.
const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                               "July",    "August",   "September", "October", "November", "December"};

// The parts as matched, not checked against a calendar. The year stays text because it is only
// ever printed; month and day become numbers, which drops a leading zero.
struct DateParts {
  QString year;
  int month = 0;
  int day = 0;
};

// The leading YYYY-MM-DD of a text, or absent.
std::optional<DateParts> leadingDate(const std::optional<QString>& text) {
  // Compiled once and anchored only at the start, so "2017-06-12T08:00:00Z" matches too. Just the
  // shape is tested: "2017-13-45" passes and gives month 13, which is why the callers check the
  // range.
  static const QRegularExpression shape(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}))"));
  // An absent text is matched as an empty one, which cannot fit the pattern, so both give no date.
  const auto match = shape.match(text.value_or(QString()));
  if (!match.hasMatch()) return std::nullopt;
  return DateParts{match.captured(1), match.capturedView(2).toInt(), match.capturedView(3).toInt()};
}

// The comparison is exact and case-sensitive, and several keys may lead to one label, as "s2" and
// "semanticscholar" do.
QString sourceLabel(const QString& source) {
  static const QList<std::pair<QString, QString>> labels = {
      {QStringLiteral("openalex"), QStringLiteral("OpenAlex")},
      {QStringLiteral("crossref"), QStringLiteral("Crossref")},
      {QStringLiteral("arxiv"), QStringLiteral("arXiv")},
      {QStringLiteral("semanticscholar"), QStringLiteral("Semantic Scholar")},
      {QStringLiteral("s2"), QStringLiteral("Semantic Scholar")},
      {QStringLiteral("filename"), QStringLiteral("the file name")},
      {QStringLiteral("pdf"), QStringLiteral("the PDF")},
      {QStringLiteral("extracted"), QStringLiteral("the PDF")},
  };
  for (const auto& [key, label] : labels) {
    if (key == source) return label;
  }
  // An unknown source appears under its stored name rather than being hidden.
  return source;
}

// Takes the line by value so that it can be extended in place. An empty date adds nothing, which
// avoids a trailing comma.
QString withDate(QString line, const QString& date) {
  if (!date.isEmpty()) line += QStringLiteral(", ") + date;
  return line;
}

}  // namespace

const QList<RecordSection>& recordSections() {
  // A local static is initialised once, on the first call, even when threads race for it. Later
  // calls return the same list, so callers may keep the reference.
  static const QList<RecordSection> sections = buildSections();
  return sections;
}

SectionFill sectionFill(const PaperRecord& record, const QList<RecordFieldDef>& fields) {
  SectionFill fill;
  fill.total = static_cast<int>(fields.size());
  for (const auto& field : fields) {
    // Asks the record for the value rather than calling field.read, which yields none for the
    // publication date whatever is stored.
    if (!record.value(field).isEmpty()) ++fill.filled;
  }
  return fill;
}

RecordCompleteness recordCompleteness(const PaperRecord& record) {
  RecordCompleteness completeness;
  for (const auto& section : recordSections()) {
    const auto fill = sectionFill(record, section.fields);
    completeness.filled += fill.filled;
    completeness.total += fill.total;
  }
  // Guards the division. Multiplying by 100.0 keeps it in floating point: 17 of 33 fields is 51.5
  // and rounds to 52, where integer division would give 51.
  if (completeness.total > 0) {
    // lround rounds halves away from zero.
    completeness.percent = static_cast<int>(std::lround(completeness.filled * 100.0 / completeness.total));
  }
  return completeness;
}

QString formatPublished(const std::optional<QString>& published, const QString& precision) {
  const auto date = leadingDate(published);
  if (!date) return {};
  // Must come before the lookup in kMonths, which a month of 0 or 13 would index out of bounds.
  // The year is still worth showing.
  if (date->month < 1 || date->month > 12) return date->year;
  const QString month = QString::fromLatin1(kMonths[date->month - 1]);
  // The first arg puts the day at %1 and the second fills %2 and %3 together, so "2017-06-05"
  // gives "5 June 2017".
  if (precision == u"day") return QStringLiteral("%1 %2 %3").arg(date->day).arg(month, date->year);
  if (precision == u"month") return month + u' ' + date->year;
  return date->year;
}

QString formatShortDate(const std::optional<QString>& text) {
  const auto date = leadingDate(text);
  // There is no fallback to the year here, unlike in formatPublished; withDate then leaves the
  // date off the line.
  if (!date || date->month < 1 || date->month > 12) return {};
  // The first three letters serve as the short name: "September" becomes "Sep" and "May" stays as
  // it is.
  const QString month = QString::fromLatin1(kMonths[date->month - 1]).left(3);
  return QStringLiteral("%1 %2 %3").arg(date->day).arg(month, date->year);
}

std::optional<QString> provenanceText(const std::optional<FieldProvenance>& provenance) {
  if (!provenance) return std::nullopt;
  // An editor takes precedence over the source: a value fetched from a service and edited later is
  // credited to the editor.
  if (const auto editor = provenance->editedByName()) {
    // at steps in only when editedAt is absent. An editedAt that is present but does not start
    // with a date gives a line without one.
    const auto when = provenance->editedAt() ? provenance->editedAt() : provenance->at();
    return withDate(QStringLiteral("Edited by ") + *editor, formatShortDate(when));
  }
  if (const auto source = provenance->source()) {
    // "manual" is handled apart from the labels because its wording takes no "From".
    const QString origin = *source == u"manual" ? QStringLiteral("Entered by hand")
                                                : QStringLiteral("From ") + sourceLabel(*source);
    return withDate(origin, formatShortDate(provenance->at()));
  }
  // With neither an editor nor a source there is no line, even if a time is recorded.
  return std::nullopt;
}

QString recordInitials(const QString& name) {
  QString initials;
  int taken = 0;
  // The Unicode option lets \s match spaces beyond ASCII, such as the no-break space, and skipping
  // empty parts ignores space at either end. "Ada King Noel" gives "AK", since the loop stops
  // after two words.
  for (const auto& part : name.split(
           QRegularExpression(QStringLiteral(R"(\s+)"), QRegularExpression::UseUnicodePropertiesOption),
           Qt::SkipEmptyParts)) {
    if (taken == 2) break;
    // A character outside the basic plane is a surrogate pair: one initial.
    const qsizetype width =
        part.size() > 1 && part.at(0).isHighSurrogate() && part.at(1).isLowSurrogate() ? 2 : 1;
    initials += part.left(width);
    ++taken;
  }
  // Upper-casing comes last and may lengthen the text, as "ß" becomes "SS", so the result can
  // exceed two characters.
  return initials.toUpper();
}

}  // namespace quorvel
