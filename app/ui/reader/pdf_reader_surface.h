#pragma once

// The touch readers' PDF surface: the shared document view set up for
// touch reading (the column of readerPdfLayout, page labels, free pan, pinch
// and fling), with its events said in the reader's terms: a tap or long
// press on a page as a PageTap, a selection as a TextMark, a page change as
// a number. It answers the queries of its ReaderSurfaceController. One per
// open document view; the screen owns the controller.

#include <QByteArray>
#include <QColor>
#include <QMarginsF>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "features/reader/reader_surface.h"
#include "models/pdf/text_anchor.h"
#include "widgets/pdf/pdf_document_view.h"

namespace quorvel {

struct ReaderSurfaceOptions {
  // The source name: a new one is a new document.
  QString document;
  QByteArray bytes;
  QPointer<ReaderSurfaceController> controller;
  PdfDocumentView::OverlayFactory overlays;
  std::function<bool(const PageTap&)> onTap;
  std::function<void(const std::optional<TextMark>&)> onSelection;
  std::function<void(int page)> onPage;
  std::function<void(int pageCount)> onReady;
  std::function<void(const QString& message)> onFail;
  int initialPage = 1;
  bool selectable = true;
  QColor background{0xE9, 0xE7, 0xE4};
  QColor labelColour{0x86, 0x8E, 0x96};
  QMarginsF insets{16, 16, 16, 16};
};

class PdfReaderSurface : public QWidget, public ReaderSurface {
  Q_OBJECT

 public:
  static inline const QString kOpenFailed = QStringLiteral("The PDF could not be opened.");

  explicit PdfReaderSurface(ReaderSurfaceOptions options, QWidget* parent = nullptr);
  ~PdfReaderSurface() override;

  // A new document name reopens; a new controller is attached in the old
  // one's place; everything else takes effect at once.
  void setOptions(ReaderSurfaceOptions options);
  [[nodiscard]] const ReaderSurfaceOptions& options() const { return _options; }
  [[nodiscard]] PdfDocumentView& view() { return *_view; }
  [[nodiscard]] bool failed() const { return _failed; }

  // ReaderSurface
  [[nodiscard]] bool surfaceReady() const override;
  [[nodiscard]] int surfacePageCount() const override;
  [[nodiscard]] std::optional<PagePlacement> surfacePlacement(int page) const override;
  [[nodiscard]] bool surfaceCopyAllowed() const override;
  [[nodiscard]] QCoro::Task<std::optional<PageGlyphs>> surfaceGlyphs(int page, QSizeF size) override;
  void surfaceGoToPage(int page) override;
  void surfaceClearSelection() override;
  [[nodiscard]] bool surfaceInFrame() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> open();
  void ready();
  void fail(const QString& message);
  void selectionChanged();
  QCoro::Task<> reportSelection(qint64 generation, QList<PdfTextRange> ranges);
  void applyOptions();

  ReaderSurfaceOptions _options;
  PdfDocumentView* _view = nullptr;
  qint64 _selectionGeneration = 0;
  qint64 _openGeneration = 0;
  bool _failed = false;
};

}  // namespace quorvel
