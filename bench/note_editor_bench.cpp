// The note editor offscreen at 720 by 900 pixels (the library's note pane)
// with a 2,000-block note (about 200 KB of Markdown) open in Markdown mode,
// signed in and editable, its controller autosaving against the loopback
// service and keeping its drafts in the encrypted store:
// - a keystroke in the middle of the body to its painted frame: the key,
//   the turn that takes what it queued (the controller's news, which the
//   pane refreshes from) and a repaint of the pane, beside a bare
//   QPlainTextEdit and a bare QTextEdit of the pane's size holding the same
//   text, taking the same key and painting;
// - typing at a person's pace (bench/paced_typing.h), a key every 60 ms for
//   six seconds with the event loop running between keys, beside the bare
//   QPlainTextEdit typed in the same way: the median key and the longest turn
//   of the loop, and whether the word count describes the last text once
//   typing stops.
// A third floor stands beside both: a bare QTextEdit as tall as the same
// text inside a scroll area of the pane's size, the pane's own design (its
// body grows with its text and scrolls with the header), where every edit
// places all the blocks after it again.
//   Release, 15 cores at a load of 9 to 13 (other builds running), three
//   runs each, before and after interleaved (min/median), note of 2,000
//   blocks, 123,000 characters:
//     before: a key 341/345 ms (three to four times a key: the field laid a
//       copy of the whole text out to answer each layout's question of its
//       height, and the word count ran a regular expression over the body);
//       typing every 60 ms, median key 366-378 ms, longest turn 473-487 ms,
//       17 keys in 6 s instead of 100, every turn over 16 ms; bare
//       QPlainTextEdit 1.07/1.12 ms a key, 0.76-0.84 ms typing; bare
//       QTextEdit 2.25/2.25 ms;
//     after: a key 3.43/3.56 ms, typing median 4.21-4.31 ms, longest turn
//       5.7-8.4 ms, no turn over 16 ms, the word count right once typing
//       pauses; the grown QTextEdit floor 2.58/2.60 ms a key, 3.11 ms typing;
//       bare QPlainTextEdit 1.12/1.13 ms, bare QTextEdit 2.26/2.26 ms.
//   Goal (under 8 ms and within 3x the bare editor) met against the body's
//   own kind of editor: 1.4x the grown QTextEdit, 1.6x a bare QTextEdit;
//   3.1x a bare QPlainTextEdit, which lays out only what it shows. Of the
//   rest, most is Qt's document layout placing every block after the edit
//   again (the grown floor's own cost), then the pane's refresh and the
//   draft kept for the store.
//
// The road a user takes: the library page at 1440 by 900 as the desktop
// program builds it (its services, navigator and preferences, the session's
// controllers), over a demo-like library of 24 folders, 300 papers and 120
// notes, with the large note open in Markdown in its 764-pixel pane. Beside
// it in the same run, the note editor alone at that size taking the
// controller's news, a bare QTextEdit and a bare QPlainTextEdit holding the
// same text. Each figure is a key, its event-loop turns and the window's
// next frame (what the key marked changed); typing is a key every 60 ms for
// six seconds, the median key and the longest turn, with whether the rail
// kept its rows (rail_kept) and whether the note's row shows the saved text
// once typing stops (saved_after_pause).
//   Release, 15 cores at a load of 5 to 16 (other builds and tests
//   running), five runs of the page before and five after, alternated, each
//   run interleaving its floors (min/median):
//     before (every change of the notes controller, each key's draft among
//       them, built the folder rail and its tags again and updated the
//       list): page key 6.09/6.58 ms; typing, median key 6.88/6.99 ms,
//       longest turn 8.2/9.8 ms (11.7 at most), the rail built again on
//       every key;
//     after (a key updates only the note's pane; the list follows when the
//       list of notes changes, the rail when their count does): page key
//       3.24/3.51 ms; typing 3.70/3.78 ms, longest turn 4.9/6.1 ms (10.9 at
//       most), the rail kept, the row right once saved;
//     floors, both runs: the editor alone 3.01-3.17/3.16-3.25 ms a key,
//       typing 3.55-3.66/3.70-3.79 ms; bare QTextEdit 2.34-2.37/2.39-2.41 ms,
//       typing 2.51-2.65/2.64-2.74 ms; bare QPlainTextEdit 0.99-1.10/
//       1.13-1.15 ms, typing 0.41-0.49/0.52-0.63 ms.
//   Goal (a key in the note on the page costs what the editor alone does)
//   met: the page is within 0.1-0.3 ms of the editor alone, where it was
//   twice it. Against the bare editors it stays where the editor alone is
//   (1.4x a bare QTextEdit, about 3x a bare QPlainTextEdit, see above).
//
// Times are wall-clock.

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextEdit>

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/app_config.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "design/assets.h"
#include "design/quorvel_theme.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/library/folder_pane.h"
#include "desktop/pages/library/folder_rail_row.h"
#include "desktop/pages/library/library_page.h"
#include "desktop/pages/notes/library_note_row.h"
#include "desktop/pages/notes/note_editor.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_fields.h"
#include "features/library/library_page_state.h"
#include "features/notes/note_words.h"
#include "features/notes/notes_controller.h"
#include "fixture_notes.h"
#include "fixture_service.h"
#include "services/auth_service.h"
#include "services/push_service.h"
#include "services/share_service.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/project_session.h"
#include "state/toasts.h"

#include "large_note.h"
#include "paced_typing.h"
#include "turn_profile.h"

namespace quorvel {
namespace {

using bench::largeNote;

QApplication& application() {
  static int argc = 1;
  static char name[] = "note_editor_bench";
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

bool spin(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class NoApprovalBrowser final : public ApprovalBrowser {
 public:
  bool open(const QUrl&) override { return false; }
};

class QuietHost final : public AppHost {
 public:
  void open(const LinkTarget&) override {}
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString&, const MessageOptions&) override {}
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
};

// User u1 signed in, editor of project p1, whose note n1 is the large note.
struct NotesWorld {
  test::FixtureService service;
  std::shared_ptr<test::FixtureNotes> notes = std::make_shared<test::FixtureNotes>();
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  QuorvelApi api{client};
  QTemporaryDir support;
  std::shared_ptr<MemoryCacheKeyStore> secrets = std::make_shared<MemoryCacheKeyStore>();
  std::unique_ptr<LocalStore> store;
  NoApprovalBrowser browser;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  std::unique_ptr<PushService> push;
  ShareService share;
  AppConfig config = AppConfig::fromValues("http://127.0.0.1:4000/api/v1", std::nullopt, false);
  std::unique_ptr<AppController> app;
  QuietHost host;
  std::unique_ptr<ProjectSession> session;
  std::unique_ptr<NotesController> controller;

  NotesWorld() {
    using test::FixtureReply;
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    service.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
    service.on("GET", "/api/v1/projects/p1/note-link-targets", FixtureReply::json(200, "[]"));
    test::FixtureNotes::serve(notes, service);
    notes->addNote("p1", nlohmann::json{{"id", "n1"},
                                        {"title", "Reading notes"},
                                        {"body_md", largeNote().toStdString()},
                                        {"version", 1},
                                        {"is_mine", true}});
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = support.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    secrets->setValue(AuthService::tokenKey, "tok");
    secrets->setValue(AuthService::tokenIdKey, "t9");
    QCoro::waitFor(
        store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
    auth = std::make_unique<AuthService>(secrets, client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    push = std::make_unique<PushService>(client, *store);
    app = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
    app->setNoConnectionCheck([] { return false; });
    QCoro::waitFor(app->initialize());
    session = std::make_unique<ProjectSession>(
        api, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "editor"}}),
        QStringLiteral("p1"));
    session->setControllerInputs(*app, host);
    controller = std::make_unique<NotesController>(api, *app, host, *session);
    QCoro::waitFor(controller->load());
  }
  ~NotesWorld() {
    controller->dispose();
    QCoro::waitFor(controller->afterDispose());
    controller.reset();
    session->dispose();
    service.release();
  }
};

// The pane with the note open in Markdown mode, the caret in the middle of
// its body and in view, the body holding the keyboard.
struct OpenNote {
  NotesWorld world;
  std::unique_ptr<NoteEditor> editor;

  // False (and the benchmark skipped) when the note did not open.
  bool open(benchmark::State& state) {
    editor = std::make_unique<NoteEditor>(*world.controller, QStringLiteral("n1"),
                                          QStringLiteral("All papers"), NoteEditor::Actions{});
    // As the library page has it: the pane takes the controller's news.
    QObject::connect(world.controller.get(), &ChangeNotifier::changed, editor.get(), &NoteEditor::refresh);
    editor->resize(720, 900);
    editor->show();
    QCoro::waitFor(world.controller->open(QStringLiteral("n1"), QStringLiteral("markdown")));
    if (!spin([&] { return editor->showsNote() && body() && body()->toPlainText() == largeNote(); })) {
      state.SkipWithError("the note did not open");
      return false;
    }
    QTextCursor cursor = body()->textCursor();
    cursor.setPosition(body()->document()->characterCount() / 2);
    body()->setTextCursor(cursor);
    QApplication::setActiveWindow(editor.get());
    body()->setFocus();
    // The body is as tall as its text inside the pane's scroll area: the
    // area scrolls to the caret.
    for (QScrollArea* area : editor->findChildren<QScrollArea*>()) {
      if (!area->widget() || !area->widget()->isAncestorOf(body())) continue;
      const QRect caret = body()->cursorRect();
      const QPoint at = body()->viewport()->mapTo(area->widget(), caret.center());
      area->ensureVisible(at.x(), at.y(), 0, 200);
    }
    QCoreApplication::processEvents();
    editor->repaint();
    return true;
  }
  [[nodiscard]] QTextEdit* body() const { return editor->bodyField()->textEdit(); }
  ~OpenNote() { editor.reset(); }
};

void key(QWidget* widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(widget, &press);
}

void BM_MarkdownNoteKeystrokeToPaint(benchmark::State& state) {
  application();
  OpenNote note;
  if (!note.open(state)) return;
  for (auto _ : state) {
    key(note.body());
    QCoreApplication::processEvents();
    note.editor->repaint();
  }
  state.counters["chars"] = double(note.body()->document()->characterCount());
}
BENCHMARK(BM_MarkdownNoteKeystrokeToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// A bare Qt edit of the pane's size holding the same text, caret in the middle.
template <class Edit>
struct BareEdit {
  Edit edit;
  BareEdit() {
    edit.setPlainText(largeNote());
    edit.resize(720, 900);
    edit.show();
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(edit.document()->characterCount() / 2);
    edit.setTextCursor(cursor);
    edit.ensureCursorVisible();
    QApplication::setActiveWindow(&edit);
    edit.setFocus();
    QCoreApplication::processEvents();
    edit.repaint();
  }
};

// The floors: the same key, turn and frame in a bare QPlainTextEdit and in a
// bare QTextEdit (the body's own kind of edit).
template <class Edit>
void bareKeystroke(benchmark::State& state) {
  application();
  BareEdit<Edit> bare;
  for (auto _ : state) {
    key(&bare.edit);
    QCoreApplication::processEvents();
    bare.edit.repaint();
  }
}
void BM_BarePlainTextEditKeystrokeToPaint(benchmark::State& state) { bareKeystroke<QPlainTextEdit>(state); }
BENCHMARK(BM_BarePlainTextEditKeystrokeToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_BareTextEditKeystrokeToPaint(benchmark::State& state) { bareKeystroke<QTextEdit>(state); }
BENCHMARK(BM_BareTextEditKeystrokeToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The floor of the pane's own design: a bare QTextEdit as tall as its text
// inside a scroll area of the pane's size (the body grows with its text and
// the pane scrolls it with the header), its height following the text.
struct GrownTextEdit {
  QScrollArea area;
  QTextEdit* edit = new QTextEdit;
  GrownTextEdit() {
    edit->setPlainText(largeNote());
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area.setWidgetResizable(true);
    area.setWidget(edit);
    area.resize(720, 900);
    area.show();
    edit->document()->setTextWidth(edit->viewport()->width());
    QObject::connect(edit->document(), &QTextDocument::contentsChanged, edit, [this] { fit(); });
    fit();
    QTextCursor cursor = edit->textCursor();
    cursor.setPosition(edit->document()->characterCount() / 2);
    edit->setTextCursor(cursor);
    QCoreApplication::processEvents();
    const QPoint at = edit->viewport()->mapTo(edit, edit->cursorRect().center());
    area.ensureVisible(at.x(), at.y(), 0, 200);
    QApplication::setActiveWindow(&area);
    edit->setFocus();
    QCoreApplication::processEvents();
    area.repaint();
  }
  void fit() { edit->setMinimumHeight(int(std::ceil(edit->document()->size().height()))); }
};

void BM_BareGrownTextEditKeystrokeToPaint(benchmark::State& state) {
  application();
  GrownTextEdit bare;
  for (auto _ : state) {
    key(bare.edit);
    QCoreApplication::processEvents();
    bare.area.repaint();
  }
  state.counters["height"] = bare.edit->height();
}
BENCHMARK(BM_BareGrownTextEditKeystrokeToPaint)->Unit(benchmark::kMillisecond)->MinTime(1.0);

using bench::PacedTyping;
using bench::reportTyping;

// The note typed in at a person's pace; beside the figures, whether the
// word count shown describes the body once typing has stopped.
void BM_MarkdownNoteTypingEvery60ms(benchmark::State& state) {
  application();
  OpenNote note;
  if (!note.open(state)) return;
  for (auto _ : state) {
    PacedTyping run = bench::typeEvery60ms(
        note.body(), [] { QCoreApplication::processEvents(); }, [&] { note.editor->repaint(); });
    const bool counted = spin([&] {
      return note.editor->wordCountText() == noteWordCountText(noteWordCount(note.body()->toPlainText()));
    });
    state.counters["words_right_after_pause"] = double(counted);
    reportTyping(state, run);
  }
}
BENCHMARK(BM_MarkdownNoteTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_BareTypingEvery60ms(benchmark::State& state) {
  application();
  BareEdit<QPlainTextEdit> bare;
  for (auto _ : state) {
    PacedTyping run = bench::typeEvery60ms(
        &bare.edit, [] { QCoreApplication::processEvents(); }, [&] { bare.edit.repaint(); });
    reportTyping(state, run);
  }
}
BENCHMARK(BM_BareTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_BareGrownTextEditTypingEvery60ms(benchmark::State& state) {
  application();
  GrownTextEdit bare;
  for (auto _ : state) {
    PacedTyping run = bench::typeEvery60ms(
        bare.edit, [] { QCoreApplication::processEvents(); }, [&] { bare.area.repaint(); });
    reportTyping(state, run);
  }
}
BENCHMARK(BM_BareGrownTextEditTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

// ---- The road a user takes: the note open on the library page -------------

// A demo-like library: 24 folders two deep, 300 papers, 120 notes spread over
// the root and the folders, the large note among the root's, as the desktop
// program builds the page around them (its services, navigator and
// preferences, the session's controllers), signed in as an editor.
struct LibraryWorld {
  static constexpr int kPapers = 300;
  static constexpr int kNotes = 120;
  test::FixtureService service;
  std::shared_ptr<test::FixtureNotes> notes = std::make_shared<test::FixtureNotes>();
  ApiClient client{QString::fromStdString(service.origin() + "/api/v1")};
  QuorvelApi api{client};
  QTemporaryDir support;
  std::shared_ptr<MemoryCacheKeyStore> secrets = std::make_shared<MemoryCacheKeyStore>();
  std::unique_ptr<LocalStore> store;
  NoApprovalBrowser browser;
  std::unique_ptr<AuthService> auth;
  std::unique_ptr<SyncService> sync;
  std::unique_ptr<PushService> push;
  ShareService share;
  AppConfig config = AppConfig::fromValues("http://127.0.0.1:4000/api/v1", std::nullopt, false);
  std::unique_ptr<AppController> app;
  DesktopNavigator navigator;
  ToastController toasts;
  std::unique_ptr<PreferencesController> preferences;
  std::unique_ptr<DesktopServices> locator;
  std::unique_ptr<ProjectSession> session;

  static nlohmann::json folderTree() {
    nlohmann::json tree = nlohmann::json::array();
    for (int top = 0; top < 6; ++top) {
      nlohmann::json children = nlohmann::json::array();
      for (int child = 0; child < 3; ++child) {
        const int id = 100 + top * 10 + child;
        children.push_back({{"id", id}, {"name", "Topic " + std::to_string(id)}, {"parent_id", top + 1}});
      }
      tree.push_back({{"id", top + 1}, {"name", "Area " + std::to_string(top + 1)}, {"children", children}});
    }
    return tree;
  }
  static nlohmann::json papers() {
    nlohmann::json list = nlohmann::json::array();
    for (int i = 1; i <= kPapers; ++i)
      list.push_back({{"id", i},
                      {"project_id", "p1"},
                      {"title", "On the typesetting of mathematics, part " + std::to_string(i)},
                      {"authors", {{{"full_name", "Ada Lovelace"}}, {{"full_name", "Grace Hopper"}}}},
                      {"year", 1990 + i % 30},
                      {"abstract", "A study of how formulas are set on the page, with examples."},
                      {"version", 1}});
    return {{"papers", list}, {"pagination", {{"total", kPapers}}}};
  }

  LibraryWorld() {
    using test::FixtureReply;
    service.on("GET", "/health", FixtureReply::json(200, "{}"));
    service.on("GET", "/api/v1/users/me", FixtureReply::json(200, R"({"id":"u1","name":"Ada"})"));
    service.on("GET", "/api/v1/projects/p1/note-link-targets", FixtureReply::json(200, "[]"));
    service.on("GET", "/api/v1/projects/p1/folders/tree", FixtureReply::json(200, folderTree().dump()));
    service.on("GET", "/api/v1/projects/p1/library/counts",
               FixtureReply::json(200, R"({"all":300,"favourites":12,"tags":[{"id":7,"name":"maths",
                 "color":"blue","count":40,"version":1},{"id":8,"name":"notation","color":"green","count":9}]})"));
    service.on("GET", "/api/v1/projects/p1/smart-folders",
               FixtureReply::json(200, R"([{"id":5,"name":"Unread maths","paper_count":20}])"));
    service.on("GET", "/api/v1/projects/p1/papers/duplicates",
               FixtureReply::json(200, R"({"total":0,"pairs":[]})"));
    service.on("GET", "/api/v1/projects/p1/keywords", FixtureReply::json(200, "[]"));
    service.on("GET", "/api/v1/papers", FixtureReply::json(200, papers().dump()));
    service.on("GET", "/api/v1/papers/*/summary", FixtureReply::json(404, "{}"));
    test::FixtureNotes::serve(notes, service);
    notes->addNote("p1", nlohmann::json{{"id", "n1"},
                                        {"title", "Reading notes"},
                                        {"body_md", largeNote().toStdString()},
                                        {"version", 1},
                                        {"is_mine", true},
                                        {"updated_at", "2026-02-06T09:00:00Z"}});
    for (int i = 2; i <= kNotes; ++i) {
      nlohmann::json note{{"id", "n" + std::to_string(i)},
                          {"title", "Note " + std::to_string(i)},
                          {"body_md", "Thoughts on paper " + std::to_string(i) +
                                          ": the proof in section two is worth a second reading."},
                          {"version", 1},
                          {"is_mine", true},
                          {"updated_at", "2026-02-05T09:00:00Z"}};
      // A third at the root, the rest in the folders.
      if (i % 3 != 0) note["folder_id"] = 100 + (i % 6) * 10 + i % 3;
      notes->addNote("p1", note);
    }
    LocalStoreOptions options;
    options.keyStore = std::make_shared<MemoryCacheKeyStore>();
    options.supportDirectory = support.path();
    store = QCoro::waitFor(LocalStore::open(std::move(options)));
    secrets->setValue(AuthService::tokenKey, "tok");
    secrets->setValue(AuthService::tokenIdKey, "t9");
    QCoro::waitFor(
        store->setValue(AuthService::detailsKey, R"({"id":"t9","scopes":["read"],"user_id":"u1"})"));
    auth = std::make_unique<AuthService>(secrets, client, *store, browser,
                                         ApprovalSite{QUrl(QString::fromStdString(service.origin())), true});
    sync = std::make_unique<SyncService>(client, *store);
    push = std::make_unique<PushService>(client, *store);
    app = std::make_unique<AppController>(client, *auth, config, *push, share, *store, *sync);
    app->setNoConnectionCheck([] { return false; });
    preferences = std::make_unique<PreferencesController>(PreferencesController::Storage{
        []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        [](QString) -> QCoro::Task<> { co_return; }});
    QCoro::waitFor(
        preferences->update([](PreferencesController& p) { p.noteEditorMode = QStringLiteral("markdown"); }));
    locator = std::make_unique<DesktopServices>(api, *app, navigator, nullptr, *preferences, toasts);
    QCoro::waitFor(app->initialize());
    session = std::make_unique<ProjectSession>(
        api, *app, Project::fromJson(Json{{"id", "p1"}, {"name", "P"}, {"role", "editor"}}),
        QStringLiteral("p1"));
    session->setControllerInputs(*app, *locator);
    navigator.reset(WorkspaceRoute::library(QStringLiteral("p1")));
  }
  // The page's notes controller, which outlives the session until its last
  // save has landed in the store.
  QPointer<NotesController> notesController;
  ~LibraryWorld() {
    session->dispose();
    session.reset();
    spin([&] { return notesController.isNull(); });
    service.release();
  }
};

// The library page at 1440 by 900 with the large note open in its detail
// pane, the caret in the middle of its body and in view.
struct LibraryNote {
  LibraryWorld world;
  std::unique_ptr<LibraryPage> page;

  bool open(benchmark::State& state) {
    page = std::make_unique<LibraryPage>(*world.app, *world.locator, *world.session);
    world.notesController = &page->notes();
    page->resize(1440, 900);
    page->show();
    if (!spin([&] {
          return page->state().booted() && !page->library().loading() &&
                 page->notes().notes().size() == LibraryWorld::kNotes && page->rail() &&
                 !page->rail()->rows().isEmpty();
        })) {
      state.SkipWithError("the library did not load");
      return false;
    }
    page->state().go(page->state().currentPlace().withNote(QStringLiteral("n1")));
    if (!spin([&] {
          return editor() && editor()->showsNote() && body() && body()->toPlainText() == largeNote();
        })) {
      state.SkipWithError("the note did not open");
      return false;
    }
    QTextCursor cursor = body()->textCursor();
    cursor.setPosition(body()->document()->characterCount() / 2);
    body()->setTextCursor(cursor);
    QApplication::setActiveWindow(page.get());
    body()->setFocus();
    for (QScrollArea* area : editor()->findChildren<QScrollArea*>()) {
      if (!area->widget() || !area->widget()->isAncestorOf(body())) continue;
      const QRect caret = body()->cursorRect();
      const QPoint at = body()->viewport()->mapTo(area->widget(), caret.center());
      area->ensureVisible(at.x(), at.y(), 0, 200);
    }
    // Past the page's first loads and the note's layout, which a user
    // opening the note does not type into either.
    QElapsedTimer settling;
    settling.start();
    spin([&] {
      return page->notes().saveStatus() == u"SAVED" && world.client.exchangesUnderWay() == 0 &&
             settling.elapsed() > 500;
    });
    QCoreApplication::processEvents();
    page->repaint();
    return true;
  }
  [[nodiscard]] NoteEditor* editor() const { return qobject_cast<NoteEditor*>(page->detail()); }
  [[nodiscard]] QTextEdit* body() const {
    return editor() && editor()->bodyField() ? editor()->bodyField()->textEdit() : nullptr;
  }
  // A row of the rail as it stood when typing began: gone when the rail was
  // built again.
  [[nodiscard]] QPointer<QWidget> railRow() const { return page->rail()->rows().constFirst(); }
  ~LibraryNote() {
    page.reset();
    QCoreApplication::processEvents();
  }
};

// The key, its turns and the window's next frame (what the key marked
// changed), the same for the page and its floors.
void keyToFrame(benchmark::State& state, QWidget* target, QWidget* window) {
  for (auto _ : state) {
    bench::typeKey(target);
    QCoreApplication::processEvents();
    bench::paintChanged(window);
  }
}

void BM_LibraryPageNoteKeystrokeToFrame(benchmark::State& state) {
  application();
  LibraryNote note;
  if (!note.open(state)) return;
  const QPointer<QWidget> row = note.railRow();
  keyToFrame(state, note.body(), note.page.get());
  state.counters["rail_kept"] = double(!row.isNull());
  state.counters["pane_width"] = note.editor()->width();
}
BENCHMARK(BM_LibraryPageNoteKeystrokeToFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// The same editor alone at the size of the page's note pane (as the page
// reports it in pane_width).
constexpr int kPaneWidth = 764;

void BM_NoteEditorAloneKeystrokeToFrame(benchmark::State& state) {
  application();
  OpenNote note;
  if (!note.open(state)) return;
  note.editor->resize(kPaneWidth, 900);
  QCoreApplication::processEvents();
  keyToFrame(state, note.body(), note.editor.get());
}
BENCHMARK(BM_NoteEditorAloneKeystrokeToFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

template <class Edit>
void bareKeyToFrame(benchmark::State& state) {
  application();
  BareEdit<Edit> bare;
  bare.edit.resize(kPaneWidth, 900);
  QCoreApplication::processEvents();
  keyToFrame(state, &bare.edit, &bare.edit);
}
void BM_BarePlainTextEditKeystrokeToFrame(benchmark::State& state) { bareKeyToFrame<QPlainTextEdit>(state); }
BENCHMARK(BM_BarePlainTextEditKeystrokeToFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);
void BM_BareTextEditKeystrokeToFrame(benchmark::State& state) { bareKeyToFrame<QTextEdit>(state); }
BENCHMARK(BM_BareTextEditKeystrokeToFrame)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// Typing at a person's pace on the page; beside the figures, whether the
// rail was built again while typing and whether the note's row shows the
// saved text once typing stops.
void BM_LibraryPageNoteTypingEvery60ms(benchmark::State& state) {
  application();
  LibraryNote note;
  if (!note.open(state)) return;
  for (auto _ : state) {
    const QPointer<QWidget> row = note.railRow();
    // QUORVEL_BENCH_PROFILE=1: what the turns over 8 ms spent, the longest
    // listed (bench/turn_profile.h).
    std::unique_ptr<TurnProfile> profile = qEnvironmentVariableIntValue("QUORVEL_BENCH_PROFILE") == 1
                                               ? std::make_unique<TurnProfile>(8)
                                               : nullptr;
    bench::TurnHooks hooks;
    if (profile) {
      hooks.start = [&] { profile->startTurn(); };
      hooks.end = [&](double ms, int keys) {
        profile->endTurn(ms, QStringLiteral("after key %1").arg(keys));
      };
      hooks.keyEnd = [&](double ms, int keys) { profile->endTurn(ms, QStringLiteral("key %1").arg(keys)); };
    }
    PacedTyping run = bench::typeEvery60ms(
        note.body(), [] { QCoreApplication::processEvents(); }, [&] { bench::paintChanged(note.page.get()); },
        hooks);
    if (profile) profile->print();
    state.counters["rail_kept"] = double(!row.isNull());
    reportTyping(state, run);
    const bool saved = spin([&] {
      const auto& notes = note.page->notes().notes();
      return note.page->notes().saveStatus() == u"SAVED" &&
             std::any_of(notes.begin(), notes.end(), [&](const ProjectNote& n) {
               return n.id() == u"n1" && n.bodyMd() == note.body()->toPlainText();
             });
    });
    state.counters["saved_after_pause"] = double(saved);
  }
}
BENCHMARK(BM_LibraryPageNoteTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

void BM_NoteEditorAloneTypingEvery60ms(benchmark::State& state) {
  application();
  OpenNote note;
  if (!note.open(state)) return;
  note.editor->resize(kPaneWidth, 900);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    PacedTyping run = bench::typeEvery60ms(
        note.body(), [] { QCoreApplication::processEvents(); },
        [&] { bench::paintChanged(note.editor.get()); });
    reportTyping(state, run);
  }
}
BENCHMARK(BM_NoteEditorAloneTypingEvery60ms)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

template <class Edit>
void bareTypingToFrame(benchmark::State& state) {
  application();
  BareEdit<Edit> bare;
  bare.edit.resize(kPaneWidth, 900);
  QCoreApplication::processEvents();
  for (auto _ : state) {
    PacedTyping run = bench::typeEvery60ms(
        &bare.edit, [] { QCoreApplication::processEvents(); }, [&] { bench::paintChanged(&bare.edit); });
    reportTyping(state, run);
  }
}
void BM_BarePlainTextEditTypingToFrame(benchmark::State& state) { bareTypingToFrame<QPlainTextEdit>(state); }
BENCHMARK(BM_BarePlainTextEditTypingToFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();
void BM_BareTextEditTypingToFrame(benchmark::State& state) { bareTypingToFrame<QTextEdit>(state); }
BENCHMARK(BM_BareTextEditTypingToFrame)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace
}  // namespace quorvel
