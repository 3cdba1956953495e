// The paper pane's translations: one summary into another language, and the
// whole paper after the user saw its estimate.

#include "data/api/credit_balance.h"
#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "features/paper/paper_detail_controller.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// Shows text with the error flag set; the methods below use inform() for their success messages.
void showError(AppHost& host, const QString& text) {
  AppHost::MessageOptions options;
  options.error = true;
  host.showMessage(text, options);
}

}  // namespace

// Returns true once the summary is queued, not once it is translated. _translating covers only the
// queueing request, so it is false again while the translation itself may still be pending.
QCoro::Task<bool> PaperDetailController::translateSummary(QString code, QString name) {
  const OwnerGuard guard(this);
  _translating = true;
  notify();
  const qint64 paperId = _paper.id();
  auto queued = co_await awaitLogged(guard, _api.paperDetail.translateSummary(paperId, code));
  if (!queued) co_return false;
  const bool ok = queued->ok();
  if (ok) {
    inform(QStringLiteral("%1 summary queued.").arg(name));
    // Detached, so the flag is cleared without waiting for the summaries to load.
    startDetached(loadSummaries(true));
  } else {
    showError(_host, QStringLiteral("The %1 summary could not be queued.").arg(name));
  }
  _translating = false;
  notify();
  co_return ok;
}

// An empty result means translation may go ahead. The connection is tested first, so an offline
// user without the spending right is told about the connection. With no payer name the text reads
// "Only members allowed to spend the owner’s credits can translate this paper."
std::optional<QString> PaperDetailController::translationBlockedReason() const {
  if (!_app.online()) return QStringLiteral("Translating a paper needs a connection.");
  if (can()) return std::nullopt;
  return QStringLiteral("Only members allowed to spend ") +
         payerName().value_or(QStringLiteral("the owner")) +
         QStringLiteral("\u2019s credits can translate this paper.");
}

// Gives an empty result when translation is blocked, when the awaited call yields nothing and when
// the service reports an error. Callers cannot tell these apart; the blocked and error cases have
// already shown their message here.
QCoro::Task<std::optional<PaperTranslationQuote>> PaperDetailController::quoteTranslation(QString code) {
  // Tested before any request, so a blocked user gets the reason instead of an estimate that could
  // not be used.
  if (const auto blocked = translationBlockedReason()) {
    showError(_host, *blocked);
    co_return std::nullopt;
  }
  const OwnerGuard guard(this);
  const qint64 paperId = _paper.id();
  auto quote = co_await awaitLogged(guard, _api.translations.quote(paperId, code));
  if (!quote) co_return std::nullopt;
  if (!quote->ok()) {
    showError(_host, QStringLiteral("The translation estimate could not be prepared. (%1)")
                         .arg(apiErrorMessage(quote->error())));
    co_return std::nullopt;
  }
  std::optional<PaperTranslationQuote> value = quote->value();
  co_return value;
}

// Takes no quote: only the paper id and the language code are sent, so showing the estimate first
// is up to the caller. True means the translation was queued, not finished.
QCoro::Task<bool> PaperDetailController::startTranslation(QString code, QString name) {
  // Checked again: the connection or the right may have changed while the
  // user read the estimate. The balance is the service's to judge.
  const std::optional<QString> refused = translationBlockedReason();
  if (refused) {
    showError(_host, *refused);
    co_return false;
  }
  const OwnerGuard guard(this);
  // Read before the wait, so the request keeps the paper that was open when the user confirmed.
  const qint64 paperId = _paper.id();
  auto started = co_await awaitLogged(guard, _api.translations.start(paperId, code));
  if (!started) co_return false;
  if (!started->ok()) {
    showError(_host, QStringLiteral("The paper translation could not be started. (%1)")
                         .arg(apiErrorMessage(started->error())));
    co_return false;
  }
  inform(QStringLiteral("%1 translation queued. You can keep reading while it runs.").arg(name));
  // Reached only after an accepted start; every refusal above returns without refreshing the
  // balance.
  refreshBalance();
  co_return true;
}

}  // namespace quorvel
