/*
 * Fills the library page's detail slot with the pane that the current place calls for, and keeps
 * that pane in step with the place. rebuildDetail turns the place into a case and a key; an
 * unchanged key refreshes the pane in place, a changed one swaps it for a new pane from the make
 * functions. The panes get callbacks that mostly write a new place into _state instead of touching
 * the page's widgets. The graph needs more care, since its picked node and the place's paper must
 * agree: _graphController and _pickPending carry that across loads and pane changes.
 */
#include "desktop/pages/library/library_page.h"

#include <QHBoxLayout>
#include <QStackedWidget>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/library/about_project.h"
#include "desktop/pages/library/folder_rail_rules.h"
#include "desktop/pages/library/graph/graph_canvas_pane.h"
#include "desktop/pages/library/graph/graph_display_panel.h"
#include "desktop/pages/library/paper_list_header.h"
#include "desktop/pages/notes/note_editor.h"
#include "desktop/pages/paper_detail/paper_content_tabs.h"
#include "desktop/pages/paper_detail/paper_detail_pane.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/graph/graph_controller.h"
#include "features/library/library_controller.h"
#include "features/library/library_page_state.h"
#include "features/library/library_paper_actions.h"
#include "features/notes/notes_controller.h"
#include "features/projects/project_controllers.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

namespace {

// HTML on the clipboard for the note's rich editor, through the platform.
QCoro::Task<std::optional<QString>> noteClipboardHtml(QPointer<DesktopServices> services) {
  // With the services gone or no platform, the answer is nullopt, so a paste in the editor sees no
  // HTML and not an error.
  if (!services || !services->platform()) co_return std::nullopt;
  co_return co_await services->platform()->readClipboardHtml();
}

}  // namespace

void LibraryPage::rebuildDetail() {
  const LibraryPlace place = _state->currentPlace();
  LibraryDetailFacts facts;
  std::optional<Paper> paper;
  // A place can keep its paper number while the graph or a note is shown, and then no paper is
  // looked up. The paper case below dereferences this optional, so libraryDetailCase may answer
  // paper only when paperFound was set here.
  if (const auto id = place.paperNumber(); id && !place.graph && !place.noteId) {
    paper = _state->paperFor(*id);
    facts.paperFound = paper.has_value();
    facts.paperMissing = _state->outsideMissing(*id);
  }
  const LibraryDetailCase which = libraryDetailCase(place, facts);
  // The key holds just what forces a new pane. Paper 7 titled "Trees" gives the case number
  // followed by ":7:Trees", so a changed title rebuilds the pane, while another tab, page or find
  // text leaves the key as it was.
  QString key = QString::number(int(which));
  if (which == LibraryDetailCase::paper) key += u':' + QString::number(paper->id()) + u':' + paper->title();
  if (which == LibraryDetailCase::note) key += u':' + place.noteId.value_or(QString());
  // The graph pane takes the project name in its constructor and updateDetail has no branch for
  // it, so a renamed project must change the key.
  if (which == LibraryDetailCase::graph)
    key += u':' + (_session->project() ? _session->project()->name() : QString());
  if (key == _detailKey && _detail) {
    updateDetail(paper);
    return;
  }
  _detailKey = key;
  _detailCase = which;
  // deleteLater keeps the old pane alive until control is back in the event loop, so a handler of
  // that pane which led here can still return. Hiding it at once keeps it from showing beside its
  // successor.
  if (_detail) {
    _detail->hide();
    _detail->deleteLater();
  }
  // Skipped for the graph itself, because makeGraphDetail sets the following and the pending pick
  // up again.
  if (which != LibraryDetailCase::graph) leaveGraph();
  switch (which) {
    case LibraryDetailCase::graph:
      _detail = makeGraphDetail();
      break;
    case LibraryDetailCase::newNote:
    case LibraryDetailCase::missingNote:
    case LibraryDetailCase::note:
      _detail = makeNoteDetail(which, place.noteId.value_or(QString()));
      break;
    case LibraryDetailCase::paper: {
      auto* pane = new PaperDetailPane(_app, _services, *_library, *_session, paperDetailInputs(*paper));
      installPaperContentTabs(*pane);
      _detailGuide = new GuideAnchor(GuideAnchorId::paperDetail, pane, false);
      _detail = pane;
      break;
    }
    case LibraryDetailCase::paperWaiting:
    case LibraryDetailCase::paperFailed: {
      // Both placeholder cases rest on a paper number in the place, hence the plain dereference.
      // The id is copied into the retry, which therefore asks for this paper even if the place has
      // moved on.
      const qint64 id = *place.paperNumber();
      _detail = makePaperPlaceholder(
          which == LibraryDetailCase::paperFailed,
          guardCallback(this,
                        [this, id]() {
                          if (_state) startDetached(_state->fetchOutside(id));
                        }),
          closeDetailWith([](const LibraryPlace& p) { return p.withPaper(std::nullopt); }), nullptr);
      break;
    }
    case LibraryDetailCase::about: {
      auto* about = new AboutProject(ProjectControllers(*_session).keywords(),
                                     guardCallback(this, [this]() { openProjectSettings(); }));
      // The constructor receives only the keywords and the settings action; the project's facts
      // come through the same call that later updates use.
      showAbout(*about);
      _detail = about;
      break;
    }
  }
  _detailSlot->addWidget(_detail);
}

// The pane already shown takes what changed in place.
void LibraryPage::updateDetail(const std::optional<Paper>& paper) {
  // The type of the pane picks the branch, and a pane of some other type is left as it is.
  if (auto* about = qobject_cast<AboutProject*>(_detail)) {
    showAbout(*about);
    return;
  }
  if (auto* editor = qobject_cast<NoteEditor*>(_detail)) {
    editor->setFolderLabel(noteFolderLabel());
    editor->refresh();
    return;
  }
  // The same paper with another tab, page or find text keeps its pane.
  if (auto* pane = qobject_cast<PaperDetailPane*>(_detail); pane && paper)
    pane->update(paperDetailInputs(*paper));
}

void LibraryPage::showAbout(AboutProject& about) {
  // A count of zero is handed over as nullopt, so the about pane receives either a positive number
  // of notes or none at all.
  std::optional<qint64> notes;
  if (_library->counts().notes > 0) notes = _library->counts().notes;
  about.set(_session->project(), may(QStringLiteral("project.edit")), _library->allCount(),
            folderTreeCount(_library->folders()), notes);
}

// The change is applied to the place current when the action runs, not to the one the pane was
// built for. If the folder has changed from 10 to 11 meanwhile, closing the pane stays in 11.
Action LibraryPage::closeDetailWith(std::function<LibraryPlace(const LibraryPlace&)> change) {
  return guardCallback(this, [this, change = std::move(change)]() {
    if (_state) _state->go(change(_state->currentPlace()));
  });
}

// The pick is marked pending before syncGraphPick runs. With a graph already loaded it is settled
// at once; otherwise syncGraphPick returns with the mark still set, and the changed signal
// connected in graphController() tries again when the load reports.
QWidget* LibraryPage::makeGraphDetail() {
  GraphController& graph = graphController();
  if (!graph.graph() && !graph.loading()) startDetached(graph.load());
  graph.follow(*_library);
  _pickPending = true;
  syncGraphPick();
  GraphCanvasPane::Rights rights;
  rights.exportPictures = may(QStringLiteral("export"));
  rights.edit = may(QStringLiteral("library.edit"));
  rights.add = may(QStringLiteral("library.add"));
  rights.spend = may(QStringLiteral("credits.spend"));
  return new GraphCanvasPane(
      graph, _services, _session->project() ? _session->project()->name() : QStringLiteral("Library"), rights,
      guardCallback(this, [this](const std::optional<GraphNode>& node) { pickGraphNode(node); }),
      guardCallback(this, [this](qint64 paperId) {
        if (!_state) return;
        LibraryPlace next = _state->currentPlace();
        // rebuildDetail looks up no paper while graph is set, so leaving the graph and opening the
        // paper must happen in one step of the place.
        next.graph = false;
        next.selecting = false;
        _state->go(next.withPaper(QString::number(paperId)));
      }));
}

// The editor can call these actions late. Those that need the page go through guardCallback; the
// others hold a QPointer to the services or the library and do nothing, or give an empty list,
// once it is gone.
QWidget* LibraryPage::makeNoteDetail(LibraryDetailCase which, const QString& noteId) {
  NoteEditor::Actions actions;
  actions.close = closeDetailWith([](const LibraryPlace& p) { return p.withNote(std::nullopt); });
  actions.deleted = actions.close;
  actions.openPaper = guardCallback(this, [this](qint64 id) {
    if (_state)
      _state->go(
          _state->currentPlace().withPaper(QString::number(id), std::nullopt, QStringLiteral("notes")));
  });
  actions.openNote = guardCallback(this, [this](const QString& id) {
    if (_state) _state->go(_state->currentPlace().withNote(id));
  });
  const QPointer<DesktopServices> services(&_services);
  actions.rememberMode = [services](const QString& mode) {
    if (services) startDetached(services->preferences().setNoteEditorMode(mode));
  };
  actions.readClipboardHtml = [services] { return noteClipboardHtml(services); };
  // The rows are read each time the editor asks, so folders added after the editor was built are
  // included.
  actions.folderRows = [library = QPointer<LibraryController>(_library)] {
    return library ? library->rows() : QList<FolderRow>{};
  };
  actions.openWriting = [services, projectId = _projectId] {
    if (services)
      services->navigator().go(
          WorkspaceRoute{projectId, WorkspaceMode::writing, QStringLiteral("new"), std::nullopt});
  };
  actions.message = [services](const QString& text) {
    if (services) services->toasts().show(text);
  };
  actions.confirmDelete = [](QWidget* context) {
    return confirmDialog(context, QStringLiteral("Delete this note?"),
                         QStringLiteral("Links from other notes will no longer resolve. This can’t be "
                                        "undone here."),
                         QStringLiteral("Delete note"), true);
  };
  // With the note missing only the close action is of use; the rest are dropped along with the
  // struct.
  if (which == LibraryDetailCase::missingNote) return makeMissingNoteSlot(actions.close, nullptr);
  return new NoteEditor(*_notes, noteId, noteFolderLabel(), std::move(actions));
}

// The guide's paper counts only while this page shows the guide's sample project; in other
// projects the same id could mean nothing, so nullopt is given.
std::optional<qint64> LibraryPage::guidePaperId() const {
  const WelcomeGuideController& guide = _app.welcomeGuide();
  if (guide.sampleProjectId() != _projectId) return std::nullopt;
  return guide.samplePaperId();
}

// Used both to build the pane and to update it. Tab, page and find text are read from the place on
// each call, which is how a moved place reaches a pane that stays.
PaperDetailInputs LibraryPage::paperDetailInputs(const Paper& paper) {
  const LibraryPlace place = _state->currentPlace();
  PaperDetailInputs inputs;
  inputs.paper = paper;
  inputs.tab = paperTabFromKey(place.tab);
  inputs.page = place.page;
  inputs.find = place.find.value_or(QString());
  // A borrowed pointer: _actions keeps the ownership, so it must outlive the pane's use of it.
  inputs.actions = _actions.get();
  using PlaceChange = std::function<LibraryPlace(const LibraryPlace&)>;
  // One guarded function is shared by the callbacks below, each supplying only its change. The
  // place is read when the callback fires, so folder and filters altered since then survive.
  const std::function<void(const PlaceChange&)> go = guardCallback(this, [this](const PlaceChange& change) {
    if (_state) _state->go(change(_state->currentPlace()));
  });
  const QString id = QString::number(paper.id());
  // Changing tabs passes no page, whereas onOpenOriginalAt(12) passes page 12 together with the
  // key of the original tab.
  inputs.onTab = [go, id](PaperTab tab) {
    go([&](const LibraryPlace& p) { return p.withPaper(id, std::nullopt, paperTabKey(tab)); });
  };
  inputs.onOpenOriginalAt = [go, id](int page) {
    go([&](const LibraryPlace& p) { return p.withPaper(id, page, paperTabKey(PaperTab::original)); });
  };
  inputs.onClose = [go] { go([](const LibraryPlace& p) { return p.withPaper(std::nullopt); }); };
  inputs.onOpenPaper = [go](const QString& other) {
    go([&](const LibraryPlace& p) { return p.withPaper(other); });
  };
  inputs.onOpenNote = [go](const QString& note) {
    go([&](const LibraryPlace& p) { return p.withNote(note); });
  };
  inputs.onFindPaper =
      guardCallback(this, [this](const QString& title) { addPaper(std::nullopt, {}, title); });
  return inputs;
}

// Fetched on first use and kept. The early return also keeps the connection single; connecting on
// every call would run both syncs several times for one change.
GraphController& LibraryPage::graphController() {
  if (_graphController) return *_graphController;
  _graphController = &ProjectControllers(*_session).graph();
  startDetached(_graphController->restoreSettings());
  if (_graphSearch->text() != _graphController->query()) _graphSearch->setText(_graphController->query());
  connect(_graphController, &ChangeNotifier::changed, this, [this] {
    syncGraphPick();
    syncGraphQuery();
  });
  return *_graphController;
}

void LibraryPage::syncGraphQuery() {
  if (!_graphController || !_graphSearch) return;
  // Text that already equals the query is not set again, so a change that has nothing to do with
  // the query leaves the search field alone.
  if (_graphSearch->text() != _graphController->query()) _graphSearch->setText(_graphController->query());
}

// The panel is built the first time it is wanted and then stays in the stack, so later calls only
// bring it to the front.
void LibraryPage::showGraphPanel() {
  if (!_graphPanel) {
    _graphPanel = new GraphDisplayPanel(
        graphController(),
        guardCallback(this, [this](const std::optional<GraphNode>& node) { pickGraphNode(node); }));
    _body->addWidget(_graphPanel);
  }
  _body->setCurrentWidget(_graphPanel);
}

// The controller and its graph are kept for the next visit; only the following ends. The changed
// signal stays connected, so the pending pick must be dropped here, or a load finishing later
// would still pick a node.
void LibraryPage::leaveGraph() {
  if (_graphController) _graphController->unfollow();
  _pickPending = false;
}

void LibraryPage::syncGraphPick() {
  if (!_pickPending || !_graphController || !_graphController->graph() || !_state) return;
  // Cleared before pickNode is called, so a change announced by that call finds nothing pending
  // and does not come through here again.
  _pickPending = false;
  const LibraryPlace place = _state->currentPlace();
  // A paper without a node in the graph clears the pick, so no other paper's node stays marked.
  if (const auto paper = place.paperNumber()) {
    const auto node = _graphController->nodeForPaper(*paper);
    _graphController->pickNode(node ? std::optional(node->id()) : std::nullopt);
    return;
  }
  // Without a paper in the place, only a picked library node is out of step. A node outside the
  // library never puts a paper in the place, so its selection may stay.
  if (const auto selected = _graphController->selectedNode(); selected && selected->inLibrary())
    _graphController->pickNode(std::nullopt);
}

// Keeps node and place together. With paper 7 open, its own node closes the paper and clears the
// pick, the node of paper 8 is picked and opens 8, and no node at all clears both.
void LibraryPage::pickGraphNode(const std::optional<GraphNode>& node) {
  if (!_graphController || !_state) return;
  const LibraryPlace place = _state->currentPlace();
  if (!node) {
    _graphController->pickNode(std::nullopt);
    if (place.paperNumber()) _state->go(place.withPaper(std::nullopt));
    return;
  }
  const auto paper = node->paperId();
  // There is no library paper to open for such a node, so it is selected in the graph and the
  // place stays unchanged.
  if (!node->inLibrary() || !paper) {
    _graphController->selectNode(node->id());
    return;
  }
  // paper is known to hold a value here, so a place without a paper number cannot compare equal.
  if (place.paperNumber() == paper) {
    _graphController->pickNode(std::nullopt);
    _state->go(place.withPaper(std::nullopt));
    return;
  }
  _graphController->pickNode(node->id());
  _state->go(place.withPaper(QString::number(*paper)));
}

void LibraryPage::openPaper(qint64 id) { _state->go(_state->currentPlace().withPaper(QString::number(id))); }

// _askedNote makes repeated calls for the same place harmless. The places "a", "a", none, "a" open
// the note, do nothing, forget it and open it again. The id "new" counts as none, since there is
// no stored note to open.
void LibraryPage::followNotePlace(const LibraryPlace& place) {
  const std::optional<QString> wanted =
      place.noteId && *place.noteId != QStringLiteral("new") ? place.noteId : std::nullopt;
  if (wanted == _askedNote) return;
  _askedNote = wanted;
  if (!wanted) return;
  // Notes open in the mode the user chose last.
  const QString mode = _services.preferences().noteEditorMode == QStringLiteral("markdown")
                           ? QStringLiteral("markdown")
                           : QStringLiteral("rich");
  startDetached(_notes->open(*wanted, mode));
}

}  // namespace quorvel
