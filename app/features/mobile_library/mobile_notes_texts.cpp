/*
 * Finds the paper a quick note belongs to, words the label for that context and picks the badge
 * for a note's save state.
 */
#include "features/mobile_library/mobile_notes_texts.h"

namespace quorvel {

std::optional<qint64> openPaperIdFrom(const mobile::RouteStack& stack) {
  // Walks from the end of the stack, so the paper route added last wins.
  for (auto it = stack.crbegin(); it != stack.crend(); ++it)
    if (const auto* paper = it->as<mobile::PaperRoute>()) return paper->paperId;
  return std::nullopt;
}

QString quickNoteContextLabel(std::optional<qint64> paperId, const std::optional<QString>& paperTitle,
                              const std::optional<QString>& projectName) {
  // Without a paper the project name labels the note; a blank title falls back to the paper's
  // number.
  if (!paperId) return QStringLiteral("Inbox · ") + projectName.value_or(QStringLiteral("Project"));
  if (paperTitle && !paperTitle->trimmed().isEmpty()) return *paperTitle;
  return QStringLiteral("Paper #") + QString::number(*paperId);
}

NoteSaveBadge noteSaveBadge(const QString& saveStatus, bool savedLocally) {
  // The save status outranks savedLocally, which counts only once neither status matches.
  if (saveStatus == QStringLiteral("SAVING")) return {QStringLiteral("SAVING"), NoteSaveTone::neutral};
  if (saveStatus == QStringLiteral("UNSAVED")) return {QStringLiteral("UNSAVED"), NoteSaveTone::danger};
  if (savedLocally) return {QStringLiteral("WAITING TO SYNC"), NoteSaveTone::warning};
  return {QStringLiteral("SYNCED"), NoteSaveTone::success};
}

}  // namespace quorvel
