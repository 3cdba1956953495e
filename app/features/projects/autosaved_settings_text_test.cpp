/*
 * Tests the self-saving text field with a fake clock, so that the 900 ms delay is stepped through
 * exactly. The first fixture holds every save open until the test finishes or fails it, which
 * exposes the time while a value is on its way. The second runs over the app's local store and
 * checks that typed text survives a simulated kill. A save starts on a later turn of the event
 * loop, so the tests call turn() before they look at what was sent.
 */
#include "features/projects/autosaved_settings_text.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include "data/api_exception.h"
#include "data/async/shared_run.h"
#include "data/service_test_fixture.h"
#include "data/store/local_store.h"
#include "fake_clock.h"
#include "features/projects/settings_text_drafts.h"
#include "state/app_controller.h"
#include "state/app_stack_test_fixture.h"

namespace quorvel {
namespace {

using namespace std::chrono_literals;

// A field over a stored value, whose saves wait until the test answers them.
class AutosavedTextTest : public ::testing::Test {
 protected:
  // A field discarded at the end of a test still sends its last edit: it
  // lands here, not in the next test.
  void TearDown() override {
    // The turn must come first: it lets a queued save reach the save callback and put its answer
    // in the list, which answerAll() then finishes while the fixture's members still exist.
    turn();
    answerAll();
  }
  std::unique_ptr<AutosavedSettingsText> make(bool allowEmpty = true) {
    AutosavedSettingsText::Options options;
    options.stored = [this] { return stored; };
    // The value is recorded when the save starts, but stored changes only after the answer
    // succeeds. A failed answer throws from the await and leaves stored as it was.
    options.save = [this](QString value) -> QCoro::Task<> {
      sent.append(value);
      SharedRun<> answer;
      answers.push_back(answer);
      co_await answer.result();
      stored = value;
    };
    options.canSave = [this] { return allowed; };
    options.onDirtyChanged = [this] { ++dirtyReports; };
    options.onError = [this](std::exception_ptr) { ++errors; };
    options.allowEmpty = allowEmpty;
    return std::make_unique<AutosavedSettingsText>(clock, std::move(options));
  }
  static void turn() {
    // Several passes, because handling one queued call can queue the next.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  void answerAll() {
    // The list is emptied before any answer is given, so a save that starts meanwhile joins the
    // new list and waits for the next call.
    auto pending = std::exchange(answers, {});
    for (auto& answer : pending) answer.finish();
    turn();
  }
  void failAll() {
    auto pending = std::exchange(answers, {});
    for (auto& answer : pending) answer.fail(std::make_exception_ptr(ApiException(QStringLiteral("No."))));
    turn();
  }

  test::FakeClock clock;
  QString stored = QStringLiteral("Thesis");
  QStringList sent;
  std::vector<SharedRun<>> answers;
  bool allowed = true;
  int dirtyReports = 0;
  int errors = 0;
};

TEST_F(AutosavedTextTest, TwoSecondsOfTypingSendOneSaveNineHundredMsAfterTheLastKey) {
  auto field = make();
  QString text = QStringLiteral("Thesis");
  for (int i = 0; i < 20; ++i) {
    text += QChar(u'a' + i);
    // Each edit replaces the previous timer, and the edits are 100 ms apart, so none of the 20
    // reaches the delay. The two trailing spaces must be missing from the sent value.
    field->changed(text + QStringLiteral("  "));
    clock.advance(100ms);
    turn();
  }
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_TRUE(field->dirty());
  // The loop already moved the clock 100 ms past the last edit: 799 more make 899, one short of
  // the delay, and the final 1 ms reaches 900.
  clock.advance(799ms);
  turn();
  EXPECT_TRUE(sent.isEmpty());
  clock.advance(1ms);
  turn();
  EXPECT_EQ(sent, QStringList{text}) << "one save, trimmed";
}

TEST_F(AutosavedTextTest, LeavingTheFieldSendsAtOnceAndCancelsTheTimer) {
  auto field = make();
  field->setFocused(true);
  field->changed(QStringLiteral("Thesis 2"));
  clock.advance(300ms);
  field->setFocused(false);
  turn();
  EXPECT_EQ(sent, QStringList{QStringLiteral("Thesis 2")});
  clock.advance(2s);
  turn();
  EXPECT_EQ(sent.size(), 1) << "the timer was cancelled";
  // The first save is still unanswered and stored is still "Thesis", so only the comparison with
  // the newest value in flight prevents a repeat.
  field->setFocused(true);
  field->setFocused(false);
  turn();
  EXPECT_EQ(sent.size(), 1) << "the value on its way is not sent again";
  field->changed(QStringLiteral("Thesis 3"));
  field->flush();
  turn();
  EXPECT_EQ(sent.size(), 2) << "a different text goes as a second save while the first is open";
}

TEST_F(AutosavedTextTest, NothingIsSentThatIsStoredEmptyOrNotAllowed) {
  struct Case {
    const char* name;
    QString text;
    bool allowEmpty;
    bool allowed;
  };
  // Each case is stopped by a different condition in flush(): equal to the stored value after
  // trimming, empty after trimming, or refused by canSave.
  for (const Case& c : {Case{"the stored value, trimmed", QStringLiteral(" Thesis "), true, true},
                        Case{"empty when not allowed", QStringLiteral("   "), false, true},
                        Case{"saving not allowed", QStringLiteral("Other"), true, false}}) {
    SCOPED_TRACE(c.name);
    sent.clear();
    allowed = c.allowed;
    auto field = make(c.allowEmpty);
    field->changed(c.text);
    // Read after changed(), which reports once itself, so the difference of one belongs to
    // flush().
    const int reports = dirtyReports;
    field->flush();
    turn();
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(dirtyReports, reports + 1) << "the view still hears the dirtiness";
  }
}

TEST_F(AutosavedTextTest, ASavedNameTakesTheStoredFormAndAStoredChangeIsAdoptedOnlyWhileUntouched) {
  auto field = make();
  QString shown;
  QObject::connect(field.get(), &AutosavedSettingsText::textReplaced, [&](const QString& t) { shown = t; });
  field->changed(QStringLiteral("New name  "));
  field->flush();
  turn();
  // The save stores "New name" without the spaces; the field's text matches it once trimmed, so
  // the field replaces its own text and emits textReplaced.
  answerAll();
  field->adoptStored();
  EXPECT_EQ(shown, "New name") << "the field shows the stored form";
  EXPECT_FALSE(field->dirty());

  // Another member renames: taken on while the user has not diverged.
  stored = QStringLiteral("Their name");
  field->adoptStored();
  EXPECT_EQ(field->text(), "Their name");

  stored = QStringLiteral("Third");
  field->setFocused(true);
  field->adoptStored();
  EXPECT_EQ(field->text(), "Their name") << "not while the field has focus";
  field->setFocused(false);
  turn();
  // Ends any save begun by the loss of focus. One left open would block adoption by itself, and
  // the last check would no longer show that the typed text does.
  answerAll();

  field->changed(QStringLiteral("Mine"));
  stored = QStringLiteral("Fourth");
  field->adoptStored();
  EXPECT_EQ(field->text(), "Mine") << "not over the user's own text";
}

TEST_F(AutosavedTextTest, AStoredValueIsNotAdoptedWhileASaveIsOpen) {
  auto field = make();
  field->changed(QStringLiteral("Sent"));
  field->flush();
  turn();
  // The text again equals the last adopted value and the field has no focus, so the open save is
  // the only thing that holds "Elsewhere" back.
  field->changed(QStringLiteral("Thesis"));  // typed back to what was shown
  stored = QStringLiteral("Elsewhere");
  field->adoptStored();
  EXPECT_EQ(field->text(), "Thesis");
}

TEST_F(AutosavedTextTest, AFailedSaveKeepsTheTextDirtyAndTellsTheError) {
  auto field = make();
  field->changed(QStringLiteral("Other"));
  field->flush();
  turn();
  failAll();
  EXPECT_EQ(errors, 1);
  EXPECT_EQ(field->text(), "Other");
  EXPECT_TRUE(field->dirty());
  EXPECT_TRUE(field->inFlight().isEmpty());
  // The failed value has left the in-flight list, so flush() compares with the stored "Thesis"
  // again and "Other" counts as unsent.
  field->flush();
  turn();
  EXPECT_EQ(sent.size(), 2) << "the next flush tries again";
}

TEST_F(AutosavedTextTest, DiscardingTheFieldSoonAfterAnEditStillSendsItAndTellsItsFailure) {
  auto field = make();
  field->changed(QStringLiteral("Last words"));
  clock.advance(300ms);
  const int reports = dirtyReports;
  // The destructor disposes the field, which flushes because the timer is still waiting. The send
  // works on its own copy of the options, so it can report the error after the field is gone.
  field.reset();
  turn();
  EXPECT_EQ(sent, QStringList{QStringLiteral("Last words")});
  failAll();
  EXPECT_EQ(errors, 1) << "the failure is still told";
  EXPECT_EQ(dirtyReports, reports) << "nothing reaches the gone view";
}

// What is typed into a settings field is kept on this computer until the
// service takes it: through a kill a second after the last key, and through
// a save refused while offline, to the next start.
class KeptSettingsTextTest : public test::ServiceTest, public test::AppStack {
 protected:
  // ServiceTest is the first base, so its service and client already exist when AppStack is given
  // them.
  KeptSettingsTextTest() : AppStack(service, client, clock) {}
  void SetUp() override {
    storeSignIn();
    test::await(app->initialize());
  }
  // Each call makes a new field over the same stored brief and the same draft key (u1, p1, brief),
  // so a later field can find what an earlier one kept. Saves here end at once instead of waiting
  // for the test.
  std::unique_ptr<AutosavedSettingsText> field() {
    AutosavedSettingsText::Options options;
    options.stored = [this] { return storedBrief; };
    options.save = [this](QString value) -> QCoro::Task<> {
      // A killed program sends nothing more.
      if (killed) throw ApiException(QStringLiteral("The program has stopped."));
      // Recorded before the reachability check, so a refused attempt is counted, while an attempt
      // by a killed program is not.
      saves.append(value);
      if (!reachable) throw ApiException(QStringLiteral("Quorvel could not be reached."));
      storedBrief = value;
      co_return;
    };
    options.drafts = SettingsTextDrafts::of(*store, QStringLiteral("u1"), QStringLiteral("p1"));
    options.field = QStringLiteral("brief");
    return std::make_unique<AutosavedSettingsText>(clock, std::move(options));
  }
  static void turn() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  // The program is killed and started again over the same store.
  void killAndRestart(std::unique_ptr<AutosavedSettingsText>& open) {
    // The kill comes a few hundred milliseconds after the last key: what the
    // store's thread was handed by then has landed (its jobs run in order).
    (void)test::await(store->writingDraftCount());
    // Set before the field is destroyed, because its destructor sends a waiting edit. That save
    // now throws, so the draft is not marked as taken and stays in the store.
    killed = true;
    open.reset();
    turn();
    restart();
    test::await(app->initialize());
    killed = false;
  }

  QString storedBrief = QStringLiteral("Old brief");
  QStringList saves;
  bool reachable = true;
  bool killed = false;
};

TEST_F(KeptSettingsTextTest, TypedTextOutlivesAKillAndARefusedSaveAndIsSavedOnce) {
  {
    auto brief = field();
    brief->changed(QStringLiteral("Typed a second before the kill"));
    // Stops at 800 ms, so the edit exists only as a draft when the kill comes.
    clock.advance(AutosavedSettingsText::saveDelay - 100ms);
    EXPECT_TRUE(saves.isEmpty()) << "killed before the autosave";
    killAndRestart(brief);
  }
  reachable = false;
  {
    auto brief = field();
    // The kept text differs from "Old brief" and the new field is untouched, so recover() shows it
    // and starts the save timer as an edit would.
    ASSERT_TRUE(test::await(brief->recover())) << "the next open finds it";
    EXPECT_EQ(brief->text(), QString("Typed a second before the kill"));
    clock.advance(AutosavedSettingsText::saveDelay);
    turn();
    EXPECT_EQ(saves, QStringList{"Typed a second before the kill"}) << "tried, and refused offline";
    killAndRestart(brief);
  }
  reachable = true;
  {
    auto brief = field();
    ASSERT_TRUE(test::await(brief->recover())) << "a refused save is not dropped";
    // This save succeeds, which drops the draft; the last field below therefore has nothing to
    // recover.
    clock.advance(AutosavedSettingsText::saveDelay);
    turn();
    EXPECT_EQ(storedBrief, QString("Typed a second before the kill"));
    killAndRestart(brief);
  }
  auto again = field();
  EXPECT_FALSE(test::await(again->recover())) << "taken by the service: nothing is kept";
  // One refused attempt and one successful save; the kills and the last recover() add none.
  EXPECT_EQ(saves.size(), 2);
}

}  // namespace
}  // namespace quorvel
