/*
 * Runs one visit to a paper at a time: a reader route starts a visit, which makes the reader
 * controller, the progress tracker and the header, then loads the paper. Every change, whether
 * from the controller, the session, the preferences, the app or a resize, arrives as bits in
 * update(), which rebuilds just the parts of the page those bits concern. The body is a loading
 * view, a failure or the document, and is remade when that state changes. Coroutines hold an
 * OwnerGuard on the visit's generation and check it after each wait, because the page may be gone
 * or showing another paper by then. dispose() ends a visit and has to run before the next start().
 */
#include "desktop/pages/reader/reader_page.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QScopedValueRollback>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/chrome/credit_meter.h"
#include "desktop/chrome/user_menu.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/reader/annotation_export_dialog.h"
#include "desktop/pages/reader/colour_labels_dialog.h"
#include "desktop/pages/reader/markup_toolbar.h"
#include "desktop/pages/reader/note_popover.h"
#include "desktop/pages/reader/reader_format.h"
#include "desktop/pages/reader/reader_header.h"
#include "desktop/pages/reader/reader_layout.h"
#include "desktop/pages/reader/reader_messages.h"
#include "desktop/pages/reader/reader_services.h"
#include "desktop/pages/reader/reader_sync_pill.h"
#include "desktop/pages/reader/selection_toolbar.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/desktop_menus.h"
#include "desktop/shell/desktop_shortcuts.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/pdf_documents.h"
#include "desktop/state/preferences_controller.h"
#include "features/library/library_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/projects/project_controllers.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reading_progress.h"
#include "models/pdf/text_anchor.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/pdf/pdf_document_view.h"

namespace quorvel {

namespace {

// The project's writings for a "Quote into" picker; none once the reader went.
QCoro::Task<QList<WritingSummary>> readerDrafts(QPointer<ReaderController> reader) {
  // The pointer is held weakly because the picker that asks for the drafts can outlast the visit.
  if (!reader) co_return {};
  co_return co_await reader->drafts();
}

}  // namespace

namespace {

// How long a linked mark stays highlighted after the page has scrolled to it: 1.4 seconds.
constexpr int kFlashMs = 1400;

}  // namespace

ReaderPage::ReaderPage(DesktopServices& services, ProjectSession& session, QWidget* parent)
    : QWidget(parent), _services(services), _session(session) {
  setObjectName(QStringLiteral("reader-page"));
  setAccessibleName(QStringLiteral("Reader"));
  setFocusPolicy(Qt::StrongFocus);
  _syncPopover = new ChromePopoverController(this);
  // Single shot, so starting it again for another mark restarts the full time instead of adding a
  // second end.
  _flashTimer.setSingleShot(true);
  _flashTimer.setInterval(kFlashMs);
  connect(&_flashTimer, &QTimer::timeout, this, [this] {
    _flashMarkId.reset();
    if (_shown.document) _shown.document->setFlashMarkId(std::nullopt);
  });
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _body = new QWidget(this);
  _bodyRow = new QHBoxLayout(_body);
  _bodyRow->setContentsMargins(0, 0, 0, 0);
  _bodyRow->setSpacing(0);
  _popoverFactory = guardCallback(
      this, [this](QWidget* host, ReaderController& reader, const AnnotationMark& mark) -> QWidget* {
        ReaderSelection& selection = reader.selectionPart();
        // Guarded by the selection part instead of the page, because that is the object the
        // callback holds by reference, and it goes with its reader when a visit ends.
        auto close = guardCallback(&selection, [&selection] { selection.openNote(std::nullopt); });
        return new NotePopover(reader, mark, _permissions, ReaderServices::of(_services),
                               NoteDrafts::of(_session), std::move(close), host);
      });
  // The listeners are in place before the first start(). They may fire without a visit: update()
  // then does nothing, as its loop needs a reader.
  connect(&services.navigator(), &ChangeNotifier::changed, this, &ReaderPage::onRoute);
  connect(&services.preferences(), &ChangeNotifier::changed, this, [this] { update(preferencesChanged); });
  connect(&session, &ChangeNotifier::changed, this, [this] { update(sessionChanged); });
  connect(&services.app(), &ChangeNotifier::changed, this, [this] { update(appChanged); });
  // The route that brought this page up is already current, so no change signal will come for it;
  // the first visit has to start from here.
  const DesktopRoute& current = services.navigator().current();
  if (const auto* route = std::get_if<ReaderRoute>(&current)) start(*route);
}

// dispose() does nothing when no visit is running, so it may follow an earlier one.
ReaderPage::~ReaderPage() { dispose(); }

void ReaderPage::setPanelFactory(PanelFactory factory) {
  // An open panel is kept; the new factory serves the next one made. Setting an empty factory
  // closes the panel, since updatePanel() wants none without a factory.
  _panelFactory = std::move(factory);
  update(kEverything);
}

// Needs no update: the document's popover callback reads this member each time a note card is
// asked for.
void ReaderPage::setPopoverFactory(PopoverFactory factory) { _popoverFactory = std::move(factory); }

void ReaderPage::start(const ReaderRoute& route) {
  // Goes first, so that coroutines still waiting from an earlier visit find their guard lapsed
  // before the members below change.
  ++_generation;
  _route = route;
  // The visit owns its controller until dispose(); the rest of start() relies on it being set.
  _reader = ProjectControllers(_session).reader(route.paperId);
  // The listeners run in this order: title, progress, linked mark.
  connect(_reader.get(), &ReaderController::partsChanged, this, &ReaderPage::onReaderChanged);
  _progress = std::make_unique<ReadingProgress>(
      _services.clock(), guardCallback(this, [this](const Json& body) { reportProgress(body); }));
  // Focuses the linked mark by the route's id before anything is loaded. showLinkedMark() repeats
  // it with the mark's own id once the mark is found.
  if (route.annotationId) _reader->selectionPart().focusMark(*route.annotationId);
  // Cleared so that feedProgress() cannot take the last visit's page and count for already
  // reported ones.
  _fedPage = 0;
  _fedPageCount = 0;
  _documentReady = false;
  _linkedMarkShown = false;
  _progressFailureShown = false;
  _flashMarkId.reset();
  _documentInfo = {};
  // bodyState() never returns none, so this makes the next update clear the old body and build a
  // new one, even if both visits are in the same state.
  _bodyState = BodyState::none;
  // Comes before the update, which fills the header in.
  makeHeader();
  update(kEverything);
  // Waits for the event loop, because on the first visit the constructor is still running and
  // takeKeys() ignores a page that is not visible.
  QTimer::singleShot(0, this, [this]() { takeKeys(); });
  // Comes last, so that the listeners, header and body are ready for whatever changes the load
  // announces, even those made before its first wait.
  startDetached(open());
}

void ReaderPage::makeHeader() {
  // The header is made for each visit: it holds the visit's sync pill.
  delete _headerBar;
  _syncPill = new ReaderSyncPill(_reader->syncPart(), _services.app(), _services.toasts(), *_syncPopover);
  _syncPill->setOnSettings(guardCallback(this, [this]() {
    _services.navigator().go(AccountRoute{AccountTab::settings, std::nullopt});
  }));
  ReaderHeaderActions actions;
  actions.onBack = guardCallback(this, [this]() { back(); });
  actions.onHome = guardCallback(this, [this]() { _services.navigator().go(ProjectsRoute{}); });
  actions.onExport = guardCallback(this, [this]() { startDetached(openExport()); });
  actions.onInvert = guardCallback(this, [this]() {
    // The choice belongs to the page and not to the visit: start() leaves it alone, and
    // makeDocument() applies it to each new document.
    _inverted = !_inverted;
    if (_shown.document) _shown.document->setInverted(_inverted);
    rebuildHeader();
  });
  actions.onPanel = guardCallback(this, [this]() {
    // Changes the stored preference only. The panel itself follows when the preferences announce
    // the change and update() runs.
    startDetached(_services.preferences().update(
        [](PreferencesController& preferences) { preferences.sidePanelOpen = !preferences.sidePanelOpen; }));
  });
  actions.onReaders = guardCallback(this, [this]() {
    _services.navigator().go(WorkspaceRoute{_route.projectId, WorkspaceMode::people});
  });
  // The folder path leads to the same place as the back button.
  actions.onFolder = actions.onBack;
  _header = new ReaderHeader(actions, _syncPill);
  // The shell's own credit meter and user menu close the row.
  _creditMeter =
      new CreditMeter(CreditMeterSurface::account, _services.clock(), guardCallback(this, [this]() {
                        _services.navigator().go(AccountRoute{AccountTab::credits, std::nullopt});
                      }));
  _header->setTrailing(_creditMeter, makeDesktopUserMenu(_services, std::nullopt, _header));
  _headerBar = new DesktopAppBar(_header, std::nullopt, this);
  // Index 0 keeps each new header above the body. The body joins the column once, on the first
  // visit, when indexOf() still gives -1.
  _column->insertWidget(0, _headerBar);
  if (_column->indexOf(_body) < 0) _column->addWidget(_body, 1);
}

void ReaderPage::dispose() {
  // Having a reader is what marks a running visit, which makes a second call harmless to the
  // members below.
  if (!_reader) return;
  // Cut off first, so that nothing the steps below change in the reader can call back into a page
  // that is half taken down.
  disconnect(_reader.get(), nullptr, this, nullptr);
  _flashTimer.stop();
  // Closed while the reader is still set, because reportProgress() drops a report that finds no
  // reader.
  if (_progress) _progress->close();
  // The title is cleared after the frame, unless a page shown next set its own.
  const std::optional<QString> title = _publishedTitle;
  if (title) {
    QPointer<DesktopServices> services(&_services);
    // The services are the timer's context, not the page, since the page may be deleted before the
    // timer fires. The comparison leaves the title alone if another page has set a different one
    // meanwhile.
    QTimer::singleShot(0, &_services, [services, title] {
      if (services && services->documentTitle().value() == title) services->documentTitle().set(std::nullopt);
    });
  }
  _publishedTitle.reset();
  // The document was built on references to the reader, so it goes before the reader does.
  delete _shown.document;
  _shown.document = nullptr;
  _reader->dispose();
  _reader.reset();
  _progress.reset();
}

// Loads the paper, and the cited passage if the route names one. Then, if the preference asks for
// it, keeps the paper offline.
QCoro::Task<> ReaderPage::open() {
  const OwnerGuard guard(this, _generation);
  ReaderController* reader = _reader.get();
  const std::optional<QString> passage = _route.passageId;
  auto loading = reader->load(passage);
  auto loaded = co_await awaitFor(guard, std::move(loading));
  // An empty result means the visit ended during the load; nothing of the page may be touched
  // then.
  if (!loaded || !_reader) co_return;
  AppController& app = _services.app();
  const std::optional<Paper>& paper = _reader->paper();
  // The scope is switched by a toggle, so a paper that already has one must be left out, or
  // opening it again would ask for the opposite.
  if (paper && _services.preferences().keepOpenedPdfs && app.online() &&
      !app.hasScope(QStringLiteral("paper"), QString::number(paper->id()))) {
    const OfflineScope scope{QStringLiteral("paper"), QString::number(paper->id()), paper->projectId()};
    startDetached(app.toggleScope(scope));
  }
}

void ReaderPage::onRoute() {
  const DesktopRoute& current = _services.navigator().current();
  const auto* route = std::get_if<ReaderRoute>(&current);
  // A route to another kind of page ends nothing here: the visit runs on until another reader
  // route comes or the page is deleted. A route equal to the current one must not restart it, as
  // that would throw away the loaded document.
  if (!route || *route == _route) return;
  // Another reader route: everything of the old visit goes first.
  dispose();
  start(*route);
}

// Several parts can come in one call, as bits. Title, progress and linked mark are handled before
// the widgets are updated.
void ReaderPage::onReaderChanged(quint32 parts) {
  if (parts & ReaderController::documentChanged) publishTitle();
  if (parts & ReaderController::viewChanged) feedProgress();
  // The mark can be found only once the marks are there, so each change of document or marks tries
  // again.
  if (parts & (ReaderController::documentChanged | ReaderController::marksChanged))
    startDetached(showLinkedMark());
  update(parts);
}

void ReaderPage::publishTitle() {
  if (!_reader) return;
  const std::optional<QString> title =
      _reader->paper() ? std::optional<QString>(_reader->paper()->title()) : std::nullopt;
  // Set only when different, so that listeners to the title are not woken for nothing.
  if (_services.documentTitle().value() != title) _services.documentTitle().set(title);
  // Remembered so that dispose() can tell this page's title from one set by another page.
  _publishedTitle = title;
}

void ReaderPage::feedProgress() {
  if (!_reader || !_progress) return;
  // The view also announces changes that leave page and count as they were; those must not count
  // as a new viewing. With page 3 of 12 fed, a second signal for 3 of 12 stops here, while 4 of 12
  // goes on.
  if (_reader->viewPart().page() == _fedPage && _reader->viewPart().pageCount() == _fedPageCount) return;
  _fedPage = _reader->viewPart().page();
  _fedPageCount = _reader->viewPart().pageCount();
  _progress->viewing(_fedPage, _fedPageCount);
}

void ReaderPage::reportProgress(const Json& body) {
  // Offline reports are dropped, not queued.
  if (!online() || !_reader) return;
  startDetached(sendProgress(_reader->reportProgress(body)));
}

QCoro::Task<> ReaderPage::sendProgress(QCoro::Task<> report) {
  // The report runs to its end even when the visit is over; only the visit
  // that made it hears that it failed.
  const OwnerGuard guard(this, _generation);
  const auto sent = co_await awaitFor(guard, std::move(report));
  // Three ways to stay quiet: the visit is over, the report went through, or this visit has shown
  // the message before. A failing connection thus gives one toast a visit, not one for each
  // report.
  if (!sent || sent->ok() || _progressFailureShown) co_return;
  _progressFailureShown = true;
  _services.toasts().error(kProgressNotSaved);
}

// Scrolls to the mark the route names and flashes it, once a visit. It needs both the document and
// the marks, which arrive in either order, so it is called on both and returns until both are
// there.
QCoro::Task<> ReaderPage::showLinkedMark() {
  if (!_reader || !_documentReady || _linkedMarkShown || !_route.annotationId) co_return;
  const std::optional<AnnotationMark> mark = linkedMark(_reader->marks(), *_route.annotationId);
  // The flag is still unset here, so marks that arrive later get another try.
  if (!mark) co_return;
  // Set before the wait below: a change of marks during the scrolling would otherwise start a
  // second one.
  _linkedMarkShown = true;
  const OwnerGuard guard(this, _generation);
  co_await _viewport.goToMark(*mark);
  if (!guard || !_reader) co_return;
  // Uses the id of the mark found, since the route may have named it by another id, such as a
  // client id.
  _reader->selectionPart().focusMark(mark->id());
  _flashMarkId = mark->id();
  // The document can be absent after the wait if the body was remade; the flash then has nothing
  // to show on.
  if (_shown.document) _shown.document->setFlashMarkId(_flashMarkId);
  _flashTimer.start();
}

bool ReaderPage::online() const { return _services.app().online(); }

// Picks the page the document opens at. The route's page wins, then the linked mark's, then the
// passage's, then the resume page: a route with page 2 and a mark on page 4 opens at 2. An empty
// result leaves the document at page 1.
std::optional<qint64> ReaderPage::openingPage() const {
  if (!_reader) return std::nullopt;
  return readerOpeningPage(_route, _reader->marks(), _reader->passage(), _reader->resumePage());
}

bool ReaderPage::panelShown() const {
  if (!_reader || _reader->loading()) return false;
  // A note being written needs the panel, so a pending note or the note tool shows it even when
  // the preference has it closed. The preference is not changed, so the panel closes again
  // afterwards.
  return _services.preferences().sidePanelOpen || _reader->selectionPart().pendingNote() ||
         _reader->toolsPart().tool() == ReaderTool::note;
}

QList<FolderNode> ReaderPage::folders() const {
  // A paper in several folders is shown under the first of them.
  if (!_reader || !_reader->paper() || _reader->paper()->folderIds().isEmpty()) return {};
  // Asks for a library that already exists and does not create one for the sake of a folder path;
  // without it the path stays empty.
  const LibraryController* library = _session.existingFeature<LibraryController>();
  if (!library) return {};
  return folderChain(library->folders(), _reader->paper()->folderIds().first());
}

// ---- Updates

void ReaderPage::update(quint32 parts) {
  // Collects the changed parts and applies them in rounds. A call made from within applyUpdate()
  // just adds its bits and returns; the loop of the outer call then runs another round for them.
  // This way widgets are never rebuilt inside their own rebuilding.
  _pendingParts |= parts;
  if (_updating) return;
  const QScopedValueRollback<bool> updating(_updating, true);
  while (_pendingParts != 0 && _reader) applyUpdate(std::exchange(_pendingParts, 0));
  // Bits left over when there is no reader can be dropped, because start() asks for everything.
  _pendingParts = 0;
}

void ReaderPage::applyUpdate(quint32 parts) {
  // Comes first, because the header, the body and the bars below all read the stored permissions.
  parts |= followRights();
  constexpr quint32 headerParts = ReaderController::documentChanged | ReaderController::viewChanged |
                                  ReaderController::toolChanged | ReaderController::noteChanged |
                                  rightsChanged | appChanged | sessionChanged | preferencesChanged;
  if (parts & headerParts) rebuildHeader();
  rebuildBody(parts);
  // The panel and an open note card follow a change of role, permissions
  // or archive flag while the paper stays open.
  if (!(parts & rightsChanged)) return;
  // The panel comes from a factory and may be of another class, in which case the cast gives null
  // and it is left alone.
  if (auto* panel = qobject_cast<AnnotationsPanel*>(_panel)) panel->setPermissions(_permissions);
  for (NotePopover* popover : findChildren<NotePopover*>()) popover->setPermissions(_permissions);
}

quint32 ReaderPage::followRights() {
  const ReaderPermissions rights = _reader->rights();
  // Compares with the stored rights on every update, so a change is noticed whichever signal
  // brought it, and the costlier rebuilding is spared when nothing changed.
  if (rights == _permissions) return 0;
  _permissions = rights;
  return rightsChanged;
}

void ReaderPage::rebuildHeader() {
  if (!_header || !_reader) return;
  // Builds the full state from scratch each time, so a field left unset, such as the byline of a
  // paper without one, clears what the header showed before.
  ReaderHeaderState state;
  if (const auto& paper = _reader->paper()) {
    state.title = paper->title();
    const QString byline = readerByline(paper->authors(), paper->year());
    if (!byline.isEmpty()) state.byline = byline;
  }
  QStringList names;
  for (const FolderNode& folder : folders()) names << folder.name();
  state.folderPath = folderPathText(names);
  state.inverted = _inverted;
  state.panelOpen = panelShown();
  state.canExport = _permissions.canExport;
  AppController& app = _services.app();
  state.readers = paperReaders(app.signedInUserId(), app.account().userName().value_or(QStringLiteral("You")),
                               _reader->viewPart().page(), _reader->paperId(), _session.roster());
  _header->setState(state);
  if (_creditMeter) {
    // Shown only while the project has a balance to show.
    const std::optional<CreditBalance>& balance = _session.balance();
    _creditMeter->setVisible(balance.has_value());
    if (balance) _creditMeter->setBalance(balance, ProjectControllers(_session).costQuotes().catalogue());
  }
}

// ---- The body

ReaderPage::BodyState ReaderPage::bodyState() const {
  // Loading is asked first: during a retry the old result must not decide the view.
  if (_reader->loading()) return BodyState::loading;
  // A document needs both its path and its bytes. makeDocumentBody() relies on this when it reads
  // the bytes without a check.
  if (!_reader->documentPath() || !_reader->pdfBytes()) return BodyState::failure;
  return BodyState::document;
}

void ReaderPage::rebuildBody(quint32 parts) {
  const BodyState state = bodyState();
  // While the state stays the same the widgets stay too, which keeps the document's scroll
  // position through changes of marks or tools.
  if (state != _bodyState) {
    clearBody();
    _bodyState = state;
    makeBody(state);
    // Everything in a new body is new.
    parts = kEverything;
  }
  if (state == BodyState::document) updateDocumentBody(parts);
  updatePanel(parts);
}

void ReaderPage::clearBody() {
  // takeAt() hands over the layout item but does not delete its widget, so both are deleted here.
  while (QLayoutItem* item = _bodyRow->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // Drops the pointers to the deleted widgets together with the keys of the bars. With the keys
  // gone, the bars are made anew in the next document body.
  _shown = {};
  _panel = nullptr;
  _failure = nullptr;
}

void ReaderPage::makeBody(BodyState state) {
  switch (state) {
    case BodyState::none:
      return;
    case BodyState::loading:
      _bodyRow->addWidget(makeReaderLoading(_body), 1);
      return;
    case BodyState::failure:
      makeFailure();
      return;
    case BodyState::document:
      makeDocumentBody();
      return;
  }
}

void ReaderPage::makeFailure() {
  // The reason is worked out when the view is made, from the paper, the connection and the
  // reader's error.
  const ReaderFailure failure = readerFailure(_reader->paper(), online(), _reader->noPdf(), _reader->error());
  _failure = makeReaderMessage(failure, guardCallback(this, [this]() { back(); }),
                               guardCallback(this, [this]() { retryLoad(); }), _body);
  _bodyRow->addWidget(_failure, 1);
}

void ReaderPage::retryLoad() {
  // The body is not touched here: it changes when the reader announces that it is loading.
  if (_reader) startDetached(_reader->load());
}

// The rail at the left, then the column of the toolbar, the banners and the
// document.
void ReaderPage::makeDocumentBody() {
  // The rail is made before the document, because a document that is ready at once hands its
  // thumbnails to the rail in makeDocument().
  makeRail();
  _shown.column = new QWidget(_body);
  _shown.layout = new QVBoxLayout(_shown.column);
  _shown.layout->setContentsMargins(0, 0, 0, 0);
  _shown.layout->setSpacing(0);
  makeToolbar();
  makeDocument();
  _bodyRow->addWidget(_shown.column, 1);
}

void ReaderPage::makeRail() {
  PageRail::Actions actions{guardCallback(this,
                                          [this](RailTab tab) {
                                            // The rail goes with each body, while the guard only
                                            // covers the page, so the pointer is checked as well.
                                            if (!_shown.rail) return;
                                            _railTab = tab;
                                            _shown.rail->setTab(tab);
                                          }),
                            guardCallback(this, [this](qint64 page) { goTo(page); })};
  _shown.rail = new PageRail(*_reader, readerRailWidth(width()), std::move(actions), _body);
  // Lets eventFilter() see presses on the rail and bring the keyboard back to the page.
  _shown.rail->installEventFilter(this);
  _bodyRow->addWidget(_shown.rail);
}

void ReaderPage::makeToolbar() {
  MarkupToolbarActions actions;
  actions.onTool = guardCallback(this, [this](ReaderTool tool) { chooseTool(tool); });
  actions.onColour = guardCallback(this, [this](const QString& key) { startDetached(colourKey(key)); });
  actions.onGoToPage = guardCallback(this, [this](qint64 page) { goTo(page); });
  actions.onZoom = guardCallback(this, [this](std::optional<bool> zoomIn) { zoom(zoomIn); });
  actions.onColourLabels = guardCallback(this, [this]() { startDetached(openColourLabels()); });
  actions.onUndo = guardCallback(this, [this]() {
    // Checked at the time of the click, since the page can be without a reader between two visits.
    if (_reader) runWrite(_reader->undo());
  });
  actions.onRedo = guardCallback(this, [this]() {
    if (_reader) runWrite(_reader->redo());
  });
  _shown.toolbar = new MarkupToolbar(*_reader, actions, _shown.column);
  _shown.layout->addWidget(_shown.toolbar);
}

void ReaderPage::makeDocument() {
  _shown.area = new QWidget(_shown.column);
  auto* area = new QVBoxLayout(_shown.area);
  area->setContentsMargins(0, 0, 0, 0);
  // The body can be remade within one visit, after a retry for example. The linked mark must then
  // wait for the new document.
  _documentReady = false;
  _shown.document =
      new ReaderDocument(*_reader, pdfDocumentsOf(_services), _viewport, documentInputs(), _shown.area);
  // A document the registry already held (the paper was open elsewhere)
  // is ready before the constructor returns, while `_shown.document` was
  // still unset: the rail gets it here, else its thumbnails stay blank.
  if (_documentReady && _shown.rail)
    _shown.rail->setDocument(_shown.document->document(), _documentInfo.pageAspects, _documentInfo.outline);
  _shown.document->setInverted(_inverted);
  _shown.document->view().installEventFilter(this);
  // The view and its viewport are separate widgets, and mouse presses in a scroll area land on the
  // viewport, so both are watched.
  _shown.document->view().viewport()->installEventFilter(this);
  area->addWidget(_shown.document);
  _shown.layout->addWidget(_shown.area, 1);
}

ReaderDocumentInputs ReaderPage::documentInputs() {
  const QPointer<ReaderPage> self(this);
  ReaderDocumentInputs inputs;
  inputs.paperId = _reader->paperId();
  // Holds a value here: a document body is made only when bodyState() has found the bytes.
  inputs.bytes = *_reader->pdfBytes();
  // Fixed when the document is made; what loads later does not move the opening page.
  inputs.openingPage = openingPage();
  inputs.onLoaded = guardCallback(this, [this](const ReaderDocumentInfo& info) {
    _documentInfo = info;
    _documentReady = true;
    // This can run while the document is still being constructed. Its pointer is unset then, and
    // makeDocument() gives the rail its pages instead.
    if (_shown.rail && _shown.document)
      _shown.rail->setDocument(_shown.document->document(), info.pageAspects, info.outline);
    // The marks may have arrived before the document did, in which case this call is the one that
    // finds the mark.
    startDetached(showLinkedMark());
  });
  inputs.onViewerKey = guardCallback(this, [this](int key) { return viewerKey(key); });
  inputs.onToast = guardCallback(this, [this](const QString& message) { _services.toasts().show(message); });
  // Gone, the page still lets the write run on its own.
  inputs.onWrite = [self](QCoro::Task<> write) {
    if (self) {
      self->runWrite(std::move(write));
    } else {
      startDetached(std::move(write));
    }
  };
  inputs.popover = guardCallback(this, [this](QWidget* parent, const AnnotationMark& mark) -> QWidget* {
    if (!_popoverFactory || !_reader) return nullptr;
    return _popoverFactory(parent, *_reader, mark);
  });
  // Gone, the page still gives the document an empty place to show.
  inputs.failure = [self](QWidget* parent, const std::optional<QString>& reason) -> QWidget* {
    if (!self || !self->_reader) return new QWidget(parent);
    return self->makeDocumentFailure(parent, reason);
  };
  return inputs;
}

QWidget* ReaderPage::makeDocumentFailure(QWidget* parent, const std::optional<QString>& reason) {
  // A file found damaged or locked says so; trying again cannot help it.
  const ReaderFailure failure =
      reason ? ReaderFailure{*reason, false}
             : readerFailure(_reader->paper(), online(), _reader->noPdf(), _reader->error());
  return makeReaderMessage(failure, guardCallback(this, [this]() { back(); }),
                           guardCallback(this, [this]() { retryLoad(); }), parent);
}

// Passes the changed parts on to the widgets of the document body, each of which exists here
// because makeDocumentBody() has run.
void ReaderPage::updateDocumentBody(quint32 parts) {
  using C = ReaderController::Change;
  if (parts & (C::documentChanged | C::toolChanged | C::marksChanged | rightsChanged)) {
    _shown.toolbar->setCanAnnotate(_permissions.canAnnotate);
    _shown.toolbar->rebuild();
  } else if (parts & C::viewChanged) {
    // A change of page or zoom touches the paging alone, which spares rebuilding the toolbar at
    // every scrolled page.
    _shown.toolbar->updatePaging();
  }
  if (parts & widthChanged) _shown.rail->setRailWidth(readerRailWidth(width()));
  if (parts & (C::documentChanged | C::viewChanged | C::marksChanged | widthChanged)) _shown.rail->rebuild();
  constexpr quint32 documentParts = C::documentChanged | C::toolChanged | C::marksChanged | C::noteChanged |
                                    C::passageChanged | C::filterChanged | rightsChanged;
  if (parts & documentParts) _shown.document->refresh();
  // The offline banner is settled before the passage bar, whose place in the column depends on it.
  if (parts & (C::documentChanged | C::marksChanged | appChanged)) updateOfflineBanner();
  if (parts & C::passageChanged) updatePassageBar();
  // The app's changes count here because two of the rights shown also need a connection.
  if (parts & (C::selectionChanged | C::toolChanged | rightsChanged | appChanged)) updateSelectionBar();
}

// The offline banner, while marks wait on this computer.
void ReaderPage::updateOfflineBanner() {
  // Online counts as an empty queue, so the banner goes as soon as the connection is back, even if
  // marks are still being sent.
  const qsizetype queued = online() ? 0 : _reader->syncPart().queuedCount();
  // Nothing to do when the count is the same and the banner's presence fits it. Going from 2 to 3
  // queued remakes the banner, as its text is fixed; going to 0 removes it.
  if (queued == _shown.bannerCount && (queued > 0) == (_shown.offlineBanner != nullptr)) return;
  delete _shown.offlineBanner;
  _shown.offlineBanner = nullptr;
  _shown.bannerCount = queued;
  if (queued == 0) return;
  _shown.offlineBanner =
      makeOfflineBanner(queued, guardCallback(this, [this]() { viewQueue(); }), _shown.column);
  // Place 1 is right below the toolbar. A passage bar already there moves down one.
  _shown.layout->insertWidget(1, _shown.offlineBanner);
}

// The passage bar, while there is a cited passage.
void ReaderPage::updatePassageBar() {
  const std::optional<ReaderPassage>& passage = _reader->passage();
  std::optional<PassageBarKey> key;
  // The bar is remade when one of these three changes, for example when the search on the page
  // ends without a match and the notice has to appear.
  if (passage) key = PassageBarKey{passage->id(), passage->rects().has_value(), passage->missed()};
  if (key == _shown.passageShown) return;
  delete _shown.passageBar;
  _shown.passageBar = nullptr;
  _shown.passageShown = key;
  if (!passage) return;
  // The callback holds the reader by plain pointer and is therefore guarded by the reader, not by
  // the page, which lives on after a visit.
  _shown.passageBar = makePassageBar(
      *passage, guardCallback(_reader.get(), [reader = _reader.get()] { reader->dismissPassage(); }),
      _shown.column);
  // Below the offline banner if there is one, else right below the toolbar.
  _shown.layout->insertWidget(_shown.offlineBanner ? 2 : 1, _shown.passageBar);
}

// The selection toolbar, over the document while text is selected.
void ReaderPage::updateSelectionBar() {
  std::optional<SelectionBarKey> key;
  if (_reader->selectionPart().hasSelection()) {
    // Everything the toolbar's look depends on. Going offline with the right to comment changes
    // the key and remakes it, while a signal that changes none of these leaves the open toolbar
    // alone.
    key = SelectionBarKey{_reader->selectionPart().selectionQuote(), _reader->toolsPart().colourKey(),
                          _permissions.canAnnotate, _permissions.canComment && online(),
                          _permissions.canEditWriting && online()};
  }
  if (key == _shown.selectionShown) return;
  delete _shown.selectionBar;
  _shown.selectionBar = nullptr;
  _shown.selectionShown = key;
  if (!key) return;
  const SelectionToolbarRights rights{_permissions.canAnnotate, _permissions.canComment,
                                      _permissions.canEditWriting, online()};
  _shown.selectionBar = new SelectionToolbar(*_reader, rights, selectionActions(), _shown.area);
  // The toolbar floats over the document outside any layout, and Qt does not show a child added to
  // a visible parent by itself. It has to be shown and placed by hand.
  _shown.selectionBar->show();
  placeSelectionToolbar();
}

SelectionToolbarActions ReaderPage::selectionActions() {
  SelectionToolbarActions actions;
  actions.onColour = guardCallback(this, [this](const QString& key) { startDetached(colourKey(key)); });
  actions.onNote = guardCallback(this, [this]() {
    if (_reader) _reader->selectionPart().startNote();
  });
  actions.onUnderline = guardCallback(this, [this] {
    // The kind is given, so the active tool has no say; without a colour key the choice of colour
    // is left to the reader.
    startDetached(writeWithoutAnswer(markSelection(std::nullopt, QStringLiteral("underline"))));
  });
  actions.onStrike = guardCallback(this, [this] {
    startDetached(writeWithoutAnswer(markSelection(std::nullopt, QStringLiteral("strike"))));
  });
  actions.onCopy = guardCallback(this, [this]() { copySelection(); });
  actions.onAddToNote = guardCallback(this, [this]() { startDetached(addSelectionToNote()); });
  actions.loadDrafts = [reader = QPointer<ReaderController>(_reader.get())] { return readerDrafts(reader); };
  // The quote runs once the picker is done: it clears the selection,
  // which takes this toolbar and its picker away.
  actions.onQuote = guardCallback(this, [this](const WritingSummary& writing) {
    QTimer::singleShot(0, this, [this, writing] { startDetached(quoteSelection(writing)); });
  });
  actions.onNewDraft = guardCallback(this, [this]() { startDraft(); });
  return actions;
}

// The annotations panel at the right.
void ReaderPage::updatePanel(quint32 parts) {
  // The panel waits for loading to end and for a factory to be set.
  const bool wantPanel = !_reader->loading() && panelShown() && _panelFactory;
  if (wantPanel && !_panel) {
    _panel = _panelFactory(_body, *_reader, panelCallbacks());
    // A factory may decline. The panel stays unset and is asked for again at the next update.
    if (!_panel) return;
    // The width follows the page in whole pixels: a page of 1000 gives 300, one of 500 gives 180.
    _panel->setFixedWidth(int(readerPanelWidth(width())));
    _bodyRow->addWidget(_panel);
  } else if (!wantPanel && _panel) {
    delete _panel;
    _panel = nullptr;
  } else if (_panel && (parts & widthChanged)) {
    _panel->setFixedWidth(int(readerPanelWidth(width())));
  }
}

AnnotationsPanelCallbacks ReaderPage::panelCallbacks() {
  AnnotationsPanelCallbacks callbacks;
  callbacks.onGoToPage = guardCallback(this, [this](qint64 number) { goTo(number); });
  callbacks.onExport =
      guardCallback(this, [this](ExportDestination destination) { startDetached(openExport(destination)); });
  callbacks.onColourLabels = guardCallback(this, [this]() { startDetached(openColourLabels()); });
  callbacks.onQuoteInto =
      guardCallback(this, [this](const AnnotationMark& mark, const WritingSummary& writing) {
        // A mark without quoted text passes an empty string on.
        startDetached(quote(writing, mark.quote().value_or(QString()), mark.page()));
      });
  callbacks.onNewDraft = guardCallback(this, [this]() { startDraft(); });
  callbacks.onViewQueue = guardCallback(this, [this]() { viewQueue(); });
  // "Resolve" and the device count open the sync pill's details.
  callbacks.onSyncDetails = guardCallback(this, [this]() {
    if (_syncPill) _syncPill->openDetails();
  });
  return callbacks;
}

void ReaderPage::placeSelectionToolbar() {
  if (!_shown.selectionBar || !_shown.area) return;
  const QSize size = _shown.selectionBar->sizeHint();
  // Centred, with its lower edge 20 above the bottom of the area. In an area of 800 by 600, a
  // toolbar of 300 by 40 lands at x 250, y 540.
  _shown.selectionBar->setGeometry((_shown.area->width() - size.width()) / 2,
                                   _shown.area->height() - 20 - size.height(), size.width(), size.height());
  // Keeps it above the document, which shares the same parent.
  _shown.selectionBar->raise();
}

void ReaderPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Both the rail and the panel take their widths from the page's, so a resize is handled as one
  // more changed part.
  if (_reader) update(widthChanged);
  placeSelectionToolbar();
}

void ReaderPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The area may have had no real size when the toolbar was placed on a hidden page.
  placeSelectionToolbar();
}

// ---- Operations

void ReaderPage::chooseTool(ReaderTool tool) {
  // Shared by the toolbar and the letter keys. Choosing the active tool a second time turns it
  // off: setTool() with that tool returns to select.
  if (!_reader) return;
  // Without the right to annotate, select is still allowed, so a tool left active can be put down.
  if (!_permissions.canAnnotate && tool != ReaderTool::select) return;
  const ReaderTool active = _reader->toolsPart().tool();
  if (tool == ReaderTool::note && active != ReaderTool::note) {
    // A note goes through the selection part, which starts one. With the note tool already active
    // this is skipped, and the setTool() at the end turns it off.
    _reader->selectionPart().startNote();
    return;
  }
  if (tool == ReaderTool::select) {
    // Choosing the active tool again returns to select.
    if (active != ReaderTool::select) _reader->toolsPart().setTool(active);
    return;
  }
  _reader->toolsPart().setTool(tool);
}

// A colour does one of two things: it marks the selected text, or, when nothing was marked,
// becomes the tools' colour. The key is taken by value because it is read again after the wait,
// when a caller's string could be gone.
QCoro::Task<> ReaderPage::colourKey(QString key) {
  const OwnerGuard guard(this, _generation);
  if (!_reader) co_return;
  if (_permissions.canAnnotate) {
    const std::optional<QString> chosen = key;
    auto marking = markSelection(chosen);
    auto marked = co_await awaitFor(guard, std::move(marking));
    if (!marked || !_reader) co_return;
    // The colour went into a mark, so the tools keep theirs.
    if (marked->ok() && marked->value()) co_return;
  }
  _reader->toolsPart().setColour(key);
}

// Marks the selected text and answers whether a mark was made. Without a kind the active tool
// decides: underline and strike give their own kind, any other tool a highlight. A failed write
// shows its message here and answers false, so callers need no message of their own.
QCoro::Task<bool> ReaderPage::markSelection(std::optional<QString> colourKey, std::optional<QString> kind) {
  const OwnerGuard guard(this, _generation);
  if (!_reader) co_return false;
  QString chosen = kind.value_or(QString());
  if (!kind) {
    const ReaderTool tool = _reader->toolsPart().tool();
    chosen = tool == ReaderTool::underline ? QStringLiteral("underline")
             : tool == ReaderTool::strike  ? QStringLiteral("strike")
                                           : QStringLiteral("highlight");
  }
  auto marking = _reader->markSelection(chosen, colourKey);
  auto marked = co_await awaitFor(guard, std::move(marking));
  if (!marked) co_return false;
  if (!marked->ok()) {
    _services.toasts().error(apiErrorMessage(marked->error()));
    co_return false;
  }
  // The viewer's own selection is cleared only after a mark was made; after a failure the text
  // stays selected for another try.
  if (marked->value() && _shown.document) _shown.document->clearViewerSelection();
  co_return marked->value();
}

void ReaderPage::copySelection() {
  if (!_reader) return;
  const QString text = _reader->selectionPart().selectionQuote().trimmed();
  // Nothing to copy leaves the clipboard as it was.
  if (text.isEmpty()) {
    _services.toasts().show(QStringLiteral("Nothing to copy"));
    return;
  }
  QApplication::clipboard()->setText(text);
  _services.toasts().show(QStringLiteral("Copied"));
}

QCoro::Task<> ReaderPage::addSelectionToNote() {
  const OwnerGuard guard(this, _generation);
  if (!_reader) co_return;
  // Quote and page are read before the selection is cleared, since clearing loses both. Without a
  // page for the selection, the page in view is taken.
  const QString quote = quoteOf(_reader->selectionPart().selectionQuote());
  const qint64 page = _reader->selectionPart().selectionPage().value_or(_reader->viewPart().page());
  if (quote.isEmpty()) co_return;
  // Cleared before the write and not after it, so that a new selection made during the wait is not
  // wiped out.
  _reader->selectionPart().clearSelection();
  if (_shown.document) _shown.document->clearViewerSelection();
  auto adding = _reader->addToNote(quote, page);
  auto added = co_await awaitFor(guard, std::move(adding));
  if (!added) co_return;
  if (added->ok()) {
    _services.toasts().show(QStringLiteral("Passage added to your paper note"));
  } else {
    _services.toasts().error(QStringLiteral("The passage could not be added to a note."));
  }
}

QCoro::Task<> ReaderPage::quoteSelection(WritingSummary writing) {
  if (!_reader) co_return;
  // Read first and cleared below, in the same order as in addSelectionToNote().
  const QString text = quoteOf(_reader->selectionPart().selectionQuote());
  const qint64 page = _reader->selectionPart().selectionPage().value_or(_reader->viewPart().page());
  if (text.isEmpty()) co_return;
  _reader->selectionPart().clearSelection();
  if (_shown.document) _shown.document->clearViewerSelection();
  co_await quote(std::move(writing), text, page);
}

// Shared by the selection toolbar and the annotations panel. The writing is taken by value because
// its title is needed for the toast after the wait.
QCoro::Task<> ReaderPage::quote(WritingSummary writing, QString text, qint64 page) {
  const OwnerGuard guard(this, _generation);
  // A writing without an id cannot be addressed, so nothing is sent for it.
  if (!_reader || !writing.hasId()) co_return;
  auto quoting = _reader->quoteInDraft(writing.requestId(), std::move(text), page);
  auto quoted = co_await awaitFor(guard, std::move(quoting));
  if (!quoted) co_return;
  if (quoted->ok()) {
    _services.toasts().show(QStringLiteral("Quoted in ") + writing.title());
  } else {
    _services.toasts().error(QStringLiteral("The quotation could not be added to the draft."));
  }
}

void ReaderPage::startDraft() {
  _services.navigator().go(
      WorkspaceRoute{_route.projectId, WorkspaceMode::writing, std::nullopt, QStringLiteral("new")});
}

void ReaderPage::escape() {
  if (!_reader) return;
  // Puts away everything temporary at once: the note being written, the open note card, the
  // selection, the sync details and, last, the tool.
  _reader->selectionPart().cancelNote();
  _reader->selectionPart().openNote(std::nullopt);
  _reader->selectionPart().clearSelection();
  if (_shown.document) _shown.document->clearViewerSelection();
  _syncPopover->close();
  if (_reader->toolsPart().tool() != ReaderTool::select)
    _reader->toolsPart().setTool(_reader->toolsPart().tool());
}

void ReaderPage::deleteMark() {
  if (!_reader || !_permissions.canAnnotate) return;
  // The mark whose note is open comes before the one that merely has the focus. The target is a
  // copy and outlasts changes to the list of marks.
  std::optional<AnnotationMark> target = _reader->selectionPart().openNoteMark();
  if (!target && _reader->selectionPart().focusId()) {
    for (const AnnotationMark& mark : _reader->marks()) {
      if (mark.id() == *_reader->selectionPart().focusId()) {
        target = mark;
        break;
      }
    }
  }
  // A mark of somebody else stays, whatever the right to annotate says.
  if (!target || !_reader->isMine(*target)) return;
  // The note card closes before its mark goes.
  _reader->selectionPart().openNote(std::nullopt);
  runWrite(_reader->erase(*target));
}

void ReaderPage::runWrite(QCoro::Task<> write) {
  showWriteOutcome(this, _services.toasts(), std::move(write));
}

void ReaderPage::movePage(int delta) {
  if (!_reader) return;
  // The step stops at both ends: on page 12 of 12, +1 gives 12 again. Without any pages there is
  // no target and nothing moves.
  if (const auto page = steppedPage(_reader->viewPart().page(), _reader->viewPart().pageCount(), delta))
    goTo(*page);
}

void ReaderPage::zoom(std::optional<bool> zoomIn) {
  // True zooms in, false zooms out, and no value returns to the starting zoom.
  if (zoomIn) {
    _viewport.zoom(*zoomIn);
  } else {
    _viewport.resetZoom();
  }
}

void ReaderPage::goTo(qint64 page) {
  // Going to a page from the toolbar's field leaves the focus in that field; taking it back lets
  // the arrow keys turn pages right away.
  takeKeys();
  _viewport.goToPage(page);
}

void ReaderPage::back() {
  if (!_reader) return;
  _services.navigator().go(WorkspaceRoute::paper(_route.projectId, _route.paperId));
}

void ReaderPage::viewQueue() {
  openOfflineAndSync(_services, _route.projectId, _services.navigator().current());
}

QCoro::Task<> ReaderPage::openExport(ExportDestination destination) {
  const OwnerGuard guard(this, _generation);
  if (!_reader || !_permissions.canExport) co_return;
  if (!online()) {
    _services.toasts().error(kExportOffline);
    co_return;
  }
  // The paper's own folder, the nearest of its first folder's chain.
  std::optional<ExportFolder> folder;
  if (const QList<FolderNode> chain = folders(); !chain.isEmpty())
    folder = ExportFolder{chain.last().id(), chain.last().name()};
  const ReaderServices services = ReaderServices::of(_services);
  auto dialog = showReaderExportDialog(this, destination, folder, *_reader, services);
  co_await std::move(dialog);
  // The dialog can stay open while the route changes or the page is deleted, so the guard is asked
  // before the focus is touched.
  if (!guard) co_return;
  takeKeys();
}

QCoro::Task<> ReaderPage::openColourLabels() {
  const OwnerGuard guard(this, _generation);
  if (!_reader) co_return;
  auto dialog =
      showColourLabelsDialog(this, _permissions.canEditLibrary, _reader->palettePart(), _services.toasts());
  co_await std::move(dialog);
  if (!guard) co_return;
  takeKeys();
}

bool ReaderPage::hasKeys() const {
  QWidget* focused = QApplication::focusWidget();
  // The keys count as held when the focus is on the page or a widget inside it, but not while that
  // is a text field, where letters are typing and not shortcuts.
  return focused && (focused == this || isAncestorOf(focused)) && !focusedDesktopTextEditor();
}

void ReaderPage::takeKeys() {
  if (!isVisible()) return;
  if (hasKeys()) return;
  setFocus(Qt::OtherFocusReason);
}

// Handles the keys the document view passes on while it has the focus. The answer tells the view
// whether the key was used; what is not listed here returns false.
bool ReaderPage::viewerKey(int key) {
  switch (key) {
    case Qt::Key_Right:
      movePage(+1);
      return true;
    case Qt::Key_Left:
      movePage(-1);
      return true;
    case Qt::Key_Equal:
    case Qt::Key_Plus:
      zoom(true);
      return true;
    case Qt::Key_Minus:
      zoom(false);
      return true;
    case Qt::Key_0:
      zoom(std::nullopt);
      return true;
    default:
      return false;
  }
}

void ReaderPage::keyPressEvent(QKeyEvent* event) {
  if (!_reader) return QWidget::keyPressEvent(event);
  const int key = event->key();
  // The keypad flag is taken out so that plus, minus and zero work there as well. It is kept apart
  // in its own variable for the digits below.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const bool keypad = event->modifiers().testFlag(Qt::KeypadModifier);
  // Escape works everywhere; every other key waits while a text field edits.
  if (key == Qt::Key_Escape && modifiers == Qt::NoModifier) {
    escape();
    event->accept();
    return;
  }
  if (focusedDesktopTextEditor()) return QWidget::keyPressEvent(event);
  const bool annotate = _permissions.canAnnotate;
  const bool control = modifiers == Qt::ControlModifier;
  const bool controlShift = modifiers == (Qt::ControlModifier | Qt::ShiftModifier);
  if (key == Qt::Key_Z && control) {
    // A key that does nothing here goes to the base class, which leaves it unaccepted for a parent
    // to handle.
    if (!annotate || !_reader->canUndo()) return QWidget::keyPressEvent(event);
    runWrite(_reader->undo());
    return event->accept();
  }
  if (key == Qt::Key_Z && controlShift) {
    if (!annotate || !_reader->canRedo()) return QWidget::keyPressEvent(event);
    runWrite(_reader->redo());
    return event->accept();
  }
  const bool plain = modifiers == Qt::NoModifier;
  // Shift is allowed because on many keyboards plus is typed as Shift and the equals key.
  if ((key == Qt::Key_Plus || key == Qt::Key_Equal) && (plain || modifiers == Qt::ShiftModifier)) {
    zoom(true);
    return event->accept();
  }
  // From here on the keys are unmodified, so combinations such as Ctrl+A or Ctrl+S do not pick a
  // tool.
  if (!plain) return QWidget::keyPressEvent(event);
  // The digits choose a colour by its key, the 3 giving "3". Those of the keypad are left out.
  if (key >= Qt::Key_1 && key <= Qt::Key_5 && !keypad) {
    startDetached(colourKey(QString::number(key - Qt::Key_0)));
    return event->accept();
  }
  switch (key) {
    case Qt::Key_V:
      chooseTool(ReaderTool::select);
      return event->accept();
    case Qt::Key_Right:
    case Qt::Key_PageDown:
      movePage(+1);
      return event->accept();
    case Qt::Key_Left:
    case Qt::Key_PageUp:
      movePage(-1);
      return event->accept();
    case Qt::Key_Minus:
      zoom(false);
      return event->accept();
    case Qt::Key_0:
      zoom(std::nullopt);
      return event->accept();
    default:
      break;
  }
  // Moving, zooming and the select tool above work for everyone; the keys below change marks and
  // need the right to annotate.
  if (!annotate) return QWidget::keyPressEvent(event);
  static const QHash<int, ReaderTool> tools = {
      {Qt::Key_H, ReaderTool::highlight}, {Qt::Key_U, ReaderTool::underline}, {Qt::Key_S, ReaderTool::strike},
      {Qt::Key_N, ReaderTool::note},      {Qt::Key_D, ReaderTool::pen},       {Qt::Key_A, ReaderTool::area},
      {Qt::Key_E, ReaderTool::eraser}};
  if (const auto found = tools.find(key); found != tools.end()) {
    // Pressing the letter of the active tool again returns to select.
    chooseTool(*found);
    return event->accept();
  }
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    deleteMark();
    return event->accept();
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && _reader->selectionPart().hasSelection()) {
    // No kind is given, so the active tool decides between underline, strike and highlight.
    startDetached(writeWithoutAnswer(markSelection()));
    return event->accept();
  }
  QWidget::keyPressEvent(event);
}

bool ReaderPage::eventFilter(QObject* watched, QEvent* event) {
  // A press on the document or the page rail gives the keys back to the reader.
  if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    ReaderDocument* document = _shown.document;
    if (widget && (widget == _shown.rail ||
                   (document && (widget == &document->view() || widget == document->view().viewport())))) {
      // Waits until the press has been handled, as it may move the focus or open a text field
      // itself. If a text field has the focus by then, it keeps it.
      QTimer::singleShot(0, this, [this]() {
        if (!focusedDesktopTextEditor()) takeKeys();
      });
    }
  }
  // The press is only watched, not consumed, so it still reaches the document or the rail.
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_reader_page.cpp"
