/*
 * Collects the points of a drag between press and release and turns them into one write on the
 * reader; the note and eraser tools act on the release alone. The point list doubles as the drag
 * state: a press starts it, moves and the release extend it, and finishing empties it. Painting
 * and finishing hand the same tool, Shift state and frame to matching helpers, so the draft
 * follows what will be written. Ink, area and erase writes all leave through one runner.
 */
#include "desktop/pages/reader/reader_tool_layer.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

#include "desktop/pages/reader/reader_layout.h"
#include "features/reader/reader_controller.h"
#include "models/pdf/mark_shapes.h"
#include "services/local_error_log.h"

namespace quorvel {

PageMarksPainter::ColourLookup readerColourLookup(const ReaderController& reader) {
  // The lookup may be kept longer than the reader lives, so it holds a guarded pointer and falls
  // back to the default label for the key. The const_cast is there because the guarded pointer is
  // to a non-const reader; the lookup just reads from it.
  QPointer<ReaderController> guarded(const_cast<ReaderController*>(&reader));
  return [guarded](const QString& key) {
    const HighlightLabel label = guarded ? guarded->palettePart().colour(key) : defaultHighlightLabel(key);
    return HighlightColour{label.key, label.name, QColor::fromRgba(label.dot), QColor::fromRgba(label.tint)};
  };
}

ReaderToolLayer::ReaderToolLayer(ReaderController& reader, PageFrame frame,
                                 std::function<void(const QString&)> onToast, ReaderWriteRunner onWrite,
                                 QWidget* parent)
    : QWidget(parent),
      _reader(&reader),
      _frame(frame),
      _onToast(std::move(onToast)),
      _onWrite(std::move(onWrite)),
      _tool(reader.toolsPart().tool()) {
  setObjectName(QStringLiteral("reader-tool-layer"));
  // Without tracking, move events arrive only while a button is held. The cursor can be chosen
  // once because the tool is read at construction and not changed here.
  setMouseTracking(false);
  setCursor(_tool == ReaderTool::eraser ? Qt::PointingHandCursor : Qt::CrossCursor);
}

bool ReaderToolLayer::drags() const {
  return _tool == ReaderTool::pen || _tool == ReaderTool::area || _tool == ReaderTool::arrow ||
         _tool == ReaderTool::ellipse;
}

bool ReaderToolLayer::straight() {
  // Asks for the keyboard's state at the moment of the call. Shift can therefore be pressed or let
  // go during a drag, and its state at the release decides what is written.
  return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ShiftModifier);
}

void ReaderToolLayer::mousePressEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton || !drags()) return;
  // Starts a new list with a single point. From here on a list that is not empty means a drag is
  // under way.
  _points = {event->position()};
  update();
}

void ReaderToolLayer::mouseMoveEvent(QMouseEvent* event) {
  event->accept();
  if (_points.isEmpty()) return;
  _points.append(event->position());
  update();
}

void ReaderToolLayer::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  if (drags()) {
    // The list is empty when the press was not taken here, and such a release writes nothing.
    if (!_points.isEmpty()) {
      _points.append(event->position());
      finish();
    }
    return;
  }
  tap(event->position());
}

void ReaderToolLayer::run(QCoro::Task<> write) {
  if (_onWrite) {
    _onWrite(std::move(write));
  } else {
    startDetached(std::move(write));
  }
}

void ReaderToolLayer::finish() {
  // Empties the list before anything is written, so the draft disappears and the drag is over even
  // when the reader is gone.
  const QList<QPointF> points = std::exchange(_points, {});
  update();
  if (!_reader) return;
  // The release repeats the last move; it adds no point of its own.
  QList<QPointF> path = points;
  // Press at (10, 10), move to (40, 40) and release there gives three points, of which the last is
  // dropped. A press and release on one spot leaves a single point.
  if (path.size() >= 2 && path.last() == path[path.size() - 2]) path.removeLast();
  const DragWrite write = dragWrite(_tool, straight(), path, _frame);
  if (const auto* ink = std::get_if<InkWrite>(&write)) {
    run(_reader->addInk(_frame.page(), ink->points, true, ink->shape));
  } else if (const auto* area = std::get_if<AreaWrite>(&write)) {
    run(writeWithoutAnswer(_reader->addArea(_frame.page(), area->rect)));
  }
}

void ReaderToolLayer::tap(QPointF at) {
  if (!_reader) return;
  if (_tool == ReaderTool::note) {
    const auto point = displayPointToNorm(_frame.page(), _frame.rotation(), at.x(), at.y(),
                                          _frame.size().height(), _frame.size().width());
    if (point) _reader->selectionPart().placeNote(*point);
    return;
  }
  if (_tool == ReaderTool::eraser) erase(at);
}

// Relies on tap() having checked that the reader still exists.
void ReaderToolLayer::erase(QPointF at) {
  const QList<AnnotationMark> marks = _reader->filtersPart().marksOnPage(_frame.page(), true);
  std::optional<AnnotationMark> target;
  // Pins are tried before the marks themselves. The loop does not stop at the first match, so
  // where pins overlap the last one in the list is taken.
  for (const NotePin& pin : notePins(marks, _frame)) {
    if (pin.rect().contains(at)) target = pin.mark;
  }
  if (!target) target = hitTestMark(marks, at, _frame, 4);
  if (!target) return;
  if (!_reader->isMine(*target)) {
    if (_onToast) _onToast(kNotYours);
    return;
  }
  // A stroke found under the pointer is erased alone; otherwise the whole mark goes.
  if (const auto stroke = inkStrokeAt(*target, at, _frame)) {
    run(_reader->eraseStroke(*target, *stroke));
  } else {
    run(_reader->erase(*target));
  }
}

void ReaderToolLayer::paintEvent(QPaintEvent*) {
  if (_points.isEmpty() || !_reader) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  if (_tool == ReaderTool::area) {
    const HighlightLabel label = _reader->palettePart().colour(_reader->toolsPart().colourKey());
    painter.setPen(QPen(QColor::fromRgba(label.dot), 2));
    painter.setBrush(Qt::NoBrush);
    // A drag may run up or to the left, which gives a negative size: from (80, 60) to (20, 10) is
    // normalised to a 60 by 50 box at (20, 10).
    painter.drawRect(QRectF(_points.first(), _points.last()).normalized());
    return;
  }
  const auto draft = dragDraft(_tool, straight(), _points, _frame);
  if (!draft) return;
  Json points = Json::array();
  for (const QPointF& p : draft->points) points.push_back(Json::array({p.x(), p.y()}));
  const qint64 page = _frame.page();
  // The draft takes the JSON form of a mark so the marks painter can draw it. The stroke's width
  // is looked up from the chosen ink width, while the mark's stroke_width keeps the choice itself.
  Json stroke = {{"page", page},
                 {"colour", _reader->toolsPart().inkColour().toStdString()},
                 {"width", penWidthFor(_reader->toolsPart().inkWidth()).width},
                 {"shape", draft->shape.toStdString()},
                 {"points", points}};
  Json data = {{"kind", "ink"},
               {"page", page},
               {"colour_key", _reader->toolsPart().colourKey().toStdString()},
               {"stroke_width", _reader->toolsPart().inkWidth()},
               {"ink", {{"strokes", Json::array({stroke})}}}};
  PageMarksPainter marks;
  // The list of marks is empty rather than null, so this pass draws the draft and no stored mark.
  marks.marks = std::make_shared<const QList<AnnotationMark>>();
  marks.frame = _frame;
  marks.colour = readerColourLookup(*_reader);
  marks.colourSource = _reader.data();
  marks.draft = std::make_shared<const AnnotationMark>(draftMark(std::move(data)));
  marks.paint(painter, size());
}

}  // namespace quorvel

#include "moc_reader_tool_layer.cpp"
