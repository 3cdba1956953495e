// The source editor over a 10,000-line LaTeX file on a live session against
// the loopback service, offscreen at 900 by 1,000 pixels, the caret in the
// middle of the file and a find query active:
// - a keystroke to its painted frame, beside a bare QPlainTextEdit holding
//   the same text taking the same key and painting (the floor), and the
//   session's own edit of the same text without a view;
// - 200 remote changes arriving in one read and applied to the view, with the
//   longest turn while they arrive, beside a bare QPlainTextEdit taking the
//   same 200 inserts and painting. Release, load 7 to 10, five interleaved
//   runs: before (one bundle call per update, the whole text read back)
//   336/437 ms; after (one call a slice, the loop turning between slices)
//   89.9/98.1 ms in about 6.5 turns, the longest 19.6/21.8 ms against 2.46/2.49
//   ms for the bare editor. The 16 ms goal is missed: the bundle's slice is
//   held to 4 ms a turn, and what remains of each turn (12-15 ms) is the
//   editor taking the slice's change (its selection, mirror and line index)
//   and painting it;
//   Later, at a load of 16 on 15 cores, three interleaved runs (min/median):
//   before 161/184 ms, the longest turn 36.4/36.7 ms; after (the changed
//   lines alone laid out again, the others keeping theirs) 104/127 ms, the
//   longest 22.2/27.4 ms, against the bare editor's 2.69/3.64 ms. Still
//   missed: the slice the bundle is given and the view's change and frame
//   that follow it in one turn.
// - a keystroke, its event-loop turn and its frame with the find active,
//   and typing at a person's pace (a key every 60 ms for six seconds),
//   beside the bare QPlainTextEdit taking the same. Same runs: before 14.3/16.7
//   ms against the bare 1.09/1.10 (a line's colours, set on each layout,
//   marked the line changed, so every key reported every line laid out so
//   far as changed and all were laid out again; each key repainted the
//   whole editor); after 5.17/6.23 ms against 1.15/1.29, under the 8 ms goal
//   and 4.5-4.8x the bare editor, so the 3x goal is missed. What is left
//   is this bench's own full frame of the 900 by 1,000 editor each key
//   (Qt shapes every visible line again as it draws it, the bare editor
//   too, and this editor draws its colour spans, gutter and overlay) and the
//   key's own path (the session's edit, a copy of the whole mirror text).
//   Typing at load 23 to 27: median key 26.8/27.9 ms before, 9.8/10.1 ms
//   after; the longest turn 84/189 ms before, 32/37 ms after (bare editor
//   5.6/8.1 ms), missed;
//   Later, each keystroke figure's frame is the window's (its repaint
//   manager paints what the key marked changed, as the event loop's update
//   request does; whole_frame:1 keeps the whole editor painted again, the
//   frame of a scroll), and the remote deltas run a fixed 12 iterations (each
//   leaves the document larger and the next one's updates dearer, so a
//   faster build ran more iterations over larger documents and looked
//   slower). Release, 15 cores at a load of 1, five interleaved runs before
//   and five after (min/median; at a load of 8 to 9 in brackets):
//     keystroke, the window's frame: before 1.53/1.60 ms (1.55/1.93), after
//       1.11/1.12 (1.08/1.12) against the bare 1.13/1.15 and 1.10/1.11: at
//       the floor;
//     keystroke, the whole editor painted: before 3.34/3.51 ms, after
//       2.70/2.84 (2.78/2.87) against 1.11/1.14: 2.5x, goal (3x) met;
//     typing every 60 ms: before 1.76/1.87 ms (2.31/2.43), after 1.08/1.42
//       (1.65/1.68) against the bare 0.43/0.49 (0.51/0.55): 2.5/2.9x, met at
//       a load of 1, missed at 8 (3.1x); the longest turn 8.4 ms at the
//       median. A key beyond the bare edit's: the session's edit (0.29/0.30
//       ms alone: the engine's call and the update's request to the
//       service), the text's buffer moved once for the splice, and its line
//       laid out in the editor's slots with its spans. What changed: a change
//       within one line is laid out by the editor alone (Qt laid it out first,
//       to be laid out again at the frame, and when the line had been the
//       widest it walked all 10,000 lines for the widest again); a frame lays
//       its lines out once (the editor and the view each did); the caret's
//       line keeps its shaped glyphs for its next frame; the spans' formats
//       are made once a style; the session makes the key's splice in its
//       copy of the text, which the mirror then shares;
//     200 remote deltas: before 72.9/76.2 ms, the longest turn 17.7/18.3 ms,
//       19.3 at most (load 9: 19.4/19.6); after 53.3/57.3 ms, the longest
//       turn 10.5/10.9 ms, 12.9 at most (load 9: 10.9/11.6, at most 12.6), in
//       about 6 turns, against the bare editor's 2.21/2.23 ms: no turn over
//       16 ms, goal met. A slice took 9.5 ms of the engine in this file (some
//       0.3 ms an update and 1.3 ms a call, not the 0.05 ms it was sized
//       by): the slice now follows what the calls took, one call a turn held
//       to some 6 ms; the text of a turn's changes is built in one pass (the
//       deltas composed) where it was copied once for each; the line index
//       takes many edits by indexing the text once; lines changed wholly above
//       the screen repaint nothing. What is left of a turn is the engine's
//       slice, whose cost per update is the engine's own.
//   Measured again, release, medians of three at load 9.4: 200 remote
//     deltas 78.9 ms in about 9 turns, the longest 13.5 ms (met) against
//     the bare editor's 3.09; the keystroke with the whole editor painted
//     3.83 against the bare 1.16 (3.3x: the 3x goal missed at this load,
//     met at a load of 1 above);
//   Measured again, release, medians of three: the keystroke with the
//     whole editor painted 3.46 against the bare 1.12 (3.09x) at load 8.3,
//     3.70 against 1.13 (3.27x) at load 9 with a test run beside it: still
//     missed, nothing changed. A profile of the key (perf, sampled) shows
//     no part of the editor's own above a tenth of it: its paint 15%, the
//     text change and the lines' layout 9%, the session's edit and the
//     script engine's answer 6%, the rest Qt's shaping and drawing and the
//     loopback service; the draft saved on the store's thread (the text's
//     JSON and its transaction) costs as much CPU again as the paint, off
//     the main thread, and competes for the cores only on a loaded machine.
//   Later, profiled again (perf, the whole editor painted): Qt's own paint
//     took half the key, and a third of that was shaping each line again as
//     it drew it (its layouts let go of their glyphs after each layout and
//     each draw; only the caret's line kept them). Every line on screen now
//     keeps its glyphs, and the lines that leave the screen let them go once
//     the loop is idle. Release, load 9.6 to 9.7, before and after in one
//     run, twice, min/median of five: the whole editor painted before
//     2.70/2.79 and 2.66/2.70 ms, after 2.01/2.06 and 2.01/2.10 against the
//     bare editor's 1.10-1.12/1.11: 2.4-2.5x before, 1.8-1.9x after, goal
//     (3x) met; the window's frame 1.08-1.09/1.10-1.11 before, 1.04/1.05-1.07
//     after, against the bare 1.13-1.15/1.14-1.16 and 1.06-1.12/1.09-1.13.
// - replace all of 2,000 matches, as one change;
// - a keystroke, its event-loop turn and its frame in the middle of one
//   line of 1 and 5 MB (a citation and two find matches in each sentence),
//   beside a bare QPlainTextEdit holding the same text taking the same key,
//   turn and frame. Before (each key cut the line at every token and match
//   edge and scanned them all for each cut) a 1 MB line took 2.2-2.6 s a
//   key and 5 MB 33-50 s, against the bare editor's 0.29 s at 1 MB. Now the
//   spans come in one sweep and only the part on screen is coloured.
//   Release, 15 cores at a load of 5 (other builds running), five
//   interleaved runs (min/median): 1 MB 337/349 ms against the bare
//   editor's 337/429 ms, 5 MB 1,671/1,707 ms against 1,626/1,655 ms: at the
//   bare editor, goal (within 2x) met. What is left is Qt's own: it lays the
//   whole paragraph out again for a key in it, as the bare editor does.
//
// Times are wall-clock.
// Two quiet whole-set runs (release, 31 Dec 2026, load 1.0, nothing else
// running, every bench once a set): the whole paint of a key 2.92 /
// 2.04 ms against the bare editor's 1.11 / 1.10 (2.6x / 1.85x, met); 200
// remote changes 61.5 ms, the longest turn 13.8 / 14.6 (under 16: met).

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "data/api/writing_api.h"
#include "data/api_client.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/writing/writing_editor.h"
#include "fixture_collab.h"
#include "fixture_service.h"
#include "services/writing_collab_session.h"

#include "paced_typing.h"
#include "turn_profile.h"

namespace quorvel {
namespace {

constexpr int kLines = 10000;

QApplication& application() {
  static int argc = 1;
  static char name[] = "writing_editor_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = [] {
    auto* made = new QApplication(argc, argv);
    setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
    registerQuorvelFonts();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
    return made;
  }();
  return *app;
}

const QString& bundleSource() {
  static const QString source = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
  }();
  return source;
}

QString latexFile(int lines) {
  QString text;
  for (int i = 0; i < lines; ++i) {
    if (i % 50 == 0) {
      text += QStringLiteral("\\section{Part %1}\n").arg(i);
    } else if (i % 7 == 0) {
      text += QStringLiteral("%% note %1 on the flow\n").arg(i);
    } else {
      text += QStringLiteral(
                  "The rate of flow in channel %1 agrees with the model \\citep{siunits} to five per cent.\n")
                  .arg(i);
    }
  }
  return text;
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 60000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  return true;
}

class Fixture {
 public:
  explicit Fixture(const QString& text) : collab("w1", "f1", text.toStdString()) {
    application();
    collab.install(service);
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = support.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    WritingCollabSession::Inputs in;
    in.accountId = QStringLiteral("u1");
    in.api = &api;
    in.bridge = YjsBridge::fromSource(bundleSource());
    in.store = store.get();
    in.events = [this](QObject* context, std::function<void(const SseEvent&)> onEvent,
                       std::function<void()>) {
      deliver = std::move(onEvent);
      QObject::connect(context, &QObject::destroyed, [this] { deliver = nullptr; });
    };
    in.writingId = QStringLiteral("w1");
    in.fileId = QStringLiteral("f1");
    session = std::make_unique<WritingCollabSession>(std::move(in));
    QCoro::waitFor(session->open());
    WritingEditor::Inputs inputs;
    inputs.format = WritingFormat::latex;
    inputs.handle = &handle;
    inputs.session = session.get();
    editor = std::make_unique<WritingEditor>(std::move(inputs));
    editor->resize(900, 1000);
    editor->show();
    QCoreApplication::processEvents();
  }
  ~Fixture() {
    editor.reset();
    session->dispose();
  }
  Fixture(const Fixture&) = delete;
  Fixture& operator=(const Fixture&) = delete;

  bool ready() const { return session->editable() && editor->mirror() == session->text(); }

  void caretAt(int offset) {
    QTextCursor cursor = editor->view()->textCursor();
    cursor.setPosition(offset);
    editor->view()->setTextCursor(cursor);
    editor->view()->ensureCursorVisible();
    editor->repaint();
  }

  QTemporaryDir support;
  test::FixtureCollab collab;
  test::FixtureService service;
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  WritingApi api{client};
  std::unique_ptr<LocalStore> store;
  std::function<void(const SseEvent&)> deliver;
  std::unique_ptr<WritingCollabSession> session;
  WritingEditorHandle handle;
  std::unique_ptr<WritingEditor> editor;
};

void key(QWidget* widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(widget, &press);
}

// A keystroke's frame. The window's (argument 0) paints what the key marked
// changed, as the event loop's update request does: the frame the user waits
// for. The whole editor painted again (argument 1), every visible line
// drawn, is the frame of a scroll, kept beside it as the earlier figures
// were taken with it.
void frame(const benchmark::State& state, QWidget* widget) {
  if (state.range(0) == 1)
    widget->repaint();
  else
    bench::paintChanged(widget);
}

void BM_KeystrokeToPaint(benchmark::State& state) {
  Fixture f(latexFile(kLines));
  if (!f.ready()) {
    state.SkipWithError("the live file did not open");
    return;
  }
  f.handle.find(QStringLiteral("channel"));
  waitUntil([&] { return !f.editor->findRunning(); });
  f.caretAt(int(f.editor->mirror().size() / 2));
  f.editor->view()->setFocus();
  for (auto _ : state) {
    key(f.editor->view());
    // The turn that takes what the key queued (the cursor's report, the
    // session's news, the find's count), then the frame.
    QCoreApplication::processEvents();
    frame(state, f.editor.get());
  }
  state.counters["matches"] = double(f.editor->findMatches().size());
  state.counters["lines"] = double(f.editor->lineIndex().lineCount());
}
BENCHMARK(BM_KeystrokeToPaint)
    ->ArgName("whole_frame")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

// The same file, find active, typed in at a person's pace (a key every 60
// ms for six seconds, the loop running between keys): the median key and
// the longest turn, beside BM_BareTypingEvery60ms.
void BM_TypingEvery60ms(benchmark::State& state) {
  Fixture f(latexFile(kLines));
  if (!f.ready()) {
    state.SkipWithError("the live file did not open");
    return;
  }
  f.handle.find(QStringLiteral("channel"));
  waitUntil([&] { return !f.editor->findRunning(); });
  f.caretAt(int(f.editor->mirror().size() / 2));
  f.editor->view()->setFocus();
  // QUORVEL_BENCH_PROFILE=1: what the keys spent, by event and receiver.
  std::unique_ptr<TurnProfile> profile =
      qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE") == 1
          ? std::make_unique<TurnProfile>(qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE_MS"))
          : nullptr;
  bench::TurnHooks hooks;
  if (profile) {
    hooks.start = [&] { profile->startTurn(); };
    hooks.keyEnd = [&](double ms, int keys) { profile->endTurn(ms, QStringLiteral("key %1").arg(keys)); };
  }
  for (auto _ : state) {
    bench::PacedTyping run = bench::typeEvery60ms(
        f.editor->view(), [] { QCoreApplication::processEvents(); },
        [&] { bench::paintChanged(f.editor.get()); }, hooks);
    bench::reportTyping(state, run);
  }
  if (profile) profile->printSpent();
  state.counters["matches"] = double(f.editor->findMatches().size());
}
BENCHMARK(BM_TypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// What the shared text itself costs a keystroke: the session's edit of the
// same file in the bundle (its update queued and sent), without any view.
void BM_KeystrokeSessionAlone(benchmark::State& state) {
  Fixture f(latexFile(kLines));
  if (!f.ready()) {
    state.SkipWithError("the live file did not open");
    return;
  }
  f.editor.reset();
  qint64 at = f.session->text().size() / 2;
  for (auto _ : state) {
    f.session->localEdit(at, 0, QStringLiteral("a"));
    f.session->setSelection(at + 1, at + 1);
    ++at;
    QCoreApplication::processEvents();
  }
}
BENCHMARK(BM_KeystrokeSessionAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor: the same key and frame in a bare QPlainTextEdit.
void BM_KeystrokeBarePlainTextEdit(benchmark::State& state) {
  application();
  QPlainTextEdit edit;
  edit.setPlainText(latexFile(kLines));
  edit.resize(900, 1000);
  edit.show();
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(edit.document()->characterCount() / 2);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  edit.setFocus();
  edit.repaint();
  for (auto _ : state) {
    key(&edit);
    QCoreApplication::processEvents();
    frame(state, &edit);
  }
}
BENCHMARK(BM_KeystrokeBarePlainTextEdit)
    ->ArgName("whole_frame")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);

void BM_BareTypingEvery60ms(benchmark::State& state) {
  application();
  QPlainTextEdit edit;
  edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.setPlainText(latexFile(kLines));
  edit.resize(900, 1000);
  edit.show();
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(edit.document()->characterCount() / 2);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  edit.setFocus();
  edit.repaint();
  for (auto _ : state) {
    bench::PacedTyping run = bench::typeEvery60ms(
        &edit, [] { QCoreApplication::processEvents(); }, [&] { bench::paintChanged(&edit); });
    bench::reportTyping(state, run);
  }
}
BENCHMARK(BM_BareTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// 200 changes of another member in one read: from the announcement to the
// view showing them, the event loop turning as the program's does. Beside
// the figure, the longest turn while they arrive (goal: under 16 ms) and
// how many turns the changes took; the floor is
// BM_TwoHundredRemoteInsertsBarePlainTextEdit.
void BM_TwoHundredRemoteDeltas(benchmark::State& state) {
  Fixture f(latexFile(kLines));
  if (!f.ready()) {
    state.SkipWithError("the live file did not open");
    return;
  }
  auto peer = YjsBridge::fromSource(bundleSource());
  peer->open(QStringLiteral("peer"), 4242);
  peer->applyUpdate(QStringLiteral("peer"), QString::fromStdString(f.collab.snapshot()));
  for (const auto& update : f.collab.updatePayloads())
    peer->applyUpdate(QStringLiteral("peer"), QString::fromStdString(update));
  f.caretAt(int(f.editor->mirror().size() / 2));
  const QTextBlock first = f.editor->view()->document()->firstBlock();
  double longest = 0;
  double changeTurns = 0;
  // QUORVEL_BENCH_PROFILE=1: what the turns over QUORVEL_BENCH_PROFILE_MS
  // (10 unless set) spent, by event and receiver.
  const int threshold = qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE_MS");
  std::unique_ptr<TurnProfile> profile = qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE") == 1
                                             ? std::make_unique<TurnProfile>(threshold > 0 ? threshold : 10)
                                             : nullptr;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 200; ++i) {
      f.collab.addUpdate(
          peer->localEdit(QStringLiteral("peer"), qint64(i) * 97, 0, QStringLiteral("x")).toStdString());
    }
    const QString expected = peer->text(QStringLiteral("peer"));
    state.ResumeTiming();
    f.deliver(SseEvent{QStringLiteral("writing.collab"),
                       QStringLiteral(R"({"writing_id":"w1","file_id":"f1","epoch":"e1"})")});
    QElapsedTimer clock;
    clock.start();
    QString shown = f.editor->mirror();
    while (shown != expected && clock.elapsed() < 60000) {
      const qint64 start = clock.nsecsElapsed();
      if (profile) profile->startTurn();
      QCoreApplication::processEvents();
      bench::paintChanged(f.editor.get());
      const double ms = double(clock.nsecsElapsed() - start) / 1e6;
      if (profile) profile->endTurn(ms);
      longest = std::max(longest, ms);
      if (f.editor->mirror() != shown) {
        shown = f.editor->mirror();
        changeTurns += 1;
      }
      // Waiting for the loopback service is no turn of the program's.
      if (shown != expected) QThread::usleep(100);
    }
    if (shown != expected) {
      state.SkipWithError("the changes did not arrive");
      break;
    }
  }
  if (profile) profile->printSpent();
  state.counters["longest_turn_ms"] = longest;
  state.counters["change_turns"] = benchmark::Counter(changeTurns, benchmark::Counter::kAvgIterations);
  // The view kept its document: its first block is the same object.
  state.counters["view_kept"] =
      first.isValid() && f.editor->view()->document()->firstBlock() == first ? 1 : 0;
}
// Each iteration's 200 updates stay in the shared document, which the next
// iteration's updates then cost more to apply: a fixed number of them keeps
// figures of faster and slower code over the same documents.
BENCHMARK(BM_TwoHundredRemoteDeltas)->Unit(benchmark::kMillisecond)->Iterations(12);

// The floor: the same 200 one-character inserts made in a bare
// QPlainTextEdit of the same text in one edit block, and its frame.
void BM_TwoHundredRemoteInsertsBarePlainTextEdit(benchmark::State& state) {
  application();
  QPlainTextEdit edit;
  edit.setPlainText(latexFile(kLines));
  edit.resize(900, 1000);
  edit.show();
  QTextCursor caret = edit.textCursor();
  caret.setPosition(edit.document()->characterCount() / 2);
  edit.setTextCursor(caret);
  edit.ensureCursorVisible();
  edit.repaint();
  for (auto _ : state) {
    QTextCursor cursor(edit.document());
    cursor.beginEditBlock();
    for (int i = 0; i < 200; ++i) {
      cursor.setPosition(i * 97);
      cursor.insertText(QStringLiteral("x"));
    }
    cursor.endEditBlock();
    QCoreApplication::processEvents();
    bench::paintChanged(&edit);
  }
}
BENCHMARK(BM_TwoHundredRemoteInsertsBarePlainTextEdit)->Unit(benchmark::kMillisecond)->Iterations(12);

void BM_ReplaceAllTwoThousand(benchmark::State& state) {
  QString text;
  for (int i = 0; i < 2000; ++i) text += QStringLiteral("line %1 holds one needle here\n").arg(i);
  Fixture f(text + latexFile(kLines - 2000));
  if (!f.ready()) {
    state.SkipWithError("the live file did not open");
    return;
  }
  int replaced = 0;
  for (auto _ : state) {
    state.PauseTiming();
    f.handle.find(QStringLiteral("needle"));
    waitUntil([&] { return !f.editor->findRunning(); });
    state.ResumeTiming();
    replaced = f.handle.replaceAllMatches(QStringLiteral("pin"));
    f.editor->repaint();
    state.PauseTiming();
    f.session->undo();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
  state.counters["replaced"] = replaced;
}
BENCHMARK(BM_ReplaceAllTwoThousand)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// One line of about `megabytes` MB: the body line of latexFile() again and
// again, with no line break.
QString longLine(int megabytes) {
  const QString sentence = QStringLiteral(
      "The rate of flow in channel 7 agrees with the model \\citep{siunits} to five per cent. ");
  QString text;
  const qsizetype size = qsizetype(megabytes) * 1024 * 1024;
  text.reserve(size + sentence.size());
  while (text.size() < size) text += sentence;
  return text;
}

void typeOnce(QWidget* target, QWidget* painted) {
  key(target);
  QCoreApplication::processEvents();
  painted->repaint();
}

void BM_LongLineKeystroke(benchmark::State& state) {
  Fixture f(longLine(int(state.range(0))));
  if (!f.ready()) {
    state.SkipWithError("the live file did not open");
    return;
  }
  f.handle.find(QStringLiteral("the"));
  waitUntil([&] { return !f.editor->findRunning(); });
  f.caretAt(int(f.editor->mirror().size() / 2));
  f.editor->view()->setFocus();
  for (auto _ : state) typeOnce(f.editor->view(), f.editor.get());
  state.counters["matches"] = double(f.editor->findMatches().size());
  state.counters["chars"] = double(f.editor->mirror().size());
}
BENCHMARK(BM_LongLineKeystroke)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor: the same line, key, turn and frame in a bare QPlainTextEdit of
// the same size, wrapping as the editor does.
void BM_LongLineKeystrokeBarePlainTextEdit(benchmark::State& state) {
  application();
  QPlainTextEdit edit;
  edit.setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  edit.setPlainText(longLine(int(state.range(0))));
  edit.resize(900, 1000);
  edit.show();
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(edit.document()->characterCount() / 2);
  edit.setTextCursor(cursor);
  edit.ensureCursorVisible();
  edit.setFocus();
  edit.repaint();
  for (auto _ : state) typeOnce(&edit, &edit);
  state.counters["chars"] = double(edit.document()->characterCount());
}
BENCHMARK(BM_LongLineKeystrokeBarePlainTextEdit)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace quorvel
