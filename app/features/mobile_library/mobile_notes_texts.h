#pragma once

// The small functions behind the tablet notes screen: the paper a quick note
// started from the library belongs to, the quick note's context line and
// what the open note's bar says of its save.

#include <QString>

#include <optional>

#include "features/mobile/mobile_route.h"

namespace quorvel {

// The paper of the top-most paper route of the stack, or none.
std::optional<qint64> openPaperIdFrom(const mobile::RouteStack& stack);

// "Inbox · " and the project's name ("Project" without one) for a note of no
// paper; else the paper's title, or "Paper #" and its id until it is known.
QString quickNoteContextLabel(std::optional<qint64> paperId, const std::optional<QString>& paperTitle,
                              const std::optional<QString>& projectName);

enum class NoteSaveTone { success, warning, danger, neutral };
struct NoteSaveBadge {
  QString text;
  NoteSaveTone tone = NoteSaveTone::neutral;
};
// What the open note's bar says: "SAVING" while a save runs, "UNSAVED" with
// edits not yet sent anywhere, "WAITING TO SYNC" while only this device's
// send queue holds the text, else "SYNCED".
NoteSaveBadge noteSaveBadge(const QString& saveStatus, bool savedLocally);

}  // namespace quorvel
