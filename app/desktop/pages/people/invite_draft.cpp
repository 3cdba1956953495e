/*
 * Free text runs through splitEmails into addEmails, which merges the pieces into the draft list
 * without judging them. draftProblem then judges a single entry against the member and invited
 * lists. The functions hold no state, so the caller keeps the list and passes it in again, and
 * letter case is ignored in each comparison between addresses.
 */
#include "desktop/pages/people/invite_draft.h"

#include <QRegularExpression>
#include <QSet>

namespace quorvel {

QString draftProblemLabel(DraftProblem problem) {
  switch (problem) {
    case DraftProblem::invalid:
      return QStringLiteral("Not an email address");
    case DraftProblem::member:
      return QStringLiteral("Already a member");
    case DraftProblem::invited:
      return QStringLiteral("Already invited");
  }
  return {};
}

bool isEmail(const QString& text) {
  static const QRegularExpression address(QStringLiteral("^[^\\s@]+@[^\\s@]+\\.[^\\s@]+$"));
  return address.match(text.trimmed()).hasMatch();
}

QStringList splitEmails(const QString& text) {
  static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
  QStringList pieces;
  for (const QString& piece : text.split(separators)) {
    const QString trimmed = piece.trimmed();
    // A separator at the start or end of the text makes split return an empty piece there.
    if (!trimmed.isEmpty()) pieces.append(trimmed);
  }
  return pieces;
}

QStringList addEmails(const QStringList& existing, const QString& text) {
  QStringList result = existing;
  QSet<QString> seen;
  for (const QString& entry : existing) seen.insert(entry.toLower());
  for (const QString& piece : splitEmails(text)) {
    const QString key = piece.toLower();
    if (seen.contains(key)) continue;
    seen.insert(key);
    result.append(piece);
  }
  return result;
}

std::optional<DraftProblem> draftProblem(const QString& address, const QStringList& memberEmails,
                                         const QStringList& invitedEmails) {
  if (!isEmail(address)) return DraftProblem::invalid;
  const QString wanted = address.trimmed().toLower();
  // Members are searched first, so an address on both lists is reported as a member.
  for (const QString& email : memberEmails) {
    if (email.toLower() == wanted) return DraftProblem::member;
  }
  for (const QString& email : invitedEmails) {
    if (email.toLower() == wanted) return DraftProblem::invited;
  }
  return std::nullopt;
}

QString inviteDraftSummary(qsizetype count, const QString& roleTitle) {
  if (count == 1)
    return QStringLiteral("1 person will be invited as ") + roleTitle +
           QStringLiteral(". You can change this any time afterwards.");
  return QString::number(count) + QStringLiteral(" people will be invited as ") + roleTitle +
         QStringLiteral(". You can change each of them afterwards.");
}

QString inviteSendLabel(qsizetype count) {
  if (count < 2) return QStringLiteral("Send invite");
  return QStringLiteral("Send ") + QString::number(count) + QStringLiteral(" invites");
}

}  // namespace quorvel
