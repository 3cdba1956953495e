#pragma once

// What adding a work to the project costs, as the add controls of the
// references tab, the author profile and the citations tab say it. A price is
// named only when the catalogue prices every step of processing a paper: a
// missing catalogue, or one that leaves a step unpriced, gives no figure
// rather than a guessed one.

#include <QString>

#include <optional>

#include "models/credit_catalogue.h"
#include "models/paper_references.h"

namespace quorvel {

// The credits of processing one added paper; none when not known.
std::optional<qint64> paperProcessingCost(const std::optional<CreditCatalogue>& catalogue);

// The tooltip of a reference's "Add".
QString referenceAddHint(std::optional<qint64> cost);
// The tooltip of a listed work's "Add" (author profile, citing works).
QString workAddHint(std::optional<qint64> cost);
// The author profile's foot note: the works queued from it and, when the
// price is known, their total; else where the profile came from.
QString queuedWorksNote(qint64 queued, std::optional<qint64> cost,
                        const std::optional<AuthorProfile>& profile);

}  // namespace quorvel
