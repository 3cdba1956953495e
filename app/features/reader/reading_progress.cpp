/*
 * Collects the pages seen and hands the owner running totals through one callback, driven by two
 * timers and by closing. Timed reports go through send(), the last one straight from close(), and
 * both take their payload from progress().
 */
#include "features/reader/reading_progress.h"

namespace quorvel {

ReadingProgress::ReadingProgress(Clock& clock, Report report)
    : _clock(clock), _report(std::move(report)), _openedAt(clock.elapsed()) {
  _firstSend = _clock.singleShot(firstReport, [this] { send(); });
}

void ReadingProgress::viewing(qint64 page, qint64 pageCount) {
  if (_closed || pageCount <= 0) return;
  _lastPage = page;
  _pageCount = pageCount;
  // A set, so pages 3, 4, 3 count as two pages viewed.
  _viewed.insert(page);
  _debounce = _clock.singleShot(debounce, [this] { send(); });
}

std::optional<Json> ReadingProgress::progress() const {
  if (_pageCount < 1) return std::nullopt;
  const qint64 seconds = (_clock.elapsed() - _openedAt).count() / 1000;
  Json payload = Json::object();
  payload["last_page"] = _lastPage;
  payload["pages_viewed"] = qint64(_viewed.size());
  payload["seconds_open"] = seconds;
  payload["page_count"] = _pageCount;
  return payload;
}

void ReadingProgress::send() {
  const std::optional<Json> payload = progress();
  if (payload && !_closed && _report) _report(*payload);
}

void ReadingProgress::close() {
  if (_closed) return;
  const std::optional<Json> payload = progress();
  // Set before the report goes out, so a close() made from inside the callback returns at once.
  _closed = true;
  _debounce.reset();
  _firstSend.reset();
  if (payload && _report) _report(*payload);
}

}  // namespace quorvel
