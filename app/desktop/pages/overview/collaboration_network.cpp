/*
 * Draws the network and lays a focusable child widget over each author's circle. Setting a graph
 * rebuilds these targets; their hover and focus callbacks set the one highlight, which repaints
 * the picture and changes the caption. Node positions stay in stage units, and both painting and
 * target placement scale them from the same stage rectangle, so what is pressed matches what is
 * drawn. The caption is painted last, in widget units, in the strip above the stage.
 */
#include "desktop/pages/overview/collaboration_network.h"

#include <QFocusEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cmath>
#include <utility>

#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/data_colours.h"

namespace quorvel {

namespace {

constexpr const CollaborationNetworkStyle& kNet = kCollaborationNetworkStyle;

// The two caption styles serve both the height reserved for the caption and its painting, so the
// measures agree.
QuorvelTextStyle captionMono(const QuorvelType& type) { return type.mono(kNet.captionMonoSize); }
QuorvelTextStyle captionName(const QuorvelType& type) {
  return type.sans(kNet.captionNameSize, {.weight = kNet.strongWeight});
}

// The ring is stroked after the fill and centred on the circle's edge: at 3 wide it covers the
// outer 1.5 of the fill and reaches 1.5 beyond the radius.
void paintNode(QPainter& painter, const CollaborationNode& node, const NetworkInk& ink) {
  const QPointF centre(node.x, node.y);
  painter.setPen(Qt::NoPen);
  painter.setBrush(ink.node);
  painter.drawEllipse(centre, node.radius, node.radius);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ink.ring, kNet.nodeRing));
  painter.drawEllipse(centre, node.radius, node.radius);
  if (node.radius < kNet.initialsMinRadius) return;
  const QString initials = authorInitials(node.author.name);
  if (initials.isEmpty()) return;
  painter.setFont(ink.initialsStyle.font());
  painter.setPen(ink.initials);
  // Fixes the order of the initials even when the application runs right to left.
  painter.setLayoutDirection(Qt::LeftToRight);
  const QRectF box(centre - QPointF(node.radius, node.radius), QSizeF(2 * node.radius, 2 * node.radius));
  painter.drawText(box, Qt::AlignCenter, initials);
}

// The node drawn alone into a layer, then laid on the picture at 0.25.
void paintFadedNode(QPainter& painter, const CollaborationNode& node, const NetworkInk& ink) {
  // The bleed of 2 leaves room for the ring's outer 1.5 and its smoothed edge. A radius of 10
  // gives a square of 24.
  const double grown = node.radius + kNet.fadedBleed;
  const QRectF bounds(node.x - grown, node.y - grown, 2 * grown, 2 * grown);
  const QTransform world = painter.worldTransform();
  // The layer is placed in the painter's mapped coordinates and rounded outwards to whole units,
  // so the node is not cut.
  const QRect target = world.mapRect(bounds).toAlignedRect();
  if (target.isEmpty()) return;
  const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
  // The layer has as many pixels as the device shows: a target 24 wide at a ratio of 2 gets 48,
  // and stays sharp.
  QImage layer(target.size() * ratio, QImage::Format_ARGB32_Premultiplied);
  layer.setDevicePixelRatio(ratio);
  // A new image holds undefined pixels, which would otherwise be blended in around the circle.
  layer.fill(Qt::transparent);
  {
    QPainter inLayer(&layer);
    inLayer.setRenderHints(painter.renderHints());
    // The world transform applies first, then the shift that moves the target's corner to the
    // layer's origin. The node thus gets the same scale as in the picture.
    inLayer.setTransform(world * QTransform::fromTranslate(-target.left(), -target.top()));
    paintNode(inLayer, node, ink);
  }
  painter.save();
  // The target rectangle is already mapped, so keeping the transform would scale and move the
  // layer twice. The restore below brings back both transform and opacity.
  painter.resetTransform();
  painter.setOpacity(kNet.fadedOpacity);
  painter.drawImage(target.topLeft(), layer);
  painter.restore();
}

}  // namespace

NetworkInk NetworkInk::of(const QuorvelTokens& tokens, const QuorvelType& type) {
  const DataColours& data = DataColours::of(tokens);
  QuorvelTextStyle initials = type.sans(kNet.initialsSize, {.weight = kNet.strongWeight});
  // Initials must fit their circle whatever the user's text scale.
  initials.textScale = 1;
  // The values follow the field order: link, ring, node, initials. The ring takes the surface
  // colour, so it reads as a gap between a circle and the links.
  return {tokens.inkFaint, tokens.surface, data.blue, data.surface, initials};
}

void paintCollaborationNetwork(QPainter& painter, const CollaborationGraph& graph,
                               const std::optional<QString>& highlighted, const NetworkInk& ink) {
  painter.setRenderHint(QPainter::Antialiasing);
  // Links come first so that the circles cover their ends.
  for (const CollaborationLink& link : graph.links) {
    // Without a highlight every link counts as touched and none fades.
    const bool touches = !highlighted || link.source == *highlighted || link.target == *highlighted;
    QColor colour = ink.link;
    colour.setAlphaF(touches ? kNet.linkAlpha : kNet.fadedLinkAlpha);
    // A weight of 0.5 gives a width of 2.5, and full weight gives 4.
    QPen pen(colour, 1 + kNet.linkWidthRange * link.weight);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.drawLine(QPointF(link.x1, link.y1), QPointF(link.x2, link.y2));
  }
  // An author without links yields an empty set, so that author alone stays in full colour.
  const QSet<QString> neighbours = highlighted ? graph.neighbours.value(*highlighted) : QSet<QString>();
  for (const CollaborationNode& node : graph.nodes) {
    const bool faded = highlighted && node.author.id != *highlighted && !neighbours.contains(node.author.id);
    if (faded) {
      paintFadedNode(painter, node, ink);
    } else {
      paintNode(painter, node, ink);
    }
  }
}

// The target keeps its own copy of the node, so it does not depend on the network's list, which a
// new graph replaces.
NetworkNodeTarget::NetworkNodeTarget(const CollaborationNode& node, std::function<void(bool)> onHighlight,
                                     std::function<void()> onActivate, QWidget* parent)
    : KitWidget(parent),
      _node(node),
      _onHighlight(std::move(onHighlight)),
      _onActivate(std::move(onActivate)) {
  setObjectName(QStringLiteral("collaboration-author-") + node.author.id);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
}

QString NetworkNodeTarget::accessibleFallbackName() const {
  return _node.author.name + QStringLiteral(", ") + QString::number(_node.author.paperCount) +
         QStringLiteral(" papers");
}

// The action's name is ignored, since opening the author is the one thing a target does.
void NetworkNodeTarget::doAccessibleAction(const QString&) {
  if (_onActivate) _onActivate();
}

// A position exactly on the edge counts as inside.
bool NetworkNodeTarget::inCircle(QPointF position) const {
  const QPointF centre = QRectF(rect()).center();
  return std::hypot(position.x() - centre.x(), position.y() - centre.y()) <= width() / 2.0;
}

bool NetworkNodeTarget::event(QEvent* event) {
  if (event->type() == QEvent::Resize) {
    // The mask and the focus ring both depend on the size, so they are renewed whenever placement
    // changes it.
    setMask(QRegion(rect(), QRegion::Ellipse));
    setFocusRingShape(width() / 2.0, kNet.targetRingSpread, kNet.targetRingAlpha);
  }
  return KitWidget::event(event);
}

void NetworkNodeTarget::enterEvent(QEnterEvent* event) {
  KitWidget::enterEvent(event);
  if (_onHighlight) _onHighlight(true);
}

void NetworkNodeTarget::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  if (_onHighlight) _onHighlight(false);
}

// Focus reports through the same callback as the pointer, so the newest arrival takes the
// highlight.
void NetworkNodeTarget::focusInEvent(QFocusEvent* event) {
  KitWidget::focusInEvent(event);
  if (_onHighlight) _onHighlight(true);
}

void NetworkNodeTarget::focusOutEvent(QFocusEvent* event) {
  KitWidget::focusOutEvent(event);
  if (_onHighlight) _onHighlight(false);
}

void NetworkNodeTarget::mousePressEvent(QMouseEvent* event) {
  // A refused press goes on to the parent widget. An accepted one makes this target receive the
  // release, even when the pointer has moved away.
  event->setAccepted(event->button() == Qt::LeftButton && inCircle(event->position()));
}

void NetworkNodeTarget::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing outside the circle cancels the click.
  if (event->button() != Qt::LeftButton || !inCircle(event->position())) return;
  event->accept();
  // The local copy keeps the function alive if the call destroys this target, and no member is
  // touched afterwards.
  const auto activate = _onActivate;
  if (activate) activate();
}

void NetworkNodeTarget::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
    event->accept();
    const auto activate = _onActivate;
    if (activate) activate();
    return;
  }
  KitWidget::keyPressEvent(event);
}

CollaborationNetwork::CollaborationNetwork(std::function<void(const AnalyticsAuthor&)> onOpen,
                                           QWidget* parent)
    : KitWidget(parent), _onOpen(std::move(onOpen)) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void CollaborationNetwork::setGraph(CollaborationGraph graph) {
  _graph = std::move(graph);
  _highlighted.reset();
  // A target may be the one whose activation led here: it goes once its
  // event has ended.
  for (NetworkNodeTarget* old : std::as_const(_targets)) {
    old->hide();
    old->deleteLater();
  }
  _targets.clear();
  for (const CollaborationNode& node : _graph.nodes) {
    // The callbacks hold copies of the id and author, so an old target awaiting deletion never
    // refers to the replaced graph.
    const QString id = node.author.id;
    const AnalyticsAuthor author = node.author;
    auto* target = new NetworkNodeTarget(
        node, [this, id](bool on) { highlight(id, on); },
        [this, author] {
          if (_onOpen) _onOpen(author);
        },
        this);
    // A child added to a parent that is already visible stays hidden until it is shown.
    target->show();
    _targets.append(target);
  }
  // A new graph need not bring a resize, so the targets are placed here as well.
  placeTargets();
  updateGeometry();
  update();
}

void CollaborationNetwork::highlight(const QString& id, bool on) {
  if (on) {
    // Returning early spares a repaint when hover and focus report the same node.
    if (_highlighted == id) return;
    _highlighted = id;
  } else {
    // Leaving one node after entering another keeps the newer highlight.
    if (_highlighted != id) return;
    _highlighted.reset();
  }
  update();
}

double CollaborationNetwork::captionHeight() const {
  // The taller of the two caption forms, so hovering a node does not move
  // the stage.
  const QuorvelType scaleType = type();
  const double line = std::max(captionMono(scaleType).lineHeight(), captionName(scaleType).lineHeight());
  return std::ceil(line + 2 * kNet.captionPadY);
}

QRectF CollaborationNetwork::stageRect() const {
  // The stage starts below the caption: nodes near the top of the layout
  // would otherwise lie under it.
  const double top = captionHeight() + kNet.captionGap;
  // At a width of 840 the height is capped at 220, so the box is 616 wide and starts 112 from the
  // left.
  const double height = std::min(kMaxHeight, width() / kAspect);
  const double boxWidth = height * kAspect;
  return {(width() - boxWidth) / 2, top, boxWidth, height};
}

int CollaborationNetwork::heightForWidth(int width) const {
  // This must use the same sum as the stage rectangle, or the stage would be cut off or leave a
  // gap below. Rounding up keeps its last fraction of a pixel.
  return int(std::ceil(captionHeight() + kNet.captionGap + std::min(kMaxHeight, width / kAspect)));
}

QSize CollaborationNetwork::sizeHint() const { return {kNet.hintWidth, heightForWidth(kNet.hintWidth)}; }

void CollaborationNetwork::resizeEvent(QResizeEvent* event) {
  placeTargets();
  KitWidget::resizeEvent(event);
}

void CollaborationNetwork::placeTargets() {
  const QRectF stage = stageRect();
  // The stage keeps its aspect ratio, so both axes share one scale.
  const double scale = stage.width() / kCollaborationStageWidth;
  for (NetworkNodeTarget* target : _targets) {
    const CollaborationNode& node = target->node();
    // A radius of 22 gives a target of 2 * (22 + 1.5) = 47 stage units, or 51.7 at a scale of 1.1.
    const double diameter = std::max(kNet.targetMinDiameter, target->diameter() * scale);
    const QPointF centre = stage.topLeft() + QPointF(node.x, node.y) * scale;
    target->setGeometry(
        QRectF(centre - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter)).toAlignedRect());
  }
}

QString CollaborationNetwork::captionText() const {
  // An id that is not in the graph falls back to the totals.
  const CollaborationNode* node = _highlighted ? _graph.node(*_highlighted) : nullptr;
  if (node) {
    return node->author.name + QStringLiteral("  ") + QString::number(node->author.paperCount) +
           QStringLiteral(" PAPERS");
  }
  return QString::number(_graph.nodes.size()) + QStringLiteral(" RECORDS · ") +
         QString::number(_graph.links.size()) + QStringLiteral(" LINKS SHOWN");
}

void CollaborationNetwork::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QRectF stage = stageRect();
  const double scale = stage.width() / kCollaborationStageWidth;
  painter.save();
  painter.translate(stage.topLeft());
  // Scaling the painter also scales ring and link widths and the initials, not just positions.
  painter.scale(scale, scale);
  paintCollaborationNetwork(painter, _graph, _highlighted, NetworkInk::of(tokens(), type()));
  painter.restore();

  const QuorvelType scaleType = type();
  const QuorvelTextStyle mono = captionMono(scaleType);
  const CollaborationNode* node = _highlighted ? _graph.node(*_highlighted) : nullptr;
  QString name;
  // The caption's two parts have different styles, so a highlighted author's text is split here;
  // otherwise the whole text is drawn in one piece.
  QString rest = captionText();
  if (node) {
    name = node->author.name + QStringLiteral("  ");
    rest = QString::number(node->author.paperCount) + QStringLiteral(" PAPERS");
  }
  const QuorvelTextStyle nameStyle = captionName(scaleType);
  const double nameWidth = name.isEmpty() ? 0 : std::ceil(textWidth(name, nameStyle));
  const double restWidth = std::ceil(textWidth(rest, mono));
  // Without a name only the smaller style counts, so the backing can be lower than the strip
  // reserved for it.
  const double lineHeight = std::max(mono.lineHeight(), name.isEmpty() ? 0.0 : nameStyle.lineHeight());
  // The text may reach as far as the widget's right edge less both paddings: with the stage at 0
  // and a width of 100, that is 88.
  const double maxWidth = std::max(0.0, width() - stage.left() - 2 * kNet.captionPadX);
  const double contentWidth = std::min(maxWidth, nameWidth + restWidth);
  const QRectF box(stage.left(), 0, contentWidth + 2 * kNet.captionPadX, lineHeight + 2 * kNet.captionPadY);
  painter.setRenderHint(QPainter::Antialiasing);
  // Only the backing is translucent; the opacity goes back to 1 before the text.
  painter.setOpacity(kNet.captionOpacity);
  paintBox(painter, box, kNet.captionRadius, tokens().surface);
  painter.setOpacity(1);
  const QRectF line(box.left() + kNet.captionPadX, box.top() + kNet.captionPadY, contentWidth, lineHeight);
  if (!name.isEmpty()) {
    paintText(painter, QRectF(line.left(), line.top(), std::min(nameWidth, contentWidth), lineHeight), name,
              nameStyle, {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  }
  // When room is short the name is served first: of 88, a name of 70 leaves 18 for the count, and
  // a longer one may leave nothing.
  const double restLeft = line.left() + std::min(nameWidth, contentWidth);
  paintText(painter, QRectF(restLeft, line.top(), std::max(0.0, line.right() - restLeft), lineHeight), rest,
            mono, {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
}

}  // namespace quorvel

#include "moc_collaboration_network.cpp"
