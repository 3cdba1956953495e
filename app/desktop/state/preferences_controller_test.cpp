/*
 * Runs the preferences controller against an in-memory text store and checks what it reads,
 * writes, announces and logs. Tests put stored text or field values in, await a load, an update or
 * a setter, then look at the controller's JSON or at the text that reached the store. The fixture
 * ties one controller to one store, and tests that need an untouched or a second controller build
 * it over the same store. The store can also hold a write back or make it fail, which is how
 * overlapping and failed writes are staged.
 */
#include "desktop/state/preferences_controller.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "services/error_log_test_fixture.h"
#include "services/local_error_log.h"
#include "tests/support/test_support.h"

namespace quorvel {
namespace {

// The stored text, the writes made, and a gate that holds writes back.
struct MemoryStorage {
  // Changes only when a write succeeds, so after a failure it still holds the previous text.
  std::optional<QString> stored;
  // Counts attempts: a text is added before the gate and the failure check, so held and failed
  // writes are in it too.
  QStringList writes;
  std::optional<SharedRun<>> gate;
  bool failWrites = false;

  // Both functions capture this object's address, so it must stay in place and outlive every
  // controller built on them.
  PreferencesController::Storage storage() {
    PreferencesController::Storage storage;
    storage.read = [this]() -> QCoro::Task<std::optional<QString>> { co_return stored; };
    storage.write = [this](QString text) -> QCoro::Task<> {
      writes << text;
      if (gate) {
        // A copy, because the test empties the gate while this write is suspended; a reference
        // into the optional would then dangle.
        const SharedRun<> wait = *gate;
        co_await wait.result();
      }
      if (failWrites) throw std::runtime_error("disk full");
      stored = text;
    };
    return storage;
  }
};

// With nothing stored this gives an empty object rather than a parse error.
Json storedJson(const MemoryStorage& memory) {
  return Json::parse(memory.stored.value_or("{}").toStdString());
}

// The store is declared before the controller because the controller's initialiser calls it, and
// members are built in declaration order and destroyed in reverse.
struct PreferencesTest : ::testing::Test {
  MemoryStorage memory;
  PreferencesController preferences{memory.storage()};
  static QStringList logged() { return LocalErrorLog::instance().lines(); }
  void loadText(const QString& text) {
    memory.stored = text;
    test::await(preferences.load());
  }
};

TEST_F(PreferencesTest, NothingStoredKeepsEveryDefault) {
  test::await(preferences.load());
  const Json defaults = preferences.toJson();
  // Comparing the dumped text pins the key names, their order and the explicit nulls, not just the
  // values.
  EXPECT_EQ(defaults.dump(),
            R"({"theme":"system","density":"comfortable","text_size":"default","reading_font":"sans",)"
            R"("accent":"#0079BC","appearance_unsynced":false,"tray":true,"login":false,"capture":true,)"
            R"("capture_key":"PS:110","watch":false,"watch_path":null,"watch_access":null,)"
            R"("watch_project":null,"keep_opened":false,"notify":true,"notify_processing":true,)"
            R"("notify_mentions":true,"side_panel":true,"update_check":null,"pane_widths":{},)"
            R"("projects_layout":"grid","projects_sort":"recent","writing_preview":true,)"
            R"("note_editor":"rich","last_modes":{}})");
  // Loading alone must not write the defaults back.
  EXPECT_TRUE(memory.writes.isEmpty());
}

TEST_F(PreferencesTest, AStoredObjectReadsBackAsWritten) {
  preferences.themeMode = ThemeMode::dark;
  preferences.density = QuorvelDensity::compact;
  preferences.textSize = QuorvelTextSize::large;
  preferences.readingFont = QuorvelReadingFont::serif;
  // Mixed case on purpose: the colour has to come back exactly as typed.
  preferences.accent = QStringLiteral("#aa00Cc");
  preferences.keepSyncingInTray = false;
  preferences.captureShortcut = GlobalShortcut{Qt::Key_K, true, false, true};
  preferences.watchPath = QStringLiteral("/home/u/in");
  // The last three digits are milliseconds; storing whole seconds would lose the 123 and fail the
  // check below.
  preferences.lastUpdateCheck = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123);
  preferences.paneWidths.insert(QStringLiteral("library.list"), 312.5);
  preferences.lastModes.insert(QStringLiteral("P"), WorkspaceMode::ask);
  preferences.noteEditorMode = QStringLiteral("markdown");
  // The fields were assigned directly, which saves nothing, so an empty change is used to write
  // them out.
  test::await(preferences.update([](PreferencesController&) {}));

  // A second controller starts from the defaults, so whatever matches below must have come through
  // the stored text.
  PreferencesController again(memory.storage());
  test::await(again.load());
  EXPECT_EQ(again.toJson(), preferences.toJson());
  EXPECT_EQ(again.appearance(), preferences.appearance());
  EXPECT_EQ(again.lastUpdateCheck->toMSecsSinceEpoch(), 1'700'000'000'123);
}

// One row of the table: the text to load and the difference it should make. An expected "{}" means
// the stored value was turned down and the default stands.
struct ReadCase {
  const char* name;
  const char* stored;
  // The keys of the written object expected to differ from the defaults.
  const char* expected;
};

class PreferencesReadTest : public PreferencesTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(PreferencesReadTest, ReadsEachKeyByItsRule) {
  // Never loaded, so its JSON is the plain defaults even though it shares the store.
  PreferencesController defaults(memory.storage());
  loadText(QString::fromUtf8(GetParam().stored));
  Json expected = defaults.toJson();
  const Json changes = Json::parse(GetParam().expected);
  // Replaces whole top-level values, so a row that expects a change in a nested map must give that
  // map complete.
  for (const auto& [key, value] : changes.items()) expected[key] = value;
  // Text is compared, so number formatting counts: a stored width of 250 is expected back as 250.0
  // because widths are doubles.
  EXPECT_EQ(preferences.toJson().dump(), expected.dump());
}

// Rows cover a bad value inside a map as well as a bad key. Of the five last modes only "d"
// survives, and of the five widths only 250 and 12.5. Booleans must be real ones: "no" leaves the
// tray at its default true, and 1 leaves login at its default false. Shortcut flags are read in
// either order but written in one, so "AP:107" becomes "PA:107".
INSTANTIATE_TEST_SUITE_P(
    Table, PreferencesReadTest,
    ::testing::Values(
        ReadCase{"TrayTextNoIsTrue", R"({"tray":"no","login":1})", "{}"},
        ReadCase{"ExactBooleans", R"({"tray":false,"login":true,"notify":false,"side_panel":0})",
                 R"({"tray":false,"login":true,"notify":false})"},
        ReadCase{"FiveDigitAccent", R"({"accent":"#12345"})", "{}"},
        ReadCase{"AccentWithoutHash", R"({"accent":"123456"})", "{}"},
        ReadCase{"AccentKeepsItsCase", R"({"accent":"#abcDEF"})", R"({"accent":"#abcDEF"})"},
        ReadCase{"UnknownTheme", R"({"theme":"Dark"})", "{}"},
        ReadCase{"CaptureKeyWithoutColon", R"({"capture_key":"PS110"})", "{}"},
        ReadCase{"CaptureKeyLetters", R"({"capture_key":"PS:abc"})", "{}"},
        ReadCase{"CaptureKeyNoSuchKey", R"({"capture_key":"PS:99999999"})", "{}"},
        ReadCase{"CaptureKeyFlagsInAnyOrder", R"({"capture_key":"AP:107"})", R"({"capture_key":"PA:107"})"},
        ReadCase{"LastModesDropDetoursAndUnknown",
                 R"({"last_modes":{"a":"people","b":"settings","c":"nonsense","d":"ask","e":3}})",
                 R"({"last_modes":{"d":"ask"}})"},
        ReadCase{"PaneWidthsKeepOnlyPositiveNumbers",
                 R"({"pane_widths":{"a":0,"b":-4,"c":"300","d":250,"e":12.5}})",
                 R"({"pane_widths":{"d":250.0,"e":12.5}})"},
        ReadCase{"UpdateCheckNeedsAnInteger", R"({"update_check":"1700000000000"})", "{}"},
        ReadCase{"LayoutAndSortChoices",
                 R"({"projects_layout":"list","projects_sort":"size","note_editor":"Markdown"})",
                 R"({"projects_layout":"list"})"},
        ReadCase{"WatchFieldsTakenAsTheyAre", R"({"watch":true,"watch_path":"/p","watch_project":null})",
                 R"({"watch":true,"watch_path":"/p"})"}),
    test::CaseName());

// A key of the wrong kind must cost only itself: the keys after it are read.
TEST_F(PreferencesTest, AMistypedKeyFallsBackAloneAndIsRecorded) {
  // The log is shared by the whole process, so lines are counted from this point on.
  const QStringList before = logged();
  loadText(
      QStringLiteral(R"({"theme":"dark","density":4,"text_size":"large","accent":"#112233",)"
                     R"("capture_key":true,"watch_path":["x"],"watch_project":"P","side_panel":false})"));
  // Good and bad keys alternate in the text: density, capture_key and watch_path have the wrong
  // kind, and each is followed by a key that must still be read.
  EXPECT_EQ(preferences.themeMode, ThemeMode::dark);
  EXPECT_EQ(preferences.density, QuorvelDensity::comfortable);
  EXPECT_EQ(preferences.textSize, QuorvelTextSize::large);
  EXPECT_EQ(preferences.accent, QStringLiteral("#112233"));
  EXPECT_EQ(preferences.captureShortcut, GlobalShortcut::quickCapture());
  EXPECT_EQ(preferences.watchPath, std::nullopt);
  EXPECT_EQ(preferences.watchProject, QStringLiteral("P"));
  EXPECT_FALSE(preferences.sidePanelOpen);
  // One line for each of the three mistyped keys.
  EXPECT_EQ(test::errorLinesSince(before), 3);
}

TEST_F(PreferencesTest, UnreadableOrNonObjectTextKeepsTheDefaultsAndIsRecorded) {
  // The first text fails to parse; the other two are valid JSON but not objects, and must end the
  // same way.
  for (const char* text : {"{not json", "[1,2]", "\"text\""}) {
    const QStringList before = logged();
    // A new controller for each text, so no result can be left over from the previous round.
    PreferencesController fresh(memory.storage());
    memory.stored = QString::fromLatin1(text);
    // Also shows that bad text does not make the load throw, since an exception here would fail
    // the test.
    test::await(fresh.load());
    EXPECT_EQ(fresh.toJson(), PreferencesController(memory.storage()).toJson()) << text;
    EXPECT_EQ(test::errorLinesSince(before), 1) << text;
  }
}

TEST_F(PreferencesTest, SettersTakeOnlyValidChangedValues) {
  int notified = 0;
  // Counts change signals, so that announcing and writing can be checked separately.
  QObject::connect(&preferences, &ChangeNotifier::changed, &preferences, [&] { ++notified; });
  test::await(preferences.setPaneWidth(QStringLiteral("a"), 200));
  test::await(preferences.setPaneWidth(QStringLiteral("a"), 200));
  test::await(preferences.setPaneWidth(QStringLiteral("a"), 0));
  test::await(preferences.setPaneWidth(QStringLiteral("a"), std::numeric_limits<double>::infinity()));
  test::await(preferences.setNoteEditorMode(QStringLiteral("wysiwyg")));
  test::await(preferences.setProjectsLayout(QStringLiteral("list")));
  test::await(preferences.setProjectsSort(QStringLiteral("size")));
  test::await(preferences.setWritingPreviewOpen(true));
  // Only the first width of 200 and the "list" layout count. The repeated 200, the zero, the
  // infinity, the two unknown names and the preview flag, which is already true, neither notify
  // nor write.
  EXPECT_EQ(notified, 2);
  EXPECT_EQ(memory.writes.size(), 2);
  // update always notifies and saves.
  test::await(preferences.update([](PreferencesController&) {}));
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(memory.writes.size(), 3);
  // A remembered mode is saved but nobody is told.
  test::await(preferences.rememberMode(QStringLiteral("P"), WorkspaceMode::writing));
  EXPECT_EQ(notified, 3);
  EXPECT_EQ(storedJson(memory)["last_modes"]["P"], "writing");
}

TEST_F(PreferencesTest, ChangesDuringAWriteGoOutTogetherInOneMoreWrite) {
  // Must be set before the first change, whose write then stops at the gate.
  memory.gate.emplace();
  // A pane drag: one change per pointer move while the first write waits.
  auto first = preferences.setPaneWidth(QStringLiteral("pane"), 100);
  // Sixty more changes. Their tasks can be dropped because a QCoro task starts at once and runs on
  // without its handle.
  for (int width = 101; width <= 160; ++width) (void)preferences.setPaneWidth(QStringLiteral("pane"), width);
  // The text is recorded before the wait, so the held write already counts, and none of the sixty
  // has begun another.
  EXPECT_EQ(memory.writes.size(), 1);
  // The gate is emptied before it is opened, so the follow-up write finds none and goes straight
  // through.
  SharedRun<> opened = std::exchange(memory.gate, std::nullopt).value();
  opened.finish();
  test::await(std::move(first));
  // The first task covers only width 100, so the flush is what waits for the later widths.
  test::await(preferences.flush());
  // Sixty-one changes, two writes: one with 100 and one with 160, the widths between never being
  // written.
  ASSERT_EQ(memory.writes.size(), 2);
  EXPECT_EQ(storedJson(memory)["pane_widths"]["pane"], 160.0);
}

TEST_F(PreferencesTest, AFailedWriteReachesTheCallerAndTheValueStaysChanged) {
  memory.failWrites = true;
  EXPECT_THROW(test::await(preferences.setProjectsSort(QStringLiteral("name"))), std::runtime_error);
  // The field is not rolled back, so memory is ahead of the store until a later write succeeds.
  EXPECT_EQ(preferences.projectsSort, QStringLiteral("name"));
  // The next change writes again, with everything changed so far.
  memory.failWrites = false;
  // Changes only the layout, yet the sort reaches the store too because the whole object is
  // written each time.
  test::await(preferences.setProjectsLayout(QStringLiteral("list")));
  EXPECT_EQ(storedJson(memory)["projects_sort"], "name");
  EXPECT_EQ(storedJson(memory)["projects_layout"], "list");
}

}  // namespace
}  // namespace quorvel
