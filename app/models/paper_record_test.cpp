/*
 * Checks how a service record is read and how its values become labels, completeness counts,
 * provenance lines and initials. One large sample mixes good values with wrong types, blanks and
 * stray entries, so most reading rules are seen in a single pass; bare records then show the
 * defaults. The section table is tested against generated records, and the formatting helpers run
 * through tables of cases.
 */
#include "models/paper_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "models/record_sections.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

// A record as the service answers GET /papers/{id}/record.
constexpr const char* kRecord = R"({
  "title": "Attention Is All You Need", "abstract": "The dominant models...",
  "published": "2017-06-12", "date_precision": "day", "venue": "NeurIPS", "record_type": "Conference paper",
  "volume": "30", "issue": "", "page_range": "5998–6008", "publisher": "   ", "language": "English",
  "doi": "10.48550/arXiv.1706.03762", "arxiv": "1706.03762", "cite_key": "vaswani2017attention",
  "licence": "CC BY 4.0", "source_url": "https://example.org/p",
  "keywords": ["attention", "  ", 3, "  transformers "], "keywords_source": "extracted",
  "authors": [{"name": "Ashish Vaswani", "affiliation": "Brain", "position": 1, "orcid": "0000-0001"},
              "stray",
              {"name": "Noam Shazeer", "role": "", "position": 2.0}],
  "funding": [{"id": "f1", "funder": "Foundation", "grant": "G-1"}, {"funder": "Agency"}],
  "provenance": {"title": {"source": "crossref", "at": "2024-03-09T10:00:00Z"}, "doi": "manual"},
  "sync_version": 7, "cite_key_fixed": true,
  "links": {"doi_url": "https://doi.org/10.48550/arXiv.1706.03762", "source_url": "",
            "pdf": {"filename": "", "size": 2215244}},
  "stats": {"pages": 15, "words": 6000.8, "references": "40"}
})";

// Parses the text anew for each call, so tests share no JSON.
PaperRecord recordOf(const char* json) { return PaperRecord::fromJson(Json::parse(json)); }

TEST(PaperRecord, ReadsTheServiceRecord) {
  const PaperRecord record = recordOf(kRecord);
  EXPECT_EQ(record.title(), u"Attention Is All You Need");
  // Needs both the stored date and its "day" precision; with the default precision the label would
  // be just "2017".
  EXPECT_EQ(record.publishedLabel(), u"12 June 2017");
  // Four stored entries give two keywords: the blank one and the number 3 are left out, and "
  // transformers " keeps its spaces.
  EXPECT_THAT(record.keywords(), ElementsAre("attention", "  transformers "));
  EXPECT_EQ(record.keywordsSource(), u"extracted");
  // The list holds three entries, but "stray" is not an object and is skipped, which moves Noam
  // Shazeer to index 1.
  ASSERT_EQ(record.authors().size(), 2);
  EXPECT_EQ(record.authors()[0].affiliation(), u"Brain");
  EXPECT_EQ(record.authors()[1].name(), u"Noam Shazeer");
  // The stored role is an empty text, which reads as absent.
  EXPECT_EQ(record.authors()[1].role(), std::nullopt);
  // Stored as 2.0: a number with a zero fraction is accepted as a whole one.
  EXPECT_EQ(record.authors()[1].position(), 2);
  ASSERT_EQ(record.funding().size(), 2);
  EXPECT_EQ(record.funding()[0].grant(), u"G-1");
  // The second entry has no id, and id() answers with an empty text, not an optional.
  EXPECT_EQ(record.funding()[1].id(), u"");
  EXPECT_EQ(record.syncVersion(), 7);
  EXPECT_TRUE(record.citeKeyFixed());
  EXPECT_EQ(record.doiUrl(), u"https://doi.org/10.48550/arXiv.1706.03762");
  EXPECT_EQ(record.linkedSourceUrl(), std::nullopt);
  // The sample stores an empty filename. The optional is present on both sides, and Qt treats a
  // null QString and an empty one as equal.
  EXPECT_EQ(record.pdf(), (RecordPdf{QString(), 2215244}));
  EXPECT_EQ(record.pages(), 15);
  // The fraction of 6000.8 is cut off, not rounded up to 6001.
  EXPECT_EQ(record.words(), 6000);
  // The count is stored as the text "40" and is not converted, so it reads the same as the missing
  // figure count below.
  EXPECT_EQ(record.references(), std::nullopt);
  EXPECT_EQ(record.figures(), std::nullopt);
  ASSERT_TRUE(record.provenance(QStringLiteral("title")).has_value());
  EXPECT_EQ(record.provenance(QStringLiteral("title"))->source(), u"crossref");
  EXPECT_EQ(record.provenance(QStringLiteral("doi")), std::nullopt) << "an entry that is not an object";
  EXPECT_EQ(record.provenance(QStringLiteral("venue")), std::nullopt);
}

TEST(PaperRecord, DefaultsOfABareRecord) {
  // Both "links" and "stats" have the wrong type here and must read as if they were missing,
  // without an exception.
  const PaperRecord record = recordOf(R"({"published": "2019-04-30", "links": "x", "stats": [1]})");
  EXPECT_EQ(record.syncVersion(), 1);
  EXPECT_EQ(record.datePrecision(), u"year");
  // No precision is stored, so the default "year" shortens the full date.
  EXPECT_EQ(record.publishedLabel(), u"2019");
  EXPECT_FALSE(record.citeKeyFixed());
  EXPECT_EQ(record.doiUrl(), std::nullopt);
  EXPECT_EQ(record.pdf(), std::nullopt);
  EXPECT_EQ(record.pages(), std::nullopt);
}

TEST(RecordSections, HoldTheThirtyThreeFieldsInOrder) {
  const auto& sections = recordSections();
  ASSERT_EQ(sections.size(), 4);
  QList<int> sizes;
  QList<QString> keys;
  for (const auto& section : sections) {
    sizes.append(static_cast<int>(section.fields.size()));
    for (const auto& field : section.fields) keys.append(field.key);
  }
  // The sizes add up to the 33 fields that the completeness counts use as their total: 12 + 8 + 6
  // + 7.
  EXPECT_THAT(sizes, ElementsAre(12, 8, 6, 7));
  EXPECT_EQ(keys.first(), u"published");
  EXPECT_EQ(keys.last(), u"conflicts");
  EXPECT_EQ(sections[3].navLabel, u"Research artifacts");
  // Compares addresses, not contents: repeated calls have to return the same table.
  EXPECT_EQ(&recordSections(), &sections) << "built once";

  // Every field but the date reads its own key of the record.
  Json all = Json::object();
  // Gives each key a value that contains its own name, so a field wired to a neighbour's key shows
  // the wrong text and fails.
  for (const auto& key : keys) all[key.toStdString()] = "v:" + key.toStdString();
  const PaperRecord full = PaperRecord::fromJson(all);
  for (const auto& section : sections) {
    for (const auto& field : section.fields) {
      if (field.key == u"published") continue;
      EXPECT_EQ(full.value(field), QStringLiteral("v:") + field.key) << field.key.toStdString();
    }
  }
  // The record holds "v:published" for the date, which cannot be read as one, so the label is
  // empty instead of showing that text.
  EXPECT_EQ(full.value(sections[0].fields[0]), u"") << "the date is never read as stored";
}

TEST(RecordCompleteness, CountsShownValues) {
  // Empty text is empty, only spaces are filled, the date counts through its label.
  const PaperRecord record = recordOf(kRecord);
  const auto publication = sectionFill(record, recordSections()[0].fields);
  // Seven of the twelve are filled: the publisher counts although it is only spaces, while the
  // issue is an empty text and does not.
  EXPECT_EQ(publication, (SectionFill{7, 12}));  // published, venue, type, volume, pages, publisher, language
  const auto completeness = recordCompleteness(record);
  // The seven publication fields and five from the other sections make 12, and 12 of 33 is 36.4
  // percent, shown as 36.
  EXPECT_EQ(completeness, (RecordCompleteness{12, 36, 33}));

  const PaperRecord bare = recordOf(R"({"title": "T", "authors": [{"name": "A"}]})");
  // Title and authors are not fields of the section table, so a record with only these two counts
  // as 0 of 33.
  EXPECT_EQ(recordCompleteness(bare), (RecordCompleteness{0, 0, 33}));
  // 17 of 33 is 51.5 percent: rounded, not truncated.
  Json some = Json::object();
  int filled = 0;
  for (const auto& section : recordSections()) {
    for (const auto& field : section.fields) {
      // The date is passed over because "x" would give no label and so would not count, leaving 16
      // filled instead of 17.
      if (field.key != u"published" && filled < 17) {
        some[field.key.toStdString()] = "x";
        ++filled;
      }
    }
  }
  EXPECT_EQ(recordCompleteness(PaperRecord::fromJson(some)), (RecordCompleteness{17, 52, 33}));
}

// One row of the date table: the stored text, the precision to show it with, and the expected
// label, empty when no date can be made out.
struct PublishedCase {
  const char* name;
  std::optional<QString> published;
  const char* precision;
  const char* label;
};

// The fixture has no state of its own; it only carries the row to the test body.
class FormatPublishedTest : public ::testing::TestWithParam<PublishedCase> {};

TEST_P(FormatPublishedTest, GivesTheDateLabel) {
  EXPECT_EQ(formatPublished(GetParam().published, QString::fromUtf8(GetParam().precision)),
            QString::fromUtf8(GetParam().label));
}

// The rows fix the fallbacks. An unknown precision or a month of 13 leaves just the year, while
// "2017" alone gives no label at all. Text after the date is ignored, and the day is not checked
// against the month, so 31 February passes through.
INSTANTIATE_TEST_SUITE_P(
    Dates, FormatPublishedTest,
    ::testing::Values(PublishedCase{"Day", QStringLiteral("2017-06-12"), "day", "12 June 2017"},
                      PublishedCase{"Month", QStringLiteral("2017-06-12"), "month", "June 2017"},
                      PublishedCase{"Year", QStringLiteral("2017-06-12"), "year", "2017"},
                      PublishedCase{"UnknownPrecision", QStringLiteral("2017-06-12"), "week", "2017"},
                      PublishedCase{"YearOnlyText", QStringLiteral("2017"), "day", ""},
                      PublishedCase{"MonthOutOfRange", QStringLiteral("2017-13-01"), "day", "2017"},
                      PublishedCase{"TimeAfterDate", QStringLiteral("2017-06-05T10:00:00Z"), "day",
                                    "5 June 2017"},
                      PublishedCase{"DayNotChecked", QStringLiteral("2017-02-31"), "day", "31 February 2017"},
                      PublishedCase{"Absent", std::nullopt, "day", ""}),
    test::CaseName());

TEST(FormatShortDate, NeedsAValidMonth) {
  // The time is ignored and the day loses its leading zero: "2024-03-09T12:00:00Z" gives "9 Mar
  // 2024".
  EXPECT_EQ(formatShortDate(QStringLiteral("2024-03-09T12:00:00Z")), u"9 Mar 2024");
  // Month 00 gives an empty text here, whereas formatPublished falls back to the year for a month
  // out of range.
  EXPECT_EQ(formatShortDate(QStringLiteral("2024-00-09")), u"");
  // Day-first dates are not recognised, so the result is empty and no order is guessed.
  EXPECT_EQ(formatShortDate(QStringLiteral("09.03.2024")), u"");
  EXPECT_EQ(formatShortDate(std::nullopt), u"");
}

// One row of the provenance table; an absent text means that no line is to be shown.
struct ProvenanceCase {
  const char* name;
  const char* json;
  std::optional<QString> text;
};

class ProvenanceTextTest : public ::testing::TestWithParam<ProvenanceCase> {};

TEST_P(ProvenanceTextTest, DescribesTheOrigin) {
  // Each row's JSON is wrapped directly as a FieldProvenance, without a record around it.
  EXPECT_EQ(provenanceText(FieldProvenance(shareJson(Json::parse(GetParam().json)))), GetParam().text);
}

// An editor's name takes precedence over the source, and "edited_at" over "at", which serves only
// when the former is missing. A date that cannot be read, such as "bad", is left out while the
// rest of the line stays. A date alone, with neither editor nor source, gives nothing.
INSTANTIATE_TEST_SUITE_P(
    Origins, ProvenanceTextTest,
    ::testing::Values(
        ProvenanceCase{"KnownSource", R"({"source": "crossref", "at": "2024-03-09"})",
                       QStringLiteral("From Crossref, 9 Mar 2024")},
        ProvenanceCase{"SemanticScholarAlias", R"({"source": "s2"})",
                       QStringLiteral("From Semantic Scholar")},
        ProvenanceCase{"ExtractedIsThePdf", R"({"source": "extracted", "at": "bad"})",
                       QStringLiteral("From the PDF")},
        ProvenanceCase{"UnknownSourceAsIs", R"({"source": "zotero"})", QStringLiteral("From zotero")},
        ProvenanceCase{"Manual", R"({"source": "manual"})", QStringLiteral("Entered by hand")},
        ProvenanceCase{"EditorWithOnlyAt",
                       R"({"source": "manual", "edited_by_name": "Ada", "at": "2024-01-05"})",
                       QStringLiteral("Edited by Ada, 5 Jan 2024")},
        ProvenanceCase{"EditorPrefersEditedAt",
                       R"({"edited_by_name": "Ada", "at": "2024-01-05", "edited_at": "2024-02-06"})",
                       QStringLiteral("Edited by Ada, 6 Feb 2024")},
        ProvenanceCase{"NeitherEditorNorSource", R"({"at": "2024-01-05"})", std::nullopt}),
    test::CaseName());

// Lets a caller pass on the result of provenance() without testing it first.
TEST(ProvenanceText, AbsentProvenanceGivesNothing) { EXPECT_EQ(provenanceText(std::nullopt), std::nullopt); }

TEST(RecordInitials, TakesTheFirstTwoWords) {
  // Leading and repeated spaces yield no empty words, the letters are put in upper case, and the
  // third word is ignored.
  EXPECT_EQ(recordInitials(QStringLiteral("  ada   king  lovelace ")), u"AK");
  EXPECT_EQ(recordInitials(QStringLiteral("Émile")), u"É");
  EXPECT_EQ(recordInitials(QString()), u"");
  EXPECT_EQ(recordInitials(QStringLiteral("   ")), u"");
  // A character outside the basic plane is one initial, not half of one.
  const QString math = QString::fromUcs4(U"\U0001D49C") + QStringLiteral("lpha beta");
  // The expected text is three UTF-16 units long, two for the first character and one for "B", so
  // code that takes one unit per word would fail here.
  EXPECT_EQ(recordInitials(math), QString::fromUcs4(U"\U0001D49C") + u'B');
}

}  // namespace
}  // namespace quorvel
