/*
 * Loads and keeps the state behind one paper's discussion, and derives the rows and lines to show
 * from it on request. Loading takes the paper first, from the local store and then from the
 * service when online, because the marks cannot be read without it; summary, marks, palette and
 * folder names follow. Live events and sent comments lead back to the same refresh methods, which
 * replace a member whole and then notify. Since the controller can go away during any await, the
 * coroutines check a guard before they touch members again.
 */
#include "features/comments/paper_discussion_controller.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "data/api/quorvel_api.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/sse_event.h"
#include "data/store/local_store.h"
#include "features/comments/discussion_texts.h"
#include "models/folder_node.h"
#include "models/json_helpers.h"
#include "models/project.h"
#include "models/wire/annotations_wire.h"
#include "models/wire/folders_wire.h"
#include "models/wire/library_events_wire.h"
#include "models/wire/papers_wire.h"
#include "services/local_error_log.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/app_host.h"
#include "state/logged_await.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

QString createdText(const JsonPtr& record) { return AnnotationWire(record).createdAt().value_or(QString()); }

std::optional<QDateTime> createdTime(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return parseTime(Json(text->toStdString()));
}

bool highlightKind(const QString& kind) {
  return kind == u"highlight" || kind == u"underline" || kind == u"strike";
}

QString authorOr(const std::optional<QString>& name) { return name.value_or(QStringLiteral("Someone")); }

}  // namespace

QString HighlightRow::label() const {
  return labelName.toUpper() + QStringLiteral(" · P. ") + QString::number(mark.page());
}

// A mark of kind "note" returns its body even when that is empty; another kind, such as a
// highlight, counts as having a note only when its body is more than white space.
std::optional<QString> HighlightRow::note() const {
  const QString body = mark.body().value_or(QString());
  if (mark.kind() == u"note" || !body.trimmed().isEmpty()) return body;
  return std::nullopt;
}

PaperDiscussionController::PaperDiscussionController(QuorvelApi& api, AppController& app, AppHost& host,
                                                     qint64 paperId, ProjectSession& session, QObject* parent)
    : ChangeNotifier(parent), _api(api), _app(app), _host(host), _session(session), _paperId(paperId) {
  // The connection is kept so that dispose() can cut this one link to the session.
  _events = connect(&session, &ProjectSession::eventArrived, this,
                    [this](const SseEvent& event) { onEvent(event); });
}

// Work already under way when dispose() is called may still finish and set members; this check
// keeps it from reaching listeners.
void PaperDiscussionController::notify() {
  if (!_disposed) notifyListeners();
}

QCoro::Task<> PaperDiscussionController::load() {
  const OwnerGuard guard(this);
  _loading = true;
  _error.reset();
  notify();
  // An empty result ends the method without touching a member, while a failure goes on to set the
  // error text and end the loading state.
  auto loaded = co_await awaitLogged(guard, loadParts());
  if (!loaded) co_return;
  if (!loaded->ok()) _error = apiErrorMessage(loaded->error());
  _loading = false;
  notify();
}

// Throws when no paper can be had or when the summary or marks fail; load() turns that into the
// error text.
QCoro::Task<> PaperDiscussionController::loadParts() {
  const OwnerGuard guard(this);
  const JsonPtr cached = co_await _app.store().record(QStringLiteral("paper"), QString::number(_paperId));
  if (!guard) co_return;
  if (cached) _paper = Paper::fromJson(cached);
  // Online, a paper that could not be fetched and is not kept fails with
  // the service's reason: it is not a matter of being offline.
  std::exception_ptr fetchFailure;
  if (_app.online()) {
    auto fetched = co_await awaitLogged(guard, _api.library.paper(_paperId));
    if (!fetched) co_return;
    if (fetched->ok())
      _paper = std::move(fetched->value());
    else
      fetchFailure = fetched->error();
  }
  // A stored copy outweighs a failed fetch: with `_paper` set, neither of these lines throws and
  // the stored paper is shown.
  if (!_paper && fetchFailure) std::rethrow_exception(fetchFailure);
  if (!_paper) throw std::logic_error(kNotOffline.toStdString());

  // Names and colours come when they come; the load waits for the summary
  // and the marks only.
  startDetached(loadFolderNames());
  startDetached(loadPalette());
  // QCoro tasks start running when called, so the summary and the marks load side by side from
  // here.
  auto summary = loadSummary();
  auto marks = refreshMarks();
  // Both outcomes are collected before either is rethrown, so a failed summary does not end the
  // method while the marks are still loading. If both fail, the summary's failure is the one
  // reported.
  auto summaryDone = co_await capture(std::move(summary));
  auto marksDone = co_await capture(std::move(marks));
  summaryDone.rethrowIfFailed();
  marksDone.rethrowIfFailed();
}

QCoro::Task<> PaperDiscussionController::loadSummary() {
  const OwnerGuard guard(this);
  notify();
  const QString id = QString::number(_paperId);
  const JsonPtr cached = co_await _app.store().record(QStringLiteral("summary"), id);
  if (!guard) co_return;
  std::optional<SummaryData> summary;
  if (cached) summary = SummaryData::fromJson(cached);
  if (_app.online()) {
    auto fetched = co_await awaitLogged(guard, _api.library.summary(_paperId));
    if (!fetched) co_return;
    // A failed fetch keeps the stored summary, but a successful answer without a summary replaces
    // it with none.
    if (fetched->ok()) {
      summary = fetched->value();
      if (summary) {
        RecordOptions options;
        options.projectId = _session.projectId();
        options.paperId = _paperId;
        co_await _app.store().upsertRecord(QStringLiteral("summary"), id, *summary->raw(), options);
        // Storing suspends as well, so the guard is checked again before `_summary` is set.
        if (!guard) co_return;
      }
    }
  }
  _summary = std::move(summary);
  notify();
}

QCoro::Task<> PaperDiscussionController::loadPalette() {
  if (!_app.online()) co_return;
  const OwnerGuard guard(this);
  auto answer = co_await awaitLogged(guard, _api.annotations.palette(_session.projectId()));
  if (!answer || !answer->ok()) co_return;
  QList<HighlightLabel> palette = paletteFromAnswer(answer->value());
  // An empty palette is never taken over: colourFor() falls back to the first label and needs at
  // least one.
  if (palette.isEmpty()) co_return;
  _palette = std::move(palette);
  notify();
}

QCoro::Task<> PaperDiscussionController::loadFolderNames() {
  const OwnerGuard guard(this);
  QList<FolderNode> tree;
  if (_app.online()) {
    auto fetched = co_await awaitLogged(guard, _api.library.folderTree(_session.projectId()));
    if (!fetched) co_return;
    if (fetched->ok()) tree = std::move(fetched->value());
  }
  // The stored folders step in when offline, after a failed fetch, and also when the service
  // answers with an empty tree.
  if (tree.isEmpty()) {
    RecordFilter filter;
    filter.projectId = _session.projectId();
    auto cached = co_await awaitLogged(guard, _app.store().records(QStringLiteral("folder"), filter));
    if (!cached || !cached->ok()) co_return;
    for (const JsonPtr& record : cached->value()) tree.append(FolderNode::fromJson(record));
  }
  QHash<qint64, QString> names;
  QList<FolderNode> walk = tree;
  while (!walk.isEmpty()) {
    const FolderNode node = walk.takeFirst();
    names.insert(node.id(), FolderNodeWire(node.raw()).path().value_or(node.name()));
    // Children go in front of the remaining nodes, so the walk is depth first: A with children A1
    // and A2, followed by B, is visited as A, A1, A2, B. No recursion is needed however deep the
    // tree is.
    walk = node.children() + walk;
  }
  _folderNames = std::move(names);
  notify();
}

QCoro::Task<> PaperDiscussionController::refreshMarks() {
  if (!_paper) co_return;
  const OwnerGuard guard(this);
  // A copy, because refreshPaper() may replace `_paper` while this coroutine is suspended.
  const Paper paper = *_paper;
  QList<AnnotationMark> marks = co_await _app.annotations(paper);
  if (!guard) co_return;
  // Orders by page, then by creation time compared as text; a missing time is empty text and comes
  // first on its page. Marks that tie keep the order they arrived in.
  std::stable_sort(marks.begin(), marks.end(), [](const AnnotationMark& a, const AnnotationMark& b) {
    if (a.page() != b.page()) return a.page() < b.page();
    return createdText(a.raw()) < createdText(b.raw());
  });
  _marks = std::move(marks);
  notify();
}

QCoro::Task<> PaperDiscussionController::refreshPaper(bool summary) {
  if (!_app.online() || _disposed) co_return;
  const OwnerGuard guard(this);
  // Read before the fetch, since the paper is replaced below and the end of processing shows only
  // by comparing the two states.
  const bool wasProcessing = _paper && _paper->isProcessing();
  auto fetched = co_await awaitLogged(guard, _api.library.paper(_paperId));
  if (!fetched || _disposed || !fetched->ok()) co_return;
  _paper = std::move(fetched->value());
  notify();
  if (summary || (wasProcessing && !_paper->isProcessing())) {
    // The outcome is not looked at: a failed summary reload leaves the error text as it was.
    [[maybe_unused]] auto loaded = co_await awaitLogged(guard, loadSummary());
  }
}

void PaperDiscussionController::onEvent(const SseEvent& event) {
  if (_disposed) return;
  const LibraryLiveEventWire data(shareJson(event.json()));
  // A recovery event refreshes the marks without a look at the paper id; the other events count
  // only when they name this paper.
  if (event.event == u"recovery" || (event.event == u"annotation" && data.paperId() == _paperId)) {
    startDetached(refreshMarks());
  } else if (event.event == u"paper.progress" && data.paperId() == _paperId && data.complete() == true) {
    startDetached(refreshPaper(true));
  }
}

void PaperDiscussionController::setDraft(const QString& text) {
  _draft = text;
  notify();
}

void PaperDiscussionController::startReply(const DiscussionRow& row) {
  // A row that is itself a reply carries the id of its thread, so answering it adds to the same
  // thread and does not nest.
  _replyTarget = row.threadId;
  const QString first = firstNameOf(row.authorName);
  _replyName = first;
  // Replaces whatever was in the draft. "Ada Lovelace" gives "@Ada " with the trailing blank ready
  // for typing; a blank name gives an empty draft.
  _draft = first.isEmpty() ? QString() : QStringLiteral("@") + first + u' ';
  notify();
}

QCoro::Task<bool> PaperDiscussionController::send() {
  // The trimmed text is copied before any await, because setDraft() can change the draft while the
  // send is suspended.
  const QString text = _draft.trimmed();
  if (text.isEmpty()) co_return false;
  const OwnerGuard guard(this);
  if (_replyTarget) {
    if (!_app.online()) {
      _host.showMessage(kReplyNeedsConnection, {.error = true});
      co_return false;
    }
    _sending = true;
    notify();
    const QString target = *_replyTarget;
    auto posted = co_await awaitLogged(guard, _api.annotations.reply(target, text));
    if (!posted) co_return false;
    // The draft and the reply target stay as they are, so the user can send the same reply again.
    if (!posted->ok()) {
      _host.showMessage(apiErrorMessage(posted->error()), {.error = true});
      _sending = false;
      notify();
      co_return false;
    }
    _draft.clear();
    _replyTarget.reset();
    _replyName.reset();
    co_await refreshMarks();
    // The reply is already posted by now, so the answer is true even when the controller has gone.
    if (!guard) co_return true;
    _sending = false;
    notify();
    co_return true;
  }
  if (!_paper) co_return false;

  // A general comment has no place on the page: it is filed under page 1 with no rectangles and no
  // point. The "project" visibility is what makes discussion() list it.
  Json data{{"kind", "note"},
            {"page", 1},
            {"geometry", {{"rects", Json::array()}, {"point", nullptr}}},
            {"body", text.toStdString()},
            {"visibility", "project"}};
  const std::optional<QString> author = _app.signedInUserId();
  const QString projectId = _session.projectId();
  auto queued =
      co_await awaitLogged(guard, _app.sync().queueAnnotation(author, std::move(data), _paperId, projectId));
  if (!queued) co_return false;
  if (!queued->ok()) {
    // The comment was not stored anywhere: its text stays in the composer.
    _host.showMessage(apiErrorMessage(queued->error()), {.error = true});
    co_return false;
  }
  // Cleared only now, and only when the user has not started another text.
  if (_draft.trimmed() == text) {
    _draft.clear();
    notify();
  }
  co_await _app.refreshOfflineState();
  if (!guard) co_return true;
  co_await refreshMarks();
  co_return true;
}

// The rows keep the order of `_marks`, by page and then by creation time. Label names are looked
// up on each call, so a palette that arrives later shows at the next one.
QList<HighlightRow> PaperDiscussionController::highlights() const {
  QList<HighlightRow> rows;
  for (const AnnotationMark& mark : _marks) {
    if (highlightKind(mark.kind())) rows.append({mark, colourFor(mark.colourKey()).name});
  }
  return rows;
}

QList<DiscussionRow> PaperDiscussionController::discussion() const {
  QList<AnnotationMark> threads;
  for (const AnnotationMark& mark : _marks) {
    // The kind does not matter here, so a highlight with a note that is visible to the project
    // appears both in highlights() and as a thread.
    if (mark.visibility() == u"project" && !mark.body().value_or(QString()).trimmed().isEmpty()) {
      threads.append(mark);
    }
  }
  // Comments without a readable time count as the first instant of 1970.
  const QDateTime epoch(QDate(1970, 1, 1), QTime(0, 0));
  std::stable_sort(threads.begin(), threads.end(), [&](const AnnotationMark& a, const AnnotationMark& b) {
    return createdTime(AnnotationWire(a.raw()).createdAt()).value_or(epoch) <
           createdTime(AnnotationWire(b.raw()).createdAt()).value_or(epoch);
  });
  QList<DiscussionRow> rows;
  for (const AnnotationMark& mark : threads) {
    const AnnotationWire wire(mark.raw());
    // The row that opens a thread has the same value as id and thread id; its replies follow
    // directly after it with that thread id.
    rows.append({mark.id(), mark.id(), authorOr(wire.authorName()), wire.authorColour(),
                 createdTime(wire.createdAt()), mark.body().value_or(QString()), wire.quote()});
    QList<ReplyWire> replies = wire.replies().value_or(QList<ReplyWire>());
    std::stable_sort(replies.begin(), replies.end(), [](const ReplyWire& a, const ReplyWire& b) {
      return a.createdAt().value_or(QString()) < b.createdAt().value_or(QString());
    });
    for (qsizetype i = 0; i < replies.size(); ++i) {
      const ReplyWire& reply = replies[i];
      // A reply without an id gets one from its position after sorting: the second reply of mark
      // "m7" becomes "m7-reply-1". An earlier reply that arrives later shifts such ids.
      const QString id = reply.id().value_or(mark.id() + QStringLiteral("-reply-") + QString::number(i));
      rows.append({id, mark.id(), authorOr(reply.authorName()), std::nullopt, createdTime(reply.createdAt()),
                   reply.body().value_or(QString()), std::nullopt});
    }
  }
  return rows;
}

// Relies on `_palette` having at least one label, which the defaults and loadPalette() ensure. The
// reference points into `_palette` and must not be kept past a palette change.
const HighlightLabel& PaperDiscussionController::colourFor(const QString& key) const {
  for (const HighlightLabel& label : _palette) {
    if (label.key == key) return label;
  }
  return _palette.first();
}

QString PaperDiscussionController::draftPlaceholder() const { return replyPlaceholder(_replyName); }

std::optional<QString> PaperDiscussionController::folderName() const {
  if (!_paper || _paper->folderIds().isEmpty()) return std::nullopt;
  // Only the first folder of the paper is named. Until the folder names have loaded, or when the
  // id is not among them, there is no name.
  const auto name = _folderNames.constFind(_paper->folderIds().first());
  if (name == _folderNames.constEnd()) return std::nullopt;
  return *name;
}

// A part that is not known is left out together with its separator, so a project "Thesis" without
// a folder name reads just "Thesis".
QString PaperDiscussionController::location() const {
  QStringList parts;
  if (_session.project()) parts << _session.project()->name();
  if (const auto folder = folderName()) parts << *folder;
  return parts.join(QStringLiteral(" · "));
}

std::optional<QString> PaperDiscussionController::addedByName() const {
  if (!_paper) return std::nullopt;
  const auto addedBy = PaperWire(_paper->raw()).addedBy();
  return addedBy ? addedBy->name() : std::nullopt;
}

QString PaperDiscussionController::addedByLine() const {
  std::optional<QDateTime> created;
  if (_paper) created = createdTime(PaperWire(_paper->raw()).createdAt());
  return formatAddedBy(addedByName(), created);
}

std::optional<qint64> PaperDiscussionController::pageCount() const {
  if (!_paper) return std::nullopt;
  return PaperWire(_paper->raw()).pageCount();
}

void PaperDiscussionController::dispose() {
  if (_disposed) return;
  // Set before the connections are cut; a second call returns above. Coroutines are not cancelled,
  // so the object has to cope with them finishing later.
  _disposed = true;
  disconnect(_events);
  // Drops every receiver of the change signal, not just one.
  disconnect(this, &ChangeNotifier::changed, nullptr, nullptr);
}

}  // namespace quorvel

#include "moc_paper_discussion_controller.cpp"
