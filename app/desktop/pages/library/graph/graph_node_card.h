#pragma once

// The card about the selected node that stands on the right of the graph's
// stage: whether the paper is in the library, its title, byline, status and
// cluster, a note on why it matters, the action (open the paper, or add a
// suggestion at its credit cost), the four metrics that can size it, the
// papers it links to with their weights, and re-centring the graph on it.
// One card serves every selection: moving the selection fills it again and
// keeps its scroll position.

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "desktop/widgets/d_pressable.h"
#include "features/graph/graph_metrics.h"
#include "models/citation_graph.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class GraphController;
class QuorvelTokens;

// The card's note: draft citations and venue for a library paper, the links
// into the library for a suggestion.
QString graphCardNote(const GraphNode& node);
// "Read", "Skimmed", "Unread" or "Suggested" ("Unread" for anything else),
// and its colour (none: the tertiary text colour).
QString graphStatusText(const QString& status);
std::optional<QColor> graphStatusColour(const QString& status, const QuorvelTokens& tokens);

// One entry of "Connected to": the node's dot, name and year, the link's
// weight as a percent over a bar of that weight.
class GraphNeighbourRow : public DPressable {
  Q_OBJECT
 public:
  GraphNeighbourRow(GraphNode node, double weight, QColor colour, std::function<void()> onTap,
                    QWidget* parent = nullptr);
  [[nodiscard]] QString text() const;
  [[nodiscard]] QString weightText() const;

  [[nodiscard]] QSize sizeHint() const override { return {220, 34}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void pressed() override;
  void interactionChanged() override { update(); }

 private:
  GraphNode _node;
  double _weight;
  QColor _colour;
  std::function<void()> _onTap;
};

class GraphNodeCard : public QWidget {
  Q_OBJECT
 public:
  // The room the card's shadow takes around its box, on each side.
  static constexpr int kShadowMargin = 4;

  struct Rights {
    bool add = true;
    bool spend = true;
  };
  struct Actions {
    std::function<void(std::optional<GraphNode>)> pick;
    std::function<void(qint64)> openPaper;
    std::function<void(GraphNode)> add;
  };

  GraphNodeCard(GraphController& controller, Rights rights, Actions actions, QWidget* parent = nullptr);

  // Fills the card for the controller's selected node.
  void showNode(const GraphNode& node);
  // Places the card's box (its shadow goes around it).
  void setBox(const QRect& box);
  // The card itself, in its parent's coordinates, without the shadow's room.
  [[nodiscard]] QRect box() const {
    return geometry().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
  }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  [[nodiscard]] QString shownId() const { return _shownId; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The card's body for a node, built in the steps below, top to bottom.
  QWidget* buildBody(const GraphNode& node);
  // Where the node is and the close button.
  void addHeader(QVBoxLayout* column, const GraphNode& node);
  // Title, byline, status and cluster pills, and the note.
  void addIdentity(QVBoxLayout* column, const GraphNode& node);
  // Open the paper, or add a suggested one where the role may.
  void addAction(QVBoxLayout* column, const GraphNode& node);
  // The four metrics behind the node's size.
  void addSizeTiles(QVBoxLayout* column, const GraphNode& node);
  // The selection's neighbours over the threshold.
  void addNeighbours(QVBoxLayout* column);
  void addRecentre(QVBoxLayout* column, const GraphNode& node);

  GraphController& _controller;
  Rights _rights;
  Actions _actions;
  QScrollArea* _scroll = nullptr;
  QString _shownId;
};

}  // namespace quorvel
