/*
 * Draws the four cards that show a library's shape: publication years, venue mix, topic trends and
 * author collaboration. LibraryShapeCharts hands the controller's current analytics to the cards,
 * at once if there are some and again on each change notice, and every card then swaps its chart
 * for an empty state when it has nothing to draw. Clicks travel the other way, through callbacks
 * passed in at construction. The collaboration card has a second source of updates: its layout
 * object reports changes of its own, and each one rebuilds the graph.
 */
#include "desktop/pages/overview/library_shape_charts.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/collaboration_network.h"
#include "desktop/pages/overview/data_colours.h"
#include "desktop/pages/overview/overview_style.h"
#include "desktop/pages/overview/topic_trends_chart.h"
#include "desktop/pages/overview/venue_mix_donut.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_overlays.h"
#include "features/graph/async_graph_layout.h"
#include "features/overview/analytics_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The charts' geometry and type; each card has its own block.
struct ShapeChartsStyle {
  int rowGap = 16;
  int yearsStretch = 3;
  int venuesStretch = 2;
  // A chart card and its header (its frame is the overview cards').
  int cardSpacing = 12;
  int headerSpacing = 10;
  double titleSize = 14;
  double capsSize = 10;
  double noteSize = 12;
  // The publication years: a column a year, its count over its bar.
  int yearsHeight = 180;
  // Free space on each side of a bar inside its slot, so neighbouring bars stand 6 apart.
  double columnSpace = 3;
  double columnGap = 4;
  double columnMaxSlot = 56;
  double barRadius = 3;
  double countSize = 9;
  double yearSize = 10;
  // A year's bar is drawn between these opacities by its share of the busiest year.
  double minBarOpacity = 0.4;
  // Added to minBarOpacity for the busiest year; the two sum to 1, so that year is fully opaque.
  double barOpacityRange = 0.6;
  double columnRingRadius = 4;
  double ringSpread = 3;
  // A venue row: its name, a bar of its share and its count.
  int topVenues = 5;
  double venueRingRadius = 6;
  // The height is binding because rows have a fixed vertical size policy; the width is only a
  // hint, as rows expand sideways.
  QSize venueHint{240, 26};
  double venuePad = 6;
  double venueBar = 72;
  double venueBarHeight = 6;
  // The width kept for the count's text, not a number of venues.
  double venueCount = 28;
  double venueGap = 10;
  double venueNameSize = 12;
  double venueCountSize = 11;
  QMargins venueListMargins{0, 4, 0, 0};
  int venueListSpacing = 4;
  // The collaboration card's controls.
  int controlsSpacing = 8;
  double controlsCapsSize = 11;
  int minimumButtonHeight = 29;
  double minimumMenuWidth = 96;
  QPoint minimumMenuOffset{0, 6};
  int notesSpacing = 2;
  int retryHeight = 30;
};
// Being constexpr, this needs every field type to be constructible at compile time, as QSize,
// QPoint and QMargins are.
constexpr ShapeChartsStyle kShapeStyle;

QuorvelTextStyle cardTitleStyle(const QuorvelType& type) {
  return type.sans(kShapeStyle.titleSize, {.weight = kOverviewPanelStyle.strongWeight});
}
QuorvelTextStyle capsStyle(const QuorvelType& type) { return type.mono(kShapeStyle.capsSize); }
QuorvelTextStyle countStyle(const QuorvelType& type) { return type.mono(kShapeStyle.countSize); }
QuorvelTextStyle yearStyle(const QuorvelType& type) { return type.mono(kShapeStyle.yearSize); }
QuorvelTextStyle noteStyle(const QuorvelType& type) {
  return type.sans(kShapeStyle.noteSize, {.colour = type.tokens().inkTertiary});
}

// Only exactly 1 takes the singular: "1 paper", but "0 papers" and "12 papers".
QString counted(qint64 count, const QString& one, const QString& many) {
  return QString::number(count) + u' ' + (count == 1 ? one : many);
}

// The result has no parent yet. Callers must add it to a card's column, whose layout then gives it
// the card as parent and owner.
EmptyState* chartEmpty(const Icon& icon, const QString& title, const QString& body,
                       QWidget* action = nullptr) {
  return new EmptyState(title, body, action, icon, kOverviewPanelStyle.emptyMargins);
}

}  // namespace

// --- frame ---------------------------------------------------------------------------------

ChartCard::ChartCard(QWidget* parent) : DCard(nullptr, kOverviewPanelStyle.cardMargins, false, parent) {
  // The cards' content goes in a column nested in the layout that DCard already has, so the
  // frame's margins stay DCard's business and this column adds none.
  _column = new QVBoxLayout();
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(kShapeStyle.cardSpacing);
  // The cast is unchecked: it relies on DCard having installed a QVBoxLayout by the time its
  // constructor returns.
  static_cast<QVBoxLayout*>(layout())->addLayout(_column);
  // Expanding sideways lets the stretch factors of the surrounding row decide the card's width.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

// Returns the row so the caller can append a control. It lands at the right edge, because the
// stretch after the title takes up the free width. An empty style falls back to the common card
// title.
QHBoxLayout* ChartCard::header(const QString& title, int height, StyleFn style) {
  auto* row = new QHBoxLayout();
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(kShapeStyle.headerSpacing);
  // One header height whether or not a control sits at the right, so the
  // titles of a row's cards line up.
  row->addStrut(height);
  auto* label = new TextLabel(title, style ? std::move(style) : StyleFn(cardTitleStyle), this);
  label->setWrap(false);
  label->setAccessibleRole(QAccessible::Heading);
  row->addWidget(label, 0, Qt::AlignVCenter);
  row->addStretch(1);
  _column->addLayout(row);
  return row;
}

// --- publication years -----------------------------------------------------------------------

QString yearLabel(qint64 year) {
  // The last two digits, padded with a zero: 2026 gives "26" and 2005 gives "05". C++ keeps the
  // sign in a remainder, so 100 is added and the remainder taken again to stay within 0 to 99;
  // year -1 gives "99".
  const qint64 twoDigits = ((year % 100) + 100) % 100;
  return QStringLiteral("%1").arg(twoDigits, 2, 10, QLatin1Char('0'));
}

double yearBarOpacity(qint64 count, qint64 yearMax) {
  // With 5 papers against a busiest year of 10 this is 0.5 * 0.6 + 0.4 = 0.7. A maximum of 0 is
  // raised to 1 to avoid dividing by zero, and the clamp holds a count above the maximum at full
  // opacity.
  return std::clamp(double(count) / double(std::max<qint64>(1, yearMax)) * kShapeStyle.barOpacityRange +

                        kShapeStyle.minBarOpacity,
                    0.0, 1.0);
}

// The column is fixed for life: height and opacity come ready from the card, and new data means
// new columns rather than an update of this one.
YearColumn::YearColumn(PublicationYearBucket bucket, double barHeight, double opacity,
                       std::function<void()> onPressed, QWidget* parent)
    : KitWidget(parent),
      _bucket(bucket),
      _barHeight(barHeight),
      _opacity(opacity),
      _onPressed(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  // Without a focus policy the column could not be reached by Tab, and its key handler would never
  // run.
  setFocusPolicy(Qt::StrongFocus);
  setFocusRingShape(kShapeStyle.columnRingRadius, kShapeStyle.ringSpread, kOverviewPanelStyle.ringAlpha);
  setToolTip(plainToolTip(QString::number(_bucket.year) + QStringLiteral(": ") +
                          counted(_bucket.count, QStringLiteral("paper"), QStringLiteral("papers"))));
}

QString YearColumn::accessibleFallbackName() const {
  // Gives the year in full, since the label painted under the bar has only its last two digits.
  return QString::number(_bucket.year) + QStringLiteral(", ") +
         counted(_bucket.count, QStringLiteral("paper"), QStringLiteral("papers"));
}

// Assistive technology, the mouse and the keyboard all end in press(), so a column behaves the
// same whichever way it is activated.
void YearColumn::doAccessibleAction(const QString&) { press(); }

void YearColumn::press() {
  // Calls a copy, so the callable stays alive even if the action leads to this column being
  // destroyed while it runs.
  const auto action = _onPressed;
  if (action) action();
}

void YearColumn::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release and only inside the column, so a press can be called off by dragging away
  // before letting go.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void YearColumn::keyPressEvent(QKeyEvent* event) {
  if (isActivationKey(event)) {
    event->accept();
    press();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void YearColumn::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelType scale = type();
  const QuorvelTextStyle year = yearStyle(scale);
  const QuorvelTextStyle count = countStyle(scale);
  const double yearHeight = year.lineHeight();
  // The column is stacked from the bottom: year label, gap, bar, gap, count. At a height of 180
  // with a 12 high label the bar stands on 180 - 12 - 4 = 164; a bar of 100 then starts at 64 and
  // its count ends at 60.
  const double base = height() - yearHeight - kShapeStyle.columnGap;
  const QRectF bar(0, base - _barHeight, width(), _barHeight);
  // A year without a bar still gets its count and label; the count then sits just above the base
  // line.
  if (_barHeight > 0) {
    painter.setOpacity(_opacity);
    painter.fillPath(roundedPath(bar, Radii{kShapeStyle.barRadius, kShapeStyle.barRadius, 0, 0}),
                     tokens().accent);
    // The painter keeps its opacity between calls, so without this reset the count and year would
    // fade along with the bar.
    painter.setOpacity(1);
  }
  const double countHeight = count.lineHeight();
  paintText(painter,
            QRectF(-kShapeStyle.columnSpace, bar.top() - kShapeStyle.columnGap - countHeight,
                   width() + 2 * kShapeStyle.columnSpace, countHeight),
            QString::number(_bucket.count), count, {Qt::AlignHCenter | Qt::AlignBottom, 1, false});
  paintText(painter,
            QRectF(-kShapeStyle.columnSpace, height() - yearHeight, width() + 2 * kShapeStyle.columnSpace,
                   yearHeight),
            yearLabel(_bucket.year), year, {Qt::AlignHCenter | Qt::AlignBottom, 1, false});
}

// The controller is kept by reference and read on each setBuckets(), so it must outlive those
// calls.
PublicationYearsCard::PublicationYearsCard(const AnalyticsController& controller,
                                           std::function<void(qint64)> onYear, QWidget* parent)
    : ChartCard(parent), _controller(controller), _onYear(std::move(onYear)) {
  QHBoxLayout* row = header(QStringLiteral("Publication years"));
  _caption = new TextLabel(QStringLiteral("CLICK A BAR TO FILTER LIBRARY"), capsStyle, this);
  _caption->setWrap(false);
  row->addWidget(_caption, 0, Qt::AlignVCenter);
  _none = new TextLabel(QStringLiteral("No publication years yet"), noteStyle, this);
  _none->setAlignment(Qt::AlignCenter);
  // The same height as the bars, so the card does not jump when one replaces the other.
  _none->setFixedHeight(kShapeStyle.yearsHeight);
  column()->addWidget(_none);
  _bars = new QWidget(this);
  _bars->setFixedHeight(kShapeStyle.yearsHeight);
  // The columns are placed by hand, not by a layout, so the card has to watch for resizes of their
  // container itself.
  _bars->installEventFilter(this);
  column()->addWidget(_bars);
  column()->addStretch(1);
  // Starts in the empty state, which sets the visibility of caption, note and bars in one place.
  setBuckets({});
}

void PublicationYearsCard::setBuckets(const QList<PublicationYearBucket>& buckets) {
  for (YearColumn* old : std::as_const(_columns)) {
    // Old columns are hidden at once so they don't overlap the new ones, but deleted later: a
    // column's own press may have led here, and its event handler must be able to finish.
    old->hide();
    old->deleteLater();
  }
  _columns.clear();
  // The maximum and the bar heights come from the controller, not from the list passed in, so the
  // buckets must belong to its current analytics or the scale will not fit them.
  const qint64 yearMax = _controller.yearMax();
  for (const PublicationYearBucket& bucket : buckets) {
    // Copied for the callback, because the loop's reference is not valid after this call.
    const qint64 year = bucket.year;
    auto* bar = new YearColumn(
        bucket, _controller.yearBarHeight(bucket), yearBarOpacity(bucket.count, yearMax),
        [this, year] {
          if (_onYear) _onYear(year);
        },
        _bars);
    // A child created under a parent that is already visible stays hidden until it is shown.
    bar->show();
    _columns.append(bar);
  }
  _caption->setVisible(!buckets.isEmpty());
  _none->setVisible(buckets.isEmpty());
  _bars->setVisible(!buckets.isEmpty());
  // Needed even when the container keeps its size, as no resize event would come to place the new
  // columns.
  placeColumns();
}

bool PublicationYearsCard::eventFilter(QObject* watched, QEvent* event) {
  // Only reacts to the resize and never swallows it; the event goes on to the base class.
  if (watched == _bars && event->type() == QEvent::Resize) placeColumns();
  return ChartCard::eventFilter(watched, event);
}

void PublicationYearsCard::placeColumns() {
  if (_columns.isEmpty()) return;
  // Equal columns, each with 3 of space on either side. A few years would
  // make slabs of the whole width: a column is at most 56 wide and the group
  // is centred.
  const double slot = std::min(kShapeStyle.columnMaxSlot, double(_bars->width()) / double(_columns.size()));
  const double start = (_bars->width() - slot * double(_columns.size())) / 2;
  for (int i = 0; i < _columns.size(); ++i) {
    const double left = start + i * slot + kShapeStyle.columnSpace;
    // Once slots are 6 wide or less nothing would be left between the spaces, so a column keeps at
    // least 1.
    const double width = std::max(1.0, slot - 2 * kShapeStyle.columnSpace);
    // Rounds outwards to whole pixels, so a fractional slot never shrinks its column.
    _columns[i]->setGeometry(QRectF(left, 0, width, kShapeStyle.yearsHeight).toAlignedRect());
  }
}

// --- venues --------------------------------------------------------------------------------

VenueRow::VenueRow(VenueBucket venue, double fraction, std::function<void()> onPressed, QWidget* parent)
    : KitWidget(parent), _venue(std::move(venue)), _fraction(fraction), _onPressed(std::move(onPressed)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setFocusRingShape(kShapeStyle.venueRingRadius, kShapeStyle.ringSpread, kOverviewPanelStyle.ringAlpha);
  setToolTip(plainToolTip(QStringLiteral("Open papers from ") + _venue.name));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize VenueRow::sizeHint() const { return kShapeStyle.venueHint; }

QString VenueRow::accessibleFallbackName() const {
  return QStringLiteral("Open papers from ") + _venue.name + QStringLiteral(", ") +
         QString::number(_venue.count) + QStringLiteral(" papers");
}

void VenueRow::doAccessibleAction(const QString&) {
  // Mouse and keyboard activation come through here too, with an empty action name, which is
  // ignored. The callback is copied for the same reason as in YearColumn::press().
  const auto action = _onPressed;
  if (action) action();
}

void VenueRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    doAccessibleAction({});
}

void VenueRow::keyPressEvent(QKeyEvent* event) {
  if (isActivationKey(event)) {
    event->accept();
    doAccessibleAction({});
    return;
  }
  KitWidget::keyPressEvent(event);
}

void VenueRow::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& set = tokens();
  const ShapeChartsStyle& s = kShapeStyle;
  if (isHovered()) paintBox(painter, QRectF(rect()), s.venueRingRadius, set.rowHover);
  // Laid out from the right, so counts and bars line up from row to row and the name takes what
  // remains. At a width of 240 the count starts at 206, the bar at 124, and the name gets 108.
  const double countLeft = width() - s.venuePad - s.venueCount;
  const double barLeft = countLeft - s.venueGap - s.venueBar;
  // Below a width of 132 nothing is left for the name; the limit keeps its rectangle from turning
  // negative.
  const double nameWidth = std::max(0.0, barLeft - s.venueGap - s.venuePad);
  const QuorvelType scale = type();
  paintText(painter, QRectF(s.venuePad, 0, nameWidth, height()), _venue.name, scale.sans(s.venueNameSize),
            {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  const double barHeight = s.venueBarHeight;
  const QRectF track(barLeft, height() / 2.0 - barHeight / 2, s.venueBar, barHeight);
  paintBox(painter, track, barHeight / 2, set.fill);
  // A share of 0 leaves just the empty track. The clamp keeps the bar inside its track: 0.5 fills
  // 36 of 72, and anything above 1 fills all of it.
  if (_fraction > 0) {
    paintBox(painter,
             QRectF(track.left(), track.top(), s.venueBar * std::clamp(_fraction, 0.0, 1.0), barHeight),
             barHeight / 2, DataColours::of(set).blue);
  }
  paintText(painter, QRectF(countLeft, 0, s.venueCount, height()), QString::number(_venue.count),
            scale.mono(s.venueCountSize), {Qt::AlignRight | Qt::AlignVCenter, 1, false});
}

VenueMixCard::VenueMixCard(std::function<void(const VenueBucket&)> onVenue, QWidget* parent)
    : ChartCard(parent), _onVenue(std::move(onVenue)) {
  QHBoxLayout* row = header(QStringLiteral("Venue mix"));
  // The switch's value is the answer to "show top venues?": false is the donut, true the list.
  _switch = new DSegmented<bool>(
      {{false, QStringLiteral("Mix")}, {true, QStringLiteral("Top venues")}}, false,
      [this](bool top) { setShowTopVenues(top); }, this);
  row->addWidget(_switch, 0, Qt::AlignVCenter);
  _empty = chartEmpty(icons::library, QStringLiteral("No venues recorded"),
                      QStringLiteral("Venue names appear here as paper metadata is added or enriched."));
  column()->addWidget(_empty);
  _donut = new VenueMixDonut({}, this);
  column()->addWidget(_donut);
  _list = new QWidget(this);
  _listColumn = new QVBoxLayout(_list);
  _listColumn->setContentsMargins(kShapeStyle.venueListMargins);
  _listColumn->setSpacing(kShapeStyle.venueListSpacing);
  // Stays in the list's column for good; refresh() shows it only while there are no rows.
  _noNamed = new TextLabel(QStringLiteral("No named venues yet."), noteStyle, _list);
  _listColumn->addWidget(_noNamed);
  column()->addWidget(_list);
  column()->addStretch(1);
  refresh();
}

bool VenueMixCard::isEmpty() const {
  // A single named venue is enough to count as data. Without one, the types decide, and "unknown"
  // does not count: 40 papers of unknown type alone leave the card empty, while 3 of a known type
  // show the donut.
  if (!_venues.isEmpty()) return false;
  qint64 known = 0;
  for (const VenueTypeBucket& bucket : _venueTypes) {
    if (bucket.type != u"unknown") known += bucket.count;
  }
  return known == 0;
}

void VenueMixCard::setBuckets(const QList<VenueBucket>& venues, const QList<VenueTypeBucket>& venueTypes) {
  _venues = venues;
  _venueTypes = venueTypes;
  _donut->setVenueTypes(_venueTypes);
  for (VenueRow* old : std::as_const(_rows)) {
    old->hide();
    old->deleteLater();
  }
  _rows.clear();
  // Takes the first five in the order given; nothing is sorted here, so the list must arrive with
  // the top venues first.
  const QList<VenueBucket> top = _venues.mid(0, kShapeStyle.topVenues);
  // Bars are relative to the largest of the rows shown, not to the whole library: counts of 8, 4
  // and 2 give 1, 0.5 and 0.25. Starting at 1 avoids a division by zero when every count is 0.
  qint64 scale = 1;
  for (const VenueBucket& venue : top) scale = std::max(scale, venue.count);
  for (const VenueBucket& venue : top) {
    auto* row = new VenueRow(
        venue, double(venue.count) / double(scale),
        [this, venue] {
          if (_onVenue) _onVenue(venue);
        },
        _list);
    // The layout also takes care of showing the row, so no show() is needed as it is for the year
    // columns.
    _listColumn->addWidget(row);
    _rows.append(row);
  }
  refresh();
}

void VenueMixCard::setShowTopVenues(bool top) {
  _top = top;
  // Keeps the switch in step when the view is chosen from code. The switch's own callback lands
  // here as well, so setValue() must not report a value it already holds, or the two would call
  // each other without end.
  _switch->setValue(top);
  refresh();
}

void VenueMixCard::refresh() {
  // Exactly one of empty state, donut and list is visible. The chosen view is kept in _top while
  // the card is empty and returns with the data.
  const bool empty = isEmpty();
  _switch->setVisible(!empty);
  _empty->setVisible(empty);
  _donut->setVisible(!empty && !_top);
  _list->setVisible(!empty && _top);
  _noNamed->setVisible(_rows.isEmpty());
}

// --- topic trends --------------------------------------------------------------------------

TopicTrendsCard::TopicTrendsCard(QWidget* parent) : ChartCard(parent) {
  QHBoxLayout* row = header(QStringLiteral("Topic trends"));
  _switch = new DSegmented<bool>(
      {{false, QStringLiteral("Counts")}, {true, QStringLiteral("Shares")}}, false,
      [this](bool shares) { setShares(shares); }, this);
  row->addWidget(_switch, 0, Qt::AlignVCenter);
  _empty = chartEmpty(icons::trendingUp, QStringLiteral("No topic history yet"),
                      QStringLiteral("Topic trends appear when papers have both a detected topic and a "
                                     "publication year."));
  column()->addWidget(_empty);
  _chart = new TopicTrendsChart({}, false, this);
  column()->addWidget(_chart);
  column()->addStretch(1);
  refresh();
}

void TopicTrendsCard::setPoints(const QList<TopicTrendPoint>& points) {
  _points = points;
  refresh();
}

void TopicTrendsCard::setShares(bool shares) {
  _shares = shares;
  // The switch's callback comes through here too, so the same rule holds as for the venue switch:
  // setting the current value must not call back.
  _switch->setValue(shares);
  refresh();
}

void TopicTrendsCard::refresh() {
  const bool empty = _points.isEmpty();
  _switch->setVisible(!empty);
  _empty->setVisible(empty);
  _chart->setVisible(!empty);
  // Also runs when there are no points, so the hidden chart does not hold on to the previous ones.
  _chart->setData(_points, _shares);
}

// --- collaboration -------------------------------------------------------------------------

QString collaborationSummary(int nodes, int authors, int links, qint64 minimum) {
  // 12 nodes, 40 authors, 9 links and a minimum of 2 read "Showing 12 of 40 returned records · 9
  // links at 2+ shared papers." The noun follows the number of authors, not of nodes.
  return QStringLiteral("Showing ") + QString::number(nodes) + QStringLiteral(" of ") +
         counted(authors, QStringLiteral("returned record"), QStringLiteral("returned records")) +
         QStringLiteral(" · ") + counted(links, QStringLiteral("link"), QStringLiteral("links")) +
         QStringLiteral(" at ") + QString::number(minimum) +
         QStringLiteral("+ shared papers. Missing links do not rule out collaboration.");
}

// Takes ownership of the layout. A caller may pass its own; a null pointer means the card creates
// one, so _layout is set from here on.
CollaborationCard::CollaborationCard(std::function<void(const AnalyticsAuthor&)> onOpen,
                                     std::unique_ptr<AsyncGraphLayout> layout, QWidget* parent)
    : ChartCard(parent),
      _onOpen(std::move(onOpen)),
      _layout(layout ? std::move(layout) : std::make_unique<AsyncGraphLayout>()) {
  QHBoxLayout* row = header(QStringLiteral("Author collaboration"));
  _controls = new QWidget(this);
  auto* controls = new QHBoxLayout(_controls);
  controls->setContentsMargins(0, 0, 0, 0);
  controls->setSpacing(kShapeStyle.controlsSpacing);
  auto* caps = new TextLabel(
      QStringLiteral("MIN SHARED PAPERS"),
      [](const QuorvelType& t) { return t.mono(kShapeStyle.controlsCapsSize); }, _controls);
  caps->setWrap(false);
  controls->addWidget(caps, 0, Qt::AlignVCenter);
  // This label is written out by hand and has to agree with the starting value of _minimum,
  // because setMinimum() changes it only when the value changes.
  _minimumButton = new DButton(QStringLiteral("1+"), {}, _controls);
  _minimumButton->setVariant(DButtonVariant::secondary);
  _minimumButton->setHeight(kShapeStyle.minimumButtonHeight);
  _minimumButton->setTrailingIcon(icons::chevronDown);
  _minimumButton->setTooltip(QStringLiteral("Minimum shared papers"));
  _menu = new DMenu({},
                    DMenuOptions{.width = kShapeStyle.minimumMenuWidth,
                                 .checkable = true,
                                 .alignmentOffset = kShapeStyle.minimumMenuOffset},
                    this);
  _minimumButton->setOnPressed([this] {
    // The items are made afresh at every press, so the check mark follows the current minimum.
    _menu->setItems(menuItems());
    _menu->toggle(_minimumButton);
  });
  controls->addWidget(_minimumButton, 0, Qt::AlignVCenter);
  row->addWidget(_controls, 0, Qt::AlignVCenter);

  _empty = chartEmpty(icons::users, QStringLiteral("No authors recorded"),
                      QStringLiteral("Add authors to paper metadata to reveal collaboration patterns."));
  column()->addWidget(_empty);
  _notes = new QWidget(this);
  auto* notes = new QVBoxLayout(_notes);
  notes->setContentsMargins(0, 0, 0, 0);
  notes->setSpacing(kShapeStyle.notesSpacing);
  notes->addWidget(
      new TextLabel(QStringLiteral("Sample of up to 40 top author records. Known external IDs are "
                                   "grouped; other records may count the same person more than once."),
                    noteStyle, _notes));
  _summary = new TextLabel({}, noteStyle, _notes);
  notes->addWidget(_summary);
  column()->addWidget(_notes);
  auto* retry = new DButton(QStringLiteral("Try again"), [this] {
    _layout->retry();
    // Provisional positions at once while the worker lays the network out again.
    build();
  });
  retry->setVariant(DButtonVariant::secondary);
  retry->setHeight(kShapeStyle.retryHeight);
  _failure = chartEmpty(icons::triangleAlert, QStringLiteral("The network could not be laid out"),
                        QStringLiteral("Try laying it out again."), retry);
  column()->addWidget(_failure);
  _network = new CollaborationNetwork(
      [this](const AnalyticsAuthor& author) {
        if (_onOpen) _onOpen(author);
      },
      this);
  column()->addWidget(_network);
  column()->addStretch(1);

  // The layout reports when its state changes, such as when positions are ready or have failed;
  // build() then asks it again and picks up the result.
  connect(_layout.get(), &ChangeNotifier::changed, this, [this] { build(); });
  // Builds once without authors, so the empty state is in place before any analytics arrive.
  build();
}

CollaborationCard::~CollaborationCard() {
  // Disconnected before it is disposed, so that a last notification cannot call build() on a card
  // that is being destroyed.
  _layout->disconnect(this);
  _layout->dispose();
}

QList<DMenuItem> CollaborationCard::menuItems() {
  QList<DMenuItem> items;
  for (const qint64 n : {1, 2, 3}) {
    DMenuItem item;
    item.label = QString::number(n) + u'+';
    item.current = n == _minimum;
    item.checked = n == _minimum;
    // Captures the number by value, since the item outlives the loop.
    item.onSelected = [this, n] { setMinimum(n); };
    items.append(item);
  }
  return items;
}

void CollaborationCard::setAuthors(const QList<AnalyticsAuthor>& authors,
                                   const QList<AnalyticsCollaboration>& collaborations) {
  // The controller notifies for any change, and laying out the network is costly, so lists that
  // still share their data with the stored ones are skipped. This compares storage, not contents:
  // an equal list built separately is laid out again. Empty lists may count as shared, so
  // _hasAuthors lets the first call through regardless.
  if (_hasAuthors && authors.isSharedWith(_authors) && collaborations.isSharedWith(_collaborations)) return;
  _hasAuthors = true;
  // Keeping these copies also keeps the shared data alive, so a later list cannot reuse its memory
  // and pass for the same one.
  _authors = authors;
  _collaborations = collaborations;
  build();
}

void CollaborationCard::setMinimum(qint64 minimum) {
  // Choosing the current minimum again costs no rebuild.
  if (minimum == _minimum) return;
  _minimum = minimum;
  _minimumButton->setLabel(QString::number(_minimum) + u'+');
  build();
}

void CollaborationCard::build() {
  AsyncGraphLayout* layout = _layout.get();
  // The graph is made from scratch for the current authors and minimum, with resolve() supplying
  // positions. These may be provisional; when better ones are ready the layout's change signal
  // leads back here.
  _graph =
      buildCollaborationGraph(_authors, _collaborations, _minimum,
                              [layout](const LayoutRequest& request) { return layout->resolve(request); });
  ++_builds;
  _network->setGraph(_graph);
  // Has to come last, as it reads the new graph's size and the layout's error after resolve() has
  // run.
  refresh();
}

void CollaborationCard::refresh() {
  const bool empty = _authors.isEmpty();
  // An error only matters when there are authors; without them the empty state wins, so it never
  // appears together with the failure message.
  const bool failed = !empty && _layout->error() != nullptr;
  _controls->setVisible(!empty);
  _empty->setVisible(empty);
  _notes->setVisible(!empty);
  _failure->setVisible(failed);
  _network->setVisible(!empty && !failed);
  // The nodes and links are those left in the graph at this minimum, while the total is every
  // author received. The text stays up when the layout fails.
  _summary->setText(collaborationSummary(int(_graph.nodes.size()), int(_authors.size()),
                                         int(_graph.links.size()), _minimum));
}

// --- section -------------------------------------------------------------------------------

LibraryShapeCharts::LibraryShapeCharts(AnalyticsController& controller, LibraryShapeLinks links,
                                       QWidget* parent)
    : KitWidget(parent), _controller(&controller) {
  _years = new PublicationYearsCard(controller, links.onYear, this);
  _venues = new VenueMixCard(links.onVenue, this);
  _trends = new TopicTrendsCard(this);
  // The empty layout argument makes the card create its own.
  _collaboration = new CollaborationCard(links.onAuthor, {}, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kShapeStyle.rowGap);
  auto* first = new QHBoxLayout();
  first->setSpacing(kShapeStyle.rowGap);
  // The first row is shared 3 to 2: of 1016, 16 go to the gap, leaving about 600 for the years and
  // 400 for the venues.
  first->addWidget(_years, kShapeStyle.yearsStretch);
  first->addWidget(_venues, kShapeStyle.venuesStretch);
  auto* second = new QHBoxLayout();
  second->setSpacing(kShapeStyle.rowGap);
  second->addWidget(_trends, 1);
  second->addWidget(_collaboration, 1);
  column->addLayout(first);
  column->addLayout(second);
  // Passing this as context ends the connection with the section. While the controller has no
  // analytics the cards keep what they last showed.
  connect(&controller, &ChangeNotifier::changed, this, [this] {
    if (_controller && _controller->analytics()) setAnalytics(*_controller->analytics());
  });
  // Analytics that are already there may not be announced again, so they are taken now; the cards
  // must exist by this point.
  if (controller.analytics()) setAnalytics(*controller.analytics());
}

void LibraryShapeCharts::setAnalytics(const LibraryAnalytics& analytics) {
  // Each call replaces the year columns and venue rows, while the collaboration card skips lists
  // it already holds.
  _years->setBuckets(analytics.publicationYears);
  _venues->setBuckets(analytics.venues, analytics.venueTypes);
  _trends->setPoints(analytics.topicTrends);
  _collaboration->setAuthors(analytics.authors, analytics.collaborations);
}

}  // namespace quorvel

#include "moc_library_shape_charts.cpp"
