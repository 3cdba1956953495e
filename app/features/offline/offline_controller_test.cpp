/*
 * Runs OfflineController against a scripted source and the fixture's LocalStore, and checks the
 * rows, flags and notices it publishes. A test sets the fake's state and hooks, calls a controller
 * method or fires a change, and then waits for the task or for the next notification. Builds read
 * the state from the fake but titles, counts, sizes and queue times from the store, so a test
 * often has to fill both. The gates of the fake hold a call half done, which is how the
 * single-flight tests look at the controller in between. At teardown the controller goes before
 * the source, because its destructor still disconnects from it.
 */
#include "features/offline/offline_controller.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/resume_slot.h"
#include "data/store/local_store_rows.h"
#include "data/store/local_store_test_fixture.h"
#include "json_fixture.h"
#include "models/json_helpers.h"
#include "services/local_error_log.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

using test::json;

// The application state as the page sees it, scripted by the test.
class FakeOfflineSource : public ChangeNotifier, public OfflineStateSource {
 public:
  explicit FakeOfflineSource(LocalStore& store) : _store(store) {}

  // The fake is its own notifier, so each notifyListeners() below reaches the controller's
  // connection and asks for a rebuild.
  ChangeNotifier& offlineNotifier() override { return *this; }
  OfflineState offlineState() const override {
    // Every build pass copies the state once, at its start, so this count tells how many passes
    // ran. It holds only where nothing else reads: syncNow, resolveAndRebuild and scopeCandidates
    // call offlineState() too.
    ++reads;
    return state;
  }
  LocalStore& store() const override { return _store; }

  QCoro::Task<> refreshOfflineState() override {
    ++refreshes;
    // Notifies before the task ends, so a build has already been asked for when load() goes on to
    // its own rebuild(). That second request joins the running build as one more pass.
    notifyListeners();
    co_return;
  }
  QCoro::Task<> shownSync(bool rebuildOfflineCopy) override {
    // Recorded before the gate: a sync that is still held already counts, and a call the
    // controller turned away leaves no entry.
    syncs.append(rebuildOfflineCopy);
    if (holdSync) co_await syncGate.wait();
    // Runs after the gate, so a test can set the outcome while the sync is held. When the hook
    // throws, the notification below is skipped and the exception ends the task, which is how a
    // failed sync is played.
    if (onSync) onSync();
    notifyListeners();
  }
  QCoro::Task<> toggleScope(OfflineScope scope) override {
    toggled.append(scope);
    // Removing every equal scope makes a second toggle of the same scope undo the first.
    if (state.scopes.contains(scope))
      state.scopes.removeAll(scope);
    else
      state.scopes.append(scope);
    notifyListeners();
    co_return;
  }
  QCoro::Task<> resolveConflict(Json conflict, QString strategy) override {
    // Only the strategy is kept, and before the gate, so the list shows which calls got through
    // while one was held.
    resolutions.append(strategy);
    if (holdResolve) co_await resolveGate.wait();
    // The hook gets the conflict so that it can take exactly that one out of the state. It must
    // change the state before the notification, or the rebuild that follows would still show the
    // old conflicts.
    if (onResolve) onResolve(conflict);
    notifyListeners();
  }

  QCoro::Task<bool> retryFailedPapers() override {
    ++paperRetries;
    if (onRetryPapers) onRetryPapers();
    notifyListeners();
    // Read after the hook has run: a hook that clears the failed papers turns the answer into
    // true.
    co_return state.failedPapers.isEmpty();
  }
  QCoro::Task<> discardWrite(QString writeId) override {
    discarded.append(writeId);
    if (holdDiscard) co_await discardGate.wait();
    // The write leaves the state only once the gate opens, so its row stays in the controller's
    // list while the discard is held.
    state.pendingWrites.removeIf([&](const QueuedWrite& write) { return write.id == writeId; });
    notifyListeners();
  }

  void change() { notifyListeners(); }

  OfflineState state;
  // Mutable because offlineState() is const yet has to count its calls.
  mutable int reads = 0;
  int refreshes = 0;
  QList<bool> syncs;
  QList<OfflineScope> toggled;
  QList<QString> resolutions;
  int paperRetries = 0;
  // Empty hooks are skipped, so a test sets only those it needs; without one the call merely
  // records itself and notifies.
  std::function<void()> onRetryPapers;
  QList<QString> discarded;
  bool holdDiscard = false;
  // Goes with the flag before it: wait() suspends the fake's call until the test calls resume().
  // The flag has to be set before the call is made, since it is read once on the way in.
  ResumeSlot discardGate;
  std::function<void()> onSync;
  std::function<void(const Json&)> onResolve;
  bool holdSync = false;
  ResumeSlot syncGate;
  bool holdResolve = false;
  ResumeSlot resolveGate;

 private:
  // Borrowed from the fixture, which has to keep the store alive until the source is gone.
  LocalStore& _store;
};

// Joins the store fixture, the fake source and the controller. The two pointers are declared in
// the order they are made, source first, because the controller holds a reference to the source.
class OfflineControllerTest : public test::LocalStoreTest {
 protected:
  void SetUp() override {
    // Has to come first: the store that the next line dereferences is the base fixture's.
    LocalStoreTest::SetUp();
    source = std::make_unique<FakeOfflineSource>(*store);
    controller = std::make_unique<OfflineController>(*source, clock);
    // Counts every notification, those for flags such as syncing() as well as those for new rows.
    // Tests that compare counts therefore take a starting value after the call they are not
    // interested in.
    QObject::connect(controller.get(), &ChangeNotifier::changed, [this] { ++notifications; });
  }
  void TearDown() override {
    // Before the source: the destructor calls dispose(), which disconnects from the source's
    // notifier through a reference.
    controller.reset();
    // A build still running ends at its next answer from the store; that
    // answer must come before the store goes, which drops answers in flight.
    auto nothing = [](SqlConnection&) {};
    // The empty job is queued behind whatever the build asked for, so its answer arrives after
    // theirs.
    test::await(store->database().run(nothing));
    source.reset();
  }

  void addDocument(qint64 paperId, qint64 bytes) { addDocumentRow(paperId, bytes); }
  // The project id travels beside the JSON as an option. Project rows and folder candidates ask
  // the store by that id, so a record meant for them has to be added with it.
  void addRecord(const QString& kind, const QString& id, const char* json,
                 std::optional<QString> projectId = std::nullopt) {
    RecordOptions options;
    options.projectId = std::move(projectId);
    test::await(store->upsertRecord(kind, id, test::json(json), options));
  }
  // Waits for the rows built after a change of the source.
  void changeAndWait() {
    const int before = notifications;
    source->change();
    ASSERT_TRUE(test::waitUntil([&] { return notifications > before; }));
  }
  // Gives no paper_count, which the candidates then show as "0 papers". A test that needs a count
  // builds its Project itself.
  static Project project(const char* id, const char* name) {
    return Project::fromJson(Json{{"id", id}, {"name", name}});
  }
  // The text has to parse, since the result is dereferenced unchecked. The rows get their times
  // through the same parseTime, so the two sides compare alike.
  static QDateTime local(const char* iso) { return *parseTime(Json(iso)); }

  std::unique_ptr<FakeOfflineSource> source;
  std::unique_ptr<OfflineController> controller;
  // Starts at 0 for each test, as gtest makes a new fixture object every time.
  int notifications = 0;
};

// One scope for each way a row can be built: a project, a folder with and without a label, a paper
// with a numeric id and one without.
TEST_F(OfflineControllerTest, ScopeRowsNameEachKeptScopeWithItsSize) {
  addRecord("paper", "7", R"({"id": 7, "title": "Deep Nets"})", QStringLiteral("p1"));
  addRecord("folder", "30", R"({"id": 30, "name": "Reading", "paper_count": 1})", QStringLiteral("p1"));
  addRecord("folder", "31", R"({"id": 31, "paper_count": 4})", QStringLiteral("p2"));
  // 1572864 bytes are 1.5 times 1048576, hence "1.5 MB" on the project row, whose only paper is 7.
  addDocument(7, 1572864);
  // Paper 12 has a PDF but no record. Its row still gets a size, because a paper scope turns its
  // own id into the number it asks for.
  addDocument(12, 10485760);
  // Belongs to no kept scope: it counts in pdfCount(), which covers the whole store, and adds to
  // no row's size.
  addDocument(99, 1000);
  source->state.projects = {project("p1", "Alpha")};
  // Labels are looked up as kind, colon, id. Folder 31 has none, so its title falls back to "31";
  // the entry for p2 is there to name that folder's project in the detail.
  source->state.scopeLabels = {{"project:p1", "Alpha"}, {"folder:30", "Reading"}, {"project:p2", "Beta"}};
  source->state.scopes = {OfflineScope::project("p1"), OfflineScope::folder("p1", 30),
                          OfflineScope::folder("p2", 31), OfflineScope::paper("p1", 12),
                          OfflineScope{"paper", "abc", "p3"}};
  test::await(controller->load());

  EXPECT_EQ(source->refreshes, 1);
  EXPECT_EQ(controller->pdfCount(), 3);
  const auto& rows = controller->scopeRows();
  ASSERT_EQ(rows.size(), 5);
  struct Expected {
    OfflineRowKind kind;
    const char* title;
    const char* detail;
    // Absent means no size is shown. Folder rows never ask for one, and the paper "abc" has no
    // number to ask with.
    std::optional<QString> size;
  };
  const Expected expected[] = {
      // One stored paper still takes the plural words.
      {OfflineRowKind::project, "Alpha", "Whole project · 1 papers, drafts and notes", "1.5 MB"},
      {OfflineRowKind::folder, "Reading", "Alpha · 1 paper", std::nullopt},
      // The project is not among the stored projects: its label names it.
      {OfflineRowKind::folder, "31", "Beta · 4 papers", std::nullopt},
      {OfflineRowKind::paper, "12", "Alpha · 1 paper", "10 MB"},
      // An id that is no number has no size; an unknown project is "a project".
      {OfflineRowKind::paper, "abc", "a project · 1 paper", std::nullopt},
  };
  // Compared by position, since the rows keep the order of the scopes in the state.
  for (qsizetype i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].scope, source->state.scopes[i]);
    EXPECT_EQ(rows[i].kind, expected[i].kind);
    EXPECT_EQ(rows[i].title, expected[i].title);
    EXPECT_EQ(rows[i].detail, expected[i].detail);
    EXPECT_EQ(rows[i].size, expected[i].size);
  }
}

// The ids of 1500 papers go to the store in one request. Their sum, 1500 times 10485760 or
// 15728640000 bytes, also exceeds 32 bits, so a narrower total would show here.
TEST_F(OfflineControllerTest, ProjectSizeSumsMorePapersThanOneStatementTakes) {
  auto fill = [](SqlConnection& connection) {
    for (qint64 id = 1; id <= 1500; ++id) {
      // The JSON has to repeat the id: the build takes a paper's number from the record's "id"
      // member and leaves a record without one out of the sum.
      store::putRecord(connection, QStringLiteral("paper"), QString::number(id), QStringLiteral("p1"), id,
                       QStringLiteral("{\"id\":%1}").arg(id), QStringLiteral("2026"));
      putDocumentRow(connection, id, 10485760);
    }
  };
  test::await(store->database().runInTransaction(std::move(fill)));
  source->state.scopes = {OfflineScope::project("p1")};
  test::await(controller->load());
  ASSERT_EQ(controller->scopeRows().size(), 1);
  EXPECT_EQ(controller->scopeRows()[0].detail, "Whole project · 1500 papers, drafts and notes");
  EXPECT_EQ(controller->scopeRows()[0].size, "15000 MB");
}

// Failures of the PDF count, the sizes and the queue times are logged and replaced by 0 or
// nothing, so load() succeeds. The records table stays, because a failure to read records is
// passed on instead.
TEST_F(OfflineControllerTest, StoreFailuresLeaveCountsAndSizesOutAndAreLogged) {
  addRecord("paper", "7", R"({"id": 7})", QStringLiteral("p1"));
  dropTable("documents");
  dropTable("outbox");
  QueuedWrite write;
  write.id = QStringLiteral("desktop-write-1");
  write.kind = QueuedWrite::kApi;
  write.payload = json(R"({"label": "Rename"})");
  // Put straight into the state and not enqueued, as the outbox table has just been dropped.
  source->state.pendingWrites = {write};
  source->state.scopes = {OfflineScope::project("p1"), OfflineScope::paper("p1", 7)};
  // The log is one instance shared by the whole process, so only a difference from the lines
  // before the call says anything.
  const QStringList before = LocalErrorLog::instance().lines();
  test::await(controller->load());

  EXPECT_EQ(controller->pdfCount(), 0);
  ASSERT_EQ(controller->scopeRows().size(), 2);
  EXPECT_EQ(controller->scopeRows()[0].size, std::nullopt);
  EXPECT_EQ(controller->scopeRows()[1].size, std::nullopt);
  ASSERT_EQ(controller->queueRows().size(), 1);
  EXPECT_EQ(controller->queueRows()[0].label, "Rename");
  EXPECT_EQ(controller->queueRows()[0].created, std::nullopt);
  EXPECT_NE(LocalErrorLog::instance().lines(), before);
  EXPECT_TRUE(LocalErrorLog::instance().lines().last().contains(QStringLiteral("\"controller\"")));
}

// Walks through the label rules in their order: a non-empty text label first, then the write's
// kind, then the plain "Update".
TEST_F(OfflineControllerTest, QueueRowsLabelEachWriteWithItsTimeAndError) {
  addRecord("paper", "7", R"({"id": 7, "title": "Deep Nets"})", QStringLiteral("p1"));
  struct Case {
    const char* kind;
    std::optional<qint64> paperId;
    const char* payload;
    OfflineRowKind rowKind;
    const char* label;
  };
  // An empty label counts as none, so the third case falls through to its kind. The label 5 is a
  // number, not text, and reads as empty too, which leaves "Update". Paper 8 is not stored, so its
  // note is on "a paper".
  const Case cases[] = {
      {"api", std::nullopt, R"({"method": "POST", "label": "Note · Plan"})", OfflineRowKind::api,
       "Note · Plan"},
      // A label wins over the kind.
      {"capture", std::nullopt, R"({"input": "10.1/x", "label": "Import DOI"})", OfflineRowKind::api,
       "Import DOI"},
      {"annotation", 7, R"({"op": "create", "label": ""})", OfflineRowKind::annotation, "Note · Deep Nets"},
      {"annotation", 8, R"({"op": "create"})", OfflineRowKind::annotation, "Note · a paper"},
      {"annotation", std::nullopt, R"({"op": "create"})", OfflineRowKind::annotation, "Note · a paper"},
      {"capture", std::nullopt, R"({"input": "10.1/x"})", OfflineRowKind::capture, "Import · 10.1/x"},
      {"capture", std::nullopt, R"({"input": "", "file_path": "/home/u/Downloads/paper.pdf"})",
       OfflineRowKind::capture, "Import · paper.pdf"},
      {"capture", std::nullopt, R"({"input": "", "file_path": "C:\\Users\\u\\scan.pdf"})",
       OfflineRowKind::capture, "Import · scan.pdf"},
      {"capture", std::nullopt, R"({"input": ""})", OfflineRowKind::capture, "Import · a PDF"},
      {"api", std::nullopt, R"({"method": "PATCH", "label": 5})", OfflineRowKind::api, "Update"},
  };
  QList<QDateTime> times;
  for (int i = 0; i < std::ssize(cases); ++i) {
    QueuedWrite write;
    write.id = QStringLiteral("desktop-write-%1").arg(i);
    write.kind = QString::fromUtf8(cases[i].kind);
    write.paperId = cases[i].paperId;
    write.payload = json(cases[i].payload);
    // The only write with an error, which is why the summary at the end says "1 failed retry" for
    // eleven rows.
    if (i == 1) write.lastError = QStringLiteral("Busy");
    test::await(store->enqueue(write));
    // Taken before the clock moves on, so it equals the moment of the enqueue. The second added
    // after it gives each write its own time, and a time matched to the wrong id would fail.
    times.append(clock.now().toLocalTime());
    clock.advance(1s);
    source->state.pendingWrites.append(write);
  }
  // A write the outbox table does not hold has no time.
  QueuedWrite unknown;
  unknown.id = QStringLiteral("desktop-write-gone");
  unknown.kind = QueuedWrite::kApi;
  source->state.pendingWrites.append(unknown);
  test::await(controller->load());

  const auto& rows = controller->queueRows();
  ASSERT_EQ(rows.size(), std::ssize(cases) + 1);
  for (int i = 0; i < std::ssize(cases); ++i) {
    SCOPED_TRACE(cases[i].payload);
    EXPECT_EQ(rows[i].kind, cases[i].rowKind);
    EXPECT_EQ(rows[i].label, cases[i].label);
    EXPECT_EQ(rows[i].created, times[i]);
    EXPECT_EQ(rows[i].lastError, i == 1 ? std::optional<QString>("Busy") : std::nullopt);
  }
  EXPECT_EQ(rows.last().label, "Update");
  EXPECT_EQ(rows.last().created, std::nullopt);
  EXPECT_EQ(offlineWaitingSub(rows), "1 failed retry");
}

// Covers both kinds of conflict, notes and marks, with whole, partial and malformed JSON.
// Malformed parts read as absent and never fail the build.
TEST_F(OfflineControllerTest, ConflictRowsShowBothVersionsSideBySide) {
  addRecord("paper", "7", R"({"id": 7, "title": "Deep Nets"})", QStringLiteral("p1"));
  // Index i here belongs to index i of the expected rows below. In the second entry "local" is
  // text and "server" is missing, so both sides become an untitled note without text.
  source->state.conflicts = {
      json(R"({"id": "n1", "kind": "note",
            "local": {"title": "Plan", "body_md": "", "tags": [], "updated_at": "2026-01-05T10:00:00Z"},
            "server": {"title": "Plan v2", "body_md": "Server text", "tags": ["a", "b"],
                       "updated_at": "2026-01-05T11:30:00.250Z"}})"),
      json(R"({"id": "n2", "kind": "note", "local": "broken"})"),
      json(R"({"id": "annotation-1", "kind": "annotation", "paper_id": 7,
            "queued": {"data": {"body": "mine", "page": 3}, "edited_at": "2026-01-05T09:00:00Z"},
            "server": {"body": "", "page": 4, "updated_at": "2026-01-04T08:00:00Z"}})"),
      json(R"({"id": "annotation-2", "kind": "annotation", "paper_id": 8,
            "queued": {"data": {}},
            "server": {"body": "theirs", "page": 2, "edited_at": "2026-01-03T08:00:00Z",
                       "updated_at": "2026-01-04T08:00:00Z"}})"),
      json(R"({"id": "annotation-3", "kind": "annotation", "queued": 1, "server": []})"),
      // Older clients wrote the page and the paper as text.
      json(R"({"id": "annotation-4", "kind": "annotation", "paper_id": "7",
            "queued": {"data": {"body": "typed", "page": "12"}, "edited_at": "2026-01-06T09:00:00Z"},
            "server": {"body": "kept", "page": "11", "edited_at": 5, "updated_at": "2026-01-06T08:00:00Z"}})"),
      json(R"({"id": "annotation-5", "kind": "annotation", "paper_id": "seven",
            "queued": {"data": {"page": "xii"}}, "server": {"page": "9"}})"),
      // Typed into after its conflict: the local copy keeps the time of the
      // version the edit was made over, the conflict the time of the edit.
      json(R"({"id": "n3", "kind": "note", "local_edited_at": "2026-01-05T12:15:00Z",
            "local": {"title": "Later", "body_md": "typed since", "updated_at": "2026-01-05T10:00:00Z"},
            "server": {"title": "Later", "body_md": "theirs", "updated_at": "2026-01-05T11:30:00Z"}})"),
  };
  test::await(controller->load());

  const auto& rows = controller->conflictRows();
  ASSERT_EQ(rows.size(), 8);
  using Time = std::optional<QDateTime>;
  struct Expected {
    const char* title;
    const char* localText;
    Time localTime;
    const char* serverText;
    Time serverTime;
  };
  // The page is the queued write's if it has one, else the service's: 3 wins over 4 in the third
  // row, while the fourth has empty queued data and shows 2. With neither, as in the fifth, the
  // title has no page part.
  const Expected expected[] = {
      {"Project note · Plan", "Plan\n(no text)", local("2026-01-05T10:00:00Z"),
       "Plan v2\nServer text\nTags: a, b", local("2026-01-05T11:30:00.250Z")},
      {"Project note · Untitled note", "Untitled note\n(no text)", std::nullopt, "Untitled note\n(no text)",
       std::nullopt},
      // The queued page wins over the service's.
      {"Note on Deep Nets, page 3", "mine", local("2026-01-05T09:00:00Z"), "(no text)",
       local("2026-01-04T08:00:00Z")},
      // The service's edit time wins over its update time.
      {"Note on a paper, page 2", "(no text)", std::nullopt, "theirs", local("2026-01-03T08:00:00Z")},
      {"Note on a paper", "(no text)", std::nullopt, "(no text)", std::nullopt},
      // An edit time that is not a time falls back to the update time.
      {"Note on Deep Nets, page 12", "typed", local("2026-01-06T09:00:00Z"), "kept",
       local("2026-01-06T08:00:00Z")},
      // A text that is no number is no page and no paper: the service's page shows.
      {"Note on a paper, page 9", "(no text)", std::nullopt, "(no text)", std::nullopt},
      {"Project note · Later", "Later\ntyped since", local("2026-01-05T12:15:00Z"), "Later\ntheirs",
       local("2026-01-05T11:30:00Z")},
  };
  for (qsizetype i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    // The row carries the conflict's JSON unchanged, which is the form resolveConflict() takes.
    EXPECT_EQ(rows[i].conflict, source->state.conflicts[i]);
    EXPECT_EQ(rows[i].title, expected[i].title);
    EXPECT_EQ(rows[i].localText, expected[i].localText);
    EXPECT_EQ(rows[i].localTime, expected[i].localTime);
    EXPECT_EQ(rows[i].serverText, expected[i].serverText);
    EXPECT_EQ(rows[i].serverTime, expected[i].serverTime);
  }
  EXPECT_TRUE(rows[0].isProjectNote());
  EXPECT_FALSE(rows[2].isProjectNote());
}

TEST_F(OfflineControllerTest, NotificationBurstBuildsTheRowsAtMostTwice) {
  source->state.scopes = {OfflineScope::paper("p1", 12)};
  // The first change starts a pass that copies the state and then waits for the store. No event
  // loop runs inside this loop, so the other nine changes find that pass in flight and merely set
  // the flag for one more.
  for (int i = 0; i < 10; ++i) source->change();
  ASSERT_TRUE(test::waitUntil([&] { return notifications > 0; }));
  // One, not two: the dropped pass sends no notification.
  EXPECT_EQ(notifications, 1);
  // The first pass saw a change while it ran and was dropped.
  EXPECT_EQ(source->reads, 2);
  EXPECT_EQ(controller->scopeRows().size(), 1);
}

TEST_F(OfflineControllerTest, PassWhoseInputsChangedIsNotPublished) {
  source->state.scopes = {OfflineScope::paper("p1", 12)};
  source->change();
  // The first pass is waiting for the store: its rows must not be shown.
  source->state.scopes = {OfflineScope::paper("p1", 12), OfflineScope::paper("p1", 13)};
  // Arrives after the first pass has copied a state with one scope, which makes that copy stale.
  source->change();
  ASSERT_TRUE(test::waitUntil([&] { return notifications > 0; }));
  // The wait ended at the first notification, so two rows here mean the pass with one row was
  // never published.
  EXPECT_EQ(controller->scopeRows().size(), 2);
}

TEST_F(OfflineControllerTest, DisposeStopsBuildsAndNotifications) {
  source->state.scopes = {OfflineScope::paper("p1", 12)};
  source->change();
  controller->dispose();
  // Asks for nothing: dispose() has cut the connection to the source.
  source->change();
  // Let the store answer the pass that was in flight.
  test::await(store->outbox());
  test::await(store->outbox());
  QCoreApplication::processEvents();
  EXPECT_EQ(notifications, 0);
  EXPECT_TRUE(controller->scopeRows().isEmpty());
  // load() still refreshes the source after dispose(), but its rebuild request is turned down, so
  // the task ends without new rows.
  test::await(controller->load());
  EXPECT_EQ(notifications, 0);
  EXPECT_TRUE(controller->scopeRows().isEmpty());
}

TEST_F(OfflineControllerTest, DestroyingTheControllerMidBuildIsSafe) {
  source->state.scopes = {OfflineScope::project("p1")};
  source->change();
  // The pass is suspended on the store at this point. When it resumes, its guard finds no owner
  // and it returns without touching the controller's fields.
  controller.reset();
  test::await(store->outbox());
  test::await(store->outbox());
  QCoreApplication::processEvents();
  EXPECT_EQ(notifications, 0);
}

TEST_F(OfflineControllerTest, BuildEndsAtTheFirstAnswerAfterTheControllerIsGone) {
  // Each scope costs the build its own store calls.
  source->state.scopes = {OfflineScope::project("p1"), OfflineScope::paper("p1", 12),
                          OfflineScope::paper("p1", 13)};
  // Runs up to its first real wait before it returns, so the build has already put its first
  // request to the store.
  auto loading = controller->load();
  // The store answers in the order it was asked: past this answer the build
  // has counted the PDFs and waits for the project's papers.
  test::await(store->outbox());
  controller.reset();
  test::await(store->outbox());
  // The papers came first: the build saw its owner gone, asked nothing more
  // and ended its run, so the load waiting for it has ended too.
  EXPECT_TRUE(loading.isReady());
  // Awaiting the finished task rethrows a failure it may hold, so this also checks that load()
  // ended without one.
  test::await(std::move(loading));
  EXPECT_EQ(notifications, 0);
}

// The online flag and the message are the state the sync leaves behind; justSynced is what the
// controller should make of it.
struct SyncCase {
  const char* name;
  bool online;
  std::optional<QString> message;
  bool justSynced;
};

class OfflineControllerSync : public OfflineControllerTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(OfflineControllerSync, ShowsJustSyncedOnlyAfterACleanOnlineSync) {
  source->onSync = [this] {
    source->state.online = GetParam().online;
    source->state.message = GetParam().message;
  };
  // The hook changes the state while the sync runs, and the controller reads it only after the
  // rebuild, so the flag depends on how the sync ended and not on how it began.
  test::await(controller->syncNow(true));
  EXPECT_EQ(source->syncs, QList<bool>{true});
  EXPECT_FALSE(controller->syncing());
  EXPECT_EQ(controller->justSynced(), GetParam().justSynced);
  EXPECT_EQ(offlineLastSyncValue(controller->justSynced(), std::nullopt),
            GetParam().justSynced ? "NOW" : "—");
  // Taken after the sync's own notifications, which leaves only the timer's to be counted below.
  const int before = notifications;
  clock.advance(1999ms);
  EXPECT_EQ(controller->justSynced(), GetParam().justSynced);
  // 1999 ms and 1 ms make up the 2000 ms of justSyncedFor, so the timer fires exactly here and
  // notifies once. Where the flag was never set no timer was started, and the count stays as it
  // was.
  clock.advance(1ms);
  EXPECT_FALSE(controller->justSynced());
  EXPECT_EQ(notifications, before + (GetParam().justSynced ? 1 : 0));
}

// Each of the two failing cases breaks one condition alone, being online or having no message, so
// neither can hide the other.
INSTANTIATE_TEST_SUITE_P(Cases, OfflineControllerSync,
                         ::testing::Values(SyncCase{"OnlineClean", true, std::nullopt, true},
                                           SyncCase{"EndedOffline", false, std::nullopt, false},
                                           SyncCase{"EndedWithMessage", true, QStringLiteral("Busy"), false}),
                         test::CaseName());

TEST_F(OfflineControllerTest, SyncIsSingleFlightAndClearsJustSyncedWhileItRuns) {
  test::await(controller->syncNow());
  ASSERT_TRUE(controller->justSynced());
  source->holdSync = true;
  // Returns at the held gate, with the sync begun and the flag of the previous one already
  // cleared.
  auto first = controller->syncNow();
  EXPECT_TRUE(controller->syncing());
  EXPECT_FALSE(controller->justSynced());
  test::await(controller->syncNow(true));
  // The call with true is missing: it returned before it reached the source.
  EXPECT_EQ(source->syncs, (QList<bool>{false, false}));
  source->syncGate.resume();
  test::await(std::move(first));
  EXPECT_FALSE(controller->syncing());
  EXPECT_TRUE(controller->justSynced());
  // The earlier sync's timer no longer runs: the flag lasts 2 s from the last sync.
  clock.advance(1999ms);
  EXPECT_TRUE(controller->justSynced());
  clock.advance(1ms);
  EXPECT_FALSE(controller->justSynced());
}

TEST_F(OfflineControllerTest, FailedSyncIsLoggedAndEndsTheSync) {
  source->onSync = [] { throw std::runtime_error("unreachable"); };
  const QStringList before = LocalErrorLog::instance().lines();
  test::await(controller->syncNow());
  EXPECT_FALSE(controller->syncing());
  EXPECT_NE(LocalErrorLog::instance().lines(), before);
}

TEST_F(OfflineControllerTest, SyncEndsEvenWhenTheRowsCannotBeBuilt) {
  // Together with the project scope this makes the build fail, since a project row has to read the
  // paper records. With no scopes the dropped table would not be touched.
  dropTable("records");
  source->state.scopes = {OfflineScope::project("p1")};
  test::await(controller->syncNow());
  EXPECT_FALSE(controller->syncing());
  source->holdSync = true;
  auto again = controller->syncNow();
  // The second call reached the source, which it could not have done if the failed build had left
  // the syncing flag set.
  EXPECT_EQ(source->syncs.size(), 2);
  source->syncGate.resume();
  test::await(std::move(again));
}

TEST_F(OfflineControllerTest, DisposeCancelsTheJustSyncedTimer) {
  test::await(controller->syncNow());
  ASSERT_TRUE(controller->justSynced());
  const int before = notifications;
  const int timers = clock.activeTimers();
  controller->dispose();
  // Compared with the count just before, so other timers on the same clock would not matter.
  EXPECT_EQ(clock.activeTimers(), timers - 1);
  // Well past the 2 s of the flag: a timer still running would have fired and notified.
  clock.advance(3s);
  EXPECT_EQ(notifications, before);
}

// A strategy, the state its resolution leaves behind and the notice expected from it. Without
// resolvesLast the second conflict stays and no notice may appear.
struct ResolveCase {
  const char* name;
  const char* strategy;
  bool resolvesLast;
  std::optional<QString> message;
  std::optional<QString> notice;
};

class OfflineControllerResolve : public OfflineControllerTest,
                                 public ::testing::WithParamInterface<ResolveCase> {};

TEST_P(OfflineControllerResolve, SetsTheNoticeWhenTheLastConflictIsResolved) {
  source->state.conflicts = {json(R"({"id": "a", "kind": "note"})"), json(R"({"id": "b", "kind": "note"})")};
  test::await(controller->load());
  // Takes out the resolved conflict, then the other one too if the case says so. This happens
  // before the fake notifies, so the rebuild after it sees the final list.
  source->onResolve = [this](const Json& conflict) {
    source->state.conflicts.removeAll(conflict);
    if (GetParam().resolvesLast) source->state.conflicts.clear();
    source->state.message = GetParam().message;
  };
  // The flag is up only while the call runs and is down again when the await returns, so it has to
  // be caught from the notifications in between.
  bool resolvingSeen = false;
  QObject::connect(controller.get(), &ChangeNotifier::changed,
                   [&] { resolvingSeen = resolvingSeen || controller->resolving(); });
  // Copied out first, because the hook removes this element from the list during the call.
  const Json conflict = source->state.conflicts[0];
  test::await(controller->resolveConflict(conflict, QString::fromUtf8(GetParam().strategy)));
  EXPECT_TRUE(resolvingSeen);
  EXPECT_FALSE(controller->resolving());
  EXPECT_EQ(source->resolutions, QList<QString>{GetParam().strategy});
  EXPECT_EQ(controller->conflictRows().size(), GetParam().resolvesLast ? 0 : 1);
  EXPECT_EQ(controller->notice(), GetParam().notice);
}

// FailedResolution also empties the list, so there the message alone holds the notice back.
INSTANTIATE_TEST_SUITE_P(
    Cases, OfflineControllerResolve,
    ::testing::Values(ResolveCase{"KeepBothLast", "keep_both", true, std::nullopt,
                                  QStringLiteral("Kept both — the offline edit is now a second note.")},
                      ResolveCase{"KeepNewestLast", "keep_newest", true, std::nullopt,
                                  QStringLiteral("No conflicts. The newest version was kept.")},
                      ResolveCase{"ConflictsLeft", "keep_both", false, std::nullopt, std::nullopt},
                      ResolveCase{"FailedResolution", "keep_both", true, QStringLiteral("Busy"),
                                  std::nullopt}),
    test::CaseName());

TEST_F(OfflineControllerTest, ResolveIsSingleFlight) {
  source->state.conflicts = {json(R"({"id": "a", "kind": "note"})")};
  source->holdResolve = true;
  auto first = controller->resolveConflict(source->state.conflicts[0], QStringLiteral("keep_both"));
  EXPECT_TRUE(controller->resolving());
  test::await(controller->resolveConflict(source->state.conflicts[0], QStringLiteral("keep_newest")));
  EXPECT_EQ(source->resolutions, QList<QString>{"keep_both"});
  // Set only now, while the first call is held: the fake looks at the hook after the gate, so the
  // first resolution still runs it.
  source->onResolve = [this](const Json&) { source->state.conflicts.clear(); };
  source->resolveGate.resume();
  test::await(std::move(first));
  EXPECT_FALSE(controller->resolving());
  EXPECT_EQ(controller->notice(), "Kept both — the offline edit is now a second note.");
}

// Two failures in turn, first from the source and then from the build of the rows. Both reach the
// caller, and the resolving flag is lowered before they do, so the second call is not turned away.
TEST_F(OfflineControllerTest, ResolveFailurePassesOnAndEndsTheResolution) {
  source->onResolve = [](const Json&) { throw std::runtime_error("gone"); };
  EXPECT_THROW(test::await(controller->resolveConflict(json(R"({"id": "a"})"), QStringLiteral("keep_both"))),
               std::runtime_error);
  EXPECT_FALSE(controller->resolving());

  // With the hook gone the source succeeds, which leaves the dropped table as the only cause of
  // the second failure.
  source->onResolve = nullptr;
  dropTable("records");
  source->state.scopes = {OfflineScope::project("p1")};
  EXPECT_THROW(test::await(controller->resolveConflict(json(R"({"id": "a"})"), QStringLiteral("keep_both"))),
               std::exception);
  EXPECT_FALSE(controller->resolving());
  // No conflicts and no message are left here, yet the notice is set only after a build that
  // succeeded.
  EXPECT_EQ(controller->notice(), std::nullopt);
}

TEST_F(OfflineControllerTest, ToggleScopeGoesThroughTheSourceAndRebuilds) {
  const OfflineScope scope = OfflineScope::paper("p1", 12);
  // 2097152 bytes are 2 times 1048576, shown as "2.0 MB". The 10 MB of the other tests has no
  // decimal.
  addDocument(12, 2097152);
  test::await(controller->toggleScope(scope));
  EXPECT_EQ(source->toggled, QList<OfflineScope>{scope});
  ASSERT_EQ(controller->scopeRows().size(), 1);
  EXPECT_EQ(controller->scopeRows()[0].size, "2.0 MB");
  EXPECT_EQ(offlineKeptSub(controller->scopeRows()), "1 paper");
  test::await(controller->toggleScope(scope));
  EXPECT_TRUE(controller->scopeRows().isEmpty());
}

TEST_F(OfflineControllerTest, FailedPapersAndFailedWritesOfferTheirRetryAndOnlyUnchainedWritesADiscard) {
  source->state.failedPapers = {{7, "p1", "Deep Nets", "The file store is busy."}};
  QueuedWrite tag;
  tag.id = "w-tag";
  tag.kind = QueuedWrite::kApi;
  tag.payload = json(R"({"method": "POST", "label": "Tag"})");
  tag.lastError = "Bad tag.";
  // A copy, so it has the same error as the first write. The id and the payload are what differ,
  // and the record_kind in the payload decides whether it can be discarded.
  QueuedWrite note = tag;
  note.id = "w-note";
  // A note save follows the saves before it: taking one out breaks the chain.
  note.payload = json(R"({"method": "PATCH", "label": "Note", "record_kind": "note"})");
  source->state.pendingWrites = {tag, note};
  test::await(controller->load());
  EXPECT_EQ(controller->failedPapers(), source->state.failedPapers);
  ASSERT_EQ(controller->queueRows().size(), 2);
  EXPECT_EQ(controller->queueRows()[0].writeId, "w-tag");
  EXPECT_TRUE(controller->queueRows()[0].discardable);
  EXPECT_FALSE(controller->queueRows()[1].discardable);

  // Clears the list before the fake gives its answer and notifies, so the retry returns true and
  // the rebuild finds no failed papers.
  source->onRetryPapers = [this] { source->state.failedPapers.clear(); };
  EXPECT_TRUE(test::await(controller->retryFailedPapers()));
  EXPECT_EQ(source->paperRetries, 1);
  EXPECT_TRUE(controller->failedPapers().isEmpty()) << "the rows follow the retry";
  EXPECT_FALSE(controller->retryingPapers());

  // One discard at a time; the row goes with the rebuild after it.
  source->holdDiscard = true;
  auto first = controller->discardWrite("w-tag");
  // Holds the id of the write while the source is still at work on it, not merely a flag.
  EXPECT_EQ(controller->discarding(), std::optional<QString>("w-tag"));
  auto second = controller->discardWrite("w-note");
  // Ends at once although the gate is still closed, because the controller turns a second discard
  // away instead of queueing it.
  test::await(std::move(second));
  source->discardGate.resume();
  test::await(std::move(first));
  EXPECT_EQ(source->discarded, QList<QString>{"w-tag"});
  EXPECT_EQ(controller->discarding(), std::nullopt);
  ASSERT_EQ(controller->queueRows().size(), 1);
  EXPECT_EQ(controller->queueRows()[0].writeId, "w-note");
}

// Each record stands for one rule: 30 is offered, 31 is kept, 32 has no name, 33 has no id in its
// JSON and 34 lies under a kept project.
TEST_F(OfflineControllerTest, ScopeCandidatesLeaveOutWhatIsKeptAndWhatAKeptProjectCovers) {
  source->state.projects = {project("p1", "Thesis"), project("p2", "Side"), project("p3", "Kept")};
  // Built again because the helper sets no paper_count; the 1 gives the singular "1 paper" in the
  // subtitle.
  source->state.projects[0] = Project::fromJson(Json{{"id", "p1"}, {"name", "Thesis"}, {"paper_count", 1}});
  addRecord("folder", "30", R"({"id": 30, "name": "Reading", "paper_count": 1})", QStringLiteral("p1"));
  addRecord("folder", "31", R"({"id": 31, "name": "Kept folder", "paper_count": 4})", QStringLiteral("p1"));
  addRecord("folder", "32", R"({"id": 32})", QStringLiteral("p2"));
  // The store key 33 does not help: the candidate's id comes from the JSON, and a folder without
  // one is left out.
  addRecord("folder", "33", R"({"name": "No id"})", QStringLiteral("p2"));
  addRecord("folder", "34", R"({"id": 34, "name": "Under a kept project"})", QStringLiteral("p3"));
  source->state.scopes = {OfflineScope::folder("p1", 31), OfflineScope::project("p3")};

  const QList<OfflineScopeCandidate> rows = test::await(controller->scopeCandidates());
  QStringList seen;
  // Joins each candidate into one text, so a single comparison covers the order as well as the
  // content.
  for (const OfflineScopeCandidate& row : rows)
    seen.append(row.scope.kind + ":" + row.scope.scopeId + "|" + row.title + "|" + row.subtitle + "|" +
                row.confirmName);
  EXPECT_EQ(seen,
            (QStringList{"project:p1|Thesis|1 paper|Thesis", "folder:30|Reading|Thesis · 1 paper|Reading",
                         "project:p2|Side|0 papers|Side", "folder:32|Folder|Side · 0 papers|This folder"}));
  // The folder's JSON names no project; the scope gets its project from the one whose folders were
  // being read.
  EXPECT_EQ(rows[3].scope.projectId, QStringLiteral("p2"));

  // With all three projects kept nothing is left to offer. Folders 30 and 32 go too, though no
  // scope names them, since a kept project is skipped before its folders are read.
  source->state.scopes.append({OfflineScope::project("p1"), OfflineScope::project("p2")});
  EXPECT_TRUE(test::await(controller->scopeCandidates()).isEmpty());
}

}  // namespace
}  // namespace quorvel
