#pragma once

// One page of an open document as a small picture, drawn at most at 48 dpi on
// the document's thumbnail lane (so it never waits behind the main view's
// pages) and centred in its box; paper white until it lands.

#include <QImage>
#include <QWidget>

#include <QCoroTask>

#include <memory>

#include "data/pdf/pdf_document.h"

namespace quorvel {

class PdfPageThumbnail : public QWidget {
  Q_OBJECT

 public:
  static constexpr double maximumDpi = 48;

  PdfPageThumbnail(std::shared_ptr<const PdfDocument> document, int page, QWidget* parent = nullptr);
  ~PdfPageThumbnail() override;

  [[nodiscard]] const QImage& image() const { return _image; }
  // The scale (pixels per point) it draws at for its current size.
  [[nodiscard]] double scaleFor(QSizeF box) const;

 signals:
  void drawn();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> draw();

  std::shared_ptr<const PdfDocument> _document;
  int _page;
  QImage _image;
  PdfCancel _cancel;
  qint64 _generation = 0;
};

}  // namespace quorvel
