/*
 * Runs the ask conversation of one writing as coroutines that call the service, wait, and check
 * that their starting state still holds before they change anything shared. A question goes
 * through send() to follow(), which connects the answer's event stream; onStreamEvent() gathers
 * the text, and finish() fetches the final answer and stores it with placeAnswer(). _openedFor
 * names the writing whose conversation is open or being opened, _streamingAnswerId the one answer
 * being followed, and _era changes at each reset() so that older waits can tell they are stale.
 */
#include "features/writing/writing_ask.h"

#include <QSet>

#include <algorithm>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/sse_client.h"
#include "data/sse_event.h"
#include "features/writing/writing_assistant.h"
#include "features/writing/writing_controller.h"
#include "models/wire/ask_wire.h"
#include "models/wire/writing_assistant_wire.h"
#include "services/local_error_log.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {
namespace {

// Appends a node before its children, so the flat order is the display order. Roots A, with child
// B, and C give (0, A), (1, B), (0, C).
void flattenInto(const QList<FolderNode>& nodes, int depth, QList<FlatFolder>& out) {
  for (const FolderNode& node : nodes) {
    out.append({depth, node});
    flattenInto(node.children(), depth + 1, out);
  }
}

// The question again (id, ordinal, text and scope) holding this answer.
AskQuestion withAnswer(const AskQuestion& question, const Answer& answer) {
  Json record = Json::object();
  record["id"] = question.id().toStdString();
  record["ordinal"] = question.ordinal();
  record["text"] = question.text().toStdString();
  if (question.scope()) record["scope"] = question.scope()->toJson();
  // An answer without its raw record is stored as an empty object, so the field is present either
  // way.
  record["answer"] = answer.raw() ? *answer.raw() : Json::object();
  return AskQuestion::fromJson(std::move(record));
}

}  // namespace

QList<FlatFolder> flattenFolderTree(const QList<FolderNode>& roots) {
  QList<FlatFolder> out;
  flattenInto(roots, 0, out);
  return out;
}

WritingAsk::WritingAsk(QuorvelApi& api, WritingAssistant& assistant, QObject* parent)
    : ChangeNotifier(parent), _api(api), _assistant(assistant) {}

// Defined here because the header just forward-declares SseStream, and destroying the unique_ptr
// needs the complete type.
WritingAsk::~WritingAsk() { cancelStream(); }

void WritingAsk::notify(ChangeFlags flags) {
  // Coroutines may resume after dispose(); this check keeps them from reaching the listeners.
  if (!_disposed) notifyListeners(flags);
}

void WritingAsk::cancelStream() { releaseStream(_stream, this); }

// ---- getters -----------------------------------------------------------------------------

AskScope WritingAsk::effectiveScope() const {
  if (_chosenScope) return *_chosenScope;
  if (_conversation) return _conversation->scope();
  return AskScope();
}

// Empty for a library scope, and also for a folder scope as long as the folder is not in the
// loaded tree.
std::optional<FolderNode> WritingAsk::scopeFolder() const {
  const AskScope scope = effectiveScope();
  if (scope.kind() != QLatin1String("folder") || !scope.folderId()) return std::nullopt;
  for (const FlatFolder& entry : _folders) {
    if (entry.folder.id() == *scope.folderId()) return entry.folder;
  }
  return std::nullopt;
}

QString WritingAsk::scopeName() const {
  if (const auto folder = scopeFolder()) return folder->name();
  return QStringLiteral("Whole library");
}

std::optional<qint64> WritingAsk::scopePapers() const {
  if (const auto folder = scopeFolder()) {
    const auto counts = _folderCounts.constFind(folder->id());
    // Until the library counts arrive, the folder's own paper count stands in. With them, the
    // scope decides: a folder with 4 direct papers and 10 in total gives 10 when subfolders are
    // included, otherwise 4.
    if (counts == _folderCounts.constEnd()) return folder->paperCount();
    return effectiveScope().includeSubfolders() ? counts->total : counts->direct;
  }
  if (_libraryTotal) return _libraryTotal;
  // The summary describes the conversation's own scope, so it can stand in for the library total
  // just when that scope is the library.
  if (_conversation && _conversation->scope().kind() == QLatin1String("library")) {
    if (const auto summary = _conversation->scopeSummary()) return summary->total();
  }
  return std::nullopt;
}

// One answer at a time: there is a single stream and a single set of streaming fields, and a
// second question would overwrite them.
bool WritingAsk::canAsk() const { return !_assistant.spendBlock() && !_sending && !_streamingAnswerId; }

std::optional<qint64> WritingAsk::price() const { return _assistant.costOf(WritingAssistant::askKey); }

// ---- opening -----------------------------------------------------------------------------

QCoro::Task<> WritingAsk::open() {
  const std::optional<QString> writing = _assistant.writingId();
  // Returning before _openedFor is set leaves the writing unopened, so a later call can try again
  // once online.
  if (!writing || !_assistant.online()) co_return;
  startDetached(loadFolders(_assistant.controller().projectSession().projectId()));
  if (_openedFor == writing) co_return;
  // Marked before the wait so that a second open() for the same writing returns at once instead of
  // fetching twice. A failure takes the mark back.
  _openedFor = writing;
  notify();
  const OwnerGuard guard(this);
  auto opened = co_await awaitLogged(guard, _api.writing.openAsk(*writing));
  if (!opened) co_return;
  if (_disposed) co_return;
  if (!opened->ok()) {
    // The mark may belong to another writing by now, and a late failure must not erase that one or
    // show its error there.
    if (_openedFor == writing) {
      _openedFor.reset();
      _openError = apiErrorMessage(opened->error());
    }
    notify();
    co_return;
  }
  if (_openedFor != writing) co_return;
  _openError.reset();
  _conversation = std::move(opened->value());
  if (_conversation) {
    const QList<AskQuestion>& questions = _conversation->questions();
    // Searches from the newest question back and stops at the first answer still being written,
    // since just one can be followed. No question id is needed, because placeAnswer() can find the
    // question by the answer it already holds.
    for (auto it = questions.crbegin(); it != questions.crend(); ++it) {
      if (!it->answer()) continue;
      if (it->answer()->isWriting()) {
        if (!_streamingAnswerId) follow(it->answer()->id(), std::nullopt);
        break;
      }
    }
    startDetached(loadSources(questions));
  }
  notify();
}

QCoro::Task<> WritingAsk::loadFolders(QString projectId) {
  if (_foldersFor == projectId) co_return;
  _foldersFor = projectId;
  const OwnerGuard guard(this);
  auto tree = co_await awaitLogged(guard, _api.library.folderTree(projectId));
  if (!tree) co_return;
  if (!tree->ok()) {
    // With no folders loaded yet, dropping the mark lets the next open() try again, unless a later
    // call has moved it to another project.
    if (_folders.isEmpty() && _foldersFor == projectId) _foldersFor.reset();
    co_return;
  }
  _folders = flattenFolderTree(tree->value());
  // Shows the folders before the counts are fetched; if the counts fail, the tree stays usable
  // with the folders' own numbers.
  notify();
  auto counted = co_await awaitLogged(guard, _api.library.counts(projectId));
  if (!counted || !counted->ok()) co_return;
  const LibraryCounts counts = LibraryCounts::fromJson(counted->value());
  _libraryTotal = counts.all;
  _folderCounts = counts.folders;
  notify();
}

void WritingAsk::chooseScope(std::optional<AskScope> scope) {
  // Stores a default scope rather than nothing for "no scope". An empty _chosenScope would fall
  // back to the conversation's scope, so choosing the whole library could not override a folder.
  _chosenScope = scope.value_or(AskScope());
  notify();
}

QCoro::Task<> WritingAsk::reload() {
  // Reads an open conversation again, which open() would skip because _openedFor is already set. A
  // failed read leaves the conversation as it was.
  if (!_openedFor) co_return;
  const QString writing = *_openedFor;
  const OwnerGuard guard(this);
  auto opened = co_await awaitLogged(guard, _api.writing.openAsk(writing));
  if (!opened || !opened->ok() || _disposed || _openedFor != writing) co_return;
  _conversation = std::move(opened->value());
  notify();
}

// ---- asking ------------------------------------------------------------------------------

QCoro::Task<bool> WritingAsk::send(QString question, QString context) {
  const QString trimmed = question.trimmed();
  const std::optional<QString> writing = _assistant.writingId();
  // The result is true once the service has accepted the question, even if another writing is open
  // by then, and false when nothing was accepted.
  if (!writing || trimmed.isEmpty() || !canAsk()) co_return false;
  // Set before the first wait, which makes canAsk() false, so a second call cannot post while this
  // one is pending.
  _sending = true;
  notify();
  const OwnerGuard guard(this);
  const quint64 era = _era;
  // A question is asked only into a conversation that is open: one that
  // failed to open (or was never opened, offline) is opened first, and when
  // it still cannot be, nothing is posted or charged and the question stays.
  if (_openedFor != writing) {
    auto reopened = co_await awaitFor(guard, open());
    if (!reopened) co_return false;
    if (_era != era || _openedFor != writing) {
      if (_era == era && _assistant.writingId() == writing) {
        // open() sets no error when it returns early for being offline, hence the general reason
        // as the default.
        _assistant.say(
            notOpenedMessage + _openError.value_or(QStringLiteral("the service could not be reached.")),
            true);
      }
      _sending = false;
      notify();
      co_return false;
    }
  }
  // Read after a possible reopening and kept, so the price sent with the question is also the one
  // an error message is built from.
  const std::optional<qint64> quoted = price();
  // A blank context is sent as none; other text goes untrimmed, unlike the question.
  const std::optional<QString> sentContext =
      context.trimmed().isEmpty() ? std::nullopt : std::optional<QString>(context);
  auto posted =
      co_await awaitLogged(guard, _api.writing.ask(*writing, sentContext, trimmed, quoted, effectiveScope()));
  if (!posted) co_return false;
  _sending = false;
  if (!posted->ok()) {
    _assistant.say(WritingAssistant::errorText(posted->error(), quoted), true);
    notify();
    co_return false;
  }
  // Another writing opened meanwhile: its conversation is not this one, so
  // nothing of the answer joins it or is followed in it.
  if (_era != era || _assistant.writingId() != writing || (_openedFor && _openedFor != writing)) {
    notify();
    co_return true;
  }
  // The conversation failed to open while the question was on its way: the
  // question was charged in this writing, so its answer is still followed
  // here, and the conversation is read again with it.
  if (!_openedFor) _openedFor = writing;
  const WritingAskReplyWire reply(shareJson(std::move(posted->value())));
  std::optional<QString> questionId;
  const auto postedQuestion = reply.question();
  // Without a conversation to append to, or without a question in the reply, the conversation is
  // read again. questionId then stays empty and the answer is matched by its own id.
  if (!_conversation) {
    startDetached(reload());
  } else if (postedQuestion && (*postedQuestion)->is_object()) {
    const AskQuestion asked = AskQuestion::fromJson(*postedQuestion);
    QList<AskQuestion> questions = _conversation->questions();
    questions.append(asked);
    // Appending the returned question shows it at once, without another fetch.
    _conversation = _conversation->copyWithQuestions(std::move(questions));
    questionId = asked.id();
  } else {
    startDetached(reload());
  }
  const QString answerId = reply.answerId().value_or(QString());
  if (!answerId.isEmpty()) follow(answerId, questionId);
  notify();
  co_return true;
}

void WritingAsk::follow(const QString& answerId, const std::optional<QString>& questionId) {
  if (_disposed) return;
  // Drops the previous stream before the streaming fields are overwritten, so the text of two
  // answers cannot mix.
  cancelStream();
  _streamingAnswerId = answerId;
  _streamingQuestionId = questionId;
  _streamingText.clear();
  _streamedAnswer.reset();
  _replaceNext = true;
  _stream = _api.events.connect(WritingApi::answerEventsPath(answerId), SseClient::answerTerminalEvents());
  SseStream* stream = _stream.get();
  connect(stream, &SseStream::eventReceived, this, [this](const SseEvent& event) { onStreamEvent(event); });
  // Recoverable faults reconnect on their own; the end of the stream (a
  // terminal event, a refusal) finishes the answer.
  connect(stream, &SseStream::ended, this, [this, answerId] { startDetached(finish(answerId)); });
  // Started after both signals are connected, so that an early event or end is not missed.
  stream->listen();
  notify();
}

void WritingAsk::onStreamEvent(const SseEvent& event) {
  if (event.event == u"connected") {
    _replaceNext = true;
    return;
  }
  const QString answerId = _streamingAnswerId.value_or(QString());
  if (event.event == u"delta") {
    const AnswerEventWire data(shareJson(event.json()));
    const QString text = data.text().value_or(QString());
    // After "Hel" and "lo" the text is "Hello". If a reconnect then delivers "Hello wor", it
    // replaces the text; appending would give "HelloHello wor".
    if (_replaceNext) {
      _streamingText = text;
    } else {
      _streamingText += text;
    }
    _replaceNext = false;
    // The flag tells listeners that nothing but the text moved, so they need not rebuild the rest
    // for each delta.
    notify(streamedTextChange);
    return;
  }
  if (event.event == u"answer") {
    const AnswerEventWire data(shareJson(event.json()));
    if (const auto carried = data.answer(); carried && (*carried)->is_object()) {
      // A record that cannot be read is logged and skipped; the fetch in finish() still gets its
      // chance to supply the answer.
      try {
        _streamedAnswer = Answer::fromJson(*carried);
        // The final fetch follows; until it answers this is the answer shown.
        notify();
      } catch (...) {
        logControllerError(std::current_exception());
      }
    }
    startDetached(finish(answerId));
    return;
  }
  if (event.event == u"stopped" || event.event == u"failed") startDetached(finish(answerId));
}

QCoro::Task<> WritingAsk::finish(QString answerId) {
  // Only the first completion of the followed answer counts.
  if (answerId.isEmpty() || _streamingAnswerId != answerId || !_stream) co_return;
  cancelStream();
  const OwnerGuard guard(this);
  auto fetched = co_await awaitLogged(guard, _api.writing.answer(answerId));
  // clear() or reset() may have dropped the answer during the fetch, and follow() may have moved
  // to another.
  if (!fetched || _disposed || _streamingAnswerId != answerId) co_return;
  // Sources in order of preference: the fetched answer, then the one the stream carried, then a
  // failed one made up below from the text received so far.
  std::optional<Answer> answer = _streamedAnswer;
  QString why = QStringLiteral("The answer could not be read.");
  if (fetched->ok()) {
    try {
      answer = Answer::fromJson(std::move(fetched->value()));
    } catch (...) {
      logControllerError(std::current_exception());
    }
  } else {
    why = apiErrorMessage(fetched->error());
  }
  // The stream ended without the answer and the answer could not be
  // fetched either: it shows as failed with the reason, and can be fetched
  // again, instead of waiting for text that will never come.
  if (!answer) {
    _unfetched.insert(answerId);
    answer = Answer::fromJson(Json{{"id", answerId.toStdString()},
                                   {"status", "failed"},
                                   {"text", _streamingText.toStdString()},
                                   {"error", (unfetchedMessage + why).toStdString()}});
  }
  // Has to come before the resets, because it still needs _streamingQuestionId.
  placeAnswer(answerId, _streamingQuestionId, *answer);
  _streamingAnswerId.reset();
  _streamingQuestionId.reset();
  _streamingText.clear();
  _streamedAnswer.reset();
  _stopping = false;
  notify();
  // The finished answer may cite papers not loaded yet, and the quote and balance are read again
  // after it.
  if (_conversation) startDetached(loadSources(_conversation->questions()));
  startDetached(_assistant.refreshQuote());
  startDetached(_assistant.controller().projectSession().refreshBalance());
}

void WritingAsk::placeAnswer(const QString& answerId, const std::optional<QString>& questionId,
                             const Answer& answer) {
  if (!_conversation) return;
  QList<AskQuestion> questions = _conversation->questions();
  for (AskQuestion& question : questions) {
    // A question just posted may not hold its answer yet and is found by question id; one read
    // from the service is found by answer id. With no match the questions stay unchanged.
    const bool byAnswer = question.answer() && question.answer()->id() == answerId;
    if (byAnswer || (questionId && question.id() == *questionId)) question = withAnswer(question, answer);
  }
  _conversation = _conversation->copyWithQuestions(std::move(questions));
}

QCoro::Task<> WritingAsk::retryAnswer(QString answerId) {
  // Accepts just the answers finish() marked as unfetched, and one retry at a time.
  if (!_unfetched.contains(answerId) || _retrying) co_return;
  const quint64 era = _era;
  _retrying = answerId;
  notify();
  const OwnerGuard guard(this);
  auto fetched = co_await awaitLogged(guard, _api.writing.answer(answerId));
  // After a reset _retrying is left alone: reset() has cleared it, and it may already belong to a
  // newer retry.
  if (!fetched || _disposed || _era != era) co_return;
  _retrying.reset();
  std::optional<Answer> answer;
  if (fetched->ok()) {
    try {
      answer = Answer::fromJson(std::move(fetched->value()));
    } catch (...) {
      logControllerError(std::current_exception());
    }
  }
  // The id stays in _unfetched on this path, so the answer can be tried again.
  if (!answer) {
    _assistant.say(unfetchedMessage + (fetched->ok() ? QStringLiteral("The answer could not be read.")
                                                     : apiErrorMessage(fetched->error())),
                   true);
    notify();
    co_return;
  }
  _unfetched.remove(answerId);
  placeAnswer(answerId, std::nullopt, *answer);
  // Still being written: follow it again, as opening would.
  if (answer->isWriting() && !_streamingAnswerId) follow(answerId, std::nullopt);
  notify();
  if (_conversation) startDetached(loadSources(_conversation->questions()));
}

// Takes the list by value because the coroutine outlives the call, and the conversation may be
// replaced while it waits.
QCoro::Task<> WritingAsk::loadSources(QList<AskQuestion> questions) {
  QList<qint64> ids;
  QSet<qint64> seen;
  for (const AskQuestion& question : questions) {
    if (!question.answer()) continue;
    for (const AskCitation& citation : question.answer()->citations()) {
      const CitationWire wire(citation.raw());
      const auto paperId = wire.paperId();
      // Skips papers already loaded and repeats within this pass: citations of 7, 9 and 7 with 9
      // loaded ask for 7 once.
      if (!paperId || _sources.contains(*paperId) || seen.contains(*paperId)) continue;
      seen.insert(*paperId);
      ids.append(*paperId);
    }
  }
  const std::optional<QString> writing = _assistant.writingId();
  if (!writing || !_conversation || ids.isEmpty()) co_return;
  // The limit follows the number of ids up to maxSourceLookup: 3 ids give 3 and 250 give 100.
  // Papers not returned stay out of _sources, so a later pass asks for them again.
  const qint64 limit = std::clamp<qint64>(ids.size(), 1, maxSourceLookup);
  const OwnerGuard guard(this);
  auto found = co_await awaitLogged(guard, _api.writing.citeSearch(*writing, std::nullopt, ids, limit));
  if (!found || !found->ok() || _assistant.writingId() != writing) co_return;
  for (const CiteCandidate& candidate : found->value()) _sources.insert(candidate.paperId(), candidate);
  notify();
}

// ---- stop, clear, lifecycle --------------------------------------------------------------

QCoro::Task<> WritingAsk::stop() {
  if (!_streamingAnswerId || _stopping) co_return;
  const QString answerId = *_streamingAnswerId;
  _stopping = true;
  notify();
  const OwnerGuard guard(this);
  auto stopped = co_await awaitLogged(guard, _api.writing.stopAnswer(answerId));
  if (!stopped) co_return;
  // On success _stopping stays set until finish() clears it at the end of the stream. On failure
  // it is cleared here so that stop() can be called again.
  if (!stopped->ok()) {
    _stopping = false;
    _assistant.say(apiErrorMessage(stopped->error()), true);
    notify();
  }
}

QCoro::Task<> WritingAsk::clear() {
  if (!_conversation || _clearing) co_return;
  const QString conversationId = _conversation->id();
  const OwnerGuard guard(this);
  _clearing = true;
  notify();
  // Lets go of the stream and its fields before the wait, so a late event cannot put an answer
  // into a conversation about to be deleted. If stopping fails, nothing is deleted.
  if (_streamingAnswerId) {
    const QString answerId = *_streamingAnswerId;
    cancelStream();
    _streamingAnswerId.reset();
    _streamingQuestionId.reset();
    _streamingText.clear();
    _streamedAnswer.reset();
    auto stopped = co_await awaitLogged(guard, _api.writing.stopAnswer(answerId));
    if (!stopped) co_return;
    if (!stopped->ok()) {
      _assistant.say(apiErrorMessage(stopped->error()), true);
      _clearing = false;
      notify();
      co_return;
    }
  }
  auto deleted = co_await awaitLogged(guard, _api.ask.deleteThread(conversationId));
  if (!deleted) co_return;
  if (!deleted->ok()) {
    _assistant.say(apiErrorMessage(deleted->error()), true);
    _clearing = false;
    notify();
    co_return;
  }
  _conversation.reset();
  // open() returns early for a writing already marked as opened, so the mark must go before it is
  // called. _clearing stays set until that reopening is done.
  _openedFor.reset();
  _sources.clear();
  auto reopened = co_await awaitFor(guard, open());
  if (!reopened) co_return;
  _clearing = false;
  notify();
}

void WritingAsk::reset() {
  // Waits still pending compare their saved copy with this and leave the new state alone. The
  // folders and their counts are kept, since they belong to the project rather than the writing.
  ++_era;
  cancelStream();
  _openError.reset();
  _unfetched.clear();
  _retrying.reset();
  _openedFor.reset();
  _conversation.reset();
  _chosenScope.reset();
  _streamingAnswerId.reset();
  _streamingQuestionId.reset();
  _streamedAnswer.reset();
  _streamingText.clear();
  _sending = false;
  _stopping = false;
  _clearing = false;
  _sources.clear();
  notify();
}

void WritingAsk::dispose() {
  // Set before the stream is released, so whatever resumes from here on finds the object disposed
  // and stays silent.
  _disposed = true;
  cancelStream();
}

}  // namespace quorvel

#include "moc_writing_ask.cpp"
