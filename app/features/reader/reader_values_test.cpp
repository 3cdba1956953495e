/*
 * Tests the reader's logic without a user interface: the sync status, the queue sentence, pens,
 * tags and passages, the reading reports, the undo history and the export requests. Time comes
 * from a fake clock that the tests advance by hand, so delays are exact and nothing really waits.
 * The history runs against coroutines that record their calls, and the exports against a fixture
 * service that keeps the requests it received. Most tests therefore check what was sent or called,
 * and in which order.
 */
#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/async/shared_run.h"
#include "data/service_test_fixture.h"
#include "fake_clock.h"
#include "features/reader/annotation_export_controller.h"
#include "features/reader/mark_history.h"
#include "features/reader/reader_sync_view.h"
#include "features/reader/reader_values.h"
#include "features/reader/reading_progress.h"
#include "test_support.h"

namespace quorvel {
namespace {

using test::FixtureReply;

TEST(ReaderSyncViewTest, TheFirstRuleThatAppliesDecides) {
  struct Case {
    qsizetype conflicts, devices;
    bool online;
    qsizetype queued;
    bool syncing;
    ReaderSyncView view;
  };
  // The order of the rules shows in the rows where several could apply. Conflicts win even when
  // offline with 3 queued. Offline with a queue comes next, even if syncing is set. Online, either
  // a queue or a running sync reads as "Syncing". What remains is "Synced", also offline when
  // nothing is queued. A device count of 0 is worded as "1 device".
  const QList<Case> cases = {
      {2,
       0,
       false,
       3,
       false,
       {ReaderSyncState::conflict, "2 conflicts", "2 marks were edited on two devices", "Resolve"}},
      {1,
       0,
       true,
       0,
       false,
       {ReaderSyncState::conflict, "1 conflict", "One note was edited on two devices", "Resolve"}},
      {0,
       0,
       false,
       3,
       false,
       {ReaderSyncState::queued, "3 queued", "Offline \u2014 changes are queued on this computer",
        "View queue"}},
      {0,
       0,
       false,
       3,
       true,
       {ReaderSyncState::queued, "3 queued", "Offline \u2014 changes are queued on this computer",
        "View queue"}},
      {0, 3, true, 3, false, {ReaderSyncState::syncing, "Syncing", "Saving your marks", "3 devices"}},
      {0, 1, true, 0, true, {ReaderSyncState::syncing, "Syncing", "Saving your marks", "1 device"}},
      {0,
       0,
       true,
       0,
       false,
       {ReaderSyncState::synced, "Synced", "All annotations synced across your devices", "1 device"}},
      {0,
       2,
       false,
       0,
       false,
       {ReaderSyncState::synced, "Synced", "All annotations synced across your devices", "2 devices"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(readerSyncView(c.conflicts, c.devices, c.online, c.queued, c.syncing), c.view)
        << c.conflicts << " conflicts, " << c.queued << " queued, online " << c.online;
  }
}

TEST(ReaderSyncViewTest, TheQueueSentenceCountsByKindInOrderOfAppearance) {
  // Builds the payload of a queued creation, the one operation here whose kind takes part in the
  // sentence.
  auto create = [](const char* kind) { return Json{{"op", "create"}, {"data", {{"kind", kind}}}}; };
  const Json update = {{"op", "update"}, {"data", {{"ink", Json::object()}}}};
  const Json deletion = {{"op", "delete"}};
  struct Case {
    QList<Json> payloads;
    QString sentence;
  };
  // Twelve of one kind shows that larger counts are written in digits, while the small ones in the
  // other cases are words.
  QList<Json> twelve;
  for (int i = 0; i < 12; ++i) twelve.append(create("area"));
  // Equal kinds are added up at the place of the first one: highlight, edit, highlight gives "Two
  // highlights and one edit". An unknown kind and a creation without data both count as marks, and
  // an unknown operation counts as an edit. The verb follows the total, so two entries of
  // different kinds take "are".
  const QList<Case> cases = {
      {{}, "Nothing is"},
      {{create("highlight")}, "One highlight is"},
      {{create("highlight"), update, create("highlight")}, "Two highlights and one edit are"},
      {twelve, "12 area marks are"},
      {{deletion}, "One deletion is"},
      {{create("ink"), create("strike"), create("odd"), Json{{"op", "create"}}},
       "One drawing, one strike-through and two marks are"},
      {{create("note"), create("underline"), deletion, Json{{"op", "move"}}},
       "One note, one underline, one deletion and one edit are"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeQueue(c.payloads), c.sentence);
}

TEST(ReaderValuesTest, PensAndTags) {
  // 9 is no pen's key and falls back to Medium.
  EXPECT_EQ(penWidthFor(9).label, "Medium");
  EXPECT_EQ(penWidthFor(9).width, 2.0);
  EXPECT_EQ(penWidthFor(3).width, 4.0);
  EXPECT_EQ(penInkFor("#9b2c2c").value_or(InkColour{}).label, "Red pen");
  EXPECT_FALSE(penInkFor("#000000").has_value());
  EXPECT_EQ(inkColours()[1].colour(), 0xFF2F6B4Fu);

  struct Case {
    QString text, tag;
  };
  // Besides case and separators, the cases cover a word broken by a hyphen at a line end, which is
  // joined again, and letters outside ASCII, which must survive.
  const QList<Case> cases = {
      {"#Data Set", "data-set"},         {"  Key   claim! ", "key-claim-"},
      {"\u00DCber", "\u00FCber"},        {"na\u00EFve Bayes", "na\u00EFve-bayes"},
      {"\u6570\u636E", "\u6570\u636E"},  {"snake_case-tag", "snake_case-tag"},
      {"in-\nformation", "information"},
  };
  for (const Case& c : cases) EXPECT_EQ(normaliseMarkTag(c.text), c.tag) << c.text.toStdString();
  EXPECT_NE(normaliseMarkTag("\u6570\u636E"), normaliseMarkTag("\u6A21\u578B")) << "CJK tags stay distinct";
}

TEST(ReaderValuesTest, QuotationsAndPassages) {
  EXPECT_EQ(draftQuoteOf("Results hold.", 4, 17), "\u201CResults hold.\u201D (p. 4) [@paper:17]");
  EXPECT_EQ(draftQuoteOf("infor-\nmation  flows ", 2, 1), "\u201Cinformation flows\u201D (p. 2) [@paper:1]");

  // A numeric id becomes its digits, 3.7 is cut to 3 and not rounded to 4, and a null text reads
  // like a missing one.
  const ReaderPassage passage = ReaderPassage::fromJson({{"id", 42}, {"page", 3.7}, {"text", nullptr}});
  EXPECT_EQ(passage.id(), "42");
  EXPECT_EQ(passage.page(), 3);
  EXPECT_EQ(passage.text(), "");
  EXPECT_FALSE(passage.missed()) << "not yet located";
  // An empty list means the search ran and found nothing, which differs from no list at all. One
  // rectangle, even an empty object, counts as found.
  EXPECT_TRUE(passage.withRects({}).missed());
  EXPECT_FALSE(passage.withRects({Json::object()}).missed());
  EXPECT_EQ(ReaderPassage::fromJson(Json::object()).page(), 1);
}

class ReadingProgressTest : public ::testing::Test {
 protected:
  // The totals of the visit so far, not the change since the last report.
  static Json report(qint64 last, qint64 viewed, qint64 seconds, qint64 count) {
    return {{"last_page", last}, {"pages_viewed", viewed}, {"seconds_open", seconds}, {"page_count", count}};
  }
  // Members are built in this order, so the clock and the list exist before the progress object
  // that uses them, and are destroyed after it.
  test::FakeClock clock;
  QList<Json> reports;
  ReadingProgress progress{clock, [this](const Json& report) { reports.append(report); }};
};

TEST_F(ReadingProgressTest, ReportsTotalsTwoSecondsAfterTheLastMove) {
  progress.viewing(3, 10);
  clock.advance(std::chrono::seconds(1));
  progress.viewing(4, 10);
  // The second move at 1 s restarted the two-second wait, so the report is due at 3 s. At 2.999 s
  // there must be none yet.
  clock.advance(std::chrono::milliseconds(1999));
  EXPECT_TRUE(reports.isEmpty()) << "each call restarts the wait";
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0], report(4, 2, 3, 10));
  // Compares the text as well, which fixes the order of the keys.
  EXPECT_EQ(reports[0].dump(), R"({"last_page":4,"pages_viewed":2,"seconds_open":3,"page_count":10})");

  progress.viewing(4, 10);
  clock.advance(std::chrono::seconds(2));
  ASSERT_EQ(reports.size(), 2);
  EXPECT_EQ(reports[1], report(4, 2, 5, 10)) << "the same page again adds nothing";
}

TEST_F(ReadingProgressTest, TheMinuteReportGoesOnceWhateverHappened) {
  // The first view comes at 58 s, so its delayed report falls at 60 s. The report at 61 s follows
  // without another move, and the next two minutes bring no more.
  clock.advance(std::chrono::seconds(58));
  progress.viewing(2, 5);
  clock.advance(std::chrono::seconds(2));
  ASSERT_EQ(reports.size(), 1);
  clock.advance(std::chrono::seconds(1));
  ASSERT_EQ(reports.size(), 2) << "at 61 s, a moment after the debounced one";
  EXPECT_EQ(reports[1], report(2, 1, 61, 5));
  clock.advance(std::chrono::seconds(120));
  EXPECT_EQ(reports.size(), 2) << "not repeated";
}

TEST_F(ReadingProgressTest, CloseSendsOneFinalReportAndEndsTheVisit) {
  progress.viewing(1, 8);
  // Stops just before the minute report. The delayed report from 2 s is already in the list and is
  // cleared, so what remains to be counted comes from close. The second close must add nothing.
  clock.advance(std::chrono::milliseconds(59900) - std::chrono::milliseconds(0));
  reports.clear();
  progress.close();
  progress.close();
  ASSERT_EQ(reports.size(), 1);
  EXPECT_EQ(reports[0]["seconds_open"], 59) << "the fraction is dropped";
  progress.viewing(5, 8);
  // Long enough for both the two-second wait and the minute mark to pass.
  clock.advance(std::chrono::seconds(90));
  EXPECT_EQ(reports.size(), 1) << "nothing after close";
}

TEST(ReadingProgressCountTest, NothingIsSentWithoutAPageCount) {
  test::FakeClock clock;
  QList<Json> reports;
  ReadingProgress progress(clock, [&](const Json& report) { reports.append(report); });
  // With a page count of 0 the delayed report, the minute report and the closing one must all stay
  // away; the 70 s cover the first two.
  progress.viewing(1, 0);
  clock.advance(std::chrono::seconds(70));
  progress.close();
  EXPECT_TRUE(reports.isEmpty());
}

// A history over operations that record what they were asked and answer
// new client ids in turn.
class MarkHistoryTest : public ::testing::Test {
 protected:
  // The coroutines are static functions that take their arguments by value, so the data lives in
  // the coroutine's own frame and not in the lambda that started it. Recreated marks get the ids
  // n1, n2 and so on.
  static QCoro::Task<QString> made(MarkHistoryTest* self, Json data) {
    self->calls << "create " + QString::fromStdString(data.value("kind", ""));
    co_return QStringLiteral("n%1").arg(++self->made_);
  }
  static QCoro::Task<> removed(MarkHistoryTest* self, QString id) {
    self->calls << "remove " + id;
    // The local copy shares its state with the member, so finishing the member releases this wait,
    // while putting a new gate in the member doesn't affect it.
    const SharedRun<> gate = self->gate;
    co_await gate.result();
  }
  static QCoro::Task<bool> updated(MarkHistoryTest* self, QString id, Json changes) {
    self->calls << "update " + id + " " + QString::fromStdString(changes.dump());
    if (self->failUpdate) throw std::runtime_error("refused");
    // False tells the history that the mark no longer exists. That is different from the exception
    // above, which stands for a failed request.
    co_return !self->gone.contains(id);
  }

  MarkHistory history{
      [this](Json data) { return made(this, std::move(data)); },
      [this](QString id) { return removed(this, std::move(id)); },
      [this](QString id, Json changes) { return updated(this, std::move(id), std::move(changes)); }};
  QStringList calls;
  QStringList gone;
  bool failUpdate = false;
  int made_ = 0;
  // Removes wait here until it is finished.
  SharedRun<> gate = [] {
    // Already finished at the start, so removes pass straight through until a test puts in an open
    // gate.
    SharedRun<> open;
    open.finish();
    return open;
  }();
};

TEST_F(MarkHistoryTest, ARecreatedMarkKeepsItsLaterStepsWithTheNewId) {
  history.created("c1", {{"kind", "ink"}});
  // The new value comes first and the old one second; undo writes the second, {"ink":1}.
  history.changed("c1", {{"ink", 2}}, {{"ink", 1}});
  test::await(history.undo());
  test::await(history.undo());
  test::await(history.redo());
  test::await(history.redo());
  test::await(history.undo());
  test::await(history.undo());
  // The first two undos still use c1. The redo creates the mark again as n1, and from there the
  // recorded change must address n1 as well, because c1 is gone.
  EXPECT_EQ(calls, QStringList({R"(update c1 {"ink":1})", "remove c1", "create ink", R"(update n1 {"ink":2})",
                                R"(update n1 {"ink":1})", "remove n1"}));
  EXPECT_FALSE(history.canUndo());
  EXPECT_TRUE(history.canRedo());
}

TEST_F(MarkHistoryTest, ErasedMarksComeBackAndGoAgain) {
  // The mark was erased as m1 but comes back as n1, so the redo has to remove n1.
  history.erased({{"kind", "note"}}, "m1");
  test::await(history.undo());
  test::await(history.redo());
  EXPECT_EQ(calls, QStringList({"create note", "remove n1"}));
}

TEST_F(MarkHistoryTest, KeepsTheLastHundredStepsAndANewEditEndsRedo) {
  // Counts from 0 to 100, which is 101 steps. The limit of 100 pushes out c0, so the last undo
  // removes c1.
  for (int i = 0; i <= 100; ++i) history.created(QStringLiteral("c%1").arg(i), {{"kind", "area"}});
  int undone = 0;
  while (history.canUndo()) {
    test::await(history.undo());
    ++undone;
  }
  EXPECT_EQ(undone, 100);
  EXPECT_EQ(calls.last(), "remove c1") << "the first edit can no longer be undone";
  EXPECT_EQ(history.redoSteps().size(), 100);
  // The redo list still holds 100 steps here, so the new edit has something to clear.
  history.created("x", {{"kind", "area"}});
  EXPECT_FALSE(history.canRedo());
}

TEST_F(MarkHistoryTest, FailedAndVanishedChangesAndOverlappingCalls) {
  history.changed("c1", {{"ink", 2}}, {{"ink", 1}});
  failUpdate = true;
  EXPECT_THROW(test::await(history.undo()), std::runtime_error);
  EXPECT_TRUE(history.canUndo()) << "a failed replay stays to be tried again";
  failUpdate = false;
  // The update now returns false instead of throwing. The step then leaves the undo list without
  // entering the redo list, whereas the failed one stayed.
  gone << "c1";
  test::await(history.undo());
  EXPECT_FALSE(history.canUndo());
  EXPECT_FALSE(history.canRedo()) << "a change of a mark deleted meanwhile is dropped";

  history.created("a", {{"kind", "area"}});
  history.created("b", {{"kind", "area"}});
  calls.clear();
  // An open gate keeps the removal of b pending, so the second undo arrives while the first is
  // running.
  gate = SharedRun<>();
  auto first = history.undo();
  EXPECT_FALSE(history.canUndo()) << "nothing while a step runs";
  auto second = history.undo();
  // Must come before the awaits, since the first undo can't end until the gate is finished.
  gate.finish();
  test::await(std::move(first));
  test::await(std::move(second));
  EXPECT_EQ(calls, QStringList({"remove b"})) << "an undo while one runs is ignored";
  // The step for a is still there, which proves that the second call took nothing off the list.
  EXPECT_TRUE(history.canUndo());
}

class ExportRequestTest : public test::ServiceTest {
 protected:
  QuorvelApi quorvelApi{client};
};

TEST_F(ExportRequestTest, RequestsCarryOnlyWhatTheirScopeNeeds) {
  const Json include = {{"notes", true}};
  // A reader has a colour and a paper, the library further down a list of selected papers. Paper
  // scope sends the paper id if there is one; selection scope sends the list even when it is
  // empty; folder scope sends the folder id if given. The colour keys are left out when no colour
  // is set.
  const AnnotationExportController reader(quorvelApi, "p1", QString("2"), 7);
  EXPECT_EQ(reader.request("markdown", std::nullopt, include, "paper").dump(),
            R"({"project_id":"p1","scope":"paper","paper_id":7,"colour_keys":["2"],"format":"markdown",)"
            R"("include":{"notes":true}})");
  EXPECT_EQ(reader.request("csv", std::nullopt, include, "selection").dump(),
            R"({"project_id":"p1","scope":"selection","paper_ids":[],"colour_keys":["2"],"format":"csv",)"
            R"("include":{"notes":true}})");
  const AnnotationExportController library(quorvelApi, "p1", std::nullopt, std::nullopt, {3, 4});
  EXPECT_EQ(library.request("pdf", std::nullopt, include, "paper").dump(),
            R"({"project_id":"p1","scope":"paper","format":"pdf","include":{"notes":true}})");
  EXPECT_EQ(library.request("pdf", std::nullopt, include, "folder").dump(),
            R"({"project_id":"p1","scope":"folder","format":"pdf","include":{"notes":true}})");
  EXPECT_EQ(library.request("pdf", 9, include, "folder")["folder_id"], 9);
  EXPECT_EQ(library.request("pdf", 9, include, "selection")["paper_ids"], Json::array({3, 4}));
}

TEST_F(ExportRequestTest, AppendingToADraftPreviewsThenInserts) {
  service.on("POST", api("/annotations/export/preview"),
             FixtureReply::json(200, R"({"text":"Notes","marks":3})"));
  service.on("POST", api("/writings/w/1/insert"), FixtureReply::json(200, "{}"));
  const AnnotationExportController reader(quorvelApi, "p1", std::nullopt, 7);
  const Json request = reader.request("markdown", std::nullopt, Json::object(), "paper");
  // The result is the number of marks from the preview. The preview is asked for in the "draft"
  // format whatever format the request names, here markdown.
  EXPECT_EQ(test::await(reader.appendToDraft("w/1", request)), 3);
  EXPECT_EQ(Json::parse(service.requestsTo(api("/annotations/export/preview")).at(0).body)["format"],
            "draft");
  const auto inserted = service.requestsTo(api("/writings/w/1/insert"));
  ASSERT_EQ(inserted.size(), 1u);
  // The fixture finds the route by its decoded path, so the raw target is checked too: an
  // unencoded slash in "w/1" would split the id into two segments.
  EXPECT_EQ(inserted[0].target, api("/writings/w%2F1/insert")) << "the id is one encoded segment";
  EXPECT_EQ(Json::parse(inserted[0].body),
            (Json{{"text", "Notes"}, {"paper_ids", {7}}, {"position", "end"}}));

  const AnnotationExportController library(quorvelApi, "p1");
  EXPECT_EQ(test::await(library.appendToDraft("w/1", request)), 3);
  EXPECT_EQ(Json::parse(service.requestsTo(api("/writings/w/1/insert")).at(1).body)["paper_ids"],
            Json::array())
      << "no ids without a paper";

  // Replaces the earlier preview reply. The ids arrive as a string, and the call must fail before
  // the insert is sent.
  service.on("POST", api("/annotations/export/preview"),
             FixtureReply::json(200, R"({"text":"T","paper_ids":"7","marks":1})"));
  EXPECT_ANY_THROW(test::await(library.appendToDraft("w/1", request))) << "paper ids that are not a list";
  service.on("POST", api("/annotations/export/preview"), FixtureReply::json(500, R"({"detail":"down"})"));
  EXPECT_ANY_THROW(test::await(library.appendToDraft("w/1", request)));
  // Both inserts come from the successful calls above; neither failing preview added a third.
  EXPECT_EQ(service.requestsTo(api("/writings/w/1/insert")).size(), 2u) << "a failed preview inserts nothing";
}

}  // namespace
}  // namespace quorvel
