#pragma once

// A project's membership: the member list with the user's own role and
// permissions, one member with per-member permission states, invitations sent
// and received, the invite link, the role matrix, the answer to an invitation
// request and recent activity. Plain values read when built.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

// One permission of one member.
struct PermissionState {
  QString key;
  QString label;
  QString group;
  bool granted = false;
  // Differs from the role's default.
  bool isOverride = false;
  // The user may change it.
  bool grantable = false;

  static PermissionState fromJson(const JsonPtr& json);
};

struct ProjectMemberRow {
  std::optional<QString> id;  // the membership's id
  QString userId;
  QString email;
  std::optional<QString> name;
  QString role = QStringLiteral("viewer");
  // The role as the service words it.
  QString roleLabel = QStringLiteral("Viewer");
  bool isOwner = false;
  bool isYou = false;
  std::optional<QString> colour;
  bool hasAvatar = false;
  std::optional<QDateTime> lastActiveAt;
  qint64 overrideCount = 0;
  // An ownership transfer to this member is pending.
  bool ownershipOffered = false;
  QList<PermissionState> permissions;

  static ProjectMemberRow fromJson(const JsonPtr& json);
  static ProjectMemberRow fromJson(const Json& json);

  // The trimmed name when it is not blank, else the e-mail address.
  [[nodiscard]] QString shownName() const;
  // The name as sent when not blank, else the e-mail address; " (you)" after it
  // for the signed-in user.
  [[nodiscard]] QString displayName() const;
};

// An invitation the project sent.
struct Invitation {
  qint64 id = 0;
  QString email;
  QString role = QStringLiteral("viewer");
  QString status = QStringLiteral("pending");
  std::optional<QDateTime> lastSentAt;
  std::optional<QString> invitedByName;

  static Invitation fromJson(const JsonPtr& json);
};

struct MemberList {
  QList<ProjectMemberRow> members;
  QList<Invitation> invitations;
  QList<QString> assignableRoles;
  QString yourRole = QStringLiteral("viewer");
  QList<QString> yourPermissions;

  static MemberList fromJson(const JsonPtr& json);
  static MemberList fromJson(const Json& json);

  [[nodiscard]] bool isOwner() const { return yourRole == QLatin1String("owner"); }
  // An owner can do everything; anyone else holds the permissions listed.
  [[nodiscard]] bool can(const QString& permission) const;
  [[nodiscard]] bool canInvite() const { return can(QStringLiteral("members.invite")); }
  [[nodiscard]] bool canManage() const { return can(QStringLiteral("members.manage")); }
  [[nodiscard]] bool canManageLink() const { return can(QStringLiteral("invite_link.manage")); }
  [[nodiscard]] bool isManager() const { return canInvite() || canManage() || canManageLink(); }
};

// An invitation addressed to the user.
struct ReceivedInvitation {
  qint64 id = 0;
  QString projectName = QStringLiteral("Untitled project");
  QString role = QStringLiteral("viewer");
  std::optional<QString> message;
  std::optional<QString> invitedByName;
  std::optional<QString> invitedByEmail;
  // The address it was sent to, partly hidden by the service.
  std::optional<QString> maskedEmail;
  std::optional<QDateTime> expiresAt;

  static ReceivedInvitation fromJson(const JsonPtr& json);
};

struct InviteLinkInfo {
  bool enabled = false;
  // The role a person joining by the link gets.
  QString role = QStringLiteral("viewer");
  // None while disabled or not made.
  std::optional<QString> url;
  std::optional<QDateTime> rotatedAt;

  static InviteLinkInfo fromJson(const JsonPtr& json);
  static InviteLinkInfo fromJson(const Json& json);
};

struct RoleMatrixRow {
  QString label;
  QList<QString> roles;
  std::optional<QString> note;

  static RoleMatrixRow fromJson(const JsonPtr& json);
};

struct RoleMatrixGroup {
  QString group;
  QList<RoleMatrixRow> rows;

  static RoleMatrixGroup fromJson(const JsonPtr& json);
};

struct RoleMatrix {
  // The column order of the matrix.
  QList<QString> roles;
  QList<RoleMatrixGroup> groups;

  static RoleMatrix fromJson(const JsonPtr& json);
  static RoleMatrix fromJson(const Json& json);
};

struct InviteOutcome {
  QString email;
  QString result;  // "sent" when an invitation went out

  static InviteOutcome fromJson(const JsonPtr& json);
};

struct InviteResponse {
  QList<InviteOutcome> outcomes;
  std::optional<QString> notice;

  static InviteResponse fromJson(const JsonPtr& json);
  static InviteResponse fromJson(const Json& json);

  // The lower-cased addresses that were sent an invitation, each once, in the
  // order first seen; empty when nobody new was invited.
  [[nodiscard]] QList<QString> sent() const;
};

struct ActivityEvent {
  std::optional<QString> actorUserId;
  QString actorName = QStringLiteral("Someone");
  std::optional<QString> actorColour;
  QString what;
  QDateTime createdAt;

  // `now` stands in for a missing or unparsable "created_at".
  static ActivityEvent fromJson(const JsonPtr& json, const QDateTime& now);
};

// The role with its first character in upper case ("commenter": "Commenter").
QString roleLabel(const QString& role);

// A stable avatar colour for a name, as 0xAARRGGBB, for when a member's own
// colour is missing or does not parse.
struct PeopleColours {
  static quint32 forName(const QString& name);
};

}  // namespace quorvel
