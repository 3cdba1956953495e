#pragma once

// Draws pages of one document on worker threads, in the order the view wants
// them (visible pages first, then their neighbours), one at a time per
// document since poppler serialises its calls anyway. A new wish list drops
// what is no longer wanted and cancels the page being drawn when it is stale
// (after a zoom, or a scroll past it). Finished pages land in a cache bounded
// by bytes, oldest use out first. A page that fails to draw (its drawing
// throws, or gives no image without being cancelled) is reported once and
// not drawn again at that width, and the queue goes on with the next page.
// A page is drawn on a worker through buffers as large as its image, which
// the C library keeps in that worker's heap once freed, for the next large
// block; at most once a second while pages are drawn, the memory so freed is
// given back to the system, or a long read would hold several times the cache.

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>

#include <QCoroTask>

#include <functional>
#include <memory>

#include "data/pdf/pdf_document.h"

namespace quorvel {

struct PdfRenderKey {
  int page = 1;
  int width = 0;  // device pixels: a page's image is known by its drawn width
  bool thumbnail = false;
  // Drawn for night reading (invertPageColours).
  bool inverted = false;
  friend bool operator==(const PdfRenderKey&, const PdfRenderKey&) = default;
};

size_t qHash(const PdfRenderKey& key, size_t seed = 0);

// The colour matrix that draws a page for night reading: every grey v becomes
// 229.5 - 0.8 v, so white paper turns dark grey and black ink light grey.
QRgb invertPagePixel(QRgb pixel);
QImage invertPageColours(const QImage& image);

class PdfPageCache {
 public:
  explicit PdfPageCache(qint64 budgetBytes) : _budget(budgetBytes) {}

  // Marks the entry as just used.
  [[nodiscard]] QImage find(const PdfRenderKey& key);
  // The largest image of the page at any width, for showing at once while the
  // sharp one is drawn; null when none.
  [[nodiscard]] QImage anyOf(int page, bool thumbnail = false, bool inverted = false) const;
  void insert(const PdfRenderKey& key, const QImage& image);
  void clear();
  [[nodiscard]] qint64 bytes() const { return _bytes; }
  [[nodiscard]] qint64 budget() const { return _budget; }
  [[nodiscard]] qsizetype count() const { return _entries.size(); }

 private:
  struct Entry {
    QImage image;
    quint64 used = 0;
  };
  void evict();

  qint64 _budget;
  qint64 _bytes = 0;
  quint64 _clock = 0;
  QHash<PdfRenderKey, Entry> _entries;
};

class PdfRenderQueue : public QObject {
  Q_OBJECT

 public:
  // Draws one page on a worker thread at `scale` pixels per point; a null
  // image when cancelled or when the page cannot be drawn. Called with the
  // queue's own copy of the document, never with the queue.
  using Renderer = std::function<QImage(const PdfDocument& document, const PdfRenderKey& key, double scale,
                                        const PdfCancel& cancel)>;
  // The document's own drawing, in the thumbnail lane for thumbnails.
  static QImage renderWithDocument(const PdfDocument& document, const PdfRenderKey& key, double scale,
                                   const PdfCancel& cancel);

  PdfRenderQueue(std::shared_ptr<const PdfDocument> document, qint64 cacheBudgetBytes,
                 QObject* parent = nullptr);
  PdfRenderQueue(std::shared_ptr<const PdfDocument> document, qint64 cacheBudgetBytes, Renderer renderer,
                 QObject* parent = nullptr);
  ~PdfRenderQueue() override;

  // Replaces the wish list, most wanted first; keys already cached are skipped.
  void want(const QList<PdfRenderKey>& keys);
  [[nodiscard]] PdfPageCache& cache() { return _cache; }
  [[nodiscard]] bool idle() const { return !_running && _pending.isEmpty(); }
  // The page failed to draw at this width: no image of it will come, so a
  // view waiting for it stops waiting.
  [[nodiscard]] bool hasFailed(const PdfRenderKey& key) const { return _failed.contains(key); }

 signals:
  // A page is drawn and in the cache.
  void rendered(const PdfRenderKey& key);
  // A page failed to draw; it is not drawn again at this width.
  void failed(const PdfRenderKey& key);

 private:
  void startNext();
  QCoro::Task<> run(PdfRenderKey key, PdfCancel cancel);

  std::shared_ptr<const PdfDocument> _document;
  Renderer _renderer;
  PdfPageCache _cache;
  QList<PdfRenderKey> _pending;
  QSet<PdfRenderKey> _failed;
  bool _running = false;
  PdfRenderKey _current;
  PdfCancel _currentCancel;
};

}  // namespace quorvel
