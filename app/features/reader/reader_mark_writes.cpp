// The mark writes of ReaderController: every create, change and delete goes
// through the sync engine's annotation outbox, so it shows at once and works
// offline; replies and resolving go straight to the service.

#include <algorithm>
#include <stdexcept>
#include <string>

#include "data/api/quorvel_api.h"
#include "data/api_client.h"
#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/local_store.h"
#include "features/reader/reader_controller.h"
#include "models/json_helpers.h"
#include "models/json_reading.h"
#include "models/wire/annotations_wire.h"
#include "services/local_error_log.h"
#include "services/sync_service.h"
#include "state/app_controller.h"
#include "state/project_session.h"

namespace quorvel {

namespace {

// Measured in UTF-16 units, as QString::size() counts them, so a character outside the basic plane
// uses up two of the 300.
constexpr qsizetype kContextKept = 300;

// The kinds addTextMark accepts. Areas, notes and drawings are built by their own methods and are
// turned away there.
bool textKind(const QString& kind) {
  return kind == u"highlight" || kind == u"underline" || kind == u"strike";
}

// Throws before anything is queued. Inside the coroutines that call it, the exception reaches the
// caller when the task is awaited.
void requireVisibility(const QString& visibility) {
  if (visibility != u"private" && visibility != u"project") {
    throw std::invalid_argument("visibility: must be \"private\" or \"project\"");
  }
}

// A context text of at most 300 characters, kept nearest the quote.
QString contextCut(const QString& text, bool before) {
  // A prefix of 450 units keeps its last 300 (150 to 449) and a suffix of 450 its first 300 (0 to
  // 299), so both stay in touch with the quote.
  if (text.size() <= kContextKept) return text;
  return before ? text.right(kContextKept) : text.left(kContextKept);
}

std::string utf8(const QString& text) { return text.toStdString(); }

Json rectList(const QList<Json>& rects) {
  Json list = Json::array();
  for (const Json& rect : rects) list.push_back(rect);
  return list;
}

// The mark's drawing, {"strokes": []} when it has none.
Json inkOf(const AnnotationMark& mark) {
  // The strokes are copied into a new object, so callers can add or drop strokes without changing
  // the mark's own JSON. Only "strokes" is carried over.
  Json ink = Json::object();
  ink["strokes"] = Json::array();
  if (const auto kept = AnnotationWire(mark.raw()).ink()) {
    for (const JsonPtr& stroke : AnnotationInkWire(*kept).strokes().value_or(QList<JsonPtr>())) {
      ink["strokes"].push_back(*stroke);
    }
  }
  return ink;
}

// Rethrowing is the way to sort an exception_ptr by type. changeInk uses the answer to tell the
// service's refusal from other failures, which it passes on.
bool refused(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const ApiException&) {
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace

// Collects what is needed to create the mark again: erase() takes it before the delete and hands
// it to the history. The mark's ids are not among the keys, and a field that is missing or null
// stays absent instead of being written as null. A mark without a JSON object gives an empty
// object.
Json markData(const AnnotationMark& mark) {
  // "replies" travels with the mark so that a mark made again from an erase
  // keeps its discussion.
  static const char* const keys[] = {"kind", "page",       "colour_key",   "stroke_width", "geometry",
                                     "ink",  "quote",      "quote_prefix", "quote_suffix", "body",
                                     "tags", "visibility", "replies"};
  Json data = Json::object();
  const JsonPtr& raw = mark.raw();
  if (!raw || !raw->is_object()) return data;
  for (const char* key : keys) {
    const auto found = raw->find(key);
    if (found == raw->end() || found->is_null()) continue;
    if (std::string_view(key) == "replies" && (!found->is_array() || found->empty())) continue;
    data[key] = *found;
  }
  return data;
}

// Made on first use. The callbacks are the plain writes, which add no history step themselves;
// going through makeMark or erase would record each undo as a new step. They capture `this`, which
// holds because the controller owns the history.
MarkHistory& ReaderController::history() {
  if (!_history) {
    _history = std::make_unique<MarkHistory>(
        [this](Json data) { return queueMark(std::move(data)); },
        [this](QString id) { return removeById(std::move(id)); },
        [this](QString id, Json changes) { return updateById(std::move(id), std::move(changes)); });
  }
  return *_history;
}

// Asks without creating the history: none yet means there is nothing to undo.
bool ReaderController::canUndo() const { return _history && _history->canUndo(); }
bool ReaderController::canRedo() const { return _history && _history->canRedo(); }

// The outcome is held in `done` instead of thrown at once, so the page is notified before a
// failure is passed on. An empty `done` ends the coroutine before it touches a member again.
QCoro::Task<> ReaderController::undo() {
  const OwnerGuard guard(this);
  const auto done = co_await awaitFor(guard, history().undo());
  if (!done) co_return;
  // A refused step stays to be tried again; the page hears of it either way,
  // or its buttons keep the state from before the try.
  notify(marksChanged);
  if (!done->ok()) std::rethrow_exception(done->error());
}

QCoro::Task<> ReaderController::redo() {
  const OwnerGuard guard(this);
  const auto done = co_await awaitFor(guard, history().redo());
  if (!done) co_return;
  // A refused step stays to be tried again; the page hears of it either way,
  // or its buttons keep the state from before the try.
  notify(marksChanged);
  if (!done->ok()) std::rethrow_exception(done->error());
}

// queueMark, queueUpdate, deleteMark and changeInk call this before they first suspend, so the
// count has already moved when the sync engine gets the write.
void ReaderController::beginWrite() { ++_writes; }

QCoro::Task<> ReaderController::afterWrite() {
  const OwnerGuard guard(this);
  co_await _app.refreshOfflineState();
  if (!guard) co_return;
  // The page shows the local copy at once; the service's copies follow.
  co_await refreshMarks(true);
  if (!guard || !_app.online()) co_return;
  // Detached so that the writer does not wait for the network. Offline, the local copy read above
  // is all there is to show.
  startDetached(refreshMarks());
}

// Finds the outbox row of a write that was tried and not taken, so that the caller can report its
// error. Gives nothing offline, or when no such row is left.
QCoro::Task<std::optional<QueuedWrite>> ReaderController::untakenWrite(QString clientKey,
                                                                       QString annotationId) {
  // Offline the write simply waits; online the outbox tried it at once.
  if (!_app.online()) co_return std::nullopt;
  const QList<QueuedWrite> rows = co_await _app.store().outbox();
  for (const QueuedWrite& row : rows) {
    if (row.kind != QueuedWrite::kAnnotation || row.attempts <= 0) continue;
    // Callers dereference `lastError` on the row they get, so a row without an error text must not
    // be returned.
    if (!row.lastError || row.lastError->isEmpty()) continue;
    const QString client = jsonString(jsonMember(row.payload, "client_id")).value_or(QString());
    const QString annotation = jsonString(jsonMember(row.payload, "annotation_id")).value_or(QString());
    // A row may name the mark by either id, so both are compared. The empty checks matter: a
    // payload without an id reads as an empty string here and would otherwise match an empty key.
    if ((!clientKey.isEmpty() && (client == clientKey || annotation == clientKey)) ||
        (!annotationId.isEmpty() && annotation == annotationId))
      co_return row;
  }
  co_return std::nullopt;
}

// Returns a copy, which stays valid when a refresh changes `_marks`. Either id will do, because
// the history and `_lastInk` keep the client id where there is one and the mark's id otherwise.
std::optional<AnnotationMark> ReaderController::markByClientId(const QString& id) const {
  for (const AnnotationMark& mark : _marks) {
    if (mark.clientId() == id || mark.id() == id) return mark;
  }
  return std::nullopt;
}

// Queues a new mark without a history step; makeMark adds the step, while undo and redo come here
// directly. The client id is returned even if the reader has gone meanwhile, since the mark is
// queued by then.
QCoro::Task<QString> ReaderController::queueMark(Json data) {
  const OwnerGuard guard(this);
  beginWrite();
  const std::optional<QString> user = _app.signedInUserId();
  const QString project = projectId();
  const QString clientId = co_await _app.sync().queueAnnotation(user, std::move(data), _paperId, project);
  if (!guard) co_return clientId;
  co_await afterWrite();
  co_return clientId;
}

QCoro::Task<QString> ReaderController::makeMark(Json data) {
  const OwnerGuard guard(this);
  // `data` is moved into the queue below, and the history needs its own copy to make the mark
  // again on redo.
  const Json kept = data;
  const QString clientId = co_await queueMark(std::move(data));
  if (!guard) co_return clientId;
  // Recorded before the outbox is checked: the mark exists locally even when the service has not
  // taken it, so it must be possible to undo it although this method then throws.
  history().created(clientId, kept);
  notify(marksChanged);
  // The mark stays, waiting in the outbox with the service's answer; the
  // user learns now why it has not been taken.
  const std::optional<QueuedWrite> untaken = co_await untakenWrite(clientId, clientId);
  if (guard && untaken) throw ApiException(*untaken->lastError);
  co_return clientId;
}

QCoro::Task<> ReaderController::queueUpdate(AnnotationMark mark, Json changes) {
  const OwnerGuard guard(this);
  beginWrite();
  // Both ids are read before `mark` is moved into the sync engine; untakenWrite needs them
  // afterwards.
  const QString clientKey = mark.clientId().value_or(mark.id());
  const QString annotationId = mark.id();
  co_await _app.sync().queueAnnotationUpdate(std::move(mark), std::move(changes));
  if (!guard) co_return;
  co_await afterWrite();
  if (!guard) co_return;
  const std::optional<QueuedWrite> untaken = co_await untakenWrite(clientKey, annotationId);
  if (guard && untaken) throw ApiException(*untaken->lastError);
}

// The history's way to change a mark. The local copies are read again first, so the change is
// applied to the mark as it is now; false means the mark is no longer there.
QCoro::Task<bool> ReaderController::updateById(QString clientId, Json changes) {
  const OwnerGuard guard(this);
  co_await refreshMarks(true);
  if (!guard) co_return false;
  const std::optional<AnnotationMark> mark = markByClientId(clientId);
  if (!mark) co_return false;
  co_await queueUpdate(*mark, std::move(changes));
  co_return true;
}

QCoro::Task<> ReaderController::removeById(QString id) {
  const OwnerGuard guard(this);
  co_await refreshMarks(true);
  if (!guard) co_return;
  for (const AnnotationMark& mark : _marks) {
    if (mark.id() == id || mark.clientId() == id) {
      // Copied out of `_marks` because deleteMark refreshes that list while it runs. The loop ends
      // right after for the same reason. An id that matches nothing is no error.
      const AnnotationMark found = mark;
      co_await deleteMark(found);
      co_return;
    }
  }
}

// Deletes the mark locally and through the outbox, and brings it back if the service refuses. The
// ids and the JSON are taken first because `mark` is moved away; `stored` is what a refused delete
// is restored from.
QCoro::Task<> ReaderController::deleteMark(AnnotationMark mark) {
  const OwnerGuard guard(this);
  beginWrite();
  const QString id = mark.id();
  const std::optional<QString> clientId = mark.clientId();
  const JsonPtr stored = mark.raw();
  co_await _app.sync().queueAnnotationDelete(std::move(mark));
  if (!guard) co_return;
  // Both ids are entered, as the mark may be known by either, and both are taken out again when
  // the delete is refused.
  _erased.insert(id);
  if (clientId) _erased.insert(*clientId);
  // Looked up before afterWrite, unlike in queueUpdate: the outcome decides whether the mark must
  // be restored before the page is refreshed.
  const std::optional<QueuedWrite> untaken = co_await untakenWrite(clientId.value_or(id), id);
  if (!guard) co_return;
  // A delete that did not get through (no answer, a busy service) waits in
  // the outbox like one made offline and goes with the next flush; the mark
  // stays gone, as the user asked.
  if (!untaken || untaken->lastFailure != QueuedWrite::Failure::refused || !stored || !stored->is_object()) {
    co_await afterWrite();
    co_return;
  }
  // The service refused the delete: it is withdrawn and the mark comes back
  // as the service still holds it, so the page never shows a mark gone that
  // is not.
  LocalStore& store = _app.store();
  // The order counts: the delete leaves the outbox, the record is put back, the ids leave
  // `_erased`, and only then does afterWrite refresh the page, so that it reads the restored
  // state. The error is thrown last, once the page is right.
  co_await store.completeWrite(untaken->id);
  if (!guard) co_return;
  RecordOptions options;
  options.paperId = _paperId;
  options.projectId = jsonString(jsonMember(*stored, "project_id")).value_or(projectId());
  co_await store.upsertRecord(QStringLiteral("annotation"), id, *stored, options);
  if (!guard) co_return;
  _erased.remove(id);
  if (clientId) _erased.remove(*clientId);
  co_await afterWrite();
  throw ApiException(*untaken->lastError);
}

// ---- Creating

QCoro::Task<> ReaderController::addTextMark(QString kind, qint64 page, QString quote, QString prefix,
                                            QString suffix, QList<Json> rects, std::optional<QString> body,
                                            std::optional<QString> colourKey, QString visibility) {
  // The arguments are checked before the empty `rects` return, so a wrong kind or visibility
  // throws even when there is nothing to mark.
  if (!textKind(kind)) throw std::invalid_argument("kind: not a text mark");
  requireVisibility(visibility);
  if (rects.isEmpty()) co_return;
  const QString cleaned = quoteOf(quote);
  const QString note = body.value_or(QString()).trimmed();
  Json data = Json::object();
  data["kind"] = utf8(kind);
  data["page"] = page;
  data["colour_key"] = utf8(colourKey.value_or(_tools->colourKey()));
  data["geometry"] = Json::object();
  data["geometry"]["rects"] = rectList(rects);
  data["geometry"]["point"] = nullptr;
  // Empty texts are left out of the data altogether, not stored as empty strings.
  if (!cleaned.isEmpty()) data["quote"] = utf8(cleaned);
  if (!prefix.isEmpty()) data["quote_prefix"] = utf8(contextCut(prefix, true));
  if (!suffix.isEmpty()) data["quote_suffix"] = utf8(contextCut(suffix, false));
  if (!note.isEmpty()) data["body"] = utf8(note);
  data["visibility"] = utf8(visibility);
  co_await makeMark(std::move(data));
}

// False means there was no usable selection and nothing was written; a failed write throws
// instead. The colour used is also handed to the tools to keep.
QCoro::Task<bool> ReaderController::markSelection(QString kind, std::optional<QString> colourKey) {
  if (!_selection->hasSelection() || !_selection->selectionPage()) co_return false;
  const QString colour = colourKey.value_or(_tools->colourKey());
  _tools->keepColour(colour);
  const qint64 page = *_selection->selectionPage();
  const QList<Json> rects = _selection->selectionRects();
  const QString quote = _selection->selectionQuote();
  const QString prefix = _selection->selectionPrefix();
  const QString suffix = _selection->selectionSuffix();
  // The parts were copied above because this empties them. It runs before the write, so the
  // selection is gone even if the write then fails.
  _selection->clearSelection();
  co_await addTextMark(std::move(kind), page, quote, prefix, suffix, rects, std::nullopt, colour);
  co_return true;
}

// An area is a single rectangle, stored as a list of one to share the "rects" form of text marks.
// It starts out private and returns the new mark's client id.
QCoro::Task<QString> ReaderController::addArea(qint64 page, Json rect) {
  Json data = Json::object();
  data["kind"] = "area";
  data["page"] = page;
  data["colour_key"] = utf8(_tools->colourKey());
  data["geometry"] = Json::object();
  data["geometry"]["rects"] = Json::array({std::move(rect)});
  data["geometry"]["point"] = nullptr;
  data["visibility"] = "private";
  co_return co_await makeMark(std::move(data));
}

QCoro::Task<> ReaderController::saveNote(QString body, std::optional<QString> colourKey, QString visibility) {
  // A blank body returns before the pending note is taken, so the note stays open for typing.
  if (!_selection->pendingNote() || body.trimmed().isEmpty()) co_return;
  const OwnerGuard guard(this);
  const PendingNote note = *_selection->takePendingNote();
  Json data = Json::object();
  data["kind"] = "note";
  data["page"] = note.page;
  data["colour_key"] = utf8(colourKey.value_or(_tools->colourKey()));
  data["geometry"] = Json::object();
  data["geometry"]["rects"] = rectList(note.rects);
  data["geometry"]["point"] = note.point.value_or(Json(nullptr));
  if (note.quote && !note.quote->isEmpty()) data["quote"] = utf8(*note.quote);
  if (!note.prefix.isEmpty()) data["quote_prefix"] = utf8(contextCut(note.prefix, true));
  if (!note.suffix.isEmpty()) data["quote_suffix"] = utf8(contextCut(note.suffix, false));
  data["body"] = utf8(body.trimmed());
  data["visibility"] = utf8(visibility);
  co_await makeMark(std::move(data));
  // Reached only when makeMark did not throw; after a failure the selection is still there.
  if (guard) _selection->clearSelection();
}

QCoro::Task<> ReaderController::addInk(qint64 page, QList<QPointF> points, bool group, QString shape) {
  const OwnerGuard guard(this);
  Json stroke = Json::object();
  stroke["page"] = page;
  stroke["colour"] = utf8(_tools->inkColour());
  stroke["width"] = penWidthFor(_tools->inkWidth()).width;
  stroke["shape"] = utf8(shape);
  stroke["points"] = Json::array();
  for (const QPointF& point : points) stroke["points"].push_back(Json::array({point.x(), point.y()}));
  // Colour, width and time are read before waiting for earlier strokes, so a tool changed
  // meanwhile does not alter this one. The time is that of the call, so a slow write before it
  // does not use up the join window.
  const QString colourKey = _tools->colourKey();
  const int widthKey = _tools->inkWidth();
  const std::chrono::milliseconds at = _app.client().clock().elapsed();

  // Strokes run one after another, each once the one before has ended.
  const SharedRun<> before = _inkQueue;
  SharedRun<> mine;
  _inkQueue = mine;
  co_await capture(before.result());
  if (!guard) {
    mine.finish();
    co_return;
  }
  auto done = co_await awaitFor(guard, inkStroke(std::move(stroke), page, colourKey, widthKey, at, group));
  // Must happen on every way out, or the next stroke would wait forever. It comes before the
  // rethrow and carries no error, so a failed stroke is reported to its own caller and the queue
  // moves on.
  mine.finish();
  if (!done) co_return;
  done->rethrowIfFailed();
}

QCoro::Task<> ReaderController::inkStroke(Json stroke, qint64 page, QString colourKey, int widthKey,
                                          std::chrono::milliseconds at, bool group) {
  const OwnerGuard guard(this);
  // A grouped stroke joins the last drawing if it is on the same page and began within the window.
  // The drawing must also still exist, be ink and be the user's own; otherwise the stroke gets a
  // new mark.
  if (group && _lastInk && _lastInk->page == page && at - _lastInk->at < inkJoinWindow) {
    const std::optional<AnnotationMark> target = markByClientId(_lastInk->clientId);
    if (target && target->kind() == u"ink" && isMine(*target)) {
      const Json old = inkOf(*target);
      Json joined = old;
      joined["strokes"].push_back(stroke);
      const QString clientId = _lastInk->clientId;
      const bool changed = co_await changeInk(*target, std::move(joined), old);
      if (!guard) co_return;
      if (changed) {
        // The time is renewed with each joined stroke, so the window slides: strokes at 0, 0.8 and
        // 1.6 windows all land in one mark, each being 0.8 after the one before. If changeInk
        // returned false, control falls through to a new mark and the stroke is not lost.
        _lastInk = LastInk{at, clientId, page};
        co_return;
      }
    }
  }
  Json data = Json::object();
  data["kind"] = "ink";
  data["page"] = page;
  data["colour_key"] = utf8(colourKey);
  data["stroke_width"] = widthKey;
  data["ink"] = Json::object();
  data["ink"]["strokes"] = Json::array({std::move(stroke)});
  data["visibility"] = "private";
  const QString clientId = co_await makeMark(std::move(data));
  if (!guard) co_return;
  if (group) {
    _lastInk = LastInk{at, clientId, page};
  } else {
    // A stroke drawn on its own ends the group, so the next grouped stroke cannot join a drawing
    // from before it.
    _lastInk.reset();
  }
}

// True once the change is queued. False means the reader has gone or the sync engine threw an
// ApiException, which is put in `*refusal` when asked for; other errors are thrown. `refusal` is
// written after a suspension, so it must live until the task ends.
QCoro::Task<bool> ReaderController::changeInk(AnnotationMark mark, Json newInk, Json oldInk,
                                              std::exception_ptr* refusal) {
  const OwnerGuard guard(this);
  Json change = Json::object();
  change["ink"] = newInk;
  beginWrite();
  auto queued = co_await awaitFor(guard, _app.sync().queueAnnotationUpdate(mark, change));
  if (!queued) co_return false;
  if (!queued->ok()) {
    if (!refused(queued->error())) std::rethrow_exception(queued->error());
    if (refusal) *refusal = queued->error();
    co_return false;
  }
  co_await afterWrite();
  if (!guard) co_return true;
  Json before = Json::object();
  before["ink"] = std::move(oldInk);
  // Keeps the drawing before and after, which lets a step go either way.
  history().changed(mark.clientId().value_or(mark.id()), change, before);
  notify(marksChanged);
  const std::optional<QueuedWrite> untaken =
      co_await untakenWrite(mark.clientId().value_or(mark.id()), mark.id());
  // Thrown, not returned as false: the change is already queued, and false would make inkStroke
  // add the same stroke again as a new mark.
  if (guard && untaken) throw ApiException(*untaken->lastError);
  co_return true;
}

// ---- Changing and deleting

QCoro::Task<> ReaderController::updateNote(AnnotationMark mark, std::optional<QString> body,
                                           std::optional<QString> colourKey,
                                           std::optional<QList<QString>> tags,
                                           std::optional<QString> visibility) {
  // Sends only the fields that differ, and nothing when none do. An unset argument leaves its
  // field alone, while an empty body clears the text. Bodies are compared trimmed, so " text "
  // equals "text"; tags are compared in order, so a, b against b, a is a change.
  if (!isMine(mark)) co_return;
  if (visibility) requireVisibility(*visibility);
  Json changes = Json::object();
  if (body && body->trimmed() != mark.body().value_or(QString()).trimmed())
    changes["body"] = utf8(body->trimmed());
  if (colourKey && *colourKey != mark.colourKey()) changes["colour_key"] = utf8(*colourKey);
  if (visibility && *visibility != mark.visibility()) changes["visibility"] = utf8(*visibility);
  if (tags && *tags != mark.tags()) {
    Json list = Json::array();
    for (const QString& tag : *tags) list.push_back(utf8(tag));
    changes["tags"] = std::move(list);
  }
  if (changes.empty()) co_return;
  co_await queueUpdate(std::move(mark), std::move(changes));
}

QCoro::Task<> ReaderController::setVisibility(AnnotationMark mark, QString visibility) {
  requireVisibility(visibility);
  if (!isMine(mark) || mark.visibility() == visibility) co_return;
  Json changes = Json::object();
  changes["visibility"] = utf8(visibility);
  co_await queueUpdate(std::move(mark), std::move(changes));
}

QCoro::Task<> ReaderController::erase(AnnotationMark mark) {
  const OwnerGuard guard(this);
  // Taken before the delete for the history step. If deleteMark throws, no step is recorded, as
  // the mark is back.
  const Json data = markData(mark);
  const QString key = mark.clientId().value_or(mark.id());
  const bool own = isMine(mark);
  co_await deleteMark(mark);
  // Undo makes the mark again through queueMark as the signed-in user, so only the user's own
  // marks get a step.
  if (!guard || !own) co_return;
  history().erased(data, key);
  notify(marksChanged);
}

QCoro::Task<> ReaderController::eraseStroke(AnnotationMark mark, qsizetype index) {
  const OwnerGuard guard(this);
  const Json ink = inkOf(mark);
  const qsizetype strokes = qsizetype(ink["strokes"].size());
  // The limit is at least 1, so index 0 is accepted for a drawing without strokes, which is then
  // erased whole. With three strokes, 0 to 2 pass and 3 throws. For other kinds the index is not
  // looked at.
  if (mark.kind() == u"ink" && (index < 0 || index >= std::max<qsizetype>(strokes, 1))) {
    // A stroke the drawing does not have is a caller's mistake: nothing is
    // erased on a guess.
    throw std::out_of_range("index: the drawing has no stroke " + std::to_string(index));
  }
  // With three strokes and index 1, strokes 0 and 2 are written back as a change. When only one
  // stroke is left the whole mark is erased, so no empty drawing remains.
  if (mark.kind() == u"ink" && isMine(mark) && strokes > 1) {
    Json rest = Json::object();
    rest["strokes"] = Json::array();
    for (qsizetype i = 0; i < strokes; ++i) {
      if (i != index) rest["strokes"].push_back(ink["strokes"][size_t(i)]);
    }
    std::exception_ptr refusal;
    const bool changed = co_await changeInk(mark, std::move(rest), ink, &refusal);
    // The stroke stays: the user is told why.
    if (guard && !changed && refusal) std::rethrow_exception(refusal);
    co_return;
  }
  co_await erase(std::move(mark));
}

// ---- Discussion

QCoro::Task<> ReaderController::reply(AnnotationMark mark, QString text) {
  const OwnerGuard guard(this);
  co_await _api.annotations.reply(mark.id(), std::move(text));
  if (!guard) co_return;
  // A full refresh, not the local one: the new reply is in no local copy yet.
  co_await refreshMarks();
}

QCoro::Task<> ReaderController::resolve(AnnotationMark mark, bool resolved) {
  const OwnerGuard guard(this);
  co_await _api.annotations.resolve(mark.id(), resolved);
  if (!guard) co_return;
  co_await refreshMarks();
}

QCoro::Task<> ReaderController::editReply(QString replyId, QString text) {
  co_await changeReply(false, std::move(replyId), text.trimmed());
}

QCoro::Task<> ReaderController::deleteReply(QString replyId) {
  co_await changeReply(true, std::move(replyId), {});
}

// Shared by editing and deleting a reply. Neither goes through the outbox, so being offline is an
// error here and not a wait.
QCoro::Task<> ReaderController::changeReply(bool remove, QString replyId, QString text) {
  if (!_app.online()) throw std::logic_error(kReplyNeedsConnection.toStdString());
  const OwnerGuard guard(this);
  LocalStore& store = _app.store();
  // Read before the request and compared after it: if the account changed meanwhile, the answer
  // belongs to the earlier one and must not be written to the store.
  const qint64 generation = store.accountGeneration();
  Json answer;
  if (remove) {
    answer = co_await _api.annotations.deleteReply(replyId);
  } else {
    answer = co_await _api.annotations.editReply(replyId, text);
  }
  if (store.accountGeneration() != generation) {
    throw CacheProtectionException(QStringLiteral("The account changed during this operation."));
  }
  if (!guard) co_return;
  Json merged = Json::object();
  merged["annotations"] = Json::array({answer});
  ReconcileOptions options;
  // The answer is one mark, not the paper's whole list, so it is merged as a partial update.
  options.incremental = true;
  co_await store.reconcileAnnotations(_paperId, projectId(), std::move(merged), options);
  if (!guard) co_return;
  co_await refreshMarks(true);
}

}  // namespace quorvel
