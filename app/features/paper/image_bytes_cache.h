#pragma once

// The bytes of a paper's images, fetched once per image and size while they
// stay cached. Callers asking for an image that is being fetched join that
// fetch. Finished images are kept under a byte budget, the least recently
// asked for leaving first; a failed fetch is not kept, so the next ask tries
// again instead of failing for the rest of the pane's life.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>

#include "data/async/shared_run.h"

namespace quorvel {

class ImageBytesCache : public QObject {
  Q_OBJECT

 public:
  // The fetch runs on its own arguments: it may outlive the cache.
  using Fetch = std::function<QCoro::Task<QByteArray>(qint64 id, bool thumbnail)>;
  static constexpr qint64 defaultBudget = 32LL * 1024 * 1024;

  explicit ImageBytesCache(Fetch fetch, qint64 budgetBytes = defaultBudget, QObject* parent = nullptr);

  // Throws the fetch's failure.
  QCoro::Task<QByteArray> bytes(qint64 id, bool thumbnail);

  [[nodiscard]] qint64 heldBytes() const { return _heldBytes; }
  [[nodiscard]] bool holds(qint64 id, bool thumbnail) const;

 private:
  struct Entry {
    SharedRun<QByteArray> run;
    qint64 size = -1;  // -1 while the fetch runs
    quint64 ticket = 0;
  };
  static QString keyOf(qint64 id, bool thumbnail);
  void settle(const QString& key, quint64 ticket, const QByteArray* bytes);
  void evict();

  Fetch _fetch;
  qint64 _budget;
  qint64 _heldBytes = 0;
  quint64 _nextTicket = 0;
  QHash<QString, Entry> _entries;
  QList<QString> _recent;  // finished keys, the most recently asked for last
};

}  // namespace quorvel
