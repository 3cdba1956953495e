#pragma once

// The centre of the desktop reader: the open paper's PDF in the shared
// document view, kept in step with the reader controller (page, zoom, page
// count, text selection), one page overlay over every laid-out page, the
// pages drawn inverted on request, and the four viewport operations the rest
// of the page moves the document with. Once the document is open it reports
// each page's aspect and the flattened outline, locates the cited passage,
// and offers the open document for the page rail's thumbnails.

#include <QPointer>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/pdf/pdf_document.h"
#include "desktop/pages/reader/reader_page_overlay.h"
#include "models/annotation_mark.h"

namespace quorvel {

class PdfDocumentRegistry;
class PdfDocumentView;
class ReaderController;

// The relay through which toolbars, page rail, panel and keys move and zoom
// the document; empty until the document view attaches.
class ReaderViewport {
 public:
  struct Slots {
    std::function<QCoro::Task<>(const AnnotationMark&)> goToMark;
    std::function<void(qint64)> goToPage;
    std::function<void()> resetZoom;
    std::function<void(bool)> zoom;
  };
  void attach(Slots operations) { _slots = std::move(operations); }
  void detach() { _slots = {}; }
  [[nodiscard]] bool attached() const { return bool(_slots.goToPage); }

  void goToPage(qint64 page) const;
  // Falls back to the mark's page when no view is attached.
  QCoro::Task<> goToMark(AnnotationMark mark) const;
  void zoom(bool zoomIn) const;
  void resetZoom() const;

 private:
  Slots _slots;
};

struct ReaderDocumentInfo {
  QList<double> pageAspects;
  QList<OutlineEntry> outline;
};

// What a key that reached the PDF view asks for.
enum class ViewerKeyResult { handled, notHandled, viewerDefault };

struct ReaderDocumentInputs {
  qint64 paperId = 0;
  QByteArray bytes;
  std::optional<qint64> openingPage;
  std::function<void(const ReaderDocumentInfo&)> onLoaded;
  // The page's own key hook: true when it took the key.
  std::function<bool(int key)> onViewerKey;
  std::function<void(const QString&)> onToast;
  // Shows the outcome of every mark write made on the pages.
  ReaderWriteRunner onWrite;
  std::function<QWidget*(QWidget* parent, const AnnotationMark& mark)> popover;
  // Shown in place of the pages when the PDF cannot be opened; `reason` is
  // what the document layer found wrong with the file (damaged, password
  // protected, not a PDF), absent when it could not say.
  std::function<QWidget*(QWidget* parent, const std::optional<QString>& reason)> failure;
};

// Handled when the page took the key; not handled while a text field has
// the focus, so the key travels on to it; else the view's own keys apply.
ViewerKeyResult readerPdfKeyResult(int key, const std::function<bool(int)>& onViewerKey);

class ReaderDocument : public QWidget {
  Q_OBJECT

 public:
  ReaderDocument(ReaderController& reader, PdfDocumentRegistry& registry, ReaderViewport& viewport,
                 ReaderDocumentInputs inputs, QWidget* parent = nullptr);
  ~ReaderDocument() override;

  [[nodiscard]] PdfDocumentView& view() const { return *_view; }
  [[nodiscard]] const std::shared_ptr<const PdfDocument>& document() const { return _document; }
  [[nodiscard]] ReaderPageOverlay* overlayOf(int page) const;

  void setFlashMarkId(std::optional<QString> id);
  void setInverted(bool inverted);
  void clearViewerSelection();
  // Follows the reader's state: tool, marks, open note, passage.
  void refresh();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QCoro::Task<> open();
  void onReady();
  QCoro::Task<> findPassage();
  // Tells the page the page shapes and the outline, then locates the passage.
  QCoro::Task<> reportLoaded();
  void onSelection(const QList<PdfTextRange>& ranges);
  void placeVisibleBounds();
  QCoro::Task<> goToMark(AnnotationMark mark);

  QPointer<ReaderController> _reader;
  PdfDocumentRegistry& _registry;
  ReaderViewport& _viewport;
  ReaderDocumentInputs _inputs;
  PdfDocumentView* _view = nullptr;
  QWidget* _failure = nullptr;
  std::shared_ptr<const PdfDocument> _document;
  std::optional<QString> _flashMarkId;
  bool _inverted = false;
  qint64 _selectionGeneration = 0;
};

}  // namespace quorvel
