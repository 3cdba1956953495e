/*
 * Gives typed access to the JSON behind a paper's summaries, translation price, significance
 * score, linked notes and queue state. The classes follow one pattern: the constructor normalises
 * the pointer with objectOrEmpty, and each getter reads the field again through a wire reader and
 * applies its default. Collections are turned into lists of value objects by valuesOver, while
 * pending() and estimatedTokens() combine several fields into one result.
 */
#include "models/paper_summaries.h"

#include "models/value_reading.h"
#include "models/wire/paper_detail_wire.h"

namespace quorvel {

LanguageSummary::LanguageSummary(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString LanguageSummary::language() const {
  return textOr(SummaryWire(_raw).language(), QStringLiteral("en"));
}
// Only the presence of a name is tested. With just a language of "de" the result is "de". With
// neither field it is "English", while language() gives "en" for the same object, so this text is
// for display and not for comparing languages.
QString LanguageSummary::languageName() const {
  const SummaryWire summary(_raw);
  if (const auto name = summary.languageName()) return *name;
  return textOr(summary.language(), QStringLiteral("English"));
}
bool LanguageSummary::isStale() const { return onlyTrue(SummaryWire(_raw).isStale()); }

PaperSummaries::PaperSummaries(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString PaperSummaries::preferredLanguage() const {
  return textOr(PaperSummaryCollectionWire(_raw).preferredLanguage(), QStringLiteral("en"));
}
QString PaperSummaries::paperLanguage() const {
  return textOr(PaperSummaryCollectionWire(_raw).paperLanguage(), QStringLiteral("en"));
}
QList<LanguageSummary> PaperSummaries::summaries() const {
  return valuesOver<LanguageSummary>(PaperSummaryCollectionWire(_raw).summaries());
}
// Collects the language of each listed job, skipping jobs without one. The job's state is not
// looked at here. Jobs for "fr", "de" and "fr" again give "fr", "de", because the first occurrence
// sets the place.
QList<QString> PaperSummaries::pending() const {
  QList<QString> out;
  for (const auto& job : listOr(PaperSummaryCollectionWire(_raw).jobs())) {
    const auto language = job.language();
    // The null test must come first, since the optional is dereferenced on the right-hand side.
    if (language && !out.contains(*language)) out.append(*language);
  }
  return out;
}

PaperTranslationQuote::PaperTranslationQuote(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString PaperTranslationQuote::targetLanguage() const {
  return textOr(PaperTranslationQuoteWire(_raw).targetLanguage());
}
std::optional<QString> PaperTranslationQuote::targetLanguageName() const {
  return nonEmptyText(PaperTranslationQuoteWire(_raw).targetLanguageName());
}
// A quote without credits reads as 0, which a caller cannot tell from a price of zero.
qint64 PaperTranslationQuote::credits() const {
  return PaperTranslationQuoteWire(_raw).credits().value_or(0);
}
double PaperTranslationQuote::estimatedCostUsd() const {
  return PaperTranslationQuoteWire(_raw).estimatedCostUsd().value_or(0.0);
}
// Each half defaults to 0 on its own, so one missing estimate does not void the other: 1200 input
// tokens give 1200 alone and 1500 with 300 output tokens.
qint64 PaperTranslationQuote::estimatedTokens() const {
  const PaperTranslationQuoteWire quote(_raw);
  return quote.estimatedInputTokens().value_or(0) + quote.estimatedOutputTokens().value_or(0);
}

SignificanceFactor::SignificanceFactor(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
QString SignificanceFactor::label() const { return textOr(SignificanceFactorWire(_raw).label()); }
QString SignificanceFactor::detail() const { return textOr(SignificanceFactorWire(_raw).detail()); }
// Points, weight and value all fall back to zero, so an incomplete factor still appears in the
// list instead of being left out.
qint64 SignificanceFactor::points() const { return SignificanceFactorWire(_raw).points().value_or(0); }
double SignificanceFactor::weight() const { return SignificanceFactorWire(_raw).weight().value_or(0.0); }
qint64 SignificanceFactor::value() const { return SignificanceFactorWire(_raw).value().value_or(0); }

PaperSignificance::PaperSignificance(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
// Unlike the numbers of a factor, a missing score stays empty, so a paper without a score is not
// mistaken for one that scored 0. It is read as given and not added up from factors().
std::optional<qint64> PaperSignificance::score() const { return SignificanceWire(_raw).score(); }
std::optional<QString> PaperSignificance::band() const { return nonEmptyText(SignificanceWire(_raw).band()); }
bool PaperSignificance::relevanceKnown() const { return onlyTrue(SignificanceWire(_raw).relevanceKnown()); }
QList<SignificanceFactor> PaperSignificance::factors() const {
  return valuesOver<SignificanceFactor>(SignificanceWire(_raw).factors());
}

PaperNoteSummary::PaperNoteSummary(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
std::optional<QString> PaperNoteSummary::title() const { return nonEmptyText(PaperNoteWire(_raw).title()); }
QString PaperNoteSummary::excerpt() const { return textOr(PaperNoteWire(_raw).excerpt()); }
QString PaperNoteSummary::source() const {
  return textOr(PaperNoteWire(_raw).source(), QStringLiteral("manual"));
}
bool PaperNoteSummary::isMine() const { return onlyTrue(PaperNoteWire(_raw).isMine()); }
QString PaperNoteSummary::authorName() const { return textOr(PaperNoteWire(_raw).authorName()); }
// Empty when no time can be read, so check it before sorting or formatting.
std::optional<QDateTime> PaperNoteSummary::updatedAt() const {
  return timeOf(PaperNoteWire(_raw).updatedAt());
}
QList<qint64> PaperNoteSummary::pages() const { return listOr(PaperNoteWire(_raw).pages()); }

PaperQueue::PaperQueue(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {}
bool PaperQueue::queued() const { return onlyTrue(PaperQueueWire(_raw).queued()); }
// Neither kind() nor reason() looks at queued(), so both can hold text while queued() is false.
// Test queued() first.
std::optional<QString> PaperQueue::kind() const { return nonEmptyText(PaperQueueWire(_raw).kind()); }
std::optional<QString> PaperQueue::reason() const { return nonEmptyText(PaperQueueWire(_raw).reason()); }

}  // namespace quorvel
