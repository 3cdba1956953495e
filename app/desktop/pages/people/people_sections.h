#pragma once

// The cards of the people page, each rebuilt from the project's people
// controller: who is here now, the members with their row actions, the
// invitations by e-mail, the pending invitations, the invite link, what each
// role may do and the recent activity; and the role picker they share.
// Every change goes through the controller; a failure becomes one error
// toast, and nothing is shown for a card that went away meanwhile.

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "data/api/presence_member.h"
#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/pages/people/invite_draft.h"
#include "models/people.h"

class QLineEdit;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DMenu;
class DSegmentedBase;
class DTextField;
class DToggle;
class DesktopServices;
class MemberFace;
class PeopleController;
class TextLabel;

// ---- Role picker ------------------------------------------------------------------

struct RoleOption {
  QString value;
  QString label;
  QString description;
};
// Viewer, Commenter, Editor and Admin, in that order; the owner is never offered.
const QList<RoleOption>& roleOptions();

struct RoleMenuAction {
  QString label;
  Icon icon;
  std::function<void()> onTap;
  bool danger = false;
};

// The drop-down of roles under a trigger; roles the service does not let the
// user hand out are shown but cannot be chosen.
class RolePickerMenu final : public QObject {
  Q_OBJECT
 public:
  RolePickerMenu(std::optional<QString> current, QStringList assignable,
                 std::function<void(const QString&)> onSelected, QList<RoleMenuAction> actions = {},
                 QString heading = {}, double width = 300, QObject* parent = nullptr);
  void toggle(QWidget* anchor);
  [[nodiscard]] DMenu* menu() const { return _menu; }
  // The row the keyboard starts on: the first choosable role, else the
  // first action, else none (the panel itself).
  [[nodiscard]] int focusIndex() const;

 private:
  DMenu* _menu;
  int _focus = -1;
};

// ---- Here now and recent activity -------------------------------------------------

class HereNowSection final : public QWidget {
  Q_OBJECT
 public:
  HereNowSection(DesktopServices& services, QString projectId, QWidget* parent = nullptr);
  ~HereNowSection() override;
  // Only the rows and the status line change; the card stays. A person
  // still present keeps their row, updated where it shows something else;
  // rows are made only for people who arrived and taken away only for those
  // who left. Answers the widgets whose size may have changed, for the
  // caller to lay out.
  QList<QWidget*> update(const QList<PresenceMember>& roster, const QList<ProjectMemberRow>& members,
                         bool live);
  [[nodiscard]] int rowCount() const { return _rows; }
  [[nodiscard]] QString trailingText() const;

 private:
  class PersonRow;

  DesktopServices& _services;
  QString _projectId;
  // The rows in the roster's order, each under its person's key.
  QList<PersonRow*> _people;
  QWidget* _alone = nullptr;
  QVBoxLayout* _body = nullptr;
  TextLabel* _trailing = nullptr;
  QWidget* _dot = nullptr;
  int _rows = 0;
};

QWidget* makeRecentActivitySection(PeopleController& people, const QDateTime& now);

// ---- Role matrix ------------------------------------------------------------------

// "VIEWER", "COMM.", "EDITOR", "ADMIN", "OWNER"; any other key in capitals.
QString roleMatrixHeader(const QString& role);
QWidget* makeRoleMatrixSection(const std::optional<RoleMatrix>& roles);

// ---- Members ----------------------------------------------------------------------

struct MembersSectionHandlers {
  std::function<void()> onInvite;
  std::function<void()> onLeave;
  std::function<void(const ProjectMemberRow&, const QString&)> onSetRole;
  std::function<void(const ProjectMemberRow&)> onPermissions;
  std::function<void(const ProjectMemberRow&)> onTransfer;
  std::function<void(const ProjectMemberRow&)> onRemove;
};

class MembersSection final : public QWidget {
  Q_OBJECT
 public:
  MembersSection(DesktopServices& services, PeopleController& people, MembersSectionHandlers handlers,
                 QWidget* parent = nullptr);
  // Only the status lines and live dots change, after a roster change.
  void updatePresence(const QList<PresenceMember>& roster);
  [[nodiscard]] QList<DButton*> roleButtons() const { return _roleButtons; }

 private:
  QWidget* memberRow(const ProjectMemberRow& member);

  DesktopServices& _services;
  QPointer<PeopleController> _people;
  MembersSectionHandlers _handlers;
  struct StatusLine {
    QString userId;
    ProjectMemberRow member;
    // The member's last activity, in UTC.
    std::optional<QDateTime> activeAt;
    TextLabel* label = nullptr;
    QWidget* dot = nullptr;
    MemberFace* face = nullptr;
    // What the line shows now: a roster change restyles only the lines it changes.
    QString shown;
    int tone = -1;
  };
  QList<StatusLine> _statusLines;
  QList<DButton*> _roleButtons;
  QList<RolePickerMenu*> _menus;
};

// ---- Invite link and pending invitations ------------------------------------------

bool peopleHasPendingInvitations(const MemberList& members);

class InviteLinkSection final : public QWidget {
  Q_OBJECT
 public:
  InviteLinkSection(DesktopServices& services, PeopleController& people, QWidget* parent = nullptr);
  void refresh();
  [[nodiscard]] bool copied() const { return _copied; }

 private:
  QCoro::Task<> toggle();
  QCoro::Task<> rotate();
  QCoro::Task<> copy(QString url);
  QCoro::Task<> setRole(QString role);

  DesktopServices& _services;
  QPointer<PeopleController> _people;
  QVBoxLayout* _column = nullptr;
  bool _busy = false;
  bool _copied = false;
  qint64 _copyGeneration = 0;
};

QWidget* makePendingInvitationsSection(DesktopServices& services, PeopleController& people,
                                       const QDateTime& now);

// ---- Invite by e-mail -------------------------------------------------------------

// Where each chip and the input go in a chip field `width` wide.
struct ChipPlacement {
  QList<QPointF> chips;
  QRectF input;
  double height = 0;
};
ChipPlacement placeChips(const QList<double>& chipWidths, double width, double chipHeight = 24);
// The chip's width for its address and problem, measured in the fonts shown.
double chipWidthOf(const QFontMetricsF& address, const QFontMetricsF& problem, const QString& email,
                   std::optional<DraftProblem> problemOf);

class ChipField;

class InviteByEmailSection final : public QWidget {
  Q_OBJECT
 public:
  InviteByEmailSection(DesktopServices& services, PeopleController& people, QWidget* parent = nullptr);
  // The controller changed: marks, counts and the busy state follow.
  void refresh();
  [[nodiscard]] QLineEdit* input() const;
  [[nodiscard]] const QStringList& draft() const { return _emails; }
  [[nodiscard]] QString role() const;
  [[nodiscard]] DButton* sendButton() const { return _send; }
  [[nodiscard]] ChipField* chipField() const { return _field; }
  void setNoteOpen(bool open);
  void setNoteText(const QString& text);
  // The draft's pieces, as typing or pasting would make them.
  bool commit(const QString& text);
  void removeChip(const QString& email);
  QCoro::Task<> send();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void onChanged(const QString& text);
  [[nodiscard]] QStringList memberEmails() const;
  [[nodiscard]] QStringList invitedEmails() const;
  [[nodiscard]] QStringList sendable() const;
  void rebuildExtras();

  DesktopServices& _services;
  QPointer<PeopleController> _people;
  QStringList _emails;
  std::optional<QString> _role;
  bool _noteOpen = false;
  QString _noteText;
  ChipField* _field = nullptr;
  DButton* _roleButton = nullptr;
  RolePickerMenu* _roleMenu = nullptr;
  DButton* _send = nullptr;
  QVBoxLayout* _extras = nullptr;
  DTextField* _note = nullptr;
};

}  // namespace quorvel
