#pragma once

// A paper's summaries by language with the translation quote, its significance
// for the project, the notes linked to it and its processing-queue state. Each
// value keeps its service object as `raw` and reads it on every access.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"
#include "models/paper.h"

namespace quorvel {

// The summary of a paper in one language.
class LanguageSummary {
 public:
  explicit LanguageSummary(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString language() const;
  // "language_name", else "language", else "English".
  [[nodiscard]] QString languageName() const;
  [[nodiscard]] bool isStale() const;
  // The summary content, over the same object.
  [[nodiscard]] SummaryData data() const { return SummaryData::fromJson(_raw); }

 private:
  JsonPtr _raw;
};

// The paper's summaries in all languages, with the languages being made.
class PaperSummaries {
 public:
  explicit PaperSummaries(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  // The language the user reads summaries in; "en" when absent.
  [[nodiscard]] QString preferredLanguage() const;
  // The language the paper is written in; "en" when absent.
  [[nodiscard]] QString paperLanguage() const;
  [[nodiscard]] QList<LanguageSummary> summaries() const;
  // The languages of the running summary jobs, each once, in order.
  [[nodiscard]] QList<QString> pending() const;

 private:
  JsonPtr _raw;
};

// The price of translating the paper's summary into one language.
class PaperTranslationQuote {
 public:
  explicit PaperTranslationQuote(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString targetLanguage() const;
  [[nodiscard]] std::optional<QString> targetLanguageName() const;
  [[nodiscard]] qint64 credits() const;
  [[nodiscard]] double estimatedCostUsd() const;
  // Input tokens plus, when the service estimates them, output tokens.
  [[nodiscard]] qint64 estimatedTokens() const;

 private:
  JsonPtr _raw;
};

// One factor of a significance score.
class SignificanceFactor {
 public:
  explicit SignificanceFactor(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString label() const;
  [[nodiscard]] QString detail() const;
  [[nodiscard]] qint64 points() const;
  [[nodiscard]] double weight() const;
  [[nodiscard]] qint64 value() const;

 private:
  JsonPtr _raw;
};

// How significant the paper is for the project.
class PaperSignificance {
 public:
  explicit PaperSignificance(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] std::optional<qint64> score() const;
  // The name of the score's band.
  [[nodiscard]] std::optional<QString> band() const;
  [[nodiscard]] bool relevanceKnown() const;
  [[nodiscard]] QList<SignificanceFactor> factors() const;

 private:
  JsonPtr _raw;
};

// One project note linked to the paper.
class PaperNoteSummary {
 public:
  explicit PaperNoteSummary(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] std::optional<QString> title() const;
  [[nodiscard]] QString excerpt() const;
  // "manual" when absent; "ask" for a note saved from Ask, "reader" for one
  // written in the reader.
  [[nodiscard]] QString source() const;
  [[nodiscard]] bool isMine() const;
  [[nodiscard]] QString authorName() const;
  [[nodiscard]] std::optional<QDateTime> updatedAt() const;
  // The pages of the paper that the note cites.
  [[nodiscard]] QList<qint64> pages() const;

 private:
  JsonPtr _raw;
};

// Whether a job of the paper waits in the service's processing queue.
class PaperQueue {
 public:
  explicit PaperQueue(JsonPtr raw);
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] bool queued() const;
  // The job kind, such as "paper.references_parse".
  [[nodiscard]] std::optional<QString> kind() const;
  // Why it waits; "credits" when the account lacks credits.
  [[nodiscard]] std::optional<QString> reason() const;

 private:
  JsonPtr _raw;
};

}  // namespace quorvel
