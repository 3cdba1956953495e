#pragma once

// The words of a paper's discussion: the time label of a comment, a first
// name, the "added by" line and the composer's placeholder.

#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <optional>

namespace quorvel {

// "NOW", "5 MIN AGO", "3H AGO", "YESTERDAY" or "4 MAR". Yesterday is a
// calendar day in `zone`, not 24 hours, so it holds across a change of
// daylight-saving time.
QString relativeCommentTime(const std::optional<QDateTime>& time, const QDateTime& now,
                            const QTimeZone& zone = QTimeZone::systemTimeZone());

// The trimmed name up to its first white space.
QString firstNameOf(const QString& name);

// "Ada · 4 Mar 2025", either part alone, or "—" without both.
QString formatAddedBy(const std::optional<QString>& name, const std::optional<QDateTime>& time);

// "Reply to Ada", or "Add a comment" without a name.
QString replyPlaceholder(const std::optional<QString>& name);

}  // namespace quorvel
