/*
 * Turns the JSON the service sends for ask threads into value objects and answers later reads from
 * that same JSON. A fromJson call lays a wire record over the JSON, copies some members into
 * fields and, for types that have a _raw, keeps the shared object; accessors defined here mostly
 * lay a new wire record over _raw at each call and apply their default then. A missing required id
 * raises JsonTypeError in requiredText, which passes up through nested builds until a list reader
 * catches it. The shared JSON is not edited in place: a changed Conversation gets its own altered
 * copy.
 */
#include "models/ask.h"

#include "models/json_helpers.h"
#include "models/skipped_element.h"
#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/ask_wire.h"

namespace quorvel {
namespace {

// Only an absent value throws; a present but empty string is returned as it is. The words in what
// land mid-sentence, so they carry their article: "an answer" gives "The service sent an answer
// without a text id."
QString requiredText(const std::optional<QString>& value, const char* what) {
  if (!value) throw JsonTypeError(std::string("The service sent ") + what + " without a text id.");
  return *value;
}

// A missing scope becomes a default AskScope, so callers hold a plain value. AskQuestion::fromJson
// does not use this, because there a missing scope has a meaning of its own and must stay empty.
AskScope scopeOrLibrary(const std::optional<ScopeWire>& scope) {
  return scope ? AskScope::fromJson(scope->shared()) : AskScope();
}

AskLocus locusOf(const std::optional<LocusWire>& locus) { return AskLocus::fromJson(sharedOf(locus)); }

// The elements of a list that build, leaving out those that refuse.
template <class Value, class Record>
QList<Value> buildableFrom(const std::optional<QList<Record>>& records) {
  QList<Value> out;
  if (!records) return out;
  out.reserve(records->size());
  for (const auto& record : *records) {
    // The try sits inside the loop so that a failure costs one element and the order of the rest
    // is kept: of three questions where the second has no id, the first and third come back. Only
    // JsonTypeError is caught; other exceptions leave the function. Nothing is reported here,
    // unlike in ConversationSummary::listFromJson.
    try {
      out.append(Value::fromJson(record.shared()));
    } catch (const JsonTypeError&) {
      // Left out: one broken element must not hide the others.
    }
  }
  return out;
}

}  // namespace

// --- AskLocus -----------------------------------------------------------------------

AskLocus AskLocus::fromJson(const JsonPtr& json) {
  const LocusWire locus(json);
  // AskLocus is an aggregate, so these values are matched to its members by position; reordering
  // the struct means reordering this line.
  return {locus.page(), locus.section(), onlyTrue(locus.isAbstract())};
}

// --- AskCitation --------------------------------------------------------------------

AskCitation::AskCitation(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  // Reads _raw and not the parameter, which has already been moved from. The fields are filled in
  // the body because _raw is declared last and so is initialised last; an initialiser for _marker
  // that used _raw would run before _raw exists. The other constructors here that fill fields
  // follow the same pattern.
  const CitationWire citation(_raw);
  _marker = citation.marker().value_or(0);
  _paperTitle = textOr(citation.paperTitle());
  _quote = textOr(citation.quote());
}
AskCitation AskCitation::fromJson(JsonPtr json) { return AskCitation(std::move(json)); }
// The optional accessors pass absence on to the caller, so an unknown page or score is not
// confused with a real 0.
std::optional<qint64> AskCitation::page() const { return CitationWire(_raw).page(); }
std::optional<qint64> AskCitation::year() const { return CitationWire(_raw).year(); }
std::optional<QString> AskCitation::firstAuthor() const { return CitationWire(_raw).firstAuthor(); }
bool AskCitation::isAbstract() const { return onlyTrue(CitationWire(_raw).isAbstract()); }
std::optional<double> AskCitation::score() const { return CitationWire(_raw).score(); }
std::optional<qint64> AskCitation::passageId() const { return CitationWire(_raw).passageId(); }

// --- Answer -------------------------------------------------------------------------

Answer::Answer(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const AnswerWire answer(_raw);
  _id = requiredText(answer.id(), "an answer");
  // An answer without a status counts as still being written, so isWriting() is true for it. A
  // status outside the four known words is kept, and then all four is...() checks are false.
  _status = textOr(answer.status(), QStringLiteral("writing"));
  _text = textOr(answer.text());
  _citations = valuesFrom<AskCitation>(answer.citations());
}
Answer Answer::fromJson(JsonPtr json) { return Answer(std::move(json)); }
std::optional<QString> Answer::error() const { return AnswerWire(_raw).error(); }
QList<QString> Answer::followUps() const { return listOr(AnswerWire(_raw).followUps()); }
std::optional<QString> Answer::gapNote() const { return AnswerWire(_raw).gapNote(); }
// With both members missing, an answer reads as version 1 of 1, while the counts below fall back
// to 0.
qint64 Answer::version() const { return AnswerWire(_raw).version().value_or(1); }
qint64 Answer::versions() const { return AnswerWire(_raw).versions().value_or(1); }
qint64 Answer::retrievedCount() const { return AnswerWire(_raw).retrievedCount().value_or(0); }
qint64 Answer::scopePaperCount() const { return AnswerWire(_raw).scopePaperCount().value_or(0); }
qint64 Answer::citedPaperCount() const { return AnswerWire(_raw).citedPaperCount().value_or(0); }
qint64 Answer::creditsCharged() const { return AnswerWire(_raw).creditsCharged().value_or(0); }

// Searches in list order and returns a copy of the first match. With markers 1, 3, 3, asking for 3
// gives the second element and asking for 2 gives nullopt. A citation sent without a marker is
// stored as 0 and is found under that number.
std::optional<AskCitation> Answer::citation(qint64 marker) const {
  for (const auto& citation : _citations) {
    if (citation.marker() == marker) return citation;
  }
  return std::nullopt;
}

// --- AskQuestion --------------------------------------------------------------------

AskQuestion AskQuestion::fromJson(JsonPtr json) {
  // AskQuestion keeps no raw object, so whatever a caller may need later has to be copied out
  // here.
  const QuestionWire question(objectOrEmpty(std::move(json)));
  AskQuestion out;
  out._id = requiredText(question.id(), "a question");
  out._ordinal = question.ordinal().value_or(0);
  out._text = textOr(question.text());
  // An absent answer leaves _answer empty, but an answer without an id throws from here and fails
  // the whole question. Within a thread, buildableFrom then drops that question along with its
  // text.
  if (const auto answer = question.answer()) out._answer = Answer::fromJson(answer->shared());
  if (const auto scope = question.scope()) out._scope = AskScope::fromJson(scope->shared());
  return out;
}

// --- ScopeSummary -------------------------------------------------------------------

ScopePaper ScopePaper::fromJson(const JsonPtr& json) {
  ScopePaper out;
  out._title = textOr(ScopePaperWire(json).title());
  return out;
}

ScopeSummary::ScopeSummary(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const ScopeSummaryWire summary(_raw);
  _label = textOr(summary.label());
  _scope = scopeOrLibrary(summary.scope());
}
ScopeSummary ScopeSummary::fromJson(JsonPtr json) { return ScopeSummary(std::move(json)); }
std::optional<QString> ScopeSummary::folderName() const { return ScopeSummaryWire(_raw).folderName(); }
// Builds the list anew at each call, so keep the result when it is needed more than once.
QList<ScopePaper> ScopeSummary::papers() const {
  return valuesFrom<ScopePaper>(ScopeSummaryWire(_raw).papers());
}
// Taken from its own member and not from the size of papers(), so it is 0 when the service leaves
// it out, even if papers are listed.
qint64 ScopeSummary::total() const { return ScopeSummaryWire(_raw).total().value_or(0); }

// --- ConversationSummary ------------------------------------------------------------

ConversationSummary::ConversationSummary(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const ConversationSummaryWire summary(_raw);
  _id = requiredText(summary.id(), "a thread");
  _title = textOr(summary.title(), QStringLiteral("Untitled thread"));
  _scope = scopeOrLibrary(summary.scope());
  _scopeLabel = textOr(summary.scopeLabel());
}
ConversationSummary ConversationSummary::fromJson(JsonPtr json) {
  return ConversationSummary(std::move(json));
}

QList<ConversationSummary> ConversationSummary::listFromJson(const JsonPtr& list) {
  static const QString what = QStringLiteral("Ask threads");
  QList<ConversationSummary> out;
  // No list at all is an ordinary empty result and is not reported; any other value that is not an
  // array is reported with index -1, as no element is to blame.
  if (!list || list->is_null()) return out;
  if (!list->is_array()) {
    reportSkippedElement({what, -1, QStringLiteral("the answer is not a list")});
    return out;
  }
  qsizetype index = -1;
  for (const auto& element : *list) {
    // Counted up before any check, so skipped elements keep their place in the numbering. For
    // [{"id":"a"}, 7, {}] the reports name 1 and 2, and one thread is returned.
    ++index;
    if (!element.is_object()) {
      reportSkippedElement({what, index, QStringLiteral("it is not an object")});
      continue;
    }
    try {
      // This pointer refers to the element but shares ownership of the whole list, so nothing is
      // copied. In return, a single summary that is kept keeps the entire list in memory.
      out.append(ConversationSummary(JsonPtr(list, &element)));
    } catch (const JsonTypeError&) {
      // Left out rather than failing the list: a thread without an id cannot be
      // opened, and one broken thread must not hide the others. The report
      // keeps the loss on record.
      reportSkippedElement({what, index, QStringLiteral("its \"id\" is missing or not text")});
    }
  }
  return out;
}

// Falls back to the full label when the service sends no short one.
QString ConversationSummary::scopeShort() const {
  return textOr(ConversationSummaryWire(_raw).scopeShort(), _scopeLabel);
}
// The two flags treat a missing member in opposite ways: pinned needs an explicit true, while
// isMine gives way only to an explicit false.
bool ConversationSummary::pinned() const { return onlyTrue(ConversationSummaryWire(_raw).pinned()); }
bool ConversationSummary::isMine() const { return unlessFalse(ConversationSummaryWire(_raw).isMine()); }
qint64 ConversationSummary::questionCount() const {
  return ConversationSummaryWire(_raw).questionCount().value_or(0);
}
qint64 ConversationSummary::creditsSpent() const {
  return ConversationSummaryWire(_raw).creditsSpent().value_or(0);
}
std::optional<QDateTime> ConversationSummary::createdAt() const {
  return timeOf(ConversationSummaryWire(_raw).createdAt());
}
std::optional<QDateTime> ConversationSummary::lastUsedAt() const {
  return timeOf(ConversationSummaryWire(_raw).lastUsedAt());
}
std::optional<QDateTime> ConversationSummary::archivedAt() const {
  return timeOf(ConversationSummaryWire(_raw).archivedAt());
}
std::optional<QDateTime> ConversationSummary::deletedAt() const {
  return timeOf(ConversationSummaryWire(_raw).deletedAt());
}

// Yields a valid time in every case, so sorting needs no special case for threads without times;
// they compare as older than anything used or created after 1970.
QDateTime ConversationSummary::sortTime() const {
  if (auto used = lastUsedAt()) return *used;
  if (auto created = createdAt()) return *created;
  return QDateTime::fromMSecsSinceEpoch(0, Qt::UTC).toLocalTime();
}

// --- Conversation -------------------------------------------------------------------

Conversation Conversation::fromJson(JsonPtr json) {
  Conversation out;
  // Has to be set before the wire record below is laid over it.
  out._raw = objectOrEmpty(std::move(json));
  const ConversationWire thread(out._raw);
  out._id = requiredText(thread.id(), "a thread");
  out._title = textOr(thread.title(), QStringLiteral("Untitled thread"));
  out._scope = scopeOrLibrary(thread.scope());
  out._scopeLabel = textOr(thread.scopeLabel());
  out._questions = buildableFrom<AskQuestion>(thread.questions());
  return out;
}

bool Conversation::pinned() const { return onlyTrue(ConversationWire(_raw).pinned()); }
qint64 Conversation::creditsSpent() const { return ConversationWire(_raw).creditsSpent().value_or(0); }
std::optional<ScopeSummary> Conversation::scopeSummary() const {
  const auto summary = ConversationWire(_raw).scopeSummary();
  if (!summary) return std::nullopt;
  return ScopeSummary::fromJson(summary->shared());
}
bool Conversation::canContinue() const { return unlessFalse(ConversationWire(_raw).canContinue()); }
std::optional<QString> Conversation::cannotContinueReason() const {
  return ConversationWire(_raw).cannotContinueReason();
}

Conversation Conversation::withChanges(bool pinned, const QString& title,
                                       std::optional<qint64> creditsSpent) const {
  // Copies the whole object because _raw may be shared with other copies of this thread, which
  // must not see the change.
  Json copy = *_raw;
  copy["title"] = title.toStdString();
  copy["pinned"] = pinned;
  // Without a value the old figure stays: a thread at 12 credits remains at 12, and passing 15
  // makes it 15.
  if (creditsSpent) copy["credits_spent"] = *creditsSpent;
  Conversation out = *this;
  // The title lives both in a field and in the JSON, so both are set. Pin and credits have no
  // field; their accessors read the new _raw.
  out._title = title;
  out._raw = shareJson(std::move(copy));
  return out;
}

Conversation Conversation::copyWithQuestions(QList<AskQuestion> questions) const {
  Json copy = *_raw;
  // The size must be taken before the list is moved into out below, since a moved-from list no
  // longer holds the count.
  copy["question_count"] = questions.size();
  Conversation out = *this;
  out._questions = std::move(questions);
  out._raw = shareJson(std::move(copy));
  return out;
}

// --- citation detail ----------------------------------------------------------------

AlsoRead::AlsoRead(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  _locus = locusOf(AlsoReadWire(_raw).locus());
}
AlsoRead AlsoRead::fromJson(JsonPtr json) { return AlsoRead(std::move(json)); }
QString AlsoRead::text() const { return textOr(AlsoReadWire(_raw).text()); }
std::optional<double> AlsoRead::score() const { return AlsoReadWire(_raw).score(); }

CitationDetail::CitationDetail(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const CitationDetailWire detail(_raw);
  // Called only for its exception; the id is not stored in a field and stays readable through
  // raw().
  requiredText(detail.answerId(), "a citation detail");
  _marker = detail.marker().value_or(0);
  _paperTitle = textOr(detail.paperTitle());
  _locus = locusOf(detail.locus());
  _hit = textOr(detail.hit());
}
CitationDetail CitationDetail::fromJson(JsonPtr json) { return CitationDetail(std::move(json)); }
QString CitationDetail::before() const { return textOr(CitationDetailWire(_raw).before()); }
QString CitationDetail::after() const { return textOr(CitationDetailWire(_raw).after()); }
std::optional<qint64> CitationDetail::passageId() const { return CitationDetailWire(_raw).passageId(); }
std::optional<qint64> CitationDetail::paperId() const { return CitationDetailWire(_raw).paperId(); }
std::optional<double> CitationDetail::score() const { return CitationDetailWire(_raw).score(); }
QList<AlsoRead> CitationDetail::also() const { return valuesFrom<AlsoRead>(CitationDetailWire(_raw).also()); }
// A detail that does not mention the library counts as still in it.
bool CitationDetail::inLibrary() const { return unlessFalse(CitationDetailWire(_raw).inLibrary()); }
QList<QString> CitationDetail::folders() const { return listOr(CitationDetailWire(_raw).folders()); }
std::optional<qint64> CitationDetail::year() const { return CitationDetailWire(_raw).year(); }
std::optional<QString> CitationDetail::venue() const { return CitationDetailWire(_raw).venue(); }
QList<QString> CitationDetail::authors() const { return listOr(CitationDetailWire(_raw).authors()); }
std::optional<QString> CitationDetail::citeKey() const { return CitationDetailWire(_raw).citeKey(); }

// --- retrieval log ------------------------------------------------------------------

RetrievalRow::RetrievalRow(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const RetrievalRowWire row(_raw);
  _paperTitle = textOr(row.paperTitle());
  _locus = locusOf(row.locus());
}
RetrievalRow RetrievalRow::fromJson(JsonPtr json) { return RetrievalRow(std::move(json)); }
QString RetrievalRow::text() const { return textOr(RetrievalRowWire(_raw).text()); }
std::optional<double> RetrievalRow::score() const { return RetrievalRowWire(_raw).score(); }
std::optional<qint64> RetrievalRow::passageId() const { return RetrievalRowWire(_raw).passageId(); }
std::optional<qint64> RetrievalRow::paperId() const { return RetrievalRowWire(_raw).paperId(); }
bool RetrievalRow::cited() const { return onlyTrue(RetrievalRowWire(_raw).cited()); }

RetrievalLog::RetrievalLog(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const RetrievalLogWire log(_raw);
  // As in CitationDetail, a check alone: a log that names no answer is refused before its rows are
  // built.
  requiredText(log.answerId(), "a retrieval log");
  _rows = valuesFrom<RetrievalRow>(log.rows());
}
RetrievalLog RetrievalLog::fromJson(JsonPtr json) { return RetrievalLog(std::move(json)); }
QString RetrievalLog::scopeLabel() const { return textOr(RetrievalLogWire(_raw).scopeLabel()); }
// These totals are the service's own figures and are not counted from _rows, so they need not
// agree with the rows held here.
qint64 RetrievalLog::papersInScope() const { return RetrievalLogWire(_raw).papersInScope().value_or(0); }
qint64 RetrievalLog::passagesIndexed() const { return RetrievalLogWire(_raw).passagesIndexed().value_or(0); }
qint64 RetrievalLog::read() const { return RetrievalLogWire(_raw).read_().value_or(0); }
qint64 RetrievalLog::papersRead() const { return RetrievalLogWire(_raw).papersRead().value_or(0); }
qint64 RetrievalLog::cited() const { return RetrievalLogWire(_raw).cited().value_or(0); }

// --- scope options and quote --------------------------------------------------------

ScopeFolderOption::ScopeFolderOption(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const ScopeFolderOptionWire option(_raw);
  // Unlike the text ids of threads and answers, a missing number does not throw. The option is
  // kept with id 0, so several such options would share that id.
  _id = option.id().value_or(0);
  _name = textOr(option.name());
}
ScopeFolderOption ScopeFolderOption::fromJson(JsonPtr json) { return ScopeFolderOption(std::move(json)); }

ScopePaperOption::ScopePaperOption(JsonPtr raw) : _raw(objectOrEmpty(std::move(raw))) {
  const ScopePaperOptionWire option(_raw);
  _id = option.id().value_or(0);
  _title = textOr(option.title());
}
ScopePaperOption ScopePaperOption::fromJson(JsonPtr json) { return ScopePaperOption(std::move(json)); }

// objectOrEmpty is applied here because the ScopeOptions constructor stores its pointer unchanged.
// AskQuote is built the same way.
ScopeOptions ScopeOptions::fromJson(JsonPtr json) { return ScopeOptions(objectOrEmpty(std::move(json))); }
qint64 ScopeOptions::papers() const { return ScopeOptionsWire(_raw).papers().value_or(0); }
qint64 ScopeOptions::passages() const { return ScopeOptionsWire(_raw).passages().value_or(0); }
QList<ScopeFolderOption> ScopeOptions::folders() const {
  return valuesFrom<ScopeFolderOption>(ScopeOptionsWire(_raw).folders());
}
QList<ScopePaperOption> ScopeOptions::paperOptions() const {
  return valuesFrom<ScopePaperOption>(ScopeOptionsWire(_raw).paperOptions());
}

AskQuote AskQuote::fromJson(JsonPtr json) { return AskQuote(objectOrEmpty(std::move(json))); }
qint64 AskQuote::credits() const { return AskQuoteWire(_raw).credits().value_or(0); }
qint64 AskQuote::balance() const { return AskQuoteWire(_raw).balance().value_or(0); }
// Both permissions hold unless the service says false, and they are not worked out from credits()
// and balance(), which read 0 when missing.
bool AskQuote::canAfford() const { return unlessFalse(AskQuoteWire(_raw).canAfford()); }
bool AskQuote::canSpend() const { return unlessFalse(AskQuoteWire(_raw).canSpend()); }
std::optional<QString> AskQuote::reason() const { return AskQuoteWire(_raw).reason(); }
std::optional<QString> AskQuote::payerName() const { return AskQuoteWire(_raw).payerName(); }

}  // namespace quorvel
