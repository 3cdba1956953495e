#include "desktop/pages/writing/writing_page_counts.h"

#include "data/async/guard_callback.h"
#include "features/writing/writing_controller.h"

namespace quorvel {

WritingPageCounts::WritingPageCounts(WritingController& writing, Clock& clock, std::function<bool()> shown,
                                     std::function<void()> recounted)
    : _writing(&writing), _clock(clock), _shown(std::move(shown)), _recounted(std::move(recounted)) {}

void WritingPageCounts::followSession(const WritingCollabSession* session, std::optional<CollabState> state,
                                      std::optional<CollabState> last) {
  if (!session) {
    _savedText.reset();
    return;
  }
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
  // Counting walks the whole file, so it stays off the keystroke path: a
  // text that differs from the one counted last is counted once typing
  // pauses; the first text of a file is counted at once.
  const QString text = _writing->text();
  if (_countedText && *_countedText == text) {
    _timer.reset();
    return;
  }
  const QString fileId = _writing->openFileId().value_or(QString());
  const bool typing = _writing->mode() == FileMode::live && _countedText && !_countedText->isEmpty() &&
                      fileId == _countedFile;
  if (typing) {
    if (!_timer) {
      _timer = _clock.singleShot(kPause, guardCallback(this, [this] {
                                   if (_shown && !_shown()) return;
                                   _timer.reset();
                                   recount();
                                   if (_recounted) _recounted();
                                 }));
    }
    return;
  }
  _countedFile = fileId;
  recount();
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
  _outlineBase =
      OutlineBase{made, _countedFile, saved ? countSource(_writing->format(), _savedText->second) : _counts};
}

FileCounts WritingPageCounts::shown() const {
  if (!_writing) return _counts;
  const auto& outline = _writing->outline();
  if (!outline) return _counts;
  FileCounts shown{outline->citedCount(), outline->wordCount()};
  if (_outlineBase && _outlineBase->outline == outline->raw().get()) {
    shown.words = std::max<qint64>(0, shown.words + _counts.words - _outlineBase->counts.words);
    shown.citations =
        std::max<qint64>(0, shown.citations + _counts.citations - _outlineBase->counts.citations);
  }
  return shown;
}

}  // namespace quorvel

#include "moc_writing_page_counts.cpp"
