#pragma once

// The search behind matching a reference with a library paper: typing waits
// 250 ms after the last change, each search is numbered, and only the answer
// of the latest one is shown. The paper whose references these are is never
// offered as its own match. A failed search keeps the results before it and
// says nothing.

#include <QList>
#include <QString>

#include <QCoroTask>

#include <memory>

#include "data/clock.h"
#include "models/change_notifier.h"
#include "models/paper.h"

namespace quorvel {

class LibraryApi;

class ReferenceMatchSearch : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr Clock::Duration debounce = std::chrono::milliseconds(250);
  static constexpr qint64 pageSize = 8;

  ReferenceMatchSearch(LibraryApi& api, Clock& clock, QString projectId, qint64 excludedPaperId,
                       QObject* parent = nullptr);

  // Searches for `text` once typing has paused; an empty text clears the results.
  void schedule(const QString& text);
  [[nodiscard]] const QList<Paper>& results() const { return _results; }
  [[nodiscard]] bool searching() const { return _searching; }
  [[nodiscard]] qint64 generation() const { return _generation; }

 private:
  QCoro::Task<> run(QString text);

  LibraryApi& _api;
  Clock& _clock;
  QString _projectId;
  qint64 _excluded;
  std::unique_ptr<TimerHandle> _timer;
  QList<Paper> _results;
  bool _searching = false;
  qint64 _generation = 0;
};

}  // namespace quorvel
