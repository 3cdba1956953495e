/*
 * Builds the plan and credits page: a row of chips with the chosen section below it, inside a
 * scroll area. CreditsScreen follows the account controller and rebuilds the page from its state
 * after a change. The overview is made anew with the page, while the price list, Lab pool and
 * activity sections are widgets with controllers of their own that move from the old page into the
 * new. These three work alike: the constructor subscribes, calls rebuild() for the state at hand
 * and starts load(), and each later change puts a new body in place of the old.
 */
#include "ui/credits/credits_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "data/clock.h"
#include "features/account/account_controller.h"
#include "features/account/app_controllers.h"
#include "features/account/credit_activity_controller.h"
#include "features/account/lab_pool_controller.h"
#include "features/account/phone_account_texts.h"
#include "features/account/plan_wording.h"
#include "features/account/price_list_controller.h"
#include "features/account/tablet_credit_texts.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "state/app_controller.h"
#include "state/sync_status.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "widgets/display.h"
#include "widgets/native_plan_details.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

StyleFn creditsSmall() {
  return [](const QuorvelType& t) { return t.small(); };
}

// A bar 6 high filled to a share in secondary ink.
class CreditsShareBar : public KitWidget {
 public:
  // Shares outside 0 to 1 are pulled in, so 1.3 fills the bar and -0.2 leaves it empty; the fill
  // cannot run past the track.
  explicit CreditsShareBar(double share) : _share(std::clamp(share, 0.0, 1.0)) { setFixedHeight(6); }
  [[nodiscard]] double share() const { return _share; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF track(rect());
    paintBox(painter, track, 3, tokens().fill, QColor());
    // On a track 200 wide a share of 0.25 fills 50. At zero the fill is left out altogether and
    // the bare track remains.
    if (_share > 0)
      paintBox(painter, QRectF(0, 0, track.width() * _share, 6), 3, tokens().inkSecondary, QColor());
  }

 private:
  double _share;
};

// Two right-aligned lines at the end of a ledger row.
QWidget* creditsAmountColumn(const LedgerRow& row) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  // Zero does not count as gained and takes the plain ink, like a deduction.
  const bool gained = row.amount > 0;
  auto* amount = new TextLabel(signedAmount(row.amount), [gained](const QuorvelType& t) {
    return t.mono(
        14, {.colour = gained ? t.tokens().success : t.tokens().ink, .letterSpacing = 0, .weight = 600});
  });
  amount->setAlignment(Qt::AlignRight);
  auto* left = new TextLabel(ledgerBalanceLeft(row), [](const QuorvelType& t) { return t.mono(10); });
  left->setAlignment(Qt::AlignRight);
  column->addWidget(amount);
  column->addWidget(left);
  return box;
}

QWidget* creditsMonoTrailing(const QString& text, bool success = false) {
  // The style function reads its colours from the type scale it is given, so it captures just the
  // flag and no colour.
  return new TextLabel(text, [success](const QuorvelType& t) {
    return t.mono(12, {.colour = success ? t.tokens().success : t.tokens().inkSecondary,
                       .letterSpacing = 0,
                       .weight = 600});
  });
}

// Swaps a section's body for a freshly built one. The caller builds next in full first, so the old
// body stays up until the new one is ready; deleting it also takes it out of the column. body is a
// QPointer, null on the first call, and deleting null does nothing. Pointers into the old body,
// such as _export, _more and _report, must have been set again or nulled by then.
void creditsReplaceBody(QVBoxLayout* column, QPointer<QWidget>& body, QWidget* next) {
  delete body;
  body = next;
  column->addWidget(next);
}

}  // namespace

// --- CreditSectionStatus --------------------------------------------------------

CreditSectionStatus::CreditSectionStatus(const QString& message, std::function<void()> retry, QWidget* parent)
    : KitWidget(parent), _message(message) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 12, 16, 12);
  column->setSpacing(4);
  column->addWidget(new TextLabel(message, creditsSmall()));
  // retry is tested before it is moved from. Without it the widget is a plain line of text, as for
  // the loading and empty states.
  if (retry) {
    _retry = new TButton(QStringLiteral("Retry"), std::move(retry),
                         {.variant = TButtonVariant::ghost, .height = 44});
    column->addWidget(_retry, 0, Qt::AlignLeft);
  }
}

// --- TabletCreditsActivity -------------------------------------------------------

TabletCreditsActivity::TabletCreditsActivity(MobileServices& services, Clock& clock, QWidget* parent)
    : KitWidget(parent),
      _controller(services.controllers().creditActivity(services, clock, this)),
      _clock(clock) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  // Connected before load() starts, so that a change signalled while it starts is not missed; the
  // rebuild() in between shows the state the controller has already.
  connect(_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
  startDetached(_controller->load());
}

// The section answers for its controller: when CreditsScreen deletes the section, the controller
// is disposed of here, and the next section made asks controllers() for one again.
TabletCreditsActivity::~TabletCreditsActivity() { _controller->dispose(); }

// Builds the whole group anew from the controller: the header with the export button, a status
// line if there are no rows, the ledger rows, and last either the error or the button for more.
// _export and _more point into the group, so they change with each call.
void TabletCreditsActivity::rebuild() {
  auto* group = new TGroup;
  auto* header = new QWidget;
  auto* headerLine = new QHBoxLayout(header);
  headerLine->setContentsMargins(16, 4, 8, 4);
  headerLine->addWidget(
      new TextLabel(QStringLiteral("Activity"), [](const QuorvelType& t) { return t.body(); }), 1,
      Qt::AlignVCenter);
  // The button callbacks capture this local pointer instead of the section, as they need nothing
  // but the controller.
  CreditActivityController* controller = _controller;
  _export =
      new TButton(QStringLiteral("Export CSV"), [controller] { startDetached(controller->exportCsv()); },
                  {.icon = icons::download,
                   .variant = TButtonVariant::ghost,
                   .height = 44,
                   .busy = controller->exporting()});
  headerLine->addWidget(_export);
  group->addChild(header);

  const QList<LedgerRow>& rows = _controller->rows();
  // The loading line is for an empty list; during a reload the rows already there stay. An empty
  // list with an error and no load running gets neither line, as the error is shown at the end of
  // the group.
  if (_controller->loading() && rows.isEmpty()) {
    group->addChild(new CreditSectionStatus(QStringLiteral("Loading activity…")));
  } else if (!_controller->error() && rows.isEmpty()) {
    group->addChild(new CreditSectionStatus(QStringLiteral("Nothing has moved this cycle yet.")));
  }
  // Read once, so the subtitles of all rows are worked out against the same moment even if the
  // clock moves on during the loop.
  const QDateTime now = _clock.now();
  for (const LedgerRow& row : rows) {
    group->addChild(new TListRow(ledgerRowTitle(row), {},
                                 {.subtitle = ledgerRowSubtitle(row, now),
                                  .trailing = creditsAmountColumn(row),
                                  .divider = true,
                                  .maxLines = 3}));
  }
  // The old button goes with the old body, and the branches below make none when there is an error
  // or no label, so the pointer must not keep its old value.
  _more = nullptr;
  if (const std::optional<QString>& error = _controller->error()) {
    // An error takes the place of the button for more. Rows the controller still holds stay above
    // it, so the retry sits at the end of the list.
    group->addChild(new CreditSectionStatus(*error, [controller] { startDetached(controller->retry()); }));
  } else if (const std::optional<QString> label =
                 creditActivityMoreLabel(_controller->mode(), _controller->hasMore())) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(8, 4, 8, 4);
    // Busy during a full load as well as while a further page is on its way.
    _more = new TButton(*label, [controller] { startDetached(controller->showMore()); },
                        {.variant = TButtonVariant::ghost,
                         .height = 44,
                         .busy = _controller->loading() || _controller->loadingMore()});
    layout->addWidget(_more);
    layout->addStretch(1);
    group->addChild(line);
  }
  creditsReplaceBody(_column, _body, group);
}

// --- TabletCreditsPriceList ------------------------------------------------------

TabletCreditsPriceList::TabletCreditsPriceList(MobileServices& services, QWidget* parent)
    : KitWidget(parent), _controller(services.controllers().priceList(this)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  connect(_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
  startDetached(_controller->load());
}

TabletCreditsPriceList::~TabletCreditsPriceList() { _controller->dispose(); }

// Chooses between three bodies: the list, the error and the loading line. The list is tested
// first, so while one is held a failed reload leaves it on screen and the error is not shown. The
// loading line also stands before load() has started, when there is neither list nor error.
void TabletCreditsPriceList::rebuild() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(new TextLabel(QStringLiteral("Prices are the same on every plan."), creditsSmall()));
  PriceListController* controller = _controller;
  if (const std::optional<PriceList>& list = _controller->priceList()) {
    for (const PriceGroup& priceGroup : list->groups) {
      column->addWidget(new TSectionLabel(priceGroup.title, QMargins(4, 14, 4, 4)));
      auto* group = new TGroup;
      for (const PriceRow& row : priceGroup.rows) {
        // The free flag changes just the colour of the price; its text comes from priceRowPrice()
        // either way.
        group->addChild(new TListRow(row.label, {},
                                     {.subtitle = priceRowSubtitle(row),
                                      .trailing = creditsMonoTrailing(priceRowPrice(row), row.free),
                                      .divider = true,
                                      .maxLines = 3}));
      }
      column->addWidget(group);
    }
    // The footnote may be absent, or present but empty; in both cases no blank label is added.
    if (list->footnote && !list->footnote->isEmpty())
      column->addWidget(new TextLabel(*list->footnote, creditsSmall()));
  } else if (const std::optional<QString>& error = _controller->error()) {
    column->addWidget(new CreditSectionStatus(*error, [controller] { startDetached(controller->load()); }));
  } else {
    column->addWidget(new CreditSectionStatus(QStringLiteral("Loading the price list…")));
  }
  creditsReplaceBody(_column, _body, body);
}

// --- TabletCreditsLabPool --------------------------------------------------------

TabletCreditsLabPool::TabletCreditsLabPool(MobileServices& services, Clock& clock, QWidget* parent)
    : KitWidget(parent), _controller(services.controllers().labPool(services, clock, this)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  connect(_controller, &ChangeNotifier::changed, this, [this] { rebuild(); });
  rebuild();
  startDetached(_controller->load());
}

TabletCreditsLabPool::~TabletCreditsLabPool() { _controller->dispose(); }

// Without a pool the body is one status line; with one it holds the name and period, the shared
// figures, the seats and the report button. A pool already held wins over an error, so a failed
// reload keeps it on screen.
void TabletCreditsLabPool::rebuild() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  LabPoolController* controller = _controller;
  // Cleared first because the return for a missing pool makes no report button, while the old one
  // is deleted with the old body.
  _report = nullptr;
  const std::optional<LabPool>& pool = _controller->pool();
  if (!pool) {
    // An error comes first and brings a retry. The other two cases are plain lines without one.
    if (const std::optional<QString>& error = _controller->error()) {
      column->addWidget(new CreditSectionStatus(*error, [controller] { startDetached(controller->load()); }));
    } else {
      column->addWidget(new CreditSectionStatus(_controller->loading()
                                                    ? QStringLiteral("Loading the Lab pool…")
                                                    : QStringLiteral("This account is not in a Lab.")));
    }
    // This path swaps the body itself, since it returns before the call at the end.
    creditsReplaceBody(_column, _body, body);
    return;
  }
  auto* name = new TextLabel(
      pool->name, [](const QuorvelType& t) { return t.serif(20, {.height = 1.3, .weight = 600}); });
  name->setAccessibleRole(QAccessible::Heading);
  column->addWidget(name);
  column->addWidget(new TextLabel(labPoolLead(*pool), creditsSmall()));
  // The period line is left out when the pool yields none.
  if (const std::optional<QString> period = labPoolPeriod(*pool))
    column->addWidget(new TextLabel(*period, [](const QuorvelType& t) { return t.mono(11); }));

  column->addWidget(new TSectionLabel(QStringLiteral("Shared pool"), QMargins(4, 14, 4, 4)));
  column->addWidget(new TGroup({
      new TListRow(QStringLiteral("Pool this month"), {},
                   {.trailing = creditsMonoTrailing(formatCount(pool->monthlyAllowance)), .divider = true}),
      new TListRow(QStringLiteral("Available"), {},
                   {.trailing = creditsMonoTrailing(formatCount(labPoolAvailable(*pool))), .divider = true}),
      new TListRow(QStringLiteral("Active seats"), {},
                   {.trailing = creditsMonoTrailing(formatCount(pool->seatCount))}),
  }));
  column->addWidget(new TSectionLabel(QStringLiteral("Seats · this cycle"), QMargins(4, 14, 4, 4)));
  auto* seats = new TGroup;
  for (const LabMember& member : pool->members) {
    seats->addChild(new TListRow(labMemberTitle(member), {},
                                 {.subtitle = labMemberSubtitle(member),
                                  .trailing = creditsMonoTrailing(labMemberCap(member)),
                                  .divider = true,
                                  .maxLines = 3}));
  }
  column->addWidget(seats);
  column->addWidget(new TextLabel(
      QStringLiteral(
          "Caps include open holds. Removed seats stay in this cycle’s report; their pool access ends "
          "immediately, while credits already granted remain until reset."),
      creditsSmall()));
  // Made anew at each rebuild, so its busy state is read from downloading() here and follows the
  // controller's next change signal.
  _report = new TButton(QStringLiteral("Download report"),
                        [controller] { startDetached(controller->downloadReport()); },
                        {.icon = icons::download,
                         .variant = TButtonVariant::outline,
                         .height = 44,
                         .busy = _controller->downloading()});
  column->addWidget(_report, 0, Qt::AlignLeft);
  creditsReplaceBody(_column, _body, body);
}

// --- CreditsScreen ---------------------------------------------------------------

CreditsScreen::CreditsScreen(MobileServices& services, Clock& clock, QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _clock(clock),
      _controller(services.controllers().account(this)) {
  setAccessibleName(QStringLiteral("Plan & credits"));
  setAutoFillBackground(true);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  enableTouchScrolling(_scroll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  // Reached from More, as the account's other screens are, and back to it as
  // they go.
  MobileNavigator* navigator = &services.navigator();
  auto* back = new TBackLink(QStringLiteral("More"),
                             [navigator] { navigator->showPanel(MobileNavigator::MobilePanel::more); });
  back->setFixedHeight(48);
  layout->addWidget(back, 0, Qt::AlignLeft);
  layout->addWidget(_scroll, 1);
  // Several changes in one turn of the event loop lead to one rebuild: the first sets the flag and
  // queues the timer, the others return at once. With a zero timer the rebuild runs after the code
  // that signalled has returned, so a button such as Retry is not deleted from within its own
  // press. Passing this as the context drops the call if the screen is destroyed first.
  connect(_controller, &ChangeNotifier::changed, this, [this] {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
      // Cleared before rebuild(), so a change signalled while the page is being built queues
      // another one.
      _rebuildQueued = false;
      rebuild();
    });
  });
  rebuild();
  startDetached(_controller->load());
}

CreditsScreen::~CreditsScreen() { _controller->dispose(); }

// Gives the section to draw, which may differ from the one chosen. If the pool is chosen and the
// summary has no organization, this is the overview, but _selected is left alone, so the pool
// comes back by itself when a later summary has an organization again.
CreditsScreen::Section CreditsScreen::shownSection() const {
  const std::optional<CreditSummary>& summary = _controller->credits();
  if (_selected == Section::pool && !(summary && summary->organization)) return Section::overview;
  return _selected;
}

void CreditsScreen::select(Section section) {
  // Chosen again or anew, a section starts afresh and loads its data again.
  _selected = section;
  // buildBody() makes a section when _section is null, so the pointer has to turn null on
  // deletion, as a QPointer does; otherwise the new page would be given the deleted widget.
  delete _section;
  rebuild();
}

void CreditsScreen::rebuild() {
  // Read before the old page is replaced and handed to setScrolledContent(), so that a rebuild
  // need not send the reader back to the top.
  const int offset = _scroll->verticalScrollBar()->value();
  // The spinner takes the whole page just while there are no credits yet. With credits at hand a
  // reload keeps the page up.
  _pageSpinner = _controller->creditsLoading() && !_controller->credits();
  // The spinner page holds no section, so one left from before is dropped; buildBody() makes it
  // again when the chips return.
  if (_pageSpinner && _section) delete _section;
  setScrolledContent(_scroll, _pageSpinner ? pageLoadingSpinner() : buildBody(), offset);
}

// Builds the page for the present state and returns it without a parent, for rebuild() to hand to
// the scroll area. There are three outcomes, tested in this order: a reconnect notice for a scope
// error, a failure card when there are no credits, and the chips with their section. A path that
// does not use _section deletes the one left over.
QWidget* CreditsScreen::buildBody() {
  auto* page = new QWidget;
  auto* outer = new QHBoxLayout(page);
  // With 28 kept at both sides, the frame reaches its full 1120 at a page width of 1176.
  outer->setContentsMargins(28, 24, 28, 32);
  auto* frame = new QWidget;
  frame->setMaximumWidth(1120);
  // Up to 1120 wide, then centred.
  outer->addStretch(0);
  outer->addWidget(frame, 1, Qt::AlignTop);
  outer->addStretch(0);
  auto* column = new QVBoxLayout(frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* title = new TextLabel(QStringLiteral("Plan & credits"), [](const QuorvelType& t) {
    return t.serif(28, {.height = 1.2, .weight = 600});
  });
  title->setAccessibleRole(QAccessible::Heading);
  column->addWidget(title);
  column->addWidget(new TextLabel(QStringLiteral("Your balance and where it went."),
                                  [](const QuorvelType& t) { return t.bodySecondary(); }));

  // Cleared before the early returns, so a page without chips leaves the list empty.
  _chipLabels.clear();
  if (_controller->scopeError()) {
    if (_section) delete _section;
    auto* notice = new QWidget;
    auto* noticeColumn = new QVBoxLayout(notice);
    noticeColumn->setContentsMargins(0, 0, 0, 0);
    noticeColumn->setSpacing(10);
    noticeColumn->addWidget(new TextLabel(kReconnectText, [](const QuorvelType& t) { return t.body(); }));
    // The callback and its task hold the services and not the screen, since the screen may be gone
    // before the reconnection ends. The services must outlive the task.
    MobileServices* services = &_services;
    noticeColumn->addWidget(
        new TButton(QStringLiteral("Reconnect"),
                    [services] {
                      // The services are passed as an argument and not captured: a coroutine
                      // copies its parameters into its own frame, while captures stay in the
                      // lambda object, here a temporary that is gone once this statement ends,
                      // even if the task is still waiting.
                      startDetached([](MobileServices* host) -> QCoro::Task<> {
                        AppController& core = host->core();
                        // The failure is noted here and reported after the handler. It has to be
                        // caught inside the task, which is detached and has no caller to pass an
                        // exception to.
                        bool failed = false;
                        try {
                          co_await core.reconnect();
                        } catch (...) {
                          failed = true;
                        }
                        // The core's message is read after the attempt, so one set by it is picked
                        // up; the fixed text stands in when there is none. Success shows no
                        // message here.
                        if (failed)
                          host->showMessage(core.message().value_or(
                                                QStringLiteral("Quorvel couldn't reconnect this tablet.")),
                                            {.error = true});
                      }(services));
                    },
                    {.variant = TButtonVariant::outline}),
        0, Qt::AlignLeft);
    column->addWidget(new TCard(notice));
    column->addStretch(1);
    return page;
  }
  const std::optional<CreditSummary>& summary = _controller->credits();
  // rebuild() shows the spinner while a load runs without credits, so reaching this point means
  // that no load is running and there is still nothing to show.
  if (!summary) {
    if (_section) delete _section;
    auto* failed = new QWidget;
    auto* failedColumn = new QVBoxLayout(failed);
    failedColumn->setContentsMargins(0, 0, 0, 0);
    failedColumn->addWidget(
        new TextLabel(_controller->creditsError().value_or(kPhonePlanNotLoaded), creditsSmall()));
    AccountController* controller = _controller;
    failedColumn->addWidget(
        new TButton(QStringLiteral("Retry"), [controller] { startDetached(controller->load()); },
                    {.variant = TButtonVariant::ghost, .height = 44}),
        0, Qt::AlignLeft);
    column->addWidget(new TCard(failed));
    column->addStretch(1);
    return page;
  }

  const Section shown = shownSection();
  QList<std::pair<Section, QString>> chips = {{Section::overview, QStringLiteral("Overview")},
                                              {Section::costs, QStringLiteral("What things cost")}};
  // The chip is offered on the same condition that shownSection() tests, so the pool cannot be
  // shown without its chip. With an organization the row reads Overview, What things cost, Lab
  // pool, Activity.
  if (summary->organization) chips.append({Section::pool, QStringLiteral("Lab pool")});
  chips.append({Section::activity, QStringLiteral("Activity")});
  auto* chipRow = new QHBoxLayout;
  chipRow->setSpacing(8);
  for (const auto& [section, label] : chips) {
    const Section chosen = section;
    _chipLabels << label;
    // Marked by shown and not by _selected, so when a chosen pool is no longer there the overview
    // chip is the marked one.
    chipRow->addWidget(new TChip(
        label, section == shown, [this, chosen] { select(chosen); }, {}, 36));
  }
  chipRow->addStretch(1);
  column->addLayout(chipRow);

  // The overview is drawn from the account controller and has none of its own to keep, so it is
  // made anew with the page and _section stays empty.
  if (shown == Section::overview) {
    if (_section) delete _section;
    column->addWidget(buildOverview());
  } else {
    // The section keeps its controller across the page's rebuilds.
    if (!_section) {
      // Reached when there is no section yet. One that exists needs no check of its kind: select()
      // deletes it when the choice changes, and so does the fallback to the overview. Other code
      // that sets _selected would have to delete it too.
      switch (shown) {
        case Section::costs:
          _section = new TabletCreditsPriceList(_services);
          break;
        case Section::pool:
          _section = new TabletCreditsLabPool(_services, _clock);
          break;
        case Section::activity:
          _section = new TabletCreditsActivity(_services, _clock);
          break;
        case Section::overview:
          break;
      }
    }
    // The section may still sit in the page that rebuild() is about to replace. It is taken out
    // first, so it is not deleted as a child of that page and keeps its loaded data.
    _section->setParent(nullptr);
    column->addWidget(_section);
  }
  column->addStretch(1);
  return page;
}

// Needs the credits to be loaded, as the optional is read without a test; buildBody() has dealt
// with the empty case before it calls this.
QWidget* CreditsScreen::buildOverview() {
  const CreditSummary& summary = *_controller->credits();
  auto* overview = new QWidget;
  auto* column = new QVBoxLayout(overview);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  AccountController* controller = _controller;
  // Storage comes with an error and a retry separate from those of the credits, so a failure there
  // does not keep the rest of the overview from being shown.
  column->addWidget(new TCard(new NativePlanDetails(
      summary, nativePlanTextsFor(_controller->catalogue()), _controller->storage(),
      _controller->storageError(), [controller] { startDetached(controller->loadStorage()); }, _clock)));
  // With no buckets the heading is left out along with the group.
  const QList<CreditBucket> buckets = creditBuckets(summary, _clock.now());
  if (!buckets.isEmpty()) {
    column->addWidget(new TSectionLabel(QStringLiteral("Credit sources"), QMargins(4, 14, 4, 4)));
    auto* group = new TGroup;
    // Counts with an index to know the last row: with three buckets, i + 1 < 3 holds for 0 and 1
    // and leaves the third without a divider.
    for (qsizetype i = 0; i < buckets.size(); ++i) {
      const CreditBucket& bucket = buckets[i];
      group->addChild(new TListRow(bucket.label, {},
                                   {.subtitle = bucket.note.value_or(QString()),
                                    .trailing = creditsMonoTrailing(bucket.amount),
                                    .divider = i + 1 < buckets.size()}));
    }
    column->addWidget(group);
  }
  column->addWidget(new TSectionLabel(QStringLiteral("Where it went · this cycle"), QMargins(4, 14, 4, 4)));
  auto* spend = new QWidget;
  auto* spendColumn = new QVBoxLayout(spend);
  spendColumn->setContentsMargins(0, 0, 0, 0);
  spendColumn->setSpacing(6);
  // This card stays when nothing has been spent and says so, unlike the credit sources above,
  // which vanish when empty.
  if (summary.spendByTask.isEmpty()) {
    spendColumn->addWidget(new TextLabel(QStringLiteral("Nothing spent yet this cycle."), creditsSmall()));
  } else {
    for (const SpendView& view : spendRows(summary.spendByTask)) {
      auto* line = new QHBoxLayout;
      // The smaller figures are centred on the task's line, not hung from its top.
      line->addWidget(new TextLabel(view.label, [](const QuorvelType& t) { return t.body(); }), 1,
                      Qt::AlignVCenter);
      line->addWidget(
          new TextLabel(view.count,
                        [](const QuorvelType& t) { return t.mono(12, {.colour = t.tokens().inkSecondary}); }),
          0, Qt::AlignVCenter);
      line->addSpacing(12);
      line->addWidget(
          new TextLabel(view.credits,
                        [](const QuorvelType& t) { return t.mono(12, {.colour = t.tokens().inkSecondary}); }),
          0, Qt::AlignVCenter);
      spendColumn->addLayout(line);
      // The share is taken as a fraction, so 0.4 fills two fifths of the bar under its task's
      // line.
      spendColumn->addWidget(new CreditsShareBar(view.share));
      // The extra space after the bar sets it closer to its own task above than to the next one.
      spendColumn->addSpacing(6);
    }
  }
  column->addWidget(new TCard(spend));
  return overview;
}

}  // namespace quorvel

#include "moc_credits_screen.cpp"
