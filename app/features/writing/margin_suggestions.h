#pragma once

// Where each margin suggestion of a file belongs and what it says in short:
// the editor line of every suggestion (its own line, else the first use of a
// consistency wording from its section on, else its section's heading), the
// margin's order (by line, then coverage gaps, unsupported claims,
// consistency, clarity, the rest), the hint under a card's title, and the
// draft a coverage gap asks for. Pure functions; the cache below keeps the
// last placement for an unchanged list and text.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <utility>

#include "models/writing_assistant.h"
#include "models/writing_history.h"

namespace quorvel {

struct PlacedSuggestion {
  qint64 line = 1;  // 1-based
  WritingSuggestion suggestion;
};

// 0 for coverage gaps, then unsupported claims, consistency and clarity; 4 for
// any other kind.
int suggestionKindRank(const QString& kind);

// By line, ties by kind rank; the sort is stable, so equal records keep the
// order they came in.
QList<PlacedSuggestion> orderByLine(QList<PlacedSuggestion> placed);

// The 1-based line of one suggestion over the file's lines (the first is line 1).
qint64 anchorLine(const WritingSuggestion& suggestion, const QStringList& lines,
                  const QList<OutlineSection>& sections);

// One record per suggestion, ordered by orderByLine.
QList<PlacedSuggestion> placeSuggestionsInLines(const QList<WritingSuggestion>& suggestions,
                                                const QStringList& lines,
                                                const QList<OutlineSection>& sections);

// Whether placing these suggestions reads the file's words (a consistency
// note without a line of its own searches for its wording); otherwise their
// lines follow from the number of lines and the sections alone.
bool placementReadsText(const QList<WritingSuggestion>& suggestions);

// The steer text and request of a bridging paragraph for a coverage gap.
std::pair<QString, DraftRequest> draftFromGap(const WritingSuggestion& suggestion,
                                              const DraftRequest& request);

// The upper-case hint under a card's title: "3 PAPERS", "2 PLACES", "REWRITE",
// "NO CITE".
QString suggestionHint(const WritingSuggestion& suggestion);

// Keeps the last placement and gives it again while the suggestion list (the
// same records) and the text revision are unchanged, so a page that rebuilds
// its editor column on every notification places only when something moved.
class SuggestionPlacementCache {
 public:
  const QList<PlacedSuggestion>& place(const QList<WritingSuggestion>& suggestions, quint64 textRevision,
                                       const QStringList& lines, const QList<OutlineSection>& sections);
  // The same, splitting the text into lines only when it has to place again.
  const QList<PlacedSuggestion>& place(const QList<WritingSuggestion>& suggestions, quint64 textRevision,
                                       const std::function<QStringList()>& lines,
                                       const QList<OutlineSection>& sections);
  // What the last call answered.
  [[nodiscard]] const QList<PlacedSuggestion>& last() const { return _placed; }

 private:
  [[nodiscard]] bool same(const QList<WritingSuggestion>& suggestions, quint64 textRevision,
                          const QList<OutlineSection>& sections) const;

  bool _valid = false;
  quint64 _revision = 0;
  QList<const void*> _records;
  QList<const void*> _sections;
  QList<PlacedSuggestion> _placed;
};

}  // namespace quorvel
