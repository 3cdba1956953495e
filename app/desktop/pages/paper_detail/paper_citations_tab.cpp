/*
 * Shows who cites a paper: count cards, a source line, a per-year bar chart and a list of citing
 * works with an action for each. The figures stay in the paper's controller; its change signals,
 * the price quotes and the tab's own adds all lead to rebuild(), which discards the old content
 * and builds it again from the current state. What appears depends on that state: a placeholder, a
 * load error, counts without a breakdown, or the full view. The queued ids and the one id being
 * added are kept in the tab, outside the replaced content, so they outlast a rebuild.
 */
#include "desktop/pages/paper_detail/paper_citations_tab.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/paper_detail/paper_column_grid.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/widgets/d_button.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_price_texts.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr int kCitationsMaxWidth = 1120;
constexpr int kCitationsCardGap = 11;
constexpr int kCitationsColumnGap = 11;
// Inset at the left and right edge of the chart: columnRect() takes it off twice and starts the
// first column at 2.
constexpr int kChartSide = 2;
constexpr int kLabelRoom = 18;  // the count over each bar
// Height of the year line. The size hint, the year text and the hover area each add it to the plot
// together with a gap of 8: 132 + 8 + 16 = 156. The gap and this value have to change together in
// all three.
constexpr int kYearRoom = 16;

QuorvelTextStyle mutedSmall(const QuorvelType& t) { return t.sans(11.5, {.colour = t.tokens().inkTertiary}); }
QuorvelTextStyle monoSmall(const QuorvelType& t) { return t.mono(10.5, {.colour = t.tokens().inkTertiary}); }

// One count: the value large, the label under it, in a bordered card.
class CountCard : public KitWidget {
 public:
  CountCard(const QString& label, const QString& value, const QString& tooltip, QWidget* parent)
      : KitWidget(parent) {
    setObjectName(QStringLiteral("citation-card"));
    if (!tooltip.isEmpty()) setToolTip(plainToolTip(tooltip));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 13, 15, 13);
    column->setSpacing(5);
    auto* figure = new TextLabel(
        value, [](const QuorvelType& t) { return t.sans(22, {.weight = QFont::DemiBold}); }, this);
    figure->setObjectName(QStringLiteral("citation-card-value"));
    column->addWidget(figure);
    column->addWidget(wrappingLabel(label, mutedSmall, this));
    // Figure and label are separate widgets, so the card itself carries both as one name, such as
    // "Times cited: 212".
    setAccessibleName(label + QStringLiteral(": ") + value);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 10, tokens().surface, tokens().border);
  }
};

// A message on a tinted box with a dashed border, and a link when given.
class InfoBar : public KitWidget {
 public:
  // The link may be null. When given, adding it to the layout makes the bar its parent, so it goes
  // away with the bar.
  InfoBar(const QString& message, QWidget* link, QWidget* parent) : KitWidget(parent) {
    setObjectName(QStringLiteral("citations-info"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(11);
    auto* icon = new QWidget(this);
    icon->setFixedSize(15, 15);
    icon->setObjectName(QStringLiteral("info-icon"));
    // The icon is a bare QWidget that the bar paints from eventFilter(). _icon is still null at
    // this point, so events that arrive before it is set fall through to the base class.
    icon->installEventFilter(this);
    row->addWidget(icon, 0, Qt::AlignTop);
    _message = wrappingLabel(
        message, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); }, this);
    _message->setObjectName(QStringLiteral("citations-info-text"));
    row->addWidget(_message, 1);
    if (link) row->addWidget(link, 0, Qt::AlignTop);
    _icon = icon;
  }
  [[nodiscard]] QString message() const { return _message->text(); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == _icon && event->type() == QEvent::Paint) {
      QPainter painter(_icon);
      paintIcon(painter, QRectF(_icon->rect()), icons::info, 15, tokens().inkFaint);
      // True marks the paint event as handled, so it does not go on to the bare widget.
      return true;
    }
    return KitWidget::eventFilter(watched, event);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().canvas);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    DashedBorderPainter border{
        .colour = &QuorvelTokens::borderHeavy, .radius = 8, .strokeWidth = 1, .dash = 5, .gap = 4};
    border.paint(painter, QSizeF(size()), tokens());
  }

 private:
  TextLabel* _message = nullptr;
  QWidget* _icon = nullptr;
};

// The loading placeholder: the three cards with grey blocks for the values.
class SkeletonCard : public KitWidget {
 public:
  SkeletonCard(const QString& label, QWidget* parent) : KitWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(15, 13, 15, 13);
    column->setSpacing(5);
    // An empty widget that holds the place of the figure in the layout; paintEvent() draws the
    // grey block wherever the layout has put it.
    auto* block = new QWidget(this);
    block->setFixedSize(64, 25);
    _block = block;
    column->addWidget(block);
    column->addWidget(wrappingLabel(label, mutedSmall, this));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 10, tokens().surface, tokens().border);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().fill);
    painter.drawRoundedRect(QRectF(_block->geometry()), 4, 4);
  }

 private:
  QWidget* _block = nullptr;
};

// One list for the placeholder and the real cards, so both show the same captions. buildCards()
// picks them by index, so a new order here has to be matched there.
const QStringList& cardLabels() {
  static const QStringList labels{QStringLiteral("Times cited"),
                                  QStringLiteral("Highly influential citations"),
                                  QStringLiteral("Self-citations")};
  return labels;
}

// A rounded chip with the citing count of a work.
class CountChip : public KitWidget {
 public:
  CountChip(qint64 count, QWidget* parent) : KitWidget(parent), _text(formatCounted(count)) {
    setToolTip(plainToolTip(QStringLiteral("Cited by ") + _text));
    setAccessibleName(QStringLiteral("Cited by ") + _text);
  }
  [[nodiscard]] QSize sizeHint() const override {
    // The text starts at 23, after 8 of padding, the icon of 11 and a gap of 4, and has 8 to its
    // right: a text 20.3 wide gives 21 + 31 = 52. Rounding up keeps the last digit from being cut.
    // paintEvent() repeats these offsets.
    return {static_cast<int>(std::ceil(textWidth(_text, style()))) + 8 + 11 + 4 + 8, 22};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 8, tokens().canvas, tokens().border);
    paintIcon(painter, QRectF(8, (height() - 11) / 2.0, 11, 11), icons::quote, 11, tokens().inkTertiary);
    const QuorvelTextStyle s = style();
    painter.setFont(s.font());
    painter.setPen(s.colour);
    painter.drawText(QRectF(23, 0, width() - 23, height()), Qt::AlignVCenter | Qt::AlignLeft, _text);
  }

 private:
  [[nodiscard]] QuorvelTextStyle style() const { return monoSmall(type()); }
  QString _text;
};

}  // namespace

// Called when there is no breakdown. The order of the tests matters: a reported total is mentioned
// even if the lookup flag is set too, the lookup without a result comes next, and the last text is
// for a paper with neither.
QString citationsNoBreakdown(const CitationStats& stats) {
  if (stats.total())
    return QStringLiteral(
        "Only the total is known so far. The per-year breakdown and the list of citing works arrive when "
        "this paper is processed.");
  if (stats.lookedUp())
    return QStringLiteral("OpenAlex has no record of this paper, so who cites it is not known.");
  return QStringLiteral(
      "Nothing is known about who cites this paper yet. It is looked up in OpenAlex once it is added or "
      "processed.");
}

// Fits cards of at least 150 with gaps of 11. Adding one gap to the width makes the need of n
// cards n * 161: at 310 the sum is 321 and gives 1, at 311 it is 322 and gives 2. The clamp keeps
// one column in a very narrow pane and stops at three, the number of cards.
int citationCardColumns(int width) { return std::clamp((width + kCitationsCardGap) / 161, 1, 3); }

// ---- The chart -----------------------------------------------------------------

PaperCitationChart::PaperCitationChart(QList<CitationBar> bars, QWidget* parent)
    : KitWidget(parent), _bars(std::move(bars)) {
  setObjectName(QStringLiteral("citations-chart"));
  setMouseTracking(true);
}

QSize PaperCitationChart::sizeHint() const { return {480, kPlotHeight + 8 + kYearRoom}; }

// Slices the width into equal columns with a gap between neighbours. At 480 wide with three bars
// that is (476 - 22) / 3 = 151.3 each. With many bars in a narrow chart the gaps alone can exceed
// the width, and max() then gives columns of zero width instead of negative ones. An empty list
// returns before the division by n.
QRectF PaperCitationChart::columnRect(qsizetype index) const {
  const qsizetype n = _bars.size();
  if (n == 0) return {};
  const double inner = width() - 2.0 * kChartSide;
  const double columnWidth = std::max(0.0, (inner - double(n - 1) * kCitationsColumnGap) / double(n));
  return {kChartSide + double(index) * (columnWidth + kCitationsColumnGap), 0, columnWidth,
          double(kPlotHeight)};
}

// The index must be valid, as at() requires. Heights are whole pixels measured up from the bottom
// of the plot: 2 percent of 108 is 2.16 and becomes 2. A full bar takes 108 of the 132, which
// leaves 24 above it for its count.
QRectF PaperCitationChart::barRect(qsizetype index) const {
  const QRectF column = columnRect(index);
  const double height = std::round(double(_bars.at(index).percent) / 100.0 * kBarRoom);
  return {column.left(), column.bottom() - height, column.width(), height};
}

// The bars are only painted, so their content is spelled out here as text, such as "2021: 0, 2022:
// 1".
QString PaperCitationChart::accessibleFallbackName() const {
  QStringList years;
  for (const CitationBar& bar : _bars)
    years << QStringLiteral("%1: %2").arg(bar.year).arg(formatCounted(bar.count));
  return years.join(QStringLiteral(", "));
}

void PaperCitationChart::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  const QuorvelType ty = type();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The base line fills the last pixel row of the plot. It is drawn first, so the bars, which
  // reach down to the same edge, cover it.
  painter.fillRect(QRectF(0, kPlotHeight - 1, width(), 1), t.divider);
  const QuorvelTextStyle count = monoSmall(ty);
  const QuorvelTextStyle year = ty.mono(10.5, {.colour = t.inkFaint});
  for (qsizetype i = 0; i < _bars.size(); ++i) {
    const QRectF bar = barRect(i);
    const QRectF column = columnRect(i);
    // A year without citations has no height: it gets no bar but keeps its count and its year.
    if (bar.height() > 0) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(t.borderHeavy);
      painter.drawPath(roundedPath(bar, Radii{2, 2, 0, 0}));
    }
    // Half a gap wider on each side, so neighbouring labels meet without overlapping and a long
    // number has more room than its bar. The lower edge lies 7 above the bar; over a full bar the
    // box runs from -1 to 17.
    const QRectF countRect(column.left() - kCitationsColumnGap / 2.0, bar.top() - 7 - kLabelRoom,
                           column.width() + kCitationsColumnGap, kLabelRoom);
    paintText(painter, countRect, formatCounted(_bars[i].count), count,
              {.alignment = Qt::AlignHCenter | Qt::AlignBottom, .wrap = false});
    const QRectF yearRect(column.left() - kCitationsColumnGap / 2.0, kPlotHeight + 8,
                          column.width() + kCitationsColumnGap, kYearRoom);
    paintText(painter, yearRect, QString::number(_bars[i].year), year,
              {.alignment = Qt::AlignHCenter | Qt::AlignTop, .wrap = false});
  }
}

bool PaperCitationChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    for (qsizetype i = 0; i < _bars.size(); ++i) {
      // The hover area is the whole column down through the year, so a year with a tiny or missing
      // bar still answers. The gaps between columns match nothing, which hides the tooltip.
      if (columnRect(i).adjusted(0, 0, 0, kYearRoom + 8).contains(help->pos())) {
        QToolTip::showText(help->globalPos(), plainToolTip(formatCounted(_bars[i].count)), this);
        return true;
      }
    }
    QToolTip::hideText();
    return true;
  }
  return KitWidget::event(event);
}

// ---- The tab -------------------------------------------------------------------

PaperCitationsTab::PaperCitationsTab(PaperDetailController& controller, Inputs inputs, QWidget* parent)
    : QWidget(parent), _controller(controller), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-citations-tab"));
  setMaximumWidth(kCitationsMaxWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The citation figures, and a work being imported from them.
  connect(&_controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    // Changes to other parts of the paper leave the tab as it is.
    if (flags & (PaperDetailController::citationsChanged | PaperDetailController::actionsChanged)) rebuild();
  });
  // Prices can arrive after the tab is built. They show in the tooltips of the Add pills, so a
  // change of the quotes builds the list again.
  if (_inputs.quotes) {
    connect(_inputs.quotes, &ChangeNotifier::changed, this, &PaperCitationsTab::rebuild);
    startDetached(_inputs.quotes->load());
  }
  // Opening the tab again refreshes statistics already held.
  startDetached(_controller.loadCitations(_controller.citationStats().value.has_value()));
  // Does not wait for the loads started above: it shows the placeholder, or the figures the
  // controller already holds.
  rebuild();
}

void PaperCitationsTab::rebuild() {
  // From here on _content is the new view and the parent of what is added below. Pointers to
  // widgets of the old view must not be kept across this call.
  auto* column = replaceView(_content, this);
  const auto& part = _controller.citationStats();

  // Neither a value nor an error means the first load is still under way.
  if (!part.value && !part.error) {
    auto* grid =
        new PaperColumnGrid([](int width) { return (width + kCitationsCardGap) / (180 + kCitationsCardGap); },
                            kCitationsCardGap, _content);
    grid->setObjectName(QStringLiteral("citations-skeleton"));
    grid->setAccessibleName(QStringLiteral("Loading citations"));
    for (const QString& label : cardLabels()) grid->addCell(new SkeletonCard(label, grid));
    // Three cards of 180 and two gaps make 562, where the column formula gives (562 + 11) / 191 =
    // 3.
    grid->setMaximumWidth(3 * 180 + 2 * kCitationsCardGap);
    column->addWidget(grid);
    return;
  }
  // The error takes over only when there is nothing to show. With a value at hand the figures
  // appear and the error is not mentioned.
  if (!part.value) {
    auto* retry = new DLink(
        QStringLiteral("Try again"), [this] { startDetached(_controller.loadCitations(true)); }, _content);
    column->addWidget(new InfoBar(QStringLiteral("Citations could not be loaded."), retry, _content));
    return;
  }

  const CitationStats& stats = *part.value;
  column->addWidget(buildCards(stats, _content));
  if (const auto source = citationSourceLine(stats)) {
    column->addSpacing(8);
    auto* line = wrappingLabel(*source, mutedSmall, _content);
    line->setObjectName(QStringLiteral("citations-source"));
    column->addWidget(line);
  }
  column->addSpacing(26);
  // The cards above stay with a partial answer; the bar explains why chart and list are absent.
  if (!stats.hasBreakdown()) {
    column->addWidget(new InfoBar(citationsNoBreakdown(stats), nullptr, _content));
    return;
  }
  // Chart and list can each be empty on their own. A breakdown with a total of 12 and neither of
  // them leaves only the cards, as the text about no citing work needs a total of 0.
  const bool chart = !stats.perYear().isEmpty();
  if (chart) column->addWidget(buildChart(stats, _content));
  if (!stats.top().isEmpty()) {
    if (chart) column->addSpacing(26);
    column->addWidget(buildWorks(stats, _content));
  } else if (stats.total() == 0) {
    column->addWidget(new InfoBar(QStringLiteral("No other work cites this paper yet."), nullptr, _content));
  }
}

QWidget* PaperCitationsTab::buildCards(const CitationStats& stats, QWidget* parent) {
  auto* grid = new PaperColumnGrid(citationCardColumns, kCitationsCardGap, parent);
  grid->setObjectName(QStringLiteral("citations-cards"));
  grid->setEqualHeights(true);
  // A count that is not known appears as a dash, not as 0.
  grid->addCell(new CountCard(cardLabels()[0], formatCounted(stats.total()), {}, grid));
  grid->addCell(new CountCard(cardLabels()[1], formatCounted(stats.influential()),
                              stats.influential() ? QStringLiteral("Counted by Semantic Scholar") : QString(),
                              grid));
  grid->addCell(new CountCard(cardLabels()[2], formatCounted(stats.selfCitations()), {}, grid));
  return grid;
}

QWidget* PaperCitationsTab::buildChart(const CitationStats& stats, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(15);
  column->addWidget(new PaperGroupLabel(QStringLiteral("Citations per year"), std::nullopt, box));
  // barHeights() has already turned the counts into percentages. The chart keeps the list it is
  // given; later figures arrive as a new chart through rebuild().
  column->addWidget(new PaperCitationChart(barHeights(stats.perYear()), box));
  return box;
}

QWidget* PaperCitationsTab::buildWorks(const CitationStats& stats, QWidget* parent) {
  const QList<CitingWork> works = stats.top();
  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("citing-works"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(new PaperGroupLabel(QStringLiteral("Most cited citing works"), int(works.size()), box));
  column->addSpacing(11);
  int position = 0;
  for (const CitingWork& work : works) {
    auto* row = new QWidget(box);
    row->setObjectName(QStringLiteral("citing-work"));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 15, 0, 15);
    line->setSpacing(12);
    // Padded to two digits, so the first row reads 01; from 100 on the padding adds nothing.
    auto* number =
        new TextLabel(QStringLiteral("%1").arg(++position, 2, 10, QLatin1Char('0')), monoSmall, row);
    number->setFixedWidth(24);
    line->addWidget(number, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    auto* title = wrappingLabel(
        work.title(), [](const QuorvelType& t) { return t.sans(13, {.weight = QFont::Medium}); }, row);
    title->setObjectName(QStringLiteral("citing-work-title"));
    text->addWidget(title);
    text->addWidget(wrappingLabel(citingByline(work), mutedSmall, row));
    line->addLayout(text, 1);
    line->addWidget(new CountChip(work.citedBy(), row), 0, Qt::AlignVCenter);
    // Without an action the row ends with the chip.
    if (QWidget* pill = action(work, row)) line->addWidget(pill, 0, Qt::AlignVCenter);
    column->addWidget(row);
    column->addWidget(paperRule(box));
  }
  return box;
}

// Picks the pill of a row; the first match wins. A work added from this tab reads QUEUED even if
// fresh statistics already place it in the library. The library link comes next and works without
// the right to add. Other works get Add, or null when adding is not allowed.
QWidget* PaperCitationsTab::action(const CitingWork& work, QWidget* parent) {
  const QString id = work.openalexId();
  if (_queued.contains(id)) {
    return new PaperPill(
        {.label = QStringLiteral("QUEUED"), .icon = icons::circleCheck, .positive = true, .mono = true},
        parent);
  }
  if (const auto paperId = work.inLibraryPaperId()) {
    // Copied into the closure, which then needs nothing from the tab. The callback may be unset,
    // hence the test when the pill is pressed.
    const auto open = _inputs.openPaper;
    return new PaperPill({.label = QStringLiteral("In library"),
                          .icon = icons::circleCheck,
                          .onTap =
                              [open, paperId = *paperId] {
                                if (open) open(paperId);
                              },
                          .tooltip = QStringLiteral("Open it in the library"),
                          .active = true},
                         parent);
  }
  if (!_inputs.canAdd) return nullptr;
  // Without quotes the cost is worked out from an empty catalogue, and the hint names no price.
  const auto cost = paperProcessingCost(_inputs.quotes ? _inputs.quotes->catalogue() : std::nullopt);
  // _adding holds a single id, so a pill is busy only for that work. A busy pill takes no clicks,
  // which keeps a second press from sending the import again.
  return new PaperPill({.label = QStringLiteral("Add"),
                        .icon = icons::plus,
                        .onTap = [this, id] { startDetached(add(id)); },
                        .tooltip = workAddHint(cost),
                        .busy = _adding == id},
                       parent);
}

// The id is taken by value because it is used after the await, when rebuild() has already replaced
// the pill whose closure supplied it.
QCoro::Task<> PaperCitationsTab::add(QString openalexId) {
  const OwnerGuard guard(this);
  _adding = openalexId;
  // Shows the busy pill before the request goes out.
  rebuild();
  auto outcome = co_await awaitFor(guard, _controller.referenceActions().importWork(openalexId));
  // An empty outcome ends the coroutine before it touches a member of the tab again.
  if (!outcome) co_return;
  // One slot: the end of any add clears it, even when a newer add took it.
  _adding.reset();
  // Both a good outcome and a value are needed to mark the work as queued; otherwise the rebuild
  // offers Add again.
  if (outcome->ok() && outcome->value()) _queued.insert(openalexId);
  rebuild();
}

}  // namespace quorvel

#include "moc_paper_citations_tab.cpp"
