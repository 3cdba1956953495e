#pragma once

// Where the service is with a paper: its upload checks first, then its
// summary and parsing, then whether it has a file at all.

#include <QString>

#include <optional>

#include "models/paper.h"

namespace quorvel {

enum class PaperStateKind {
  summarised,
  processing,
  queued,
  needsCredits,
  pausedCap,
  failed,
  pdfOnly,
  noPdf,
  fetching,
  checking,
  blocked,
  checkFailed
};

PaperStateKind paperState(const Paper& paper);
// The parsing, summary or index stage waits for credits or for the cap.
bool paperWaitingForCredits(const Paper& paper);
// "reading the text", "queued", "writing the summary" or none.
std::optional<QString> processingStep(const Paper& paper);
// Missing or "unread" reads as unread; "read" as read; anything else neither.
bool paperUnread(const Paper& paper);
bool paperRead(const Paper& paper);
// Why a paper was kept without its PDF, by the service's reason, and what
// still works.
QString noPdfBody(const std::optional<QString>& reason);

}  // namespace quorvel
