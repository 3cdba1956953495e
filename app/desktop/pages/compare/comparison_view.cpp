/*
 * Builds the page for one comparison: a header, then a scrolling body with paper cards, one tile
 * per analysis kind, and a panel for the latest run of the kind chosen. The fixed widgets are
 * created once in the constructor; after that each change of the controller runs rebuild(), which
 * reads the current comparison and pushes it into them. The costlier parts (paper cards, run
 * controls, state panel) are guarded by string keys and replaced when their key changes, so
 * ordinary notifications leave them in place. Taps go the other way, to the controller for
 * choosing a kind and to the callbacks in the options for the rest. The small painted classes at
 * the top draw themselves from theme tokens and the numbers in one shared style struct.
 */
#include "desktop/pages/compare/comparison_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/compare/compare_layout.h"
#include "desktop/pages/compare/evidence_table.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "features/compare/compare_controller.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Any kind without a test of its own, methodology among them, gets the flask.
Icon kindIcon(const QString& kind) {
  if (kind == u"table") return icons::layoutGrid;
  if (kind == u"gaps") return icons::fileSearch;
  if (kind == u"agreements") return icons::messageSquare;
  return icons::flaskConical;
}

// The view's geometry and type; each painted part has its own block.
struct ComparisonViewStyle {
  double textHeight = 1.4;
  double metaSpacing = 0.04;
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
  // A state panel and its dashed border.
  double panelRadius = 12;
  // The dash numbers reach only panels built with the dashed flag; the other panels get a plain
  // outline from paintBox.
  double dashWidth = 1;
  double dashLength = 5;
  double dashGap = 4;
  // A paper card in the strip.
  int cardHeight = 58;
  // Cards ask for the maximum width and may be squeezed to the minimum before the strip has to
  // scroll. Five cards with four gaps of 9 want 5 × 230 + 36 = 1186 pixels and can shrink to 5 ×
  // 190 + 36 = 986.
  int cardMinWidth = 190;
  int cardMaxWidth = 230;
  double cardRadius = 10;
  double cardPad = 12;
  double cardTitleTop = 10;
  double cardTitleHeight = 18;
  double cardLineTop = 31;
  double cardLineHeight = 16;
  double cardTitleSize = 13;
  // The header's selected-papers button.
  int papersButtonHeight = 30;
  double papersButtonRadius = 8;
  double papersButtonPad = 10;
  double papersIcon = 14;
  // Centres the icon by arithmetic: (30 − 14) / 2 = 8. It has to follow any change of the button
  // height or the icon size.
  double papersIconTop = 8;
  double papersIconGap = 6;
  double papersCountGap = 8;
  double papersChevronSpace = 18;
  double papersLabelSize = 12;
  double papersCountSize = 11;
  // A kind tile: its ring, the halo of the chosen one, and its lines.
  int tileMinHeight = 96;
  int tileHeight = 104;
  // Room kept free around the tile's box for the halo. The halo reaches 2 pixels beyond the box,
  // so with 2.5 it ends half a pixel inside the widget; a smaller inset would clip it.
  double tileInset = 2.5;
  double tileHalo = 2;
  // The tile radius plus the halo width, 10 + 2, which keeps the two rounded corners concentric.
  double tileHaloRadius = 12;
  double tileHaloAlpha = 0.07;
  double tileRadius = 10;
  double tilePad = 14;
  double tileIcon = 18;
  double tileStatusGap = 8;
  double tileLabelTop = 42;
  double tileCopyTop = 62;
  double tileCopyBottomGap = 4;
  double tileLineHeight = 18;
  double tileStatusSize = 10;
  double tileLabelSize = 13;
  double tileCopySize = 12;
  double tileCopyHeight = 1.35;
  int tileCopyLines = 2;
  // The run controls.
  int runSpacing = 10;
  int checkMaxWidth = 360;
  QMargins checkMargins{10, 6, 10, 6};
  int checkSpacing = 8;
  int runButtonHeight = 34;
  double smallSize = 12;
  // The header.
  QMargins headerMargins{24, 14, 16, 14};
  int headerSpacing = 10;
  int titlesSpacing = 2;
  double titleSize = 19;
  QSize exportRule{1, 20};
  double menuWidth = 256;
  // The body: the papers strip, the tiles and the heading of the kind shown.
  QMargins bodyMargins{24, 20, 24, 32};
  // Weighed against a stretch of 1 on either side, the content takes nearly the whole width until
  // it reaches its maximum; from there the side stretches share what is left and keep it centred.
  int contentStretch = 100;
  // Taller than the 58 pixel cards by 14, since the strip's horizontal scroll bar has to fit
  // within the same fixed height.
  int stripHeight = 72;
  int stripSpacing = 9;
  int afterStrip = 14;
  int afterTiles = 22;
  int headRowSpacing = 16;
  int headingsSpacing = 4;
  double headingSize = 17;
  int afterHead = 16;
  // The panels of a kind's latest run.
  QMargins nonePanelMargins{24, 28, 24, 28};
  int nonePanelSpacing = 6;
  double noneTitleSize = 15;
  double noneCopySize = 13;
  int beforeSuggestions = 14;
  int suggestionsMaxWidth = 720;
  QMargins suggestionsMargins{0, 12, 0, 0};
  int suggestionsSpacing = 8;
  int pillGap = 6;
  QMargins pillMargins{10, 4, 10, 4};
  QMargins runningMargins{20, 18, 20, 18};
  int runningSpacing = 14;
  int spinnerSize = 18;
  int spinnerStroke = 2;
  double runningTitleSize = 14;
  QMargins failedMargins{18, 14, 18, 14};
  double failedSize = 13;
  int resultSpacing = 12;
};
// Shared by all the widgets below; a single constant, so a size that both a size hint and a paint
// method use cannot drift apart.
constexpr ComparisonViewStyle kViewStyle;

// Returns a function, not a finished style. The colour is kept as a pointer to a token member and
// looked up on each call, so a call made with another theme's type gets that theme's colour.
StyleFn sansStyle(double size, ColourRole colour = &QuorvelTokens::ink,
                  int weight = kViewStyle.regularWeight) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size,
                     {.colour = type.tokens().*colour, .height = kViewStyle.textHeight, .weight = weight});
  };
}

// A panel painted from the theme by role, with an optional dashed border.
class StatePanel : public KitWidget {
 public:
  // Takes roles, not colours, for the same reason: they are resolved against tokens() at each
  // paint. Giving the same role twice, as the header does, makes the outline merge with the fill.
  StatePanel(ColourRole fill, ColourRole border, bool dashed)
      : _fill(fill), _border(border), _dashed(dashed) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // Moves the edges half a pixel inwards so that a one pixel outline falls on whole pixels; on
    // the integer edge antialiasing would smear it over two and the outer half would be cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const ComparisonViewStyle& s = kViewStyle;
    // The dashed case asks paintBox for the fill alone and draws the border over it. Passing the
    // border colour there too would put a solid line behind the dashes.
    if (_dashed) {
      paintBox(painter, box, s.panelRadius, t.*_fill);
      DashedBorderPainter{_border, s.panelRadius, s.dashWidth, s.dashLength, s.dashGap}.paint(painter, size(),
                                                                                              t);
    } else {
      paintBox(painter, box, s.panelRadius, t.*_fill, t.*_border);
    }
  }

 private:
  ColourRole _fill;
  ColourRole _border;
  bool _dashed;
};

// A card of one compared paper in the strip.
class PaperCard : public HoverTap {
 public:
  // Reads all it needs from the paper here and keeps no reference to it, so the card may outlive
  // the workspace object it was built from.
  PaperCard(const ComparisonPaper& paper, const OpenComparedPaper& onOpen) : _title(paper.title()) {
    const auto year = paper.year();
    // Gives, for example, "2021 · " followed by the readiness label, or "NO DATE · " and the label
    // when the paper has no year.
    _line = (year ? QString::number(*year) : QStringLiteral("NO DATE")) + QStringLiteral(" · ") +
            readinessLabel(paper);
    setSemanticLabel(_title.isEmpty() ? QStringLiteral("Untitled") : _title);
    // Qt decides by itself whether a tool tip is rich text, so the title is passed through
    // plainToolTip first.
    setToolTip(plainToolTip(_title));
    setFixedHeight(kViewStyle.cardHeight);
    setMinimumWidth(kViewStyle.cardMinWidth);
    setMaximumWidth(kViewStyle.cardMaxWidth);
    const qint64 id = paper.id();
    // The tap is installed only for an available paper and a callback that is set; calling an
    // empty std::function would throw. The id is captured by value because the paper reference
    // ends with the constructor.
    if (!paper.unavailable() && onOpen) setOnTap([onOpen, id] { onOpen(id, std::nullopt); });
    _unavailable = paper.unavailable();
  }
  [[nodiscard]] QSize sizeHint() const override { return {kViewStyle.cardMaxWidth, kViewStyle.cardHeight}; }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    const ComparisonViewStyle& s = kViewStyle;
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.cardRadius, t.surface,
             hovered ? t.borderHeavy : t.border);
    const double lineWidth = width() - 2 * s.cardPad;
    paintText(painter, QRectF(s.cardPad, s.cardTitleTop, lineWidth, s.cardTitleHeight), _title,
              type().sans(s.cardTitleSize, {.weight = s.mediumWeight}), {Qt::AlignLeft, 1, false});
    paintText(painter, QRectF(s.cardPad, s.cardLineTop, lineWidth, s.cardLineHeight), _line,
              ThreadsType::monoMeta(type(), _unavailable ? t.dangerInk : t.inkTertiary, s.metaSpacing),
              {Qt::AlignLeft, 1, false});
  }

 private:
  QString _title;
  QString _line;
  bool _unavailable = false;
};

}  // namespace

// The header's button of the papers a comparison reads.
class SelectedPapersButton : public HoverTap {
 public:
  SelectedPapersButton() { setFixedHeight(kViewStyle.papersButtonHeight); }
  // An empty onTap means the papers may be seen but not changed: the label is worded differently
  // and the chevron is left out.
  void set(qint64 count, std::function<void()> onTap) {
    _count = count;
    // Must be read before onTap is moved from below; afterwards the function's state is
    // unspecified and the test would mean nothing.
    const bool changeable = static_cast<bool>(onTap);
    const QString label = changeable ? QStringLiteral("Change the papers this comparison reads")
                                     : QStringLiteral("The papers this comparison reads");
    setSemanticLabel(label);
    setToolTip(plainToolTip(label));
    setOnTap(std::move(onTap));
    _changeable = changeable;
    // The hint depends on the digits of the count and on the chevron, so the layout has to ask
    // again; update() alone would repaint at the old width.
    updateGeometry();
    update();
  }
  // Adds up the same steps that paintContent() walks through, so the two must change together.
  // With 100 pixels of text the width is 10 + 14 + 6 + 100 + 8 + 18 + 10 = 166, or 148 without the
  // chevron. Rounding up keeps a fraction of a pixel from cutting the last digit.
  [[nodiscard]] QSize sizeHint() const override {
    const ComparisonViewStyle& s = kViewStyle;
    const double text = textWidth(QStringLiteral("Selected papers"),
                                  type().sans(s.papersLabelSize, {.weight = s.mediumWeight})) +
                        textWidth(QString::number(_count), type().mono(s.papersCountSize));
    return {static_cast<int>(std::ceil(s.papersButtonPad + s.papersIcon + s.papersIconGap + text +
                                       s.papersCountGap + (_changeable ? s.papersChevronSpace : 0) +
                                       s.papersButtonPad)),
            s.papersButtonHeight};
  }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    const ComparisonViewStyle& s = kViewStyle;
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.papersButtonRadius,
             hovered ? t.fill : t.surface, t.border);
    // A running left edge: the icon starts at 10, the label at 30, and the count 8 pixels after
    // the measured end of the label.
    double x = s.papersButtonPad;
    paintIcon(painter, QRectF(x, s.papersIconTop, s.papersIcon, s.papersIcon), icons::fileText, s.papersIcon,
              t.inkSecondary);
    x += s.papersIcon + s.papersIconGap;
    const QuorvelTextStyle label =
        type().sans(s.papersLabelSize, {.colour = t.ink, .weight = s.mediumWeight});
    paintText(painter, QRectF(x, 0, width() - x, height()), QStringLiteral("Selected papers"), label,
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    x += textWidth(QStringLiteral("Selected papers"), label) + s.papersCountGap;
    paintText(painter, QRectF(x, 0, width() - x, height()), QString::number(_count),
              type().mono(s.papersCountSize, {.colour = t.inkTertiary}),
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    // Placed from the right edge, unlike the rest. At the hinted width the count ends 28 pixels
    // before that edge and the chevron begins 24 before it, which leaves 4 between them.
    if (_changeable)
      paintIcon(
          painter,
          QRectF(width() - s.papersButtonPad - s.papersIcon, s.papersIconTop, s.papersIcon, s.papersIcon),
          icons::chevronDown, s.papersIcon, t.inkTertiary);
  }

 private:
  qint64 _count = 0;
  bool _changeable = false;
};

// ---- KindTile ------------------------------------------------------------------------------

KindTile::KindTile(Options options, QWidget* parent) : HoverTap(parent) {
  setMinimumHeight(kViewStyle.tileMinHeight);
  setOptions(std::move(options));
}

// The one way data gets into a tile, used by the constructor and by each rebuild of the view. It
// replaces the options whole, so a caller must pass the callback and the selection again each
// time.
void KindTile::setOptions(Options options) {
  _options = std::move(options);
  setObjectName(QStringLiteral("analysis-tile-") + _options.kind);
  setSemanticLabel(kindInfo(_options.kind).label);
  setSelected(_options.selected);
  setOnTap(_options.onTap);
  update();
}

QColor KindTile::statusColour() const {
  const QuorvelTokens& t = tokens();
  // A missing status becomes an empty string and ends at the accent, as does a status not listed
  // here, such as "queued". The colour is asked for only when there is a status to draw.
  const QString status = _options.status.value_or(QString());
  if (status == u"complete") return t.success;
  if (status == u"failed") return t.danger;
  if (status == u"outdated") return t.warning;
  return t.accent;
}

void KindTile::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  const ComparisonViewStyle& s = kViewStyle;
  // All positions below count from this inset box, not from the widget's own corner.
  const QRectF box = QRectF(rect()).adjusted(s.tileInset, s.tileInset, -s.tileInset, -s.tileInset);
  if (_options.selected) {
    // A faint halo of the accent around the chosen tile.
    paintBox(painter, box.adjusted(-s.tileHalo, -s.tileHalo, s.tileHalo, s.tileHalo), s.tileHaloRadius,
             withAlpha(t.accent, s.tileHaloAlpha));
    paintBox(painter, box, s.tileRadius, t.canvas, t.ink);
  } else {
    paintBox(painter, box, s.tileRadius, t.surface, hovered ? t.borderHeavy : t.border);
  }
  const KindInfo& info = kindInfo(_options.kind);
  paintIcon(painter, QRectF(box.left() + s.tilePad, box.top() + s.tilePad, s.tileIcon, s.tileIcon),
            kindIcon(_options.kind), s.tileIcon, _options.selected ? t.accent : t.inkTertiary);
  if (_options.status) {
    // Starts after the icon, at 14 + 18 + 8 = 40, and the width leaves 14 free at the right. Being
    // right-aligned, the status ends in line with the tile's padding and a long one cannot run
    // over the icon.
    const double statusLeft = s.tilePad + s.tileIcon + s.tileStatusGap;
    paintText(painter,
              QRectF(box.left() + statusLeft, box.top() + s.tilePad, box.width() - (statusLeft + s.tilePad),
                     s.tileLineHeight),
              _options.status->toUpper(),
              type().mono(s.tileStatusSize, {.colour = statusColour(), .weight = s.strongWeight}),
              {Qt::AlignRight | Qt::AlignVCenter, 1, false});
  }
  const double lineWidth = box.width() - 2 * s.tilePad;
  paintText(painter, QRectF(box.left() + s.tilePad, box.top() + s.tileLabelTop, lineWidth, s.tileLineHeight),
            info.label, type().sans(s.tileLabelSize, {.weight = s.strongWeight}), {Qt::AlignLeft, 1, false});
  // The copy gets what remains below its top. In a tile 104 high the box is 99, so 99 − (62 + 4) =
  // 33 pixels are left, against 2 × 12 × 1.35 = 32.4 for its two lines; little can be taken from
  // the tile height before the second line suffers.
  paintText(painter,
            QRectF(box.left() + s.tilePad, box.top() + s.tileCopyTop, lineWidth,
                   box.height() - (s.tileCopyTop + s.tileCopyBottomGap)),
            info.copy, type().sans(s.tileCopySize, {.colour = t.inkSecondary, .height = s.tileCopyHeight}),
            {Qt::AlignLeft, s.tileCopyLines, true});
}

// ---- KindTiles -----------------------------------------------------------------------------

KindTiles::KindTiles(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Analyses"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The tiles are made once, from the same list that rebuild() walks later, and hold empty options
  // until then. Their order here is their order on the page.
  for (const KindInfo& kind : analysisKinds()) {
    auto* tile = new KindTile({kind.id, std::nullopt, false, {}}, this);
    _tiles << tile;
  }
}

// The namespace in front is needed: a bare tilesPerRow would find this member and call itself
// without end.
int KindTiles::tilesPerRow(double width) { return quorvel::tilesPerRow(width); }

// Returns null for an unknown kind. rebuild() uses the result unchecked, which holds because it
// asks only for ids from analysisKinds().
KindTile* KindTiles::tile(const QString& kind) const {
  for (KindTile* tile : _tiles) {
    if (tile->options().kind == kind) return tile;
  }
  return nullptr;
}

// Uses the stored view width once there is one, so the height agrees with the number of columns
// lay() will place, and the offered width only before that. Rows are rounded up: four tiles at
// three per row give (4 + 3 − 1) / 3 = 2 rows, so 2 × 104 plus one gap. The count per row is a
// divisor here and in lay(), so it must be at least 1.
int KindTiles::heightForWidth(int width) const {
  const int perRow = tilesPerRow(_viewWidth > 0 ? _viewWidth : width);
  const int rows = (static_cast<int>(_tiles.size()) + perRow - 1) / perRow;
  return rows * kViewStyle.tileHeight + (rows - 1) * static_cast<int>(compare_layout::tileGap);
}

// Acts only when the number per row changes, since only that alters the height. A change of the
// tiles' own width within the same number of columns is handled by resizeEvent().
void KindTiles::setViewWidth(int width) {
  if (width == _viewWidth) return;
  const int before = perRow();
  _viewWidth = width;
  if (perRow() == before) return;
  updateGeometry();
  lay();
}

void KindTiles::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  lay();
}

void KindTiles::lay() {
  const int perRow = this->perRow();
  // The width left after the gaps, shared equally. If the gap were 10, a width of 620 at three per
  // row would give (620 − 20) / 3 = 200 and columns at 0, 210 and 420. It stays a double and each
  // position is cut to an integer on its own, so rounding does not add up across the row.
  const double w = (width() - (perRow - 1) * compare_layout::tileGap) / perRow;
  for (int i = 0; i < _tiles.size(); ++i) {
    const int row = i / perRow;
    const int column = i % perRow;
    _tiles[i]->setGeometry(QRect(static_cast<int>(column * (w + compare_layout::tileGap)),
                                 static_cast<int>(row * (kViewStyle.tileHeight + compare_layout::tileGap)),
                                 static_cast<int>(w), kViewStyle.tileHeight));
  }
}

// ---- RunControls ---------------------------------------------------------------------------

RunControls::RunControls(QString kind, std::optional<ComparativeAnalysis> latest, bool quoting,
                         std::function<void(const QString&, Json, std::optional<QString>)> onRun,
                         QWidget* parent)
    : QWidget(parent),
      _kind(std::move(kind)),
      _latest(std::move(latest)),
      _quoting(quoting),
      _onRun(std::move(onRun)) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  const ComparisonViewStyle& s = kViewStyle;
  row->setSpacing(s.runSpacing);
  // Starts from the choice of the previous run. It is read for each kind, though only gaps shows a
  // box to change it.
  _checkExternal = previousExternalCheck(_latest);
  // For the other kinds no box is made and _check stays null, which setCheckExternal() allows for.
  if (_kind == u"gaps") {
    auto* box = new HoverTap;
    box->setObjectName(QStringLiteral("analysis-check-external"));
    box->setSemanticLabel(QStringLiteral("Check Semantic Scholar for newer work"));
    box->setMaximumWidth(s.checkMaxWidth);
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(s.checkMargins);
    inner->setSpacing(s.checkSpacing);
    // The checkbox and the tap on the surrounding row both end in setCheckExternal(), so the
    // stored value and the tick move together whichever is pressed.
    _check = new DCheckbox(_checkExternal, [this](bool value) { setCheckExternal(value); });
    _check->setAccessibleName(QStringLiteral("Check Semantic Scholar for newer work"));
    inner->addWidget(_check);
    auto* label = new TextLabel(QStringLiteral("Check Semantic Scholar for newer work outside this library"),
                                sansStyle(s.smallSize, &QuorvelTokens::inkSecondary));
    label->setWrap(true);
    inner->addWidget(label, 1);
    box->setOnTap([this] { setCheckExternal(!_checkExternal); });
    row->addWidget(box);
  }
  _run = new DButton;
  _run->setObjectName(QStringLiteral("analysis-run"));
  _run->setHeight(s.runButtonHeight);
  row->addWidget(_run);
  // Comes last because refresh() writes to the button made just above.
  refresh();
}

// Leaves the external check alone, so a tick the user has just changed survives a status update of
// the same run.
void RunControls::setLatest(std::optional<ComparativeAnalysis> latest, bool quoting) {
  _latest = std::move(latest);
  _quoting = quoting;
  refresh();
}

void RunControls::setCheckExternal(bool value) {
  _checkExternal = value;
  if (_check) _check->setValue(value);
}

// Derives the whole look of the button from the latest run and the quoting flag. Any earlier run
// turns it into a quieter rerun button, and while a run is going or a quote is being fetched the
// press action is empty, so a second press starts nothing.
void RunControls::refresh() {
  const bool rerun = _latest.has_value();
  _run->setLabel(rerun ? QStringLiteral("Rerun analysis") : QStringLiteral("Run analysis"));
  _run->setVariant(rerun ? DButtonVariant::secondary : DButtonVariant::primary);
  _run->setIcon(rerun ? icons::refreshCw : icons::sparkles);
  _run->setBusy(_quoting);
  const bool running = _latest && _latest->isRunning();
  _run->setOnPressed(running || _quoting ? Action() : Action([this] { run(); }));
}

// The choice is worked out at the press, not when the button is set up, so it takes in the current
// tick and the run last given to setLatest().
void RunControls::run() {
  if (!_onRun) return;
  const RunChoice choice = runChoice(_kind, _latest, _checkExternal);
  _onRun(_kind, choice.parameters, choice.rerunId);
}

// ---- ComparisonView ------------------------------------------------------------------------

ComparisonView::ComparisonView(CompareController& controller, Options options, QWidget* parent)
    : QWidget(parent), _controller(controller), _options(std::move(options)) {
  setObjectName(QStringLiteral("comparison-view"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  // Header and body have to exist before the first rebuild(), which writes to their labels, tiles
  // and layouts without checking them.
  outer->addWidget(buildHeader());
  auto* rule = new StatePanel(&QuorvelTokens::divider, &QuorvelTokens::divider, false);
  rule->setFixedHeight(1);
  outer->addWidget(rule);

  outer->addWidget(buildBody(), 1);

  // With the view as context object, Qt drops the connection when the view is destroyed and no
  // later change can reach it.
  connect(&_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
}

// The title and meta, the selected papers, export and the options menu.
QWidget* ComparisonView::buildHeader() {
  auto* header = new StatePanel(&QuorvelTokens::canvas, &QuorvelTokens::canvas, false);
  auto* headRow = new QHBoxLayout(header);
  const ComparisonViewStyle& s = kViewStyle;
  headRow->setContentsMargins(s.headerMargins);
  headRow->setSpacing(s.headerSpacing);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(s.titlesSpacing);
  _title = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.serif(kViewStyle.titleSize, {.weight = kViewStyle.strongWeight});
  });
  _title->setMaxLines(1);
  _title->setWrap(false);
  _title->setAccessibleRole(QAccessible::Heading);
  titles->addWidget(_title);
  _meta = new TextLabel(QString(), [](const QuorvelType& type) {
    return ThreadsType::monoMeta(type, type.tokens().inkTertiary, kViewStyle.metaSpacing);
  });
  _meta->setObjectName(QStringLiteral("comparison-meta"));
  _meta->setMaxLines(1);
  _meta->setWrap(false);
  titles->addWidget(_meta);
  headRow->addLayout(titles, 1);
  _papersButton = new SelectedPapersButton;
  _papersButton->setObjectName(QStringLiteral("comparison-papers"));
  headRow->addWidget(_papersButton);
  _exportRule = new StatePanel(&QuorvelTokens::divider, &QuorvelTokens::divider, false);
  _exportRule->setFixedSize(s.exportRule);
  headRow->addWidget(_exportRule);
  // Reads the callback from _options at the press, so a later setOptions() takes effect without a
  // new button.
  _export = new DIconButton(icons::download, QStringLiteral("Export evidence table as CSV"), [this] {
    if (_options.onExport) _options.onExport(QStringLiteral("csv"));
  });
  _export->setObjectName(QStringLiteral("comparison-export"));
  headRow->addWidget(_export);
  // An empty menu to begin with; rebuild() replaces it. The button's action looks up _menu when
  // pressed and therefore finds the menu of that moment.
  _menu = new DMenu({}, {}, this);
  _menuButton = new DIconButton(icons::ellipsis, QStringLiteral("Comparison options"),
                                [this] { _menu->toggle(_menuButton); });
  _menuButton->setObjectName(QStringLiteral("comparison-options"));
  headRow->addWidget(_menuButton);
  return header;
}

// The scrolling body: the papers strip, the kind tiles, the heading of the
// kind shown; the state of its latest run goes in below them.
QWidget* ComparisonView::buildBody() {
  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* page = new QWidget;
  _scroll->setWidget(page);
  auto* centre = new QHBoxLayout(page);
  const ComparisonViewStyle& s = kViewStyle;
  centre->setContentsMargins(s.bodyMargins);
  auto* content = new QWidget;
  content->setMaximumWidth(static_cast<int>(compare_layout::bodyMaxWidth));
  // Two light stretches around a heavy one: the column fills a narrow window and stays centred in
  // a wide one.
  centre->addStretch(1);
  centre->addWidget(content, s.contentStretch);
  centre->addStretch(1);
  _body = new QVBoxLayout(content);
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(0);

  auto* strip = new QScrollArea;
  strip->setObjectName(QStringLiteral("comparison-papers-strip"));
  strip->setFrameShape(QFrame::NoFrame);
  strip->setWidgetResizable(true);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setFixedHeight(s.stripHeight);
  _papersStrip = new QWidget;
  _papersRow = new QHBoxLayout(_papersStrip);
  _papersRow->setContentsMargins(0, 0, 0, 0);
  _papersRow->setSpacing(s.stripSpacing);
  strip->setWidget(_papersStrip);
  _body->addWidget(strip);
  _body->addSpacing(s.afterStrip);
  _tiles = new KindTiles;
  _body->addWidget(_tiles);
  _body->addSpacing(s.afterTiles);
  _headRow = new QHBoxLayout;
  _headRow->setSpacing(s.headRowSpacing);
  auto* headings = new QVBoxLayout;
  headings->setSpacing(s.headingsSpacing);
  _heading = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.serif(kViewStyle.headingSize, {.weight = kViewStyle.strongWeight});
  });
  _heading->setAccessibleRole(QAccessible::Heading);
  headings->addWidget(_heading);
  _completion = new TextLabel(QString(), sansStyle(s.smallSize, &QuorvelTokens::inkTertiary));
  _completion->setObjectName(QStringLiteral("analysis-completion"));
  headings->addWidget(_completion);
  // The stretch lets the headings take the spare width, so the run controls that rebuild() adds
  // after them sit at the right end.
  _headRow->addLayout(headings, 1);
  _body->addLayout(_headRow);
  _body->addSpacing(s.afterHead);
  // Keeps short content at the top. buildState() relies on this stretch being the last item in the
  // layout, so anything added to the body belongs above it.
  _body->addStretch(1);
  return _scroll;
}

void ComparisonView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The tiles are told the width of the whole view because their own is capped by the content
  // column's maximum; the number per row follows the view.
  _tiles->setViewWidth(width());
}

// The keys do not cover the callbacks held in the options, and the run controls and state panel
// were built with the old ones. Clearing both keys makes rebuild() create them anew.
void ComparisonView::setOptions(Options options) {
  _options = std::move(options);
  _runKey.clear();
  _stateKey.clear();
  rebuild();
}

// Compares a key made of each paper's id, title and readiness, in order, and returns early when it
// is the same, so frequent notifications do not tear down the cards or anything hovered among
// them.
void ComparisonView::buildPapers(const ComparisonWorkspace& comparison) {
  QString key;
  for (const ComparisonPaper& paper : comparison.papers()) {
    key += QString::number(paper.id()) + paper.title() + readinessLabel(paper) + QLatin1Char(';');
  }
  if (key == _papersKey) return;
  _papersKey = key;
  // takeAt() hands over the layout item but not its widget, so each is disposed of separately; the
  // trailing stretch has no widget. Cards go with deleteLater(), which lets one that is still
  // handling an event finish first.
  while (QLayoutItem* item = _papersRow->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const ComparisonPaper& paper : comparison.papers())
    _papersRow->addWidget(new PaperCard(paper, _options.onOpenPaper));
  _papersRow->addStretch(1);
}

void ComparisonView::rebuild() {
  const std::optional<ComparisonWorkspace>& current = _controller.current();
  // Without a current comparison the page stays as it was last filled.
  if (!current) return;
  const ComparisonWorkspace& comparison = *current;
  const QString kind = _controller.kindOf(comparison);
  // Kept in a local for the whole method, because the pointers from find() are used further down
  // and must not outlive the object they came from.
  const auto latestByKind = comparison.latestByKind();
  const ComparativeAnalysis* latestPtr = latestByKind.find(kind);
  const std::optional<ComparativeAnalysis> latest =
      latestPtr ? std::optional<ComparativeAnalysis>(*latestPtr) : std::nullopt;

  _title->setText(comparison.title());
  _meta->setText(comparisonHeadMeta(comparison));
  std::function<void()> change;
  // Left empty for a member who cannot comment, which turns the papers button into its read-only
  // form.
  if (_options.canComment) change = _options.onChangePapers;
  _papersButton->set(comparison.papers().size(), change);
  const bool exportable = _options.canExport && hasExportableTable(current);
  _export->setVisible(exportable);
  _exportRule->setVisible(exportable);
  DMenuOptions menuOptions;
  menuOptions.title = comparison.title();
  menuOptions.caption = _options.menuCaption;
  menuOptions.width = kViewStyle.menuWidth;
  // An open menu is left alone so that it does not vanish under the pointer; it keeps its old
  // entries until a rebuild finds it closed.
  if (!_menu->isOpen()) {
    delete _menu;
    _menu = new DMenu(_options.menuItems, menuOptions, this);
  }

  buildPapers(comparison);
  const QString id = comparison.id();
  for (const KindInfo& info : analysisKinds()) {
    const ComparativeAnalysis* run = latestByKind.find(info.id);
    CompareController* controller = &_controller;
    const QString tileKind = info.id;
    // The callback holds its own copies of the ids and a pointer to the controller. A reference to
    // the comparison could be stale by the time of the tap, as the controller may have replaced
    // it.
    _tiles->tile(info.id)->setOptions({info.id, run ? std::optional(run->status()) : std::nullopt,
                                       info.id == kind,
                                       [controller, id, tileKind] { controller->selectKind(id, tileKind); }});
  }
  _heading->setText(kindInfo(kind).label);
  const std::optional<QString> completed = latest ? completionLine(*latest) : std::nullopt;
  _completion->setVisible(completed.has_value());
  _completion->setText(completed.value_or(QString()));

  // Run controls, afresh for another comparison, kind or latest run.
  const QString runKey =
      id + QLatin1Char(':') + kind + QLatin1Char(':') + (latest ? latest->id() : QStringLiteral("new"));
  // Members who cannot spend get no controls at all. The key is cleared with them, so both agree
  // that nothing is there.
  if (!_options.canSpend) {
    delete _runControls;
    _runControls = nullptr;
    _runKey.clear();
  } else if (runKey != _runKey || !_runControls) {
    delete _runControls;
    _runControls = new RunControls(kind, latest, _controller.quoting(), _options.onRun);
    _headRow->addWidget(_runControls, 0, Qt::AlignTop);
    _runKey = runKey;
  } else {
    // The latest run's status may have moved while its id stayed.
    _runControls->setLatest(latest, _controller.quoting());
  }
  buildState(comparison, kind, latest);
}

// Decides among three outcomes: update the table in place, leave the panel alone, or replace it.
// The key says which panel is due, and the run's raw JSON tells whether its content moved.
void ComparisonView::buildState(const ComparisonWorkspace& comparison, const QString& kind,
                                const std::optional<ComparativeAnalysis>& latest) {
  QString phase = QStringLiteral("none");
  if (latest) {
    // A running phase carries its status, so going from "queued" to another running status changes
    // the key and the panel gets its other title. A failed run needs no more than the one word.
    phase = latest->isRunning()  ? QStringLiteral("running:") + latest->status()
            : latest->isFailed() ? QStringLiteral("failed")
                                 : QStringLiteral("result:") + latest->status();
  }
  // Gives, for instance, "c1:table:a7:running:queued:11", or "c1:table::none:01" without a run.
  // The two closing digits are the rights to spend and to comment, since panels differ by them.
  const QString key = comparison.id() + QLatin1Char(':') + kind + QLatin1Char(':') +
                      (latest ? latest->id() : QString()) + QLatin1Char(':') + phase + QLatin1Char(':') +
                      (_options.canSpend ? u'1' : u'0') + (_options.canComment ? u'1' : u'0');
  // A null value stands for no run or a run without raw data, so two such states compare as equal.
  const Json json = latest && latest->raw() ? *latest->raw() : Json();
  if (key == _stateKey && _state) {
    // Same run in the same phase: a table takes the new cells in place, other
    // results redraw only when the run changed.
    if (_table && latest) {
      _table->setOptions({comparison, latest->id(), latest->result(), _options.canComment,
                          _options.onEditCell, _options.onOpenPaper});
      if (_toolbar) {
        // The exporting flag comes from the controller, not from the run, so this refresh happens
        // even when the run's JSON is unchanged. A run without a result counts as zero columns.
        _toolbar->setOptions({latest->result() ? static_cast<int>(latest->result()->columns().size()) : 0,
                              _options.canComment, _controller.exporting(), _options.onAddColumn,
                              _options.onExport});
      }
      return;
    }
    if (json == _stateJson) return;
  }
  _stateKey = key;
  _stateJson = json;
  if (_state) {
    _body->removeWidget(_state);
    // Hidden at once: a field being typed in there lets go of the focus now,
    // and commits, while its table still answers; the widget itself goes
    // with the next turn of the event loop.
    _state->hide();
    _state->deleteLater();
  }
  // Cleared after the old panel has let go, and set again only by results() for a table. A
  // leftover pointer would lead the in-place branch above to a widget that has been deleted.
  _table = nullptr;
  _toolbar = nullptr;
  if (!latest)
    _state = noAnalysisPanel(comparison, kind, kindInfo(kind).label);
  else if (latest->isRunning())
    _state = runningPanel(*latest);
  else if (latest->isFailed())
    _state = failedPanel(*latest);
  else
    _state = resultPanel(comparison, *latest);
  // One before the end, which puts the panel above the closing stretch and below the heading.
  _body->insertWidget(_body->count() - 1, _state);
}

// No run of this kind yet: what it takes to start one, and for a table the
// suggested columns.
QWidget* ComparisonView::noAnalysisPanel(const ComparisonWorkspace& comparison, const QString& kind,
                                         const QString& label) {
  auto* panel = new StatePanel(&QuorvelTokens::surface, &QuorvelTokens::borderHeavy, true);
  panel->setObjectName(QStringLiteral("analysis-none"));
  auto* column = new QVBoxLayout(panel);
  const ComparisonViewStyle& s = kViewStyle;
  column->setContentsMargins(s.nonePanelMargins);
  column->setSpacing(s.nonePanelSpacing);
  column->addWidget(new TextLabel(QStringLiteral("No ") + label.toLower() + QStringLiteral(" yet"),
                                  sansStyle(s.noneTitleSize, &QuorvelTokens::ink, s.strongWeight)),
                    0, Qt::AlignHCenter);
  // The wording depends on the right to spend, one reason that right is part of the state key.
  column->addWidget(
      new TextLabel(_options.canSpend
                        ? QStringLiteral("Get a credit quote before the analysis starts.")
                        : QStringLiteral("A member who can spend the project’s credits can run it."),
                    sansStyle(s.noneCopySize, &QuorvelTokens::inkSecondary)),
      0, Qt::AlignHCenter);
  const QList<ComparisonColumn> suggested = comparison.suggestedColumns();
  // Suggestions concern columns, so other kinds leave them out, and an empty list drops the whole
  // section with its introduction.
  if (kind == u"table" && !suggested.isEmpty()) {
    column->addSpacing(s.beforeSuggestions);
    auto* section = new QWidget;
    section->setMaximumWidth(s.suggestionsMaxWidth);
    auto* lines = new QVBoxLayout(section);
    lines->setContentsMargins(s.suggestionsMargins);
    lines->setSpacing(s.suggestionsSpacing);
    auto* intro =
        new TextLabel(QStringLiteral("The first table uses core evidence fields plus suggestions derived "
                                     "from these papers’ research areas."),
                      sansStyle(s.smallSize, &QuorvelTokens::inkSecondary));
    intro->setWrap(true);
    intro->setAlignment(Qt::AlignHCenter);
    lines->addWidget(intro);
    auto* pills = new WrapRow(s.pillGap, s.pillGap);
    for (const ComparisonColumn& suggestion : suggested) {
      auto* pill = new TextLabel(suggestion.label(),
                                 sansStyle(s.smallSize, &QuorvelTokens::inkSecondary, s.mediumWeight));
      pill->setContentsMargins(s.pillMargins);
      pill->setToolTip(plainToolTip(suggestion.description()));
      pills->addWidget(pill);
    }
    lines->addWidget(pills, 0, Qt::AlignHCenter);
    column->addWidget(section, 0, Qt::AlignHCenter);
  }
  return panel;
}

QWidget* ComparisonView::runningPanel(const ComparativeAnalysis& latest) {
  auto* panel = new StatePanel(&QuorvelTokens::surface, &QuorvelTokens::border, false);
  panel->setObjectName(QStringLiteral("analysis-running"));
  auto* row = new QHBoxLayout(panel);
  const ComparisonViewStyle& s = kViewStyle;
  row->setContentsMargins(s.runningMargins);
  row->setSpacing(s.runningSpacing);
  row->addWidget(new DSpinner(s.spinnerSize, s.spinnerStroke), 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  // The title is fixed when the panel is built; a new status reaches it through a new panel, not
  // through an update here.
  lines->addWidget(new TextLabel(latest.status() == u"queued" ? QStringLiteral("Analysis queued")
                                                              : QStringLiteral("Reading across the papers"),
                                 sansStyle(s.runningTitleSize, &QuorvelTokens::ink, s.strongWeight)));
  lines->addWidget(new TextLabel(QStringLiteral("This keeps running if you leave the workspace."),
                                 sansStyle(s.smallSize, &QuorvelTokens::inkTertiary)));
  row->addLayout(lines, 1);
  return panel;
}

QWidget* ComparisonView::failedPanel(const ComparativeAnalysis& latest) {
  auto* panel = new StatePanel(&QuorvelTokens::dangerTint, &QuorvelTokens::dangerBorder, false);
  panel->setObjectName(QStringLiteral("analysis-failed"));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(kViewStyle.failedMargins);
  // Falls back to a general sentence when the run carries no error text. Wrapping matters because
  // the length of that text is not known here.
  auto* message = new TextLabel(latest.error().value_or(QStringLiteral("The analysis did not finish.")),
                                sansStyle(kViewStyle.failedSize, &QuorvelTokens::dangerInk));
  message->setWrap(true);
  row->addWidget(message, 1);
  return panel;
}

// Reached by each run that is neither running nor failed, outdated ones included: those keep their
// result and get a notice above it.
QWidget* ComparisonView::resultPanel(const ComparisonWorkspace& comparison,
                                     const ComparativeAnalysis& latest) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kViewStyle.resultSpacing);

  if (latest.isOutdated()) {
    auto* notice =
        new DBanner(QStringLiteral("Sources changed after this result was created. Replace or remove "
                                   "unavailable papers before rerunning."),
                    false);
    notice->setObjectName(QStringLiteral("analysis-outdated"));
    column->addWidget(notice);
  }
  // results() returns null when the run has no data for its kind; the holder is then returned
  // without a result, so buildState() still has a widget to insert.
  if (QWidget* result = results(comparison, latest)) column->addWidget(result);
  return holder;
}

// Picks the view by the run's own kind and hands back a widget without a parent, which the
// caller's layout adopts. Null means the run holds no data for that kind; kinds not named here are
// treated as tables.
QWidget* ComparisonView::results(const ComparisonWorkspace& comparison, const ComparativeAnalysis& analysis) {
  const QString kind = analysis.kind();
  if (kind == u"methodology") {
    const auto result = analysis.methodology();
    return result ? new MethodologyView(comparison, *result, analysis.paperIds(), _options.onOpenPaper)
                  : nullptr;
  }
  if (kind == u"gaps") {
    const auto result = analysis.gapResult();
    return result ? new GapsView(comparison, *result, _options.onOpenPaper, _options.onOpenLink) : nullptr;
  }
  if (kind == u"agreements") {
    const auto result = analysis.agreements();
    return result ? new AgreementsView(comparison, *result, _options.onOpenPaper) : nullptr;
  }
  const auto result = analysis.result();
  if (!result) return nullptr;
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kViewStyle.resultSpacing);

  // The only place that sets _toolbar and _table, which later let buildState() refresh them
  // without a rebuild. The options here and in its setOptions() calls are the same lists, so a
  // field added to one belongs in the other.
  _toolbar = new TableToolbar({static_cast<int>(result->columns().size()), _options.canComment,
                               _controller.exporting(), _options.onAddColumn, _options.onExport});
  column->addWidget(_toolbar);
  _table = new EvidenceTable(
      {comparison, analysis.id(), result, _options.canComment, _options.onEditCell, _options.onOpenPaper});
  column->addWidget(_table);
  return holder;
}

}  // namespace quorvel

#include "moc_comparison_view.cpp"
