/*
 * Shows likely duplicate papers in pairs and lets the user link or merge them. load() fetches the
 * pairs and redraw() rebuilds the list from three pieces of state: the error, the pairs and the
 * busy tag. A link or merge sets the tag, calls the library, reports by toast, reloads the list
 * and then clears the tag. These are coroutines that can outlast the view, so they test a guard
 * before touching its members after an await.
 */
#include "desktop/pages/library/duplicates_dialog.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "desktop/pages/library/library_paper_text.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/library/library_controller.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A bordered card; its children are laid out by the caller.
class PairCard : public KitWidget {
 public:
  using KitWidget::KitWidget;

 protected:
  // The half-pixel inset puts the one-pixel border on whole pixels: in a card 100 wide the line is
  // centred at 0.5 and 99.5 and fills the first and last pixel column. Fill and border use the
  // same rectangle and radius, so no fill shows outside the line.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QuorvelTokens& t = tokens();
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, t.surface);
    painter.setPen(QPen(t.border, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  }
};

TextLabel* text(const QString& value, StyleFn style, QWidget* parent) {
  auto* label = new TextLabel(value, std::move(style), parent);
  label->setWrap(true);
  return label;
}

// Joins what is known and leaves out the rest, so no stray separator appears: a paper with just
// the year 2021 gives "2021". At most the first two authors are handed to authorLine().
QString details(const Paper& paper) {
  QStringList parts;
  const QString authors = authorLine(QStringList(paper.authors().mid(0, 2)));
  if (!authors.isEmpty()) parts << authors;
  if (paper.year()) parts << QString::number(*paper.year());
  if (paper.venue() && !paper.venue()->isEmpty()) parts << *paper.venue();
  return parts.isEmpty() ? QStringLiteral("No publication details") : parts.join(QStringLiteral(" · "));
}

// Builds one column of a pair's card. The paper to be kept and the other differ in the badge text
// alone.
QWidget* snapshot(const Paper& paper, bool keep, QWidget* parent) {
  auto* column = new QWidget(parent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(14, 12, 14, 14);
  layout->setSpacing(6);
  auto* badge = new TextLabel(
      keep ? QStringLiteral("✓ WILL KEEP") : QString(),
      [](const QuorvelType& type) { return type.mono(10.5, {.weight = 600}); }, column);
  // The height is fixed so that the empty badge of the other paper takes the same room, and the
  // two titles start level.
  badge->setFixedHeight(20);
  layout->addWidget(badge);
  auto* title = text(
      paper.title(), [](const QuorvelType& type) { return type.sans(14, {.weight = 650}); }, column);
  title->setMaxLines(2);
  layout->addWidget(title);
  layout->addWidget(text(
      details(paper), [](const QuorvelType& type) { return type.small(); }, column));
  QStringList facts;
  facts << (paper.hasFile() ? QStringLiteral("PDF") : QStringLiteral("RECORD ONLY"));
  facts << QStringLiteral("%1 FOLDERS").arg(paper.folderIds().size());
  facts << QStringLiteral("%1 TAGS").arg(paper.tags().size());
  if (paper.isStarred()) facts << QStringLiteral("★ STARRED");
  layout->addWidget(text(
      facts.join(QStringLiteral("   ")),
      [](const QuorvelType& type) { return type.mono(10.5, {.letterSpacing = 0.04}); }, column));
  // Columns in a pair can differ in height; the stretch keeps the shorter one's text at the top.
  layout->addStretch(1);
  return column;
}

}  // namespace

// Looks the code up by an exact, case-sensitive match. A code not in the table, or an empty one,
// gives the general "Likely match", so a new reason still gets a heading.
QString duplicateReasonText(const QString& reason) {
  static const QList<std::pair<QString, QString>> table{
      {QStringLiteral("file"), QStringLiteral("Same PDF")},
      {QStringLiteral("doi"), QStringLiteral("Same DOI")},
      {QStringLiteral("arxiv"), QStringLiteral("Same arXiv paper")},
      {QStringLiteral("openalex"), QStringLiteral("Same OpenAlex work")},
      {QStringLiteral("source"), QStringLiteral("Same source record")},
      {QStringLiteral("relation"), QStringLiteral("Related preprint or publication")},
      {QStringLiteral("title"), QStringLiteral("Matching title, year and author")}};
  for (const auto& [key, label] : table) {
    if (key == reason) return label;
  }
  return QStringLiteral("Likely match");
}

// Decides what a card offers. With edit but not delete rights, a version candidate gets the link
// button alone, and a pair that is no candidate gets neither button nor note. The note depends on
// the rights and not on the pair, so it also appears on a pair with fewer than two papers.
DuplicatePairButtons duplicatePairButtons(bool mayEdit, bool mayDelete, const DuplicatePair& pair) {
  DuplicatePairButtons buttons;
  // A pair needs two papers to act on.
  const bool whole = pair.papers.size() >= 2;
  buttons.link = whole && mayEdit && pair.versionCandidate;
  buttons.merge = whole && mayDelete;
  buttons.note = !mayEdit && !mayDelete;
  return buttons;
}

// The library and the toasts are held by reference and must outlive the view. The constructor
// draws the loading state but fetches nothing: the owner has to call load().
DuplicatesView::DuplicatesView(LibraryController& library, ToastController& toasts, bool mayEdit,
                               bool mayDelete, DuplicatesDialogHandlers handlers, QWidget* parent)
    : QWidget(parent),
      _library(library),
      _toasts(toasts),
      _mayEdit(mayEdit),
      _mayDelete(mayDelete),
      _handlers(std::move(handlers)) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(14);
  outer->addWidget(text(
      QStringLiteral("Review likely matches before the library grows around both copies. Quorvel "
                     "keeps the stronger PDF and summary, then combines folders, tags, stars and "
                     "notes."),
      [](const QuorvelType& type) { return type.bodySecondary(); }, this));
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setMinimumHeight(200);
  scroll->setMaximumHeight(460);
  scroll->viewport()->setAutoFillBackground(false);
  auto* body = new QWidget;
  _area = new QVBoxLayout(body);
  _area->setContentsMargins(0, 0, 0, 0);
  _area->setSpacing(12);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);
  redraw();
}

// Tests the state in the same order as redraw(), error first, so the name matches what is drawn.
QString DuplicatesView::shown() const {
  if (_error) return QStringLiteral("error");
  if (!_pairs) return QStringLiteral("loading");
  return _pairs->isEmpty() ? QStringLiteral("empty") : QStringLiteral("pairs");
}

// Clearing both the pairs and the error puts the view in its loading state, which is drawn before
// the request goes out. An empty page means the guard no longer holds, so the function leaves
// without writing to the view.
QCoro::Task<> DuplicatesView::load() {
  _pairs.reset();
  _error.reset();
  redraw();
  // A new number for each load lets the guard tell this request from a later one.
  const OwnerGuard guard(this, ++_generation);
  auto page = co_await awaitFor(guard, _library.fetchDuplicates());
  if (!page) co_return;
  if (page->ok()) {
    _pairs = page->value().pairs;
  } else {
    _error = apiErrorMessage(page->error());
  }
  redraw();
}

// Takes the pair by value: load() replaces the list it came from while this coroutine is still
// running.
QCoro::Task<> DuplicatesView::link(DuplicatePair pair) {
  if (_busy || pair.papers.size() < 2) co_return;
  const qint64 first = pair.papers[0].id();
  const qint64 second = pair.papers[1].id();
  // The tag names both the action and the pair, such as "link:p1" for a pair p1. The redraw then
  // shows that one button as busy and leaves the other buttons without an action.
  _busy = QStringLiteral("link:") + pair.id;
  redraw();
  // The toast and the page's follow-up happen even when the dialog closed.
  ToastController& toasts = _toasts;
  // Copied into the coroutine's frame, since the view that owns the member may be gone after the
  // await.
  auto handlers = _handlers;
  const OwnerGuard guard(this);
  Outcome<VersionLink> outcome = co_await capture(_library.linkPair(first, second));
  if (outcome.ok()) {
    const VersionLink& link = outcome.value();
    // The message speaks of at least two versions, as two papers were just linked: a count of 0 or
    // 1 reads as 2, and 3 stays 3.
    toasts.show(QStringLiteral("Linked %1 versions of “%2”")
                    .arg(std::max<qint64>(2, link.paper.versionCount()))
                    .arg(link.paper.title()));
    if (handlers.afterLink) handlers.afterLink(link.primaryId, first, second);
    // The tag is still set during the reload, so the new cards take no presses until it is cleared
    // below.
    if (guard) co_await load();
  } else {
    toasts.error(apiErrorMessage(outcome.error()));
  }
  // Tested again because the view can also be destroyed while the reload is awaited.
  if (!guard) co_return;
  _busy.reset();
  redraw();
}

// Works like link(), but asks first, as the other copy cannot be brought back.
QCoro::Task<> DuplicatesView::merge(DuplicatePair pair) {
  if (_busy || pair.papers.size() < 2) co_return;
  const qint64 first = pair.papers[0].id();
  const qint64 second = pair.papers[1].id();
  const OwnerGuard guard(this);
  // Without a confirm handler the merge goes ahead unasked. showDuplicatesDialog() fills one in
  // when the caller gives none.
  if (_handlers.confirm) {
    auto asked = co_await awaitFor(
        guard, _handlers.confirm(
                   QStringLiteral("Merge these copies?"),
                   QStringLiteral("The two papers become one. Their folders, tags, stars and notes are "
                                  "combined, and the other copy is gone for good."),
                   QStringLiteral("Merge copies")));
    // A closed view, a failed question and a refusal all end here, before the busy tag is set, so
    // there is nothing to undo.
    if (!asked || !asked->ok() || !asked->value()) co_return;
    // The tag is not set while the question is open, so another link or merge may have begun
    // meanwhile.
    if (_busy) co_return;
  }
  _busy = QStringLiteral("merge:") + pair.id;
  redraw();
  ToastController& toasts = _toasts;
  auto handlers = _handlers;
  Outcome<MergeResult> outcome = co_await capture(_library.mergePair(first, second));
  if (outcome.ok()) {
    const MergeResult& merged = outcome.value();
    toasts.show(QStringLiteral("Merged as “") + merged.paper.title() + QStringLiteral("”"));
    if (handlers.afterMerge) handlers.afterMerge(merged.keptId, merged.mergedId);
    if (guard) co_await load();
  } else {
    // After a failure the list is not fetched again; the pair stays and, once the tag is cleared,
    // can be tried again.
    toasts.error(apiErrorMessage(outcome.error()));
  }
  if (!guard) co_return;
  _busy.reset();
  redraw();
}

// Rebuilds the whole list from the current state, with one message for error, loading or empty, or
// else a card for each pair.
void DuplicatesView::redraw() {
  while (QLayoutItem* item = _area->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Deletion is deferred because a press on one of these buttons may be what led here. Hiding
      // at once keeps the old card from showing among the new ones until then.
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  if (_error) {
    auto* again =
        new DButton(QStringLiteral("Try again"), guardCallback(this, [this] { startDetached(load()); }));
    again->setHeight(30);
    _area->addWidget(new EmptyState(QStringLiteral("Duplicates could not be checked"),
                                    QStringLiteral("Check your connection and try again."), again,
                                    icons::circleAlert));
    return;
  }
  if (!_pairs) {
    _area->addWidget(new EmptyState(QStringLiteral("Checking the library…")));
    return;
  }
  if (_pairs->isEmpty()) {
    _area->addWidget(new EmptyState(QStringLiteral("The library looks tidy"),
                                    QStringLiteral("No likely duplicate papers were found."), nullptr,
                                    icons::circleCheck));
    return;
  }
  for (const DuplicatePair& pair : *_pairs) _area->addWidget(card(pair));
  // Keeps a short list at the top of the scroll area. On the next redraw this item has no widget,
  // which is why the loop above tests for one.
  _area->addStretch(1);
}

QWidget* DuplicatesView::card(const DuplicatePair& pair) {
  auto* card = new PairCard;
  card->setAccessibleName(duplicateReasonText(pair.reason));
  auto* layout = new QVBoxLayout(card);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  auto* header = new QWidget(card);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(14, 10, 10, 10);
  row->setSpacing(8);
  row->addWidget(new TextLabel(
      duplicateReasonText(pair.reason),
      [](const QuorvelType& type) { return type.mono(11, {.weight = 600}); }, header));
  row->addStretch(1);
  const DuplicatePairButtons buttons = duplicatePairButtons(_mayEdit, _mayDelete, pair);
  if (buttons.link) {
    // While anything is busy the button has an empty action, on this card and the others, so one
    // change runs at a time.
    auto* link = new DButton(
        QStringLiteral("Link as versions"),
        _busy ? Action() : Action(guardCallback(this, [this, pair] { startDetached(this->link(pair)); })));
    link->setVariant(DButtonVariant::primary);
    link->setIcon(icons::copy);
    link->setHeight(30);
    // An empty tag compares unequal to any string, so no button looks busy when nothing is
    // running.
    link->setBusy(_busy == QStringLiteral("link:") + pair.id);
    row->addWidget(link);
  }
  if (buttons.merge) {
    auto* merge = new DButton(
        QStringLiteral("Merge copies"),
        _busy ? Action() : Action(guardCallback(this, [this, pair] { startDetached(this->merge(pair)); })));
    merge->setIcon(icons::check);
    merge->setHeight(30);
    merge->setBusy(_busy == QStringLiteral("merge:") + pair.id);
    row->addWidget(merge);
  }
  if (buttons.note) {
    row->addWidget(new TextLabel(
        QStringLiteral("An editor with delete access can merge these"),
        [](const QuorvelType& type) { return type.small(); }, header));
  }
  layout->addWidget(header);
  auto* papers = new QWidget(card);
  auto* columns = new QHBoxLayout(papers);
  columns->setContentsMargins(0, 0, 0, 0);
  columns->setSpacing(0);
  // The columns share the width equally. If the recommended id matches no paper here, no column
  // carries the badge.
  for (const Paper& paper : pair.papers)
    columns->addWidget(snapshot(paper, paper.id() == pair.recommendedPaperId, papers), 1);
  layout->addWidget(papers);
  return card;
}

QCoro::Task<> showDuplicatesDialog(QWidget* context, LibraryController& library, ToastController& toasts,
                                   bool mayEdit, bool mayDelete, DuplicatesDialogHandlers handlers) {
  // Fills in the standard question when the caller brought none. The context may be destroyed
  // before a merge is asked for, hence the guarded pointer; the answer is then no, and nothing is
  // merged.
  if (!handlers.confirm) {
    const QPointer<QWidget> guarded(context);
    handlers.confirm = [guarded](QString title, QString message, QString confirm) -> QCoro::Task<bool> {
      if (!guarded) co_return false;
      const bool yes = co_await confirmDialog(guarded, title, message, confirm, true);
      co_return yes;
    };
  }
  // The builder captures the library and the toasts by reference, so both have to live until the
  // dialog has closed.
  auto shown =
      showDDialogRoute(context, [&library, &toasts, mayEdit, mayDelete, handlers](ModalRoute& route) {
        auto* view = new DuplicatesView(library, toasts, mayEdit, mayDelete, handlers);
        auto* close = new DButton(QStringLiteral("Close"), [&route] { route.close(); });
        auto* dialog = new DDialog(QStringLiteral("Possible duplicates"), view, {close}, 820);
        // Started without waiting, so the dialog opens at once with the loading message and the
        // pairs replace it when they arrive.
        startDetached(view->load());
        return dialog;
      });
  co_await std::move(shown);
}

}  // namespace quorvel

#include "moc_duplicates_dialog.cpp"
