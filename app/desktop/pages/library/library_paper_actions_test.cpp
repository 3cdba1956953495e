/*
 * Checks what the library's paper actions tell the user and send to the service, with scripted
 * replies in place of a real one. Two parameterised suites compare outcome and dialog wording with
 * exact strings. The fixture loads a page of three papers, then builds the actions over the
 * library, session, selection and toast list it shares with them. A test scripts its replies
 * first, awaits an action, then reads the toasts and, in places, the recorded request, the
 * clipboard text or the route.
 */
#include "desktop/pages/library/library_paper_actions.h"

#include <gtest/gtest.h>

#include "desktop/pages/library/library_dialogs.h"
#include "features/library/library_citation.h"
#include "features/library/library_selection.h"
#include "features/library/library_test_fixture.h"
#include "state/toasts.h"
#include "test_support.h"

namespace quorvel {
namespace {

struct OutcomeCase {
  const char* name;
  qint64 done, failed;
  QString verb, expected;
};

class OutcomeTexts : public ::testing::TestWithParam<OutcomeCase> {};

// The total in the text is done plus failed, so 2 done and 1 failed reads "2 of 3". With no
// failures the "of" form is dropped and one paper is singular; the "of" form keeps the plural even
// for a total of 1. An empty verb leaves no leading space.
TEST_P(OutcomeTexts, CountsWhatWasDone) {
  EXPECT_EQ(libraryOutcome(GetParam().done, GetParam().failed, GetParam().verb), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeTexts,
    ::testing::Values(OutcomeCase{"One", 1, 0, "Deleted", "Deleted 1 paper"},
                      OutcomeCase{"Three", 3, 0, "Deleted", "Deleted 3 papers"},
                      OutcomeCase{"SomeFailed", 2, 1, "Deleted", "Deleted 2 of 3 papers"},
                      OutcomeCase{"AllFailed", 0, 1, "Deleted", "Deleted 0 of 1 papers"},
                      OutcomeCase{"ReadVerb", 3, 0, "Marked as read", "Marked as read 3 papers"},
                      OutcomeCase{"NoVerb", 2, 1, "", "2 of 3 papers"}),
    test::CaseName());

struct DialogTextCase {
  const char* name;
  QString actual, expected;
};

class DialogTexts : public ::testing::TestWithParam<DialogTextCase> {};

TEST_P(DialogTexts, ReadAsWritten) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// Longer than a title may be in the delete message: the 80 characters come back as 69 and an
// ellipsis, 70 in all.
const QString kLong = QString(80, u'x');

// The delete message names at most three papers and counts the rest, so five titles give three
// names "and 2 more", while exactly three give no count.
INSTANTIATE_TEST_SUITE_P(
    Cases, DialogTexts,
    ::testing::Values(
        DialogTextCase{"MoveOneTitle", moveDialogTitle(1), "Move paper to a folder"},
        DialogTextCase{"MoveFourTitle", moveDialogTitle(4), "Move 4 papers to a folder"},
        DialogTextCase{"MoveOneAction", moveDialogAction(1), "Move paper"},
        DialogTextCase{"MoveFourAction", moveDialogAction(4), "Move 4 papers"},
        DialogTextCase{"MoveOneText", moveDialogText(1),
                       "It leaves the folders it is in now. Nothing else about it changes."},
        DialogTextCase{"MoveTwoText", moveDialogText(2),
                       "They leave the folders they are in now. Nothing else about them changes."},
        DialogTextCase{"TagOne", tagDialogTitle(1), "Add a tag"},
        DialogTextCase{"TagThree", tagDialogTitle(3), "Tag 3 papers"},
        DialogTextCase{"DeleteOneTitle", deleteDialogTitle(1), "Delete this paper?"},
        DialogTextCase{"DeleteFiveAction", deleteDialogAction(5), "Delete 5 papers"},
        DialogTextCase{
            "DeleteOneMessage", deleteDialogMessage({"A"}),
            "“A” goes to Recently deleted, where it can be restored until the project’s bin is emptied. "
            "Notes and drafts that cite it keep their text."},
        DialogTextCase{
            "DeleteFiveMessage", deleteDialogMessage({"A", "B", kLong, "D", "E"}),
            "“A”, “B”, “" + QString(69, u'x') +
                "…” and 2 more go to Recently deleted, where they can be restored until the project’s "
                "bin is emptied. Notes and drafts that cite them keep their text."},
        DialogTextCase{"DeleteThreeNamesAll",
                       deleteDialogMessage({"A", "B", "C"}).section(QStringLiteral(" go "), 0, 0),
                       "“A”, “B”, “C”"},
        DialogTextCase{"Shortfall", processShortfallText(1200, 350),
                       "Processing this paper needs 1,200 credits and there are 350 available."},
        DialogTextCase{
            "Confirm", processConfirmText("T", 12, "your credits"),
            "Run the unfinished processing stages for “T”, using up to 12 credits from your credits. "
            "Stages already charged this cycle may rerun free."}),
    test::CaseName());

// Paper ids 1, 2 and 3 in the tests stand for the loaded page. The dependencies are passed by
// position, so a new one has to be added in the right place here and in the compare test.
class PaperActionsTest : public LibraryControllerTest {
 protected:
  void SetUp() override {
    LibraryControllerTest::SetUp();
    library->autoSelect = false;
    // The reply has to be registered before loadPapers asks for it.
    service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB, kPaperC})));
    test::await(library->loadPapers());
    actions = std::make_unique<LibraryPaperActions>(
        LibraryPaperActionsDeps{*library,
                                selection,
                                *session,
                                quorvelApi,
                                toasts,
                                [] { return nullptr; },
                                {},
                                [this](const QString& text) { copied = text; },
                                {}});
  }
  void TearDown() override {
    // The actions were built from the library and session of the base fixture, so they go before
    // the base tears its own state down.
    actions.reset();
    LibraryControllerTest::TearDown();
  }
  // Messages in the controller's order; the tests read the last one as the newest.
  QStringList texts() const {
    QStringList out;
    for (const ToastMessage& toast : toasts.toasts()) out << toast.message;
    return out;
  }
  void waitForQuiet() {
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }

  LibrarySelection selection;
  ToastController toasts{clock};
  std::unique_ptr<LibraryPaperActions> actions;
  // Empty until the copy callback runs, which tells "nothing was copied" apart from "an empty text
  // was copied".
  std::optional<QString> copied;
};

// The first scripted reply answers the delete and the second the undo. Paper 2 fails to delete, so
// the undo asks for 1 and 3; paper 3 then fails to come back, which makes 1 of 2 rather than 1 of
// 3.
TEST_F(PaperActionsTest, UndoOfADeleteRestoresOnlyWhatWasDeletedAndCountsWhatCameBack) {
  service.onSequence("POST", api("/projects/p1/papers/bulk"),
                     {FixtureReply::json(200, R"({"done":2,"failed":[{"paper_id":2,"reason":"locked"}]})"),
                      FixtureReply::json(200, R"({"done":1,"failed":[{"paper_id":3,"reason":"gone"}]})")});
  test::await(actions->remove({1, 2, 3}));
  ASSERT_EQ(texts(), QStringList{"Deleted 2 of 3 papers"});
  ASSERT_EQ(toasts.toasts().first().actionLabel, "Undo");
  toasts.toasts().first().action();
  // The toast's action is a plain call with nothing to await, so the test polls for the second
  // toast.
  ASSERT_TRUE(test::waitUntil([&] { return texts().size() == 2; }));
  EXPECT_EQ(texts().last(), "Restored 1 of 2 papers");
  const auto bulk = sent("POST", "/projects/p1/papers/bulk");
  ASSERT_EQ(bulk.size(), 2u);
  // The first recorded request is the delete and the last one the undo.
  EXPECT_EQ(Json::parse(bulk.back().body)["paper_ids"], Json::parse("[1,3]")) << "paper 2 was never deleted";
  waitForQuiet();
}

// With nothing done there is no id left to restore, so the toast carries no action label at all.
TEST_F(PaperActionsTest, ADeleteThatFailedEverywhereOffersNoUndo) {
  service.on("POST", api("/projects/p1/papers/bulk"),
             FixtureReply::json(200, R"({"done":0,"failed":[{"paper_id":1},{"paper_id":2}]})"));
  test::await(actions->remove({1, 2}));
  EXPECT_EQ(texts(), QStringList{"Deleted 0 of 2 papers"});
  EXPECT_FALSE(toasts.toasts().first().actionLabel.has_value());
  waitForQuiet();
}

// The count comes from the reply: two ids are asked for, one is done and one is refused, hence 1
// of 2.
TEST_F(PaperActionsTest, RestoreReportsWhatTheServiceRestoredNotWhatWasAsked) {
  service.on("POST", api("/projects/p1/papers/bulk"),
             FixtureReply::json(200, R"({"done":1,"failed":[{"paper_id":2,"reason":"purged"}]})"));
  test::await(actions->restore({1, 2}));
  EXPECT_EQ(texts(), QStringList{"Restored 1 of 2 papers"});
  waitForQuiet();
}

// One paper's tag change can wait in the queue, and its toast says so. Two papers take the bulk
// path, which is not queued, so the second toast is an error and must not begin with "Queued".
TEST_F(PaperActionsTest, OfflineOnlyASingleLoadedPaperIsPromisedAsQueued) {
  offline();
  test::await(actions->tag({1}, QStringLiteral("  methods ")));
  EXPECT_EQ(texts(), QStringList{"Queued 1 tag change for sync"});
  test::await(actions->tag({1, 2}, QStringLiteral("methods")));
  ASSERT_EQ(toasts.toasts().size(), 2);
  EXPECT_TRUE(toasts.toasts().last().danger)
      << "the bulk action needs the service: " << texts().last().toStdString();
  EXPECT_FALSE(texts().last().startsWith("Queued"));
}

TEST_F(PaperActionsTest, TaggingSeveralPapersOnlineNamesTheTag) {
  // The reply has no "failed" list, which counts as no failures: the toast says 3 papers, without
  // an "of".
  service.on("POST", api("/projects/p1/papers/bulk"), FixtureReply::json(200, R"({"done":3})"));
  test::await(actions->tag({1, 2, 3}, QStringLiteral(" methods ")));
  EXPECT_EQ(texts(), QStringList{"Tagged 3 papers “methods”"});
  // The tag name is trimmed before use. Three spaces become an empty name, so no second toast
  // appears and the count stays at 1.
  test::await(actions->tag({1, 2}, QStringLiteral("   ")));
  EXPECT_EQ(texts().size(), 1) << "a name of spaces tags nothing";
  waitForQuiet();
}

// Both moves pass no folder and so share one text; the Undo label is what sets them apart.
TEST_F(PaperActionsTest, AnOfflineMoveHasNothingToUndo) {
  service.on("PUT", api("/papers/1/folders"), FixtureReply::json(200, kPaperA));
  test::await(actions->move({1}, std::nullopt));
  ASSERT_EQ(texts(), QStringList{"Removed from its folders"});
  EXPECT_EQ(toasts.toasts().last().actionLabel, "Undo");
  // Lets the online move's requests finish before the connection goes, so that none of them is
  // caught by the switch to offline.
  waitForQuiet();
  offline();
  test::await(actions->move({2}, std::nullopt));
  EXPECT_EQ(texts().last(), "Removed from its folders");
  EXPECT_FALSE(toasts.toasts().last().actionLabel.has_value()) << "the queued move has no Undo";
}

TEST_F(PaperActionsTest, ReferencesAreCopiedOnlyAsValidText) {
  // The first text has a line of two spaces between its references and extra line breaks at the
  // end; neither counts as a reference, so the total is 2. The second ends in 0xC3, which opens a
  // two-byte UTF-8 sequence, with no byte after it. The explicit length of 4 covers "Caf" and that
  // byte.
  service.onSequence("POST", api("/projects/p1/citations/export"),
                     {FixtureReply::text(200, "Ada (2021). Alpha.\n\n  \nBo (2019). Beta.\n\n\n"),
                      FixtureReply::bytes(200, std::string("Caf\xC3", 4), "text/plain")});
  test::await(actions->copyReferences({1, 2}));
  EXPECT_EQ(texts(), QStringList{"2 references copied"});
  EXPECT_TRUE(copied.has_value());
  const Json body = Json::parse(sent("POST", "/projects/p1/citations/export").front().body);
  EXPECT_EQ(body,
            Json::parse(R"({"scope":{"kind":"papers","paper_ids":[1,2]},"format":"text","style":"apa"})"));
  // Clears the first copy, so the next check sees only what the second call does.
  copied.reset();
  test::await(actions->copyReferences({1}));
  EXPECT_FALSE(copied.has_value()) << "broken UTF-8 is not put on the clipboard";
  EXPECT_TRUE(toasts.toasts().last().danger);
  EXPECT_TRUE(texts().last().startsWith("Those references didn’t copy. "));
}

TEST_F(PaperActionsTest, CompareTakesTwoToTwentyPapersAndLeavesSelectionMode) {
  QList<DesktopRoute> routes;
  // Replaces the fixture's actions, which have no route callback, with ones that record each route
  // they are sent to.
  actions = std::make_unique<LibraryPaperActions>(
      LibraryPaperActionsDeps{*library,
                              selection,
                              *session,
                              quorvelApi,
                              toasts,
                              [] { return nullptr; },
                              [&](const DesktopRoute& route) { routes.append(route); },
                              {},
                              {}});
  selection.enter();
  // One paper is too few and 21 is one too many. Both calls must leave the page as it was: no
  // route, and selection mode still on, so the user can correct the choice.
  actions->compare({1});
  QList<qint64> many;
  for (qint64 i = 1; i <= 21; ++i) many.append(i);
  actions->compare(many);
  EXPECT_TRUE(routes.isEmpty());
  EXPECT_TRUE(selection.active());
  // Two is the smallest accepted count. Only now does the action open the comparison and leave
  // selection mode.
  actions->compare({1, 2});
  ASSERT_EQ(routes.size(), 1);
  EXPECT_EQ(routes.first(), DesktopRoute(WorkspaceRoute::compareDraft("p1", {1, 2})));
  EXPECT_FALSE(selection.active());
}

// These helpers need no library or session, so the test runs without the fixture. No project gives
// APA, and a style name that is not known falls back to it as well.
TEST(LibraryCitationTest, StyleAndReferenceCounting) {
  EXPECT_EQ(libraryCitationStyle(std::nullopt), "apa");
  EXPECT_EQ(
      libraryCitationStyleShort(Project::fromJson(Json::parse(R"({"settings":{"citationStyle":"mla"}})"))),
      "MLA 9");
  EXPECT_EQ(
      libraryCitationStyleShort(Project::fromJson(Json::parse(R"({"settings":{"citationStyle":"nope"}})"))),
      "APA 7");
  EXPECT_EQ(countReferences(""), 0);
  EXPECT_EQ(countedReferences(0), "0 references");
  // A line with only a space and a tab separates a from b, the run of blank lines before c counts
  // as one separator, and the trailing ones add nothing: 3.
  EXPECT_EQ(countReferences("a\n \t\nb\n\n\n\nc\n\n"), 3);
  // 0xFF can't occur anywhere in UTF-8, so strict decoding must refuse it rather than put in a
  // replacement character.
  EXPECT_FALSE(strictUtf8(QByteArray("\xFF", 1)).has_value());
}

}  // namespace
}  // namespace quorvel
