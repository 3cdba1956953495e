/*
 * Draws the floating card about a graph node and connects its buttons to the page. showNode
 * replaces the whole scrolled body, so each part is built afresh from the node and the
 * controller's state at that moment, and a later change shows only after another call. Clicks
 * leave through optional callbacks in _actions, except re-centring, which goes straight to the
 * controller. The widget is larger than the visible card by a shadow margin: setBox adds it, and
 * resizeEvent and paintEvent take it off again. The free functions at the top choose wording and
 * colours and keep no state.
 */
#include "desktop/pages/library/graph/graph_node_card.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/async/guard_callback.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/pages/library/graph/graph_canvas_pane.h"
#include "desktop/pages/library/graph/graph_display_panel.h"
#include "desktop/pages/library/graph/graph_drawing.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_navigation.h"
#include "features/graph/graph_controller.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// Library papers are described by how often the draft cites them and where they were published,
// others by their links into the library. With 3 citations, a venue V and the year 2020 the note
// reads "Your draft cites it 3×. Published in V, 2020." The year is given only along with a venue.
QString graphCardNote(const GraphNode& node) {
  if (node.inLibrary()) {
    const qint64 k = node.draftCites();
    QString note = k > 0 ? QStringLiteral("Your draft cites it ") + QString::number(k) + QStringLiteral("×. ")
                         : QStringLiteral("Not cited in your draft yet. ");
    if (node.venue()) {
      note += QStringLiteral("Published in ") + *node.venue();
      if (node.year()) note += QStringLiteral(", ") + QString::number(*node.year());
      note += u'.';
    }
    // The first sentence ends in a space for the venue to follow; without a venue that space is
    // trimmed here.
    return note.trimmed();
  }
  const qint64 k = node.linksIn();
  // Without a positive count the note names no number, so it never says "linked to 0 papers".
  if (k <= 0) return QStringLiteral("Suggested: close to your library, and not in it yet.");
  return QStringLiteral("Suggested: linked to ") +
         graphCount(k, QStringLiteral("paper"), QStringLiteral("papers")) +
         QStringLiteral(" in your library, and not in it yet.");
}

// An unknown status reads as "Unread", whereas graphStatusColour gives no colour for it, and the
// pill then takes its default ink.
QString graphStatusText(const QString& status) {
  if (status == u"read") return QStringLiteral("Read");
  if (status == u"skimmed") return QStringLiteral("Skimmed");
  if (status == u"suggested") return QStringLiteral("Suggested");
  return QStringLiteral("Unread");
}

std::optional<QColor> graphStatusColour(const QString& status, const QuorvelTokens& tokens) {
  // Read and skimmed are the success and warning inks, which the dark theme
  // lightens so that the pill stays legible.
  if (status == u"read") return tokens.success;
  if (status == u"skimmed") return tokens.warning;
  // These two come from the graph's own palette and not from the tokens, so the theme passed in
  // has no effect on them.
  if (status == u"unread") return graphColour(graph_colours::kUnread);
  if (status == u"suggested") return graphColour(graph_colours::kSuggested);
  return std::nullopt;
}

namespace {

// A small rounded chip: an optional node dot and a mono caption.
class CardPill : public KitWidget {
 public:
  CardPill(QString text, std::optional<QColor> ink, std::optional<QColor> dot, bool inLibrary)
      : _text(std::move(text)), _ink(ink), _dot(dot), _inLibrary(inLibrary) {
    // Maximum makes the size hint an upper limit: a pill may be squeezed down to its minimum of 40
    // but does not stretch to fill a row.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    // The caption is painted and not held by a label, so assistive technology learns it only from
    // this name.
    setAccessibleName(_text);
  }
  [[nodiscard]] QSize sizeHint() const override {
    // The dot takes 8 and its gap 6, and the 16 is padding of 8 on both sides. A caption 30.2 wide
    // with a dot needs 60.2, rounded up to 61 so that the text is not cut.
    const double dot = _dot ? 8 + 6 : 0;
    return {int(std::ceil(16 + dot + textWidth(_text, style()))), 20};
  }
  [[nodiscard]] QSize minimumSizeHint() const override { return {40, 20}; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // The half-pixel inset puts the one-pixel border on pixel centres, which keeps it sharp.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.fill, t.borderStrong);
    double x = 8;
    if (_dot) {
      paintGraphDot(painter, QPointF(x + 4, height() / 2.0), 8, *_dot, _inLibrary, t);
      x += 14;
    }
    paintText(painter, QRectF(x, 0, std::max(0.0, width() - x - 8), height()), _text, style(),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 private:
  // Used for measuring as well as painting, so the size hint fits the text drawn. The default ink
  // is looked up on each call, while an ink given to the constructor stays as it was.
  [[nodiscard]] QuorvelTextStyle style() const {
    return type().mono(10, {.colour = _ink.value_or(tokens().inkTertiary)});
  }
  QString _text;
  std::optional<QColor> _ink;
  std::optional<QColor> _dot;
  bool _inLibrary;
};

// One metric of "Why it is this size": the value over its name.
class MetricTile : public KitWidget {
 public:
  MetricTile(QString value, QString label, bool highlighted)
      : _value(std::move(value)), _label(std::move(label)), _highlighted(highlighted) {
    // The paint code relies on this height: the value takes 7 to 27 and the label 27 to 43, which
    // leaves 7 below as above.
    setFixedHeight(50);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(_label + QStringLiteral(": ") + _value);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_highlighted)
      paintBox(painter, box, 8, withAlpha(t.accent, 0.06), withAlpha(t.accent, 0.3));
    else
      paintBox(painter, box, 8, t.canvas, t.fillStrong);
    const QuorvelType scale = type();
    const TextOptions line{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
    paintText(painter, QRectF(10, 7, width() - 20, 20), _value,
              scale.mono(14, {.colour = _highlighted ? t.accentHover : t.ink, .weight = 600}), line);
    paintText(painter, QRectF(10, 27, width() - 20, 16), _label, scale.sans(11, {.colour = t.inkTertiary}),
              line);
  }

 private:
  QString _value, _label;
  bool _highlighted;
};

// The style is handed over as a function of the type scale, not as a finished style. The label has
// no parent yet; adding it to the body's layout gives it one, which then owns it.
TextLabel* cardText(const QString& text, std::function<QuorvelTextStyle(const QuorvelType&)> style) {
  auto* label = new TextLabel(text, std::move(style));
  label->setWrap(true);
  return label;
}

TextLabel* cardSection(const QString& text) {
  auto* label = new TextLabel(text, microLabel);
  label->setAccessibleRole(QAccessible::Heading);
  label->setWrap(false);
  return label;
}

}  // namespace

// ---- GraphNeighbourRow

GraphNeighbourRow::GraphNeighbourRow(GraphNode node, double weight, QColor colour,
                                     std::function<void()> onTap, QWidget* parent)
    : DPressable(parent), _node(std::move(node)), _weight(weight), _colour(colour), _onTap(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  // Matches the painted rows: the text runs from 5 to 21 and the bar from 25 to 28, with 6 left
  // below.
  setFixedHeight(34);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFocusRingShape(8, 2, 1);
}

QString GraphNeighbourRow::text() const {
  QString text = _node.shortLabel();
  if (_node.year()) text += QStringLiteral(" · ") + QString::number(*_node.year());
  return text;
}

// The number is not limited, unlike the bar: a weight of 0.8 reads 80%, and 1.2 would read 120%
// beside a full bar.
QString GraphNeighbourRow::weightText() const { return QString::number(std::lround(_weight * 100)) + u'%'; }

// The row shows only the short label, so the full title is offered here when there is one.
QString GraphNeighbourRow::accessibleFallbackName() const {
  return _node.title().isEmpty() ? _node.shortLabel() : _node.title();
}

void GraphNeighbourRow::pressed() {
  if (_onTap) {
    // A tap can pick another node, and showNode then replaces the rows, this one among them. The
    // local copy keeps the callable alive until it returns, whatever becomes of the row.
    const auto tap = _onTap;
    tap();
  }
}

void GraphNeighbourRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  if (isHovered()) paintBox(painter, QRectF(rect()), 8, t.canvas);
  const QuorvelType scale = type();
  const TextOptions line{.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false};
  const double top = 5;
  paintGraphDot(painter, QPointF(10.5, top + 8), 9, _colour, _node.inLibrary(), t);
  const QuorvelTextStyle weightStyle = scale.mono(11, {.colour = t.inkSecondary});
  const QString weight = weightText();
  // The percentage is measured first and keeps its full width at the right edge, with 2 to spare
  // against rounding; the label gets what is left.
  const double weightWidth = textWidth(weight, weightStyle) + 2;
  const double right = width() - 6;
  paintText(painter, QRectF(right - weightWidth, top, weightWidth, 16), weight, weightStyle,
            {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  // In a row 240 wide with a weight 30 wide, right is 234 and the label gets 234 - 30 - 8 - 23 =
  // 173. The max keeps a very narrow row from giving a negative width.
  paintText(painter, QRectF(23, top, std::max(0.0, right - weightWidth - 8 - 23), 16), text(),
            scale.sans(12, {.colour = t.ink}), line);
  const QRectF track(23, top + 20, std::max(0.0, right - 23), 3);
  paintBox(painter, track, 2, t.fill);
  QRectF fill = track;
  // The clamp keeps the bar inside its track for weights outside 0 to 1.
  fill.setWidth(track.width() * std::clamp(_weight, 0.0, 1.0));
  if (fill.width() > 0) paintBox(painter, fill, 2, t.inkFaint);
}

// ---- GraphNodeCard

GraphNodeCard::GraphNodeCard(GraphController& controller, Rights rights, Actions actions, QWidget* parent)
    : QWidget(parent), _controller(controller), _rights(rights), _actions(std::move(actions)) {
  // The key the card keeps while the selection moves from node to node.
  setObjectName(QStringLiteral("graph-card"));
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Neither the scroll area nor its viewport fills its background, so the surface painted by the
  // card shows through.
  _scroll->setAutoFillBackground(false);
  _scroll->viewport()->setAutoFillBackground(false);
}

// The box is the visible card. A widget cannot paint outside itself, so it is made larger by the
// margin on each side to have room for the shadow.
void GraphNodeCard::setBox(const QRect& box) {
  setGeometry(box.adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin));
}

void GraphNodeCard::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // One pixel more than the margin, so that the content does not cover the card's border.
  const QRect inner =
      rect().adjusted(kShadowMargin + 1, kShadowMargin + 1, -kShadowMargin - 1, -kShadowMargin - 1);
  _scroll->setGeometry(inner);
  // The content is clipped to the card's rounded shape.
  QPainterPath shape = roundedPath(QRectF(0, 0, inner.width(), inner.height()), 11);
  // A mask is fixed in widget coordinates and has to be made again at each new size. Its radius of
  // 11 is the card's 12 less the border.
  _scroll->setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

void GraphNodeCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  const QRectF box = QRectF(rect()).adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin);
  // The shadows go first, so that the card's surface covers whatever part of them falls inside the
  // box.
  paintShadows(painter, box, Radii::all(12), t.shadows.raised);
  paintBox(painter, box.adjusted(0.5, 0.5, -0.5, -0.5), 12, t.surface, t.border);
}

void GraphNodeCard::showNode(const GraphNode& node) {
  // Read before the old body is taken out, because the bar's range and value depend on the widget
  // in the area.
  const int scrolled = _scroll->verticalScrollBar()->value();
  // takeWidget hands ownership back, so the old body has to be deleted here or it would leak.
  QWidget* old = _scroll->takeWidget();
  if (old) {
    old->hide();
    // The call may come from a click on a button or row in the old body. Deleting it later lets
    // that widget's handler finish first.
    old->deleteLater();
  }
  _scroll->setWidget(buildBody(node));
  _shownId = node.id();
  // The same card for another node keeps where it was scrolled to.
  _scroll->verticalScrollBar()->setValue(scrolled);
}

// Adds the parts from top to bottom. All but the neighbours come from the node passed in; those
// follow the controller's selection, so the node shown should be the selected one.
QWidget* GraphNodeCard::buildBody(const GraphNode& node) {
  auto* body = new QWidget;
  body->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 12, 12, 16);
  column->setSpacing(6);
  addHeader(column, node);
  addIdentity(column, node);
  addAction(column, node);
  addSizeTiles(column, node);
  addNeighbours(column);
  addRecentre(column, node);
  // Takes up the spare height when the body is shorter than the card, so the parts stay together
  // at the top.
  column->addStretch(1);
  return body;
}

void GraphNodeCard::addHeader(QVBoxLayout* column, const GraphNode& node) {
  auto* head = new QHBoxLayout;
  auto* where = new MonoLabel(
      node.inLibrary() ? QStringLiteral("In your library") : QStringLiteral("Not in your library"),
      &QuorvelTokens::inkTertiary, 0.06);
  // The stretch gives the caption all the spare width and pushes the close button to the right
  // edge.
  head->addWidget(where, 1);
  auto* close = new DIconButton(icons::x, QStringLiteral("Close"), guardCallback(this, [this] {
                                  // An empty pick stands for no node. The card does not hide
                                  // itself; that is left to whoever handles the callback.
                                  if (_actions.pick) _actions.pick(std::nullopt);
                                }));
  close->setButtonSize(22);
  close->setIconSize(13);
  head->addWidget(close);
  column->addLayout(head);
}

void GraphNodeCard::addIdentity(QVBoxLayout* column, const GraphNode& node) {
  GraphController& c = _controller;
  column->addWidget(
      cardText(node.title().isEmpty() ? node.shortLabel() : node.title(), [](const QuorvelType& t) {
        return t.sans(14, {.colour = t.tokens().ink, .height = 1.35, .weight = 600});
      }));
  // Venue and year are joined by a space, then set after the authors with a dot between, as in
  // "Authors · Venue 2020". Whatever is missing takes its separator with it, and with nothing at
  // all no line is added.
  QStringList venueYear;
  if (node.venue() && !node.venue()->isEmpty()) venueYear << *node.venue();
  if (node.year()) venueYear << QString::number(*node.year());
  QStringList byline;
  if (!node.authors().isEmpty()) byline << node.authors();
  if (!venueYear.isEmpty()) byline << venueYear.join(u' ');
  if (!byline.isEmpty()) {
    column->addWidget(cardText(byline.join(QStringLiteral(" · ")), [](const QuorvelType& t) {
      return t.sans(12, {.colour = t.tokens().inkTertiary});
    }));
  }

  auto* pills = new ChipFlow(6);
  auto* status = new CardPill(graphStatusText(node.status()),
                              graphStatusColour(node.status(), QuorvelTokens::of(this)), std::nullopt, false);
  status->setParent(pills);
  if (c.graph()) {
    // The dot follows the colour mode chosen in the controller, so it matches the node in the
    // graph and need not be the cluster's colour.
    const QColor colour = graphColour(colorOf(node, c.color(), c.scene().bounds));
    for (const GraphClusterInfo& cluster : c.graph()->clusters()) {
      // The first cluster with the node's id gives the pill its name; if none matches, only the
      // status pill is shown.
      if (cluster.id() != node.cluster()) continue;
      auto* pill = new CardPill(cluster.name(), std::nullopt, colour, node.inLibrary());
      pill->setParent(pills);
      break;
    }
  }
  column->addSpacing(2);
  column->addWidget(pills);
  column->addSpacing(2);
  column->addWidget(cardText(graphCardNote(node), [](const QuorvelType& t) {
    return t.sans(12, {.colour = t.tokens().inkSecondary, .height = 1.45});
  }));
}

void GraphNodeCard::addAction(QVBoxLayout* column, const GraphNode& node) {
  GraphController& c = _controller;
  // A library paper with a paper id can be opened, and one outside the library can be added by
  // those with the right. In any other case the card has no main button.
  if (node.inLibrary() && node.paperId()) {
    // Copied out because the node is a reference and may be gone by the time of the click.
    const qint64 paper = *node.paperId();
    auto* open = new DButton(QStringLiteral("Open paper"), guardCallback(this, [this, paper] {
                               if (_actions.openPaper) _actions.openPaper(paper);
                             }));
    open->setVariant(DButtonVariant::primary);
    open->setHeight(32);
    open->setExpand(true);
    column->addSpacing(4);
    column->addWidget(open);
  } else if (!node.inLibrary() && _rights.add) {
    // The price comes from the graph; 40 is used while there is none.
    const qint64 cost = c.graph() ? c.graph()->addCost() : 40;
    const GraphNode target = node;
    Action add;
    // Without the right to spend, or while an add is running, the action stays empty. The button
    // is still built, so the price remains visible.
    if (_rights.spend && !c.adding()) {
      add = guardCallback(this, [this, target] {
        if (_actions.add) _actions.add(target);
      });
    }
    auto* button = new DButton(
        QStringLiteral("Add and process · ") + QString::number(cost) + QStringLiteral(" CR"), add);
    button->setVariant(DButtonVariant::primary);
    button->setHeight(32);
    button->setExpand(true);
    button->setBusy(c.adding());
    // The reason is given only for the missing right; a running add is shown by the busy state
    // instead.
    if (!_rights.spend)
      button->setTooltip(
          QStringLiteral("Adding processes the paper on the owner’s credits, which your role cannot spend"));
    column->addSpacing(4);
    column->addWidget(button);
  }
}

void GraphNodeCard::addSizeTiles(QVBoxLayout* column, const GraphNode& node) {
  GraphController& c = _controller;
  column->addSpacing(12);
  column->addWidget(cardSection(QStringLiteral("Why it is this size")));
  column->addSpacing(2);
  auto* tiles = new QGridLayout;
  tiles->setHorizontalSpacing(9);
  tiles->setVerticalSpacing(9);
  const SizeKey keys[] = {SizeKey::citations, SizeKey::significance, SizeKey::relevance, SizeKey::draft};
  // Fills a grid of two by two row by row: i = 2, the relevance, goes to row 1, column 0. The tile
  // of the metric that sets the node sizes at present is highlighted.
  for (int i = 0; i < 4; ++i) {
    tiles->addWidget(new MetricTile(displayMetric(node, keys[i], c.scene().degreeMap),
                                    graphSizeMeta(keys[i]).label, keys[i] == c.size()),
                     i / 2, i % 2);
  }
  column->addLayout(tiles);
}

void GraphNodeCard::addNeighbours(QVBoxLayout* column) {
  GraphController& c = _controller;
  column->addSpacing(12);
  // Fetched once, so the count in the heading, the empty message and the rows below all agree.
  const auto neighbours = c.selectedNeighbours();
  auto* connected = new QHBoxLayout;
  connected->setSpacing(8);
  connected->addWidget(cardSection(QStringLiteral("Connected to")));
  connected->addWidget(new CountPill(std::nullopt, int(neighbours.size())), 0, Qt::AlignVCenter);
  connected->addStretch(1);
  column->addLayout(connected);
  if (neighbours.isEmpty()) {
    column->addWidget(
        cardText(QStringLiteral("No links above the current similarity threshold. Lower it in "
                                "Display to see weaker connections."),
                 [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary}); }));
  }
  auto* rows = new QVBoxLayout;
  rows->setSpacing(0);
  for (const auto& [neighbour, weight] : neighbours) {
    // The loop variable refers into the local list, which is gone when this method returns, so the
    // callback needs its own copy of the node.
    const GraphNode target = neighbour;
    rows->addWidget(new GraphNeighbourRow(neighbour, weight,
                                          graphColour(colorOf(neighbour, c.color(), c.scene().bounds)),
                                          guardCallback(this, [this, target] {
                                            if (_actions.pick) _actions.pick(target);
                                          })));
  }
  column->addLayout(rows);
}

void GraphNodeCard::addRecentre(QVBoxLayout* column, const GraphNode& node) {
  column->addSpacing(10);
  // Kept by value for the click, as the node reference may not last that long.
  const QString id = node.id();
  auto* centre = new DButton(QStringLiteral("Re-centre the graph here"),
                             guardCallback(this, [this, id] { _controller.centreOn(id); }));
  centre->setVariant(DButtonVariant::secondary);
  centre->setHeight(32);
  centre->setIcon(icons::layoutGrid);
  // The left alignment keeps the button at its natural width; without it the column would stretch
  // it across the card.
  column->addWidget(centre, 0, Qt::AlignLeft);
}

}  // namespace quorvel

#include "moc_graph_node_card.cpp"
