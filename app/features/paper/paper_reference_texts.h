#pragma once

// The short texts and choices of one row of the references tab: its number,
// its match label and tooltip, and which pill it offers.

#include <QString>

#include "models/paper_references.h"

namespace quorvel {

// "07" for 7, "123" for 123, "00" without a number.
QString referenceNumber(qint64 sequenceNumber);

// A reference the library holds and whose match is known.
bool referenceMatched(const PaperReference& reference);
// "Suggested 95%" for a match the service is unsure of, else "In library".
QString referenceMatchLabel(const PaperReference& reference);
QString referenceMatchTooltip(const PaperReference& reference);

enum class ReferencePill { none, queued, add, find };
// In the library: none; added from this tab: queued; else Add by DOI or
// arXiv id, or Find by title, for a user who may add papers.
ReferencePill referencePill(const PaperReference& reference, bool queued, bool canAdd);

}  // namespace quorvel
