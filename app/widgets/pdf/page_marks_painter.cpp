#include "widgets/pdf/page_marks_painter.h"

#include <QMouseEvent>
#include <QPainterPath>

#include <cmath>

namespace quorvel {

namespace {

// The hit tolerance when a tap action is set and none was given.
constexpr double defaultTapTolerance = 4;

QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(float(opacity));
  return colour;
}

}  // namespace

HighlightColour dimmedColourLabel() {
  return HighlightColour{QString(), QStringLiteral("Dimmed"), QColor::fromRgba(0xFFC6C4C2),
                         QColor::fromRgba(0xFFEEEDEC)};
}

void PageMarksPainter::paint(QPainter& painter, QSizeF size) const {
  // Drawn at another size than the frame's, the marks scale with the canvas.
  const PageFrame drawn = size == frame.size() ? frame : PageFrame(frame.page(), size, frame.rotation());
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (marks) {
    for (const AnnotationMark& mark : *marks)
      paintMark(painter, mark, drawn, selectedId && mark.id() == *selectedId);
  }
  if (draft) paintMark(painter, *draft, drawn, false);
  painter.restore();
}

void PageMarksPainter::paintMark(QPainter& painter, const AnnotationMark& mark, const PageFrame& drawn,
                                 bool selected) const {
  const bool dimmed = dimming && dimming->dims(mark);
  const HighlightColour palette = colour ? colour(mark.colourKey()) : dimmedColourLabel();
  const HighlightColour shown = dimmed ? dimmedColourLabel() : palette;
  if (mark.kind() == u"ink") {
    for (const DrawnStroke& stroke : markStrokes(mark, drawn)) {
      // Ink keeps its own colours when dimmed, only fainter.
      const QColor own = parseHexColour(stroke.colour).value_or(palette.dot);
      paintStroke(painter, stroke, drawn, own, dimmed ? 0.3 : 1.0);
    }
    return;
  }
  const double line = MarkStyle::lineWidth(drawn);
  for (const Box& box : markRects(mark, drawn.page())) {
    const QRectF rect = drawn.toPixels(box);
    if (mark.kind() == u"underline" || mark.kind() == u"strike") {
      const double y = mark.kind() == u"underline" ? box.y + box.h : box.y + box.h * 0.5;
      const QPointF from = drawn.pointToPixels(box.x, y);
      const QPointF to = drawn.pointToPixels(box.x + box.w, y);
      if (selected) {
        painter.setPen(QPen(shown.tint, line + 4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(from, to);
      }
      painter.setPen(QPen(shown.dot, line, Qt::SolidLine, Qt::RoundCap));
      painter.drawLine(from, to);
      continue;
    }
    const bool area = mark.kind() == u"area";
    if (!area) {
      // Laid on the paper (see the header): a plain blend over the page
      // would wash the glyphs out to the tint.
      // The mark keeps its own tint on dark paper too: night reading
      // inverts the page, never the user's colours.
      const QColor tint = shown.tint;
      painter.save();
      painter.setCompositionMode(darkPaper ? QPainter::CompositionMode_Lighten
                                           : QPainter::CompositionMode_Multiply);
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(tint, selected ? style.selectedFillOpacity : style.fillOpacity));
      painter.drawRoundedRect(rect, style.cornerRadius, style.cornerRadius);
      painter.restore();
    }
    if (area || selected) {
      painter.setBrush(Qt::NoBrush);
      painter.setPen(QPen(shown.dot, style.outlineWidth));
      painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), style.cornerRadius, style.cornerRadius);
    }
  }
}

void PageMarksPainter::paintStroke(QPainter& painter, const DrawnStroke& stroke, const PageFrame& drawn,
                                   QColor colour, double factor) const {
  colour.setAlphaF(float(colour.alphaF() * factor));
  const double width = stroke.drawnWidth(drawn);
  painter.setPen(QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  painter.setBrush(Qt::NoBrush);
  const QList<QPointF>& points = stroke.points;
  if (stroke.shape == u"ellipse" && points.size() >= 2) {
    painter.drawEllipse(QRectF(points[0], points[1]).normalized());
    return;
  }
  if (points.isEmpty()) return;
  if (points.size() == 1) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(points[0], width / 2, width / 2);
    return;
  }
  if (stroke.shape == u"arrow") {
    painter.drawLine(points.first(), points.last());
    const auto [one, two] = arrowHead(points.first(), points.last(), arrowHeadSize(drawn));
    QPainterPath head(one);
    head.lineTo(points.last());
    head.lineTo(two);
    painter.drawPath(head);
    return;
  }
  QPainterPath path(points.first());
  for (qsizetype i = 1; i < points.size(); ++i) path.lineTo(points[i]);
  painter.drawPath(path);
}

bool PageMarksPainter::hitTest(QPointF position) const {
  if (!hitTolerance || !marks) return false;
  return hitTestMark(*marks, position, frame, *hitTolerance).has_value();
}

bool PageMarksPainter::shouldRepaint(const PageMarksPainter& old) const {
  return !(marks == old.marks && frame == old.frame && selectedId == old.selectedId && draft == old.draft &&
           dimming == old.dimming && colourSource == old.colourSource && darkPaper == old.darkPaper);
}

PageMarksLayer::PageMarksLayer(PageMarksPainter painter, std::function<void(const AnnotationMark&)> onTap,
                               QWidget* parent)
    : QWidget(parent), _painter(std::move(painter)), _onTap(std::move(onTap)) {
  if (!_onTap) {
    _painter.hitTolerance.reset();
    setAttribute(Qt::WA_TransparentForMouseEvents);
  } else if (!_painter.hitTolerance) {
    _painter.hitTolerance = defaultTapTolerance;
  }
  setAttribute(Qt::WA_NoSystemBackground);
  if (_painter.marks && _painter.hitTolerance) _hits = PageHitIndex(*_painter.marks, _painter.frame);
}

void PageMarksLayer::setPainter(PageMarksPainter painter) {
  if (!_onTap) painter.hitTolerance.reset();
  const bool repaint = painter.shouldRepaint(_painter);
  const bool remade = painter.marks != _painter.marks || !(painter.frame == _painter.frame);
  _painter = std::move(painter);
  if (remade) {
    _hits = _painter.marks && _painter.hitTolerance ? PageHitIndex(*_painter.marks, _painter.frame)
                                                    : PageHitIndex();
  }
  if (repaint) update();
}

std::optional<AnnotationMark> PageMarksLayer::markAt(QPointF position) const {
  if (!_painter.marks || !_onTap || !_painter.hitTolerance) return std::nullopt;
  const std::optional<qsizetype> index = _hits.markAt(position, *_painter.hitTolerance);
  if (!index || *index >= _painter.marks->size()) return std::nullopt;
  return _painter.marks->at(*index);
}

void PageMarksLayer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  _painter.paint(painter, size());
}

void PageMarksLayer::mousePressEvent(QMouseEvent* event) {
  // Off the marks the press goes on to the page below, for its text selection.
  if (!markAt(event->position())) return event->ignore();
  event->accept();
}

void PageMarksLayer::mouseReleaseEvent(QMouseEvent* event) {
  const std::optional<AnnotationMark> mark = markAt(event->position());
  if (!mark) return event->ignore();
  _onTap(*mark);
  event->accept();
}

}  // namespace quorvel

#include "moc_page_marks_painter.cpp"
