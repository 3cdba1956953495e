// The phone and tablet "Offline and sync" page and its "Keep offline" picker
// over a real application controller, an encrypted store and the scripted
// service.

#include "ui/offline/offline_screen.h"

#include <QScrollArea>
#include <QScrollBar>

#include <gtest/gtest.h>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "design/quorvel_theme.h"
#include "features/capture/capture_controller.h"
#include "features/device/device_preferences.h"
#include "features/mobile/fake_mobile_platform.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/offline/offline_controller.h"
#include "models/offline_scope.h"
#include "state/app_stack_test_fixture.h"
#include "state/toasts.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/sheets.h"
#include "ui/offline/offline_scope_picker.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Runs the page over a signed-in application, a local store and a service whose replies each test
// scripts. Seeding helpers write to the store, open() builds the page in its own window, and tap()
// or tapInWindow() acts on it. Page updates arrive through the event loop, so a test pumps events
// until the state it expects appears and only then checks texts, toasts, requests and the store.
// SetUp() must have finished the start-up sync before anything is seeded, and references into the
// page last only as long as its window.
class OfflineScreenTest : public test::ServiceTest, public test::AppStack {
 protected:
  // Bases are constructed in the order they are listed, so ServiceTest is complete before AppStack
  // receives the service, client and clock.
  OfflineScreenTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    kit.SetUp();
    // The account reply is scripted and the sign-in stored before the application starts, so that
    // start-up finds both.
    service.on("GET", api("/users/me"), FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
    storeSignIn();
    test::await(app->initialize());
    test::await(app->settleAuthentication());
    // A sync begun by start-up must not overlap the test's own requests or writes to the store. A
    // failure here is fatal, and GoogleTest then skips the test body.
    ASSERT_TRUE(test::waitUntil([&] { return !app->syncing(); }));
    captures = std::make_unique<CaptureController>(*app, share);
    services = std::make_unique<MobileServices>(quorvelApi, *captures, *app, navigator, toasts, platform);
  }
  // Tears down from the user inwards: the window owns the page, the page was given the services,
  // and the services were given the capture controller. The toasts, the service and the kit go
  // only after these objects, which may still use them while they are destroyed.
  void TearDown() override {
    window.reset();
    services.reset();
    captures.reset();
    toasts.dispose();
    service.release();
    kit.TearDown();
  }

  // The id serves both as the record's key and as its project in the options. The call returns
  // once the write has finished, so later steps can rely on the record.
  void project(const char* id, const char* name, int papers) {
    RecordOptions options;
    options.projectId = id;
    test::await(store->upsertRecord("project", id, Json{{"id", id}, {"name", name}, {"paper_count", papers}},
                                    options));
  }
  // The store key is the record's numeric id in decimal, so id 31 is stored as "31", the form in
  // which hasScope() is later asked about it. A record without an id would get the key "0".
  void folder(const char* projectId, const Json& record) {
    RecordOptions options;
    options.projectId = projectId;
    test::await(store->upsertRecord("folder", QString::number(record.value("id", 0)), record, options));
  }
  // A kept project, one queued write, a mark conflict whose edit on this
  // device is the newer and a note conflict.
  void seed() {
    project("p1", "Thesis", 3);
    test::await(store->addScope(OfflineScope::project("p1")));
    QueuedWrite write;
    write.id = "phone-write-1";
    write.kind = QueuedWrite::kApi;
    write.projectId = "p1";
    // The AFailedWrite test depends on this path and on the write's id: it scripts a refusal for
    // /papers/5/star and fails "phone-write-1" by name.
    write.payload = QueuedWrite::apiPayload("PUT", "/papers/5/star", std::nullopt, Json{{"starred", true}},
                                            "Star a paper");
    test::await(store->enqueue(write));
    // The queued edit of 08:30 is thirty minutes later than the server's 08:00, so this device's
    // side is the one to be marked newest. The server id "a1" is the one in the resolution route
    // that tests script.
    test::await(store->saveConflict(
        "c1", "annotation",
        {{"server", {{"id", "a1"}, {"body", "Server words"}, {"edited_at", "2026-01-05T08:00:00Z"}}},
         {"queued",
          {{"client_id", "k1"}, {"edited_at", "2026-01-05T08:30:00Z"}, {"data", {{"body", "My words"}}}}}}));
  }
  // Adds conflict "c2", which can stand beside the "c1" of seed(). With recoveryQueued the record
  // also names a resolution write, and the page then offers "Retry Keep both" instead of "Keep
  // both".
  void noteConflict(bool recoveryQueued) {
    // The phone's note is an hour newer than the server's, so a missing newest mark comes from the
    // kind of conflict and not from equal times.
    Json record{
        {"server", {{"id", "n1"}, {"body_md", "Server note"}, {"updated_at", "2026-01-05T08:00:00Z"}}},
        {"queued", {{"body_md", "Phone note"}, {"updated_at", "2026-01-05T09:00:00Z"}}}};
    if (recoveryQueued) record["resolution_write_id"] = "w-9";
    test::await(store->saveConflict("c2", "note", record));
  }
  void goOffline() {
    // The qualified name reaches the base method that this one hides; an unqualified call would
    // recurse without end.
    AppStack::goOffline();
    ASSERT_FALSE(test::await(app->recheckOnline()));
    QCoreApplication::processEvents();
  }

  // The form is set before the page is constructed, so the page starts as a phone or a tablet
  // page. Calling this again destroys the previous window together with its page, so references
  // taken from an earlier call must not be used afterwards.
  OfflineScreen& open(mobile::FormFactor form = mobile::FormFactor::phone, QSize size = QSize(390, 844)) {
    navigator.adaptTo(form);
    window = std::make_unique<QWidget>();
    window->resize(size);
    screen = new OfflineScreen(*services, clock, window.get());
    screen->resize(size);
    window->show();
    EXPECT_TRUE(settled());
    return *screen;
  }
  // Waits until no request, sync, resolution or other application work is under way, and returns
  // false if that does not happen in time. The last round of events delivers updates queued by the
  // final step. Rows may still follow, which is why tests also wait for the particular row or
  // button they need. It reads screen, so open() must come first.
  bool settled() {
    const bool done = test::waitUntil([&] {
      QCoreApplication::processEvents();
      return client.exchangesUnderWay() == 0 && !screen->controller().syncing() &&
             !screen->controller().resolving() && !app->busy();
    });
    QCoreApplication::processEvents();
    return done;
  }
  // Taps the control once it is laid out on screen.
  void tap(QWidget* control) {
    // The wait runs the event loop, in which the page may rebuild and delete this control. The
    // guarded pointer then turns null and the wait fails, where a plain pointer would be left
    // dangling.
    QPointer<QWidget> target(control);
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return target && target->isVisibleTo(window.get()) && !target->size().isEmpty();
    }));
    test::click(target);
  }
  // Taps the control through the window, as a finger does, once it is
  // scrolled into view.
  void tapInWindow(QWidget* control) {
    QPointer<QWidget> target(control);
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return target && target->isVisibleTo(window.get()) && !target->size().isEmpty();
    }));
    // Goes through all ancestors, because the control may sit in nested scroll areas and each must
    // bring it into view. The vertical margin of 60 keeps it off the edge of the viewport. The
    // events processed afterwards let the new position take effect before the click is aimed.
    for (QWidget* up = target->parentWidget(); up; up = up->parentWidget())
      if (auto* scroll = qobject_cast<QScrollArea*>(up)) scroll->ensureWidgetVisible(target, 0, 60);
    QCoreApplication::processEvents();
    test::clickInWindow(target);
  }
  // Compares whole texts, not parts of them: "Thesis" does not match a longer sentence that
  // contains it.
  bool shows(const QString& text) { return screen->shownTexts().contains(text); }
  // A kept paper of the kept project whose file the service refuses.
  void keptPaperTheServiceRefuses() {
    project("p1", "Thesis", 1);
    RecordOptions options;
    options.projectId = "p1";
    options.paperId = 7;
    test::await(store->upsertRecord(
        "paper", "7",
        Json{{"id", 7}, {"project_id", "p1"}, {"title", "Lost Paper"}, {"has_file", true}, {"version", 1}},
        options));
    service.on("GET", api("/papers/7/summary"), FixtureReply::json(404, R"({"error":{"message":"none"}})"));
    service.on("GET", api("/papers/7/annotations"), FixtureReply::json(200, R"({"annotations":[]})"));
    // Only this refusal concerns the file itself. Keeping the project below asks for it once,
    // which is the first of the two requests the Retry test counts.
    service.on("GET", api("/papers/7/file"),
               FixtureReply::json(503, R"({"error":{"message":"The file store is busy."}})"));
    test::await(app->toggleScope(OfflineScope::project("p1")));
    ASSERT_EQ(app->library().failedPapers().size(), 1);
  }
  // Joins a title and its message with a colon, as in "Downloaded: Every kept paper is on this
  // phone now."; a toast without a title gives its message alone. Comparing the whole list also
  // catches an unexpected extra toast.
  QStringList toastTexts() const {
    QStringList texts;
    for (const ToastMessage& toast : toasts.toasts())
      texts << (toast.title ? *toast.title + QStringLiteral(": ") : QString()) + toast.message;
    return texts;
  }
  // The open picker; a closed one is hidden until the event loop deletes it.
  OfflineScopePickerBody* picker() const {
    for (OfflineScopePickerBody* body : window->findChildren<OfflineScopePickerBody*>())
      if (body->isVisibleTo(window.get())) return body;
    return nullptr;
  }
  // Opens the picker through the page and waits until its candidates are loaded, so the caller can
  // read the rows or the empty text at once. The test that closes the picker early calls the
  // page's own openPicker() to skip this wait.
  OfflineScopePickerBody& openPicker() {
    screen->openPicker();
    EXPECT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return picker() && !picker()->loading();
    }));
    return *picker();
  }

  test::KitSetup kit;
  QuorvelApi quorvelApi{client};
  MobileNavigator navigator;
  ToastController toasts{clock, MobileServices::toastDefaultDuration};
  test::FakeMobilePlatform platform;
  std::unique_ptr<CaptureController> captures;
  // Declared after the objects it is built from, so that it is also destroyed before them if
  // TearDown() has not already released it.
  std::unique_ptr<MobileServices> services;
  std::unique_ptr<QWidget> window;
  // Owned by the window as its child, so it is never deleted here and is valid only while that
  // window exists.
  OfflineScreen* screen = nullptr;
};

TEST_F(OfflineScreenTest, ADeviceThatKeepsNothingSaysSoEverywhere) {
  OfflineScreen& page = open();
  EXPECT_EQ(page.tileTexts(), (QStringList{"Storage|0.0 MB|0 PDFs", "Kept|0|Nothing kept",
                                           "Waiting|0|Nothing to send", "Last sync|—|Up to date"}));
  EXPECT_TRUE(shows("Everything has been sent."));
  EXPECT_TRUE(shows("No conflicts."));
  // Each status line stands centred beside its check.
  for (const QString& status :
       {QStringLiteral("Everything has been sent."), QStringLiteral("No conflicts.")}) {
    TextLabel* label = nullptr;
    for (TextLabel* candidate : page.findChildren<TextLabel*>())
      if (candidate->text() == status) label = candidate;
    ASSERT_NE(label, nullptr);
    auto* icon = label->parentWidget()->findChild<TIconTile*>();
    ASSERT_NE(icon, nullptr);
    // The label draws its text from its top, so it stands as high as its
    // text, centred on the icon.
    EXPECT_LE(label->height(), label->heightForWidth(label->width())) << status.toStdString();
    // QRect::center() rounds to whole pixels, so a label and an icon whose heights differ in
    // parity can be one pixel apart and still be centred.
    EXPECT_NEAR(label->geometry().center().y(), icon->geometry().center().y(), 1) << status.toStdString();
  }
  EXPECT_TRUE(shows("Kept on this phone"));
  EXPECT_TRUE(shows("What this phone keeps, and what it still has to send."));
  EXPECT_TRUE(shows("Keep another project or folder"));
}

TEST(OfflineTileGrid, TilesTakeOneToFourColumnsByTheWidth) {
  struct Case {
    int width;
    int columns;
    int rows;
  };
  // Four tiles at each width: (100 + 8) / 148 rounds down to 0 and is raised to 1 column; 300 /
  // 148 gives 2; 608 / 148 gives 4; 2008 / 148 gives 13 and is capped at 4. The rows follow as 4,
  // 2, 1 and 1.
  for (const Case& c : {Case{100, 1, 4}, Case{292, 2, 2}, Case{600, 4, 1}, Case{2000, 4, 1}}) {
    QList<QWidget*> tiles;
    for (int height : {60, 90, 60, 70}) {
      auto* tile = new QWidget;
      tile->setMinimumHeight(height);
      tiles << tile;
    }
    OfflineTileGrid grid(tiles);
    grid.resize(c.width, grid.heightForWidth(c.width));
    grid.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.columns(), c.columns) << c.width;
    QList<int> tops;
    for (QWidget* tile : tiles) {
      // Tiles of one row share their top, so the number of distinct tops is the number of rows.
      if (!tops.contains(tile->y())) tops << tile->y();
      EXPECT_LE(tile->geometry().right(), c.width) << c.width;
    }
    EXPECT_EQ(tops.size(), c.rows) << c.width;
    // A row is as high as its tallest tile; rows are 8 apart.
    if (c.columns == 2) {
      // The first row holds the tiles with minimum heights 60 and 90, so the shorter one is
      // stretched to 90. The second row then starts at 90 + 8 = 98.
      EXPECT_EQ(tiles[0]->height(), 90);
      EXPECT_EQ(tiles[2]->y(), 98);
      // QRect::right() is the last pixel inside the tile, hence the extra 1. A tile 142 wide at x
      // 0 has right() 141, and a neighbour at 150 gives 150 − 141 − 1 = 8.
      EXPECT_EQ(tiles[1]->x() - tiles[0]->geometry().right() - 1, 8);
    }
  }
}

TEST_F(OfflineScreenTest, OfflineTheRowsShowWhatIsKeptWaitingAndInConflict) {
  seed();
  OfflineScreen& page = open(mobile::FormFactor::tablet, QSize(1024, 1366));
  // The connection is lost while the page is already open, so the page has to follow the change
  // and not just read it when built.
  goOffline();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.tileTexts().value(2) == "Waiting|1|Waiting to sync";
  })) << page.tileTexts().join(" / ").toStdString();
  EXPECT_EQ(page.tileTexts().value(1), QString("Kept|1|1 project"));
  EXPECT_TRUE(page.tileTexts().value(3).endsWith("|No connection"))
      << page.tileTexts().value(3).toStdString();
  // Syncing needs a connection.
  ASSERT_EQ(page.buttonsLabelled("Sync now").size(), 1) << page.shownTexts().join(" / ").toStdString();
  EXPECT_FALSE(page.buttonsLabelled("Sync now").first()->buttonEnabled());
  EXPECT_FALSE(page.buttonsLabelled("Rebuild offline copy").first()->buttonEnabled());

  EXPECT_TRUE(shows("Kept on this tablet"));
  EXPECT_TRUE(shows("Thesis"));
  EXPECT_TRUE(shows("Star a paper"));
  const QStringList texts = page.shownTexts();
  EXPECT_TRUE(
      std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.startsWith("Queued "); }));
  // The device's edit is the newer: its side alone is marked.
  const auto newest =
      std::count_if(texts.begin(), texts.end(), [](const QString& t) { return t.endsWith(" · NEWEST"); });
  EXPECT_EQ(newest, 1);
  EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [](const QString& t) {
    return t.startsWith("THIS TABLET · ") && t.endsWith("NEWEST");
  }));
  EXPECT_EQ(page.buttonsLabelled("Keep newest").size(), 1);
  EXPECT_EQ(page.buttonsLabelled("Keep both").size(), 1);
  test::saveScreen(window.get(), QStringLiteral("mobile_offline_tablet"));
  // The theme changes under the open page, and the events processed next let it restyle before the
  // second picture is taken.
  applyApplicationTheme(buildDesktopTheme(Brightness::dark, {}));
  QCoreApplication::processEvents();
  test::saveScreen(window.get(), QStringLiteral("mobile_offline_tablet_dark"));
}

TEST_F(OfflineScreenTest, ANoteConflictOffersOnlyKeepBothAndNeverMarksANewestSide) {
  // The second pass saves "c2" again, now with a resolution write. The wait for exactly one
  // conflict row shows that it replaces the first record and does not add another.
  for (const bool queued : {false, true}) {
    SCOPED_TRACE(queued);
    noteConflict(queued);
    OfflineScreen& page = open();
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return page.controller().conflictRows().size() == 1;
    }));
    QCoreApplication::processEvents();
    const QString both = queued ? "Retry Keep both" : "Keep both";
    EXPECT_EQ(page.buttonsLabelled(both).size(), 1);
    EXPECT_TRUE(page.buttonsLabelled("Keep newest").isEmpty());
    EXPECT_TRUE(shows(queued ? "Keep both is waiting for acknowledgement. Sync or retry to finish."
                             : "Keep both saves this device’s draft as a second private note and keeps the "
                               "server note."));
    const QStringList texts = page.shownTexts();
    EXPECT_FALSE(
        std::any_of(texts.begin(), texts.end(), [](const QString& t) { return t.endsWith("NEWEST"); }));
    if (queued) test::saveScreen(window.get(), QStringLiteral("mobile_offline_phone_note_conflict"));
    // Destroys this page before the next pass changes the store, so the next page is built from
    // the new record alone.
    window.reset();
  }
}

TEST_F(OfflineScreenTest, AResolutionDisablesEveryCardAndItsOutcomeShows) {
  seed();
  noteConflict(false);
  OfflineScreen& page = open();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    // The mark conflict offers both buttons and the note conflict only "Keep both", which makes
    // one and two. Waiting for these counts ensures both cards are present before the tap.
    return page.buttonsLabelled("Keep newest").size() == 1 && page.buttonsLabelled("Keep both").size() == 2;
  }));
  service.on("POST", api("/annotations/a1/conflict"),
             FixtureReply::json(500, R"({"error":{"code":"boom","message":"Resolving failed."}})"));
  // Nothing pumps events between this tap and the checks below, so the resolution is still waiting
  // for its reply and the disabled state can be observed.
  tap(page.buttonsLabelled("Keep newest").first());
  // While it runs no card can start another.
  ASSERT_TRUE(page.controller().resolving());
  for (TButton* button : page.buttonsLabelled("Keep both")) EXPECT_FALSE(button->buttonEnabled());
  for (TButton* button : page.buttonsLabelled("Keep newest")) EXPECT_FALSE(button->buttonEnabled());
  ASSERT_TRUE(settled());
  // The refusal is told, and the conflict stays.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !toasts.toasts().isEmpty();
  }));
  EXPECT_TRUE(toasts.toasts().first().danger);
  EXPECT_EQ(toasts.toasts().first().duration, std::chrono::seconds(6)) << "the forms' error toasts last 6 s";
  EXPECT_FALSE(toasts.toasts().first().message.isEmpty());
  EXPECT_EQ(page.controller().conflictRows().size(), 2);
  EXPECT_EQ(page.buttonsLabelled("Keep newest").size(), 1);
  EXPECT_TRUE(page.buttonsLabelled("Keep newest").first()->buttonEnabled());

  // Accepted, the conflict goes and no error is added.
  toasts.dismiss(toasts.toasts().first().id);
  // The same route now answers with success. The earlier toast was dismissed first, so any toast
  // found at the end belongs to this second attempt.
  service.on("POST", api("/annotations/a1/conflict"),
             FixtureReply::json(200, R"([{"id":"a1","paper_id":5,"project_id":"p1","body":"My words"}])"));
  // The button is looked up again, since the page may have replaced its widgets after the refusal.
  tap(page.buttonsLabelled("Keep newest").first());
  ASSERT_TRUE(settled());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.controller().conflictRows().size() == 1;
  }));
  EXPECT_TRUE(toasts.toasts().isEmpty()) << toastTexts().join("\n").toStdString();
}

TEST_F(OfflineScreenTest, TheRemoveButtonStopsKeepingAtOnce) {
  seed();
  OfflineScreen& page = open();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.controller().scopeRows().size() == 1;
  }));
  QList<TIconButton*> removes;
  // The button is found by its object name, which carries the row's title. Hidden widgets are left
  // out, so a row that has been replaced but not yet deleted is not counted.
  for (TIconButton* button : page.findChildren<TIconButton*>("remove:Thesis"))
    if (button->isVisibleTo(&page)) removes << button;
  ASSERT_EQ(removes.size(), 1);
  tap(removes.first());
  ASSERT_TRUE(settled());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.tileTexts().value(1) == "Kept|0|Nothing kept";
  }));
  // Asks the application as well as the page, so a row that merely vanished from view would not
  // pass for a removal.
  EXPECT_FALSE(app->hasScope("project", "p1"));
  EXPECT_FALSE(shows("Thesis"));
  EXPECT_TRUE(toasts.toasts().isEmpty());
}

TEST_F(OfflineScreenTest, AKeptPaperThatCouldNotBeDownloadedIsNamedWithWhyUntilItsRetryKeepsIt) {
  keptPaperTheServiceRefuses();
  OfflineScreen& page = open();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.controller().failedPapers().size() == 1;
  }));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(shows("NOT DOWNLOADED") || shows("Not downloaded"))
      << page.shownTexts().join("|").toStdString();
  EXPECT_TRUE(shows("Lost Paper"));
  // The reason is read from the library and not written out here, so the check ties the row to
  // whatever reason was recorded.
  const QString reason = app->library().failedPapers().first().reason;
  bool named = false;
  for (const TListRow* row : page.findChildren<TListRow*>())
    if (row->isVisibleTo(&page) && row->title() == "Lost Paper")
      named = row->accessibleFallbackName() == "Lost Paper, Not downloaded — " + reason;
  EXPECT_TRUE(named) << "the row says why";
  test::saveScreen(window.get(), QStringLiteral("mobile_offline_phone_not_downloaded"));

  // Still refused: the row stays and the toast says so.
  tapInWindow(page.buttonsLabelled("Retry").first());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !toasts.toasts().isEmpty();
  }));
  EXPECT_TRUE(toasts.toasts().first().danger);
  EXPECT_EQ(toasts.toasts().first().message, "1 paper is still not downloaded.");
  // One request was made when the project was first kept and one by this Retry.
  EXPECT_EQ(service.requestsTo(api("/papers/7/file")).size(), 2U);
  // The next wait ends at the first toast it finds, so the old one must be gone or it would end
  // that wait too early.
  toasts.dismiss(toasts.toasts().first().id);

  FixtureReply pdf = FixtureReply::bytes(200, "%PDF-1.4 kept", "application/pdf");
  service.on("GET", api("/papers/7/file"), pdf);
  tapInWindow(page.buttonsLabelled("Retry").first());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !toasts.toasts().isEmpty();
  }));
  EXPECT_EQ(toastTexts(), QStringList{"Downloaded: Every kept paper is on this phone now."});
  EXPECT_TRUE(page.controller().failedPapers().isEmpty());
  EXPECT_FALSE(shows("Lost Paper"));
  // A missing row alone would not show that the download was stored; the store must also have a
  // path for paper 7.
  EXPECT_TRUE(test::await(store->documentPath(7)));
}

TEST_F(OfflineScreenTest, AFailedWriteOffersRetryAndADiscardThatAsksFirst) {
  seed();
  // Marks the write failed directly in the store, without a request. The Retry below is therefore
  // the first to reach the service, and the expected count is 1.
  test::await(store->failWrite("phone-write-1", "Bad star."));
  service.on("PUT", api("/papers/5/star"), FixtureReply::json(422, R"({"error":{"message":"Bad star."}})"));
  OfflineScreen& page = open();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.buttonsLabelled("Discard").size() == 1;
  }));
  EXPECT_TRUE(shows("Last error: Bad star."));

  // Retry sends the write again; refused again, it stays with its error.
  tapInWindow(page.buttonsLabelled("Retry").first());
  ASSERT_TRUE(settled());
  EXPECT_EQ(service.requestsTo(api("/papers/5/star")).size(), 1U);
  EXPECT_EQ(test::await(store->outbox()).size(), 1);
  ASSERT_TRUE(shows("Last error: Bad star."));
  // The rest of this sync meets routes the test does not script; its toast
  // is not the discard's.
  while (!toasts.toasts().isEmpty()) toasts.dismiss(toasts.toasts().first().id);

  // The discard asks first; "Keep" leaves the write.
  tapInWindow(page.buttonsLabelled("Discard").first());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.buttonsLabelled("Discard change").size() == 1;
  }));
  EXPECT_TRUE(shows("Discard this unsent change for good?"));
  test::saveScreen(window.get(), QStringLiteral("mobile_offline_phone_discard_question"));
  tapInWindow(page.buttonsLabelled("Keep").first());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.buttonsLabelled("Discard").size() == 1;
  }));
  // Declining the question must leave the stored write untouched, not only bring the button back.
  EXPECT_EQ(test::await(store->outbox()).size(), 1);

  tapInWindow(page.buttonsLabelled("Discard").first());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.buttonsLabelled("Discard change").size() == 1;
  }));
  tapInWindow(page.buttonsLabelled("Discard change").first());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return page.tileTexts().value(2) == "Waiting|0|Nothing to send";
  }));
  ASSERT_TRUE(settled());
  EXPECT_TRUE(test::await(store->outbox()).isEmpty());
  EXPECT_TRUE(shows("Everything has been sent."));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !toasts.toasts().isEmpty();
  }));
  EXPECT_EQ(toastTexts(), QStringList{"Discarded: The change was taken off this phone unsent."});
  // The count is still the single request made by Retry, so neither the question nor the discard
  // sent the write.
  EXPECT_EQ(service.requestsTo(api("/papers/5/star")).size(), 1U) << "never sent again";
}

TEST_F(OfflineScreenTest, ThePickerOffersWhatIsNotKeptAndConfirmsTheKeep) {
  project("p1", "Thesis", 1);
  project("p2", "Reading", 4);
  folder("p2", {{"id", 30}, {"name", "Methods"}, {"paper_count", 1}});
  folder("p2", {{"id", 31}, {"paper_count", 0}});
  folder("p2", {{"id", 32}, {"name", "Kept already"}});
  test::await(store->addScope(OfflineScope::folder("p2", 32)));
  // The records were written straight to the store, so the application loads its library again
  // before the picker is opened.
  test::await(app->loadCachedLibrary());
  open();
  OfflineScopePickerBody& body = openPicker();
  QStringList rows;
  for (const TListRow* row : body.rows()) rows << row->title();
  // Every project, then its folders that are not kept; a nameless one as "Folder".
  EXPECT_EQ(QSet<QString>(rows.begin(), rows.end()),
            (QSet<QString>{"Thesis", "Reading", "Methods", "Folder"}));
  EXPECT_LT(rows.indexOf("Reading"), rows.indexOf("Methods"));
  EXPECT_LT(rows.indexOf("Reading"), rows.indexOf("Folder"));

  // Downloads wait for Wi-Fi unless the device says otherwise.
  tap(body.rows().at(rows.indexOf("Folder")));
  ASSERT_TRUE(settled());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !toasts.toasts().isEmpty();
  }));
  // The text has a non-breaking hyphen in "Wi‑Fi", so an ordinary hyphen would not match. Folder
  // 31 has no name and is called "This folder"; the project kept later appears by its name.
  EXPECT_EQ(toastTexts(),
            QStringList{"Kept offline: This folder downloads on Wi\u2011Fi, then reads and searches "
                        "without a connection."});
  EXPECT_TRUE(app->hasScope("folder", "31"));
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return picker() == nullptr;
  })) << "the picker closes after a choice";

  toasts.dismiss(toasts.toasts().first().id);
  // Writes the preference through a separate object over the same store. The next toast no longer
  // mentions Wi‑Fi, so the change is noticed without the page being opened again.
  test::await(DevicePreferences(*store).setWifiOnly(false));
  OfflineScopePickerBody& again = openPicker();
  TListRow* thesis = nullptr;
  for (TListRow* row : again.rows())
    if (row->title() == "Thesis") thesis = row;
  ASSERT_NE(thesis, nullptr);
  tap(thesis);
  ASSERT_TRUE(settled());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !toasts.toasts().isEmpty();
  }));
  EXPECT_EQ(toastTexts(),
            QStringList{"Kept offline: Thesis is readable and searchable without a connection."});
  EXPECT_TRUE(shows("Thesis")) << "the page's rows follow at once";
}

// A long list of candidates opens the picker as high as 420 on both forms,
// however short the loading state before it was; beyond that it scrolls.
TEST_F(OfflineScreenTest, ALongPickerOpensItsListAt420AndScrolls) {
  for (int i = 0; i < 12; ++i) {
    const std::string id = "p" + std::to_string(i);
    project(id.c_str(), ("Project " + std::to_string(i)).c_str(), i);
  }
  test::await(app->loadCachedLibrary());
  const struct {
    mobile::FormFactor form;
    QSize size;
  } forms[] = {{mobile::FormFactor::phone, QSize(390, 844)}, {mobile::FormFactor::tablet, QSize(1024, 1366)}};
  for (const auto& form : forms) {
    SCOPED_TRACE(form.size.width());
    open(form.form, form.size);
    OfflineScopePickerBody& body = openPicker();
    ASSERT_EQ(body.rows().size(), 12);
    auto* list = body.findChild<QScrollArea*>();
    ASSERT_NE(list, nullptr);
    // The sheet is placed again a turn after its list arrives.
    const auto onWindow = [&] { return QRect(list->mapTo(window.get(), QPoint(0, 0)), list->size()); };
    ASSERT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      // Waiting for at least 420 lets a list that is too high end the wait and fail the exact
      // check below with its real height, instead of only timing out.
      return list->height() >= 420 && window->rect().contains(onWindow());
    })) << "the list is "
        << list->height() << " high at " << onWindow().y();
    EXPECT_EQ(list->height(), 420);
    EXPECT_GT(list->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
    // The sheet closes through the event loop, so a few turns let it finish before the next pass
    // replaces the window it lies in.
    TSheetLayer::of(&body)->dismiss();
    for (int turn = 0; turn < 5; ++turn) QCoreApplication::processEvents();
  }
}

TEST_F(OfflineScreenTest, ThePickerWithNothingLeftAndClosedEarlyLeavesNothingBehind) {
  project("p1", "Thesis", 1);
  test::await(store->addScope(OfflineScope::project("p1")));
  test::await(app->loadCachedLibrary());
  OfflineScreen& page = open(mobile::FormFactor::tablet, QSize(1024, 1366));
  EXPECT_EQ(openPicker().emptyText(), QString("Everything is already kept offline."));
  TSheetLayer::of(picker())->dismiss();
  QCoreApplication::processEvents();

  // Closed before its candidates arrive: the answer finds nothing to fill.
  page.openPicker();
  ASSERT_NE(picker(), nullptr);
  TSheetLayer::of(picker())->dismiss();
  // These turns give the pending answer time to arrive after the picker has closed. It must
  // neither bring the picker back nor raise a toast.
  for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
  EXPECT_EQ(picker(), nullptr);
  EXPECT_TRUE(toasts.toasts().isEmpty());
}

}  // namespace
}  // namespace quorvel
