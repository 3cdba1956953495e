/*
 * Decides when the guide may open, moves through its cards and reports how a first run ended.
 * configure(), updateUser() and the gates' status supply the conditions; startFirstRun() and
 * reopen() both open through begin(), and finish() closes the guide again. The requests run in
 * coroutines that note _generation and the client's token before waiting, so an answer meant for a
 * forgotten account is dropped instead of being written into the next one's state.
 */
#include "state/guide/welcome_guide_controller.h"

#include <algorithm>
#include <utility>

#include "data/api/library_results.h"
#include "data/api_client.h"
#include "models/json_helpers.h"
#include "models/paper.h"
#include "models/wire/projects_wire.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"
#include "state/platform_gates_controller.h"

namespace quorvel {

namespace {

// Present with a value other than null.
bool isSet(const Json& object, const char* key) {
  if (!object.is_object()) return false;
  const auto found = object.find(key);
  return found != object.end() && !found->is_null();
}

// Both answers of the credit figures; both requests are on their way before
// either answer is awaited.
QCoro::Task<std::pair<CreditSummary, Json>> bothOf(QCoro::Task<CreditSummary> summary,
                                                   QCoro::Task<Json> catalogue) {
  CreditSummary first = co_await std::move(summary);
  Json second = co_await std::move(catalogue);
  co_return std::make_pair(std::move(first), std::move(second));
}

// Two absent trials are equal, and one absent trial differs from any present one. provideCredits()
// relies on this to stay silent on repeats.
bool sameTrial(const std::optional<AccountTrial>& a, const std::optional<AccountTrial>& b) {
  if (a.has_value() != b.has_value()) return false;
  if (!a) return true;
  return a->endsAt == b->endsAt && a->credits == b->credits && a->remaining == b->remaining &&
         a->ended == b->ended;
}

}  // namespace

WelcomeGuideController::WelcomeGuideController(ApiClient& client, PlatformGatesController& gates,
                                               QObject* parent)
    : WelcomeGuideController(client, gates, Clock::system(), parent) {}

WelcomeGuideController::WelcomeGuideController(ApiClient& client, PlatformGatesController& gates,
                                               Clock& clock, QObject* parent)
    : ChangeNotifier(parent),
      _client(client),
      _gates(gates),
      _clock(clock),
      _account(client),
      _credits(client),
      _library(client) {}

WelcomeGuideController::~WelcomeGuideController() = default;

// After dispose() the state can still change, but no listener hears of it.
void WelcomeGuideController::notify() {
  if (!_disposed) notifyListeners();
}

void WelcomeGuideController::configure(bool online, bool signedIn) {
  const qint64 token = _client.tokenGeneration();
  if (token == _tokenGeneration && signedIn == _signedIn && online == _online) return;
  // Going offline or online with the same token skips this block and keeps the guide as it is.
  // Raising _generation makes the guards of running requests fail. Resetting _creditsLoad drops
  // only this reference: the running load holds its own copy and still wakes its waiters.
  if (token != _tokenGeneration || !signedIn) {
    ++_generation;
    _pending.reset();
    _supportSession = false;
    _finishedHere = false;
    _welcomeCredits.reset();
    _catalogue.reset();
    _creditsReady = false;
    _creditsLoad.reset();
    _open = false;
    _step = 0;
    _entry = GuideEntry::first;
    _sampleProjectId.reset();
    _samplePaperId.reset();
    _sampleLoaded = false;
  }
  _tokenGeneration = token;
  _signedIn = signedIn;
  _online = online;
  notify();
}

void WelcomeGuideController::updateUser(const Json& user) {
  // Needs both keys missing or null; one timestamp of either kind settles the guide for good.
  _pending = !isSet(user, "welcome_guide_completed_at") && !isSet(user, "welcome_guide_dismissed_at");
  _supportSession = isSet(user, "support_session");
  notify();
}

std::optional<Project> WelcomeGuideController::sampleOf(const QList<Project>& projects) {
  for (const Project& project : projects) {
    const ProjectWire record(project.raw());
    // A project without a sample mark is passed over, while one without an archive mark counts as
    // not archived.
    if (record.isSample() == true && record.isArchived() != true && !project.deletedAt()) return project;
  }
  return std::nullopt;
}

bool WelcomeGuideController::paused() const {
  const PlatformStatus& status = _gates.status();
  return status.maintenance || !status.generationAvailable;
}

bool WelcomeGuideController::firstRunDue(const QList<Project>& projects, bool covered) const {
  // Unknown counts as not due, so the guide cannot open before updateUser() has run.
  if (!_signedIn || _pending != true) return false;
  // _finishedHere matters when the outcome report failed: _pending is then still true and would
  // open the guide again.
  if (_finishedHere || _open || covered || _supportSession || !_online) return false;
  if (paused()) return false;
  return sampleOf(projects).has_value();
}

// The list is taken by value because it is read again after the wait, when a caller's own list may
// be gone.
QCoro::Task<> WelcomeGuideController::startFirstRun(QList<Project> projects, bool covered) {
  if (!firstRunDue(projects, covered)) co_return;
  const OwnerGuard guard(this);
  if (!_creditsReady) {
    // Never fails; a failed load leaves the credits unknown.
    co_await loadCredits();
    if (!guard) co_return;
  }
  // Serves only to ask whether there are cards; steps() settles that before it looks at the form.
  if (!steps(GuideForm::desktop)) co_return;
  // The state may have moved while the credits loaded.
  if (!firstRunDue(projects, covered)) co_return;
  // The dereference needs no check, since firstRunDue() has just found a sample in the same list.
  begin(GuideEntry::first, sampleOf(projects)->id());
}

// The first matching hold wins: support, then offline, then paused. No hold does not mean the
// guide opened, so callers have to look at isOpen() as well. _pending, _finishedHere and a missing
// sample do not matter here.
std::optional<GuideHold> WelcomeGuideController::reopen(const QList<Project>& projects) {
  if (_supportSession) return GuideHold::support;
  if (!_online) return GuideHold::offline;
  if (paused()) return GuideHold::paused;
  // Without the service's welcome-credits offer, or once the credits are
  // known not to price a full paper, there are no cards to show: the guide
  // stays closed rather than open and empty.
  if (!_gates.status().welcomeCreditsOffer || (_creditsReady && !cardsAvailable())) return std::nullopt;
  const auto sample = sampleOf(projects);
  begin(GuideEntry::menu, sample ? std::optional<QString>(sample->id()) : std::nullopt);
  if (!_creditsReady) {
    startDetached(closeWithoutCards());
  }
  return std::nullopt;
}

bool WelcomeGuideController::cardsAvailable() const {
  return _creditsReady && _gates.status().welcomeCreditsOffer && _catalogue &&
         _catalogue->hasFullPaperPrice();
}

QCoro::Task<> WelcomeGuideController::closeWithoutCards() {
  const OwnerGuard guard(this, _generation);
  co_await loadCredits();
  // A failed load also ends here with no cards, so it closes the guide too. The guard and _open
  // cover a sign-out or a finish() during the wait.
  if (!guard || !_open || cardsAvailable()) co_return;
  _open = false;
  _step = 0;
  notify();
}

void WelcomeGuideController::begin(GuideEntry entry, const std::optional<QString>& sampleProjectId) {
  _open = true;
  _step = 0;
  _entry = entry;
  // The paper belongs to the project, so another project forgets it; opening on the same sample
  // again spares the lookup.
  if (sampleProjectId != _sampleProjectId) {
    _samplePaperId.reset();
    _sampleLoaded = false;
  }
  _sampleProjectId = sampleProjectId;
  notify();
}

std::optional<QList<GuideStep>> WelcomeGuideController::steps(GuideForm form) const {
  const auto& offer = _gates.status().welcomeCreditsOffer;
  if (!cardsAvailable()) return std::nullopt;
  return guideSteps(form, guideGrant(_welcomeCredits, offer, _entry, _clock.now()), _entry,
                    _catalogue->paper());
}

QCoro::Task<> WelcomeGuideController::loadCredits() {
  if (_creditsReady) co_return;
  // Waits on a local copy, because a failing load resets _creditsLoad while its callers are still
  // waiting.
  std::optional<SharedRun<>> run = _creditsLoad;
  if (!run) {
    run.emplace();
    // Stored before the load starts, so that a failure resets this run and not an earlier value; a
    // failed run left here would block every retry.
    _creditsLoad = run;
    // Runs on by itself; every caller waits for the shared run.
    startDetached(runCredits(*run));
  }
  co_await run->result();
}

// Touches no member after the wait, only its own copy of the run.
QCoro::Task<> WelcomeGuideController::runCredits(SharedRun<> run) {
  co_await fetchCredits();
  // The waiters resume here and may end this controller.
  run.finish();
}

QCoro::Task<> WelcomeGuideController::fetchCredits() {
  const OwnerGuard guard(this, _generation);
  const qint64 token = _client.tokenGeneration();
  const auto credits = co_await awaitLogged(guard, bothOf(_credits.summary(), _credits.catalogue()));
  // Forgotten meanwhile: a newer load may be running already.
  if (!credits) co_return;
  // The client can hold a new token before configure() has noticed it. _generation is then
  // unchanged and the guard alone would let the old account's figures through.
  if (_client.tokenGeneration() != token) {
    // An answer for another token: dropped without a word.
    _creditsLoad.reset();
  } else if (!credits->ok()) {
    _creditsLoad.reset();
    notify();
  } else {
    _welcomeCredits = credits->value().first.trial;
    const Json& body = credits->value().second;
    // If nothing can be read, _catalogue stays as it was but the credits still count as ready, so
    // loadCredits() does not ask again.
    if (auto read = readLogged([&] { return CreditCatalogue::fromJson(body); }))
      _catalogue = std::move(*read);
    _creditsReady = true;
    notify();
  }
}

void WelcomeGuideController::provideCredits(const std::optional<CreditCatalogue>& catalogue,
                                            const std::optional<CreditSummary>& summary) {
  if (!catalogue || !summary) return;
  if (_creditsReady && _catalogue == catalogue && sameTrial(_welcomeCredits, summary->trial)) return;
  _welcomeCredits = summary->trial;
  _catalogue = catalogue;
  _creditsReady = true;
  notify();
}

void WelcomeGuideController::goTo(int index) {
  if (!_open) return;
  // With five cards, 7 becomes 4 and -3 becomes 0.
  const int step = std::clamp(index, 0, GuideStep::kSteps - 1);
  if (step == _step) return;
  _step = step;
  notify();
}

// On the last card this completes the guide, so five calls from card 0 make four moves and one
// finish.
void WelcomeGuideController::next() {
  if (!_open) return;
  if (_step < GuideStep::kSteps - 1) {
    goTo(_step + 1);
  } else {
    finish(GuideOutcome::completed);
  }
}

// On the first card this asks for -1, which is clamped to 0 and changes nothing.
void WelcomeGuideController::back() { goTo(_step - 1); }

void WelcomeGuideController::finish(GuideOutcome outcome) {
  if (!_open) return;
  _open = false;
  // Read before notify(), because a listener may reopen the guide and change _entry. _finishedHere
  // is set before it too, so a listener asking firstRunDue() gets false.
  const bool firstRun = _entry == GuideEntry::first;
  if (firstRun) _finishedHere = true;
  notify();
  if (!firstRun) return;
  const SharedRun<> run;
  _report = run;
  startDetached(runReport(outcome, run));
}

QCoro::Task<> WelcomeGuideController::runReport(GuideOutcome outcome, SharedRun<> run) {
  co_await report(outcome);
  run.finish();
}

QCoro::Task<> WelcomeGuideController::report(GuideOutcome outcome) {
  const OwnerGuard guard(this, _generation);
  const qint64 token = _client.tokenGeneration();
  const auto sent = co_await awaitLogged(guard, _account.recordWelcomeGuide(guideOutcomeName(outcome)));
  if (!sent || !sent->ok()) co_return;
  // Besides the unchanged client token, configure() must have seen that token and the user must
  // still be signed in; otherwise _pending would describe another session.
  if (_client.tokenGeneration() == token && token == _tokenGeneration && _signedIn) {
    _pending = false;
    notify();
  }
}

QCoro::Task<> WelcomeGuideController::reported() {
  if (!_report) co_return;
  // Copied because a later finish() may replace _report during the wait.
  const SharedRun<> run = *_report;
  co_await run.result();
}

QCoro::Task<std::optional<qint64>> WelcomeGuideController::loadSamplePaper() {
  if (!_sampleProjectId) co_return std::nullopt;
  if (!_sampleLoaded) {
    const OwnerGuard guard(this, _generation);
    const qint64 token = _client.tokenGeneration();
    // Kept to detect that begin() moved the guide to another sample while the request ran.
    const QString projectId = *_sampleProjectId;
    const auto page = co_await awaitLogged(guard, _library.papers(projectId, 1));
    if (!page) co_return std::nullopt;
    // A failed lookup is asked again by a later call.
    if (!page->ok()) co_return _samplePaperId;
    if (_client.tokenGeneration() != token || _sampleProjectId != projectId) co_return std::nullopt;
    const QList<Paper>& papers = page->value().papers;
    _samplePaperId = papers.isEmpty() ? std::nullopt : std::optional<qint64>(papers.first().id());
    // Set for an empty project too, so "no paper" is remembered and not asked again.
    _sampleLoaded = true;
    notify();
  }
  co_return _samplePaperId;
}

// Drops every listener of changed() at once; a second call does nothing.
void WelcomeGuideController::dispose() {
  if (_disposed) return;
  _disposed = true;
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_welcome_guide_controller.cpp"
