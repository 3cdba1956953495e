#pragma once

// The translations of one paper's pane: one summary into another language,
// and the whole paper after the user saw its estimate. A part of
// PaperDetailController; failures are shown as toasts, never thrown.

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

#include "models/paper_summaries.h"

namespace quorvel {

class AppController;
class AppHost;
class PaperDetailController;
class QuorvelApi;

class PaperTranslations : public QObject {
  Q_OBJECT

 public:
  // All of them outlive the part, which the pane's controller owns.
  PaperTranslations(QuorvelApi& api, AppController& app, AppHost& host, PaperDetailController& detail);

  // Queues the summary in the language `code`; `name` is the language's
  // name for the toasts. False when the service refused.
  QCoro::Task<bool> translateSummary(QString code, QString name);
  // Why the paper cannot be translated now, none when it can: offline, or a
  // member who may not spend the payer's credits. Both quote and start
  // refuse with it as their toast and send nothing.
  [[nodiscard]] std::optional<QString> translationBlockedReason() const;
  // The service's estimate for translating the whole paper; none on failure.
  QCoro::Task<std::optional<PaperTranslationQuote>> quoteTranslation(QString code);
  // Queues the translation; refused on this computer only for the blocked
  // reason (the balance is the service's to judge).
  QCoro::Task<bool> startTranslation(QString code, QString name);
  [[nodiscard]] bool translating() const { return _translating; }

 private:
  QuorvelApi& _api;
  AppController& _app;
  AppHost& _host;
  PaperDetailController& _detail;
  bool _translating = false;
};

}  // namespace quorvel
