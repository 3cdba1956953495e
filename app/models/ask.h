#pragma once

// Ask threads and what they are made of: a thread as listed and as opened, its
// questions and answers with numbered citations, the detail of one citation,
// an answer's retrieval log, the summary of a scope, the choices a scope is
// picked from and the price of the next question.
//
// Each value copies the members its table marks as fields when it is built and
// reads the rest from the object it keeps as `raw`. Threads, questions, answers,
// citation details and retrieval logs cannot be built without their text id
// ("id", or "answer_id"): fromJson throws JsonTypeError. The list readers
// (a page of threads, the questions of a thread) leave such an element out
// instead, so one broken entry does not hide the rest.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/answer_paragraphs.h"
#include "models/ask_scope.h"
#include "models/json.h"

namespace quorvel {

// Where a passage lies in its paper.
struct AskLocus {
  std::optional<qint64> page;
  std::optional<QString> section;
  bool isAbstract = false;

  static AskLocus fromJson(const JsonPtr& json);
  friend bool operator==(const AskLocus&, const AskLocus&) = default;
};

class AskCitation {
 public:
  static AskCitation fromJson(JsonPtr json);

  [[nodiscard]] qint64 marker() const { return _marker; }
  [[nodiscard]] const QString& paperTitle() const { return _paperTitle; }
  [[nodiscard]] const QString& quote() const { return _quote; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] std::optional<qint64> page() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] std::optional<QString> firstAuthor() const;
  [[nodiscard]] bool isAbstract() const;
  [[nodiscard]] std::optional<double> score() const;
  [[nodiscard]] std::optional<qint64> passageId() const;

 private:
  explicit AskCitation(JsonPtr raw);
  qint64 _marker = 0;
  QString _paperTitle;
  QString _quote;
  JsonPtr _raw;
};

class Answer {
 public:
  // Throws JsonTypeError when "id" is missing or not text.
  static Answer fromJson(JsonPtr json);
  static Answer fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const QString& id() const { return _id; }
  // "writing", "complete", "stopped" or "failed".
  [[nodiscard]] const QString& status() const { return _status; }
  // Markdown with citation markers; see paragraphs().
  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] const QList<AskCitation>& citations() const { return _citations; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] bool isWriting() const { return _status == QLatin1String("writing"); }
  [[nodiscard]] bool isComplete() const { return _status == QLatin1String("complete"); }
  [[nodiscard]] bool isStopped() const { return _status == QLatin1String("stopped"); }
  [[nodiscard]] bool isFailed() const { return _status == QLatin1String("failed"); }

  [[nodiscard]] std::optional<QString> error() const;
  [[nodiscard]] QList<QString> followUps() const;
  [[nodiscard]] std::optional<QString> gapNote() const;
  [[nodiscard]] qint64 version() const;
  [[nodiscard]] qint64 versions() const;
  [[nodiscard]] qint64 retrievedCount() const;
  [[nodiscard]] qint64 scopePaperCount() const;
  [[nodiscard]] qint64 citedPaperCount() const;
  [[nodiscard]] qint64 creditsCharged() const;

  // The text split into paragraphs of text, citation and no-source segments.
  [[nodiscard]] QList<AnswerParagraph> paragraphs() const { return answerParagraphs(_text); }
  // The citation a marker number refers to.
  [[nodiscard]] std::optional<AskCitation> citation(qint64 marker) const;

 private:
  explicit Answer(JsonPtr raw);
  QString _id;
  QString _status;
  QString _text;
  QList<AskCitation> _citations;
  JsonPtr _raw;
};

class AskQuestion {
 public:
  // Throws JsonTypeError when "id", or the id of its answer, is missing.
  static AskQuestion fromJson(JsonPtr json);
  static AskQuestion fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] qint64 ordinal() const { return _ordinal; }
  [[nodiscard]] const QString& text() const { return _text; }
  // None while the question has no answer yet.
  [[nodiscard]] const std::optional<Answer>& answer() const { return _answer; }
  // None when the question was asked over the thread's scope.
  [[nodiscard]] const std::optional<AskScope>& scope() const { return _scope; }

 private:
  AskQuestion() = default;
  QString _id;
  qint64 _ordinal = 0;
  QString _text;
  std::optional<Answer> _answer;
  std::optional<AskScope> _scope;
};

class ScopePaper {
 public:
  static ScopePaper fromJson(const JsonPtr& json);
  [[nodiscard]] const QString& title() const { return _title; }

 private:
  QString _title;
};

class ScopeSummary {
 public:
  static ScopeSummary fromJson(JsonPtr json);
  static ScopeSummary fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const QString& label() const { return _label; }
  [[nodiscard]] const AskScope& scope() const { return _scope; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] std::optional<QString> folderName() const;
  [[nodiscard]] QList<ScopePaper> papers() const;
  // Papers in the scope, which may exceed the papers listed.
  [[nodiscard]] qint64 total() const;

 private:
  explicit ScopeSummary(JsonPtr raw);
  QString _label;
  AskScope _scope;
  JsonPtr _raw;
};

class ConversationSummary {
 public:
  // Throws JsonTypeError when "id" is missing or not text.
  static ConversationSummary fromJson(JsonPtr json);
  static ConversationSummary fromJson(Json json) { return fromJson(shareJson(std::move(json))); }
  // The threads of a list, leaving out any element without a text id.
  static QList<ConversationSummary> listFromJson(const JsonPtr& list);

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] const AskScope& scope() const { return _scope; }
  [[nodiscard]] const QString& scopeLabel() const { return _scopeLabel; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] QString scopeShort() const;
  [[nodiscard]] bool pinned() const;
  // Whether the signed-in user started the thread; true unless the service says false.
  [[nodiscard]] bool isMine() const;
  [[nodiscard]] qint64 questionCount() const;
  [[nodiscard]] qint64 creditsSpent() const;
  [[nodiscard]] std::optional<QDateTime> createdAt() const;
  [[nodiscard]] std::optional<QDateTime> lastUsedAt() const;
  [[nodiscard]] std::optional<QDateTime> archivedAt() const;
  [[nodiscard]] std::optional<QDateTime> deletedAt() const;
  // Last use, else creation, else the start of the Unix epoch; in local time.
  [[nodiscard]] QDateTime sortTime() const;

 private:
  explicit ConversationSummary(JsonPtr raw);
  QString _id;
  QString _title;
  AskScope _scope;
  QString _scopeLabel;
  JsonPtr _raw;
};

class Conversation {
 public:
  // Throws JsonTypeError when "id" is missing or not text. A question
  // without a text id is left out of questions() rather than failing the thread.
  static Conversation fromJson(JsonPtr json);
  static Conversation fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const QString& id() const { return _id; }
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] const AskScope& scope() const { return _scope; }
  [[nodiscard]] const QString& scopeLabel() const { return _scopeLabel; }
  [[nodiscard]] const QList<AskQuestion>& questions() const { return _questions; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] bool pinned() const;
  [[nodiscard]] qint64 creditsSpent() const;
  [[nodiscard]] std::optional<ScopeSummary> scopeSummary() const;
  // Whether more questions may be asked; true unless the service says false.
  [[nodiscard]] bool canContinue() const;
  [[nodiscard]] std::optional<QString> cannotContinueReason() const;

  // The same thread with the given title and pin and, when given, credits
  // spent; raw is a changed copy, this value stays as it is.
  [[nodiscard]] Conversation withChanges(bool pinned, const QString& title,
                                         std::optional<qint64> creditsSpent = std::nullopt) const;
  // The same thread with these questions; raw's "question_count" follows them.
  [[nodiscard]] Conversation copyWithQuestions(QList<AskQuestion> questions) const;

 private:
  Conversation() = default;
  QString _id;
  QString _title;
  AskScope _scope;
  QString _scopeLabel;
  QList<AskQuestion> _questions;
  JsonPtr _raw;
};

// Another passage read from the same paper for an answer.
class AlsoRead {
 public:
  static AlsoRead fromJson(JsonPtr json);

  [[nodiscard]] const AskLocus& locus() const { return _locus; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString text() const;
  [[nodiscard]] std::optional<double> score() const;

 private:
  explicit AlsoRead(JsonPtr raw);
  AskLocus _locus;
  JsonPtr _raw;
};

class CitationDetail {
 public:
  // Throws JsonTypeError when "answer_id" is missing or not text.
  static CitationDetail fromJson(JsonPtr json);
  static CitationDetail fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] qint64 marker() const { return _marker; }
  [[nodiscard]] const QString& paperTitle() const { return _paperTitle; }
  [[nodiscard]] const AskLocus& locus() const { return _locus; }
  // The cited passage.
  [[nodiscard]] const QString& hit() const { return _hit; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

  [[nodiscard]] QString before() const;
  [[nodiscard]] QString after() const;
  [[nodiscard]] std::optional<qint64> passageId() const;
  [[nodiscard]] std::optional<qint64> paperId() const;
  [[nodiscard]] std::optional<double> score() const;
  [[nodiscard]] QList<AlsoRead> also() const;
  // False once the paper was removed from the library after the answer.
  [[nodiscard]] bool inLibrary() const;
  [[nodiscard]] QList<QString> folders() const;
  [[nodiscard]] std::optional<qint64> year() const;
  [[nodiscard]] std::optional<QString> venue() const;
  [[nodiscard]] QList<QString> authors() const;
  [[nodiscard]] std::optional<QString> citeKey() const;

 private:
  explicit CitationDetail(JsonPtr raw);
  qint64 _marker = 0;
  QString _paperTitle;
  AskLocus _locus;
  QString _hit;
  JsonPtr _raw;
};

class RetrievalRow {
 public:
  static RetrievalRow fromJson(JsonPtr json);

  [[nodiscard]] const QString& paperTitle() const { return _paperTitle; }
  [[nodiscard]] const AskLocus& locus() const { return _locus; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString text() const;
  [[nodiscard]] std::optional<double> score() const;
  [[nodiscard]] std::optional<qint64> passageId() const;
  [[nodiscard]] std::optional<qint64> paperId() const;
  // The answer cites this passage.
  [[nodiscard]] bool cited() const;

 private:
  explicit RetrievalRow(JsonPtr raw);
  QString _paperTitle;
  AskLocus _locus;
  JsonPtr _raw;
};

class RetrievalLog {
 public:
  // Throws JsonTypeError when "answer_id" is missing or not text.
  static RetrievalLog fromJson(JsonPtr json);
  static RetrievalLog fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const QList<RetrievalRow>& rows() const { return _rows; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] QString scopeLabel() const;
  [[nodiscard]] qint64 papersInScope() const;
  [[nodiscard]] qint64 passagesIndexed() const;
  [[nodiscard]] qint64 read() const;
  [[nodiscard]] qint64 papersRead() const;
  [[nodiscard]] qint64 cited() const;

 private:
  explicit RetrievalLog(JsonPtr raw);
  QList<RetrievalRow> _rows;
  JsonPtr _raw;
};

class ScopeFolderOption {
 public:
  static ScopeFolderOption fromJson(JsonPtr json);
  [[nodiscard]] qint64 id() const { return _id; }
  [[nodiscard]] const QString& name() const { return _name; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

 private:
  explicit ScopeFolderOption(JsonPtr raw);
  qint64 _id = 0;
  QString _name;
  JsonPtr _raw;
};

class ScopePaperOption {
 public:
  static ScopePaperOption fromJson(JsonPtr json);
  [[nodiscard]] qint64 id() const { return _id; }
  [[nodiscard]] const QString& title() const { return _title; }
  [[nodiscard]] const JsonPtr& raw() const { return _raw; }

 private:
  explicit ScopePaperOption(JsonPtr raw);
  qint64 _id = 0;
  QString _title;
  JsonPtr _raw;
};

class ScopeOptions {
 public:
  static ScopeOptions fromJson(JsonPtr json);
  static ScopeOptions fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 papers() const;
  [[nodiscard]] qint64 passages() const;
  [[nodiscard]] QList<ScopeFolderOption> folders() const;
  [[nodiscard]] QList<ScopePaperOption> paperOptions() const;

 private:
  explicit ScopeOptions(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

class AskQuote {
 public:
  static AskQuote fromJson(JsonPtr json);
  static AskQuote fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  [[nodiscard]] const JsonPtr& raw() const { return _raw; }
  [[nodiscard]] qint64 credits() const;
  [[nodiscard]] qint64 balance() const;
  [[nodiscard]] bool canAfford() const;
  [[nodiscard]] bool canSpend() const;
  [[nodiscard]] std::optional<QString> reason() const;
  [[nodiscard]] std::optional<QString> payerName() const;

 private:
  explicit AskQuote(JsonPtr raw) : _raw(std::move(raw)) {}
  JsonPtr _raw;
};

}  // namespace quorvel
