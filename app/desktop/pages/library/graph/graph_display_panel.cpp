/*
 * Builds the panel that sets how the graph is drawn and keeps it in step with the GraphController.
 * A control hands the user's choice to the controller, and the controller's change signal brings
 * refresh(), which reads the settings and the scene back and pushes them into the widgets. The
 * build methods therefore leave most texts and values blank or provisional, and the constructor
 * calls refresh() once they have all run. Helpers at the top turn the enums into labels, colours
 * and ranked entries. The ranked list is a single widget that paints its own rows; it shares the
 * controller's hover id with the canvas and repaints on that signal without a full refresh.
 */
#include "desktop/pages/library/graph/graph_display_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/guard_callback.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/library/graph/graph_drawing.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "features/graph/graph_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

// Gives the label for the choice row, a lower-case noun for phrases such as "Ranked by times
// cited", the description under the rows and the icon. The switch has no default, so a compiler
// can warn when a new key is left out; the empty result at the end covers a value outside the
// enum.
GraphSizeMeta graphSizeMeta(SizeKey key) {
  switch (key) {
    case SizeKey::citations:
      return {QStringLiteral("Times cited"), QStringLiteral("times cited"),
              QStringLiteral("Citation counts are log-scaled, so a 200k paper is only a little larger than a "
                             "50k one."),
              icons::quote};
    case SizeKey::significance:
      return {
          QStringLiteral("Significance score"), QStringLiteral("significance"),
          QStringLiteral("Quorvel’s blended score: relevance, citation impact, links inside this library, "
                         "venue and recency."),
          icons::star};
    case SizeKey::relevance:
      return {QStringLiteral("Relevance to brief"), QStringLiteral("relevance"),
              QStringLiteral("How closely the paper matches this project’s brief and keywords."),
              icons::sparkles};
    case SizeKey::draft:
      return {
          QStringLiteral("Cited in your draft"), QStringLiteral("draft citations"),
          QStringLiteral("How often you cite it in the current manuscript. Suggested papers sit at zero."),
          icons::penLine};
    case SizeKey::degree:
      return {QStringLiteral("Links in this graph"), QStringLiteral("links"),
              QStringLiteral("Number of connections above the similarity threshold — hubs grow, outliers "
                             "shrink."),
              icons::link};
    case SizeKey::recency:
      return {QStringLiteral("Recency"), QStringLiteral("recency"),
              QStringLiteral("Newer work grows. Useful for spotting whether your reading skews old."),
              icons::clock};
  }
  return {};
}

// Holds two texts of different use: the short hint is the tile's tooltip, while the longer
// description is shown under the tiles for the layout in force.
GraphLayoutMeta graphLayoutMeta(LayoutMode mode) {
  switch (mode) {
    case LayoutMode::force:
      return {QStringLiteral("Force"), QStringLiteral("Similarity pulls papers together"),
              QStringLiteral("Papers that cite the same work sit close together. Distance carries no other "
                             "meaning."),
              icons::gitCompare};
    case LayoutMode::timeline:
      return {QStringLiteral("Timeline"), QStringLiteral("Horizontal axis is the publication year"),
              QStringLiteral("The horizontal axis is the publication year; links still pull vertically."),
              icons::calendar};
    case LayoutMode::rings:
      return {QStringLiteral("Relevance"), QStringLiteral("Rings by relevance to the brief"),
              QStringLiteral("Distance from the centre is relevance to the brief — the middle ring is your "
                             "core reading."),
              icons::circle};
  }
  return {};
}

QString graphColourLabel(ColorMode mode) {
  switch (mode) {
    case ColorMode::cluster:
      return QStringLiteral("Research cluster");
    case ColorMode::year:
      return QStringLiteral("Year published");
    case ColorMode::status:
      return QStringLiteral("Reading status");
    case ColorMode::library:
      return QStringLiteral("In library or not");
  }
  return {};
}

// The cluster row shows the first four colours of its palette, and the year row entries 1 to 4,
// leaving out entry 0. The library pair comes from the theme's tokens, so these swatches have to
// be asked for again when the theme changes.
QList<QColor> graphSwatches(ColorMode mode, const QuorvelTokens& tokens) {
  QList<QColor> out;
  switch (mode) {
    case ColorMode::cluster:
      for (int i = 0; i < 4; ++i) out.append(graphColour(graph_colours::kCluster[i]));
      break;
    case ColorMode::year:
      for (int i = 1; i < 5; ++i) out.append(graphColour(graph_colours::kYear[i]));
      break;
    case ColorMode::status:
      out = {graphColour(graph_colours::kRead), graphColour(graph_colours::kSkimmed),
             graphColour(graph_colours::kUnread)};
      break;
    case ColorMode::library:
      out = {tokens.accent, tokens.borderStrong};
      break;
  }
  return out;
}

// Rounds to the nearest 0.05, the step of both sliders: 1.03 * 20 = 20.6, rounded to 21, gives
// 1.05. Values of one step come out as the same double, which lets the similarity slider compare
// them with !=.
double graphSpread(double value) { return std::round(value * 20) / 20; }

// Reads, for example, "size times cited · colour research cluster · force layout". The labels are
// written for headings, hence the lower-casing here.
QString graphSummary(const GraphController& controller) {
  return QStringLiteral("size ") + graphSizeMeta(controller.size()).noun + QStringLiteral(" · colour ") +
         graphColourLabel(controller.color()).toLower() + QStringLiteral(" · ") +
         graphLayoutMeta(controller.layout()).label.toLower() + QStringLiteral(" layout");
}

// Pads to two digits and never cuts: 7 becomes "07" and 100 stays "100".
QString graphRankText(int rank) { return QString::number(rank).rightJustified(2, u'0'); }

// Library papers are solid with a thin edge, others a pale tint inside a ring of their own colour.
// The painter is saved and restored so that callers keep their pen, brush and hints.
void paintGraphDot(QPainter& painter, const QPointF& centre, double diameter, const QColor& colour,
                   bool inLibrary, const QuorvelTokens& tokens) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Half the one-pixel pen lies outside the path, so a diameter of 10 takes a radius of 4.5 and
  // the stroke ends at 5.
  const double r = diameter / 2 - 0.5;
  if (inLibrary) {
    painter.setPen(QPen(withAlpha(tokens.accentHover, 0.1), 1));
    painter.setBrush(colour);
  } else {
    painter.setPen(QPen(colour, 1));
    painter.setBrush(withAlpha(colour, 0.16));
  }
  painter.drawEllipse(centre, r, r);
  painter.restore();
}

// Sorts the scene's nodes by the chosen metric and pairs each with its colour and its share of the
// metric's range. The raw values are collected in ranked order, so raw[i] belongs to ranked[i];
// sorting either list alone afterwards would give rows the wrong bars.
QList<GraphRankedEntry> graphRankedEntries(GraphController& controller) {
  const GraphScene& scene = controller.scene();
  const SizeKey size = controller.size();
  const QList<GraphNode> ranked = rankedBySize(scene.nodes, size, scene.degreeMap);
  // The metrics and their range once for all rows.
  QList<double> raw;
  raw.reserve(ranked.size());
  for (const GraphNode& node : ranked) raw.append(rawMetric(node, size, scene.degreeMap));
  const auto normalise = normaliser(raw);
  QList<GraphRankedEntry> out;
  out.reserve(ranked.size());
  for (qsizetype i = 0; i < ranked.size(); ++i) {
    // The floor of 0.02 keeps a sliver of bar for the smallest paper: 4 pixels on a track of 200.
    out.append({ranked[i], graphColour(colorOf(ranked[i], controller.color(), scene.bounds)),
                std::max(0.02, normalise(raw[i]))});
  }
  return out;
}

namespace {

QuorvelTextStyle panelSans(const QuorvelType& type, double size, QColor colour, int weight = 400,
                           std::optional<double> height = std::nullopt) {
  return type.sans(size, {.colour = colour, .height = height, .weight = weight});
}

// The style is a function of the type scale, not a finished style, so its colours are looked up
// whenever the label calls it rather than fixed while the panel is built.
TextLabel* panelText(const QString& text, std::function<QuorvelTextStyle(const QuorvelType&)> style,
                     bool wrap = true) {
  auto* label = new TextLabel(text, std::move(style));
  label->setWrap(wrap);
  return label;
}

// The heading role lets a screen reader find and jump between the groups, which otherwise differ
// only in looks.
TextLabel* groupTitle(const QString& text) {
  auto* label = new TextLabel(text, microLabel);
  label->setAccessibleRole(QAccessible::Heading);
  label->setWrap(false);
  return label;
}

// A box with a rule along its top or bottom edge, in the hover colour.
class RuledBox : public QWidget {
 public:
  RuledBox(bool top, bool bottom, ColourRole role = &QuorvelTokens::fill)
      : _top(top), _bottom(bottom), _role(role) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (!_top && !_bottom) return;
    QPainter painter(this);
    // The role is a pointer to a token member, resolved at each paint, so a repaint after a theme
    // change picks up the new colour.
    const QColor colour = QuorvelTokens::of(this).*_role;
    if (_top) painter.fillRect(QRect(0, 0, width(), 1), colour);
    if (_bottom) painter.fillRect(QRect(0, height() - 1, width(), 1), colour);
  }

 private:
  bool _top, _bottom;
  ColourRole _role;
};

// The scrolled content, on the surface colour of the theme in force.
class SurfaceBox : public QWidget {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), QuorvelTokens::of(this).surface);
  }
};

// A titled group of controls; all but the last end in a rule.
QVBoxLayout* addGroup(const QString& title, int gap, bool last, QWidget*& box) {
  // Two results: the layout to fill is returned, and the widget that owns it comes back through
  // box. The box has no parent yet; the caller has to put it into a layout, which then gives it
  // one.
  box = new RuledBox(false, !last);
  auto* inner = new QVBoxLayout(box);
  inner->setContentsMargins(0, 14, 0, last ? 6 : 14);
  inner->setSpacing(2);
  inner->addWidget(groupTitle(title));
  inner->addSpacing(gap);
  return inner;
}

// The panel's icon in its header.
class PanelIcon : public KitWidget {
 public:
  PanelIcon() { setFixedSize(15, 15); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintIcon(painter, QRectF(rect()), icons::settings2, 15, tokens().inkSecondary);
  }
};

// The three fixed size samples over their captions.
class SizeSamples : public KitWidget {
 public:
  using KitWidget::KitWidget;
  // Room for what paintEvent() draws: the third sample is centred at 14 + 2 * 44 = 102 and its
  // caption ends at 124, while the captions run from 34 down to 48.
  [[nodiscard]] QSize sizeHint() const override { return {150, 48}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelType scale = type();
    const QuorvelTextStyle caption = scale.mono(10, {.colour = tokens().inkTertiary, .weight = 500});
    const double sizes[] = {10, 18, 28};
    const char* const names[] = {"low", "mid", "high"};
    // The samples stand on one line at y = 30, so each centre lies half its size above it: the
    // largest, 28 across, is centred at 16 and reaches up to 2.
    const double bottom = 30;
    for (int i = 0; i < 3; ++i) {
      const double cx = 14 + i * 44;
      painter.setPen(Qt::NoPen);
      // The samples show size alone, in one fixed grey whatever the theme.
      painter.setBrush(QColor(0xC6, 0xC4, 0xC2));
      painter.drawEllipse(QPointF(cx, bottom - sizes[i] / 2), sizes[i] / 2, sizes[i] / 2);
      paintText(painter, QRectF(cx - 22, bottom + 4, 44, 14), QLatin1String(names[i]), caption,
                {.alignment = Qt::AlignHCenter | Qt::AlignTop, .maxLines = 1, .wrap = false});
    }
  }
};

}  // namespace

// ---- GraphChoiceRow

GraphChoiceRow::GraphChoiceRow(QString label, std::function<void()> onTap, QWidget* parent)
    : DPressable(parent), _label(std::move(label)), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFixedHeight(30);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusRingShape(8, 2, 1);
}

// The panel calls this for all its rows at every refresh; returning early spares the unchanged
// ones a repaint. The swatch setter and the layout tile do the same.
void GraphChoiceRow::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

void GraphChoiceRow::setSwatches(QList<QColor> swatches) {
  if (_swatches == swatches) return;
  _swatches = std::move(swatches);
  update();
}

// The mark is only painted, so the choice is reported here for assistive technology to read.
QAccessible::State GraphChoiceRow::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _selected;
  return state;
}

// Runs a copy of the callback, so the callable stays alive until it returns even if the tap leads
// to this row being destroyed.
void GraphChoiceRow::pressed() {
  if (_onTap) {
    const auto tap = _onTap;
    tap();
  }
}

void GraphChoiceRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // Inset by half a pixel, so that a one-pixel border lies on whole pixels and is not smeared over
  // two.
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (_selected)
    paintBox(painter, box, 8, withAlpha(t.accent, 0.06), withAlpha(t.accent, 0.3));
  else if (isHovered())
    paintBox(painter, box, 8, t.canvas);
  const QPointF mark(17, height() / 2.0);
  // Drawn like a radio button: a filled disc with a small centre in the surface colour when
  // chosen, an empty ring of the same size otherwise.
  if (_selected) {
    painter.setPen(QPen(t.accent, 1.5));
    painter.setBrush(t.accent);
    painter.drawEllipse(mark, 5.75, 5.75);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.surface);
    painter.drawEllipse(mark, 2.5, 2.5);
  } else {
    painter.setPen(QPen(t.borderHeavy, 1.5));
    painter.setBrush(t.surface);
    painter.drawEllipse(mark, 5.75, 5.75);
  }
  // A right edge that moves left as each part takes its room; the label gets the rest. In a row
  // 300 wide it starts at 290. An icon takes 277 to 290 and leaves 269. Four swatches without an
  // icon centre at 253, 264, 275 and 286 and leave 290 - 50 = 240, so the label runs from 31 to
  // 240.
  double right = width() - 10;
  if (!_icon.isNull()) {
    const QRectF iconBox(right - 13, (height() - 13) / 2.0, 13, 13);
    paintIcon(painter, iconBox, _icon, 13, _selected ? t.accent : t.inkFaint);
    right -= 13 + 8;
  }
  if (!_swatches.isEmpty()) {
    const double step = 11;
    double x = right - _swatches.size() * step + 3;
    for (const QColor& colour : _swatches) {
      painter.setPen(QPen(withAlpha(t.accentHover, 0.1), 1));
      painter.setBrush(colour);
      painter.drawEllipse(QPointF(x + 4, height() / 2.0), 3.5, 3.5);
      x += step;
    }
    right -= _swatches.size() * step + 6;
  }
  const QuorvelType scale = type();
  const QuorvelTextStyle style =
      _selected ? panelSans(scale, 13, t.accentHover, 600) : panelSans(scale, 13, t.inkSecondary);
  // The width is held at zero or more, as a very narrow row could otherwise ask for a negative
  // one.
  paintText(painter, QRectF(31, 0, std::max(0.0, right - 31), height()), _label, style,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// ---- GraphLayoutTile

GraphLayoutTile::GraphLayoutTile(const GraphLayoutMeta& meta, std::function<void()> onTap, QWidget* parent)
    : DPressable(parent), _meta(meta), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(plainToolTip(_meta.hint));
  setFixedHeight(52);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusRingShape(8, 2, 1);
}

void GraphLayoutTile::setSelected(bool selected) {
  if (_selected == selected) return;
  _selected = selected;
  update();
}

QAccessible::State GraphLayoutTile::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _selected;
  return state;
}

// A copy for the same reason as in the choice row: the callable must outlast whatever the tap sets
// off.
void GraphLayoutTile::pressed() {
  if (_onTap) {
    const auto tap = _onTap;
    tap();
  }
}

void GraphLayoutTile::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // Unlike a choice row, a tile keeps an outline when it is not chosen, since it has no radio mark
  // to show that it can be pressed.
  if (_selected)
    paintBox(painter, box, 8, withAlpha(t.accent, 0.06), withAlpha(t.accent, 0.35));
  else
    paintBox(painter, box, 8, isHovered() ? t.canvas : t.surface, t.fillStrong);
  // The icon takes y 9 to 25 and the label 30 to 46 of the fixed height of 52; a change to one has
  // to leave room for the other.
  paintIcon(painter, QRectF((width() - 16) / 2.0, 9, 16, 16), _meta.icon, 16,
            _selected ? t.accent : t.inkFaint);
  const QuorvelType scale = type();
  const QuorvelTextStyle style =
      _selected ? panelSans(scale, 11, t.accentHover, 600) : panelSans(scale, 11, t.inkTertiary);
  paintText(painter, QRectF(4, 30, width() - 8, 16), _meta.label, style,
            {.alignment = Qt::AlignHCenter | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
}

// ---- GraphLegendView

namespace {
// Shared by sizeHint() and paintEvent(), so the height asked for always matches the rows drawn.
constexpr int kLegendRow = 20;
}

// The number of rows sets the height, 5 rows asking for 100 pixels, so the layout is told as well
// as the painter. Equal rows return early and cost neither.
void GraphLegendView::setRows(QList<Row> rows) {
  if (rows == _rows) return;
  _rows = std::move(rows);
  updateGeometry();
  update();
}

QSize GraphLegendView::sizeHint() const { return {200, int(_rows.size()) * kLegendRow}; }

void GraphLegendView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType scale = type();
  const QuorvelTextStyle labelStyle = panelSans(scale, 11, t.inkSecondary);
  const QuorvelTextStyle countStyle = scale.mono(10, {.colour = t.inkTertiary});
  for (int i = 0; i < _rows.size(); ++i) {
    const Row& row = _rows[i];
    const double y = i * kLegendRow;
    const QPointF centre(5, y + kLegendRow / 2.0);
    // Three marks: a hollow ring without a colour, a pale tint for a faint row, a solid dot for
    // the rest. The missing colour has to be tested first, because the other two branches
    // dereference it.
    if (!row.colour) {
      painter.setPen(QPen(t.inkSecondary, 1.5));
      painter.setBrush(t.surface);
      painter.drawEllipse(centre, 4.25, 4.25);
    } else if (row.faint) {
      painter.setPen(QPen(*row.colour, 1));
      painter.setBrush(withAlpha(*row.colour, 0.16));
      painter.drawEllipse(centre, 4.5, 4.5);
    } else {
      painter.setPen(QPen(withAlpha(t.accentHover, 0.1), 1));
      painter.setBrush(*row.colour);
      painter.drawEllipse(centre, 4.5, 4.5);
    }
    const QString count = QString::number(row.count);
    // Two spare pixels, so that a measured width falling slightly short does not cut off the last
    // digit.
    const double countWidth = textWidth(count, countStyle) + 2;
    paintText(painter, QRectF(width() - countWidth, y, countWidth, kLegendRow), count, countStyle,
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    // The label starts right of the mark and stops 8 pixels before the count: at a width of 200
    // and a count 14 wide it gets 200 - 18 - 14 - 8 = 160.
    paintText(painter, QRectF(18, y, std::max(0.0, width() - 18 - countWidth - 8), kLegendRow), row.label,
              labelStyle, {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }
}

// ---- GraphRankedList

GraphRankedList::GraphRankedList(GraphController& controller, std::function<void(const GraphNode&)> onTap,
                                 QWidget* parent)
    : KitWidget(parent), _controller(controller), _onTap(std::move(onTap)) {
  // Rows are not widgets of their own, so the list follows the pointer itself; without tracking,
  // moves would arrive only while a button is held.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  // A node hovered on the canvas lights its row: this list repaints alone.
  connect(&controller.hoverId(), &ChangeNotifier::changed, this, [this] { update(); });
}

// Takes a whole new ranking. Row numbers kept from the old one may now mean other papers, so what
// is stored by row is dropped or brought back into range.
void GraphRankedList::setEntries(QList<GraphRankedEntry> entries, SizeKey size,
                                 QHash<QString, qint64> degrees, std::optional<QString> selectedId) {
  _entries = std::move(entries);
  _size = size;
  _degrees = std::move(degrees);
  _selectedId = std::move(selectedId);
  _texts.clear();
  // Only the local row is forgotten. The controller's hover id stays as it is, so a paper hovered
  // on the canvas is still lit after a refresh.
  _hovered = -1;
  // A focus on row 4 moves to row 1 when two rows are left, and to 0 for an empty list. The inner
  // max matters there: std::clamp needs an upper bound no lower than its lower one.
  _focused = std::clamp(_focused, 0, std::max(0, int(_entries.size()) - 1));
  // The list takes its full height and leaves the scrolling to the panel's scroll area.
  setFixedHeight(int(_entries.size()) * kRowHeight);
  update();
}

QSize GraphRankedList::sizeHint() const { return {240, int(_entries.size()) * kRowHeight}; }

QRect GraphRankedList::rowRect(int row) const { return {0, row * kRowHeight, width(), kRowHeight}; }

// Returns -1 outside the rows. A negative y has to be ruled out before the division, as integer
// division rounds toward zero and would take a point just above the list for row 0.
int GraphRankedList::rowAt(const QPoint& point) const {
  if (point.x() < 0 || point.x() >= width() || point.y() < 0) return -1;
  const int row = point.y() / kRowHeight;
  return row < _entries.size() ? row : -1;
}

// Lit for any of three reasons: the pointer is on the row, its paper is selected, or its paper is
// the controller's hovered node, as when the pointer is on the canvas.
bool GraphRankedList::rowLit(int row) const {
  if (row < 0 || row >= _entries.size()) return false;
  const QString& id = _entries[row].node.id();
  const auto& hover = _controller.hoverId().value();
  return row == _hovered || (_selectedId && *_selectedId == id) || (hover && *hover == id);
}

// Formats a row's metric when first asked for and keeps it, so rows that are never exposed cost
// nothing. The row has to be in range, which the callers see to. The reference points into a cache
// that setEntries() clears, so it must not be held on to.
const QString& GraphRankedList::textOf(int row) const {
  auto found = _texts.find(row);
  if (found == _texts.end()) found = _texts.insert(row, displayMetric(_entries[row].node, _size, _degrees));
  return *found;
}

QString GraphRankedList::metricText(int row) const {
  if (row < 0 || row >= _entries.size()) return {};
  return textOf(row);
}

void GraphRankedList::paintEvent(QPaintEvent* event) {
  if (_entries.isEmpty()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelType scale = type();
  const QuorvelTextStyle rankStyle = scale.mono(11, {.colour = t.inkTertiary});
  const QuorvelTextStyle labelStyle = panelSans(scale, 13, t.ink, 500);
  const QuorvelTextStyle metricStyle = scale.mono(11, {.colour = t.inkSecondary, .weight = 600});
  // Only the rows the exposed area touches: in a scroll area, the visible ones.
  const int first = std::max(0, event->rect().top() / kRowHeight);
  // The exposed area can reach below the final row, hence the min. If it lies wholly below, last
  // is smaller than first and nothing is drawn.
  const int last = std::min(int(_entries.size()) - 1, event->rect().bottom() / kRowHeight);
  for (int row = first; row <= last; ++row) {
    const GraphRankedEntry& entry = _entries[row];
    const QRectF box = rowRect(row);
    if (rowLit(row)) paintBox(painter, box, 8, t.canvas);
    // The keyboard's row is kept apart from the lit rows: it gets a ring, and only while focus is
    // to be shown.
    if (row == _focused && focusShown())
      paintBox(painter, box.adjusted(1, 1, -1, -1), 8, Qt::transparent, t.focusRing, 2);
    const double top = box.top() + 6;
    const double line = 20;
    paintText(painter, QRectF(8, top, 20, line), graphRankText(row + 1), rankStyle,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    paintGraphDot(painter, QPointF(35, top + line / 2), 10, entry.colour, entry.node.inLibrary(), t);
    const QString& metric = textOf(row);
    const double metricWidth = textWidth(metric, metricStyle) + 2;
    const double right = box.right() - 8;
    paintText(painter, QRectF(right - metricWidth, top, metricWidth, line), metric, metricStyle,
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    paintText(painter, QRectF(46, top, std::max(0.0, right - metricWidth - 8 - 46), line),
              entry.node.shortLabel(), labelStyle,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    // The bar under the text: its share of the largest on the hover track.
    const QRectF track(42, top + line + 5, std::max(0.0, right - 42), 3);
    paintBox(painter, track, 1.5, t.fill);
    // Starts as the track and keeps its left edge and height, with the width scaled: a share of
    // 0.25 on a track of 200 fills 50. The clamp keeps a share outside 0 to 1 from running past
    // the track.
    QRectF fill = track;
    fill.setWidth(track.width() * std::clamp(entry.share, 0.0, 1.0));
    paintBox(painter, fill, 1.5, entry.node.inLibrary() ? t.inkFaint : t.borderStrong);
  }
}

// Moves the hover from one row to another and tells the controller, so the canvas can follow.
// Between two rows the id is simply replaced; it is cleared only when the pointer leaves the rows,
// so the canvas never sees a moment with no hover in between.
void GraphRankedList::setHovered(int row) {
  if (row == _hovered) return;
  const int old = _hovered;
  _hovered = row;
  if (old >= 0) {
    // Leaving clears the hovered node only while it is still this row's.
    const auto& hover = _controller.hoverId().value();
    if (hover && old < _entries.size() && *hover == _entries[old].node.id() && row < 0)
      _controller.setHover(std::nullopt);
    update(rowRect(old));
  }
  if (row >= 0) {
    _controller.setHover(_entries[row].node.id());
    update(rowRect(row));
  }
}

void GraphRankedList::mouseMoveEvent(QMouseEvent* event) {
  setHovered(rowAt(event->position().toPoint()));
  KitWidget::mouseMoveEvent(event);
}

void GraphRankedList::leaveEvent(QEvent* event) {
  setHovered(-1);
  KitWidget::leaveEvent(event);
}

// Picks on release of the left button over a row; anything else goes to the base class. Focus
// moves to the row first, so the arrow keys carry on from the paper clicked.
void GraphRankedList::mouseReleaseEvent(QMouseEvent* event) {
  const int row = rowAt(event->position().toPoint());
  if (event->button() != Qt::LeftButton || row < 0) {
    KitWidget::mouseReleaseEvent(event);
    return;
  }
  _focused = row;
  activateAccessibleItem(row);
}

// Clamps instead of wrapping: in a list of three, Down on row 2 asks for 3 and stays on 2. An
// empty list has to return first, since the upper bound would be -1.
void GraphRankedList::focusRow(int row) {
  if (_entries.isEmpty()) return;
  const int old = _focused;
  _focused = std::clamp(row, 0, int(_entries.size()) - 1);
  // Both rows are repainted, the old one to lose its ring and the new one to gain it.
  update(rowRect(old));
  update(rowRect(_focused));
  // The list does not scroll itself, so it looks upward for the nearest scroll area. The row's
  // centre is mapped into that area's content and kept a row height clear of the edges, which
  // brings the full row into view.
  for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      const QPoint at = mapTo(scroll->widget(), rowRect(_focused).center());
      scroll->ensureVisible(at.x(), at.y(), 0, kRowHeight);
      break;
    }
  }
  notifyAccessibleItemFocus(_focused);
}

// The ring appears with focus, so the row that holds it has to be repainted.
void GraphRankedList::focusInEvent(QFocusEvent* event) {
  KitWidget::focusInEvent(event);
  update(rowRect(_focused));
}

// Handles the movement keys and the activation keys, and passes on the rest so that Tab and
// shortcuts keep working. In an empty list End asks for row -1, which focusRow() turns away.
void GraphRankedList::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Down:
      focusRow(_focused + 1);
      return;
    case Qt::Key_Up:
      focusRow(_focused - 1);
      return;
    case Qt::Key_Home:
      focusRow(0);
      return;
    case Qt::Key_End:
      focusRow(int(_entries.size()) - 1);
      return;
    default:
      break;
  }
  // Auto-repeat is left out, so holding the key down picks a paper once instead of over and over.
  if (isActivationKey(event) && !event->isAutoRepeat()) {
    activateAccessibleItem(_focused);
    return;
  }
  KitWidget::keyPressEvent(event);
}

// Stands in for the child widgets the rows do not have: each row is described as a selectable
// button with its place in the list. An index out of range gives a default item, and an untitled
// paper goes by its short label.
AccessibleItem GraphRankedList::accessibleItem(int index) const {
  AccessibleItem item;
  if (index < 0 || index >= _entries.size()) return item;
  const GraphNode& node = _entries[index].node;
  item.name = node.title().isEmpty() ? node.shortLabel() : node.title();
  item.role = QAccessible::Button;
  item.state.selectable = true;
  item.state.selected = _selectedId && *_selectedId == node.id();
  item.state.focusable = true;
  item.state.focused = hasFocus() && index == _focused;
  item.rect = rowRect(index);
  return item;
}

// Mouse, keyboard and assistive technology all pick through here, so the bounds check and the
// copies protect each route.
void GraphRankedList::activateAccessibleItem(int index) {
  if (index < 0 || index >= _entries.size() || !_onTap) return;
  // The tap may refresh the list: hand it a copy of the node.
  const GraphNode node = _entries[index].node;
  const auto tap = _onTap;
  tap(node);
}

// ---- GraphDisplayPanel

GraphDisplayPanel::GraphDisplayPanel(GraphController& controller,
                                     std::function<void(std::optional<GraphNode>)> onPick, QWidget* parent)
    : QWidget(parent), _controller(controller), _onPick(std::move(onPick)) {
  setObjectName(QStringLiteral("graph-display"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  outer->addWidget(buildHeader());
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The panel can always be scrolled, however tall the window.
  _scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  _scroll->viewport()->setAutoFillBackground(false);
  auto* content = new SurfaceBox;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(14, 0, 14, 0);
  column->setSpacing(0);
  // The groups appear in the order of these calls. Each call also sets the widget pointers that
  // refresh() writes through.
  column->addWidget(buildSize());
  column->addWidget(buildColour());
  column->addWidget(buildLayout());
  column->addWidget(buildLinks());
  column->addWidget(buildShow());
  column->addWidget(buildRanking());
  column->addStretch(1);
  _scroll->setWidget(content);
  outer->addWidget(_scroll, 1);
  // With this as the context object, Qt drops the connection when the panel is destroyed.
  connect(&controller, &ChangeNotifier::changed, this, [this] { refresh(); });
  // Has to come after all the build calls, as it dereferences the widgets they create. It also
  // fills in the texts and values they leave blank.
  refresh();
}

void GraphDisplayPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), QuorvelTokens::of(this).surface);
}

QWidget* GraphDisplayPanel::buildHeader() {
  auto* header = new RuledBox(false, true, &QuorvelTokens::border);
  header->setFixedHeight(44);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 0, 10, 0);
  row->setSpacing(8);
  row->addWidget(new PanelIcon);
  row->addWidget(panelText(
                     QStringLiteral("Display"),
                     [](const QuorvelType& t) { return panelSans(t, 13, t.tokens().ink, 600); }, false),
                 0, Qt::AlignVCenter);
  row->addStretch(1);
  _reset = new DButton(QStringLiteral("Reset"), guardCallback(this, [this] { _controller.resetDisplay(); }));
  _reset->setVariant(DButtonVariant::ghost);
  _reset->setHeight(24);
  _reset->setForeground(&QuorvelTokens::inkTertiary);
  row->addWidget(_reset);
  return header;
}

QWidget* GraphDisplayPanel::buildSize() {
  QWidget* box = nullptr;
  QVBoxLayout* group = addGroup(QStringLiteral("Node size"), 6, false, box);
  for (const SizeKey key : kGraphSizeKeys) {
    const GraphSizeMeta meta = graphSizeMeta(key);
    auto* row =
        new GraphChoiceRow(meta.label, guardCallback(this, [this, key] { _controller.setSize(key); }));
    row->setTrailingIcon(meta.icon);
    // Kept together with its key, so refresh() can mark the chosen row and sizeRow() can find it.
    _sizeRows.append({key, row});
    group->addWidget(row);
  }
  group->addSpacing(6);
  _sizeDescription =
      panelText({}, [](const QuorvelType& t) { return panelSans(t, 11, t.tokens().inkTertiary, 400, 1.5); });
  group->addWidget(_sizeDescription);
  group->addSpacing(10);
  auto* readout = new QHBoxLayout;
  readout->addWidget(panelText(
      QStringLiteral("Size spread"),
      [](const QuorvelType& t) { return panelSans(t, 12, t.tokens().inkSecondary); }, false));
  readout->addStretch(1);
  _spreadValue = panelText(
      {}, [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().ink}); }, false);
  readout->addWidget(_spreadValue);
  group->addLayout(readout);
  // A drag redraws at once; only the release stores the spread.
  _spread = new DSlider(1.0, 0.7, 1.4,
                        guardCallback(this, [this](double v) { _controller.setScale(graphSpread(v), true); }),
                        guardCallback(this, [this](double v) { _controller.setScale(graphSpread(v)); }));
  // 0.7 to 1.4 in 14 divisions is 0.05 each, the step graphSpread() rounds to. The range, the
  // divisions and that rounding have to change together.
  _spread->setDivisions(14);
  _spread->setAccessibleName(QStringLiteral("Size spread"));
  group->addWidget(_spread);
  return box;
}

QWidget* GraphDisplayPanel::buildColour() {
  QWidget* box = nullptr;
  QVBoxLayout* group = addGroup(QStringLiteral("Node colour"), 6, false, box);
  for (const ColorMode mode : kGraphColourModes) {
    auto* row = new GraphChoiceRow(graphColourLabel(mode),
                                   guardCallback(this, [this, mode] { _controller.setColor(mode); }));
    // The row has no swatches yet; refresh() supplies them, as it has the theme's tokens at hand.
    _colourRows.append({mode, row});
    group->addWidget(row);
  }
  return box;
}

QWidget* GraphDisplayPanel::buildLayout() {
  QWidget* box = nullptr;
  QVBoxLayout* group = addGroup(QStringLiteral("Layout"), 8, false, box);
  auto* tiles = new QHBoxLayout;
  tiles->setSpacing(6);
  for (const LayoutMode mode : kGraphLayouts) {
    auto* tile = new GraphLayoutTile(graphLayoutMeta(mode),
                                     guardCallback(this, [this, mode] { _controller.setLayout(mode); }));
    _layoutTiles.append({mode, tile});
    // Equal stretch gives the tiles equal widths, whatever the length of their labels.
    tiles->addWidget(tile, 1);
  }
  group->addLayout(tiles);
  group->addSpacing(8);
  _layoutDescription =
      panelText({}, [](const QuorvelType& t) { return panelSans(t, 11, t.tokens().inkTertiary, 400, 1.5); });
  group->addWidget(_layoutDescription);
  return box;
}

QWidget* GraphDisplayPanel::buildLinks() {
  QWidget* box = nullptr;
  QVBoxLayout* group = addGroup(QStringLiteral("Links"), 6, false, box);
  auto* readout = new QHBoxLayout;
  readout->addWidget(panelText(
      QStringLiteral("Minimum similarity"),
      [](const QuorvelType& t) { return panelSans(t, 12, t.tokens().inkSecondary); }, false));
  readout->addStretch(1);
  _similarityValue = panelText(
      {}, [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().ink}); }, false);
  readout->addWidget(_similarityValue);
  group->addLayout(readout);
  _similarity = new DSlider(0.3, 0.2, 0.9, guardCallback(this, [this](double v) {
                              // A drag passes many points of one step: each step is set (and stored) once.
                              const double step = graphSpread(v);
                              // Example: 0.43 and 0.46 both round to 0.45, so once the first has
                              // been set the second does nothing.
                              if (step != _controller.threshold()) _controller.setMinSimilarity(step);
                            }));
  // 0.2 to 0.9 in 14 divisions is again 0.05 each, matching graphSpread().
  _similarity->setDivisions(14);
  _similarity->setAccessibleName(QStringLiteral("Minimum similarity"));
  group->addWidget(_similarity);
  _links = panelText(
      {}, [](const QuorvelType& t) { return t.mono(10, {.colour = t.tokens().inkTertiary}); }, false);
  group->addWidget(_links);
  return box;
}

QWidget* GraphDisplayPanel::buildShow() {
  QWidget* box = nullptr;
  QVBoxLayout* group = addGroup(QStringLiteral("Show"), 6, true, box);
  // Builds one switch with its text beside it and returns the switch, for refresh() to set. The
  // lambda's own captures are by reference and end with this method, so the stored callback takes
  // a copy of toggle.
  const auto switchRow = [&](const QString& label, std::function<void()> toggle) {
    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    // The switch's new value is ignored: the controller flips its own setting, and refresh() sets
    // the switch from that.
    auto* toggleWidget = new DToggle(false, guardCallback(this, [this, toggle](bool) { toggle(); }));
    toggleWidget->setCompact(true);
    // The visible text is a separate label, so the switch needs the name itself to be announced
    // with it.
    toggleWidget->setSemanticLabel(label);
    row->addWidget(toggleWidget, 0, Qt::AlignTop);
    auto* text =
        panelText(label, [](const QuorvelType& t) { return panelSans(t, 13, t.tokens().inkSecondary); });
    row->addWidget(text, 1);
    group->addLayout(row);
    group->addSpacing(6);
    return toggleWidget;
  };
  _suggested = switchRow(QStringLiteral("Suggested papers not in your library"),
                         guardCallback(this, [this] { _controller.toggleSuggested(); }));
  _fade = switchRow(QStringLiteral("Fade unconnected on selection"),
                    guardCallback(this, [this] { _controller.toggleFade(); }));
  group->addSpacing(4);
  group->addWidget(panelText(
      QStringLiteral("Labels"),
      [](const QuorvelType& t) { return panelSans(t, 12, t.tokens().inkSecondary); }, false));
  group->addSpacing(4);
  // The starting choice is provisional; the refresh() at the end of the constructor replaces it
  // with the controller's.
  _labels = new DSegmented<LabelMode>(
      {{LabelMode::name, QStringLiteral("Name")},
       {LabelMode::year, QStringLiteral("Name + year")},
       {LabelMode::off, QStringLiteral("Off")}},
      LabelMode::name, guardCallback(this, [this](LabelMode mode) { _controller.setLabels(mode); }));
  _labels->setSegmentHeight(26);
  _labels->setExpand(true);
  _labels->setAccessibleName(QStringLiteral("Labels"));
  group->addWidget(_labels);
  group->addSpacing(14);

  auto* legendBox = new RuledBox(true, false);
  auto* legend = new QVBoxLayout(legendBox);
  legend->setContentsMargins(0, 14, 0, 8);
  legend->setSpacing(4);
  _colourLegendTitle = groupTitle({});
  legend->addWidget(_colourLegendTitle);
  _legend = new GraphLegendView;
  legend->addWidget(_legend);
  legend->addSpacing(10);
  _sizeLegendTitle = groupTitle({});
  legend->addWidget(_sizeLegendTitle);
  legend->addSpacing(4);
  legend->addWidget(new SizeSamples);
  group->addWidget(legendBox);
  return box;
}

QWidget* GraphDisplayPanel::buildRanking() {
  auto* box = new RuledBox(true, false, &QuorvelTokens::border);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 16, 0, 16);
  column->setSpacing(4);
  column->addWidget(groupTitle(QStringLiteral("Graph")));
  _rankingTitle = panelText({}, [](const QuorvelType& t) { return panelSans(t, 14, t.tokens().ink, 600); });
  column->addWidget(_rankingTitle);
  column->addWidget(panelText(
      QStringLiteral("Every paper in the graph, largest first. Pick one to highlight it on the graph."),
      [](const QuorvelType& t) { return panelSans(t, 13, t.tokens().inkTertiary); }));
  column->addSpacing(8);
  // Passes the tapped paper on to the panel's owner. The panel does not select it itself; a change
  // of selection comes back through the controller and refresh().
  _ranked = new GraphRankedList(_controller, guardCallback(this, [this](const GraphNode& node) {
                                  if (_onPick) _onPick(node);
                                }));
  column->addWidget(_ranked);
  // Shares its place with the ranked list: refresh() shows one and hides the other.
  _nothingDrawn = panelText(QStringLiteral("Nothing is drawn yet."),
                            [](const QuorvelType& t) { return panelSans(t, 13, t.tokens().inkTertiary); });
  _nothingDrawn->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  column->addWidget(_nothingDrawn);
  return box;
}

// Brings the whole panel in line with the controller and runs on each of its change signals,
// whichever setting changed. That is why the setters for rows, tiles and the legend return early
// on equal values.
void GraphDisplayPanel::refresh() {
  ++_refreshes;
  GraphController& c = _controller;
  for (const auto& [key, row] : _sizeRows) row->setSelected(key == c.size());
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  for (const auto& [mode, row] : _colourRows) {
    row->setSelected(mode == c.color());
    // Computed afresh each time, because the library mode's pair depends on the theme.
    row->setSwatches(graphSwatches(mode, tokens));
  }
  for (const auto& [mode, tile] : _layoutTiles) tile->setSelected(mode == c.layout());
  const GraphSizeMeta size = graphSizeMeta(c.size());
  _sizeDescription->setText(size.description);
  _spreadValue->setText(spreadReadout());
  _spread->setValue(c.scale());
  _layoutDescription->setText(graphLayoutMeta(c.layout()).description);
  _similarityValue->setText(similarityReadout());
  _similarity->setValue(c.threshold());
  _suggested->setValue(c.suggested());
  _fade->setValue(c.fade());
  _labels->setValue(c.labels());

  // Held by reference to the end of the method, so nothing below may make the controller replace
  // its scene.
  const GraphScene& scene = c.scene();
  _links->setText(linksLine());
  _colourLegendTitle->setText(QStringLiteral("Colour · ") + graphColourLabel(c.color()));
  QList<GraphLegendView::Row> rows;
  // There may be no graph yet; the legend is then built from an empty list of clusters.
  const QList<GraphClusterInfo> clusters = c.graph() ? c.graph()->clusters() : QList<GraphClusterInfo>{};
  // A row the legend calls dashed becomes a faint one in the view, drawn as a pale tint inside a
  // ring.
  for (const LegendRow& row : legendRows(scene.nodes, c.color(), clusters, scene.bounds))
    rows.append({graphColour(row.color), row.label, row.count, row.dashed});
  // Colouring by library already sets the two kinds apart, so the extra row is left out there. In
  // the other modes it is added even when the count is 0.
  if (c.color() != ColorMode::library) {
    qint64 outside = 0;
    for (const GraphNode& node : scene.nodes) outside += node.inLibrary() ? 0 : 1;
    // No colour makes the view draw a hollow ring, since such papers can have any of the colours
    // above it.
    rows.append({std::nullopt, QStringLiteral("Suggested, not in library"), outside, false});
  }
  _legend->setRows(std::move(rows));
  _sizeLegendTitle->setText(QStringLiteral("Size · ") + size.noun);
  _rankingTitle->setText(QStringLiteral("Ranked by ") + size.noun);
  _ranked->setEntries(graphRankedEntries(c), c.size(), scene.degreeMap, c.selectedId());
  // Read back from the list after it has been filled, so the list and the message can never both
  // be shown or both be hidden.
  _ranked->setVisible(!_ranked->entries().isEmpty());
  _nothingDrawn->setVisible(_ranked->entries().isEmpty());
}

// Gives null for a key that has no row, as do the two look-ups after it; callers have to check.
GraphChoiceRow* GraphDisplayPanel::sizeRow(SizeKey key) const {
  for (const auto& [k, row] : _sizeRows)
    if (k == key) return row;
  return nullptr;
}

GraphChoiceRow* GraphDisplayPanel::colourRow(ColorMode mode) const {
  for (const auto& [m, row] : _colourRows)
    if (m == mode) return row;
  return nullptr;
}

GraphLayoutTile* GraphDisplayPanel::layoutTile(LayoutMode mode) const {
  for (const auto& [m, tile] : _layoutTiles)
    if (m == mode) return tile;
  return nullptr;
}

// Always two decimals, so 1.4 reads "1.40×" and the text keeps its width during a drag.
QString GraphDisplayPanel::spreadReadout() const {
  return QString::number(_controller.scale(), 'f', 2) + QStringLiteral("×");
}

// Rounds rather than truncates: 0.29 * 100 is a little under 29 as a double and would otherwise
// read 28%.
QString GraphDisplayPanel::similarityReadout() const {
  return QString::number(std::lround(_controller.threshold() * 100)) + u'%';
}

// Compares the edges drawn with all those the scene knows, for example "2 OF 3 LINKS DRAWN" when
// the threshold drops one.
QString GraphDisplayPanel::linksLine() const {
  const GraphScene& scene = _controller.scene();
  return QString::number(scene.edges.size()) + QStringLiteral(" OF ") +
         QString::number(scene.allEdges.size()) + QStringLiteral(" LINKS DRAWN");
}

// Asks isHidden() and not isVisible(), which is also false while a parent is not shown; this way
// the answer holds before the panel appears on screen.
bool GraphDisplayPanel::showsNothingDrawn() const { return !_nothingDrawn->isHidden(); }

}  // namespace quorvel

#include "moc_graph_display_panel.cpp"
