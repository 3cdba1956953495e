/*
 * Presents a scan's candidates as a column: header with tabs, uncited claims, a notice, a stacked
 * body and a bulk bar. The constructor makes the lasting containers, and refresh() refills them
 * from the controller, which holds the state. The body shows one of three pages, with progress
 * going before an empty state and an empty state before the card list. User actions go out through
 * the handlers or straight to the controller, and nothing here refreshes itself afterwards, so
 * refresh() has to be called once the state has changed.
 */
#include "desktop/pages/discover/discover_candidate_list.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "design/icons.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/discover/discover_card.h"
#include "desktop/pages/discover/discover_layout.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_navigation.h"
#include "features/discover/discover_controller.h"
#include "features/discover/discover_format.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The label is shown with a count on the tab itself, the title heads the pane while the tab is
// chosen, and the hint goes with the tab's option.
struct TabDef {
  DiscoverTab tab;
  QString label;
  QString title;
  QString hint;
};

// The tabs in the order the list shows them, which is not the order of the values.
const QList<TabDef>& tabDefs() {
  // Built once on first use and kept for the whole run, so the references that defOf returns stay
  // valid.
  static const QList<TabDef> defs = {
      {DiscoverTab::results, QStringLiteral("New"), QStringLiteral("Not in your library yet"),
       QStringLiteral("Relevant papers this project does not have yet")},
      {DiscoverTab::added, QStringLiteral("In library"), QStringLiteral("Already in your library"),
       QStringLiteral("Papers you already hold that match this search")},
      {DiscoverTab::shortlisted, QStringLiteral("Shortlist"), QStringLiteral("Shortlisted"),
       QStringLiteral("Saved for later, no credits spent")},
      {DiscoverTab::dismissed, QStringLiteral("Dismissed"), QStringLiteral("Dismissed"),
       QStringLiteral("Hidden from this project")},
  };
  return defs;
}

const TabDef& defOf(DiscoverTab tab) {
  for (const TabDef& def : tabDefs()) {
    if (def.tab == tab) return def;
  }
  // A tab without an entry falls back to the first one, so the header still has a title.
  return tabDefs().first();
}

// Starting counts as busy too, so the pane shows progress before the scan itself is reported as
// running.
bool busyOf(const DiscoverController& controller) { return controller.scanning() || controller.starting(); }

bool unavailableOf(const DiscoverController& controller) {
  // The view is tested first because the right-hand side dereferences it.
  return controller.view() &&
         discoverUnavailableReason(*controller.view(), controller.seed().seed).has_value();
}

// The list pane's geometry and type.
struct CandidateListStyle {
  // The header: the tab's title and its buttons, what it is ranked against.
  QMargins headerMargins{16, 14, 16, 12};
  int headerSpacing = 6;
  int topSpacing = 8;
  double titleSize = 15;
  int titleWeight = 600;
  int headerButtonSize = 28;
  double headerButtonIcon = 15;
  int rankedSpacing = 6;
  double rankedIcon = 12;
  double capsSize = 10;
  double capsSpacing = 0.06;
  int capsWeight = 600;
  double summarySize = 11.5;
  double noteSize = 11;
  int beforeTabs = 4;
  // The draft's uncited claims.
  QMargins claimsMargins{16, 8, 16, 10};
  int claimsSpacing = 6;
  int claimSpacing = 8;
  double claimIcon = 13;
  double claimSize = 12;
  double whereSize = 10;
  // The loosened-results notice, the scan in progress and the bulk bar.
  QMargins noticeMargins{16, 8, 16, 8};
  double noticeSize = 12;
  int scanSpacing = 10;
  double scanSpinner = 22;
  double scanLineSize = 13.5;
  double stageSize = 10;
  double progressHeight = 4;
  double progressWidth = 220;
  int belowScanStretch = 2;
  QMargins barMargins{16, 10, 16, 10};
  double barSize = 12;
};
// Having static storage, this can be read by the style lambdas below without being captured.
constexpr CandidateListStyle kListStyle;

StyleFn tertiary(double size) {
  // The size is captured by value because the returned function outlives this call.
  return [size](const QuorvelType& t) { return t.sans(size, {.colour = t.tokens().inkTertiary}); };
}

}  // namespace

// Returns nothing when the list itself should be shown. The order of the checks matters: the first
// that applies wins, from a search that cannot run at all, through no scan and a failed scan, to
// an empty tab and its filters.
std::optional<DiscoverEmptyState> discoverEmptyState(const DiscoverController& controller, bool canAdd) {
  if (!controller.view()) return std::nullopt;
  const DiscoverView& view = *controller.view();
  const QString kind = controller.seed().seed;
  const bool busy = busyOf(controller);
  // Tested before the scan, so a search that is not available never offers a button to run it.
  if (const auto reason = discoverUnavailableReason(view, kind)) {
    return DiscoverEmptyState{QStringLiteral("Not available yet"), *reason};
  }
  const auto scan = view.scan();
  if (!scan && !busy) {
    // A search by words needs a question first, so this state points to the input and offers no
    // button.
    if (canAdd && kind == u"words") {
      return DiscoverEmptyState{QStringLiteral("Describe what you are looking for"),
                                QStringLiteral("Write a question on the left and search the literature.")};
    }
    // The one who may scan is offered the first search; anyone else is told
    // who runs it.
    if (canAdd) {
      return DiscoverEmptyState{QStringLiteral("Nothing scanned yet"),
                                QStringLiteral("Run the search to find papers for this project."),
                                DiscoverEmptyState::Action::firstScan};
    }
    return DiscoverEmptyState{QStringLiteral("Nothing scanned yet"),
                              QStringLiteral("Someone who can add papers runs the first search for this.")};
  }
  // This comes before the look at the list, so a failed scan shows its message even if candidates
  // are still held. The button to run it again is offered only to those who can add.
  if (scan && scan->status() == u"failed") {
    return DiscoverEmptyState{QStringLiteral("The last scan failed"), discoverScanFailureMessage(scan),
                              canAdd ? DiscoverEmptyState::Action::rescan : DiscoverEmptyState::Action::none};
  }
  // From here on the tab is known to be empty, and what remains is to say why.
  if (!controller.currentList().isEmpty()) return std::nullopt;
  // Handled before the filters, so an empty Dismissed tab explains itself and is not blamed on
  // them.
  if (controller.tab() == DiscoverTab::dismissed) {
    return DiscoverEmptyState{
        QStringLiteral("Nothing dismissed"),
        QStringLiteral(
            "Papers you mark as not relevant collect here, and stay out of future scans for this project.")};
  }
  // With no filter changed there is nothing to loosen, so the text points to another seed or
  // another run.
  if (controller.filters().dirtyCount() < 1) {
    return DiscoverEmptyState{
        QStringLiteral("Nothing new right now"),
        QStringLiteral("The last scan found nothing new. Try a different seed or run it again.")};
  }
  return DiscoverEmptyState{
      QStringLiteral("No candidate clears these filters"),
      QStringLiteral("The match threshold and filters together rule out everything the scan "
                     "found. Loosen one of them."),
      DiscoverEmptyState::Action::loosen};
}

QString discoverScanningLine(const DiscoverController& controller) {
  // A question has its own wording, and the number of sources is not looked up for it.
  if (controller.seed().seed == u"words") return QStringLiteral("Searching for your question");
  // The controller's own sources serve until the view holds a scan, whose list then takes over.
  // One source reads "Re-scanning 1 source", three read "Re-scanning 3 sources".
  qsizetype sources = controller.scanSources().size();
  if (controller.view()) {
    if (const auto scan = controller.view()->scan()) sources = scan->sources().size();
  }
  return QStringLiteral("Re-scanning %1 %2")
      .arg(sources)
      .arg(sources == 1 ? QStringLiteral("source") : QStringLiteral("sources"));
}

DiscoverCandidateListPane::DiscoverCandidateListPane(DiscoverController& controller,
                                                     DiscoverListHandlers handlers, QWidget* parent)
    : QWidget(parent), _controller(controller), _handlers(std::move(handlers)) {
  setFixedWidth(kWidth);
  _column = new QVBoxLayout(this);
  // The right pixel stays the pane's divider.
  _column->setContentsMargins(0, 0, 1, 0);
  _column->setSpacing(0);
  // The slots stay in the column for the life of the pane and only their contents are replaced, so
  // the order of the sections is fixed here.
  _header = discoverSlot(this);
  _claims = discoverSlot(this);
  _notice = discoverSlot(this);
  _body = new QStackedWidget(this);
  _model = new DiscoverCardModel(this);
  // The list works on the model by reference, so the model is made first and both live as long as
  // the pane.
  _list = new DiscoverCardList(*_model, _body);
  // The handlers are copied, not moved, because the pane's own buttons still use _handlers.
  DiscoverCardHandlers cards;
  cards.onSelect = _handlers.onSelect;
  cards.onAdd = _handlers.onAdd;
  cards.onShortlist = _handlers.onShortlist;
  cards.onDismiss = _handlers.onDismiss;
  cards.onOpen = _handlers.onOpen;
  _list->setHandlers(std::move(cards));
  _body->addWidget(_list);
  _bar = discoverSlot(this);
  _column->addWidget(_header);
  _column->addWidget(_claims);
  _column->addWidget(_notice);
  // The body alone stretches; the other sections take the height of their contents, so an empty
  // one leaves the room to the list.
  _column->addWidget(_body, 1);
  _column->addWidget(_bar);
}

DiscoverCandidateListPane::~DiscoverCandidateListPane() = default;

void DiscoverCandidateListPane::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelTokens& t = QuorvelTokens::of(this);
  painter.fillRect(rect(), t.surface);
  // This fills the one-pixel column that the layout's right margin keeps free of child widgets.
  painter.fillRect(QRect(width() - 1, 0, 1, height()), t.fillStrong);
}

void DiscoverCandidateListPane::refresh(const DiscoverListInputs& inputs) {
  // The rebuild methods below dereference the view without a test and rely on this one. Until a
  // view exists, the pane stays as it is.
  if (!_controller.view()) return;
  const bool busy = busyOf(_controller);
  const bool unavailable = unavailableOf(_controller);
  // Busy and unavailable are worked out once and handed down, so that the sections agree within
  // one refresh.
  rebuildHeader(inputs, busy, unavailable);
  rebuildClaims();
  rebuildBody(inputs, busy);
  rebuildBar(inputs, busy);
}

void DiscoverCandidateListPane::rebuildHeader(const DiscoverListInputs& inputs, bool busy, bool unavailable) {
  // The focused control is noted before the slot is cleared and handed to discoverRefocus once the
  // new controls exist. Otherwise a refresh could take the focus from someone using the keyboard.
  const QString focused = discoverFocusedName(_header);
  QVBoxLayout* column = discoverClearSlot(_header);
  const CandidateListStyle& s = kListStyle;
  column->setContentsMargins(s.headerMargins);
  column->setSpacing(s.headerSpacing);
  const DiscoverView& view = *_controller.view();
  const DiscoverBuckets& buckets = _controller.buckets();
  const DiscoverTab tab = _controller.tab();

  auto* top = new QHBoxLayout;
  top->setSpacing(s.topSpacing);
  auto* title = new TextLabel(defOf(tab).title, [](const QuorvelType& t) {
    return t.sans(kListStyle.titleSize, {.weight = kListStyle.titleWeight});
  });
  title->setMaxLines(1);
  title->setAccessibleRole(QAccessible::Heading);
  top->addWidget(title, 0);
  top->addWidget(new CountPill(std::nullopt, int(buckets.count(tab))));
  top->addStretch(1);
  // The digest button depends on the right to edit and the rescan button on the right to add, so a
  // role may see one without the other. Neither is shown for a search that is not available.
  if (inputs.canEdit && !unavailable) {
    const bool on = view.digest();
    // While a change is being saved the button gets an empty action, so it cannot send a second
    // toggle.
    auto* digest =
        new DIconButton(icons::mail,
                        on ? QStringLiteral("Weekly digest is on — click to stop it")
                           : QStringLiteral("Save this search and get a weekly digest of new matches"),
                        _controller.savingDigest() ? Action() : _handlers.onToggleDigest);
    // The tooltip changes with the state, so a constant name is set for assistive technology.
    digest->setAccessibleName(QStringLiteral("Weekly digest"));
    digest->setButtonSize(s.headerButtonSize);
    digest->setIconSize(s.headerButtonIcon);
    digest->setColour(on ? ColourRef(&QuorvelTokens::success) : ColourRef(&QuorvelTokens::inkSecondary));
    if (on) digest->setBackground(&QuorvelTokens::fill);
    top->addWidget(digest);
  }
  if (inputs.canAdd && !unavailable) {
    // While busy the action is empty, so a second scan cannot be started from here.
    auto* rescan = new DIconButton(icons::refreshCw, QStringLiteral("Run the search again"),
                                   busy ? Action() : _handlers.onRescan);
    rescan->setAccessibleName(QStringLiteral("Run the search again"));
    rescan->setButtonSize(s.headerButtonSize);
    rescan->setIconSize(s.headerButtonIcon);
    top->addWidget(rescan);
  }
  column->addLayout(top);

  auto* ranked = new QHBoxLayout;
  ranked->setSpacing(s.rankedSpacing);
  ranked->addWidget(new DiscoverIcon(icons::sparkles, s.rankedIcon, &QuorvelTokens::inkFaint));
  auto* caps = new MonoLabel(QStringLiteral("Ranked against"), &QuorvelTokens::inkSecondary, s.capsSpacing);
  caps->setStyle([](const QuorvelType& t) {
    return t.mono(kListStyle.capsSize, {.colour = t.tokens().inkSecondary,
                                        .letterSpacing = kListStyle.capsSpacing,
                                        .weight = kListStyle.capsWeight});
  });
  ranked->addWidget(caps);
  auto* summary = new TextLabel(view.summary(), tertiary(s.summarySize));
  summary->setMaxLines(1);
  summary->setWrap(false);
  ranked->addWidget(summary, 1);
  column->addLayout(ranked);
  column->addWidget(new TextLabel(discoverCostLine(view.scanCost()), tertiary(s.noteSize)));
  // Both a missing and an empty message count as no error, which avoids a blank line in the
  // header.
  if (const auto error = view.digestError(); error && !error->isEmpty()) {
    column->addWidget(new TextLabel(*error, tertiary(s.noteSize)));
  }
  QList<DOption<DiscoverTab>> options;
  for (const TabDef& def : tabDefs()) {
    // Label and count share the text, so 12 new candidates read "New · 12". The counts come from
    // the same buckets as the pill beside the title.
    options.append(
        {def.tab, def.label + QStringLiteral(" · ") + QString::number(buckets.count(def.tab)), {}, def.hint});
  }
  // The callback captures the controller and not the pane. The pane holds the controller by
  // reference, so the controller has to outlive it.
  DiscoverController* controller = &_controller;
  auto* tabs = new DSegmented<DiscoverTab>(options, tab,
                                           [controller](DiscoverTab chosen) { controller->setTab(chosen); });
  tabs->setAccessibleName(QStringLiteral("Candidate tabs"));
  column->addSpacing(s.beforeTabs);
  column->addWidget(tabs);
  discoverRefocus(_header, focused);
}

void DiscoverCandidateListPane::rebuildClaims() {
  // Clearing comes before the test, so claims from an earlier seed disappear when the new one is
  // not a draft.
  QVBoxLayout* column = discoverClearSlot(_claims);
  const QList<DraftClaim> claims = _controller.view()->claims();
  if (_controller.seed().seed != u"draft" || claims.isEmpty()) return;
  const CandidateListStyle& s = kListStyle;
  column->setContentsMargins(s.claimsMargins);
  column->setSpacing(s.claimsSpacing);
  column->addWidget(new MonoLabel(QStringLiteral("Claims in your draft with no citation")));
  for (const DraftClaim& claim : claims) {
    auto* row = new QHBoxLayout;
    row->setSpacing(s.claimSpacing);
    row->addWidget(new DiscoverIcon(icons::triangleAlert, s.claimIcon, &QuorvelTokens::warning), 0,
                   Qt::AlignTop);
    auto* text =
        new TextLabel(claim.text(), [](const QuorvelType& t) { return t.sans(kListStyle.claimSize); });
    row->addWidget(text, 1);
    // A section is preferred as the place, so "3.2" reads "§3.2"; a claim without one falls back
    // to its file path.
    const QString where =
        claim.section().isEmpty() ? claim.filePath() : QStringLiteral("§") + claim.section();
    row->addWidget(new TextLabel(where, [](const QuorvelType& t) { return t.mono(kListStyle.whereSize); }), 0,
                   Qt::AlignTop);
    column->addLayout(row);
  }
}

// Chooses the page in the stack. Each branch ends by making its own page current, and the first
// two return early, so the card model is filled only when the list is to be seen.
void DiscoverCandidateListPane::rebuildBody(const DiscoverListInputs& inputs, bool busy) {
  const DiscoverView& view = *_controller.view();
  QVBoxLayout* notice = discoverClearSlot(_notice);
  // The empty state is not worked out while busy, since progress takes its place.
  const std::optional<DiscoverEmptyState> empty =
      busy ? std::nullopt : discoverEmptyState(_controller, inputs.canAdd);
  // The slot was cleared just above, so the notice vanishes as soon as one of these conditions
  // fails. It belongs with a visible list, hence the test that there is no empty state.
  if (_controller.tab() == DiscoverTab::results && _controller.buckets().loosened && !busy && !empty) {
    notice->setContentsMargins(kListStyle.noticeMargins);
    auto* text = new TextLabel(QStringLiteral("Nothing cleared a %1 match yet · showing the closest matches")
                                   .arg(_controller.filters().threshold),
                               tertiary(kListStyle.noticeSize));
    notice->addWidget(new DBanner(text, false, icons::info));
  }

  // The progress page is made anew on each refresh. Removing it from the stack does not delete it,
  // so that is asked for separately, and the pointer is reset so the next refresh does not touch a
  // widget about to go.
  if (_scanning) {
    _body->removeWidget(_scanning);
    _scanning->deleteLater();
    _scanning = nullptr;
  }
  _scanningShown = busy;
  if (busy) {
    const auto scan = view.scan();
    // Just after a start there may be no scan yet, so progress counts as 0 and the stage below
    // reads QUEUED.
    const qint64 progress = scan ? scan->progress() : 0;
    _scanning = new QWidget;
    auto* column = new QVBoxLayout(_scanning);
    const CandidateListStyle& s = kListStyle;
    column->setSpacing(s.scanSpacing);
    // One part of stretch above and two below put the group a third of the free height from the
    // top.
    column->addStretch(1);
    column->addWidget(new DSpinner(s.scanSpinner), 0, Qt::AlignHCenter);
    auto* line = new TextLabel(discoverScanningLine(_controller),
                               [](const QuorvelType& t) { return t.sans(kListStyle.scanLineSize); });
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line, 0, Qt::AlignHCenter);
    const QString stage = scan && scan->stage() ? *scan->stage() : QStringLiteral("QUEUED");
    auto* stageLine = new TextLabel(stage + QStringLiteral(" · ") + QString::number(progress) + u'%',
                                    [](const QuorvelType& t) { return t.mono(kListStyle.stageSize); });
    stageLine->setAccessibleName(QStringLiteral("Scan progress %1%").arg(progress));
    column->addWidget(stageLine, 0, Qt::AlignHCenter);
    // The bar takes a fraction while the line above shows a percentage, so progress of 45 becomes
    // 0.45.
    column->addWidget(
        new DProgressBar(double(progress) / 100.0, s.progressHeight, {}, {}, s.progressWidth, true), 0,
        Qt::AlignHCenter);
    column->addStretch(s.belowScanStretch);
    _body->addWidget(_scanning);
    _body->setCurrentWidget(_scanning);
    return;
  }

  if (empty) {
    // An unchanged state keeps its widget, so a refresh does not replace a button someone may be
    // about to press. The widget survives the progress page too and is reused if the same state
    // returns.
    if (!_empty || _emptyShown != empty) {
      if (_empty) {
        _body->removeWidget(_empty);
        // The pointer is not reset here because a new page is assigned to it just below.
        _empty->deleteLater();
      }
      // Stays null for a state without an action, and the page is then made without a button.
      QWidget* action = nullptr;
      if (empty->action == DiscoverEmptyState::Action::rescan) {
        auto* button = new DButton(QStringLiteral("Run it again"), _handlers.onRescan);
        button->setIcon(icons::refreshCw);
        action = button;
      } else if (empty->action == DiscoverEmptyState::Action::firstScan) {
        auto* button = new DButton(QStringLiteral("Run the search"), _handlers.onRescan);
        button->setIcon(icons::search);
        action = button;
      } else if (empty->action == DiscoverEmptyState::Action::loosen) {
        DiscoverController* controller = &_controller;
        // The filters are read at the time of the click, so loosening starts from their values
        // then and not from those at build time.
        action = new DButton(QStringLiteral("Loosen the filters"),
                             [controller] { controller->setFilters(controller->filters().loosened()); });
      }
      _empty = new EmptyState(empty->title, empty->body, action, icons::fileSearch);
      _body->addWidget(_empty);
    }
    // Remembered for the comparison at the next refresh.
    _emptyShown = empty;
    _body->setCurrentWidget(_empty);
    return;
  }
  // Once the list is shown the remembered state is dropped, so the next empty state builds a new
  // page even if it equals the last one.
  _emptyShown.reset();

  DiscoverCardContext context;
  context.projectId = inputs.projectId;
  const auto selected = _controller.selected();
  // An empty id stands for no selection.
  context.selectedId = selected ? selected->workId() : QString();
  context.rankedAgainst = view.summary();
  context.addCost = view.addCost();
  context.adding = _controller.adding();
  context.canAdd = inputs.canAdd;
  context.canEdit = inputs.canEdit;
  context.canSpend = inputs.canSpend;
  QList<DiscoverCardRow> rows;
  const QList<Candidate> list = _controller.currentList();
  rows.reserve(list.size());
  // Each row carries its candidate together with the folder name looked up now, so a changed
  // folder shows only after another refresh.
  for (const Candidate& candidate : list) rows.append({candidate, _controller.folderNameFor(candidate)});
  // The context goes in ahead of the rows, so the new rows meet the rights, cost and selection
  // that belong to them.
  _model->setContext(std::move(context));
  _model->setRows(std::move(rows));
  _body->setCurrentWidget(_list);
}

// Shows the bar that adds the whole shortlist, and rebuilds it only when something it displays has
// changed.
void DiscoverCandidateListPane::rebuildBar(const DiscoverListInputs& inputs, bool busy) {
  const qsizetype n = _controller.currentList().size();
  // Adding in bulk needs both the right to add and the right to spend; with either missing the bar
  // is left out altogether.
  const bool shown =
      !busy && _controller.tab() == DiscoverTab::shortlisted && n > 0 && inputs.canAdd && inputs.canSpend;
  const qint64 cost = _controller.view()->addCost();
  // The key gathers all that the bar shows: 4 candidates at 40 credits begin it with "4/40/", and
  // the adding state ends it. A hidden bar has an empty key. Anything new that the bar displays
  // must be added here, or it will go stale.
  const QString key =
      shown ? QStringLiteral("%1/%2/%3").arg(n).arg(cost).arg(_controller.adding()) : QString();
  if (key == _barKey) return;
  _barKey = key;
  QVBoxLayout* column = discoverClearSlot(_bar);
  // The slot has been cleared by now, so returning here is what hides a bar shown before.
  if (!shown) return;
  auto* bar = new DiscoverBulkBar;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(kListStyle.barMargins);
  // The total is the cost of one paper times the count, so 4 at 40 credits read "4 SHORTLISTED ·
  // 160 CR TO PROCESS".
  auto* summary =
      new TextLabel(QStringLiteral("%1 SHORTLISTED · %2 CR TO PROCESS").arg(n).arg(cost * qint64(n)),
                    tertiary(kListStyle.barSize));

  summary->setMaxLines(1);
  row->addWidget(summary, 1);
  auto* add = new DButton(QStringLiteral("Add all %1").arg(n), _handlers.onAddAll);
  add->setVariant(DButtonVariant::primary);
  add->setIcon(icons::plus);
  // The adding state is part of the key, so the bar is rebuilt when adding starts or ends and the
  // button follows it.
  add->setBusy(_controller.adding());
  row->addWidget(add);
  column->addWidget(bar);
}

}  // namespace quorvel

#include "moc_discover_candidate_list.cpp"
