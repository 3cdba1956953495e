/*
 * Manages a project's question threads: loads and pages the list, carries out the actions on a
 * thread, and catches up when the connection returns. Renames, pins, archives and deletes show in
 * the list at once, are put back if the request fails, and are followed by a fresh load of the
 * first page. The state sits in _s, where a generation number tells the latest list load from
 * outdated ones. Coroutines test their guard or the awaited answer before touching members again,
 * and opening a thread is left to the host.
 */
#include "features/ask/ask_controller.h"

#include <QSet>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/clock.h"
#include "data/sse_client.h"
#include "services/local_error_log.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"
#include "state/session_host.h"

namespace quorvel {

AskController::AskController(QuorvelApi& api, SessionHost& app, AppHost& host, ProjectSession& session,
                             QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _host(host),
      _session(session),
      _wasOnline(app.isOnline()) {
  // The signal does not say what changed, so the handler works out for itself whether the
  // connection came back.
  connect(&_app, &ChangeNotifier::changed, this, [this] { onAppChanged(); });
}

AskController::~AskController() { stopFollowing(); }

const QString& AskController::projectId() const { return _session.projectId(); }

bool AskController::online() const { return _app.isOnline(); }

void AskController::notify() {
  if (!_s.disposed) notifyListeners();
}

void AskController::dispose() {
  if (_s.disposed) return;
  // Set before the teardown, so a notify() reached from the calls below is dropped.
  _s.disposed = true;
  _searchDebounce.reset();
  stopFollowing();
  // The first call cuts off this controller's listeners, the second its own subscription to the
  // app.
  disconnect(this, nullptr, nullptr, nullptr);
  disconnect(&_app, nullptr, this, nullptr);
}

void AskController::onAppChanged() {
  const bool now = _app.isOnline();
  const bool cameBack = now && !_wasOnline;
  // Stored before the early return. Otherwise a connection that came back with no item open would
  // look newly returned at a later change.
  _wasOnline = now;
  // Offline, no quote could be fetched; without this a question would go out
  // with no price shown until the item is opened again.
  if (!cameBack || !_s.openItem || _s.disposed) return;
  startDetached(refreshQuote());
  // A thread that could not load while offline would otherwise stay on its
  // error until the user opened it again.
  const bool threadMissing =
      !_s.isNew && !_s.conversationLoading &&
      (_s.conversationError || !_s.conversation || _s.conversation->id() != *_s.openItem);
  // A conversation left over from another item also counts as missing. A new item has no thread to
  // load, and a load already running is not started twice.
  if (threadMissing) startDetached(loadThread(*_s.openItem));
  if (!_s.scopeOptions && !_s.scopeOptionsLoading) startDetached(loadScopeOptions());
}

// ---- the rail ----------------------------------------------------------------------------

bool AskController::hasMoreThreads() const {
  // An empty list never offers more, even with a total above 0, because the next request would be
  // for page 2 and skip the first.
  return !_s.threads.isEmpty() && _s.threads.size() < _s.threadTotal;
}

void AskController::searchThreads(const QString& typed) {
  if (_s.disposed) return;
  const QString trimmed = typed.trimmed();
  _searchDebounce = _api.client.clock().singleShot(searchDelay, [this, trimmed] {
    // Compared when the timer fires, not while typing, so text that ends up equal to the current
    // query starts no request.
    if (_s.disposed || trimmed == _s.query) return;
    startDetached(loadThreads(trimmed));
  });
}

QList<AskThreadGroup> AskController::groupedThreads() const { return groupAskThreads(_s.threads); }

// A missing argument keeps the current query or view, so a plain loadThreads() repeats the list as
// it is filtered now. It starts over at page 1, and a successful answer replaces the pages added
// by loadMoreThreads().
QCoro::Task<> AskController::loadThreads(std::optional<QString> query, std::optional<QString> view) {
  if (view) _s.view = *view;
  if (query) _s.query = *query;
  // Raised before the wait, so an answer counts only if no later load has begun. If load 5 starts
  // while load 4 is out, the answer to 4 finds 5 here and is dropped, and the loading flag is left
  // for load 5 to clear.
  const qint64 generation = ++_s.threadsGeneration;
  _s.threadPage = 1;
  _s.loadMoreFailed = false;
  _s.threadsLoading = true;
  _s.threadsError.reset();
  notify();
  const OwnerGuard<AskController> alive(this);
  const std::optional<QString> sentQuery = _s.query.isEmpty() ? std::nullopt : std::optional(_s.query);
  auto request = _api.ask.threads(projectId(), sentQuery, _s.view, 1);
  auto page = co_await awaitLogged(alive, std::move(request));
  if (!page || _s.threadsGeneration != generation) co_return;
  if (page->ok()) {
    _s.threads = page->value().threads;
    _s.threadTotal = page->value().total;
    // The open conversation keeps its own title, pin and credits, so they are brought in line with
    // the list. One that is not on this page stays as it is.
    if (_s.conversation) {
      for (const ConversationSummary& summary : _s.threads) {
        if (summary.id() != _s.conversation->id()) continue;
        _s.conversation =
            _s.conversation->withChanges(summary.pinned(), summary.title(), summary.creditsSpent());
        break;
      }
    }
  } else {
    _s.threadsError = apiErrorMessage(page->error());
  }
  _s.threadsLoading = false;
  notify();
}

QCoro::Task<> AskController::loadMoreThreads() {
  // Two calls at once would both ask for the same page, and a list that is being reloaded has no
  // settled next page.
  if (_s.loadingMore || _s.threadsLoading || !hasMoreThreads()) co_return;
  // Read but not raised: this request continues a list and does not replace it. If a reload begins
  // meanwhile, the page no longer fits and is thrown away.
  const qint64 generation = _s.threadsGeneration;
  _s.loadingMore = true;
  _s.loadMoreFailed = false;
  notify();
  const OwnerGuard<AskController> alive(this);
  const std::optional<QString> sentQuery = _s.query.isEmpty() ? std::nullopt : std::optional(_s.query);
  auto request = _api.ask.threads(projectId(), sentQuery, _s.view, _s.threadPage + 1);
  auto page = co_await awaitLogged(alive, std::move(request));
  if (!page) co_return;
  if (_s.threadsGeneration == generation) {
    if (page->ok()) {
      // Raised only on success, so a retry after a failure asks for the same page.
      ++_s.threadPage;
      // Threads can shift between pages from one request to the next, for example when a new one
      // pushes the last of page 1 onto page 2. Skipping known ids keeps each thread in the list
      // once.
      QSet<QString> listed;
      for (const ConversationSummary& thread : _s.threads) listed.insert(thread.id());
      for (const ConversationSummary& thread : page->value().threads) {
        if (listed.contains(thread.id())) continue;
        listed.insert(thread.id());
        _s.threads.append(thread);
      }
      _s.threadTotal = page->value().total;
    } else {
      _s.loadMoreFailed = true;
    }
  }
  // Cleared even when the page was thrown away, or the check at the top would refuse every later
  // call.
  _s.loadingMore = false;
  notify();
}

void AskController::showRefused() {
  AppHost::MessageOptions options;
  options.error = true;
  _host.showMessage(kRefused, options);
}

void AskController::showUndo(const QString& text, std::function<void()> undo) {
  AppHost::MessageOptions options;
  options.actionLabel = QStringLiteral("Undo");
  // The toast may outlive the controller (a session closed meanwhile).
  options.onAction = [self = QPointer<AskController>(this), undo = std::move(undo)] {
    if (self && !self->_s.disposed) undo();
  };
  _host.showMessage(text, options);
}

// Applies the change to the list, sends it, and puts the list back with a message if the request
// fails. The result is true only when the service accepted it, which is what the callers wait for
// before they offer an undo.
QCoro::Task<bool> AskController::change(ConversationSummary summary, Change what) {
  // Put back what this action saw, not what a later one left.
  const QList<ConversationSummary> before = _s.threads;
  const qint64 totalBefore = _s.threadTotal;
  QList<ConversationSummary> next;
  for (const ConversationSummary& thread : _s.threads) {
    if (thread.id() != summary.id()) {
      next << thread;
      continue;
    }
    // Archiving takes a thread out of the active view and unarchiving takes it out of the archived
    // one. The first test asks whether the archived state changes at all; the dereferenced value
    // then says which way.
    const bool leavesView = what.archived && ((*what.archived && _s.view == QStringLiteral("active")) ||
                                              (!*what.archived && _s.view == QStringLiteral("archived")));
    if (leavesView) continue;
    // The summary is rebuilt from its raw record, so fields this change does not touch are carried
    // over.
    Json record = thread.raw() ? *thread.raw() : Json::object();
    if (what.title) record["title"] = what.title->toStdString();
    if (what.pinned) record["pinned"] = *what.pinned;
    next << ConversationSummary::fromJson(std::move(record));
  }
  // The total falls only if a row left the view. With 20 of 45 threads loaded, archiving one gives
  // 19 of 44, and hasMoreThreads() stays right.
  if (next.size() < _s.threads.size()) --_s.threadTotal;
  _s.threads = next;
  notify();

  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.updateThread(summary.id(), what.archived, what.pinned, what.title);
  auto updated = co_await awaitLogged(alive, std::move(request));
  if (!updated) co_return false;
  bool ok = updated->ok();
  if (ok) {
    if (_s.conversation && _s.conversation->id() == summary.id()) {
      const Conversation& returned = updated->value();
      _s.conversation = _s.conversation->withChanges(returned.pinned(), returned.title());
      notify();
    }
  } else {
    _s.threads = before;
    _s.threadTotal = totalBefore;
    notify();
    showRefused();
  }
  // Runs after a failure too, so the list settles on the service's state even if the copy put back
  // was overtaken by another change.
  startDetached(loadThreads());
  co_return ok;
}

QCoro::Task<> AskController::renameThread(ConversationSummary summary, QString title) {
  // The fields run archived, pinned, title; an empty one leaves that property alone.
  co_await change(std::move(summary), Change{std::nullopt, std::nullopt, std::move(title)});
}

QCoro::Task<> AskController::togglePinned(ConversationSummary summary) {
  // Kept from before the change, since both the message and the undo depend on the old state.
  const bool old = summary.pinned();
  const OwnerGuard<AskController> alive(this);
  const bool ok = co_await change(summary, Change{std::nullopt, !old, std::nullopt});
  if (!alive || !ok) co_return;
  showUndo(old ? QStringLiteral("Unpinned") : QStringLiteral("Pinned to the top of the list"), [this, summary,
                                                                                                old] {
    // The thread is passed as parameters, not captured. Captures live in the lambda object, which
    // is gone after this statement, while parameters are copied into the coroutine and last until
    // it ends.
    startDetached([](QPointer<AskController> self, ConversationSummary s, bool flag) -> QCoro::Task<> {
      co_await self->change(std::move(s), Change{std::nullopt, flag, std::nullopt});
    }(this, summary, old));
  });
}

QCoro::Task<> AskController::archiveThread(ConversationSummary summary, bool archived) {
  const OwnerGuard<AskController> alive(this);
  const bool ok = co_await change(summary, Change{archived, std::nullopt, std::nullopt});
  if (!alive || !ok) co_return;
  if (!archived) {
    _host.showMessage(QStringLiteral("Back in the list"));
    co_return;
  }
  leave(summary.id());
  showUndo(QStringLiteral("Archived — find it under Archived threads"), [this, summary] {
    startDetached([](QPointer<AskController> self, ConversationSummary s) -> QCoro::Task<> {
      // Read before the summary is moved into the call, because the moved-from object can no
      // longer be relied on for its id.
      const QString id = s.id();
      const bool back = co_await self->change(std::move(s), Change{false, std::nullopt, std::nullopt});
      if (self && back) self->openThread(id);
    }(this, summary));
  });
}

QCoro::Task<> AskController::deleteThread(ConversationSummary summary) {
  const QList<ConversationSummary> before = _s.threads;
  const qint64 totalBefore = _s.threadTotal;
  const qsizetype removed =
      _s.threads.removeIf([&](const ConversationSummary& thread) { return thread.id() == summary.id(); });
  // The thread may not be among the loaded rows, and then the total stays as it is until the
  // reload.
  if (removed > 0) --_s.threadTotal;
  notify();
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.deleteThread(summary.id());
  auto done = co_await awaitLogged(alive, std::move(request));
  if (!done) co_return;
  if (done->ok()) {
    // The open thread is left only after the service has confirmed, so a failed delete keeps it on
    // screen.
    leave(summary.id());
    showUndo(QStringLiteral("Thread deleted — recoverable for 30 days"), [this, summary] {
      startDetached([](QPointer<AskController> self, ConversationSummary s) -> QCoro::Task<> {
        const QString id = s.id();
        const bool back = co_await self->restore(std::move(s));
        if (self && back) self->openThread(id);
      }(this, summary));
    });
  } else {
    _s.threads = before;
    _s.threadTotal = totalBefore;
    notify();
    showRefused();
  }
  startDetached(loadThreads());
}

// Shared by the undo of a deletion, which opens the thread again, and by restoreThread(), which
// shows a message. No row is added here; the reload brings the thread back to the list.
QCoro::Task<bool> AskController::restore(ConversationSummary summary) {
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.restoreThread(summary.id());
  auto done = co_await awaitLogged(alive, std::move(request));
  if (!done) co_return false;
  if (!done->ok()) showRefused();
  startDetached(loadThreads());
  co_return done->ok();
}

QCoro::Task<> AskController::restoreThread(ConversationSummary summary) {
  const OwnerGuard<AskController> alive(this);
  const bool ok = co_await restore(std::move(summary));
  if (alive && ok) _host.showMessage(QStringLiteral("Restored"));
}

QCoro::Task<> AskController::duplicateThread(ConversationSummary summary) {
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.duplicateThread(summary.id());
  auto done = co_await awaitLogged(alive, std::move(request));
  if (!done) co_return;
  if (!done->ok()) {
    showRefused();
    co_return;
  }
  // The copy reaches the list through this reload alone.
  startDetached(loadThreads());
  _host.showMessage(QStringLiteral("Duplicated with its scope, no questions asked"));
}

QCoro::Task<> AskController::exportThread(ConversationSummary summary) {
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.exportThread(summary.id());
  auto bytes = co_await awaitLogged(alive, std::move(request));
  if (!bytes) co_return;
  if (!bytes->ok()) {
    showRefused();
    co_return;
  }
  auto save = _host.saveFile(summary.title() + QStringLiteral(".md"), bytes->value(), {QStringLiteral("md")});
  auto saved = co_await awaitLogged(alive, std::move(save));
  if (!saved) co_return;
  if (!saved->ok()) {
    showRefused();
    co_return;
  }
  // An answer can be ok and still hold a false value; no export is announced then.
  if (saved->value()) _host.showMessage(QStringLiteral("Exported — citations resolve to BibTeX keys"));
}

QCoro::Task<> AskController::saveThreadAsNotes(ConversationSummary summary) {
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.saveAsNotes(summary.id());
  auto notes = co_await awaitLogged(alive, std::move(request));
  if (!notes) co_return;
  if (!notes->ok()) {
    showRefused();
    co_return;
  }
  // Only a count of exactly 1 is singular, so 0 also reads "Answers".
  const QString what = notes->value().size() == 1 ? QStringLiteral("Answer") : QStringLiteral("Answers");
  _host.showMessage(what + QStringLiteral(" saved to notes with citations"));
}

// Acts only on the open thread, so archiving or deleting another row does not move the user. A set
// onLeave decides where to go next; without one a new thread is opened.
void AskController::leave(const QString& id) {
  if (_s.openItem != id) return;
  if (onLeave) {
    onLeave(id);
  } else {
    newThread();
  }
}

// Changes nothing in _s itself; the host is only asked to show the item.
void AskController::newThread() {
  _host.open(ProjectTarget{projectId(), ProjectArea::ask, QStringLiteral("new"), std::nullopt});
}

void AskController::openThread(const QString& id) {
  _host.open(ProjectTarget{projectId(), ProjectArea::ask, id, std::nullopt});
}

}  // namespace quorvel

#include "moc_ask_controller.cpp"
