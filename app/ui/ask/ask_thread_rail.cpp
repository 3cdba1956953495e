#include "ui/ask/ask_thread_rail.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include "design/icons.h"
#include "features/ask/ask_controller.h"
#include "features/ask/ask_text.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

QString threadSubline(const ConversationSummary& thread) {
  const QString scope = thread.scopeShort().trimmed();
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
    setOnTap([owner, id] {
      if (owner) owner->openThread(id);
    });
    setMinimumBox(QSizeF(TPressable::kFullWidth, 56));
    applySelected(false);
  }

  void show(const ConversationSummary& thread, bool selected) {
    _name->setText(thread.title());
    _sub->setText(threadSubline(thread));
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

  _scroll = new QScrollArea;
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(_scroll);
  enableTouchScrolling(_scroll);
  _list = new QWidget;
  _column = new QVBoxLayout(_list);
  _column->setContentsMargins(10, 0, 10, 16);
  _column->setSpacing(4);
  _column->addStretch(1);
  _scroll->setWidget(_list);
  outer->addWidget(_scroll, 1);
}

AskThreadRail::~AskThreadRail() = default;

TPressable* AskThreadRail::rowFor(const QString& threadId) const { return _rows.value(threadId); }

void AskThreadRail::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.setPen(tokens().border);
  painter.drawLine(rect().topRight(), rect().bottomRight());
}

void AskThreadRail::showPlaceholder(const QString& key) {
  if (_placeholder && _placeholderKey == key) return;
  delete _placeholder;
  _arranged.clear();
  _placeholderKey = key;
  const AskState& state = _controller->state();
  if (key == QLatin1String("loading")) {
    _placeholder = new DSpinner(18, 2);
  } else if (state.threadsError) {
    _placeholder = new DBanner(*state.threadsError, true);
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
    showPlaceholder(state.threadsLoading ? QStringLiteral("loading")
                    : state.threadsError ? QStringLiteral("error:") + *state.threadsError
                                         : QStringLiteral("empty"));
    order << _placeholder;
  } else {
    if (_placeholder) {
      delete _placeholder;
      _arranged.clear();
    }
    _placeholderKey.clear();
    const std::optional<QString> openId =
        !state.isNew && state.conversation ? std::optional(state.conversation->id()) : std::nullopt;
    for (const AskThreadGroup& group : _controller->groupedThreads()) {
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
  // What is no longer listed goes; a row may be going from within its own
  // tap, so it is deleted once that returns.
  for (auto it = _rows.begin(); it != _rows.end();) {
    if (shownRows.contains(it.key())) {
      ++it;
      continue;
    }
    it.value()->hide();
    it.value()->deleteLater();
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
    } else {
      _column->addWidget(widget);
    }
    widget->show();
  }
  _column->addStretch(1);
}

}  // namespace quorvel

#include "moc_ask_thread_rail.cpp"
