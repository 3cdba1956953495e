#include "data/pdf/pdf_render_queue.h"

#include <QCoreApplication>
#include <QHashFunctions>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <optional>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/async/thread_home.h"
#include "data/store/background_task.h"

namespace quorvel {

namespace {

constexpr int kReturnFreedMemoryMs = 1000;

// In a second's time, hands the whole free pages the allocator holds back to
// the system, once for all the pages drawn and documents closed in that
// second by every queue: each return walks every heap under its lock,
// several milliseconds after a long read, and the next large blocks are then
// fresh pages to fault in. It runs on a pool thread, never on the event
// loop. Called on the event loop's thread, where the queues live.
void returnFreedHeapMemorySoon() {
#if defined(__GLIBC__)
  static QPointer<QTimer> timer;
  if (!timer) {
    QCoreApplication* const application = QCoreApplication::instance();
    if (!application) return;
    timer = new QTimer(application);
    timer->setSingleShot(true);
    timer->setInterval(kReturnFreedMemoryMs);
    QObject::connect(timer, &QTimer::timeout,
                     [] { startInPool(*QThreadPool::globalInstance(), [] { malloc_trim(0); }); });
  }
  if (!timer->isActive()) timer->start();
#endif
}

}  // namespace

QRgb invertPagePixel(QRgb pixel) {
  const double r = qRed(pixel);
  const double g = qGreen(pixel);
  const double b = qBlue(pixel);
  const auto channel = [](double v) { return int(std::clamp(std::round(v), 0.0, 255.0)); };
  return qRgba(channel(0.4592 * r - 1.144 * g - 0.1152 * b + 229.5),
               channel(-0.3408 * r - 0.344 * g - 0.1152 * b + 229.5),
               channel(-0.3408 * r - 1.144 * g + 0.6848 * b + 229.5), qAlpha(pixel));
}

QImage invertPageColours(const QImage& image) {
  QImage result = image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < result.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
    for (int x = 0; x < result.width(); ++x) line[x] = invertPagePixel(line[x]);
  }
  return result;
}

size_t qHash(const PdfRenderKey& key, size_t seed) {
  return qHashMulti(seed, key.page, key.width, key.thumbnail, key.inverted);
}

QImage PdfPageCache::find(const PdfRenderKey& key) {
  const auto it = _entries.find(key);
  if (it == _entries.end()) return {};
  it->used = ++_clock;
  return it->image;
}

QImage PdfPageCache::anyOf(int page, bool thumbnail, bool inverted) const {
  QImage best;
  for (auto it = _entries.cbegin(); it != _entries.cend(); ++it) {
    if (it.key().page == page && it.key().thumbnail == thumbnail && it.key().inverted == inverted &&
        it->image.width() > best.width()) {
      best = it->image;
    }
  }
  return best;
}

void PdfPageCache::insert(const PdfRenderKey& key, const QImage& image) {
  if (image.isNull()) return;
  const auto old = _entries.find(key);
  if (old != _entries.end()) _bytes -= old->image.sizeInBytes();
  _entries.insert(key, Entry{image, ++_clock});
  _bytes += image.sizeInBytes();
  evict();
}

void PdfPageCache::clear() {
  _entries.clear();
  _bytes = 0;
}

void PdfPageCache::evict() {
  // The newest entry always stays, so one page larger than the budget still
  // shows; everything older goes, least recently used first.
  while (_bytes > _budget && _entries.size() > 1) {
    auto oldest = _entries.begin();
    for (auto it = _entries.begin(); it != _entries.end(); ++it) {
      if (it->used < oldest->used) oldest = it;
    }
    _bytes -= oldest->image.sizeInBytes();
    _entries.erase(oldest);
  }
}

QImage PdfRenderQueue::renderWithDocument(const PdfDocument& document, const PdfRenderKey& key, double scale,
                                          const PdfCancel& cancel) {
  const PdfDocument::Lane lane = key.thumbnail ? PdfDocument::Lane::Thumbnail : PdfDocument::Lane::Main;
  return document.render(key.page, scale, cancel, lane);
}

PdfRenderQueue::PdfRenderQueue(std::shared_ptr<const PdfDocument> document, qint64 cacheBudgetBytes,
                               QObject* parent)
    : PdfRenderQueue(std::move(document), cacheBudgetBytes, &renderWithDocument, parent) {}

PdfRenderQueue::PdfRenderQueue(std::shared_ptr<const PdfDocument> document, qint64 cacheBudgetBytes,
                               Renderer renderer, QObject* parent)
    : QObject(parent),
      _document(std::move(document)),
      _renderer(renderer ? std::move(renderer) : Renderer(&renderWithDocument)),
      _cache(cacheBudgetBytes) {}

PdfRenderQueue::~PdfRenderQueue() {
  if (_currentCancel) _currentCancel->store(true);
  // A closed document's images are the largest thing a reader lets go, the
  // view that showed them gone too by the time the memory is returned.
  if (_cache.bytes() > 0) returnFreedHeapMemorySoon();
}

void PdfRenderQueue::want(const QList<PdfRenderKey>& keys) {
  _pending.clear();
  // The page being drawn is skipped only while its drawing still counts: once
  // cancelled (an earlier list did not want it) it ends with no image, so a
  // list that wants it again queues it anew, or it would never be drawn.
  const bool currentCounts = _running && _currentCancel && !_currentCancel->load();
  for (const PdfRenderKey& key : keys) {
    if (currentCounts && key == _current) continue;
    // A page that failed at this width would only fail again.
    if (_failed.contains(key) || _pending.contains(key) || !_cache.find(key).isNull()) continue;
    _pending.append(key);
  }
  if (_running && !keys.contains(_current) && _currentCancel) _currentCancel->store(true);
  startNext();
}

void PdfRenderQueue::startNext() {
  if (_running || _pending.isEmpty()) return;
  _current = _pending.takeFirst();
  _currentCancel = std::make_shared<std::atomic_bool>(false);
  _running = true;
  startDetached(run(_current, _currentCancel));
}

QCoro::Task<> PdfRenderQueue::run(PdfRenderKey key, PdfCancel cancel) {
  const OwnerGuard guard(this);
  // The worker gets its own copies: the document is shared, never this queue.
  std::shared_ptr<const PdfDocument> document = _document;
  const PdfPageInfo info = document->pages().value(key.page - 1);
  const double scale = info.size.width() > 0 ? key.width / info.size.width() : 0.0;
  auto work = [document, key, scale, cancel, renderer = _renderer] {
    QImage drawn = renderer(*document, key, scale, cancel);
    return key.inverted && !drawn.isNull() ? invertPageColours(drawn) : drawn;
  };
  QCoro::Task<QImage> drawing = runInBackground(std::move(work));
  std::optional<Outcome<QImage>> outcome = co_await awaitFor(guard, std::move(drawing));
  if (!outcome) co_return;
  _running = false;
  _currentCancel.reset();
  const bool cancelled = cancel->load();
  const QImage image = outcome->ok() ? outcome->value() : QImage();
  if (!image.isNull() && !cancelled) {
    _cache.insert(key, image);
    // Not put off by later pages: a long read gives memory back as it goes,
    // not only once it stops.
    returnFreedHeapMemorySoon();
    emit rendered(key);
  } else if (!outcome->ok() || (image.isNull() && !cancelled)) {
    _failed.insert(key);
    emit failed(key);
  }
  // A listener may have dropped the queue.
  if (guard) startNext();
  // The failure itself goes where failures of detached work go, once the
  // next page is on its way.
  outcome->rethrowIfFailed();
}

}  // namespace quorvel

#include "moc_pdf_render_queue.cpp"
