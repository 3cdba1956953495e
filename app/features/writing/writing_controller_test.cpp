/*
 * Drives a real WritingController against a scripted service, a scripted shared document for
 * main.tex, a record store and a clock the tests move by hand. Most tests set the answers first,
 * open writing w1, act, and then check both the controller's state and the requests the service
 * counted. Work that the controller starts without making its caller wait is observed with
 * waitUntil or advanceUntil, so a count read straight after a call may be too early. Answers
 * replaced in the middle of a test apply to later requests, which makes the order of set-up and
 * action part of each test.
 */
#include "features/writing/writing_controller.h"

#include <gtest/gtest.h>

#include "features/writing/writing_controller_test_fixture.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;
using namespace writing_test;
using nlohmann::json;
using test::FixtureCollab;
using test::FixtureReply;

// ---- Rights ----------------------------------------------------------------------------

struct RightsCase {
  const char* name;
  std::optional<std::string> role;  // none: no project record yet
  // Absent means that the project record carries no list. An empty array is a separate case with
  // the same expected outcome: the role decides.
  std::optional<json> permissions;
  // The last flag has a longer name because export is a C++ keyword.
  bool edit, create, remove, exportIt;
};

class WritingRightsTest : public WritingControllerTest, public ::testing::WithParamInterface<RightsCase> {};

TEST_P(WritingRightsTest, FollowThePermissionListElseTheRole) {
  const RightsCase& c = GetParam();
  // A case without a role passes no project at all, which differs from a project whose role grants
  // little.
  makeController(c.role ? std::optional(project(*c.role, c.permissions)) : std::nullopt);
  EXPECT_EQ(controller->canEdit(), c.edit);
  EXPECT_EQ(controller->canCreate(), c.create);
  EXPECT_EQ(controller->canDelete(), c.remove);
  EXPECT_EQ(controller->canExport(), c.exportIt);
}

// A list with entries replaces the role entirely. The owner listed with only writing.edit loses
// create, delete and export, while the viewer gains create from the list and keeps export only
// because it is listed. Braces around a single string make nlohmann::json build a one-element
// array, not a string.
INSTANTIATE_TEST_SUITE_P(
    Cases, WritingRightsTest,
    ::testing::Values(
        RightsCase{"NoRecordGrantsNothing", std::nullopt, std::nullopt, false, false, false, false},
        RightsCase{"Editor", "editor", std::nullopt, true, true, true, true},
        RightsCase{"Viewer", "viewer", std::nullopt, false, false, false, true},
        RightsCase{"Commenter", "commenter", std::nullopt, false, false, false, true},
        RightsCase{"EmptyListFallsBackOnRole", "admin", json::array(), true, true, true, true},
        RightsCase{"ListRefusesEvenTheOwner", "owner", json{"writing.edit"}, true, false, false, false},
        RightsCase{"ListGrantsAViewer", "viewer", json{"export", "writing.create"}, false, true, false,
                   true}),
    test::CaseName());

// ---- Opening writings and files ----------------------------------------------------------

struct ModeCase {
  const char* name;
  std::string role;
  json detail;
  FileMode mode;
  // None is an expectation too: the controller must then show no notice.
  std::optional<QString> notice;
};

class FileModeTest : public WritingControllerTest, public ::testing::WithParamInterface<ModeCase> {};

// Opens w1 with the detail of the case. Which file comes up depends on last_file_id in that
// detail, or on the main file when the case sets none.
TEST_P(FileModeTest, EachFileKindOpensInItsMode) {
  const ModeCase& c = GetParam();
  makeController(project(c.role));
  serveDetail(c.detail);
  test::await(controller->open(QStringLiteral("w1")));
  ASSERT_FALSE(controller->error()) << controller->error()->toStdString();
  EXPECT_EQ(toString(controller->mode()), toString(c.mode));
  EXPECT_EQ(controller->fileNotice(), c.notice);
  EXPECT_FALSE(controller->fileError());
  EXPECT_FALSE(controller->fileLoading());
  // Opening a live file posts to its collaboration address, which can seed the shared document.
  // Someone who only reads must not cause that write, so besides the missing session the request
  // count has to be zero.
  if (c.mode != FileMode::live) {
    EXPECT_EQ(controller->liveSession(), nullptr);
    EXPECT_EQ(count("POST", "/writings/w1/files/f1/collaboration"), 0u)
        << "nothing seeded without a live file";
  }
}

// The same role and file can end in different modes: a viewer gets the thesis read-only with a
// notice, but a plain document in plain mode without one. For an editor the file decides, by being
// generated, binary or written with Windows line endings, unless the writing itself is read-only,
// which brings its own message.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileModeTest,
    ::testing::Values(
        ModeCase{"TextFileOfAnEditorIsLive", "editor", thesis(), FileMode::live, std::nullopt},
        ModeCase{"ViewerReadsWithoutSeeding", "viewer", thesis(), FileMode::readOnly,
                 QStringLiteral("You can read, search and copy.")},
        ModeCase{
            "GeneratedFileIsReadOnly", "editor", thesis({{"last_file_id", "f3"}}), FileMode::readOnly,
            QStringLiteral("refs.bib is generated from the project library and kept in step as you cite.")},
        ModeCase{"ImageIsBinary", "editor", thesis({{"last_file_id", "f4"}}), FileMode::binary, std::nullopt},
        ModeCase{
            "WindowsLineEndingsAreReadOnly", "editor", thesis({{"last_file_id", "f5"}}), FileMode::readOnly,
            QStringLiteral("win.tex has Windows line endings, which this editor would rewrite. Edit it in "
                           "the browser.")},
        ModeCase{"ReadOnlyWritingSaysWhy", "editor", thesis({{"read_only", true}}), FileMode::readOnly,
                 WritingController::readOnlyMessage},
        ModeCase{"PlainWithoutTheRightIsPlain", "viewer", thesis({{"format", "plain"}}), FileMode::plain,
                 std::nullopt},
        ModeCase{
            "PlainInAnOlderFormatSendsTheEditorToTheBrowser", "editor", thesis({{"format", "plain"}}),
            FileMode::plain,
            QStringLiteral("This Plain document is in an older format the desktop can't convert. Open it "
                           "in the browser once, and it edits here too.")}),
    test::CaseName());

TEST_F(WritingControllerTest, APlainFileOfAnEditorOpensLiveAndFallsBackWhenItsFormattingIsUnknown) {
  // Puts a document of one paragraph behind the shared file before the writing is opened, so that
  // the plain format finds content it can edit live.
  main.replaceFile(
      R"({"type":"doc","content":[{"type":"paragraph","content":[{"type":"text","text":"Notes"}]}]})");
  serveDetail(thesis({{"format", "plain"}}));
  test::await(controller->open(QStringLiteral("w1")));
  ASSERT_EQ(toString(controller->mode()), toString(FileMode::live));
  WritingCollabSession* live = controller->liveSession();
  ASSERT_TRUE(live && live->plainDocument());
  EXPECT_TRUE(live->editable());
  EXPECT_FALSE(controller->plainReason());
  // The controller passes on the session's text, so the two must agree for plain documents as
  // well.
  EXPECT_EQ(controller->text(), live->text());

  // Another member's newer editor writes an element this version cannot edit.
  main.addUpdate(test::unknownElementUpdate());
  // The sync ends with false instead of throwing when it meets the unknown element. The change of
  // mode may follow later, hence the wait on the next line. The session is gone after that, and
  // the pointer taken above must not be used any more.
  EXPECT_FALSE(test::await(live->sync()));
  ASSERT_TRUE(test::waitUntil([&] { return controller->mode() == FileMode::plain; }, 5000));
  EXPECT_EQ(controller->liveSession(), nullptr);
  EXPECT_EQ(controller->plainReason(), PlainReadOnlyReason::unsupported);
  EXPECT_EQ(
      controller->fileNotice(),
      QStringLiteral("This document uses formatting this version of Quorvel can't edit. Update Quorvel to "
                     "edit it."));
  // The fallback has to leave something to read: the content is loaded even though editing has
  // ended.
  ASSERT_TRUE(controller->content());
}

TEST_F(WritingControllerTest, OpensTheFirstWritingWithItsFoldersUnfoldedAndItsMainFile) {
  // No id is given, so the controller takes the first entry of the list and then chooses the file
  // itself.
  test::await(controller->open());
  ASSERT_TRUE(controller->detail());
  EXPECT_EQ(controller->detail()->id(), QStringLiteral("w1")) << "the service's first writing";
  EXPECT_EQ(controller->expanded(), QStringList{"chapters"});
  EXPECT_EQ(controller->openFileId(), QStringLiteral("f1"));
  EXPECT_EQ(toString(controller->mode()), toString(FileMode::live));
  EXPECT_EQ(controller->text(), QStringLiteral("\\section{Intro}\nText \\cite{a}.\n"));
  EXPECT_EQ(count("PUT", "/writings/w1/state"), 0u) << "the first file is not remembered";

  // An explicit choice of a file is remembered on the service with one PUT, unlike the automatic
  // choice above. The open does not wait for that request, so the count is polled.
  test::await(controller->openFile(QStringLiteral("f4")));
  EXPECT_EQ(toString(controller->mode()), toString(FileMode::binary));
  EXPECT_EQ(controller->image(), QByteArray("PNGBYTES"));
  EXPECT_EQ(controller->liveSession(), nullptr) << "the live file's session closed";
  EXPECT_TRUE(test::waitUntil([&] { return count("PUT", "/writings/w1/state") == 1; }, 5000));
}

TEST_F(WritingControllerTest, ARawFileAddressIsOnTheServiceWithEachIdOneSegment) {
  // Builds a node straight from JSON, which allows ids that the served writing does not contain.
  const auto node = [](Json json) { return WritingFileNode::fromJson(std::make_shared<const Json>(json)); };
  const WritingFileNode image = node({{"id", "f4"}, {"path", "fig.png"}, {"kind", "binary"}});
  EXPECT_EQ(controller->rawFileAddress(image), std::nullopt) << "no writing open yet";
  test::await(controller->open());
  ASSERT_TRUE(controller->detail());
  // An id must stay a single path segment. In a/b?c the slash becomes %2F and the question mark
  // %3F, so neither adds a segment or starts a query. Two dots would mean the parent directory in
  // a URL, and an empty or null id leaves the segment blank, so these give no address.
  const struct {
    Json id;
    std::optional<QString> address;
  } cases[] = {
      {"f4", QStringLiteral("http://127.0.0.1:4000/api/v1/writings/w1/files/f4/raw")},
      {"a/b?c", QStringLiteral("http://127.0.0.1:4000/api/v1/writings/w1/files/a%2Fb%3Fc/raw")},
      {"..", std::nullopt},
      {"", std::nullopt},
      {nullptr, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(controller->rawFileAddress(node({{"id", c.id}, {"kind", "binary"}})), c.address) << c.id.dump();
}

TEST_F(WritingControllerTest, OfTwoQuickFileOpensOnlyTheSecondRemains) {
  test::await(controller->open(QStringLiteral("w1")));
  // Both opens are started before either is awaited. The second is awaited first and the first
  // afterwards, so a late answer for f3 has its chance to overwrite f4 before the checks run.
  auto first = controller->openFile(QStringLiteral("f3"));
  auto second = controller->openFile(QStringLiteral("f4"));
  test::await(std::move(second));
  test::await(std::move(first));
  EXPECT_EQ(controller->openFileId(), QStringLiteral("f4"));
  EXPECT_EQ(toString(controller->mode()), toString(FileMode::binary));
  EXPECT_FALSE(controller->content()) << "the overtaken open's content is dropped";
}

TEST_F(WritingControllerTest, OfTwoOverlappingWritingOpensOnlyTheLatestStays) {
  serveDetail(json{{"id", "w2"}, {"title", "Notes"}, {"format", "plain"}, {"files", json::array()}});
  // The answer for w1 is held back for 300 ms, so it arrives after the one for w2, the writing
  // that was asked for last.
  service.on("GET", api("/writings/w1"), [] {
    auto slow = FixtureReply::json(200, thesis().dump());
    slow.delay = 300ms;
    return slow;
  }());
  auto first = controller->open(QStringLiteral("w1"));
  auto second = controller->open(QStringLiteral("w2"));
  test::await(std::move(second));
  test::await(std::move(first));
  ASSERT_TRUE(controller->detail());
  EXPECT_EQ(controller->detail()->id(), QStringLiteral("w2"));
  // w2 has no files, so an open file id here could only come from the overtaken w1.
  EXPECT_FALSE(controller->openFileId());
}

TEST_F(WritingControllerTest, NoWritingsLeavesNothingOpenWithoutAnError) {
  service.on("GET", api("/projects/p1/writings"), FixtureReply::json(200, "[]"));
  test::await(controller->open());
  EXPECT_FALSE(controller->detail());
  EXPECT_FALSE(controller->error());
  // An empty list is a valid answer and counts as loaded, not as stale.
  EXPECT_TRUE(controller->listFresh());
}

TEST_F(WritingControllerTest, OfflineOpensFromTheStoredRecordsOfThisAccountOnly) {
  makeController(project("viewer"));
  // This online open is what fills the store. The second controller is new and has nothing in
  // memory, so whatever it shows later comes from those records.
  test::await(controller->open(QStringLiteral("w1")));
  offline();
  makeController(project("viewer"));
  test::await(controller->open(QStringLiteral("w1")));
  ASSERT_TRUE(controller->detail()) << controller->error().value_or("").toStdString();
  EXPECT_EQ(controller->writings().size(), 2);
  EXPECT_EQ(toString(controller->mode()), toString(FileMode::readOnly));
  EXPECT_EQ(controller->fileNotice(), QStringLiteral("Offline: editing needs a connection."));

  // Another account signs in: nothing of the first one's is read.
  test::await(store->clearAccountData());
  makeController(project("editor"));
  test::await(controller->open(QStringLiteral("w1")));
  EXPECT_FALSE(controller->detail());
  EXPECT_EQ(controller->error(),
            QStringLiteral("Open this project\u2019s Writing page online before using it offline."));
}

TEST_F(WritingControllerTest, AnEditorOfflineOpensTheLiveFileFromTheCopyKeptHere) {
  openThesis();
  ASSERT_NE(controller->liveSession(), nullptr);
  // The local copy is written in the background under the writing id and file id joined by a
  // colon. The test must not go offline before it exists, or there would be nothing to open from.
  ASSERT_TRUE(
      test::waitUntil([&] { return test::await(store->record("writing_file_copy", "w1:f1")) != nullptr; }));

  // Started again with the service out of reach.
  const auto unreachable =
      FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy."}})");
  // Several failures are queued so that a repeated read of the shared document fails as well and
  // the session has to use the copy.
  main.fail("read", {unreachable, unreachable, unreachable});
  offline();
  makeController(project("editor"));
  test::await(controller->open(QStringLiteral("w1")));
  ASSERT_TRUE(test::waitUntil([&] { return controller->liveSession() && !controller->fileLoading(); }));
  WritingCollabSession* live = controller->liveSession();
  EXPECT_EQ(toString(controller->mode()), toString(FileMode::live));
  EXPECT_EQ(live->state(), CollabState::offline);
  EXPECT_TRUE(live->openedFromCopy());
  // The copy is more than a preview: the file opens in live mode and accepts typing while the
  // service is away.
  EXPECT_TRUE(live->editable());
  EXPECT_FALSE(live->dirty()) << "nothing typed, nothing unsaved";
  EXPECT_EQ(live->text(), QStringLiteral("\\section{Intro}\nText \\cite{a}.\n"));
  EXPECT_FALSE(controller->fileError());
}

// A live file opened offline announces the user as "Member" until the
// service answers who they are; then the co-editors see the real name.
TEST_F(WritingControllerTest, ALiveFileOpenedOfflineTakesTheUsersNameOnceItIsKnown) {
  openThesis();
  ASSERT_NE(controller->liveSession(), nullptr);
  ASSERT_TRUE(
      test::waitUntil([&] { return test::await(store->record("writing_file_copy", "w1:f1")) != nullptr; }));
  const auto unreachable =
      FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy."}})");
  main.fail("read", {unreachable, unreachable, unreachable});
  // The request for the user's own record fails too, which is why the session starts with the
  // placeholder name.
  service.on("GET", "/api/v1/users/me", unreachable);
  offline();
  makeController(project("editor"));
  test::await(controller->open(QStringLiteral("w1")));
  ASSERT_TRUE(test::waitUntil([&] { return controller->liveSession() && !controller->fileLoading(); }));
  WritingCollabSession* live = controller->liveSession();
  EXPECT_EQ(live->userName(), QStringLiteral("Member"));

  // Both answers must be in place before the recheck, which brings the application online and
  // leads to the name being asked for again. The name is served as " Ada " with spaces around it
  // and expected as "Ada", so it is trimmed on the way.
  service.on("GET", "/api/v1/users/me",
             FixtureReply::json(200, R"({"id":"u1","name":" Ada ","email":"a@x"})"));
  service.on("GET", "/health", FixtureReply::json(200, "{}"));
  test::await(app->recheckOnline());
  ASSERT_TRUE(app->online());
  EXPECT_TRUE(test::waitUntil([&] { return live->userName() == QStringLiteral("Ada"); }, 5000));
  // The same session object takes the new name; closing and reopening the file would also change
  // the name but would fail here.
  EXPECT_EQ(controller->liveSession(), live);
}

TEST_F(WritingControllerTest, AFileNeverOpenHereSaysItOpensOnceOnline) {
  const auto unreachable =
      FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy."}})");
  // The failure is queued before the first open, so no copy of this file has ever been kept and
  // there is nothing to fall back on.
  main.fail("read", {unreachable});
  openThesis();
  ASSERT_TRUE(test::waitUntil([&] { return !controller->fileLoading(); }));
  EXPECT_EQ(controller->liveSession(), nullptr);
  ASSERT_TRUE(controller->fileError());
  // Only the start of the message is compared, and the full text is printed if it differs.
  EXPECT_TRUE(controller->fileError()->startsWith(QStringLiteral("Offline: this file has not been open")))
      << controller->fileError()->toStdString();
}

TEST_F(WritingControllerTest, ALiveSessionsOutageTurnsTheApplicationOffline) {
  openThesis();
  WritingCollabSession* live = controller->liveSession();
  ASSERT_NE(live, nullptr);
  // The application must be online at this point, otherwise the last check would hold without the
  // session having reported anything.
  ASSERT_TRUE(app->online());
  goOffline();
  main.fail("update", {FixtureReply::json(503, R"({"error": {"code": "unavailable", "message": "Busy."}})")});
  // The edit makes the session send an update, and that is the request that fails. The session
  // goes offline first and the application has to follow it.
  live->localEdit(0, 0, QStringLiteral("x"));
  ASSERT_TRUE(test::waitUntil([&] { return live->state() == CollabState::offline; }));
  EXPECT_TRUE(test::waitUntil([&] { return !app->online(); })) << "the chrome and the page say the same";
}

TEST_F(WritingControllerTest, ARecordFetchedAcrossAnAccountChangeIsNotStored) {
  service.on("GET", api("/projects/p1/writings"), [] {
    auto slow = FixtureReply::json(200, R"([{"id":"w1"}])");
    slow.delay = 300ms;
    return slow;
  }());
  // A QCoro task runs at once up to its first wait, so the request is already out when the account
  // data is cleared. The answer comes 300 ms later, under a changed account.
  auto loading = controller->loadList();
  test::await(store->clearAccountData());
  EXPECT_THROW(test::await(std::move(loading)), std::exception);
  EXPECT_EQ(controller->error(), QStringLiteral("The account changed during this operation."));
  // The late answer was valid JSON, so only the account check can have kept it out of the store.
  EXPECT_FALSE(test::await(store->record("writing_list", "p1")));
}

TEST_F(WritingControllerTest, AnOpenThatArrivesAfterDisposeChangesNothing) {
  service.on("GET", api("/writings/w1"), [] {
    auto slow = FixtureReply::json(200, thesis().dump());
    slow.delay = 200ms;
    return slow;
  }());
  test::await(controller->loadList());
  auto opening = controller->open(QStringLiteral("w1"));
  // Counting starts after the open has begun. Notices are delivered in a later turn of the event
  // loop, so even one caused by the start of the open would be counted if dispose let it through.
  int told = 0;
  QObject::connect(controller.get(), &ChangeNotifier::changed, [&told] { ++told; });
  controller->dispose();
  // The awaited open must end normally: an answer that reaches a disposed controller is dropped,
  // not reported as an error.
  test::await(std::move(opening));
  EXPECT_FALSE(controller->detail());
  EXPECT_EQ(told, 0);
}

// ---- Events ---------------------------------------------------------------------------------

TEST_F(WritingControllerTest, EventsReloadOnlyWhatTheyConcern) {
  // A reader's view: no live session notifies on its own meanwhile.
  makeController(project("viewer"));
  openThesis();
  // The first outline and compile answers tell, so they must be in before
  // the counting starts.
  ASSERT_TRUE(test::waitUntil([&] { return client.exchangesUnderWay() == 0; }, 5000));
  // Posted events can post further ones, so the loop is turned several times to let pending
  // notices out before the counting starts.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const auto gets = [&] { return count("GET", "/writings/w1"); };
  // Later checks compare with this baseline rather than with fixed numbers, because opening the
  // writing has already fetched its detail.
  const std::size_t before = gets();

  event("writing", {{"writing_id", "w9"}, {"action", "created"}});
  EXPECT_FALSE(controller->listFresh()) << "another writing only marks the list stale";
  QCoreApplication::processEvents();
  EXPECT_EQ(gets(), before);

  // A tree reload that finds nothing new tells nobody. What the stale list
  // told is delivered first: notices are coalesced into the next turn.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  int told = 0;
  QObject::connect(controller.get(), &ChangeNotifier::changed, [&told] { ++told; });
  event("writing", {{"writing_id", "w1"}, {"action", "created"}});
  ASSERT_TRUE(test::waitUntil([&] { return gets() == before + 1; }, 5000));
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(told, 0);

  // Each tree reload refreshes the outline once.
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/writings/w1/outline") == 2; }, 5000));
  // The new title is served before the event is sent, since the event carries no title and the
  // controller learns it only by reloading the tree.
  serveDetail(thesis({{"title", "Renamed"}}));
  event("writing", {{"writing_id", "w1"}, {"action", "renamed"}});
  ASSERT_TRUE(
      test::waitUntil([&] { return controller->detail()->title() == QStringLiteral("Renamed"); }, 5000));
  EXPECT_GE(told, 1);
  ASSERT_TRUE(test::waitUntil([&] { return count("GET", "/writings/w1/outline") == 3; }, 5000));

  // A save of the shared editor only refreshes the outline, a second later.
  const std::size_t outlines = count("GET", "/writings/w1/outline");
  event("writing",
        {{"writing_id", "w1"}, {"action", "saved"}, {"file_path", "main.tex"}, {"collaborative", true}});
  advanceUntil(1s, [&] { return count("GET", "/writings/w1/outline") == outlines + 1; });

  const std::size_t latest = count("GET", "/writings/w1/compiles/latest");
  // This writing_id is a number and not a string, so it must match no writing and must not fetch
  // the compile. The count checked below may rise by one only, for the event that follows.
  event("writing", {{"writing_id", 1}, {"compile_id", "c1"}});
  QCoreApplication::processEvents();
  event("writing", {{"writing_id", "w1"}, {"action", "compiled"}});
  EXPECT_TRUE(
      test::waitUntil([&] { return count("GET", "/writings/w1/compiles/latest") == latest + 1; }, 5000));
}

// ---- Compile ----------------------------------------------------------------------------------

TEST_F(WritingControllerTest, CompilePollsWhileRunningAndFetchesThePdfOnce) {
  openThesis();
  // The compile is answered as queued, then the two answers below are handed out in turn: the
  // first poll finds it running, the second finds it finished with a PDF.
  service.on("POST", api("/writings/w1/compile"),
             FixtureReply::json(200, R"({"id":"c1","status":"queued"})"));
  service.onSequence("GET", api("/writings/w1/compiles/latest"),
                     {FixtureReply::json(200, R"({"id":"c1","status":"running"})"),
                      FixtureReply::json(200, R"({"id":"c1","status":"succeeded","has_pdf":true,
                        "diagnostics":[{"file_id":"f1","line":2,"message":"m"},{"file":"main.tex","line":3},
                                       {"file_id":"f1","line":4,"severity":"box"},{"file_id":"f1"},
                                       {"file_id":"f2","line":1}]})")});
  service.on("GET", api("/writings/w1/compiles/c1/pdf"),
             FixtureReply::bytes(200, kPdf.toStdString(), "application/pdf"));

  test::await(controller->compileNow());
  // Two states are kept apart here: compiling covers the request to start, which has ended, while
  // the status still counts as running because queued is not a final state.
  EXPECT_FALSE(controller->compiling());
  ASSERT_TRUE(controller->compileStatus());
  EXPECT_TRUE(controller->compileStatus()->running());
  const std::size_t latest = count("GET", "/writings/w1/compiles/latest");

  // At 1.9 s nothing may have been asked. The next 100 ms bring the first poll, and another 2 s
  // bring the second, which leads to the PDF.
  clock.advance(1900ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(count("GET", "/writings/w1/compiles/latest"), latest) << "not before 2 s";
  advanceUntil(100ms, [&] { return controller->compileStatus()->status() == QStringLiteral("running"); });
  advanceUntil(2s, [&] { return controller->pdf().has_value(); });
  EXPECT_EQ(controller->pdf(), kPdf);
  EXPECT_EQ(controller->pdfCompileId(), QStringLiteral("c1"));
  EXPECT_EQ(controller->diagnostics().size(), 2) << "with a line, not a box, of this file by id or path";

  // Ten seconds would be room for five more polls, yet the total stays at the two made above
  // because a finished compile ends the polling.
  clock.advance(10s);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_EQ(count("GET", "/writings/w1/compiles/latest"), latest + 2) << "polling stopped";
  test::await(controller->refreshCompile());
  EXPECT_EQ(count("GET", "/writings/w1/compiles/c1/pdf"), 1u) << "one fetch per compile";
}

TEST_F(WritingControllerTest, AnAnswerThatIsNoPdfKeepsThePreviousOne) {
  openThesis();
  service.on("GET", api("/writings/w1/compiles/latest"),
             FixtureReply::json(200, R"({"id":"c2","status":"succeeded","has_pdf":true})"));
  // The body is the bare start of a PDF signature with nothing behind it, sent with the right
  // content type. The type alone must not be enough to accept it.
  service.on("GET", api("/writings/w1/compiles/c2/pdf"), FixtureReply::bytes(200, "%PDF", "application/pdf"));
  test::await(controller->refreshCompile());
  EXPECT_FALSE(controller->pdf()) << "four bytes are no PDF";
  // The id is set only together with accepted bytes, so it never names a compile whose PDF is not
  // held.
  EXPECT_FALSE(controller->pdfCompileId());
}

TEST_F(WritingControllerTest, LiveSavesCompileOnce2500MillisecondsAfterTheLast) {
  test::await(controller->open(QStringLiteral("w1")));
  ASSERT_NE(controller->liveSession(), nullptr);
  service.on("POST", api("/writings/w1/compile"),
             FixtureReply::json(200, R"({"id":"c1","status":"failed"})"));
  const auto snapshots = [&] { return main.snapshotSeq(); };
  // Three saves in a row, each completed before the next edit, have to lead to one compile: every
  // save starts the delay of 2500 ms anew.
  for (int save = 0; save < 3; ++save) {
    controller->liveSession()->localEdit(0, 0, QStringLiteral("x"));
    const qint64 before = snapshots();
    // A save counts as done when the shared document has a newer snapshot and the session has
    // nothing unsaved. Either sign alone could show too early.
    const auto saved = [&] { return snapshots() > before && !controller->liveSession()->dirty(); };
    // Time passes as it does for a user: the edit's draft is written when its
    // batch window ends, which may be set only once the edit was sent.
    clock.advance(1200ms);
    // Moves the clock in steps of 50 ms, at most 40 of them, and stops as soon as the save is
    // through. Going further than needed would use up the compile delay that is measured below.
    for (int step = 0; step < 40 && !test::waitUntil(saved, 50); ++step) clock.advance(50ms);
    ASSERT_TRUE(test::waitUntil(saved, 5000)) << "save " << save;
  }
  EXPECT_EQ(count("POST", "/writings/w1/compile"), 0u);
  // 2400 ms after the last save is still short of 2500, so no request is allowed yet; the next 100
  // ms complete the delay.
  clock.advance(2400ms);
  QCoreApplication::processEvents();
  EXPECT_EQ(count("POST", "/writings/w1/compile"), 0u);
  advanceUntil(100ms, [&] { return count("POST", "/writings/w1/compile") == 1; });
  EXPECT_TRUE(test::waitUntil([&] { return !controller->compiling(); }, 5000));
  // Twice the delay passes, long enough for a second compile to show up if one had been scheduled.
  clock.advance(5s);
  QCoreApplication::processEvents();
  EXPECT_EQ(count("POST", "/writings/w1/compile"), 1u) << "the compile's own save schedules no second one";
}

TEST_F(WritingControllerTest, CompileNeedsTheEditRightAnEngineAndLaTeXOrTypst) {
  makeController(project("viewer"));
  test::await(controller->open(QStringLiteral("w1")));
  EXPECT_FALSE(controller->canCompile());
  makeController(project("editor"));
  // The editor has the right to compile, so here it is the missing engine alone that makes the
  // answer no.
  serveDetail(thesis({{"engine", {{"available", false}}}}));
  test::await(controller->open(QStringLiteral("w1")));
  EXPECT_FALSE(controller->canCompile());
  // Called although compiling is not possible: it must return without throwing and without sending
  // a request.
  test::await(controller->compileNow());
  EXPECT_EQ(count("POST", "/writings/w1/compile"), 0u);
}

// ---- History and writing operations ---------------------------------------------------------------

TEST_F(WritingControllerTest, ReadOnlyWritingRefusesChangesButDownloads) {
  serveDetail(thesis({{"read_only", true}}));
  test::await(controller->open(QStringLiteral("w1")));
  // Awaits a task that should be refused and returns the message of the exception, after checking
  // status and code. A task that ends normally yields a text that matches no expected message, so
  // the comparison at the call fails visibly.
  const auto refusal = [](auto task) {
    try {
      test::await(std::move(task));
    } catch (const ApiException& error) {
      EXPECT_EQ(error.statusCode(), 402);
      EXPECT_EQ(error.code(), QStringLiteral("plan_required"));
      return error.message();
    }
    return QStringLiteral("no refusal");
  };
  EXPECT_EQ(refusal(controller->renameWriting("New")), WritingController::readOnlyMessage);
  EXPECT_EQ(refusal(controller->restoreCheckpoint("k1")), WritingController::readOnlyMessage);
  EXPECT_EQ(refusal(controller->files().create("x.tex", WritingFileKind::text)),
            WritingController::readOnlyMessage);
  // Reading stays allowed: downloading f4 from the same writing returns its bytes.
  const auto node = controller->detail()->file(QStringLiteral("f4"));
  ASSERT_TRUE(node);
  EXPECT_EQ(test::await(controller->files().download(*node)), QByteArray("PNGBYTES"));
}

TEST_F(WritingControllerTest, VersionsNeedAnOpenFile) {
  try {
    // With nothing open the two calls differ on purpose in their result: naming a version throws,
    // while listing versions further down answers an empty list.
    test::await(controller->nameVersion("v"));
    ADD_FAILURE() << "named a version with nothing open";
  } catch (const ApiException& error) {
    EXPECT_EQ(error.message(), QStringLiteral("No file is open"));
  }
  serveDetail(thesis({{"files", json::array()}}));
  test::await(controller->open(QStringLiteral("w1")));
  EXPECT_TRUE(test::await(controller->versions()).isEmpty());
  // An empty file id would show up as two slashes in a row in the path, so this is the address
  // that must not have been asked.
  EXPECT_EQ(service.requestsTo(api("/writings/w1/files//versions")).size(), 0u);
}

// ---- Files ------------------------------------------------------------------------------------------

struct ClashCase {
  const char* name;
  ClashChoice choice;
  // Counts all upload requests, including the first one that is refused. The two fields after it
  // describe the second request and are compared only when there is one.
  std::size_t uploads;
  std::string secondName;
  bool replace;
  // Whether the tree has to be fetched again. A cancelled upload changed nothing on the service,
  // so it should not cost a reload.
  bool reloads;
};

class UploadClashTest : public WritingControllerTest, public ::testing::WithParamInterface<ClashCase> {};

TEST_P(UploadClashTest, TheAnswerDecidesTheSecondUpload) {
  const ClashCase& c = GetParam();
  test::await(controller->open(QStringLiteral("w1")));
  // Plays the service: fig.png without the replace flag is refused with a conflict, while another
  // name or the flag set to true is accepted. The first upload therefore always clashes, and the
  // second passes if the choice was carried out.
  service.onRequest("POST", api("/writings/w1/files/upload"), [](const test::RecordedRequest& request) {
    bool replace = false;
    std::string name;
    for (const auto& part : request.parts) {
      if (part.name == "replace") replace = part.content == "true";
      if (part.name == "file") name = part.filename;
    }
    if (name == "fig.png" && !replace)
      return FixtureReply::json(409,
                                R"({"error":{"code":"conflict","message":"A file of that name exists."}})");
    return FixtureReply::json(200, R"({"id":"f9","path":"x","kind":"binary"})");
  });
  QTemporaryDir dir;
  const QString path = dir.filePath("fig.png");
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("png");
  file.close();
  const std::size_t gets = count("GET", "/writings/w1");
  std::optional<UploadClash> asked;
  const UploadOutcome outcome = test::await(
      controller->files().upload({path}, QString(), [&](UploadClash clash) -> QCoro::Task<ClashChoice> {
        // Keeps the question for the checks below and answers with the choice of the case, as a
        // dialog would.
        asked = clash;
        co_return c.choice;
      }));
  ASSERT_TRUE(asked);
  // The question holds the clashing name, the target folder, which is empty for the top level, and
  // the name proposed for keeping both files.
  EXPECT_EQ(*asked, (UploadClash{"fig.png", "", "fig (1).png"}));
  // Cancelling is an answer and not a failure, so no case may list a problem.
  EXPECT_TRUE(outcome.problems.isEmpty()) << outcome.problems.join(u'\n').toStdString();
  const auto uploads = service.requestsTo(api("/writings/w1/files/upload"));
  ASSERT_EQ(uploads.size(), c.uploads);
  if (c.uploads == 2) {
    bool replace = false;
    std::string name;
    // Index 1 is the repeated upload; the refused first one comes before it.
    for (const auto& part : uploads[1].parts) {
      if (part.name == "replace") replace = part.content == "true";
      if (part.name == "file") name = part.filename;
    }
    EXPECT_EQ(name, c.secondName);
    EXPECT_EQ(replace, c.replace);
  }
  EXPECT_EQ(count("GET", "/writings/w1") > gets, c.reloads);
}

// Keeping both sends the proposed name without the flag, and replacing sends the old name with it.
// Swapping the two would either overwrite a file or clash again.
INSTANTIATE_TEST_SUITE_P(
    Cases, UploadClashTest,
    ::testing::Values(ClashCase{"Cancel", ClashChoice::cancel, 1, "", false, false},
                      ClashCase{"KeepBoth", ClashChoice::keepBoth, 2, "fig (1).png", false, true},
                      ClashCase{"Replace", ClashChoice::replace, 2, "fig.png", true, true}),
    test::CaseName());

TEST_F(WritingControllerTest, UploadImportsArchivesAndListsEachFailure) {
  test::await(controller->open(QStringLiteral("w1")));
  service.on("POST", api("/writings/w1/files/import"),
             FixtureReply::json(200, R"({"imported":["a.tex"],"skipped":[]})"));
  // Each plain upload is refused with 413, which is no name clash, so the callback that answers
  // clashes is not what decides here.
  service.on(
      "POST", api("/writings/w1/files/upload"),
      FixtureReply::json(413, R"({"error":{"code":"too_large","message":"That file is too large."}})"));
  QTemporaryDir dir;
  QStringList paths;
  // The first name is an archive in spite of its capital letters. The second only contains .zip in
  // the middle and ends in .txt, so it goes through the normal upload.
  for (const char* name : {"Thesis.ZIP", "notes.zip.txt"}) {
    // The file object lives for one round of the loop, and its destructor closes the file, so the
    // content is on disk before the upload reads it.
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    paths.append(file.fileName());
  }
  const UploadOutcome outcome = test::await(controller->files().upload(
      paths, "chapters", [](UploadClash) -> QCoro::Task<ClashChoice> { co_return ClashChoice::cancel; }));
  EXPECT_EQ(outcome.notes, QStringList{"Imported 1 file from Thesis.ZIP"});
  // The refused file is listed by name with the service's message, and the archive before it is
  // still imported: one failure does not stop or undo the rest.
  EXPECT_EQ(outcome.problems, QStringList{"notes.zip.txt: That file is too large."});
}

TEST_F(WritingControllerTest, MovingAFolderKeepsItsFoldsAndRemovingSendsOneDeletionPerRoot) {
  test::await(controller->open(QStringLiteral("w1")));
  // Besides the folder chapters, unfolded by the open, this unfolds a folder inside it and one
  // whose name merely begins with the same letters.
  controller->toggleFolder("chapters/x");
  controller->toggleFolder("chaptersb");
  service.on("PATCH", api("/writings/w1/files/d1"), FixtureReply::json(200, R"({"id":"d1"})"));
  const auto folder = *controller->detail()->file(QStringLiteral("d1"));
  EXPECT_TRUE(test::await(controller->files().move({folder}, "b")).isEmpty());
  // Moving chapters into b rewrites the folder's own path and those below it, so chapters/x
  // becomes b/chapters/x. chaptersb stays, because the prefix has to end at a slash and not in the
  // middle of a name.
  EXPECT_EQ(controller->expanded(), (QStringList{"b/chapters", "b/chapters/x", "chaptersb"}));

  service.on("DELETE", api("/writings/w1/files/d1"), FixtureReply::json(204, ""));
  const auto inside = *controller->detail()->file(QStringLiteral("f2"));
  // f2 lies inside d1, and both are selected. Deleting the folder takes its content along, so a
  // single request for d1 is enough, and one for f2 would ask for a file already gone.
  EXPECT_TRUE(test::await(controller->files().remove({inside, folder})).isEmpty());
  EXPECT_EQ(count("DELETE", "/writings/w1/files/d1"), 1u);
  EXPECT_EQ(count("DELETE", "/writings/w1/files/f2"), 0u);
}

// ---- Citations ---------------------------------------------------------------------------------------

class CitationTest : public WritingControllerTest {
 protected:
  void SetUp() override {
    WritingControllerTest::SetUp();
    // The search answers in three ways. The exact query Smith2020 finds its paper, another query
    // finds only an unrelated key, and a request without a query lists five candidates, one of
    // them without a key.
    service.onRequest("GET", api("/writings/w1/cite-search"), [](const test::RecordedRequest& request) {
      const auto q = request.paramValues("q");
      if (!q.empty() && q.front() == "Smith2020")
        return FixtureReply::json(200, R"([{"paper_id":1,"key":"smith2020","title":"Found"}])");
      if (!q.empty()) return FixtureReply::json(200, R"([{"paper_id":5,"key":"other","title":"Near miss"}])");
      return FixtureReply::json(200, R"([{"paper_id":1,"key":"smith2020","title":"S"},
                                         {"paper_id":2,"key":"doe2019","title":"D"},
                                         {"paper_id":3,"title":"No key"},
                                         {"paper_id":4,"key":"smyth2021","title":"Y"},
                                         {"paper_id":6,"key":"zed","title":"Z"}])");
    });
    test::await(controller->open(QStringLiteral("w1")));
  }
};

TEST_F(CitationTest, TypingSendsOneSearchForTheLastText) {
  // The clock moves only 100 ms between the texts, less than the search waits for, so each text
  // replaces the one before it and only the last is sent.
  for (const char* text : {"s", "sm", "smith"}) {
    controller->searchCitations(QString::fromUtf8(text));
    clock.advance(100ms);
  }
  // The page shows a search in progress from the first key on, although no request has been made
  // yet.
  EXPECT_TRUE(controller->citeSearching());
  EXPECT_EQ(service.requestsTo(api("/writings/w1/cite-search")).size(), 0u);
  advanceUntil(50ms, [&] { return !controller->citeSearching(); });
  const auto searches = service.requestsTo(api("/writings/w1/cite-search"));
  ASSERT_EQ(searches.size(), 1u);
  EXPECT_EQ(searches[0].paramValues("q"), std::vector<std::string>{"smith"});
  ASSERT_EQ(controller->citeResults().size(), 1);
  EXPECT_EQ(controller->citeResults()[0].title(), QStringLiteral("Near miss"));
}

TEST_F(CitationTest, AKeyResolvesIgnoringCaseElseToTheNearestKeys) {
  const CitationResolution found = test::await(controller->resolveCitation("Smith2020"));
  ASSERT_EQ(found.papers.size(), 1);
  EXPECT_TRUE(found.closest.isEmpty());

  // The query finds only the key other, which does not match, so the candidates are then fetched
  // without a query and ordered by closeness to smith2021.
  const CitationResolution missing = test::await(controller->resolveCitation("smith2021"));
  EXPECT_TRUE(missing.papers.isEmpty());
  QStringList keys;
  for (const auto& candidate : missing.closest) keys.append(candidate.key().value_or("none"));
  // smith2020 and smyth2021 each differ from smith2021 in one character and keep the order of the
  // list; doe2019 is further away. zed and the candidate without a key are left out.
  EXPECT_EQ(keys, (QStringList{"smith2020", "smyth2021", "doe2019"}));
  // The last request is the one for the candidates, and it asks for up to 100 of them.
  EXPECT_EQ(service.requestsTo(api("/writings/w1/cite-search")).back().paramValues("limit"),
            std::vector<std::string>{"100"});
}

TEST_F(CitationTest, ACitationTextFollowsTheFormatAndNewEntriesReloadTheTree) {
  // The raw string needs its own delimiter because the body contains a closing bracket followed by
  // a quote, which would end a plain raw string too early.
  service.on("POST", api("/writings/w1/cite"),
             FixtureReply::json(
                 200, R"json({"cited":[{"cite_key":"doe2019"}],"bibliography":{"added_keys":["doe2019"]},
                                         "text":"(Doe, 2019)"})json"));
  const std::size_t gets = count("GET", "/writings/w1");
  const auto candidate = CiteCandidate::fromJson(Json{{"paper_id", 2}, {"key", "ignored"}});
  // The key comes from the service's answer, doe2019, and not from the candidate, whose key is set
  // to a different word to tell them apart. The open thesis takes a LaTeX command, so the
  // ready-made text in the answer is not used.
  EXPECT_EQ(test::await(controller->citationText(candidate)), QStringLiteral("\\citep{doe2019}"));
  // The answer names an added key, so the bibliography has changed and the tree is fetched once
  // more. That happens after the text is returned, hence the wait.
  EXPECT_TRUE(test::waitUntil([&] { return count("GET", "/writings/w1") == gets + 1; }, 5000));
}

TEST_F(CitationTest, ASearchWithoutAWritingStopsSearching) {
  // The new controller has opened nothing, unlike the one from SetUp. The search has no writing to
  // ask about and must still clear its progress state, or the page would appear to search forever.
  makeController(project("editor"));
  controller->searchCitations("x", true);
  EXPECT_TRUE(test::waitUntil([&] { return !controller->citeSearching(); }, 5000));
}

}  // namespace
}  // namespace quorvel
