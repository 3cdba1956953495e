// Opens a source file of the demo world's thesis project in two source
// editors side by side, each on its own live session as a different member,
// over the demo service run in this process; for using the editor by hand
// until the writing page hosts it:
//   build/dev/app/quorvel_writing_editor_demo [--dark] [--file thesis|methods|poster]
//       [--width W] [--height H] [--find TEXT] [--ghost TEXT] [--conflict] [--grab out.png]
// Typing in one editor reaches the other; Ctrl+F opens the find field and
// strip over an editor (Enter steps, Ctrl+H opens the replace row); Ctrl+G
// offers a ghost suggestion at the end of the caret's line (Tab accepts, Esc
// dismisses). --conflict first leaves an edit of the left member's in a
// draft on this computer and has the right member replace the file outside
// the shared editor, so that the left one opens in conflict and asks how to
// recover the draft.

#include <QApplication>
#include <QCommandLineParser>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "data/api/writing_api.h"
#include "data/store/local_store.h"
#include "data/store/memory_cache_key_store.h"
#include "demo_harness.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/writing/find_strip.h"
#include "desktop/pages/writing/ghost_hint.h"
#include "desktop/pages/writing/writing_conflict_dialog.h"
#include "desktop/pages/writing/writing_editor.h"
#include "desktop/widgets/d_fields.h"
#include "fixture_script.h"
#include "fixture_service.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

// The ids address the file on the service and bind each session to it, the format goes to the two
// panes, and the path serves the draft recovery alone.
struct DemoFile {
  QString writingId;
  QString fileId;
  WritingFormat format;
  QString path;
};

// Any name other than "poster" and "methods", a misspelt one included, falls through to the
// introduction. "methods" and the introduction are two files of the same writing, so they differ
// in file id but share the writing id.
DemoFile demoFile(const QString& name) {
  if (name == u"poster")
    return {QStringLiteral("demo-w-poster"), QStringLiteral("demo-f-poster"), WritingFormat::typst,
            QStringLiteral("poster.typ")};
  if (name == u"methods")
    return {QStringLiteral("demo-w-thesis"), QStringLiteral("demo-f-methods"), WritingFormat::latex,
            QStringLiteral("chapters/methods.tex")};
  return {QStringLiteral("demo-w-thesis"), QStringLiteral("demo-f-intro"), WritingFormat::latex,
          QStringLiteral("chapters/introduction.tex")};
}

// Another member's change of the stored file, outside the shared editor.
QCoro::Task<> replaceOutside(WritingApi& api, DemoFile file) {
  // The stored file is read first because the replacement is built from its content and must name
  // the version it replaces. `file` is taken by value, so the coroutine keeps its own copy across
  // the awaits, while `api` has to outlive it.
  const WritingFileContent stored = co_await api.file(file.writingId, file.fileId);
  const QString replaced = QStringLiteral("% Grace: restored the examiner's wording.\n") + stored.content();
  co_await api.replaceFile(file.writingId, file.fileId, replaced, stored.version());
}

// The left member's edit kept in a draft, then the file replaced outside the
// shared editor: the next opening of the left member's session is in conflict.
void leaveAConflict(const std::function<std::unique_ptr<WritingCollabSession>()>& makeLeft, WritingApi& api,
                    const DemoFile& file) {
  // The steps depend on their order: the edit needs an open session, and the outside replacement
  // must come after the close, so that the draft rests on content the service no longer holds.
  // Each wait finishes before the next step starts, and this session is gone when the function
  // returns.
  std::unique_ptr<WritingCollabSession> left = makeLeft();
  QCoro::waitFor(left->open());
  left->localEdit(0, 0, QStringLiteral("% Ada: tightened the opening before the flight.\n"));
  QCoro::waitFor(left->close(false));
  QCoro::waitFor(replaceOutside(api, file));
}

// Stands in for the project's event stream: tells every session when the
// service took new updates or an awareness, as the stream would.
class DemoRelay : public QObject {
 public:
  // Polls the service's request log every 150 ms instead of being told of changes, so an edit
  // takes up to about that long to be announced. The timer needs a running event loop, which the
  // waits in main also provide.
  DemoRelay(test::FixtureService& service, QString path) : _service(service), _path(std::move(path)) {
    _timer.setInterval(150);
    connect(&_timer, &QTimer::timeout, this, [this] { pass(); });
    _timer.start();
  }
  // One slot for each session made, found by index. An empty slot belongs to a session that has
  // not subscribed or whose context is gone, and `send` skips it.
  QList<std::function<void(const SseEvent&)>> delivers;
  QString writingId;
  QString fileId;

 private:
  // Looks at the requests logged since the last pass. With `_seen` at 4 and 6 requests logged, it
  // reads entries 4 and 5 and then sets `_seen` to 6, so no request is announced by two passes.
  void pass() {
    const auto requests = _service.requestsTo(_path.toStdString());
    bool updated = false;
    for (std::size_t i = _seen; i < requests.size(); ++i) {
      const auto& request = requests[i];
      if (request.method != "POST") continue;
      // Parsing with exceptions off turns a malformed body into a discarded value, which fails the
      // object check below and is skipped.
      const Json body = Json::parse(request.body, nullptr, false);
      if (!body.is_object()) continue;
      const std::string action = body.value("action", "");
      // Updates are merely noted here, so several in one pass become a single event after the
      // loop. Each awareness has its own payload and is sent on its own, in request order.
      if (action == "update" || action == "snapshot") updated = true;
      if (action == "awareness") {
        const Json event{{"writing_id", writingId.toStdString()},
                         {"file_id", fileId.toStdString()},
                         {"payload", body.value("payload", "")}};
        send(QStringLiteral("writing.awareness"), event);
      }
    }
    _seen = requests.size();
    if (updated) {
      // The event names the file but carries no update, so it is a notice that something changed
      // and not the change itself.
      send(QStringLiteral("writing.collab"),
           Json{{"writing_id", writingId.toStdString()}, {"file_id", fileId.toStdString()}});
    }
  }
  // Goes to each subscribed session, the one whose request caused the event among them.
  void send(const QString& name, const Json& data) {
    const SseEvent event{name, QString::fromStdString(data.dump())};
    for (const auto& deliver : delivers) {
      if (deliver) deliver(event);
    }
  }

  test::FixtureService& _service;
  QString _path;
  QTimer _timer;
  std::size_t _seen = 0;
};

// One member's editor with its handle, find strip and ghost hint.
class DemoPane : public QWidget {
 public:
  DemoPane(WritingCollabSession& session, WritingFormat format, const QString& title,
           QWidget* parent = nullptr)
      : QWidget(parent), _session(session) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(16, 6, 16, 6);
    auto* caption = new TextLabel(title, [](const QuorvelType& type) {
      return type.mono(11, {.colour = type.tokens().inkTertiary, .weight = 600});
    });
    barRow->addWidget(caption);
    barRow->addStretch(1);
    column->addWidget(bar);
    // The area has no layout because the editor, the hint layer and the find strip overlap in it;
    // `layOut` places them by hand.
    auto* area = new QWidget(this);
    column->addWidget(area, 1);
    WritingEditor::Inputs in;
    in.format = format;
    in.handle = &handle;
    in.session = &session;
    in.onFind = [this] { openFind(false); };
    in.onReplace = [this] { openFind(true); };
    // The save runs as a detached coroutine, so the key press does not wait for it.
    in.onSave = [this] { startDetached(_session.saveNow()); };
    in.onGhostDropped = [this] { _hintLayer->setVisible(false); };
    editor = new WritingEditor(std::move(in), area);
    _hintLayer = new GhostHintLayout(handle, area);
    _hintLayer->setHint(new GhostHint(2, {}));
    _hintLayer->setVisible(false);
    _strip = new FindStrip(area);
    _strip->hide();
    _query = new DSearchField(QStringLiteral("Find in file"),
                              [this](const QString& text) { handle.find(text, _options); });
    barRow->addWidget(_query);
    _query->setOnSubmitted([this](const QString&) { handle.findNext(false); });
    _query->setToolTip(plainToolTip(patternHelp));
    _query->hide();
    _query->setFixedWidth(220);
    connect(&handle, &WritingEditorHandle::findStateChanged, this, [this] { refreshStrip(); });
    connect(&handle, &WritingEditorHandle::findErrorChanged, this, [this] { refreshStrip(); });
    // The hint's visibility is taken afresh from the handle whenever the geometry changes, so it
    // follows the ghost even when this pane did not set it.
    connect(&handle, &WritingEditorHandle::geometryChanged, this, [this] {
      _hintLayer->setVisible(handle.hasGhost());
      _hintLayer->raise();
    });
    auto* ghostKey = new QShortcut(QKeySequence(QStringLiteral("Ctrl+G")), editor);
    // Keyboard focus sits in the editor's inner view, so the shortcut must cover children. A
    // window-wide context would make Ctrl+G ambiguous between the two panes, and neither would
    // act.
    ghostKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(ghostKey, &QShortcut::activated, this,
            [this] { offerGhost(QStringLiteral(" and the rate stayed within 5% of the model.")); });
    _area = area;
  }

  void offerGhost(const QString& text) {
    // The ghost goes at the end of the caret's line.
    QTextCursor cursor = editor->view()->textCursor();
    // The end of the block is the end of the source line, even when that line wraps over several
    // rows. `textCursor` returns a copy, so the move counts only once it is set back on the view.
    cursor.movePosition(QTextCursor::EndOfBlock);
    editor->view()->setTextCursor(cursor);
    // The hint is shown only when the ghost was accepted; a refusal leaves the hint as it was,
    // though the caret has already moved.
    if (handle.setGhost(text)) {
      _hintLayer->setVisible(true);
      _hintLayer->raise();
    }
  }

  void openFind(bool replace) {
    // Opening plain find keeps a replace row that is already open; the strip's own toggle is what
    // closes it.
    _replaceShown = replace || _replaceShown;
    _query->show();
    _query->raise();
    _query->lineEdit()->setFocus();
    _query->lineEdit()->selectAll();
    refreshStrip();
  }

  void find(const QString& text) {
    openFind(false);
    _query->setText(text);
    // Searches directly, so the result does not hang on `setText` reaching the field's callback.
    handle.find(text, _options);
  }

  void layOut() {
    editor->setGeometry(_area->rect());
    _hintLayer->setGeometry(_area->rect());
    // The size is settled before the move, which needs the width to align right: with an area 640
    // wide and a strip 300 wide, x is 640 - 300 - 20 = 320.
    _strip->adjustSize();
    _strip->move(_area->width() - _strip->width() - 20, 8);
  }

  WritingEditorHandle handle;
  WritingEditor* editor = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // Deferred to the event loop so that the area's size is read after this resize has been
    // handled. With `this` as context, the call is dropped if the pane goes first.
    QTimer::singleShot(0, this, [this] { layOut(); });
  }

 private:
  // Rebuilds the strip's inputs as a whole from the handle's present state, so it can run after
  // any change. Without a find state the strip is hidden, which is why `openFind` may show the
  // field alone.
  void refreshStrip() {
    const auto state = handle.findState();
    if (!state) {
      _strip->hide();
      return;
    }
    FindStrip::Inputs in;
    in.index = state->index;
    in.count = state->count;
    in.previous = [this] { handle.findNext(true); };
    in.next = [this] { handle.findNext(false); };
    in.close = [this] {
      handle.find(QString());
      _query->hide();
      editor->focus();
    };
    in.replaceShown = _replaceShown;
    // In a file that cannot be edited the callback stays empty, so the strip gets no way to toggle
    // the replace row.
    if (handle.canReplace())
      in.toggleReplace = [this] {
        _replaceShown = !_replaceShown;
        refreshStrip();
      };
    // The replacement text is read when the button is used, not when these inputs are made, so
    // later typing counts.
    in.replace = [this] { handle.replaceMatch(_strip->replaceText()); };
    in.replaceAll = [this] { handle.replaceAllMatches(_strip->replaceText()); };
    in.options = _options;
    if (handle.supportsFindOptions())
      in.setOptions = [this](WritingSearchOptions options) {
        // The options are stored before the search runs again, since later searches from the field
        // use the stored ones.
        _options = options;
        handle.find(_query->text(), _options);
      };
    in.error = handle.findError();
    _strip->setInputs(std::move(in));
    _strip->show();
    _strip->raise();
    // New inputs can change the strip's size, so it is placed again against the right edge.
    layOut();
  }

  // Held by reference, so the session must outlive the pane; main declares the sessions before the
  // window for this.
  WritingCollabSession& _session;
  QWidget* _area = nullptr;
  GhostHintLayout* _hintLayer = nullptr;
  FindStrip* _strip = nullptr;
  DSearchField* _query = nullptr;
  WritingSearchOptions _options;
  bool _replaceShown = false;
};

}  // namespace
}  // namespace quorvel

int main(int argc, char** argv) {
  using namespace quorvel;
  QApplication app(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions shown(1280, 560);
  const QCommandLineOption file(QStringLiteral("file"), QStringLiteral("thesis, methods or poster"),
                                QStringLiteral("name"), QStringLiteral("thesis"));
  const QCommandLineOption findText(QStringLiteral("find"), QStringLiteral("find this in the left editor"),
                                    QStringLiteral("text"));
  const QCommandLineOption ghost(QStringLiteral("ghost"), QStringLiteral("offer this ghost on the left"),
                                 QStringLiteral("text"));
  const QCommandLineOption conflict(QStringLiteral("conflict"),
                                    QStringLiteral("open the left member's session in conflict"));
  parser.addOptions(shown.all() + QList<QCommandLineOption>{file, findText, ghost, conflict});
  parser.addHelpOption();
  parser.process(app);

  demo::applyLook(parser, shown, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));

  const DemoFile chosen = demoFile(parser.value(file));
  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  test::FixtureService& service = world.service;
  WritingApi& api = world.api.writing;

  // Deleted with its contents at the end of the run, so drafts do not carry over to the next one.
  // It is declared before the store, which is therefore destroyed first.
  QTemporaryDir support;
  LocalStoreOptions storeOptions;
  storeOptions.keyStore = std::make_shared<MemoryCacheKeyStore>();
  storeOptions.supportDirectory = support.path();
  std::unique_ptr<LocalStore> store = QCoro::waitFor(LocalStore::open(std::move(storeOptions)));

  DemoRelay relay(service, QStringLiteral("/api/v1/writings/") + chosen.writingId +
                               QStringLiteral("/files/") + chosen.fileId + QStringLiteral("/collaboration"));
  relay.writingId = chosen.writingId;
  relay.fileId = chosen.fileId;
  const QString bundle = QStringLiteral(QUORVEL_DEMO_ASSETS_DIR "/js/yjs_bridge.js");
  std::vector<std::unique_ptr<WritingCollabSession>> sessions;
  const QList<std::pair<QString, QString>> members{
      {QStringLiteral("demo-user"), QStringLiteral("Ada Demo")},
      {QStringLiteral("demo-grace"), QStringLiteral("Grace Hopper")}};
  const auto makeSession = [&](const QString& id, const QString& name) {
    WritingCollabSession::Inputs in;
    in.accountId = id;
    in.api = &api;
    in.bridge = QCoro::waitFor(YjsBridge::shared(bundle));
    in.store = store.get();
    // The callbacks keep the slot's number and not a pointer, because a later append may move the
    // list's elements. With --conflict the preparatory session takes slot 0, and the two shown
    // sessions take 1 and 2.
    const int slot = int(relay.delivers.size());
    relay.delivers.append(nullptr);
    in.events = [&relay, slot](QObject* context, std::function<void(const SseEvent&)> onEvent,
                               std::function<void()>) {
      relay.delivers[slot] = std::move(onEvent);
      // Clearing the slot when the subscriber's context dies keeps the relay from calling into a
      // session that no longer exists.
      QObject::connect(context, &QObject::destroyed, &relay,
                       [&relay, slot] { relay.delivers[slot] = nullptr; });
    };
    in.writingId = chosen.writingId;
    in.fileId = chosen.fileId;
    in.userName = name;
    in.memberName = [](const QString& userId) -> std::optional<QString> {
      if (userId == u"demo-user") return QStringLiteral("Ada Demo");
      if (userId == u"demo-grace") return QStringLiteral("Grace Hopper");
      return std::nullopt;
    };
    return std::make_unique<WritingCollabSession>(std::move(in));
  };
  // Must come before the sessions below are opened: the left one uses the same account and store,
  // and so meets the draft left here.
  if (parser.isSet(conflict)) {
    leaveAConflict([&] { return makeSession(members[0].first, members[0].second); }, api, chosen);
  }
  // The order of `members` fixes the panes: session 0 is shown on the left and session 1 on the
  // right.
  for (const auto& [id, name] : members) {
    sessions.push_back(makeSession(id, name));
    QCoro::waitFor(sessions.back()->open());
    if (sessions.back()->state() == CollabState::failed) {
      std::fprintf(stderr, "the live file did not open: %s\n",
                   qPrintable(sessions.back()->error().value_or(QString())));
      return 1;
    }
  }

  QWidget window;
  window.setWindowTitle(QStringLiteral("Source editor"));
  auto* row = new QHBoxLayout(&window);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(1);
  auto* left = new DemoPane(*sessions[0], chosen.format, QStringLiteral("ADA DEMO"));
  auto* right = new DemoPane(*sessions[1], chosen.format, QStringLiteral("GRACE HOPPER"));
  row->addWidget(left, 1);
  row->addWidget(right, 1);
  window.resize(parser.value(shown.width).toInt(), parser.value(shown.height).toInt());
  window.show();

  // Each member's caret somewhere, so the other sees it.
  QTimer::singleShot(100, [&] {
    QTextCursor mine = left->editor->view()->textCursor();
    mine.setPosition(0);
    left->editor->view()->setTextCursor(mine);
    QTextCursor theirs(right->editor->view()->document());
    const QTextBlock third = right->editor->view()->document()->findBlockByNumber(2);
    theirs.setPosition(third.position() + 5);
    // Moving with the anchor kept selects from offset 5 to offset 30 of the third line, 25
    // characters, so the left editor has a selection to show as well as a caret.
    theirs.setPosition(third.position() + 30, QTextCursor::KeepAnchor);
    right->editor->view()->setTextCursor(theirs);
    right->editor->view()->setFocus();
  });
  if (parser.isSet(ghost)) {
    // Runs after the find at 700 ms, which puts the focus in the search field; the caret goes to
    // the fourth line (block 3) and the focus returns to the view before the ghost is offered.
    QTimer::singleShot(900, [&] {
      QTextCursor cursor = left->editor->view()->textCursor();
      cursor.setPosition(left->editor->view()->document()->findBlockByNumber(3).position());
      left->editor->view()->setTextCursor(cursor);
      left->editor->view()->setFocus();
      left->offerGhost(parser.value(ghost));
    });
  }
  if (parser.isSet(findText)) QTimer::singleShot(700, [&] { left->find(parser.value(findText)); });
  if (parser.isSet(conflict)) {
    QTimer::singleShot(400, [&] {
      startDetached(
          recoverConflictedDraft(&window, sessions[0].get(), chosen.path, [](const QString& message) {
            std::fprintf(stderr, "recovering the draft failed: %s\n", qPrintable(message));
          }));
    });
  }
  if (parser.isSet(shown.grab)) {
    // Later than the other timed steps, the last of which is at 900 ms, so the picture includes
    // them. Quitting ends `exec`, and the sessions are then disposed of as after a normal close.
    QTimer::singleShot(1500, [&] {
      left->editor->view()->setFocus();
      window.grab().save(parser.value(shown.grab));
      app.quit();
    });
  }
  const int code = app.exec();
  // Disposed of while the window, relay, store and service still exist; these locals are destroyed
  // only after main returns, in reverse order of declaration.
  for (auto& session : sessions) session->dispose();
  return code;
}
