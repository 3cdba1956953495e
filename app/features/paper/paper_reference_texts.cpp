/*
 * Derives the texts of a reference row and its pill from the reference and the flags passed in,
 * keeping no state between calls.
 */
#include "features/paper/paper_reference_texts.h"

#include <algorithm>
#include <cmath>

namespace quorvel {

QString referenceNumber(qint64 sequenceNumber) {
  return QStringLiteral("%1").arg(sequenceNumber, 2, 10, QLatin1Char('0'));
}

bool referenceMatched(const PaperReference& reference) {
  return reference.inLibrary() && reference.matchedPaperId().has_value();
}

QString referenceMatchLabel(const PaperReference& reference) {
  if (!reference.suggested()) return QStringLiteral("In library");
  // A confidence is a fraction; one the service sends out of range is shown
  // at the nearest end rather than converted past the integer range.
  const double given = reference.matchConfidence().value_or(0);
  // NaN is caught first because std::clamp would let it through, and converting it to an integer
  // is undefined. A confidence of 0.949 becomes 94.9 and is shown as 95%.
  const double confidence = std::isnan(given) ? 0.0 : std::clamp(given, 0.0, 1.0);
  return QStringLiteral("Suggested %1%").arg(static_cast<qint64>(std::round(confidence * 100)));
}

QString referenceMatchTooltip(const PaperReference& reference) {
  if (const auto title = reference.matchedTitle(); title && !title->isEmpty()) {
    return QStringLiteral("Open \u201C%1\u201D").arg(*title);
  }
  return QStringLiteral("Open it in the library");
}

ReferencePill referencePill(const PaperReference& reference, bool queued, bool canAdd) {
  if (reference.inLibrary()) return ReferencePill::none;
  // Asked before canAdd, so a work already queued keeps its pill for a user who may not add
  // papers.
  if (queued) return ReferencePill::queued;
  if (!canAdd) return ReferencePill::none;
  if (reference.importTarget()) return ReferencePill::add;
  if (reference.title()) return ReferencePill::find;
  return ReferencePill::none;
}

}  // namespace quorvel
