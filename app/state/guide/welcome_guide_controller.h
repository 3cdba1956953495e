#pragma once

// The first-run welcome guide: when it opens by itself, reopening it from a
// menu, moving between its five cards, reporting how a first run ended, the
// sample project and paper it demonstrates on, and the credit figures its
// first card quotes. One instance lives as long as the process; a sign-out or
// a new token forgets everything of the account.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "data/api/account_api.h"
#include "data/api/credits_api.h"
#include "data/api/library_api.h"
#include "data/async/owner_guard.h"
#include "data/async/shared_run.h"
#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/credit_catalogue.h"
#include "models/credits.h"
#include "models/json.h"
#include "models/project.h"
#include "state/guide/guide_steps.h"
#include "state/guide/welcome_guide_model.h"

namespace quorvel {

class ApiClient;
class PlatformGatesController;

class WelcomeGuideController : public ChangeNotifier, public WelcomeGuideModel {
  Q_OBJECT

 public:
  WelcomeGuideController(ApiClient& client, PlatformGatesController& gates, QObject* parent = nullptr);
  WelcomeGuideController(ApiClient& client, PlatformGatesController& gates, Clock& clock,
                         QObject* parent = nullptr);
  ~WelcomeGuideController() override;

  // The application's online and signed-in state; a sign-out or a new token
  // forgets the guide state.
  void configure(bool online, bool signedIn);
  // The "/users/me" record.
  void updateUser(const Json& user);

  // Whether the guide should open by itself now; `covered` is true when the
  // asking page is not the topmost view.
  [[nodiscard]] bool firstRunDue(const QList<Project>& projects, bool covered) const;
  // Opens the first-run guide when it is due, once the credit figures are known.
  QCoro::Task<> startFirstRun(QList<Project> projects, bool covered);
  // Credit figures the caller already holds; saves the guide's own requests.
  void provideCredits(const std::optional<CreditCatalogue>& catalogue,
                      const std::optional<CreditSummary>& summary);
  // Loads the credit figures unless they are known; concurrent callers share
  // one load. Never fails: a failure is logged and the next call tries again.
  QCoro::Task<> loadCredits();
  void goTo(int index);
  void dispose();

  // The first sample project that is neither archived nor deleted.
  [[nodiscard]] static std::optional<Project> sampleOf(const QList<Project>& projects);

  // WelcomeGuideModel
  [[nodiscard]] bool isOpen() const override { return _open; }
  [[nodiscard]] int stepIndex() const override { return _step; }
  [[nodiscard]] std::optional<QList<GuideStep>> steps(GuideForm form) const override;
  void next() override;
  void back() override;
  void finish(GuideOutcome outcome) override;
  [[nodiscard]] std::optional<QString> sampleProjectId() const override { return _sampleProjectId; }
  QCoro::Task<std::optional<qint64>> loadSamplePaper() override;
  std::optional<GuideHold> reopen(const QList<Project>& projects) override;
  [[nodiscard]] ChangeNotifier* notifier() override { return this; }

  [[nodiscard]] GuideEntry entry() const { return _entry; }
  // None until a user record is known.
  [[nodiscard]] std::optional<bool> pending() const { return _pending; }
  [[nodiscard]] bool supportSession() const { return _supportSession; }
  [[nodiscard]] std::optional<qint64> samplePaperId() const { return _samplePaperId; }
  [[nodiscard]] bool creditsReady() const { return _creditsReady; }
  [[nodiscard]] bool finishedHere() const { return _finishedHere; }
  [[nodiscard]] bool signedIn() const { return _signedIn; }
  [[nodiscard]] bool online() const { return _online; }
  [[nodiscard]] bool disposed() const { return _disposed; }

  // Completes once the outcome report that finish() started (if any) is done.
  QCoro::Task<> reported();

 private:
  void notify();
  void begin(GuideEntry entry, const std::optional<QString>& sampleProjectId);
  [[nodiscard]] bool paused() const;
  QCoro::Task<> runCredits(SharedRun<> run);
  // The cards can be built: credits known, an offer, a priced full paper.
  [[nodiscard]] bool cardsAvailable() const;
  // A reopened guide waits for the credits and closes again when the cards
  // cannot be built from them, so no empty guide stays on screen.
  QCoro::Task<> closeWithoutCards();
  QCoro::Task<> fetchCredits();
  QCoro::Task<> runReport(GuideOutcome outcome, SharedRun<> run);
  QCoro::Task<> report(GuideOutcome outcome);

  ApiClient& _client;
  PlatformGatesController& _gates;
  Clock& _clock;
  AccountApi _account;
  CreditsApi _credits;
  LibraryApi _library;

  bool _open = false;
  int _step = 0;
  GuideEntry _entry = GuideEntry::first;
  std::optional<bool> _pending;
  bool _supportSession = false;
  std::optional<QString> _sampleProjectId;
  std::optional<qint64> _samplePaperId;
  bool _sampleLoaded = false;
  bool _finishedHere = false;
  std::optional<AccountTrial> _welcomeCredits;
  std::optional<CreditCatalogue> _catalogue;
  bool _creditsReady = false;
  // The running credits load, shared by its callers; forgotten after a failure
  // so that the next call tries again.
  std::optional<SharedRun<>> _creditsLoad;
  // The last outcome report.
  std::optional<SharedRun<>> _report;
  bool _signedIn = false;
  bool _online = true;
  qint64 _tokenGeneration = -1;
  // Raised whenever the account's state is forgotten; fences late answers.
  qint64 _generation = 0;
  bool _disposed = false;
};

}  // namespace quorvel
