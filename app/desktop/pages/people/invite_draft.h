#pragma once

// The rules of an invitation draft: what counts as an address, how a typed or
// pasted text becomes addresses, which addresses cannot be invited and why,
// and the wording of the summary and the send button.

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

enum class DraftProblem { invalid, member, invited };
QString draftProblemLabel(DraftProblem problem);

bool isEmail(const QString& text);
// Pieces between runs of commas, semicolons and white space, trimmed, none
// empty; pieces that are not addresses stay, to be shown with their problem.
QStringList splitEmails(const QString& text);
// `existing` with the new pieces after it; a piece equal to an entry but for
// letter case is left out, so the first spelling stays.
QStringList addEmails(const QStringList& existing, const QString& text);
std::optional<DraftProblem> draftProblem(const QString& address, const QStringList& memberEmails,
                                         const QStringList& invitedEmails);
QString inviteDraftSummary(qsizetype count, const QString& roleTitle);
QString inviteSendLabel(qsizetype count);

}  // namespace quorvel
