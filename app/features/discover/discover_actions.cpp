/*
 * Runs the user's actions in Discover through a shared controller and tells the user what came of
 * them. Public methods hand a copy of this object and their arguments to static coroutines, which
 * can outlast the caller. Most follow one path: check controller and network, note what the
 * message will need, await the controller's call through capture, test the controller again, then
 * report. A false answer means the action was refused, failed or lost its controller. The free
 * functions at the end compare and build seeds, announce scan results and find the controller.
 */
#include "features/discover/discover_actions.h"

#include <QSet>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/projects/project_controllers.h"
#include "state/app_host.h"
#include "state/session_host.h"

namespace quorvel::mobile {

// Host and app are kept as plain pointers and must outlive this object and the copies held by
// pending actions. The form is shared and const, so those copies use the same callbacks.
DiscoverActions::DiscoverActions(DiscoverController& controller, AppHost& host, const SessionHost& app,
                                 Form form)
    : _controller(&controller),
      _host(&host),
      _app(&app),
      _form(std::make_shared<const Form>(std::move(form))) {}

// A form without a rights callback gets the default DiscoverRights.
DiscoverRights DiscoverActions::rights() const { return _form->rights ? _form->rights() : DiscoverRights{}; }

// The price comes from the loaded view; 40 is used while there is none.
qint64 DiscoverActions::addCost() const {
  if (_controller && _controller->view()) return _controller->view()->addCost();
  return 40;
}

// Works like addCost, with 1 as the price before a view is loaded. runRescan shows this number
// when it asks for confirmation.
qint64 DiscoverActions::scanCost() const {
  if (_controller && _controller->view()) return _controller->view()->scanCost();
  return 1;
}

// Tells the user as well as answering, so callers test it last and simply return when it is true.
bool DiscoverActions::refusedOffline() const {
  if (_app->isOnline()) return false;
  message(kOffline);
  return true;
}

void DiscoverActions::reportFailure(const std::exception_ptr& error) const {
  AppHost::MessageOptions options;
  options.error = true;
  _host->showMessage(apiErrorMessage(error), options);
}

void DiscoverActions::message(const QString& text) const { _host->showMessage(text); }

// The false marks the notice as no failure; discoverToastScanResults passes the scan's failed flag
// in the same place.
void DiscoverActions::notify(const QString& title, const QString& text) const {
  _host->notify(title, text, false);
}

QStringList DiscoverActions::chosenInOrder() const {
  return _controller ? _controller->chosenSourceIds() : QStringList();
}

// ---- Adding

QCoro::Task<bool> DiscoverActions::add(const Candidate& candidate, bool referenceOnly) const {
  // The copy of this object and of the candidate live in the coroutine, so neither the caller's
  // reference nor this object has to last until the answer.
  return runAdd(*this, candidate, referenceOnly);
}

QCoro::Task<bool> DiscoverActions::runAdd(DiscoverActions self, Candidate candidate, bool referenceOnly) {
  if (!self._controller || self.refusedOffline()) co_return false;
  // Named before sending: the answer moves the candidate out of its folder pick.
  const QString destination = self._controller->folderNameFor(candidate);
  // Read before the await, so the message names the price that held when the user pressed.
  const qint64 cost = self.addCost();
  auto added = co_await capture(self._controller->addOne(candidate, referenceOnly));
  // The controller can go while the request runs, so it is tested before the result is looked at;
  // nothing is reported then.
  if (!self._controller) co_return false;
  if (!added) {
    self.reportFailure(added.error());
    co_return false;
  }
  const DiscoverAddResult& result = added.value();
  // A duplicate is told to the user but still answers true: the paper is in the project, as asked.
  if (result.duplicateReason()) {
    self.message(QStringLiteral("Already in this project"));
  } else if (referenceOnly) {
    self.notify(QStringLiteral("Reference saved to ") + destination,
                QStringLiteral("No credits spent. Process the full text later."));
  } else if (result.processing()) {
    self.notify(QStringLiteral("Added to ") + destination,
                QStringLiteral("Processing the full text · ") + QString::number(cost) +
                    QStringLiteral(" credits. It opens in the reader when ready."));
  } else {
    self.notify(QStringLiteral("Added to ") + destination,
                QStringLiteral("No full text is available for it yet."));
  }
  // A duplicate changed nothing, so the library is not told to refresh.
  if (!result.duplicateReason() && self._form->libraryChanged) self._form->libraryChanged();
  co_return true;
}

QCoro::Task<bool> DiscoverActions::addAll() const { return runAddAll(*this); }

QCoro::Task<bool> DiscoverActions::runAddAll(DiscoverActions self) {
  if (!self._controller || self.refusedOffline()) co_return false;
  // A copy, because adding moves candidates out of the controller's shortlist.
  const QList<Candidate> shortlist = self._controller->buckets().shortlisted;
  // Nothing to add counts as done: no request and no message.
  if (shortlist.isEmpty()) co_return true;
  const qint64 cost = self.addCost();
  auto added = co_await capture(self._controller->addAll(shortlist));
  if (!self._controller) co_return false;
  if (!added) {
    self.reportFailure(added.error());
    co_return false;
  }
  // Done even when some candidates failed; the message then gives their number.
  self._controller->setTab(DiscoverTab::added);
  const qsizetype n = added.value().added().size();
  const QList<QString> failed = added.value().failed();
  // The total counts the papers added, not those asked for: 3 added at 40 each reads 120 credits.
  // With a failure the message gives the number of failures instead of the cost.
  const QString body = failed.isEmpty()
                           ? QStringLiteral("Processing the full text · ") + QString::number(n * cost) +
                                 QStringLiteral(" credits.")
                           : QString::number(failed.size()) + QStringLiteral(" could not be added.");
  self.notify(discoverAddedTitle(n), body);
  if (n > 0 && self._form->libraryChanged) self._form->libraryChanged();
  co_return true;
}

// ---- Triage

QCoro::Task<bool> DiscoverActions::toggleShortlist(const Candidate& candidate) const {
  return runShortlist(*this, candidate);
}

QCoro::Task<bool> DiscoverActions::runShortlist(DiscoverActions self, Candidate candidate) {
  if (!self._controller || self.refusedOffline()) co_return false;
  // Read before the toggle to know its direction. Taking a candidate off the shortlist succeeds
  // without a message.
  const bool wasShortlisted = discoverIsShortlisted(candidate);
  auto done = co_await capture(self._controller->toggleShortlist(candidate));
  if (!self._controller) co_return false;
  if (!done) {
    self.reportFailure(done.error());
    co_return false;
  }
  if (!wasShortlisted) self.notify(QStringLiteral("Shortlisted"), candidate.title());
  co_return true;
}

QCoro::Task<bool> DiscoverActions::toggleDismiss(const Candidate& candidate) const {
  return runDismiss(*this, candidate);
}

QCoro::Task<bool> DiscoverActions::runDismiss(DiscoverActions self, Candidate candidate) {
  if (!self._controller || self.refusedOffline()) co_return false;
  // As with the shortlist, only the change to dismissed is announced; undoing it is silent.
  const bool wasDismissed = discoverIsDismissed(candidate);
  auto done = co_await capture(self._controller->toggleDismiss(candidate));
  if (!self._controller) co_return false;
  if (!done) {
    self.reportFailure(done.error());
    co_return false;
  }
  if (!wasDismissed)
    self.notify(QStringLiteral("Dismissed"), QStringLiteral("Hidden from this project and future scans."));
  co_return true;
}

// ---- The alert and its sources

QCoro::Task<bool> DiscoverActions::toggleAlert() const { return runAlert(*this); }

QCoro::Task<bool> DiscoverActions::runAlert(DiscoverActions self) {
  if (!self._controller) co_return false;
  // The state before the toggle decides which message follows; without a view the alert counts as
  // off.
  const bool wasOn = self._controller->view() && self._controller->view()->digest();
  const QStringList chosen = self.chosenInOrder();
  // Turning the alert on needs a source, turning it off does not. This comes before the network
  // test, so a missing choice is reported even when offline.
  if (!wasOn && chosen.isEmpty()) {
    self.message(QStringLiteral("Choose at least one source for the alert"));
    co_return false;
  }
  if (self.refusedOffline()) co_return false;
  auto done = co_await capture(self._controller->toggleDigest(chosen));
  if (!self._controller) co_return false;
  if (!done) {
    self.reportFailure(done.error());
    co_return false;
  }
  if (wasOn) {
    self.notify(QStringLiteral("Alert off"), QStringLiteral("No more alerts for this search."));
  } else {
    self.notify(QStringLiteral("Alert on"),
                QStringLiteral("New matches for this search arrive in Notifications."));
  }
  co_return true;
}

QCoro::Task<> DiscoverActions::toggleSource(const QString& sourceId) const {
  return runSource(*this, sourceId);
}

QCoro::Task<> DiscoverActions::runSource(DiscoverActions self, QString sourceId) {
  // Without a view it is unknown whether an alert is on, so the press is ignored.
  if (!self._controller || !self._controller->view()) co_return;
  const bool alertOn = self._controller->view()->digest();
  if (alertOn) {
    const QSet<QString> chosen = self._controller->chosenSources();
    // Refuses only the removal of the last source: with just A chosen, pressing A is stopped,
    // while pressing B adds it. With the alert off the choice may become empty.
    if (chosen.size() == 1 && chosen.contains(sourceId)) {
      self.message(QStringLiteral("Keep at least one source for the alert"));
      co_return;
    }
    // The service keeps an active alert's sources: a change is a write.
    if (self.refusedOffline()) co_return;
  }
  auto done = co_await capture(self._controller->toggleSource(sourceId));
  if (!self._controller) co_return;
  // Success needs no message here; only a failure is told.
  if (!done) self.reportFailure(done.error());
}

// ---- Scans and questions

QCoro::Task<bool> DiscoverActions::rescan() const { return runRescan(*this); }

QCoro::Task<bool> DiscoverActions::runRescan(DiscoverActions self) {
  if (!self._controller) co_return false;
  // Taken before the question is asked, and the same list is sent afterwards.
  const QStringList sources = self._controller->scanSources();
  if (sources.isEmpty()) {
    self.message(QStringLiteral("Choose at least one source to search"));
    co_return false;
  }
  // Asked before the gate: the cost is the user's choice whatever the network.
  bool confirmed = false;
  // A form without confirmScan leaves confirmed false, so no scan starts without the user's
  // consent.
  if (self._form->confirmScan) confirmed = co_await self._form->confirmScan(self.scanCost());
  // The dialog may stay open for long, so controller and network are checked after it, just before
  // the request.
  if (!confirmed || !self._controller || self.refusedOffline()) co_return false;
  auto started = co_await capture(self._controller->startScan(sources));
  if (!self._controller) co_return false;
  if (!started) {
    self.reportFailure(started.error());
    co_return false;
  }
  co_return true;
}

QCoro::Task<> DiscoverActions::searchWords(const QString& text) const { return runSearch(*this, text); }

QCoro::Task<> DiscoverActions::runSearch(DiscoverActions self, QString text) {
  // Surrounding spaces are dropped: "  sleep  " searches for "sleep", and blank text does nothing.
  const QString question = text.trimmed();
  if (question.isEmpty() || !self._controller) co_return;
  const DiscoverSeed& seed = self._controller->seed();
  // The same words over a loaded view mean a repeated search, which goes through runRescan and its
  // cost question. Other words, or no view yet, set a new seed instead.
  if (seed.seed == u"words" && seed.q.value_or(QString()) == question && self._controller->view()) {
    co_await runRescan(self);
    co_return;
  }
  co_await self._controller->setSeed(discoverWordsSeed(question));
}

// ---- Opening

void DiscoverActions::openInLibrary(const Candidate& candidate) const {
  // A candidate has no paper id until its text is extracted, so the user gets a notice instead of
  // the reader.
  const std::optional<qint64> paperId = candidate.paperId();
  if (!paperId) {
    notify(QStringLiteral("Still processing"),
           QStringLiteral("The full text opens in the reader once it is extracted."));
    return;
  }
  openPaper(*paperId);
}

void DiscoverActions::openPaper(qint64 paperId) const {
  if (_form->openPaper) _form->openPaper(paperId);
}

void DiscoverActions::openSource(const Candidate& candidate) const {
  // The form's host list goes into the choice of address; when none results, the press does
  // nothing.
  const std::optional<QUrl> address = discoverSourceUri(candidate, _form->sourceHosts);
  if (!address) return;
  _host->openOrOffer(*address, QStringLiteral("The source record could not be opened."));
}

// ---- Seeds and the shared controller

bool discoverSameSeed(const DiscoverSeed& a, const DiscoverSeed& b) {
  if (a.seed != b.seed || a.paperId != b.paperId || a.folderId != b.folderId || a.writingId != b.writingId)
    return false;
  // The question counts for words seeds alone, and a missing one equals an empty one. Seeds of
  // another kind are equal once their ids match, whatever their q holds.
  return a.seed != u"words" || a.q.value_or(QString()) == b.q.value_or(QString());
}

DiscoverSeed discoverWordsSeed(const QString& question) {
  DiscoverSeed seed;
  seed.seed = QStringLiteral("words");
  seed.q = question;
  return seed;
}

// The connection ends with the context or the controller, whichever goes first. The caller can
// also end it sooner through the returned handle.
QMetaObject::Connection discoverToastScanResults(DiscoverController& controller, QObject* context,
                                                 AppHost& host) {
  // The slot holds this plain pointer, so the host must outlive the connection.
  AppHost* shown = &host;
  return QObject::connect(
      &controller, &DiscoverController::scanFinished, context, [shown](const DiscoverScanResult& result) {
        shown->notify(QStringLiteral("Discover"), discoverScanResultBody(result), result.failed);
      });
}

DiscoverController& discoverControllerFor(const ProjectControllers& controllers,
                                          const std::optional<QString>& query) {
  const QString question = query.value_or(QString()).trimmed();
  std::optional<DiscoverSeed> initial;
  // A missing or blank query leaves the seed unset, so the controller is asked for without a
  // starting question.
  if (!question.isEmpty()) initial = discoverWordsSeed(question);
  return controllers.discover(true, initial);
}

}  // namespace quorvel::mobile
