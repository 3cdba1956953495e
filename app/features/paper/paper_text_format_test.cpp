/*
 * Checks the paper texts and the table export against literal expected strings, mostly at the
 * points where a result changes form: size units, day boundaries, missing fields and characters
 * that need escaping. Models are built from small JSON objects that hold just the fields a case is
 * about, so absent data is exercised along the way. Where inputs form a series, a table of cases
 * runs through one loop.
 */
#include "features/paper/paper_text_format.h"

#include <gtest/gtest.h>

#include "features/paper/paper_table_export.h"

namespace quorvel {
namespace {

// Wraps a JSON object as an attachment, so a case can leave out fields and show how the formatters
// treat their absence.
PaperAttachment attachment(Json json) { return PaperAttachment(shareJson(std::move(json))); }

TEST(PaperTextFormat, NumbersAndSizes) {
  struct Case {
    // The same number goes through both formatters, which shows where they differ: a negative
    // value is a valid count but gives no size, and 1023 is grouped as a count but not in bytes.
    std::optional<qint64> n;
    const char* counted;
    const char* bytes;
  };
  const Case cases[] = {
      {std::nullopt, "\u2014", ""},
      {-1234, "-1,234", ""},
      {999, "999", "999 B"},
      {1023, "1,023", "1023 B"},
      {1024, "1,024", "1 KB"},
      {1536, "1,536", "2 KB"},
      {1048576, "1,048,576", "1.0 MB"},
      {1572864, "1,572,864", "1.5 MB"},
      {1073741824, "1,073,741,824", "1.0 GB"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(formatCounted(c.n), QString::fromUtf8(c.counted));
    EXPECT_EQ(formatBytes(c.n), QString::fromUtf8(c.bytes));
  }
  // The lowest qint64 has no positive counterpart in its own type, so negating it as a signed
  // value would overflow. This pins the unsigned route.
  EXPECT_EQ(formatCounted(std::numeric_limits<qint64>::min()), QString("-9,223,372,036,854,775,808"));
}

TEST(PaperTextFormat, FetchedTimesAreUtcDays) {
  EXPECT_EQ(formatFetched(QString("2024-03-05T23:30:00")), QString("5 Mar 2024")) << "no zone reads as UTC";
  EXPECT_EQ(formatFetched(QString("2024-03-06T01:30:00+02:00")), QString("5 Mar 2024"));
  // An offset written without a colon. 22:00 at three hours behind UTC is 01:00 the next day,
  // which here also moves the month and the year.
  EXPECT_EQ(formatFetched(QString("2024-12-31T22:00:00-0300")), QString("1 Jan 2025"));
  EXPECT_EQ(formatFetched(QString("2024-03-05T10:00:00z")), QString("5 Mar 2024"));
  // Text that is no time at all gives none rather than an error or a made-up day.
  EXPECT_EQ(formatFetched(QString("yesterday")), std::nullopt);
  EXPECT_EQ(formatFetched(QString()), std::nullopt);
}

TEST(PaperTextFormat, TimeAgoCountsMinutesAndHoursThenNamesTheDay) {
  // Fixed and in local time, because timeAgo compares local calendar days. Taking the real clock
  // would make the "Yesterday" and same-day cases depend on when the test runs.
  const QDateTime now(QDate(2026, 3, 10), QTime(15, 30), Qt::LocalTime);
  const struct {
    QDateTime then;
    const char* shown;
  } cases[] = {
      {now.addSecs(-59), "just now"},
      {now.addSecs(30), "just now"},
      {now.addSecs(-60), "1 min ago"},
      {now.addSecs(-3599), "59 min ago"},
      {now.addSecs(-3600), "1 h ago"},
      {QDateTime(QDate(2026, 3, 10), QTime(0, 10), Qt::LocalTime), "15 h ago"},
      {QDateTime(QDate(2026, 3, 9), QTime(23, 50), Qt::LocalTime), "Yesterday"},
      {QDateTime(QDate(2026, 3, 8), QTime(12, 0), Qt::LocalTime), "8 Mar"},
      {QDateTime(QDate(2025, 2, 4), QTime(12, 0), Qt::LocalTime), "4 Feb"},
  };
  // The pairs sit on either side of each limit: 59 and 60 seconds, 3599 and 3600. The case at
  // 23:50 is under 16 hours old yet must read "Yesterday", and the one 30 seconds ahead must read
  // "just now".
  for (const auto& c : cases) EXPECT_EQ(timeAgo(c.then, now), QString::fromLatin1(c.shown)) << c.shown;
  EXPECT_EQ(timeAgo(std::nullopt, now), QString());
}

TEST(PaperTextFormat, BarsKeepEveryCitedYearVisible) {
  // 1 of 200 is 0.5 %, which would round to 1 but is raised to the minimum of 2. The year with no
  // citations must stay at 0.
  const QList<CitationBar> bars = barHeights({{1, 2020}, {200, 2021}, {0, 2022}});
  EXPECT_EQ(bars, (QList<CitationBar>{{1, 2, 2020}, {200, 100, 2021}, {0, 0, 2022}}));
  // The highest count is zero here, so this also covers the guard against dividing by it.
  EXPECT_EQ(barHeights({{0, 2020}}), (QList<CitationBar>{{0, 0, 2020}}));
}

TEST(PaperTextFormat, Bylines) {
  // Venue and year are the same for all references built here, so the expected lines differ only
  // in their authors.
  const auto reference = [](Json authors) {
    return PaperReference(
        shareJson(Json{{"authors", std::move(authors)}, {"venue", "NeurIPS"}, {"year", 2020}}));
  };
  EXPECT_EQ(referenceByline(reference(Json::array({"Smith, John"}))), QString("John \u00B7 NeurIPS 2020"));
  EXPECT_EQ(referenceByline(reference(Json::array({"Ada Lovelace", "Alan  Turing"}))),
            QString("Lovelace & Turing \u00B7 NeurIPS 2020"));
  EXPECT_EQ(referenceByline(reference(Json::array({"A B", "C D", "E F"}))),
            QString("B et al. \u00B7 NeurIPS 2020"));
  // With no authors, venue or year the line is empty, without a stray separator.
  EXPECT_EQ(referenceByline(PaperReference(shareJson(Json::object()))), QString());
  // The role note repeats what position 1 already says, apart from its spaces and letter case, so
  // the phrase must appear once.
  EXPECT_EQ(authorNote(1, 3, " First Author "), QString("First author"));
  EXPECT_EQ(authorNote(2, 3, " corresponding "), QString("corresponding"));
  EXPECT_EQ(authorNote(1, 1, ""), std::nullopt);
  EXPECT_EQ(bylineLine(1, 1), QString("Sole author of this paper"));
  EXPECT_EQ(bylineLine(2, 5), QString("Author 2 of 5 on this paper"));
}

TEST(PaperTextFormat, FileLinesAndSummary) {
  EXPECT_EQ(fileTypeLabel("data.tar.GZ"), QString("GZ"));
  for (const char* name : {".bashrc", "notes.", "README"})
    EXPECT_EQ(fileTypeLabel(name), QString("File")) << name;
  EXPECT_EQ(roleLabel(attachment({{"role", "poster"}})), QString("Poster"));
  EXPECT_EQ(roleLabel(attachment({{"created_by_name", "Ana"}})), QString("Added by Ana"));
  // No creation time is given, so the day is a dash while the creator is still named; 2048 bytes
  // are exactly 2 KB.
  EXPECT_EQ(attachmentMeta(attachment(
                {{"name", "s.csv"}, {"size_bytes", 2048}, {"role", "data"}, {"created_by_name", "Ana"}})),
            QString("CSV \u00B7 2 KB \u00B7 added \u2014 by Ana"));

  // A PDF used as a poster does not qualify as the main file, so the advice is to add a
  // manuscript, not to mark this one.
  const PaperAttachments poster({}, {attachment({{"kind", "pdf"}, {"role", "poster"}})});
  EXPECT_EQ(
      filesSummary(poster),
      QString("1 file attached. Add the manuscript to unlock the reader, full-text search and summaries."));
  // One PDF that qualifies is enough for the advice to mark it, even beside an attachment with no
  // fields.
  const PaperAttachments pdf({}, {attachment({{"kind", "pdf"}}), attachment({})});
  EXPECT_EQ(
      filesSummary(pdf),
      QString("2 files attached. Mark a PDF as main to unlock the reader, full-text search and summaries."));
  EXPECT_TRUE(filesSummary(std::nullopt).startsWith("Nothing attached yet."));
}

TEST(PaperTableExport, EscapesEachFormForItsReader) {
  // One cell mixes a percent sign, a math span and an ampersand, so it shows that "$x_1$" passes
  // through unchanged while the text around it is escaped. The lone dollar in "Cost $" opens no
  // span and is escaped.
  const PaperTable table(shareJson(Json{
      {"rows", Json::array({Json::array({"Share", "Cost $"}), Json::array({"50% of $x_1$ & more", "a|b"})})},
      {"caption", "Costs_{2024}"}}));
  EXPECT_EQ(tableAsLatex(table), QString("\\begin{table}\n\\centering\n\\begin{tabular}{ll}\n\\hline\n"
                                         "  Share & Cost \\$ \\\\\n\\hline\n"
                                         "  50\\% of $x_1$ \\& more & a|b \\\\\n\\hline\n\\end{tabular}\n"
                                         "\\caption{Costs\\_\\{2024\\}}\n\\end{table}"));
  EXPECT_EQ(latexEscaped("a_b $$ c"), QString("a\\_b \\$\\$ c"))
      << "an empty pair of dollars is no math span";
  // The replacements for tilde, caret and backslash contain backslashes and braces themselves, and
  // these must not be escaped a second time.
  EXPECT_EQ(latexEscaped("$c$ ~^\\"), QString("$c$ \\textasciitilde{}\\textasciicircum{}\\textbackslash{}"));
  // Of the characters in this table, Markdown needs only the pipe escaped, since it would
  // otherwise start a new column. Dollars, percent signs and ampersands stay as they are.
  EXPECT_EQ(tableAsMarkdown(table.rows()),
            QString("| Share | Cost $ |\n| --- | --- |\n| 50% of $x_1$ & more | a\\|b |"));
  EXPECT_EQ(tableAsMarkdown({{"only"}}), QString("| only |\n| --- |"));
  EXPECT_EQ(tableAsMarkdown({}), QString());
}

TEST(PaperTableExport, CsvQuotesAndNeutralisesFormulas) {
  struct Case {
    const char* cell;
    const char* written;
  };
  // A cell starting with "=", "+", "-", "@" or a tab gets an apostrophe in front so that a
  // spreadsheet reads it as text. Quoting comes on top of that, which puts the apostrophe inside
  // the quotes in the HYPERLINK case. "-2+3" is marked because the whole cell must be a number to
  // be exempt, and "-" because it has no digits.
  const Case cases[] = {
      {"plain", "plain"},
      {"3,5", "\"3,5\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
      {"+A1", "'+A1"},
      {"-2+3", "'-2+3"},
      {"-A1*2", "'-A1*2"},
      {"@SUM(A1)", "'@SUM(A1)"},
      {"\tcmd", "'\tcmd"},
      // Signed numbers are data: marking them would turn a column of results into text.
      {"-2", "-2"},
      {"+1", "+1"},
      {"-0.52", "-0.52"},
      {"-1.5e-3", "-1.5e-3"},
      {"-12%", "-12%"},
      {"-", "'-"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(tableAsCsv({{c.cell}}), QString(c.written)) << c.cell;
  // Rows end in CR LF, and the shorter second row is written as it is, without commas to fill it
  // up to the width of the first.
  EXPECT_EQ(tableAsCsv({{"a", "b"}, {"c"}}), QString("a,b\r\nc")) << "no line break after the last row";
}

}  // namespace
}  // namespace quorvel
