#pragma once

// The recipes of the controllers that belong to no one project: the projects
// home's, the notifications', and the reads of the command palette and the
// quick note. Each form's locator holds one, made by the composition root
// from the service's facade and the application's state, so a view gets its
// controllers here and never holds the facade itself.

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace quorvel {

class AccountController;
class AppController;
class AppHost;
class Clock;
class CostQuotes;
class CreditActivityController;
class LabPoolController;
class LowBalanceController;
class PriceListController;
class Project;
class ProjectSession;
class FeedbackDraft;
struct FeedbackContext;
class NotificationsController;
class ProjectsController;
class QuorvelApi;
class ReceivedInvitationsController;
class SearchController;
class TabletWritings;
struct PaletteFinds;

class AppControllers {
 public:
  AppControllers(QuorvelApi& api, AppController& app) : _api(api), _app(app) {}

  // The projects home's controllers, owned by `parent`.
  [[nodiscard]] ProjectsController* projects(QString sort, QObject* parent) const;
  [[nodiscard]] ReceivedInvitationsController* receivedInvitations(QObject* parent) const;
  [[nodiscard]] LowBalanceController* lowBalance(QObject* parent) const;
  // The signed-in account's profile, plan and storage, owned by `parent`;
  // nothing is fetched before its load.
  [[nodiscard]] AccountController* account(QObject* parent) const;
  // The credit views of the account page, owned by `parent`; none fetches
  // anything before its load.
  [[nodiscard]] CreditActivityController* creditActivity(AppHost& host, Clock& clock, QObject* parent) const;
  [[nodiscard]] LabPoolController* labPool(AppHost& host, Clock& clock, QObject* parent) const;
  [[nodiscard]] PriceListController* priceList(QObject* parent) const;
  // The service's prices, for a capture's credit line; owned by `parent`.
  [[nodiscard]] CostQuotes* prices(QObject* parent) const;
  // The open project's writings for the tablet's Writing screen.
  [[nodiscard]] TabletWritings* tabletWritings(QObject* parent) const;
  // A session for one project (its record when cached), its controllers
  // made with the form's host; not opened yet.
  [[nodiscard]] std::unique_ptr<ProjectSession> projectSession(std::optional<Project> record,
                                                               QString projectId, AppHost& host) const;
  // Sends the feedback draft with its context; throws what the service said.
  [[nodiscard]] QCoro::Task<> sendFeedback(const FeedbackDraft& draft, FeedbackContext context) const;
  // The search over every project of the account, owned by `parent`; its
  // recent searches are read only when asked for.
  [[nodiscard]] SearchController* search(QObject* parent) const;
  // The signed-in account's notifications, not started yet.
  [[nodiscard]] std::unique_ptr<NotificationsController> notifications() const;

  // Papers and notes of the project that match the palette's text; never
  // fails. Runs on the facade alone, so it may outlive the palette.
  [[nodiscard]] QCoro::Task<PaletteFinds> findInProject(QString projectId, QString text) const;
  // The title of the paper a quick note is about; none when it cannot be read.
  [[nodiscard]] QCoro::Task<std::optional<QString>> quickNotePaperTitle(qint64 paperId) const;

 private:
  QuorvelApi& _api;
  AppController& _app;
};

}  // namespace quorvel
