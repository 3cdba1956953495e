#pragma once

// The citation under the cursor that a hover card shows: where its key lies
// in its line (both offsets -1 for a citation of a Plain document, which has
// none), the point on screen the card is anchored to, and once looked up the
// papers behind the key or, when none has it, the nearest keys.

#include <QList>
#include <QPoint>
#include <QString>

#include "models/writing_assistant.h"

namespace quorvel {

struct CitationPeek {
  qsizetype start = -1;
  QString key;
  qsizetype end = -1;
  QPoint at;
  QList<CiteCandidate> papers;
  QList<CiteCandidate> closest;
  bool loading = true;

  // The same citation, answered.
  [[nodiscard]] CitationPeek resolved(QList<CiteCandidate> found, QList<CiteCandidate> nearest) const {
    CitationPeek answered = *this;
    answered.papers = std::move(found);
    answered.closest = std::move(nearest);
    answered.loading = false;
    return answered;
  }
};

}  // namespace quorvel
