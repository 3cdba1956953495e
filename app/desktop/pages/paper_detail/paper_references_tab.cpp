/*
 * Shows a paper's parsed references as a grid of rows and runs the actions offered on them.
 * Notices from the controller and the price quotes lead to refresh, which compares a signature of
 * everything drawn and replaces the whole content only when it differs. Widgets inside the content
 * are therefore short-lived, while the adds made here are remembered in the tab and applied to
 * each new set of rows. Each row holds a match control, whose popover searches the library and
 * stores the chosen paper through the same controller. Network work runs in detached coroutines
 * that stop, without touching members, once their widget is gone.
 */
#include "desktop/pages/paper_detail/paper_references_tab.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/paper_detail/paper_column_grid.h"
#include "desktop/pages/paper_detail/paper_content_parts.h"
#include "desktop/pages/paper_detail/paper_tab_parts.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/widgets/cost_badge.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/paper/cost_quotes.h"
#include "features/paper/paper_detail_controller.h"
#include "features/paper/paper_links.h"
#include "features/paper/paper_price_texts.h"
#include "features/paper/paper_reference_texts.h"
#include "features/paper/paper_text_format.h"
#include "features/paper/reference_match_search.h"
#include "models/wire/references_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr int kReferencesMaxWidth = 1160;
// Used both by the grid and by referenceColumns, whose divisor 476 is a 440 pixel column plus this
// gap. Change the two together or the breakpoints no longer fit the drawn columns.
constexpr int kReferencesColumnGap = 36;
// Serves as the key of the price in the quote catalogue and as the kind of a queued job, so both
// lookups depend on this exact text.
const QString kParseAction = QStringLiteral("paper.references_parse");

QuorvelTextStyle referenceMuted(const QuorvelType& t) {
  return t.sans(12, {.colour = t.tokens().inkTertiary});
}

// One line of the match panel; highlighted under the pointer, inert without
// an action.
class Choice : public PaperTapTarget {
 public:
  Choice(const QString& label, std::function<void()> onTap, QWidget* parent)
      : PaperTapTarget(std::move(onTap), parent), _label(label) {
    setObjectName(QStringLiteral("match-choice"));
    setFixedHeight(30);
  }
  [[nodiscard]] const QString& label() const { return _label; }
  // Follows the action, so a line that cannot be tapped is announced as text and not as a button.
  [[nodiscard]] QAccessible::Role accessibleRole() const override {
    return tappable() ? QAccessible::Button : QAccessible::StaticText;
  }
  [[nodiscard]] QString accessibleFallbackName() const override { return _label; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Keyboard focus highlights a line just as the pointer does; a line without an action never
    // lights up.
    if (tappable() && (isHovered() || hasFocus())) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(tokens().rowHover);
      painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    const QuorvelType ty = type();
    // The smaller, muted style marks status lines such as "No papers found", and also the real
    // choices while a save is running.
    const QuorvelTextStyle style = tappable() ? ty.sans(13) : ty.sans(12.5, {.colour = tokens().inkTertiary});
    paintText(painter, QRectF(rect()).adjusted(8, 0, -8, 0), _label, style,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }

 private:
  QString _label;
};

}  // namespace

qint64 referenceId(const PaperReference& reference) {
  return StoredReferenceWire(reference.raw()).id().value_or(0);
}

// Columns of at least 440 pixels with 36 between them need n * 476 - 36 pixels, so adding one gap
// makes the division exact: 915 gives 951 / 476 = 1 and 916 gives 952 / 476 = 2. The clamp keeps
// one column for narrower widths and stops at three.
int referenceColumns(int width) { return std::clamp((width + kReferencesColumnGap) / 476, 1, 3); }

// ---- The match control ---------------------------------------------------------

ReferenceMatchControl::ReferenceMatchControl(PaperReference reference, PaperDetailController& controller,
                                             Inputs inputs, QWidget* parent)
    : QWidget(parent),
      _reference(std::move(reference)),
      _controller(controller),
      _inputs(std::move(inputs)),
      _query(_reference.title().value_or(QString())) {
  setObjectName(QStringLiteral("reference-match"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  // Searching needs both the service and a clock. Without either the control still works, but its
  // panel can only clear the match.
  if (_inputs.api && _inputs.clock) {
    _search = std::make_unique<ReferenceMatchSearch>(*_inputs.api, *_inputs.clock, _inputs.projectId,
                                                     _controller.paper().id());
    connect(_search.get(), &ChangeNotifier::changed, this, &ReferenceMatchControl::fillChoices);
  }
  // Stays null when the user may not edit; no popover is made then, and toggle does nothing.
  QWidget* trigger = nullptr;
  if (referenceMatched(_reference)) {
    const auto open = _inputs.openPaper;
    // Read without a check, so this branch relies on referenceMatched holding only for references
    // that carry a matched paper id.
    const qint64 matched = *_reference.matchedPaperId();
    auto* pill = new PaperPill({.label = referenceMatchLabel(_reference),
                                .icon = icons::circleCheck,
                                .onTap =
                                    [open, matched] {
                                      if (open) open(matched);
                                    },
                                .tooltip = referenceMatchTooltip(_reference),
                                .active = true},
                               this);
    row->addWidget(pill);
    if (_inputs.canEdit) {
      // A matched reference opens its paper from the pill, so correcting the match needs this
      // separate button as the popover's trigger.
      auto* correct = new DIconButton(
          icons::pencil, QStringLiteral("Correct this match"), [this] { toggle(); }, this);
      correct->setButtonSize(26);
      correct->setIconSize(13);
      row->addWidget(correct);
      trigger = correct;
    }
  } else if (_inputs.canEdit) {
    auto* pill = new PaperPill(
        {.label = QStringLiteral("Match"), .icon = icons::link, .onTap = [this] { toggle(); }}, this);
    row->addWidget(pill);
    trigger = pill;
  } else {
    // Nothing to show and nothing to change: a hidden widget takes no room or spacing in the row's
    // layout.
    hide();
  }
  if (trigger) {
    ChromePopoverOptions options;
    options.width = 264;
    options.alignEnd = true;
    options.gap = 6;
    options.padding = QMargins(8, 8, 8, 8);
    options.semanticLabel = QStringLiteral("Match this reference with a library paper");
    // The panel comes from buildPanel through this callback. Its list and field are held in
    // QPointers, which turn null when the panel is destroyed, so later notices can test for them.
    _popover = new ChromePopover(
        trigger,
        [this](QWidget* panel, std::function<void()> close) { return buildPanel(panel, std::move(close)); },
        options, nullptr, this);
  }
}

// Deleting the popover in the body also means it goes before _search and _query, which the panel's
// callbacks use. As a deleted child it leaves this widget's child list, so QWidget does not delete
// it again.
ReferenceMatchControl::~ReferenceMatchControl() {
  // The panel lives in the window's top layer; it goes with its control.
  delete _popover;
}

// Null while no panel exists.
DTextField* ReferenceMatchControl::field() const { return _field.data(); }

void ReferenceMatchControl::toggle() {
  if (!_popover) return;
  // Only an opening schedules a search; closing does not. The query is the reference's title at
  // first and later whatever was last typed, as _query outlives the panel.
  if (!_popover->isOpen() && _search) _search->schedule(_query);
  _popover->toggle();
}

QWidget* ReferenceMatchControl::buildPanel(QWidget* parent, std::function<void()> close) {
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(6);
  auto* head = new QHBoxLayout;
  head->setSpacing(6);
  _field = new DTextField({.hint = QStringLiteral("Find a library paper"),
                           .height = 32,
                           .icon = icons::search,
                           .autofocus = true,
                           .semanticLabel = QStringLiteral("Find a library paper")},
                          panel);
  _field->setText(_query);
  // Installed after setText, so filling in the kept query does not count as typing.
  _field->setOnChanged([this](const QString& text) {
    _query = text;
    if (_search) _search->schedule(text);
    // The status line depends on _query itself, so the list is redrawn on each edit, even where
    // there is no search to send a notice.
    fillChoices();
  });
  head->addWidget(_field, 1);
  head->addWidget(new DIconButton(icons::x, QStringLiteral("Cancel matching"), close, panel));
  column->addLayout(head);
  column->addWidget(paperRule(panel));
  auto* scroll = new QScrollArea(panel);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Six lines of 30 pixels; a longer list scrolls.
  scroll->setMaximumHeight(180);
  // Made without a parent because setWidget takes ownership. That call also puts the list inside
  // the scroll area's viewport, which fillChoices relies on to find the scroll area.
  _choiceList = new QWidget;
  _choiceList->setObjectName(QStringLiteral("match-choices"));
  new QVBoxLayout(_choiceList);
  _choiceList->layout()->setContentsMargins(0, 0, 0, 0);
  _choiceList->layout()->setSpacing(0);
  scroll->setWidget(_choiceList);
  column->addWidget(scroll);
  // Has to come after setWidget, or the scroll area would not be found and its height would stay
  // unset.
  fillChoices();
  return panel;
}

// Rebuilds every line from the current query, search results and saving state. It runs on typing,
// on search notices and around a save, and returns at once when there is no panel.
void ReferenceMatchControl::fillChoices() {
  // Also while the panel is being built, before the popover counts as open.
  if (!_choiceList) return;
  // The cast holds because buildPanel installs a QVBoxLayout on this widget.
  auto* list = static_cast<QVBoxLayout*>(_choiceList->layout());
  while (QLayoutItem* item = list->takeAt(0)) {
    retireView(item->widget());  // the tapped line may be among them
    // takeAt hands the layout item to the caller, and the item does not own its widget, so the two
    // are disposed of separately.
    delete item;
  }
  const auto pick = [this](std::optional<qint64> id) -> std::function<void()> {
    // An empty action makes the line inert, so a second choice cannot be sent while the first is
    // still being stored.
    if (_saving) return {};
    return [this, id] { startDetached(save(id)); };
  };
  // Always offered first. It saves an empty id, which clears the match.
  list->addWidget(new Choice(QStringLiteral("No library match"), pick(std::nullopt), _choiceList));
  const QList<Paper> results = _search ? _search->results() : QList<Paper>();
  for (const Paper& paper : results)
    list->addWidget(new Choice(paper.title(), pick(paper.id()), _choiceList));
  // A blank query gets no status line. Otherwise "Searching…" shows beneath any results still
  // held, and "No papers found" appears only once the search is idle with nothing to list.
  if (!_query.trimmed().isEmpty()) {
    if (_search && _search->searching())
      list->addWidget(new Choice(QStringLiteral("Searching\u2026"), {}, _choiceList));
    else if (results.isEmpty())
      list->addWidget(new Choice(QStringLiteral("No papers found"), {}, _choiceList));
  }
  const int rows = list->count();
  // The list asks for its full height and the scroll area takes at most 180: three lines give 90
  // for both, while ten lines give a 300 pixel list scrolling in 180.
  _choiceList->setMinimumHeight(rows * 30);
  // The first parent is the viewport and the second the scroll area. If either is missing the cast
  // yields null and the height is left alone.
  if (auto* scroll = qobject_cast<QScrollArea*>(
          _choiceList->parentWidget() ? _choiceList->parentWidget()->parentWidget() : nullptr)) {
    scroll->setFixedHeight(std::min(180, rows * 30));
  }
}

QStringList ReferenceMatchControl::choices() const {
  QStringList labels;
  if (!_choiceList) return labels;
  // Choice has no meta-object of its own, so findChildren would take any
  // tap target for one; the C++ type decides.
  for (QObject* child : _choiceList->children())
    if (const auto* choice = dynamic_cast<const Choice*>(child)) labels << choice->label();
  return labels;
}

QCoro::Task<> ReferenceMatchControl::save(std::optional<qint64> paperId) {
  // Lets the wait below notice that this control was destroyed meanwhile, for instance because the
  // tab rebuilt its rows.
  const OwnerGuard guard(this);
  _saving = true;
  // Redraws with _saving set, which makes every line inert. It also retires the line whose tap
  // started this save; paperId is a by-value parameter held in the coroutine's frame, so it
  // remains valid.
  fillChoices();
  auto stored = co_await awaitFor(guard, _controller.referenceActions().matchReference(_reference, paperId));
  // No result means the control is gone, so not even _saving may be written.
  if (!stored) co_return;
  // Must be cleared before fillChoices, or the lines would be redrawn without their actions.
  _saving = false;
  if (stored->ok() && stored->value() && _popover) {
    // Closes only on a stored match. After a failure the panel stays open with its lines tappable
    // again, so another try needs no new search.
    _popover->close();
  } else {
    fillChoices();
  }
}

// ---- The tab -------------------------------------------------------------------

PaperReferencesTab::PaperReferencesTab(PaperDetailController& controller, Inputs inputs, QWidget* parent)
    : QWidget(parent), _controller(controller), _inputs(std::move(inputs)) {
  setObjectName(QStringLiteral("paper-references-tab"));
  setMaximumWidth(kReferencesMaxWidth);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // The references, the paper's parse and the queue, and an import or a
  // parse started here.
  connect(&_controller, &ChangeNotifier::changesFlushed, this, [this](quint32 flags) {
    using C = PaperDetailController;
    if (flags & (C::referencesChanged | C::queueChanged | C::actionsChanged | C::paperChanged)) refresh();
  });
  if (_inputs.quotes) {
    // A price that arrives late changes the signature, and with it the parse button's badge and
    // the hints on the Add pills.
    connect(_inputs.quotes, &ChangeNotifier::changed, this, &PaperReferencesTab::refresh);
    startDetached(_inputs.quotes->load());
  }
  // Started after the connections above, so no notice sent by these loads is missed. The refresh
  // that follows draws the first view without waiting for them.
  startDetached(_controller.loadReferences());
  startDetached(_controller.loadQueue());
  refresh();
}

// Joins everything the content is drawn from into one string for refresh to compare. Whatever
// rebuild, buildRow or parseAction newly reads from changing state must be added here, or the view
// will not follow it. Rights such as canAdd are left out because they are set once, at
// construction.
QString PaperReferencesTab::signature() const {
  // What the tab shows depends on these alone; other notices of the
  // controller (a poll, another tab's load) leave it and an open match
  // popover as they are.
  const auto& part = _controller.references();
  QStringList parts;
  parts << QString::number(part.loading) << QString::number(part.error != nullptr)
        << QString::number(part.value.has_value());
  if (part.value) {
    // A reference counts by the address of its raw object, not by its text, so a list that arrives
    // with new objects is redrawn without comparing any fields.
    for (const PaperReference& reference : *part.value)
      parts << QString::number(reinterpret_cast<quintptr>(reference.raw().get()));
  }
  const Paper& paper = _controller.paper();
  parts << paper.parsingStatus() << paper.summarizationStatus()
        << paper.summarizationError().value_or(QString()) << QString::number(paper.hasFile());
  const auto& queue = _controller.queue();
  parts << (queue.value ? queue.value->kind().value_or(QString()) : QString());
  parts << QString::number(_controller.referenceActions().reparsing()) << QString::number(_controller.can())
        << _controller.payerName().value_or(QString());
  const auto catalogue = _inputs.quotes ? _inputs.quotes->catalogue() : std::nullopt;
  // -1 stands for no known price and so stays distinct from a price of 0.
  parts << QString::number(paperProcessingCost(catalogue).value_or(-1))
        << QString::number(catalogue ? catalogue->price(kParseAction).value_or(-1) : -1);
  // The letters keep finished adds apart from the running one: 11 added while 14 is being added
  // ends the string with "a11|n14", and no running add gives "n-1".
  for (qint64 id : _added) parts << QStringLiteral("a%1").arg(id);
  parts << QStringLiteral("n%1").arg(_adding.value_or(-1));
  return parts.join(u'|');
}

void PaperReferencesTab::refresh() {
  // Connectivity is read anew on each refresh and appended as 0 or 1, so a change in it is enough
  // to redraw the parse button.
  const QString now = signature() + QString::number(online());
  // The first call always builds, because there is no content yet.
  if (_content && now == _shown) return;
  _shown = now;
  rebuild();
}

// A page that supplies no check counts as connected.
bool PaperReferencesTab::online() const { return !_inputs.online || _inputs.online(); }

// Parsing again makes sense only for a paper that has its PDF and has finished parsing; in other
// states the empty view explains the situation instead.
bool PaperReferencesTab::reparseOffered() const {
  return _controller.paper().hasFile() && _controller.paper().parsingStatus() == u"completed";
}

void PaperReferencesTab::rebuild() {
  // The old button goes away with the old content, so the pointer is dropped first. parseAction
  // sets it again only if a button is shown.
  _parse = nullptr;
  auto* column = replaceView(_content, this);
  const auto& part = _controller.references();
  // Only a first load shows the loading state. A reload that still holds the earlier list keeps
  // showing that list.
  if (part.loading && !part.value) {
    column->addWidget(new PaperTabState(
        {.icon = icons::list, .title = QStringLiteral("Loading references"), .loading = true}, _content));
    return;
  }
  // A load that failed without a value is treated as an empty list here and explained by the
  // branches below.
  const QList<PaperReference> references = part.value.value_or(QList<PaperReference>());
  const Paper& paper = _controller.paper();
  if (references.isEmpty()) {
    const QString status = paper.parsingStatus();
    PaperTabState::Options state{.icon = icons::list};
    // The order decides which reason wins. The paper's own state comes before a failed load, so
    // "processing" is reported even when the request failed. A completed parse whose summary is
    // "needs_credits" ends at the credits message and never reaches the parse button.
    if (status == u"processing") {
      state.loading = true;
      state.title = QStringLiteral("Reading the bibliography");
      state.message = QStringLiteral("References are parsed while the paper is processed.");
    } else if (status == u"needs_credits" || paper.summarizationStatus() == u"needs_credits") {
      state.icon = icons::coins;
      state.title = QStringLiteral("Waiting for credits");
      state.message = QStringLiteral(
          "The bibliography is parsed once this paper is processed. Nothing has been charged.");
    } else if (status == u"failed") {
      state.icon = icons::circleAlert;
      state.title = QStringLiteral("The references could not be read");
      state.message = paper.summarizationError().value_or(QStringLiteral("Processing this paper failed."));
    } else if (!paper.hasFile()) {
      state.icon = icons::fileX;
      state.title = QStringLiteral("No references");
      state.message = QStringLiteral("This paper has no PDF, so there is no bibliography to read.");
    } else if (status == u"pending") {
      state.title = QStringLiteral("No references yet");
      state.message = QStringLiteral("The bibliography is parsed alongside the summary.");
    } else if (part.error) {
      state.icon = icons::circleAlert;
      state.title = QStringLiteral("The references did not load");
      state.message = QStringLiteral("Try again in a moment.");
    } else {
      state.title = QStringLiteral("No references yet");
      state.message = QStringLiteral("The bibliography is parsed alongside the summary.");
      // Built without a parent, since the state view it is handed to does not exist yet.
      if (reparseOffered()) state.action = parseAction(nullptr);
    }
    column->addWidget(new PaperTabState(std::move(state), _content));
    return;
  }

  const auto cost = paperProcessingCost(_inputs.quotes ? _inputs.quotes->catalogue() : std::nullopt);
  // The hint depends only on the price, so it is worked out once for all rows.
  const QString addHint = referenceAddHint(cost);
  auto* grid = new PaperColumnGrid(referenceColumns, kReferencesColumnGap, _content);
  grid->setObjectName(QStringLiteral("reference-grid"));
  for (const PaperReference& reference : references) grid->addCell(buildRow(reference, addHint, grid));
  column->addWidget(grid);
  if (reparseOffered()) {
    column->addSpacing(18);
    column->addWidget(paperRule(_content));
    auto* foot = new QHBoxLayout;
    foot->setContentsMargins(0, 14, 0, 0);
    foot->setSpacing(12);
    foot->addWidget(
        wrappingLabel(QStringLiteral("Bibliography missing or out of date?"), referenceMuted, _content), 1);
    foot->addWidget(parseAction(_content));
    column->addLayout(foot);
  }
}

// Builds one reference: number, title and byline on the left, match control and at most one
// further pill on the right. The handlers keep copies of what they need, because the row may be
// replaced by any refresh.
QWidget* PaperReferencesTab::buildRow(const PaperReference& reference, const QString& addHint,
                                      QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("reference-row"));
  auto* outer = new QVBoxLayout(row);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 13, 0, 13);
  line->setSpacing(12);
  auto* number = new TextLabel(
      referenceNumber(reference.sequenceNumber()),
      [](const QuorvelType& t) { return t.mono(10.5, {.colour = t.tokens().inkFaint}); }, row);
  number->setObjectName(QStringLiteral("reference-number"));
  number->setFixedWidth(26);
  line->addWidget(number, 0, Qt::AlignTop);

  auto* main = new QVBoxLayout;
  main->setSpacing(3);
  // An entry parsed without a title shows the printed text in its place, and the byline below then
  // says so if it has nothing else to show.
  auto* title = wrappingLabel(
      reference.title().value_or(reference.rawText()),
      [](const QuorvelType& t) { return t.sans(13, {.height = 1.35, .weight = QFont::Medium}); }, row);
  title->setObjectName(QStringLiteral("reference-title"));
  title->setMaxLines(3);
  main->addWidget(title);
  auto* byline = new QHBoxLayout;
  byline->setSpacing(4);
  QString by = referenceByline(reference);
  if (by.isEmpty() && !reference.title()) by = QStringLiteral("As printed in the bibliography");
  auto* byLabel = wrappingLabel(by, referenceMuted, row);
  byLabel->setObjectName(QStringLiteral("reference-byline"));
  // Added even when the byline is empty: its stretch keeps the source button at the right edge.
  byline->addWidget(byLabel, 1);
  if (const auto link = reference.link()) {
    const auto open = _inputs.openWeb;
    const QString address = *link;
    auto* source = new DIconButton(
        icons::externalLink, QStringLiteral("Open the source"),
        [open, address] {
          // Only a well-formed http or https address reaches the browser.
          if (const auto url = webAddress(address); url && open) open(*url);
        },
        row);
    source->setObjectName(QStringLiteral("reference-source"));
    source->setButtonSize(22);
    source->setIconSize(12);
    byline->addWidget(source, 0, Qt::AlignTop);
  }
  main->addLayout(byline);
  line->addLayout(main, 1);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(6);
  auto* match = new ReferenceMatchControl(reference, _controller, _inputs.match, row);
  controls->addWidget(match);
  // Comes from the adds made in this tab, so a row stays queued after the list is reloaded with
  // new objects.
  const bool queued = _added.contains(referenceId(reference));
  switch (referencePill(reference, queued, _inputs.canAdd)) {
    case ReferencePill::none:
      break;
    case ReferencePill::queued:
      controls->addWidget(new PaperPill(
          {.label = QStringLiteral("QUEUED"), .icon = icons::circleCheck, .positive = true, .mono = true},
          row));
      break;
    case ReferencePill::add:
      // The lambda copies the reference, as this pill does not outlive the redraw that the add
      // itself causes. Only the row whose id is being added is drawn busy.
      controls->addWidget(new PaperPill({.label = QStringLiteral("Add"),
                                         .icon = icons::plus,
                                         .onTap = [this, reference] { startDetached(add(reference)); },
                                         .tooltip = addHint,
                                         .busy = _adding == referenceId(reference)},
                                        row));
      break;
    case ReferencePill::find: {
      // Only where the page can open the Add paper dialog.
      if (!_inputs.find) break;
      const auto find = _inputs.find;
      const QString text = reference.title().value_or(QString());
      controls->addWidget(new PaperPill({.label = QStringLiteral("Find"),
                                         .icon = icons::search,
                                         .onTap =
                                             [find, text] {
                                               if (find) find(text);
                                             },
                                         .tooltip = QStringLiteral("Search for it in the Add paper dialog")},
                                        row));
      break;
    }
  }
  line->addLayout(controls);
  // Keeps the pills level with the first line when the title wraps.
  line->setAlignment(controls, Qt::AlignTop);
  outer->addLayout(line);
  outer->addWidget(paperRule(row));
  return row;
}

// Makes the button for the foot of the list and for the empty view; the caller decides where it
// goes. It is always created with its action, which is taken away again at the end if parsing is
// not possible now.
QWidget* PaperReferencesTab::parseAction(QWidget* parent) {
  // Busy covers a request started here as well as a parse job already in the paper's queue, which
  // may have been started elsewhere.
  const bool running = _controller.referenceActions().reparsing() ||
                       (_controller.queue().value && _controller.queue().value->kind() == kParseAction);
  auto* button = new DButton(
      running ? QStringLiteral("Parsing bibliography") : QStringLiteral("Parse bibliography again"),
      [this] { startDetached(_controller.referenceActions().parseReferences()); }, parent);
  button->setObjectName(QStringLiteral("reference-parse"));
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(32);
  button->setIcon(icons::refreshCw);
  button->setBusy(running);
  const auto catalogue = _inputs.quotes ? _inputs.quotes->catalogue() : std::nullopt;
  if (catalogue) {
    // A missing price counts as 0, and anything below 1 shows no badge.
    if (const qint64 cost = catalogue->price(kParseAction).value_or(0); cost >= 1)
      button->setTrailing(new CostBadge(cost, false, button));
  }
  const bool connected = online();
  QString tooltip;
  // A lost connection is explained before a missing right to spend, because it blocks everyone.
  if (!connected) {
    tooltip = QStringLiteral("Parsing a bibliography needs a connection.");
  } else if (!_controller.can()) {
    tooltip =
        QStringLiteral("Only members allowed to spend %1\u2019s credits can parse this bibliography again.")
            .arg(_controller.payerName().value_or(QStringLiteral("the owner")));
  }
  button->setTooltip(tooltip);
  // Without an action the button is drawn and announced as unavailable.
  if (!connected || !_controller.can() || running) button->setOnPressed({});
  _parse = button;
  return button;
}

// Takes the reference by value: the refresh below replaces the row that passed it, while the
// coroutine still needs it after the wait.
QCoro::Task<> PaperReferencesTab::add(PaperReference reference) {
  const OwnerGuard guard(this);
  const qint64 id = referenceId(reference);
  _adding = id;
  // Redraws at once so the pill shows as busy before the request is answered.
  refresh();
  auto outcome = co_await awaitFor(guard, _controller.referenceActions().importReference(reference));
  if (!outcome) co_return;
  _adding.reset();
  // Only a successful import marks the row as queued, and an id is kept once. After a failure the
  // next refresh simply brings the Add pill back.
  if (outcome->ok() && outcome->value() && !_added.contains(id)) _added.append(id);
  refresh();
}

}  // namespace quorvel

#include "moc_paper_references_tab.cpp"
