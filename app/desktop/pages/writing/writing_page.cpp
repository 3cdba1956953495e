/*
 * Joins the sidebar, editor column, preview and assistant of one project's writing into a page and
 * keeps them in step with the controllers. Change signals do not redraw directly: `scheduleUpdate`
 * gathers them into one queued `rebuild`, while text changes take the lighter `followText`.
 * `rebuild` shows either the no-writing box or the workspace, works out the panes before the parts
 * that read their layout, and then queues `applyRoute`. Pane commands go through `setPanes`, which
 * changes the view state, stores what is a preference and queues an update.
 */
#include "desktop/pages/writing/writing_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/writing/find_strip.h"
#include "desktop/pages/writing/plain_editor_surface.h"
#include "desktop/pages/writing/plain_session_host.h"
#include "desktop/pages/writing/writing_citation_peek.h"
#include "desktop/pages/writing/writing_dock.h"
#include "desktop/pages/writing/writing_page_actions.h"
#include "desktop/pages/writing/writing_page_assistant.h"
#include "desktop/pages/writing/writing_page_chrome.h"
#include "desktop/pages/writing/writing_page_counts.h"
#include "desktop/pages/writing/writing_page_find.h"
#include "desktop/pages/writing/writing_preview.h"
#include "desktop/pages/writing/writing_sidebar.h"
#include "desktop/shell/desktop_shortcuts.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/pdf_documents.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_sheet.h"
#include "desktop/widgets/plain_editor/plain_editor.h"
#include "desktop/widgets/plain_editor/plain_editor_host.h"
#include "features/projects/project_controllers.h"
#include "features/writing/margin_suggestions.h"
#include "features/writing/writing_texts.h"
#include "services/local_error_log.h"
#include "services/writing_collab_session.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The last applied route item before any was applied: equals no item.
const QString kNoItemYet = QStringLiteral("\x01unapplied");

// Puts the child between stretches on all four sides. The returned box has no parent, so the
// caller must add it to a layout or own it; a `maxWidth` of 0 leaves the child's own limit alone.
QWidget* centred(QWidget* child, int maxWidth = 0) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  if (maxWidth > 0) child->setMaximumWidth(maxWidth);
  row->addWidget(child);
  row->addStretch(1);
  column->addLayout(row);
  column->addStretch(1);
  return box;
}

}  // namespace

// The build order matters. The editor handle exists before the parts that take a reference to it,
// `_actions` before `buildRail` asks it for the tree actions, and the column before the citation
// peek and the assistant, which dereference `_area`.
WritingPage::WritingPage(DesktopServices& services, ProjectSession& session, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _session(&session),
      _clock(services.clock()),
      _documents(pdfDocumentsOf(services)),
      _projectId(session.projectId()),
      _handle(std::make_unique<WritingEditorHandle>()),
      _plainController(std::make_unique<PlainEditorController>()) {
  setObjectName(QStringLiteral("writing-page"));
  setAccessibleName(QStringLiteral("Writing page"));
  // A route may name no item at all. With an empty optional here, such a first route would look
  // already applied and `applyRoute` would open nothing.
  _appliedItem = kNoItemYet;
  const ProjectControllers controllers(session);
  _writing = &controllers.writing();
  // Pasted HTML becomes a plain document through the desktop's reader of it.
  _writing->setPlainHtmlImport([](const QString& html) { return plainDocumentFromHtml(html); });
  _view = &controllers.writingView();
  _actions = std::make_unique<WritingPageActions>(*this, services, session, *_writing, *_view);

  _find = std::make_unique<WritingFind>(*this, services, *_handle);
  _chrome = std::make_unique<WritingPageChrome>(*this, services, *_writing, *_find);
  // The counts receive two callbacks instead of the page: one to ask whether it is still shown,
  // one to request an update, which joins the queued one.
  _counts = std::make_unique<WritingPageCounts>(
      *_writing, _clock, [this] { return shown(); }, [this] { scheduleUpdate(); });

  _stack = new QStackedWidget;
  _noWriting = new QWidget;
  _noWriting->setObjectName(QStringLiteral("writing-none"));
  // A layout constructed with a widget installs itself there; `updateNoWriting` fetches it again
  // through `layout()`.
  new QVBoxLayout(_noWriting);
  _stack->addWidget(_noWriting);

  buildRail();
  buildColumn();
  buildPreview();
  auto* body = new QWidget;
  _row = new QHBoxLayout(body);
  _row->setContentsMargins(0, 0, 0, 0);
  _row->setSpacing(0);
  // Only the column is given a stretch factor, so it takes up the width the preview and the
  // assistant leave.
  _row->addWidget(_column, 1);
  _row->addWidget(_previewResizer);
  _peek = std::make_unique<WritingCitationPeek>(*this, *_writing, *_handle, *_area);
  _assistant = std::make_unique<WritingPageAssistant>(*this, services, *_writing, *_view, *_handle, *_area);
  _row->addWidget(_assistant->column());
  _workspace = new WorkspaceSheet(body, _rail);
  _stack->addWidget(_workspace);

  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->addWidget(_stack);

  // Start: listen, claim the chrome, bind the keys.
  listen();
  _chrome->claim();
  bindShortcuts();
  // Called directly, not queued, so the page has its contents when the constructor returns.
  // Applying the route still waits for the event loop.
  rebuild();
}

// Builds both forms of the rail at once; `updateRail` later shows exactly one of them, depending
// on whether the sidebar is open.
void WritingPage::buildRail() {
  // The sidebar in its resizer, or the folded strip.
  _rail = new QWidget;
  auto* railRow = new QHBoxLayout(_rail);
  railRow->setContentsMargins(0, 0, 0, 0);
  railRow->setSpacing(0);
  _sidebar = new WritingSidebar;
  // Of the two width callbacks only the second writes to the preferences; the first changes
  // nothing but the view state. The preview's resizer is wired the same way.
  _sidebarResizer =
      new PaneResizer(_sidebar, 272, 220, 420, PaneEdge::right, QStringLiteral("Resize the sidebar"),
                      guardCallback(this,
                                    [this](double width) {
                                      if (_view) _view->drag(panekeys::sidebar, width);
                                    }),
                      guardCallback(this, [this](double width) {
                        if (!_view) return;
                        _view->keep(panekeys::sidebar);
                        startDetached(_services.preferences().setPaneWidth(panekeys::sidebar, width));
                      }));
  // Each button picks its tab and then unfolds the sidebar, so one queued update brings up the
  // sidebar with the right tab.
  _folded = new FoldedStrip(
      guardCallback(this,
                    [this] {
                      if (!_view) return;
                      _view->setTab(WritingSideTab::files);
                      setPanes({.sideOpen = true});
                    }),
      QStringLiteral("Show files"), {}, {},
      {FoldedStripAction{icons::list, QStringLiteral("Show outline"), guardCallback(this, [this] {
                           if (!_view) return;
                           _view->setTab(WritingSideTab::outline);
                           setPanes({.sideOpen = true});
                         })}});
  _sidebar->tree()->setActions(_actions->treeActions());
  // The folder state lives in the controller, not in the tree. The expanded paths are part of the
  // key in `updateRail`, so a changed set makes the sidebar take new input.
  _sidebar->tree()->setOnToggleFolder(guardCallback(this, [this](const QString& path) {
    if (_writing) _writing->toggleFolder(path);
  }));
  _sidebar->tree()->setOnOpen(
      guardCallback(this, [this](const WritingFileNode& node) { startDetached(_actions->openFile(node)); }));
  railRow->addWidget(_sidebarResizer);
  railRow->addWidget(_folded);
}

void WritingPage::buildPreview() {
  _preview = new WritingPreview(*_writing, _documents);
  _preview->setOnCollapse(guardCallback(this, [this] { togglePreview(); }));
  _preview->setOnToggleFullView(guardCallback(this, [this] { toggleFullPreview(); }));
  _preview->setOnOpenDiagnostic(guardCallback(
      this, [this](const CompileDiagnostic& diagnostic) { _actions->openDiagnostic(diagnostic); }));
  _previewResizer =
      new PaneResizer(_preview, 520, 280, 960, PaneEdge::left, QStringLiteral("Resize the preview"),
                      guardCallback(this,
                                    [this](double width) {
                                      if (_view) _view->drag(panekeys::preview, width);
                                    }),
                      guardCallback(this, [this](double width) {
                        if (!_view) return;
                        _view->keep(panekeys::preview);
                        startDetached(_services.preferences().setPaneWidth(panekeys::preview, width));
                      }));
}

// The controller's general change goes through `onController`, which has work to do before the
// update is queued. Text changes have their own slot, and the other sources just ask for a whole
// update.
void WritingPage::listen() {
  AppController& app = _services.app();
  connect(_writing, &ChangeNotifier::changed, this, &WritingPage::onController);
  connect(_writing, &WritingController::textChanged, this, &WritingPage::scheduleTextUpdate);
  connect(_view, &ChangeNotifier::changed, this, &WritingPage::scheduleUpdate);
  connect(&_services.navigator(), &ChangeNotifier::changed, this, &WritingPage::scheduleUpdate);
  connect(&_services.preferences(), &ChangeNotifier::changed, this, &WritingPage::scheduleUpdate);
  connect(&app, &ChangeNotifier::changed, this, &WritingPage::scheduleUpdate);
  connect(_plainController.get(), &PlainEditorController::cursorChanged, this, &WritingPage::updateSection);
  connect(_handle.get(), &WritingEditorHandle::cursorChanged, this, &WritingPage::updateSection);
  connect(_handle.get(), &WritingEditorHandle::cursorChanged, this, &WritingPage::placeOverlays);
  // The session disposes its features when the project closes, which may
  // come before the page goes.
  for (QObject* feature : {static_cast<QObject*>(_writing), static_cast<QObject*>(_view)}) {
    // By the time `destroyed` is emitted the feature's own class is already torn down, so nothing
    // here may call it. The handler can run for both features, and the destructor releases the
    // chrome too, so `release` has to bear repeated calls.
    connect(feature, &QObject::destroyed, this, [this] {
      _ending = true;
      _chrome->release();
      hide();
    });
  }
}

// Order matters here: signals from the controller are cut first so that none arrives in a
// half-dismantled page, the plain surface is detached while its views still exist, and the handle
// and plain controller go after everything deleted here that was built on them.
WritingPage::~WritingPage() {
  _ending = true;
  if (_writing) disconnect(_writing, nullptr, this, nullptr);
  _chrome->release();
  if (_plainSurface) _plainSurface->detach();
  // The views read the handle and the controllers; they go first.
  delete _stack;
  _stack = nullptr;
  _plainSurface.reset();
  _staticHost.reset();
  delete _sessionHost;
  _sessionHost = nullptr;
  _plainController.reset();
  _handle.reset();
}

// The resizer wraps the preview, and it is the widget `updatePanes` shows and hides, so it stands
// for the pane.
QWidget* WritingPage::previewPane() const { return _previewResizer; }

// Gives no value without a live session, which callers can tell apart from a session whose label
// is empty.
std::optional<QString> WritingPage::presence() const {
  if (!_writing || !_writing->liveSession()) return std::nullopt;
  return presenceLabel(_writing->liveSession()->cursors());
}

// ---- state ----------------------------------------------------------------------------------

void WritingPage::later(std::function<void()> job) {
  // A zero timer runs the job once control is back in the event loop. Having the page as context
  // drops the job if the page is destroyed first, and `shown` is asked again because that may have
  // changed while the job waited.
  QTimer::singleShot(0, this, [this, job = std::move(job)] {
    if (shown()) job();
  });
}

// However many signals arrive before the event loop turns, the flag lets the first one queue a
// rebuild and the rest return.
void WritingPage::scheduleUpdate() {
  if (_updateQueued || !shown()) return;
  _updateQueued = true;
  later([this] {
    // Cleared before the rebuild, so that a change raised during it queues another update instead
    // of being swallowed.
    _updateQueued = false;
    rebuild();
  });
}

// A queued whole update makes this one needless, since `rebuild` refreshes the counts and the
// assistant as well.
void WritingPage::scheduleTextUpdate() {
  if (_updateQueued || _textUpdateQueued || !shown()) return;
  _textUpdateQueued = true;
  later([this] {
    _textUpdateQueued = false;
    // A whole update queued since takes the text along.
    if (!_updateQueued) followText();
  });
}

// Refreshes only what depends on the text and leaves the rail, panes and column alone, which keeps
// typing cheap. It needs `_layout`, so it does nothing until a rebuild has laid out an open
// writing.
void WritingPage::followText() {
  if (!shown() || !_writing || !_view || !_writing->detail() || !_layout) return;
  ++_updates;
  _counts->follow();
  _assistant->followText();
}

// Runs at once for each controller change; only the redraw at the end is queued. Session states
// are compared here because a queued update could miss a state that lasted briefly.
void WritingPage::onController() {
  if (!shown() || !_writing) return;
  if (const auto& notice = _writing->externalNotice()) {
    // The text is copied before the notice is cleared, as `notice` may refer to what is being
    // cleared. Clearing comes before showing, so a nested call does not show the same notice
    // twice.
    const QString text = *notice;
    _writing->clearExternalNotice();
    _services.toasts().show(text);
  }
  _actions->followCite();
  // The view forgets its state only on a switch between two writings. Opening A first keeps it,
  // and going from A to B drops it; a spell without a detail leaves the remembered id alone, so
  // coming back to A also keeps it.
  if (const auto& detail = _writing->detail(); detail && detail->id() != _lastWritingId.value_or(QString())) {
    if (_lastWritingId && _view) _view->forgetWriting();
    _lastWritingId = detail->id();
  }
  // The time of the last save is the moment the session was seen to settle.
  const WritingCollabSession* session = _writing->liveSession();
  const std::optional<CollabState> state = session ? std::optional(session->state()) : std::nullopt;
  _chrome->followSession(session, state, _lastState);
  _counts->followSession(session, state, _lastState);
  // Stored only after the chrome and the counts have compared the new state with the old one;
  // moved up, it would hide each transition from them.
  _lastState = state;
  _actions->offerRecovery();
  _chrome->claim();
  updateSection();
  scheduleUpdate();
}

bool WritingPage::online() const { return _services.app().online(); }

// The guard is taken before the wait because the page may be destroyed during it; after the wait
// no member may be touched until the guard has been checked.
QCoro::Task<> WritingPage::tryAgain() {
  const OwnerGuard guard(this);
  // A failure may have been a service that did not answer: whether it is
  // reachable again is tested first, so the retry goes to it, not to the
  // copy kept offline.
  if (!online()) {
    auto rechecking = _services.app().recheckOnline();
    (void)co_await awaitFor(guard, std::move(rechecking));
    if (!guard) co_return;
  }
  // Without this reset `applyRoute` would take the item for already applied and not open it again.
  // Clearing the key likewise makes the box rebuild even if the same error comes back.
  _appliedItem = kNoItemYet;
  _noWritingKey.clear();
  scheduleUpdate();
}

// Needs live mode, a live session and that session's permission together. `canCite` rests on this,
// so citing is refused whenever the live text cannot be edited.
bool WritingPage::livEditable() const {
  return _writing && _writing->mode() == FileMode::live && _writing->liveSession() &&
         _writing->liveSession()->editable();
}

bool WritingPage::canCite() const { return livEditable(); }

// Answers only for this project in writing mode. For a route to another project or mode it gives
// nothing, so the page neither applies nor replaces a route that is not its own.
std::optional<WorkspaceRoute> WritingPage::route() const {
  const auto current = _services.navigator().workspace();
  if (!current || current->projectId != _projectId || current->mode != WorkspaceMode::writing)
    return std::nullopt;
  return current;
}

PanePreferences WritingPage::panePreferences() const {
  // The values are passed by position, so their order must match that of `PanePreferences`.
  const PreferencesController& preferences = _services.preferences();
  return {preferences.sidePanelOpen, preferences.writingPreviewOpen, preferences.paneWidths};
}

void WritingPage::rebuild() {
  if (!shown() || !_writing || !_view) return;
  ++_updates;
  const auto& detail = _writing->detail();
  if (!detail) {
    // No layout means no workspace: `togglePreview`, `showPreview` and `followText` check for it
    // and then do nothing.
    _layout.reset();
    updateNoWriting();
    _stack->setCurrentWidget(_noWriting);
  } else {
    _stack->setCurrentWidget(_workspace);
    // These steps depend on each other: `updateRail` reads the counts refreshed here and
    // dereferences the layout that `updatePanes` sets.
    _counts->follow();
    updatePanes();
    updateRail();
    updateColumn();
    _assistant->update();
  }
  // Queued so that opening a writing does not run inside the rebuild. It is done without a detail
  // too, since this is how the routed writing gets opened in the first place.
  if (route()) later([this] { applyRoute(); });
}

void WritingPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Which panes fit depends on the page's width, so a resize needs a new layout; a run of resize
  // events shares one update.
  scheduleUpdate();
}

void WritingPage::updateNoWriting() {
  const auto& error = _writing->error();
  const bool listed = _writing->listFresh() || !_writing->writings().isEmpty();
  // The key names the state on display, and the widgets are rebuilt only when it changes. An
  // editor who is online gets "empty:11", and the same user offline "empty:10", which swaps in the
  // disabled button. An error outranks the other states.
  QString key;
  if (error)
    key = QStringLiteral("error:") + *error;
  else if (listed && !_writing->loading())
    key = QStringLiteral("empty:") + QString::number(_writing->canEdit()) + QString::number(online());
  else
    key = listed ? QStringLiteral("opening") : QStringLiteral("loading");
  if (key == _noWritingKey) return;
  _noWritingKey = key;
  QLayout* box = _noWriting->layout();
  // `takeAt` hands over the item, and deleting an item does not delete its widget, so both are
  // deleted. The retry button's click only queues an update, so the button is not destroyed inside
  // its own handler.
  while (QLayoutItem* item = box->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QWidget* content = nullptr;
  if (error) {
    auto* retry =
        new DButton(QStringLiteral("Try again"), guardCallback(this, [this] { startDetached(tryAgain()); }));
    retry->setVariant(DButtonVariant::secondary);
    content = new EmptyState(QStringLiteral("Writing could not load"), *error, retry);
  } else if (key.startsWith(u"empty")) {
    // Stays null for a user who may not edit, and the empty state is then built without a button.
    // Offline the button is there but disabled, with the reason in its tooltip.
    DButton* create = nullptr;
    if (_writing->canEdit()) {
      create = new DButton(QStringLiteral("New writing"),
                           guardCallback(this, [this] { startDetached(_actions->newWriting()); }));
      create->setIcon(icons::plus);
      if (!online()) {
        create->setEnabled(false);
        create->setToolTip(QStringLiteral("Creating a writing needs a connection"));
      }
    }
    content =
        new EmptyState(QStringLiteral("Write your paper next to your library"),
                       QStringLiteral("A writing is a LaTeX, Typst or Plain document with its own files, "
                                      "compiled beside the editor, citing this project\u2019s papers and "
                                      "drafted with the library at hand."),
                       create);
    content->setMaximumWidth(460);
  } else {
    auto* row = new QWidget;
    auto* line = new QHBoxLayout(row);
    line->addWidget(new DSpinner(16));
    line->addWidget(new TextLabel(
        listed ? QStringLiteral("Opening the writing\u2026") : QStringLiteral("Loading the writings\u2026"),
        [](const QuorvelType& type) { return type.sans(13, {.colour = type.tokens().inkSecondary}); }));
    content = row;
  }
  box->addWidget(centred(content));
}

void WritingPage::updatePanes() {
  // Kept at 1 or more, so the layout is never computed for a width of zero.
  const double width = std::max(1, this->width());
  const bool plain = _writing->format() == WritingFormat::plain;
  // The wanted state comes from the view and the preferences, is then adapted to the width, and
  // only then turned into a layout. The adapted state is the one stored, so `updateRail` follows
  // what fits and not just what was asked for.
  PaneState state = _view->panes(panePreferences());
  state = narrowSidebar(state, width);
  const PaneLayout layout = paneLayout(state, plain, width);
  _paneState = state;
  _layout = layout;
  // The full flag counts only while the preview is really shown. Otherwise the column would be
  // hidden with nothing in its place.
  const bool full = layout.previewShown && state.previewFull;
  _previewResizer->setVisible(layout.previewShown);
  _preview->setFullView(full);
  _column->setVisible(!full);
  // With a page 1400 wide, a `sideW` of 272 and a `previewW` of 520, full preview gets 1400 - 13 -
  // 272 = 1115. On a narrow page the larger of the two values wins, so going full never makes the
  // preview narrower.
  if (layout.previewShown) {
    _previewResizer->setLimits(paneBounds(WritingPane::preview).min,
                               paneMaximum(WritingPane::preview, layout.previewW, layout));
    // In full preview the editor column is hidden and the preview takes
    // the whole row.
    _previewResizer->setPaneWidth(full ? std::max(layout.previewW, width - 13 - layout.sideW)
                                       : layout.previewW);
  }
  // Set anew on each update because the PDF and the right to export can come and go. An empty
  // function is passed when either is lacking.
  _preview->setOnDownload(
      _writing->canExport() && _writing->pdf()
          ? std::function<void()>(guardCallback(this, [this] { startDetached(_actions->downloadPdf()); }))
          : std::function<void()>());
}

void WritingPage::updateRail() {
  const PaneLayout& layout = *_layout;
  _sidebarResizer->setVisible(_paneState.sideOpen);
  _folded->setVisible(!_paneState.sideOpen);
  // A folded sidebar is not refreshed. Its key stays as it was, so the first update after
  // unfolding notices what changed meanwhile.
  if (!_paneState.sideOpen) return;
  const bool mayCreate = online() && _writing->canCreate();
  const bool mayImport = _writing->canEdit();
  // The actions are replaced only when one of these rights changes: "10" means a writing may be
  // created but no archive imported. A callback that is not allowed is left unset.
  const QString actionsKey = QString::number(mayCreate) + QString::number(mayImport);
  if (actionsKey != _railActionsKey) {
    _railActionsKey = actionsKey;
    WritingSidebarActions actions;
    actions.onTab = guardCallback(this, [this](WritingSideTab tab) {
      if (_view) _view->setTab(tab);
    });
    actions.onCollapse = guardCallback(this, [this] { setPanes({.sideOpen = false}); });
    actions.onOpenWriting = guardCallback(this, [this](const QString& id) { _actions->openWriting(id); });
    if (mayCreate)
      actions.onNewWriting = guardCallback(this, [this] { startDetached(_actions->newWriting()); });
    actions.onOpenSection =
        guardCallback(this, [this](const OutlineSection& section) { _actions->openSection(section); });
    if (mayImport)
      actions.onImportZip = guardCallback(this, [this] { startDetached(_actions->importZip()); });
    actions.onOpenLibrary = guardCallback(this, [this] { _actions->openLibrary(); });
    _sidebar->setActions(std::move(actions));
  }
  _sidebarResizer->setLimits(220, sidebarMaximum(layout.sideW, layout));
  _sidebarResizer->setPaneWidth(layout.sideW);
  const auto& detail = _writing->detail();
  const QStringList expanded = _writing->expanded();
  // The sidebar lays its rows out again only when what it shows moved.
  QStringList key{QString::number(int(_view->tab())),
                  QString::number(quintptr(detail->raw().get()), 16),
                  _writing->openFileId().value_or(QString()),
                  expanded.join(QLatin1Char('/')),
                  QString::number(_writing->canEdit()),
                  QString::number(online()),
                  QString::number(_counts->counts().citations),
                  QString::number(_writing->outline() ? _writing->outline()->citedCount() : -1)};
  // Summaries and sections enter the key by the address of their raw data, which spares comparing
  // contents. A newly loaded object therefore counts as a change even if it says the same.
  for (const WritingSummary& summary : _writing->writings())
    key << QString::number(quintptr(summary.raw().get()), 16);
  for (const OutlineSection& section : _writing->sections())
    key << QString::number(quintptr(section.raw().get()), 16);
  const QString joined = key.join(QLatin1Char('|'));
  if (joined == _sidebarKey) return;
  _sidebarKey = joined;
  WritingSidebarInput input;
  input.tab = _view->tab();
  input.writings = _writing->writings();
  input.detail = *detail;
  input.tree = {.format = detail->format(),
                .files = detail->files(),
                .activeFileId = _writing->openFileId(),
                .expandedFolders = QSet<QString>(expanded.begin(), expanded.end()),
                .canEdit = _writing->canEdit() && !detail->readOnly(),
                .online = online(),
                .activeCitations = _counts->counts().citations,
                .citationCount = detail->format() == WritingFormat::plain
                                     ? std::optional<qint64>(_counts->shown().citations)
                                     : std::nullopt};
  input.sections = _writing->sections();
  // The cursor line is not part of the key, so moving the cursor does not lay the rows out again;
  // `updateSection` passes later lines on by itself.
  input.cursorLine = _handle->cursor().line;
  _sidebar->setInput(std::move(input));
}

void WritingPage::updateSection() {
  if (!_writing || !shown()) return;
  const auto file = _writing->openFileId();
  const qint64 line = _handle->cursor().line;
  std::optional<OutlineSection> current, top, next;
  if (file) {
    const QList<OutlineSection>& sections = _writing->sections();
    current = sectionAt(sections, *file, line);
    top = topSectionAt(sections, *file, line);
    if (top) {
      // The next section is the first one after the top section that is at least as high in the
      // outline. With levels 1, 2, 2, 1 and the first as top, it is the fourth. Levels below 1
      // count as 1. `after` is set at the end of the loop body so that the top section is not
      // taken as its own successor.
      bool after = false;
      for (const OutlineSection& section : sections) {
        if (after && std::max<qint64>(1, section.level()) <= std::max<qint64>(1, top->level())) {
          next = section;
          break;
        }
        // Compares pointers, to find this very entry of the list.
        if (section.raw() == top->raw()) after = true;
      }
    }
  }
  // Compares contents, not pointers, so an outline parsed again with equal sections does not count
  // as a move.
  const auto same = [](const std::optional<OutlineSection>& a, const std::optional<OutlineSection>& b) {
    if (!a || !b) return !a && !b;
    return *a->raw() == *b->raw();
  };
  // Moves within one section usually end here, so the sidebar hears of the cursor only when one of
  // the three sections changes.
  if (same(current, _section) && same(top, _topSection) && same(next, _nextSection)) return;
  _section = current;
  _topSection = top;
  _nextSection = next;
  if (_sidebar) _sidebar->setCursorLine(line);
}

// ---- panes ----------------------------------------------------------------------------------

void WritingPage::setPanes(const PanePatch& patch) {
  if (!_view) return;
  // Takes effect in the view at once; the preferences are saved in the background. Only fields
  // present in the patch are touched, and of these just the preview's and the sidebar's open state
  // are stored, while forced, full and assistant stay with the view.
  _view->apply(patch);
  PreferencesController& preferences = _services.preferences();
  if (patch.previewOpen) startDetached(preferences.setWritingPreviewOpen(*patch.previewOpen));
  if (patch.sideOpen && *patch.sideOpen != preferences.sidePanelOpen) {
    // Copied into a local because the patch is only borrowed and the saving lambda should not
    // depend on its lifetime.
    const bool open = *patch.sideOpen;
    startDetached(preferences.update([open](PreferencesController& p) { p.sidePanelOpen = open; }));
  }
  scheduleUpdate();
}

void WritingPage::togglePreview() {
  // Hiding also clears the forced and full flags, so neither lingers for the next opening. When
  // preview and assistant do not fit side by side, opening the one closes the other.
  if (!_layout) return;
  if (_layout->previewShown)
    setPanes({.previewOpen = false, .previewForced = false, .previewFull = false});
  else if (_layout->bothFit)
    setPanes({.previewOpen = true, .previewForced = true});
  else
    setPanes({.previewOpen = true, .previewForced = true, .assistOpen = false});
}

void WritingPage::toggleFullPreview() {
  // Leaving full view clears just that flag, so the preview stays open beside the column.
  if (_view && _view->previewFull())
    setPanes({.previewFull = false});
  else
    setPanes({.previewOpen = true, .previewForced = true, .previewFull = true});
}

void WritingPage::showPreview() {
  // Unlike the toggle this never hides the preview, so it can be called repeatedly.
  if (!_layout || _layout->previewShown) return;
  PanePatch patch{.previewOpen = true, .previewForced = true};
  if (!_layout->bothFit) patch.assistOpen = false;
  setPanes(patch);
}

void WritingPage::openAssistant() {
  // Before a writing is laid out the wish is still recorded in the view, so the assistant can
  // appear once the workspace does.
  if (!_layout) {
    setPanes({.assistOpen = true});
    return;
  }
  if (_layout->assistShown) return;
  if (_layout->bothFit)
    setPanes({.assistOpen = true, .previewFull = false});
  else
    setPanes({.previewOpen = false, .previewForced = false, .assistOpen = true, .previewFull = false});
}

void WritingPage::toggleAssistant() {
  // Opening also leaves full preview, which would otherwise keep the editor column hidden. Without
  // a layout there is no known conflict with the preview, so the assistant is simply opened.
  if (_layout && _layout->assistShown)
    setPanes({.assistOpen = false});
  else if (!_layout || _layout->bothFit)
    setPanes({.assistOpen = true, .previewFull = false});
  else
    setPanes({.previewOpen = false, .previewForced = false, .assistOpen = true, .previewFull = false});
}

void WritingPage::closePeek() { _peek->close(); }

// The peek, like the find strip, the dock and the margin below, belongs to a helper object; the
// page only passes it on and keeps no copy that could go stale.
const std::optional<CitationPeek>& WritingPage::peek() const { return _peek->peek(); }

QWidget* WritingPage::citationCard() const { return _peek->card(); }

int WritingPage::chromeClaims() const { return _chrome->claims(); }

QLineEdit* WritingPage::findField() const { return _find->field(); }

FindStrip* WritingPage::findStrip() const { return _find->strip(); }

bool WritingPage::replaceOpen() const { return _find->replaceOpen(); }

WritingDock* WritingPage::dock() const { return _assistant->dock(); }

QWidget* WritingPage::assistantPane() const { return _assistant->column(); }

SuggestionMargin* WritingPage::margin() const { return _assistant->margin(); }

WritingDraftConfirmation* WritingPage::draftConfirmation() const { return _assistant->draftConfirmation(); }

// ---- routes ---------------------------------------------------------------------------------

void WritingPage::applyRoute() {
  const auto current = route();
  if (!current || !_writing) return;
  // Item and place are each compared with what was last applied, because this runs after every
  // rebuild and must act just once per change. The item is recorded before `open`, whose own
  // changes lead back here.
  if (current->item != _appliedItem) {
    _appliedItem = current->item;
    startDetached(_writing->open(current->item));
  }
  if (current->place != _appliedPlace) {
    _appliedPlace = current->place;
    const QString place = current->place.value_or(QString());
    if (place == u"cite") {
      // The place is a one-time request. It is taken out of the route before the action starts, so
      // the updates the action causes do not trigger it again.
      replaceView();
      _actions->requestCite();
    } else if (place == u"new") {
      replaceView();
      // Offline the request is used up without creating anything.
      if (online()) startDetached(_actions->newWriting());
    } else if (place == u"assistant") {
      replaceView();
      openAssistant();
    }
  }
}

// Replaces the route by one without a place. For a route with no item and the place "cite" while
// writing w1 is open, the result names w1, and `_appliedItem` becomes w1 before the navigator
// changes, so the next `applyRoute` opens nothing. `_appliedPlace` is emptied so that a later
// "cite" counts as new.
void WritingPage::replaceView() {
  const auto current = route();
  if (!current) return;
  WorkspaceRoute plain{_projectId, WorkspaceMode::writing, current->item, std::nullopt};
  if (!plain.item && _writing && _writing->detail()) plain.item = _writing->detail()->id();
  // The item is now what the route names: the open writing stays open.
  _appliedItem = plain.item;
  _appliedPlace.reset();
  _services.navigator().replace(plain);
}

// ---- shortcuts ---------------------------------------------------------------------

bool WritingPage::eventFilter(QObject* watched, QEvent* event) {
  // Only watches the area's size: returning false lets the area handle the event itself.
  if (watched == _area && event->type() == QEvent::Resize) {
    placeOverlays();
    return false;
  }
  return QWidget::eventFilter(watched, event);
}

void WritingPage::bindShortcuts() {
  struct Binding {
    QKeySequence keys;
    std::function<void()> run;
  };
  // Return and Enter are separate keys in Qt, the second being the one on the keypad, so compiling
  // is bound to both.
  const QList<Binding> bindings{
      {primaryShortcut(Qt::Key_C, true), [this] { openCite(); }},
      {primaryShortcut(Qt::Key_S), [this] { startDetached(_writing->saveNow()); }},
      {primaryShortcut(Qt::Key_Return), [this] { compile(); }},
      {primaryShortcut(Qt::Key_Enter), [this] { compile(); }},
      {primaryShortcut(Qt::Key_F), [this] { _find->focusFind(); }},
      {primaryShortcut(Qt::Key_H), [this] { _find->openReplace(); }},
      {QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_S), [this] { _assistant->toggleLive(); }},
  };
  for (const Binding& binding : bindings) {
    auto* shortcut = new QShortcut(binding.keys, this);
    // Keeps the keys to this page: they fire only while the focus is on it or on one of its
    // children.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, run = binding.run] {
      // The one check for all bindings, which is why the functions above use `_writing` without
      // testing it.
      if (shown() && _writing) run();
    });
    _shortcuts.append(shortcut);
  }
}

// ---- actions --------------------------------------------------------------------------------

void WritingPage::compile() { _actions->compile(); }

// Shortcuts and outside callers both reach citing through here, so the rules for it stay in
// `_actions`.
void WritingPage::openCite() { _actions->openCite(); }

void WritingPage::closeCite() { _actions->closeCite(); }

bool WritingPage::citeOpen() const { return _actions->citeOpen(); }

bool WritingPage::citeRequested() const { return _actions->citeRequested(); }

void WritingPage::openPaper(qint64 paperId, std::optional<int> page) { _actions->openPaper(paperId, page); }

}  // namespace quorvel

#include "moc_writing_page.cpp"
