/*
 * Builds the three dialogs of a comparison: confirming a quoted price, changing the set of papers,
 * and adding a column. The price and column dialogs are plain builder functions whose buttons
 * close the ModalRoute with an answer, and a coroutine beside each shows the dialog and turns that
 * answer, or its absence, into a return value. The papers dialog is a widget with its own state,
 * which asks the controller for library papers and saves through it. There, each change goes into
 * the chosen ids, the error text or the saving flag first, and refresh() then redraws what depends
 * on them.
 */
#include "desktop/pages/compare/comparison_dialogs.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/request_failure.h"
#include "design/paint.h"
#include "desktop/pages/ask/ask_styles.h"
#include "desktop/pages/compare/compare_layout.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/compare/compare_controller.h"
#include "features/compare/compare_texts.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The dialogs' geometry and type.
struct ComparisonDialogStyle {
  double textHeight = 1.45;
  double textSize = 13;
  double smallSize = 12;
  double bylineSize = 11;
  double priceSize = 12;
  int regularWeight = 400;
  int mediumWeight = 500;
  int strongWeight = 600;
  double metaSpacing = 0.04;
  int columnSpacing = 12;
  int buttonHeight = 36;
  int removeButtonHeight = 30;
  double boxRadius = 8;
  // The cost confirmation's box of prices.
  QMargins pricesMargins{14, 12, 14, 12};
  int priceGap = 8;
  int totalRuleGap = 12;
  double quoteWidth = 420;
  // The papers dialog and its rows.
  int rowHeight = 52;
  QMargins rowMargins{12, 0, 12, 0};
  int rowSpacing = 10;
  double disabledOpacity = 0.45;
  // The row's texts are painted, not laid out, so this offset must clear the checkbox by itself.
  // With the left margin of 12 it leaves 32 pixels for the box and the gap after it.
  double rowTextLeft = 44;
  double rowTextRight = 12;
  double rowTitleTop = 8;
  double rowTitleHeight = 18;
  // The title ends at 8 + 18 = 26 and the byline runs from 27 to 43, inside the row height of 52.
  // Change these numbers together.
  double rowBylineTop = 27;
  double rowBylineHeight = 16;
  int nameMaxLength = 120;
  int removesSpacing = 6;
  // Less one pixel of margin at the top and bottom, 298 pixels remain, which is between five and
  // six rows of 52 before the list scrolls.
  int listHeight = 300;
  int spinnerSize = 14;
  int spinnerStroke = 2;
  double papersWidth = 560;
  // The new column's dialog.
  int instructionLines = 3;
  double addColumnWidth = 480;
};
// Having static storage, it can be read inside the style lambdas without a capture, even after the
// function that made them has returned.
constexpr ComparisonDialogStyle kDialogStyle;

// Returns a function, not a finished style. The colour is a pointer to a member of the tokens,
// looked up each time the function is called, so the result follows the tokens it is given.
StyleFn sans(double size, ColourRole colour = &QuorvelTokens::ink, int weight = kDialogStyle.regularWeight) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size,
                     {.colour = type.tokens().*colour, .height = kDialogStyle.textHeight, .weight = weight});
  };
}

// A bordered, rounded box from the theme.
class Boxed : public KitWidget {
 public:
  explicit Boxed(double radius) : _radius(radius) {}

 protected:
  void paintEvent(QPaintEvent* event) override {
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset of half a pixel puts a one-pixel border on pixel centres. A box 100 wide is drawn
    // from 0.5 to 99.5, which keeps the line sharp and inside the widget.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _radius, tokens().surface,
             tokens().border);
  }

 private:
  double _radius;
};

// The layout is returned without a parent. The caller's addLayout() takes it over along with its
// labels. The label's stretch of 1 pushes the value to the right edge.
QHBoxLayout* priceLine(const QString& label, const QString& value, bool total) {
  auto* row = new QHBoxLayout;
  const ComparisonDialogStyle& s = kDialogStyle;
  row->addWidget(new TextLabel(label, total ? sans(s.textSize, &QuorvelTokens::ink, s.strongWeight)
                                            : sans(s.textSize, &QuorvelTokens::inkSecondary)),
                 1);
  row->addWidget(new TextLabel(value, [total](const QuorvelType& type) {
    return type.mono(kDialogStyle.priceSize,
                     {.colour = type.tokens().ink,
                      .weight = total ? kDialogStyle.strongWeight : kDialogStyle.mediumWeight});
  }));
  return row;
}

// An empty Action leaves the button without a handler. The callers use that for a choice that is
// not available yet.
DButton* dialogButton(const QString& label, DButtonVariant variant, Action action) {
  auto* button = new DButton(label, std::move(action));
  button->setVariant(variant);
  button->setHeight(kDialogStyle.buttonHeight);
  return button;
}

// One library paper to tick.
class PaperRow : public HoverTap {
 public:
  // Title and byline are copied, so the row can paint without the Paper. A disabled row gets
  // neither a tap handler nor a checkbox handler.
  PaperRow(const Paper& paper, bool selected, bool enabled, std::function<void()> toggle)
      : _title(paper.title()), _byline(paper.byline()), _enabled(enabled) {
    setFixedHeight(kDialogStyle.rowHeight);
    setSemanticLabel(_title);
    setSelected(selected);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(kDialogStyle.rowMargins);
    row->setSpacing(kDialogStyle.rowSpacing);
    // The checkbox's own value is ignored, because toggle() works out the new state from the
    // chosen ids. This copy of toggle must be made before the move below, or the checkbox would
    // receive an emptied function.
    auto* check = new DCheckbox(selected, enabled ? std::function<void(bool)>([toggle](bool) { toggle(); })
                                                  : std::function<void(bool)>());
    row->addWidget(check);
    row->addStretch(1);
    if (enabled) setOnTap(std::move(toggle));
  }

 protected:
  void paintContent(QPainter& painter, bool hovered) override {
    const QuorvelTokens& t = tokens();
    const ComparisonDialogStyle& s = kDialogStyle;
    // Applies to the hover fill and both texts painted after it. The checkbox is a child widget
    // and paints itself.
    painter.setOpacity(_enabled ? 1.0 : s.disabledOpacity);
    if (hovered) painter.fillRect(rect(), t.rowHover);
    // A row 500 wide leaves 500 - 56 = 444 for the text.
    const double textWidth = width() - (s.rowTextLeft + s.rowTextRight);
    paintText(painter, QRectF(s.rowTextLeft, s.rowTitleTop, textWidth, s.rowTitleHeight), _title,
              type().sans(s.textSize, {.weight = s.mediumWeight}), {Qt::AlignLeft, 1, false});
    paintText(painter, QRectF(s.rowTextLeft, s.rowBylineTop, textWidth, s.rowBylineHeight), _byline,
              type().sans(s.bylineSize, {.colour = t.inkTertiary}), {Qt::AlignLeft, 1, false});
  }

 private:
  QString _title;
  QString _byline;
  bool _enabled;
};

}  // namespace

// ---- the cost confirmation -----------------------------------------------------------------

QWidget* buildQuoteConfirmation(ModalRoute& route, const QString& kind, const AnalysisQuote& quote,
                                bool rerun) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kDialogStyle.columnSpacing);
  auto* intro =
      new TextLabel(QStringLiteral("The selected papers remain the source of truth. Existing manual table "
                                   "edits are preserved."),
                    sans(kDialogStyle.textSize, &QuorvelTokens::inkSecondary));
  intro->setWrap(true);
  column->addWidget(intro);
  auto* prices = new Boxed(kDialogStyle.boxRadius);
  prices->setObjectName(QStringLiteral("quote-prices"));
  auto* lines = new QVBoxLayout(prices);
  lines->setContentsMargins(kDialogStyle.pricesMargins);
  lines->setSpacing(0);
  lines->addLayout(priceLine(QStringLiteral("Analysis"),
                             QString::number(quote.analysisCredits()) + QStringLiteral(" CR"), false));
  // The summary line appears only when the quote has one. The gap is added inside the branch, so
  // its absence leaves no double space.
  if (const auto summarize = quoteSummarizeLine(quote)) {
    lines->addSpacing(kDialogStyle.priceGap);
    lines->addLayout(
        priceLine(*summarize, QString::number(quote.summaryCredits()) + QStringLiteral(" CR"), false));
  }
  lines->addSpacing(kDialogStyle.totalRuleGap);
  auto* rule = new QWidget;
  rule->setFixedHeight(1);
  // A bare QWidget paints nothing of its own. Filling the background is what makes this one-pixel
  // line visible.
  rule->setAutoFillBackground(true);
  lines->addWidget(rule);
  lines->addSpacing(kDialogStyle.totalRuleGap);
  // The total comes from the quote itself and is not added up here from the lines above.
  lines->addLayout(
      priceLine(QStringLiteral("Total"), QString::number(quote.credits()) + QStringLiteral(" CR"), true));
  column->addWidget(prices);
  auto* payer =
      new TextLabel(quotePayerLine(quote), sans(kDialogStyle.smallSize, &QuorvelTokens::inkTertiary));
  payer->setObjectName(QStringLiteral("quote-payer"));
  column->addWidget(payer);
  // Shown whenever the quote gives a reason, independently of whether it can run.
  if (const auto reason = quote.reason()) {
    auto* banner = new DBanner(*reason, true);
    banner->setObjectName(QStringLiteral("quote-reason"));
    column->addWidget(banner);
  }
  // The button callbacks run long after this function has returned, so they hold the route's
  // address by value and pass it to guardCallback() as their owner.
  ModalRoute* const owner = &route;
  auto* cancel = dialogButton(QStringLiteral("Cancel"), DButtonVariant::secondary,
                              guardCallback(owner, [owner] { owner->closeWith(false); }));
  // If the quote cannot run, the button has no action, so the dialog cannot be answered with true.
  auto* confirm = dialogButton(
      quoteRunLabel(quote, rerun), DButtonVariant::primary,
      quote.canRun() ? Action(guardCallback(owner, [owner] { owner->closeWith(true); })) : Action());
  confirm->setObjectName(QStringLiteral("quote-confirm"));
  auto* dialog =
      new DDialog((rerun ? QStringLiteral("Rerun ") : QStringLiteral("Run ")) + kindInfo(kind).label, body,
                  {cancel, confirm}, kDialogStyle.quoteWidth);
  dialog->setObjectName(QStringLiteral("quote-dialog"));
  return dialog;
}

// The kind and the quote are taken by value because the coroutine and the builder still need them
// after the caller's own objects may be gone.
QCoro::Task<bool> confirmAnalysisQuote(QWidget* context, QString kind, AnalysisQuote quote, bool rerun) {
  const DialogBuilder build = [kind, quote, rerun](ModalRoute& route) {
    return buildQuoteConfirmation(route, kind, quote, rerun);
  };
  const std::optional<bool> answer = co_await showDDialog<bool>(context, build);
  // A dialog closed without an answer counts as a refusal, so true comes back only from the
  // confirm button.
  co_return answer.value_or(false);
}

// ---- the papers dialog ---------------------------------------------------------------------

ComparisonPapersDialog::ComparisonPapersDialog(CompareController& controller, ComparisonWorkspace comparison,
                                               ModalRoute* route, ToastController* toasts, QWidget* parent)
    : QWidget(parent),
      _controller(controller),
      _comparison(std::move(comparison)),
      _route(route),
      _toasts(toasts) {
  setObjectName(QStringLiteral("comparison-papers-dialog"));
  // The choice starts with the comparison's present papers, in their order.
  for (const ComparisonPaper& paper : _comparison.papers()) _selected << std::max<qint64>(paper.id(), 0);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kDialogStyle.columnSpacing);
  auto* intro =
      new TextLabel(QStringLiteral("Changing the paper set marks completed results as out of date. A "
                                   "comparison can contain 2–20 papers."),
                    sans(kDialogStyle.textSize, &QuorvelTokens::inkSecondary));
  intro->setWrap(true);
  column->addWidget(intro);
  DTextField::Options nameOptions;
  nameOptions.hint = QStringLiteral("Name");
  nameOptions.maxLength = kDialogStyle.nameMaxLength;
  _name = new DTextField(nameOptions);
  // The text is set before the change handler is attached. The handler calls refresh(), which uses
  // widgets that are created further down.
  _name->setText(_comparison.title());
  _name->setOnChanged([this](const QString&) { refresh(); });
  column->addWidget(new DFormField(QStringLiteral("Name"), _name));
  _removes = new QWidget;
  new QVBoxLayout(_removes);
  _removes->layout()->setContentsMargins(0, 0, 0, 0);
  _removes->layout()->setSpacing(kDialogStyle.removesSpacing);
  column->addWidget(_removes);
  _search = new DSearchField(QStringLiteral("Search the library…"), [this](const QString& text) {
    const QString query = text.trimmed().toLower();
    // Only a library too large for the first page is searched by the service. The lowered, trimmed
    // text decides whether to ask again, so going from "graph" to "Graph " sends nothing, while
    // the service still gets the text as typed, trimmed. Clearing the field fetches the first page
    // again.
    if (_partial && query != _lastQuery) {
      _lastQuery = query;
      startDetached(fetch(query.isEmpty() ? std::nullopt : std::optional(text.trimmed())));
    }
    // Runs on each change. With a complete library this is the whole search. With a partial one it
    // redraws the papers already held until the answer arrives.
    rebuildList();
  });
  column->addWidget(_search);
  // An empty holder that refresh() fills when there is an error and clears again otherwise.
  _banner = new QWidget;
  new QVBoxLayout(_banner);
  _banner->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_banner);
  auto* box = new Boxed(kDialogStyle.boxRadius);
  box->setFixedHeight(kDialogStyle.listHeight);
  auto* boxLayout = new QVBoxLayout(box);
  // Keeps the rows off the one-pixel border that the box paints.
  boxLayout->setContentsMargins(1, 1, 1, 1);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  // Lets the list take the width of the viewport and at least its height, which the stretches in
  // rebuildList() need to centre a message.
  scroll->setWidgetResizable(true);
  _list = new QWidget;
  auto* listLayout = new QVBoxLayout(_list);
  listLayout->setContentsMargins(0, 0, 0, 0);
  listLayout->setSpacing(0);
  scroll->setWidget(_list);
  boxLayout->addWidget(scroll);
  column->addWidget(box);

  _count = new TextLabel(QString(), [](const QuorvelType& type) {
    return ThreadsType::monoMeta(type, std::nullopt, kDialogStyle.metaSpacing);
  });
  _count->setObjectName(QStringLiteral("papers-count"));
  auto* cancel = dialogButton(QStringLiteral("Cancel"), DButtonVariant::secondary, [this] {
    if (_route) _route->close();
  });
  // Starts without an action. refresh() supplies one as soon as saveEnabled() allows it.
  _save = dialogButton(QStringLiteral("Save changes"), DButtonVariant::primary, {});
  _save->setObjectName(QStringLiteral("papers-save"));
  auto* dialog =
      new DDialog(QStringLiteral("Change papers"), body, {_count, cancel, _save}, kDialogStyle.papersWidth);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(dialog);
  // Has to come last, since it reads or fills the name, removal, search, banner, list, count and
  // save widgets made above.
  refresh();
}

// Qt can deliver this more than once, for instance after hiding and showing again. load() lets
// only the first one through.
void ComparisonPapersDialog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

void ComparisonPapersDialog::load() {
  if (_started) return;
  _started = true;
  startDetached(fetch(std::nullopt));
}

// The query is taken by value because it is read again after the await.
QCoro::Task<> ComparisonPapersDialog::fetch(std::optional<QString> query) {
  // Numbers each request. If request 2 starts while 1 is still out, the answer to 1 finds the
  // counter at 2 and is dropped, so a slow old search cannot overwrite a newer one.
  const qint64 generation = ++_searchGeneration;
  const OwnerGuard guard(this, _searchGeneration);
  auto got = co_await awaitFor(guard, _controller.libraryPapers(query));
  // A newer search, or the dialog gone: this answer is no longer wanted.
  if (!got || generation != _searchGeneration) co_return;
  if (got->ok()) {
    _papers = got->value().papers;
    // Only the unfiltered page may decide this. A search that finds three papers says nothing
    // about the size of the library, and taking it as complete would make later queries filter
    // just those three.
    if (!query) _partial = got->value().hasMore || got->value().total > CompareController::libraryPageSize;
    _errorText.reset();
  } else {
    // On failure the papers are emptied, so the list shows its empty message below the banner. The
    // chosen ids are left alone, and the selection survives a failed search.
    _errorText = apiErrorMessage(got->error());
    _papers.clear();
  }
  // The first answer that is still wanted ends the loading state, whether it succeeded or failed.
  // Later searches do not raise it again here, so the old rows stay visible while they run.
  _loading = false;
  refresh();
}

QList<Paper> ComparisonPapersDialog::shownPapers() const {
  // A search the service answered is already filtered; the first page is
  // filtered here.
  const QString query = _search ? _search->text().trimmed().toLower() : QString();
  if (query.isEmpty() || _partial) return _papers;
  QList<Paper> out;
  for (const Paper& paper : _papers) {
    // Only the title is compared, in lower case on both sides: "graph" finds "Graph Networks", but
    // a word that stands only in the byline finds nothing.
    if (paper.title().toLower().contains(query)) out << paper;
  }
  return out;
}

// One unavailable paper that is still chosen blocks saving, however many others are chosen. A name
// made of spaces counts as empty.
bool ComparisonPapersDialog::saveEnabled() const {
  for (const ComparisonPaper& paper : _comparison.papers()) {
    if (paper.unavailable() && _selected.contains(paper.id())) return false;
  }
  return !_saving && _selected.size() >= compare_layout::minPapers && !_name->text().trimmed().isEmpty();
}

// Finds just the current buttons. Those already dropped have lost their parent, even if their
// deletion is still pending.
QList<DButton*> ComparisonPapersDialog::removeButtons() const { return _removes->findChildren<DButton*>(); }

// Removing a paper works at any count. Adding one is ignored once maxPapers are chosen. The redraw
// that follows replaces the very row or button that was pressed, which is why old widgets are
// deleted later and not at once.
void ComparisonPapersDialog::toggle(qint64 paperId) {
  if (_selected.contains(paperId)) {
    _selected.removeAll(paperId);
  } else if (_selected.size() < maxPapers) {
    _selected << paperId;
  }
  refresh();
}

QCoro::Task<> ComparisonPapersDialog::save() {
  // Stops a second save while one is running. The name and unavailable papers are not checked
  // again here, because refresh() gives the button its action only when saveEnabled() holds.
  if (_selected.size() < compare_layout::minPapers || _saving) co_return;
  _saving = true;
  // Called with the flag already set, so the button turns busy and loses its action before the
  // request goes out.
  refresh();
  // Cancel and Escape leave while the service is asked; the save goes on
  // and the comparison's page shows it, or a toast says why it failed.
  const QPointer<ComparisonPapersDialog> self(this);
  // Copied out of the dialog so that the handler below can report a failure after the dialog
  // itself has been destroyed.
  const QPointer<ToastController> toasts = _toasts;
  // Named before the await: GCC 12 destroys what a lambda temporary of the
  // awaited call owns twice.
  const auto stillShown = [self] { return self && self->isVisible(); };
  // Receives the outcome when the dialog is no longer shown. Success stays silent. A failure picks
  // its wording by whether the write may still have taken effect.
  const auto elsewhere = [toasts](const Outcome<>& outcome) {
    if (outcome || !toasts) return;
    // No answer to a save that went out: it may still be made.
    toasts->error(apiErrorMessage(outcome.error()),
                  writeMayHaveLanded(outcome.error())
                      ? QStringLiteral("The change of papers is not confirmed yet")
                      : QStringLiteral("The papers were not changed"));
  };
  QCoro::Task<> saving = _controller.manage(_selected, _name->text().trimmed());
  auto saved = co_await awaitOrHandOver(stillShown, std::move(saving), elsewhere);
  // No value means the outcome was handed over. The dialog may no longer exist then, so no member
  // may be touched on this path.
  if (!saved) co_return;
  _saving = false;
  if (saved->ok()) {
    if (_route) _route->close();
    co_return;
  }
  // The saving flag is already down, so this refresh shows the error and gives the button its
  // action back for another try.
  _errorText = apiErrorMessage(saved->error());
  refresh();
}

namespace {
// A button may be taken away by its own press: it goes once the event ends.
void dropChildren(QWidget* holder) {
  // findChildren() returns a list of its own, so taking children away inside the loop does not
  // disturb it.
  for (QWidget* child : holder->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    // Takes the widget out of the holder and its layout immediately, so new buttons do not share
    // the space with old ones waiting for deletion.
    child->setParent(nullptr);
    child->deleteLater();
  }
}
}  // namespace

// Redraws everything that depends on the dialog's state, so whoever changes the chosen ids, the
// error or the saving flag calls it afterwards.
void ComparisonPapersDialog::refresh() {
  // Unavailable papers still chosen, each with its own way out.
  dropChildren(_removes);
  for (const ComparisonPaper& paper : _comparison.papers()) {
    if (!paper.unavailable() || !_selected.contains(paper.id())) continue;
    // Copied for the button's handler, which runs after this loop has ended.
    const qint64 id = paper.id();
    auto* remove = new DButton(paper.title() + QStringLiteral(" · Source unavailable · Remove"),
                               [this, id] { toggle(id); });
    remove->setVariant(DButtonVariant::secondary);
    remove->setHeight(kDialogStyle.removeButtonHeight);
    _removes->layout()->addWidget(remove);
  }
  dropChildren(_banner);
  if (_errorText) _banner->layout()->addWidget(new DBanner(*_errorText, true));
  _count->setText(QStringLiteral("%1 / %2 PAPERS").arg(_selected.size()).arg(maxPapers));
  _save->setBusy(_saving);
  // Set anew on each refresh, so the button can be pressed to effect only while saveEnabled()
  // holds.
  _save->setOnPressed(saveEnabled() ? Action([this] { startDetached(save()); }) : Action());
  rebuildList();
}

// Builds the whole list again and shows one of three things: the loading line, the empty message
// or the rows.
void ComparisonPapersDialog::rebuildList() {
  QLayout* layout = _list->layout();
  // takeAt() hands the item to the caller, so it is deleted here. Its widget may be the row whose
  // tap is being handled and has to wait for the event loop. A stretch has no widget, only the
  // item.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  // Centres sideways only. The stretches that the callers put above and below do the same for the
  // height.
  const auto centred = [layout](QWidget* widget) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->addStretch(1);
    row->addWidget(widget);
    row->addStretch(1);
    layout->addWidget(holder);
  };
  // Tested before the empty case, so the message that no papers were found cannot appear while the
  // first answer is awaited.
  if (_loading) {
    auto* waiting = new QWidget;
    auto* row = new QHBoxLayout(waiting);
    row->addWidget(new DSpinner(kDialogStyle.spinnerSize, kDialogStyle.spinnerStroke));
    row->addWidget(new TextLabel(QStringLiteral("Loading papers…"),
                                 sans(kDialogStyle.textSize, &QuorvelTokens::inkSecondary)));
    centred(waiting);
    // Goes in at position 0 because centred() has already added its holder, which gives the same
    // stretch, holder, stretch order as the empty case.
    static_cast<QVBoxLayout*>(layout)->insertStretch(0, 1);
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    return;
  }
  const QList<Paper> papers = shownPapers();
  if (papers.isEmpty()) {
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    centred(new TextLabel(QStringLiteral("No papers found."),
                          sans(kDialogStyle.textSize, &QuorvelTokens::inkTertiary)));
    static_cast<QVBoxLayout*>(layout)->addStretch(1);
    return;
  }
  for (const Paper& paper : papers) {
    const qint64 id = paper.id();
    const bool selected = _selected.contains(id);
    // At the limit unticked rows are disabled, but ticked ones stay live so that a paper can be
    // given up for another.
    const bool enabled = selected || _selected.size() < maxPapers;
    layout->addWidget(new PaperRow(paper, selected, enabled, [this, id] { toggle(id); }));
  }
  // Takes up the spare height so that a few rows stay at the top: three rows fill 156 of the 298
  // pixels.
  static_cast<QVBoxLayout*>(layout)->addStretch(1);
}

// ---- a new column --------------------------------------------------------------------------

QWidget* buildAddColumnDialog(ModalRoute& route) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kDialogStyle.columnSpacing);
  DTextField::Options nameOptions;
  nameOptions.hint = QStringLiteral("Column name");
  nameOptions.autofocus = true;
  auto* name = new DTextField(nameOptions);
  name->setObjectName(QStringLiteral("column-name"));
  column->addWidget(new DFormField(QStringLiteral("Column name"), name, true));
  DTextField::Options instructionOptions;
  instructionOptions.maxLines = kDialogStyle.instructionLines;
  instructionOptions.minLines = kDialogStyle.instructionLines;
  auto* instruction = new DTextField(instructionOptions);
  instruction->setObjectName(QStringLiteral("column-instruction"));
  column->addWidget(new DFormField(QStringLiteral("What should Quorvel extract?"), instruction, true));
  ModalRoute* const owner = &route;
  auto* cancel = dialogButton(QStringLiteral("Cancel"), DButtonVariant::secondary,
                              guardCallback(owner, [owner] { owner->close(); }));
  auto* add = dialogButton(QStringLiteral("Add · quote and run"), DButtonVariant::primary, {});
  add->setObjectName(QStringLiteral("column-add"));
  // Captures the pointers by value because the function returns while the fields keep this
  // handler. Each edit gives the button a new action holding the trimmed texts of that moment, so
  // "Method " is answered as "Method". If either text is blank, the button has no action.
  const auto refresh = [name, instruction, add, owner] {
    const QString n = name->text().trimmed();
    const QString i = instruction->text().trimmed();
    add->setOnPressed(n.isEmpty() || i.isEmpty() ? Action() : Action(guardCallback(owner, [owner, n, i] {
      owner->closeWith(QStringList{n, i});
    })));
  };
  name->setOnChanged([refresh](const QString&) { refresh(); });
  instruction->setOnChanged([refresh](const QString&) { refresh(); });
  // Without this first call the button's state would be settled only after an edit.
  refresh();
  return new DDialog(QStringLiteral("Add column"), body, {cancel, add}, kDialogStyle.addColumnWidth);
}

QCoro::Task<std::optional<std::pair<QString, QString>>> askNewColumn(QWidget* context) {
  const DialogBuilder build = [](ModalRoute& route) { return buildAddColumnDialog(route); };
  const std::optional<QStringList> answer = co_await showDDialog<QStringList>(context, build);
  // Cancelling closes without a value and ends here. The size check keeps the two at() calls below
  // within range.
  if (!answer || answer->size() != 2) co_return std::nullopt;
  co_return std::pair<QString, QString>{answer->at(0), answer->at(1)};
}

}  // namespace quorvel

#include "moc_comparison_dialogs.cpp"
