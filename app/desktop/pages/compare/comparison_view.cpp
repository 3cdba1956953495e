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

Icon kindIcon(const QString& kind) {
  if (kind == u"table") return icons::layoutGrid;
  if (kind == u"gaps") return icons::fileSearch;
  if (kind == u"agreements") return icons::messageSquare;
  return icons::flaskConical;
}

StyleFn sansStyle(double size, ColourRole colour = &QuorvelTokens::ink, int weight = 400) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size, {.colour = type.tokens().*colour, .height = 1.4, .weight = weight});
  };
}

// A panel painted from the theme by role, with an optional dashed border.
class StatePanel : public KitWidget {
 public:
  StatePanel(ColourRole fill, ColourRole border, bool dashed)
      : _fill(fill), _border(border), _dashed(dashed) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (_dashed) {
      paintBox(painter, box, 12, t.*_fill);
      DashedBorderPainter{_border, 12, 1, 5, 4}.paint(painter, size(), t);
    } else {
      paintBox(painter, box, 12, t.*_fill, t.*_border);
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
  PaperCard(const ComparisonPaper& paper, const OpenComparedPaper& onOpen) : _title(paper.title()) {
    const auto year = paper.year();
    _line = (year ? QString::number(*year) : QStringLiteral("NO DATE")) + QStringLiteral(" · ") +
            readinessLabel(paper);
    setSemanticLabel(_title.isEmpty() ? QStringLiteral("Untitled") : _title);
    setToolTip(plainToolTip(_title));
    setFixedHeight(58);
    setMinimumWidth(190);
    setMaximumWidth(230);
    const qint64 id = paper.id();
    if (!paper.unavailable() && onOpen) setOnTap([onOpen, id] { onOpen(id, std::nullopt); });
    _unavailable = paper.unavailable();
  }
  [[nodiscard]] QSize sizeHint() const override { return {230, 58}; }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, t.surface,
             hovered ? t.borderHeavy : t.border);
    paintText(painter, QRectF(12, 10, width() - 24, 18), _title, type().sans(13, {.weight = 500}),
              {Qt::AlignLeft, 1, false});
    paintText(painter, QRectF(12, 31, width() - 24, 16), _line,
              ThreadsType::monoMeta(type(), _unavailable ? t.dangerInk : t.inkTertiary, 0.04),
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
  SelectedPapersButton() { setFixedHeight(30); }
  void set(qint64 count, std::function<void()> onTap) {
    _count = count;
    const bool changeable = static_cast<bool>(onTap);
    const QString label = changeable ? QStringLiteral("Change the papers this comparison reads")
                                     : QStringLiteral("The papers this comparison reads");
    setSemanticLabel(label);
    setToolTip(plainToolTip(label));
    setOnTap(std::move(onTap));
    _changeable = changeable;
    updateGeometry();
    update();
  }
  [[nodiscard]] QSize sizeHint() const override {
    const double text = textWidth(QStringLiteral("Selected papers"), type().sans(12, {.weight = 500})) +
                        textWidth(QString::number(_count), type().mono(11));
    return {static_cast<int>(std::ceil(10 + 14 + 6 + text + 8 + (_changeable ? 18 : 0) + 10)), 30};
  }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, hovered ? t.fill : t.surface,
             t.border);
    double x = 10;
    paintIcon(painter, QRectF(x, 8, 14, 14), icons::fileText, 14, t.inkSecondary);
    x += 20;
    const QuorvelTextStyle label = type().sans(12, {.colour = t.ink, .weight = 500});
    paintText(painter, QRectF(x, 0, width() - x, height()), QStringLiteral("Selected papers"), label,
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    x += textWidth(QStringLiteral("Selected papers"), label) + 8;
    paintText(painter, QRectF(x, 0, width() - x, height()), QString::number(_count),
              type().mono(11, {.colour = t.inkTertiary}), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    if (_changeable)
      paintIcon(painter, QRectF(width() - 24, 8, 14, 14), icons::chevronDown, 14, t.inkTertiary);
  }

 private:
  qint64 _count = 0;
  bool _changeable = false;
};

// ---- KindTile ------------------------------------------------------------------------------

KindTile::KindTile(Options options, QWidget* parent) : HoverTap(parent) {
  setMinimumHeight(96);
  setOptions(std::move(options));
}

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
  const QString status = _options.status.value_or(QString());
  if (status == u"complete") return t.success;
  if (status == u"failed") return t.danger;
  if (status == u"outdated") return t.warning;
  return t.accent;
}

void KindTile::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5);
  if (_options.selected) {
    // A faint halo of the accent around the chosen tile.
    paintBox(painter, box.adjusted(-2, -2, 2, 2), 12, withAlpha(t.accent, 0.07));
    paintBox(painter, box, 10, t.canvas, t.ink);
  } else {
    paintBox(painter, box, 10, t.surface, hovered ? t.borderHeavy : t.border);
  }
  const KindInfo& info = kindInfo(_options.kind);
  paintIcon(painter, QRectF(box.left() + 14, box.top() + 14, 18, 18), kindIcon(_options.kind), 18,
            _options.selected ? t.accent : t.inkTertiary);
  if (_options.status) {
    paintText(painter, QRectF(box.left() + 40, box.top() + 14, box.width() - 54, 18),
              _options.status->toUpper(), type().mono(10, {.colour = statusColour(), .weight = 600}),
              {Qt::AlignRight | Qt::AlignVCenter, 1, false});
  }
  paintText(painter, QRectF(box.left() + 14, box.top() + 42, box.width() - 28, 18), info.label,
            type().sans(13, {.weight = 600}), {Qt::AlignLeft, 1, false});
  paintText(painter, QRectF(box.left() + 14, box.top() + 62, box.width() - 28, box.height() - 66), info.copy,
            type().sans(12, {.colour = t.inkSecondary, .height = 1.35}), {Qt::AlignLeft, 2, true});
}

// ---- KindTiles -----------------------------------------------------------------------------

KindTiles::KindTiles(QWidget* parent) : QWidget(parent) {
  setAccessibleName(QStringLiteral("Analyses"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  for (const KindInfo& kind : analysisKinds()) {
    auto* tile = new KindTile({kind.id, std::nullopt, false, {}}, this);
    _tiles << tile;
  }
}

int KindTiles::tilesPerRow(double width) { return quorvel::tilesPerRow(width); }

KindTile* KindTiles::tile(const QString& kind) const {
  for (KindTile* tile : _tiles) {
    if (tile->options().kind == kind) return tile;
  }
  return nullptr;
}

int KindTiles::heightForWidth(int width) const {
  const int perRow = tilesPerRow(_viewWidth > 0 ? _viewWidth : width);
  const int rows = (static_cast<int>(_tiles.size()) + perRow - 1) / perRow;
  return rows * 104 + (rows - 1) * static_cast<int>(compare_layout::tileGap);
}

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
  const double w = (width() - (perRow - 1) * compare_layout::tileGap) / perRow;
  for (int i = 0; i < _tiles.size(); ++i) {
    const int row = i / perRow;
    const int column = i % perRow;
    _tiles[i]->setGeometry(QRect(static_cast<int>(column * (w + compare_layout::tileGap)),
                                 static_cast<int>(row * (104 + compare_layout::tileGap)), static_cast<int>(w),
                                 104));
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
  row->setSpacing(10);
  _checkExternal = previousExternalCheck(_latest);
  if (_kind == u"gaps") {
    auto* box = new HoverTap;
    box->setObjectName(QStringLiteral("analysis-check-external"));
    box->setSemanticLabel(QStringLiteral("Check Semantic Scholar for newer work"));
    box->setMaximumWidth(360);
    auto* inner = new QHBoxLayout(box);
    inner->setContentsMargins(10, 6, 10, 6);
    inner->setSpacing(8);
    _check = new DCheckbox(_checkExternal, [this](bool value) { setCheckExternal(value); });
    _check->setAccessibleName(QStringLiteral("Check Semantic Scholar for newer work"));
    inner->addWidget(_check);
    auto* label = new TextLabel(QStringLiteral("Check Semantic Scholar for newer work outside this library"),
                                sansStyle(12, &QuorvelTokens::inkSecondary));
    label->setWrap(true);
    inner->addWidget(label, 1);
    box->setOnTap([this] { setCheckExternal(!_checkExternal); });
    row->addWidget(box);
  }
  _run = new DButton;
  _run->setObjectName(QStringLiteral("analysis-run"));
  _run->setHeight(34);
  row->addWidget(_run);
  refresh();
}

void RunControls::setLatest(std::optional<ComparativeAnalysis> latest, bool quoting) {
  _latest = std::move(latest);
  _quoting = quoting;
  refresh();
}

void RunControls::setCheckExternal(bool value) {
  _checkExternal = value;
  if (_check) _check->setValue(value);
}

void RunControls::refresh() {
  const bool rerun = _latest.has_value();
  _run->setLabel(rerun ? QStringLiteral("Rerun analysis") : QStringLiteral("Run analysis"));
  _run->setVariant(rerun ? DButtonVariant::secondary : DButtonVariant::primary);
  _run->setIcon(rerun ? icons::refreshCw : icons::sparkles);
  _run->setBusy(_quoting);
  const bool running = _latest && _latest->isRunning();
  _run->setOnPressed(running || _quoting ? Action() : Action([this] { run(); }));
}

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

  outer->addWidget(buildHeader());
  auto* rule = new StatePanel(&QuorvelTokens::divider, &QuorvelTokens::divider, false);
  rule->setFixedHeight(1);
  outer->addWidget(rule);

  outer->addWidget(buildBody(), 1);

  connect(&_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
}

// The title and meta, the selected papers, export and the options menu.
QWidget* ComparisonView::buildHeader() {
  auto* header = new StatePanel(&QuorvelTokens::canvas, &QuorvelTokens::canvas, false);
  auto* headRow = new QHBoxLayout(header);
  headRow->setContentsMargins(24, 14, 16, 14);
  headRow->setSpacing(10);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  _title = new TextLabel(QString(), [](const QuorvelType& type) { return type.serif(19, {.weight = 600}); });
  _title->setMaxLines(1);
  _title->setWrap(false);
  _title->setAccessibleRole(QAccessible::Heading);
  titles->addWidget(_title);
  _meta = new TextLabel(QString(), [](const QuorvelType& type) {
    return ThreadsType::monoMeta(type, type.tokens().inkTertiary, 0.04);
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
  _exportRule->setFixedSize(1, 20);
  headRow->addWidget(_exportRule);
  _export = new DIconButton(icons::download, QStringLiteral("Export evidence table as CSV"), [this] {
    if (_options.onExport) _options.onExport(QStringLiteral("csv"));
  });
  _export->setObjectName(QStringLiteral("comparison-export"));
  headRow->addWidget(_export);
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
  centre->setContentsMargins(24, 20, 24, 32);
  auto* content = new QWidget;
  content->setMaximumWidth(static_cast<int>(compare_layout::bodyMaxWidth));
  centre->addStretch(1);
  centre->addWidget(content, 100);
  centre->addStretch(1);
  _body = new QVBoxLayout(content);
  _body->setContentsMargins(0, 0, 0, 0);
  _body->setSpacing(0);

  auto* strip = new QScrollArea;
  strip->setObjectName(QStringLiteral("comparison-papers-strip"));
  strip->setFrameShape(QFrame::NoFrame);
  strip->setWidgetResizable(true);
  strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  strip->setFixedHeight(72);
  _papersStrip = new QWidget;
  _papersRow = new QHBoxLayout(_papersStrip);
  _papersRow->setContentsMargins(0, 0, 0, 0);
  _papersRow->setSpacing(9);
  strip->setWidget(_papersStrip);
  _body->addWidget(strip);
  _body->addSpacing(14);
  _tiles = new KindTiles;
  _body->addWidget(_tiles);
  _body->addSpacing(22);
  _headRow = new QHBoxLayout;
  _headRow->setSpacing(16);
  auto* headings = new QVBoxLayout;
  headings->setSpacing(4);
  _heading =
      new TextLabel(QString(), [](const QuorvelType& type) { return type.serif(17, {.weight = 600}); });
  _heading->setAccessibleRole(QAccessible::Heading);
  headings->addWidget(_heading);
  _completion = new TextLabel(QString(), sansStyle(12, &QuorvelTokens::inkTertiary));
  _completion->setObjectName(QStringLiteral("analysis-completion"));
  headings->addWidget(_completion);
  _headRow->addLayout(headings, 1);
  _body->addLayout(_headRow);
  _body->addSpacing(16);
  _body->addStretch(1);
  return _scroll;
}

void ComparisonView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  _tiles->setViewWidth(width());
}

void ComparisonView::setOptions(Options options) {
  _options = std::move(options);
  _runKey.clear();
  _stateKey.clear();
  rebuild();
}

void ComparisonView::buildPapers(const ComparisonWorkspace& comparison) {
  QString key;
  for (const ComparisonPaper& paper : comparison.papers()) {
    key += QString::number(paper.id()) + paper.title() + readinessLabel(paper) + QLatin1Char(';');
  }
  if (key == _papersKey) return;
  _papersKey = key;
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
  if (!current) return;
  const ComparisonWorkspace& comparison = *current;
  const QString kind = _controller.kindOf(comparison);
  const auto latestByKind = comparison.latestByKind();
  const ComparativeAnalysis* latestPtr = latestByKind.find(kind);
  const std::optional<ComparativeAnalysis> latest =
      latestPtr ? std::optional<ComparativeAnalysis>(*latestPtr) : std::nullopt;

  _title->setText(comparison.title());
  _meta->setText(comparisonHeadMeta(comparison));
  std::function<void()> change;
  if (_options.canComment) change = _options.onChangePapers;
  _papersButton->set(comparison.papers().size(), change);
  const bool exportable = _options.canExport && hasExportableTable(current);
  _export->setVisible(exportable);
  _exportRule->setVisible(exportable);
  DMenuOptions menuOptions;
  menuOptions.title = comparison.title();
  menuOptions.caption = _options.menuCaption;
  menuOptions.width = 256;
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

void ComparisonView::buildState(const ComparisonWorkspace& comparison, const QString& kind,
                                const std::optional<ComparativeAnalysis>& latest) {
  QString phase = QStringLiteral("none");
  if (latest) {
    phase = latest->isRunning()  ? QStringLiteral("running:") + latest->status()
            : latest->isFailed() ? QStringLiteral("failed")
                                 : QStringLiteral("result:") + latest->status();
  }
  const QString key = comparison.id() + QLatin1Char(':') + kind + QLatin1Char(':') +
                      (latest ? latest->id() : QString()) + QLatin1Char(':') + phase + QLatin1Char(':') +
                      (_options.canSpend ? u'1' : u'0') + (_options.canComment ? u'1' : u'0');
  const Json json = latest && latest->raw() ? *latest->raw() : Json();
  if (key == _stateKey && _state) {
    // Same run in the same phase: a table takes the new cells in place, other
    // results redraw only when the run changed.
    if (_table && latest) {
      _table->setOptions({comparison, latest->id(), latest->result(), _options.canComment,
                          _options.onEditCell, _options.onOpenPaper});
      if (_toolbar) {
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
    _state->deleteLater();
  }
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
  _body->insertWidget(_body->count() - 1, _state);
}

// No run of this kind yet: what it takes to start one, and for a table the
// suggested columns.
QWidget* ComparisonView::noAnalysisPanel(const ComparisonWorkspace& comparison, const QString& kind,
                                         const QString& label) {
  auto* panel = new StatePanel(&QuorvelTokens::surface, &QuorvelTokens::borderHeavy, true);
  panel->setObjectName(QStringLiteral("analysis-none"));
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(24, 28, 24, 28);
  column->setSpacing(6);
  column->addWidget(new TextLabel(QStringLiteral("No ") + label.toLower() + QStringLiteral(" yet"),
                                  sansStyle(15, &QuorvelTokens::ink, 600)),
                    0, Qt::AlignHCenter);
  column->addWidget(
      new TextLabel(_options.canSpend
                        ? QStringLiteral("Get a credit quote before the analysis starts.")
                        : QStringLiteral("A member who can spend the project’s credits can run it."),
                    sansStyle(13, &QuorvelTokens::inkSecondary)),
      0, Qt::AlignHCenter);
  const QList<ComparisonColumn> suggested = comparison.suggestedColumns();
  if (kind == u"table" && !suggested.isEmpty()) {
    column->addSpacing(14);
    auto* section = new QWidget;
    section->setMaximumWidth(720);
    auto* lines = new QVBoxLayout(section);
    lines->setContentsMargins(0, 12, 0, 0);
    lines->setSpacing(8);
    auto* intro =
        new TextLabel(QStringLiteral("The first table uses core evidence fields plus suggestions derived "
                                     "from these papers’ research areas."),
                      sansStyle(12, &QuorvelTokens::inkSecondary));
    intro->setWrap(true);
    intro->setAlignment(Qt::AlignHCenter);
    lines->addWidget(intro);
    auto* pills = new WrapRow(6, 6);
    for (const ComparisonColumn& suggestion : suggested) {
      auto* pill = new TextLabel(suggestion.label(), sansStyle(12, &QuorvelTokens::inkSecondary, 500));
      pill->setContentsMargins(10, 4, 10, 4);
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
  row->setContentsMargins(20, 18, 20, 18);
  row->setSpacing(14);
  row->addWidget(new DSpinner(18, 2), 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->addWidget(new TextLabel(latest.status() == u"queued" ? QStringLiteral("Analysis queued")
                                                              : QStringLiteral("Reading across the papers"),
                                 sansStyle(14, &QuorvelTokens::ink, 600)));
  lines->addWidget(new TextLabel(QStringLiteral("This keeps running if you leave the workspace."),
                                 sansStyle(12, &QuorvelTokens::inkTertiary)));
  row->addLayout(lines, 1);
  return panel;
}

QWidget* ComparisonView::failedPanel(const ComparativeAnalysis& latest) {
  auto* panel = new StatePanel(&QuorvelTokens::dangerTint, &QuorvelTokens::dangerBorder, false);
  panel->setObjectName(QStringLiteral("analysis-failed"));
  auto* row = new QHBoxLayout(panel);
  row->setContentsMargins(18, 14, 18, 14);
  auto* message = new TextLabel(latest.error().value_or(QStringLiteral("The analysis did not finish.")),
                                sansStyle(13, &QuorvelTokens::dangerInk));
  message->setWrap(true);
  row->addWidget(message, 1);
  return panel;
}

QWidget* ComparisonView::resultPanel(const ComparisonWorkspace& comparison,
                                     const ComparativeAnalysis& latest) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (latest.isOutdated()) {
    auto* notice =
        new DBanner(QStringLiteral("Sources changed after this result was created. Replace or remove "
                                   "unavailable papers before rerunning."),
                    false);
    notice->setObjectName(QStringLiteral("analysis-outdated"));
    column->addWidget(notice);
  }
  if (QWidget* result = results(comparison, latest)) column->addWidget(result);
  return holder;
}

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
  column->setSpacing(12);
  _toolbar = new TableToolbar({static_cast<int>(result->columns().size()), _options.canComment,
                               _controller.exporting(), _options.onAddColumn, _options.onExport});
  column->addWidget(_toolbar);
  _table = new EvidenceTable(
      {comparison, analysis.id(), result, _options.canComment, _options.onEditCell, _options.onOpenPaper});
  column->addWidget(_table);
  return holder;
}

}  // namespace quorvel
