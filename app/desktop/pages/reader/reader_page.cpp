#include "desktop/pages/reader/reader_page.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QKeyEvent>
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
  if (!reader) co_return {};
  co_return co_await reader->drafts();
}

}  // namespace

namespace {

constexpr int kFlashMs = 1400;

}  // namespace

ReaderPage::ReaderPage(DesktopServices& services, ProjectSession& session, QWidget* parent)
    : QWidget(parent), _services(services), _session(session) {
  setObjectName(QStringLiteral("reader-page"));
  setAccessibleName(QStringLiteral("Reader"));
  setFocusPolicy(Qt::StrongFocus);
  _syncPopover = new ChromePopoverController(this);
  _flashTimer.setSingleShot(true);
  _flashTimer.setInterval(kFlashMs);
  connect(&_flashTimer, &QTimer::timeout, this, [this] {
    _flashMarkId.reset();
    if (_document) _document->setFlashMarkId(std::nullopt);
  });
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  _body = new QWidget(this);
  _bodyRow = new QHBoxLayout(_body);
  _bodyRow->setContentsMargins(0, 0, 0, 0);
  _bodyRow->setSpacing(0);
  QPointer<ReaderPage> page(this);
  _popoverFactory = [page](QWidget* host, ReaderController& reader, const AnnotationMark& mark) -> QWidget* {
    if (!page) return nullptr;
    QPointer<ReaderController> guarded(&reader);
    auto close = [guarded] {
      if (guarded) guarded->openNote(std::nullopt);
    };
    return new NotePopover(reader, mark, page->_permissions, ReaderServices::of(page->_services),
                           NoteDrafts::of(page->_session), std::move(close), host);
  };
  connect(&services.navigator(), &ChangeNotifier::changed, this, &ReaderPage::onRoute);
  connect(&services.preferences(), &ChangeNotifier::changed, this, &ReaderPage::rebuild);
  connect(&session, &ChangeNotifier::changed, this, &ReaderPage::rebuild);
  connect(&services.app(), &ChangeNotifier::changed, this, &ReaderPage::rebuild);
  const DesktopRoute& current = services.navigator().current();
  if (const auto* route = std::get_if<ReaderRoute>(&current)) start(*route);
}

ReaderPage::~ReaderPage() { dispose(); }

void ReaderPage::setPanelFactory(PanelFactory factory) {
  _panelFactory = std::move(factory);
  rebuild();
}

void ReaderPage::setPopoverFactory(PopoverFactory factory) { _popoverFactory = std::move(factory); }

void ReaderPage::start(const ReaderRoute& route) {
  ++_generation;
  _route = route;
  _reader = std::make_unique<ReaderController>(_services.api(), _services.app(), route.paperId, _session);
  // The listeners run in this order: title, progress, linked mark.
  connect(_reader.get(), &ChangeNotifier::changed, this, &ReaderPage::onReaderChanged);
  _progress = std::make_unique<ReadingProgress>(
      _services.clock(), guardCallback(this, [this](const Json& body) { reportProgress(body); }));
  if (route.annotationId) _reader->focusMark(*route.annotationId);
  _fedPage = 0;
  _fedPageCount = 0;
  _documentReady = false;
  _linkedMarkShown = false;
  _progressFailureShown = false;
  _flashMarkId.reset();
  _documentInfo = {};
  _bodyState.clear();

  // The header is made for each visit: it holds the visit's sync pill.
  delete _headerBar;
  _syncPill = new ReaderSyncPill(*_reader, _services.app(), _services.toasts(), *_syncPopover);
  _syncPill->setOnSettings(guardCallback(this, [this]() {
    _services.navigator().go(AccountRoute{AccountTab::settings, std::nullopt});
  }));
  ReaderHeaderActions actions;
  actions.onBack = guardCallback(this, [this]() { back(); });
  actions.onHome = guardCallback(this, [this]() { _services.navigator().go(ProjectsRoute{}); });
  actions.onExport = guardCallback(this, [this]() { startDetached(openExport()); });
  actions.onInvert = guardCallback(this, [this]() {
    _inverted = !_inverted;
    if (_document) _document->setInverted(_inverted);
    rebuildHeader();
  });
  actions.onPanel = guardCallback(this, [this]() {
    startDetached(_services.preferences().update(
        [](PreferencesController& preferences) { preferences.sidePanelOpen = !preferences.sidePanelOpen; }));
  });
  actions.onReaders = guardCallback(this, [this]() {
    _services.navigator().go(WorkspaceRoute{_route.projectId, WorkspaceMode::people});
  });
  actions.onFolder = actions.onBack;
  _header = new ReaderHeader(actions, _syncPill);
  // The shell's own credit meter and user menu close the row.
  _creditMeter = new CreditMeter(CreditMeterSurface::account, guardCallback(this, [this]() {
                                   _services.navigator().go(AccountRoute{AccountTab::credits, std::nullopt});
                                 }));
  _header->setTrailing(_creditMeter, makeDesktopUserMenu(_services, std::nullopt, _header));
  _headerBar = new DesktopAppBar(_header, std::nullopt, this);
  _column->insertWidget(0, _headerBar);
  if (_column->indexOf(_body) < 0) _column->addWidget(_body, 1);
  rebuild();
  QTimer::singleShot(0, this, [this]() { takeKeys(); });
  startDetached(open());
}

void ReaderPage::dispose() {
  if (!_reader) return;
  disconnect(_reader.get(), nullptr, this, nullptr);
  _flashTimer.stop();
  if (_progress) _progress->close();
  // The title is cleared after the frame, unless a page shown next set its own.
  const std::optional<QString> title = _publishedTitle;
  if (title) {
    QPointer<DesktopServices> services(&_services);
    QTimer::singleShot(0, &_services, [services, title] {
      if (services && services->documentTitle().value() == title) services->documentTitle().set(std::nullopt);
    });
  }
  _publishedTitle.reset();
  delete _document;
  _document = nullptr;
  _reader->dispose();
  _reader.reset();
  _progress.reset();
}

QCoro::Task<> ReaderPage::open() {
  const OwnerGuard guard(this, _generation);
  ReaderController* reader = _reader.get();
  const std::optional<QString> passage = _route.passageId;
  auto loading = reader->load(passage);
  auto loaded = co_await awaitFor(guard, std::move(loading));
  if (!loaded || !_reader) co_return;
  AppController& app = _services.app();
  const std::optional<Paper>& paper = _reader->paper();
  if (paper && _services.preferences().keepOpenedPdfs && app.online() &&
      !app.hasScope(QStringLiteral("paper"), QString::number(paper->id()))) {
    const OfflineScope scope{QStringLiteral("paper"), QString::number(paper->id()), paper->projectId()};
    startDetached(app.toggleScope(scope));
  }
}

void ReaderPage::onRoute() {
  const DesktopRoute& current = _services.navigator().current();
  const auto* route = std::get_if<ReaderRoute>(&current);
  if (!route || *route == _route) return;
  // Another reader route: everything of the old visit goes first.
  dispose();
  start(*route);
}

void ReaderPage::onReaderChanged() {
  publishTitle();
  feedProgress();
  startDetached(showLinkedMark());
  rebuild();
}

void ReaderPage::publishTitle() {
  if (!_reader) return;
  const std::optional<QString> title =
      _reader->paper() ? std::optional<QString>(_reader->paper()->title()) : std::nullopt;
  if (_services.documentTitle().value() != title) _services.documentTitle().set(title);
  _publishedTitle = title;
}

void ReaderPage::feedProgress() {
  if (!_reader || !_progress) return;
  if (_reader->page() == _fedPage && _reader->pageCount() == _fedPageCount) return;
  _fedPage = _reader->page();
  _fedPageCount = _reader->pageCount();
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
  if (!sent || sent->ok() || _progressFailureShown) co_return;
  _progressFailureShown = true;
  _services.toasts().error(kProgressNotSaved);
}

QCoro::Task<> ReaderPage::showLinkedMark() {
  if (!_reader || !_documentReady || _linkedMarkShown || !_route.annotationId) co_return;
  const std::optional<AnnotationMark> mark = linkedMark(_reader->marks(), *_route.annotationId);
  if (!mark) co_return;
  _linkedMarkShown = true;
  const OwnerGuard guard(this, _generation);
  co_await _viewport.goToMark(*mark);
  if (!guard || !_reader) co_return;
  _reader->focusMark(mark->id());
  _flashMarkId = mark->id();
  if (_document) _document->setFlashMarkId(_flashMarkId);
  _flashTimer.start();
}

bool ReaderPage::online() const { return _services.app().online(); }

std::optional<qint64> ReaderPage::openingPage() const {
  if (!_reader) return std::nullopt;
  return readerOpeningPage(_route, _reader->marks(), _reader->passage(), _reader->resumePage());
}

bool ReaderPage::panelShown() const {
  if (!_reader || _reader->loading()) return false;
  return _services.preferences().sidePanelOpen || _reader->pendingNote() ||
         _reader->tool() == ReaderTool::note;
}

QList<FolderNode> ReaderPage::folders() const {
  if (!_reader || !_reader->paper() || _reader->paper()->folderIds().isEmpty()) return {};
  const LibraryController* library = _session.existingFeature<LibraryController>();
  if (!library) return {};
  return folderChain(library->folders(), _reader->paper()->folderIds().first());
}

void ReaderPage::rebuild() {
  if (!_reader) return;
  const ReaderPermissions rights = _reader->rights();
  const bool changed = rights != _permissions;
  _permissions = rights;
  rebuildHeader();
  rebuildBody();
  // The panel and an open note card follow a change of role, permissions
  // or archive flag while the paper stays open.
  if (!changed) return;
  if (auto* panel = qobject_cast<AnnotationsPanel*>(_panel)) panel->setPermissions(rights);
  for (NotePopover* popover : findChildren<NotePopover*>()) popover->setPermissions(rights);
}

void ReaderPage::rebuildHeader() {
  if (!_header || !_reader) return;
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
                               _reader->page(), _reader->paperId(), _session.roster());
  _header->setState(state);
  if (_creditMeter) {
    // Shown only while the project has a balance to show.
    const std::optional<CreditBalance>& balance = _session.balance();
    _creditMeter->setVisible(balance.has_value());
    if (balance) _creditMeter->setBalance(balance, CostQuotes::of(_session, _services.api()).catalogue());
  }
}

void ReaderPage::rebuildBody() {
  ReaderController& reader = *_reader;
  QString state = QStringLiteral("document");
  if (reader.loading()) {
    state = QStringLiteral("loading");
  } else if (!reader.documentPath() || !reader.pdfBytes()) {
    state = QStringLiteral("failure");
  }
  const QPointer<ReaderPage> self(this);
  if (state != _bodyState) {
    _bodyState = state;
    while (QLayoutItem* item = _bodyRow->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    _rail = nullptr;
    _documentColumn = nullptr;
    _toolbar = nullptr;
    _offlineBanner = nullptr;
    _passageBar = nullptr;
    _passageShown.clear();
    _documentArea = nullptr;
    _document = nullptr;
    _selectionBar = nullptr;
    _selectionShown.clear();
    _panel = nullptr;
    _failure = nullptr;
    if (state == u"loading") {
      _bodyRow->addWidget(makeReaderLoading(_body), 1);
    } else if (state == u"failure") {
      const ReaderFailure failure = readerFailure(reader.paper(), online(), reader.noPdf(), reader.error());
      _failure = makeReaderMessage(failure, guardCallback(this, [this]() { back(); }),
                                   guardCallback(this,
                                                 [this]() {
                                                   if (_reader) startDetached(_reader->load());
                                                 }),
                                   _body);
      _bodyRow->addWidget(_failure, 1);
    } else {
      const double width = this->width();
      _rail = new PageRail(reader, readerRailWidth(width),
                           PageRail::Actions{guardCallback(this,
                                                           [this](RailTab tab) {
                                                             if (!_rail) return;
                                                             _railTab = tab;
                                                             _rail->setTab(tab);
                                                           }),
                                             guardCallback(this, [this](qint64 page) { goTo(page); })},
                           _body);
      _rail->installEventFilter(this);
      _bodyRow->addWidget(_rail);
      _documentColumn = new QWidget(_body);
      _documentLayout = new QVBoxLayout(_documentColumn);
      _documentLayout->setContentsMargins(0, 0, 0, 0);
      _documentLayout->setSpacing(0);
      MarkupToolbarActions actions;
      actions.onTool = guardCallback(this, [this](ReaderTool tool) { chooseTool(tool); });
      actions.onColour = guardCallback(this, [this](const QString& key) { startDetached(colourKey(key)); });
      actions.onGoToPage = guardCallback(this, [this](qint64 page) { goTo(page); });
      actions.onZoom = guardCallback(this, [this](std::optional<bool> zoomIn) { zoom(zoomIn); });
      actions.onColourLabels = guardCallback(this, [this]() { startDetached(openColourLabels()); });
      actions.onUndo = guardCallback(this, [this]() {
        if (_reader) runWrite(_reader->undo());
      });
      actions.onRedo = guardCallback(this, [this]() {
        if (_reader) runWrite(_reader->redo());
      });
      _toolbar = new MarkupToolbar(reader, actions, _documentColumn);
      _documentLayout->addWidget(_toolbar);
      _documentArea = new QWidget(_documentColumn);
      auto* area = new QVBoxLayout(_documentArea);
      area->setContentsMargins(0, 0, 0, 0);
      ReaderDocumentInputs inputs;
      inputs.paperId = reader.paperId();
      inputs.bytes = *reader.pdfBytes();
      inputs.openingPage = openingPage();
      inputs.onLoaded = guardCallback(this, [this](const ReaderDocumentInfo& info) {
        _documentInfo = info;
        _documentReady = true;
        if (_rail && _document) _rail->setDocument(_document->document(), info.pageAspects, info.outline);
        startDetached(showLinkedMark());
      });
      inputs.onViewerKey = guardCallback(this, [this](int key) { return viewerKey(key); });
      inputs.onToast =
          guardCallback(this, [this](const QString& message) { _services.toasts().show(message); });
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
      inputs.failure = [this, self](QWidget* parent, const std::optional<QString>& reason) -> QWidget* {
        if (!self || !_reader) return new QWidget(parent);
        // A file found damaged or locked says so; trying again cannot help it.
        const ReaderFailure failure =
            reason ? ReaderFailure{*reason, false}
                   : readerFailure(_reader->paper(), online(), _reader->noPdf(), _reader->error());
        return makeReaderMessage(failure, guardCallback(this, [this]() { back(); }),
                                 guardCallback(this,
                                               [this]() {
                                                 if (_reader) startDetached(_reader->load());
                                               }),
                                 parent);
      };
      _documentReady = false;
      _document =
          new ReaderDocument(reader, pdfDocumentsOf(_services), _viewport, std::move(inputs), _documentArea);
      // A document the registry already held (the paper was open elsewhere)
      // is ready before the constructor returns, while `_document` was still
      // unset: the rail gets it here, else its thumbnails stay blank.
      if (_documentReady && _rail)
        _rail->setDocument(_document->document(), _documentInfo.pageAspects, _documentInfo.outline);
      _document->setInverted(_inverted);
      _document->view().installEventFilter(this);
      _document->view().viewport()->installEventFilter(this);
      area->addWidget(_document);
      _documentLayout->addWidget(_documentArea, 1);
      _bodyRow->addWidget(_documentColumn, 1);
    }
  }
  if (state == u"document") {
    _toolbar->setCanAnnotate(_permissions.canAnnotate);
    _toolbar->rebuild();
    _rail->setRailWidth(readerRailWidth(width()));
    _rail->rebuild();
    // Null while the document is being made: its first scroll can report a
    // page, and the reader's change brings us here again before `_document`
    // is set. The outer call refreshes it once it exists.
    if (_document) _document->refresh();
    // The offline banner, while marks wait on this computer.
    const qsizetype queued = online() ? 0 : reader.queuedCount();
    if (queued != _bannerCount || (queued > 0) != (_offlineBanner != nullptr)) {
      delete _offlineBanner;
      _offlineBanner = nullptr;
      _bannerCount = queued;
      if (queued > 0) {
        _offlineBanner =
            makeOfflineBanner(queued, guardCallback(this, [this]() { viewQueue(); }), _documentColumn);
        _documentLayout->insertWidget(1, _offlineBanner);
      }
    }
    // The passage bar, while there is a cited passage.
    const std::optional<ReaderPassage>& passage = reader.passage();
    const QString passageKey =
        passage ? passage->id() + (passage->rects() ? (passage->missed() ? QStringLiteral(":missed")
                                                                         : QStringLiteral(":found"))
                                                    : QString())
                : QString();
    if (passageKey != _passageShown) {
      delete _passageBar;
      _passageBar = nullptr;
      _passageShown = passageKey;
      if (passage) {
        QPointer<ReaderController> guarded(_reader.get());
        _passageBar = makePassageBar(
            *passage,
            [guarded] {
              if (guarded) guarded->dismissPassage();
            },
            _documentColumn);
        _documentLayout->insertWidget(_offlineBanner ? 2 : 1, _passageBar);
      }
    }
    // The selection toolbar, over the document while text is selected.
    const QString selectionKey = reader.hasSelection() ? QStringLiteral("%1|%2|%3|%4|%5")
                                                             .arg(reader.selectionQuote(), reader.colourKey())
                                                             .arg(_permissions.canAnnotate)
                                                             .arg(_permissions.canComment && online())
                                                             .arg(_permissions.canEditWriting && online())
                                                       : QString();
    if (selectionKey != _selectionShown) {
      delete _selectionBar;
      _selectionBar = nullptr;
      _selectionShown = selectionKey;
      if (reader.hasSelection()) {
        SelectionToolbarActions actions;
        actions.onColour = guardCallback(this, [this](const QString& key) { startDetached(colourKey(key)); });
        actions.onNote = guardCallback(this, [this]() {
          if (_reader) _reader->startNote();
        });
        actions.onUnderline = guardCallback(this, [this] {
          startDetached(writeWithoutAnswer(markSelection(std::nullopt, QStringLiteral("underline"))));
        });
        actions.onStrike = guardCallback(this, [this] {
          startDetached(writeWithoutAnswer(markSelection(std::nullopt, QStringLiteral("strike"))));
        });
        actions.onCopy = guardCallback(this, [this]() { copySelection(); });
        actions.onAddToNote = guardCallback(this, [this]() { startDetached(addSelectionToNote()); });
        actions.loadDrafts = [reader = QPointer<ReaderController>(_reader.get())] {
          return readerDrafts(reader);
        };
        // The quote runs once the picker is done: it clears the selection,
        // which takes this toolbar and its picker away.
        actions.onQuote = guardCallback(this, [this](const WritingSummary& writing) {
          QTimer::singleShot(0, this, [this, writing] { startDetached(quoteSelection(writing)); });
        });
        actions.onNewDraft = guardCallback(this, [this]() { startDraft(); });
        SelectionToolbarRights rights{_permissions.canAnnotate, _permissions.canComment,
                                      _permissions.canEditWriting, online()};
        _selectionBar = new SelectionToolbar(reader, rights, actions, _documentArea);
        _selectionBar->show();
        placeSelectionToolbar();
      }
    }
  }
  // The annotations panel at the right.
  const bool wantPanel = !reader.loading() && panelShown() && _panelFactory;
  if (wantPanel && !_panel) {
    AnnotationsPanelCallbacks callbacks;
    callbacks.onGoToPage = guardCallback(this, [this](qint64 number) { goTo(number); });
    callbacks.onExport = guardCallback(
        this, [this](ExportDestination destination) { startDetached(openExport(destination)); });
    callbacks.onColourLabels = guardCallback(this, [this]() { startDetached(openColourLabels()); });
    callbacks.onQuoteInto =
        guardCallback(this, [this](const AnnotationMark& mark, const WritingSummary& writing) {
          startDetached(quote(writing, mark.quote().value_or(QString()), mark.page()));
        });
    callbacks.onNewDraft = guardCallback(this, [this]() { startDraft(); });
    callbacks.onViewQueue = guardCallback(this, [this]() { viewQueue(); });
    // "Resolve" and the device count open the sync pill's details.
    callbacks.onSyncDetails = guardCallback(this, [this]() {
      if (_syncPill) _syncPill->openDetails();
    });
    _panel = _panelFactory(_body, reader, std::move(callbacks));
    if (_panel) {
      _panel->setFixedWidth(int(readerPanelWidth(width())));
      _bodyRow->addWidget(_panel);
    }
  } else if (!wantPanel && _panel) {
    delete _panel;
    _panel = nullptr;
  } else if (_panel) {
    _panel->setFixedWidth(int(readerPanelWidth(width())));
  }
}

void ReaderPage::placeSelectionToolbar() {
  if (!_selectionBar || !_documentArea) return;
  const QSize size = _selectionBar->sizeHint();
  _selectionBar->setGeometry((_documentArea->width() - size.width()) / 2,
                             _documentArea->height() - 20 - size.height(), size.width(), size.height());
  _selectionBar->raise();
}

void ReaderPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (_reader) rebuildBody();
  placeSelectionToolbar();
}

void ReaderPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeSelectionToolbar();
}

// ---- Operations

void ReaderPage::chooseTool(ReaderTool tool) {
  if (!_reader) return;
  if (!_permissions.canAnnotate && tool != ReaderTool::select) return;
  const ReaderTool active = _reader->tool();
  if (tool == ReaderTool::note && active != ReaderTool::note) {
    _reader->startNote();
    return;
  }
  if (tool == ReaderTool::select) {
    // Choosing the active tool again returns to select.
    if (active != ReaderTool::select) _reader->setTool(active);
    return;
  }
  _reader->setTool(tool);
}

QCoro::Task<> ReaderPage::colourKey(QString key) {
  const OwnerGuard guard(this, _generation);
  if (!_reader) co_return;
  if (_permissions.canAnnotate) {
    const std::optional<QString> chosen = key;
    auto marking = markSelection(chosen);
    auto marked = co_await awaitFor(guard, std::move(marking));
    if (!marked || !_reader) co_return;
    if (marked->ok() && marked->value()) co_return;
  }
  _reader->setColour(key);
}

QCoro::Task<bool> ReaderPage::markSelection(std::optional<QString> colourKey, std::optional<QString> kind) {
  const OwnerGuard guard(this, _generation);
  if (!_reader) co_return false;
  QString chosen = kind.value_or(QString());
  if (!kind) {
    const ReaderTool tool = _reader->tool();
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
  if (marked->value() && _document) _document->clearViewerSelection();
  co_return marked->value();
}

void ReaderPage::copySelection() {
  if (!_reader) return;
  const QString text = _reader->selectionQuote().trimmed();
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
  const QString quote = quoteOf(_reader->selectionQuote());
  const qint64 page = _reader->selectionPage().value_or(_reader->page());
  if (quote.isEmpty()) co_return;
  _reader->clearSelection();
  if (_document) _document->clearViewerSelection();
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
  const QString text = quoteOf(_reader->selectionQuote());
  const qint64 page = _reader->selectionPage().value_or(_reader->page());
  if (text.isEmpty()) co_return;
  _reader->clearSelection();
  if (_document) _document->clearViewerSelection();
  co_await quote(std::move(writing), text, page);
}

QCoro::Task<> ReaderPage::quote(WritingSummary writing, QString text, qint64 page) {
  const OwnerGuard guard(this, _generation);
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
  _reader->cancelNote();
  _reader->openNote(std::nullopt);
  _reader->clearSelection();
  if (_document) _document->clearViewerSelection();
  _syncPopover->close();
  if (_reader->tool() != ReaderTool::select) _reader->setTool(_reader->tool());
}

void ReaderPage::deleteMark() {
  if (!_reader || !_permissions.canAnnotate) return;
  std::optional<AnnotationMark> target = _reader->openNoteMark();
  if (!target && _reader->focusId()) {
    for (const AnnotationMark& mark : _reader->marks()) {
      if (mark.id() == *_reader->focusId()) {
        target = mark;
        break;
      }
    }
  }
  if (!target || !_reader->isMine(*target)) return;
  _reader->openNote(std::nullopt);
  runWrite(_reader->erase(*target));
}

void ReaderPage::runWrite(QCoro::Task<> write) {
  showWriteOutcome(this, _services.toasts(), std::move(write));
}

void ReaderPage::movePage(int delta) {
  if (!_reader) return;
  if (const auto page = steppedPage(_reader->page(), _reader->pageCount(), delta)) goTo(*page);
}

void ReaderPage::zoom(std::optional<bool> zoomIn) {
  if (zoomIn) {
    _viewport.zoom(*zoomIn);
  } else {
    _viewport.resetZoom();
  }
}

void ReaderPage::goTo(qint64 page) {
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
  if (!guard) co_return;
  takeKeys();
}

QCoro::Task<> ReaderPage::openColourLabels() {
  const OwnerGuard guard(this, _generation);
  if (!_reader) co_return;
  auto dialog = showColourLabelsDialog(this, _permissions.canEditLibrary, *_reader, _services.toasts());
  co_await std::move(dialog);
  if (!guard) co_return;
  takeKeys();
}

bool ReaderPage::hasKeys() const {
  QWidget* focused = QApplication::focusWidget();
  return focused && (focused == this || isAncestorOf(focused)) && !focusedDesktopTextEditor();
}

void ReaderPage::takeKeys() {
  if (!isVisible()) return;
  if (hasKeys()) return;
  setFocus(Qt::OtherFocusReason);
}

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
  if ((key == Qt::Key_Plus || key == Qt::Key_Equal) && (plain || modifiers == Qt::ShiftModifier)) {
    zoom(true);
    return event->accept();
  }
  if (!plain) return QWidget::keyPressEvent(event);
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
  if (!annotate) return QWidget::keyPressEvent(event);
  static const QHash<int, ReaderTool> tools = {
      {Qt::Key_H, ReaderTool::highlight}, {Qt::Key_U, ReaderTool::underline}, {Qt::Key_S, ReaderTool::strike},
      {Qt::Key_N, ReaderTool::note},      {Qt::Key_D, ReaderTool::pen},       {Qt::Key_A, ReaderTool::area},
      {Qt::Key_E, ReaderTool::eraser}};
  if (const auto found = tools.find(key); found != tools.end()) {
    chooseTool(*found);
    return event->accept();
  }
  if (key == Qt::Key_Delete || key == Qt::Key_Backspace) {
    deleteMark();
    return event->accept();
  }
  if ((key == Qt::Key_Return || key == Qt::Key_Enter) && _reader->hasSelection()) {
    startDetached(writeWithoutAnswer(markSelection()));
    return event->accept();
  }
  QWidget::keyPressEvent(event);
}

bool ReaderPage::eventFilter(QObject* watched, QEvent* event) {
  // A press on the document or the page rail gives the keys back to the reader.
  if (event->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && (widget == _rail ||
                   (_document && (widget == &_document->view() || widget == _document->view().viewport())))) {
      QTimer::singleShot(0, this, [this]() {
        if (!focusedDesktopTextEditor()) takeKeys();
      });
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace quorvel
