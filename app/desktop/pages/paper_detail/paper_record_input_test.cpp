/*
 * Drives the inline editor by key presses and setText, and reads back its text, status and status
 * row at each stage of a save. The save function is a coroutine the test can hold open, so the
 * editor can be examined while saving, redrawn with setValue as a caller would, and then released
 * by finish. Redraw and completion are separate steps because their order decides whether the box
 * adopts the stored value or keeps what was typed. The last test covers the repeat of the card and
 * chip tints instead.
 */
#include "desktop/pages/paper_detail/paper_record_input.h"

#include <QLineEdit>
#include <QPlainTextEdit>

#include <gtest/gtest.h>

#include <stdexcept>

#include "data/async/shared_run.h"
#include "design/kit_test_support.h"
#include "test_support.h"

namespace quorvel {
namespace {

// A save the test ends by hand, recording what it was given.
struct SaveProbe {
  // One entry for each call of the save function, in order, so its size also shows whether a
  // second save got through.
  QStringList saved;
  // Belongs to the latest save: finish has to come after the save has started, since each save
  // puts a new run here.
  SharedRun<> pending;
  RecordInput::SaveFn fn() {
    // Captures the probe by address, so the probe has to outlive the editor that holds this
    // function.
    return [this](QString text) -> QCoro::Task<> {
      saved << text;
      pending = SharedRun<>();
      // The coroutine waits on its own copy, kept in its frame, so that a later save can replace
      // pending without disturbing this wait.
      const SharedRun<> run = pending;
      co_await run.result();
    };
  }
};

class RecordInputTest : public test::KitTest {
 protected:
  std::unique_ptr<RecordInput> make(const QString& value, bool multiline = false) {
    auto input = std::make_unique<RecordInput>(
        value, probe.fn(),
        RecordInput::Options{
            .label = QStringLiteral("DOI"), .onCancel = [this] { ++cancels; }, .multiline = multiline});
    input->resize(300, 80);
    input->show();
    return input;
  }
  // A member of the fixture, so it is still there when the editor, a local of the test body, is
  // destroyed.
  SaveProbe probe;
  int cancels = 0;
};

// With text equal to the value, Enter and Escape are both ignored: the save function and onCancel
// are not called.
TEST_F(RecordInputTest, AnUnchangedEditorNeitherSavesNorCancels) {
  auto input = make(QStringLiteral("10.1/x"));
  EXPECT_EQ(input->statusText(), "");
  test::key(input->editor(), Qt::Key_Return);
  test::key(input->editor(), Qt::Key_Escape);
  EXPECT_TRUE(probe.saved.isEmpty());
  EXPECT_EQ(cancels, 0);
}

TEST_F(RecordInputTest, ASaveGoesSavingThenSavedUntilTheNextKeystroke) {
  auto input = make(QStringLiteral("10.1/x"));
  // One trailing space already counts as a change, because the text is compared with the value
  // exactly as typed.
  input->setText(QStringLiteral("10.1/x "));
  EXPECT_EQ(input->statusText(), "Cancel Save");
  test::key(input->editor(), Qt::Key_Return);
  ASSERT_EQ(probe.saved, QStringList{"10.1/x "}) << "the text goes as typed";
  EXPECT_EQ(input->status(), RecordInput::Status::saving);
  EXPECT_EQ(input->statusText(), "Saving…");
  EXPECT_TRUE(static_cast<QLineEdit*>(input->editor())->isReadOnly());
  test::key(input->editor(), Qt::Key_Return);
  EXPECT_EQ(probe.saved.size(), 1) << "no second save while one runs";
  input->cancel();
  EXPECT_EQ(input->text(), "10.1/x ") << "cancel is refused while saving";

  // The caller redraws with the stored value, then the save completes.
  input->setValue(QStringLiteral("10.1/x "));
  probe.pending.finish();
  EXPECT_EQ(input->status(), RecordInput::Status::saved);
  EXPECT_EQ(input->statusText(), "Saved");
  input->setText(QStringLiteral("10.1/y"));
  EXPECT_EQ(input->status(), RecordInput::Status::idle);
  EXPECT_EQ(input->statusText(), "Cancel Save");
}

TEST_F(RecordInputTest, ATrimmedSaveReadsSaved) {
  // The record trims what it stores: the editor must not take its own saved
  // text, trimmed, for an unsaved edit.
  auto input = make(QStringLiteral("Old title"));
  input->setText(QStringLiteral("  New title  "));
  // The returned task can be dropped: a QCoro task starts running at the call and goes on without
  // being awaited.
  input->save();
  // The redraw arrives while the box still holds "  New title  ". Were the two merely compared,
  // the spaces would read as an unsaved edit.
  input->setValue(QStringLiteral("New title"));
  probe.pending.finish();
  EXPECT_EQ(input->statusText(), "Saved");
  EXPECT_EQ(input->text(), "New title");
  EXPECT_FALSE(input->changed());
}

TEST_F(RecordInputTest, AFailedSaveKeepsTheTextAndEscapePutsTheValueBack) {
  auto input = std::make_unique<RecordInput>(
      QStringLiteral("Nature"),
      [](QString) -> QCoro::Task<> {
        throw std::runtime_error("refused");
        // Never reached, but it makes the lambda a coroutine. Without it the exception would leave
        // the call itself instead of being delivered through the task.
        co_return;
      },
      RecordInput::Options{.label = QStringLiteral("Venue"), .onCancel = [this] { ++cancels; }});
  input->show();
  input->setText(QStringLiteral("Science"));
  test::key(input->editor(), Qt::Key_Return);
  ASSERT_TRUE(test::waitUntil([&] { return input->status() == RecordInput::Status::error; }));
  EXPECT_EQ(input->text(), "Science");
  EXPECT_EQ(input->statusText(), "Couldn’t save. Try again. Cancel Save");
  test::key(input->editor(), Qt::Key_Escape);
  EXPECT_EQ(input->text(), "Nature");
  EXPECT_EQ(input->status(), RecordInput::Status::idle);
  EXPECT_EQ(input->statusText(), "");
  // Escape after a failure is a true cancel: it restores "Nature", clears the error and calls
  // onCancel once.
  EXPECT_EQ(cancels, 1);
}

TEST_F(RecordInputTest, ATrimmedSaveBackToTheStoredValueReadsSaved) {
  // Stored trimmed, the text equals the value it started from, so the
  // caller has no new value to redraw with.
  auto input = make(QStringLiteral("Old title"));
  input->setText(QStringLiteral("Old title "));
  input->save();
  // There is no setValue before this, so the editor itself has to drop the trailing space when the
  // save succeeds.
  probe.pending.finish();
  EXPECT_EQ(input->statusText(), "Saved");
  EXPECT_EQ(input->text(), "Old title");
}

TEST_F(RecordInputTest, AFailedSaveKeepsTheTypedTextThoughTheCallerRedrewMeanwhile) {
  // The record shows the edit at once and puts the old value back when the
  // service refuses it, both before the save's completion fails: the box
  // must keep what was typed, with its error.
  SharedRun<> gate;
  auto input = std::make_unique<RecordInput>(
      QStringLiteral("10.1/a"),
      [&gate](QString) -> QCoro::Task<> {
        const SharedRun<> run = gate;
        co_await run.result();
        throw std::runtime_error("Could not reach the service");
      },
      RecordInput::Options{.label = QStringLiteral("DOI")});
  input->show();
  input->setText(QStringLiteral("10.1/b"));
  test::key(input->editor(), Qt::Key_Return);
  // From here the text equals the value, so changed() is false although the save is still open.
  // The next redraw, back to "10.1/a", must not take the box for an unedited one and overwrite
  // "10.1/b".
  input->setValue(QStringLiteral("10.1/b"));
  input->setValue(QStringLiteral("10.1/a"));
  gate.finish();
  ASSERT_TRUE(test::waitUntil([&] { return input->status() == RecordInput::Status::error; }));
  EXPECT_EQ(input->text(), "10.1/b");
  EXPECT_EQ(input->statusText(), "Couldn’t save. Try again. Cancel Save");
}

TEST_F(RecordInputTest, ARedrawKeepsAnEditAndFollowsAnUneditedValue) {
  auto input = make(QStringLiteral("A"));
  input->setValue(QStringLiteral("B"));
  EXPECT_EQ(input->text(), "B") << "unedited: shows the new value";
  input->setText(QStringLiteral("typed"));
  input->setValue(QStringLiteral("C"));
  EXPECT_EQ(input->text(), "typed") << "edited: the edit stays";
  EXPECT_EQ(input->statusText(), "Cancel Save");
}

TEST_F(RecordInputTest, ALongValueAtRestShowsItsBeginning) {
  const QString value = QStringLiteral("Delft University of Technology, Faculty of Applied Sciences");
  auto input = make(value);
  // At 120 pixels the value does not fit. QLineEdit scrolls to its cursor, and setting text leaves
  // the cursor at the end, so the start shows only if the cursor is moved back to 0.
  input->resize(120, input->sizeHint().height());
  auto* line = static_cast<QLineEdit*>(input->editor());
  EXPECT_EQ(line->cursorPosition(), 0) << "as first shown";
  input->setValue(QStringLiteral("Stellenbosch University, Department of Mathematical Sciences"));
  EXPECT_EQ(line->cursorPosition(), 0) << "after a redraw with another value";
}

TEST_F(RecordInputTest, AMultiLineEditorSavesOnCtrlEnterOnly) {
  auto input = make(QString(), true);
  auto* editor = static_cast<QPlainTextEdit*>(input->editor());
  input->setText(QStringLiteral("Line"));
  // Plain Enter belongs to the text here, as it starts a new line.
  test::key(editor, Qt::Key_Return);
  EXPECT_TRUE(probe.saved.isEmpty());
  test::key(editor, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(probe.saved.size(), 1);
  probe.pending.finish();
}

TEST_F(RecordInputTest, RecordTintsRepeatEveryTwelve) {
  const auto& t = tokens();
  const RecordTint a = recordTint(t, 0);
  const RecordTint b = recordTint(t, 12);
  // Negative indexes join the same cycle, so -12 lands where 0 and 12 do.
  const RecordTint c = recordTint(t, -12);
  EXPECT_EQ(a.fill, b.fill);
  EXPECT_EQ(a.ink, c.ink);
  EXPECT_NE(recordTint(t, 1).fill, a.fill);
}

}  // namespace
}  // namespace quorvel
