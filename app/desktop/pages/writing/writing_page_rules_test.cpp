/*
 * Checks the plain functions behind the writing page, which turn facts about presence, saving,
 * counts and warnings into labels, rows, names and positions. The tests call them on hand-built
 * values with no page, service or event loop, and mostly compare complete strings, so a change of
 * wording or spacing fails here. Save status is a table: a base set of facts is built, adjusted
 * per row and run through one parameterised test. The banner tests instead change one set of facts
 * step by step, so a later step inherits what earlier ones set and their order matters.
 */
#include "desktop/pages/writing/writing_page_rules.h"

#include <gtest/gtest.h>

#include "models/json.h"

namespace quorvel {
namespace {

// Sets the name alone; the guest flag keeps its default, so a test that wants a guest must set it
// on the result.
RemoteCursor named(const QString& name) {
  RemoteCursor cursor;
  cursor.name = name;
  return cursor;
}

TEST(WritingPresence, CountsPeopleNotFirstNames) {
  // Two people share the first name Ada but have different full names, so they count separately:
  // one named plus 2 more makes three.
  EXPECT_EQ(presenceLabel({named(QStringLiteral("Ada Lovelace")), named(QStringLiteral("Ada King")),
                           named(QStringLiteral("Grace"))}),
            QStringLiteral("Ada and 2 more are editing this file"));
  // The names are equal once the outer spaces are trimmed, so this is one person with two cursors
  // and no "and 1 more".
  EXPECT_EQ(presenceLabel({named(QStringLiteral(" Grace Hopper ")), named(QStringLiteral("Grace Hopper"))}),
            QStringLiteral("Grace is editing this file"));
  // A guest who took a member's name keeps the guest mark.
  RemoteCursor guest = named(QStringLiteral("Tomas Verhoeven (guest)"));
  guest.guest = true;
  EXPECT_EQ(presenceLabel({guest}), QStringLiteral("Tomas (guest) is editing this file"));
  // Shortened to first names these two would look alike, yet they still count as two people.
  EXPECT_EQ(presenceLabel({guest, named(QStringLiteral("Tomas Verhoeven"))}),
            QStringLiteral("Tomas (guest) and 1 more are editing this file"));
  // A blank or null name stands for nobody, so a list of only such cursors gives no label, just as
  // the empty list does.
  EXPECT_FALSE(presenceLabel({named(QStringLiteral("  ")), named(QString())}));
  EXPECT_FALSE(presenceLabel({}));
}

TEST(WritingPlainHtml, StoredHtmlBecomesADocumentAndTextAParagraph) {
  // The comparison is on the exact text, so key order and the absence of spaces between tokens are
  // part of what is checked. The adjacent raw literals join into one string, here in the middle of
  // "Field notes".
  EXPECT_EQ(plainDocumentFromHtml(QStringLiteral("<p>Field notes</p>")),
            QStringLiteral(
                R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Field )"
                R"(notes"}]}]})"));
  // Inline markup outside any block gets a paragraph around it. Bold becomes a mark on its own
  // text node, and the space after the tag stays at the start of the next node.
  EXPECT_EQ(plainDocumentFromHtml(QStringLiteral("<b>Bold</b> words")),
            QStringLiteral(
                R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Bold",)"
                R"("marks":[{"type":"bold"}]},{"type":"text","text":" words"}]}]})"));
  EXPECT_FALSE(plainDocumentFromHtml(QStringLiteral("  ")));
  // Deeper than the shared document takes is read flattened, not refused.
  QString deep;
  // The quotes are never closed, so the parser sees 200 nested levels with the paragraph
  // innermost.
  for (int i = 0; i < 200; ++i) deep += QStringLiteral("<blockquote>");
  deep += QStringLiteral("<p>core</p>");
  const auto flattened = plainDocumentFromHtml(deep);
  ASSERT_TRUE(flattened);
  EXPECT_TRUE(flattened->contains(QStringLiteral("core")));
  // The word appears in the output only as a node's type, so the count is the number of quote
  // levels kept: fewer than 70 of the 200.
  EXPECT_LT(flattened->count(QStringLiteral("blockquote")), 70);
}

TEST(WritingSafeName, EveryRunOfUnsafeCharactersBecomesOneSpace) {
  // The final question mark is a run too, but the space it turns into does not stay at the end of
  // the name.
  EXPECT_EQ(safeFileName(QStringLiteral("Why flows stall?")), QStringLiteral("Why flows stall"));
  // The colon is one run, the space after it is not unsafe: two spaces.
  EXPECT_EQ(safeFileName(QStringLiteral("Part 1: methods")), QStringLiteral("Part 1  methods"));
  // Dots are kept. The three slashes are separate runs, so each gives its own space.
  EXPECT_EQ(safeFileName(QStringLiteral("../../etc/passwd")), QStringLiteral(".. .. etc passwd"));
  // After C++ unescaping, nine unsafe characters stand between a and b, and as one run they give a
  // single space.
  EXPECT_EQ(safeFileName(QStringLiteral("a\\/:*?\"<>|b")), QStringLiteral("a b"));
}

// One row of the save status table: the facts that go in and the status expected out.
struct StatusCase {
  // Becomes the test's name through the generator at the end of the table, so it must be unique
  // and use only letters, digits or underscores.
  const char* name;
  SaveFacts facts;
  // Empty means no status is expected; tone and detail are then not compared, and such rows leave
  // them as {}.
  std::optional<QString> label;
  ChromeStatusTone tone;
  QString detail;
};

// An open, editable live file with a session, in the given state. The dirty, storedLocally and
// tooLarge flags keep their defaults even for CollabState::dirty, because state and flags are
// separate inputs; a row that needs a flag sets it through with().
SaveFacts live(CollabState state) {
  SaveFacts facts;
  facts.writingOpen = true;
  facts.mode = FileMode::live;
  facts.hasSession = true;
  facts.state = state;
  facts.canEdit = true;
  return facts;
}

// Works on its own copy and returns it, so a table row can adjust a base set of facts inside one
// expression.
SaveFacts with(SaveFacts facts, const std::function<void(SaveFacts&)>& change) {
  change(facts);
  return facts;
}

class WritingSaveStatus : public ::testing::TestWithParam<StatusCase> {};

TEST_P(WritingSaveStatus, ReadsTheFirstMatchingRow) {
  const StatusCase& c = GetParam();
  const auto status = saveStatus(c.facts);
  // Must come before the dereferences below: if only one side had a status, reading the other
  // would be undefined behaviour. Rows where neither has one end at the return.
  ASSERT_EQ(status.has_value(), c.label.has_value());
  if (!status) return;
  EXPECT_EQ(status->label, *c.label);
  EXPECT_EQ(status->tone, c.tone);
  EXPECT_EQ(status->detail, c.detail);
}

// Local time, so the expected "SAVED 12:05" does not depend on the time zone of the machine
// running the test.
const QDateTime kNoon = QDateTime(QDate(2026, 2, 6), QTime(12, 5), Qt::LocalTime);

// Several rows fix which fact wins when two apply. A store error beats the dirty state, and an
// update that is too large beats both dirty and saving. A file that cannot be edited reads VIEW
// ONLY without the edit right but READ ONLY with it, while a binary file gets no status.
INSTANTIATE_TEST_SUITE_P(
    Rows, WritingSaveStatus,
    ::testing::Values(
        StatusCase{"noWriting", {}, std::nullopt, {}, {}},
        StatusCase{"liveWithoutSession",
                   with(live(CollabState::saved), [](auto& f) { f.hasSession = false; }),
                   std::nullopt,
                   {},
                   {}},
        StatusCase{
            "storeError",
            with(live(CollabState::dirty), [](auto& f) { f.storeError = QStringLiteral("disk full"); }),
            QStringLiteral("NOT SAVED LOCALLY"), ChromeStatusTone::problem, QStringLiteral("disk full")},
        StatusCase{"opening", live(CollabState::opening), std::nullopt, {}, {}},
        StatusCase{"savedNoTime", live(CollabState::saved), QStringLiteral("SAVED"), ChromeStatusTone::saved,
                   QStringLiteral("All changes saved")},
        StatusCase{"savedAt", with(live(CollabState::saved), [](auto& f) { f.savedAt = kNoon; }),
                   QStringLiteral("SAVED 12:05"), ChromeStatusTone::saved,
                   QStringLiteral("All changes saved")},
        StatusCase{"dirty", live(CollabState::dirty), QStringLiteral("EDITING"), ChromeStatusTone::pending,
                   QStringLiteral("Changes save a moment after you stop typing")},
        StatusCase{"offlineStored",
                   with(live(CollabState::offline),
                        [](auto& f) {
                          // Both flags matter when offline: dirty without storedLocally gives NOT
                          // SAVED, and neither gives the calmer OFFLINE, as the next two rows
                          // show.
                          f.storedLocally = true;
                          f.dirty = true;
                        }),
                   QStringLiteral("SAVED LOCALLY"), ChromeStatusTone::problem,
                   QStringLiteral("Recoverable on this computer; waiting to sync with the server")},
        StatusCase{"offlineNotStored", with(live(CollabState::offline), [](auto& f) { f.dirty = true; }),
                   QStringLiteral("NOT SAVED"), ChromeStatusTone::problem,
                   QStringLiteral("Keep this file open until your edits are saved")},
        // Opened offline with nothing typed: nothing is unsaved.
        StatusCase{"offlineNothingTyped", live(CollabState::offline), QStringLiteral("OFFLINE"),
                   ChromeStatusTone::pending,
                   QStringLiteral("Edits are kept on this computer until the service is back")},
        // An update too large to send never reads as a save about to happen.
        StatusCase{"tooLargeWhileEditing", with(live(CollabState::dirty), [](auto& f) { f.tooLarge = true; }),
                   QStringLiteral("NOT SAVED"), ChromeStatusTone::problem,
                   WritingCollabSession::tooLargeMessage()},
        StatusCase{"tooLargeWhileSaving", with(live(CollabState::saving), [](auto& f) { f.tooLarge = true; }),
                   QStringLiteral("NOT SAVED"), ChromeStatusTone::problem,
                   WritingCollabSession::tooLargeMessage()},
        StatusCase{"conflict", live(CollabState::conflict), QStringLiteral("RECOVER DRAFT"),
                   ChromeStatusTone::pending, QStringLiteral("This file changed outside the shared editor")},
        StatusCase{"failed", live(CollabState::failed), QStringLiteral("NOT SAVED"),
                   ChromeStatusTone::problem, QStringLiteral("Your changes could not be saved")},
        StatusCase{"readOnlyNoRight",
                   with({}, [](auto& f) { f.writingOpen = true, f.mode = FileMode::readOnly; }),
                   QStringLiteral("VIEW ONLY"), ChromeStatusTone::saved,
                   QStringLiteral("You can read, search and copy")},
        StatusCase{
            "readOnlyWithRight",
            with({}, [](auto& f) { f.writingOpen = true, f.mode = FileMode::plain, f.canEdit = true; }),
            QStringLiteral("READ ONLY"), ChromeStatusTone::saved, QStringLiteral("This file is read-only")},
        StatusCase{
            "binaryWithRight",
            with({}, [](auto& f) { f.writingOpen = true, f.mode = FileMode::binary, f.canEdit = true; }),
            std::nullopt,
            {},
            {}}),
    [](const ::testing::TestParamInfo<StatusCase>& caseInfo) { return std::string(caseInfo.param.name); });

TEST(WritingWebAddress, ReplacesTheBasePathAndNamesTheOpenFile) {
  const QUrl base(QStringLiteral("https://app.example.org/some/path?x=1"));
  // Only the scheme and host of the base survive; its path and its x=1 query are dropped.
  // FullyEncoded keeps the space in "f 1" visible as %20, which the default formatting would
  // decode.
  EXPECT_EQ(webWritingUri(base, QStringLiteral("f 1"), QStringLiteral("p1"), QStringLiteral("w2"))
                .toString(QUrl::FullyEncoded),
            QStringLiteral("https://app.example.org/workspace/p1/writing/w2?file=f%201"));
  // Without a file there is no query at all, not an empty file parameter.
  EXPECT_EQ(webWritingUri(base, std::nullopt, QStringLiteral("p1"), QStringLiteral("w2"))
                .toString(QUrl::FullyEncoded),
            QStringLiteral("https://app.example.org/workspace/p1/writing/w2"));
}

TEST(WritingReplaceToast, SaysHowManyMatches) {
  // Nothing replaced means no text, and so nothing to announce.
  EXPECT_FALSE(replacedText(0));
  EXPECT_EQ(replacedText(1), QStringLiteral("Replaced 1 match"));
  EXPECT_EQ(replacedText(3), QStringLiteral("Replaced 3 matches"));
}

TEST(WritingSuggestionStep, WrapsAndRestartsFromAMissingOne) {
  // The arguments are the current index, the number of items and the step. An empty list has no
  // index to give.
  EXPECT_FALSE(steppedIndex(0, 0, 1));
  EXPECT_EQ(steppedIndex(2, 3, 1), 0);
  EXPECT_EQ(steppedIndex(-1, 3, 1), 0);
  // A missing current item, -1, is stepped like any position: -1 - 1 = -2, which wraps by 3 to 1,
  // not to the last index, 2.
  EXPECT_EQ(steppedIndex(-1, 3, -1), 1);
  EXPECT_EQ(steppedIndex(0, 1, -1), 0);
}

TEST(WritingCitePicker, OpensAboveTheCaretNearTheBottomAndStaysInside) {
  const QSizeF area(800, 600);
  // With room below, the picker goes 12 left of the caret and 30 under it: 200 - 12 = 188 and 100
  // + 30 = 130.
  EXPECT_EQ(citePickerPlace(QPointF(200, 100), area), QPointF(188, 130));
  // Too near the bottom, it opens above instead: 500 - 330 = 170.
  EXPECT_EQ(citePickerPlace(QPointF(200, 500), area), QPointF(188, 170));
  // The left edge goes no further right than 432 before the area's right edge: 800 - 432 = 368. In
  // the next case 300 - 432 is negative, so the left margin of 12 wins.
  EXPECT_EQ(citePickerPlace(QPointF(790, 100), area), QPointF(368, 130));
  EXPECT_EQ(citePickerPlace(QPointF(790, 100), QSizeF(300, 600)), QPointF(12, 130));
  // With no caret known, a fixed place near the top left is used.
  EXPECT_EQ(citePickerPlace(std::nullopt, area), QPointF(108, 66));
  // Both limits apply at once: 5 - 12 is held to 12, and opening above at 200 - 330 = -130 is held
  // to 8.
  EXPECT_EQ(citePickerPlace(QPointF(5, 200), QSizeF(800, 300)), QPointF(12, 8));
}

TEST(WritingCounts, CountDistinctKeysAndPlainCitationObjects) {
  const FileCounts latex = countSource(
      WritingFormat::latex, QStringLiteral("Flow \\cite{a} and again \\cite{a} then \\cite{b}.\n"));
  // LaTeX citations count by distinct key: a is cited twice and b once, which makes 2.
  EXPECT_EQ(latex.citations, 2);
  // Neither citation node carries a key, so both count as objects. One has spaces around its colon
  // and the other lacks attrs, so the count must depend on neither detail.
  const QString plain =
      QStringLiteral(R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Two )"
                     R"(words"},{"type" : "citation","attrs":{}},{"type":"citation"}]}]})");
  EXPECT_EQ(countSource(WritingFormat::plain, plain).citations, 2);
}

TEST(WritingBanners, OfflineAndBlockedRowsSayWhereTheEditsAre) {
  BannerFacts facts;
  facts.hasSession = true;
  facts.state = CollabState::offline;
  facts.error = QStringLiteral("The service is unreachable.");
  facts.storedLocally = true;
  const QList<BannerRow> offline = bannerRows(facts);
  ASSERT_EQ(offline.size(), 1);
  // One full stop, not two.
  EXPECT_EQ(offline[0].text,
            QStringLiteral("Saved on this computer: The service is unreachable. Retrying\u2026"));
  // Typed, not yet kept anywhere: the row says so.
  facts.storedLocally = false;
  facts.dirty = true;
  // value(0) yields a default row when the list is empty, so a missing banner fails the comparison
  // instead of reading out of range.
  EXPECT_EQ(bannerRows(facts).value(0).text,
            QStringLiteral("Not saved yet: The service is unreachable. Retrying\u2026"));
  // The connection went with every edit already on the service: nothing is
  // called unsaved, and the row is no alarm.
  facts.dirty = false;
  const QList<BannerRow> clean = bannerRows(facts);
  ASSERT_EQ(clean.size(), 1);
  EXPECT_EQ(clean[0].text, QStringLiteral("Offline: The service is unreachable. Everything typed so far is "
                                          "saved; new edits are kept here. Retrying\u2026"));
  EXPECT_FALSE(clean[0].danger);
  facts.state = CollabState::conflict;
  facts.blocked = true;
  facts.storedLocally = false;
  facts.fileError = QStringLiteral("The file could not open.");
  const QList<BannerRow> rows = bannerRows(facts);
  // A conflict, a file error and blocked sharing are reported together, in that order, and none
  // replaces another.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].button, BannerButton::recover);
  EXPECT_EQ(rows[1], (BannerRow{QStringLiteral("The file could not open."), true, BannerButton::retry}));
  // The dirty flag is still false from the step before, so a blocked row reads "Not saved yet"
  // without it, whereas the offline row above needed it. The error text also carries over from the
  // start.
  EXPECT_EQ(rows[2].text,
            QStringLiteral("Not saved yet: The service is unreachable. Automatic sharing stopped."));
}

TEST(WritingBanners, ATooLargeUpdateAndAnOfflineCopySayWhatHolds) {
  BannerFacts facts;
  facts.hasSession = true;
  facts.state = CollabState::dirty;
  facts.tooLarge = true;
  facts.dirty = true;
  // Comparing the whole list also proves that the dirty state adds no second row. There is no
  // button, since this row offers no action.
  EXPECT_EQ(bannerRows(facts),
            (QList<BannerRow>{{WritingCollabSession::tooLargeMessage(), true, BannerButton::none}}));

  BannerFacts copy;
  copy.hasSession = true;
  copy.state = CollabState::offline;
  copy.openedFromCopy = true;
  copy.error = QStringLiteral("Could not reach Quorvel.");
  const QList<BannerRow> rows = bannerRows(copy);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_FALSE(rows[0].danger) << "nothing typed, nothing lost";
  EXPECT_TRUE(rows[0].text.startsWith(QStringLiteral("Offline: this is the copy kept on this computer")));
  // Once typed, the row says where the edits are, as for any outage.
  copy.dirty = true;
  // openedFromCopy stays true, so the row below shows that stored edits take precedence over the
  // wording for a kept copy.
  copy.storedLocally = true;
  EXPECT_EQ(bannerRows(copy)[0].text,
            QStringLiteral("Saved on this computer: Could not reach Quorvel. Retrying\u2026"));
}

TEST(WritingStrips, ClaimsFirstThenDiagnosticsUpToThree) {
  QList<UncitedClaim> claims;
  for (int i = 0; i < 2; ++i)
    claims << UncitedClaim::fromJson(Json{{"file_path", "intro.tex"}, {"line", 4 + i}});
  claims << UncitedClaim::fromJson(Json{{"file_path", "intro.tex"}});
  QList<CompileDiagnostic> diagnostics;
  diagnostics << CompileDiagnostic::fromJson(
      Json{{"line", 9}, {"severity", "error"}, {"message", "Undefined"}});
  diagnostics << CompileDiagnostic::fromJson(Json{{"severity", "warning"}});
  const QList<StripRow> rows = warningStrips(claims, diagnostics);
  // Only two of the three claims get in, which leaves the third place to the first diagnostic.
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].text, QStringLiteral("Line 4 makes a claim with no citation \u00b7 "));
  // The error severity sets the flag to true, and the line number appears both in the text and as
  // the row's own line.
  EXPECT_EQ(rows[2], (StripRow{QStringLiteral("Line 9: Undefined"), QString(), true, 9}));
  // The claim without a line is shown when there is room for it: one claim plus two diagnostics
  // makes three.
  const QList<StripRow> onlyDiagnostics = warningStrips({claims[2]}, diagnostics);
  ASSERT_EQ(onlyDiagnostics.size(), 3);
  EXPECT_EQ(onlyDiagnostics[0].line, 0);  // a claim without a line
  EXPECT_EQ(onlyDiagnostics[2], (StripRow{QStringLiteral("Line 1: "), QString(), false, 1}));
}

}  // namespace
}  // namespace quorvel
