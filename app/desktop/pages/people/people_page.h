#pragma once

// The people mode of an open project: who belongs to it and with which role,
// who is in it now, inviting by e-mail and by link, the pending invitations,
// what each role may do and, for managers, the recent activity. The page
// takes the session's people controller (the session owns it), loads it
// when it has nothing, follows the project's "activity" events, and claims
// the chrome with the number of people online while presence is live.
//
// A change of the controller rebuilds the cards from it; a change of the
// roster only updates the "Here now" card and the members' status lines.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include "features/people/people_controller.h"
#include "models/people.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DesktopServices;
class HereNowSection;
class InviteByEmailSection;
class InviteLinkSection;
class MembersSection;
class ProjectSession;

class PeoplePage final : public QWidget {
  Q_OBJECT
 public:
  PeoplePage(DesktopServices& services, ProjectSession& session, QWidget* parent = nullptr);
  ~PeoplePage() override;

  [[nodiscard]] PeopleController* controller() const { return _controller; }
  [[nodiscard]] InviteByEmailSection* inviteSection() const { return _invite; }
  [[nodiscard]] InviteLinkSection* linkSection() const { return _link; }
  [[nodiscard]] HereNowSection* hereNow() const { return _hereNow; }
  [[nodiscard]] MembersSection* membersSection() const { return _members; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  // How often the cards were built from the controller.
  [[nodiscard]] int builds() const { return _builds; }

  void goToInvite();
  QCoro::Task<> leave();
  QCoro::Task<> setRole(ProjectMemberRow member, QString role);
  QCoro::Task<> remove(ProjectMemberRow member);
  QCoro::Task<> transfer(ProjectMemberRow member);

 private:
  void rebuild();
  void onSession();
  void onController();
  void claimChrome();
  [[nodiscard]] bool presenceLive() const;
  [[nodiscard]] QString projectName() const;

  DesktopServices& _services;
  QPointer<ProjectSession> _session;
  QPointer<PeopleController> _controller;
  QScrollArea* _scroll = nullptr;
  QVBoxLayout* _column = nullptr;
  HereNowSection* _hereNow = nullptr;
  InviteByEmailSection* _invite = nullptr;
  InviteLinkSection* _link = nullptr;
  MembersSection* _members = nullptr;
  bool _inviteHandled = false;
  bool _invitePending = false;
  bool _scrollPending = false;
  bool _activityAsked = false;
  int _builds = 0;
};

}  // namespace quorvel
