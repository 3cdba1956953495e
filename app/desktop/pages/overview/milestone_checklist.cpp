/*
 * Shows a goal's milestones as editable rows with an add field and a completed counter, and sends
 * each edit to the shared ProgressController. The checklist holds the current goal and hands it
 * down to its rows with an index and the edit right. A row or the add field starts a coroutine for
 * its change, and a failure ends in an error toast. The edits leave the goal held here untouched:
 * new data arrives through setGoal(), which refreshes the rows in place. While the controller is
 * saving, no further change starts, so edits run one after another.
 */
#include "desktop/pages/overview/milestone_checklist.h"

#include <QApplication>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_fields.h"
#include "features/progress/progress_controller.h"
#include "services/local_error_log.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

QuorvelTextStyle milestoneCounterStyle(const QuorvelType& type) {
  return type.mono(kMilestoneStyle.counterSize);
}

// A done milestone's title is struck through.
class MilestoneTitle : public TextLabel {
 public:
  using TextLabel::TextLabel;
  // Only marks the label for repaint; the line itself is drawn in paintEvent(), over the text the
  // base class has painted.
  void setStruck(bool struck) {
    _struck = struck;
    update();
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    TextLabel::paintEvent(event);
    if (!_struck || text().isEmpty()) return;
    const QuorvelTextStyle style = resolvedStyle();
    const double line = style.lineHeight();
    // The title is stretched across the row, so the line follows the measured text and not the
    // widget. In a narrow row the text can be wider than the label, and the line then stops at the
    // label's edge.
    const double width = std::min<double>(this->width(), textWidth(text(), style));
    QPainter painter(this);
    painter.setPen(QPen(style.colour, 1));
    // The half pixel centres the one-pixel pen on a pixel row. With a line height of 19,
    // round(9.5) gives 10 and y is 10.5, so the stroke covers 10 to 11.
    const double y = std::round(line / 2) + 0.5;
    painter.drawLine(QPointF(0, y), QPointF(width, y));
  }

 private:
  bool _struck = false;
};

// Builds a bare button of the row's size; its tooltip and press handler come from refresh(), since
// they depend on the milestone and the saving state.
DIconButton* milestoneRowButton(const Icon& icon, QWidget* parent) {
  auto* button = new DIconButton(icon, {}, {}, parent);
  button->setButtonSize(kMilestoneStyle.buttonSize);
  button->setIconSize(kMilestoneStyle.buttonIconSize);
  return button;
}

}  // namespace

// --- a row -----------------------------------------------------------------------------------------

MilestoneRow::MilestoneRow(ProgressController& controller, QString goalId, QWidget* parent)
    : KitWidget(parent), _controller(&controller), _goalId(std::move(goalId)) {
  // Builds the row's controls once and leaves them empty. The row has no milestone until
  // setMilestone() fills it, which the checklist does right after creating it.
  setAttribute(Qt::WA_Hover);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(kMilestoneStyle.rowMargins);
  row->setSpacing(kMilestoneStyle.rowSpacing);
  _check = new DCheckbox(false, {}, this);
  _check->setKeyboardFocusable(true);
  row->addWidget(_check, 0, Qt::AlignVCenter);
  _title = new MilestoneTitle({}, {}, this);
  // The label's mouse releases and the focus changes of the controls below all go through the
  // row's eventFilter().
  _title->installEventFilter(this);
  row->addWidget(_title, 1, Qt::AlignVCenter);
  _field = new DTextField({.height = kMilestoneStyle.renameHeight,
                           .maxLength = kMilestoneStyle.titleMaxLength,
                           .semanticLabel = QStringLiteral("Milestone title")},
                          this);
  row->addWidget(_field, 1, Qt::AlignVCenter);
  _field->setOnSubmitted(guardCallback(this, [this](const QString&) { startDetached(saveRename()); }));
  _actions = new QWidget(this);
  auto* actions = new QHBoxLayout(_actions);
  actions->setContentsMargins(0, 0, 0, 0);
  actions->setSpacing(kMilestoneStyle.actionSpacing);
  _save = milestoneRowButton(icons::check, _actions);
  _up = milestoneRowButton(icons::chevronUp, _actions);
  _down = milestoneRowButton(icons::chevronDown, _actions);
  _rename = milestoneRowButton(icons::pencil, _actions);
  _delete = milestoneRowButton(icons::trash2, _actions);
  for (DIconButton* button : {_save, _up, _down, _rename, _delete}) {
    actions->addWidget(button);
    button->installEventFilter(this);
  }
  _fade = new QGraphicsOpacityEffect(_actions);
  _actions->setGraphicsEffect(_fade);
  row->addWidget(_actions, 0, Qt::AlignVCenter);
  _field->installEventFilter(this);
  _check->installEventFilter(this);
}

// The one gate for starting a change. Handlers ask it again when they fire, because a save may
// have begun since refresh() installed them.
bool MilestoneRow::mayChange() const { return _canEdit && _controller && !_controller->saving(); }

// An index out of range yields a default milestone through value() and doesn't fail. A rename in
// progress survives new data, as its flag is cleared here only when the edit right is lost.
void MilestoneRow::setMilestone(const ResearchGoal& goal, int index, bool canEdit) {
  _goal = goal;
  _index = index;
  _milestone = goal.milestones.value(index);
  _canEdit = canEdit;
  if (!canEdit) _renaming = false;
  refresh();
}

// A rename keeps the actions shown without hover or focus, as the save button is among them.
bool MilestoneRow::actionsShown() const { return _canEdit && (_hovered || _focused || _renaming); }

void MilestoneRow::showActions() {
  // Hidden actions stay in the accessibility tree; they only take no pointer.
  const bool shown = actionsShown();
  // Fading in place of hiding keeps the buttons' space in the layout, so the title doesn't change
  // width when the pointer enters the row.
  _fade->setOpacity(shown ? 1.0 : 0.0);
  _actions->setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
}

// Derives the state of all the row's controls anew, so it can be called at any time. The
// constructor connects to no controller signal: the saving state shown is that of the last call,
// and whoever learns of a change must call this again, as setMilestone() does.
void MilestoneRow::refresh() {
  const bool saving = !_controller || _controller->saving();
  const QString title = _milestone.title;
  _check->setValue(_milestone.completed);
  _check->setAccessibleName(QStringLiteral("Complete ") + title);
  if (mayChange()) {
    _check->setOnChanged(guardCallback(this, [this](bool done) { toggle(done); }));
  } else {
    _check->setOnChanged({});
  }
  // A disabled widget that holds the focus passes it to the next one in the
  // window, scrolling the page to wherever that is; let go of it instead, as
  // the kit's buttons do, and have run() give it back.
  if (!mayChange() && _check->hasFocus()) _check->clearFocus();
  _check->setEnabled(mayChange());
  const bool done = _milestone.completed;
  _title->setText(title);
  _title->setStyle([done](const QuorvelType& t) {
    QuorvelTextStyle style =
        t.sans(kMilestoneStyle.titleSize, {.colour = done ? t.tokens().inkMeta : t.tokens().ink});
    return style;
  });
  // The cast holds because the constructor creates _title as a MilestoneTitle.
  static_cast<MilestoneTitle*>(_title)->setStruck(done);
  _title->setCursor(mayChange() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  _title->setVisible(!_renaming);
  _field->setVisible(_renaming && _canEdit);
  _field->setFieldEnabled(!saving);
  _actions->setVisible(_canEdit);
  // An empty Action leaves the button without a handler. Of three milestones, index 0 gets no up
  // action and index 2 no down action, since 2 < 2 is false.
  const auto enabled = [&](DIconButton* button, bool on, Action action) {
    button->setOnPressed(on && !saving ? std::move(action) : Action());
  };
  _save->setVisible(_renaming);
  _save->setTooltip(QStringLiteral("Save milestone"));
  enabled(_save, true, guardCallback(this, [this] { startDetached(saveRename()); }));
  _up->setTooltip(QStringLiteral("Move ") + title + QStringLiteral(" up"));
  enabled(_up, _index > 0, guardCallback(this, [this] { startDetached(move(-1)); }));
  _down->setTooltip(QStringLiteral("Move ") + title + QStringLiteral(" down"));
  enabled(_down, _index < _goal.milestones.size() - 1,
          guardCallback(
              this, [this] { startDetached(move(+1)); }));
  _rename->setTooltip(QStringLiteral("Rename ") + title);
  enabled(_rename, true, guardCallback(this, [this] { startRename(); }));
  _delete->setTooltip(QStringLiteral("Delete ") + title);
  enabled(_delete, true, guardCallback(this, [this] {
            if (mayChange())
              startDetached(
                  run([this, id = _milestone.id] { return _controller->deleteMilestone(_goalId, id); }));
          }));
  showActions();
}

// The text is filled in first, then refresh() shows the field, and only then does it take the
// focus.
void MilestoneRow::startRename() {
  if (!mayChange()) return;
  _field->setText(_milestone.title);
  _renaming = true;
  refresh();
  _field->editor()->setFocus(Qt::OtherFocusReason);
}

// Serves both the field's submit and the save button. A blank title isn't sent: the field gets the
// focus back and the rename stays open.
QCoro::Task<> MilestoneRow::saveRename() {
  const QString text = _field->text().trimmed();
  if (!mayChange()) co_return;
  if (text.isEmpty()) {
    _field->editor()->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  const OwnerGuard guard(this);
  // The id and text are captured by value, so new data set on the row during the save can't
  // redirect the rename to another milestone.
  std::function<QCoro::Task<>()> change = [this, id = _milestone.id, text] {
    return _controller->renameMilestone(_goalId, id, text);
  };
  const bool saved = co_await run(std::move(change));
  // The guard is tested before any member is touched, as the row may be gone after the wait. After
  // a failure the rename stays open with the typed text.
  if (!guard || !saved) co_return;
  _renaming = false;
  refresh();
}

void MilestoneRow::toggle(bool done) {
  if (!mayChange()) return;
  startDetached(
      run([this, id = _milestone.id, done] { return _controller->toggleMilestone(_goalId, id, done); }));
}

// Sends the complete new order, not the step. With ids a, b, c, index 1 and delta -1, positions 1
// and 0 are swapped and b, a, c is sent. A step past either end does nothing.
QCoro::Task<> MilestoneRow::move(int delta) {
  QStringList ids;
  for (const ResearchMilestone& milestone : _goal.milestones) ids << milestone.id;
  const int other = _index + delta;
  if (other < 0 || other >= ids.size()) co_return;
  ids.swapItemsAt(_index, other);
  if (!mayChange()) co_return;
  // Named before the co_await: GCC 12 destroys a lambda temporary of a
  // co_await expression twice.
  std::function<QCoro::Task<>()> change = [this, ids] {
    return _controller->reorderMilestones(_goalId, ids);
  };
  co_await run(std::move(change));
}

// Carries out one change for the row and yields true only if it succeeded. False means it failed,
// with a toast where the services are found, or that no outcome came back, in which case no member
// may be used.
QCoro::Task<bool> MilestoneRow::run(std::function<QCoro::Task<>()> change) {
  const OwnerGuard guard(this);
  // Every control lets go of the focus while a change is saved; the control
  // that started it takes it back, unless the focus went somewhere meanwhile.
  QPointer<QWidget> started = QApplication::focusWidget();
  // Focus outside this row isn't this row's to restore.
  if (started && !isAncestorOf(started)) started = nullptr;
  auto outcome = co_await awaitFor(guard, change());
  if (!outcome) co_return false;
  if (started && !QApplication::focusWidget()) {
    QWidget* back = started;
    // The starting control may no longer be able to take the focus, so the checkbox stands in; if
    // that can't either, the focus is left alone.
    if (!back->isVisible() || !back->isEnabled() || !(back->focusPolicy() & Qt::TabFocus)) back = _check;
    if (back->isVisible() && back->isEnabled() && (back->focusPolicy() & Qt::TabFocus))
      back->setFocus(Qt::OtherFocusReason);
  }
  if (outcome->ok()) co_return true;
  if (DesktopServices* services = DesktopServices::of(this))
    services->toasts().error(apiErrorMessage(outcome->error()));
  // Runs from the event loop and tests the state again there, so a failed rename returns to its
  // field only if it is still open. With the row as context, the call is dropped if the row is
  // destroyed first.
  QTimer::singleShot(0, this, [this] {
    if (_canEdit && _renaming) _field->editor()->setFocus(Qt::OtherFocusReason);
  });
  co_return false;
}

void MilestoneRow::enterEvent(QEnterEvent* event) {
  KitWidget::enterEvent(event);
  _hovered = true;
  showActions();
}

void MilestoneRow::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  _hovered = false;
  showActions();
}

// Focus is read after the event has been handled, when the new focus widget is settled. Moving
// between two buttons of the row thus doesn't hide the actions in between.
bool MilestoneRow::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut) {
    // Focus anywhere inside the row shows its actions.
    QTimer::singleShot(0, this, [this] {
      const QWidget* focused = QApplication::focusWidget();
      _focused = focused && isAncestorOf(focused);
      showActions();
    });
  }
  if (watched == _title && event->type() == QEvent::MouseButtonRelease && mayChange()) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      // A tap on the title ticks the milestone as the box does.
      toggle(!_milestone.completed);
      return true;
    }
  }
  return KitWidget::eventFilter(watched, event);
}

void MilestoneRow::keyPressEvent(QKeyEvent* event) {
  // Cancels the rename without saving; the typed text is dropped, as startRename() refills the
  // field from the milestone. During a save the key goes to the base class, and the rename stays
  // open until the result is known.
  if (event->key() == Qt::Key_Escape && _renaming && _controller && !_controller->saving()) {
    event->accept();
    _renaming = false;
    refresh();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// --- the checklist ---------------------------------------------------------------------------------

MilestoneChecklist::MilestoneChecklist(ProgressController& controller, ResearchGoal goal, bool canEdit,
                                       QWidget* parent)
    : KitWidget(parent), _controller(&controller), _goal(std::move(goal)), _canEdit(canEdit) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kMilestoneStyle.listMargins);
  column->setSpacing(kMilestoneStyle.listSpacing);
  _rows = new QVBoxLayout;
  _rows->setSpacing(kMilestoneStyle.listSpacing);
  column->addLayout(_rows);
  _addLink = new DLink(QStringLiteral("+ Add milestone"), {}, this);
  _addLink->setColour(&QuorvelTokens::inkSecondary);
  _addLink->setFontSize(kMilestoneStyle.addLinkSize);
  column->addWidget(_addLink, 0, Qt::AlignLeft);
  _addField = new DTextField({.hint = QStringLiteral("New milestone"),
                              .height = kMilestoneStyle.addHeight,
                              .maxLength = kMilestoneStyle.titleMaxLength,
                              .semanticLabel = QStringLiteral("New milestone")},
                             this);
  _addField->setOnSubmitted(guardCallback(this, [this](const QString&) { startDetached(submitAdd()); }));
  column->addWidget(_addField);
  column->addSpacing(kMilestoneStyle.counterGap);
  _counter = new TextLabel({}, milestoneCounterStyle, this);
  _counter->setObjectName(QStringLiteral("milestoneCounter"));
  column->addWidget(_counter);
  // Must come last, since refresh() uses the link, the field and the counter created above.
  refresh();
}

void MilestoneChecklist::setGoal(ResearchGoal goal, bool canEdit) {
  _goal = std::move(goal);
  _canEdit = canEdit;
  refresh();
}

// Reads the layout and not _byId, because the hash has no order and the layout has that of the
// goal.
QList<MilestoneRow*> MilestoneChecklist::rows() const {
  QList<MilestoneRow*> out;
  for (int i = 0; i < _rows->count(); ++i) {
    if (auto* row = qobject_cast<MilestoneRow*>(_rows->itemAt(i)->widget())) out.append(row);
  }
  return out;
}

// Matches the rows to the goal's milestones. With rows a, b, c and a goal of c, a, d, rows c and a
// are reused, d is created, and b is left over in _byId and removed.
void MilestoneChecklist::refresh() {
  if (!_controller) return;
  const bool saving = _controller->saving();
  // Rows are kept by milestone id, so a row being renamed stays so across
  // reloads and moves.
  QHash<QString, MilestoneRow*> kept;
  while (QLayoutItem* item = _rows->takeAt(0)) delete item;
  for (int i = 0; i < _goal.milestones.size(); ++i) {
    const QString id = _goal.milestones[i].id;
    // take() removes each reused row from _byId, so what remains after the loop is exactly the
    // rows whose milestone is gone.
    MilestoneRow* row = _byId.take(id);
    if (!row) row = new MilestoneRow(*_controller, _goal.id, this);
    row->setMilestone(_goal, i, _canEdit);
    _rows->addWidget(row);
    row->show();
    kept.insert(id, row);
  }
  // deleteLater() keeps a row alive until control is back in the event loop, as one of its own
  // handlers may still be running. Detaching it takes it out of the checklist at once.
  for (MilestoneRow* gone : std::as_const(_byId)) {
    gone->hide();
    gone->setParent(nullptr);
    gone->deleteLater();
  }
  _byId = kept;
  _addLink->setVisible(_canEdit && !_adding);
  // The handler checks for a save again when tapped, then sets _adding and refreshes so that the
  // field is visible before it gets the focus.
  _addLink->setOnTap(saving ? Action() : Action(guardCallback(this, [this] {
    if (!_controller || _controller->saving()) return;
    _adding = true;
    refresh();
    _addField->editor()->setFocus(Qt::OtherFocusReason);
  })));
  _addField->setVisible(_canEdit && _adding);
  _addField->setFieldEnabled(!saving);
  // Two completed out of five read "MILESTONES 2 / 5".
  _counter->setText(QStringLiteral("MILESTONES ") + QString::number(_goal.completedMilestones()) +
                    QStringLiteral(" / ") + QString::number(_goal.milestones.size()));
}

// A blank title is ignored and the field stays open. Success clears and closes the field, but the
// new row appears only once setGoal() brings a goal that contains it; a failure keeps the typed
// title for another try.
QCoro::Task<> MilestoneChecklist::submitAdd() {
  if (!_canEdit || !_controller || _controller->saving()) co_return;
  const QString title = _addField->text().trimmed();
  if (title.isEmpty()) co_return;
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _controller->addMilestone(_goal.id, title));
  if (!outcome) co_return;
  if (outcome->ok()) {
    _addField->setText(QString());
    _adding = false;
    refresh();
    co_return;
  }
  if (DesktopServices* services = DesktopServices::of(this))
    services->toasts().error(apiErrorMessage(outcome->error()));
}

}  // namespace quorvel

#include "moc_milestone_checklist.cpp"
