/*
 * Makes each controller from the one facade and application state that the recipes hold by
 * reference, so both must outlive whatever is made here. Controllers returned as plain pointers
 * belong to the given `parent`, or to the caller when it is null; those returned as `unique_ptr`
 * belong to the caller. The remaining methods hand the facade to a free function and pass on its
 * result.
 */
#include "features/account/app_controllers.h"

#include "features/account/account_controller.h"
#include "features/account/credit_activity_controller.h"
#include "features/account/feedback_submission.h"
#include "features/account/lab_pool_controller.h"
#include "features/account/price_list_controller.h"
#include "features/mobile_shell/tablet_writings.h"
#include "features/notes/quick_note.h"
#include "features/notifications/notifications_controller.h"
#include "features/paper/cost_quotes.h"
#include "features/projects/low_balance_controller.h"
#include "features/projects/projects_controller.h"
#include "features/projects/received_invitations_controller.h"
#include "features/search/palette_search.h"
#include "features/search/search_controller.h"
#include "models/feedback_draft.h"
#include "models/project.h"
#include "state/app_controller.h"
#include "state/project_session.h"

namespace quorvel {

ProjectsController* AppControllers::projects(QString sort, QObject* parent) const {
  return new ProjectsController(_api, _app, std::move(sort), parent);
}

ReceivedInvitationsController* AppControllers::receivedInvitations(QObject* parent) const {
  return new ReceivedInvitationsController(_api, parent);
}

LowBalanceController* AppControllers::lowBalance(QObject* parent) const {
  return new LowBalanceController(_api, _app, parent);
}

CreditActivityController* AppControllers::creditActivity(AppHost& host, Clock& clock, QObject* parent) const {
  return new CreditActivityController(_api, host, clock, parent);
}

LabPoolController* AppControllers::labPool(AppHost& host, Clock& clock, QObject* parent) const {
  return new LabPoolController(_api, host, clock, parent);
}

AccountController* AppControllers::account(QObject* parent) const {
  return new AccountController(_api, _app, parent);
}

PriceListController* AppControllers::priceList(QObject* parent) const {
  return new PriceListController(_api, parent);
}

CostQuotes* AppControllers::prices(QObject* parent) const { return new CostQuotes(_api, parent); }

TabletWritings* AppControllers::tabletWritings(QObject* parent) const {
  return new TabletWritings(_api, _app, parent);
}

// The session gets its controller inputs before it is handed out, so a caller need not set them.
// The host is passed by reference and stays the caller's.
std::unique_ptr<ProjectSession> AppControllers::projectSession(std::optional<Project> record,
                                                               QString projectId, AppHost& host) const {
  auto session = std::make_unique<ProjectSession>(_api, _app, std::move(record), std::move(projectId));
  session->setControllerInputs(_app, host);
  return session;
}

// `context` is copied into the coroutine, but `draft` is only referenced, so the caller keeps the
// draft alive until the task has finished.
QCoro::Task<> AppControllers::sendFeedback(const FeedbackDraft& draft, FeedbackContext context) const {
  QuorvelApi& api = _api;
  co_await submitFeedback(api, draft, context);
}

SearchController* AppControllers::search(QObject* parent) const {
  return new SearchController(_api, _app, parent);
}

std::unique_ptr<NotificationsController> AppControllers::notifications() const {
  return std::make_unique<NotificationsController>(_api, _app);
}

// The `quorvel::` is needed: inside the class the plain name finds this method, which hides the
// free function of the same name. This is no coroutine itself; it returns the free function's
// task, and the texts are moved into that call.
QCoro::Task<PaletteFinds> AppControllers::findInProject(QString projectId, QString text) const {
  return quorvel::findInProject(_api, std::move(projectId), std::move(text));
}

QCoro::Task<std::optional<QString>> AppControllers::quickNotePaperTitle(qint64 paperId) const {
  return quorvel::quickNotePaperTitle(_api, paperId);
}

}  // namespace quorvel
