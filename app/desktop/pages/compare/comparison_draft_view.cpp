/*
 * Paints the pieces of a comparison draft and drives it from selection to started analyses. The
 * constructor builds three sections, puts them in the frame and calls refresh(), which carries the
 * chosen kinds, catalogue prices, busy flag and blocked reason into the cards, the summary and the
 * Run button; toggle() and setCatalogue() change one piece of state and then call it too.
 * runAndSave() copies papers, kinds and estimate, saves, has the quotes reviewed when needed, then
 * goes through startRuns() or straight to onSaved. The view can disappear during any of these
 * waits, so an owner guard is consulted after each before members are used again.
 */
#include "desktop/pages/compare/comparison_draft_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/pages/ask/new_thread_frame.h"
#include "desktop/pages/compare/analysis_results_view.h"
#include "desktop/pages/compare/compare_layout.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/compare/compare_texts.h"
#include "services/local_error_log.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The draft's geometry and type; each painted part has its own block.
struct DraftViewStyle {
  double textHeight = 1.45;
  double textSize = 13;
  double smallSize = 12;
  int regularWeight = 400;
  int mediumWeight = 500;
  double metaSpacing = 0.04;
  // A paper chip: its file icon and its title on one line.
  int chipHeight = 28;
  double chipMaxWidth = 520;
  double chipRadius = 7;
  // Centred in the chip: 7 above, 14 of icon and 7 below make the chip height of 28. The box ends
  // at x = 22, which leaves 4 before the title at 26.
  QRectF chipIconBox{8, 7, 14, 14};
  double chipIcon = 13;
  double chipTextLeft = 26;
  double chipTextRight = 8;
  int chipGap = 7;
  // The dashed box that sends the user to the library.
  int placeholderHeight = 52;
  double placeholderRadius = 10;
  double dashWidth = 1;
  double dashLength = 5;
  double dashGap = 4;
  double placeholderPad = 14;
  // Centres the icons by hand: 18 + 16 + 18 is the placeholder height of 52, so the three values
  // change together.
  double placeholderIconTop = 18;
  double placeholderIcon = 16;
  double placeholderTextLeft = 40;
  // A kind card: its tick, label, cost and copy.
  double cardRadius = 8;
  double cardOnAlpha = 0.06;
  double cardPad = 13;
  double cardIcon = 16;
  double cardIconGap = 8;
  double cardCostGap = 8;
  double cardLineHeight = 18;
  // The label line ends at cardPad + cardLineHeight = 13 + 18 = 31, so the copy starts 4 below it.
  double cardCopyTop = 35;
  double cardCopyBottomGap = 7;
  double cardCopyHeight = 1.35;
  int cardCopyLines = 2;
  // The sections and the footer.
  int sectionSpacing = 9;
  int kindsPerRow = 2;
  int footerSpacing = 8;
  int buttonHeight = 32;
  // The cost review.
  int reviewSpacing = 12;
  QMargins reviewMargins{14, 12, 14, 12};
  int reviewLineSpacing = 8;
  int reviewStackSpacing = 2;
  double reviewCostSize = 12;
  int reviewButtonHeight = 36;
  double reviewWidth = 460;
};
// Being at namespace scope, it can be read by the style lambdas below without a capture.
constexpr DraftViewStyle kDraftStyle;

// The colour is passed as a pointer to a token member, not as a value, and is looked up only when
// the returned function is called with a type. The label's colour therefore comes from the tokens
// of that moment, not from those at construction.
StyleFn draftText(double size, ColourRole colour = &QuorvelTokens::ink,
                  int weight = kDraftStyle.regularWeight) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size,
                     {.colour = type.tokens().*colour, .height = kDraftStyle.textHeight, .weight = weight});
  };
}

// A paper of the draft: an icon and its title on one line.
class PaperChip : public KitWidget {
 public:
  explicit PaperChip(QString title) : _title(std::move(title)) {
    setFixedHeight(kDraftStyle.chipHeight);
    setMaximumWidth(static_cast<int>(kDraftStyle.chipMaxWidth));
    // The painted line is limited to the chip's width, so the tooltip is where a long title can be
    // read whole.
    setToolTip(plainToolTip(_title));
  }
  [[nodiscard]] QSize sizeHint() const override {
    const DraftViewStyle& s = kDraftStyle;
    // Measured with the same titleStyle() that paintEvent() uses, so hint and drawing agree. A
    // title 200 wide asks for 26 + 200 + 8 = 234; one 600 wide would need 634 and is held at 520.
    return {static_cast<int>(
                std::min(s.chipMaxWidth, s.chipTextLeft + s.chipTextRight + textWidth(_title, titleStyle()))),
            s.chipHeight};
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    const DraftViewStyle& s = kDraftStyle;
    // The half-pixel inset puts a one-pixel outline on pixel centres; on whole coordinates
    // antialiasing would spread it over two pixels.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.chipRadius, t.surface, t.border);
    paintIcon(painter, s.chipIconBox, icons::fileText, s.chipIcon, t.inkTertiary);
    paintText(painter, QRectF(s.chipTextLeft, 0, width() - (s.chipTextLeft + s.chipTextRight), height()),
              _title, titleStyle(), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  }

 private:
  [[nodiscard]] QuorvelTextStyle titleStyle() const {
    return type().sans(kDraftStyle.smallSize, {.weight = kDraftStyle.mediumWeight});
  }

  QString _title;
};

// The dashed box that sends the user to the library to choose papers.
class SelectPlaceholder : public HoverTap {
 public:
  explicit SelectPlaceholder(std::function<void()> onTap) {
    setObjectName(QStringLiteral("draft-select-placeholder"));
    setSemanticLabel(QStringLiteral("Select in Library"));
    setOnTap(std::move(onTap));
    setFixedHeight(kDraftStyle.placeholderHeight);
  }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    const DraftViewStyle& s = kDraftStyle;
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.placeholderRadius,
             hovered ? t.fill : t.surface);
    // Drawn after the fill, which is painted without a border colour of its own; the other way
    // round the fill would cover the inner part of the dashes.
    DashedBorderPainter{&QuorvelTokens::borderHeavy, s.placeholderRadius, s.dashWidth, s.dashLength,
                        s.dashGap}
        .paint(painter, size(), t);
    const double icon = s.placeholderIcon;
    paintIcon(painter, QRectF(s.placeholderPad, s.placeholderIconTop, icon, icon), icons::library, icon,
              t.inkTertiary);
    // The left inset of 40 is taken off on both sides. The arrow starts 14 + 16 = 30 from the
    // right edge, so the text stops 10 short of it, the same gap as after the left icon.
    paintText(painter, QRectF(s.placeholderTextLeft, 0, width() - 2 * s.placeholderTextLeft, height()),
              QStringLiteral("Select two or more papers in Library, then choose Compare."),
              type().sans(s.textSize, {.colour = t.inkSecondary}),
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
    paintIcon(painter, QRectF(width() - (s.placeholderPad + icon), s.placeholderIconTop, icon, icon),
              icons::arrowRight, icon, t.inkTertiary);
  }
};

}  // namespace

// ---- DraftKindCard -------------------------------------------------------------------------

DraftKindCard::DraftKindCard(QString kind, QWidget* parent) : HoverTap(parent), _kind(std::move(kind)) {
  // ComparisonDraftView::card() finds a card by this name, so the prefix must stay the same in
  // both places.
  setObjectName(QStringLiteral("draft-kind-") + _kind);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

// Runs on each refresh of the draft and replaces all that can change, the tap handler included.
// The text is painted and not held in child labels, so the semantic label has to repeat the kind
// and the cost.
void DraftKindCard::set(bool selected, qint64 cost, std::function<void()> onTap) {
  _cost = cost;
  setSelected(selected);
  setSemanticLabel(kindInfo(_kind).label + QStringLiteral(", ") + QString::number(cost) +
                   QStringLiteral(" CR"));
  setOnTap(std::move(onTap));
  update();
}

void DraftKindCard::paintContent(QPainter& painter, bool hovered) {
  const QuorvelTokens& t = tokens();
  const KindInfo& info = kindInfo(_kind);
  const bool on = selected();
  const DraftViewStyle& s = kDraftStyle;
  // The accent tint marks selection only, while the heavy border marks selection or hover: the
  // condition reads as (on || hovered).
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), s.cardRadius,
           on ? withAlpha(t.accent, s.cardOnAlpha) : t.surface, on || hovered ? t.borderHeavy : t.border);
  paintIcon(painter, QRectF(s.cardPad, s.cardPad, s.cardIcon, s.cardIcon),
            on ? icons::squareCheck : icons::plus, s.cardIcon, on ? t.accent : t.inkTertiary);
  const QString cost = QString::number(_cost) + QStringLiteral(" CR");
  const QuorvelTextStyle meta = ThreadsType::monoMeta(type(), t.inkTertiary);
  // The cost is measured first because it sits at the right edge and the label gets only what it
  // leaves over.
  const double costWidth = textWidth(cost, meta);
  const double textLeft = s.cardPad + s.cardIcon + s.cardIconGap;
  // Not an x position but the total width lost to both sides: 13 + 16 + 8 = 37 on the left plus 13
  // on the right is 50. In a card 280 wide with a cost 40 wide, the label gets 280 - 50 - 40 - 8 =
  // 182.
  const double textRight = textLeft + s.cardPad;
  paintText(painter,
            QRectF(textLeft, s.cardPad, width() - textRight - costWidth - s.cardCostGap, s.cardLineHeight),
            info.label, type().sans(s.textSize, {.weight = s.mediumWeight}),
            {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  paintText(painter, QRectF(width() - s.cardPad - costWidth, s.cardPad, costWidth, s.cardLineHeight), cost,
            meta, {Qt::AlignRight | Qt::AlignVCenter, 1, false});
  // The copy runs under the cost too, so only the side insets come off its width. At the hinted
  // card height of 74 it has 74 - (35 + 7) = 32 for its two lines.
  paintText(
      painter,
      QRectF(textLeft, s.cardCopyTop, width() - textRight, height() - (s.cardCopyTop + s.cardCopyBottomGap)),
      info.copy, type().sans(s.smallSize, {.colour = t.inkSecondary, .height = s.cardCopyHeight}),
      {Qt::AlignLeft, s.cardCopyLines, true});
}

// ---- ComparisonDraftView -------------------------------------------------------------------

ComparisonDraftView::ComparisonDraftView(CompareController& controller, Options options, QWidget* parent)
    : QWidget(parent), _controller(controller), _options(std::move(options)) {
  setObjectName(QStringLiteral("comparison-draft"));
  QList<QWidget*> sections;

  // These calls also create _cards, _summary, _run and _blocked, which refresh() dereferences, so
  // they must come before it.
  sections << papersSection() << analysesSection() << footerSection();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  NewThreadFrame::Options frameOptions;
  frameOptions.paperCount = _options.projectPaperCount;
  frameOptions.type = ThreadType::comparison;
  frameOptions.creditsEach = _options.questionCredits;
  frameOptions.onType = [this](ThreadType type) {
    // Picking the comparison type does nothing, as this view already is one.
    if (type == ThreadType::question && _options.onNewThread) _options.onNewThread();
  };
  _frame = new NewThreadFrame(frameOptions, sections);
  outer->addWidget(_frame);
  refresh();

  // Prices are an estimate: without the catalogue every kind shows 0 and the
  // service's quotes after saving are what counts.
  startDetached([](QPointer<ComparisonDraftView> self) -> QCoro::Task<> {
    // The view comes in as a parameter and not as a capture: the coroutine keeps its own copy of a
    // parameter, while captures live in the lambda object, which is gone once this statement ends.
    const OwnerGuard guard(self.data());
    auto loaded = co_await awaitFor(guard, self->_controller.catalogue());
    // The empty check comes first and leaves without touching `self`. A failed load changes
    // nothing on screen and is not reported.
    if (!loaded || !loaded->ok()) co_return;
    self->setCatalogue(loaded->value());
  }(this));
}

// The papers compared, or the way to select them.
QWidget* ComparisonDraftView::papersSection() {
  // Called once, from the constructor, and refresh() does not touch it: the chips show the options
  // as they were given to this view.
  auto* papers = new QWidget;
  auto* papersColumn = new QVBoxLayout(papers);
  papersColumn->setContentsMargins(0, 0, 0, 0);
  papersColumn->setSpacing(kDraftStyle.sectionSpacing);
  auto* papersHead = new QHBoxLayout;
  papersHead->addWidget(new TextLabel(QStringLiteral("Papers"),
                                      [](const QuorvelType& type) { return ThreadsType::micro(type); }),
                        1);
  // The local widget hides the method of the same name, hence this->. The count is taken after
  // papers() has dropped unknown ids, so a selection can fall back to the placeholder even when
  // enough ids were passed in.
  const bool enough = this->papers().size() >= compare_layout::minPapers;
  auto* link =
      new DLink(enough ? QStringLiteral("Change selection") : QStringLiteral("Select in Library"), [this] {
        // Each callback of the options may be left out, and calling an empty std::function throws,
        // so each is tested before use.
        if (_options.onSelectInLibrary) _options.onSelectInLibrary();
      });
  link->setObjectName(QStringLiteral("draft-select"));
  papersHead->addWidget(link);
  papersColumn->addLayout(papersHead);
  if (enough) {
    auto* chips = new WrapRow(kDraftStyle.chipGap, kDraftStyle.chipGap);
    for (const qint64 id : this->papers()) {
      // Once titles are loaded, papers() returns only ids found among them, so value(id) does not
      // come back empty for want of an entry. Before that, each id gets a chip with the loading
      // text.
      chips->addWidget(
          new PaperChip(_options.paperTitles ? _options.paperTitles->value(id) : QStringLiteral("Loading…")));
    }
    papersColumn->addWidget(chips);
  } else {
    papersColumn->addWidget(new SelectPlaceholder([this] {
      if (_options.onSelectInLibrary) _options.onSelectInLibrary();
    }));
  }
  return papers;
}

// The analysis kinds, two rows of two.
QWidget* ComparisonDraftView::analysesSection() {
  auto* analyses = new QWidget;
  auto* analysesColumn = new QVBoxLayout(analyses);
  analysesColumn->setContentsMargins(0, 0, 0, 0);
  analysesColumn->setSpacing(kDraftStyle.sectionSpacing);
  analysesColumn->addWidget(new TextLabel(QStringLiteral("Analyses"),
                                          [](const QuorvelType& type) { return ThreadsType::micro(type); }));
  QHBoxLayout* row = nullptr;
  for (int i = 0; i < analysisKinds().size(); ++i) {
    // A new row starts at i = 0, 2, 4 and so on, so `row` is set before the first card is added.
    // With an odd number of kinds the last card would fill its row alone.
    if (i % kDraftStyle.kindsPerRow == 0) {
      row = new QHBoxLayout;
      row->setSpacing(kDraftStyle.sectionSpacing);
      analysesColumn->addLayout(row);
    }
    auto* card = new DraftKindCard(analysisKinds()[i].id);
    // Kept in the order of analysisKinds(), because refresh() matches cards to kinds by index.
    _cards << card;
    row->addWidget(card, 1);
  }
  return analyses;
}

// The totals, Cancel and Run, and why Run is off.
QWidget* ComparisonDraftView::footerSection() {
  auto* footer = new QWidget;
  auto* footerColumn = new QVBoxLayout(footer);
  footerColumn->setContentsMargins(0, 0, 0, 0);
  footerColumn->setSpacing(kDraftStyle.footerSpacing);
  footerColumn->addWidget(new MicroRule(QString()));
  auto* footerRow = new QHBoxLayout;
  footerRow->setSpacing(kDraftStyle.footerSpacing);
  _summary = new TextLabel(QString(), [](const QuorvelType& type) {
    return ThreadsType::monoMeta(type, std::nullopt, kDraftStyle.metaSpacing);
  });
  _summary->setObjectName(QStringLiteral("draft-summary"));
  footerRow->addWidget(_summary, 1);
  auto* cancel = new DButton(QStringLiteral("Cancel"), [this] {
    if (_options.onCancel) _options.onCancel();
  });
  cancel->setVariant(DButtonVariant::secondary);
  cancel->setHeight(kDraftStyle.buttonHeight);
  footerRow->addWidget(cancel);
  // Created without label or action; refresh() supplies both, and again after each change.
  _run = new DButton;
  _run->setObjectName(QStringLiteral("draft-run"));
  _run->setVariant(DButtonVariant::primary);
  _run->setHeight(kDraftStyle.buttonHeight);
  _run->setIcon(icons::gitCompare);
  footerRow->addWidget(_run);
  footerColumn->addLayout(footerRow);
  _blocked = new TextLabel(QString(), draftText(kDraftStyle.smallSize, &QuorvelTokens::inkTertiary));
  _blocked->setObjectName(QStringLiteral("draft-blocked"));
  _blocked->setAlignment(Qt::AlignRight);
  footerColumn->addWidget(_blocked);
  return footer;
}

// Without loaded titles the ids are returned unfiltered, so a run is possible before the titles
// arrive. With them, unknown ids are dropped and the order is kept: 4, 9, 12 with titles for 4 and
// 12 gives 4, 12.
QList<qint64> ComparisonDraftView::papers() const {
  if (!_options.paperTitles) return _options.paperIds;
  QList<qint64> kept;
  for (const qint64 id : _options.paperIds) {
    if (_options.paperTitles->contains(id)) kept << id;
  }
  return kept;
}

// _chosenKinds holds the default kinds followed by later taps in the order they came. Readers go
// through here, so that summary, total and save work on the same list.
QStringList ComparisonDraftView::orderedChosen() const { return orderedKinds(_chosenKinds); }

// Returns null for a kind that has no card.
DraftKindCard* ComparisonDraftView::card(const QString& kind) const {
  for (DraftKindCard* card : _cards) {
    if (card->objectName() == QStringLiteral("draft-kind-") + kind) return card;
  }
  return nullptr;
}

// A missing catalogue does not block a run, since prices here are only an estimate. The busy flag
// is part of the test, which is what keeps a second run from starting during the first.
bool ComparisonDraftView::runEnabled() const {
  return papers().size() >= compare_layout::minPapers && !orderedChosen().isEmpty() &&
         !_options.blockedReason && !_busy;
}

// Also works while a save is under way: the cards and totals change, but runAndSave() goes on with
// the copies it took.
void ComparisonDraftView::toggle(const QString& kind) {
  if (_chosenKinds.contains(kind)) {
    _chosenKinds.removeAll(kind);
  } else {
    _chosenKinds << kind;
  }
  refresh();
}

void ComparisonDraftView::setCatalogue(std::optional<CreditCatalogue> catalogue) {
  _catalogue = std::move(catalogue);
  refresh();
}

// Safe to repeat, as it derives everything from the current state and keeps nothing itself. Any
// change to that state must be followed by a call, or the button keeps its old label and action.
void ComparisonDraftView::refresh() {
  const qint64 paperCount = papers().size();
  for (int i = 0; i < _cards.size(); ++i) {
    const QString kind = analysisKinds()[i].id;
    // The handler holds its own copy of `kind`, since the loop variable is gone by the time of a
    // tap.
    _cards[i]->set(_chosenKinds.contains(kind), draftKindCost(_catalogue, kind, paperCount),
                   [this, kind] { toggle(kind); });
  }
  const QStringList chosen = orderedChosen();
  _summary->setText(draftSummary(chosen.size(), paperCount));
  const qint64 total = draftTotal(_catalogue, chosen, paperCount);
  // Without a positive total the price is left out: 0 reads "Run and save", 12 reads "Run and save
  // · 12 CR".
  _run->setLabel(total < 1 ? QStringLiteral("Run and save")
                           : QStringLiteral("Run and save · %1 CR").arg(total));
  _run->setBusy(_busy);
  // An empty Action leaves the button with nothing to run. The test is made here, at refresh time,
  // and repeated in runAndSave().
  _run->setOnPressed(runEnabled() ? Action([this] { startDetached(runAndSave()); }) : Action());
  _blocked->setVisible(_options.blockedReason.has_value());
  _blocked->setText(_options.blockedReason.value_or(QString()));
}

QCoro::Task<> ComparisonDraftView::runAndSave() {
  // The method is public and can be called without the button, so it checks again; a call during a
  // running save ends here.
  if (!runEnabled()) co_return;
  // Papers, kinds and estimate are copied before the first wait, so toggles or a catalogue that
  // arrives meanwhile cannot change what is saved or what the quotes are measured against.
  const QList<qint64> ids = papers();
  const QStringList kinds = orderedChosen();
  const qint64 estimate = draftTotal(_catalogue, kinds, ids.size());
  // Set before the first wait, so that a second press already finds the view busy.
  _busy = true;
  refresh();
  QStringList titles;
  // One entry per id, in the same order; the entries are empty strings while titles are not
  // loaded.
  for (const qint64 id : ids) titles << (_options.paperTitles ? _options.paperTitles->value(id) : QString());
  const OwnerGuard guard(this);
  const auto onError = _options.onError;
  auto saved = co_await awaitFor(guard, _controller.saveDraft(kinds, ids, draftTitle(titles)));
  // Leaves without resetting _busy, because the member may no longer exist.
  if (!saved) co_return;
  if (!saved->ok()) {
    // After a failed save the view stays with its selection, and the reset at the end makes Run
    // available again.
    if (onError) onError(apiErrorMessage(saved->error()), QString());
  } else {
    const SavedDraft draft = saved->value();
    // The comparison is already saved at this point. What follows decides only whether its
    // analyses start.
    bool run = !draftNeedsReview(draft.quotes, estimate);
    if (!run) {
      auto review = _options.review ? _options.review : reviewDraftQuotes;
      auto answered = co_await awaitFor(guard, review(this, draft.quotes));
      if (!answered) co_return;
      // A review that fails counts as a no: nothing is started, and the saved comparison is still
      // handed to onSaved.
      run = answered->ok() && answered->value();
    }
    if (run) {
      // startRuns() calls onSaved itself, which is why the other branch calls it only when nothing
      // is run.
      co_await startRuns(draft.comparison.id(), draft.quotes);
      if (!guard) co_return;
    } else if (_options.onSaved) {
      _options.onSaved(draft.comparison.id());
      // The host may have put the comparison in the draft's place.
      if (!guard) co_return;
    }
  }
  // Reached after a failed save, or when the view is still there after onSaved.
  _busy = false;
  refresh();
}

QCoro::Task<> ComparisonDraftView::startRuns(QString comparisonId, QList<KindQuote> quotes) {
  const OwnerGuard guard(this);
  const auto onError = _options.onError;
  // Quotes that cannot run are left out here, so a review answered with yes starts just the rest.
  // The arguments were taken by value and stay valid in the coroutine through the wait.
  auto failures = co_await awaitFor(guard, _controller.runQuoted(comparisonId, runnableQuotes(quotes)));
  if (!failures) co_return;
  if (failures->ok() && !failures->value().isEmpty()) {
    // Only the first failure is shown: if two kinds fail, one message appears and names the first.
    const KindFailure& first = failures->value().front();
    if (onError)
      onError(apiErrorMessage(first.error),
              QStringLiteral("Could not start ") + kindInfo(first.kind).label + QStringLiteral("."));
  }
  // Called even when kinds failed to start, because the comparison exists and the host still has
  // to learn its id.
  if (_options.onSaved) _options.onSaved(comparisonId);
}

// ---- the cost review -----------------------------------------------------------------------

namespace {

QWidget* buildReview(ModalRoute& route, const QList<KindQuote>& quotes) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  const DraftViewStyle& s = kDraftStyle;
  column->setSpacing(s.reviewSpacing);
  auto* intro =
      new TextLabel(QStringLiteral("The comparison is saved. Now that it exists, each analysis has been "
                                   "quoted against these papers."),
                    draftText(s.textSize, &QuorvelTokens::inkSecondary));
  intro->setWrap(true);
  column->addWidget(intro);
  auto* box = new QWidget;
  auto* lines = new QVBoxLayout(box);
  lines->setContentsMargins(s.reviewMargins);
  lines->setSpacing(s.reviewLineSpacing);
  for (const KindQuote& entry : quotes) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("review-line-") + entry.kind);
    auto* stack = new QVBoxLayout(line);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(s.reviewStackSpacing);
    auto* row = new QHBoxLayout;
    // Decides the line's colour, its object name and whether a reason is shown. Kinds that cannot
    // run stay listed with their price.
    const bool runs = entry.quote.canRun();
    // Captures the flag by value, as the style function outlives this loop pass and the `quotes`
    // reference.
    auto* label = new TextLabel(kindInfo(entry.kind).label, [runs](const QuorvelType& type) {
      QuorvelTextStyle style = type.sans(
          kDraftStyle.textSize, {.colour = runs ? type.tokens().inkSecondary : type.tokens().inkTertiary});
      return style;
    });
    label->setObjectName(runs ? QStringLiteral("review-runs") : QStringLiteral("review-blocked"));
    row->addWidget(label, 1);
    row->addWidget(
        new TextLabel(QString::number(entry.quote.credits()) + QStringLiteral(" CR"),
                      [](const QuorvelType& type) { return type.mono(kDraftStyle.reviewCostSize); }));
    stack->addLayout(row);
    // With 6 summary credits and two papers this reads "Includes 6 CR to summarize 2 papers
    // first"; a count of one takes the singular.
    if (entry.quote.summaryCredits() > 0) {
      const qsizetype n = entry.quote.missingSummaryPaperIds().size();
      stack->addWidget(new TextLabel(QStringLiteral("Includes %1 CR to summarize %2 %3 first")
                                         .arg(entry.quote.summaryCredits())
                                         .arg(n)
                                         .arg(n == 1 ? QStringLiteral("paper") : QStringLiteral("papers")),
                                     draftText(s.smallSize, &QuorvelTokens::inkTertiary)));
    }
    if (!runs && entry.quote.reason()) {
      auto* reason = new TextLabel(*entry.quote.reason(), draftText(s.smallSize, &QuorvelTokens::danger));
      reason->setWrap(true);
      stack->addWidget(reason);
    }
    lines->addWidget(line);
  }
  column->addWidget(box);
  // The payer is read from the first quote and stands for the whole list; front() on an empty list
  // would be undefined.
  if (!quotes.isEmpty()) {
    column->addWidget(new TextLabel(quotePayerLine(quotes.front().quote),
                                    draftText(s.smallSize, &QuorvelTokens::inkTertiary)));
  }
  ModalRoute* const owner = &route;
  // The buttons keep a pointer to the route after this function returns, so both handlers are
  // wrapped with the route as their owner.
  auto* keep = new DButton(QStringLiteral("Save without running"),
                           guardCallback(owner, [owner] { owner->closeWith(false); }));
  keep->setVariant(DButtonVariant::secondary);
  keep->setHeight(s.reviewButtonHeight);
  // When no quote can run, the button gets an empty Action and saving without running is the only
  // answer left.
  auto* run = new DButton(reviewRunLabel(quotes),
                          runnableQuotes(quotes).isEmpty()
                              ? Action()
                              : Action(guardCallback(owner, [owner] { owner->closeWith(true); })));
  run->setObjectName(QStringLiteral("review-run"));
  run->setVariant(DButtonVariant::primary);
  run->setHeight(s.reviewButtonHeight);
  return new DDialog(QStringLiteral("Check the cost before running"), body, {keep, run}, s.reviewWidth);
}

}  // namespace

QCoro::Task<bool> reviewDraftQuotes(QWidget* context, QList<KindQuote> quotes) {
  // The builder holds its own copy of the quotes, so it does not depend on this function's
  // parameter.
  const DialogBuilder build = [quotes](ModalRoute& route) { return buildReview(route, quotes); };
  const std::optional<bool> answer = co_await showDDialog<bool>(context, build);
  // A dialog closed without an answer counts as false, so dismissing it does not start a run.
  co_return answer.value_or(false);
}

}  // namespace quorvel

#include "moc_comparison_draft_view.cpp"
