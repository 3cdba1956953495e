/*
 * Counts the open file's words and citations and shifts the outline's totals by what was typed
 * since. follow() compares the controller's text with the last one counted, then counts on the
 * spot or starts a pause that ends in a pool job. followOutline() takes the resulting counts as
 * the base of a new outline, so countText() has to run before it. The two background counts are
 * guarded by _generation and _outlineGeneration, and raising one makes answers asked for earlier
 * moot. shown() combines the stored counts without counting anything itself.
 */
#include "desktop/pages/writing/writing_page_counts.h"

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/store/background_task.h"
#include "features/writing/writing_controller.h"
#include "services/local_error_log.h"

namespace quorvel {

WritingPageCounts::WritingPageCounts(WritingController& writing, Clock& clock, std::function<bool()> shown,
                                     std::function<void()> recounted, QThreadPool* pool)
    : _writing(&writing),
      _clock(clock),
      _shown(std::move(shown)),
      _recounted(std::move(recounted)),
      _pool(pool ? pool : &processThreadPool()) {}

WritingPageCounts::~WritingPageCounts() = default;

void WritingPageCounts::followSession(const WritingCollabSession* session, std::optional<CollabState> state,
                                      std::optional<CollabState> last) {
  if (!session) {
    _savedText.reset();
    return;
  }
  // The copy is taken on the step into saved, also when no earlier state is known. A repeated
  // report of saved keeps the copy already held.
  if (state == CollabState::saved && last != CollabState::saved)
    _savedText =
        std::pair{_writing ? _writing->openFileId().value_or(QString()) : QString(), session->text()};
}

void WritingPageCounts::follow() {
  if (!_writing) return;
  countText();
  followOutline();
}

void WritingPageCounts::countText() {
  const QString text = _writing->text();
  if (_countedText && *_countedText == text) {
    // Typed back to what was counted: a pause or a count under way is moot.
    if (_timer || _counting > 0) ++_generation;
    _timer.reset();
    _askedRevision.reset();
    return;
  }
  const QString fileId = _writing->openFileId().value_or(QString());
  // A pause needs a live file whose counted text is not empty and has the same file id. After a
  // switch of file, in a read-only file or after an empty text the count runs at once on the
  // calling thread.
  const bool typing = _writing->mode() == FileMode::live && _countedText && !_countedText->isEmpty() &&
                      fileId == _countedFile;
  if (!typing) {
    _timer.reset();
    _askedRevision.reset();
    ++_generation;
    _countedFile = fileId;
    recount();
    return;
  }
  // Say the pause was started at revision A: another call at A leaves it running, while one at B
  // replaces the timer and waits the full kPause again. Once B has gone to the worker, further
  // calls at B start nothing.
  const quint64 revision = liveRevision();
  // The pause already runs for this text, or the worker counts it.
  if (_timer && _waitingRevision == revision) return;
  if (!_timer && _askedRevision == revision) return;
  ++_generation;
  _waitingRevision = revision;
  _timer = _clock.singleShot(kPause, guardCallback(this, [this] {
                               _timer.reset();
                               // Hidden, the page follows again when it shows.
                               if (!_writing || (_shown && !_shown())) return;
                               _askedRevision = liveRevision();
                               startDetached(countInBackground(_writing->openFileId().value_or(QString()),
                                                               _writing->format(), _writing->text()));
                             }));
}

quint64 WritingPageCounts::liveRevision() const {
  const WritingCollabSession* live = _writing ? _writing->liveSession() : nullptr;
  if (!live) return 0;
  // The session's address and generation go into the hash so that two sessions with equal change
  // counts are told apart.
  return qHashMulti(0, quintptr(live), live->generation(), live->changeCount());
}

QCoro::Task<> WritingPageCounts::countInBackground(QString fileId, WritingFormat format, QString text) {
  const OwnerGuard guard(this, _generation);
  ++_counting;
  // The worker reads only its own copies of the format and text.
  auto count = [format, text] { return countSource(format, text); };
  const auto counted = co_await awaitFor(guard, runInPool(*_pool, std::move(count)));
  // The guard is asked before a member is touched, since the object may have gone during the
  // await. An outdated answer still lowers _counting, because its start raised it.
  if (!guard.alive()) co_return;
  --_counting;
  if (!counted) co_return;
  if (!counted->ok()) {
    // The counts shown stay those of the last text counted.
    logControllerError(counted->error());
    co_return;
  }
  take(fileId, text, counted->value());
}

void WritingPageCounts::take(const QString& fileId, const QString& text, FileCounts counts) {
  _askedRevision.reset();
  _countedFile = fileId;
  _countedText = text;
  _counts = counts;
  ++_runs;
  if (_recounted) _recounted();
}

void WritingPageCounts::recount() {
  if (!_writing) return;
  const QString text = _writing->text();
  _countedText = text;
  _counts = countSource(_writing->format(), text);
  ++_runs;
}

void WritingPageCounts::followOutline() {
  const auto& outline = _writing->outline();
  if (!outline || !_countedText) {
    _outlineBase.reset();
    return;
  }
  const void* made = outline->raw().get();
  if (_outlineBase && _outlineBase->outline == made && _outlineBase->fileId == _countedFile) return;
  // An outline that came after a save of the live file was made from the
  // text saved, which may be behind what has been typed since and counted.
  const bool saved = _writing->mode() == FileMode::live && _savedText && _savedText->first == _countedFile;
  _outlineBase = OutlineBase{made, _countedFile, _counts};
  ++_outlineGeneration;
  // The saved text is counted on the worker like a paused one; until it
  // answers the outline's own counts show unmoved.
  if (saved && _savedText->second != *_countedText)
    startDetached(countOutlineBase(made, _countedFile, _writing->format(), _savedText->second));
}

QCoro::Task<> WritingPageCounts::countOutlineBase(const void* outline, QString fileId, WritingFormat format,
                                                  QString text) {
  const OwnerGuard guard(this, _outlineGeneration);
  auto count = [format, text] { return countSource(format, text); };
  const auto counted = co_await awaitFor(guard, runInPool(*_pool, std::move(count)));
  if (!counted) co_return;
  if (!counted->ok()) {
    logControllerError(counted->error());
    co_return;
  }
  if (!_outlineBase || _outlineBase->outline != outline || _outlineBase->fileId != fileId) co_return;
  _outlineBase->counts = counted->value();
  if (_recounted) _recounted();
}

FileCounts WritingPageCounts::shown() const {
  if (!_writing) return _counts;
  const auto& outline = _writing->outline();
  if (!outline) return _counts;
  FileCounts shown{outline->citedCount(), outline->wordCount()};
  if (_outlineBase && _outlineBase->outline == outline->raw().get()) {
    // With 1000 words in the outline, 200 in the file when the base was taken and 230 now, this
    // shows 1030. The floor of 0 covers a file that lost more than the outline had counted.
    shown.words = std::max<qint64>(0, shown.words + _counts.words - _outlineBase->counts.words);
    shown.citations =
        std::max<qint64>(0, shown.citations + _counts.citations - _outlineBase->counts.citations);
  }
  return shown;
}

}  // namespace quorvel

#include "moc_writing_page_counts.cpp"
