/*
 * Opens PDF bytes, refuses what cannot be shown, and then serves drawings, text and the outline
 * from the open file. Both ways of opening go through openChecked() and readPages() before a
 * PdfDocument is built, so a built document has a main file and one size for each page. From then
 * on calls that draw or read take the lock of the lane they use. The thumbnail lane is filled
 * once, by openDrawing() or by the first thumbnail. The functions at the end turn outlines, page
 * sizes and page text into lists and marks.
 */
#include "data/pdf/pdf_document.h"

#include <QHash>
#include <QRunnable>
#include <QThreadPool>

#include "data/async/thread_handover.h"
#include "data/store/background_task.h"
#include "models/pdf/passage_locator.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <utility>

namespace quorvel {

namespace {

struct FileLane {
  std::unique_ptr<PdfFile> file;
  std::mutex lock;
};

// An empty PdfCancel means the work cannot be cancelled. Relaxed order is enough because the flag
// only says to stop and guards no other data.
bool cancelled(const PdfCancel& cancel) { return cancel && cancel->load(std::memory_order_relaxed); }

bool looksLikePdf(const QByteArray& bytes) {
  // Readers accept the header anywhere in the first kilobyte (some files carry
  // a few bytes of junk before it); without it the file is something else, and
  // saying so helps more than calling it damaged.
  return bytes.left(1024).contains("%PDF-");
}

}  // namespace

PdfOpenError::PdfOpenError(Kind kind, const QString& message)
    : std::runtime_error(message.toStdString()), _kind(kind), _message(message) {}

struct PdfDocument::Lanes {
  FileLane main;
  // Made on the first thumbnail, from the same bytes.
  std::once_flag thumbnailOnce;
  // Stays null when the library gives no second file; render() then falls back to the main lane.
  FileLane thumbnail;
};

PdfDocument::PdfDocument(QByteArray bytes, std::unique_ptr<Lanes> lanes, QList<PdfPageInfo> pages)
    : _bytes(std::move(bytes)), _lanes(std::move(lanes)), _pages(std::move(pages)) {
  // Needs a main file that is already open. No lock is taken, as no other thread can know the
  // document yet.
  _copyAllowed = _lanes->main.file->copyAllowed();
}

// Defined here because deleting Lanes needs its full type, which the header only declares.
PdfDocument::~PdfDocument() = default;

namespace {

PdfOpenError damagedPage(int page) {
  return PdfOpenError(PdfOpenError::Kind::Damaged,
                      QStringLiteral("Page %1 of this PDF is damaged; the file cannot be shown.").arg(page));
}

// The bytes opened in the library, refused with the reason a reader is shown.
std::unique_ptr<PdfFile> openChecked(const QByteArray& bytes) {
  // The order of the checks decides the reason shown: a file without the header is told as not a
  // PDF before the library can call it damaged, and a locked one is told as protected whatever its
  // page count.
  if (!looksLikePdf(bytes)) {
    throw PdfOpenError(PdfOpenError::Kind::NotPdf,
                       QStringLiteral("This file is not a PDF and cannot be opened."));
  }
  std::unique_ptr<PdfFile> file = openPdfFile(bytes);
  if (file == nullptr) {
    throw PdfOpenError(PdfOpenError::Kind::Damaged,
                       QStringLiteral("This PDF is damaged and cannot be opened."));
  }
  if (file->locked()) {
    throw PdfOpenError(PdfOpenError::Kind::Encrypted,
                       QStringLiteral("This PDF is protected by a password and cannot be opened."));
  }
  if (file->pageCount() <= 0) {
    throw PdfOpenError(PdfOpenError::Kind::Empty, QStringLiteral("This PDF has no pages that can be shown."));
  }
  return file;
}

QList<PdfPageInfo> readPages(const PdfFile& file) {
  const int count = file.pageCount();
  QList<PdfPageInfo> pages;
  pages.reserve(count);
  for (int i = 0; i < count; ++i) {
    const std::optional<PdfPageInfo> page = file.pageInfo(i);
    // One unreadable page refuses the whole document, so the list never has gaps and page n is at
    // index n - 1. The message counts from 1: index 0 is told as page 1.
    if (!page) throw damagedPage(i + 1);
    pages.append(*page);
  }
  return pages;
}

// Work handed to the pool while the caller goes on, joined before the caller
// returns (the destructor joins too, so it never outlives what it reads).
// Joining runs the work on the caller when no thread of the pool has taken
// it yet, so a busy pool never leaves the caller waiting on work nobody runs.
class SideWork final : public QRunnable {
 public:
  SideWork(QThreadPool& pool, std::function<void()> work) : _pool(pool), _work(std::move(work)) {
    // The object lives on its maker's stack, so the pool must not delete it after the run.
    setAutoDelete(false);
    // The pool's own locks are invisible to the thread checker.
    happensBefore(this);
    // Comes last, since run() may begin on another thread before the constructor has returned.
    _pool.start(this);
  }
  ~SideWork() override { wait(); }
  SideWork(const SideWork&) = delete;
  SideWork& operator=(const SideWork&) = delete;

  void run() override {
    happensAfter(this);
    try {
      _work();
    } catch (...) {
      _error = std::current_exception();
    }
    // Notifying under the lock keeps the waiter from seeing _done, returning and destroying the
    // condition variable while it is still being notified.
    const std::lock_guard hold(_lock);
    _done = true;
    _finished.notify_all();
  }

  // Rethrows what the work threw.
  void join() {
    wait();
    // The error was written before _done was set under the lock, so it can be read here without
    // it. The exchange empties it, so a second join() does not throw again.
    if (_error) std::rethrow_exception(std::exchange(_error, nullptr));
  }

 private:
  void wait() {
    // tryTake() succeeds only for work that has not started. It then runs here and sets _done, so
    // the wait below passes at once, as it does when the destructor follows a join().
    if (_pool.tryTake(this)) run();
    std::unique_lock hold(_lock);
    _finished.wait(hold, [this] { return _done; });
  }

  QThreadPool& _pool;
  std::function<void()> _work;
  std::exception_ptr _error;
  std::mutex _lock;
  std::condition_variable _finished;
  bool _done = false;
};

}  // namespace

std::shared_ptr<PdfDocument> PdfDocument::open(QByteArray bytes) {
  auto lanes = std::make_unique<Lanes>();
  lanes->main.file = openChecked(bytes);
  QList<PdfPageInfo> pages = readPages(*lanes->main.file);
  return std::shared_ptr<PdfDocument>(new PdfDocument(std::move(bytes), std::move(lanes), std::move(pages)));
}

PdfOpening PdfDocument::openDrawing(QByteArray bytes, int page, const PdfWidthOf& widthOf,
                                    const PdfCancel& cancel) {
  auto lanes = std::make_unique<Lanes>();
  lanes->main.file = openChecked(bytes);
  PdfFile& file = *lanes->main.file;
  PdfOpening opening;
  // openChecked() has made sure of at least one page, so the bounds are in order. In a document of
  // 4 pages, 9 becomes 4 and 0 becomes 1.
  opening.page = std::clamp(page, 1, file.pageCount());
  const std::optional<PdfPageInfo> info = file.pageInfo(opening.page - 1);
  if (!info) throw damagedPage(opening.page);
  opening.width = widthOf ? widthOf(*info) : 0;

  // Both are written by the side work and must outlive it, hence their place outside its block. If
  // the drawing throws, the destructor of SideWork waits before they go.
  std::unique_ptr<PdfFile> second;
  QList<PdfPageInfo> pages;
  {
    SideWork sizes(processThreadPool(), [&bytes, &second, &pages] {
      // Opened without the checks, which the first file has already passed on the same bytes.
      second = openPdfFile(bytes);
      if (second) pages = readPages(*second);
    });
    if (opening.width > 0 && info->size.width() > 0 && !cancelled(cancel)) {
      // The scale as render() is given it, so the pixels are the queue's.
      const double scale = opening.width / info->size.width();
      // A page 300 points wide wanted at 150 pixels has scale 0.5 and is drawn at 36 dots per
      // inch. No lane lock is needed, as the side work has a file of its own.
      opening.image = file.render(opening.page - 1, 72.0 * scale, cancel);
    }
    // A damaged page found by the side work is thrown from here and fails the opening, even when
    // the drawing succeeded.
    sizes.join();
  }
  // Cancelling gives up the picture only; the document still opens.
  if (cancelled(cancel)) opening.image = QImage();
  if (second) {
    // Set through the same flag as in render(), so the first thumbnail finds the file there and
    // does not open another.
    std::call_once(lanes->thumbnailOnce, [&] { lanes->thumbnail.file = std::move(second); });
  } else {
    // The library read the bytes once but not twice: the first file tells.
    pages = readPages(file);
  }
  opening.document =
      std::shared_ptr<PdfDocument>(new PdfDocument(std::move(bytes), std::move(lanes), std::move(pages)));
  return opening;
}

QCoro::Task<std::shared_ptr<const PdfDocument>> openPdfDocument(QByteArray bytes) {
  auto work = [bytes]() -> std::shared_ptr<const PdfDocument> { return PdfDocument::open(bytes); };
  std::shared_ptr<const PdfDocument> document = co_await runInBackground(std::move(work));
  co_return document;
}

QCoro::Task<PdfOpening> openPdfDocumentDrawing(QByteArray bytes, int page, PdfWidthOf widthOf,
                                               PdfCancel cancel) {
  auto work = [bytes, page, widthOf = std::move(widthOf), cancel] {
    return PdfDocument::openDrawing(bytes, page, widthOf, cancel);
  };
  PdfOpening opening = co_await runInBackground(std::move(work));
  co_return opening;
}

QImage PdfDocument::render(int page, double scale, const PdfCancel& cancel, Lane lane) const {
  // Written as a negation so that a scale that is not a number is refused too.
  if (page < 1 || page > pageCount() || !(scale > 0) || cancelled(cancel)) return {};
  FileLane* chosen = &_lanes->main;
  if (lane == Lane::Thumbnail) {
    // Threads asking for the first thumbnail together wait for one open. A null result also counts
    // as done and is not tried again.
    std::call_once(_lanes->thumbnailOnce, [this] { _lanes->thumbnail.file = openPdfFile(_bytes); });
    if (_lanes->thumbnail.file) chosen = &_lanes->thumbnail;
  }
  const std::lock_guard hold(chosen->lock);
  // Asked again because the wait for the lock may have lasted through another page's drawing.
  if (cancelled(cancel)) return {};
  QImage image = chosen->file->render(page - 1, 72.0 * scale, cancel);
  if (cancelled(cancel)) return {};
  return image;
}

PdfPageText PdfDocument::pageText(int page) const {
  PdfPageText result;
  result.page = page;
  if (page < 1 || page > pageCount()) return result;
  // Size and rotation come from the list read at opening, so they are set even when the text
  // cannot be read.
  result.pageSize = _pages[page - 1].size;
  result.rotation = _pages[page - 1].rotation;
  const std::lock_guard hold(_lanes->main.lock);
  (void)_lanes->main.file->readText(page - 1, result);  // not a task
  return result;
}

QList<PdfOutlineNode> PdfDocument::outline() const {
  const std::lock_guard hold(_lanes->main.lock);
  return _lanes->main.file->outline(pageCount());
}

namespace {

constexpr int deepestOutline = 3;

void flattenInto(const QList<PdfOutlineNode>& nodes, int depth, QList<OutlineEntry>& entries) {
  for (const PdfOutlineNode& node : nodes) {
    // A node without a page still passes depth + 1 to its children, so an entry may have no parent
    // entry above it. Depth starts at 0: a node at 3 is listed, its children are not.
    if (node.page && *node.page > 0) entries.append(OutlineEntry{node.title.trimmed(), *node.page, depth});
    if (!node.children.isEmpty() && depth < deepestOutline) flattenInto(node.children, depth + 1, entries);
  }
}

}  // namespace

QList<OutlineEntry> flattenOutline(const QList<PdfOutlineNode>& nodes) {
  QList<OutlineEntry> entries;
  flattenInto(nodes, 0, entries);
  return entries;
}

QList<double> pageAspects(const QList<PdfPageInfo>& pages) {
  QList<double> aspects;
  for (const PdfPageInfo& page : pages) {
    // Avoids dividing by zero; a 612 by 792 page gives the same ratio as the fallback, about
    // 0.773.
    aspects.append(page.size.height() > 0 ? page.size.width() / page.size.height() : 17.0 / 22.0);
  }
  return aspects;
}

PageGlyphs pageGlyphs(const PdfPageText& text, std::optional<QSizeF> size) {
  const QSizeF drawn = size.value_or(text.pageSize);
  PageGlyphs glyphs{text.page, text.text, text.boxes, text.pageSize, text.rotation};
  return glyphs.scaledTo(drawn);
}

QList<PageRect> locatePassageRects(const PdfPageText& text, const QString& passage) {
  QList<PageRect> rects;
  const PageGlyphs glyphs = pageGlyphs(text);
  for (const TextRange& range : locatePassageRanges(text.text, passage)) {
    rects.append(markForRange(glyphs, range.start, range.end).rects);
  }
  return rects;
}

std::optional<TextMark> selectionTextMark(const QList<PdfTextRange>& ranges, const PdfDocument& document) {
  // Keeps each page's glyphs for the whole call, so several ranges on one page read its text, and
  // take the document's lock, once.
  QHash<qint64, PageGlyphs> glyphsByPage;
  QList<TextMark> marks;
  for (const PdfTextRange& range : ranges) {
    auto found = glyphsByPage.find(range.page);
    if (found == glyphsByPage.end())
      found = glyphsByPage.insert(range.page, pageGlyphs(document.pageText(int(range.page))));
    // The iterator is used only within its own turn, since a later insert may invalidate it.
    marks.append(markForRange(*found, range.start, range.end));
  }
  auto combined = combineTextMarks(marks);
  // A selection of nothing but white space counts as none.
  if (!combined || combined->text.trimmed().isEmpty()) return std::nullopt;
  return combined;
}

}  // namespace quorvel
