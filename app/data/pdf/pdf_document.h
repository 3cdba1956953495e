#pragma once

// One open PDF, read from bytes held in memory (never written to disk), over
// the PDF library (data/pdf/pdf_file.h). Every call may come from any thread:
// calls into one open file are serialised by its lane's lock, and thumbnails
// use a second file of the same bytes so they never wait behind a sharp page.
// Opening checks the whole file, so a document that opens can be drawn.

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <QCoroTask>

#include "data/pdf/pdf_file.h"
#include "models/pdf/text_anchor.h"

namespace quorvel {

class PdfOpenError : public std::runtime_error {
 public:
  enum class Kind { NotPdf, Damaged, Encrypted, Empty };
  PdfOpenError(Kind kind, const QString& message);
  [[nodiscard]] Kind kind() const { return _kind; }
  // The text shown where the pages would be.
  [[nodiscard]] const QString& message() const { return _message; }

 private:
  Kind _kind;
  QString _message;
};

// One line of a document's contents list, for the page rail.
struct OutlineEntry {
  QString title;  // trimmed; may be empty
  int page = 1;
  int depth = 0;  // 0 for top-level entries, at most 3
  friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};

// Depth first in document order; nodes without a page are left out but their
// children are not; nothing deeper than depth 3.
QList<OutlineEntry> flattenOutline(const QList<PdfOutlineNode>& nodes);

// Each page's width over its height; a page without height counts as a US letter page.
QList<double> pageAspects(const QList<PdfPageInfo>& pages);

class PdfDocument;

// A document opened together with the drawing of the page it opens at.
struct PdfOpening {
  std::shared_ptr<const PdfDocument> document;
  int page = 1;   // the page drawn, within the document
  int width = 0;  // the pixel width it was drawn for
  // Null when nothing was asked for, the drawing was cancelled or the page
  // could not be drawn; the document is open all the same.
  QImage image;
};

// The pixel width a page is wanted at, from its size; 0 for none.
using PdfWidthOf = std::function<int(const PdfPageInfo&)>;

class PdfDocument {
 public:
  // Throws PdfOpenError for bytes that are not a PDF, or a damaged, encrypted
  // or pageless file. Reads the whole file: slow for a large one, so the event
  // loop opens through openPdfDocument() instead.
  static std::shared_ptr<PdfDocument> open(QByteArray bytes);
  // Opens as open() does and draws `page` (kept within the document) at the
  // width `widthOf` gives for it, as render() would. The other pages' sizes
  // are read meanwhile, on another thread from a second file of the bytes
  // (which then serves the thumbnails), so in a long paper they no longer
  // come before the page the reader lands on.
  static PdfOpening openDrawing(QByteArray bytes, int page, const PdfWidthOf& widthOf,
                                const PdfCancel& cancel = {});
  ~PdfDocument();
  PdfDocument(const PdfDocument&) = delete;
  PdfDocument& operator=(const PdfDocument&) = delete;

  [[nodiscard]] int pageCount() const { return int(_pages.size()); }
  // Read once at opening, so these need no lock.
  [[nodiscard]] const QList<PdfPageInfo>& pages() const { return _pages; }
  [[nodiscard]] qint64 byteCount() const { return _bytes.size(); }
  // Whether the document's permissions let its text be copied.
  [[nodiscard]] bool copyAllowed() const { return _copyAllowed; }

  enum class Lane { Main, Thumbnail };
  // The page (from 1) drawn `scale` pixels per point, paper white behind it;
  // a null image when cancelled or when the page cannot be drawn.
  [[nodiscard]] QImage render(int page, double scale, const PdfCancel& cancel = {},
                              Lane lane = Lane::Main) const;
  // The page's text, one box per unit; empty for a page out of range.
  [[nodiscard]] PdfPageText pageText(int page) const;
  // Destinations named in the file are resolved to pages here.
  [[nodiscard]] QList<PdfOutlineNode> outline() const;

 private:
  struct Lanes;
  PdfDocument(QByteArray bytes, std::unique_ptr<Lanes> lanes, QList<PdfPageInfo> pages);

  const QByteArray _bytes;
  std::unique_ptr<Lanes> _lanes;
  QList<PdfPageInfo> _pages;
  bool _copyAllowed = true;
};

// Opens on a worker thread, which gets its own copy of the bytes (Qt's
// shared copy: no bytes are duplicated), and resumes on the awaiting thread;
// fails with the same PdfOpenError as PdfDocument::open.
QCoro::Task<std::shared_ptr<const PdfDocument>> openPdfDocument(QByteArray bytes);
// PdfDocument::openDrawing on a worker thread, in the same way.
QCoro::Task<PdfOpening> openPdfDocumentDrawing(QByteArray bytes, int page, PdfWidthOf widthOf,
                                               PdfCancel cancel = {});

// The page's characters for marking, on the page drawn at `size` (the page's
// own size in points when none).
PageGlyphs pageGlyphs(const PdfPageText& text, std::optional<QSizeF> size = std::nullopt);

// The boxes of a cited passage on its page, line by line where the engine gave
// the passage's lines in another order; empty when it is not there.
QList<PageRect> locatePassageRects(const PdfPageText& text, const QString& passage);

// A text range of a page, as a PDF view reports its selection.
struct PdfTextRange {
  qint64 page = 1;
  qsizetype start = 0;
  qsizetype end = 0;
};

// The mark of a selection: the first page's part only; none when it holds no text.
std::optional<TextMark> selectionTextMark(const QList<PdfTextRange>& ranges, const PdfDocument& document);

}  // namespace quorvel
