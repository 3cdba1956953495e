#pragma once

// What one drag on a page makes while a markup tool is open: an ink stroke,
// a highlight, underline or strike-out over the text between its ends, or
// erasures of the marks it passes. Fed by MarkupDragRecognizer in the page's
// pixels at the current zoom; what it saves is normalised, so a mark drawn
// zoomed lands where it does unzoomed. One per shown page; nothing of a
// stroke survives it.

#include <QList>
#include <QObject>
#include <QPointF>
#include <QSet>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "features/reader/markup_drag_recognizer.h"
#include "models/annotation_mark.h"
#include "models/pdf/page_geometry.h"
#include "models/pdf/text_anchor.h"

namespace quorvel {

class ReaderController;
class ReaderSurfaceController;

// The owner of the saves a page's strokes start (the document view).
struct PageLayerCallbacks {
  std::function<void(const AnnotationMark&)> onOpen;
  std::function<void(QCoro::Task<>)> onMarked;
  std::function<void(QCoro::Task<>)> onInk;
  std::function<void(const AnnotationMark&)> onErase;
};

class MarkupStroke : public QObject {
  Q_OBJECT

 public:
  enum class Kind { none, ink, text, erase };

  // The reader and the surface outlive the stroke machine.
  MarkupStroke(ReaderController& reader, ReaderSurfaceController& surface, PageFrame frame,
               PageLayerCallbacks callbacks, QObject* parent = nullptr);

  void setFrame(const PageFrame& frame) { _frame = frame; }
  [[nodiscard]] const PageFrame& frame() const { return _frame; }

  void start(QPointF point, PointerKind kind);
  void update(QPointF point, PointerKind kind);
  void end();
  // Drops the stroke unsaved (the recognizer gave the pointer up).
  void clear();
  // Loads the page's text ahead, so the first drag with a text tool finds it.
  void preload();

  [[nodiscard]] Kind kind() const { return _kind; }
  [[nodiscard]] const QList<QPointF>& points() const { return _points; }
  [[nodiscard]] const std::optional<TextMark>& draft() const { return _draft; }
  // The draft as the page paints it: a highlight, underline or strike-out of
  // the current colour over the draft's rectangles.
  [[nodiscard]] std::optional<AnnotationMark> draftMark() const;
  // The ink while drawing: a pen's own colour, else the colour label's dot.
  [[nodiscard]] QString inkHex() const;
  // The pen's width at the page's size, at least a pixel.
  [[nodiscard]] double inkWidth() const;

 signals:
  void redraw();

 private:
  void eraseAt(QPointF point);
  std::optional<PageGlyphs> loadGlyphs();
  QCoro::Task<> fetchGlyphs(qint64 page, QSizeF size);

  ReaderController& _reader;
  ReaderSurfaceController& _surface;
  PageFrame _frame;
  PageLayerCallbacks _callbacks;
  Kind _kind = Kind::none;
  QList<QPointF> _points;
  std::optional<QPointF> _origin;
  std::optional<TextMark> _draft;
  std::optional<PageGlyphs> _glyphs;
  bool _loading = false;
  QSet<QString> _erased;
};

}  // namespace quorvel
