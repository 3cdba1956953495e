#pragma once

// The "Display" panel the library shows in its list column while the library
// is drawn as a graph: what node size and colour mean, how far sizes spread,
// the layout, the minimum link similarity, suggested papers, fading and
// labels, a legend of the current colours and sizes, and every drawn paper
// ranked by size, for picking. Each control writes one setting of the
// project's GraphController; the panel keeps no copy of any setting and shows
// the controller's values again on each of its notifications.
//
// The ranked list is one painted view over a list of row records: the
// figures every row needs (raw metrics and their normaliser) are computed once
// per notification, a row's texts only when it is first painted, so a graph
// of thousands of papers costs what the visible rows cost. Rows light up
// while their node is hovered on the canvas, through the controller's hover
// value, without the panel being refreshed.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "design/icons.h"
#include "design/kit_widget.h"
#include "desktop/widgets/d_pressable.h"
#include "features/graph/graph_layout.h"
#include "features/graph/graph_metrics.h"
#include "models/citation_graph.h"

class QPainter;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class DButton;
class DSlider;
class DToggle;
class GraphController;
class TextLabel;
template <class T>
class DSegmented;

struct GraphSizeMeta {
  QString label;
  QString noun;
  QString description;
  Icon icon;
};
struct GraphLayoutMeta {
  QString label;
  QString hint;
  QString description;
  Icon icon;
};

// The size keys, colour modes and layouts in the order the panel lists them.
inline constexpr SizeKey kGraphSizeKeys[] = {SizeKey::citations, SizeKey::significance, SizeKey::relevance,
                                             SizeKey::draft,     SizeKey::degree,       SizeKey::recency};
inline constexpr ColorMode kGraphColourModes[] = {ColorMode::cluster, ColorMode::year, ColorMode::status,
                                                  ColorMode::library};
inline constexpr LayoutMode kGraphLayouts[] = {LayoutMode::force, LayoutMode::timeline, LayoutMode::rings};

GraphSizeMeta graphSizeMeta(SizeKey key);
GraphLayoutMeta graphLayoutMeta(LayoutMode mode);
QString graphColourLabel(ColorMode mode);
// The example colours a colour mode shows beside its name.
QList<QColor> graphSwatches(ColorMode mode, const QuorvelTokens& tokens);
// The slider values in steps of 0.05, halves away from zero.
double graphSpread(double value);
// "size times cited · colour research cluster · force layout".
QString graphSummary(const GraphController& controller);
// A rank of at least two digits: 01, 09, 10, 100.
QString graphRankText(int rank);

// The small dot of a node in the panel's and the card's lists: a library
// paper full in its colour with a faint accent ring, any other node a 16 %
// tint of its colour ringed in the full colour.
void paintGraphDot(QPainter& painter, const QPointF& centre, double diameter, const QColor& colour,
                   bool inLibrary, const QuorvelTokens& tokens);

// One paper of the ranked list, with the figures computed once per build.
struct GraphRankedEntry {
  GraphNode node;
  QColor colour;
  double share = 0;  // 0.02 to 1
};
// The drawn nodes, largest first, coloured and with their bar's share.
QList<GraphRankedEntry> graphRankedEntries(GraphController& controller);

// One choice of a list of exclusive choices: a round mark, the label and a
// trailing icon or a row of swatches.
class GraphChoiceRow : public DPressable {
  Q_OBJECT
 public:
  GraphChoiceRow(QString label, std::function<void()> onTap, QWidget* parent = nullptr);
  void setSelected(bool selected);
  [[nodiscard]] bool selected() const { return _selected; }
  void setTrailingIcon(const Icon& icon) { _icon = icon; }
  void setSwatches(QList<QColor> swatches);

  [[nodiscard]] QSize sizeHint() const override { return {220, 30}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void pressed() override;
  void interactionChanged() override { update(); }

 private:
  QString _label;
  std::function<void()> _onTap;
  bool _selected = false;
  Icon _icon;
  QList<QColor> _swatches;
};

// One layout choice: its icon over its name, the hint as tooltip.
class GraphLayoutTile : public DPressable {
  Q_OBJECT
 public:
  GraphLayoutTile(const GraphLayoutMeta& meta, std::function<void()> onTap, QWidget* parent = nullptr);
  void setSelected(bool selected);
  [[nodiscard]] bool selected() const { return _selected; }

  [[nodiscard]] QSize sizeHint() const override { return {80, 52}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::RadioButton; }
  [[nodiscard]] QAccessible::State accessibleState() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return _meta.label; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void pressed() override;
  void interactionChanged() override { update(); }

 private:
  GraphLayoutMeta _meta;
  std::function<void()> _onTap;
  bool _selected = false;
};

// The legend's rows: a circle, a label and a count each.
class GraphLegendView : public KitWidget {
  Q_OBJECT
 public:
  struct Row {
    std::optional<QColor> colour;  // none: a hollow circle
    QString label;
    qint64 count = 0;
    bool faint = false;
    friend bool operator==(const Row&, const Row&) = default;
  };
  using KitWidget::KitWidget;
  void setRows(QList<Row> rows);
  [[nodiscard]] const QList<Row>& rows() const { return _rows; }
  [[nodiscard]] QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QList<Row> _rows;
};

// Every drawn paper, largest first; a click picks it. Painted row by row as
// the rows come into view.
class GraphRankedList : public KitWidget {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 40;

  GraphRankedList(GraphController& controller, std::function<void(const GraphNode&)> onTap,
                  QWidget* parent = nullptr);
  void setEntries(QList<GraphRankedEntry> entries, SizeKey size, QHash<QString, qint64> degrees,
                  std::optional<QString> selectedId);
  [[nodiscard]] const QList<GraphRankedEntry>& entries() const { return _entries; }
  // Whether the row shows the lit background (selected, hovered or its node
  // hovered on the canvas).
  [[nodiscard]] bool rowLit(int row) const;
  [[nodiscard]] QRect rowRect(int row) const;
  // How many rows had their texts made, for the tests of the lazy build.
  [[nodiscard]] int rowsMade() const { return int(_texts.size()); }
  [[nodiscard]] bool rowMade(int row) const { return _texts.contains(row); }
  [[nodiscard]] QString metricText(int row) const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("Ranked papers"); }
  [[nodiscard]] int accessibleItemCount() const override { return int(_entries.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;
  void activateAccessibleItem(int index) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  [[nodiscard]] int rowAt(const QPoint& point) const;
  void setHovered(int row);
  void focusRow(int row);
  const QString& textOf(int row) const;

  GraphController& _controller;
  std::function<void(const GraphNode&)> _onTap;
  QList<GraphRankedEntry> _entries;
  SizeKey _size = SizeKey::citations;
  QHash<QString, qint64> _degrees;
  std::optional<QString> _selectedId;
  int _hovered = -1;
  int _focused = 0;
  // Metric texts, made when a row is first painted or read.
  mutable QHash<int, QString> _texts;
};

class GraphDisplayPanel : public QWidget {
  Q_OBJECT
 public:
  GraphDisplayPanel(GraphController& controller, std::function<void(std::optional<GraphNode>)> onPick,
                    QWidget* parent = nullptr);

  // Shows the controller's current settings, legend and ranking.
  void refresh();

  [[nodiscard]] GraphChoiceRow* sizeRow(SizeKey key) const;
  [[nodiscard]] GraphChoiceRow* colourRow(ColorMode mode) const;
  [[nodiscard]] GraphLayoutTile* layoutTile(LayoutMode mode) const;
  [[nodiscard]] DSlider* spreadSlider() const { return _spread; }
  [[nodiscard]] DSlider* similaritySlider() const { return _similarity; }
  [[nodiscard]] DToggle* suggestedSwitch() const { return _suggested; }
  [[nodiscard]] DToggle* fadeSwitch() const { return _fade; }
  [[nodiscard]] DSegmented<LabelMode>* labelChoice() const { return _labels; }
  [[nodiscard]] DButton* resetButton() const { return _reset; }
  [[nodiscard]] GraphLegendView* legend() const { return _legend; }
  [[nodiscard]] GraphRankedList* ranked() const { return _ranked; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  [[nodiscard]] QString spreadReadout() const;
  [[nodiscard]] QString similarityReadout() const;
  [[nodiscard]] QString linksLine() const;
  [[nodiscard]] bool showsNothingDrawn() const;
  // How often refresh() ran, for the tests that check what refreshes it.
  [[nodiscard]] qint64 refreshes() const { return _refreshes; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* buildHeader();
  QWidget* buildSize();
  QWidget* buildColour();
  QWidget* buildLayout();
  QWidget* buildLinks();
  QWidget* buildShow();
  QWidget* buildRanking();

  GraphController& _controller;
  std::function<void(std::optional<GraphNode>)> _onPick;
  QScrollArea* _scroll = nullptr;
  DButton* _reset = nullptr;
  QList<std::pair<SizeKey, GraphChoiceRow*>> _sizeRows;
  QList<std::pair<ColorMode, GraphChoiceRow*>> _colourRows;
  QList<std::pair<LayoutMode, GraphLayoutTile*>> _layoutTiles;
  TextLabel* _sizeDescription = nullptr;
  TextLabel* _spreadValue = nullptr;
  DSlider* _spread = nullptr;
  TextLabel* _layoutDescription = nullptr;
  TextLabel* _similarityValue = nullptr;
  DSlider* _similarity = nullptr;
  TextLabel* _links = nullptr;
  DToggle* _suggested = nullptr;
  DToggle* _fade = nullptr;
  DSegmented<LabelMode>* _labels = nullptr;
  TextLabel* _colourLegendTitle = nullptr;
  GraphLegendView* _legend = nullptr;
  TextLabel* _sizeLegendTitle = nullptr;
  TextLabel* _rankingTitle = nullptr;
  GraphRankedList* _ranked = nullptr;
  TextLabel* _nothingDrawn = nullptr;
  qint64 _refreshes = 0;
};

}  // namespace quorvel
