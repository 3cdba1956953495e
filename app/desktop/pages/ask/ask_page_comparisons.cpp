// The comparison side of the Ask page: the comparison area (draft, open
// comparison, opening, unavailable), the comparison menu and every
// comparison action: archive with undo, delete after confirming, pin, rename,
// change papers, quote-confirm-run, rerun, ask about the papers, both exports,
// added columns, cell edits, and the draft's save and leave.

#include <QHBoxLayout>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QUrl>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/ask/ask_page.h"
#include "desktop/pages/compare/comparison_dialogs.h"
#include "desktop/pages/compare/comparison_draft_view.h"
#include "desktop/pages/compare/comparison_view.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "features/ask/ask_controller.h"
#include "features/compare/compare_controller.h"
#include "models/ask_scope.h"
#include "models/library_place.h"
#include "services/local_error_log.h"
#include "state/link_target.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A centred row with a small spinner and a text.
QWidget* comparisonWaitingRow(const QString& text) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->addStretch(1);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  row->addWidget(new DSpinner(14));
  row->addSpacing(8);
  auto* label = new TextLabel(
      text, [](const QuorvelType& type) { return type.sans(13, {.colour = type.tokens().inkTertiary}); });
  label->setObjectName(QStringLiteral("comparison-waiting"));
  row->addWidget(label);
  row->addStretch(1);
  column->addLayout(row);
  column->addStretch(1);
  return box;
}

}  // namespace

// Each run of other characters becomes one "-", so at most one is left at either end and a single
// trim is enough: "Deep Learning: A Survey!" turns into "deep-learning-a-survey-" and loses its
// last dash. Letters outside a–z count as separators too, so a title written wholly in another
// script falls back to "comparison".
QString exportFilename(const QString& title) {
  static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
  static const QRegularExpression ends(QStringLiteral("^-|-$"));
  QString name = title.toLower();
  name.replace(outside, QStringLiteral("-"));
  name.remove(ends);
  return name.isEmpty() ? QStringLiteral("comparison") : name;
}

// The steps depend on their order. Lower-casing comes first because the patterns know only a–z,
// and the underscores at the ends go before the first character is tested, so "(2nd) result" is
// judged by its "2" and becomes "c_2nd_result". The cut comes last, so the "c_" counts towards the
// 35 characters.
QString columnKey(const QString& label) {
  static const QRegularExpression outside(QStringLiteral("[^a-z0-9]+"));
  static const QRegularExpression ends(QStringLiteral("^_|_$"));
  static const QRegularExpression letterFirst(QStringLiteral("^[a-z]"));
  QString key = label.toLower();
  key.replace(outside, QStringLiteral("_"));
  key.remove(ends);
  if (key.isEmpty()) return QStringLiteral("custom");
  if (!letterFirst.match(key).hasMatch()) key.prepend(QStringLiteral("c_"));
  return key.left(35);
}

// The set that openAddColumnDialog() starts from when the comparison has no finished table. Each
// entry has the same three fields that withAddedColumn() writes, so given and added columns can
// stand in one list.
Json defaultEvidenceColumns() {
  return Json::array({
      {{"key", "task"}, {"label", "Task"}, {"description", "What problem or task the paper addresses."}},
      {{"key", "approach"}, {"label", "Approach"}, {"description", "The core method or technique used."}},
      {{"key", "data"}, {"label", "Data"}, {"description", "Datasets or benchmarks used for evaluation."}},
      {{"key", "headline_result"},
       {"label", "Headline result"},
       {"description", "The paper's main reported result."}},
      {{"key", "limitations"},
       {"label", "Stated limitation"},
       {"description", "A limitation the paper itself states, quoted with its page."}},
  });
}

// The array is taken by value and given back longer, so the caller's own copy changes only if it
// was moved in. The label keeps the name as typed; only the key is normalised.
Json withAddedColumn(Json columns, const QString& name, const QString& instruction) {
  // Looks through the columns as they are now, so it has to run before the push_back below.
  // Entries that are not objects, or have no "key", do not match a real key.
  auto taken = [&](const std::string& key) {
    for (const Json& column : columns) {
      if (column.is_object() && column.value("key", std::string()) == key) return true;
    }
    return false;
  };
  const std::string base = columnKey(name).toStdString();
  std::string key = base;
  // Counting starts at 2 and always extends the base, never the last attempt: with "data" and
  // "data_2" present, another "Data" tries "data", then "data_2", and settles on "data_3".
  for (int n = 2; taken(key); ++n) key = base + "_" + std::to_string(n);
  columns.push_back(
      {{"key", key}, {"label", name.toStdString()}, {"description", instruction.toStdString()}});
  return columns;
}

// Prefers the controller's list entry for the open comparison. When the list does not hold it, a
// summary is built from the workspace itself, so an open comparison still gets its menu.
std::optional<ComparisonSummary> AskPage::openComparisonSummary() const {
  if (!_compare || !_compare->current()) return std::nullopt;
  const QString id = _compare->current()->id();
  for (const ComparisonSummary& summary : _compare->comparisons()) {
    if (summary.id() == id) return summary;
  }
  return ComparisonSummary::ofWorkspace(*_compare->current());
}

// Guards against showing the wrong comparison while the route is ahead of the controller: if the
// route names an id, the open one must match it. A route without an item accepts whatever is open.
std::optional<ComparisonWorkspace> AskPage::openComparisonFor(const WorkspaceRoute& r) const {
  if (!_compare || !_compare->current()) return std::nullopt;
  if (r.item && _compare->current()->id() != *r.item) return std::nullopt;
  return _compare->current();
}

void AskPage::updateComparisonMain(const WorkspaceRoute& r) {
  // The draft also stands in for an empty project, but only once that is known: the first list has
  // arrived, no load is running, the list is empty and nothing is open. Without the
  // _firstListLoaded test the draft would appear while the list is still on its way.
  const bool draft = r.item == u"new" || (!r.item && _firstListLoaded && !_compare->loading() &&
                                          _compare->comparisons().isEmpty() && !_compare->current());
  if (draft) {
    showDraft(r);
  } else if (const auto open = openComparisonFor(r)) {
    showOpenComparison(*open);
  } else {
    showComparisonTrouble();
  }
}

void AskPage::showDraft(const WorkspaceRoute& r) {
  const AskState& s = _ask->state();
  // The key gathers the inputs whose change calls for a new draft view. With place "x", loaded
  // options, a quote of 3 credits and nothing blocked it reads "draft:x|loaded|3|". While it stays
  // the same the existing view is kept, so the frequent updates do not throw away what the user
  // has entered. An option that must refresh an existing draft has to be part of this key.
  QString key = QStringLiteral("draft:") + r.place.value_or(QString()) +
                (s.scopeOptions ? QStringLiteral("|loaded") : QString()) +
                (s.quote ? QStringLiteral("|") + QString::number(s.quote->credits()) : QString()) +
                QStringLiteral("|") + questionBlocked().value_or(QString());
  if (!_draft || key != _draftKey) {
    ComparisonDraftView::Options options;
    options.paperIds = r.comparePaperIds();
    if (s.scopeOptions) {
      QHash<qint64, QString> titles;
      for (const ScopePaperOption& paper : s.scopeOptions->paperOptions())
        titles.insert(paper.id(), paper.title());
      options.paperTitles = titles;
      options.projectPaperCount = s.scopeOptions->papers();
    }
    // Used until the controller has a quote. The key has no credits part until then, so the
    // quote's arrival rebuilds the view with the real number.
    options.questionCredits = s.quote ? s.quote->credits() : 2;
    // The first reason that applies wins. The archived state is tested ahead of the permissions,
    // so members of an archived project read that it is archived and not that they lack a right.
    if (archived()) {
      options.blockedReason = QStringLiteral(
          "This project is archived. Its comparisons can be read and exported, but not changed.");
    } else if (!can(QStringLiteral("comment"))) {
      options.blockedReason =
          QStringLiteral("Only members who can add to this project can save a comparison.");
    } else if (!can(QStringLiteral("credits.spend"))) {
      options.blockedReason =
          QStringLiteral("Only members allowed to spend ") +
          (s.quote ? s.quote->payerName() : std::nullopt).value_or(QStringLiteral("the owner")) +
          QStringLiteral("’s credits can run analyses.");
    }
    options.onNewThread = guardCallback(this, [this] { newThread(); });
    options.onSelectInLibrary = guardCallback(this, [this] {
      LibraryPlace place;
      place.selecting = true;
      _services.navigator().go(WorkspaceRoute::library(_projectId, place));
    });
    options.onCancel = guardCallback(this, [this] { leaveDraft(); });
    options.onSaved = guardCallback(this, [this](const QString& id) { draftSaved(id); });
    // An empty title is passed on as no title at all.
    options.onError = guardCallback(this, [this](const QString& message, const QString& title) {
      if (shown())
        _services.toasts().error(message, title.isEmpty() ? std::nullopt : std::optional<QString>(title));
    });
    auto* made = new ComparisonDraftView(*_compare, std::move(options));
    made->setObjectName(QStringLiteral("comparison-draft"));
    // The old view leaves the stack at once but is deleted only when control returns to the event
    // loop, so a handler of that view which is still running can finish.
    if (_draft) {
      _main->removeWidget(_draft);
      _draft->deleteLater();
    }
    _draft = made;
    _draftKey = key;
  }
  showMain(_draft);
}

// Runs on every update of an open comparison. The view is made once and afterwards only given
// fresh options, which keeps the widget itself; the options are built anew each time because the
// menu, the permissions and the id held by onRun can all have changed.
void AskPage::showOpenComparison(const ComparisonWorkspace& open) {
  const std::optional<ComparisonSummary> summary = openComparisonSummary();
  ComparisonView::Options options;
  if (summary) {
    options.menuItems = comparisonMenu(*summary);
    options.menuCaption = comparisonMenuMeta(*summary);
  }
  options.canComment = can(QStringLiteral("comment"));
  options.canSpend = can(QStringLiteral("credits.spend"));
  options.canExport = canRaw(QStringLiteral("export"));
  options.onChangePapers = guardCallback(this, [this] { startDetached(changePapers()); });
  options.onAddColumn = guardCallback(this, [this] { startDetached(openAddColumnDialog()); });
  options.onExport =
      guardCallback(this, [this](const QString& format) { startDetached(exportOpen(format)); });
  // Copied for the closure below, so a run goes to the comparison these options were made for,
  // even if the controller has opened another by the time it is asked for.
  const QString id = open.id();
  options.onRun =
      guardCallback(this, [this, id](const QString& kind, Json parameters, std::optional<QString> rerunId) {
        startDetached(prepare(id, kind, std::move(parameters), std::move(rerunId)));
      });
  options.onEditCell = guardCallback(
      this, [this](const QString& analysisId, qint64 paperId, const QString& column, const QString& value) {
        startDetached(editCell(analysisId, paperId, column, value));
      });
  options.onOpenPaper = guardCallback(this, [this](qint64 paperId, std::optional<qint64> page) {
    _services.open(
        PaperTarget{_projectId, paperId, page ? std::optional<int>(int(*page)) : std::nullopt, {}, {}});
  });
  // Outside candidates' addresses come from the service: only web addresses
  // are handed to the system.
  options.onOpenLink = guardCallback(this, [this](const QString& text) {
    const QUrl address(text, QUrl::StrictMode);
    // All three tests are needed: a file address is valid but has the wrong scheme, and a bare
    // "https:" has the right scheme but no host. QUrl lower-cases the scheme while parsing, so
    // "HTTPS" passes as well. What fails is dropped without a message.
    if (!address.isValid() || (address.scheme() != u"http" && address.scheme() != u"https") ||
        address.host().isEmpty())
      return;
    _services.openOrOffer(address);
  });
  if (!_comparisonView) {
    _comparisonView = new ComparisonView(*_compare, std::move(options));
  } else {
    _comparisonView->setOptions(std::move(options));
  }
  showMain(_comparisonView);
}

void AskPage::showComparisonTrouble() {
  // Unavailable needs both an error and no opening under way. A retry after a failure therefore
  // shows the waiting row again, and so does the moment before the first attempt has reported
  // anything.
  if (!_compare->openError() || _compare->opening()) {
    if (!_comparisonWaiting) _comparisonWaiting = comparisonWaitingRow(QStringLiteral("Opening comparison…"));
    showMain(_comparisonWaiting);
    return;
  }
  if (!_comparisonUnavailable) {
    auto* start =
        new DButton(QStringLiteral("Start a new thread"), guardCallback(this, [this] { newThread(); }));
    start->setVariant(DButtonVariant::secondary);
    _comparisonUnavailable = new EmptyState(
        QStringLiteral("This comparison is not available"),
        QStringLiteral("It may have been deleted, or it belongs to a project you are no longer in."), start,
        icons::gitCompare);
  }
  showMain(_comparisonUnavailable);
}

// Permissions decide which entries exist; none is shown disabled. Opening and copying the link are
// there for everyone. The actions hold copies of the id or the summary, not references into the
// controller's list, so they stay usable when the list changes while the menu is open. The key
// names on the right are only text here.
QList<DMenuItem> AskPage::comparisonMenu(const ComparisonSummary& summary) {
  const QString id = summary.id();
  const bool comment = can(QStringLiteral("comment"));
  const bool spend = can(QStringLiteral("credits.spend"));
  // Besides the permission, the controller must have a detail of this comparison with a table in
  // it. The menu fetches nothing to find out, so the entry depends on what detailOf() can give at
  // this moment.
  const bool exportable =
      canRaw(QStringLiteral("export")) && _compare && hasExportableTable(_compare->detailOf(id));
  auto entry = [](QString label, Icon icon, QString hint, std::function<void()> action, bool danger = false) {
    DMenuItem item;
    item.label = std::move(label);
    item.icon = icon;
    item.trailing = std::move(hint);
    item.onSelected = std::move(action);
    item.danger = danger;
    return item;
  };
  QList<DMenuItem> items;
  items << entry(QStringLiteral("Open comparison"), icons::messageSquare, {},
                 guardCallback(this, [this, id] { openComparison(id); }));
  if (comment) {
    items << entry(QStringLiteral("Rename…"), icons::pencil, QStringLiteral("F2"),
                   guardCallback(this, [this, id] {
                     // Only marks the item as being renamed and asks for an update; no request is
                     // sent from here. renameComparison() is what sends a title. The "comparison:"
                     // prefix keeps the key apart from those of threads in the shared list.
                     _renamingKey = QStringLiteral("comparison:") + id;
                     scheduleUpdate();
                   }));
    const bool pinned = summary.pinned();
    items << entry(pinned ? QStringLiteral("Unpin from top") : QStringLiteral("Pin to top"),
                   pinned ? icons::bookmark : icons::pin, QStringLiteral("CTRL P"),
                   guardCallback(this, [this, summary] { startDetached(togglePinComparison(summary)); }));
  }
  items << DMenuItem::rule();
  if (comment) {
    items << entry(QStringLiteral("Change papers…"), icons::fileSearch, {}, guardCallback(this, [this, id] {
                     // The lambda captures nothing and takes the page and the id as parameters. A
                     // coroutine copies its parameters into its frame, but captures live in the
                     // lambda object, which is a temporary here and would be gone after the first
                     // suspension.
                     startDetached([](QPointer<AskPage> page, QString target) -> QCoro::Task<> {
                       if (!page || !page->_compare) co_return;
                       // changePapers() works on the controller's current comparison, so the one
                       // the menu was opened for has to be selected first. If it is already
                       // current, the dialog opens straight away.
                       if (!page->_compare->current() || page->_compare->current()->id() != target) {
                         page->_requestedComparison = target;
                         co_await page->_compare->select(target);
                         // The page can be destroyed or start closing during the await, so it is
                         // tested again before its next use.
                         if (!page || !page->shown()) co_return;
                         page->openComparison(target);
                       }
                       co_await page->changePapers();
                     }(QPointer<AskPage>(this), id));
                   }));
  }
  if (spend) {
    items << entry(QStringLiteral("Rerun analyses…"), icons::refreshCw, {},
                   guardCallback(this, [this, summary] { startDetached(rerunFromMenu(summary)); }));
  }
  if (!archived()) {
    items << entry(QStringLiteral("Ask a question of these papers"), icons::sparkles, {},
                   guardCallback(this, [this, summary] { startDetached(askAboutPapers(summary)); }));
  }
  if (exportable) {
    items << entry(QStringLiteral("Export evidence table as CSV"), icons::download, QStringLiteral("CTRL E"),
                   guardCallback(this, [this, summary] { startDetached(exportComparison(summary)); }));
  }
  const QString path = askWebPath(_projectId, QStringLiteral("compare"), id);
  items << entry(QStringLiteral("Copy link to comparison"), icons::link, QStringLiteral("CTRL L"),
                 guardCallback(this, [this, path] { startDetached(copyLink(path)); }));
  if (comment) {
    items << DMenuItem::rule();
    const bool isArchived = summary.archivedAt().has_value();
    items << entry(isArchived ? QStringLiteral("Unarchive comparison") : QStringLiteral("Archive comparison"),
                   icons::folderInput, {}, guardCallback(this, [this, summary, isArchived] {
                     startDetached(archiveComparison(summary, !isArchived));
                   }));
    items << entry(QStringLiteral("Delete comparison"), icons::trash2, QStringLiteral("CTRL DEL"),
                   guardCallback(this, [this, summary] { startDetached(deleteComparison(summary)); }), true);
  }
  return items;
}

// With archive false this brings a comparison back: the page stays where it is and a plain message
// is shown. Archiving moves the page off the item and offers Undo.
QCoro::Task<> AskPage::archiveComparison(ComparisonSummary summary, bool archive) {
  OwnerGuard guard(this);
  const QPointer<CompareController> compare(_compare);
  if (!compare) co_return;
  const QString id = summary.id();
  const auto changed = co_await awaitFor(guard, compare->change(id, archive));
  // The result can be empty as well as failed, so it is tested before ok() is asked. The other
  // actions here follow the same pattern after each awaitFor().
  if (!changed || !shown()) co_return;
  if (!changed->ok()) {
    logControllerError(changed->error());
    failed();
    co_return;
  }
  if (!archive) {
    _services.showMessage(QStringLiteral("Back in the list"));
    co_return;
  }
  // Comes after the request has succeeded, so a refused change leaves the comparison on view.
  leave(QStringLiteral("comparison:") + id);
  AppHost::MessageOptions options;
  options.actionLabel = QStringLiteral("Undo");
  // Undo may be pressed long after this coroutine has ended, so the controller is held by QPointer
  // and tested again then.
  options.onAction = guardCallback(this, [this, compare, id] {
    if (!compare) return;
    startDetached(
        [](QPointer<AskPage> page, QPointer<CompareController> controller, QString target) -> QCoro::Task<> {
          // No OwnerGuard is used in this coroutine: capture() turns the outcome into a value, and
          // the page is tested by hand afterwards. The change is thus carried through even if the
          // page goes away meanwhile; only the message and the return to the comparison need the
          // page.
          Outcome<> undone = co_await capture(controller->change(target, false));
          if (!page || !page->shown()) co_return;
          if (!undone.ok()) {
            logControllerError(undone.error());
            page->failed();
            co_return;
          }
          page->openComparison(target);
        }(QPointer<AskPage>(this), compare, id));
  });
  _services.showMessage(QStringLiteral("Comparison archived — find it under Archived"), options);
}

QCoro::Task<> AskPage::deleteComparison(ComparisonSummary summary) {
  OwnerGuard guard(this);
  const QString title = QStringLiteral("Delete comparison?");
  const QString message = QStringLiteral("“") + summary.title() +
                          QStringLiteral(
                              "” and every analysis result in it will be removed for good. This cannot be "
                              "undone.");
  const QString button = QStringLiteral("Delete comparison");
  const bool confirmed = confirm ? co_await confirm(title, message, button)
                                 : co_await confirmDialog(this, title, message, button, true);
  // The dialog can stay open for any length of time. guard.alive() has to be the first test,
  // because _compare is a member of the page and must not be read once the page is gone.
  if (!guard.alive() || !confirmed || !_compare) co_return;
  const QString id = summary.id();
  const auto removed = co_await awaitFor(guard, _compare->remove(id));
  if (!removed || !shown()) co_return;
  if (!removed->ok()) {
    logControllerError(removed->error());
    failed();
    co_return;
  }
  leave(QStringLiteral("comparison:") + id);
  _services.showMessage(QStringLiteral("Comparison deleted"));
}

QCoro::Task<> AskPage::togglePinComparison(ComparisonSummary summary) {
  OwnerGuard guard(this);
  const QPointer<CompareController> compare(_compare);
  if (!compare) co_return;
  const bool was = summary.pinned();
  const QString id = summary.id();
  // The optional arguments of change() are archived, pinned and title, in that order; nullopt
  // stands for one this call is not about.
  const auto changed = co_await awaitFor(guard, compare->change(id, std::nullopt, !was));
  if (!changed || !shown()) co_return;
  if (!changed->ok()) {
    logControllerError(changed->error());
    failed();
    co_return;
  }
  AppHost::MessageOptions options;
  options.actionLabel = QStringLiteral("Undo");
  // Sends the remembered earlier value instead of toggling again, so the result is the same
  // whatever happened to the pin in between. It needs only the controller, so it also works after
  // the page has closed.
  options.onAction = [compare, id, was] {
    if (compare) startDetached(compare->change(id, std::nullopt, was));
  };
  _services.showMessage(!was ? QStringLiteral("Pinned to the top of the list") : QStringLiteral("Unpinned"),
                        options);
}

QCoro::Task<> AskPage::renameComparison(ComparisonSummary summary, QString title) {
  OwnerGuard guard(this);
  if (!_compare) co_return;
  const auto changed =
      co_await awaitFor(guard, _compare->change(summary.id(), std::nullopt, std::nullopt, title));
  // Success needs no message of its own; only a failure is logged and told.
  if (!changed || changed->ok()) co_return;
  logControllerError(changed->error());
  failed();
}

QCoro::Task<> AskPage::changePapers() {
  OwnerGuard guard(this);
  if (!_compare || !_compare->current()) co_return;
  const QPointer<CompareController> compare(_compare);
  // A copy, so the dialog goes on with the comparison it was opened for even if the controller
  // opens another one meanwhile. The dialog is handed the controller and the toasts; nothing is
  // done with its result here.
  const ComparisonWorkspace comparison = *_compare->current();
  const QPointer<ToastController> toasts(&_services.toasts());
  auto dialog = [compare, comparison, toasts](ModalRoute& route) -> QWidget* {
    return new ComparisonPapersDialog(*compare, comparison, &route, toasts);
  };
  co_await showDDialogRoute(this, dialog);
}

// The one way to an analysis on this page: quote, confirmation, start. The view's run action,
// rerunFromMenu() and openAddColumnDialog() all end here. Without a rerunId it is a new run;
// declining the quote ends it before anything is started.
QCoro::Task<> AskPage::prepare(QString comparisonId, QString kind, Json parameters,
                               std::optional<QString> rerunId) {
  OwnerGuard guard(this);
  if (!_compare) co_return;
  const bool rerun = rerunId.has_value();
  // The parameters are passed on without being moved, because the request below needs the same
  // ones: what is started has to be what was quoted.
  const auto quoted = co_await awaitFor(guard, _compare->quote(comparisonId, kind, rerun, parameters));
  if (!quoted || !shown()) co_return;
  if (!quoted->ok()) {
    _services.toasts().error(apiErrorMessage(quoted->error()),
                             QStringLiteral("Could not quote this analysis."));
    co_return;
  }
  const AnalysisQuote quote = quoted->value();
  const bool confirmed = co_await confirmAnalysisQuote(this, kind, quote, rerun);
  if (!guard.alive() || !confirmed || !shown() || !_compare) co_return;
  // Named before the await: GCC 12 destroys a brace list's temporaries
  // inside a co_await twice.
  AnalysisRunRequest request{comparisonId, kind, std::move(parameters), quote, rerunId};
  const auto started = co_await awaitFor(guard, _compare->start(std::move(request)));
  // A run that fails once the user has gone to another page is still told:
  // it was to spend credits.
  if (!started) co_return;
  if (!started->ok()) {
    _services.toasts().error(apiErrorMessage(started->error()),
                             QStringLiteral("Could not start the analysis."));
  }
}

// The comparison's detail through the controller, which keeps it; a failed
// fetch is told with its title and nothing else happens.
QCoro::Task<> AskPage::rerunFromMenu(ComparisonSummary summary) {
  OwnerGuard guard(this);
  if (!_compare) co_return;
  const QString id = summary.id();
  // The page turns to the comparison before its detail is fetched, so the quote's confirmation
  // appears over the comparison it is about.
  openComparison(id);
  const auto detail = co_await awaitFor(guard, _compare->loadDetail(id));
  if (!detail || !shown() || !_compare) co_return;
  // A request that succeeds but brings no comparison is treated as a refusal, with the fixed text
  // in place of an error's message.
  if (!detail->ok() || !detail->value()) {
    _services.toasts().error(detail->ok() ? AskController::kRefused : apiErrorMessage(detail->error()),
                             QStringLiteral("Could not open this comparison."));
    co_return;
  }
  const ComparisonWorkspace comparison = *detail->value();
  const QString kind = _compare->kindOf(comparison);
  const auto latest = comparison.latestOf(kind);
  // The last run of this kind supplies the parameters, so the rerun repeats its settings. If there
  // is none, or its parameters are not an object, an empty object is sent. With no earlier run
  // rerunId is empty too, and prepare() then quotes a first run.
  Json parameters = Json::object();
  if (latest && latest->parameters() && latest->parameters()->is_object()) parameters = *latest->parameters();
  const std::optional<QString> rerunId = latest ? std::optional<QString>(latest->id()) : std::nullopt;
  co_await prepare(id, kind, std::move(parameters), rerunId);
}

QCoro::Task<> AskPage::askAboutPapers(ComparisonSummary summary) {
  OwnerGuard guard(this);
  if (!_compare) co_return;
  const QString id = summary.id();
  const auto detail = co_await awaitFor(guard, _compare->loadDetail(id));
  if (!detail || !shown()) co_return;
  if (!detail->ok() || !detail->value()) {
    _services.toasts().error(detail->ok() ? AskController::kRefused : apiErrorMessage(detail->error()),
                             QStringLiteral("Could not open a question about these papers."));
    co_return;
  }
  QList<qint64> ids;
  // Ids below 1 are left out of the scope: papers 7, 0 and 12 give a scope of 7 and 12. A single
  // remaining id uses the one-paper form of the scope.
  for (const ComparisonPaper& paper : detail->value()->papers()) {
    if (paper.id() >= 1) ids.append(paper.id());
  }
  const AskScope scope = ids.size() == 1 ? AskScope::paper(ids.first()) : AskScope::papers(ids);
  // Nothing is asked yet. The scope travels in the place of a "new" route, so the user arrives at
  // an empty question about these papers and Back returns to where they were.
  WorkspaceRoute next;
  next.projectId = _projectId;
  next.mode = WorkspaceMode::ask;
  next.item = QStringLiteral("new");
  next.place = encodeAskScope(scope);
  _services.navigator().go(next);
}

QCoro::Task<> AskPage::exportComparison(ComparisonSummary summary) {
  OwnerGuard guard(this);
  if (!_compare) co_return;
  const auto table = co_await awaitFor(guard, _compare->exportTableOf(summary.id()));
  if (!table || !shown()) co_return;
  if (!table->ok()) {
    logControllerError(table->error());
    failed();
    co_return;
  }
  // No error, but no table to export either: the user is told to run one first.
  if (!table->value()) {
    _services.showMessage(QStringLiteral("Run the evidence table before exporting it"));
    co_return;
  }
  const ExportedTable exported = *table->value();
  const QString csv = QStringLiteral("csv");
  const QString suggested = exportFilename(exported.title) + QLatin1Char('.') + csv;
  // Named ahead of the co_await for the reason given in prepare(): no brace list may stand inside
  // one.
  const QStringList types{csv};
  const auto saved = co_await awaitFor(guard, _services.saveFile(suggested, exported.bytes, types));
  if (!saved || !shown()) co_return;
  if (!saved->ok()) {
    logControllerError(saved->error());
    failed();
    co_return;
  }
  // A successful save with a false value means no file was written, so nothing is announced.
  if (saved->value()) _services.showMessage(QStringLiteral("Exported — every cell keeps its quote and page"));
}

QCoro::Task<> AskPage::exportOpen(QString format) {
  OwnerGuard guard(this);
  if (!_compare) co_return;
  // Read before the await, since another comparison can be open by the time the bytes arrive.
  // Unlike exportTableOf(), exportBytes() is given no id, only the format.
  const QString title = _compare->current() ? _compare->current()->title() : QStringLiteral("comparison");
  const auto bytes = co_await awaitFor(guard, _compare->exportBytes(format));
  if (!bytes || !shown()) co_return;
  if (!bytes->ok()) {
    _services.toasts().error(apiErrorMessage(bytes->error()));
    co_return;
  }
  // Only "markdown" gets "md"; every other format is saved as "csv".
  const QString extension = format == u"markdown" ? QStringLiteral("md") : QStringLiteral("csv");
  const QString suggested = exportFilename(title) + QLatin1Char('.') + extension;
  const QStringList types{extension};
  const auto saved = co_await awaitFor(guard, _services.saveFile(suggested, bytes->value(), types));
  if (!saved || !shown()) co_return;
  if (!saved->ok()) {
    _services.toasts().error(apiErrorMessage(saved->error()));
    co_return;
  }
  if (saved->value())
    _services.showMessage(format == u"markdown" ? QStringLiteral("Exported to Markdown")
                                                : QStringLiteral("Exported to CSV"));
}

QCoro::Task<> AskPage::openAddColumnDialog() {
  OwnerGuard guard(this);
  const std::optional<std::pair<QString, QString>> asked =
      askColumn ? co_await askColumn() : co_await askNewColumn(this);
  // The current comparison is looked up after the dialog has closed, not before, so the column
  // goes to the one that is open then.
  if (!guard.alive() || !asked || !_compare || !_compare->current()) co_return;
  const ComparisonWorkspace& open = *_compare->current();
  Json columns = Json::array();
  // A new column extends the latest finished table, so earlier additions are kept. Without a table
  // the five default columns are used, and adding "Sample size" gives a sixth with the key
  // "sample_size".
  if (const auto table = open.latestOf(QStringLiteral("table")); table && table->result()) {
    for (const ComparisonColumn& column : table->result()->columns()) columns.push_back(column.toJson());
  }
  if (columns.empty()) columns = defaultEvidenceColumns();
  Json parameters{{"columns", withAddedColumn(std::move(columns), asked->first, asked->second)}};
  const QString id = open.id();
  const QString table = QStringLiteral("table");
  // Passed without a rerunId: the wider table is a new analysis, quoted and confirmed like any
  // other.
  co_await prepare(id, table, std::move(parameters), std::nullopt);
}

QCoro::Task<> AskPage::editCell(QString analysisId, qint64 paperId, QString column, QString value) {
  OwnerGuard guard(this);
  if (!_compare) co_return;
  // The cell is addressed by analysis, paper and column, not through the open comparison, so the
  // value reaches the right table even if another comparison has been opened since.
  const auto saved = co_await awaitFor(guard, _compare->updateCell(analysisId, paperId, column, value));
  if (!saved || !shown()) co_return;
  if (!saved->ok()) {
    _services.toasts().error(apiErrorMessage(saved->error()));
    co_return;
  }
  _services.showMessage(QStringLiteral("Cell saved"));
}

void AskPage::draftSaved(const QString& id) {
  _requestedComparison = id;
  // Not awaited: the route changes at once, and until the controller has this comparison open,
  // openComparisonFor() finds no match and the waiting row is shown.
  if (_compare) startDetached(_compare->select(id));
  WorkspaceRoute next;
  next.projectId = _projectId;
  next.mode = WorkspaceMode::ask;
  next.item = id;
  next.place = QStringLiteral("compare");
  // The draft's entry goes: Back leads to what was shown before it.
  _services.navigator().replace(next);
}

void AskPage::leaveDraft() {
  // At index 0 there is no earlier entry to go back to, so leaving the draft starts a new thread.
  if (_services.navigator().index() == 0) {
    newThread();
  } else {
    _services.navigator().back();
  }
}

}  // namespace quorvel
