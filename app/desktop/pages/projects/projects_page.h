#pragma once

// The projects home: where the user finds, opens, creates and manages
// projects and answers invitations. Top to bottom: the account chrome with
// the search, "New project", the credit meter, the bell and the user menu, then a centred column with the
// greeting, the received invitations, the resume card, the projects section and the drop hint. The page owns
// its projects and invitations controllers for as long as it is shown and rebuilds from them, the preferences
// and the application controller; the card and dialog actions are its own operations.

#include <QDateTime>
#include <QPointer>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "features/projects/projects_home_text.h"
#include "models/people.h"
#include "models/project.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class AccountChrome;
class DButton;
class DSearchField;
class DesktopServices;
class InvitationsPanel;
class LowBalanceBanner;
class LowBalanceController;
class ProjectCard;
class ProjectsController;
class ProjectsSection;
class ReceivedInvitationsController;
class ResumeCard;
class TextLabel;

class ProjectsPage : public KitWidget {
  Q_OBJECT

 public:
  // The services outlive the page. Loads the first page of projects and the
  // received invitations at once.
  explicit ProjectsPage(DesktopServices& services, QWidget* parent = nullptr);
  ~ProjectsPage() override;

  // The page's operations, as the cards, dialogs and invitation rows run
  // them; none of them throws.
  QCoro::Task<> create();
  QCoro::Task<> rename(Project project);
  QCoro::Task<> setArchived(Project project, bool archived);
  QCoro::Task<> remove(Project project);
  QCoro::Task<> removePermanently(Project project);
  QCoro::Task<> restore(Project project);
  QCoro::Task<> leave(Project project);
  QCoro::Task<> acceptInvitation(ReceivedInvitation invitation);
  QCoro::Task<> declineInvitation(ReceivedInvitation invitation);
  void clearSearch();
  // Each dropped folder becomes a project, one after another.
  QCoro::Task<> dropped(QStringList paths);

  // Read by tests and the screens gallery.
  [[nodiscard]] ProjectsController& controller() const { return *_controller; }
  [[nodiscard]] ReceivedInvitationsController& invitations() const { return *_invitations; }
  [[nodiscard]] LowBalanceController& balance() const { return *_balance; }
  [[nodiscard]] LowBalanceBanner* banner() const { return _banner; }
  [[nodiscard]] ProjectsSection* section() const { return _section; }
  [[nodiscard]] DSearchField* searchField() const { return _search; }
  [[nodiscard]] DButton* newProjectButton() const { return _newProject; }
  [[nodiscard]] AccountChrome* chrome() const { return _chrome; }
  [[nodiscard]] QString greeting() const;
  [[nodiscard]] QString summary() const;
  // Null while not shown.
  [[nodiscard]] InvitationsPanel* invitationsPanel() const { return _invitationsPanel; }
  [[nodiscard]] ResumeCard* resumeCard() const { return _resume; }
  [[nodiscard]] QList<ProjectCard*> cards() const;
  // The names on the cards shown, in order.
  [[nodiscard]] QStringList shownNames() const;
  [[nodiscard]] bool dragging() const { return _dragging; }

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  // The constructor's steps.
  void buildChrome();
  void buildColumn();
  void follow();
  void runAction(ProjectAction action, const Project& project);
  void openRequestedDialog();
  // Opens the first-run welcome guide when it is due and the page is on top.
  void startWelcomeGuide();
  void openProject(const QString& projectId);
  [[nodiscard]] QDateTime now() const;
  // Shows an error toast with the failure's message.
  void showFailure(const std::exception_ptr& failure);

  DesktopServices& _services;
  ProjectsController* _controller = nullptr;
  ReceivedInvitationsController* _invitations = nullptr;
  LowBalanceController* _balance = nullptr;
  LowBalanceBanner* _banner = nullptr;

  DSearchField* _search = nullptr;
  DButton* _newProject = nullptr;
  AccountChrome* _chrome = nullptr;
  QScrollArea* _scroll = nullptr;
  QWidget* _column = nullptr;
  TextLabel* _greeting = nullptr;
  TextLabel* _summary = nullptr;
  QVBoxLayout* _invitationsSlot = nullptr;
  InvitationsPanel* _invitationsPanel = nullptr;
  QList<qint64> _shownInvitations;
  QVBoxLayout* _resumeSlot = nullptr;
  ResumeCard* _resume = nullptr;
  QString _resumeKey;
  ProjectsSection* _section = nullptr;
  QWidget* _dropHint = nullptr;
  QWidget* _dropOverlay = nullptr;
  bool _dragging = false;
  bool _requestScheduled = false;
};

}  // namespace quorvel
