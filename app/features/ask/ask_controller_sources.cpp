// What the source panel shows and opens, answer versions, and the actions
// under an answer.

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "features/ask/ask_controller.h"
#include "models/answer_text.h"
#include "models/wire/ask_wire.h"
#include "models/wire/writing_wire.h"
#include "services/local_error_log.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

// Walks back from the newest question to the first that has an answer, so a question still waiting
// for its own does not hide the one before it. Empty when no thread is loaded or nothing in it is
// answered.
std::optional<Answer> AskController::latestAnswer() const {
  if (!_s.conversation) return std::nullopt;
  const QList<AskQuestion>& questions = _s.conversation->questions();
  for (auto question = questions.crbegin(); question != questions.crend(); ++question) {
    if (question->answer()) return question->answer();
  }
  return std::nullopt;
}

std::optional<Answer> AskController::activeAnswer() const {
  if (_s.chosenAnswer) return _s.chosenAnswer;
  return latestAnswer();
}

QCoro::Task<> AskController::selectMarker(qint64 marker, std::optional<Answer> answer) {
  // Choosing the latest answer is stored as no choice at all. The panel then moves on by itself
  // when a newer answer arrives, while an older choice stays put.
  if (answer) {
    const auto latest = latestAnswer();
    if (latest && latest->id() == answer->id()) answer.reset();
  }
  _s.chosenAnswer = std::move(answer);
  _s.selection = MarkerSelection{marker};
  _s.sourceTab = QStringLiteral("cited");
  _s.citation.reset();
  _s.citationLoading = false;
  // Only the detail of the marker picked last is kept.
  const OwnerGuard<AskController> current(this, _citationGeneration = _citationGeneration + 1);
  notify();
  const auto active = activeAnswer();
  if (!active) co_return;
  _s.citationLoading = true;
  notify();
  auto request = _api.ask.citation(active->id(), marker);
  auto detail = co_await awaitLogged(current, std::move(request));
  // An overtaken pick ends here and leaves the loading flag alone, since by then the flag belongs
  // to the later pick.
  if (!detail) co_return;
  // After a failed request the citation stays empty but loading still ends, so activeSource() has
  // nothing to open for this marker.
  if (detail->ok()) _s.citation = detail->value();
  _s.citationLoading = false;
  notify();
}

// A cited row is shown as its marker where one can be found, which loads the full citation detail.
// Any other row is selected itself and needs no request.
QCoro::Task<> AskController::selectRow(RetrievalRow row) {
  if (row.cited()) {
    if (const auto active = activeAnswer()) {
      for (const AskCitation& citation : active->citations()) {
        // The passage id is the exact match. Paper and page together are the fallback: a row of
        // paper 2001 on page 2 also finds a citation there whose passage differs or is missing.
        const bool samePassage = row.passageId() && citation.passageId() == row.passageId();
        const bool samePlace = row.paperId() && CitationWire(citation.raw()).paperId() == row.paperId() &&
                               citation.page() == row.locus().page;
        if (!samePassage && !samePlace) continue;
        // The marker belongs to the answer whose log the row came from, which
        // may be an earlier one than the latest.
        co_await selectMarker(citation.marker(), _s.chosenAnswer);
        co_return;
      }
    }
  }
  _s.selection = RowSelection{std::move(row)};
  _s.citation.reset();
  _s.citationLoading = false;
  // Makes a citation request still under way for an earlier marker out of date, so its late reply
  // cannot fill in a detail beside this row.
  ++_citationGeneration;
  _s.sourceTab = QStringLiteral("cited");
  notify();
}

void AskController::toCitedTab() {
  _s.sourceTab = QStringLiteral("cited");
  notify();
}

void AskController::toRetrievalTab() {
  _s.sourceTab = QStringLiteral("retrieval");
  if (const auto active = activeAnswer()) requestRetrieval(*active);
  notify();
}

void AskController::requestRetrieval(const Answer& answer) {
  // Logs are kept by answer id, and only successful ones, so after a failure the next visit to the
  // tab asks again.
  if (_s.retrievalLogs.contains(answer.id())) return;
  startDetached(fetchRetrieval(answer.id()));
}

// The id is taken by value because this runs detached: the answer it came from may be gone before
// the reply is in.
QCoro::Task<> AskController::fetchRetrieval(QString answerId) {
  _s.retrievalLoading = true;
  notify();
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.retrieval(answerId);
  auto log = co_await awaitLogged(alive, std::move(request));
  if (!log) co_return;
  if (log->ok()) _s.retrievalLogs.insert(answerId, log->value());
  _s.retrievalLoading = false;
  notify();
}

// Only reads what fetchRetrieval() has stored. Empty means no log is held for the active answer,
// be it not asked for, still loading or failed.
std::optional<RetrievalLog> AskController::retrievalLog() const {
  const auto active = activeAnswer();
  if (!active) return std::nullopt;
  const auto found = _s.retrievalLogs.constFind(active->id());
  if (found == _s.retrievalLogs.constEnd()) return std::nullopt;
  return *found;
}

// A row carries its own source, but a marker has one only once its detail is loaded. Until then
// the result is empty, and callers must check paperId before opening anything.
AskActiveSource AskController::activeSource() const {
  if (!_s.selection) return {};
  if (std::holds_alternative<MarkerSelection>(*_s.selection)) {
    if (!_s.citation) return {};
    const CitationDetail& detail = *_s.citation;
    return {detail.locus().page, detail.paperId(), detail.paperTitle(), detail.passageId()};
  }
  const RetrievalRow& row = std::get<RowSelection>(*_s.selection).row;
  return {row.locus().page, row.paperId(), row.paperTitle(), row.passageId()};
}

namespace {

// The source must have a paperId, which is dereferenced unchecked; both callers return early
// without one. Page and passage are optional and stay unset when missing.
PaperTarget targetOf(const QString& projectId, const AskActiveSource& source) {
  PaperTarget target{projectId, *source.paperId, std::nullopt, std::nullopt, std::nullopt};
  if (source.page) target.page = static_cast<int>(*source.page);
  if (source.passageId) target.passage = static_cast<int>(*source.passageId);
  return target;
}

}  // namespace

QCoro::Task<> AskController::highlightIt() {
  // Taken before the wait, so picking another source during the fetch does not change which
  // passage opens.
  const AskActiveSource source = activeSource();
  if (!source.paperId) co_return;
  if (source.passageId) {
    const OwnerGuard<AskController> alive(this);
    auto request = _api.library.passage(*source.paperId, QString::number(*source.passageId));
    // Its answer is not needed and a failure changes nothing; it was logged.
    auto fetched = co_await awaitLogged(alive, std::move(request));
    if (!fetched) co_return;
  }
  _host.open(targetOf(projectId(), source));
}

void AskController::openInReader() {
  const AskActiveSource source = activeSource();
  if (!source.paperId) return;
  _host.open(targetOf(projectId(), source));
}

// True only for a marker selection; a selected retrieval row does not count, even when it comes
// from this same answer.
bool AskController::isChosenIn(const Answer& answer) const {
  const auto active = activeAnswer();
  return active && active->id() == answer.id() && _s.selection &&
         std::holds_alternative<MarkerSelection>(*_s.selection);
}

std::optional<Answer> AskController::shownAnswer(const AskQuestion& question) const {
  const auto found = _s.shownVersions.constFind(question.id());
  // A stepped-to version holds only while the question's latest answer is the one it was stored
  // against. Once a regenerated answer replaces that one, the entry is ignored and the new answer
  // shows.
  if (found != _s.shownVersions.constEnd() && question.answer() &&
      found->latestId == question.answer()->id()) {
    return found->answer;
  }
  return question.answer();
}

QCoro::Task<> AskController::stepAnswerVersion(AskQuestion question, int delta) {
  const auto shown = shownAnswer(question);
  if (!question.answer() || !shown) co_return;
  // Stepping starts from the version on screen: with version 3 shown and a delta of -1, version 2
  // is looked up. A number that is not in the list changes nothing.
  const qint64 wanted = shown->version() + delta;
  const QString latestId = question.answer()->id();
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.answerVersions(question.id());
  auto versions = co_await awaitLogged(alive, std::move(request));
  if (!versions) co_return;
  if (!versions->ok()) {
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(kVersionFailed, options);
    co_return;
  }
  for (const Answer& version : versions->value()) {
    if (version.version() != wanted) continue;
    _s.shownVersions.insert(question.id(), ShownVersion{version, latestId});
    notify();
    co_return;
  }
}

void AskController::copyAnswer(const Answer& answer) {
  _host.copyText(answerForClipboard(answer.text(), answer.citations()));
  _host.showMessage(QStringLiteral("Copied with its sources"));
}

QCoro::Task<> AskController::saveAsNote(Answer answer) {
  if (!_s.conversation) co_return;
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.saveAsNotes(_s.conversation->id(), QStringList{answer.id()});
  auto saved = co_await awaitLogged(alive, std::move(request));
  if (!saved) co_return;
  if (saved->ok()) {
    _host.showMessage(QStringLiteral("Saved as a note with its citations"));
  } else {
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(apiErrorMessage(saved->error()), options);
  }
}

QCoro::Task<> AskController::insertWithCitations(Answer answer, QString writingId, QString writingTitle) {
  // One insertion at a time: a second call during the wait returns without sending. Both outcomes
  // below must clear the flag, or inserting would stay blocked.
  if (_s.inserting) co_return;
  _s.inserting = true;
  notify();
  const InsertMarkdown insert = toInsertMarkdown(answer.text(), answer.citations());
  QList<qint64> paperIds;
  for (const QString& id : insert.paperIds) paperIds << id.toLongLong();
  const OwnerGuard<AskController> alive(this);
  auto request = _api.writing.insert(writingId, paperIds, insert.markdown);
  auto inserted = co_await awaitLogged(alive, std::move(request));
  if (!inserted) co_return;
  if (inserted->ok()) {
    const auto cited = InsertResultWire(shareJson(inserted->value())).cited();
    // Counts what the service reports as cited, not the paper ids sent. A reply without the list
    // counts as 0.
    const qint64 n = cited ? cited->size() : 0;
    AppHost::MessageOptions options;
    options.actionLabel = QStringLiteral("Open");
    // The message can outlive the controller, so its action holds a QPointer and does nothing once
    // the controller is destroyed.
    options.onAction = [self = QPointer<AskController>(this), writingId] {
      if (self)
        self->_host.open(ProjectTarget{self->projectId(), ProjectArea::writing, writingId, std::nullopt});
    };
    _host.showMessage(QStringLiteral("Inserted into ") + writingTitle + QStringLiteral(" with ") +
                          QString::number(n) +
                          (n == 1 ? QStringLiteral(" citation") : QStringLiteral(" citations")),
                      options);
  } else {
    AppHost::MessageOptions options;
    options.error = true;
    _host.showMessage(apiErrorMessage(inserted->error()), options);
  }
  _s.inserting = false;
  notify();
}

// Nothing is caught or logged here, so a failure reaches the caller.
QCoro::Task<QList<WritingSummary>> AskController::writings() {
  co_return co_await _api.writing.list(projectId());
}

}  // namespace quorvel
