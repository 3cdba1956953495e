/*
 * Drives a real NotesController, with its app and project session, against a test service and
 * follows typed text to where it ends up: the service, the send queue, a kept draft or a conflict.
 * The fixture holds the service's notes itself, so a test can change one behind the controller's
 * back and read what arrived. Time moves when a test advances the clock, and the work this starts
 * must be settled before results are checked. Restarting over the same local store shows what
 * outlives a kill. The plain tests check template expansion, link queries and word counts on
 * strings alone.
 */
#include "features/notes/notes_controller.h"

#include <QElapsedTimer>
#include <QPointer>

#include <gtest/gtest.h>

#include <atomic>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "features/notes/note_words.h"
#include "features/notes/template_expansion.h"
#include "fixture_notes.h"
#include "services/note_outbox.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/app_stack_test_fixture.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

using nlohmann::json;
using test::FixtureReply;

// Keeps messages and opened targets in the order they came, so a test can check what the user was
// told last or that nothing was said. The other calls have no effect a test could read.
class NotesHost final : public AppHost {
 public:
  struct Message {
    QString text;
    bool error = false;
  };
  void open(const LinkTarget& target) override { opened.append(target); }
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions& options) override {
    messages.append({text, options.error});
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QList<Message> messages;
  QList<LinkTarget> opened;
};

// An editor's project with the comment permission. Keys in extra replace whole values and are not
// merged: passing an empty permissions array leaves no permissions, while passing is_archived adds
// a key and keeps the rest.
Project notesProject(Json extra = Json::object()) {
  Json record{
      {"id", "p1"}, {"name", "P"}, {"role", "editor"}, {"permissions", {"comment", "annotations.share"}}};
  for (auto it = extra.begin(); it != extra.end(); ++it) record[it.key()] = it.value();
  return Project::fromJson(record);
}

// Base classes are built in the order listed, and AppStack is handed the service, client and
// clock, so ServiceTest has to stay first.
class NotesControllerTest : public test::ServiceTest, public test::AppStack {
 protected:
  NotesControllerTest() : AppStack(service, client, clock) {}

  // The order matters: the sign-in is stored before the app initializes, and the notes are served
  // before a controller exists that could ask for them. The session comes before the controller,
  // which refers to it.
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
    test::FixtureNotes::serve(store_, service);
    // An empty answer for link searches, so a test that types in a note needs no setup for them.
    // The link picker test replaces it.
    service.on("GET", api("/projects/p1/note-link-targets"), FixtureReply::json(200, "[]"));
    session = std::make_unique<ProjectSession>(quorvelApi, *app, notesProject(), "p1");
    notes = std::make_unique<NotesController>(quorvelApi, *app, host, *session);
  }
  void TearDown() override {
    // A test that stopped short of its restart leaves no controller of its own.
    if (notes) notes->dispose();
    // The controller holds a reference to the session, so it goes first.
    notes.reset();
    if (session) session->dispose();
  }

  // Adding a note under an id already in use replaces it, which changeElsewhere and the held edits
  // test rely on.
  void addNote(const std::string& id, const std::string& title, const std::string& body, int version = 1) {
    store_->addNote("p1", json{{"id", id},
                               {"title", title},
                               {"body_md", body},
                               {"version", version},
                               {"is_mine", true},
                               {"tags", json::array()}});
  }
  // The other device saves the note once.
  void changeElsewhere(const std::string& id) {
    json note = store_->note(id);
    note["body_md"] = "their text";
    // Moving the version on is what makes a later save conflict: the controller still sends
    // base_version 1 while the service is at 2.
    note["version"] = note["version"].get<int>() + 1;
    store_->addNote("p1", note);
  }
  // Cutting the connection is not enough, because the app has to look again before online()
  // changes. A failed ASSERT here leaves this helper, not the test that called it.
  void offline() {
    goOffline();
    test::await(app->recheckOnline());
    ASSERT_FALSE(app->online());
  }
  void online() {
    // The health answer has to be registered before the recheck, which decides from it whether the
    // service is back.
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    test::await(app->recheckOnline());
    ASSERT_TRUE(app->online());
  }
  std::vector<test::RecordedRequest> patches(const std::string& id) const {
    std::vector<test::RecordedRequest> out;
    // Opening a note asks for the same path with GET, so the list is narrowed to the saves.
    for (const auto& request : service.requestsTo(api("/notes/" + id))) {
      if (request.method == "PATCH") out.push_back(request);
    }
    return out;
  }
  QList<QueuedWrite> queued() { return test::await(store->outbox()); }
  // The note drafts of project p1 kept for user u1.
  QList<Json> keptDrafts() { return test::await(store->writingDrafts("u1", "note:p1", "notes")); }
  // A queued PATCH of the note with this body.
  bool queuedBody(const std::string& id, const std::string& body) {
    for (const QueuedWrite& write : queued()) {
      // Queued paths have no "/api/v1" in front, unlike the paths the service records. The null
      // default makes a write without a path compare unequal instead of throwing.
      if (write.payload.value("path", Json()) == "/notes/" + id &&
          write.payload["body"].value("body_md", Json()) == body)
        return true;
    }
    return false;
  }
  // The project as the desktop opens it: the notes controller is the
  // session's feature, deleted when the session deems it done.
  NotesController& openThroughSession(std::unique_ptr<ProjectSession>& holder) {
    holder = std::make_unique<ProjectSession>(quorvelApi, *app, notesProject(), "p1");
    ProjectSession* made = holder.get();
    // The factory captures made by value because it is a local of this function. The returned
    // reference dangles once the controller is deleted, so tests watch it through a QPointer.
    return holder->feature<NotesController>(
        [&, made] { return std::make_unique<NotesController>(quorvelApi, *app, host, *made); });
  }
  // The program is killed: nothing flushes, nothing is disposed, and the
  // next start opens the same store.
  void killAndRestart() {
    notes.reset();
    session.reset();
    // What the service holds in store_ is not touched by the restart, so a test can still check
    // what had arrived before the kill.
    restart();
    test::await(app->initialize());
    session = std::make_unique<ProjectSession>(quorvelApi, *app, notesProject(), "p1");
    notes = std::make_unique<NotesController>(quorvelApi, *app, host, *session);
  }
  // Looks through the messages gathered since the list was last cleared, not just the latest, and
  // matches a part of the text.
  bool toldOf(const QString& part) const {
    for (const auto& message : host.messages) {
      if (message.text.contains(part)) return true;
    }
    return false;
  }
  // Lets every save and change set in flight finish.
  void settle() {
    // Finishing a save can set off more work that runs once events are processed, so one round
    // need not be the end. Three is a fixed count, not a wait for a condition; tests that depend
    // on a particular arrival use waitUntil.
    for (int i = 0; i < 3; ++i) {
      test::await(notes->settled());
      QCoreApplication::processEvents();
    }
  }
  void autosave() {
    clock.advance(NotesController::autosaveDelay);
    settle();
  }

  // The notes as the service has them. The similarly named store, without the underscore, is this
  // computer's own. It is shared so that a request handler can hold it too.
  std::shared_ptr<test::FixtureNotes> store_ = std::make_shared<test::FixtureNotes>();
  QuorvelApi quorvelApi{client};
  NotesHost host;
  std::unique_ptr<ProjectSession> session;
  // Declared last and so destroyed first, before the session, the host and the API it refers to.
  std::unique_ptr<NotesController> notes;
};

TEST_F(NotesControllerTest, AutosaveRunsEightHundredMillisecondsAfterTheLastEdit) {
  addNote("n1", "One", "first");
  test::await(notes->load());
  test::await(notes->open("n1"));
  ASSERT_EQ(notes->saveStatus(), QString("SAVED"));
  notes->setBody("second");
  clock.advance(std::chrono::milliseconds(500));
  notes->setBody("third");
  // This is 1200 ms after the first edit but 700 ms after the second. Had the second edit not
  // restarted the delay, the save would have gone out at 800 ms and the next check would fail.
  clock.advance(std::chrono::milliseconds(700));
  QCoreApplication::processEvents();
  EXPECT_TRUE(patches("n1").empty()) << "typing without an 800 ms pause saves nothing";
  EXPECT_EQ(notes->saveStatus(), QString("UNSAVED"));
  clock.advance(std::chrono::milliseconds(100));
  settle();
  ASSERT_EQ(patches("n1").size(), 1u);
  // A save carries the title and tags along with the changed body, and the version it was based
  // on. The text is the last one typed; "second" was never sent.
  EXPECT_EQ(json::parse(patches("n1")[0].body),
            (json{{"base_version", 1}, {"title", "One"}, {"body_md", "third"}, {"tags", json::array()}}));
  EXPECT_EQ(notes->saveStatus(), QString("SAVED"));
  EXPECT_EQ(store_->note("n1")["version"], 2);
  EXPECT_EQ(notes->openNote()->version(), 2);
}

TEST_F(NotesControllerTest, ClearingATitleOnlineSendsNull) {
  addNote("n1", "One", "body");
  test::await(notes->load());
  test::await(notes->open("n1"));
  notes->setTitle("");
  autosave();
  ASSERT_EQ(patches("n1").size(), 1u);
  // at throws when the key is missing, so a save that merely left the title out would fail here
  // instead of passing for null.
  EXPECT_TRUE(json::parse(patches("n1")[0].body).at("title").is_null());
  EXPECT_TRUE(store_->note("n1")["title"].is_null());
}

TEST_F(NotesControllerTest, OfflineSavesAreQueuedWithTheirBodyAndLabel) {
  addNote("n1", "One", "body");
  test::await(notes->load());
  test::await(notes->open("n1"));
  offline();
  notes->setTitle("");
  notes->setBody("# Heading\nmore");
  autosave();
  EXPECT_EQ(notes->saveStatus(), QString("SAVED")) << "a queued save shows as saved";
  EXPECT_TRUE(notes->savedLocally()) << "and says that only this computer holds it";
  const QList<QueuedWrite> writes = queued();
  ASSERT_EQ(writes.size(), 1);
  const Json& payload = writes[0].payload;
  EXPECT_EQ(payload["method"], "PATCH");
  EXPECT_EQ(payload["path"], "/notes/n1");
  // The label names the note by the title it had before the edit, so the queue entry stays
  // recognizable although the body clears the title.
  EXPECT_EQ(payload["label"], "Note · One");
  EXPECT_EQ(
      payload["body"],
      (Json{
          {"base_version", 1}, {"title", nullptr}, {"body_md", "# Heading\nmore"}, {"tags", Json::array()}}));
  EXPECT_TRUE(patches("n1").empty());
  // Back online, the queued write reaches the service.
  online();
  // The queued save still has base version 1. The service accepts it because nobody changed the
  // note in the meantime.
  test::await(app->syncNow());
  EXPECT_EQ(store_->note("n1")["body_md"], "# Heading\nmore");
}

TEST_F(NotesControllerTest, AConflictIsResolvedByKeepingTheNewestEdits) {
  addNote("n1", "One", "mine");
  test::await(notes->load());
  test::await(notes->open("n1"));
  changeElsewhere("n1");
  notes->setBody("my edit");
  autosave();
  ASSERT_TRUE(notes->conflict().has_value());
  // The save was based on version 1 and the service is at 2. The controller keeps that number in
  // the conflict and leaves the text unsaved until the user chooses.
  EXPECT_EQ((*notes->conflict())["current_version"], 2);
  EXPECT_EQ(notes->saveStatus(), QString("UNSAVED"));
  EXPECT_TRUE(host.messages.isEmpty()) << "the conflict row shows, not a toast";
  test::await(notes->keepNewest());
  EXPECT_FALSE(notes->conflict().has_value());
  EXPECT_EQ(notes->saveStatus(), QString("SAVED"));
  EXPECT_EQ(store_->note("n1")["body_md"], "my edit");
  // Version 3 shows that the kept text was saved on top of the other device's version 2 and did
  // not slip in under the old base.
  EXPECT_EQ(store_->note("n1")["version"], 3);
}

TEST_F(NotesControllerTest, AConflictIsResolvedByKeepingBoth) {
  addNote("n1", "One", "mine");
  test::await(notes->load());
  test::await(notes->open("n1"));
  changeElsewhere("n1");
  notes->setBody("my edit");
  autosave();
  ASSERT_TRUE(notes->conflict().has_value());
  test::await(notes->keepBoth());
  EXPECT_FALSE(notes->conflict().has_value());
  ASSERT_TRUE(notes->openNote().has_value());
  // The copy takes the place of the original as the open note, so further typing goes into the
  // copy. The host is asked to open the same id, which keeps the screen and the controller on one
  // note.
  EXPECT_NE(notes->openNote()->id(), QString("n1"));
  EXPECT_EQ(notes->openNote()->title(), QString("One (copy)"));
  EXPECT_EQ(notes->openNote()->bodyMd(), QString("my edit"));
  EXPECT_EQ(store_->note("n1")["body_md"], "their text") << "the other device's version stays";
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_EQ(host.messages.back().text, QString("Kept both — your changes are in the copy."));
  ASSERT_EQ(host.opened.size(), 1);
  EXPECT_EQ(std::get<ProjectTarget>(host.opened[0]).item, notes->openNote()->id());
}

TEST_F(NotesControllerTest, AConflictWithoutDetailsTakesTheNextVersion) {
  // Starting at version 4 makes the result telling: the 409 below names no current version, so the
  // controller falls back on its own base plus one, 4 + 1 = 5.
  addNote("n1", "One", "mine", 4);
  test::await(notes->load());
  test::await(notes->open("n1"));
  service.on("PATCH", api("/notes/n1"), FixtureReply::json(409, R"({"error":{"code":"conflict"}})"));
  notes->setBody("edit");
  autosave();
  ASSERT_TRUE(notes->conflict().has_value());
  EXPECT_EQ(*notes->conflict(), (Json{{"current_version", 5}}));
}

TEST_F(NotesControllerTest, A409ForANoteNoLongerOpenKeepsTheEditsInACopy) {
  addNote("n1", "One", "mine");
  addNote("n2", "Two", "other");
  test::await(notes->load());
  test::await(notes->open("n1"));
  changeElsewhere("n1");
  notes->setBody("edits worth keeping");
  // Leaving n1 sends its unsaved text with base version 1, and the refusal arrives when n2 is
  // already open. A conflict shown now would belong to the wrong note, so the text goes into a
  // copy and the user is told.
  test::await(notes->open("n2"));
  settle();
  EXPECT_FALSE(notes->conflict().has_value());
  EXPECT_EQ(notes->openNote()->id(), QString("n2"));
  EXPECT_EQ(notes->saveStatus(), QString("SAVED"));
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_EQ(
      host.messages.back().text,
      QString("Your last edits to \"One\" were not saved: the note changed on another device. They are kept "
              "in the note \"One (copy)\"."));
  // Marked as an error, unlike a conflict in the open note, which has a row of its own and shows
  // no message.
  EXPECT_TRUE(host.messages.back().error);
  const auto copy = std::find_if(notes->notes().begin(), notes->notes().end(), [](const ProjectNote& note) {
    return note.title() == QString("One (copy)");
  });
  ASSERT_NE(copy, notes->notes().end());
  EXPECT_EQ(copy->bodyMd(), QString("edits worth keeping"));
}

TEST_F(NotesControllerTest, TogglePinnedJoinsTheSaveChain) {
  addNote("n1", "One", "body");
  test::await(notes->load());
  test::await(notes->open("n1"));
  notes->setBody("edit");
  // Both tasks begin when called, before either is awaited, and the body edit has not been saved
  // yet. If they did not wait for one another, the later write would carry base version 1 and be
  // refused.
  auto tag = notes->addTag("t");
  auto pinned = notes->togglePinned(*notes->openNote());
  test::await(std::move(tag));
  test::await(std::move(pinned));
  settle();
  EXPECT_TRUE(host.messages.isEmpty()) << "neither write met a conflict";
  EXPECT_FALSE(notes->conflict().has_value());
  EXPECT_EQ(store_->note("n1")["is_pinned"], true);
  EXPECT_EQ(store_->note("n1")["body_md"], "edit");
  // From 1 to 3 is two steps for three changes: the body, the tag and the pin.
  EXPECT_EQ(store_->note("n1")["version"], 3);
  EXPECT_TRUE(notes->openNote()->isPinned());
}

TEST_F(NotesControllerTest, ATimedOutSaveIsNotReplayedAgainstItsOldBase) {
  addNote("n1", "One", "body");
  test::await(notes->load());
  test::await(notes->open("n1"));
  // The service saves the edit, and its answer never comes back.
  std::shared_ptr<test::FixtureNotes> kept = store_;
  // The handler passes the request to the fixture, which stores the text, then holds back the
  // reply. The client is left with a save that worked but looks unanswered.
  service.onRequest("PATCH", api("/notes/n1"), [kept](const test::RecordedRequest& request) {
    (void)kept->answer("/api/v1", request);
    FixtureReply stalled = FixtureReply::json(200, "{}");
    stalled.stallBeforeHeaders = true;
    return stalled;
  });
  notes->setBody("landed");
  clock.advance(NotesController::autosaveDelay);
  ASSERT_TRUE(test::waitUntil([&] { return store_->note("n1")["version"] == 2; }));
  // Its time-outs run once the client hears the request was taken up, which
  // on a loaded machine can come after the service has it.
  ASSERT_TRUE(test::waitUntil([&] { return client.requestsTimed() == 1; }));
  // Runs the client's time-out. The save must have landed first, or the test would cover a lost
  // request instead of a lost answer.
  clock.advance(std::chrono::seconds(181));
  settle();
  service.release();
  // A queued copy would still carry base version 1 while the service is at 2, so replaying it
  // would conflict with this computer's own text.
  EXPECT_TRUE(queued().isEmpty()) << "nothing is queued over the old base";
  EXPECT_FALSE(notes->conflict().has_value());
  EXPECT_EQ(notes->saveStatus(), QString("SAVED"));
  // The open note has moved on to the version the unanswered save made, which gives the next save
  // the right base.
  EXPECT_EQ(notes->openNote()->version(), 2);
  EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(NotesControllerTest, AFailedOpenCanBeRetried) {
  service.onSequence("GET", api("/notes/n9"),
                     {FixtureReply::json(500, R"({"error":{"message":"Busy"}})"),
                      FixtureReply::json(200, R"({"id":"n9","title":"Nine","body_md":"x","version":1})")});
  test::await(notes->open("n9"));
  EXPECT_EQ(notes->error(), QString("Busy"));
  EXPECT_FALSE(notes->openNote().has_value());
  test::await(notes->open("n9"));
  ASSERT_TRUE(notes->openNote().has_value());
  EXPECT_EQ(notes->draftTitle(), QString("Nine"));
  // Counts opens still under way. A failed one that did not count itself out would leave this
  // above 0 although the retry worked.
  EXPECT_EQ(notes->opening(), 0);
}

TEST_F(NotesControllerTest, IdsFromNoteTextArePercentEncodedInPaths) {
  addNote("n 1?x#y", "Odd", "x");
  test::await(notes->open("n 1?x#y"));
  const test::RecordedRequest request = service.lastRequest();
  // Unescaped, the "?" would start a query and the "#" a fragment, and the service would be asked
  // for another note. The space becomes %20, "?" becomes %3F and "#" becomes %23. The list is not
  // loaded first, so the last request is the one made by open.
  EXPECT_EQ(request.target, "/api/v1/notes/n%201%3Fx%23y");
  ASSERT_TRUE(notes->openNote().has_value()) << notes->error().value_or(QString()).toStdString();
}

TEST_F(NotesControllerTest, ANoteMadeOfflineTakesItsServerIdAfterTheSync) {
  test::await(notes->load());
  offline();
  const std::optional<ProjectNote> made = test::await(notes->createNote(std::nullopt));
  ASSERT_TRUE(made.has_value());
  // The "local-" prefix marks an id made on this computer. It stands in the list like any other
  // until the service has given the note its own.
  EXPECT_TRUE(made->id().startsWith("local-"));
  ASSERT_FALSE(notes->notes().isEmpty());
  EXPECT_EQ(notes->notes().first().id(), made->id());
  const QList<QueuedWrite> writes = queued();
  ASSERT_EQ(writes.size(), 1);
  EXPECT_EQ(writes[0].payload["label"], "New note · Untitled note");
  EXPECT_EQ(writes[0].payload["path"], "/projects/p1/notes");
  online();
  test::await(app->syncNow());
  settle();
  // The list takes the new id through events after the sync, so the condition processes them
  // itself while waiting. Checking for an empty list first keeps first() valid during a reload.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !notes->notes().isEmpty() && !notes->notes().first().id().startsWith("local-");
  }));
  EXPECT_FALSE(store_->note(notes->notes().first().id().toStdString()).is_null());
  // A later write of the local id goes to the server's note.
  test::await(notes->open(made->id()));
  notes->setBody("after the sync");
  autosave();
  EXPECT_EQ(store_->note(notes->notes().first().id().toStdString())["body_md"], "after the sync");
}

TEST_F(NotesControllerTest, WritesNeedTheCommentPermission) {
  // Archiving blocks writing although the role is still editor and the comment permission is still
  // there. setProject works on the running session, so the same controller gives the new answer.
  session->setProject(notesProject(Json{{"is_archived", true}}));
  EXPECT_FALSE(notes->canWrite());
  EXPECT_FALSE(test::await(notes->createNote(std::nullopt)).has_value());
  ASSERT_FALSE(host.messages.isEmpty());
  EXPECT_EQ(host.messages.back().text, QString("You cannot edit notes in this project."));
  session->setProject(notesProject(Json{{"role", "viewer"}, {"permissions", Json::array()}}));
  EXPECT_FALSE(notes->canWrite());
  // With an empty permissions list an editor may still write while the viewer above may not, so
  // the permission is not the sole way to qualify.
  session->setProject(notesProject(Json{{"role", "editor"}, {"permissions", Json::array()}}));
  EXPECT_TRUE(notes->canWrite());
}

TEST_F(NotesControllerTest, TemplatesOfflineAreFilledInHere) {
  // Puts the paper into this computer's store alone. It has no year and no summary record on
  // purpose: the year must come out empty and the summary section as its placeholder.
  test::await(
      store->upsertRecords({RecordWrite{"paper", "7",
                                        Json{{"id", 7},
                                             {"project_id", "p1"},
                                             {"title", "Alpha"},
                                             {"authors", {{{"full_name", "Ada"}}, {{"full_name", "Bo"}}}},
                                             {"folder_ids", {9, 4}}},
                                        QString("p1"), 7}}));
  offline();
  const NoteTemplate chosen{
      "t1", "Review", "# {{title}} ({{year}})\n{{authors}}\n{{summary.overview}}", false, {}};
  // No folder is asked for, so the note goes where the paper is: of folders 9 and 4 it takes 4.
  // The title joins the paper's title and the template's name.
  const std::optional<ProjectNote> made = test::await(notes->useTemplate(chosen, std::nullopt, 7));
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(made->title(), QString("Alpha — Review"));
  EXPECT_EQ(made->bodyMd(), QString("# Alpha ()\nAda, Bo\n_No summary is available for this section yet._"));
  EXPECT_EQ(made->folderId(), 4) << "the paper's folder with the smallest id";
  EXPECT_EQ(queued().size(), 1);
  // Paper 8 is not in the local store, so the call is refused before anything is queued, and the
  // count stays at the one write made for paper 7.
  EXPECT_FALSE(test::await(notes->useTemplate(chosen, std::nullopt, 8)).has_value());
  EXPECT_EQ(host.messages.back().text,
            QString("Keep this paper on this computer before using a template offline."));
  EXPECT_EQ(queued().size(), 1);
}

TEST(NoteTemplates, Expansion) {
  const Paper paper = Paper::fromJson(
      Json{{"title", "T"}, {"authors", {{{"full_name", "A"}}, {{"full_name", "B"}}}}, {"year", 2020}});
  // The untidy values are the point: the spaces around " O " are trimmed, the empty finding gets
  // no bullet, and an empty list counts as no summary for that section.
  const SummaryData summary = SummaryData::fromJson(shareJson(
      Json{{"overview", " O "}, {"key_findings", {" one ", "", "three"}}, {"limitations", Json::array()}}));
  struct Case {
    const char* body;
    bool withSummary;
    const char* expected;
  } const cases[] = {
      {"{{title}} by {{authors}}, {{year}}", true, "T by A, B, 2020"},
      {"{{summary.overview}}", true, "O"},
      {"{{summary.key_findings}}", true, "- one\n- three"},
      {"{{summary.limitations}}|{{summary.anything}}", true,
       "_No summary is available for this section yet._|_No summary is available for this section yet._"},
      {"{{summary.overview}}", false, "_No summary is available for this section yet._"},
      {"[{{unknown}}]", true, "[]"},
      {"{{Title}} {{ title }} {{x1}} {{}}", true, "{{Title}} {{ title }} {{x1}} {{}}"},
  };
  // Names must be written exactly: a capital, inner spaces, a digit or nothing at all leaves the
  // braces as typed. A well-formed but unknown name disappears, whereas an unknown summary section
  // gets the placeholder.
  for (const Case& each : cases) {
    EXPECT_EQ(expandNoteTemplate(each.body, paper, each.withSummary ? std::optional(summary) : std::nullopt),
              QString::fromUtf8(each.expected))
        << each.body;
  }
  // A paper without a year gives an empty string, not 0.
  const Paper undated = Paper::fromJson(Json{{"title", "T"}});
  EXPECT_EQ(expandNoteTemplate("({{year}})", undated, std::nullopt), QString("()"));
}

TEST(NoteLinkPicker, OpenQueryAtTheCaret) {
  // The expected pair is the text between the last "[[" and the caret, and the position of that
  // "[[". In "see [[pap" with the caret at 9, the brackets are at 4 and the query is "pap". A "]"
  // or a line break ends the link, a query of 60 characters still counts and one of 61 does not,
  // and a caret outside the text gives nothing.
  struct Case {
    QString text;
    int caret;
    std::optional<std::pair<QString, int>> expected;
  } const cases[] = {
      {"see [[", 6, std::pair<QString, int>("", 4)},
      {"see [[pap", 9, std::pair<QString, int>("pap", 4)},
      {"[[a]] and [[b", 13, std::pair<QString, int>("b", 10)},
      {"[[a]", 4, std::nullopt},
      {"[[a\nb", 5, std::nullopt},
      {"[[" + QString(61, u'x'), 63, std::nullopt},
      {"[[" + QString(60, u'x'), 62, std::pair<QString, int>(QString(60, u'x'), 0)},
      {"no link", 3, std::nullopt},
      {"[[x", -1, std::nullopt},
      {"[[x", 4, std::nullopt},
      // Far into a long note: only the text before the caret counts.
      {QString(500, u'a') + "[[pap", 505, std::pair<QString, int>("pap", 500)},
      {QString(100, u'a') + "[[" + QString(60, u'x'), 162, std::pair<QString, int>(QString(60, u'x'), 100)},
      {QString(100, u'a') + "[[" + QString(61, u'x'), 163, std::nullopt},
      {"[[a " + QString(500, u'b'), 504, std::nullopt},
  };
  for (const Case& each : cases)
    EXPECT_EQ(openWikiLinkQuery(each.text, each.caret), each.expected) << each.text.toStdString();
}

TEST_F(NotesControllerTest, TheLinkPickerNeverOffersTheNoteBeingEdited) {
  addNote("n1", "Plan", "first");
  test::await(notes->load());
  test::await(notes->open("n1"));
  // The service finds the open note too; a paper may share its id.
  service.on("GET", api("/projects/p1/note-link-targets"),
             FixtureReply::json(200, R"([{"kind": "note", "id": "n1", "title": "Plan"},
                                         {"kind": "note", "id": "n2", "title": "Plan B"},
                                         {"kind": "paper", "id": "n1", "title": "Planning"}])"));
  notes->followLinkQuery(QString("pla"), 0);
  // The search waits for a pause in typing, so no request goes out until the clock has passed the
  // delay.
  clock.advance(NotesController::linkSearchDelay);
  ASSERT_TRUE(
      test::waitUntil([&] { return !service.requestsTo(api("/projects/p1/note-link-targets")).empty(); }));
  ASSERT_TRUE(test::waitUntil([&] { return !notes->linkTargets().isEmpty(); }));
  QStringList offered;
  // Kind and id are compared together because the ids alone collide: note n1 is the one being
  // edited and must go, while paper n1 is something else and must stay.
  for (const NoteLinkTarget& target : notes->linkTargets()) offered << target.kind + ':' + target.id;
  EXPECT_EQ(offered, QStringList({"note:n2", "paper:n1"}));
}

TEST(NoteWordCount, WikiLinksCountAsTheWordsOfTheirLabel) {
  // A link is replaced by its label before words are split at white space, and one without a label
  // leaves nothing. "two words [[paper:42|Graph methods]]" thus counts as "two words Graph
  // methods", 4 words. Text that only resembles a link stays as typed: "[[paper:1|a] b]]" is split
  // at its space into 2.
  const struct {
    const char* body;
    int words;
  } cases[] = {
      {"two words [[paper:42|Graph methods]]", 4},
      {"[[note:abc]]", 0},
      {"  \n\t ", 0},
      {"", 0},
      {"one", 1},
      {"a\n\nb   c", 3},
      // A word that touches a link runs on into its label.
      {"a[[note:x]]b", 1},
      {"[[paper:1|one]][[note:2|two]]", 1},
      // Not links: an empty label or id, a "]" inside the label, no close.
      {"[[paper:1|]]", 1},
      {"[[paper:|x]]", 1},
      {"[[paper:1|a] b]]", 2},
      {"[[note:7] and", 2},
      {"[[[paper:1|Deep nets]]", 2},
      {"[[paper:1|two\nlines]] end", 3},
      {"x\u00a0y\u3000z\u2029w", 4},
  };
  for (const auto& c : cases) EXPECT_EQ(noteWordCount(QString::fromUtf8(c.body)), c.words) << c.body;
}

// A key in a long note does not count the body again: the count of the
// last pause stands while typing goes on, and the body is counted once
// typing pauses, which the listeners hear.
TEST_F(NotesControllerTest, TheWordCountFollowsTheBodyOnceTypingPauses) {
  addNote("n1", "One", "two words");
  test::await(notes->load());
  test::await(notes->open("n1"));
  EXPECT_EQ(notes->draftWordCount(), 2);
  int told = 0;
  QObject::connect(notes.get(), &ChangeNotifier::changed, [&] { ++told; });
  notes->setBody("two words and");
  clock.advance(NotesController::wordCountDelay / 2);
  notes->setBody("two words and more");
  // A full delay has passed since the first edit but only half of one since the second, so the
  // count must still be the old 2. The next half completes the pause and gives 4.
  clock.advance(NotesController::wordCountDelay / 2);
  EXPECT_EQ(notes->draftWordCount(), 2) << "still typing";
  // The edits notify listeners as well, so the number is noted here and the count itself must add
  // exactly one.
  const int toldWhileTyping = told;
  clock.advance(NotesController::wordCountDelay / 2);
  EXPECT_EQ(told, toldWhileTyping + 1);
  EXPECT_EQ(notes->draftWordCount(), 4);
  // A body replaced at once (another note opened) is counted at once.
  addNote("n2", "Two", "one two three");
  test::await(notes->open("n2"));
  EXPECT_EQ(notes->draftWordCount(), 3);
}

// ---- Typed text that must not be lost ---------------------------------------------------

TEST_F(NotesControllerTest, LeavingTheProjectRightAfterAnEditKeepsIt) {
  addNote("n1", "One", "first");
  addNote("n2", "Two", "first");
  // The two notes take different roads: n1 must reach the service before the controller goes, and
  // n2 ends in the send queue. That queue entry stays until the sync at the end of the test.
  const struct {
    const char* id;
    bool connected;
  } cases[] = {{"n1", true}, {"n2", false}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.connected ? "online" : "offline");
    if (each.connected)
      online();
    else
      offline();
    std::unique_ptr<ProjectSession> leaving;
    NotesController& feature = openThroughSession(leaving);
    // A QPointer turns null when the object is deleted. The controller outlives its session until
    // the text is saved, so this is how the test sees it go; feature must not be used after that.
    QPointer<NotesController> alive(&feature);
    test::await(feature.load());
    test::await(feature.open(each.id));
    feature.setBody("typed just before leaving");
    // The shell disposes the session a frame later and deletes it.
    leaving->dispose();
    leaving.reset();
    ASSERT_TRUE(test::waitUntil([&] { return alive.isNull(); }, 5000)) << "the controller goes once saved";
    QCoreApplication::processEvents();
    if (each.connected) {
      EXPECT_EQ(store_->note(each.id)["body_md"], "typed just before leaving");
      EXPECT_TRUE(keptDrafts().isEmpty()) << "the service has the text";
    } else {
      EXPECT_TRUE(queuedBody(each.id, "typed just before leaving"));
    }
  }
  online();
  test::await(app->syncNow());
  EXPECT_EQ(store_->note("n2")["body_md"], "typed just before leaving");
}

// The program quits while the save the leaving project started is still on
// its way, and a click on the next note waits for it: the controller kept
// for the save goes with the program's state, and the store's answers that
// come afterwards read none of it (that state is freed memory by then).
TEST_F(NotesControllerTest, AQuitWithTheLastSaveOnItsWayEndsTheControllerWithTheProgram) {
  addNote("n1", "One", "first");
  addNote("n2", "Two", "second");
  // The fixture's own controller lets go of the program's state first.
  notes->dispose();
  notes.reset();
  session->dispose();
  session.reset();
  std::unique_ptr<ProjectSession> leaving;
  NotesController& feature = openThroughSession(leaving);
  QPointer<NotesController> alive(&feature);
  test::await(feature.load());
  test::await(feature.open("n1"));
  feature.setBody("typed just before the quit");
  // Starts the autosave without waiting for it, so the save is still on its way when the project
  // is left.
  clock.advance(NotesController::autosaveDelay);
  QCoreApplication::processEvents();
  // Kept in a variable and not awaited: it has to be suspended behind the save while everything
  // below is torn down.
  QCoro::Task<> opening = feature.open("n2");
  leaving->dispose();
  leaving.reset();
  EXPECT_FALSE(alive.isNull()) << "kept while its save is on its way";
  // The app goes first and the local store last. The controller must have gone with them by the
  // check below, before late answers get a chance to run.
  app.reset();
  push.reset();
  sync.reset();
  auth.reset();
  store.reset();
  EXPECT_TRUE(alive.isNull()) << "the controller goes with the program's state";
  QElapsedTimer answered;
  answered.start();
  // Waits half a second of real time, not of the test clock, so that late answers are processed.
  // One that touched the freed state would show itself here.
  test::waitUntil([&] { return answered.elapsed() > 500; }, 2000);
  EXPECT_TRUE(opening.isReady()) << "the open waiting on the save ended";
  // Puts a new app, session and controller in place of those taken down, so that the fixture's
  // teardown finds its usual objects.
  killAndRestart();
}

// A view that still holds the last keys of a note (written out on its next
// frame) writes them into that note on each road out of it; an edit that
// comes after the note was left never lands in the one open now.
TEST_F(NotesControllerTest, EditsAViewStillHoldsLandInTheirOwnNote) {
  addNote("n1", "One", "first");
  addNote("n2", "Two", "second");
  enum class Road { anotherNote, leaveProject, quit };
  const struct {
    const char* name;
    Road road;
  } cases[] = {{"another note", Road::anotherNote},
               {"leaving the project", Road::leaveProject},
               {"a quit", Road::quit}};
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // The previous round saved new text into n1, so it is put back to "first" at version 1.
    // Otherwise a later round could pass on the text of an earlier one.
    store_->addNote("p1", json{{"id", "n1"},
                               {"title", "One"},
                               {"body_md", "first"},
                               {"version", 1},
                               {"is_mine", true},
                               {"tags", json::array()}});
    std::unique_ptr<ProjectSession> holder;
    NotesController& feature = openThroughSession(holder);
    QPointer<NotesController> alive(&feature);
    test::await(feature.load());
    test::await(feature.open("n1"));
    std::optional<QString> held = QString("first and the last keys");
    const qint64 handle = feature.addPendingEdits([&] {
      // exchange empties held as the text is handed over, so it is written once even if the
      // callback runs again, and an empty held later proves the view was asked. The callback
      // refers to locals of this round and so must not be called after the round ends.
      if (held) feature.setBodyOf("n1", *std::exchange(held, std::nullopt));
    });
    switch (each.road) {
      case Road::anotherNote:
        test::await(feature.open("n2"));
        EXPECT_EQ(feature.draftBody(), QString("second")) << "the note opened took nothing";
        // n1 is no longer open, so this text is dropped: it does not appear in n2's draft, and the
        // check at the end still finds the earlier text in n1.
        feature.setBodyOf("n1", "a late edit of the note left");
        EXPECT_EQ(feature.draftBody(), QString("second"));
        test::await(feature.settled());
        feature.removePendingEdits(handle);
        break;
      case Road::leaveProject:
        holder->dispose();
        break;
      case Road::quit:
        // On a quit the app, not the note or session, asks for unsaved text. The callback must run
        // before the draft is stored, or the last keys would be missing from it.
        EXPECT_TRUE(test::await(app->persistPendingEdits()));
        feature.removePendingEdits(handle);
        break;
    }
    EXPECT_FALSE(held.has_value()) << "the view was asked for what it held";
    // Leaving the project has disposed the session already. The other two roads still need it, so
    // that the controller can finish and go.
    if (alive && each.road != Road::leaveProject) holder->dispose();
    holder.reset();
    ASSERT_TRUE(test::waitUntil([&] { return alive.isNull(); }, 5000));
    QCoreApplication::processEvents();
    EXPECT_EQ(store_->note("n1")["body_md"], "first and the last keys");
    EXPECT_EQ(store_->note("n2")["body_md"], "second");
  }
}

TEST_F(NotesControllerTest, EditsHeldDuringAConflictSurviveLeavingTheProject) {
  addNote("n1", "One", "mine");
  std::unique_ptr<ProjectSession> leaving;
  NotesController& feature = openThroughSession(leaving);
  QPointer<NotesController> alive(&feature);
  test::await(feature.load());
  test::await(feature.open("n1"));
  changeElsewhere("n1");
  feature.setBody("my edit");
  clock.advance(NotesController::autosaveDelay);
  test::await(feature.settled());
  ASSERT_TRUE(feature.conflict().has_value());
  // Typed after the refusal, so this text has not been sent anywhere. With the conflict open it
  // cannot simply be saved, and leaving must keep this later version and not the "my edit" the
  // service refused.
  feature.setBody("my edit, and more");
  leaving->dispose();
  leaving.reset();
  ASSERT_TRUE(test::waitUntil([&] { return alive.isNull(); }, 5000));
  QCoreApplication::processEvents();
  EXPECT_EQ(store_->note("n1")["body_md"], "their text") << "the other device's text stays";
  const QList<Json> kept = keptDrafts();
  ASSERT_EQ(kept.size(), 1) << "the refused text is kept on this computer";
  EXPECT_EQ(kept[0]["body_md"], "my edit, and more");
  // Back in the project, the kept text goes to the send queue, where the
  // service refuses it as the conflict it is (to resolve by keeping both).
  test::await(notes->load());
  settle();
  EXPECT_TRUE(toldOf("Recovered edits")) << host.messages.size();
  test::await(app->syncNow());
  const QList<Json> conflicts = test::await(store->conflicts());
  ASSERT_EQ(conflicts.size(), 1);
  // Searches the whole conflict record as text, so the check does not depend on where in it the
  // typed body is kept.
  EXPECT_NE(conflicts[0].dump().find("my edit, and more"), std::string::npos);
}

// A queued save that the service refuses as a conflict stays on this
// computer online too: the open note says a conflict holds it, and no more
// once the conflict is settled.
TEST_F(NotesControllerTest, TheOpenNoteSaysWhenAConflictHoldsItsQueuedSave) {
  addNote("n1", "One", "mine");
  addNote("n2", "Two", "other");
  test::await(notes->load());
  test::await(notes->open("n1"));
  offline();
  notes->setBody("my edit");
  autosave();
  ASSERT_TRUE(notes->savedLocally());
  EXPECT_FALSE(notes->openNoteHeldByConflict()) << "queued, nothing refused it yet";
  changeElsewhere("n1");
  online();
  test::await(app->syncNow());
  settle();
  ASSERT_EQ(test::await(store->conflicts()).size(), 1);
  // Has the app read its offline state again, so the conflict made by the sync is known before the
  // note is asked about it.
  test::await(app->refreshOfflineState());
  ASSERT_TRUE(app->online());
  EXPECT_TRUE(notes->openNoteHeldByConflict());
  // The conflict is still in the store. The answer changes because it concerns the note that is
  // open, not the project as a whole.
  test::await(notes->open("n2"));
  EXPECT_FALSE(notes->openNoteHeldByConflict()) << "the conflict holds the other note";
}

TEST_F(NotesControllerTest, TypedTextOutlivesAKillAndIsSentAfterTheRestart) {
  addNote("n1", "One", "first");
  test::await(notes->load());
  test::await(notes->open("n1"));
  // The clock is not advanced, so the autosave does not run. The text can come back only if it was
  // stored on this computer at the edit, well before a save was due.
  notes->setBody("typed before the kill");
  EXPECT_EQ(notes->saveStatus(), QString("UNSAVED"));
  killAndRestart();
  EXPECT_EQ(store_->note("n1")["body_md"], "first") << "nothing reached the service";
  test::await(notes->load());
  settle();
  EXPECT_TRUE(toldOf("Recovered edits")) << "the user is told what came back";
  EXPECT_TRUE(toldOf("\"One\""));
  EXPECT_EQ(store_->note("n1")["body_md"], "typed before the kill") << "sent from the store";
  test::await(notes->open("n1"));
  EXPECT_EQ(notes->draftBody(), QString("typed before the kill"));
  // Once the service has the text the draft is removed. Left behind, it could be recovered again
  // at a later start over newer text.
  EXPECT_TRUE(keptDrafts().isEmpty());
}

TEST_F(NotesControllerTest, TextSavedOfflineIsNotShownAsSavedAfterAKill) {
  addNote("n1", "One", "first");
  test::await(notes->load());
  test::await(notes->open("n1"));
  offline();
  notes->setBody("typed offline");
  autosave();
  ASSERT_TRUE(queuedBody("n1", "typed offline"));
  killAndRestart();
  // Offline again after the restart, so the text shown can only come from this computer. The
  // service still has "first".
  offline();
  test::await(notes->load());
  test::await(notes->open("n1"));
  EXPECT_EQ(notes->draftBody(), QString("typed offline"));
  EXPECT_TRUE(notes->savedLocally()) << "the send queue holds it, not the service";
  EXPECT_FALSE(toldOf("Recovered edits")) << "the queue had it: nothing to recover";
}

TEST_F(NotesControllerTest, AQuitKeepsTheLastEditForTheNextStart) {
  addNote("n1", "One", "first");
  test::await(notes->load());
  test::await(notes->open("n1"));
  // The service is gone: the save started at quit cannot reach it.
  offline();
  notes->setBody("typed before quitting");
  // True means the text is stored here, not that it was sent: the service cannot be reached at
  // this point.
  EXPECT_TRUE(test::await(app->persistPendingEdits()));
  killAndRestart();
  test::await(notes->load());
  settle();
  test::await(app->syncNow());
  EXPECT_EQ(store_->note("n1")["body_md"], "typed before quitting");
}

TEST_F(NotesControllerTest, ANoteMadeOfflineIsInNoConflict) {
  test::await(notes->load());
  offline();
  const std::optional<ProjectNote> made = test::await(notes->createNote(std::nullopt));
  ASSERT_TRUE(made);
  test::await(notes->open(made->id()));
  EXPECT_FALSE(notes->conflict()) << "no other device has seen it";
  // Several edits follow one another before the note exists on the service. Each must build on the
  // one before, without a version from the service to compare with.
  notes->setBody("typed offline");
  autosave();
  EXPECT_FALSE(notes->conflict());
  notes->setBody("typed offline, and more");
  autosave();
  EXPECT_FALSE(notes->conflict());
  EXPECT_TRUE(notes->savedLocally());
  // Back online, the note and its text reach the service; typing on in the
  // still open note saves over what this computer sent.
  online();
  test::await(app->syncNow());
  settle();
  // The sync has raised the note's version through this computer's own writes. The open note must
  // have taken that over, or this save would carry an old base and be refused.
  notes->setBody("typed online");
  autosave();
  EXPECT_FALSE(notes->conflict()) << "only this computer has written to it";
  notes->setBody("typed online, and more");
  autosave();
  EXPECT_FALSE(notes->conflict());
  EXPECT_EQ(notes->saveStatus(), QString("SAVED"));
  bool arrived = false;
  // Searches the bodies of the requests because the note now goes by an id the service chose.
  for (const auto& request : service.requests())
    arrived = arrived ||
              (request.method == "PATCH" && request.body.find("typed online, and more") != std::string::npos);
  EXPECT_TRUE(arrived);
}

// Offline, an existing note and a new one are saved to the send queue; the
// service comes back for a moment (another device has saved the existing
// note; the new note is created, and the save of its text goes unanswered)
// and goes again; both are typed in once more, and the program is killed
// before the autosave.
TEST_F(NotesControllerTest, TextTypedOfflineIsShownAfterAKillAndArrivesOnceOnline) {
  // The handler reads the flag while the service answers and the test flips it later, so it is
  // atomic, and shared so that both hold the same one.
  auto down = std::make_shared<std::atomic<bool>>(true);
  service.onRequest("PATCH", api("/notes/*"), [this, down](const test::RecordedRequest& request) {
    // Only saves of the new note fail. The save of n1 must get through to meet its conflict, and
    // the creation is a POST, which this handler does not cover.
    if (down->load() && request.path != api("/notes/n1"))
      return FixtureReply::json(503, R"({"error":{"message":"Down for a moment."}})");
    return store_->answer("/api/v1", request);
  });
  addNote("n1", "One", "first");
  test::await(notes->load());
  offline();
  test::await(notes->open("n1"));
  notes->setBody("one, queued");
  autosave();
  const std::optional<ProjectNote> made = test::await(notes->createNote(std::nullopt));
  ASSERT_TRUE(made);
  // The local id is kept for the rest of the test. Opening it must keep working even after the
  // service has created the note under another id.
  const QString fresh = made->id();
  test::await(notes->open(fresh));
  notes->setBody("new, queued");
  autosave();
  changeElsewhere("n1");
  online();
  test::await(app->syncNow());
  // The sync has left three different states behind: a conflict for n1, a created note, and a save
  // of its text that was not accepted. The last words are now typed on top of these.
  offline();
  test::await(notes->open("n1"));
  notes->setBody("one, typed last");
  test::await(notes->open(fresh));
  notes->setBody("new, typed last");
  killAndRestart();
  offline();
  // Cleared so that the count of recovery messages below starts at the restart.
  host.messages.clear();

  // Offline after the restart: each note shows its words, marked as recovered.
  for (int visit = 0; visit < 2; ++visit) {
    SCOPED_TRACE(visit == 0 ? "first visit" : "second visit");
    if (visit == 1) {
      // The library visited again: a new controller over the same start.
      notes.reset();
      notes = std::make_unique<NotesController>(quorvelApi, *app, host, *session);
    }
    test::await(notes->load());
    settle();
    test::await(notes->open("n1"));
    EXPECT_EQ(notes->draftBody(), QString("one, typed last"));
    test::await(notes->open(fresh));
    EXPECT_EQ(notes->draftBody(), QString("new, typed last"));
    EXPECT_TRUE(notes->recoveredUnsent());
    EXPECT_FALSE(notes->conflict()) << "a note no other device has seen";
  }
  int told = 0;
  for (const auto& message : host.messages) told += message.text.contains("Recovered edits") ? 1 : 0;
  EXPECT_EQ(told, 1) << "told once, not on every visit";

  // Online: the creation is acknowledged, then the new note's words follow.
  down->store(false);
  online();
  test::await(app->syncNow());
  settle();
  test::await(app->syncNow());
  settle();
  // The last words could arrive inside the creation or as a save after it, so both kinds of
  // request are counted together. Two would mean a duplicate, none a loss.
  int copies = 0;
  for (const auto& request : service.requestsTo(api("/projects/p1/notes")))
    copies += request.method == "POST" && request.body.find("new, typed last") != std::string::npos ? 1 : 0;
  std::string serverId;
  for (const auto& request : service.requests()) {
    if (request.method == "PATCH" && request.body.find("new, typed last") != std::string::npos) {
      ++copies;
      // Takes what follows the last slash of the path, which is the id the service gave the note.
      serverId = request.path.substr(request.path.rfind('/') + 1);
    }
  }
  EXPECT_EQ(copies, 1) << "the new note's last words are sent once";
  ASSERT_FALSE(serverId.empty());
  EXPECT_EQ(store_->note(serverId)["body_md"], "new, typed last");
  EXPECT_TRUE(keptDrafts().isEmpty()) << "nothing waits on this computer but the conflict";

  // The existing note's words are this computer's side of its conflict:
  // keeping both sends them as a note of their own.
  const QList<Json> conflicts = test::await(store->conflicts());
  ASSERT_EQ(conflicts.size(), 1);
  // The conflict must hold the words typed last and not the "one, queued" that was refused, or
  // keeping both would bring back older text.
  EXPECT_NE(conflicts[0].dump().find("one, typed last"), std::string::npos);
  test::await(app->resolveConflict(conflicts[0], QStringLiteral("keep_both")));
  test::await(app->syncNow());
  int kept = 0;
  for (const auto& request : service.requests())
    kept += request.body.find("one, typed last") != std::string::npos ? 1 : 0;
  EXPECT_EQ(kept, 1) << "sent once";
  EXPECT_EQ(store_->note("n1")["body_md"], "their text") << "the other device's text stays";
}

TEST_F(NotesControllerTest, AFailedSaveSaysTheTextIsKeptHere) {
  addNote("n1", "One", "first");
  test::await(notes->load());
  test::await(notes->open("n1"));
  // A 500 is neither a conflict nor a lost connection. The note therefore stays UNSAVED, unlike a
  // queued save, which shows as SAVED.
  service.on("PATCH", api("/notes/n1"), FixtureReply::json(500, R"({"error":{"message":"Broken."}})"));
  notes->setBody("typed");
  autosave();
  EXPECT_EQ(notes->saveStatus(), QString("UNSAVED"));
  EXPECT_TRUE(toldOf("The text is kept on this computer")) << host.messages.size();
  // The text remains as a draft, the same kind of record that load recovers after a restart.
  ASSERT_EQ(keptDrafts().size(), 1);
  EXPECT_EQ(keptDrafts()[0]["body_md"], "typed");
}

}  // namespace
}  // namespace quorvel
