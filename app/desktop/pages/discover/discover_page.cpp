/*
 * Connects the Discover panes to the session's controller and turns their presses into requests.
 * Data flows one way: a press starts a coroutine on the controller, the controller signals a
 * change, and rebuild shows the loading, failed or loaded state and refreshes the panes from it.
 * The controller belongs to the session and can go before the page, so callbacks test the pointer
 * before using it, and coroutines work through an owner guard. The page also claims the workspace
 * chrome for its status, search field and Escape key, and gives it back in release.
 */
#include "desktop/pages/discover/discover_page.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/discover/discover_candidate_detail.h"
#include "desktop/pages/discover/discover_candidate_list.h"
#include "desktop/pages/discover/discover_card.h"
#include "desktop/pages/discover/discover_seeds_pane.h"
#include "desktop/state/desktop_services.h"
#include "desktop/state/workspace_chrome.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/tab_chain.h"
#include "features/discover/discover_controller.h"
#include "features/projects/project_controllers.h"
#include "services/local_error_log.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/discover_scan_confirmation.h"
#include "widgets/display.h"

namespace quorvel {

DiscoverPage::DiscoverPage(DesktopServices& services, ProjectSession& session, QWidget* parent)
    : QWidget(parent), _services(services), _session(&session), _projectId(session.projectId()) {
  _controller = &ProjectControllers(session).discover();
  connect(_controller, &DiscoverController::autoScanFailed, this,
          [this](const QString& message) { _services.toasts().error(message); });
  // The controller may still hold a search from earlier in the session, while the new field starts
  // empty; clearing it keeps the list in step with the field.
  _controller->setSearch(QString());

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _search = new DSearchField(QStringLiteral("Search these candidates…"),
                             guardCallback(this,
                                           [this](const QString& text) {
                                             if (_controller) _controller->setSearch(text);
                                           }),
                             this);
  _search->setAccessibleName(QStringLiteral("Search candidates"));
  // The field is never placed in this page's layout. claimChrome lends its line edit to the
  // workspace chrome, which is where the user types.
  _search->hide();
  _states = new QStackedWidget(this);
  column->addWidget(_states, 1);

  _loading = new QWidget;
  auto* loadingColumn = new QVBoxLayout(_loading);
  loadingColumn->addStretch(1);
  loadingColumn->addWidget(new DSpinner(18), 0, Qt::AlignHCenter);
  loadingColumn->addStretch(1);
  _states->addWidget(_loading);

  _sheet = new QWidget;
  auto* row = new QHBoxLayout(_sheet);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  DiscoverSeedsHandlers seeds;
  seeds.onSearchWords =
      guardCallback(this, [this](const QString& text) { startDetached(searchWords(text)); });
  seeds.onToggleSource = guardCallback(this, [this](const QString& id) { startDetached(toggleSource(id)); });
  _seeds = new DiscoverSeedsPane(*_controller, std::move(seeds), _sheet);
  row->addWidget(_seeds);
  DiscoverListHandlers list;
  list.onSelect = guardCallback(this, [this](const Candidate& candidate) {
    if (_controller) _controller->select(candidate.workId());
  });
  list.onAdd =
      guardCallback(this, [this](const Candidate& candidate) { startDetached(add(candidate, false)); });
  list.onShortlist =
      guardCallback(this, [this](const Candidate& candidate) { startDetached(toggleShortlist(candidate)); });
  list.onDismiss =
      guardCallback(this, [this](const Candidate& candidate) { startDetached(toggleDismiss(candidate)); });
  // A candidate without a paper id has nothing to open in the reader, so the press does nothing.
  list.onOpen = guardCallback(this, [this](const Candidate& candidate) {
    if (candidate.paperId()) {
      _services.navigator().go(ReaderRoute{_projectId, *candidate.paperId(), {}, {}, {}});
    }
  });
  list.onRescan = guardCallback(this, [this] { startDetached(rescan()); });
  list.onToggleDigest = guardCallback(this, [this] { startDetached(toggleDigest()); });
  list.onAddAll = guardCallback(this, [this] { startDetached(addAll()); });
  _list = new DiscoverCandidateListPane(*_controller, std::move(list), _sheet);
  row->addWidget(_list);
  // Left empty here; rebuildDetail puts the detail pane in it and swaps that pane when its content
  // changes.
  _detailSlot = new QHBoxLayout;
  _detailSlot->setContentsMargins(0, 0, 0, 0);
  row->addLayout(_detailSlot, 1);
  _states->addWidget(_sheet);

  connect(_controller, &ChangeNotifier::changed, this, &DiscoverPage::rebuild);
  // The rights come from the session's project and not from the controller, so a change of role or
  // credit there has to rebuild the page too.
  connect(&session, &ChangeNotifier::changed, this, &DiscoverPage::rebuild);
  // The session disposes its controllers when the project closes, which
  // may be before the page goes. The panes read the controller: nothing of
  // the page may run once it is gone.
  connect(_controller, &QObject::destroyed, this, [this] {
    release();
    hide();
    // Without a parent the page may be owned by whoever made it, so it is hidden but does not
    // delete itself.
    if (this->parent() != nullptr) deleteLater();
  });
  claimChrome();
  seedFromRoute();
  // The first build comes last, since it uses the stacked states, both panes and the detail slot
  // made above.
  rebuild();
}

DiscoverPage::~DiscoverPage() { release(); }

// Can run twice, once when the controller goes and again from the destructor; the second time the
// null controller skips the disconnect. Clearing the pointers is what makes rebuild and the
// handlers return early while the page waits for its deletion.
void DiscoverPage::release() {
  _services.workspaceChrome().release(this);
  if (_controller) disconnect(_controller, nullptr, this, nullptr);
  _controller = nullptr;
  _session = nullptr;
}

QWidget* DiscoverPage::shownState() const { return _states->currentWidget(); }

DiscoverController* DiscoverPage::controller() const { return _controller.data(); }

// The route counts only if it names this project and the Discover mode. A paper comes before a
// query: a route with paper 7 and the words "graph" seeds from paper 7. With neither, the
// controller keeps the seed it has.
void DiscoverPage::seedFromRoute() {
  const auto route = _services.navigator().workspace();
  if (!route || route->projectId != _projectId || route->mode != WorkspaceMode::discover) return;
  if (const auto paper = route->discoverPaperId()) {
    startDetached(_controller->setSeed(DiscoverSeed{QStringLiteral("paper"), *paper, {}, {}, {}}));
  } else if (const auto query = route->discoverQuery()) {
    startDetached(_controller->setSeed(DiscoverSeed{QStringLiteral("words"), {}, {}, {}, *query}));
  }
}

// Without a view the page shows the spinner or the failure; a controller that is neither loading
// nor failed also gets the spinner. Once there is a view the sheet stays up, even while a later
// load runs or fails, because loading and error are looked at in the first branch alone.
void DiscoverPage::rebuild() {
  if (!_controller || !_session || _controller->disposed()) return;
  DiscoverController& controller = *_controller;
  if (!controller.view()) {
    if (controller.loading()) {
      _states->setCurrentWidget(_loading);
    } else if (controller.error()) {
      // The failed state is kept while its message is the same, so repeated change signals do not
      // replace the Retry button under the user's pointer or focus. A new message replaces it.
      if (!_failed || _failedText != *controller.error()) {
        if (_failed) {
          _states->removeWidget(_failed);
          _failed->deleteLater();
        }
        _failedText = *controller.error();
        const QPointer<DiscoverController> target(_controller);
        auto* retry = new DButton(QStringLiteral("Retry"), [target] {
          if (target) startDetached(target->load());
        });
        _failed =
            new EmptyState(QStringLiteral("Discover could not load"), _failedText, retry, icons::cloudOff);
        _states->addWidget(_failed);
      }
      _states->setCurrentWidget(_failed);
    } else {
      _states->setCurrentWidget(_loading);
    }
    claimChrome();
    return;
  }
  _rights = discoverRights(_session->project());
  // A scan costs credits as well as adding candidates, so it may start by itself only when the
  // user holds both rights.
  controller.setAutoScan(_rights.canAdd && _rights.canSpend);
  // Acts on the change from no right to right, not on the right itself: false then true schedules
  // a scan check, and the rebuilds after it, true then true, do not. Losing the right and gaining
  // it again schedules another.
  if (_rights.canAdd && !_canAddBefore) {
    // After the frame: a user who gains the right to add, or opens the page
    // with it, gets the first scan of a seed that never had one.
    const QPointer<DiscoverController> target(_controller);
    QTimer::singleShot(0, this, [target] {
      if (target) target->maybeAutoScan();
    });
  }
  _canAddBefore = _rights.canAdd;
  claimChrome();
  // The sheet is shown before its panes refresh. The detail comes last, as it reads the rights
  // stored above.
  _states->setCurrentWidget(_sheet);
  _seeds->refresh(_rights.canAdd);
  _list->refresh({_projectId, _rights.canAdd, _rights.canEdit, _rights.canSpend});
  rebuildDetail();
}

// Relies on rebuild having checked that there is a controller with a view; both are dereferenced
// here without a test.
void DiscoverPage::rebuildDetail() {
  DiscoverController& controller = *_controller;
  const DiscoverView& view = *controller.view();
  const auto selected = controller.selected();
  DiscoverDetailInputs inputs;
  inputs.projectId = _projectId;
  inputs.candidate = selected;
  inputs.libraryCount = view.libraryCount();
  inputs.addCost = view.addCost();
  inputs.folders = view.folders();
  inputs.targetFolderId = selected ? controller.folderFor(*selected) : std::nullopt;
  inputs.adding = controller.adding();
  inputs.canAdd = _rights.canAdd;
  inputs.canEdit = _rights.canEdit;
  inputs.canSpend = _rights.canSpend;
  // Keyed by the work id; rebuilt too when what it shows changed.
  const QString key = (selected ? selected->workId() + u'\n' + QString::fromStdString(selected->raw()->dump())
                                : QStringLiteral("none\n") + QString::number(inputs.libraryCount) + u'/' +
                                      QString::number(inputs.addCost)) +
                      QStringLiteral("\n%1/%2/%3/%4/%5")
                          .arg(inputs.targetFolderId.value_or(-1))
                          .arg(inputs.adding)
                          .arg(inputs.canAdd)
                          .arg(inputs.canEdit)
                          .arg(inputs.canSpend);
  // The same key means the same content, so the pane stays as it is and keeps its scroll position
  // and focus. With nothing selected, 12 papers held and a cost of 3, the key starts "none", then
  // "12/3", then the folder as -1. The arg calls belong to the last literal alone, so a percent
  // sign in the candidate's raw text is left untouched.
  if (_detail && key == _detailKey) return;
  _detailKey = key;
  // Looks the candidate up at the moment of the press instead of capturing it, so the action gets
  // the controller's current copy. If the selection has been cleared meanwhile, nothing happens.
  auto withSelected = [this](auto action) {
    return guardCallback(this, [this, action] {
      if (!_controller) return;
      const auto candidate = _controller->selected();
      if (candidate) action(*this, *candidate);
    });
  };
  DiscoverDetailHandlers handlers;
  handlers.onPickFolder = guardCallback(this, [this](qint64 folder) {
    if (!_controller) return;
    if (const auto candidate = _controller->selected()) _controller->pickFolder(*candidate, folder);
  });
  handlers.onAdd =
      withSelected([](DiscoverPage& page, const Candidate& c) { startDetached(page.add(c, false)); });
  handlers.onAddReference =
      withSelected([](DiscoverPage& page, const Candidate& c) { startDetached(page.add(c, true)); });
  handlers.onShortlist =
      withSelected([](DiscoverPage& page, const Candidate& c) { startDetached(page.toggleShortlist(c)); });
  handlers.onDismiss =
      withSelected([](DiscoverPage& page, const Candidate& c) { startDetached(page.toggleDismiss(c)); });
  handlers.onPutBack =
      withSelected([](DiscoverPage& page, const Candidate& c) { startDetached(page.putBack(c)); });
  handlers.onOpenPaper = guardCallback(
      this, [this](qint64 paperId) { _services.navigator().go(WorkspaceRoute::paper(_projectId, paperId)); });
  handlers.onOpenReader = guardCallback(this, [this](qint64 paperId) {
    _services.navigator().go(ReaderRoute{_projectId, paperId, {}, {}, {}});
  });
  // Opens the project's writing mode; the route does not carry the candidate along.
  handlers.onCiteInDraft = guardCallback(this, [this] {
    WorkspaceRoute route;
    route.projectId = _projectId;
    route.mode = WorkspaceMode::writing;
    _services.navigator().go(route);
  });
  handlers.onOpenSource = guardCallback(this, [this](const QString& address) {
    // The browser opens web addresses only; the rest are refused.
    _services.openOrOffer(QUrl(address));
  });
  // The inputs and handlers are moved into the pane, so the key had to be built from the inputs
  // before this point.
  auto* fresh = new DiscoverCandidateDetailPane(std::move(inputs), std::move(handlers));
  // A press on the pane's own footer (Shortlist, Not relevant) remakes the
  // pane: the focus goes on to the same control in the new one.
  const std::optional<QString> focused = focusWithin(_detail, this);
  // The focused name is read before this, because hiding the old pane takes the focus out of it
  // and the name would be lost.
  if (_detail) {
    _detailSlot->removeWidget(_detail);
    _detail->hide();
    _detail->deleteLater();
  }
  // The member changes only after the old pane has been taken out. The new one must be in the
  // layout before the focus is handed to it, as the next lines do.
  _detail = fresh;
  _detailSlot->addWidget(_detail, 1);
  refocusWithin(_detail, focused);
}

// Builds the whole claim anew on every rebuild, so a part that no longer applies, such as the
// Escape handler, drops out by not being set. Before there is a view the claim has no status but
// still offers the search field.
void DiscoverPage::claimChrome() {
  if (!_controller) return;
  DiscoverController& controller = *_controller;
  ChromeClaim claim;
  if (controller.view()) {
    const DiscoverView& view = *controller.view();
    if (controller.scanning()) {
      const auto scan = view.scan();
      // The scan's record may be absent while the controller already counts as scanning; the
      // progress then reads 0%.
      claim.status =
          ChromeStatus{QStringLiteral("SCANNING %1%").arg(scan ? scan->progress() : 0),
                       ChromeStatusTone::pending, QStringLiteral("A scan for this seed is running")};
    } else {
      qint64 notHeld = 0;
      // Counts the candidates not yet held: of 10 candidates with 3 held, 7 are reported.
      for (const Candidate& candidate : view.candidates()) notHeld += discoverIsHeld(candidate) ? 0 : 1;
      claim.status = ChromeStatus{
          discoverChromeStatus(controller.addedCount(), notHeld, view.digest()), ChromeStatusTone::saved,
          view.digest() ? QStringLiteral("A weekly digest of new matches goes to your inbox")
                        : QStringLiteral("Candidates found for this project in the last scan")};
    }
  }
  ChromeSearch search;
  search.field = _search->lineEdit();
  claim.search = search;
  // Escape is claimed only while something is selected, so at other times this page puts no
  // handler in its way. The handler holds the controller weakly, since the chrome may keep it
  // longer than the controller lives.
  if (controller.selected()) {
    const QPointer<DiscoverController> target(_controller);
    claim.onEscape = [target] {
      if (target) target->clearSelection();
    };
  }
  _services.workspaceChrome().claim(this, std::move(claim));
}

void DiscoverPage::fail(const std::exception_ptr& error) { _services.toasts().error(apiErrorMessage(error)); }

void DiscoverPage::toast(const QString& message, std::function<void()> undo) {
  ToastController::Options options;
  // An empty function stands for no undo, and the toast then has no button.
  if (undo) {
    options.actionLabel = QStringLiteral("Undo");
    options.onAction = std::move(undo);
  }
  _services.toasts().show(message, options);
}

// The candidate is taken by value because the coroutine runs on after its caller's reference may
// have gone. The actions below share this shape: read what the message needs, wait under the
// guard, stop on an empty answer before using a member, then report an error or success.
QCoro::Task<> DiscoverPage::toggleShortlist(Candidate candidate) {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  const bool wasShortlisted = discoverIsShortlisted(candidate);
  const QString title = candidate.title();
  auto done = co_await awaitFor(guard, _controller->toggleShortlist(candidate));
  if (!done) co_return;
  if (!done->ok()) co_return fail(done->error());
  // The old state was read before the request, which changes it. Taking a paper off the shortlist
  // gives no toast.
  if (!wasShortlisted) toast(QStringLiteral("Shortlisted ") + discoverShortTitle(title));
}

QCoro::Task<> DiscoverPage::toggleDismiss(Candidate candidate) {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  const bool wasDismissed = discoverIsDismissed(candidate);
  // Dismissing replaces the shortlisted state, so the earlier one is noted for Undo: a shortlisted
  // paper goes back to "shortlisted", another one to "none".
  const QString previous =
      discoverIsShortlisted(candidate) ? QStringLiteral("shortlisted") : QStringLiteral("none");
  const QString workId = candidate.workId();
  const QString title = candidate.title();
  auto done = co_await awaitFor(guard, _controller->toggleDismiss(candidate));
  if (!done) co_return;
  if (!done->ok()) co_return fail(done->error());
  // The toggle brought a dismissed paper back, so there is no dismissal to announce or undo.
  if (wasDismissed) co_return;
  toast(QStringLiteral("Dismissed ") + discoverShortTitle(title),
        guardCallback(this, [this, workId, previous] {
          if (!_controller) return;
          // The lambda captures nothing and takes its state as parameters, which are copied into
          // the coroutine. Captures would live in the lambda object, and that is gone once the
          // handler returns while the request is still waiting.
          auto restore = [](QPointer<DiscoverPage> page, QString id, QString state) -> QCoro::Task<> {
            if (!page || !page->_controller) co_return;
            const OwnerGuard restoring(page.data());
            auto restored = co_await awaitFor(restoring, page->_controller->restoreTriage(id, state));
            if (restored && !restored->ok()) page->fail(restored->error());
          };
          startDetached(restore(this, workId, previous));
        }));
}

// Success is silent; the controller's change signal redraws the lists.
QCoro::Task<> DiscoverPage::putBack(Candidate candidate) {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  auto done = co_await awaitFor(guard, _controller->putBack(candidate));
  if (done && !done->ok()) fail(done->error());
}

QCoro::Task<> DiscoverPage::add(Candidate candidate, bool referenceOnly) {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  // The folder's name and the right to undo are read before the wait, so the toast speaks of the
  // folder as it was when the user pressed, even if another is picked meanwhile.
  const QString destination = _controller->folderNameFor(candidate);
  const QString workId = candidate.workId();
  const bool canUndo = _rights.canUndo();
  auto added = co_await awaitFor(guard, _controller->addOne(candidate, referenceOnly));
  if (!added) co_return;
  if (!added->ok()) co_return fail(added->error());
  const DiscoverAddResult& result = added->value();
  // A duplicate comes back as a success with a reason, not as an error, and is told apart before
  // the message that would claim an addition.
  if (result.duplicateReason()) co_return toast(QStringLiteral("Already in this project"));
  // Undo is offered for a saved reference alone, and only with the right to it; a full addition
  // gets a plain toast.
  if (referenceOnly) {
    std::function<void()> undo;
    if (canUndo) {
      // Copied out because the result lives in this coroutine, which has ended by the time Undo
      // can be pressed.
      const qint64 paperId = result.paperId();
      undo = guardCallback(this, [this, workId, paperId] {
        if (!_controller) return;
        auto run = [](QPointer<DiscoverPage> page, QString id, qint64 paper) -> QCoro::Task<> {
          if (!page || !page->_controller) co_return;
          const OwnerGuard undoing(page.data());
          auto undone = co_await awaitFor(undoing, page->_controller->undoReferenceOnly(id, paper));
          if (undone && !undone->ok()) page->fail(undone->error());
        };
        startDetached(run(this, workId, paperId));
      });
    }
    co_return toast(QStringLiteral("Reference saved to ") + destination, std::move(undo));
  }
  toast(QStringLiteral("Added to ") + destination +
        (result.processing() ? QStringLiteral(" · processing full text")
                             : QStringLiteral(" · no full text available")));
}

QCoro::Task<> DiscoverPage::addAll() {
  if (!_controller) co_return;
  // A copy of the shortlist, since adding changes the controller's buckets while the request runs.
  // An empty shortlist sends nothing.
  const QList<Candidate> shortlisted = _controller->buckets().shortlisted;
  if (shortlisted.isEmpty()) co_return;
  const OwnerGuard guard(this);
  auto added = co_await awaitFor(guard, _controller->addAll(shortlisted));
  if (!added) co_return;
  if (!added->ok()) co_return fail(added->error());
  // Tested again after the wait: the session may have closed and cleared the pointer while the
  // page itself still lives.
  if (_controller) _controller->setTab(DiscoverTab::added);
  const QList<DiscoverAddResult> results = added->value().added();
  const qsizetype n = results.size();
  qsizetype processing = 0;
  for (const DiscoverAddResult& result : results) processing += result.processing() ? 1 : 0;
  const qsizetype failed = added->value().failed().size();
  // With any failure the toast gives both counts and leaves out the processing: 3 added and 2
  // failed reads "3 added · 2 could not be added".
  if (failed > 0) {
    co_return toast(QStringLiteral("%1 added · %2 could not be added").arg(n).arg(failed));
  }
  // One paper reads "1 paper added"; three with two in processing read "3 papers added · 2
  // processing full text".
  QString text =
      QStringLiteral("%1 %2 added").arg(n).arg(n == 1 ? QStringLiteral("paper") : QStringLiteral("papers"));
  if (processing >= 1) text += QStringLiteral(" · %1 processing full text").arg(processing);
  toast(text);
}

QCoro::Task<> DiscoverPage::toggleDigest() {
  if (!_controller || !_controller->view()) co_return;
  // Read before the request, which flips it. Sources are required only for turning the digest on,
  // so it can be turned off with none chosen.
  const bool turningOn = !_controller->view()->digest();
  const QStringList sources = _controller->chosenSourceIds();
  if (turningOn && sources.isEmpty())
    co_return toast(QStringLiteral("Choose at least one source for the digest"));
  const OwnerGuard guard(this);
  auto saved = co_await awaitFor(guard, _controller->toggleDigest(sources));
  if (!saved) co_return;
  if (!saved->ok()) co_return fail(saved->error());
  toast(turningOn ? QStringLiteral("Saved — weekly digest of new matches") : QStringLiteral("Digest off"));
}

QCoro::Task<> DiscoverPage::rescan() {
  if (!_controller) co_return;
  const QStringList sources = _controller->scanSources();
  if (sources.isEmpty()) co_return toast(QStringLiteral("Choose at least one source to search"));
  // The cost falls back to 1 credit when no view has loaded to name it.
  const qint64 cost = _controller->view() ? _controller->view()->scanCost() : 1;
  const OwnerGuard guard(this);
  auto confirmed = co_await awaitFor(guard, confirmDiscoverScan(this, cost));
  // Stops on no answer, an error, a refusal or a controller that went while the dialog was open.
  // The scan then uses the sources read before the dialog, so a change made meanwhile does not
  // alter what was confirmed.
  if (!confirmed || !confirmed->ok() || !confirmed->value() || !_controller) co_return;
  auto started = co_await awaitFor(guard, _controller->startScan(sources));
  if (started && !started->ok()) fail(started->error());
}

QCoro::Task<> DiscoverPage::toggleSource(QString sourceId) {
  if (!_controller || !_controller->view()) co_return;
  const QSet<QString> chosen = _controller->chosenSources();
  // A running digest needs a source, so its last one cannot be switched off. With the digest on
  // and only "a" chosen, toggling "a" is refused with a message, while toggling "b" goes through.
  if (_controller->view()->digest() && chosen.size() == 1 && chosen.contains(sourceId)) {
    co_return toast(DiscoverController::kKeepOneSource);
  }
  const OwnerGuard guard(this);
  auto toggled = co_await awaitFor(guard, _controller->toggleSource(sourceId));
  if (toggled && !toggled->ok()) fail(toggled->error());
}

QCoro::Task<> DiscoverPage::searchWords(QString text) {
  if (!_controller) co_return;
  const DiscoverSeed& seed = _controller->seed();
  // Searching the same words again while their results are shown means a new scan, with its
  // confirmation. Other words, or the same ones before a view has loaded, set the seed instead.
  // The comparison is exact, so a different case or an extra space counts as new words.
  if (seed.seed == u"words" && seed.q == text && _controller->view()) co_return co_await rescan();
  const OwnerGuard guard(this);
  DiscoverSeed words{QStringLiteral("words"), {}, {}, {}, text};
  co_await awaitFor(guard, _controller->setSeed(std::move(words)));
}

}  // namespace quorvel

#include "moc_discover_page.cpp"
