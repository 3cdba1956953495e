#pragma once

// The input surface of one page for the tools that do not work on the PDF's
// text: the sticky note, the eraser, the pen, the arrow, the ellipse and the
// area. It takes every pointer event on the page, turns a tap or a drag in
// page pixels into one reader operation in normalised page coordinates, and
// shows the stroke being drawn exactly as the stored one will look.

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <functional>

#include "desktop/pages/reader/reader_services.h"
#include "features/reader/reader_values.h"
#include "models/pdf/page_geometry.h"
#include "widgets/pdf/page_marks_painter.h"

namespace quorvel {

class ReaderController;

// The reader's palette as the marks painter looks colours up.
PageMarksPainter::ColourLookup readerColourLookup(const ReaderController& reader);

class ReaderToolLayer : public QWidget {
  Q_OBJECT

 public:
  static inline const QString kNotYours = QStringLiteral("You can only erase your own marks.");

  // `onWrite` shows the outcome of each mark written here.
  ReaderToolLayer(ReaderController& reader, PageFrame frame, std::function<void(const QString&)> onToast,
                  ReaderWriteRunner onWrite, QWidget* parent = nullptr);

  [[nodiscard]] ReaderTool tool() const { return _tool; }
  [[nodiscard]] bool dragging() const { return !_points.isEmpty(); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  [[nodiscard]] bool drags() const;
  [[nodiscard]] static bool straight();
  void finish();
  void tap(QPointF at);
  void erase(QPointF at);
  void run(QCoro::Task<> write);

  QPointer<ReaderController> _reader;
  PageFrame _frame;
  std::function<void(const QString&)> _onToast;
  ReaderWriteRunner _onWrite;
  ReaderTool _tool;
  QList<QPointF> _points;
};

}  // namespace quorvel
