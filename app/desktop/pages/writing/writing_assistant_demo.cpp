// Opens the demo world's thesis introduction over the demo service run in
// this process, with the suggestion margin over its source editor and the
// assistant pane beside it, for using the writing assistant by hand until
// the writing page hosts it:
//   build/dev/app/quorvel_writing_assistant_demo [--dark] [--width W] [--height H]
//       [--open demo-sg-claim] [--intent draft|ask] [--confirm] [--draft] [--options]
//       [--grab out.png]
// A pin opens its card (Tab applies, Esc resolves); "Draft a bridging
// paragraph" on the coverage gap fills the composer; Draft prices a draft
// and opens the confirmation; Ask streams an answer that drops once and
// resumes. The assistant's messages show in the status line.

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QHBoxLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "data/async/guard_callback.h"
#include "demo_harness.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/pages/writing/writing_draft_confirmation.h"
#include "desktop/pages/writing/writing_editor.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_suggestions.h"
#include "features/writing/margin_suggestions.h"
#include "features/writing/writing_ask.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "features/writing/writing_texts.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "services/yjs_bridge.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

// The editor column with the margin over it, wired as the page wires them.
class DemoColumn : public QWidget {
 public:
  // The editor and the margin share one handle, a member that is built before either of them. The
  // margin is created second and thus stacks above the editor. The last call places what is
  // already there, since the two signals only announce later changes.
  DemoColumn(WritingController& controller, TextLabel* status, QWidget* parent = nullptr)
      : QWidget(parent), _controller(controller), _status(status) {
    WritingEditor::Inputs in;
    in.format = controller.format();
    in.handle = &handle;
    in.session = controller.liveSession();
    in.onSave = [this] { startDetached(discard(_controller.saveNow())); };
    editor = new WritingEditor(std::move(in), this);
    margin = new SuggestionMargin(handle, this);
    WritingAssistant& assistant = controller.assistant();
    connect(&assistant, &ChangeNotifier::changed, this, [this] { rebuild(); });
    connect(&controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
    rebuild();
  }

  // An empty id closes the card, and only then does the editor take the focus back.
  void open(const std::optional<QString>& id) {
    _openId = id;
    rebuild();
    if (!id) editor->focus();
  }

  // Moves to a neighbouring card in placement order and wraps at both ends. If the starting
  // suggestion is no longer placed, counting starts from the first. An empty list returns early
  // because the modulo below would divide by zero.
  void step(const WritingSuggestion& from, int delta) {
    const QList<PlacedSuggestion> placed = place();
    if (placed.isEmpty()) return;
    qsizetype at = 0;
    for (qsizetype i = 0; i < placed.size(); ++i)
      if (placed[i].suggestion.id() == from.id()) at = i;
    // The second modulo is for negative steps, as C++ keeps the sign of the dividend: with 3
    // cards, stepping -1 from 0 gives -1, then 2, and stepping 1 from 2 gives 0.
    const qsizetype next = ((at + delta) % placed.size() + placed.size()) % placed.size();
    _openId = placed[next].suggestion.id();
    handle.revealLine(int(placed[next].line));
    rebuild();
  }

  std::function<void(const WritingSuggestion&)> onDraftFromGap;
  WritingEditorHandle handle;
  WritingEditor* editor = nullptr;
  SuggestionMargin* margin = nullptr;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    editor->setGeometry(rect());
    margin->setGeometry(rect());
    margin->raise();
  }

 private:
  static QCoro::Task<> discard(QCoro::Task<bool> task) { co_await std::move(task); }

  // Sections are narrowed to the open file, because the lines they are passed along with are those
  // of its text alone.
  QList<PlacedSuggestion> place() {
    const QString text = _controller.text();
    QList<OutlineSection> sections;
    for (const OutlineSection& section : _controller.sections())
      if (section.fileId() == _controller.openFileId()) sections.append(section);
    return _cache.place(_controller.assistant().suggestions(), qHash(text), text.split(u'\n'), sections);
  }

  // Runs on both change signals and after open() or step(), and gives the margin a complete new
  // set of inputs. The messages are written one after another into the same label, so of several
  // only the last stays visible.
  void rebuild() {
    WritingAssistant& assistant = _controller.assistant();
    for (const auto& message : assistant.takeMessages()) _status->setText(message.text);
    SuggestionMarginInputs in;
    in.placed = place();
    in.openId = _openId;
    in.busyId = assistant.busyId();
    in.canApply = _controller.canEdit() && _controller.mode() == FileMode::live;
    in.spendBlock = assistant.spendBlock();
    in.rephraseCost = assistant.costOf(WritingAssistant::rewriteKey);
    // The card closes when apply() or dismiss() reports true. Rephrasing does not go through
    // closeWhenDone, so its card stays open.
    in.actions.apply =
        guardCallback(this, [this](const WritingSuggestion& suggestion, std::optional<QString> choice) {
          startDetached(closeWhenDone(this, _controller.assistant().apply(suggestion, choice)));
        });
    in.actions.dismiss = guardCallback(this, [this](const WritingSuggestion& suggestion) {
      startDetached(closeWhenDone(this, _controller.assistant().dismiss(suggestion)));
    });
    in.actions.rephrase = guardCallback(this, [this](const WritingSuggestion& suggestion) {
      startDetached(_controller.assistant().rephrase(suggestion));
    });
    in.actions.openPaper = guardCallback(this, [this](qint64 paperId, std::optional<qint64>) {
      _status->setText(QStringLiteral("Open paper ") + QString::number(paperId));
    });
    in.actions.draftFromGap = guardCallback(this, [this](const WritingSuggestion& suggestion) {
      if (onDraftFromGap) onDraftFromGap(suggestion);
    });
    // The zero timer lets the margin's own handler return first: open() and step() lead to
    // setInputs(), which would otherwise hand over new callbacks while an old one is still
    // running. With the column as its context, the timer does not fire once the column is gone.
    in.onOpen = guardCallback(
        this, [this](std::optional<QString> id) { QTimer::singleShot(0, this, [this, id] { open(id); }); });
    in.onStep = guardCallback(this, [this](const WritingSuggestion& from, int delta) {
      QTimer::singleShot(0, this, [this, from, delta] { step(from, delta); });
    });
    margin->setInputs(std::move(in));
  }

  // A static coroutine with its arguments by value, so that nothing in it leans on a column that
  // may be destroyed during the wait. The QPointer is then null and the result is dropped. A false
  // result leaves the card open.
  static QCoro::Task<> closeWhenDone(QPointer<DemoColumn> column, QCoro::Task<bool> task) {
    const bool done = co_await std::move(task);
    if (column && done) column->open(std::nullopt);
  }

  WritingController& _controller;
  TextLabel* _status;
  std::optional<QString> _openId;
  SuggestionPlacementCache _cache;
};

}  // namespace
}  // namespace quorvel

// Sets up the demo service, the signed-in app and the project before any widget, waiting for the
// loads so that the window starts with the file and its outline in place. Locals are destroyed in
// reverse, so the window with its column and dock goes before the controller and session they work
// on.
int main(int argc, char** argv) {
  using namespace quorvel;
  QApplication application(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions shown(1200, 820);
  const QCommandLineOption openCard(QStringLiteral("open"), QStringLiteral("open a suggestion's card"),
                                    QStringLiteral("id"));
  const QCommandLineOption intent(QStringLiteral("intent"), QStringLiteral("draft or ask"),
                                  QStringLiteral("intent"), QStringLiteral("draft"));
  const QCommandLineOption confirm(QStringLiteral("confirm"), QStringLiteral("price a draft and confirm it"));
  const QCommandLineOption drafted(QStringLiteral("draft"), QStringLiteral("write a draft first"));
  const QCommandLineOption options(QStringLiteral("options"), QStringLiteral("open the draft options"));
  parser.addOptions(shown.all() + QList<QCommandLineOption>{openCard, intent, confirm, drafted, options});
  parser.addHelpOption();
  // Ends the program by itself for --help or an unknown option, before the service is started.
  parser.process(application);

  demo::applyLook(parser, shown, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));

  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  const demo::SignedInDemo signedIn(world);
  QuorvelApi& api = signedIn.api();
  AppController& app = signedIn.app();

  const Project project = QCoro::waitFor(api.projects.get(QStringLiteral("demo-thesis")));
  ProjectSession session(api, app, project, QStringLiteral("demo-thesis"));
  // The factory captures nothing, so its coroutine does not depend on the closure's lifetime. A
  // bundle that cannot be opened throws inside the task, and the error surfaces where the task is
  // awaited.
  WritingController controller(api, app, session, []() -> QCoro::Task<std::shared_ptr<YjsBridge>> {
    QFile bundle(QStringLiteral(QUORVEL_DEMO_ASSETS_DIR "/js/yjs_bridge.js"));
    if (!bundle.open(QIODevice::ReadOnly)) throw std::runtime_error("no collaboration bundle");
    co_return YjsBridge::fromSource(QString::fromUtf8(bundle.readAll()));
  });
  QCoro::waitFor(controller.open(QStringLiteral("demo-w-thesis")));
  QCoro::waitFor(controller.openFile(QStringLiteral("demo-f-intro")));
  QCoro::waitFor(controller.refreshOutline());
  // Applying a suggestion and inserting a draft are both allowed only in live mode, so without it
  // the demo ends with code 1 before a window opens.
  if (controller.mode() != FileMode::live) {
    std::fprintf(stderr, "the introduction did not open live: %s\n",
                 qPrintable(controller.fileNotice().value_or(QStringLiteral("no notice"))));
    return 1;
  }
  WritingAssistant& assistant = controller.assistant();

  QWidget window;
  window.setWindowTitle(QStringLiteral("Writing assistant"));
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* status = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkSecondary});
  });
  status->setContentsMargins(16, 6, 16, 6);
  auto* panes = new QHBoxLayout;
  panes->setSpacing(0);
  auto* editorColumn = new DemoColumn(controller, status);
  panes->addWidget(editorColumn, 1);

  auto sectionsOfFile = [&controller] {
    QList<OutlineSection> out;
    for (const OutlineSection& section : controller.sections())
      if (section.fileId() == controller.openFileId()) out.append(section);
    return out;
  };
  // Takes a fresh snapshot on each call. The callbacks in it outlive the call, so they copy the
  // handle and status pointers instead of referring to locals of this lambda.
  auto dockInputs = [&]() {
    WritingDockInputs in;
    const auto file = controller.activeFile();
    in.fileName = file ? file->path().section(u'/', -1) : QString();
    in.canInsert = controller.canEdit() && controller.mode() == FileMode::live;
    in.format = controller.format();
    const int line = editorColumn->handle.cursor().line;
    in.topSection = topSectionAt(controller.sections(), controller.openFileId().value_or(QString()), line);
    in.section = sectionAt(controller.sections(), controller.openFileId().value_or(QString()), line);
    const QList<OutlineSection> sections = sectionsOfFile();
    for (const OutlineSection& section : sections) {
      if (in.topSection && section.level() == 1 && section.line() > in.topSection->line()) {
        in.nextSection = section;
        break;
      }
    }
    WritingEditorHandle* handle = &editorColumn->handle;
    in.selection = [handle] { return handle->selection(); };
    // A selection of blanks alone counts as none, and the text before the cursor stands in for it.
    in.contextText = [handle] {
      const QString selected = handle->selection();
      return selected.trimmed().isEmpty() ? handle->beforeCursor(1500) : selected;
    };
    in.onInsertCited = [&assistant, handle, status](const QString& text, const QList<qint64>& paperIds,
                                                    std::optional<QString> style) {
      // State is passed as arguments because the closure is gone once this statement ends, while
      // the coroutine's frame keeps its parameters until citedText() answers. No cited text ends
      // it quietly, and a refused insertion is told in the status line.
      startDetached([](WritingAssistant& a, WritingEditorHandle* h, TextLabel* note, QString t,
                       QList<qint64> ids, std::optional<QString> s) -> QCoro::Task<> {
        const std::optional<QString> cited = co_await a.citedText(t, ids, s);
        if (!cited) co_return;
        if (!h->insertBlock(*cited)) note->setText(QStringLiteral("Open an editable file to place it."));
      }(assistant, handle, status, text, paperIds, std::move(style)));
    };
    in.onOpenPaper = [status](qint64 paperId, std::optional<qint64> page) {
      status->setText(QStringLiteral("Open paper ") + QString::number(paperId) +
                      (page ? QStringLiteral(" at page ") + QString::number(*page) : QString()));
    };
    in.onCopy = [status](const QString&, const QString& label) {
      status->setText(label + QStringLiteral(" copied"));
    };
    in.onCollapse = [status] {
      status->setText(QStringLiteral("The page would fold the assistant column."));
    };
    in.onWhyCredits = [status] {
      status->setText(QStringLiteral("The account page's credits tab would open."));
    };
    return in;
  };
  auto* dock = new WritingDock(assistant, dockInputs());
  dock->setFixedWidth(400);
  panes->addWidget(dock);
  // The top, current and next sections follow from the cursor's line, so a mere cursor move makes
  // the dock's inputs stale.
  QObject::connect(&editorColumn->handle, &WritingEditorHandle::cursorChanged, dock,
                   [&] { dock->setInputs(dockInputs()); });
  QObject::connect(&controller, &ChangeNotifier::changed, dock, [&] { dock->setInputs(dockInputs()); });
  // The price confirmation, as the page holds it beside the pane.
  WritingDraftConfirmation confirmation(
      assistant, window,
      {.topSection = [&] { return dockInputs().topSection; },
       .onWhyCredits =
           [status] { status->setText(QStringLiteral("The account page's credits tab would open.")); }});
  // The new request is built on the current one and stored before the dock switches to drafting.
  // The steer fills the prompt, but nothing is sent.
  editorColumn->onDraftFromGap = [&](const WritingSuggestion& suggestion) {
    const auto [steer, request] = draftFromGap(suggestion, assistant.draftRequest());
    assistant.setDraftRequest(request);
    dock->setIntent(DockIntent::draft);
    dock->setPrompt(steer);
  };
  column->addLayout(panes, 1);
  column->addWidget(status);

  window.resize(parser.value(shown.width).toInt(), parser.value(shown.height).toInt());
  window.show();
  if (parser.value(intent) == u"ask") dock->setIntent(DockIntent::ask);
  if (parser.isSet(options)) dock->toggleOptions();
  if (parser.isSet(openCard)) QTimer::singleShot(900, [&] { editorColumn->open(parser.value(openCard)); });
  if (parser.isSet(drafted)) {
    // The steps run strictly in turn: ask, withdraw the confirmation, ask again, then generate.
    // The assistant is an argument because the inner closure does not outlive the call.
    QTimer::singleShot(600, [&] {
      startDetached([](WritingAssistant& a) -> QCoro::Task<> {
        co_await a.askToGenerate(DraftRequest());
        a.cancelConfirm();
        co_await a.askToGenerate(DraftRequest());
        co_await a.generate();
      }(assistant));
    });
  }
  if (parser.isSet(confirm)) QTimer::singleShot(700, [&] { dock->send(); });
  if (parser.isSet(shown.grab)) {
    // The grab has to come after the other timers, at 600, 700 and 900, and with --draft it waits
    // 4500 instead of 2200 to leave time for the writing. It goes by time, not by completion.
    // quit() lets exec() return, so the disposal below still runs.
    QTimer::singleShot(parser.isSet(drafted) ? 4500 : 2200, [&] {
      window.grab().save(parser.value(shown.grab));
      application.quit();
    });
  }
  const int result = application.exec();
  // The controller was built on the session, so it is disposed first, and both only after the
  // event loop has ended.
  controller.dispose();
  session.dispose();
  return result;
}
