#pragma once

// One reading visit of one paper: the pages seen, the last page, the page
// count and how long the paper has been open. Hands the owner a report (the
// totals of the visit so far, never the change since the last one) 2 s after
// the reader stops moving, once 61 s after opening, and when the visit ends.
// Nothing is reported before the page count is known.

#include <QSet>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "models/json.h"

namespace quorvel {

class ReadingProgress {
 public:
  static constexpr Clock::Duration debounce = std::chrono::seconds(2);
  static constexpr Clock::Duration firstReport = std::chrono::seconds(61);

  // {"last_page", "pages_viewed", "seconds_open", "page_count"}.
  using Report = std::function<void(const Json&)>;

  // The visit begins now; the first report is due in 61 s.
  ReadingProgress(Clock& clock, Report report);

  void viewing(qint64 page, qint64 pageCount);
  // Ends the visit with a final report; later calls do nothing.
  void close();

  [[nodiscard]] qint64 lastPage() const { return _lastPage; }
  [[nodiscard]] qint64 pageCount() const { return _pageCount; }
  [[nodiscard]] bool closed() const { return _closed; }
  // The report as it would go now; none before a page count is known.
  [[nodiscard]] std::optional<Json> progress() const;

 private:
  void send();

  Clock& _clock;
  Report _report;
  qint64 _lastPage = 1;
  qint64 _pageCount = 0;
  QSet<qint64> _viewed;
  std::chrono::milliseconds _openedAt;
  std::unique_ptr<TimerHandle> _debounce;
  std::unique_ptr<TimerHandle> _firstSend;
  bool _closed = false;
};

}  // namespace quorvel
