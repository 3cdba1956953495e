#include "desktop/pages/library/graph/graph_paint.h"

#include <QFontMetricsF>
#include <QLineF>
#include <QPainter>
#include <QSemaphore>
#include <QTextLayout>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>
#include <unordered_map>

#include "data/async/thread_handover.h"
#include "data/async/thread_home.h"
#include "design/icons.h"

namespace quorvel {

// GraphText

GraphText GraphText::layOut(const QString& text, const QuorvelTextStyle& style, std::optional<double> width,
                            int maxLines) {
  auto data = std::make_shared<Data>();
  data->font = style.font();
  data->colour = style.colour;
  const QFontMetricsF metrics(data->font);
  const double lineHeight = style.height ? style.lineHeight() : metrics.height();
  QStringList lines;
  if (!width) {
    lines.append(text);
  } else {
    QTextLayout layout(text, data->font);
    layout.beginLayout();
    QList<std::pair<int, int>> spans;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(*width);
      spans.append({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    for (qsizetype i = 0; i < spans.size(); ++i) {
      const bool last = maxLines > 0 && i == maxLines - 1;
      QString part = last ? text.mid(spans[i].first) : text.mid(spans[i].first, spans[i].second);
      part = part.trimmed();
      if (last || metrics.horizontalAdvance(part) > *width)
        part = metrics.elidedText(part, Qt::ElideRight, *width);
      lines.append(part);
      if (last) break;
    }
  }
  double widest = 0;
  for (const QString& line : lines) widest = std::max(widest, metrics.horizontalAdvance(line));
  const double boxWidth = width.value_or(widest);
  const double lead = (lineHeight - metrics.height()) / 2;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    Line line;
    line.plain = lines[i];
    line.text = QStaticText(lines[i]);
    line.text.setTextFormat(Qt::PlainText);
    line.text.setPerformanceHint(QStaticText::AggressiveCaching);
    line.text.prepare(QTransform(), data->font);
    line.offset = {(boxWidth - metrics.horizontalAdvance(lines[i])) / 2, double(i) * lineHeight + lead};
    data->lines.push_back(std::move(line));
  }
  data->size = {boxWidth, lineHeight * double(lines.size())};
  GraphText laidOut;
  laidOut._data = std::move(data);
  return laidOut;
}

QStringList GraphText::lines() const {
  QStringList texts;
  if (_data) {
    for (const Line& line : _data->lines) texts.append(line.plain);
  }
  return texts;
}

const QColor& GraphText::colour() const {
  static const QColor none;
  return _data ? _data->colour : none;
}

void GraphText::draw(QPainter& painter, const QPointF& topLeft) const {
  if (!_data) return;
  painter.setFont(_data->font);
  painter.setPen(_data->colour);
  for (const Line& line : _data->lines) painter.drawStaticText(topLeft + line.offset, line.text);
}

// GraphPaintCache

namespace {

QString styleKey(const QString& text, const QuorvelTextStyle& style) {
  return QStringLiteral("%1\x1f%2\x1f%3\x1f%4\x1f%5\x1f%6\x1f%7\x1f%8")
      .arg(style.family)
      .arg(style.size)
      .arg(style.weight)
      .arg(style.colour.rgba())
      .arg(style.height.value_or(-1))
      .arg(style.letterSpacing)
      .arg(style.textScale)
      .arg(text);
}

}  // namespace

GraphText GraphPaintCache::text(const QString& text, const QuorvelTextStyle& style) {
  const QString key = styleKey(text, style);
  const auto found = _texts.constFind(key);
  if (found != _texts.cend()) return *found;
  if (_texts.size() > kTextLimit) clear();
  GraphText laidOut = GraphText::layOut(text, style);
  _texts.insert(key, laidOut);
  return laidOut;
}

GraphText GraphPaintCache::label(const QString& text, const QuorvelType& type, const GraphInk& ink,
                                 int alpha255, bool selected, bool strong) {
  const int key = (strong ? 512 : 0) + (selected ? 256 : 0) + std::clamp(alpha255, 0, 255);
  auto face = _faces.find(key);
  if (face == _faces.end()) {
    QColor colour = selected ? ink.strongLabel : ink.label;
    colour.setAlphaF(float(std::clamp(alpha255, 0, 255)) / 255.0f);
    face = _faces.insert(
        key, Face{type.sans(11, {.colour = colour, .height = 1.35, .weight = strong ? 600 : 400}), {}});
  }
  const auto found = face->painters.constFind(text);
  if (found != face->painters.cend()) return *found;
  if (face->painters.size() > kFaceLabelLimit) face->painters.clear();
  GraphText laidOut = GraphText::layOut(text, face->style, 116, 2);
  face->painters.insert(text, laidOut);
  return laidOut;
}

int GraphPaintCache::labelCount(int faceKey) const {
  const auto face = _faces.constFind(faceKey);
  return face == _faces.cend() ? 0 : static_cast<int>(face->painters.size());
}

int GraphPaintCache::dashCountFor(double radius) {
  return std::max(6, static_cast<int>(std::lround(2 * std::numbers::pi * radius / 7)));
}

QPainterPath GraphPaintCache::dashedCircle(double radius) {
  const int key = static_cast<int>(std::lround(radius * 10)) * 100 + 40;
  const auto found = _dashes.constFind(key);
  if (found != _dashes.cend()) return *found;
  if (_dashes.size() > kDashLimit) _dashes.clear();
  const int n = dashCountFor(radius);
  const QRectF box(-radius, -radius, 2 * radius, 2 * radius);
  QPainterPath path;
  const double step = 360.0 / n;
  for (int k = 0; k < n; ++k) {
    // Qt's angles turn the other way from the stage's y-down ones.
    const double start = -k * step;
    path.arcMoveTo(box, start);
    path.arcTo(box, start, -step * 4 / 7);
  }
  _dashes.insert(key, path);
  return path;
}

void GraphPaintCache::clear() {
  _texts.clear();
  _faces.clear();
  _dashes.clear();
}

// The frame

namespace {

// Half the side of the square a hovered node's rings and pin badge cover,
// past its radius (the badge reaches 6, a stroke and its antialiasing 1).
constexpr double kHoverReach = 7;

QColor withOpacity(QColor colour, double opacity) {
  colour.setAlphaF(float(std::clamp(opacity, 0.0, 1.0)));
  return colour;
}

struct LineBatch {
  QColor colour;
  double width;
  QList<QLineF> lines;
};

void paintMarks(QPainter& painter, const GraphDrawing& drawing, const GraphInk& ink, GraphPaintCache& cache,
                const QuorvelType& type) {
  if (drawing.layoutMode == LayoutMode::timeline) {
    const QuorvelTextStyle style = type.mono(11, {.colour = ink.markText, .height = 1.0});
    painter.setPen(QPen(ink.yearLine, 1));
    for (const YearTick& tick : drawing.scene->yearTicks)
      painter.drawLine(QPointF(tick.x, 0), QPointF(tick.x, 472));
    for (const YearTick& tick : drawing.scene->yearTicks) {
      const GraphText label = cache.text(tick.label, style);
      label.draw(painter, {tick.x - label.size().width() / 2, 470 - label.size().height()});
    }
  } else if (drawing.layoutMode == LayoutMode::rings) {
    QPen pen(ink.ring, 1);
    pen.setCapStyle(Qt::FlatCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (double radius : {54.0, 140.0, 215.0}) {
      painter.translate(kStageCentreX, kStageCentreY);
      painter.drawPath(cache.dashedCircle(radius));
      painter.translate(-kStageCentreX, -kStageCentreY);
    }
    const QuorvelTextStyle style =
        type.mono(9, {.colour = ink.markText, .height = 1.6, .letterSpacing = 0.06});
    const struct {
      const char* text;
      double top;
    } captions[] = {{"CORE · 90%+", 175}, {"ADJACENT · 70–90%", 89}, {"PERIPHERY · UNDER 70%", 14}};
    for (const auto& caption : captions) {
      const GraphText text = cache.text(QString::fromUtf8(caption.text), style);
      const double w = text.size().width(), h = text.size().height();
      painter.setPen(Qt::NoPen);
      painter.setBrush(ink.background);
      painter.drawRect(
          QRectF(QPointF(360 - w / 2 - 7, caption.top), QPointF(360 + w / 2 + 7, caption.top + h + 2)));
      text.draw(painter, {360 - w / 2, caption.top + 1});
    }
    painter.setBrush(Qt::NoBrush);
  }
}

}  // namespace

int paintGraphLinks(QPainter& painter, const GraphDrawing& drawing, const GraphInk& ink,
                    const QRectF& visible, std::optional<int> onlyNode) {
  // Batched by colour, opacity and width: one drawLines call a batch.
  const double left = visible.left(), right = visible.right(), top = visible.top(), bottom = visible.bottom();
  const auto& xs = drawing.placedX;
  const auto& ys = drawing.placedY;
  const std::optional<int> selected = drawing.selectedIndex;
  const QColor ordinary = withOpacity(ink.edge, ink.edgeAlpha);
  const QColor dimmed = withOpacity(ink.edge, 0.12);
  const QColor lit = withOpacity(ink.litEdge, 0.62);
  std::unordered_map<double, LineBatch> batches[3];
  int drawn = 0;
  const std::size_t linkCount = drawing.edgeFrom.size();
  for (std::size_t k = 0; k < linkCount; ++k) {
    const auto a = std::size_t(drawing.edgeFrom[k]), b = std::size_t(drawing.edgeTo[k]);
    if (onlyNode && int(a) != *onlyNode && int(b) != *onlyNode) continue;
    const double x1 = xs[a], y1 = ys[a], x2 = xs[b], y2 = ys[b];
    if (std::max(x1, x2) < left || std::min(x1, x2) > right || std::max(y1, y2) < top ||
        std::min(y1, y2) > bottom) {
      continue;
    }
    int kind = 0;
    if (selected && (int(a) == *selected || int(b) == *selected))
      kind = 2;
    else if (selected && drawing.fade)
      kind = 1;
    const double width = drawing.edgeWidth[k];
    auto [batch, added] = batches[kind].try_emplace(width);
    if (added) batch->second = {kind == 2 ? lit : (kind == 1 ? dimmed : ordinary), width, {}};
    batch->second.lines.append(QLineF(x1, y1, x2, y2));
    ++drawn;
  }
  painter.setRenderHint(QPainter::Antialiasing, true);
  // A link ends at the centres of its nodes, inside their bodies, so its cap
  // shows at most through a translucent body. Square caps cover nearly what
  // round ones do there, and they keep each line on the raster engine's line
  // rasteriser: a round cap sends every batch through the general stroker
  // and path filler, a hundred times slower, and fills a batch as one shape,
  // so that links of a batch crossing each other were blended only once.
  QPen linkPen;
  linkPen.setCapStyle(Qt::SquareCap);
  // Ordinary and dimmed links first, so that lit ones stay on top.
  for (const auto& group : batches) {
    for (const auto& [width, batch] : group) {
      linkPen.setColor(batch.colour);
      linkPen.setWidthF(width);
      painter.setPen(linkPen);
      painter.drawLines(batch.lines);
    }
  }
  return drawn;
}

namespace {

std::optional<int> hoveredIndex(const GraphDrawing& drawing, const std::optional<QString>& hoverId,
                                bool interactive) {
  if (!interactive || !hoverId) return std::nullopt;
  const auto found = drawing.scene->indexById.constFind(*hoverId);
  if (found == drawing.scene->indexById.cend()) return std::nullopt;
  return *found;
}

bool holds(const QRectF& area, double x, double y) {
  return !(x < area.left() || x > area.right() || y < area.top() || y > area.bottom());
}

// The nodes in the order they are painted: by size, largest first, then the
// hovered one, then the selected one.
template <typename Visit>
void forEachPainted(const GraphDrawing& drawing, std::optional<int> hovered, Visit&& visit) {
  const std::optional<int> selected = drawing.selectedIndex;
  for (int i : drawing.order) {
    if ((selected && i == *selected) || (hovered && i == *hovered)) continue;
    visit(i, false, false);
  }
  if (hovered && hovered != selected) visit(*hovered, false, true);
  if (selected) visit(*selected, true, hovered == selected);
}

// Which painted nodes take a label: emphasised ones always, the others while
// fewer than 400 are labelled; only nodes inside the label area count.
class LabelCounter {
 public:
  LabelCounter(const GraphDrawing& drawing, const QRectF& area) : _drawing(drawing), _area(area) {}

  bool next(int i, bool s, bool h) {
    if (_drawing.labelMode == LabelMode::off) return false;
    if (!holds(_area, _drawing.placedX[std::size_t(i)], _drawing.placedY[std::size_t(i)])) return false;
    const double a = _drawing.opacity[std::size_t(i)];
    const bool emphasised =
        s || h || (_drawing.matches && _drawing.matched(i)) || (_drawing.selectedIndex && a == 1.0);
    if (!emphasised && _count >= 400) return false;
    ++_count;
    return true;
  }

 private:
  const GraphDrawing& _drawing;
  QRectF _area;
  int _count = 0;
};

}  // namespace

std::vector<int> graphLabelledNodes(const GraphDrawing& drawing, const QRectF& visible,
                                    const std::optional<QString>& hoverId, bool interactive) {
  std::vector<int> labelled;
  LabelCounter counter(drawing, visible);
  forEachPainted(drawing, hoveredIndex(drawing, hoverId, interactive), [&](int i, bool s, bool h) {
    if (counter.next(i, s, h)) labelled.push_back(i);
  });
  return labelled;
}

GraphFrameStats paintGraphStage(QPainter& painter, const GraphDrawing& drawing, const GraphInk& ink,
                                GraphPaintCache& cache, const QuorvelType& type, const QRectF& visible,
                                const GraphStageOptions& options) {
  GraphFrameStats stats;
  const GraphScene& scene = *drawing.scene;
  painter.setRenderHint(QPainter::Antialiasing, true);
  if (options.interactive && options.marks) paintMarks(painter, drawing, ink, cache, type);

  if (options.links) stats.links = paintGraphLinks(painter, drawing, ink, visible, options.onlyNode);
  if (!options.nodes && !options.labels) return stats;

  const double left = visible.left(), right = visible.right(), top = visible.top(), bottom = visible.bottom();
  const auto& xs = drawing.placedX;
  const auto& ys = drawing.placedY;
  const std::optional<int> hovered = hoveredIndex(drawing, options.hoverId, options.interactive);
  LabelCounter counter(drawing, options.labelArea.value_or(visible));
  // Labels go on after every node, in the nodes' order: a node drawn later
  // (a smaller one nearby, the hovered one) never hides a label.
  struct LabelAt {
    int i;
    bool s, h;
    double x, y, r, a;
  };
  std::vector<LabelAt> labels;
  labels.reserve(std::min<std::size_t>(drawing.order.size(), 416));
  QPen pen;
  const auto paintNode = [&](int i, bool s, bool h) {
    const double x = xs[std::size_t(i)], y = ys[std::size_t(i)];
    if (x < left || x > right || y < top || y > bottom) return;
    const double a = drawing.opacity[std::size_t(i)];
    const bool showLabel = counter.next(i, s, h);
    if (options.onlyNode && i != *options.onlyNode) return;
    const double r = scene.radii[i];
    if (options.reaching &&
        !options.reaching->intersects(
            QRectF(x - r - kHoverReach, y - r - kHoverReach, 2 * (r + kHoverReach), 2 * (r + kHoverReach))))
      return;
    ++stats.nodes;
    stats.painted.push_back(i);
    if (showLabel) labels.push_back({i, s, h, x, y, r, a});
    if (!options.nodes) return;
    const QColor c = graphColour(drawing.colours[std::size_t(i)]);
    const QPointF centre(x, y);
    if (s || h) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(ink.background, a));
      painter.drawEllipse(centre, r + 3, r + 3);
      pen.setWidthF(s ? 2 : 1);
      pen.setColor(s ? withOpacity(ink.selectionRing, a) : withOpacity(c, 0.45 * a));
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      const double ring = s ? r + 4 : r + 3.5;
      painter.drawEllipse(centre, ring, ring);
    }
    if (drawing.libraryFlags[std::size_t(i)]) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(c, a));
      painter.drawEllipse(centre, r, r);
      pen.setWidthF(1);
      pen.setCapStyle(Qt::SquareCap);
      pen.setColor(withOpacity(ink.outline, ink.outlineAlpha * a));
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(centre, r - 0.5, r - 0.5);
    } else {
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(c, 0.16 * a));
      painter.drawEllipse(centre, r, r);
      pen.setWidthF(1.5);
      pen.setCapStyle(Qt::FlatCap);
      pen.setColor(withOpacity(c, a));
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.translate(x, y);
      painter.drawPath(cache.dashedCircle(r - 0.75));
      painter.translate(-x, -y);
    }
    if (options.interactive && drawing.pins.contains(drawing.ids[i])) {
      const QPointF badge(x + r - 2, y - r + 2);
      painter.setPen(Qt::NoPen);
      painter.setBrush(withOpacity(ink.pinFill, a));
      painter.drawEllipse(badge, 8, 8);
      pen.setWidthF(1);
      pen.setColor(withOpacity(ink.pinStroke, a));
      painter.setPen(pen);
      painter.setBrush(Qt::NoBrush);
      painter.drawEllipse(badge, 7.5, 7.5);
      const QRectF box(badge - QPointF(4.5, 4.5), QSizeF(9, 9));
      if (options.pinIcon) {
        // Off the event loop: the icon drawn on it beforehand, in its colour.
        painter.setOpacity(a);
        painter.drawImage(box, *options.pinIcon, QRectF(options.pinIcon->rect()));
        painter.setOpacity(1);
      } else {
        paintIcon(painter, box, icons::pin, 9, withOpacity(ink.pinIcon, a));
      }
    }
  };
  forEachPainted(drawing, hovered, paintNode);
  if (!options.labels) return stats;
  for (const LabelAt& at : labels) {
    const GraphText label = cache.label(drawing.labels[at.i], type, ink,
                                        static_cast<int>(std::lround(at.a * 255)), at.s, at.s || at.h);
    label.draw(painter, {at.x - 58, at.y + at.r + 5});
    ++stats.labels;
    stats.labelled.push_back(at.i);
  }
  return stats;
}

// GraphPainter

namespace {

// The layers span at most the stage and this margin round it: layouts and
// pins keep nodes on the stage, and a node's rings, badge and label reach
// less far.
constexpr double kLayerMargin = 80;
// And at most this many pixels (times the pixel ratio) past the canvas on
// every side, so that a pan moves them a while and their memory stays that of
// the canvas whatever the zoom.
constexpr int kPanMargin = 192;
ThreadHome& layersHome() {
  static auto* home = new ThreadHome;  // lives as long as the process
  return *home;
}

// Jobs of the painters queued or running on the pool, and layers they
// painted. (The pool is the global one: on its threads the raster engine fills
// its spans itself, where another thread hands them to that pool and waits.)
std::atomic<int> jobsUnderWay{0};
std::atomic<qint64> layersOffTheLoop{0};

// Counts a job from its start to its end, however it ends.
struct BackgroundJob {
  BackgroundJob() { jobsUnderWay.fetch_add(1, std::memory_order_relaxed); }
  ~BackgroundJob() { jobsUnderWay.fetch_sub(1, std::memory_order_release); }
  BackgroundJob(const BackgroundJob&) = delete;
  BackgroundJob& operator=(const BackgroundJob&) = delete;
};

bool samePhase(const QPointF& a, const QPointF& b) {
  const auto fraction = [](double v) { return v - std::floor(v); };
  const auto near = [&](double x, double y) {
    const double d = std::abs(fraction(x) - fraction(y));
    return d < 1e-6 || d > 1 - 1e-6;
  };
  return near(a.x(), b.x()) && near(a.y(), b.y());
}

}  // namespace

// Where a frame puts the stage, in device pixels: origin + scale * stage.
struct GraphPainter::Plan {
  std::shared_ptr<const GraphDrawing> drawing;
  std::uint64_t serial = 0;
  std::uint64_t revision = 0;
  double zoom = 1;
  double ratio = 1;
  QPointF origin;
  // The device pixels the layers cover, and those the stage's nodes can
  // reach, in this frame.
  QRect area;
  QRectF reach;
  std::optional<QString> hover;
  QRectF labelArea;
  QImage pinIcon;

  [[nodiscard]] double scale() const { return zoom * ratio; }
  [[nodiscard]] QPointF toDevice(const QPointF& stage) const { return origin + stage * scale(); }
  [[nodiscard]] QRectF toStage(const QRectF& device) const {
    return QRectF((device.topLeft() - origin) / scale(), device.size() / scale());
  }
  [[nodiscard]] QTransform stageTransform() const {
    return QTransform::fromTranslate(origin.x(), origin.y()).scale(scale(), scale());
  }
};

struct GraphPainter::Layers {
  Plan plan;
  QImage below, nodes, labels;
  int links = 0;
  GraphFrameStats labelStats;
  std::optional<QString> labelsHover;
  std::vector<int> labelled;
  bool labelsPainted = false;
  // The three in one, made for the frames that scale them while newer ones
  // are painted, and let go once these are current again.
  QImage flat;
};

struct GraphPainter::Shared {
  std::shared_ptr<Layers> shown;
  bool background = false;
  bool running = false;
  // Whether labels alone are being painted for the layers shown.
  bool labelsRunning = false;
  std::function<void()> ready;
  // Only the one job painting at a time uses each: the layers' and the
  // labels' jobs may run together.
  std::shared_ptr<GraphPaintCache> workerCache = std::make_shared<GraphPaintCache>();
  std::shared_ptr<GraphPaintCache> labelCache = std::make_shared<GraphPaintCache>();
  int linkPaints = 0, nodePaints = 0, labelPaints = 0;
};

namespace {

// The options of a layer of labels alone, for the nodes inside `area`.
GraphStageOptions labelsOnly(std::optional<QString> hover, std::optional<QRectF> area) {
  return {.hoverId = std::move(hover),
          .marks = false,
          .links = false,
          .nodes = false,
          .labels = true,
          .labelArea = std::move(area)};
}

// Paints one layer of a plan into a transparent image of its area.
template <typename Plan>
QImage paintLayer(const Plan& plan, const GraphDrawing& drawing, const GraphInk& ink, GraphPaintCache& cache,
                  const QuorvelType& type, GraphStageOptions options, GraphFrameStats* stats) {
  QImage image(plan.area.size(), QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter on(&image);
  on.translate(-plan.area.topLeft());
  on.setTransform(plan.stageTransform(), true);
  if (!plan.pinIcon.isNull()) options.pinIcon = &plan.pinIcon;
  // Nodes just outside reach in with their rings and labels.
  const QRectF visible = plan.toStage(QRectF(plan.area)).adjusted(-80, -80, 80, 80);
  const GraphFrameStats painted = paintGraphStage(on, drawing, ink, cache, type, visible, options);
  if (stats) *stats = painted;
  return image;
}

// The three layers of a plan (the labels left to the frame unless asked).
// Null when `wanted` says, before a layer, that nobody will show them.
std::shared_ptr<GraphPainter::Layers> paintLayers(const GraphPainter::Plan& plan, const GraphDrawing& drawing,
                                                  const GraphInk& ink, const QuorvelType& type,
                                                  GraphPaintCache& cache, bool labels,
                                                  const std::function<bool()>& wanted = {}) {
  const auto dropped = [&wanted] { return wanted && !wanted(); };
  auto layers = std::make_shared<GraphPainter::Layers>();
  layers->plan = plan;
  layers->plan.drawing.reset();
  if (plan.area.isEmpty()) return layers;
  GraphFrameStats below;
  if (dropped()) return nullptr;
  layers->below = paintLayer(plan, drawing, ink, cache, type,
                             {.marks = true, .links = true, .nodes = false, .labels = false}, &below);
  layers->links = below.links;
  if (dropped()) return nullptr;
  layers->nodes = paintLayer(plan, drawing, ink, cache, type,
                             {.marks = false, .links = false, .nodes = true, .labels = false}, nullptr);
  if (labels) {
    if (dropped()) return nullptr;
    layers->labels = paintLayer(plan, drawing, ink, cache, type, labelsOnly(plan.hover, plan.labelArea),
                                &layers->labelStats);
    layers->labelsHover = plan.hover;
    layers->labelled = layers->labelStats.labelled;
    layers->labelsPainted = true;
  }
  return layers;
}

}  // namespace

GraphPainter::GraphPainter(std::shared_ptr<const GraphDrawing> drawing, GraphInk ink, GraphPaintCache& cache,
                           QuorvelType type, std::function<GraphViewport()> viewport,
                           std::function<std::optional<QString>()> hover)
    : _drawing(std::move(drawing)),
      _ink(std::move(ink)),
      _cache(&cache),
      _type(std::move(type)),
      _viewport(std::move(viewport)),
      _hover(std::move(hover)),
      _shared(std::make_shared<Shared>()) {}

GraphPainter::~GraphPainter() = default;

void GraphPainter::paintInBackground(std::function<void()> ready) {
  _shared->background = true;
  _shared->ready = std::move(ready);
}

void GraphPainter::setDrawing(std::shared_ptr<const GraphDrawing> drawing) { _drawing = std::move(drawing); }

int GraphPainter::linkLayerPaints() const { return _shared->linkPaints; }
int GraphPainter::nodeLayerPaints() const { return _shared->nodePaints; }
int GraphPainter::labelLayerPaints() const { return _shared->labelPaints; }
bool GraphPainter::painting() const { return _shared->running || _shared->labelsRunning; }

int GraphPainter::backgroundJobs() { return jobsUnderWay.load(std::memory_order_acquire); }
qint64 GraphPainter::backgroundLayers() { return layersOffTheLoop.load(std::memory_order_relaxed); }

qint64 GraphPainter::layerBytes() const {
  const std::shared_ptr<Layers>& shown = _shared->shown;
  if (!shown) return 0;
  return shown->below.sizeInBytes() + shown->nodes.sizeInBytes() + shown->labels.sizeInBytes();
}

GraphFrameStats GraphPainter::paint(QPainter& painter, const QSizeF& size) const {
  Shared& shared = *_shared;
  const GraphDrawing& drawing = *_drawing;
  const GraphGeometry geometry{size, _viewport ? _viewport() : GraphViewport{}};
  const double zoom = geometry.viewport.zoom;
  const double ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
  const QRectF visible = geometry.visibleStage();
  const std::optional<QString> hover = _hover ? _hover() : std::nullopt;
  // The painter may come moved (by a parent's offset); its other transforms
  // are left out, as the canvas never has them.
  const QPointF base = painter.transform().map(QPointF(0, 0));

  Plan plan;
  plan.serial = drawing.serial;
  plan.revision = drawing.revision;
  plan.zoom = zoom;
  plan.ratio = ratio;
  plan.origin = (base + QPointF(size.width() / 2, size.height() / 2) + geometry.viewport.offset -
                 QPointF(kStageCentreX, kStageCentreY) * zoom) *
                ratio;
  plan.hover = hover;
  plan.labelArea = visible;
  const QRectF device(base * ratio, size * ratio);
  const QRectF stage(-kLayerMargin, -kLayerMargin, kStageWidth + 2 * kLayerMargin,
                     kStageHeight + 2 * kLayerMargin);
  plan.reach = QRectF(plan.toDevice(stage.topLeft()), plan.toDevice(stage.bottomRight()));

  // Whether the layers shown were painted for this frame, but for a pan
  // by whole pixels inside their area; and by how much they move.
  const std::shared_ptr<Layers> shown = shared.shown;
  QPointF shift;
  bool current = false;
  if (shown) {
    const Plan& had = shown->plan;
    shift = plan.origin - had.origin;
    if (had.serial == plan.serial && had.revision == plan.revision && had.zoom == zoom &&
        had.ratio == ratio && samePhase(plan.origin, had.origin)) {
      shift = QPointF(std::round(shift.x()), std::round(shift.y()));
      const QRectF need = device.translated(-shift).intersected(had.reach);
      current = need.isEmpty() || QRectF(had.area).adjusted(-1e-6, -1e-6, 1e-6, 1e-6).contains(need);
    }
  }

  const auto planArea = [&] {
    const int margin = static_cast<int>(std::ceil(kPanMargin * ratio));
    plan.area = device.adjusted(-margin, -margin, margin, margin).intersected(plan.reach).toAlignedRect();
    // At the screen's pixel ratio, as a frame straight onto the canvas draws
    // it (the layers themselves have none).
    plan.pinIcon = iconPixmap(icons::pin, 9, _ink.pinIcon, ratio).toImage();
  };
  if (!current && !shared.background) {
    planArea();
    shared.shown = paintLayers(plan, drawing, _ink, _type, *_cache, false);
    ++shared.linkPaints;
    ++shared.nodePaints;
    current = true;
    shift = {};
  } else if (!current && !shared.running) {
    // Painted on a thread of the pool from copies; the frames until then
    // show the old layers.
    planArea();
    Plan job = plan;
    job.drawing = std::make_shared<const GraphDrawing>(drawing);
    shared.running = true;
    const std::weak_ptr<Shared> owner = _shared;
    // Made here, on the event loop's thread, where its calls must run.
    ThreadHome* home = &layersHome();
    auto counted = std::make_shared<BackgroundJob>();
    startInPool(*QThreadPool::globalInstance(), [job = std::move(job), ink = _ink, type = _type,
                                                 cache = shared.workerCache, owner, home,
                                                 counted = std::move(counted)]() mutable {
      // A painter gone (its canvas closed, or made again for another theme)
      // wants nothing more: its job, queued or running, stops before its
      // next layer.
      const auto wanted = [&owner] { return !owner.expired(); };
      std::shared_ptr<Layers> layers = paintLayers(job, *job.drawing, ink, type, *cache, true, wanted);
      if (layers) {
        layersOffTheLoop.fetch_add(layers->plan.area.isEmpty() ? 0 : 3, std::memory_order_relaxed);
      }
      job.drawing.reset();
      counted.reset();
      if (!layers) return;
      home->post([owner, layers = std::move(layers)] {
        const std::shared_ptr<Shared> alive = owner.lock();
        if (!alive) return;
        alive->running = false;
        alive->shown = layers;
        ++alive->linkPaints;
        ++alive->nodePaints;
        if (layers->labelsPainted) ++alive->labelPaints;
        if (alive->ready) alive->ready();
      });
    });
  }

  const std::shared_ptr<Layers> layers = shared.shown;
  painter.save();
  painter.setClipRect(QRectF(QPointF(0, 0), size));
  painter.resetTransform();
  painter.scale(1 / ratio, 1 / ratio);
  const std::optional<int> hovered =
      hover ? std::optional(drawing.scene->indexById.value(*hover, -1)) : std::nullopt;
  const bool hoverShown = hovered && *hovered >= 0 && *hovered < drawing.nodeCount();
  GraphFrameStats stats;
  bool labelsStale = false;

  if (current && layers) {
    // The scaled image goes once nothing newer is being painted: a zoom that
    // comes back to the zoom of the layers shown (a pinch, notches in and
    // out) scales it again before the new layers are in.
    if (!shared.running) layers->flat = QImage();
    // Labels: painted again when the labelled nodes change, as a pan brings
    // other nodes into the counted 400, or the hover does. A hover shows its
    // label at once; in the background, a pan's frames move the labels they
    // have while the new ones are painted on a thread of the pool: 400 texts
    // over the canvas and its margin took most of a pan's frame here.
    std::vector<int> labelled = graphLabelledNodes(drawing, visible, hover, true);
    const bool labelsDiffer =
        !layers->labelsPainted || layers->labelsHover != hover || layers->labelled != labelled;
    const bool onlyPanned = labelsDiffer && shared.background && layers->labelsPainted &&
                            layers->labelsHover == hover && !layers->plan.area.isEmpty();
    if (onlyPanned) {
      labelsStale = true;
      if (!shared.labelsRunning) {
        Plan labelPlan = layers->plan;
        labelPlan.pinIcon = {};
        labelPlan.drawing = std::make_shared<const GraphDrawing>(drawing);
        shared.labelsRunning = true;
        const std::weak_ptr<Shared> owner = _shared;
        const std::weak_ptr<Layers> target = layers;
        ThreadHome* home = &layersHome();
        auto counted = std::make_shared<BackgroundJob>();
        startInPool(*QThreadPool::globalInstance(), [job = std::move(labelPlan), ink = _ink, type = _type,
                                                     cache = shared.labelCache, owner, target, home, hover,
                                                     visible, labelled = std::move(labelled),
                                                     counted = std::move(counted)]() mutable {
          // Labels for layers no longer shown are not painted; the painter
          // is still told that the job has ended.
          GraphFrameStats labelStats;
          QImage image;
          if (!target.expired()) {
            image = paintLayer(job, *job.drawing, ink, *cache, type, labelsOnly(hover, visible), &labelStats);
            layersOffTheLoop.fetch_add(1, std::memory_order_relaxed);
          }
          job.drawing.reset();
          counted.reset();
          home->post([owner, target, image = std::move(image), labelStats = std::move(labelStats),
                      hover = std::move(hover), labelled = std::move(labelled)]() mutable {
            const std::shared_ptr<Shared> alive = owner.lock();
            if (!alive) return;
            alive->labelsRunning = false;
            // Only onto the layers they were painted for, if
            // those are still shown.
            const std::shared_ptr<Layers> onto = target.lock();
            if (onto && onto == alive->shown) {
              onto->labels = std::move(image);
              onto->flat = QImage();
              onto->labelStats = std::move(labelStats);
              onto->labelsHover = std::move(hover);
              onto->labelled = std::move(labelled);
              onto->labelsPainted = true;
              ++alive->labelPaints;
            }
            if (alive->ready) alive->ready();
          });
        });
      }
    } else if (labelsDiffer) {
      Plan labelPlan = layers->plan;
      labelPlan.pinIcon = {};
      layers->labels = labelPlan.area.isEmpty() ? QImage()
                                                : paintLayer(labelPlan, drawing, _ink, *_cache, _type,
                                                             labelsOnly(hover, visible), &layers->labelStats);
      layers->labelsHover = hover;
      // The scaled image holds the labels painted before.
      layers->flat = QImage();
      layers->labelled = std::move(labelled);
      layers->labelsPainted = true;
      ++shared.labelPaints;
    }
    const QPoint at = layers->plan.area.topLeft() + shift.toPoint();
    if (!layers->below.isNull()) painter.drawImage(at, layers->below);
    // The hovered node and the nodes about it, over the links, in the
    // square it covers; the node layer round that square.
    QRect patch;
    if (hoverShown) {
      const double r = drawing.scene->radii.value(*hovered) + kHoverReach;
      const QPointF centre = plan.toDevice(drawing.at(*hovered));
      const double side = r * plan.scale() + 2;
      patch = QRectF(centre - QPointF(side, side), centre + QPointF(side, side)).toAlignedRect();
      patch = patch.intersected(QRect(at, layers->plan.area.size()));
    }
    // An opaque hovered node (and an opaque selected one) covers what the
    // layer has of it with its background ring: painted over the layer, it
    // is the frame a direct paint gives. Not so a pin badge, whose edges
    // would be blended twice.
    const std::optional<int> selected = drawing.selectedIndex;
    const auto opaque = [&](int i) {
      return drawing.opacity[std::size_t(i)] == 1.0 && !drawing.pins.contains(drawing.ids[i]);
    };
    const bool covers = hoverShown && opaque(*hovered) && (!selected || opaque(*selected));
    if (!layers->nodes.isNull()) {
      if (patch.isEmpty() || covers) {
        painter.drawImage(at, layers->nodes);
        if (covers && !patch.isEmpty()) {
          painter.save();
          painter.setTransform(plan.stageTransform(), true);
          for (const int node : {*hovered, selected && *selected != *hovered ? *selected : -1}) {
            if (node < 0) continue;
            paintGraphStage(painter, drawing, _ink, *_cache, _type, visible,
                            {.hoverId = hover,
                             .marks = false,
                             .links = false,
                             .nodes = true,
                             .labels = false,
                             .onlyNode = node,
                             .pinIcon = layers->plan.pinIcon.isNull() ? nullptr : &layers->plan.pinIcon});
          }
          painter.restore();
        }
      } else {
        const QRect whole(at, layers->nodes.size());
        const QRect bands[] = {
            QRect(QPoint(whole.left(), whole.top()), QPoint(whole.right(), patch.top() - 1)),
            QRect(QPoint(whole.left(), patch.bottom() + 1), QPoint(whole.right(), whole.bottom())),
            QRect(QPoint(whole.left(), patch.top()), QPoint(patch.left() - 1, patch.bottom())),
            QRect(QPoint(patch.right() + 1, patch.top()), QPoint(whole.right(), patch.bottom())),
        };
        for (const QRect& band : bands) {
          if (band.isEmpty()) continue;
          painter.drawImage(band.topLeft(), layers->nodes, band.translated(-at));
        }
        // Only the nodes that reach the square, painted on a thread of the
        // pool while this one waits: on the event loop's thread the raster
        // engine hands every node's spans to the pool and waits for each, a
        // tenth of a millisecond a node, and the square of a node in a dense
        // graph meets hundreds. Waiting here keeps the cache to one thread.
        const QRectF square = plan.toStage(QRectF(patch));
        QImage piece(patch.size(), QImage::Format_ARGB32_Premultiplied);
        piece.fill(Qt::transparent);
        QSemaphore done;
        const QImage& pinIcon = layers->plan.pinIcon;
        startInPool(*QThreadPool::globalInstance(), [&] {
          {
            QPainter on(&piece);
            on.translate(-patch.topLeft());
            on.setTransform(plan.stageTransform(), true);
            paintGraphStage(on, drawing, _ink, *_cache, _type, square.adjusted(-80, -80, 80, 80),
                            {.hoverId = hover,
                             .marks = false,
                             .links = false,
                             .nodes = true,
                             .labels = false,
                             .reaching = square,
                             .pinIcon = pinIcon.isNull() ? nullptr : &pinIcon});
          }
          happensBefore(&done);
          done.release();
        });
        done.acquire();
        happensAfter(&done);
        painter.drawImage(patch.topLeft(), piece);
      }
    }
    if (!layers->labels.isNull()) painter.drawImage(at, layers->labels);
    stats = layers->labelStats;
    stats.links = layers->links;
  } else {
    // The layers of another frame, moved and scaled to this one, with the
    // hovered node (the one a drag moves) and its links over them.
    if (layers) {
      const Plan& had = layers->plan;
      const double s = plan.scale() / had.scale();
      painter.save();
      painter.translate(plan.origin);
      painter.scale(s, s);
      painter.translate(-had.origin);
      painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
      // One image scaled costs a third of three; a zoom shows many such
      // frames before the new layers are in.
      if (layers->flat.isNull() && !had.area.isEmpty()) {
        layers->flat = QImage(had.area.size(), QImage::Format_ARGB32_Premultiplied);
        layers->flat.fill(Qt::transparent);
        QPainter flat(&layers->flat);
        for (const QImage* image : {&layers->below, &layers->nodes, &layers->labels}) {
          if (!image->isNull()) flat.drawImage(0, 0, *image);
        }
      }
      if (!layers->flat.isNull())
        painter.drawImage(QRectF(had.area), layers->flat, QRectF(layers->flat.rect()));
      painter.restore();
      stats.links = layers->links;
    }
    if (hoverShown) {
      painter.save();
      painter.setTransform(plan.stageTransform(), true);
      paintGraphStage(painter, drawing, _ink, *_cache, _type, visible,
                      {.hoverId = hover,
                       .marks = false,
                       .links = true,
                       .nodes = true,
                       .labels = false,
                       .onlyNode = hovered});
      painter.restore();
    }
  }
  painter.restore();
  _showedStale = !current || labelsStale;
  return stats;
}

}  // namespace quorvel
