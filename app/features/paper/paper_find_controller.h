#pragma once

// Find in one paper, for the original tab. A find waits 250 ms after the last
// change of the text, then asks the service's project search for the paper;
// offline or when that fails it searches the text of the PDF's open pages on
// a worker thread. Every search raises a generation, so only the latest
// find's result is ever stored. Being offline is not a failure: it is not
// logged, so typing offline writes nothing to the error log.

#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "features/paper/paper_find_matching.h"
#include "models/change_notifier.h"

namespace quorvel {

class LibraryApi;

class PaperFindController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration debounce = std::chrono::milliseconds(250);

  using Online = std::function<bool()>;
  // The full text of each page of the open PDF, page 1 first; none when no
  // PDF is open.
  using PageTexts = std::function<QCoro::Task<std::optional<QStringList>>()>;

  PaperFindController(LibraryApi& api, Clock& clock, QString projectId, qint64 paperId, Online online,
                      PageTexts pageTexts, QObject* parent = nullptr);
  ~PaperFindController() override;

  // Starts a find for `text` (trimmed); the empty text clears the result.
  void search(const QString& text);
  // Makes the first hit on `page` current; nothing when no hit is on it.
  void showPage(qint64 page);
  // Steps through the hits, wrapping at both ends.
  void move(int delta);
  void dispose();

  [[nodiscard]] const QList<PaperFindHit>& hits() const { return _hits; }
  [[nodiscard]] std::optional<PaperFindHit> hit() const;
  [[nodiscard]] int index() const;
  // The pages of the hits, in order of first appearance.
  [[nodiscard]] QList<qint64> pages() const;
  [[nodiscard]] qint64 occurrences() const { return _occurrences; }
  [[nodiscard]] bool searching() const { return _searching; }
  [[nodiscard]] bool failed() const { return _failed; }
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  QCoro::Task<> run(QString query, qint64 generation);
  QCoro::Task<PaperFindResult> findOnService(QString query);
  QCoro::Task<PaperFindResult> findLocally(QString query);

  LibraryApi& _api;
  Clock& _clock;
  QString _projectId;
  qint64 _paperId = 0;
  Online _online;
  PageTexts _pageTexts;

  QList<PaperFindHit> _hits;
  qint64 _occurrences = 0;
  bool _searching = false;
  bool _failed = false;
  int _index = 0;
  qint64 _generation = 0;
  std::unique_ptr<TimerHandle> _debounce;
  bool _disposed = false;
};

}  // namespace quorvel
