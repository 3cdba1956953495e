// The block editor over a 2,000-block local document, offscreen at 900 by
// 1,000 pixels, with the caret in the middle of the document:
// - a keystroke to its painted frame (the key, the frame that sends it to the
//   document, the frame that shows the result, each a forced repaint of the
//   whole viewport), the key to its first frame alone, and the bundle's own
//   edit of the same document, beside a bare QTextEdit holding the same
//   document (its Markdown as rich text) taking the same key and a forced
//   repaint;
// - a collaborator's change to one block applied and painted, with the
//   number of blocks laid out for it;
// - a scroll of 40 pixels and its frame (60 frames a second leaves 16.7 ms);
// - every field checked again after a word was learned, through Hunspell on
//   the host's channel: the longest single check, which is the longest the
//   event loop waits;
// - the same keystroke in a note's rich editor over the same 2,000 blocks:
//   the two frames and the note's Markdown written out after them;
// - what a user waits for: a keystroke with the event loop turning as the
//   program's does (the key and the turns until its text reached the
//   document and, in the note, its Markdown was written out, with the frames
//   the editor asks for painted in them), in the block editor and in the
//   note, and typing at a person's pace (a key every 60 ms for six seconds,
//   the loop running between keys: the median key and the longest turn),
//   beside the bare QTextEdit taking the same key and turns.
//
// Release, 15 cores, each build's benchmarks run five times interleaved, the
// build before this work and the one after it run one after the other, load
// 5 to 12 (in brackets a second pair, the final build, at a load of 5 to 20),
// min/median:
//   key with its turns: before 5.22/5.55 ms (5.46/5.70), after 1.32/1.34 ms
//     (1.48/1.66), beside the bare QTextEdit's 1.52/1.55 (1.64/1.78): under
//     8 ms and within 3x the bare editor, met (0.9x); in the note before
//     7.29/8.70 ms (8.23/8.84), after 1.97/2.04 (1.88/2.15), 1.3x;
//   typing every 60 ms, median key: before 7.51/8.11 ms (8.91/9.32), after
//     1.25/1.49 (1.62/1.70), bare 1.68/1.94 (2.21/2.25); in the note before
//     8.82/8.97 ms (8.74/10.1), after 3.26/3.54 (2.92/3.14), 1.3-1.9x the
//     bare editor. Longest turn: before 20.9/21.1 ms (23.4/26.3), one turn
//     over 16 ms in 6 s, after 2.49/13.2 (2.95/15.8), none; in the note
//     before 22.0/22.8 ms (22.1/25.0), 2 or 3 turns over 16 ms, after
//     17.3/21.1 (16.4/20.5), 1 or 2: missed there. That turn is a key that
//     met a collection of the script engine's whole heap (8 to 9 ms of
//     marking and 2 of sweeping for this document's Yjs state; Qt 6.4's
//     engine does not collect incrementally), which the keystrokes'
//     allocations bring about now and then (about 630 small cells a key in
//     the bundle, down from 1,400);
//   the forced frames: key to both whole frames before 5.52/5.95 ms, after
//     2.02/2.17 (bare 1.03/1.05 with its one); the note's 7.09/8.35 to
//     2.77/3.09; the bundle alone 1.84/1.87 to 0.75/0.78; a collaborator's
//     change 4.11/4.87 to 1.50/1.57; a scroll frame 1.28/1.30 to 0.69/0.72.
//   Before, each key walked all 2,000 blocks a dozen times in the bundle, made
//   new textblock objects for every block after it, sorted and placed every
//   view again, built the field's text twice and repainted the whole viewport
//   in two frames, shaping every line on screen again. What is left of a key
//   is the bundle's edit (the Yjs transaction and the JSON across the
//   engine), laying out and painting the one field, and in the note the
//   Markdown of the whole body, which is one text (0.4 to 0.5 ms).
//   A field keeps its laid-out glyphs: 2,000 blocks all laid out hold 8.7 MB
//   more (50 MB against 41).
// Later, the collaboration engine collects its heap once its calls paused
// for half a second (ScriptBundle::collectWhenIdle), and both typing runs
// begin after the loop turned a second with nothing typed, as a person looks
// at a text before typing in it. Release, 15 cores at a load of 3 to 12
// (other builds running), the three typing benchmarks five times
// interleaved in one process, the build before and the one after run one
// after the other, twice: ten runs each (min/median/max):
//   note, longest turn: before 6.09/15.19/20.20 ms, a turn over 16 ms in 4
//     of the 10 runs; after 5.36/5.98/7.17 ms, none: goal met (the longest
//     turn is now the first key, 5.4 to 7.2 ms); median key 2.46 before,
//     2.34 after; bare 1.79 and 1.69;
//   block editor, longest turn: before 2.58/13.55/16.47 ms (one over 16 ms,
//     six runs at 12.7 to 16.5), after 2.51/2.93/3.28 ms, none.
// A collection is triggered by an allocation that finds no room once the
// heap is twice what the last collection left (or by the engine's texts
// outgrowing their own limit); for this document's state it marks 9 ms and
// sweeps 3 to 4, about once in 150 keys at this pace. After a collection while
// the user paused, the keys that follow have that room again: a burst of
// more than some 150 keys (9 s) without a half-second pause still meets one,
// which is the floor while Qt 6.4's engine collects the whole heap at once.
//
// The floor's text was JSON lines of the blocks before; the keystroke
// benchmarks with the loop take the frames the editor asks for and force no
// repaint of the whole viewport, which for Qt's own editor shapes every
// visible line again (2 ms more a key than its own frame).
//
// Spelling is on as in the program: the host's Hunspell channel answers for
// the whole run.
//
// Times are wall-clock.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/notes/note_rich_editor.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "engine/core/binary_messenger.h"
#include "features/notes/note_markdown.h"
#include "host/linux/spell_check_handler.h"

#include "paced_typing.h"

namespace quorvel {
namespace {

constexpr int kBlocks = 2000;

// The host's spell-check channel, answered for the whole run as the program
// does from its start: a checker that first finds no channel turns spelling
// off for good, so wiring it later (or for one benchmark only) left every
// benchmark after the first that checked without spelling, and a messenger
// that went with one benchmark left the checker calling through it.
struct Spelling {
  engine::DirectMessenger messenger;
  SpellCheckHandler handler{messenger};
};

QApplication& application() {
  static int argc = 1;
  static char name[] = "plain_editor_bench";
  static char* argv[] = {name, nullptr};
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static auto* app = [] {
    auto* made = new QApplication(argc, argv);
    setAssetsDirectory(QStringLiteral(QUORVEL_ASSETS_DIR));
    registerQuorvelFonts();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
    // Kept to the end of the process, as the program keeps its own.
    static auto* spelling = new Spelling;
    nativePlainSpellChecker().setMessenger(&spelling->messenger);
    return made;
  }();
  return *app;
}

// Runs the loop for `ms`: the checks of the fields just shown, and what else
// opening queued, are done before anything is timed.
void settle(int ms = 500) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// How long the loop turns between a document showing and the first key of
// the typing benchmarks, as a person looks at a text before typing in it.
constexpr int kLookMs = 1000;

// The loop's turns until `done`, at most `limit` of them; false when it never was.
bool turnsUntil(const std::function<bool()>& done, int limit = 50) {
  for (int i = 0; i < limit; ++i) {
    if (done()) return true;
    QCoreApplication::processEvents();
  }
  return done();
}

// Counts the frames a widget paints: the keystroke benchmarks take the frames
// the editor asks for in the loop's turns, and show that each key got one.
class FrameCount final : public QObject {
 public:
  explicit FrameCount(QWidget* viewport) { viewport->installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++frames;
    return false;
  }
  int frames = 0;
};

std::shared_ptr<YjsBridge> bridge() {
  static const auto shared = [] {
    QFile file(QStringLiteral(QUORVEL_ASSETS_DIR "/js/yjs_bridge.js"));
    file.open(QIODevice::ReadOnly);
    return YjsBridge::fromSource(QString::fromUtf8(file.readAll()));
  }();
  return shared;
}

Json textNode(const std::string& text) { return Json{{"type", "text"}, {"text", text}}; }

QList<Json> document() {
  QList<Json> blocks;
  for (int i = 0; i < kBlocks; ++i) {
    const std::string n = std::to_string(i);
    if (i % 10 == 0) {
      blocks << Json{{"type", "heading"},
                     {"attrs", {{"level", 2}}},
                     {"content", Json::array({textNode("Section " + n)})}};
    } else if (i % 10 == 5) {
      blocks << Json{
          {"type", "bulletList"},
          {"content",
           Json::array(
               {Json{{"type", "listItem"},
                     {"content", Json::array({Json{{"type", "paragraph"},
                                                   {"content", Json::array({textNode("Item " + n)})}}})}}})}};
    } else {
      blocks << Json{
          {"type", "paragraph"},
          {"content", Json::array({textNode("Paragraph " + n +
                                            " holds a sentence long enough to wrap onto a second line at "
                                            "this width, with a few more words for good measure."),
                                   Json{{"type", "text"},
                                        {"text", " bold"},
                                        {"marks", Json::array({Json{{"type", "bold"}}})}}})}};
    }
  }
  return blocks;
}

QString markdownOf(const QList<Json>& blocks) {
  Json array = Json::array();
  for (const Json& block : blocks) array.push_back(block);
  return blocksToMarkdown(array);
}

// The floor: Qt's own rich text editor of the same size holding the same
// document (headings, lists, bold), the caret in its middle.
struct BareEditor {
  BareEditor() {
    edit.setMarkdown(markdownOf(document()));
    edit.resize(900, 1000);
    edit.show();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    edit.setFocus();
    edit.viewport()->repaint();
  }
  QTextEdit edit;
};

struct Fixture {
  Fixture()
      : host(PlainLocalDocument::open(bridge(), QStringLiteral("bench%1").arg(++count), document()), [] {}),
        editor(&host, &controller, PlainEditorOptions{.onEdited = [] {}}) {
    editor.resize(900, 1000);
    editor.show();
    frame();
    frame();
    controller.goToBlock(kBlocks / 2);
    frame();
    frame();
  }
  void frame() {
    editor.viewport()->repaint();
    editor.runFrameJobs();
    QCoreApplication::processEvents();
  }
  static inline int count = 0;
  PlainEditorController controller;
  PlainLocalHost host;
  PlainEditor editor;
};

void key(QWidget* widget, const QString& text) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, text);
  QApplication::sendEvent(widget, &press);
}

void BM_KeystrokeToPaint(benchmark::State& state) {
  application();
  Fixture f;
  for (auto _ : state) {
    key(&f.editor, QStringLiteral("a"));
    f.editor.viewport()->repaint();  // the frame that sends the text
    f.editor.runFrameJobs();
    f.editor.viewport()->repaint();  // the frame that shows the document's answer
  }
  state.counters["fields_laid_out"] = f.editor.laidOutFieldCount();
}
BENCHMARK(BM_KeystrokeToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// What the user waits for: the key to the frame that shows the typed letter
// (the field's own text); sending it to the document follows that frame.
void BM_KeystrokeToFirstPaint(benchmark::State& state) {
  application();
  Fixture f;
  for (auto _ : state) {
    key(&f.editor, QStringLiteral("a"));
    f.editor.viewport()->repaint();
    state.PauseTiming();
    f.editor.runFrameJobs();
    f.editor.viewport()->repaint();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_KeystrokeToFirstPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor of a keystroke in the editor: the collaboration bundle's own edit
// of the same document and its selection sync, without any view.
void BM_KeystrokeBundleAlone(benchmark::State& state) {
  application();
  std::unique_ptr<PlainLocalDocument> doc;
  try {
    doc = PlainLocalDocument::open(bridge(), QStringLiteral("alone%1").arg(++Fixture::count), document());
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  const PlainLayout layout = PlainLayout::of(doc->blocks());
  qint64 at = layout.textblocks()[layout.textblocks().size() / 2]->start() + 3;
  for (auto _ : state) {
    try {
      doc->textInput(at, at, QStringLiteral("a"), PlainSelection::text(at, at));
    } catch (const std::exception& e) {
      state.SkipWithError(e.what());
      break;
    }
    ++at;
    doc->select(PlainSelection::caret(at));
  }
  // Left open, every repetition's document stayed in the engine's heap, which
  // each collection walks: the benchmarks after it ran over a growing heap.
  doc->destroy();
}
BENCHMARK(BM_KeystrokeBundleAlone)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_KeystrokeBareTextEdit(benchmark::State& state) {
  application();
  BareEditor bare;
  for (auto _ : state) {
    key(&bare.edit, QStringLiteral("a"));
    bare.edit.viewport()->repaint();
  }
}
BENCHMARK(BM_KeystrokeBareTextEdit)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The key with the event loop turning as the program's does: the turns until
// the typed text reached the document, then the one that takes what that
// queued. The frames are those the editor asks for, painted in those turns
// (the one that shows the letter, the one that shows the document's answer):
// frames_per_key counts them. A full repaint forced on top would time a
// frame no user waits for, and Qt's own editor shapes every visible line
// again for it (2 ms more a key than the frame it asks for itself).
void BM_KeystrokeTurnToPaint(benchmark::State& state) {
  application();
  Fixture f;
  settle();
  PlainLocalDocument& doc = f.host.document();
  const FrameCount count(f.editor.viewport());
  int keys = 0;
  for (auto _ : state) {
    const qint64 revision = doc.revision();
    key(&f.editor, QStringLiteral("a"));
    if (!turnsUntil([&] { return doc.revision() != revision; })) {
      state.SkipWithError("the key never reached the document");
      break;
    }
    QCoreApplication::processEvents();
    ++keys;
  }
  state.counters["frames_per_key"] = keys ? double(count.frames) / keys : 0;
}
BENCHMARK(BM_KeystrokeTurnToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_KeystrokeTurnBareTextEdit(benchmark::State& state) {
  application();
  BareEditor bare;
  settle();
  const FrameCount count(bare.edit.viewport());
  int keys = 0;
  for (auto _ : state) {
    key(&bare.edit, QStringLiteral("a"));
    QCoreApplication::processEvents();
    ++keys;
  }
  state.counters["frames_per_key"] = keys ? double(count.frames) / keys : 0;
}
BENCHMARK(BM_KeystrokeTurnBareTextEdit)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A key every 60 ms for six seconds in the middle of the document: the
// median key (its turns with their frames) and the longest turn of the loop.
void BM_TypingEvery60ms(benchmark::State& state) {
  application();
  Fixture f;
  settle(kLookMs);
  PlainLocalDocument& doc = f.host.document();
  const qint64 first = doc.revision();
  for (auto _ : state) {
    bench::PacedTyping run = bench::typeEvery60ms(
        &f.editor,
        [&] {
          const qint64 revision = doc.revision();
          turnsUntil([&] { return doc.revision() != revision; });
          QCoreApplication::processEvents();
        },
        [] {});
    bench::reportTyping(state, run);
    state.counters["keys_sent"] = double(doc.revision() - first);
  }
}
BENCHMARK(BM_TypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_BareTypingEvery60ms(benchmark::State& state) {
  application();
  BareEditor bare;
  settle();
  for (auto _ : state) {
    bench::PacedTyping run = bench::typeEvery60ms(
        &bare.edit, [] { QCoreApplication::processEvents(); }, [] {});
    bench::reportTyping(state, run);
  }
}
BENCHMARK(BM_BareTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

QCoro::Task<std::shared_ptr<YjsBridge>> benchBridge() { co_return bridge(); }

// A keystroke in a note's rich editor: the key, the frame that sends it, the
// frame that shows it, and then the note written back as Markdown once.
void BM_NoteRichKeystrokeToPaint(benchmark::State& state) {
  application();
  Json blocks = Json::array();
  for (const Json& block : document()) blocks.push_back(block);
  const QString markdown = blocksToMarkdown(blocks);
  PlainEditorController controller;
  int writes = 0;
  NoteRichEditor::Actions actions;
  actions.changed = [&writes](const QString&) { ++writes; };
  NoteRichEditor note(QStringLiteral("bench"), markdown, {}, &controller, std::move(actions), benchBridge);
  note.resize(900, 1000);
  note.show();
  for (int i = 0; i < 100 && !note.opened(); ++i) QCoreApplication::processEvents();
  if (!note.opened()) {
    state.SkipWithError("the note's document did not open");
    return;
  }
  PlainEditor& editor = *note.editor();
  const auto frame = [&editor] {
    editor.viewport()->repaint();
    editor.runFrameJobs();
  };
  frame();
  controller.goToBlock(int(editor.layout().blockCount() / 2));
  frame();
  QCoreApplication::processEvents();
  writes = 0;
  int iterations = 0;
  for (auto _ : state) {
    key(&editor, QStringLiteral("a"));
    frame();
    editor.viewport()->repaint();
    QCoreApplication::processEvents();  // the note written out once the frame is done
    ++iterations;
  }
  state.counters["writes_per_key"] = iterations ? double(writes) / iterations : 0;
  state.counters["blocks"] = double(editor.layout().blockCount());
}
BENCHMARK(BM_NoteRichKeystrokeToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Only the part a user waits for: the key to the frames that show it.
void BM_NoteRichKeystrokeToPaintWithoutWrite(benchmark::State& state) {
  application();
  Json blocks = Json::array();
  for (const Json& block : document()) blocks.push_back(block);
  PlainEditorController controller;
  NoteRichEditor note(QStringLiteral("bench-w"), blocksToMarkdown(blocks), {}, &controller, {}, benchBridge);
  note.resize(900, 1000);
  note.show();
  for (int i = 0; i < 100 && !note.opened(); ++i) QCoreApplication::processEvents();
  if (!note.opened()) {
    state.SkipWithError("the note's document did not open");
    return;
  }
  PlainEditor& editor = *note.editor();
  editor.viewport()->repaint();
  editor.runFrameJobs();
  controller.goToBlock(int(editor.layout().blockCount() / 2));
  editor.viewport()->repaint();
  editor.runFrameJobs();
  QCoreApplication::processEvents();
  for (auto _ : state) {
    key(&editor, QStringLiteral("a"));
    editor.viewport()->repaint();
    editor.runFrameJobs();
    editor.viewport()->repaint();
    state.PauseTiming();
    QCoreApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_NoteRichKeystrokeToPaintWithoutWrite)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A note's rich editor over the same blocks, its caret in the middle, the
// Markdown written out counted.
struct NoteFixture {
  NoteFixture()
      : note(QStringLiteral("bench-n%1").arg(++Fixture::count), markdownOf(document()), {}, &controller,
             actions(), benchBridge) {
    note.resize(900, 1000);
    note.show();
    for (int i = 0; i < 100 && !note.opened(); ++i) QCoreApplication::processEvents();
    if (!note.opened()) return;
    PlainEditor& editor = *note.editor();
    editor.viewport()->repaint();
    editor.runFrameJobs();
    controller.goToBlock(int(editor.layout().blockCount() / 2));
    editor.viewport()->repaint();
    editor.runFrameJobs();
    settle();
  }
  NoteRichEditor::Actions actions() {
    NoteRichEditor::Actions out;
    out.changed = [this](const QString&) { ++writes; };
    return out;
  }
  // The key's turns: until the typed text reached the note's document and
  // the note was written out, then the turn that takes what those queued.
  bool keyTurns() {
    const int before = writes;
    const bool written = turnsUntil([&] { return writes != before; });
    QCoreApplication::processEvents();
    return written;
  }
  int writes = 0;
  PlainEditorController controller;
  NoteRichEditor note;
};

void BM_NoteRichKeystrokeTurnToPaint(benchmark::State& state) {
  application();
  NoteFixture f;
  if (!f.note.opened()) {
    state.SkipWithError("the note's document did not open");
    return;
  }
  PlainEditor& editor = *f.note.editor();
  const FrameCount count(editor.viewport());
  int keys = 0;
  for (auto _ : state) {
    key(&editor, QStringLiteral("a"));
    if (!f.keyTurns()) {
      state.SkipWithError("the key was never written out");
      break;
    }
    ++keys;
  }
  state.counters["frames_per_key"] = keys ? double(count.frames) / keys : 0;
}
BENCHMARK(BM_NoteRichKeystrokeTurnToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_NoteRichTypingEvery60ms(benchmark::State& state) {
  application();
  NoteFixture f;
  if (!f.note.opened()) {
    state.SkipWithError("the note's document did not open");
    return;
  }
  PlainEditor& editor = *f.note.editor();
  settle(kLookMs);
  const int first = f.writes;
  for (auto _ : state) {
    bench::PacedTyping run = bench::typeEvery60ms(
        &editor, [&] { f.keyTurns(); }, [] {});
    bench::reportTyping(state, run);
    state.counters["writes"] = double(f.writes - first);
  }
}
BENCHMARK(BM_NoteRichTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// A plain-text paste of 1.1 MB (16,900 lines of 72 characters, a blank
// line after every eighth) and a key in one long paragraph, each timed from
// the key to the frame that shows its end with the note's Markdown written
// out, the loop turning as the program's does, each turn with the frame the
// window asks for; the longest turn is the longest the window froze.
//   Debug build, load of 9 to 12, one run each:
//     paste into the block editor: as one edit (as before) 3,365 ms, all of
//       it one frozen turn of 3,177 ms; in pieces of 96 K characters, one a
//       turn, 5,050 ms, the longest turn 580 ms; in pieces of 32 K 7,350 ms,
//       longest 295 ms. Into a note (96 K pieces, the Markdown written after
//       each): before 3,573 ms in one turn of 3,252; after 6,553 ms, longest
//       turn 663 ms. Qt's own editor takes the same paste in one turn of
//       594 to 662 ms. The goal (no frozen frame) is missed in this build:
//       the window now paints the text growing every half second or so
//       instead of freezing for the whole paste, about as long as Qt's own
//       editor freezes. The floor is each piece's edit in the collaboration
//       bundle, which walks the whole document for the caret's place, and
//       later pieces meet a longer document; the pieces cost twice the one
//       edit in all. Before the change, the views of a paste's new blocks
//       were each looked up in every view (a list of 17,000 searched 17,000
//       times), which is now one index.
//     a key in the middle of one paragraph of 1 K / 100 K characters: 4.1 /
//       87 to 95 ms, Qt's own editor 0.9 / 28 to 30 ms: missed past some
//       10 K characters (the typing goal is 8 ms and 3x Qt's editor).
//   Later, release, 15 cores at a load of 5 to 12, each build run twice, one
//   after the other, with its own collaboration bundle (the bundle is read
//   from the assets at run time, so a build's figures are only its own with
//   its bundle in place):
//     a key in one paragraph of 1 K / 100 K characters: before 2.89-2.94 /
//       65.5-67.6 ms (longest turn 39-40 ms), after 2.80-2.81 / 40.9-42.0 ms
//       (longest turn 19 ms); Qt's own editor 0.9 / 28 ms. 100 K: within 3x
//       Qt's editor (1.5x), met; under 8 ms missed, the floor being the
//       paragraph's layout, which Qt redoes whole for a key in its own editor
//       too (13 to 19 ms for the paragraph alone, shaping most of it). 1 K:
//       under 8 ms, met; 3.1x Qt's editor, just missed (the fixed cost of a
//       key: the bundle's call and two frames). Before, a quarter of the
//       100 K key was the bundle comparing the paragraph's old and new text
//       character by character to find the change, which the edit now names;
//       after, the script engine is 3 % of the key's samples (reading its
//       answer, the whole block as JSON, 2 %; the Markdown 1 %), text layout
//       and shaping 63 %. The field now makes the one edit in its shown
//       document (as Qt's editor does) instead of building it again, which
//       measured no faster on its own: the layout of the paragraph is the
//       cost either way. A recheck of spelling after a pause sends only the
//       words the edit touched.
//     the paste in pieces: the pieces' edit in the bundle no longer walks,
//       copies and compares the whole document but puts the blocks in
//       between two, and costs what the piece holds, about 0.15 ms a line
//       (the total is the same for 8 K to 96 K pieces). 96 K pieces: before
//       3,099 ms, longest turn 378 ms; after 2,310 ms, 242. 32 K: 4,652 /
//       229 to 2,489 / 129. 16 K: 2,461 / 84; 8 K: 2,876 / 81. Pieces are
//       now of 16 K: into a note before 3,146 ms, longest turn 385 ms, after
//       2,776 to 3,021 / 92 to 117 (two runs). No turn shorter than some
//       80 ms is reached with smaller pieces, while a 16 K piece's own edit
//       is some 35 ms (at 0.15 ms a line): the longer turns fall where the
//       script engine collects its whole heap, which holds the whole pasted
//       document (its marking is a tenth of the paste's samples; Qt 6.4's
//       engine does not collect incrementally). The goal of no frozen frame
//       is missed, with that floor; Qt's own editor takes the paste in one
//       turn of 613 ms in this build.

// Text as another program hands it over: lines of prose of `width`
// characters, a blank line after every eighth, `bytes` in all; a width of 0
// is one line without any line end.
QString pastedText(qsizetype bytes, int width) {
  const QString words = QStringLiteral("the sample was washed twice in buffer and spun down at low speed ");
  QString out;
  out.reserve(bytes + words.size());
  int lines = 0;
  while (out.size() < bytes) {
    if (width == 0) {
      out += words;
      continue;
    }
    // Numbered, so that the end of the text is found once it all arrived.
    QString line = QString::number(lines) + u' ';
    while (line.size() < width) line += words;
    line.truncate(width);
    out += line;
    out += u'\n';
    if (++lines % 8 == 0) out += u'\n';
  }
  out.truncate(bytes);
  return out;
}

// Ctrl+V as the keyboard sends it to the focused widget.
void pasteKey(QWidget* window) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
  QApplication::sendEvent(window, &press);
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
  QApplication::sendEvent(window, &release);
}

// The loop turned until `done`, each turn with the frame the window asks for:
// the whole wait and its longest turn (a frozen window), in ms.
struct Wait {
  double total = 0;
  double longestTurn = 0;
  bool done = false;
};
// `start` (the key) counts as the first turn.
Wait turnUntil(QWidget* window, const std::function<void()>& start, const std::function<bool()>& done,
               double limitMs) {
  Wait wait;
  QElapsedTimer all;
  all.start();
  start();
  wait.longestTurn = all.nsecsElapsed() / 1e6;
  while (all.nsecsElapsed() / 1e6 < limitMs) {
    QElapsedTimer turn;
    turn.start();
    QCoreApplication::processEvents();
    bench::paintChanged(window);
    wait.longestTurn = std::max(wait.longestTurn, turn.nsecsElapsed() / 1e6);
    if (done()) {
      wait.done = true;
      break;
    }
  }
  wait.total = all.nsecsElapsed() / 1e6;
  return wait;
}

void reportWait(benchmark::State& state, const Wait& wait) {
  state.SetIterationTime(wait.total / 1e3);
  state.counters["longest_turn_ms"] = wait.longestTurn;
}

// A note of a few paragraphs, shown in its own window, the caret in its
// second paragraph; every Markdown written out is kept.
struct SmallNote {
  explicit SmallNote(const QString& markdown)
      : note(QStringLiteral("bench-s%1").arg(++Fixture::count), markdown, {}, &controller, actions(),
             benchBridge) {
    note.resize(900, 1000);
    note.show();
    for (int i = 0; i < 100 && !note.opened(); ++i) QCoreApplication::processEvents();
    if (!note.opened()) return;
    note.activateWindow();
    QApplication::setActiveWindow(&note);
    note.editor()->setFocus();
    bench::paintChanged(&note);
    controller.goToBlock(1);
    bench::paintChanged(&note);
    settle();
  }
  NoteRichEditor::Actions actions() {
    NoteRichEditor::Actions out;
    out.changed = [this](const QString& text) { written = text; };
    return out;
  }
  PlainEditorController controller;
  QString written;
  NoteRichEditor note;
};

QString smallNoteText() {
  return QStringLiteral(
      "# Washing\n\nFirst paragraph of the method.\n\nSecond paragraph of it.\n\nThe end.\n");
}

// A plain-text paste of 1.1 MB into a note: Ctrl+V to the frame that shows
// it with its Markdown written out, and the longest turn of the loop on the
// way. range(0): the width of the pasted lines (0: one line).
void BM_NotePastePlainText(benchmark::State& state) {
  application();
  const QString text = pastedText(1100 * 1000, int(state.range(0)));
  for (auto _ : state) {
    SmallNote f(smallNoteText());
    if (!f.note.opened()) {
      state.SkipWithError("the note's document did not open");
      return;
    }
    QGuiApplication::clipboard()->setText(text);
    const qsizetype before = f.written.size();
    const Wait wait = turnUntil(
        f.note.window(), [&] { pasteKey(f.note.editor()); },
        // Every pasted line is a paragraph of its own: the Markdown grows by
        // more than the text once all of it arrived.
        [&] { return f.written.size() >= before + text.size(); }, 300000);
    if (!wait.done) {
      state.SkipWithError("the paste never reached the note's Markdown");
      return;
    }
    reportWait(state, wait);
    state.counters["blocks"] = double(f.note.editor()->layout().blockCount());
  }
}
BENCHMARK(BM_NotePastePlainText)
    ->Arg(72)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// The same paste into the block editor alone, in pieces of range(0)
// characters a turn, and (a range beyond the text) as one edit, as before.
void BM_EditorPastePlainText(benchmark::State& state) {
  application();
  const QString text = pastedText(1100 * 1000, 72);
  for (auto _ : state) {
    PlainEditorController controller;
    PlainLocalHost host(
        PlainLocalDocument::open(
            bridge(), QStringLiteral("paste%1").arg(++Fixture::count),
            {Json{{"type", "paragraph"}, {"content", Json::array({textNode("First paragraph.")})}}}),
        [] {});
    PlainEditorOptions options;
    options.pastePieceChars = state.range(0);
    PlainEditor editor(&host, &controller, std::move(options));
    editor.resize(900, 1000);
    editor.show();
    QApplication::setActiveWindow(&editor);
    editor.setFocus();
    editor.setSelection(PlainSelection::caret(6));
    settle();
    QGuiApplication::clipboard()->setText(text);
    const qsizetype expected = text.count(u'\n') + 1;
    const Wait wait = turnUntil(
        &editor, [&] { pasteKey(&editor); }, [&] { return host.blocks().size() > expected; }, 300000);
    if (!wait.done) {
      state.SkipWithError("the paste never reached the document");
      return;
    }
    reportWait(state, wait);
    state.counters["blocks"] = double(host.blocks().size());
  }
}
BENCHMARK(BM_EditorPastePlainText)
    ->Arg(96 * 1024)
    ->Arg(32 * 1024)
    ->Arg(16 * 1024)
    ->Arg(8 * 1024)
    ->Arg(1 << 30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// The same paste into Qt's own editor and its frame.
void BM_BarePastePlainText(benchmark::State& state) {
  application();
  const QString text = pastedText(1100 * 1000, int(state.range(0)));
  for (auto _ : state) {
    QTextEdit edit;
    edit.setMarkdown(smallNoteText());
    edit.resize(900, 1000);
    edit.show();
    edit.setFocus();
    settle();
    QGuiApplication::clipboard()->setText(text);
    const int before = edit.document()->characterCount();
    const Wait wait = turnUntil(
        &edit, [&] { pasteKey(&edit); }, [&] { return edit.document()->characterCount() > before; }, 300000);
    reportWait(state, wait);
  }
}
BENCHMARK(BM_BarePastePlainText)
    ->Arg(72)
    ->Arg(0)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseManualTime();

// A key in the middle of one long paragraph of range(0) characters: the key
// to the frame that shows it and the note's Markdown written out.
void BM_NoteKeyInLongParagraph(benchmark::State& state) {
  application();
  const QString paragraph = pastedText(state.range(0), 0).trimmed();
  SmallNote f(QStringLiteral("# Washing\n\n") + paragraph + QStringLiteral("\n\nThe end.\n"));
  if (!f.note.opened()) {
    state.SkipWithError("the note's document did not open");
    return;
  }
  PlainEditor& editor = *f.note.editor();
  const qint64 middle = editor.layout().textblocks()[1]->start() + paragraph.size() / 2;
  editor.setSelection(PlainSelection::text(middle, middle));
  bench::paintChanged(&f.note);
  settle();
  double longest = 0;
  for (auto _ : state) {
    const QString before = f.written;
    const Wait wait = turnUntil(
        f.note.window(), [&] { key(f.note.editor(), QStringLiteral("a")); },
        [&] { return f.written != before; }, 120000);
    if (!wait.done) {
      state.SkipWithError("the key was never written out");
      return;
    }
    state.SetIterationTime(wait.total / 1e3);
    longest = std::max(longest, wait.longestTurn);
  }
  state.counters["longest_turn_ms"] = longest;
}
BENCHMARK(BM_NoteKeyInLongParagraph)
    ->Arg(1000)
    ->Arg(100 * 1000)
    ->Arg(1100 * 1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

// The same key in Qt's own editor holding the same paragraph.
void BM_BareKeyInLongParagraph(benchmark::State& state) {
  application();
  const QString paragraph = pastedText(state.range(0), 0).trimmed();
  QTextEdit edit;
  edit.setPlainText(QStringLiteral("Washing\n") + paragraph + QStringLiteral("\nThe end."));
  edit.resize(900, 1000);
  edit.show();
  edit.setFocus();
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(8 + int(paragraph.size() / 2));
  edit.setTextCursor(cursor);
  settle();
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    key(&edit, QStringLiteral("a"));
    QCoreApplication::processEvents();
    bench::paintChanged(&edit);
    state.SetIterationTime(timer.nsecsElapsed() / 1e9);
  }
}
BENCHMARK(BM_BareKeyInLongParagraph)
    ->Arg(1000)
    ->Arg(100 * 1000)
    ->Arg(1100 * 1000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseManualTime();

void BM_RemoteChangeToOneBlock(benchmark::State& state) {
  application();
  Fixture f;
  int block = 0;
  int layouts = 0;
  for (auto _ : state) {
    const qint64 at = f.editor.layout().textblocks()[(block++ * 37) % 1500]->start() + 1;
    const int before = PlainEditorTestAccess::blockLayouts(f.editor);
    f.host.beforeExternalChange();
    f.host.onExternalChange(f.host.document().textInput(at, at, QStringLiteral("z"), f.editor.selection()));
    f.editor.viewport()->repaint();
    layouts = std::max(layouts, PlainEditorTestAccess::blockLayouts(f.editor) - before);
  }
  state.counters["max_blocks_laid_out"] = layouts;
}
BENCHMARK(BM_RemoteChangeToOneBlock)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ScrollFrame(benchmark::State& state) {
  application();
  Fixture f;
  QScrollBar* bar = f.editor.verticalScrollBar();
  bar->setValue(0);
  double worst = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    bar->setValue(bar->value() + 40 >= bar->maximum() ? 0 : bar->value() + 40);
    f.editor.viewport()->repaint();
    worst = std::max(worst, timer.nsecsElapsed() / 1e6);
  }
  state.counters["worst_frame_ms"] = worst;
  state.counters["fields_laid_out"] = f.editor.laidOutFieldCount();
}
BENCHMARK(BM_ScrollFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Learning a word makes every field check again at once; each check is one
// timer event, so the loop never waits longer than the slowest check.
void BM_RecheckAllFields(benchmark::State& state) {
  application();
  Fixture f;
  QCoreApplication::processEvents();
  double worst = 0;
  int events = 0;
  for (auto _ : state) {
    const int rules = nativePlainSpellChecker().rulesRevision();
    QCoro::waitFor(nativePlainSpellChecker().ignore(QStringLiteral("zzqx%1").arg(events)));
    if (nativePlainSpellChecker().rulesRevision() == rules) {
      state.SkipWithError("the word was not taken: spelling is off");
      break;
    }
    QElapsedTimer total;
    total.start();
    // Each pass of the loop runs the timers that are due: measure the passes.
    for (int pass = 0; pass < 20000 && total.elapsed() < 5000; ++pass) {
      QElapsedTimer one;
      one.start();
      QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
      worst = std::max(worst, one.nsecsElapsed() / 1e6);
      ++events;
    }
  }
  state.counters["worst_event_ms"] = worst;
}
BENCHMARK(BM_RecheckAllFields)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace quorvel
