#pragma once

// What lies over one page of the touch surface: the page's marks, its note
// pins as buttons, and while a markup tool is open the markup layer. It
// follows the reader: marks, focus and tool changes update it in place.
// Also the two small pieces the document view puts over the pages: the
// note pin and the markup hint.

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QWidget>

#include "features/reader/markup_drag_recognizer.h"
#include "features/reader/markup_stroke.h"
#include "widgets/pdf/page_marks_painter.h"

namespace quorvel {

class MarkupLayer;
class PdfDocumentView;
class ReaderController;
class ReaderSurfaceController;

// A 28-pixel tag-shaped note button in the mark's colour.
class NotePinButton : public QAbstractButton {
  Q_OBJECT

 public:
  NotePinButton(QColor colour, bool focused, QWidget* parent = nullptr);
  [[nodiscard]] bool focusedPin() const { return _focused; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor _colour;
  bool _focused;
};

// The pill over the pages that says what the open markup tool does.
class MarkupHint : public QWidget {
  Q_OBJECT

 public:
  explicit MarkupHint(QWidget* parent = nullptr);
  void setHint(const QString& text, ReaderTool tool);
  [[nodiscard]] const QString& text() const { return _text; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString _text;
  ReaderTool _tool = ReaderTool::pen;
};

class TouchPageOverlay : public QWidget {
  Q_OBJECT

 public:
  TouchPageOverlay(ReaderController& reader, ReaderSurfaceController& surface, PdfDocumentView* view,
                   PageFrame frame, mobile::FormFactor form, const PageLayerCallbacks& callbacks,
                   bool mayMarkUp, QWidget* parent = nullptr);

  [[nodiscard]] MarkupLayer* markupLayer() const { return _markup; }
  [[nodiscard]] QList<NotePinButton*> pins() const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuild();
  void placePins();

  ReaderController& _reader;
  ReaderSurfaceController& _surface;
  QPointer<PdfDocumentView> _view;
  PageFrame _frame;
  mobile::FormFactor _form;
  PageLayerCallbacks _callbacks;
  bool _mayMarkUp;
  PageMarksPainter _painter;
  QPointer<MarkupLayer> _markup;
  QList<QPointer<NotePinButton>> _pins;
};

}  // namespace quorvel
