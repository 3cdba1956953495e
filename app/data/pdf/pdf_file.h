#pragma once

// The PDF library behind PdfDocument: one file opened from bytes in memory.
// The library (poppler and the image and colour libraries it draws with) is
// a large part of what the program would map at start, and most starts never
// open a PDF; so the application loads it, as a module beside its own
// library, when the first PDF is opened. Test and benchmark programs link it
// in (see data/pdf/CMakeLists.txt); either way openPdfFile() reaches it.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace quorvel {

struct PdfPageInfo {
  // In points, as the page is drawn (width and height swapped by a quarter turn).
  QSizeF size;
  // Clockwise quarter turns times 90: 0, 90, 180 or 270.
  int rotation = 0;
  friend bool operator==(const PdfPageInfo&, const PdfPageInfo&) = default;
};

struct PdfOutlineNode {
  QString title;
  // From 1; none for a node without a destination in this document.
  std::optional<int> page;
  QList<PdfOutlineNode> children;
};

// A page's text with one box per UTF-16 unit, in points on the page as drawn;
// spaces and line ends are zero-size boxes at the end of the word before them.
struct PdfPageText {
  qint64 page = 1;
  QString text;
  QList<QRectF> boxes;
  QSizeF pageSize;
  int rotation = 0;
};

// Set from any thread to stop a render or extraction that is no longer wanted.
using PdfCancel = std::shared_ptr<std::atomic_bool>;

// One open file. Not for two threads at once: its owner serialises the calls.
class PdfFile {
 public:
  virtual ~PdfFile() = default;

  // A file that asks for a password shows nothing else.
  [[nodiscard]] virtual bool locked() const = 0;
  // Whether the file's permissions let its text be copied; a file without
  // permissions allows it.
  [[nodiscard]] virtual bool copyAllowed() const { return true; }
  [[nodiscard]] virtual int pageCount() const = 0;
  // The page `index` (from 0); none when the page cannot be read.
  [[nodiscard]] virtual std::optional<PdfPageInfo> pageInfo(int index) const = 0;
  // The page drawn at `dpi` on paper white; a null image when it cannot be
  // drawn or `cancel` was set while it was.
  [[nodiscard]] virtual QImage render(int index, double dpi, const PdfCancel& cancel) = 0;
  // Appends the page's text and its boxes to `text`; false when the page
  // cannot be read.
  virtual bool readText(int index, PdfPageText& text) = 0;
  // The contents list; destinations named in the file are resolved to pages,
  // and a page outside 1 to `pageCount` counts as none.
  [[nodiscard]] virtual QList<PdfOutlineNode> outline(int pageCount) = 0;
};

// Opens `bytes` in the PDF library; null when the library cannot read them.
// Throws std::runtime_error when the library itself cannot be loaded.
std::unique_ptr<PdfFile> openPdfFile(const QByteArray& bytes);

}  // namespace quorvel
