/*
 * These tests run the paper actions against a fixture service and a host whose dialog answers are
 * set beforehand, then compare three traces: the toasts shown, the requests sent and what the host
 * recorded. The fixture loads a page of papers before each test, so an action finds them in the
 * library controller. Parameterised suites cover the texts, the dialogs and processing, where one
 * body serves both the confirmed and the cancelled course. The citation helpers behind the copied
 * references are checked at the end, without the fixture.
 */
#include "features/library/library_paper_actions.h"

#include <gtest/gtest.h>

#include <functional>

#include "features/library/library_citation.h"
#include "features/library/library_selection.h"
#include "features/library/library_test_fixture.h"
#include "models/ask_scope.h"
#include "state/toasts.h"
#include "test_support.h"

namespace quorvel {
namespace {

// The counts are separate, not a part and a total: the text adds them, so done 2 and failed 1 read
// as "2 of 3".
struct OutcomeCase {
  const char* name;
  qint64 done, failed;
  QString verb, expected;
};

class OutcomeTexts : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(OutcomeTexts, CountsWhatWasDone) {
  EXPECT_EQ(libraryOutcome(GetParam().done, GetParam().failed, GetParam().verb), GetParam().expected);
}

// The "of" form appears once something failed, and it keeps the plural even for a total of one: 0
// done and 1 failed give "0 of 1 papers", while 1 done and 0 failed give "1 paper". An empty verb
// must leave no space in front of the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeTexts,
    ::testing::Values(OutcomeCase{"One", 1, 0, "Deleted", "Deleted 1 paper"},
                      OutcomeCase{"Three", 3, 0, "Deleted", "Deleted 3 papers"},
                      OutcomeCase{"SomeFailed", 2, 1, "Deleted", "Deleted 2 of 3 papers"},
                      OutcomeCase{"AllFailed", 0, 1, "Deleted", "Deleted 0 of 1 papers"},
                      OutcomeCase{"ReadVerb", 3, 0, "Marked as read", "Marked as read 3 papers"},
                      OutcomeCase{"NoVerb", 2, 1, "", "2 of 3 papers"}),
    test::CaseName());

// The case holds the finished text rather than arguments, so two functions with different
// parameters can share one test body.
struct ProcessTextCase {
  const char* name;
  QString actual, expected;
};

class ProcessTexts : public ::testing::TestWithParam<ProcessTextCase> {};

TEST_P(ProcessTexts, ReadAsWritten) { EXPECT_EQ(GetParam().actual, GetParam().expected); }

// The cost of 1200 checks the grouping of thousands, which 350 is too small to show.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessTexts,
    ::testing::Values(
        ProcessTextCase{"Shortfall", processShortfallText(1200, 350),
                        "Processing this paper needs 1,200 credits and there are 350 available."},
        ProcessTextCase{
            "Confirm", processConfirmText("T", 12, "your credits"),
            "Run the unfinished processing stages for “T”, using up to 12 credits from your credits. "
            "Stages already charged this cycle may rerun free."}),
    test::CaseName());

// The form's side of the actions: answers set by the test, and a record of
// what was asked and where the hand-offs went.
class ScriptedHost final : public LibraryPaperActionsHost {
 public:
  // The question is recorded before the answer is given, so a cancelled dialog still shows up in
  // the record. Nothing is awaited here, so the answer comes without a turn of the event loop.
  QCoro::Task<bool> confirmDelete(QStringList titles) override {
    asked << QStringLiteral("delete ") + titles.join(u',');
    co_return confirms;
  }
  // The count goes into the record and the folder rows are ignored, so these tests say nothing
  // about which folders are offered.
  QCoro::Task<std::optional<FolderChoice>> chooseFolder(qsizetype count, QList<FolderRow>) override {
    asked << QStringLiteral("move ") + QString::number(count);
    co_return folder;
  }
  QCoro::Task<std::optional<QString>> chooseTag(qsizetype count, QList<TagCount>) override {
    asked << QStringLiteral("tag ") + QString::number(count);
    co_return tag;
  }
  // Shares its answer with the delete confirmation. The cost is recorded beside the text, so a
  // number that differs between the two would show.
  QCoro::Task<bool> confirmProcess(QString text, qint64 cost) override {
    asked << QStringLiteral("process ") + QString::number(cost) + QStringLiteral(": ") + text;
    co_return confirms;
  }
  void openCiteExport(const CiteRequest& request) override { cites.append(request); }
  void openAsk(const QString& projectId, const AskScope& scope) override {
    handOffs << projectId + QStringLiteral(" ask ") + encodeAskScope(scope);
  }
  void openComparison(const QString& projectId, const QList<qint64>& paperIds) override {
    QStringList ids;
    for (qint64 id : paperIds) ids << QString::number(id);
    handOffs << projectId + QStringLiteral(" compare ") + ids.join(u',');
  }
  void openSimilar(const QString& projectId, qint64 paperId) override {
    handOffs << projectId + QStringLiteral(" similar ") + QString::number(paperId);
  }

  // The defaults of this and the next two fields all mean cancel, so a test that sets nothing
  // plays a user who backs out.
  bool confirms = false;
  // Two kinds of none: an empty optional is a cancelled dialog, while a FolderChoice without a
  // folderId is a real answer that takes the papers out of their folders.
  std::optional<FolderChoice> folder;
  std::optional<QString> tag;
  QStringList asked;
  QList<CiteRequest> cites;
  QStringList handOffs;
};

// Adds the actions and what they report to on top of the library fixture, with copied standing in
// for the clipboard.
class PaperActionsTest : public LibraryControllerTest {
 protected:
  void SetUp() override {
    LibraryControllerTest::SetUp();
    library->autoSelect = false;
    // The answer must be in place before loadPapers asks for it. The first two papers load as 1,
    // "Alpha graphs", and 2, "Beta"; later expectations rely on those ids, titles and that order.
    service.on("GET", api("/papers"), FixtureReply::json(200, page({kPaperA, kPaperB, kPaperC})));
    test::await(library->loadPapers());
    actions = std::make_unique<LibraryPaperActions>(
        LibraryPaperActionsDeps{*library, selection, *session, quorvelApi, toasts, host,
                                [this](const QString& text) { copied = text; }});
  }
  // The actions hold references to the library and the session of the base fixture, so they have
  // to go before the base tears down.
  void TearDown() override {
    actions.reset();
    LibraryControllerTest::TearDown();
  }
  // Messages in the order of the toast list, where the tests find the newest one last.
  QStringList texts() const {
    QStringList out;
    for (const ToastMessage& toast : toasts.toasts()) out << toast.message;
    return out;
  }
  // Lets requests that an action leaves running finish before the test moves on or ends. A failed
  // ASSERT returns from this helper alone, so after a timeout the test records the failure and
  // still runs its next lines.
  void waitForQuiet() {
    ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }));
  }

  // The selection, toasts and host are declared before the actions that refer to them, so they are
  // destroyed after them.
  LibrarySelection selection;
  ToastController toasts{clock};
  ScriptedHost host;
  std::unique_ptr<LibraryPaperActions> actions;
  // None means that nothing was copied, which an empty string could not tell apart from copying
  // empty text.
  std::optional<QString> copied;
};

// The first answer belongs to the delete and the second to the restore. Paper 2 fails to delete,
// which leaves 1 and 3 for Undo; of those, 3 fails to come back, hence "1 of 2".
TEST_F(PaperActionsTest, UndoOfADeleteRestoresOnlyWhatWasDeletedAndCountsWhatCameBack) {
  service.onSequence("POST", api("/projects/p1/papers/bulk"),
                     {FixtureReply::json(200, R"({"done":2,"failed":[{"paper_id":2,"reason":"locked"}]})"),
                      FixtureReply::json(200, R"({"done":1,"failed":[{"paper_id":3,"reason":"gone"}]})")});
  test::await(actions->remove({1, 2, 3}));
  ASSERT_EQ(texts(), QStringList{"Deleted 2 of 3 papers"});
  ASSERT_EQ(toasts.toasts().first().actionLabel, "Undo");
  // The toast's action gives back no task to await, so the test waits for the second toast
  // instead.
  toasts.toasts().first().action();
  ASSERT_TRUE(test::waitUntil([&] { return texts().size() == 2; }));
  EXPECT_EQ(texts().last(), "Restored 1 of 2 papers");
  const auto bulk = sent("POST", "/projects/p1/papers/bulk");
  ASSERT_EQ(bulk.size(), 2u);
  EXPECT_EQ(Json::parse(bulk.back().body)["paper_ids"], Json::parse("[1,3]")) << "paper 2 was never deleted";
  waitForQuiet();
}

TEST_F(PaperActionsTest, ADeleteThatFailedEverywhereOffersNoUndo) {
  service.on("POST", api("/projects/p1/papers/bulk"),
             FixtureReply::json(200, R"({"done":0,"failed":[{"paper_id":1},{"paper_id":2}]})"));
  test::await(actions->remove({1, 2}));
  EXPECT_EQ(texts(), QStringList{"Deleted 0 of 2 papers"});
  EXPECT_FALSE(toasts.toasts().first().actionLabel.has_value());
  waitForQuiet();
}

// Both numbers come from the answer: 1 done plus 1 failed makes "1 of 2", although the call asked
// for two papers.
TEST_F(PaperActionsTest, RestoreReportsWhatTheServiceRestoredNotWhatWasAsked) {
  service.on("POST", api("/projects/p1/papers/bulk"),
             FixtureReply::json(200, R"({"done":1,"failed":[{"paper_id":2,"reason":"purged"}]})"));
  test::await(actions->restore({1, 2}));
  EXPECT_EQ(texts(), QStringList{"Restored 1 of 2 papers"});
  waitForQuiet();
}

// A change to one loaded paper can wait in the queue, so it gets a normal toast offline. Two
// papers take the bulk route, which cannot be queued and has to end in a danger toast rather than
// a promise.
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

// The answer has no "failed" list, which must count as no failures. The spaces around the name are
// trimmed before it reaches the toast, and a name that is empty after trimming stops the action
// before any toast.
TEST_F(PaperActionsTest, TaggingSeveralPapersOnlineNamesTheTag) {
  service.on("POST", api("/projects/p1/papers/bulk"), FixtureReply::json(200, R"({"done":3})"));
  test::await(actions->tag({1, 2, 3}, QStringLiteral(" methods ")));
  EXPECT_EQ(texts(), QStringList{"Tagged 3 papers “methods”"});
  test::await(actions->tag({1, 2}, QStringLiteral("   ")));
  EXPECT_EQ(texts().size(), 1) << "a name of spaces tags nothing";
  waitForQuiet();
}

TEST_F(PaperActionsTest, AnOfflineMoveHasNothingToUndo) {
  service.on("PUT", api("/papers/1/folders"), FixtureReply::json(200, kPaperA));
  test::await(actions->move({1}, std::nullopt));
  ASSERT_EQ(texts(), QStringList{"Removed from its folders"});
  EXPECT_EQ(toasts.toasts().last().actionLabel, "Undo");
  // The first move's requests have to end while the service can still be reached.
  waitForQuiet();
  offline();
  test::await(actions->move({2}, std::nullopt));
  EXPECT_EQ(texts().last(), "Removed from its folders");
  EXPECT_FALSE(toasts.toasts().last().actionLabel.has_value()) << "the queued move has no Undo";
}

// The first answer separates two entries by blank lines, one of them holding spaces, and ends in
// more of them; none of these may add to the count. In the second, the last byte, C3, opens a
// two-byte UTF-8 character that never ends. The explicit length of 4 keeps exactly those bytes.
TEST_F(PaperActionsTest, ReferencesAreCopiedOnlyAsValidText) {
  service.onSequence("POST", api("/projects/p1/citations/export"),
                     {FixtureReply::text(200, "Ada (2021). Alpha.\n\n  \nBo (2019). Beta.\n\n\n"),
                      FixtureReply::bytes(200, std::string("Caf\xC3", 4), "text/plain")});
  test::await(actions->copyReferences({1, 2}));
  EXPECT_EQ(texts(), QStringList{"2 references copied"});
  EXPECT_TRUE(copied.has_value());
  const Json body = Json::parse(sent("POST", "/projects/p1/citations/export").front().body);
  EXPECT_EQ(body,
            Json::parse(R"({"scope":{"kind":"papers","paper_ids":[1,2]},"format":"text","style":"apa"})"));
  // Clears the first copy, so that the check below can only see what the second call did.
  copied.reset();
  test::await(actions->copyReferences({1}));
  EXPECT_FALSE(copied.has_value()) << "broken UTF-8 is not put on the clipboard";
  EXPECT_TRUE(toasts.toasts().last().danger);
  EXPECT_TRUE(texts().last().startsWith("Those references didn’t copy. "));
}

// The sizes 1 and 21 lie just outside the range. A refused comparison must also leave selection
// mode on, so the user can correct the picks.
TEST_F(PaperActionsTest, CompareTakesTwoToTwentyPapersAndLeavesSelectionMode) {
  selection.enter();
  actions->compare({1});
  QList<qint64> many;
  for (qint64 i = 1; i <= 21; ++i) many.append(i);
  actions->compare(many);
  EXPECT_TRUE(host.handOffs.isEmpty());
  EXPECT_TRUE(selection.active());
  actions->compare({1, 2});
  EXPECT_EQ(host.handOffs, QStringList{"p1 compare 1,2"});
  EXPECT_FALSE(selection.active());
}

// One dialog with one answer: how the host replies, which action opens the dialog, and what must
// follow.
struct DialogAnswerCase {
  const char* name;
  // Sets the host's answer, then runs the action on papers 1 and 2.
  std::function<void(ScriptedHost&)> answer;
  std::function<QCoro::Task<>(LibraryPaperActions&, const QList<Paper>&)> run;
  QString asked;
  // The bulk action sent, none when the answer was a cancel.
  std::optional<std::string> sentAction;
};

class DialogAnswers : public PaperActionsTest, public ::testing::WithParamInterface<DialogAnswerCase> {};

TEST_P(DialogAnswers, OnlyAnAnswerActsAndClearsThePicks) {
  const DialogAnswerCase& c = GetParam();
  // Set for the cancelled cases too, so a request sent by mistake would be answered and then found
  // by the check below.
  service.on("POST", api("/projects/p1/papers/bulk"), FixtureReply::json(200, R"({"done":2})"));
  const QList<Paper> papers = library->papers().mid(0, 2);
  selection.enter();
  for (const Paper& paper : papers) selection.toggle(paper.id(), paper);
  c.answer(host);
  test::await(c.run(*actions, papers));
  waitForQuiet();
  EXPECT_EQ(host.asked, QStringList{c.asked});
  const auto bulk = sent("POST", "/projects/p1/papers/bulk");
  if (!c.sentAction) {
    EXPECT_TRUE(bulk.empty());
    EXPECT_EQ(selection.count(), 2) << "a cancel keeps the picks";
    EXPECT_TRUE(texts().isEmpty());
    return;
  }
  ASSERT_EQ(bulk.size(), 1u);
  const Json body = Json::parse(bulk.front().body);
  EXPECT_EQ(body["action"], *c.sentAction);
  EXPECT_EQ(body["paper_ids"], Json::parse("[1,2]"));
  // Tagging is left out because this test makes no claim about the picks after it. The optional
  // holds a value here, since the cancelled cases returned above.
  if (c.sentAction != "tag") {
    EXPECT_EQ(selection.count(), 0) << "a finished delete or move clears the picks";
  }
}

// A plain function rather than a coroutine: it passes the action's own task on, and the papers are
// copied into that call, so no suspended frame here refers to the caller's list.
QCoro::Task<> deleteBoth(LibraryPaperActions& actions, const QList<Paper>& papers) {
  return actions.deleteDialog(papers);
}
// The ids are those of the two papers the test picked, so the list itself is not needed.
QCoro::Task<> moveBoth(LibraryPaperActions& actions, const QList<Paper>&) {
  return actions.moveDialog({1, 2});
}
QCoro::Task<> tagBoth(LibraryPaperActions& actions, const QList<Paper>&) { return actions.tagDialog({1, 2}); }

INSTANTIATE_TEST_SUITE_P(
    Cases, DialogAnswers,
    ::testing::Values(
        DialogAnswerCase{"DeleteConfirmed", [](ScriptedHost& h) { h.confirms = true; }, deleteBoth,
                         "delete Alpha graphs,Beta", "delete"},
        DialogAnswerCase{"DeleteCancelled", [](ScriptedHost&) {}, deleteBoth, "delete Alpha graphs,Beta",
                         std::nullopt},
        DialogAnswerCase{"MovedOutOfEveryFolder", [](ScriptedHost& h) { h.folder = FolderChoice{}; },
                         moveBoth, "move 2", "move"},
        DialogAnswerCase{"MoveCancelled", [](ScriptedHost&) {}, moveBoth, "move 2", std::nullopt},
        DialogAnswerCase{"TagPicked", [](ScriptedHost& h) { h.tag = QStringLiteral("methods"); }, tagBoth,
                         "tag 2", "tag"},
        DialogAnswerCase{"TagCancelled", [](ScriptedHost&) {}, tagBoth, "tag 2", std::nullopt}),
    test::CaseName());

// A project, what is known of its credits and the user's answer, with the question, request and
// toast that must result.
struct ProcessCase {
  const char* name;
  const char* project;
  // The project's credits answer; none leaves the balance unknown.
  std::optional<const char*> credits;
  bool confirms;
  // What the host was asked, none when it was not.
  std::optional<QString> asked;
  bool sent;
  QString toast;
};

class Processing : public PaperActionsTest, public ::testing::WithParamInterface<ProcessCase> {};

TEST_P(Processing, AsksWithWhoPaysAndSendsOnlyWhatWasConfirmed) {
  const ProcessCase& c = GetParam();
  // The project comes first because the balance is fetched for it, and its role and permissions
  // decide whether processing may start at all.
  session->setProject(Project::fromJson(Json::parse(c.project)));
  if (c.credits) {
    service.on("GET", api("/projects/p1/credits"), FixtureReply::json(200, *c.credits));
    test::await(session->refreshBalance());
    ASSERT_TRUE(session->balance().has_value());
  }
  service.on("POST", api("/papers/1/process"), FixtureReply::json(200, "{}"));
  host.confirms = c.confirms;
  test::await(actions->process(library->papers().first(), 11));
  waitForQuiet();
  EXPECT_EQ(host.asked, c.asked ? QStringList{*c.asked} : QStringList{});
  EXPECT_EQ(service.requestsTo(api("/papers/1/process")).size(), c.sent ? 1u : 0u);
  EXPECT_EQ(texts(), c.toast.isEmpty() ? QStringList{} : QStringList{c.toast});
  // Holds for every case: whether sent, cancelled or refused, the paper must not stay marked as
  // processing.
  EXPECT_FALSE(actions->isProcessing(1));
}

// Both owner cases expect this same question, as they differ in the answer alone. With no balance
// known, the payer reads "your credits".
const QString kOwnerAsked = "process 11: " + processConfirmText("Alpha graphs", 11, "your credits");

// An unknown balance does not stop the question. An owner with 5 credits for a cost of 11 gets the
// shortfall toast unasked, even though the host would confirm. The editor is asked although 3 is
// also below 11, because those credits are Ada's and not their own. The viewer gets neither
// question nor toast.
INSTANTIATE_TEST_SUITE_P(
    Cases, Processing,
    ::testing::Values(ProcessCase{"OwnerConfirms", R"({"id":"p1","role":"owner"})", std::nullopt, true,
                                  kOwnerAsked, true, "Processing “Alpha graphs”"},
                      ProcessCase{"OwnerCancels", R"({"id":"p1","role":"owner"})", std::nullopt, false,
                                  kOwnerAsked, false, ""},
                      ProcessCase{"AMemberIsToldWhoPays",
                                  R"({"id":"p1","role":"editor","permissions":["credits.spend"]})",
                                  R"({"balance":{"available":3},"is_own":false,"payer_name":"Ada"})", false,
                                  "process 11: " + processConfirmText("Alpha graphs", 11, "Ada’s credits"),
                                  false, ""},
                      ProcessCase{"ShortOfOwnCreditsIsNotAsked", R"({"id":"p1","role":"owner"})",
                                  R"({"balance":{"available":5},"is_own":true})", true, std::nullopt, false,
                                  processShortfallText(11, 5)},
                      ProcessCase{"WithoutTheRightNothingHappens", R"({"id":"p1","role":"viewer"})",
                                  std::nullopt, true, std::nullopt, false, ""}),
    test::CaseName());

// A missing project and an unknown style both fall back to APA. In the long sample a line of
// blanks separates entries just as an empty one does, a run of empty lines separates once, and the
// trailing ones add nothing, so a, b and c make 3. The byte FF cannot occur in UTF-8.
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
  EXPECT_EQ(countReferences("a\n \t\nb\n\n\n\nc\n\n"), 3);
  EXPECT_FALSE(strictUtf8(QByteArray("\xFF", 1)).has_value());
}

}  // namespace
}  // namespace quorvel
