#pragma once

// The summary line under a pending drop: files, megabytes and the credits
// it will take ("1 FILE · 0.3 MB · ABOUT 12 CREDITS").

#include <QString>

#include <optional>

#include "features/capture/reference_recognition.h"

namespace quorvel {

QString dropSummary(const PendingDrop& drop, const std::optional<qint64>& creditsPerPaper);
// "Import 1 PDF", "Import 3 PDFs".
QString dropConfirmLabel(const PendingDrop& drop);

}  // namespace quorvel
