#pragma once

// The drawn collaboration network: links, then authors as circles with
// initials, on a 560 by 200 stage scaled to fit. Hovering or focusing an
// author highlights it with its co-authors and fades the rest; each author
// is a focusable button that opens the author on a click, Enter or Space.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "desktop/pages/overview/collaboration_graph.h"

class QPainter;

namespace quorvel {

class QuorvelTokens;

// The network's geometry and type: the nodes and links in stage units, the
// caption over the stage and the stage's frame in the card.
struct CollaborationNetworkStyle {
  double nodeRing = 3;
  // Nodes smaller than this carry no initials.
  double initialsMinRadius = 11;
  double initialsSize = 9;
  int strongWeight = 600;
  // A faded node's layer reaches this far past its circle, and is laid down at this opacity.
  double fadedBleed = 2;
  double fadedOpacity = 0.25;
  float linkAlpha = 0.6f;
  float fadedLinkAlpha = 0.15f;
  // A link is one unit wide plus this much at full weight.
  double linkWidthRange = 3;
  // A node's target reaches past its circle by this much, and is never smaller than the minimum.
  double targetBleed = 1.5;
  double targetMinDiameter = 4;
  double targetRingSpread = 3;
  double targetRingAlpha = 0.22;
  // The caption: its padding, the gap under it, its type and its backing.
  double captionPadX = 6;
  double captionPadY = 3;
  double captionGap = 4;
  double captionMonoSize = 11;
  double captionNameSize = 12;
  double captionRadius = 4;
  double captionOpacity = 0.9;
  // The stage's aspect ratio, its tallest height and the widget's hint width.
  double stageAspect = 2.8;
  double stageMaxHeight = 220;
  int hintWidth = 560;
};
inline constexpr CollaborationNetworkStyle kCollaborationNetworkStyle;

struct NetworkInk {
  QColor link, ring, node, initials;
  QuorvelTextStyle initialsStyle;

  static NetworkInk of(const QuorvelTokens& tokens, const QuorvelType& type);
};

// Draws the graph in stage coordinates. A faded node is drawn into a layer of
// its own, composited at 0.25, so its fill and ring fade as one picture.
void paintCollaborationNetwork(QPainter& painter, const CollaborationGraph& graph,
                               const std::optional<QString>& highlighted, const NetworkInk& ink);

// One author's circular target, keyed "collaboration-author-<id>".
class NetworkNodeTarget : public KitWidget {
  Q_OBJECT
 public:
  NetworkNodeTarget(const CollaborationNode& node, std::function<void(bool)> onHighlight,
                    std::function<void()> onActivate, QWidget* parent);

  [[nodiscard]] const CollaborationNode& node() const { return _node; }
  [[nodiscard]] double diameter() const {
    return 2 * (_node.radius + kCollaborationNetworkStyle.targetBleed);
  }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool event(QEvent* event) override;

 private:
  [[nodiscard]] bool inCircle(QPointF position) const;
  CollaborationNode _node;
  std::function<void(bool)> _onHighlight;
  std::function<void()> _onActivate;
};

class CollaborationNetwork : public KitWidget {
  Q_OBJECT
 public:
  static constexpr double kAspect = kCollaborationNetworkStyle.stageAspect;
  static constexpr double kMaxHeight = kCollaborationNetworkStyle.stageMaxHeight;

  explicit CollaborationNetwork(std::function<void(const AnalyticsAuthor&)> onOpen,
                                QWidget* parent = nullptr);

  // A new graph clears the highlight.
  void setGraph(CollaborationGraph graph);
  [[nodiscard]] const CollaborationGraph& graph() const { return _graph; }
  [[nodiscard]] const std::optional<QString>& highlighted() const { return _highlighted; }
  [[nodiscard]] QString captionText() const;
  [[nodiscard]] QList<NetworkNodeTarget*> targets() const { return _targets; }
  // The stage's rectangle in the widget, below the caption.
  [[nodiscard]] QRectF stageRect() const;
  // The caption's box, from the top of the widget.
  [[nodiscard]] double captionHeight() const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Grouping; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("Author collaboration sample");
  }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void highlight(const QString& id, bool on);
  void placeTargets();

  std::function<void(const AnalyticsAuthor&)> _onOpen;
  CollaborationGraph _graph;
  std::optional<QString> _highlighted;
  QList<NetworkNodeTarget*> _targets;
};

}  // namespace quorvel
