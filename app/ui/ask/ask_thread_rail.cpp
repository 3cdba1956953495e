/*
 * Draws the thread rail from the ask controller's state. The constructor builds the fixed frame of
 * title, search field and scroll area and leaves the list empty; refresh() fills it and has to be
 * called after a change in the controller, as nothing here subscribes to one. refresh() finds or
 * makes the widget for each listed thread, group header, placeholder and paging button and
 * collects them in order, then arrange() lays the column out again if that order differs from
 * _arranged. The comparison is by pointer, so _arranged is cleared wherever a listed widget is
 * deleted.
 */
#include "ui/ask/ask_thread_rail.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "features/ask/ask_controller.h"
#include "features/ask/ask_text.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

QString threadSubline(const ConversationSummary& thread) {
  const QString scope = thread.scopeShort().trimmed();
  // A short scope of blanks alone counts as missing: "  " trims to an empty string, so the full
  // label is shown instead.
  return scope.isEmpty() ? thread.scopeLabel() : scope;
}

}  // namespace

// One thread: its title and scope on two lines; tapping opens it.
class AskThreadRail::Row : public TPressable {
 public:
  Row(AskController* controller, const QString& id) {
    auto* body = new QWidget;
    auto* lines = new QVBoxLayout(body);
    lines->setContentsMargins(12, 9, 12, 9);
    lines->setSpacing(2);
    _name = new TextLabel(QString(), [](const QuorvelType& t) { return t.sans(14, {.weight = 600}); });
    _name->setMaxLines(1);
    lines->addWidget(_name);
    _sub = new TextLabel(
        QString(), [](const QuorvelType& t) { return t.sans(12.5, {.colour = t.tokens().inkTertiary}); });
    _sub->setMaxLines(1);
    lines->addWidget(_sub);
    setChild(body);
    const QPointer<AskController> owner(controller);
    // The id is captured by value and stays the same, so a row belongs to one thread for life and
    // show() must be given that thread. The QPointer makes a tap do nothing once the controller is
    // gone.
    setOnTap([owner, id] {
      if (owner) owner->openThread(id);
    });
    setMinimumBox(QSizeF(TPressable::kFullWidth, 56));
    // Sets the unselected look outright, since show() applies a look just when the selection
    // changes and _isSelected starts as false.
    applySelected(false);
  }

  void show(const ConversationSummary& thread, bool selected) {
    _name->setText(thread.title());
    _sub->setText(threadSubline(thread));
    // Label and look are compared first, so a refresh that changes neither for this row leaves
    // both untouched.
    if (semanticLabel() != thread.title()) setSemanticLabel(thread.title());
    if (selected != _isSelected) applySelected(selected);
  }

 private:
  void applySelected(bool selected) {
    _isSelected = selected;
    setLook({selected ? ColourRef(&QuorvelTokens::fill) : ColourRef(),
             &QuorvelTokens::rowHover,
             Radii::all(10),
             selected ? ColourRef(&QuorvelTokens::border) : ColourRef(),
             {}});
    setSelected(selected);
  }

  TextLabel* _name;
  TextLabel* _sub;
  bool _isSelected = false;
};

AskThreadRail::AskThreadRail(AskController& controller, QWidget* parent)
    : KitWidget(parent), _controller(&controller) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setContentsMargins(16, 14, 12, 10);
  auto* title =
      new TextLabel(QStringLiteral("Ask"), [](const QuorvelType& t) { return t.serif(22, {.weight = 600}); });
  title->setAccessibleRole(QAccessible::Heading);
  header->addWidget(title, 1);
  const QPointer<AskController> owner(&controller);
  header->addWidget(new TChip(
      QStringLiteral("New"), true,
      [owner] {
        if (owner) owner->newThread();
      },
      icons::plus, 32));
  outer->addLayout(header);

  // Threads older than the first page are reached by searching for them or
  // by paging; the service does the searching, the controller the waiting.
  _search = new TSearchField(QStringLiteral("Search threads"), {});
  // Takes over a query the controller already holds. textEdited, connected below, fires for typing
  // and not for setText(), so filling the field starts no search.
  _search->setText(controller.state().query);
  _search->setAccessibleName(QStringLiteral("Search threads"));
  connect(_search->lineEdit(), &QLineEdit::textEdited, this, [owner](const QString& text) {
    if (owner) owner->searchThreads(text);
  });
  auto* searchRow = new QHBoxLayout;
  searchRow->setContentsMargins(10, 0, 10, 8);
  searchRow->addWidget(_search);
  outer->addLayout(searchRow);

  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  enableTouchScrolling(_scroll);
  _list = new QWidget;
  _column = new QVBoxLayout(_list);
  _column->setContentsMargins(10, 0, 10, 16);
  _column->setSpacing(4);
  // The stretch at the end keeps the rows at the top when they do not fill the rail; arrange()
  // takes it out with the other items and adds a new one.
  _column->addStretch(1);
  _scroll->setWidget(_list);
  // After setWidget, which makes the list fill with the window's colour:
  // the rail's surface and its edge show through below the rows.
  clearScrollBackground(_scroll);
  outer->addWidget(_scroll, 1);
}

AskThreadRail::~AskThreadRail() = default;

TPressable* AskThreadRail::rowFor(const QString& threadId) const { return _rows.value(threadId); }

void AskThreadRail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.setPen(tokens().border);
  // QRect's right edge is the last pixel inside: at a width of 300 the line runs down x = 299,
  // within the widget.
  painter.drawLine(rect().topRight(), rect().bottomRight());
}

void AskThreadRail::showPlaceholder(const QString& key) {
  if (_placeholder && _placeholderKey == key) return;
  delete _placeholder;
  // The new placeholder may be allocated at the address of the deleted one; arrange() would then
  // take the order for unchanged and leave it out of the layout.
  _arranged.clear();
  _placeholderKey = key;
  const AskState& state = _controller->state();
  // The tests follow the order in which refresh() picks the key, loading before error, so the key
  // and the widget made for it agree.
  if (key == QLatin1String("loading")) {
    _placeholder = new DSpinner(18, 2);
  } else if (state.threadsError) {
    _placeholder = new DBanner(*state.threadsError, true);
  } else if (key == QLatin1String("no-match")) {
    _placeholder = new TEmpty(icons::search, QStringLiteral("Nothing matches that."),
                              QStringLiteral("Try other words, or clear the search."));
  } else {
    _placeholder = new TEmpty(icons::messageSquare, QStringLiteral("No threads yet"),
                              QStringLiteral("Ask a question below to start one."));
  }
}

void AskThreadRail::refresh() {
  if (!_controller) return;
  const AskState& state = _controller->state();
  QList<QWidget*> order;
  QSet<QString> shownRows;
  QSet<QString> shownHeaders;
  if (state.threads.isEmpty()) {
    // The error's text is part of its key, so another error is shown anew.
    showPlaceholder(state.threadsLoading     ? QStringLiteral("loading")
                    : state.threadsError     ? QStringLiteral("error:") + *state.threadsError
                    : !state.query.isEmpty() ? QStringLiteral("no-match")
                                             : QStringLiteral("empty"));
    order << _placeholder;
  } else {
    if (_placeholder) {
      delete _placeholder;
      _arranged.clear();
    }
    _placeholderKey.clear();
    // While isNew is set or there is no conversation this stays nullopt, which equals no id, so no
    // row is marked.
    const std::optional<QString> openId =
        !state.isNew && state.conversation ? std::optional(state.conversation->id()) : std::nullopt;
    for (const AskThreadGroup& group : _controller->groupedThreads()) {
      // A reference into the hash: a label met for the first time gets a null entry, which the
      // next line fills.
      TSectionLabel*& header = _headers[group.label];
      if (!header) header = new TSectionLabel(group.label, QMargins(6, 12, 6, 4));
      shownHeaders.insert(group.label);
      order << header;
      for (const ConversationSummary& thread : group.threads) {
        const QString id = thread.id();
        // A thread listed twice (pinned among its day too) keeps one row.
        if (shownRows.contains(id)) continue;
        Row*& row = _rows[id];
        if (!row) row = new Row(_controller, id);
        row->show(thread, openId == id);
        shownRows.insert(id);
        order << row;
      }
    }
  }
  if (_controller->hasMoreThreads()) {
    if (!_more) {
      const QPointer<AskController> owner(_controller);
      _more = new TButton(QString(),
                          [owner] {
                            if (owner) startDetached(owner->loadMoreThreads());
                          },
                          {.variant = TButtonVariant::outline, .height = 40, .expand = true});
    }
    // The button is kept from page to page, so its label and busy state are set anew at each
    // refresh.
    _more->setLabel(askMoreThreadsLabel(state.loadingMore, state.loadMoreFailed));
    _more->setBusy(state.loadingMore);
    order << _more;
  } else if (_more) {
    // It may be going from within its own press.
    _more->hide();
    _more->deleteLater();
    _more = nullptr;
    _arranged.clear();
  }
  // What is no longer listed goes; a row may be going from within its own
  // tap, so it is deleted once that returns.
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (shownRows.contains(it.key())) {
      ++it;
      continue;
    }
    // Hidden at once because the row stays a child of the list until the event loop deletes it,
    // while arrange() already drops it from the layout.
    it.value()->hide();
    it.value()->deleteLater();
    // erase() returns the next entry, so the loop must not advance as well.
    it = _rows.erase(it);
    _arranged.clear();
  }
  for (auto it = _headers.begin(); it != _headers.end();) {
    if (shownHeaders.contains(it.key()) && it.value()) {
      ++it;
      continue;
    }
    delete it.value();
    it = _headers.erase(it);
    _arranged.clear();
  }
  arrange(order);
}

void AskThreadRail::arrange(const QList<QWidget*>& order) {
  if (order == _arranged) return;
  _arranged = order;
  // The layout's items are taken out and put back in the new order; the
  // widgets stay where they are until the layout places them.
  while (QLayoutItem* item = _column->takeAt(0)) delete item;
  for (QWidget* widget : order) {
    if (qobject_cast<DSpinner*>(widget)) {
      _column->addWidget(widget, 0, Qt::AlignHCenter);
    } else if (widget == _more) {
      _column->addSpacing(8);
      _column->addWidget(widget);
    } else {
      _column->addWidget(widget);
    }
    // Widgets made since the last layout have not been shown yet; for those already visible the
    // call has no effect.
    widget->show();
  }
  _column->addStretch(1);
}

}  // namespace quorvel

#include "moc_ask_thread_rail.cpp"
