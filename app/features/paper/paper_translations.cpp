/*
 * Sends translation requests for the paper shown by the detail controller and reports the outcome
 * to the user. Each request follows one path: take an owner guard, read the paper's id, await the
 * service, stop if no result came back, then show a message for success or failure. Whole-paper
 * translation has two steps, an estimate and a start, and both first ask translationBlockedReason.
 */
#include "features/paper/paper_translations.h"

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

void showError(AppHost& host, const QString& text) {
  AppHost::MessageOptions options;
  options.error = true;
  host.showMessage(text, options);
}

}  // namespace

// The detail controller becomes the QObject parent and so deletes this object with itself.
PaperTranslations::PaperTranslations(QuorvelApi& api, AppController& app, AppHost& host,
                                     PaperDetailController& detail)
    : QObject(&detail), _api(api), _app(app), _host(host), _detail(detail) {}

// The texts are taken by value because the coroutine still uses `name` after it was suspended,
// when a caller's reference might no longer be valid.
QCoro::Task<bool> PaperTranslations::translateSummary(QString code, QString name) {
  const OwnerGuard guard(this);
  // Set and announced before the request, so that listeners already see translating() as true
  // while it is under way.
  _translating = true;
  _detail.notify(PaperDetailController::actionsChanged);
  const qint64 paperId = _detail.paper().id();
  auto queued = co_await awaitLogged(guard, _api.paperDetail.translateSummary(paperId, code));
  // Without a result, the coroutine ends before it touches a member or shows a message.
  if (!queued) co_return false;
  const bool ok = queued->ok();
  if (ok) {
    _detail.inform(QStringLiteral("%1 summary queued.").arg(name));
    // Started without waiting for it, so the flag below is cleared once the request is answered
    // and does not depend on the reload.
    startDetached(_detail.loadSummaries(true));
  } else {
    showError(_host, QStringLiteral("The %1 summary could not be queued.").arg(name));
  }
  _translating = false;
  _detail.notify(PaperDetailController::actionsChanged);
  co_return ok;
}

std::optional<QString> PaperTranslations::translationBlockedReason() const {
  // The connection is tested first, so an offline user is told about that even when the right to
  // spend is missing as well.
  if (!_app.online()) return QStringLiteral("Translating a paper needs a connection.");
  if (_detail.can()) return std::nullopt;
  return QStringLiteral("Only members allowed to spend ") +
         _detail.payerName().value_or(QStringLiteral("the owner")) +
         QStringLiteral("\u2019s credits can translate this paper.");
}

QCoro::Task<std::optional<PaperTranslationQuote>> PaperTranslations::quoteTranslation(QString code) {
  // Ends before the service is asked, so a blocked user gets one message and no request is made.
  if (const auto blocked = translationBlockedReason()) {
    showError(_host, *blocked);
    co_return std::nullopt;
  }
  const OwnerGuard guard(this);
  const qint64 paperId = _detail.paper().id();
  auto quote = co_await awaitLogged(guard, _api.translations.quote(paperId, code));
  if (!quote) co_return std::nullopt;
  if (!quote->ok()) {
    // The service's own error text goes in parentheses after the general sentence.
    showError(_host, QStringLiteral("The translation estimate could not be prepared. (%1)")
                         .arg(apiErrorMessage(quote->error())));
    co_return std::nullopt;
  }
  std::optional<PaperTranslationQuote> value = quote->value();
  co_return value;
}

QCoro::Task<bool> PaperTranslations::startTranslation(QString code, QString name) {
  // Checked again: the connection or the right may have changed while the
  // user read the estimate. The balance is the service's to judge.
  const std::optional<QString> refused = translationBlockedReason();
  if (refused) {
    showError(_host, *refused);
    co_return false;
  }
  const OwnerGuard guard(this);
  const qint64 paperId = _detail.paper().id();
  auto started = co_await awaitLogged(guard, _api.translations.start(paperId, code));
  if (!started) co_return false;
  if (!started->ok()) {
    showError(_host, QStringLiteral("The paper translation could not be started. (%1)")
                         .arg(apiErrorMessage(started->error())));
    co_return false;
  }
  _detail.inform(QStringLiteral("%1 translation queued. You can keep reading while it runs.").arg(name));
  // Reached only once the service accepted the start; a refusal returns above and leaves the shown
  // balance alone.
  _detail.refreshBalance();
  co_return true;
}

}  // namespace quorvel

#include "moc_paper_translations.cpp"
