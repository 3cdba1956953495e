#pragma once

// The tablet's people page of the open project: who is here now and where,
// what happened lately, the members, an e-mail invite box and the
// invitations the user received. Roles and the invite link stay on the web.
// The data belong to the project's PeopleController and its session; the
// page keeps only the live activity list and what its sends answered.

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include "design/kit_widget.h"
#include "models/people.h"
#include "ui/kit/columns.h"

namespace quorvel {

class AppHost;
class Clock;
class PeopleController;
class ProjectSession;
class TabletPage;
class TButton;
class TTextField;
struct SseEvent;

class PeopleScreen : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kActivityLimit = 20;
  static inline const QString kNothingYet = QStringLiteral("Nothing yet.");

  // The controller is the session's own; the page neither owns nor disposes it.
  PeopleScreen(ProjectSession& session, PeopleController& controller, AppHost& host, Clock& clock,
               QWidget* parent = nullptr);
  ~PeopleScreen() override;

  QCoro::Task<> pullActivity();
  QCoro::Task<> sendInvite();
  QCoro::Task<> accept(ReceivedInvitation invitation);
  QCoro::Task<> decline(ReceivedInvitation invitation);

  [[nodiscard]] const QList<ActivityEvent>& activity() const { return _activity; }
  // One line per answered address, in the order the answers came.
  [[nodiscard]] const QStringList& outcomeLines() const { return _outcomeLines; }
  [[nodiscard]] TTextField* inviteField() const { return _field; }
  [[nodiscard]] TButton* inviteButton() const { return _invite; }
  // The two-column frame, none while the page shows a spinner, error or no project.
  [[nodiscard]] TTwoColumns* columns() const { return _columns; }
  [[nodiscard]] TabletPage* page() const { return _page; }

 private:
  void onActivity(const SseEvent& event);
  void queueRebuild();
  void rebuild();
  void bindControllerLoad();
  [[nodiscard]] QWidget* buildBody();
  [[nodiscard]] QWidget* buildPresenceAndActivity();
  [[nodiscard]] QWidget* buildMembersAndInvite();
  [[nodiscard]] QWidget* buildInvitationCard(const ReceivedInvitation& invitation);
  void showFailure(const std::exception_ptr& error);

  QPointer<ProjectSession> _session;
  QPointer<PeopleController> _controller;
  AppHost& _host;
  Clock& _clock;
  TabletPage* _page = nullptr;
  QPointer<TTwoColumns> _columns;
  // Kept across rebuilds so typing is never interrupted.
  QWidget* _inviteRow = nullptr;
  TTextField* _field = nullptr;
  TButton* _invite = nullptr;
  QList<ActivityEvent> _activity;
  QStringList _outcomeLines;
  QList<bool> _outcomeSent;
  bool _rebuildQueued = false;
  bool _ownEdit = false;
  qint64 _activityGeneration = 0;
};

}  // namespace quorvel
