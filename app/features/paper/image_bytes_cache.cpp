/*
 * Answers each ask for an image by waiting on a shared run, with the bookkeeping done by the
 * waiters and not by the fetch. bytes() finds or makes the entry for its key, awaits the run and
 * hands the outcome to settle(), where the first waiter with the right ticket books the size or
 * removes the entry. A booked image may push the total over the budget, and then evict() drops
 * keys from the front of the recent list.
 */
#include "features/paper/image_bytes_cache.h"

#include <utility>

#include "data/async/owner_guard.h"
#include "services/local_error_log.h"

namespace quorvel {

namespace {

// Works on copies of its arguments and never touches the cache, so it can end after the cache is
// gone.
QCoro::Task<> runFetch(ImageBytesCache::Fetch fetch, qint64 id, bool thumbnail, SharedRun<QByteArray> run) {
  auto bytes = co_await capture(fetch(id, thumbnail));
  if (bytes.ok()) {
    run.finish(std::move(bytes.value()));
  } else {
    run.fail(bytes.error());
  }
}

}  // namespace

ImageBytesCache::ImageBytesCache(Fetch fetch, qint64 budgetBytes, QObject* parent)
    : QObject(parent), _fetch(std::move(fetch)), _budget(budgetBytes) {}

// Image 7 gives "7" in full size and "7:t" as a thumbnail, so the two never share an entry.
QString ImageBytesCache::keyOf(qint64 id, bool thumbnail) {
  return QString::number(id) + (thumbnail ? QStringLiteral(":t") : QString());
}

bool ImageBytesCache::holds(qint64 id, bool thumbnail) const {
  return _entries.contains(keyOf(id, thumbnail));
}

QCoro::Task<QByteArray> ImageBytesCache::bytes(qint64 id, bool thumbnail) {
  const OwnerGuard guard(this);
  const QString key = keyOf(id, thumbnail);
  auto found = _entries.find(key);
  if (found == _entries.end()) {
    Entry entry;
    // Tells a new run from an older one under the same key: a late waiter of ticket 5 finds ticket
    // 6 and leaves it alone.
    entry.ticket = ++_nextTicket;
    found = _entries.insert(key, entry);
    startDetached(runFetch(_fetch, id, thumbnail, entry.run));
  } else if (found->size >= 0) {
    _recent.removeOne(key);
    _recent.append(key);
  }
  // Copied out because other calls may change the hash during the wait, which would leave the
  // iterator invalid.
  const SharedRun<QByteArray> run = found->run;
  const quint64 ticket = found->ticket;
  auto outcome = co_await capture(run.result());
  if (guard) settle(key, ticket, outcome.ok() ? &outcome.value() : nullptr);
  outcome.rethrowIfFailed();
  co_return std::move(outcome.value());
}

void ImageBytesCache::settle(const QString& key, quint64 ticket, const QByteArray* bytes) {
  auto found = _entries.find(key);
  // Another waiter settled it already, or it was dropped and asked for anew.
  if (found == _entries.end() || found->size >= 0 || found->ticket != ticket) return;
  if (!bytes) {
    _entries.erase(found);
    return;
  }
  found->size = bytes->size();
  _heldBytes += found->size;
  _recent.append(key);
  evict();
}

void ImageBytesCache::evict() {
  // The newest image stays even when it alone is over the budget.
  while (_heldBytes > _budget && _recent.size() > 1) {
    // With a budget of 10 and three images of 4 bytes, 12 falls to 8 after one removal and the
    // loop ends.
    const QString oldest = _recent.takeFirst();
    const auto found = _entries.find(oldest);
    if (found == _entries.end()) continue;
    _heldBytes -= found->size;
    _entries.erase(found);
  }
}

}  // namespace quorvel

#include "moc_image_bytes_cache.cpp"
