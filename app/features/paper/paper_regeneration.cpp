/*
 * Prices a new summary of one paper, asks the service for it and keeps two requests for that paper
 * from running at once. loadQuote starts runQuote or joins the one under way; the getters then
 * read the settings it stored and the session's CostQuotes. regenerate claims the paper in
 * PaperRegenerationRuns, leaves the checks and the request to send, and gives the claim back on
 * success and failure alike. Claims belong to the session, not to this object, so several
 * PaperRegeneration objects in one session see each other's runs. After a wait, members are
 * touched only once a guard shows that their owner still lives.
 */
#include "features/paper/paper_regeneration.h"

#include <QPointer>

#include "data/api/credit_balance.h"
#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "features/library/library_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "models/credit_catalogue.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

// A balance of 1 takes the singular, as in "there is 1 available"; 0 and the rest read "there are
// 0 available".
QString regenerateShortfallText(qint64 cost, qint64 balance) {
  return QStringLiteral("Regenerating this summary needs ") + QString::number(cost) +
         QStringLiteral(" credits and there ") +
         (balance == 1 ? QStringLiteral("is 1") : QStringLiteral("are ") + QString::number(balance)) +
         QStringLiteral(" available.");
}

// The match is exact. For any other depth the empty answer keeps quoteReady false, so send stops
// before its request.
std::optional<QString> regenerateAction(const QString& depth) {
  if (depth == u"brief") return QStringLiteral("paper.summarize_brief");
  if (depth == u"standard") return QStringLiteral("paper.summarize");
  if (depth == u"deep") return QStringLiteral("paper.summarize_deep");
  return std::nullopt;
}

PaperRegenerationRuns& PaperRegenerationRuns::of(ProjectSession& session) {
  return session.feature<PaperRegenerationRuns>([] { return std::make_unique<PaperRegenerationRuns>(); });
}

// Hands out a copy of the run, so a caller can go on waiting for it after finish has removed the
// entry.
std::optional<SharedRun<bool>> PaperRegenerationRuns::running(qint64 paperId) const {
  const auto found = _runs.constFind(paperId);
  if (found == _runs.cend()) return std::nullopt;
  return *found;
}

std::optional<SharedRun<bool>> PaperRegenerationRuns::claim(qint64 paperId) {
  if (_runs.contains(paperId)) return std::nullopt;
  SharedRun<bool> run;
  _runs.insert(paperId, run);
  return run;
}

// Without an entry for the paper this does nothing, so a second finish is harmless.
void PaperRegenerationRuns::finish(qint64 paperId, bool started) {
  const auto found = _runs.find(paperId);
  if (found == _runs.end()) return;
  // Copied out and erased before it is finished: whoever the result wakes finds the paper free and
  // may claim it again.
  SharedRun<bool> run = *found;
  _runs.erase(found);
  run.finish(started);
}

PaperRegeneration::PaperRegeneration(QuorvelApi& api, AppController& app, AppHost& host,
                                     LibraryController& library, ProjectSession& session,
                                     PaperDetailController& paper, QObject* parent)
    : ChangeNotifier(parent),
      _api(api),
      _app(app),
      _host(host),
      _library(library),
      _session(session),
      _paper(paper) {
  // Prices are shared across the session, so a load started elsewhere can change cost and
  // quoteReady here; passing it on redraws this object's listeners. With `this` as context the
  // connection ends with the object.
  connect(&CostQuotes::of(_session, _api), &ChangeNotifier::changed, this, [this] { notifyListeners(); });
}

bool PaperRegeneration::online() const { return _app.online(); }
bool PaperRegeneration::maySpend() const { return _paper.can(); }
std::optional<QString> PaperRegeneration::payerName() const { return _paper.payerName(); }

std::optional<qint64> PaperRegeneration::ownBalance() const {
  const auto& balance = _session.balance();
  // An empty answer makes send skip its balance check and leave the decision to the service.
  if (!balance || !balance->isOwn) return std::nullopt;
  return balance->balance;
}

// Unlike the presets this ignores _settingsError: after a failed reload the depth still comes from
// the settings loaded before, while quoteReady is false and blocks spending.
QString PaperRegeneration::depth() const {
  if (!_settings) return QStringLiteral("standard");
  const QString depth = _settings->values.summaryDepth();
  return depth.isEmpty() ? QStringLiteral("standard") : depth;
}

// The built-in preset stands in until settings load and after a failed load, so the list has an
// entry to offer in both cases.
QList<SummaryPreset> PaperRegeneration::presets() const {
  if (!_settings || _settingsError) return {SummaryPreset::builtin()};
  return _settings->values.allSummaryPresets();
}

SummaryPreset PaperRegeneration::defaultPreset() const {
  if (!_settings || _settingsError) return SummaryPreset::builtin();
  return _settings->values.defaultSummaryPreset();
}

bool PaperRegeneration::quoteReady() const {
  const auto& catalogue = CostQuotes::of(_session, _api).catalogue();
  const auto action = regenerateAction(depth());
  return _settings && !_settingsError && action && catalogue && catalogue->isPriced(*action);
}

// quoteReady has checked both the catalogue and the action, which is what allows dereferencing
// them here without another test.
qint64 PaperRegeneration::cost() const {
  if (!quoteReady()) return 0;
  return CostQuotes::of(_session, _api).catalogue()->price(*regenerateAction(depth())).value_or(0);
}

bool PaperRegeneration::running() const {
  return PaperRegenerationRuns::of(_session).running(_paper.paper().id()).has_value();
}

QCoro::Task<bool> PaperRegeneration::loadQuote(bool refresh) {
  if (!_app.online() || _paper.disposed()) co_return false;
  // _quote is set only while a load runs. A call that joins takes that load as it is, and its own
  // `refresh` has no effect.
  if (!_quote) {
    SharedRun<bool> run;
    _quote = run;
    startDetached(runQuote(run, refresh));
  }
  // A local copy, because runQuote clears _quote before the callers waiting here get their answer.
  const SharedRun<bool> run = *_quote;
  co_return co_await run.result();
}

QCoro::Task<> PaperRegeneration::runQuote(SharedRun<bool> run, bool refresh) {
  const OwnerGuard guard(this);
  _settingsLoading = true;
  _settingsError = nullptr;
  notifyListeners();
  const QString projectId = _session.projectId();
  // Both at once: the prices and the settings.
  auto prices = CostQuotes::of(_session, _api).load(refresh);
  auto settings = co_await awaitLogged(guard, _api.projectSettings.get(projectId));
  // No value means this object went during the wait. The run is still finished, or its callers
  // would wait forever, but no member is touched.
  if (!settings) {
    run.finish(false);
    co_return;
  }
  auto priced = co_await awaitFor(guard, std::move(prices));
  if (!priced) {
    run.finish(false);
    co_return;
  }
  // Stored only after both loads have ended, so listeners don't see new settings beside prices
  // still on their way. A failure keeps the earlier settings and records the error.
  if (settings->ok())
    _settings = settings->value();
  else
    _settingsError = settings->error();
  _settingsLoading = false;
  // Cleared before listeners hear of it, so one that calls loadQuote again starts a new load and
  // does not join this finished one.
  _quote.reset();
  notifyListeners();
  run.finish(quoteReady());
}

void PaperRegeneration::error(const QString& text) {
  AppHost::MessageOptions options;
  options.error = true;
  _host.showMessage(text, options);
}

QCoro::Task<bool> PaperRegeneration::regenerate(SummaryPreset preset) {
  if (_paper.disposed()) co_return false;
  PaperRegenerationRuns& runs = PaperRegenerationRuns::of(_session);
  const qint64 paperId = _paper.paper().id();
  if (const auto inFlight = runs.running(paperId)) {
    // Joined: the caller learns when the first one ends, and nothing is
    // charged twice.
    co_await capture(inFlight->result());
    co_return false;
  }
  if (!_app.online() || !_paper.can()) {
    error(QStringLiteral("Regenerating needs a connection and permission to spend credits."));
    co_return false;
  }
  // Claimed before the first wait, so a second call during the quote joins.
  runs.claim(paperId);
  // Lets views that read running() show the claim at once.
  notifyListeners();
  // The session owns the runs and may close during the wait, so the reference `runs` is not used
  // after it.
  const QPointer<PaperRegenerationRuns> held(&runs);
  const OwnerGuard guard(this);
  auto sending = send(std::move(preset));
  // capture turns an exception from send into a failed result; thrown past this point it would
  // skip finish and leave the paper claimed.
  const auto sent = co_await capture(std::move(sending));
  const bool started = sent.ok() && sent.value();
  if (held) held->finish(paperId, started);
  if (guard) notifyListeners();
  co_return started;
}

QCoro::Task<bool> PaperRegeneration::send(SummaryPreset preset) {
  const OwnerGuard guard(this);
  auto ready = co_await awaitFor(guard, loadQuote(false));
  if (!ready || _paper.disposed()) co_return false;
  // The right to spend is asked again because it may have changed while the quote loaded.
  if (!ready->ok() || !ready->value() || !_paper.can()) {
    error(
        QStringLiteral("The regeneration price could not be loaded. Try again. This summary is unchanged."));
    co_return false;
  }
  const qint64 price = cost();
  // Only a known balance of the user's own is compared, and an exact match passes: 1250 credits
  // cover a price of 1250, 1249 do not.
  if (const auto balance = ownBalance(); balance && *balance < price) {
    error(regenerateShortfallText(price, *balance));
    co_return false;
  }
  const qint64 paperId = _paper.paper().id();
  const std::optional<QString> presetId = preset.id;
  auto sent = co_await awaitLogged(guard, _api.library.summarize(paperId, presetId));
  if (!sent) co_return false;
  const bool ok = sent->ok();
  if (ok) {
    _host.showMessage(QStringLiteral("Regenerating with ") + preset.name + QStringLiteral(" instructions"));
    // The pointer and id are parameters, not captures: the coroutine keeps its parameters, while
    // captures would die with this temporary lambda at the first wait.
    startDetached([](QPointer<LibraryController> library, qint64 id) -> QCoro::Task<> {
      if (library) co_await library->refreshPaper(id);
    }(QPointer<LibraryController>(&_library), paperId));
    startDetached(_paper.loadQueue(true));
  } else {
    error(QStringLiteral("Regenerating could not start. This summary is unchanged. (") +
          apiErrorMessage(sent->error()) + QStringLiteral(")"));
  }
  // Runs after a refusal too, so the balance shown follows the service in either case.
  startDetached(_session.refreshBalance());
  co_return ok;
}

}  // namespace quorvel

#include "moc_paper_regeneration.cpp"
