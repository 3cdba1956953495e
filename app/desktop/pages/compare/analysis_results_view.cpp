/*
 * Builds the read-only widget trees for three finished analyses: methodology dimensions, research
 * gaps and agreement claims. Each view's constructor turns the result it is given into panels of
 * wrapped labels and links, and later width changes only rearrange those widgets. WrapRow flows
 * children along lines and ResultGrid switches between one and two columns, following the width of
 * the enclosing view. paperRef makes the links to compared papers in all three views. Colours
 * travel as theme roles and are looked up when a widget paints or a label asks for its style, so
 * the trees hold no fixed theme colours apart from transparent borders.
 */
#include "desktop/pages/compare/analysis_results_view.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QSet>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/compare/compare_layout.h"
#include "desktop/pages/compare/evidence_table.h"
#include "features/ask/ask_labels.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A panel painted from the theme: fill, border and radius by role.
class Panel : public KitWidget {
 public:
  // Keeps the colour roles rather than resolved colours; paintEvent resolves them against the
  // current tokens, so a repaint is enough to take on another theme.
  Panel(ColourRef fill, ColourRef border, double radius, QWidget* parent = nullptr)
      : KitWidget(parent), _fill(fill), _border(border), _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    // Half a pixel comes off every side so that a one-pixel outline falls on whole pixels inside
    // the widget: a panel 100 px wide gets a box from 0.5 to 99.5. On the bare rect the outline
    // would be half cut off at the edges.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, _fill.resolve(t),
             _border.resolve(t));
  }

 private:
  ColourRef _fill;
  ColourRef _border;
  double _radius;
};

// The result views' geometry and type.
struct AnalysisResultsStyle {
  double textHeight = 1.45;
  double headSize = 14;
  double textSize = 13;
  double smallSize = 12;
  double microSize = 11;
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
  int boldWeight = 700;
  double metaSpacing = 0.04;
  // A result's bordered block, the inner boxes and cards.
  double blockRadius = 12;
  QMargins blockMargins{16, 16, 16, 16};
  int blockSpacing = 8;
  double boxRadius = 8;
  QMargins noticeMargins{12, 10, 12, 10};
  QMargins cardMargins{12, 10, 12, 12};
  int viewSpacing = 12;
  int gridSpacing = 11;
  int lineGap = 2;
  // A quote's rule at its left, and how far the text sits from it.
  double quoteRule = 2;
  int quoteIndent = 10;
  int evidenceIndent = 12;
  double evidenceRuleAlpha = 0.4;
  // Methodology.
  double methodologyBreakpoint = 600;
  int dimensionSpacing = 12;
  int pointSpacing = 6;
  int refGap = 8;
  int refLineGap = 4;
  int notReportedSpacing = 4;
  // Gaps.
  int gapNumberGap = 12;
  int gapLineSpacing = 8;
  // The outside check's candidate card.
  double candidatePad = 12;
  double candidateIconSpace = 20;
  double candidateTitleTop = 9;
  double candidateTitleHeight = 18;
  double candidateMetaTop = 29;
  double candidateMetaHeight = 16;
  double candidateIcon = 14;
  double candidateIconRight = 28;
  // Agreements.
  double claimsBreakpoint = 640;
  int claimsSpacing = 8;
  // The least width of a wrapping row.
  int wrapMinWidth = 40;
};
constexpr AnalysisResultsStyle kResultsStyle;

// A bordered result block.
QVBoxLayout* block(QWidget*& panel) {
  const AnalysisResultsStyle& s = kResultsStyle;
  // The panel goes out through the reference and its inner column is the return value: callers
  // fill the column, then put the panel itself into a layout. Until that happens the panel has no
  // parent and nothing owns it.
  panel = new Panel(&QuorvelTokens::surface, &QuorvelTokens::border, s.blockRadius);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(s.blockMargins);
  column->setSpacing(s.blockSpacing);
  return column;
}

// Text with a rule on its left.
class Quoted : public KitWidget {
 public:
  Quoted(ColourRef rule, double alpha, int indent, QWidget* content) : _rule(rule), _alpha(alpha) {
    auto* row = new QHBoxLayout(this);
    // The left margin reserves the rule's own width as well as the gap, so the content never
    // covers the rule: an indent of 10 gives 2 + 10 = 12 px.
    row->setContentsMargins(static_cast<int>(kResultsStyle.quoteRule) + indent, 0, 0, 0);
    row->addWidget(content);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event)
    QPainter painter(this);
    // The rule is painted over the widget's current height, so it grows with the content when the
    // text wraps onto more lines.
    painter.fillRect(QRectF(0, 0, kResultsStyle.quoteRule, height()),
                     withAlpha(_rule.resolve(tokens()), _alpha));
  }

 private:
  ColourRef _rule;
  double _alpha;
};

TextLabel* text(const QString& value, StyleFn style) {
  auto* label = new TextLabel(value, std::move(style));
  label->setWrap(true);
  return label;
}

StyleFn body(double size = kResultsStyle.textSize, ColourRole colour = &QuorvelTokens::ink,
             int weight = kResultsStyle.regularWeight) {
  // The closure holds the colour as a pointer to a token member and reads it from the type it is
  // called with. Capturing the colour itself would freeze the theme in force when the label was
  // made.
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size,
                     {.colour = type.tokens().*colour, .height = kResultsStyle.textHeight, .weight = weight});
  };
}

QVBoxLayout* stack(QWidget* owner, int spacing) {
  auto* column = new QVBoxLayout(owner);
  // Margins are cleared because a new layout otherwise takes the style's default ones. Callers
  // that need padding, such as the claim cards and the outside-check box, set their own margins on
  // the returned column.
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(spacing);
  return column;
}

}  // namespace

// ---- WrapRow -------------------------------------------------------------------------------

WrapRow::WrapRow(int spacing, int lineSpacing, QWidget* parent)
    : QWidget(parent), _spacing(spacing), _lineSpacing(lineSpacing) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void WrapRow::addWidget(QWidget* widget) {
  widget->setParent(this);
  _items << widget;
  // setParent() leaves a widget hidden, so without show() a child added to a row already on screen
  // would stay invisible.
  widget->show();
  updateGeometry();
}

// Measures and lays out with the same loop, so the height promised by heightForWidth() matches
// what resizeEvent() applies. For example, at width 200 with no spacing and a line spacing of 2,
// items of 120x18 and 90x18 do not fit together (210 > 200): the second starts at y = 18 + 2 = 20
// and the result is 38.
int WrapRow::place(int width, bool apply) const {
  int x = 0, y = 0, line = 0;
  for (QWidget* item : _items) {
    const QSize hint = item->sizeHint();
    // An item wider than the row is narrowed to the row instead of running out of it. The lower
    // bound of 1 keeps a zero or negative width from reaching the item.
    const int w = std::min(hint.width(), std::max(1, width));
    // The test on x lets the first item of a line stay where it is even when it fills the width;
    // otherwise a too-wide item would leave an empty line above itself.
    if (x > 0 && x + w > width) {
      x = 0;
      y += line + _lineSpacing;
      line = 0;
    }
    // The height is asked for the narrowed width, not taken from the hint, because a wrapped label
    // needs more lines once it is narrower than it would like to be.
    const int h = item->hasHeightForWidth() ? item->heightForWidth(w) : hint.height();
    if (apply) item->setGeometry(x, y, w, h);
    x += w + _spacing;
    line = std::max(line, h);
  }
  // y is the top of the last line and line the height of its tallest item, so the sum is the
  // bottom edge. An empty row takes no height.
  return _items.isEmpty() ? 0 : y + line;
}

int WrapRow::heightForWidth(int width) const { return place(width, false); }

QSize WrapRow::sizeHint() const {
  int width = 0;
  for (QWidget* item : _items) width += item->sizeHint().width() + _spacing;
  // The loop adds one spacing too many, which is taken off here: widths 50 and 30 with spacing 8
  // sum to 96 and give 88. For an empty row the subtraction would go negative, hence the floor of
  // 0. The height is that of all items on one line.
  return {std::max(0, width - _spacing), heightForWidth(std::max(1, width))};
}

// A small fixed minimum lets the row shrink and wrap. A minimum as wide as the content would force
// the whole view to the width of its longest sentence.
QSize WrapRow::minimumSizeHint() const { return {kResultsStyle.wrapMinWidth, 0}; }

void WrapRow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Children get their geometry here and nowhere else; the measuring calls leave them untouched.
  place(width(), true);
}

// ---- ResultGrid ----------------------------------------------------------------------------

ResultGrid::ResultGrid(double breakpoint, int spacing, QList<QWidget*> items, QWidget* parent)
    : QWidget(parent), _items(std::move(items)), _breakpoint(breakpoint) {
  _grid = new QGridLayout(this);
  _grid->setContentsMargins(0, 0, 0, 0);
  _grid->setSpacing(spacing);
  // _columns starts at 0, so this first call passes the early return in lay() and the items sit in
  // one column until a width is known.
  lay(1);
}

void ResultGrid::lay(int columns) {
  // fit() runs on every resize, while the cells need moving only when the column count changes.
  if (columns == _columns) return;
  _columns = columns;
  for (QWidget* item : _items) _grid->removeWidget(item);
  // Both columns are set each time, even when one is in use: going from two to one must reset the
  // second column's stretch to 0, or the empty column would go on claiming half the width.
  for (int c = 0; c < 2; ++c) _grid->setColumnStretch(c, c < columns ? 1 : 0);
  for (int i = 0; i < _items.size(); ++i) {
    // Expanding in height lets a short cell fill its row up to the tallest one, so the panels side
    // by side end on the same line.
    _items[i]->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Fills row by row: with two columns, item 4 of five lands in row 2, column 0, and the cell
    // beside it stays empty.
    _grid->addWidget(_items[i], i / columns, i % columns);
  }
}

void ResultGrid::follow(QWidget* view) {
  // The filter comes off the former view first, so that its resizes no longer reach this grid.
  // _view is a QPointer and reads as null once the view is destroyed, in which case there is
  // nothing to remove.
  if (_view) _view->removeEventFilter(this);
  _view = view;
  if (_view) _view->installEventFilter(this);
  fit();
}

// The followed view is wider than a grid nested in a block. With a breakpoint of 640 and a view of
// 650, the block's margins leave the grid 618, which would mean one column, yet the view's width
// gives two.
void ResultGrid::fit() { lay(resultColumns(_view ? _view->width() : width(), _breakpoint)); }

void ResultGrid::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fit();
}

bool ResultGrid::eventFilter(QObject* watched, QEvent* event) {
  // The view already has its new width when its resize event arrives, so fit() can read it
  // directly. The event is observed, not consumed, and still reaches the view.
  if (watched == _view && event->type() == QEvent::Resize) fit();
  return QWidget::eventFilter(watched, event);
}

// ---- paper links ---------------------------------------------------------------------------

PaperLink* paperRef(const ComparisonWorkspace& comparison, qint64 paperId, std::optional<qint64> page,
                    const OpenComparedPaper& onOpenPaper, ColourRef colour, int weight, double size) {
  std::optional<ComparisonPaper> found;
  // The first paper with the id wins and is copied into found; an id the comparison does not hold
  // leaves it empty, which decides the label, the tap and the tooltip below.
  for (const ComparisonPaper& paper : comparison.papers()) {
    if (paper.id() == paperId) {
      found = paper;
      break;
    }
  }
  PaperLink::Options options;
  options.label = found ? found->title() : QStringLiteral("Paper ") + QString::number(paperId);
  // Without a known, available paper and a callback, onTap stays empty. The lambda copies the
  // callback, id and page because the link outlives this call and the references passed to it.
  if (found && !found->unavailable() && onOpenPaper)
    options.onTap = [onOpenPaper, paperId, page] { onOpenPaper(paperId, page); };
  options.colour = colour;
  options.weight = weight;
  options.size = size;
  auto* link = new PaperLink(std::move(options));
  if (found) link->setToolTip(plainToolTip(found->title()));
  return link;
}

// ---- MethodologyView -----------------------------------------------------------------------

MethodologyView::MethodologyView(const ComparisonWorkspace& comparison, const MethodologyResult& result,
                                 const QList<qint64>& paperIds, OpenComparedPaper onOpenPaper,
                                 QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("methodology-view"));
  const AnalysisResultsStyle& s = kResultsStyle;
  QVBoxLayout* column = stack(this, s.gridSpacing);
  if (!result.missingPaperIds.isEmpty()) {
    auto* notice = new Panel(&QuorvelTokens::warningTint, &QuorvelTokens::warningBorder, s.boxRadius);
    notice->setObjectName(QStringLiteral("methodology-missing"));
    auto* inner = new QVBoxLayout(notice);
    inner->setContentsMargins(s.noticeMargins);
    // The sentence and its links flow as one line of text with no spacing between items, so the
    // strings carry their own spaces and punctuation. Missing papers A and B read "for A, B." with
    // the comma and the full stop as separate labels.
    auto* line = new WrapRow(0, s.lineGap);
    line->addWidget(text(QStringLiteral("Methodology was not reported in the stored summary for "),
                         body(s.smallSize, &QuorvelTokens::warningInk)));
    for (int i = 0; i < result.missingPaperIds.size(); ++i) {
      line->addWidget(paperRef(comparison, result.missingPaperIds[i], std::nullopt, onOpenPaper, {},
                               s.mediumWeight, s.smallSize));
      const bool last = i + 1 == result.missingPaperIds.size();
      line->addWidget(text(last ? QStringLiteral(".") : QStringLiteral(", "),
                           body(s.smallSize, &QuorvelTokens::warningInk)));
    }
    inner->addWidget(line);
    column->addWidget(notice);
  }
  QList<QWidget*> dimensions;
  for (const MethodologyDimension& dimension : result.dimensions) {
    QWidget* panel = nullptr;
    QVBoxLayout* inner = block(panel);
    inner->setSpacing(s.dimensionSpacing);
    inner->addWidget(text(dimension.label, body(s.textSize, &QuorvelTokens::ink, s.strongWeight)));
    // Collected anew for each dimension: with papers 1, 2 and 3 and points citing 1 and 3, paper 2
    // gets a "Not reported" entry in this panel even if another dimension cites it.
    QSet<qint64> listed;
    for (const MethodologyPoint& point : dimension.points) {
      auto* entry = new QWidget;
      QVBoxLayout* lines = stack(entry, s.pointSpacing);
      lines->addWidget(new Quoted(&QuorvelTokens::border, 1, s.quoteIndent, text(point.text, body())));
      auto* refs = new WrapRow(s.refGap, s.refLineGap);
      for (const qint64 id : point.paperIds) {
        listed.insert(id);
        refs->addWidget(paperRef(comparison, id, std::nullopt, onOpenPaper, &QuorvelTokens::success,
                                 s.regularWeight, s.microSize));
      }
      lines->addWidget(refs);
      inner->addWidget(entry);
    }
    // Runs after the points, when listed is complete, and keeps the order of paperIds. A dimension
    // without points therefore lists every requested paper as not reported.
    for (const qint64 id : paperIds) {
      if (listed.contains(id)) continue;
      auto* entry = new QWidget;
      entry->setObjectName(QStringLiteral("methodology-not-reported"));
      QVBoxLayout* lines = stack(entry, s.notReportedSpacing);
      lines->addWidget(text(QStringLiteral("Not reported in supplied summaries."),
                            body(s.smallSize, &QuorvelTokens::inkTertiary)));
      lines->addWidget(paperRef(comparison, id, std::nullopt, onOpenPaper, {}, s.mediumWeight, s.microSize));
      inner->addWidget(entry);
    }
    // The grid stretches this panel to the height of its neighbour; the spare room goes below the
    // entries instead of spreading them apart.
    inner->addStretch(1);
    dimensions << panel;
  }
  _grid = new ResultGrid(s.methodologyBreakpoint, s.gridSpacing, dimensions);
  // Takes the breakpoint from this view and fits at once; the width is not final during
  // construction, so the view's later resizes settle the columns.
  _grid->follow(this);
  column->addWidget(_grid);
}

// ---- GapsView ------------------------------------------------------------------------------

CandidateCard::CandidateCard(const ExternalCandidate& candidate, const OpenWebLink& onOpenLink,
                             QWidget* parent)
    : HoverTap(parent), _title(candidate.title()), _meta(candidateMeta(candidate)) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setSemanticLabel(_title);
  const auto url = candidate.url();
  // A candidate without an address, or a view without a callback, gets no tap handler. The address
  // is copied into the lambda, as the candidate is only borrowed here.
  if (url && !url->isEmpty() && onOpenLink) setOnTap([onOpenLink, link = *url] { onOpenLink(link); });
}

void CandidateCard::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  const AnalysisResultsStyle& s = kResultsStyle;
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.boxRadius, hovered ? t.fill : t.surface,
           t.border);
  // Leaves room for the icon: a card 240 px wide gives 240 - 24 - 20 = 196, so the text ends at
  // 208 and the icon begins at 212.
  const double textWidth = width() - 2 * s.candidatePad - s.candidateIconSpace;
  paintText(painter, QRectF(s.candidatePad, s.candidateTitleTop, textWidth, s.candidateTitleHeight), _title,
            type().sans(s.textSize, {.weight = s.mediumWeight}), {Qt::AlignLeft, 1, false});
  paintText(painter, QRectF(s.candidatePad, s.candidateMetaTop, textWidth, s.candidateMetaHeight), _meta,
            ThreadsType::monoMeta(type(), t.inkTertiary), {Qt::AlignLeft, 1, false});
  const double icon = s.candidateIcon;
  // Centred in height, and painted fainter when there is no tap, so a card that opens nothing can
  // be told from one that does.
  paintIcon(painter, QRectF(width() - s.candidateIconRight, (height() - icon) / 2.0, icon, icon),
            icons::externalLink, icon, enabledTap() ? t.inkSecondary : t.inkFaint);
}

GapsView::GapsView(const ComparisonWorkspace& comparison, const GapResult& result,
                   OpenComparedPaper onOpenPaper, OpenWebLink onOpenLink, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("gaps-view"));
  const AnalysisResultsStyle& s = kResultsStyle;
  QVBoxLayout* column = stack(this, s.viewSpacing);
  auto* caution = new Panel(&QuorvelTokens::fill, QColor(Qt::transparent), s.boxRadius);
  auto* cautionLayout = new QVBoxLayout(caution);
  cautionLayout->setContentsMargins(s.noticeMargins);
  auto* cautionText =
      text(result.caution.isEmpty()
               ? QStringLiteral("These are leads from the selected papers, not conclusions about "
                                "the whole field.")
               : result.caution,
           body(s.smallSize, &QuorvelTokens::inkSecondary));
  // The object name is set whether the text is the result's own caution or the standard sentence
  // used when that is empty, so the label can be found in both cases.
  cautionText->setObjectName(QStringLiteral("gaps-caution"));
  cautionLayout->addWidget(cautionText);
  column->addWidget(caution);
  for (int i = 0; i < result.gaps.size(); ++i) {
    const ResearchGap& gap = result.gaps[i];
    QWidget* panel = nullptr;
    QVBoxLayout* inner = block(panel);
    auto* row = new QHBoxLayout;
    row->setSpacing(s.gapNumberGap);
    auto* number = new TextLabel(gapNumber(i + 1), [](const QuorvelType& type) {
      return type.mono(kResultsStyle.microSize,
                       {.colour = type.tokens().inkTertiary, .weight = kResultsStyle.boldWeight});
    });
    number->setObjectName(QStringLiteral("gap-number"));
    row->addWidget(number, 0, Qt::AlignTop);
    auto* content = new QWidget;
    QVBoxLayout* lines = stack(content, s.gapLineSpacing);
    lines->addWidget(text(gap.theme, body(s.headSize, &QuorvelTokens::ink, s.strongWeight)));
    lines->addWidget(text(gap.whyItMatters, body(s.textSize, &QuorvelTokens::inkSecondary)));
    lines->addWidget(text(
        QStringLiteral("Exact limitation sentences from ") + plural(gap.paperCount, QStringLiteral("paper")),
        body(s.microSize, &QuorvelTokens::inkTertiary)));
    // The closing quotation mark carries a trailing space because the row itself adds none before
    // the paper link. Sentence and link wrap together beside one rule.
    for (const GapEvidence& evidence : gap.evidence) {
      auto* sentence = new WrapRow(0, s.lineGap);
      sentence->addWidget(text(QStringLiteral("“") + evidence.sentence + QStringLiteral("” "), body()));
      sentence->addWidget(
          paperRef(comparison, evidence.paperId, std::nullopt, onOpenPaper, {}, s.mediumWeight, s.smallSize));
      lines->addWidget(new Quoted(&QuorvelTokens::accent, s.evidenceRuleAlpha, s.evidenceIndent, sentence));
    }
    // A gap with no outside check gets no box, whereas a check that was unavailable still gets one
    // with its status and note but no candidate cards.
    if (gap.externalCheck) {
      const ExternalCheck& check = *gap.externalCheck;
      auto* box = new Panel(&QuorvelTokens::canvas, &QuorvelTokens::border, s.boxRadius);
      box->setObjectName(QStringLiteral("gap-outside-check"));
      QVBoxLayout* boxLines = stack(box, s.blockSpacing);
      boxLines->setContentsMargins(s.cardMargins);
      auto* status = text(outsideCheckStatus(check), body(s.microSize, &QuorvelTokens::inkTertiary));
      status->setObjectName(QStringLiteral("gap-outside-status"));
      boxLines->addWidget(status);
      boxLines->addWidget(text(outsideCheckNote(check), body(s.smallSize, &QuorvelTokens::inkSecondary)));
      if (check.status() != u"unavailable") {
        for (const ExternalCandidate& candidate : check.results())
          boxLines->addWidget(new CandidateCard(candidate, onOpenLink));
      }
      lines->addSpacing(s.lineGap);
      lines->addWidget(box);
    }
    // The stretch gives the content all the width the number leaves, so the text wraps at the
    // panel's edge while the number keeps its natural width.
    row->addWidget(content, 1);
    inner->addLayout(row);
    column->addWidget(panel);
  }
}

// ---- AgreementsView ------------------------------------------------------------------------

AgreementsView::AgreementsView(const ComparisonWorkspace& comparison, const AgreementResult& result,
                               OpenComparedPaper onOpenPaper, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("agreements-view"));
  const AnalysisResultsStyle& s = kResultsStyle;
  QVBoxLayout* column = stack(this, s.viewSpacing);
  for (const AgreementGroup& group : result.groups) {
    QWidget* panel = nullptr;
    QVBoxLayout* inner = block(panel);
    auto* head = new QHBoxLayout;
    head->addWidget(text(group.question, body(s.headSize, &QuorvelTokens::ink, s.strongWeight)), 1);
    // The comparison is exact and in lower case, on the stored value; upper case is applied only
    // to the label. Any classification other than these two takes the warning colour.
    const ColourRole tone = group.classification == u"conflicting" ? &QuorvelTokens::danger
                            : group.classification == u"agreeing"  ? &QuorvelTokens::success
                                                                   : &QuorvelTokens::warning;
    auto* classification = new TextLabel(group.classification.toUpper(), [tone](const QuorvelType& type) {
      return type.mono(kResultsStyle.microSize,
                       {.colour = type.tokens().*tone, .weight = kResultsStyle.boldWeight});
    });
    classification->setObjectName(QStringLiteral("agreement-classification"));
    head->addWidget(classification, 0, Qt::AlignTop);
    inner->addLayout(head);
    inner->addWidget(text(group.summary, body(s.textSize, &QuorvelTokens::inkSecondary)));
    QList<QWidget*> claims;
    for (const EvidenceClaim& claim : group.claims) {
      auto* card = new Panel(&QuorvelTokens::fill, QColor(Qt::transparent), s.boxRadius);
      QVBoxLayout* lines = stack(card, s.blockSpacing);
      lines->setContentsMargins(s.cardMargins);
      auto* top = new QHBoxLayout;
      // Passes the claim's page, so the link opens the paper at the cited place; the links in the
      // other two views pass no page.
      top->addWidget(
          paperRef(comparison, claim.paperId, claim.page, onOpenPaper, {}, s.mediumWeight, s.microSize), 1);
      top->addWidget(new TextLabel(claim.position.toUpper(),
                                   [](const QuorvelType& type) {
                                     return ThreadsType::monoMeta(type, type.tokens().inkTertiary,
                                                                  kResultsStyle.metaSpacing);
                                   }),
                     0, Qt::AlignTop);
      lines->addLayout(top);
      lines->addWidget(text(claim.claim, body()));
      QString quote = QStringLiteral("“") + claim.quote + QStringLiteral("”");
      // The page is added only when the claim has one: a quote from page 4 ends in "· p. 4",
      // others end at the quotation mark.
      if (claim.page) quote += QStringLiteral(" · p. ") + QString::number(*claim.page);
      lines->addWidget(new Quoted(&QuorvelTokens::successBorder, 1, s.quoteIndent,
                                  text(quote, body(s.smallSize, &QuorvelTokens::inkSecondary))));
      // Keeps the card's text at the top when the grid stretches it to match a taller card beside
      // it.
      lines->addStretch(1);
      claims << card;
    }
    auto* grid = new ResultGrid(s.claimsBreakpoint, s.claimsSpacing, claims);

    // Every group follows this view, so all grids change their column count at the same width.
    // _grids only records them for grids(); the widget tree owns them.
    grid->follow(this);
    _grids << grid;
    inner->addWidget(grid);
    column->addWidget(panel);
  }
}

}  // namespace quorvel

#include "moc_analysis_results_view.cpp"
