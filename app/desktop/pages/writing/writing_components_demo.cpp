// Opens the demo world's thesis writing over the demo service run in this
// process and shows the writing page's components until the page hosts
// them: the writings sidebar with the file tree (which takes files dropped
// from the system, or picked with its upload items) and the outline, the preview of the compiled PDF, and
// the new-writing, details, history and checkpoint dialogs:
//   build/dev/app/quorvel_writing_demo [--dark] [--width W] [--height H]
//       [--writing demo-w-thesis] [--grab out.png] [--tab outline]
//       [--dialog new|details|history|checkpoints] [--show bars]
// --show bars opens, in place of the window above, the editor column's top bar
// and status bar, the Plain formatting row and the cite picker over the same
// writing, at the given width (below 760 px the bars show icons only, below
// 640 the status bar is compact, below 480 compile is icon-only).
// File operations go to the service through the writing controller; their
// outcome is shown in the status line.

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/pdf/pdf_document_registry.h"
#include "demo_harness.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/pages/writing/cite_picker.h"
#include "desktop/pages/writing/file_tree.h"
#include "desktop/pages/writing/plain_toolbar.h"
#include "desktop/pages/writing/writing_bars.h"
#include "desktop/pages/writing/writing_checkpoint_dialog.h"
#include "desktop/pages/writing/writing_dialogs.h"
#include "desktop/pages/writing/writing_editor_handle.h"
#include "desktop/pages/writing/writing_history_dialog.h"
#include "desktop/pages/writing/writing_preview.h"
#include "desktop/pages/writing/writing_prompts.h"
#include "desktop/pages/writing/writing_sidebar.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_editor_host.h"
#include "features/writing/writing_controller.h"
#include "features/writing/writing_files.h"
#include "features/writing/writing_texts.h"
#include "models/wire/writing_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

// Runs one file operation of the tree and says how it went.
void report(QPointer<TextLabel> status, QCoro::Task<QStringList> work, QString done) {
  // The values are passed as arguments and not captured: the lambda is a temporary that ends with
  // this statement, while a coroutine's by-value parameters live in its own frame until it
  // finishes.
  startDetached([](QPointer<TextLabel> line, QCoro::Task<QStringList> task, QString text) -> QCoro::Task<> {
    // The work is awaited before the label is checked, so the operation runs to its end even if
    // the window closes meanwhile; only the message is then dropped.
    Outcome<QStringList> outcome = co_await capture(std::move(task));
    if (!line) co_return;
    if (!outcome.ok())
      line->setText(apiErrorMessage(outcome.error()));
    else
      line->setText(outcome.value().isEmpty() ? text : outcome.value().join(QStringLiteral("; ")));
  }(std::move(status), std::move(work), std::move(done)));
}

// Puts notes and problems into one list, notes first, so either kind takes the place of the plain
// success text in report().
QCoro::Task<QStringList> uploadLines(QCoro::Task<UploadOutcome> task) {
  const UploadOutcome outcome = co_await std::move(task);
  co_return outcome.notes + outcome.problems;
}

// Gives an operation without a result the type report() expects. A failure is rethrown by the
// co_await and passes through to the capture in report(), so the empty list stands for success
// only.
QCoro::Task<QStringList> noProblems(QCoro::Task<> task) {
  co_await std::move(task);
  co_return QStringList{};
}

// The editor column's bars, the Plain row and the cite picker over the
// controller's state, each action saying in the status line what it would do.
class BarsWindow : public QWidget {
 public:
  // Keeps a reference to the controller, which must therefore outlive the window; main() declares
  // the controller first, so it is destroyed last. The widgets are all created before the signal
  // is connected, because refresh() uses them without null checks.
  BarsWindow(WritingController& controller, int width) : _controller(controller) {
    setWindowTitle(QStringLiteral("Writing bars"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _top = new WritingTopBar;
    column->addWidget(_top);
    _editorSpace = new QWidget;
    _editorSpace->setMinimumHeight(300);
    column->addWidget(_editorSpace, 1);
    _status = new WritingStatusBar;
    column->addWidget(_status);
    _plain = new PlainToolbar(_plainController, {});
    column->addWidget(_plain);
    _said = new TextLabel(
        QStringLiteral("Use the bars; their actions are named here."),
        [](const QuorvelType& type) { return type.sans(12, {.colour = type.tokens().inkSecondary}); });
    _said->setContentsMargins(16, 6, 16, 6);
    column->addWidget(_said);
    _picker = new CitePicker({}, _editorSpace);
    _picker->move(24, 16);
    _handle.setCursor({.column = 1, .line = 1});
    // Passing this window as the context object ends the connection when the window is destroyed.
    connect(&_controller, &ChangeNotifier::changed, this, [this] { refresh(); });
    // The size is set before the first refresh(), which reads width() to choose between the wide
    // and narrow forms.
    resize(width, 560);
    refresh();
    // An empty query, sent at once, asks for the picker's first results. They are read from the
    // controller by the refresh() that follows its next change.
    _controller.searchCitations(QString(), true);
  }

 private:
  // Makes an action that only writes its text in the status line. It carries its own copy of the
  // text but also a pointer to this window, so it must not be called after the window is gone.
  Action say(const QString& text) {
    return [this, text] { _said->setText(text); };
  }

  // Builds the complete inputs of every bar again from the controller and the two local flags. It
  // runs on each controller change, on each resize and after a local toggle. While no writing is
  // open it returns early and leaves the bars as they are.
  void refresh() {
    // Each width limit is tested separately. At 600 the bars are not wide and the status bar is
    // compact, but compile keeps its label, which goes only below 480.
    const bool wide = width() >= 760;
    const std::optional<WritingDetail>& detail = _controller.detail();
    if (!detail) return;
    const WritingFormat format = _controller.format();
    const bool plain = format.value() == WritingFormat::plain;
    const bool online = _controller.online();
    // Both conditions are needed: a file that is not in live mode cannot be cited into or
    // commented on, even by someone who may edit the writing.
    const bool live = _controller.mode() == FileMode::live && _controller.canEdit();
    const std::optional<WritingFileNode> file = _controller.activeFile();
    WritingTopBarInputs top;
    top.writing = *detail;
    top.writings = _controller.writings();
    if (file) top.activePath = file->path();
    top.activeIsText = file && file->isText();
    top.wide = wide;
    top.compileLabel = width() >= 480;
    top.online = online;
    top.canCreate = _controller.canCreate();
    top.canEdit = _controller.canEdit();
    top.canExport = _controller.canExport();
    top.canDelete = _controller.canDelete();
    top.openWriting = [this](const QString& id) { startDetached(_controller.open(id)); };
    // Here and below, an action that cannot run at the moment is left unset. The tooltip beside it
    // is built from the same condition, so the two must be changed together.
    if (online && top.canCreate) top.newWriting = say(QStringLiteral("New writing…"));
    top.duplicate = say(QStringLiteral("Duplicate writing…"));
    top.rename = say(QStringLiteral("Rename this writing…"));
    top.editDetails = say(QStringLiteral("Edit writing details…"));
    top.downloadSource = say(QStringLiteral("Download source (.zip)"));
    top.deleteWriting = say(QStringLiteral("Delete this writing…"));
    top.presence = QStringLiteral("Ada and 1 more are editing this file");
    top.suggestionCount = 3;
    top.suggestionsShown = _suggestionsShown;
    // The flag belongs to this window and not to the controller, so no change signal would follow.
    // The action has to call refresh() itself.
    top.toggleSuggestions = [this] {
      _suggestionsShown = !_suggestionsShown;
      refresh();
    };
    if (online) top.history = say(QStringLiteral("Version history"));
    top.historyTooltip = historyTooltip(online);
    if (live) top.cite = say(QStringLiteral("Cite"));
    top.citeTooltip = citeTooltip(live);
    if (live && !plain) top.comment = say(QStringLiteral("Comment"));
    top.showCompile = !plain && _controller.canEdit();
    // Points into the controller's own status, so it is used during this pass only and captured by
    // none of the actions. It is null when there is no status, hence the tests before each use.
    const CompileStatus* status = _controller.compileStatus() ? &*_controller.compileStatus() : nullptr;
    // Counts as compiling either when the controller says so or when the latest status is still
    // running.
    top.compiling = _controller.compiling() || (status && status->running());
    if (_controller.canCompile()) top.compile = [this] { startDetached(_controller.compileNow()); };
    const WritingEngine engine = detail->engine();
    top.compileTooltip = compileTooltip(format, engine.available(), engine.message(), online);
    top.showExport = plain && _controller.canExport();
    if (online)
      top.exportAs = [this](const QString& f, bool all) {
        _said->setText(
            QStringLiteral("Export as %1%2").arg(f, all ? QStringLiteral(", all documents") : QString()));
      };
    top.exportTooltip = exportTooltip(online);
    top.showPreview = say(QStringLiteral("Show preview"));
    top.showAssistant = say(QStringLiteral("Show assistant"));
    _top->setInputs(std::move(top));

    WritingStatusBarInputs bar;
    bar.words = _controller.outline() ? _controller.outline()->wordCount() : 0;
    bar.cited = _controller.outline() ? _controller.outline()->citedCount() : 0;
    bar.caret = &_handle;
    bar.compact = width() < 640;
    bar.price = 2;
    // Holds the reason why checking is not possible, and no value means that it is. The same value
    // decides the check action, the suggest toggle and both of their tooltips.
    const std::optional<QString> blocked =
        live
            ? std::nullopt
            : std::optional<QString>(QStringLiteral("Open an editable file to check it against the library"));
    if (!blocked) bar.check = say(QStringLiteral("Check section"));
    bar.checkTooltip = checkTooltip(blocked, file ? std::optional<QString>(file->name()) : std::nullopt, 2);
    bar.suggestOn = _suggestOn;
    // While suggestions are on, the toggle stays available even when blocked, so that they can be
    // turned off. Only the combination of blocked and off leaves it unset.
    if (!blocked || _suggestOn)
      bar.toggleSuggest = [this] {
        _suggestOn = !_suggestOn;
        refresh();
      };
    bar.suggestTooltip = suggestTooltip(blocked, 2);
    const bool succeeded = status && status->succeeded();
    // The label stored with the compile comes first; the writing's current engine is used when
    // there is no status or its label is empty.
    const QString engineLabel =
        status && !status->engineLabel().isEmpty() ? status->engineLabel() : engine.label();
    // The duration is passed on only for a compile that succeeded, so a failed or running one
    // hands over no time.
    const BuildNote note = buildNote(format, engine.available(),
                                     succeeded ? CompileStatusWire(status->raw()).durationMs() : std::nullopt,
                                     engineLabel, _controller.pdfAt());
    bar.buildNote = note.note;
    bar.buildTooltip = note.tooltip;
    _status->setInputs(std::move(bar));

    _plain->setInputs({.images = {},
                       .onCite = say(QStringLiteral("Cite")),
                       .citeTooltip = citeTooltip(true),
                       .showMessage = [this](const QString& m) { _said->setText(m); }});

    CitePickerInputs cite;
    cite.results = _controller.citeResults();
    cite.searching = _controller.citeSearching();
    cite.message = _controller.citeError();
    // The search goes to the controller, and the results come back through its change signal and
    // the next refresh(), not through this call.
    cite.onSearch = [this](const QString& query, bool immediate) {
      _controller.searchCitations(query, immediate);
    };
    cite.onPick = [this](const CiteCandidate& c) {
      // A candidate without a citation key is still named, with a placeholder in place of the key.
      _said->setText(QStringLiteral("Cite ") + c.key().value_or(QStringLiteral("(new key)")));
    };
    cite.onClose = say(QStringLiteral("Close the cite picker"));
    cite.onSearchOutside = say(QStringLiteral("Search outside the library"));
    _picker->setInputs(std::move(cite));
  }

  // A new width can cross one of the limits in refresh(), and the controller sends no signal for
  // that, so the inputs are built again here.
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    refresh();
  }

  WritingController& _controller;
  PlainEditorController _plainController;
  WritingEditorHandle _handle;
  WritingTopBar* _top = nullptr;
  QWidget* _editorSpace = nullptr;
  WritingStatusBar* _status = nullptr;
  PlainToolbar* _plain = nullptr;
  CitePicker* _picker = nullptr;
  TextLabel* _said = nullptr;
  bool _suggestionsShown = true;
  bool _suggestOn = true;
};

}  // namespace
}  // namespace quorvel

// Sets up the demo service, the signed-in session, the project session and the controller in that
// order, since each is built from the ones before it. It then runs one of two windows over the
// same controller. Local objects are destroyed in reverse order, so the windows go before the
// controller they refer to.
int main(int argc, char** argv) {
  using namespace quorvel;
  QApplication application(argc, argv);
  QCommandLineParser parser;
  const demo::WindowOptions look(1200, 820);
  const QCommandLineOption writing(QStringLiteral("writing"), QStringLiteral("the writing to open"),
                                   QStringLiteral("id"), QStringLiteral("demo-w-thesis"));
  const QCommandLineOption dialog(QStringLiteral("dialog"),
                                  QStringLiteral("open a dialog: new, details, history or checkpoints"),
                                  QStringLiteral("name"));
  const QCommandLineOption outline(QStringLiteral("tab"), QStringLiteral("the sidebar tab: files or outline"),
                                   QStringLiteral("tab"), QStringLiteral("files"));
  const QCommandLineOption show(QStringLiteral("show"), QStringLiteral("show other pieces: bars"),
                                QStringLiteral("pieces"));
  parser.addOptions(look.all() + QList<QCommandLineOption>{writing, dialog, outline, show});
  parser.addHelpOption();
  // Prints the help or reports an unknown option and ends the process there, so the demo service
  // is not started for a wrong command line.
  parser.process(application);

  demo::applyLook(parser, look, QStringLiteral(QUORVEL_DEMO_ASSETS_DIR));

  demo::DemoService world(QUORVEL_DEMO_SCRIPT);
  const demo::SignedInDemo signedIn(world);
  QuorvelApi& api = signedIn.api();
  AppController& app = signedIn.app();

  // The application's event loop is not running yet; waitFor() runs a loop of its own until the
  // task is finished. The same holds for opening the writing below.
  const Project project = QCoro::waitFor(api.projects.get(QStringLiteral("demo-thesis")));
  ProjectSession session(api, app, project, QStringLiteral("demo-thesis"));
  WritingController controller(api, app, session);
  QCoro::waitFor(controller.open(parser.value(writing)));
  // A failed open is recognised by the missing detail. This test has to come before either window
  // is built, because both need an open writing to show anything.
  if (!controller.detail()) {
    std::fprintf(stderr, "the writing did not open: %s\n",
                 qPrintable(controller.error().value_or(QString())));
    return 1;
  }
  PdfDocumentRegistry documents;

  // This branch has its own event loop, cleanup and return, so nothing of the component window
  // below is created.
  if (parser.value(show) == u"bars") {
    BarsWindow bars(controller, parser.value(look.width).toInt());
    bars.show();
    if (parser.isSet(look.grab)) {
      // Capturing by reference works because main() stays in exec() until quit() is called, so the
      // locals are still alive when the timer fires.
      QTimer::singleShot(5000, [&] {
        bars.grab().save(parser.value(look.grab));
        application.quit();
      });
    }
    const int code = application.exec();
    // The controller was built from the session, so it is disposed of first.
    controller.dispose();
    session.dispose();
    return code;
  }

  QWidget window;
  window.setWindowTitle(QStringLiteral("Writing components"));
  auto* column = new QVBoxLayout(&window);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* status = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(12, {.colour = type.tokens().inkSecondary});
  });

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 8, 12, 8);
  auto* openCheckpoints = new DButton(QStringLiteral("Whole writing checkpoints"));
  openCheckpoints->setVariant(DButtonVariant::secondary);
  openCheckpoints->setHeight(30);
  bar->addWidget(openCheckpoints);
  bar->addStretch(1);
  column->addLayout(bar);

  auto* panes = new QHBoxLayout;
  panes->setSpacing(0);
  auto* sidebar = new WritingSidebar;
  sidebar->setFixedWidth(280);
  FileTree* tree = sidebar->tree();
  panes->addWidget(sidebar);
  auto* preview = new WritingPreview(controller, documents);
  panes->addWidget(preview, 1);
  column->addLayout(panes, 1);
  // A label paints over its whole rectangle: the inset is the layout's.
  auto* statusRow = new QHBoxLayout;
  statusRow->setContentsMargins(16, 6, 16, 6);
  statusRow->addWidget(status);
  column->addLayout(statusRow);

  // Operations can finish after the label has been destroyed. This pointer then reads null, and
  // the message is skipped.
  QPointer<TextLabel> line(status);
  WritingFiles& files = controller.files();
  PluginDesktopPlatform platform(&window, {});
  // Both ways of adding files end here: paths dropped on the tree arrive directly, and picked ones
  // come through the file dialog. Holding it as a std::function lets each handler keep its own
  // copy.
  const std::function<void(QStringList, QString)> uploadPaths = [&files, line, &window](QStringList paths,
                                                                                        QString folder) {
    QPointer<QWidget> context(&window);
    WritingFiles::ClashPrompt prompt = [context](UploadClash clash) -> QCoro::Task<ClashChoice> {
      // Without a window there is nobody to ask, so the clash is answered with cancel and no file
      // is replaced unasked.
      if (!context) co_return ClashChoice::cancel;
      co_return co_await askClash(context, std::move(clash));
    };
    report(line, uploadLines(files.upload(paths, folder, std::move(prompt))), QStringLiteral("Uploaded"));
  };
  tree->setActions(
      {.create =
           [&files, line](const QString& path, WritingFileKind kind) {
             report(line, noProblems(files.create(path, kind)), QStringLiteral("Created ") + path);
           },
       .rename =
           [&files, line](const WritingFileNode& node, const QString& path) {
             report(line, noProblems(files.rename(node, path)), QStringLiteral("Renamed to ") + path);
           },
       .remove =
           [&files, line, &window, tree](const QList<WritingFileNode>& nodes) {
             // The wording is made from the tree's files as they are now, before the dialog opens.
             const auto [title, body] = deleteFilesCopy(nodes, tree->input().files);
             // The nodes go in as a by-value parameter, because the reference the handler received
             // may not last until the question is answered.
             startDetached([](QPointer<TextLabel> said, WritingFiles& writingFiles, QWidget* context,
                              QString t, QString b, QList<WritingFileNode> doomed) -> QCoro::Task<> {
               // Nothing is removed before the answer. Declining ends the coroutine without a
               // message, so the status line keeps its earlier text.
               if (!co_await confirmDialog(context, t, b, QStringLiteral("Delete"), true)) co_return;
               report(said, writingFiles.remove(doomed), QStringLiteral("Deleted"));
             }(line, files, &window, title, body, nodes));
           },
       .move =
           [&files, line](const QList<WritingFileNode>& nodes, const QString& folder) {
             // move() already returns lines to show, so unlike create and rename it needs no
             // noProblems() around it.
             report(line, files.move(nodes, folder), QStringLiteral("Moved"));
           },
       .setMain =
           [&files, line](const WritingFileNode& node) {
             report(line, noProblems(files.setMain(node)), node.name() + QStringLiteral(" is the main file"));
           },
       .upload =
           [&platform, uploadPaths](const std::optional<QString>& folder) {
             // The system's file dialog, as the page's own picker shows it.
             startDetached([](QPointer<DesktopPlatform> picker,
                              std::function<void(QStringList, QString)> upload,
                              QString into) -> QCoro::Task<> {
               // The platform may be gone by the time this runs, so it is held through a pointer
               // that clears itself.
               if (!picker) co_return;
               const QStringList anyType;
               const QStringList paths = co_await picker->pickFiles(QStringLiteral("Files"), anyType, true);
               // An empty list means that nothing was picked, and no upload is started. A missing
               // folder was turned into an empty string before this point.
               if (!paths.isEmpty()) upload(paths, into);
             }(&platform, uploadPaths, folder.value_or(QString())));
           },
       .uploadPaths = [uploadPaths](const QStringList& paths,
                                    const QString& folder) { uploadPaths(paths, folder); },
       .download =
           [line](const WritingFileNode& node) {
             if (line) line->setText(QStringLiteral("Download ") + node.path());
           }});
  // The expanded folders and the open file are kept by the controller. The tree's handlers change
  // them there, and feed reads them back for the sidebar.
  tree->setOnToggleFolder([&controller](const QString& path) { controller.toggleFolder(path); });
  tree->setOnOpen(
      [&controller](const WritingFileNode& node) { startDetached(controller.openFile(node.id())); });
  // Any value other than "outline" selects the files tab, including a mistyped one.
  WritingSideTab tab = parser.value(outline) == u"outline" ? WritingSideTab::outline : WritingSideTab::files;
  // The one path by which state reaches the sidebar: it reads the controller afresh and hands over
  // a complete input. The tab is captured by reference, so the tab handler below and this function
  // work on the same variable.
  const auto feed = [&controller, sidebar, &tab] {
    const auto& detail = controller.detail();
    if (!detail) return;
    // Copied into a local first so that begin() and end() below belong to the same list; two
    // separate calls to expanded() could return two different ones.
    const QStringList expanded = controller.expanded();
    WritingSidebarInput input;
    input.tab = tab;
    input.writings = controller.writings();
    input.detail = *detail;
    input.tree = {.format = detail->format(),
                  .files = detail->files(),
                  .activeFileId = controller.openFileId(),
                  .expandedFolders = QSet<QString>(expanded.begin(), expanded.end()),
                  .canEdit = controller.canEdit() && !detail->readOnly(),
                  .online = controller.online()};
    input.sections = controller.sections();
    sidebar->setInput(input);
  };
  sidebar->setActions(
      {.onTab =
           [&tab, &feed](WritingSideTab chosen) {
             // The chosen tab is not part of the controller's state, so no change signal follows,
             // and the sidebar has to be fed here.
             tab = chosen;
             feed();
           },
       .onCollapse =
           [line] {
             if (line) line->setText(QStringLiteral("Collapse the sidebar"));
           },
       .onOpenWriting = [&controller](const QString& id) { startDetached(controller.open(id)); },
       .onNewWriting = {},
       .onOpenSection =
           [&controller](const OutlineSection& section) {
             // A section that belongs to no file cannot be opened, and pressing it does nothing.
             if (section.fileId()) startDetached(controller.openFile(*section.fileId()));
           },
       .onImportZip =
           [line] {
             if (line) line->setText(QStringLiteral("Drop a ZIP on the files to import it"));
           },
       .onOpenLibrary =
           [line] {
             if (line) line->setText(QStringLiteral("Open the library"));
           }});
  QObject::connect(&controller, &ChangeNotifier::changed, sidebar, feed);
  // The writing was opened before the connection above existed, so its change signals have already
  // passed. This call gives the sidebar its first input.
  feed();
  startDetached(controller.refreshOutline());
  preview->setOnOpenDiagnostic([&controller](const CompileDiagnostic& diagnostic) {
    // A diagnostic without a file id has no file to open and is ignored.
    if (diagnostic.fileId()) startDetached(controller.openFile(*diagnostic.fileId()));
  });

  // The format and the paper count are read when the dialog is asked for and passed by value, so a
  // writing opened later does not alter what the dialog was started with.
  const auto showNewWriting = [&window, &controller, &session, line] {
    const auto& detail = controller.detail();
    const std::optional<WritingFormat> format = detail ? std::optional(detail->format()) : std::nullopt;
    const qint64 papers = detail ? detail->libraryPapers() : 0;
    startDetached([](QWidget* parent, WritingController& wc, ProjectSession& ps,
                     std::optional<WritingFormat> initial, qint64 libraryPapers,
                     QPointer<TextLabel> said) -> QCoro::Task<> {
      auto builder = [&wc, &ps, initial, libraryPapers](ModalRoute& route) -> QWidget* {
        return new NewWritingDialog(
            initial,
            [&ps]() -> std::optional<bool> { return ps.balance() ? ps.balance()->ownerPro : std::nullopt; },
            [&ps] { return ps.refreshBalance(); }, libraryPapers,
            [&wc](QString title, WritingFormat chosen, QString structure, bool link, WritingContext about) {
              // The order of the arguments changes here: the dialog gives the title first and the
              // context last, while createWriting() takes the context first and the title last.
              return wc.createWriting(std::move(about), chosen, link, std::move(structure), std::move(title));
            },
            &route);
      };
      // The builder is a local of this coroutine, so it stays alive while the dialog is open. No
      // value comes back when the dialog ends without a created writing.
      const std::optional<QString> created = co_await showDDialog<QString>(parent, builder);
      if (!created) co_return;
      if (said) said->setText(QStringLiteral("Created a writing"));
      // The dialog's result is the id of the new writing, which is opened in place of the current
      // one.
      co_await wc.open(*created);
    }(&window, controller, session, format, papers, line));
  };
  const auto showDetails = [&window, &controller, line] {
    if (!controller.detail()) return;
    // The detail is handed over as a copy, so the dialog keeps the values it was opened with even
    // if the controller's detail changes.
    startDetached([](QWidget* parent, WritingController& wc, WritingDetail shown,
                     QPointer<TextLabel> said) -> QCoro::Task<> {
      auto builder = [&wc, shown](ModalRoute& route) -> QWidget* {
        return new WritingDetailsDialog(
            shown, [&wc](WritingContext c) { return wc.updateDetails(std::move(c)); }, &route);
      };
      const std::optional<bool> saved = co_await showDDialog<bool>(parent, builder);
      // Closing without a result and closing with false are treated alike: neither reports a save.
      if (saved.value_or(false) && said) said->setText(QStringLiteral("Saved the writing details."));
    }(&window, controller, *controller.detail(), line));
  };
  const auto showCheckpoints = [&window, &controller, line] {
    const auto& detail = controller.detail();
    // Decided once, when the dialog is opened. Both the right to edit and a writing that is not
    // read-only are needed; otherwise the dialog only lists checkpoints.
    const bool canChange = detail && controller.canEdit() && !detail->readOnly();
    CheckpointOperations operations{
        .list = [&controller] { return controller.checkpoints(); },
        .create = [&controller](QString name) { return controller.createCheckpoint(std::move(name)); },
        .restore = [&controller](QString id) { return controller.restoreCheckpoint(std::move(id)); }};
    startDetached([](QWidget* context, bool change, CheckpointOperations ops,
                     QPointer<TextLabel> said) -> QCoro::Task<> {
      auto builder = [change, ops](ModalRoute& route) -> QWidget* {
        // The route is passed in so that the dialog can close itself with a result and hold off
        // dismissal while it is busy.
        return new WritingCheckpointDialog(change, ops, &route);
      };
      const std::optional<bool> restored = co_await showDDialog<bool>(context, builder);
      if (restored.value_or(false) && said)
        said->setText(QStringLiteral("Restored the whole writing. Current work was kept as a checkpoint."));
    }(&window, canChange, operations, line));
  };
  openCheckpoints->setOnPressed(showCheckpoints);
  // Takes a copy of showCheckpoints, which therefore has to be defined above.
  const auto showHistory = [&window, &controller, line, showCheckpoints] {
    const auto file = controller.activeFile();
    const auto& detail = controller.detail();
    // Describes the active file at the time of opening. With no active file the path is empty and
    // the file does not count as text.
    HistoryDialog::Setup setup{
        .filePath = file ? file->path() : QString(),
        .format = controller.format(),
        .canNameAndRestore = controller.mode() == FileMode::live && controller.canEdit(),
        .fileIsText = file && file->isText(),
        .canEdit = controller.canEdit() && detail && !detail->readOnly()};
    startDetached([](QWidget* parent, WritingController& wc, HistoryDialog::Setup shown,
                     QPointer<TextLabel> said, std::function<void()> toCheckpoints) -> QCoro::Task<> {
      // The operations are put together before the route exists. This pointer is therefore filled
      // in by the builder and read only when the checkpoints link is pressed.
      QPointer<ModalRoute> open;
      HistoryOperations operations{
          .versions = [&wc] { return wc.versions(); },
          .deletedVersions = [&wc] { return wc.deletedVersions(); },
          .content = [&wc](QString id) { return wc.versionContent(std::move(id)); },
          .nameVersion = [&wc](QString name) { return wc.nameVersion(std::move(name)); },
          .restore = [&wc](
                         QString id,
                         std::optional<QString> path) { return wc.restore(std::move(id), std::move(path)); },
          .openCheckpoints =
              [&open, toCheckpoints] {
                // The history dialog is closed before the checkpoints open, so the two do not
                // stack. Closing with false keeps the restored message from being shown.
                if (open) open->closeWith(false);
                toCheckpoints();
              }};
      auto builder = [shown, operations, &open](ModalRoute& route) -> QWidget* {
        open = &route;
        return new HistoryDialog(shown, operations, &route);
      };
      const std::optional<bool> restored = co_await showDDialog<bool>(parent, builder);
      if (restored.value_or(false) && said) said->setText(QStringLiteral("Restored the selected version."));
    }(&window, controller, setup, line, showCheckpoints));
  };
  const auto barButton = [bar](const QString& label, std::function<void()> action) {
    auto* button = new DButton(label, std::move(action));
    button->setVariant(DButtonVariant::secondary);
    button->setHeight(30);
    // The stretch is the last item of the bar, so inserting at count - 1 places a button just
    // before it. With the checkpoint button and the stretch the count is 2 and the first new
    // button gets index 1; the next gets index 2, which keeps the order of the calls.
    bar->insertWidget(bar->count() - 1, button);
  };
  barButton(QStringLiteral("New writing\u2026"), showNewWriting);
  barButton(QStringLiteral("Writing details\u2026"), showDetails);
  barButton(QStringLiteral("Version history\u2026"), showHistory);

  window.resize(parser.value(look.width).toInt(), parser.value(look.height).toInt());
  window.show();
  const QString opened = parser.value(dialog);
  // The short delay lets the event loop start and the window appear before a dialog is laid over
  // it. A name that matches none of the four opens nothing.
  if (opened == u"new") QTimer::singleShot(100, showNewWriting);
  if (opened == u"details") QTimer::singleShot(100, showDetails);
  if (opened == u"history") QTimer::singleShot(100, showHistory);
  if (opened == u"checkpoints") QTimer::singleShot(100, showCheckpoints);
  if (parser.isSet(look.grab)) {
    // The demo compile finishes within a few polls.
    QTimer::singleShot(6000, [&] {
      window.grab().save(parser.value(look.grab));
      application.quit();
    });
  }
  const int code = application.exec();
  // The same order as in the bars branch: the controller before the session it was built from.
  controller.dispose();
  session.dispose();
  return code;
}
