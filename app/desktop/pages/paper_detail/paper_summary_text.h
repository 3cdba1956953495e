#pragma once

// The decisions of the summary tab as pure functions: language names, which
// summary shows for a chosen language, what the language menu offers, and
// the words of the no-summary view for the paper's processing state.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "design/icons.h"
#include "features/library/paper_state.h"
#include "models/paper.h"
#include "models/paper_summaries.h"

namespace quorvel {

// The English name of a language code from the fixed table of 33 codes; a
// code not in it upper-cased; "" for "".
QString languageName(const QString& code);
// "Japanese (ja)"; "" for "".
QString languageLabel(const QString& name, const QString& code);

struct SummaryChoice {
  QString language;               // the current language L
  std::optional<int> translated;  // index of X in the translations
  QList<QString> suggestions;     // G
  std::optional<int> fallback;    // index of F
};
// `chosen` is the user's pick, if any.
SummaryChoice chooseSummary(const std::optional<PaperSummaries>& summaries,
                            const std::optional<QString>& chosen);

struct NoSummaryWords {
  Icon icon;
  QString title;
  QString text;
  QString button;         // empty: no button
  bool progress = false;  // a progress bar under the text
};
// `price` is the catalogue price of processing one paper, when known.
NoSummaryWords noSummaryWords(const Paper& paper, const std::optional<QString>& summarizationError,
                              std::optional<qint64> price);

// The English summary's freshness: "Saved on this computer" for the stored
// copy or while offline; "Refreshed when opened · 14:05" (local time) when
// the library knows when it loaded it; else "".
QString summaryFreshness(bool fromStoredCopy, bool online, const std::optional<QDateTime>& fetchedAt);

}  // namespace quorvel
