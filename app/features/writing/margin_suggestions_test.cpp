#include "features/writing/margin_suggestions.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <QRegularExpression>

namespace quorvel {
namespace {

using nlohmann::json;

// The record goes in as given, so a case lists just the fields its result depends on and leaves
// the others absent.
WritingSuggestion marginSuggestion(json fields) { return WritingSuggestion::fromJson(std::move(fields)); }

// Without a line the "line" key is left out of the record altogether, rather than stored as null
// or 0.
OutlineSection marginSection(const std::string& title, std::optional<int> line) {
  json record{{"title", title}};
  if (line) record["line"] = *line;
  return OutlineSection::fromJson(std::move(record));
}

json consistencyWith(const std::vector<std::string>& wordings, std::optional<std::string> sectionTitle = {}) {
  // Starting from an explicit array keeps "variants" an empty list when there are no wordings; a
  // default json value would stay null.
  json variants = json::array();
  for (const auto& wording : wordings) variants.push_back({{"text", wording}});
  json record{{"kind", "consistency"}, {"variants", variants}};
  if (sectionTitle) record["section_title"] = *sectionTitle;
  return record;
}

const QStringList kMarginLines{
    "Introduction",                 // 1
    "We use the Data set, twice.",  // 2
    "Methods",                      // 3
    "The dataset is large.",        // 4
    "A data set again.",            // 5
    "Results",                      // 6
    "Nothing here.",                // 7
};
// The blanks around "Methods" belong to the fixture: the suggestion's title is padded differently,
// so the two match after both are trimmed. "Untitled" is a section that exists but has no line to
// offer.
const QList<OutlineSection> kMarginSections{marginSection("Introduction", 1), marginSection(" Methods ", 3),
                                            marginSection("Results", 6),
                                            marginSection("Untitled", std::nullopt)};

// `line` is the expected anchor, counted from 1 even when `lines` is empty.
struct MarginAnchorCase {
  const char* name;
  json suggestion;
  QStringList lines;
  qint64 line;
};

TEST(MarginSuggestions, AnchorLine) {
  const std::vector<MarginAnchorCase> cases{
      {"no lines at all", {{"line_start", 5}}, {}, 1},
      {"its own line", {{"line_start", 4}}, kMarginLines, 4},
      {"line 0 is the first line", {{"line_start", 0}}, kMarginLines, 1},
      {"a negative line is the first line", {{"line_start", -3}}, kMarginLines, 1},
      {"beyond the end is the last line", {{"line_start", 99}}, kMarginLines, 7},
      {"its section's heading, titles trimmed", {{"section_title", "Methods  "}}, kMarginLines, 3},
      {"a section without a line starts at 1", {{"section_title", "Untitled"}}, kMarginLines, 1},
      {"an unknown section is line 1", {{"section_title", "Discussion"}}, kMarginLines, 1},
      {"a wording from its section on, whole words, any case", consistencyWith({"data set"}, "Methods"),
       kMarginLines, 5},
      {"a wording found only above its section", consistencyWith({"DATA SET"}, "Results"), kMarginLines, 2},
      {"several wordings: the first line with any", consistencyWith({"nothing", "dataset"}, "Methods"),
       kMarginLines, 4},
      {"no usable wording falls back to the section", consistencyWith({"  ", ""}, "Results"), kMarginLines,
       6},
      {"a wording nowhere falls back to the section", consistencyWith({"corpus"}, "Results"), kMarginLines,
       6},
      {"no section and no match is line 1", consistencyWith({"corpus"}), kMarginLines, 1},
      {"wordings are text, not patterns", consistencyWith({"l.rge"}), kMarginLines, 1},
      {"a line number wins over a wording",
       [] {
         json s = consistencyWith({"data set"});
         s["line_start"] = 7;
         return s;
       }(),
       kMarginLines, 7},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(anchorLine(marginSuggestion(c.suggestion), c.lines, kMarginSections), c.line) << c.name;
  }
}

// The consistency search done the plain way: every line from the section's
// heading to the end, each matched on its own, then again from the top.
qint64 referenceWordingLine(const QStringList& wordings, qint64 sectionLine, const QStringList& lines) {
  // Each wording is escaped before joining, so the "|" between them is the single piece of pattern
  // syntax in the list.
  QStringList escaped;
  for (const QString& wording : wordings) {
    // A blank wording must be dropped: an empty alternative would match at any word boundary and
    // anchor the note at the first line holding a word.
    if (!wording.trimmed().isEmpty()) escaped << QRegularExpression::escape(wording.trimmed());
  }
  // With no usable wording there is nothing to search for, and the heading's line is the answer.
  if (escaped.isEmpty()) return sectionLine;
  // The word boundaries reject "datasets", "mydataset" and "dataset_x", since an underscore counts
  // as a word character, but accept "Data Set." before its full stop.
  const QRegularExpression pattern("\\b(?:" + escaped.join('|') + ")\\b",
                                   QRegularExpression::CaseInsensitiveOption);
  for (const qint64 from : {sectionLine, qint64{1}}) {
    for (qint64 line = from; line <= lines.size(); ++line) {
      if (pattern.match(lines[line - 1]).hasMatch()) return line;
    }
  }
  return sectionLine;
}

// Places all notes of a case in one call, so that a search made for one note can affect the next,
// and expects the reference search's line for each. The order of notes within a case matters:
// asking from a lower section first, or repeating a section, exercises different reuse of earlier
// matches.
TEST(MarginSuggestions, ConsistencyNotesSharingWordingsFindWhatAPlainSearchFinds) {
  // `section` is the title the note names; its line is looked up in the case's sections.
  struct Note {
    QStringList wordings;
    std::string section;
  };
  struct Case {
    const char* name;
    QStringList lines;
    QList<OutlineSection> sections;
    std::vector<Note> notes;
  };
  const QList<OutlineSection> threeSections{marginSection("A", 1), marginSection("B", 4),
                                            marginSection("C", 7)};
  const std::vector<Case> cases{
      {"repeated lines, one wording in every section",
       {"A", "the data set", "the data set", "B", "the data set", "x", "C", "the data set", "the data set"},
       threeSections,
       {{{"data set"}, "C"}, {{"data set"}, "A"}, {{"data set"}, "B"}, {{"data set"}, "A"}}},
      {"found only above a later section, asked for from below first",
       {"A", "data set", "", "B", "", "", "C", "", ""},
       threeSections,
       {{{"data set"}, "C"}, {{"data set"}, "B"}, {{"data set"}, "A"}}},
      {"the first and the last line",
       {"dataset here", "", "", "B", "", "", "C", "", "DataSet"},
       threeSections,
       {{{"dataset"}, "B"}, {{"dataset"}, "C"}, {{"dataset"}, "A"}}},
      {"a match inside another word is none; an earlier search's match is reused only from before it",
       {"A", "datasets", "dataset", "B", "dataset_x", "x dataset", "C", "mydataset", ""},
       threeSections,
       {{{"dataset"}, "A"}, {{"dataset"}, "B"}, {{"dataset"}, "C"}, {{"dataset"}, "B"}}},
      {"lines ending in CR, empty lines",
       {"A\r", "\r", "data set\r", "B\r", "\r", "Data Set.\r", "C\r", "\r", ""},
       threeSections,
       {{{"data set"}, "B"}, {{"data set"}, "A"}, {{"data set"}, "C"}}},
      {"different wordings in one list keep their own searches",
       {"A", "corpus", "data set", "B", "corpus", "", "C", "data set", ""},
       threeSections,
       {{{"data set"}, "A"},
        {{"corpus"}, "A"},
        {{"data set"}, "B"},
        {{"corpus"}, "C"},
        {{"corpus", "data set"}, "C"}}},
      {"no match anywhere after a search that found one",
       {"A", "data set", "", "B", "", "", "C", "", ""},
       threeSections,
       {{{"data set"}, "A"}, {{"corpus"}, "B"}, {{"corpus"}, "A"}, {{"data set"}, "C"}}},
  };
  for (const auto& c : cases) {
    QList<WritingSuggestion> notes;
    QList<qint64> expected;
    for (std::size_t i = 0; i < c.notes.size(); ++i) {
      std::vector<std::string> wordings;
      for (const QString& wording : c.notes[i].wordings) wordings.push_back(wording.toStdString());
      json record = consistencyWith(wordings, c.notes[i].section);
      // The id carries the note's index, because placement returns notes in line order and the
      // input position would otherwise be lost.
      record["id"] = std::to_string(i);
      notes << marginSuggestion(record);
      qint64 sectionLine = 1;
      for (const OutlineSection& section : c.sections) {
        if (section.title() == QString::fromStdString(c.notes[i].section)) sectionLine = section.line();
      }
      expected << referenceWordingLine(c.notes[i].wordings, sectionLine, c.lines);
    }
    // Entries start at 0, which no expected line can be, so a note missing from the result shows
    // up as a mismatch.
    QList<qint64> placedLines(notes.size());
    for (const PlacedSuggestion& placed : placeSuggestionsInLines(notes, c.lines, c.sections)) {
      placedLines[placed.suggestion.id().toInt()] = placed.line;
    }
    EXPECT_EQ(placedLines, expected) << c.name;
    // Anchoring a note by itself must agree with placing it among others; sharing searches may
    // save work but not change a line.
    for (qsizetype i = 0; i < notes.size(); ++i) {
      EXPECT_EQ(anchorLine(notes[i], c.lines, c.sections), expected[i]) << c.name << " note " << i;
    }
  }
}

// A set whose lines follow from the line count alone is placed again only
// when lines come or go; one that searches for a wording reads the words.
TEST(MarginSuggestions, PlacementReadsTheTextOnlyToFindAWording) {
  // This note has both a wording and its own line. The line decides, so the text need not be read.
  json numbered = consistencyWith({"data set"});
  numbered["line_start"] = 3;
  const struct {
    const char* name;
    QList<WritingSuggestion> suggestions;
    bool reads;
  } cases[] = {
      {"none", {}, false},
      {"own lines and sections",
       {marginSuggestion({{"line_start", 4}}), marginSuggestion({{"section_title", "Methods"}})},
       false},
      {"a wording to find",
       {marginSuggestion({{"line_start", 4}}), marginSuggestion(consistencyWith({"data set"}))},
       true},
      {"a wording with a line of its own", {marginSuggestion(numbered)}, false},
      {"no usable wording", {marginSuggestion(consistencyWith({"  "}))}, false},
  };
  // A single note that needs a search makes the whole set depend on the text, as the mixed case
  // shows.
  for (const auto& c : cases) EXPECT_EQ(placementReadsText(c.suggestions), c.reads) << c.name;
}

TEST(MarginSuggestions, PlacesInLineOrderWithKindsBreakingTies) {
  const QList<WritingSuggestion> suggestions{
      marginSuggestion({{"id", "other"}, {"kind", "style"}, {"line_start", 2}}),
      marginSuggestion({{"id", "clarity"}, {"kind", "clarity"}, {"line_start", 2}}),
      marginSuggestion({{"id", "late"}, {"kind", "coverage_gap"}, {"line_start", 6}}),
      marginSuggestion({{"id", "consistency"}, {"kind", "consistency"}, {"line_start", 2}}),
      marginSuggestion({{"id", "claim"}, {"kind", "unsupported_claim"}, {"line_start", 2}}),
      marginSuggestion({{"id", "gap"}, {"kind", "coverage_gap"}, {"line_start", 2}}),
      marginSuggestion({{"id", "early"}, {"kind", "style"}, {"line_start", 1}}),
  };
  // Id and line are joined into one string, so a failure shows order and position together.
  QStringList order;
  for (const PlacedSuggestion& placed : placeSuggestionsInLines(suggestions, kMarginLines, kMarginSections)) {
    order << placed.suggestion.id() + "@" + QString::number(placed.line);
  }
  EXPECT_EQ(order,
            (QStringList{"early@1", "gap@2", "claim@2", "consistency@2", "clarity@2", "other@2", "late@6"}));
  EXPECT_TRUE(placeSuggestionsInLines({}, kMarginLines, kMarginSections).isEmpty());
}

TEST(MarginSuggestions, TheCacheAnswersAgainOnlyForTheSameListAndText) {
  const QList<WritingSuggestion> first{
      marginSuggestion({{"id", "a"}, {"kind", "consistency"}, {"variants", {{{"text", "nothing"}}}}})};
  // One cache serves all the calls, and each expectation depends on the call before it; they
  // cannot be reordered.
  SuggestionPlacementCache cache;
  EXPECT_EQ(cache.place(first, 1, kMarginLines, kMarginSections).first().line, 7);
  // The same records and revision: the earlier answer, whatever lines are given.
  EXPECT_EQ(cache.place(first, 1, {"nothing"}, kMarginSections).first().line, 7);
  // The text moved on: placed again.
  EXPECT_EQ(cache.place(first, 2, {"nothing"}, kMarginSections).first().line, 1);
  // A fresh list with the same content is another list.
  const QList<WritingSuggestion> second{marginSuggestion(*first.first().raw())};
  // The revision is still 2 and the last answer was 1, so getting 7 proves that the new list alone
  // caused another placement.
  EXPECT_EQ(cache.place(second, 2, kMarginLines, kMarginSections).first().line, 7);
}

TEST(MarginSuggestions, HintsAndGapDrafts) {
  struct MarginHintCase {
    json suggestion;
    const char* hint;
  };
  // Counts use the singular for exactly 1, so 0 reads "0 PAPERS", and a gap without "paper_ids"
  // counts as 0. A record with no kind gets the same hint as an unsupported claim.
  const std::vector<MarginHintCase> hints{
      {{{"kind", "coverage_gap"}, {"paper_ids", {4}}}, "1 PAPER"},
      {{{"kind", "coverage_gap"}, {"paper_ids", {4, 5, 6}}}, "3 PAPERS"},
      {{{"kind", "coverage_gap"}}, "0 PAPERS"},
      {{{"kind", "consistency"}, {"places", 2}}, "2 PLACES"},
      {{{"kind", "consistency"}, {"places", 1}}, "1 PLACE"},
      {{{"kind", "clarity"}}, "REWRITE"},
      {{{"kind", "unsupported_claim"}}, "NO CITE"},
      {json::object(), "NO CITE"},
  };
  for (const auto& c : hints)
    EXPECT_EQ(suggestionHint(marginSuggestion(c.suggestion)), c.hint) << c.suggestion.dump();

  // Length and tags are set beforehand so the test can see that drafting from a gap keeps them
  // while it fills in target and papers.
  DraftRequest request;
  request.length = QStringLiteral("thorough");
  request.tags = {QStringLiteral("ml")};
  const auto [steer, drafted] = draftFromGap(marginSuggestion({{"kind", "coverage_gap"},
                                                               {"section_title", "Related Work"},
                                                               {"paper_ids", {3, 9}},
                                                               {"keys", {"vaswani2017", "bahdanau2015"}}}),
                                             request);
  // The title is put in curly quotes and the keys are joined with a comma in their given order.
  EXPECT_EQ(steer,
            QString::fromUtf8("Write a paragraph for \u201CRelated Work\u201D that brings in vaswani2017, "
                              "bahdanau2015."));
  EXPECT_EQ(drafted.target, "paragraph");
  EXPECT_EQ(drafted.paperIds, (QList<qint64>{3, 9}));
  EXPECT_EQ(drafted.tags, request.tags) << "the rest of the request stays";
  EXPECT_EQ(drafted.length, "thorough");

  // An empty title is treated like no title: the sentence says "this section" without quotes.
  const auto [bare, unused] =
      draftFromGap(marginSuggestion({{"kind", "coverage_gap"}, {"section_title", ""}}), request);
  EXPECT_EQ(bare, "Write a paragraph for this section that brings in .");
}

}  // namespace
}  // namespace quorvel
