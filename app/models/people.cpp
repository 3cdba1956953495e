/*
 * Reads project members, invitations, the invite link, the role matrix and activity from JSON into
 * plain values, and offers a few helpers for showing them. Each fromJson wraps the JSON in its
 * wire type, takes the fields one by one and puts a fallback in place where one is named. Nested
 * lists go through valuesFrom with the row's type, so a member list brings its members, and those
 * their permissions, in one call. The returned lists are positional: swapping two values of the
 * same type still compiles but fills the wrong fields.
 */
#include "models/people.h"

#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/projects_wire.h"

namespace quorvel {

PermissionState PermissionState::fromJson(const JsonPtr& json) {
  const PermissionStateWire permission(json);
  return {textOr(permission.key()),          textOr(permission.label()),
          textOr(permission.group()),        onlyTrue(permission.granted()),
          onlyTrue(permission.isOverride()), onlyTrue(permission.grantable())};
}

// --- members ------------------------------------------------------------------------

ProjectMemberRow ProjectMemberRow::fromJson(const JsonPtr& json) {
  // A missing role falls back to viewer, as in the other readers here, and its label to match. The
  // name has no fallback at this point; shownName and displayName put the email in its place.
  const MemberWire member(json);
  return {jsonStringAt(member, "id"),
          textOr(member.userId()),
          textOr(member.email()),
          jsonStringAt(member, "name"),
          textOr(member.role(), QStringLiteral("viewer")),
          textOr(member.roleLabel(), QStringLiteral("Viewer")),
          onlyTrue(member.isOwner()),
          onlyTrue(member.isYou()),
          jsonStringAt(member, "colour"),
          onlyTrue(member.hasAvatar()),
          timeOf(member.lastActiveAt()),
          member.overrideCount().value_or(0),
          onlyTrue(member.ownershipOffered()),
          valuesFrom<PermissionState>(member.permissions())};
}

// Builds a pointer with no owner around the caller's object, so nothing is copied or freed. The
// object must stay alive for as long as that pointer is used.
ProjectMemberRow ProjectMemberRow::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

QString ProjectMemberRow::shownName() const {
  // A missing name and one of only spaces both end up empty here, and so both give the email.
  const QString trimmed = name.value_or(QString()).trimmed();
  return trimmed.isEmpty() ? email : trimmed;
}

QString ProjectMemberRow::displayName() const {
  // Trimming serves only the test: unlike shownName, this keeps the name with any spaces around
  // it.
  QString shown = name && !name->trimmed().isEmpty() ? *name : email;
  if (isYou) shown += QStringLiteral(" (you)");
  return shown;
}

Invitation Invitation::fromJson(const JsonPtr& json) {
  const InvitationWire invitation(json);
  // An id of 0 stands for an invitation that came without one, so 0 should not be taken for a real
  // id.
  return {invitation.id().value_or(0),
          textOr(invitation.email()),
          textOr(invitation.role(), QStringLiteral("viewer")),
          textOr(invitation.status(), QStringLiteral("pending")),
          timeOf(invitation.lastSentAt()),
          jsonStringAt(invitation, "invited_by_name")};
}

MemberList MemberList::fromJson(const JsonPtr& json) {
  const MemberListWire list(json);
  return {valuesFrom<ProjectMemberRow>(list.members()), valuesFrom<Invitation>(list.invitations()),
          listOr(list.assignableRoles()), textOr(list.yourRole(), QStringLiteral("viewer")),
          listOr(list.yourPermissions())};
}

MemberList MemberList::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

bool MemberList::can(const QString& permission) const {
  // The owner passes whatever the list holds. For others the key must match an entry exactly, case
  // included.
  return isOwner() || yourPermissions.contains(permission);
}

// --- invitations and the link -------------------------------------------------------

ReceivedInvitation ReceivedInvitation::fromJson(const JsonPtr& json) {
  const PendingInvitationWire invitation(json);
  // The fallback project name gives the reader something to show; the message, the inviter and the
  // masked address get no such text.
  return {invitation.id().value_or(0),
          textOr(invitation.projectName(), QStringLiteral("Untitled project")),
          textOr(invitation.role(), QStringLiteral("viewer")),
          jsonStringAt(invitation, "message"),
          jsonStringAt(invitation, "invited_by_name"),
          jsonStringAt(invitation, "invited_by_email"),
          jsonStringAt(invitation, "masked_email"),
          timeOf(invitation.expiresAt())};
}

InviteLinkInfo InviteLinkInfo::fromJson(const JsonPtr& json) {
  const InviteLinkWire link(json);
  // Without a role the link counts as one for viewers, the same fallback that members and
  // invitations get.
  return {onlyTrue(link.enabled()), textOr(link.role(), QStringLiteral("viewer")), jsonStringAt(link, "url"),
          timeOf(link.rotatedAt())};
}

InviteLinkInfo InviteLinkInfo::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

// --- role matrix --------------------------------------------------------------------

RoleMatrixRow RoleMatrixRow::fromJson(const JsonPtr& json) {
  const MatrixRowWire row(json);
  return {textOr(row.label()), listOr(row.roles()), jsonStringAt(row, "note")};
}

RoleMatrixGroup RoleMatrixGroup::fromJson(const JsonPtr& json) {
  const MatrixGroupWire group(json);
  // The matrix is read from the top down: RoleMatrix reads its groups, and each group its rows
  // here.
  return {textOr(group.group()), valuesFrom<RoleMatrixRow>(group.rows())};
}

RoleMatrix RoleMatrix::fromJson(const JsonPtr& json) {
  const RoleMatrixWire matrix(json);
  return {listOr(matrix.roles()), valuesFrom<RoleMatrixGroup>(matrix.groups())};
}

RoleMatrix RoleMatrix::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

// --- invitation answers and activity -------------------------------------------------

InviteOutcome InviteOutcome::fromJson(const JsonPtr& json) {
  const InviteOutcomeWire outcome(json);
  return {textOr(outcome.email()), textOr(outcome.result())};
}

InviteResponse InviteResponse::fromJson(const JsonPtr& json) {
  const InviteResponseWire response(json);
  return {valuesFrom<InviteOutcome>(response.outcomes()), jsonStringAt(response, "notice")};
}

InviteResponse InviteResponse::fromJson(const Json& json) { return fromJson(JsonPtr(JsonPtr(), &json)); }

QList<QString> InviteResponse::sent() const {
  QList<QString> out;
  for (const auto& outcome : outcomes) {
    // Outcomes with any other result are passed over; the match is exact, case included.
    if (outcome.result != QLatin1String("sent")) continue;
    const QString address = outcome.email.toLower();
    // Compared in lower case, so two sent outcomes that differ only in case give one entry, at the
    // place of the first. The returned addresses are in lower case as well.
    if (!out.contains(address)) out.append(address);
  }
  return out;
}

ActivityEvent ActivityEvent::fromJson(const JsonPtr& json, const QDateTime& now) {
  const ActivityEntryWire entry(json);
  // An entry without a time takes the caller's now, so the result does not depend on when the
  // clock is read in here. Without a name the actor becomes "Someone".
  return {jsonStringAt(entry, "actor_user_id"), textOr(entry.actorName(), QStringLiteral("Someone")),
          entry.actorColour(), textOr(entry.what()), timeOf(entry.createdAt()).value_or(now)};
}

// --- names and colours --------------------------------------------------------------

QString roleLabel(const QString& role) {
  // Nothing to capitalise, so the empty role goes back unchanged.
  if (role.isEmpty()) return role;
  // Only the first unit changes: "viewer" becomes "Viewer", and capitals further on stay as they
  // are.
  return role.left(1).toUpper() + role.mid(1);
}

quint32 PeopleColours::forName(const QString& name) {
  // The order and number of entries decide who gets which colour, so adding or moving one
  // recolours existing names.
  static constexpr quint32 kPalette[] = {0xFF0079A2, 0xFF6D4FB0, 0xFFB7791F, 0xFF2F6B4F, 0xFF9B2C2C};
  quint32 hash = 0;
  // Unsigned arithmetic wraps without error and the mask keeps the low 31 bits, so the same name
  // gives the same hash on every run. Case counts: "a" is 97 and "A" is 65.
  for (const QChar unit : name) hash = (hash * 31U + unit.unicode()) & 0x7FFFFFFFU;
  // For "a", 97 % 5 is 2, the third colour; for "ab", 97 * 31 + 98 is 3105 and gives the first. An
  // empty name hashes to 0 and also gets the first.
  return kPalette[hash % std::size(kPalette)];
}

}  // namespace quorvel
