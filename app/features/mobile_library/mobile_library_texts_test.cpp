/*
 * Checks the mobile texts against literal expected strings, mostly through tables of rows. Papers,
 * projects and notes are built from small JSON records with fromJson, so these tests also depend
 * on how the models read missing fields. The paper and project lines are parameterized suites,
 * while the other tables are looped over inside a single test. Regeneration quotes are plain
 * structs filled in by hand, and the offline notices take bare flags.
 */
#include "features/mobile_library/mobile_library_texts.h"

#include <gtest/gtest.h>

#include "models/paper.h"
#include "models/project.h"
#include "test_support.h"

namespace quorvel {
namespace {

// One row: a label, the JSON record to parse and the text expected from it. The pointers refer to
// string literals, which live as long as the program, so rows can be copied freely. The same shape
// serves both parameterized suites and the summary messages.
struct TextCase {
  const char* name;
  const char* record;
  const char* expected;
};

// Empty, but needed as its own type: GoogleTest ties the rows of an instantiation to a fixture, so
// paper rows and project rows must not share one.
class PaperMetaLines : public ::testing::TestWithParam<TextCase> {};

// The expected text is decoded as UTF-8 because the separator is a non-ASCII middle dot.
TEST_P(PaperMetaLines, AuthorsYearAndVenue) {
  EXPECT_EQ(paperMetaLine(Paper::fromJson(Json::parse(GetParam().record))),
            QString::fromUtf8(GetParam().expected));
}

// The rows drop one part at a time. An empty record still yields "Unknown author", a second author
// turns the first into "et al.", and a missing year or venue must leave no doubled or trailing
// separator.
INSTANTIATE_TEST_SUITE_P(
    Papers, PaperMetaLines,
    ::testing::Values(
        TextCase{"NoAuthors", R"({})", "Unknown author"},
        TextCase{"OneAuthorOnly", R"({"authors":[{"full_name":"Ada Byron"}]})", "Ada Byron"},
        TextCase{"TwoAuthorsYearVenue",
                 R"({"authors":[{"full_name":"Ada Byron"},{"full_name":"C. Babbage"}],"year":1843,
                    "venue":{"name":"Sketches"}})",
                 "Ada Byron et al. · 1843 · Sketches"},
        TextCase{"YearWithoutVenue", R"({"authors":[{"full_name":"Ada Byron"}],"year":2020})",
                 "Ada Byron · 2020"},
        TextCase{"VenueWithoutYear", R"({"venue":{"name":"NeurIPS"}})", "Unknown author · NeurIPS"}),
    test::CaseName());

class ProjectPickerMetas : public ::testing::TestWithParam<TextCase> {};

TEST_P(ProjectPickerMetas, CountAndWhoSharedIt) {
  EXPECT_EQ(projectPickerMeta(Project::fromJson(Json::parse(GetParam().record))),
            QString::fromUtf8(GetParam().expected));
}

// The rows follow the early exits of projectPickerMeta in turn: no papers, the user's own project,
// an owner matched across number and text, an owner missing from the members, and an owner without
// a name. In the last row the second entry has the name "Late", yet the first match has already
// ended the search.
INSTANTIATE_TEST_SUITE_P(
    Projects, ProjectPickerMetas,
    ::testing::Values(
        TextCase{"NoPapersEvenWhenShared",
                 R"({"paper_count":0,"role":"viewer","owner_id":7,"members":[{"user_id":7,"name":"Mira"}]})",
                 "No papers yet"},
        TextCase{"OnePaperOwned", R"({"paper_count":1,"role":"owner","owner_id":7,
                                     "members":[{"user_id":7,"name":"Me"}]})",
                 "1 paper"},
        TextCase{"SharedByTheOwnerNumberMatchesText",
                 R"({"paper_count":12,"role":"editor","owner_id":7,
                    "members":[{"user_id":"3","name":"Other"},{"user_id":"7","name":"Mira"}]})",
                 "12 papers · shared by Mira"},
        TextCase{
            "OwnerNotAmongMembers",
            R"({"paper_count":3,"role":"viewer","owner_id":"u9","members":[{"user_id":"u1","name":"A"}]})",
            "3 papers"},
        TextCase{"OwnerMemberWithoutName",
                 R"({"paper_count":3,"role":"viewer","owner_id":"u9","members":[{"user_id":"u9"}]})",
                 "3 papers"},
        TextCase{"FirstMatchingMemberDecides",
                 R"({"paper_count":2,"role":"viewer","owner_id":"u9",
                    "members":[{"user_id":"u9"},{"user_id":"u9","name":"Late"}]})",
                 "2 papers"}),
    test::CaseName());

// Each row pairs a sort with its phrase, and the counts double as plural checks: 0 and 2 take the
// "s", 1 does not. The count of 2000 pins down that no group separator appears in this line.
TEST(LibraryListMeta, PlaceCountAndTheSortPhrase) {
  struct Row {
    LibrarySort sort;
    qint64 count;
    const char* expected;
  };
  const Row rows[] = {
      {LibrarySort::relevance, 0, "All papers · 0 papers · best match first"},
      {LibrarySort::significance, 1, "All papers · 1 paper · most significant first"},
      {LibrarySort::added, 2, "All papers · 2 papers · recent first"},
      {LibrarySort::title, 2, "All papers · 2 papers · title, A–Z"},
      {LibrarySort::authors, 2, "All papers · 2 papers · first author, A–Z"},
      {LibrarySort::year, 2, "All papers · 2 papers · newest year first"},
      {LibrarySort::citations, 2000, "All papers · 2000 papers · most cited first"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(libraryListMeta(QStringLiteral("All papers"), row.sort, row.count),
              QString::fromUtf8(row.expected));
}

// Either status can mark a paper as failed: the first row fails in summarization and carries a
// reason, the second in parsing without one. The second also has a file, which shows that failure
// is reported ahead of "No summary yet."
TEST(PaperScreenMessages, InPlaceOfASummary) {
  const TextCase rows[] = {
      {"FailedWithTheServiceReason", R"({"summarization_status":"failed","summarization_error":"Too long."})",
       "Too long."},
      {"ParseFailedWithoutReason", R"({"parsing_status":"failed","has_file":true})",
       "Processing failed. The paper could not be read."},
      {"WithAFile", R"({"has_file":true})", "No summary yet."},
      {"Reference", R"({})", "No PDF for this paper. It is kept as a reference."},
  };
  for (const TextCase& row : rows)
    EXPECT_EQ(noSummaryMessage(Paper::fromJson(Json::parse(row.record))), QString::fromUtf8(row.expected))
        << row.name;

  // An empty record gives no processing step, so the general sentence is used. With a stage set,
  // the step's wording is placed after "Now: ".
  EXPECT_EQ(processingMessage(Paper::fromJson(Json::parse(R"({})"))),
            QStringLiteral("The summary is being written. It appears here as soon as it’s ready."));
  EXPECT_EQ(processingMessage(Paper::fromJson(Json::parse(R"({"summarization_stage":"queued"})"))),
            QStringLiteral("Now: queued. It appears here as soon as it’s ready."));
}

// Expects a JSON array with one object per note and keeps its order, which the tests rely on when
// they index the result. The parsed temporary lives until the loop ends, because the range-for
// holds on to it.
QList<ProjectNote> noteList(const char* json) {
  QList<ProjectNote> notes;
  for (const Json& each : Json::parse(json)) notes.append(ProjectNote::fromJson(each));
  return notes;
}

// Note b repeats "Theory" in lower case and note d repeats "reading" in capitals, so only
// "methods" adds a third chip. Note c has no tags and must survive only when no filter is set.
TEST(NoteTags, OneChipPerTagIgnoringCaseAndTheFilterKeepsBothSpellings) {
  const QList<ProjectNote> notes = noteList(R"([
    {"id":"a","tags":["Theory","reading"]},
    {"id":"b","tags":["theory"]},
    {"id":"c","tags":[]},
    {"id":"d","tags":["READING","methods"]}])");
  EXPECT_EQ(projectNoteTags(notes), (QList<QString>{"Theory", "reading", "methods"}));

  // Reduces notes to their ids, so that a comparison shows both which notes were kept and in what
  // order.
  auto ids = [](const QList<ProjectNote>& list) {
    QList<QString> out;
    for (const ProjectNote& note : list) out.append(note.id());
    return out;
  };
  EXPECT_EQ(ids(filterNotesByTag(notes, QStringLiteral("theory"))), (QList<QString>{"a", "b"}));
  EXPECT_EQ(ids(filterNotesByTag(notes, QStringLiteral("Reading"))), (QList<QString>{"a", "d"}));
  // No tag and an empty tag both mean no filter, so all four notes come back, including the
  // untagged one.
  EXPECT_EQ(ids(filterNotesByTag(notes, std::nullopt)).size(), 4);
  EXPECT_EQ(ids(filterNotesByTag(notes, QString())).size(), 4);
  EXPECT_TRUE(filterNotesByTag(notes, QStringLiteral("absent")).isEmpty());

  EXPECT_TRUE(noteTagChosen(QStringLiteral("Theory"), QStringLiteral("theory")));
  // The whole tag has to match; a prefix such as "theo" is not enough.
  EXPECT_FALSE(noteTagChosen(QStringLiteral("Theory"), QStringLiteral("theo")));
  EXPECT_FALSE(noteTagChosen(QStringLiteral("Theory"), std::nullopt));
}

// Note c has neither tags nor a source, yet "MANUAL" is expected. That default has to come from
// ProjectNote, since noteRowTag only puts the source in capitals.
TEST(NoteTags, TheRowTagIsTheFirstTagElseTheSource) {
  const QList<ProjectNote> notes = noteList(R"([
    {"id":"a","tags":["theory","x"],"source":"quick"},
    {"id":"b","tags":[],"source":"highlight"},
    {"id":"c"}])");
  EXPECT_EQ(noteRowTag(notes[0]), QStringLiteral("THEORY"));
  EXPECT_EQ(noteRowTag(notes[1]), QStringLiteral("HIGHLIGHT"));
  EXPECT_EQ(noteRowTag(notes[2]), QStringLiteral("MANUAL"));
}

TEST(OfflineTiles, ColumnsFollowTheWidthBetweenOneAndFour) {
  // The widths sit around the steps of (width + 8) / 148. 139 gives 147 / 148 = 0, raised to 1,
  // while 140 reaches 1 by itself. 288 gives exactly 2 and 436 exactly 3. 1366 would give 9 and is
  // capped at 4, and -50 truncates to 0 and is raised to 1.
  const std::pair<int, int> rows[] = {{0, 1},   {100, 1}, {139, 1}, {140, 1},  {288, 2},
                                      {292, 2}, {436, 3}, {600, 4}, {1366, 4}, {-50, 1}};
  for (const auto& [width, columns] : rows) EXPECT_EQ(offlineTileColumns(width), columns) << width;
}

// Each row states the outcome of five functions for one quote, so a change to one rule shows up
// beside the others that must stay in step with it.
TEST(RegenerateQuote, TheSheetStatesFromLoadingToShort) {
  struct Row {
    const char* name;
    RegenerateQuoteView quote;
    const char* cost;
    std::optional<QString> after;
    std::optional<QString> warning;
    const char* button;
    bool confirmable;
  };
  RegenerateQuoteView loading;
  loading.loading = true;
  // The base for most of the other quotes: each copies it and changes only what its case is about,
  // so a differing result can be traced to that field.
  RegenerateQuoteView ready;
  ready.ready = true;
  ready.cost = 1200;
  ready.ownBalance = 5000;
  // The boundary of the strict comparison: an equal balance is enough, leaves "0" and can still be
  // confirmed.
  RegenerateQuoteView exact = ready;
  exact.ownBalance = 1200;
  // A balance of 1 selects the singular "there is 1" in the warning.
  RegenerateQuoteView shortByOne = ready;
  shortByOne.ownBalance = 1;
  shortByOne.cost = 2;
  // Short by 100. The warning writes 1200 and 1100 in plain digits, while the cost and button
  // texts for the same quote show "1,200".
  RegenerateQuoteView shortMany = ready;
  shortMany.ownBalance = 1100;
  // With another payer there is no own balance, so neither a remainder nor a warning appears, yet
  // the quote can be confirmed.
  RegenerateQuoteView otherPays = ready;
  otherPays.ownBalance = std::nullopt;
  otherPays.payerName = QStringLiteral("Mira");
  // A price of 0 is still a known price: the cost reads "0 credits" and the balance stays at
  // 5,000, but the button leaves the figure out.
  RegenerateQuoteView free = ready;
  free.cost = 0;
  // All defaults, so neither loading nor ready, which is how a price that could not be fetched
  // looks to these functions.
  RegenerateQuoteView failed;
  RegenerateQuoteView offline = ready;
  offline.online = false;
  RegenerateQuoteView notAllowed = ready;
  notAllowed.allowed = false;
  RegenerateQuoteView running = ready;
  running.regenerating = true;
  const Row rows[] = {
      {"Loading", loading, "Loading settings and prices…", std::nullopt, std::nullopt, "Regenerate", false},
      {"Ready", ready, "1,200 credits", QStringLiteral("3,800"), std::nullopt, "Regenerate · 1,200 CR", true},
      {"BalanceEqualToCost", exact, "1,200 credits", QStringLiteral("0"), std::nullopt,
       "Regenerate · 1,200 CR", true},
      {"ShortByOne", shortByOne, "2 credits", std::nullopt,
       QStringLiteral("Regenerating this summary needs 2 credits and there is 1 available."),
       "Regenerate · 2 CR", false},
      {"ShortPlainDigits", shortMany, "1,200 credits", std::nullopt,
       QStringLiteral("Regenerating this summary needs 1200 credits and there are 1100 available."),
       "Regenerate · 1,200 CR", false},
      {"OtherPayer", otherPays, "1,200 credits", std::nullopt, std::nullopt, "Regenerate · 1,200 CR", true},
      {"Free", free, "0 credits", QStringLiteral("5,000"), std::nullopt, "Regenerate", true},
      {"PriceFailed", failed, "Price unavailable", std::nullopt, std::nullopt, "Regenerate", false},
      {"Offline", offline, "1,200 credits", QStringLiteral("3,800"), std::nullopt, "Regenerate · 1,200 CR",
       false},
      {"WithoutSpendRight", notAllowed, "1,200 credits", QStringLiteral("3,800"), std::nullopt,
       "Regenerate · 1,200 CR", false},
      {"AlreadyRunning", running, "1,200 credits", QStringLiteral("3,800"), std::nullopt,
       "Regenerate · 1,200 CR", false},
  };
  for (const Row& row : rows) {
    // Adds the row's name to any failure message below, since all rows share the same expectation
    // lines.
    SCOPED_TRACE(row.name);
    EXPECT_EQ(regenerateCostText(row.quote), QString::fromUtf8(row.cost));
    EXPECT_EQ(regenerateBalanceAfterText(row.quote), row.after);
    EXPECT_EQ(regenerateShortWarning(row.quote), row.warning);
    EXPECT_EQ(regenerateButtonText(row.quote), QString::fromUtf8(row.button));
    EXPECT_EQ(regenerateConfirmable(row.quote), row.confirmable);
  }
  EXPECT_EQ(regeneratePaidFromText(otherPays), QStringLiteral("Mira’s credits"));
  EXPECT_EQ(regeneratePaidFromText(ready), QStringLiteral("your credits"));
  RegenerateQuoteView depth;
  // The first element spells out std::pair so that the list's type can be deduced, and the bare
  // braces after it convert to that type. Both "standard" and an empty depth must fall through to
  // "Standard".
  for (const auto& [key, text] :
       {std::pair{"brief", "Brief"}, {"deep", "Deep"}, {"standard", "Standard"}, {"", "Standard"}}) {
    depth.depth = QString::fromUtf8(key);
    EXPECT_EQ(regenerateDepthText(depth), QString::fromUtf8(text));
  }
}

// Rows with equal before and after flags stand for a toggle that changed nothing and must be
// errors. The others are real changes, where the wifi flag affects only the text for keeping and
// the tablet flag names the device on removal.
TEST(PaperOfflineToggle, OnlyARealChangeConfirmsAndTheDeviceFollowsTheForm) {
  struct Row {
    const char* name;
    bool before, after, wifi, tablet;
    std::optional<QString> message;
    const char* title;
    const char* text;
    bool error;
  };
  const Row rows[] = {
      {"KeptWaitingForWifi", false, true, true, false, std::nullopt, "Kept offline",
       "It downloads on Wi‑Fi, then reads and searches without a connection.", false},
      {"KeptAtOnce", false, true, false, true, std::nullopt, "Kept offline",
       "Readable and searchable without a connection.", false},
      {"RemovedOnAPhone", true, false, false, false, std::nullopt, "Removed from this phone",
       "The PDF will download again when you open it.", false},
      {"RemovedOnATablet", true, false, false, true, std::nullopt, "Removed from this tablet",
       "The PDF will download again when you open it.", false},
      {"RefusedWithTheApplicationsMessage", false, false, false, false, QStringLiteral("The disk is full."),
       "Not kept offline", "The disk is full.", true},
      {"RemovalRefusedWithoutMessage", true, true, false, true, std::nullopt, "Still kept offline",
       "The paper could not be removed from this tablet.", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const OfflineNotice notice =
        paperOfflineToggleNotice(row.before, row.after, row.wifi, row.message, row.tablet);
    EXPECT_EQ(notice.title, QString::fromUtf8(row.title));
    EXPECT_EQ(notice.text, QString::fromUtf8(row.text));
    EXPECT_EQ(notice.error, row.error);
  }
  EXPECT_EQ(
      paperKeptThroughScopeNotice(true).text,
      QStringLiteral("Its project or folder keeps it on this tablet. Change that in Offline and sync."));
  // Checks the order of the two flags: direct wins when both are set, and inherited needs
  // keptAtAll alone.
  EXPECT_EQ(paperOfflineState(true, true), PaperOfflineState::direct);
  EXPECT_EQ(paperOfflineState(false, true), PaperOfflineState::inherited);
  EXPECT_EQ(paperOfflineState(false, false), PaperOfflineState::none);
}

}  // namespace
}  // namespace quorvel
