// Opening an item, its scope and price, posting a question and following the
// answer while the service writes it.

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/sse_client.h"
#include "features/ask/ask_controller.h"
#include "models/wire/ask_wire.h"
#include "services/local_error_log.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

// Puts everything tied to the item being left back to its start: the stream, the streamed text,
// errors, the source selection and the shown versions. open() calls it before either branch sets
// its own state. The thread rail, the quote, the scope options and the drafts are left untouched.
void AskController::resetThreadState() {
  stopFollowing();
  _s.streamingAnswerId.reset();
  _s.streamingQuestionId.reset();
  _s.streamingText.clear();
  _s.retrievedCount = 0;
  _s.streamError.reset();
  _s.actionError.reset();
  _s.selection.reset();
  _s.citation.reset();
  _s.citationLoading = false;
  // Raising the counter makes a citation detail still on its way out of date, so it cannot fill
  // the panel of the item opened next.
  ++_citationGeneration;
  _s.sourceTab = QStringLiteral("cited");
  _s.chosenAnswer.reset();
  _s.shownVersions.clear();
}

// Switches the controller to another item. Opening the same item with the same view returns at
// once, which keeps a running stream and its text alive. Otherwise the open generation goes up
// first, so waits begun under the old item can tell that it is gone.
void AskController::open(const QString& item, std::optional<QString> view) {
  if (_s.openItem == item && _s.openView == view) return;
  _s.openItem = item;
  _s.openView = view;
  const qint64 generation = ++_openGeneration;
  resetThreadState();
  if (item == QStringLiteral("new")) {
    _s.isNew = true;
    _s.conversation.reset();
    _s.conversationError.reset();
    // A thread still loading belongs to the item left.
    ++_threadGeneration;
    _s.conversationLoading = false;
    _s.pendingScope = AskScope();
    _s.scopeSummary.reset();
    notify();
    startDetached(prepareNew(generation, std::move(view)));
  } else {
    _s.isNew = false;
    notify();
    startDetached(loadThread(item));
    // Options are fetched here when none are held and no fetch is running, so a failed fetch is
    // tried again at the next thread opened.
    if (!_s.scopeOptions && !_s.scopeOptionsLoading) startDetached(loadScopeOptions());
  }
  startDetached(refreshQuote());
}

// Takes the scope options first, then the scope named by the route, then the preview of that
// scope. The generation is checked after the first wait because by then another item may be open,
// and its pending scope must not be overwritten. A view that yields no scope leaves the pending
// one as it is.
QCoro::Task<> AskController::prepareNew(qint64 openGeneration, std::optional<QString> view) {
  const OwnerGuard<AskController> alive(this);
  co_await loadScopeOptions();
  if (!alive || _openGeneration != openGeneration) co_return;
  if (view) {
    if (const auto scope = askScopeFromView(*view)) _s.pendingScope = *scope;
  }
  co_await refreshPreview();
}

QCoro::Task<> AskController::loadThread(QString id) {
  // The assignment raises the thread counter and hands it to the guard, so the result of an
  // earlier load is dropped when a newer one has begun. open() raises the same counter for a new
  // question, which has no load of its own to do it.
  const OwnerGuard<AskController> current(this, _threadGeneration = _threadGeneration + 1);
  _s.conversationLoading = true;
  _s.conversationError.reset();
  notify();
  auto request = _api.ask.thread(id);
  auto loaded = co_await awaitLogged(current, std::move(request));
  if (!loaded) co_return;
  if (loaded->ok()) {
    const Conversation& thread = loaded->value();
    _s.conversation = thread;
    _s.pendingScope = thread.scope();
    _s.scopeSummary = thread.scopeSummary();
    const QList<AskQuestion>& questions = thread.questions();
    // Walks back to the newest question that has an answer and looks at that one alone. With
    // answers on questions 1 and 2 and none on 3, question 2 is checked: if its answer is still
    // being written its stream is taken up again, and the loop ends either way.
    for (auto question = questions.crbegin(); question != questions.crend(); ++question) {
      if (!question->answer()) continue;
      if (question->answer()->isWriting()) follow(question->answer()->id(), question->id());
      break;
    }
    if (const auto active = activeAnswer()) {
      // The source panel starts on the first citation of the active answer, so it has something to
      // show without a click.
      if (!active->citations().isEmpty()) startDetached(selectMarker(active->citations().first().marker()));
      requestRetrieval(*active);
    }
  } else {
    _s.conversationError = apiErrorMessage(loaded->error());
  }
  _s.conversationLoading = false;
  notify();
}

QCoro::Task<> AskController::loadScopeOptions() {
  _s.scopeOptionsLoading = true;
  notify();
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.scopeOptions(projectId());
  auto options = co_await awaitLogged(alive, std::move(request));
  if (!options) co_return;
  // A failure keeps the options already held, and the labels fall back to general wording when
  // there are none.
  if (options->ok()) _s.scopeOptions = options->value();
  _s.scopeOptionsLoading = false;
  notify();
}

// For a new question the scope is kept locally and only previewed, since no thread exists yet to
// store it in. For an open thread it is sent to the service, and the conversation that comes back
// replaces the one held, so the screen shows the stored scope rather than the requested one.
QCoro::Task<> AskController::setPendingScope(AskScope scope) {
  if (_s.isNew) {
    _s.pendingScope = scope;
    notify();
    co_await refreshPreview();
    co_return;
  }
  if (!_s.conversation) co_return;
  const QString threadId = _s.conversation->id();
  const qint64 openGeneration = _openGeneration;
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.setThreadScope(threadId, scope);
  auto changed = co_await awaitLogged(alive, std::move(request));
  // The thread left meanwhile: what came back is not the open thread's.
  if (!changed || _openGeneration != openGeneration) co_return;
  if (changed->ok()) {
    _s.conversation = changed->value();
    _s.scopeSummary = changed->value().scopeSummary();
  } else {
    _s.actionError = apiErrorMessage(changed->error());
  }
  notify();
}

// Asks the service to sum up the pending scope. The previous summary stays visible during the
// wait. A failure clears it, so that scopeLabel() falls back to a label made from the scope itself
// instead of showing the summary of another one.
QCoro::Task<> AskController::refreshPreview() {
  const OwnerGuard<AskController> current(this, _previewGeneration = _previewGeneration + 1);
  notify();
  auto request = _api.ask.previewScope(projectId(), _s.pendingScope);
  auto preview = co_await awaitLogged(current, std::move(request));
  if (!preview) co_return;
  if (preview->ok()) {
    _s.scopeSummary = preview->value();
  } else {
    _s.scopeSummary.reset();
  }
  notify();
}

QString AskController::scopeLabel() const {
  if (_s.isNew) return _s.scopeSummary ? _s.scopeSummary->label() : fallbackScopeLabel();
  return _s.conversation ? _s.conversation->scopeLabel() : QString();
}

// Builds a label from what is known locally, while no summary is there. A library scope with 42
// papers gives "Whole library · 42 papers". A folder or paper that is not among the loaded options
// gets the general word, and any other kind is counted by its file ids, so three ids give "3
// papers".
QString AskController::fallbackScopeLabel() const {
  const AskScope& scope = _s.pendingScope;
  if (scope.kind() == QStringLiteral("library")) {
    if (!_s.scopeOptions) return QStringLiteral("Whole library");
    return QStringLiteral("Whole library · ") + QString::number(_s.scopeOptions->papers()) +
           QStringLiteral(" papers");
  }
  if (scope.kind() == QStringLiteral("folder")) {
    if (_s.scopeOptions && scope.folderId()) {
      for (const ScopeFolderOption& folder : _s.scopeOptions->folders()) {
        if (folder.id() == *scope.folderId()) return folder.name();
      }
    }
    return QStringLiteral("Folder");
  }
  if (scope.kind() == QStringLiteral("paper")) {
    if (_s.scopeOptions && !scope.fileIds().isEmpty()) {
      for (const ScopePaperOption& paper : _s.scopeOptions->paperOptions()) {
        if (paper.id() == scope.fileIds().first()) return paper.title();
      }
    }
    return QStringLiteral("1 paper");
  }
  return QString::number(scope.fileIds().size()) + QStringLiteral(" papers");
}

QCoro::Task<> AskController::refreshQuote() {
  // Offline the last quote is kept and no loading state is entered.
  if (!online()) co_return;
  const OwnerGuard<AskController> current(this, _quoteGeneration = _quoteGeneration + 1);
  _s.quoteLoading = true;
  notify();
  auto request = _api.ask.quote(projectId());
  auto quote = co_await awaitLogged(current, std::move(request));
  if (!quote) co_return;
  if (quote->ok()) {
    _s.quote = quote->value();
  } else {
    // Without a quote send() posts the question with no credit amount, so an old price is not
    // passed on after a failed refresh.
    _s.quote.reset();
  }
  _s.quoteLoading = false;
  notify();
}

// Posts a question in up to two steps: make the thread if the item is new, then ask in it. The
// sending flag is set before the first wait and holds off a second post until this one ends, on
// success below or in sendFailed().
QCoro::Task<> AskController::send(QString text) {
  text = text.trimmed();
  if (text.isEmpty() || _s.sending) co_return;
  if (!online()) {
    _s.actionError = kNeedsConnection;
    notify();
    co_return;
  }
  _s.sending = true;
  _s.actionError.reset();
  // The question leaves the composer; a failure below puts it back.
  const QString asked = draftKey().value_or(kNewItem);
  // The draft goes only if it is the text being sent. A draft that differs was not what the user
  // posted and stays.
  if (_drafts.value(asked).trimmed() == text) _drafts.remove(asked);
  notify();

  const OwnerGuard<AskController> alive(this);
  // What follows the post belongs to the item it was asked in: another item
  // opened meanwhile gets neither the question nor its answer's stream.
  const qint64 openGeneration = _openGeneration;
  // Compares the generation taken at the start with the current one, so it turns false once open()
  // has switched items or the controller is disposed. It reads members, so call it only after the
  // check on the awaited result has passed.
  const auto stillOpen = [this, openGeneration] { return _openGeneration == openGeneration && !_s.disposed; };

  QString threadId = _s.openItem.value_or(QString());
  if (_s.isNew) {
    auto create = _api.ask.createThread(projectId(), _s.pendingScope);
    auto created = co_await awaitLogged(alive, std::move(create));
    if (!created) co_return;
    if (!created->ok()) {
      sendFailed(created->error(), asked, text, stillOpen());
      co_return;
    }
    threadId = created->value().id();
    if (stillOpen()) {
      _s.conversation = created->value();
      _s.isNew = false;
      // The item changes its key from "new" to the thread id without raising the open generation,
      // so stillOpen() keeps holding for this post. A later open() with this id and an unchanged
      // view then returns early and leaves the answer's stream running.
      _s.openItem = threadId;
      // What was typed while the thread was made follows it.
      if (_drafts.contains(kNewItem)) _drafts.insert(threadId, _drafts.take(kNewItem));
    }
  }

  // The credits of the quote held at this moment go along with the question; with no quote the
  // value is empty.
  const std::optional<qint64> quoted = _s.quote ? std::optional(_s.quote->credits()) : std::nullopt;
  auto ask = _api.ask.ask(threadId, text, quoted);
  auto posted = co_await awaitLogged(alive, std::move(ask));
  if (!posted) co_return;
  if (!posted->ok()) {
    // A thread made for it stays made: the question goes back to that thread.
    sendFailed(posted->error(), threadId.isEmpty() ? asked : threadId, text,
               stillOpen() && _s.openItem == threadId);
    // The ids differ when the thread was made by this call. It exists although the question
    // failed, so the rail is loaded again to list it.
    if (threadId != asked) startDetached(loadThreads());
    co_return;
  }
  const PostedQuestion& question = posted->value();
  if (stillOpen() && _s.openItem == threadId) {
    // The thread may not be loaded yet, or the conversation held may belong to another one. A
    // minimal local conversation takes its place so that the new question has somewhere to appear
    // before the service's copy arrives.
    if (!_s.conversation || _s.conversation->id() != threadId) {
      Json local = Json::object();
      local["id"] = threadId.toStdString();
      local["title"] = "Untitled thread";
      local["scope"] = _s.pendingScope.toJson();
      local["scope_label"] = scopeLabel().toStdString();
      _s.conversation = Conversation::fromJson(std::move(local));
    }
    QList<AskQuestion> questions = _s.conversation->questions();
    questions << question.question;
    _s.conversation = _s.conversation->copyWithQuestions(std::move(questions));
    // The question is already in the conversation at this point, which finish() relies on: it
    // looks up the question by this id to place the answer.
    follow(question.answerId, question.question.id());
    startDetached(refreshQuote());
    _host.open(ProjectTarget{projectId(), ProjectArea::ask, threadId, std::nullopt});
  }
  // Also when the user moved on: the rail shows the thread's new question.
  startDetached(loadThreads());
  _s.sending = false;
  notify();
}

// Shared end of both failing steps in send(). It also clears the sending flag, so callers just
// return after it. If "Why?" failed and the draft now reads "And how?", the draft becomes "Why?",
// a blank line, then "And how?". A draft that already contains the question is left alone, so it
// is not doubled.
void AskController::sendFailed(const std::exception_ptr& error, const QString& item, const QString& text,
                               bool stillOpen) {
  const QString message = apiErrorMessage(error);
  if (stillOpen) _s.actionError = message;
  const QString typed = _drafts.value(item);
  if (typed.trimmed().isEmpty()) {
    _drafts.insert(item, text);
  } else if (!typed.contains(text)) {
    // Typed since: nothing of either is dropped.
    _drafts.insert(item, text + QStringLiteral("\n\n") + typed);
  }
  _s.sending = false;
  notify();
  AppHost::MessageOptions options;
  options.error = true;
  // The error field is set just for the item still on screen. Elsewhere the toast gets an action
  // leading back to the item that holds the restored draft.
  if (!stillOpen && !_s.disposed) {
    options.actionLabel = QStringLiteral("Open");
    // The toast can outlive the controller, so the action holds a guarded pointer and checks it
    // before use.
    options.onAction = [self = QPointer<AskController>(this), item] {
      if (!self || self->_s.disposed) return;
      if (item == kNewItem) {
        self->newThread();
      } else {
        self->openThread(item);
      }
    };
  }
  _host.showMessage(kNotSent + message, options);
}

void AskController::setDraft(const QString& item, const QString& text) {
  if (text.isEmpty()) {
    // Empty text removes the entry rather than storing it, so the check for a "new" draft in
    // send() does not carry an emptied composer over to the thread.
    _drafts.remove(item);
  } else {
    _drafts.insert(item, text);
  }
}

std::optional<QString> AskController::draftKey() const {
  if (_s.isNew) return kNewItem;
  return _s.openItem;
}

// The service hands back the id of a new answer, which is followed under the same question id.
// When it settles, finish() therefore replaces the old answer in that question instead of adding a
// question.
QCoro::Task<> AskController::regenerateAnswer(AskQuestion question) {
  if (!question.answer()) co_return;
  const qint64 openGeneration = _openGeneration;
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.regenerate(question.answer()->id());
  auto regenerated = co_await awaitLogged(alive, std::move(request));
  if (!regenerated || _openGeneration != openGeneration) co_return;
  if (regenerated->ok()) {
    follow(regenerated->value(), question.id());
  } else {
    _s.actionError = apiErrorMessage(regenerated->error());
  }
  notify();
}

QCoro::Task<> AskController::stopStreaming() {
  if (!_s.streamingAnswerId) co_return;
  // The id is copied into the coroutine's own parameter, because finish() may clear the field
  // while the stop request is under way.
  co_await stopById(*_s.streamingAnswerId);
}

QCoro::Task<> AskController::stopAnswer(Answer answer) { co_await stopById(answer.id()); }

QCoro::Task<> AskController::stopById(QString id) {
  const OwnerGuard<AskController> alive(this);
  auto request = _api.writing.stopAnswer(id);
  auto stopped = co_await awaitLogged(alive, std::move(request));
  if (!stopped) co_return;
  if (!stopped->ok()) {
    _s.streamError = apiErrorMessage(stopped->error());
    notify();
    co_return;
  }
  // A live stream brings the "stopped" event. Without one nothing would: the
  // answer is fetched once so it does not stay busy.
  if (_stream && _s.streamingAnswerId == id) co_return;
  co_await reloadAnswer(id);
}

// ---- following an answer ------------------------------------------------------------------

void AskController::follow(const QString& answerId, const QString& questionId) {
  if (_s.disposed) return;
  // One stream is followed at a time, so the earlier one is released before the ids and the text
  // are set for the new one.
  stopFollowing();
  _s.streamingAnswerId = answerId;
  _s.streamingQuestionId = questionId;
  _s.streamingText.clear();
  _s.retrievedCount = 0;
  _s.streamError.reset();
  _replaceNext = true;
  _terminalSeen = false;
  _stream = _api.events.connect(WritingApi::answerEventsPath(answerId), SseClient::answerTerminalEvents());
  SseStream* stream = _stream.get();
  // The handlers are connected before listen() so that no event can arrive without a receiver.
  connect(stream, &SseStream::eventReceived, this, [this](const SseEvent& event) { onStreamEvent(event); });
  connect(stream, &SseStream::errorOccurred, this, [this](const SseError& error) { onStreamError(error); });
  connect(stream, &SseStream::ended, this, [this] { onStreamEnded(); });
  stream->listen();
}

void AskController::stopFollowing() { releaseStream(_stream, this); }

// Turns stream events into state. Deltas grow the text, and the three terminal events end the
// stream and settle the answer, from the event itself if it carries one, else by a fetch. Events
// of other names are ignored.
void AskController::onStreamEvent(const SseEvent& event) {
  if (event.event == u"connected") {
    _replaceNext = true;
    // A stream that connected again has recovered from its last error.
    if (_s.streamError) {
      _s.streamError.reset();
      notify();
    }
    return;
  }
  const AnswerEventWire data(shareJson(event.json()));
  if (event.event == u"delta") {
    const QString text = data.text().value_or(QString());
    // The first delta after a connect stands for the whole text so far, later ones add to it.
    // "Hel" then "lo" gives "Hello"; after a reconnect, "Hello wor" replaces that instead of
    // giving "HelloHello wor".
    if (_replaceNext) {
      _s.streamingText = text;
    } else {
      _s.streamingText += text;
    }
    _replaceNext = false;
    if (const auto retrieved = data.retrieved()) _s.retrievedCount = static_cast<qint64>(*retrieved);
    notify();
    return;
  }
  if (event.event != u"answer" && event.event != u"stopped" && event.event != u"failed") return;
  // Set before the stream is released, so that an end signal arriving afterwards does not fetch
  // the answer a second time in onStreamEnded().
  _terminalSeen = true;
  const QString answerId = _s.streamingAnswerId.value_or(QString());
  stopFollowing();
  if (event.event == u"answer") {
    if (const auto carried = data.answer()) {
      try {
        finish(Answer::fromJson(*carried));
        return;
      } catch (...) {
        // An answer without its id cannot be placed: fetch the stored one.
        logControllerError(std::current_exception());
      }
    }
  }
  if (!answerId.isEmpty()) startDetached(reloadAnswer(answerId));
}

void AskController::onStreamError(const SseError& error) {
  // The stream is kept: a later "connected" event clears this message, and an end without a
  // terminal event is handled in onStreamEnded().
  _s.streamError = error.message();
  notify();
}

void AskController::onStreamEnded() {
  // Refused (401, 403, 404) or the account changed: no terminal event will
  // come, so the answer is fetched once instead of staying busy.
  if (_terminalSeen || !_s.streamingAnswerId) return;
  const QString answerId = *_s.streamingAnswerId;
  // Releases the stream but keeps the streaming ids, by which reloadAnswer() recognises the answer
  // and passes it to finish().
  stopFollowing();
  startDetached(reloadAnswer(answerId));
}

QCoro::Task<> AskController::reloadAnswer(QString answerId) {
  const qint64 openGeneration = _openGeneration;
  const OwnerGuard<AskController> alive(this);
  auto request = _api.ask.answer(answerId);
  auto reloaded = co_await awaitLogged(alive, std::move(request));
  if (!reloaded || _openGeneration != openGeneration) co_return;
  if (!reloaded->ok()) {
    _s.streamError = apiErrorMessage(reloaded->error());
    notify();
    co_return;
  }
  const Answer& answer = reloaded->value();
  if (answer.isWriting()) co_return;
  // The followed answer takes the full path through finish(), which also clears the streaming ids.
  if (_s.streamingAnswerId == answerId) {
    finish(answer);
    co_return;
  }
  // An answer stopped while no stream followed it.
  if (!_s.conversation) co_return;
  for (const AskQuestion& question : _s.conversation->questions()) {
    if (question.answer() && question.answer()->id() == answerId) {
      placeAnswer(question.id(), answer);
      startDetached(_session.refreshBalance());
      notify();
      co_return;
    }
  }
}

// Settles the followed answer. The question id is copied first because the fields are cleared
// before the answer is placed. Afterwards the panel, the retrieval log, the balance and the rail
// are brought up to date, each on its own, so none holds up the others.
void AskController::finish(const Answer& answer) {
  const std::optional<QString> questionId = _s.streamingQuestionId;
  _s.streamingAnswerId.reset();
  _s.streamingQuestionId.reset();
  _s.chosenAnswer.reset();
  stopFollowing();
  if (questionId && _s.conversation) placeAnswer(*questionId, answer);
  if (!answer.citations().isEmpty()) startDetached(selectMarker(answer.citations().first().marker()));
  requestRetrieval(answer);
  startDetached(_session.refreshBalance());
  startDetached(loadThreads());
  notify();
}

bool AskController::placeAnswer(const QString& questionId, const Answer& answer) {
  if (!_s.conversation) return false;
  QList<AskQuestion> questions = _s.conversation->questions();
  for (AskQuestion& question : questions) {
    if (question.id() != questionId) continue;
    // The question is rebuilt from a JSON record with its answer swapped. Only the fields written
    // here survive, so a field added to the question's record must be copied here too.
    Json record = Json::object();
    record["id"] = question.id().toStdString();
    record["ordinal"] = question.ordinal();
    record["text"] = question.text().toStdString();
    if (question.scope()) record["scope"] = question.scope()->toJson();
    record["answer"] = answer.raw() ? *answer.raw() : Json::object();
    question = AskQuestion::fromJson(std::move(record));
    _s.conversation = _s.conversation->copyWithQuestions(std::move(questions));
    // Returning at once matters, as the list being looped over has just been moved away.
    return true;
  }
  return false;
}

}  // namespace quorvel
