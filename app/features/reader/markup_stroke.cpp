/*
 * Turns one drag on a page into an ink stroke, a text mark or offers to erase. The start of a drag
 * fixes its kind from the pointer and the open tool; later moves and the release follow that kind,
 * whatever tool is open by then. Points and drafts stay in page pixels until the release, where
 * ink is normalised against the current frame, so the frame must not change in the middle of an
 * ink stroke. The page's text is fetched by a detached coroutine and kept from one stroke to the
 * next.
 */
#include "features/reader/markup_stroke.h"

#include <QLineF>
#include <QPointer>

#include <algorithm>

#include "data/async/start_detached.h"
#include "features/reader/reader_controller.h"
#include "features/reader/reader_surface.h"
#include "models/pdf/mark_shapes.h"
#include "models/pdf/page_pins.h"

namespace quorvel {

namespace {

bool markupStrokeIsText(ReaderTool tool) {
  return tool == ReaderTool::highlight || tool == ReaderTool::underline || tool == ReaderTool::strike;
}

// Any other tool counts as a highlight, so the answer has meaning only while a text tool is open.
QString markupStrokeTextKind(ReaderTool tool) {
  if (tool == ReaderTool::underline) return QStringLiteral("underline");
  if (tool == ReaderTool::strike) return QStringLiteral("strike");
  return QStringLiteral("highlight");
}

// The ink drawn this far apart is kept point for point: the saved stroke is
// exactly what was drawn, and its length bounds its points.
constexpr double markupStrokeMinStep = 1.0;

}  // namespace

MarkupStroke::MarkupStroke(ReaderController& reader, ReaderSurfaceController& surface, PageFrame frame,
                           PageLayerCallbacks callbacks, QObject* parent)
    : QObject(parent), _reader(reader), _surface(surface), _frame(frame), _callbacks(std::move(callbacks)) {}

void MarkupStroke::start(QPointF point, PointerKind kind) {
  _erased.clear();
  const ReaderTool tool = _reader.toolsPart().tool();
  if (kind == PointerKind::invertedStylus || tool == ReaderTool::eraser) {
    // The eraser end of a pen erases whatever tool is open.
    _kind = Kind::erase;
    eraseAt(point);
  } else if (tool == ReaderTool::pen) {
    _kind = Kind::ink;
    // The first point is kept at once, so a tap without a move still saves a stroke of one point.
    _points = {point};
  } else if (markupStrokeIsText(tool)) {
    _kind = Kind::text;
    _origin = point;
    _draft.reset();
    // Called only to set the fetch going: update() reads _glyphs itself on each move.
    loadGlyphs();
  } else {
    _kind = Kind::none;
  }
  emit redraw();
}

void MarkupStroke::update(QPointF point, PointerKind) {
  switch (_kind) {
    case Kind::ink:
      // The distance runs from the last point kept, not from the last event, so a slow drag still
      // gets through: with steps of 0.4 px the first two are dropped and the third, 1.2 px away,
      // is kept.
      if (_points.isEmpty() || QLineF(_points.last(), point).length() >= markupStrokeMinStep) {
        _points.append(point);
        emit redraw();
      }
      return;
    case Kind::text:
      // While the page's text is loading the drag draws nothing; the draft
      // follows the finger once it has arrived.
      if (_glyphs && _origin) {
        // The text keeps the size it was loaded at and is rescaled for each move, so it outlives a
        // zoom. The draft is made anew from the origin every time, so dragging back shrinks it.
        _draft = markBetween(_glyphs->scaledTo(_frame.size()), *_origin, point);
        emit redraw();
      }
      return;
    case Kind::erase:
      eraseAt(point);
      return;
    case Kind::none:
      return;
  }
}

void MarkupStroke::end() {
  if (_kind == Kind::ink && !_points.isEmpty()) {
    const int rotation = normaliseRotation(_frame.rotation()) % 360;
    QList<QPointF> pairs;
    pairs.reserve(_points.size());
    for (const QPointF& p : std::as_const(_points)) {
      const auto norm = displayPointToNorm(_frame.page(), rotation, p.x(), p.y(), _frame.size().height(),
                                           _frame.size().width());
      // A point without a normalised position is left out; when none is left, nothing is saved.
      if (norm) pairs.append(QPointF(norm->x, norm->y));
    }
    // The write starts only when a callback is there to take its task.
    if (!pairs.isEmpty() && _callbacks.onInk) _callbacks.onInk(_reader.addInk(_frame.page(), pairs));
  } else if (_kind == Kind::text && _draft && !_draft->isEmpty()) {
    QList<Json> rects;
    for (const PageRect& rect : _draft->rects) rects.append(rect.toJson());
    const QString kind = markupStrokeTextKind(_reader.toolsPart().tool());
    if (_callbacks.onMarked) {
      _callbacks.onMarked(
          _reader.addTextMark(kind, _draft->page, _draft->quote(), _draft->prefix, _draft->suffix, rects));
    }
  }
  // Runs last, since the branches above still read the points and the draft, and for every kind,
  // so a drag that saved nothing is reset too.
  clear();
}

// Leaves _glyphs alone: the text belongs to the page, not to the stroke.
void MarkupStroke::clear() {
  _kind = Kind::none;
  _points.clear();
  _origin.reset();
  _draft.reset();
  emit redraw();
}

void MarkupStroke::preload() {
  if (markupStrokeIsText(_reader.toolsPart().tool())) loadGlyphs();
}

void MarkupStroke::eraseAt(QPointF point) {
  const QList<AnnotationMark> marks = _reader.filtersPart().marksOnPage(_frame.page());
  const auto mark = markAt(marks, _frame, point, kEraseSlop);
  if (!mark || _erased.contains(mark->id())) return;
  // Offered once a gesture, whatever the outcome.
  _erased.insert(mark->id());
  if (_callbacks.onErase) _callbacks.onErase(*mark);
}

std::optional<PageGlyphs> MarkupStroke::loadGlyphs() {
  if (_glyphs) return _glyphs->scaledTo(_frame.size());
  // While a fetch runs no second one starts, so a preload and a first drag share one request.
  if (!_loading) startDetached(fetchGlyphs(_frame.page(), _frame.size()));
  return std::nullopt;
}

QCoro::Task<> MarkupStroke::fetchGlyphs(qint64 page, QSizeF size) {
  // The stroke can be destroyed during the await, so no member may be touched after it until this
  // pointer has been checked.
  const QPointer<MarkupStroke> self(this);
  _loading = true;
  std::optional<PageGlyphs> glyphs = co_await _surface.glyphs(int(page), size);
  if (!self) co_return;
  _loading = false;
  // A page without text answers none: the next text stroke asks again, from
  // the surface's own cache.
  if (glyphs) _glyphs = std::move(glyphs);
}

std::optional<AnnotationMark> MarkupStroke::draftMark() const {
  if (!_draft) return std::nullopt;
  Json rects = Json::array();
  for (const PageRect& rect : _draft->rects) rects.push_back(rect.toJson());
  const ReaderTool tool = _reader.toolsPart().tool();
  // The qualifier is needed: inside the class the plain name finds this method, not the free
  // function.
  return quorvel::draftMark(Json{{"kind", markupStrokeTextKind(tool).toStdString()},
                                 {"page", _draft->page},
                                 {"colour_key", _reader.toolsPart().colourKey().toStdString()},
                                 {"geometry", {{"rects", rects}, {"point", nullptr}}}});
}

QString MarkupStroke::inkHex() const {
  if (const auto pen = penInkFor(_reader.toolsPart().inkColour())) return pen->hex;
  const quint32 dot = _reader.palettePart().colour(_reader.toolsPart().colourKey()).dot;
  // The mask drops the top byte and the padding keeps six digits: 0xFF0A0B0C gives "#0A0B0C".
  return QStringLiteral("#%1").arg(dot & 0xFFFFFFU, 6, 16, QLatin1Char('0')).toUpper();
}

double MarkupStroke::inkWidth() const {
  const double width =
      penWidthFor(_reader.toolsPart().inkWidth()).width * 1.2 * (_frame.size().width() / 720.0);
  // A pen of width 2 draws 2.4 px on a page 720 px wide; at 180 px it would be 0.6 and is raised
  // to 1.
  return std::max(1.0, width);
}

}  // namespace quorvel

#include "moc_markup_stroke.cpp"
