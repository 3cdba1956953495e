#pragma once

// The layer over a shown page while a markup tool is open: it feeds the
// pointers it may draw with (a pen either end and the mouse; on a phone a
// finger too) to a MarkupDragRecognizer, turns what that recognizer reports
// into strokes, and draws the stroke in progress. Fingers it may not draw
// with, and fingers it lets go when a second lands, go on to the document
// view to scroll and zoom. Every tap is its own: with the eraser it erases.

#include <QPointer>
#include <QTouchEvent>
#include <QWidget>

#include <memory>

#include "features/reader/markup_drag_recognizer.h"
#include "features/reader/markup_stroke.h"
#include "widgets/pdf/page_marks_painter.h"

namespace quorvel {

class PdfDocumentView;
class ReaderController;
class ReaderSurfaceController;

PageMarksPainter::ColourLookup touchColourLookup(const ReaderController& reader);
// The ink of a stroke in progress: a dot for one point, else one path with
// round caps and joins.
void paintInkDraft(QPainter& painter, const QList<QPointF>& points, const QColor& colour, double width);

class MarkupLayer : public QWidget {
  Q_OBJECT

 public:
  // The reader, the surface controller and the view outlive the layer.
  MarkupLayer(ReaderController& reader, ReaderSurfaceController& surface, PdfDocumentView* view,
              PageFrame frame, mobile::FormFactor form, PageLayerCallbacks callbacks,
              QWidget* parent = nullptr);
  ~MarkupLayer() override;

  [[nodiscard]] MarkupStroke& stroke() { return *_stroke; }
  [[nodiscard]] const MarkupDragRecognizer& recognizer() const { return *_recognizer; }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void tabletEvent(QTabletEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void makeRecognizer();
  bool touch(QTouchEvent* event);
  // A pointer went up before it was claimed: a tap, which the layer keeps.
  void tapped(QPointF at);
  void forward(QTouchEvent* event);

  ReaderController& _reader;
  ReaderSurfaceController& _surface;
  QPointer<PdfDocumentView> _view;
  mobile::FormFactor _form;
  PageLayerCallbacks _callbacks;
  std::unique_ptr<MarkupStroke> _stroke;
  std::unique_ptr<MarkupDragRecognizer> _recognizer;
  PointerKinds _kinds;
  // Where the tracked pointer went down, for a tap.
  QPointF _downAt;
  bool _givenUp = false;
  // The fingers of this sequence go to the view: not drawable here, or let
  // go when a second one landed.
  bool _forwarding = false;
};

}  // namespace quorvel
