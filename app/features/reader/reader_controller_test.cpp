/*
 * Drives a reader controller through its public parts and checks what the page would show, what
 * lands in the offline outbox and what reaches a scripted service. Tests seed stored marks with
 * putMark, script answers with service.on and choose offline() before open(), because the load
 * uses whichever source is there. Offline writes are followed into the outbox and online ones to
 * the paper's sync endpoint; in both cases the local copy of the mark has to appear without
 * waiting for the service's listing. Undo, stroke grouping and stale answers depend on the order
 * of events, so those tests await each step, move a test clock or hold an answer back
 * deliberately.
 */
#include "features/reader/reader_controller.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/sse_event.h"
#include "data/store/local_store.h"
#include "features/reader/reader_test_fixture.h"
#include "models/project.h"
#include "models/wire/annotations_wire.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using test::FixtureReply;

using test::ReaderControllerTest;
using test::rect;

TEST_F(ReaderControllerTest, OfflineTheStoredPaperLoadsItsMarksWithoutItsPdf) {
  // The marks are stored as b, a, c so that the expected order cannot come from insertion. c is on
  // page 1 and goes first without a creation date; a and b share page 2, where 2026-01-01 sorts
  // before 2026-01-02.
  putMark("b", {{"page", 2}, {"created_at", "2026-01-02"}});
  putMark("a", {{"page", 2}, {"created_at", "2026-01-01"}});
  putMark("c", {{"page", 1}});
  offline();
  open();
  EXPECT_FALSE(controller->loading());
  EXPECT_TRUE(controller->noPdf());
  // The error explains why there is no PDF, but it does not stop the load: the marks, palette and
  // sync state below are filled in all the same.
  EXPECT_EQ(controller->error(), ReaderController::kPdfNotKept);
  EXPECT_EQ(markIds(), QStringList({"c", "a", "b"})) << "by page, then by creation text";
  EXPECT_EQ(controller->palettePart().palette().size(), 5) << "the defaults offline";
  EXPECT_EQ(controller->syncPart().syncView().state, ReaderSyncState::synced);
}

TEST_F(ReaderControllerTest, LoadFailuresHaveTheirOwnTexts) {
  offline();
  // Nothing is kept for paper 8, so the load fails as a whole. noPdf stays false, which tells this
  // case apart from a known paper whose PDF alone was not kept.
  open(8);
  EXPECT_EQ(controller->error(), ReaderController::kNotOffline);
  EXPECT_FALSE(controller->loading());
  EXPECT_FALSE(controller->noPdf());
}

// Online, a paper the service cannot give and nothing keeps says why, not
// that it is not available offline.
TEST_F(ReaderControllerTest, OnlineAPaperThatCannotBeFetchedSaysTheServicesReason) {
  service.on("GET", api("/papers/8"),
             FixtureReply::json(404, R"({"error":{"message":"This paper was deleted."}})"));
  open(8);
  EXPECT_NE(controller->error(), ReaderController::kNotOffline);
  // value_or turns an absent error into an empty string, so the check fails with a readable
  // message instead of reading an empty optional. Looking for one word leaves the wording around
  // the service's reason free.
  EXPECT_TRUE(controller->error().value_or(QString()).contains("deleted"))
      << controller->error().value_or(QString()).toStdString();
  EXPECT_FALSE(controller->loading());
}

TEST_F(ReaderControllerTest, OnlineTheLoadFetchesPaperPaletteResumeAndPassage) {
  service.on("GET", api("/papers/7"),
             FixtureReply::json(200, R"({"id":7,"project_id":"p1","title":"Fresh"})"));
  service.on("GET", api("/papers/7/annotations"),
             FixtureReply::json(200, R"({"annotations":[{"id":"s1","paper_id":7,"page":3,"kind":"note"}]})"));
  // The second entry has neither name nor dot, so the load has to fill those from the default for
  // key 2 while taking the first entry as sent.
  service.on("GET", api("/projects/p1/annotations/palette"),
             FixtureReply::json(200, R"({"entries":[{"key":"1","name":"Core","dot":"#112233","count":4},
                                                     {"key":"2","count":1}]})"));
  service.on("GET", api("/papers/7/read-state"), FixtureReply::json(200, R"({"last_page":5})"));
  service.on("GET", api("/papers/7/passages/p 1/x"),
             FixtureReply::json(200, R"({"id":"p 1/x","page":3,"text":"Cited"})"));
  // The passage id holds a space and a slash, the two characters that would change the request
  // path if the id were pasted in as it is.
  open(7, QString("p 1/x"));
  settle();
  EXPECT_EQ(controller->paper()->title(), QString("Fresh"));
  // The scripted paper names no PDF, and online that gives kNoPdf, not the offline text
  // kPdfNotKept. The remaining answers are still applied.
  EXPECT_EQ(controller->error(), ReaderController::kNoPdf);
  EXPECT_EQ(markIds(), QStringList({"s1"}));
  EXPECT_EQ(controller->resumePage(), 5);
  ASSERT_TRUE(controller->passage().has_value());
  EXPECT_EQ(controller->passage()->text(), "Cited");
  // The route is looked up by its decoded path, while target keeps the path as sent. Only the
  // second shows that the space became %20 and the slash %2F; a bare slash would split the id into
  // two segments.
  EXPECT_EQ(service.requestsTo(api("/papers/7/passages/p 1/x")).at(0).target,
            api("/papers/7/passages/p%201%2Fx"))
      << "an id from a link is one encoded path segment";
  // The service's two entries replace the five defaults as a list; defaults fill gaps inside an
  // entry and add no entries.
  ASSERT_EQ(controller->palettePart().palette().size(), 2);
  EXPECT_EQ(controller->palettePart().colour("1").name, "Core");
  // The text #112233 gets an opaque alpha byte in front, giving 0xFF112233.
  EXPECT_EQ(controller->palettePart().colour("1").dot, 0xFF112233u);
  EXPECT_EQ(controller->palettePart().colour("2").name, "Method")
      << "what an entry lacks comes from its default";
  // Key 9 is in no entry, so the lookup falls back to the entry with key 1 and a caller still gets
  // a usable colour.
  EXPECT_EQ(controller->palettePart().colour("9").key, "1");
  EXPECT_EQ(controller->palettePart().colourCounts().value("1"), 4);
}

TEST_F(ReaderControllerTest, AResumeRequestThatHangsEndsTheLoadAfterFourSeconds) {
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  FixtureReply stalled = FixtureReply::json(200, R"({"last_page":9})");
  stalled.stallBeforeHeaders = true;
  service.on("GET", api("/papers/7/read-state"), stalled);
  // The controller is built by hand because the load has to be held as a future while it is still
  // running.
  controller = std::make_unique<ReaderController>(quorvelApi, *app, 7, *session);
  auto loading = controller->load();
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/papers/7/read-state")).size() == 1; }));
  // One exchange under way means that the stalled read-state request is all the load still waits
  // for. Moving the clock before this point could spend the time limit before it has begun to
  // count.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 1; }));
  // The limit runs on the test clock, so no real seconds pass.
  clock.advance(ReaderController::resumeLimit);
  ASSERT_TRUE(test::waitUntil([&] { return loading.isReady(); }));
  EXPECT_FALSE(controller->loading());
  // Giving up on the resume page is not a load failure: the load ends normally with no page to
  // resume, and the 9 in the stalled answer is not used.
  EXPECT_EQ(controller->resumePage(), std::nullopt);
}

// A report is made as the page closes, with its controller: the request
// outlives both, and its failure passes to whoever still waits for it.
TEST_F(ReaderControllerTest, AProgressReportOutlivesItsControllerAndPassesItsFailureOn) {
  service.on("PUT", api("/papers/7/read-state"), FixtureReply::json(500, R"({"detail":"Down"})"));
  controller = std::make_unique<ReaderController>(quorvelApi, *app, 7, *session);
  const Json progress = {{"last_page", 2}, {"pages_viewed", 2}, {"seconds_open", 5}, {"page_count", 3}};
  // The report is started but not awaited. From here the request must hold everything it needs
  // itself, because the controller is disposed and destroyed before the answer is looked at.
  auto report = controller->reportProgress(progress);
  controller->dispose();
  controller.reset();
  // capture hands the failure over as an Outcome, so the test can check it as a value instead of
  // catching an exception.
  const Outcome<> sent = test::await(capture(std::move(report)));
  EXPECT_FALSE(sent.ok());
  const auto asked = service.requestsTo(api("/papers/7/read-state"));
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(Json::parse(asked.front().body), progress) << "the report goes as it was made";
}

TEST_F(ReaderControllerTest, ReloadsOnRecoveryAndOnAnnotationEventsOfItsPaper) {
  offline();
  open();
  // The mark goes straight into the store, so the page cannot know of it until something makes the
  // controller reload.
  putMark("late", {});
  emit session->eventArrived(SseEvent{"annotation", R"({"paper_id":8})"});
  // Settling first gives a wrongly started reload time to finish; without it the empty list could
  // just mean that the reload was not done yet.
  settle();
  EXPECT_TRUE(markIds().isEmpty()) << "another paper's event";
  emit session->eventArrived(SseEvent{"annotation", R"({"paper_id":7})"});
  // The reload runs after the signal returns, so the test waits for its result instead of checking
  // at once.
  ASSERT_TRUE(test::waitUntil([&] { return markIds() == QStringList{"late"}; }));
  putMark("later", {});
  // A recovery event carries no paper id and still has to reload the page.
  emit session->eventArrived(SseEvent{"recovery", "{}"});
  ASSERT_TRUE(test::waitUntil([&] { return markIds().size() == 2; }));
}

TEST_F(ReaderControllerTest, ToolsPagesSelectionAndNotes) {
  offline();
  open();
  // Opening has already sent notifications, so the count starts again here and measures setPage
  // alone.
  notifications = 0;
  controller->viewPart().setPage(1);
  EXPECT_EQ(notifications, 0) << "the current page does nothing";
  controller->viewPart().setPage(4);
  // A page turn also updates the presence the session reports. There the paper id is text, "7",
  // while the page stays a number.
  EXPECT_EQ(session->presencePayload(), (Json{{"view", "reader"}, {"paper_id", "7"}, {"page", 4}}));

  controller->toolsPart().setTool(ReaderTool::highlight);
  // Choosing the tool that is already active switches it off, which returns to select.
  controller->toolsPart().setTool(ReaderTool::highlight);
  EXPECT_EQ(controller->toolsPart().tool(), ReaderTool::select);
  // The ink width is held between 1 and 3: 7 becomes 3, and 0 below becomes 1.
  controller->toolsPart().setInkWidth(7);
  EXPECT_EQ(controller->toolsPart().inkWidth(), 3);
  controller->toolsPart().setInkWidth(0);
  EXPECT_EQ(controller->toolsPart().inkWidth(), 1);

  controller->selectionPart().setSelection("   ", {rect(2, 0.1)}, 2);
  // Without a usable selection there is nothing to anchor a note to, so startNote picks the note
  // tool and lets the user choose a place.
  controller->selectionPart().startNote();
  EXPECT_EQ(controller->toolsPart().tool(), ReaderTool::note) << "spaces are no selection";
  controller->selectionPart().setSelection("text", {}, 2);
  EXPECT_FALSE(controller->selectionPart().hasSelection()) << "text without rects";
  select();
  // With words selected, startNote composes the note at once from the quote, and the tool goes
  // back from note to select.
  controller->selectionPart().startNote();
  ASSERT_TRUE(controller->selectionPart().pendingNote().has_value());
  EXPECT_EQ(controller->selectionPart().pendingNote()->quote, QString("Graphs are useful"));
  EXPECT_EQ(controller->toolsPart().tool(), ReaderTool::select);
  controller->toolsPart().setTool(ReaderTool::pen);
  EXPECT_FALSE(controller->selectionPart().pendingNote().has_value()) << "any other tool drops the note";

  putMark("m1", {{"client_id", "c1"}});
  // m1 was put into the store directly, so the list is read again before its first mark can be
  // opened.
  test::await(controller->refreshMarks(true));
  controller->selectionPart().openNote(controller->marks().first());
  // A mark with a client id is keyed by it, here c1, while focusId further down holds the mark's
  // own id, m1. The two are not interchangeable.
  EXPECT_EQ(controller->selectionPart().openNoteKey(), QString("c1"));
  EXPECT_EQ(controller->selectionPart().openNoteMark()->id(), "m1");
  controller->selectionPart().openNote(std::nullopt);
  EXPECT_EQ(controller->selectionPart().openNoteMark(), std::nullopt);
  EXPECT_EQ(controller->selectionPart().focusId(), QString("m1")) << "closing keeps the focus";
}

TEST_F(ReaderControllerTest, AnOfflineHighlightIsQueuedWithTheExactMarkJson) {
  offline();
  open();
  // The quote is 6,006 characters long: 5,995 letters, a line break and ten more. The cut at 5,000
  // falls among the letters, so neither the break nor the second line is left in the expected
  // quote.
  const QString quote = QString(5995, u'q') + "\nmore of it";
  // Both contexts are cut to 300 characters. The suffix keeps its beginning, the part next to the
  // quote: of 100 a and 300 z there remain 100 a and 200 z.
  controller->selectionPart().setSelection(quote, {rect(2, 0.1), rect(2, 0.3)}, 2, QString(400, u'b'),
                                           QString(100, u'a') + QString(300, u'z'));
  EXPECT_TRUE(test::await(controller->markSelection("highlight", QString("3"))));
  EXPECT_EQ(controller->toolsPart().colourKey(), "3") << "the colour becomes the active one";
  EXPECT_FALSE(controller->selectionPart().hasSelection());

  const QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].kind, QueuedWrite::kAnnotation);
  EXPECT_EQ(writes[0].paperId, 7);
  const Json& data = writes[0].payload["data"];
  const std::string cleaned(5000, 'q');
  const Json expected = {{"kind", "highlight"},
                         {"page", 2},
                         {"colour_key", "3"},
                         {"geometry", {{"rects", {rect(2, 0.1), rect(2, 0.3)}}, {"point", nullptr}}},
                         {"quote", cleaned},  // cleaned, then cut to 5,000
                         {"quote_prefix", std::string(300, 'b')},
                         {"quote_suffix", QString(100, u'a').toStdString() + std::string(200, 'z')},
                         {"visibility", "private"}};
  // Comparing the text also fixes how values are written, for instance a page as 2 and not 2.0,
  // which a comparison of values could let through.
  EXPECT_EQ(data.dump(), expected.dump()) << "keys in order, no empty body";

  ASSERT_EQ(controller->marks().size(), 1) << "shown at once from the local copy";
  EXPECT_TRUE(controller->marks()[0].queued());
  // Until the service has given the mark an id, its client id stands in, which links the mark on
  // the page to its outbox row.
  EXPECT_EQ(controller->marks()[0].id(), writes[0].payload["client_id"].get<std::string>().c_str());
  EXPECT_EQ(controller->syncPart().syncView().title, "1 queued");
  EXPECT_EQ(describeQueue({writes[0].payload}), "One highlight is");
  EXPECT_TRUE(controller->canUndo());

  // The first call used up the selection, so this one returns false. It must stop before it
  // applies colour 5, or a failed mark would still change the active colour.
  EXPECT_FALSE(test::await(controller->markSelection("underline", QString("5"))));
  EXPECT_EQ(controller->toolsPart().colourKey(), "3") << "no selection leaves the colour";
}

TEST_F(ReaderControllerTest, NotesAreWrittenAsPlacedPageOrAnchoredNotes) {
  offline();
  open();
  // The three notes differ in their anchor: a placed note has a point and no rects, a page note
  // has neither, and a note on selected words has rects and a quote.
  controller->selectionPart().placeNote(PagePoint{3, 0.25, 0.5});
  test::await(controller->saveNote("   "));
  EXPECT_TRUE(controller->selectionPart().pendingNote().has_value()) << "a blank body keeps the pending note";
  // The body is trimmed to "Placed" before it is stored. Colour and visibility are given here; the
  // two later notes leave them out and get colour 1 and private.
  test::await(controller->saveNote("  Placed  ", QString("2"), "project"));
  EXPECT_FALSE(controller->selectionPart().pendingNote().has_value());
  controller->selectionPart().startPageNote(4);
  test::await(controller->saveNote("Whole page"));
  select();
  controller->selectionPart().startNote();
  test::await(controller->saveNote("On the words"));

  const QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 3);
  EXPECT_EQ(
      writes[0].payload["data"].dump(),
      R"({"kind":"note","page":3,"colour_key":"2","geometry":{"rects":[],"point":{"page":3,"x":0.25,"y":0.5}},)"
      R"("body":"Placed","visibility":"project"})");
  // The colour 2 given for the note before does not carry over to this one. Both geometry keys are
  // written even when there is no anchor, as an empty list and a null.
  EXPECT_EQ(writes[1].payload["data"].dump(),
            R"({"kind":"note","page":4,"colour_key":"1","geometry":{"rects":[],"point":null},)"
            R"("body":"Whole page","visibility":"private"})");
  // The quote's context keeps the spaces that border it, "Before " and " after", so the words
  // around the quote can be matched exactly.
  EXPECT_EQ(
      writes[2].payload["data"].dump(),
      R"({"kind":"note","page":2,"colour_key":"1","geometry":{"rects":[)" + rect(2, 0.1).dump() +
          R"(],"point":null},"quote":"Graphs are useful","quote_prefix":"Before ","quote_suffix":" after",)"
          R"("body":"On the words","visibility":"private"})");
  EXPECT_FALSE(controller->selectionPart().hasSelection()) << "saving the note clears the selection";
}

TEST_F(ReaderControllerTest, ANoteChangeSendsOnlyWhatDiffers) {
  // The author u1 is the user of these tests, so the mark may be changed. Its visibility is not
  // given, and passing "private" below still counts as no change.
  putMark(
      "own",
      {{"kind", "note"}, {"author_id", "u1"}, {"body", "Same"}, {"colour_key", "2"}, {"tags", {"a", "b"}}});
  offline();
  open();
  const AnnotationMark mark = controller->marks().first();
  // The comparison is made after trimming, so " Same " equals the stored body and no write is
  // queued.
  test::await(controller->updateNote(mark, QString(" Same "), QString("2"), QList<QString>{"a", "b"},
                                     QString("private")));
  EXPECT_TRUE(outbox().isEmpty()) << "nothing differs";
  // The colour is unchanged and left out. The order of tags counts as a difference, so the same
  // two tags in another order are sent as a complete list.
  test::await(controller->updateNote(mark, QString("New"), QString("2"), QList<QString>{"b", "a"},
                                     QString("project")));
  ASSERT_EQ(outbox().size(), 1);
  EXPECT_EQ(outbox()[0].payload["data"].dump(), R"({"body":"New","visibility":"project","tags":["b","a"]})");
  EXPECT_FALSE(controller->canUndo()) << "note changes are not in the history";
}

TEST_F(ReaderControllerTest, RenamingColourLabelsAppliesTheAnswer) {
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  // The answer deliberately differs from what is asked: it knows nothing of key 3 and adds a
  // count. The checks at the end can therefore tell whether the palette shows the answer or the
  // request.
  service.on("PUT", api("/projects/p1/annotations/palette"),
             FixtureReply::json(200, R"({"entries":[{"key":"1","name":"Claims","count":2}]})"));
  open();
  settle();
  auto puts = [&] {
    std::vector<test::RecordedRequest> out;
    // The load asks the same path for the palette with GET, so requests are sorted by method
    // before they are counted.
    for (const auto& request : service.requestsTo(api("/projects/p1/annotations/palette"))) {
      if (request.method == "PUT") out.push_back(request);
    }
    return out;
  };
  test::await(controller->palettePart().renameColours({}));
  EXPECT_TRUE(puts().empty()) << "no names, no request";
  // The names go out as a list of key and name pairs in key order, holding just the keys that were
  // passed.
  test::await(controller->palettePart().renameColours({{"1", "Claims"}, {"3", "Data"}}));
  ASSERT_EQ(puts().size(), 1u);
  EXPECT_EQ(Json::parse(puts().back().body).dump(),
            R"({"labels":[{"key":"1","name":"Claims"},{"key":"3","name":"Data"}]})");
  EXPECT_EQ(controller->palettePart().colour("1").name, "Claims");
  EXPECT_EQ(controller->palettePart().colourCounts().value("1"), 2);
}

TEST_F(ReaderControllerTest, ProgrammingErrorsWriteNothing) {
  offline();
  open();
  // A note is not a kind of text mark. The error comes out when the call is awaited, and no outbox
  // row may have been written before it.
  EXPECT_THROW(test::await(controller->addTextMark("note", 1, "q", "", "", {rect(1, 0)})),
               std::invalid_argument);
  EXPECT_THROW(test::await(controller->addTextMark("highlight", 1, "q", "", "", {rect(1, 0)}, std::nullopt,
                                                   std::nullopt, "team")),
               std::invalid_argument);
  putMark("theirs", {{"author_id", "u2"}});
  test::await(controller->refreshMarks(true));
  // The unknown visibility is reported although the mark belongs to someone else.
  EXPECT_THROW(test::await(controller->setVisibility(controller->marks().first(), "team")),
               std::invalid_argument);
  // From here on the arguments are valid but there is nothing to do: a strike without rects marks
  // no words, and a note of another author may not be changed. Such calls return quietly instead
  // of throwing.
  test::await(controller->addTextMark("strike", 1, "q", "", "", {}));
  test::await(controller->updateNote(controller->marks().first(), QString("mine now")));
  EXPECT_TRUE(outbox().isEmpty());
  EXPECT_FALSE(controller->canUndo());
}

TEST_F(ReaderControllerTest, UndoAndRedoRewriteTheOutbox) {
  offline();
  open();
  select();
  ASSERT_TRUE(test::await(controller->markSelection("underline")));
  // The rows are copied now because undo empties the outbox and redo is compared with them later.
  const QList<QueuedWrite> first = outbox();
  ASSERT_EQ(first.size(), 1);

  // The service has not heard of this mark, so undo takes the create out of the outbox and queues
  // no delete for it.
  test::await(controller->undo());
  EXPECT_TRUE(outbox().isEmpty()) << "a create still waiting is dropped";
  EXPECT_TRUE(controller->marks().isEmpty());
  ASSERT_TRUE(controller->canRedo());

  test::await(controller->redo());
  const QList<QueuedWrite> again = outbox();
  ASSERT_EQ(again.size(), 1);
  EXPECT_NE(again[0].payload["client_id"], first[0].payload["client_id"])
      << "made again under a new client id";
  EXPECT_EQ(again[0].payload["data"], first[0].payload["data"]);
  // The mark on the page must carry the new client id as well, or later edits would refer to a
  // mark that is gone.
  EXPECT_EQ(markIds(), QStringList{QString::fromStdString(again[0].payload["client_id"].get<std::string>())});

  // The history has to follow the mark to its new client id. If it still held the first one, this
  // undo would find nothing to remove.
  test::await(controller->undo());
  EXPECT_TRUE(outbox().isEmpty()) << "the recreated mark is the one deleted";
  EXPECT_TRUE(controller->marks().isEmpty());
  test::await(controller->redo());
  select(0.5);
  ASSERT_TRUE(test::await(controller->markSelection("highlight")));
  EXPECT_FALSE(controller->canRedo()) << "a new edit ends redo";
}

TEST_F(ReaderControllerTest, GroupedInkStrokesJoinOnlyWithinTwoAndAHalfSeconds) {
  offline();
  open();
  auto strokes = [&](const AnnotationMark& mark) {
    // A mark without ink counts as zero strokes, so the helper works for any kind of mark.
    return AnnotationWire(mark.raw()).ink() ? (*AnnotationWire(mark.raw()).ink())->at("strokes").size() : 0u;
  };
  // The third argument asks for grouping. Strokes join by the time on the test clock, so the gaps
  // below are exact.
  test::await(controller->addInk(1, {{0.1, 0.1}, {0.2, 0.2}}, true));
  clock.advance(std::chrono::milliseconds(2400));
  test::await(controller->addInk(1, {{0.3, 0.3}}, true, "line"));
  ASSERT_EQ(controller->marks().size(), 1) << "2.4 s apart: one drawing";
  EXPECT_EQ(strokes(controller->marks()[0]), 2u);
  QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 1) << "the second stroke folds into the waiting create";
  // Each stroke keeps its own page, colour, width and shape, so a line can join a freehand drawing
  // without changing the strokes already there.
  EXPECT_EQ(writes[0].payload["data"]["ink"]["strokes"][1].dump(),
            R"({"page":1,"colour":"#9B2C2C","width":2.0,"shape":"line","points":[[0.3,0.3]]})");
  // The first 55 characters end right after the stroke_width key, which fixes the order of the
  // leading keys and leaves the value open.
  EXPECT_EQ(writes[0].payload["data"].dump().substr(0, 55),
            R"({"kind":"ink","page":1,"colour_key":"1","stroke_width":)");

  // The window is open at its end: 2,400 ms still joins, exactly 2,500 ms already starts a new
  // drawing.
  clock.advance(std::chrono::milliseconds(2500));
  test::await(controller->addInk(1, {{0.4, 0.4}}, true));
  EXPECT_EQ(controller->marks().size(), 2) << "2.5 s apart: a new drawing";
  // The clock does not move from here to the end, so the page and the grouping flag alone decide
  // whether strokes join.
  test::await(controller->addInk(2, {{0.4, 0.4}}, true));
  EXPECT_EQ(controller->marks().size(), 3) << "another page";
  // This stroke makes the fourth mark and also ends the open group, so the grouped stroke after it
  // becomes a fifth mark.
  test::await(controller->addInk(2, {{0.5, 0.5}}, false));
  test::await(controller->addInk(2, {{0.6, 0.6}}, true));
  EXPECT_EQ(controller->marks().size(), 5) << "after an ungrouped stroke a grouped one starts anew";
}

TEST_F(ReaderControllerTest, UndoingAJoinedStrokeTakesTheDrawingBackStepByStep) {
  offline();
  open();
  auto first = controller->addInk(1, {{0.1, 0.1}}, true);
  // The second stroke starts before the first is awaited. It has to wait for the first one's mark
  // to exist, otherwise it would find nothing to join and make a second drawing.
  auto second = controller->addInk(1, {{0.2, 0.2}}, true);
  test::await(std::move(first));
  test::await(std::move(second));
  ASSERT_EQ(controller->marks().size(), 1) << "strokes drawn together run one after another";
  // Each joined stroke is its own step in the history. The first undo rewrites the waiting create
  // to one stroke, and the second removes the create and the mark.
  test::await(controller->undo());
  ASSERT_EQ(controller->marks().size(), 1);
  EXPECT_EQ(outbox().at(0).payload["data"]["ink"]["strokes"].size(), 1u);
  test::await(controller->undo());
  EXPECT_TRUE(controller->marks().isEmpty());
  EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(ReaderControllerTest, ErasingStrokes) {
  // The two strokes have different points, 0.1 and 0.5, so the test can tell which of them is left
  // after an erase.
  Json twoStrokes = {
      {"strokes", {{{"page", 1}, {"points", {{0.1, 0.1}}}}, {{"page", 1}, {"points", {{0.5, 0.5}}}}}}};
  putMark("ink2", {{"kind", "ink"}, {"is_mine", true}, {"ink", twoStrokes}, {"version", 3}});
  putMark("ink1", {{"kind", "ink"}, {"is_mine", true}, {"ink", {{"strokes", {twoStrokes["strokes"][0]}}}}});
  putMark("ink3", {{"kind", "ink"}, {"is_mine", true}, {"ink", twoStrokes}});
  offline();
  open();
  // Marks are looked up by id for each use because every write changes the list. A blank mark,
  // with an empty id, means that the id is no longer there.
  auto mark = [&](const QString& id) {
    for (const AnnotationMark& m : controller->marks()) {
      if (m.id() == id) return m;
    }
    return AnnotationMark();
  };
  test::await(controller->eraseStroke(mark("ink2"), 0));
  QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["op"], "update");
  // The update sends the whole list of remaining strokes, not the index of the erased one: without
  // stroke 0 only the stroke at 0.5 is left.
  EXPECT_EQ(writes[0].payload["data"]["ink"]["strokes"], Json::array({twoStrokes["strokes"][1]}));

  test::await(controller->eraseStroke(mark("ink1"), 0));
  EXPECT_EQ(mark("ink1").id(), "") << "the only stroke takes the mark with it";
  // The drawing has strokes 0 and 1, so 2 is just past the end and -1 just before the start. Both
  // are written as qsizetype so that the list has a single element type.
  for (const qsizetype index : {qsizetype(2), qsizetype(-1)}) {
    EXPECT_THROW(test::await(controller->eraseStroke(mark("ink3"), index)), std::out_of_range) << index;
    EXPECT_EQ(mark("ink3").id(), "ink3") << "a stroke the drawing does not have erases nothing";
  }
  // The two rows are the update of ink2 and the removal of ink1.
  EXPECT_EQ(outbox().size(), 2u) << "nothing more was queued";
}

TEST_F(ReaderControllerTest, ARefusedStrokeEraseIsReportedAndTheStrokeStays) {
  Json ink = {
      {"strokes", {{{"page", 1}, {"points", {{0.1, 0.1}}}}, {{"page", 1}, {"points", {{0.5, 0.5}}}}}}};
  putMark("s1", {{"kind", "ink"}, {"is_mine", true}, {"ink", ink}, {"queued", true}});
  // An edit of the mark that was already tried and still waits.
  QueuedWrite tried;
  tried.id = "annotation-edit-1";
  tried.kind = QueuedWrite::kAnnotation;
  tried.projectId = "p1";
  tried.paperId = 7;
  // The row refers to the stored mark through annotation_id, which is what makes it a waiting edit
  // of the same drawing.
  tried.payload = {{"client_id", "e1"}, {"annotation_id", "s1"}, {"op", "update"}, {"data", {{"body", "x"}}}};
  // One attempt marks the edit as already tried. A stroke erase on the same mark is then refused
  // with an ApiException.
  tried.attempts = 1;
  test::await(store->enqueue(tried));
  offline();
  open();
  EXPECT_THROW(test::await(controller->eraseStroke(controller->marks().first(), 1)), ApiException);
  // The page must go back to both strokes, and the refused erase must leave no step in the
  // history, since undoing it would change a drawing that never changed.
  EXPECT_EQ(AnnotationWire(controller->marks().first().raw()).ink().value()->at("strokes").size(), 2u);
  EXPECT_FALSE(controller->canUndo());
}

TEST_F(ReaderControllerTest, UndoingAnEraseBringsTheNoteBackWithItsReplies) {
  putMark("n1", {{"kind", "note"},
                 {"author_id", "u1"},
                 {"author_name", "Ada"},
                 {"body", "Check this"},
                 {"colour_key", "4"},
                 {"tags", {"method"}},
                 {"visibility", "project"},
                 {"geometry", {{"rects", Json::array()}, {"point", {{"page", 1}, {"x", 0.2}, {"y", 0.3}}}}},
                 {"replies", {{{"id", "r1"}, {"body", "Agreed"}, {"author_name", "Bo"}}}}});
  offline();
  open();
  test::await(controller->erase(controller->marks().first()));
  EXPECT_TRUE(controller->marks().isEmpty());
  ASSERT_EQ(outbox().size(), 1);
  EXPECT_EQ(outbox()[0].payload["op"], "delete");

  // Undoing an erase differs from undoing a waiting create: the delete keeps its row, and a second
  // row after it carries the complete note.
  test::await(controller->undo());
  const QList<QueuedWrite> writes = outbox();
  ASSERT_EQ(writes.size(), 2);
  const Json& data = writes[1].payload["data"];
  // The restored data holds the replies but not the note's author id or name. The empty rects are
  // written as an explicit array so that they match the text "[]".
  EXPECT_EQ(data.dump(),
            Json({{"kind", "note"},
                  {"page", 1},
                  {"colour_key", "4"},
                  {"geometry", {{"rects", Json::array()}, {"point", {{"page", 1}, {"x", 0.2}, {"y", 0.3}}}}},
                  {"body", "Check this"},
                  {"tags", {"method"}},
                  {"visibility", "project"},
                  {"replies", {{{"id", "r1"}, {"body", "Agreed"}, {"author_name", "Bo"}}}}})
                .dump());
  ASSERT_EQ(controller->marks().size(), 1);
  const QList<JsonPtr> shown = controller->marks().first().replies();
  ASSERT_EQ(shown.size(), 1) << "the local copy shows the discussion before the service answers";
  EXPECT_EQ(shown[0]->value("body", ""), "Agreed");
  // reply() gives the text of the single reply, drawn from the same discussion as replies().
  EXPECT_EQ(controller->marks().first().reply(), "Agreed");
}

TEST_F(ReaderControllerTest, AReloadThatBeganBeforeADeleteDoesNotBringTheMarkBack) {
  putMark("s1", {{"is_mine", true}, {"version", 2}});
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  // The delete has to be accepted here; a refused one would bring s1 back for a different reason
  // than the late answer.
  service.on("POST", api("/papers/7/annotations/sync"),
             FixtureReply::json(200, R"({"results":[{"status":"applied"}]})"));
  const std::string listed =
      R"({"annotations":[{"id":"s1","paper_id":7,"page":1,"kind":"highlight","is_mine":true}]})";
  service.on("GET", api("/papers/7/annotations"), FixtureReply::json(200, listed));
  open();
  settle();
  ASSERT_EQ(markIds(), QStringList{"s1"});

  // The reload's answer still lists s1 and is held until the delete and the
  // delete's own refetch (which lists a newer mark, s9) are both done, so the
  // older answer always arrives last.
  FixtureReply held = FixtureReply::json(200, listed);
  held.stallBeforeHeaders = true;
  const FixtureReply newer = FixtureReply::json(
      200, R"({"annotations":[{"id":"s9","paper_id":7,"page":1,"kind":"highlight","author_id":"u9"}]})");
  // Answers are handed out in the order of requests: the held one to the reload, the newer one to
  // the delete's refetch.
  service.onSequence("GET", api("/papers/7/annotations"), {held, newer});
  auto reload = controller->refreshMarks();
  // The load made the first listing request and the reload makes the second. Erasing before that
  // second request arrived could give the held answer to the delete's refetch and turn the order
  // round.
  ASSERT_TRUE(test::waitUntil([&] { return service.requestsTo(api("/papers/7/annotations")).size() == 2; }));
  test::await(controller->erase(controller->marks().first()));
  EXPECT_FALSE(markIds().contains("s1"));
  ASSERT_TRUE(test::waitUntil([&] { return markIds() == QStringList{"s9"}; }))
      << "the delete's refetch shows the newer listing";
  // This makes sure that the older answer is still on its way after the newer listing is shown; if
  // it had arrived already, the rest would prove nothing.
  ASSERT_FALSE(reload.isReady());
  service.release();
  ASSERT_TRUE(test::waitUntil([&] { return reload.isReady(); }));
  settle();
  EXPECT_EQ(markIds(), QStringList{"s9"}) << "the older answer is stale";
  // A null record means that the store has no row for the id. The page and the store are checked
  // apart, since a late answer could spoil either one.
  EXPECT_EQ(test::await(store->record("annotation", "s1")), nullptr)
      << "the older listing is not written into the offline store";
  EXPECT_NE(test::await(store->record("annotation", "s9")), nullptr);
  // Reading the list from the store again would show a copy that slipped in there.
  test::await(controller->refreshMarks(true));
  EXPECT_FALSE(markIds().contains("s1")) << "nor does its copy come back from the store";
}

TEST_F(ReaderControllerTest, AWriteShowsTheLocalCopyWithoutWaitingForTheRefetch) {
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  service.on("GET", api("/papers/7/annotations"), FixtureReply::json(200, R"({"annotations":[]})"));
  open();
  settle();
  FixtureReply stalled = FixtureReply::json(200, R"({"annotations":[]})");
  stalled.stallBeforeHeaders = true;
  // The stalled listing is set after the load has settled, so it holds up the write's refetch and
  // not the opening of the page.
  service.on("GET", api("/papers/7/annotations"), stalled);
  service.on("POST", api("/papers/7/annotations/sync"),
             FixtureReply::json(200, R"({"results":[{"status":"applied"}]})"));
  auto adding = controller->addArea(1, rect(1, 0.2));
  // The listing stays stalled until the last line, so a write that waited for it could not become
  // ready here.
  ASSERT_TRUE(test::waitUntil([&] { return adding.isReady(); }, 10000)) << "the write waited for the refetch";
  EXPECT_EQ(controller->marks().size(), 1);
  // Lets the stalled refetch finish before the test is torn down.
  service.release();
}

// What the service does with a write sent at once, and what the user is
// told: a refused delete is withdrawn and the mark comes back; a delete that
// did not get through waits in the outbox like one made offline; a refused
// new mark or change stays on this computer, waiting, and says why.
struct ServiceAnswerCase {
  // Used as the test's name suffix, so GoogleTest needs it to be unique and made of letters,
  // digits or underscores.
  const char* name;
  const char* write;  // "erase", "area", "selection", "stroke"
  int status;         // 200 answers the sync with "rejected"; 0 cuts the connection
  const char* said;   // what the caller is told; "" for nothing, nullptr for any text
  // Read for "erase" alone; for the other writes s1 has to stay listed whatever this says.
  bool markBack;      // the erased mark is listed again
  qsizetype waiting;  // outbox rows left
};

// Adds the case as a parameter to the shared fixture, so the body can use the same helpers as the
// plain tests.
class ReaderServiceAnswerTest : public ReaderControllerTest,
                                public ::testing::WithParamInterface<ServiceAnswerCase> {};

TEST_P(ReaderServiceAnswerTest, TheOutcomeOfAWriteTheServiceDidNotTakeReachesTheCaller) {
  const ServiceAnswerCase& c = GetParam();
  const Json twoStrokes = {
      {"strokes", {{{"page", 1}, {"points", {{0.1, 0.1}}}}, {{"page", 1}, {"points", {{0.5, 0.5}}}}}}};
  putMark("s1", {{"is_mine", true}, {"author_id", "u1"}, {"version", 2}, {"project_id", "p1"}});
  putMark("k1",
          {{"kind", "ink"}, {"is_mine", true}, {"author_id", "u1"}, {"version", 2}, {"ink", twoStrokes}});
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  // The listing names s1 and k1 whatever happens to the write. A delete that waits in the outbox
  // must therefore keep s1 off the page even if the listing is read again.
  service.on("GET", api("/papers/7/annotations"), FixtureReply::json(200, R"({"annotations":[
               {"id":"s1","paper_id":7,"page":1,"kind":"highlight","is_mine":true,"author_id":"u1","version":2},
               {"id":"k1","paper_id":7,"page":1,"kind":"ink","is_mine":true,"author_id":"u1","version":2,
                "ink":{"strokes":[{"page":1,"points":[[0.1,0.1]]},{"page":1,"points":[[0.5,0.5]]}]}}]})"));
  // A refusal comes in two shapes: a 200 answer whose result is "rejected", or an error status
  // with a message. Status 0 starts from the 200 answer and is cut below.
  FixtureReply answer =
      c.status == 200 || c.status == 0
          ? FixtureReply::json(
                200,
                R"({"results":[{"status":"rejected","error":"Marks on this paper are closed for now."}]})")
          : FixtureReply::json(c.status,
                               R"({"error":{"message":"Marks on this paper are closed for now."}})");
  // Four bytes are too few for an answer, so the caller cannot know whether the service took the
  // write.
  if (c.status == 0) answer.cutAfterBytes = 4;
  service.on("POST", api("/papers/7/annotations/sync"), answer);
  open();
  settle();
  const auto find = [&](const QString& id) {
    for (const AnnotationMark& mark : controller->marks())
      if (mark.id() == id) return mark;
    return AnnotationMark();
  };
  // Copied into a std::string so that the comparisons below compare text and not pointers.
  const std::string write = c.write;
  QString said;
  // A write that returns normally leaves said empty, which is what "" in a case asks for. A
  // failure is turned into the text a user would see.
  try {
    if (write == "erase") {
      test::await(controller->erase(find("s1")));
    } else if (write == "area") {
      test::await(controller->addArea(1, rect(1, 0.2)));
    } else if (write == "selection") {
      select();
      test::await(controller->markSelection("highlight"));
    } else {
      test::await(controller->eraseStroke(find("k1"), 0));
    }
  } catch (const std::exception& error) {
    said = apiErrorMessage(error);
  }
  // Refetches started by the write may still change the list, so they finish before the marks and
  // the outbox are checked.
  settle();
  if (c.said) {
    EXPECT_EQ(said, QString::fromUtf8(c.said));
  } else {
    EXPECT_FALSE(said.isEmpty()) << "a write whose answer was lost says so";
  }
  EXPECT_EQ(markIds().contains("s1"), write != "erase" || c.markBack);
  EXPECT_EQ(outbox().size(), c.waiting);
  if (write == "erase") {
    // A refused delete left the mark in place, so its step must not stay in the history.
    EXPECT_EQ(controller->canUndo(), !c.markBack) << "only an erase that stands can be undone";
    test::await(controller->refreshMarks(true));
    EXPECT_EQ(markIds().contains("s1"), c.markBack) << "the stored copy agrees with the page";
    if (!c.markBack) {
      ASSERT_EQ(outbox().size(), 1);
      EXPECT_EQ(outbox().first().payload.value("op", Json()), "delete") << "the delete waits to be sent";
      // A cut connection and a 503 are both recorded as unsent, which sets them apart from a
      // refusal.
      EXPECT_EQ(outbox().first().lastFailure, QueuedWrite::Failure::unsent);
    }
  } else if (write == "area" || write == "selection") {
    // The three marks are s1, k1 and the new one, and undo stays available because the new mark
    // stands locally.
    EXPECT_EQ(controller->marks().size(), 3) << "the new mark stays, waiting";
    EXPECT_TRUE(controller->canUndo());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ReaderServiceAnswerTest,
    ::testing::Values(
        ServiceAnswerCase{"EraseRejected", "erase", 200, "Marks on this paper are closed for now.", true, 0},
        ServiceAnswerCase{"EraseForbidden", "erase", 403, "Marks on this paper are closed for now.", true, 0},
        ServiceAnswerCase{"EraseDropped", "erase", 0, "", false, 1},
        ServiceAnswerCase{"EraseUnavailable", "erase", 503, "", false, 1},
        ServiceAnswerCase{"AreaRejected", "area", 200, "Marks on this paper are closed for now.", false, 1},
        ServiceAnswerCase{"SelectionDropped", "selection", 0, nullptr, false, 1},
        ServiceAnswerCase{"StrokeEraseRejected", "stroke", 200, "Marks on this paper are closed for now.",
                          false, 1}),
    [](const auto& tp) { return std::string(tp.param.name); });

TEST_F(ReaderControllerTest, FiltersAuthorsAndCounts) {
  // The marks differ in kind, colour, author and page so that each filter picks a different group.
  // h2 and n3 rely on page 1 as the default page.
  putMark("h2", {{"colour_key", "2"}, {"author_id", "u1"}, {"created_at", "1"}});
  putMark("n3", {{"kind", "note"},
                 {"colour_key", "3"},
                 {"author_id", "u2"},
                 {"visibility", "project"},
                 {"created_at", "2"}});
  putMark("i2", {{"kind", "ink"},
                 {"colour_key", "2"},
                 {"author_id", "u2"},
                 {"author_name", "Bo"},
                 {"page", 2},
                 {"created_at", "3"}});
  putMark("x",
          {{"colour_key", "2"}, {"author_id", "u3"}, {"body", "said"}, {"page", 2}, {"created_at", "4"}});
  offline();
  open();
  const auto ids = [](const QList<AnnotationMark>& marks) {
    QStringList out;
    for (const AnnotationMark& m : marks) out << m.id();
    return out;
  };
  // u2 has two marks, and the first, n3, has no author name. The name "Bo" on the later i2 is not
  // used, so the author shows as "Someone".
  EXPECT_EQ(controller->filtersPart().authors(),
            (QList<MarkAuthor>{{"u2", "Someone", 2}, {"u3", "Someone", 1}}))
      << "the user is never listed; the first mark names the author";
  controller->filtersPart().setFilter(MarkFilter::notes);
  EXPECT_EQ(ids(controller->filtersPart().marksOnPage(1)), QStringList({"h2", "n3"}))
      << "notes filters only the list";
  EXPECT_EQ(ids(controller->filtersPart().marksByPage().value(1)), QStringList({"n3"}));
  // Unlike notes, the filter for the user's own marks also changes what is drawn on the page: h2
  // is the one mark by u1.
  controller->filtersPart().setFilter(MarkFilter::mine);
  EXPECT_EQ(ids(controller->filtersPart().onPageMarks()), QStringList({"h2"}));
  controller->filtersPart().setFilter(MarkFilter::all);
  controller->filtersPart().toggleFilter("2");
  EXPECT_EQ(ids(controller->filtersPart().marksOnPage(2)), QStringList({"i2", "x"}));
  // With true the page ignores the filters, so n3 is returned although its colour is 3 and the
  // filter asks for 2.
  EXPECT_EQ(ids(controller->filtersPart().marksOnPage(1, true)), QStringList({"h2", "n3"}));
  EXPECT_EQ(controller->filtersPart().filterCounts(), (QList<qsizetype>{3, 1, 1, 1, 0, 3}));
  // Colour and member narrow together: n3 is by u2 but has colour 3, x has colour 2 but is by u3,
  // so i2 alone passes.
  controller->filtersPart().toggleMember("u2");
  EXPECT_EQ(ids(controller->filtersPart().onPageMarks()), QStringList({"i2"}));
  EXPECT_EQ(controller->filtersPart().filterCounts(), (QList<qsizetype>{3, 1, 1, 1, 0, 3}))
      << "counts ignore the member";
  // A second toggle takes each filter off again, which brings all four marks back.
  controller->filtersPart().toggleFilter("2");
  controller->filtersPart().toggleMember("u2");
  EXPECT_EQ(controller->filtersPart().onPageMarks().size(), 4);
  notifications = 0;
  // Setting the filter that is already active must not cause a redraw.
  controller->filtersPart().setFilter(MarkFilter::all);
  EXPECT_EQ(notifications, 0);
}

TEST_F(ReaderControllerTest, RightsAreNoneBeforeTheProjectRecordAndFollowItWhenItArrives) {
  offline();
  open();
  EXPECT_EQ(controller->rights(), ReaderPermissions::none())
      << "nothing is offered before the record says what may be done";
  EXPECT_FALSE(controller->isOwner());
  // The project arrives after the page is open, and the rights have to follow it without another
  // load. One permission, comment, grants nothing else.
  session->setProject(
      Project::fromJson(Json{{"id", "p1"}, {"role", "member"}, {"permissions", {"comment"}}}));
  EXPECT_TRUE(controller->rights().canComment);
  EXPECT_FALSE(controller->rights().canAnnotate);
  EXPECT_EQ(controller->rights(), ReaderPermissions::of(session->project()));
  // Archiving outranks the role: the user still counts as owner but gets no rights to change
  // anything.
  session->setProject(Project::fromJson(Json{{"id", "p1"}, {"role", "owner"}, {"is_archived", true}}));
  EXPECT_TRUE(controller->isOwner());
  EXPECT_EQ(controller->rights(), ReaderPermissions::none()) << "an archived project is read-only";
}

TEST_F(ReaderControllerTest, TheQueuedCountTakesTheLargerOfWritesAndQueuedMarks) {
  // q1 has both the queued flag and an outbox row, while q2 has the flag alone. That gives one
  // write and two marks, so the count is 2; adding them would count q1 twice and give 3.
  putMark("q1", {{"queued", true}});
  putMark("q2", {{"queued", true}});
  QueuedWrite write;
  write.id = "annotation-q1";
  write.kind = QueuedWrite::kAnnotation;
  write.paperId = 7;
  write.payload = {{"client_id", "q1"}, {"op", "create"}, {"data", {{"kind", "note"}}}};
  test::await(store->enqueue(write));
  offline();
  open();
  // The row went straight into the store, so the app has to read its offline state again before
  // the controller can count it.
  test::await(app->refreshOfflineState());
  EXPECT_EQ(controller->syncPart().queuedWrites().size(), 1);
  EXPECT_EQ(controller->syncPart().queuedCount(), 2);
  EXPECT_EQ(controller->syncPart().syncView().title, "2 queued");
}

TEST_F(ReaderControllerTest, DevicesAreAskedForOnlineOnlyAndKeptOnFailure) {
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  service.on("GET", api("/annotations/devices"),
             FixtureReply::json(200, R"([{"id":"d1","name":"Laptop","kind":"laptop","current":true,
                                          "last_seen_at":"2026-01-05T08:00:00Z"},{"id":"d2","current":"yes"}])"));
  open();
  settle();
  test::await(controller->syncPart().loadDevices());
  ASSERT_EQ(controller->syncPart().devices().size(), 2);
  EXPECT_EQ(controller->syncPart().devices()[0].name, "Laptop");
  EXPECT_TRUE(controller->syncPart().devices()[0].current);
  EXPECT_TRUE(controller->syncPart().devices()[0].lastSeenAt.has_value());
  EXPECT_EQ(controller->syncPart().devices()[1].name, "Browser");
  EXPECT_EQ(controller->syncPart().devices()[1].kind, "desktop");
  EXPECT_FALSE(controller->syncPart().devices()[1].current) << "only the boolean true is current";
  EXPECT_EQ(controller->syncPart().syncView().action, "2 devices");

  // The new answer replaces the earlier one for the same route, so the next load of the devices
  // fails.
  service.on("GET", api("/annotations/devices"), FixtureReply::json(500, R"({"detail":"down"})"));
  test::await(controller->syncPart().loadDevices());
  EXPECT_EQ(controller->syncPart().devices().size(), 2) << "a failure keeps what was known";
  offline();
  // The earlier loads have already reached this route, so the test compares the count before and
  // after instead of expecting zero.
  const std::size_t asked = service.requestsTo(api("/annotations/devices")).size();
  test::await(controller->syncPart().loadDevices());
  EXPECT_EQ(service.requestsTo(api("/annotations/devices")).size(), asked) << "not asked offline";
}

TEST_F(ReaderControllerTest, QuotationsGoStraightToTheService) {
  service.on("GET", api("/papers/7"), FixtureReply::json(200, R"({"id":7,"project_id":"p1"})"));
  service.on("POST", api("/writings/w1/insert"), FixtureReply::json(200, R"({"ok":true})"));
  open();
  settle();
  // The line break and the space after it become one space. The text is then put in curly quotes
  // and followed by the page and a citation of paper 7.
  test::await(controller->quoteInDraft("w1", "Results\n hold.", 4));
  EXPECT_EQ(
      Json::parse(service.requestsTo(api("/writings/w1/insert")).at(0).body),
      (Json{
          {"text", "\u201CResults hold.\u201D (p. 4) [@paper:7]"}, {"paper_ids", {7}}, {"position", "end"}}));
  // The export request takes over the filters set on the page, so the active colour 2 turns up in
  // its colour_keys.
  controller->filtersPart().toggleFilter("2");
  EXPECT_EQ(controller->annotationExport().request("markdown", std::nullopt, Json::object(),
                                                   "paper")["colour_keys"],
            Json::array({"2"}));
}

TEST_F(ReaderControllerTest, ChangingARepliesNeedsAConnection) {
  offline();
  open();
  try {
    // Unlike marks, a change to a reply is not queued offline: the call throws, and no request may
    // go out.
    test::await(controller->editReply("r1", "x"));
    // Without this a call that returned normally would pass the test, because the checks in the
    // handler would not run.
    FAIL() << "no failure";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "Changing a reply needs a connection.");
  }
  EXPECT_EQ(service.requestsTo(api("/annotation-replies/r1")).size(), 0u);
}

// A view updates only the parts a change names, so each change names every
// part it touched: a tool change that drops the note being composed says so,
// and a mark write names the marks, not the view.
TEST_F(ReaderControllerTest, EachChangeNamesThePartsItTouched) {
  offline();
  open();
  using C = ReaderController::Change;
  struct Case {
    const char* name;
    std::function<void(ReaderController&)> change;
    // The exact set of flags expected, compared for equality: naming a part that did not change
    // fails just as leaving one out does.
    quint32 parts;
  };
  // The cases share one controller and their order matters. The note needs the selection made just
  // before it, and the pen case needs that note to be open so that it can drop it.
  const QList<Case> cases = {
      {"a page turn", [](ReaderController& r) { r.viewPart().setPage(3); }, C::viewChanged},
      {"a zoom", [](ReaderController& r) { r.viewPart().setZoom(1.5); }, C::viewChanged},
      {"a colour", [](ReaderController& r) { r.toolsPart().setColour("3"); }, C::toolChanged},
      {"a selection",
       [](ReaderController& r) { r.selectionPart().setSelection("Graphs", {rect(1, 0.1)}, 1); },
       C::selectionChanged},
      {"a note started from the selection", [](ReaderController& r) { r.selectionPart().startNote(); },
       C::noteChanged | C::toolChanged},
      {"another tool, which drops the note",
       [](ReaderController& r) { r.toolsPart().setTool(ReaderTool::pen); }, C::toolChanged | C::noteChanged},
      {"a filter", [](ReaderController& r) { r.filtersPart().toggleFilter("2"); }, C::filterChanged},
      {"a focused mark", [](ReaderController& r) { r.selectionPart().focusMark(QString("m1")); },
       C::noteChanged},
      {"a mark written",
       [](ReaderController& r) {
         // The write is awaited inside the change so that its signal comes while the case is still
         // listening.
         test::await(r.addArea(1, Json{{"page", 1}, {"x", 0.1}, {"y", 0.1}, {"w", 0.2}, {"h", 0.2}}));
       },
       C::marksChanged},
  };
  for (const Case& each : cases) {
    // One change may send several signals, so their flags are gathered with OR and their number is
    // counted separately.
    quint32 heard = 0;
    int told = 0;
    const QMetaObject::Connection parts =
        QObject::connect(controller.get(), &ReaderController::partsChanged, [&](quint32 flags) {
          heard |= flags;
          ++told;
        });
    // notifications runs on through all the cases, so each case uses the difference. It must match
    // the number of partsChanged signals, or a listener of one signal would miss a change.
    const int before = notifications;
    each.change(*controller);
    // The lambda refers to locals of this round, so it is disconnected before they go out of
    // scope; a later change would otherwise write to variables that are gone.
    QObject::disconnect(parts);
    EXPECT_EQ(heard, each.parts) << each.name;
    EXPECT_EQ(told, notifications - before) << each.name << ": every change is told with its parts";
  }
}

}  // namespace
}  // namespace quorvel
