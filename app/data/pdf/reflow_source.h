#pragma once

// A paper's PDF opened for reading as reflowed text: the page count, each
// page's characters with their boxes, a page's size and turn, and a page
// drawn as an image for pages without text. Reading a page's text never
// fails: a page out of range, blank or unreadable has none.

#include <QByteArray>
#include <QImage>
#include <QSizeF>

#include <QCoroTask>

#include <memory>
#include <optional>

#include "models/pdf/text_anchor.h"

namespace quorvel {

class PdfDocument;

class ReflowDocument {
 public:
  virtual ~ReflowDocument() = default;
  [[nodiscard]] virtual int pageCount() const = 0;
  // Off the event loop; none for a page out of range, blank or unreadable.
  [[nodiscard]] virtual QCoro::Task<std::optional<PageGlyphs>> glyphs(int page) const = 0;
  [[nodiscard]] virtual QSizeF pageSize(int page) const = 0;
  [[nodiscard]] virtual int pageRotation(int page) const = 0;
  // The page drawn to fill `width` pixels, never sharper than 300 dots an inch.
  [[nodiscard]] virtual QCoro::Task<QImage> pageImage(int page, int width) const = 0;
  // Lets the document go; what it answers afterwards is empty.
  virtual void close() = 0;
  [[nodiscard]] virtual bool closed() const = 0;
};

class ReflowSource {
 public:
  // The highest resolution a page image is drawn at.
  static constexpr double maxDpi = 300;
  // Opens off the event loop; the PDF's failure to open reaches the caller.
  static QCoro::Task<std::shared_ptr<ReflowDocument>> open(QByteArray bytes);
  // Over an open document.
  static std::shared_ptr<ReflowDocument> over(std::shared_ptr<const PdfDocument> document);
};

// The scale, pixels a point, at which a page of that width in points fills
// `width` pixels without passing 300 dots an inch.
double reflowImageScale(double pageWidthPoints, int width);

}  // namespace quorvel
