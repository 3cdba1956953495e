/*
 * Joins the rail, the main area and the sources panel of one project's ask workspace to the
 * session's ask and compare controllers and to the navigator. A route change goes through
 * syncRoute, which tells the controllers what to load; their change signals meet in
 * scheduleUpdate, and one updateContent per turn of the event loop brings composer, rail, main
 * area and panel in line. User actions run the other way, through guarded callbacks to a
 * controller or the navigator. The parts share the search text, the composer document and the
 * route.
 */
#include "desktop/pages/ask/ask_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/ask/new_thread_frame.h"
#include "desktop/pages/ask/source_panel.h"
#include "desktop/pages/ask/thread_view.h"
#include "desktop/pages/ask/threads_rail.h"
#include "desktop/pages/compare/comparison_draft_view.h"
#include "desktop/pages/compare/comparison_view.h"
#include "desktop/shell/desktop_shortcuts.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_sheet.h"
#include "desktop/widgets/tab_chain.h"
#include "features/ask/ask_controller.h"
#include "features/compare/compare_controller.h"
#include "features/projects/project_controllers.h"
#include "features/projects/project_permissions.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

AskPage::AskPage(DesktopServices& services, ProjectSession& session, QWidget* parent)
    : QWidget(parent),
      _services(services),
      _session(&session),
      _clock(services.clock()),
      _projectId(session.projectId()) {
  setObjectName(QStringLiteral("ask-page"));
  setAccessibleName(QStringLiteral("Threads page"));
  setFocusPolicy(Qt::StrongFocus);
  // The controllers are the session's: made on first use, kept until it goes.
  const ProjectControllers controllers(session);
  _ask = &controllers.ask();
  _compare = &controllers.compare();

  // The order counts: the rail copies the search field's text, the layout places the rail, and the
  // chrome claim lends out the field's editor. Signals are connected before the lists load, so
  // changes made by loading are seen.
  makeSearchField();
  makeRail();
  layOut();
  claimChrome();
  follow(session);
  connect(_composer.get(), &QTextDocument::contentsChanged, this, [this] {
    // Typing is stored under the key the text was loaded for. syncComposer moves that key together
    // with the text, so a thread change in between can't file the words under another draft.
    // _applyingDraft keeps text set by syncComposer from being written back.
    if (!_applyingDraft && _ask && _composerKey) _ask->setDraft(*_composerKey, _composer->toPlainText());
  });
  bindShortcuts();
  loadLists();
  syncRoute();
  updateContent();
  // Waits a turn so that the maker of the page can place it first. A text editor that already has
  // the keyboard keeps it.
  QTimer::singleShot(0, this, [this] {
    if (shown() && !focusedDesktopTextEditor()) setFocus(Qt::OtherFocusReason);
  });
}

void AskPage::makeSearchField() {
  // The chrome borrows this field's editor; the rail has its own field, kept
  // in step with it.
  _searchText = new DSearchField(kSearchPlaceholder, {}, this);
  _searchText->hide();
  // Set before the signal is connected, so taking over the controller's query does not start a
  // search.
  _searchText->setText(_ask->state().query);
  // Every change counts, typed or set (the chrome sets it too).
  connect(_searchText->lineEdit(), &QLineEdit::textChanged, this, &AskPage::onSearchChanged);
}

RailActions AskPage::railActions() {
  RailActions actions;
  actions.onLoadMore = guardCallback(this, [this] {
    if (_ask) startDetached(_ask->loadMoreThreads());
  });
  actions.onSetView = guardCallback(this, [this](RailView view) { setView(view); });
  actions.onNewThread = guardCallback(this, [this] { newThread(); });
  actions.onOpenItem = guardCallback(this, [this](const RailItem& item) { openItem(item); });
  actions.onRenamed = guardCallback(this, [this](const RailItem& item, std::optional<QString> title) {
    finishRename(item, std::move(title));
  });
  actions.menuEntriesFor = guardCallback(this, [this](const RailItem& item) -> QList<DMenuItem> {
    // An item must hold a thread or a comparison: with no thread, the comparison is read
    // unchecked.
    if (const auto* thread = item.thread()) return threadMenu(thread->summary);
    return comparisonMenu(item.comparison()->summary);
  });
  actions.menuCaptionFor = guardCallback(this, [this](const RailItem& item) -> std::optional<QString> {
    if (const auto* thread = item.thread()) return threadMenuHeader(thread->summary);
    return comparisonMenuMeta(item.comparison()->summary);
  });
  actions.onMenuOpened = guardCallback(this, [this](const RailItem& item) {
    _menuTarget = item;
    if (const auto* comparison = item.comparison(); comparison && _compare) {
      // The coroutine gets its values as parameters and captures nothing. Parameters are copied
      // into its frame, while captures would die with the temporary lambda at the end of this
      // statement, when the load may still be running.
      startDetached([](QPointer<CompareController> compare, QString id) -> QCoro::Task<> {
        if (compare) co_await compare->loadDetail(id);
      }(_compare, comparison->summary.id()));
    }
    scheduleUpdate();
  });
  actions.onMenuClosed = guardCallback(this, [this] {
    if (!shown()) return;
    _menuTarget.reset();
    scheduleUpdate();
  });
  actions.onRetry = guardCallback(this, [this] {
    if (!_ask || !_compare) return;
    startDetached(_ask->loadThreads());
    startDetached(_compare->loadList());
  });
  return actions;
}

void AskPage::makeRail() {
  _rail = new ThreadsRail(railActions());
  _rail->searchField()->setText(_searchText->text());
  connect(_rail->searchField()->lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    // Typing in the rail goes to the page's field, whose change runs onSearchChanged. The flag
    // cuts the way back: text that method sets in the rail is not passed on again.
    if (!_syncingSearch) _searchText->setText(text);
  });
}

void AskPage::layOut() {
  _main = new QStackedWidget;
  _main->setObjectName(QStringLiteral("ask-main"));
  _sourcesSlot = new QWidget;
  // The panel keeps its width; the main area takes what is left.
  _sourcesSlot->setFixedWidth(SourcePanel::kWidth);
  _main->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* slotLayout = new QHBoxLayout(_sourcesSlot);
  slotLayout->setContentsMargins(0, 0, 0, 0);
  auto* sheet = WorkspaceSheet::panes({_main, _sourcesSlot}, _rail);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(sheet);
  // Clicks anywhere outside a text field give the keyboard back to the page.
  qApp->installEventFilter(this);
}

void AskPage::follow(ProjectSession& session) {
  AppController& app = _services.app();
  DesktopNavigator& navigator = _services.navigator();
  connect(&navigator, &ChangeNotifier::changed, this, [this] {
    // The route is synced at once and the drawing is put off, so the update already sees what the
    // controllers made of the new route.
    syncRoute();
    scheduleUpdate();
  });
  // The controller gives the bare id. The prefix turns t1 into "thread:t1", the form currentKey
  // returns and leave compares with.
  _ask->onLeave = guardCallback(this, [this](const QString& id) { leave(QStringLiteral("thread:") + id); });
  connect(_ask, &ChangeNotifier::changed, this, &AskPage::scheduleUpdate);
  connect(_compare, &ChangeNotifier::changed, this, &AskPage::scheduleUpdate);
  connect(&session, &ChangeNotifier::changed, this, &AskPage::scheduleUpdate);
  connect(&app, &ChangeNotifier::changed, this, &AskPage::scheduleUpdate);
  // The session disposes its controllers when the project closes, which may
  // come before the page goes.
  for (QObject* controller : {static_cast<QObject*>(_ask), static_cast<QObject*>(_compare)}) {
    // The page object stays until its owner deletes it. Until then it is marked as ending, gives
    // the chrome back and is hidden, because its views have no controller to read.
    connect(controller, &QObject::destroyed, this, [this] {
      _ending = true;
      _services.workspaceChrome().release(this);
      hide();
    });
  }
}

void AskPage::loadLists() {
  const QPointer<AskPage> self(this);
  startDetached(_ask->loadThreads());
  startDetached([](QPointer<AskPage> page, QPointer<CompareController> compare) -> QCoro::Task<> {
    if (!compare) co_return;
    co_await compare->loadList();
    // The page may have been deleted while the list was loading; the QPointer is null then.
    if (!page || !page->shown()) co_return;
    page->_firstListLoaded = true;
    // A comparison route without an id takes the first comparison of the list, which syncRoute
    // could not do before the list was in.
    page->syncRoute();
    page->scheduleUpdate();
  }(self, _compare));
}

AskPage::~AskPage() {
  _ending = true;
  qApp->removeEventFilter(this);
  // The controller is the session's and can outlive the page, so the hook into the page is taken
  // out.
  if (_ask) _ask->onLeave = nullptr;
  _services.workspaceChrome().release(this);
  // The views read the controllers; they go before the page's members. So
  // does the rail, whose open row menu reaches the page as it closes.
  delete _main;
  _main = nullptr;
  delete _rail;
  _rail = nullptr;
}

// ---- shared operations -------------------------------------------------------------------

std::optional<Project> AskPage::project() const { return _session ? _session->project() : std::nullopt; }

QString AskPage::projectId() const { return _projectId; }

// Without a project the answer is false.
bool AskPage::archived() const {
  const auto p = project();
  return p && p->isArchived();
}

// Leaves the archived state out of account. Exporting a thread is decided with this one, so
// archiving alone does not take it away, while can() refuses every permission in an archived
// project.
bool AskPage::canRaw(const QString& permission) const { return projectCan(project(), permission); }

bool AskPage::can(const QString& permission) const { return canRaw(permission) && !archived(); }

RailView AskPage::view() const { return _ask ? railViewOf(_ask->state().view) : RailView::active; }

QList<RailItem> AskPage::railItems() const {
  if (!_ask || !_compare) return {};
  // The deleted view lists threads only. The merge also gets the items the rail was given last.
  const QList<ComparisonSummary> comparisons =
      view() == RailView::deleted ? QList<ComparisonSummary>{} : _compare->comparisons();
  return mergeRail(_ask->state().threads, comparisons, _searchText->text(), _rail->inputs().items);
}

WorkspaceRoute AskPage::route() const {
  // The navigator's route counts only while it is in ask mode for this project. Otherwise the page
  // acts as on a new question, so callers need not handle a missing route.
  if (const auto current = _services.navigator().workspace();
      current && current->mode == WorkspaceMode::ask && current->projectId == _projectId) {
    return *current;
  }
  WorkspaceRoute made;
  made.projectId = _projectId;
  made.mode = WorkspaceMode::ask;
  made.item = QStringLiteral("new");
  return made;
}

// The key is the kind and the id: item c7 on a comparison route gives "comparison:c7". Drafts and
// new questions have no key. If the route names no item, the one the controller has loaded is
// used, so the rail can still mark a row.
std::optional<QString> AskPage::currentKey(const WorkspaceRoute& r) const {
  if (r.isComparison()) {
    if (r.item == u"new") return std::nullopt;
    if (r.item) return QStringLiteral("comparison:") + *r.item;
    if (_compare && _compare->current()) return QStringLiteral("comparison:") + _compare->current()->id();
    return std::nullopt;
  }
  if (!_ask || _ask->state().isNew) return std::nullopt;
  if (r.item && r.item != u"new") return QStringLiteral("thread:") + *r.item;
  if (_ask->state().conversation) return QStringLiteral("thread:") + _ask->state().conversation->id();
  return std::nullopt;
}

// ---- navigation --------------------------------------------------------------------------

void AskPage::newThread() {
  WorkspaceRoute next;
  next.projectId = _projectId;
  next.mode = WorkspaceMode::ask;
  next.item = QStringLiteral("new");
  _services.navigator().go(next);
}

// A thread is opened through the controller, a comparison through the navigator; for a comparison
// it is syncRoute that then starts the load.
void AskPage::openItem(const RailItem& item) {
  if (const auto* thread = item.thread()) {
    if (_ask) _ask->openThread(thread->summary.id());
  } else if (const auto* comparison = item.comparison()) {
    openComparison(comparison->summary.id());
  }
}

void AskPage::openComparison(const QString& id) {
  WorkspaceRoute next;
  next.projectId = _projectId;
  next.mode = WorkspaceMode::ask;
  next.item = id;
  next.place = QStringLiteral("compare");
  _services.navigator().go(next);
}

void AskPage::leave(const QString& key) {
  // For a key that is not the current one, or when nothing is current, the page stays where it is.
  // Otherwise the first rail item with another key opens: with a, b and c listed, leaving a opens
  // b. If there is no other item, a new thread does.
  if (key != currentKey(route())) return;
  for (const RailItem& item : railItems()) {
    if (item.key() != key) {
      openItem(item);
      return;
    }
  }
  newThread();
}

void AskPage::setView(RailView next) {
  // A reads menu still waiting for its thread is dropped with the old view. The page keeps no view
  // of its own: view() reads it from the ask controller's state.
  _readsThread.reset();
  if (_ask) startDetached(_ask->loadThreads(std::nullopt, railViewWire(next)));
  if (_compare) startDetached(_compare->loadList(railViewWire(next)));
}

void AskPage::syncRoute() {
  if (!shown() || !_ask || !_compare) return;
  const auto current = _services.navigator().workspace();
  if (!current || current->mode != WorkspaceMode::ask || current->projectId != _projectId) return;
  if (!current->isComparison()) {
    // Forgetting the request lets a later return to the same comparison ask for it again.
    _requestedComparison.reset();
    _ask->open(current->item.value_or(QStringLiteral("new")), current->place);
    return;
  }
  if (current->item == u"new") {
    const AskState& s = _ask->state();
    // A comparison draft takes its scope options and quote from the ask controller. Each is
    // started only if it is neither there nor loading, as this runs on every navigator change; one
    // that ended without a result is tried again at the next change.
    if (!s.scopeOptions && !s.scopeOptionsLoading) startDetached(_ask->loadScopeOptions());
    if (!s.quote && !s.quoteLoading) startDetached(_ask->refreshQuote());
    return;
  }
  std::optional<QString> id = current->item;
  if (!id) {
    // The route names no comparison: a loaded one stays, otherwise the first of the list is taken.
    // With an empty list nothing is requested, and loadLists calls this method again when the list
    // has come.
    if (_compare->current()) return;
    if (_compare->comparisons().isEmpty()) return;
    id = _compare->comparisons().first().id();
  }
  if (_compare->current() && _compare->current()->id() == *id) return;
  // The id asked for last is remembered, so repeated navigator changes do not select it again
  // while its load is under way. Another id replaces it.
  if (_requestedComparison != id) {
    _requestedComparison = id;
    startDetached(_compare->select(*id));
  }
}

// ---- search ------------------------------------------------------------------------------

void AskPage::onSearchChanged(const QString& text) {
  if (!shown()) return;
  // The change can come from the rail itself. Its text is then equal already and is not set again,
  // since setText would move the cursor to the end while the user types in the middle.
  if (_rail->searchField()->text() != text) {
    _syncingSearch = true;
    _rail->searchField()->setText(text);
    _syncingSearch = false;
  }
  // Comparisons are filtered at once; threads are the service's to search.
  updateRail();
  if (_ask) _ask->searchThreads(text);
}

// ---- building ----------------------------------------------------------------------------

void AskPage::scheduleUpdate() {
  // Any number of changes in one turn end in a single update. The flag is cleared before
  // updateContent runs, so a change raised during the update schedules another one.
  if (_updateScheduled || !shown()) return;
  _updateScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _updateScheduled = false;
    updateContent();
  });
}

void AskPage::updateContent() {
  // A posted update can run after a controller was disposed, and everything below reads both.
  if (!shown() || !_ask || !_compare || _ask->state().disposed || _compare->disposed()) return;
  syncComposer();
  publishItemActions();
  const WorkspaceRoute r = route();
  const AskState& s = _ask->state();
  // The panel goes with a loaded thread. A comparison, a new question or a conversation that has
  // not come yet hides it, whatever _showSources says.
  const bool sources = !r.isComparison() && !s.isNew && s.conversation && _showSources;
  // The reads menu was requested before its thread was loaded and opens once, when that
  // conversation is in. The request is cleared first so that later updates don't repeat it.
  // Opening is posted because the thread view may only be made by updateMain below.
  if (_readsThread && s.conversation && s.conversation->id() == *_readsThread && !s.conversationLoading) {
    _readsThread.reset();
    QTimer::singleShot(0, this, [this] {
      if (shown() && _threadView) _threadView->openReadsMenu();
    });
  }
  updateRail();
  updateMain();
  if (sources) {
    if (!_sources) {
      _sources = new SourcePanel(*_ask, _services,
                                 guardCallback(this,
                                               [this] {
                                                 // Only the flag changes here. The panel is taken
                                                 // down by the next update, not in the middle of its
                                                 // own callback.
                                                 _showSources = false;
                                                 scheduleUpdate();
                                               }),
                                 guardCallback(this, [this] {
                                   if (_threadView) _threadView->openReadsMenu();
                                 }));
      _sourcesSlot->layout()->addWidget(_sources);
    }
    _sources->refresh();
  } else if (_sources) {
    // Hidden right away, because deleteLater keeps the widget alive until control is back in the
    // event loop.
    _sources->hide();
    _sources->deleteLater();
    _sources = nullptr;
  }
  _sourcesSlot->setVisible(sources);
}

void AskPage::syncComposer() {
  const std::optional<QString> key = _ask->draftKey();
  // With no draft key the composer keeps its text and the key it had.
  if (!key) return;
  const QString wanted = _ask->draft(*key);
  _composerKey = key;
  // After a keystroke the controller's draft is the text just typed. Setting it again would throw
  // away the document's undo history.
  if (wanted == _composer->toPlainText()) return;
  _applyingDraft = true;
  _composer->setPlainText(wanted);
  _applyingDraft = false;
}

void AskPage::updateRail() {
  if (!_ask || !_compare) return;
  const AskState& s = _ask->state();
  // The controller tells of every streamed piece of an answer: the rail is
  // brought up to date only when something it shows changed. Records are
  // shared and never changed, so a changed entry is a new record.
  std::vector<quintptr> signature;
  signature.reserve(std::size_t(s.threads.size() + _compare->comparisons().size()) + 16);
  for (const ConversationSummary& summary : s.threads) signature.push_back(quintptr(summary.raw().get()));
  // Zero marks where the threads end. Without it, threads a and b with no comparison would look
  // like thread a with comparison b.
  signature.push_back(0);
  for (const ComparisonSummary& summary : _compare->comparisons())
    signature.push_back(quintptr(summary.raw().get()));
  const std::optional<QString> key = currentKey(route());
  const QDateTime now = _clock.now().toLocalTime();
  // The separator keeps neighbouring texts apart, so "ab" and "c" differ from "a" and "bc". The
  // time goes in to the minute: an update at 10:05:00 after one at 10:04:59 refreshes the rail,
  // one at 10:05:40 does not.
  const QString facts = QStringList{_searchText->text(),
                                    s.view,
                                    key.value_or(QString()),
                                    _renamingKey.value_or(QString()),
                                    s.threadsError.value_or(QString()),
                                    now.toString(QStringLiteral("yyyyMMddhhmm"))}
                            .join(QChar(0x1f));
  // _actionTick is among these because the rail receives it as closeMenus: a new value has to get
  // past the early return below even when no list changed. Anything added to RailInputs needs a
  // place in the signature or the facts for the same reason.
  for (const qint64 flag :
       {qint64(s.threadsLoading), qint64(_compare->loading()), qint64(_ask->hasMoreThreads()),
        qint64(s.loadingMore), qint64(s.loadMoreFailed), s.threadTotal, qint64(_actionTick)}) {
    signature.push_back(quintptr(flag));
  }
  if (signature == _railSignature && facts == _railFacts) return;
  _railSignature = std::move(signature);
  _railFacts = facts;
  RailInputs inputs;
  // Read before setInputs, because railItems passes the rail's present items to the merge and
  // setInputs replaces them.
  inputs.items = railItems();
  inputs.threadTotal = s.threadTotal;
  // Comparisons are counted from the merged list, while the thread total is the controller's
  // figure. With 20 threads and 3 comparisons merged, this gives 3, and threadTotal may still be
  // 45.
  for (const RailItem& item : inputs.items) inputs.comparisonTotal += item.comparison() ? 1 : 0;
  inputs.loading = s.threadsLoading || _compare->loading();
  inputs.error = s.threadsError;
  inputs.view = view();
  inputs.currentKey = currentKey(route());
  inputs.renamingKey = _renamingKey;
  inputs.hasMore = _ask->hasMoreThreads();
  inputs.loadingMore = s.loadingMore;
  inputs.loadMoreFailed = s.loadMoreFailed;
  inputs.closeMenus = _actionTick;
  inputs.now = _clock.now().toLocalTime();
  _rail->setInputs(std::move(inputs));
}

QWidget* AskPage::mainArea() const { return _main->currentWidget(); }

void AskPage::showMain(QWidget* widget) {
  // The stack becomes the parent of a widget it is given; one that is in it already is only
  // brought to the front.
  if (_main->indexOf(widget) < 0) _main->addWidget(widget);
  _main->setCurrentWidget(widget);
  // Views of other states go, so they stop following the controllers.
  for (QWidget* other : {static_cast<QWidget*>(_newQuestion), static_cast<QWidget*>(_comparisonView),
                         static_cast<QWidget*>(_draft), _comparisonWaiting, _comparisonUnavailable}) {
    // The thread view is not in this list. It stays in the stack and updateThreadMain uses it
    // again.
    if (!other || other == widget) continue;
    _main->removeWidget(other);
    other->deleteLater();
    // other is a copy, so the member it came from is found by comparing and set to null. Otherwise
    // the next update would show a widget that is about to be deleted instead of making a new one.
    if (other == _newQuestion) _newQuestion = nullptr;
    if (other == _comparisonView) _comparisonView = nullptr;
    if (other == _draft) {
      _draft = nullptr;
      _draftKey.clear();
    }
    if (other == _comparisonWaiting) _comparisonWaiting = nullptr;
    if (other == _comparisonUnavailable) _comparisonUnavailable = nullptr;
  }
}

void AskPage::updateMain() {
  const WorkspaceRoute r = route();
  // Asked before isNew: on a comparison route syncRoute does not call open on the ask controller,
  // so its state can still be that of the last question.
  if (r.isComparison()) {
    updateComparisonMain(r);
    return;
  }
  if (_ask->state().isNew) {
    if (!_newQuestion) {
      NewQuestionView::Options options;
      // The page owns the document and lends the same one to the thread view, so typed text does
      // not go when this view does.
      options.composerText = _composer.get();
      options.onSend = guardCallback(this, [this] { startDetached(send()); });
      options.onCompare =
          guardCallback(this, [this] { _services.navigator().go(WorkspaceRoute::compareDraft(_projectId)); });
      options.onOpenLibrary =
          guardCallback(this, [this] { _services.navigator().go(WorkspaceRoute::library(_projectId)); });
      options.onOpenWriting = guardCallback(this, [this] {
        WorkspaceRoute writing;
        writing.projectId = _projectId;
        writing.mode = WorkspaceMode::writing;
        _services.navigator().go(writing);
      });
      options.blockedReason = questionBlocked();
      _newQuestion = new NewQuestionView(*_ask, _services.app(), std::move(options));
    }
    showMain(_newQuestion);
    return;
  }
  updateThreadMain();
}

void AskPage::updateThreadMain() {
  // Made once, with callbacks that look at the controllers when they are called. What can change
  // between updates goes in through setInputs below.
  if (!_threadView) {
    ThreadViewCallbacks callbacks;
    callbacks.onSend = guardCallback(this, [this] { startDetached(send()); });
    callbacks.onExport = guardCallback(this, [this] {
      if (!_ask || !_ask->state().conversation) return;
      startDetached(_ask->exportThread(summaryOf(*_ask->state().conversation)));
    });
    callbacks.onPick =
        guardCallback(this, [this](const Answer& answer, qint64 marker) { pick(answer, marker); });
    // The text to search for travels as the place of the discover route.
    callbacks.onSearchOutside = guardCallback(this, [this](const QString& text) {
      WorkspaceRoute discover;
      discover.projectId = _projectId;
      discover.mode = WorkspaceMode::discover;
      discover.place = text;
      _services.navigator().go(discover);
    });
    callbacks.onNewThread = guardCallback(this, [this] { newThread(); });
    callbacks.onInserted = guardCallback(this, [this] {
      WorkspaceRoute writing;
      writing.projectId = _projectId;
      writing.mode = WorkspaceMode::writing;
      _services.navigator().go(writing);
    });
    Clock* clock = &_clock;
    callbacks.now = [clock] { return clock->now().toLocalTime(); };
    _threadView = new ThreadView(*_ask, _services.app(), _composer.get(), std::move(callbacks));
    _main->addWidget(_threadView);
  }
  ThreadViewInputs inputs;
  inputs.readsItems = readsItems();
  if (const auto& conversation = _ask->state().conversation) {
    const ConversationSummary summary = summaryOf(*conversation);
    inputs.threadMenu = threadMenu(summary);
    inputs.threadMenuHeader = threadMenuHeader(summary);
  }
  inputs.canExport = canRaw(QStringLiteral("export"));
  inputs.policy = answerPolicy();
  inputs.blockedReason = questionBlocked();
  _threadView->setInputs(std::move(inputs));
  showMain(_threadView);
}

// Empty unless one of the two placeholders is the current widget; that it exists is not enough.
QString AskPage::comparisonAreaState() const {
  if (_comparisonWaiting && _main->currentWidget() == _comparisonWaiting)
    return QStringLiteral("Opening comparison…");
  if (_comparisonUnavailable && _main->currentWidget() == _comparisonUnavailable)
    return QStringLiteral("This comparison is not available");
  return {};
}

// ---- focus -------------------------------------------------------------------------------

void AskPage::reclaimFocus() {
  // Posted so that the click's own focus change is over first. One click can call this twice, from
  // the event filter and from mouseReleaseEvent; the second run finds the focus in the page and
  // leaves it.
  QTimer::singleShot(0, this, [this] {
    if (!shown() || !isVisible() || focusedDesktopTextEditor()) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) return;
    setFocus(Qt::OtherFocusReason);
  });
}

void AskPage::mouseReleaseEvent(QMouseEvent* event) {
  reclaimFocus();
  QWidget::mouseReleaseEvent(event);
}

// Tab goes through the page as it reads: the rail, the main area, the sources
// panel, then the composer, which is drawn under the thread but is where a
// question ends. The page makes rows, answers and panels as they come, and Qt
// puts a widget made later at the end of the window's Tab order (a field that
// hands its focus to an editor inside keeps its old place in that order as
// well), so the page walks its own order when Tab is pressed in it rather
// than keeping Qt's order up to date on every change.
QList<QWidget*> AskPage::tabStops() const {
  QList<QWidget*> stops = tabStopsIn(const_cast<AskPage*>(this));
  if (QWidget* composer = _threadView ? _threadView->composerArea() : nullptr) {
    // Both groups keep their order: rail, composer, Send, panel becomes rail, panel, composer,
    // Send.
    std::stable_partition(stops.begin(), stops.end(),
                          [composer](QWidget* stop) { return !composer->isAncestorOf(stop); });
  }
  return stops;
}

bool AskPage::focusNextPrevChild(bool next) {
  QList<QWidget*> stops = tabStops();
  // tabStops gives the full order; stops that can't take Tab at the moment are dropped here.
  // isVisibleTo looks at hiding within the page only, not at whether the page itself is on screen.
  stops.removeIf([this](QWidget* stop) {
    return !(stop->focusPolicy() & Qt::TabFocus) || !stop->isEnabled() || !stop->isVisibleTo(this);
  });
  QWidget* focus = QApplication::focusWidget();
  qsizetype at = focus ? stops.indexOf(focus) : -1;
  // The focus can sit in a child of a stop, such as the editor inside a field. The first stop that
  // contains it then counts as the position; at stays -1 if none does.
  for (qsizetype i = 0; at < 0 && focus && i < stops.size(); ++i) {
    if (stops[i]->isAncestorOf(focus)) at = i;
  }
  if (stops.isEmpty()) return QWidget::focusNextPrevChild(next);
  chainTabStops(stops);
  // With five stops, going on from index 4 gives 5 and going back from 0 gives -1, both past an
  // end. If no stop holds the focus, Tab starts at 0 and Shift+Tab at 4.
  qsizetype to = at < 0 ? (next ? 0 : stops.size() - 1) : at + (next ? 1 : -1);
  if (to < 0 || to >= stops.size()) {
    // Past either end the focus leaves for the controls around the page,
    // along the window's order from the page's own last (or first) stop,
    // which the chaining above made the page's order too: from there the
    // window's order goes round every control outside the page before it
    // comes back in. Qt's order from the control that holds the focus led
    // back into the page, and from the page widget itself it met first the
    // page's search field, lent to the chrome, then led back in: Tab went
    // between the page and the search and never reached the rest of the
    // chrome. A page that is its own window, or with nothing around it, goes
    // round.
    if (!isWindow()) {
      auto takes = [this](QWidget* w) {
        return w != this && !isAncestorOf(w) && w->window() == window() &&
               (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisible();
      };
      QWidget* from = next ? stops.last() : stops.first();
      // The focus chain is a ring. Coming back to from means that no control around the page takes
      // the focus, and the code below goes round inside the page.
      for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
           w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
        if (!takes(w)) continue;
        w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
      }
    }
    to = next ? 0 : stops.size() - 1;
  }
  stops[to]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool AskPage::eventFilter(QObject* watched, QEvent* event) {
  // The filter sits on the application and sees the events of all its objects, so the type is
  // tested before anything else.
  if (event->type() == QEvent::MouseButtonRelease) {
    if (auto* widget = qobject_cast<QWidget*>(watched);
        widget && isAncestorOf(widget) && widget->window() == window())
      reclaimFocus();
  }
  // The release is only observed: the base class returns false, so the widget still gets its
  // click.
  return QWidget::eventFilter(watched, event);
}

// ---- chrome ------------------------------------------------------------------------------

void AskPage::claimChrome() {
  ChromeClaim claim;
  ChromeSearch search;
  search.placeholder = kSearchPlaceholder;
  search.field = _searchText->lineEdit();
  claim.search = search;
  claim.action =
      ChromeAction{QStringLiteral("New thread"), icons::plus, guardCallback(this, [this] { newThread(); })};
  // Item commands are part of the claim only while an item is published. A claim is built whole
  // each time, so the search and New thread are stated again with them.
  if (_publishedKey) {
    for (const auto& [command, label] : _publishedLabels) {
      // A named copy for the lambda to hold: a structured binding can't be captured before C++20,
      // and the command is run long after the loop.
      const DesktopItemAction action = command;
      claim.itemActions[action] =
          DesktopItemCommand{label, guardCallback(this, [this, action] { performItemAction(action); })};
    }
  }
  _services.workspaceChrome().claim(this, std::move(claim));
  ++_chromeClaims;
}

void AskPage::failed() {
  // Work that fails after the page has ended shows no message.
  if (shown()) _services.toasts().error(AskController::kRefused);
}

}  // namespace quorvel

#include "moc_ask_page.cpp"
