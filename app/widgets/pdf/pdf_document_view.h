#pragma once

// The PDF document view every page of the application shares (paper detail,
// reader, writing preview): a column of pages on a backdrop, zoomed and
// scrolled, drawn on worker threads. It holds no page logic: callers add paint
// steps before and after a page's content, one overlay widget per laid-out
// page, and listen to its signals.

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QVariantAnimation>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/pdf/pdf_document.h"
#include "data/pdf/pdf_render_queue.h"
#include "design/colour_ref.h"
#include "features/reader/reader_surface.h"
#include "models/pdf/mark_reveal.h"
#include "models/pdf/page_geometry.h"
#include "widgets/pdf/pdf_page_layout.h"

namespace quorvel {

struct PdfViewStyle {
  double pageMargin = 20;  // document units around and between pages
  // Token roles are read from the theme in force at each paint, so a view
  // built in one theme follows a switch to the other.
  ColourRef backdrop{QColor(0xE9, 0xE7, 0xE4)};
  QColor shadow{0, 0, 0, 0x4D};
  QPointF shadowOffset{0, 6};
  double shadowBlur = 20;
  QColor selection{0x33, 0x7A, 0xE6, 0x55};
  ColourRef failureInk{&QuorvelTokens::inkSecondary};
  qint64 cacheBytes = 192ll * 1024 * 1024;
};

class PdfDocumentView : public QAbstractScrollArea {
  Q_OBJECT

 public:
  // Paints over one page: the painter is in view coordinates and clipped to it.
  using PaintStep = std::function<void(QPainter&, const QRectF& pageRect, const PageFrame& frame)>;
  // Makes the overlay of a laid-out page, a child of the viewport sized to it.
  using OverlayFactory =
      std::function<QWidget*(QWidget* parent, const QRectF& pageRect, const PageFrame& frame)>;

  // Places the pages for a view width: the layout and the zoom at which it
  // fills that width, which the view opens at and keeps across resizes.
  struct FitLayout {
    double scale = 1;
    PdfPageLayout layout;
  };
  using LayoutHook = std::function<FitLayout(const QList<QSizeF>& pages, double viewWidth)>;
  // A tap or long press on a page; answers whether it was handled. An
  // unhandled tap clears the selection, an unhandled long press selects the
  // word under it.
  using TapHandler = std::function<bool(const PageTap&)>;

  explicit PdfDocumentView(QWidget* parent = nullptr, PdfViewStyle style = {});
  ~PdfDocumentView() override;

  void setDocument(std::shared_ptr<const PdfDocument> document, int openingPage = 1);
  // The document of an open that drew its opening page (openDrawing): the
  // drawing is shown at once when it was made at the width this view wants.
  void setDocument(const PdfOpening& opening, int openingPage);
  // The pixel width this view will want a page drawn at when it opens a
  // document now: for an open that draws the opening page with it. None (0)
  // while the pages are shown inverted, which the view draws itself.
  [[nodiscard]] PdfWidthOf openingWidth() const;
  // Shows that a document is on its way, in place of the pages.
  void showOpening();
  // Shows "opening" until the open ends, then the document or the reason it
  // cannot be shown. A later document, failure or open makes this one stale:
  // its end is then dropped. An open that ends with no document (its source
  // was closed meanwhile) leaves the view empty.
  QCoro::Task<> showOpened(QCoro::Task<std::shared_ptr<const PdfDocument>> opening, int openingPage = 1);
  // Opens the bytes off the event loop and shows them as above; the opening
  // page is drawn sharp with the open, so it shows with the document.
  QCoro::Task<> openBytes(QByteArray bytes, int openingPage = 1);
  // Shows the reason in place of the pages.
  void showFailure(const QString& message);
  [[nodiscard]] const std::shared_ptr<const PdfDocument>& document() const { return _document; }
  [[nodiscard]] bool ready() const { return _document != nullptr; }
  [[nodiscard]] std::optional<QString> failure() const { return _failure; }
  [[nodiscard]] bool opening() const { return _opening; }

  [[nodiscard]] int pageCount() const { return int(_layout.pageCount()); }
  // The page showing the most, none before the first layout.
  [[nodiscard]] std::optional<int> currentPage() const;
  [[nodiscard]] double zoom() const { return _zoom; }
  [[nodiscard]] double coverScale() const;
  // In document units.
  [[nodiscard]] QRectF visibleRect() const;
  [[nodiscard]] QList<QRectF> pageRects() const { return _layout.pageRects(); }
  [[nodiscard]] QPointF centrePosition() const { return visibleRect().center(); }
  // A page's rectangle in view coordinates at the current zoom and scroll.
  [[nodiscard]] QRectF pageRectInView(int page) const;
  [[nodiscard]] PageFrame frameOf(int page) const;

  void setZoom(double zoom, std::optional<QPointF> viewAnchor = std::nullopt);
  void zoomUp();
  void zoomDown();
  void goToPage(int page, bool animated = true);
  // Scrolls so that the document point lies in the view's centre.
  void goToTransform(QPointF documentCentre, bool animated = true);
  [[nodiscard]] bool moving() const;
  // Brings a mark into view with its top 120 pixels below the view's top;
  // a mark with nothing to show on its page goes to the page. False when the
  // mark's page is not in the document.
  bool revealMark(const AnnotationMark& mark, bool animated = true);

  // Without a hook the pages stand in a column with the style's margin. With
  // one, the shadow's offset and blur are logical pixels at the fit zoom and
  // grow with zooming like the pages.
  void setLayoutHook(LayoutHook hook);
  [[nodiscard]] double layoutScale() const { return _layoutScale; }
  // A label under every page, its size and distance by the layout scale.
  void setPageLabels(std::function<QString(int page, int count)> text, QColor colour, QFont font);
  // Touch reading: a finger pans freely once it has moved more than 6
  // pixels, two fingers pinch-zoom, a flick flings on; taps and long presses
  // of a finger, a pen or the mouse go to the handler. Mouse events made from
  // touch or a pen are dropped.
  void setTouchReading(bool on);
  [[nodiscard]] bool touchReading() const { return _touchReading; }
  void setTapHandler(TapHandler handler) { _tapHandler = std::move(handler); }
  // Touch points in viewport coordinates, for a layer over the pages that
  // hands the view the fingers it lets go: those still down, and where the
  // last one lifted.
  void feedTouch(QEvent::Type type, const QList<QPointF>& down, std::optional<QPointF> lifted);
  // The page's text at the page's own size, loaded once for the document
  // however many ask; none for a page without readable text.
  QCoro::Task<std::optional<PageGlyphs>> pageText(int page);
  // The page under a point of the viewport; edges on the right and bottom
  // belong to no page.
  [[nodiscard]] std::optional<PageTap> tapAt(QPointF viewPoint, PageTapKind kind) const;
  // Whether a fling is running.
  [[nodiscard]] bool flinging() const { return _fling.isActive(); }
  // Starts a fling at a velocity in pixels a second, as a finger's lift does.
  void fling(QPointF velocity);
  // Whether a frame is being painted right now.
  [[nodiscard]] bool painting() const { return _painting; }

  void setPaintBefore(PaintStep step);
  void setPaintAfter(PaintStep step);
  void setOverlayFactory(OverlayFactory factory);
  [[nodiscard]] QWidget* overlayOf(int page) const { return _overlays.value(page); }
  void setInverted(bool inverted);
  void setTextSelectionEnabled(bool enabled);
  [[nodiscard]] QList<PdfTextRange> selectedRanges() const;
  void clearSelection();

  // For tests and benchmarks: whether every visible page is drawn sharp.
  [[nodiscard]] bool settled() const;
  [[nodiscard]] const PdfPageCache* cache() const { return _queue ? &_queue->cache() : nullptr; }

 signals:
  void documentReady();
  void pageChanged(int page);
  void zoomChanged(double zoom);
  void interactionEnded();
  void moveFinished();
  // The selection stayed unchanged for 300 ms.
  void selectionSettled(const QList<PdfTextRange>& ranges);
  // The selection changed, told at once.
  void selectionChanged();
  // The view scrolled or zoomed.
  void viewMoved();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void scrollContentsBy(int dx, int dy) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  struct TextPoint {
    int page = 0;
    qsizetype index = 0;
    friend bool operator==(const TextPoint&, const TextPoint&) = default;
  };
  // `drawn` is the opening page drawn with the open, kept when it is the image
  // this view wants.
  void adoptDocument(std::shared_ptr<const PdfDocument> document, int openingPage, const PdfOpening* drawn);
  void showOpenFailure(const std::exception_ptr& error);
  void relayout();
  void updateScrollBars();
  QPointF origin() const;
  void viewChanged();
  void requestRenders();
  void placeOverlays();
  void paintPage(QPainter& painter, int page, const QRectF& rect);
  int renderWidth(int page) const;
  std::optional<TextPoint> textPointAt(QPointF viewPoint);
  const PageGlyphs* glyphsOf(int page);
  QCoro::Task<> loadText(int page);
  void selectionMoved();
  void buildLayout(const QList<QSizeF>& sizes);
  double shadowFactor() const;
  void paintLabels(QPainter& painter, const QList<int>& shown);
  // One pointer that pans, taps or long-presses; two pinch.
  void pointerDown(QPointF at);
  void pointerMoved(QPointF at);
  void pointerUp(QPointF at);
  void pinch(QPointF a, QPointF b, bool begin);
  void panBy(QPointF delta);
  void flingStep();
  bool deliverTap(QPointF at, PageTapKind kind);
  void selectWordAt(QPointF at);

  PdfViewStyle _style;
  std::shared_ptr<const PdfDocument> _document;
  std::unique_ptr<PdfRenderQueue> _queue;
  std::optional<QString> _failure;
  bool _opening = false;
  // Stops the drawing of a running open's page once the open is stale.
  PdfCancel _openCancel;
  PdfPageLayout _layout;
  double _zoom = 1.0;
  int _lastPage = 0;
  bool _inverted = false;
  PaintStep _paintBefore;
  PaintStep _paintAfter;
  OverlayFactory _overlayFactory;
  QHash<int, QPointer<QWidget>> _overlays;
  QVariantAnimation _move;
  // Page text in the page's own points, loaded on a worker when first needed.
  QHash<int, PageGlyphs> _glyphs;
  // The load of each page's text, shared by everyone who waits for it.
  QHash<int, SharedRun<PageGlyphs>> _textRuns;
  bool _selectionEnabled = true;
  std::optional<TextPoint> _anchor;
  std::optional<TextPoint> _focus;
  // Where the drag began, for when the page's text arrives during the drag.
  std::optional<QPointF> _pressAt;
  QTimer _selectionSettle;
  qint64 _generation = 0;
  // The shades of the pages' shadows on the backdrop they were worked out for.
  QList<QRgb> _shadowShades;
  QColor _shadowShadesOn;
  LayoutHook _layoutHook;
  double _layoutScale = 1;
  std::function<QString(int, int)> _labelText;
  QColor _labelColour;
  QFont _labelFont;
  bool _touchReading = false;
  TapHandler _tapHandler;
  bool _painting = false;
  // The pointer that pans, taps or long-presses.
  struct Pointer {
    QPointF origin;
    QPointF last;
    bool panning = false;
    bool longPressed = false;
    bool cancelled = false;
    QElapsedTimer since;
    // Recent positions with their times, for the fling's velocity.
    QList<std::pair<qint64, QPointF>> trail;
  };
  std::optional<Pointer> _pointer;
  QTimer _longPress;
  // The last tap, so its second tap is no tap.
  std::optional<std::pair<qint64, QPointF>> _lastTap;
  QElapsedTimer _clock;
  struct Pinch {
    double distance = 1;
    double zoom = 1;
    QPointF centre;
  };
  std::optional<Pinch> _pinch;
  QTimer _fling;
  QPointF _flingVelocity;
  QElapsedTimer _flingClock;
  // Where a mouse press went down, for a click that is a tap.
  std::optional<QPointF> _mouseTapAt;
};

}  // namespace quorvel
