/*
 * Shows the research goals as cards, with a form for new ones, and sends what the user changes to
 * the ProgressController. GoalsPanel::sync() runs when the controller signals a change or the
 * right to edit flips; it matches cards to goals by id and hands each kept card its new data,
 * which ends in GoalCard::refresh(). Goals, the saving flag and the open or closed state of the
 * form and the completed list live in the controller, while cards and form hold only unsaved
 * input. The coroutines check the saving flag before they start and hold an OwnerGuard across
 * their waits, as a card or form can be removed meanwhile.
 */
#include "desktop/pages/overview/goals_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/milestone_checklist.h"
#include "desktop/pages/overview/overview_parts.h"
#include "desktop/pages/overview/overview_style.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_date_picker.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/projects/project_permissions.h"
#include "services/local_error_log.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The error text in checkGoalEdit() spells this limit out, so the two have to change together.
constexpr qint64 kGoalsMaxTarget = 100000;
// Indexed by month number minus one. The names are fixed, so they do not follow the system's
// language.
const char* const kGoalsMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The goals' geometry and type; the frame, heading and type sizes they share
// with the other panels are the overview panels'.
struct GoalsStyle {
  double goalTitleSize = 14;
  double monoSize = 10;
  double countSize = 12;
  // A goal card and the new-goal form.
  QMargins cardMargins{16, 14, 16, 14};
  int cardSpacing = 10;
  int rowSpacing = 8;
  double checkIcon = 16;
  double menuWidth = 160;
  int progressSpacing = 4;
  int barSpacing = 10;
  double barHeight = 8;
  int titleMaxLength = 200;
  int targetWidth = 100;
  int modeSpacing = 6;
  int newTargetWidth = 120;
  double formPen = 2;
  // The panel.
  int activeSpacing = 10;
  int completedSpacing = 8;
};
constexpr GoalsStyle kGoalsStyle;

QuorvelTextStyle goalsPanelTitleStyle(const QuorvelType& type) {
  return type.sans(kOverviewPanelStyle.titleSize, {.weight = kOverviewPanelStyle.strongWeight});
}
QuorvelTextStyle goalsSubtleStyle(const QuorvelType& type) {
  return type.sans(kOverviewPanelStyle.introSize, {.colour = type.tokens().inkMeta});
}
QuorvelTextStyle goalsSmallMono(const QuorvelType& type) { return type.mono(kGoalsStyle.monoSize); }
QuorvelTextStyle goalsCountStyle(const QuorvelType& type) {
  return type.mono(kGoalsStyle.countSize,
                   {.colour = type.tokens().ink, .weight = kOverviewPanelStyle.strongWeight});
}
QuorvelTextStyle goalsCaptionStyle(const QuorvelType& type) {
  return type.sans(kOverviewPanelStyle.captionSize, {.colour = type.tokens().inkMeta});
}
QuorvelTextStyle goalsErrorStyle(const QuorvelType& type) {
  return type.sans(kOverviewPanelStyle.captionSize, {.colour = type.tokens().danger});
}

// A whole decimal number of digits only ("12.5", "+3" and "1e3" are not).
std::optional<qint64> goalsWholeNumber(const QString& text) {
  // Twelve digits at most keeps the number far inside qint64, so the conversion below cannot
  // overflow. Leading zeros pass: "007" gives 7. An empty text does not match.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
  if (!digits.match(text).hasMatch()) return std::nullopt;
  return text.toLongLong();
}

// Finds the toasts through the view, so cards and forms need not be handed the services. If none
// are found for the view, nothing is shown.
void goalsToastError(QWidget* view, const std::exception_ptr& error) {
  if (DesktopServices* services = DesktopServices::of(view)) services->toasts().error(apiErrorMessage(error));
}

// Moves the focus into the field once the event loop is back (after a
// rebuild the field may only now be shown).
void goalsFocusLater(DTextField* field) {
  // The field can be destroyed or hidden again before the timer fires, as when an edit is
  // cancelled at once; both are tested at that moment, not now.
  QPointer<DTextField> target(field);
  QTimer::singleShot(0, field, [target] {
    if (target && target->isVisible()) target->editor()->setFocus(Qt::OtherFocusReason);
  });
}

}  // namespace

QString goalShortDate(const QDate& date) {
  // Also protects the table lookup below, as an invalid date has month 0 and would give index -1.
  if (!date.isValid()) return QString();
  // Day 5 of month 3 gives "5 MAR"; the year is left out.
  return QString::number(date.day()) + u' ' + QLatin1String(kGoalsMonths[date.month() - 1]);
}

// Checks title, target and date in that order and reports only the first problem, so that save()
// has one message to show and one field to focus.
GoalEditCheck checkGoalEdit(GoalKind kind, const QString& titleText, const QString& targetText,
                            const QString& dueText) {
  GoalEditCheck check;
  check.title = titleText.trimmed();
  const QString due = dueText.trimmed();
  // A milestone goal has no target, so whatever the hidden target field holds is neither checked
  // nor passed on.
  const bool counted = kind != GoalKind::milestones;
  const std::optional<qint64> target = goalsWholeNumber(targetText.trimmed());
  // "12" passes; "0", "100001", "12.5" and an empty field do not.
  const bool targetBad = counted && (!target || *target < 1 || *target > kGoalsMaxTarget);
  // Only the exact form of a real day: a parsed date must write back as the
  // same text, which refuses 2026-3-5 and 2026-02-30 alike.
  const QDate parsed = QDate::fromString(due, QStringLiteral("yyyy-MM-dd"));
  // An empty date is valid and means no due date. The year range is the same one that
  // GoalCard::pickDueDate() offers.
  const bool dueBad = !due.isEmpty() && (!parsed.isValid() || parsed.year() < 1 || parsed.year() > 9999 ||
                                         goalDateText(parsed) != due);
  if (check.title.isEmpty()) {
    check.error = QStringLiteral("Enter a goal title.");
    check.field = GoalEditCheck::Field::title;
  } else if (targetBad) {
    check.error = QStringLiteral("Enter a whole target count from 1 to 100,000.");
    check.field = GoalEditCheck::Field::target;
  } else if (dueBad) {
    check.error = QStringLiteral("Enter a valid due date as YYYY-MM-DD, or leave it empty.");
    check.field = GoalEditCheck::Field::due;
  }
  if (counted) check.target = target;
  // An emptied field removes the date; the form always says what it wants.
  check.due = due.isEmpty() ? GoalDueEdit::clear() : GoalDueEdit::on(parsed);
  // After an error the target and date may be unusable, so the caller has to look at the error
  // first.
  return check;
}

// --- a goal's card -----------------------------------------------------------------------------

GoalCard::GoalCard(ProgressController& controller, ResearchGoal goal, bool canEdit, QWidget* parent)
    : KitWidget(parent), _controller(&controller), _goal(std::move(goal)), _canEdit(canEdit) {
  setObjectName(QStringLiteral("goal-") + _goal.id);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kGoalsStyle.cardMargins);
  column->setSpacing(kGoalsStyle.cardSpacing);

  auto* header = new QHBoxLayout;
  header->setSpacing(kGoalsStyle.rowSpacing);
  auto* check = new IconTile(icons::circleCheck, kGoalsStyle.checkIcon);
  check->setColours({}, &QuorvelTokens::success);
  _check = check;
  header->addWidget(_check, 0, Qt::AlignVCenter);
  _title = new TextLabel;
  _title->setObjectName(QStringLiteral("goalTitle"));
  header->addWidget(_title, 1, Qt::AlignVCenter);
  _due = new TextLabel({}, goalsSmallMono);
  _due->setWrap(false);
  header->addWidget(_due, 0, Qt::AlignVCenter);
  // The menu starts empty; refresh() supplies its items, because whether they are enabled depends
  // on the saving state.
  _menu = new DMenu({}, {.width = kGoalsStyle.menuWidth}, this);
  _menuButton = new DIconButton(icons::ellipsis, QStringLiteral("Goal menu"));
  header->addWidget(_menuButton, 0, Qt::AlignVCenter);
  column->addLayout(header);

  // The bar, count and caption share one container so that refresh() can show or hide them
  // together. The edit area below is built the same way.
  _progress = new QWidget;
  auto* progress = new QVBoxLayout(_progress);
  progress->setContentsMargins(0, 0, 0, 0);
  progress->setSpacing(kGoalsStyle.progressSpacing);
  auto* barRow = new QHBoxLayout;
  barRow->setSpacing(kGoalsStyle.barSpacing);
  _bar = new DProgressBar(0, kGoalsStyle.barHeight, {}, {}, std::nullopt, true);
  barRow->addWidget(_bar, 1, Qt::AlignVCenter);
  _count = new TextLabel({}, goalsCountStyle);
  _count->setWrap(false);
  barRow->addWidget(_count, 0, Qt::AlignVCenter);
  progress->addLayout(barRow);
  _caption = new TextLabel({}, goalsCaptionStyle);
  progress->addWidget(_caption);
  column->addWidget(_progress);

  _editArea = new QWidget;
  auto* edit = new QVBoxLayout(_editArea);
  edit->setContentsMargins(0, 0, 0, 0);
  edit->setSpacing(kGoalsStyle.rowSpacing);
  _titleField = new DTextField(
      {.maxLength = kGoalsStyle.titleMaxLength, .semanticLabel = QStringLiteral("Goal title")});
  edit->addWidget(_titleField);
  auto* fields = new QHBoxLayout;
  fields->setSpacing(kGoalsStyle.rowSpacing);
  _targetBox = new QWidget;
  auto* targetBox = new QHBoxLayout(_targetBox);
  targetBox->setContentsMargins(0, 0, 0, 0);
  _targetField = new DTextField({.hint = QStringLiteral("Target count"), .mono = true});
  _targetField->setFixedWidth(kGoalsStyle.targetWidth);
  targetBox->addWidget(_targetField);
  fields->addWidget(_targetBox);
  _dueField = new DTextField({.hint = QStringLiteral("YYYY-MM-DD (optional)"),
                              .mono = true,
                              .semanticLabel = QStringLiteral("Due date")});
  _dueField->setTrailing(new DIconButton(icons::calendar, QStringLiteral("Choose due date"),
                                         guardCallback(this, [this] { startDetached(pickDueDate()); })));
  fields->addWidget(_dueField, 1);
  _clearDue = new DIconButton(icons::x, QStringLiteral("Clear due date"), guardCallback(this, [this] {
                                if (mayChange()) clearDue();
                              }));
  fields->addWidget(_clearDue, 0, Qt::AlignVCenter);
  edit->addLayout(fields);
  _error = new TextLabel({}, goalsErrorStyle);
  _error->setObjectName(QStringLiteral("goalError"));
  edit->addWidget(_error);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(kGoalsStyle.rowSpacing);
  buttons->addStretch(1);
  _cancel = new DButton(QStringLiteral("Cancel"), guardCallback(this, [this] { stopEditing(); }));
  _save = new DButton(QStringLiteral("Save"), guardCallback(this, [this] { startDetached(save()); }));
  _save->setVariant(DButtonVariant::primary);
  buttons->addWidget(_cancel);
  buttons->addWidget(_save);
  edit->addLayout(buttons);
  column->addWidget(_editArea);
  // Enter in any of the three fields saves, through the same coroutine as the Save button and
  // therefore with the same checks.
  const auto submit = guardCallback(this, [this](const QString&) { startDetached(save()); });
  _titleField->setOnSubmitted(submit);
  _targetField->setOnSubmitted(submit);
  _dueField->setOnSubmitted(submit);
  // The clear button comes and goes with the date's text.
  _dueField->setOnChanged(guardCallback(this, [this](const QString&) { refresh(); }));

  // Made for both kinds of goal; refresh() decides whether it is seen.
  _checklist = new MilestoneChecklist(controller, _goal, _canEdit);
  column->addWidget(_checklist);
  // Has to come last, because refresh() writes to the widgets made above without testing them.
  refresh();
}

// The one gate for changes: the right to edit, a live controller and no save under way. Coroutines
// that wait for a dialog ask it a second time afterwards.
bool GoalCard::mayChange() const { return _canEdit && _controller && !_controller->saving(); }

// Leaves the edit fields alone, so text typed in an open edit survives newer data for the same
// goal.
void GoalCard::setGoal(ResearchGoal goal, bool canEdit) {
  _goal = std::move(goal);
  _canEdit = canEdit;
  refresh();
}

// Derives what the card shows from the goal, the right to edit, the editing flag and the
// controller's saving state. It can run any number of times, so other methods change their state
// first and then call it.
void GoalCard::refresh() {
  if (!_controller) return;
  ++_builds;
  // Losing the right to edit closes an open edit, and what was typed is not saved.
  if (!_canEdit) _editing = false;
  const bool saving = _controller->saving();
  const bool completed = _goal.status == GoalStatus::completed;
  const bool overdue = _goal.status == GoalStatus::overdue;
  const bool counted = _goal.kind != GoalKind::milestones;
  const std::optional<QDate> due = _goal.dueDate ? std::optional(_goal.dueDate->date()) : std::nullopt;

  _check->setVisible(completed && !_editing);
  _title->setText(_goal.title + (completed && !_editing ? QStringLiteral(" · Complete") : QString()));
  // The style is a function of the type, so its colours come from the tokens it is given. It holds
  // its own copy of the flag because it can be called after refresh() has returned.
  _title->setStyle([completed](const QuorvelType& t) {
    return t.sans(kGoalsStyle.goalTitleSize, {.colour = completed ? t.tokens().success : t.tokens().ink,
                                              .weight = kOverviewPanelStyle.strongWeight});
  });
  // The chip is made anew on each pass instead of updated. It is hidden at once because
  // deleteLater() only takes effect when control is back in the event loop, and both chips would
  // show until then.
  if (_overdue) {
    _overdue->hide();
    _overdue->deleteLater();
    _overdue = nullptr;
  }
  if (overdue) {
    _overdue = StatusChip::danger(
        QStringLiteral("OVERDUE") + (due ? QStringLiteral(" · ") + goalShortDate(*due) : QString()), this);
    // Index 2 places the chip after the tick and the title and before the due label. The casts
    // rely on the header being the first item of the card's column and a horizontal layout, so
    // nothing may be inserted above it without changing this.
    static_cast<QHBoxLayout*>(static_cast<QVBoxLayout*>(layout())->itemAt(0)->layout())
        ->insertWidget(2, _overdue, 0, Qt::AlignVCenter);
  }
  // An overdue goal already carries its date in the chip, and a completed goal shows none.
  _due->setVisible(!overdue && due && !completed);
  _due->setText(due ? QStringLiteral("DUE ") + goalShortDate(*due) : QString());
  // While the goal is being edited the edit area's Save and Cancel are its
  // actions: choosing Edit… again would throw away what was typed, and a
  // delete would pull the form away under the user.
  // An editor's card keeps the button's place while it is hidden, so the due
  // date and the title do not jump as the edit starts and ends.
  QSizePolicy menuPolicy = _menuButton->sizePolicy();
  menuPolicy.setRetainSizeWhenHidden(_canEdit);
  _menuButton->setSizePolicy(menuPolicy);
  _menuButton->setVisible(_canEdit && !_editing);
  if (_editing) _menu->close();
  // While a save runs the button stays visible but does nothing, so the menu cannot be opened from
  // it.
  if (saving) {
    _menuButton->setOnPressed({});
  } else {
    _menuButton->setOnPressed(guardCallback(this, [this] { _menu->toggle(_menuButton); }));
  }
  DMenuItem editItem;
  editItem.label = QStringLiteral("Edit…");
  editItem.icon = icons::pencil;
  editItem.enabled = !saving;
  editItem.onSelected = guardCallback(this, [this] { edit(); });
  DMenuItem deleteItem;
  deleteItem.label = QStringLiteral("Delete");
  deleteItem.icon = icons::trash2;
  deleteItem.danger = true;
  deleteItem.enabled = !saving;
  deleteItem.onSelected = guardCallback(this, [this] { startDetached(remove()); });
  // The whole list is handed over on each pass, as the items carry the current saving state.
  _menu->setItems({editItem, deleteItem});

  // A completed goal drops its bar, but the bar returns while the goal is being edited. Milestone
  // goals show the checklist instead.
  _progress->setVisible(counted && (!completed || _editing));
  // Going past the target fills the bar and no more: 25 of 20 is held at 1.0, while the label
  // still reads "25 / 20". A target of 0 gives an empty bar.
  _bar->setValue(_goal.target > 0 ? std::clamp(double(_goal.current) / double(_goal.target), 0.0, 1.0) : 0.0);
  _count->setText(QString::number(_goal.current) + QStringLiteral(" / ") + QString::number(_goal.target));
  _caption->setText(_goal.progressCaption());

  _editArea->setVisible(_canEdit && _editing);
  _targetBox->setVisible(counted);
  for (DTextField* field : {_titleField, _targetField, _dueField}) field->setFieldEnabled(!saving);
  _clearDue->setVisible(!_dueField->text().isEmpty());
  _clearDue->setOnPressed(saving ? Action() : Action(guardCallback(this, [this] {
    if (mayChange()) clearDue();
  })));
  _save->setBusy(saving);
  _cancel->setOnPressed(saving ? Action() : Action(guardCallback(this, [this] { stopEditing(); })));
  // Without a message the label is hidden, so it takes no room in the form.
  _error->setVisible(!_error->text().isEmpty());

  _checklist->setVisible(_goal.kind == GoalKind::milestones && (!completed || _editing));
  // Updated even while hidden, so that it is current when it appears.
  _checklist->setGoal(_goal, _canEdit);
  // The frame's colour depends on the goal's status and is painted by the card itself, so a
  // repaint has to be requested.
  update();
}

// The fields are filled before refresh() runs, because it reads the date text to decide on the
// clear button and the error text to decide on the message.
void GoalCard::edit() {
  if (!mayChange()) return;
  _titleField->setText(_goal.title);
  // A missing target leaves the field empty, so its hint shows rather than a 0 that would be
  // refused on saving.
  _targetField->setText(_goal.kind != GoalKind::milestones && _goal.target > 0 ? QString::number(_goal.target)
                                                                               : QString());
  _dueField->setText(_goal.dueDate ? goalDateText(_goal.dueDate->date()) : QString());
  _error->setText(QString());
  _editing = true;
  refresh();
  // The field has only just been made visible by refresh(), so the focus waits for the event loop.
  goalsFocusLater(_titleField);
}

void GoalCard::stopEditing() {
  // The edit area is about to hide: a keyboard user inside it carries on
  // from the goal's menu button rather than from nowhere.
  const QWidget* focused = QApplication::focusWidget();
  // Asked before refresh() hides the area, as Qt takes the focus away from a widget that is hidden
  // and the answer would be lost.
  const bool hadFocus = focused && _editArea->isAncestorOf(focused);
  _editing = false;
  refresh();
  // The button is hidden from a user without the right to edit; the focus is then left alone.
  if (hadFocus && _menuButton->isVisible()) _menuButton->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<> GoalCard::save() {
  if (!mayChange()) co_return;
  const GoalEditCheck check =
      checkGoalEdit(_goal.kind, _titleField->text(), _targetField->text(), _dueField->text());
  // Set before refresh(), which shows or hides the label by its text. A message from an earlier
  // attempt is cleared here once the input is valid.
  _error->setText(check.error.value_or(QString()));
  refresh();
  if (check.error) {
    DTextField* field = check.field == GoalEditCheck::Field::title    ? _titleField
                        : check.field == GoalEditCheck::Field::target ? _targetField
                                                                      : _dueField;
    // The edit area is already on screen at this point, so the focus can move at once.
    field->editor()->setFocus(Qt::OtherFocusReason);
    co_return;
  }
  const OwnerGuard guard(this);
  auto outcome =
      co_await awaitFor(guard, _controller->updateGoal(_goal.id, check.title, check.target, check.due));
  if (!outcome) co_return;
  if (outcome->ok()) {
    // The edit closes only on success. After a failure it stays open with the typed text, ready
    // for another try.
    stopEditing();
    co_return;
  }
  goalsToastError(this, outcome->error());
  // Deferred because the fields are disabled during a save. If the right to edit was lost
  // meanwhile there is no form to return to.
  if (_canEdit) goalsFocusLater(_titleField);
}

QCoro::Task<> GoalCard::remove() {
  if (!mayChange()) co_return;
  const OwnerGuard guard(this);
  const QString title = _goal.title;
  auto confirmed = co_await awaitFor(
      guard, confirmDialog(this, QStringLiteral("Delete \"") + title + QStringLiteral("\"?"),
                           QStringLiteral("This removes the goal and its milestones."),
                           QStringLiteral("Delete goal"), true));
  // The answer is read again after the dialog: the card, the right or the
  // controller's state may have changed meanwhile.
  if (!confirmed || !confirmed->ok() || !confirmed->value() || !mayChange()) co_return;
  // The id is read after the dialog, but it still means the same goal, since sync() only gives a
  // card data with its own id.
  auto outcome = co_await awaitFor(guard, _controller->deleteGoal(_goal.id));
  // Success needs no step here: sync() removes the card once the goal is no longer in the
  // controller's lists.
  if (outcome && !outcome->ok()) goalsToastError(this, outcome->error());
}

QCoro::Task<> GoalCard::pickDueDate() {
  if (!mayChange()) co_return;
  const OwnerGuard guard(this);
  const QDate typed = QDate::fromString(_dueField->text().trimmed(), QStringLiteral("yyyy-MM-dd"));
  DatePickerOptions options;
  // Text that is empty or not a date opens the picker on today.
  options.initial = typed.isValid() ? typed : QDate::currentDate();
  // Covers the years that checkGoalEdit() accepts, so a picked date is not refused on saving.
  options.first = QDate(1, 1, 1);
  options.last = QDate(9999, 12, 31);
  options.title = QStringLiteral("Choose due date");
  auto picked = co_await awaitFor(guard, pickDate(this, options));
  if (!picked || !picked->ok() || !picked->value() || !mayChange()) co_return;
  // Only the field's text changes; the goal keeps its old date until Save.
  _dueField->setText(goalDateText(*picked->value()));
  refresh();
}

void GoalCard::clearDue() {
  _dueField->setText(QString());
  refresh();
  // The clear button hides itself as the text goes, so a user who pressed it by keyboard is moved
  // to the field instead of losing the focus.
  _dueField->editor()->setFocus(Qt::OtherFocusReason);
}

void GoalCard::keyPressEvent(QKeyEvent* event) {
  // Escape cancels the edit except during a save, when the form has to stay for the result. In
  // other cases the key goes to the base class.
  if (event->key() == Qt::Key_Escape && _editing && _controller && !_controller->saving()) {
    event->accept();
    stopEditing();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void GoalCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const bool overdue = _goal.status == GoalStatus::overdue;
  // The frame turns to the danger colour along with the overdue chip, as both follow the goal's
  // status.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kOverviewPanelStyle.panelRadius,
           tokens().surface, overdue ? tokens().danger : tokens().borderStrong);
}

// --- the new-goal form ---------------------------------------------------------------------------

NewGoalForm::NewGoalForm(ProgressController& controller, QWidget* parent)
    : KitWidget(parent), _controller(&controller) {
  setObjectName(QStringLiteral("newGoalForm"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kGoalsStyle.cardMargins);
  column->setSpacing(kGoalsStyle.cardSpacing);
  _titleField = new DTextField(
      {.hint = QStringLiteral("Goal, e.g. Read every normalisation paper"), .autofocus = true});
  _titleField->setOnSubmitted(guardCallback(this, [this](const QString&) { startDetached(create()); }));
  column->addWidget(_titleField);
  auto* modes = new QHBoxLayout;
  modes->setSpacing(kGoalsStyle.modeSpacing);
  _targetMode =
      new DButton(QStringLiteral("Target number"), guardCallback(this, [this] { setChecklist(false); }));
  _checklistMode =
      new DButton(QStringLiteral("Milestone checklist"), guardCallback(this, [this] { setChecklist(true); }));
  for (DButton* mode : {_targetMode, _checklistMode}) {
    mode->setHeight(kOverviewPanelStyle.buttonHeight);
    modes->addWidget(mode);
  }
  modes->addStretch(1);
  _dueLink = new DLink({}, guardCallback(this, [this] { startDetached(pickDueDate()); }));
  _dueLink->setObjectName(QStringLiteral("newGoalDue"));
  modes->addWidget(_dueLink, 0, Qt::AlignVCenter);
  column->addLayout(modes);
  auto* bottom = new QHBoxLayout;
  bottom->setSpacing(kGoalsStyle.rowSpacing);
  _targetField = new DTextField({.hint = QStringLiteral("Target count"), .mono = true});
  // Gives a new goal a usable target from the start, so a title alone is enough to create one.
  _targetField->setText(QStringLiteral("20"));
  _targetField->setFixedWidth(kGoalsStyle.newTargetWidth);
  _milestoneField = new DTextField({.hint = QStringLiteral("First milestone (optional)")});
  bottom->addWidget(_targetField);
  bottom->addWidget(_milestoneField, 1);
  bottom->addStretch(0);
  _create =
      new DButton(QStringLiteral("Create goal"), guardCallback(this, [this] { startDetached(create()); }));
  _create->setVariant(DButtonVariant::primary);
  bottom->addWidget(_create);
  column->addLayout(bottom);
  // These setters give the form its starting state through the same code as later changes: target
  // mode, no date, and busy if a save is already running.
  setChecklist(false);
  setDue(std::nullopt);
  setSaving(controller.saving());
}

// Switching only shows and hides: both fields keep their text, so going back and forth loses
// nothing.
void NewGoalForm::setChecklist(bool checklist) {
  _checklist = checklist;
  _targetMode->setVariant(checklist ? DButtonVariant::ghost : DButtonVariant::primary);
  _checklistMode->setVariant(checklist ? DButtonVariant::primary : DButtonVariant::subtle);
  _targetField->setVisible(!checklist);
  _milestoneField->setVisible(checklist);
}

void NewGoalForm::setSaving(bool saving) { _create->setBusy(saving); }

// Adds the year to the short form, as the card's label does not. Without a date the link's text
// invites the user to set one.
QString NewGoalForm::dueText() const {
  if (!_due) return QStringLiteral("DUE · SET DATE");
  return QStringLiteral("DUE · ") + goalShortDate(*_due) + u' ' + QString::number(_due->year());
}

void NewGoalForm::setDue(std::optional<QDate> due) {
  _due = due;
  _dueLink->setLabel(dueText());
}

QCoro::Task<> NewGoalForm::create() {
  const QString title = _titleField->text().trimmed();
  // An empty title is passed over without a message. The saving test also covers Enter in the
  // title field, which does not go through the busy button.
  if (title.isEmpty() || !_controller || _controller->saving()) co_return;
  const OwnerGuard guard(this);
  // Both the milestone and the target are sent whatever the mode, with _checklist telling the
  // controller which one is meant. Text that is not a whole number goes as no target.
  auto outcome = co_await awaitFor(
      guard, _controller->createGoal(_due, _milestoneField->text().trimmed(), _checklist,
                                     goalsWholeNumber(_targetField->text().trimmed()), title));
  // The form does not close itself on success: sync() removes it when the controller says it is no
  // longer open. After a failure it stays with its text.
  if (outcome && !outcome->ok()) goalsToastError(this, outcome->error());
}

QCoro::Task<> NewGoalForm::pickDueDate() {
  if (!_controller || _controller->saving()) co_return;
  const OwnerGuard guard(this);
  // Read once, so that the starting day and both limits come from the same moment.
  const QDateTime now = QDateTime::currentDateTime();
  DatePickerOptions options;
  options.initial = _due.value_or(now.date());
  // Taking a day's 86400 seconds off makes yesterday the earliest choice.
  options.first = now.addSecs(-86400).date();
  // The latest choice is the first of January five calendar years on, not five full years from
  // today.
  options.last = QDate(now.date().year() + 5, 1, 1);
  options.title = QStringLiteral("Choose due date");
  options.primary = &QuorvelTokens::accent;
  auto picked = co_await awaitFor(guard, pickDate(this, options));
  // Nothing is sent from here, only the form's own date changes, so the saving state is not asked
  // again as it is on the card.
  if (!picked || !picked->ok() || !picked->value()) co_return;
  setDue(*picked->value());
}

void NewGoalForm::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half of the 2-pixel pen lies on each side of the line, so the inset is a whole pixel here, not
  // the half used for the thinner frames.
  paintBox(painter, QRectF(rect()).adjusted(1, 1, -1, -1), kOverviewPanelStyle.panelRadius, tokens().surface,
           tokens().accent, kGoalsStyle.formPen);
}

// --- the panel -----------------------------------------------------------------------------------

bool GoalsPanel::canEditGoals(const std::optional<Project>& project) {
  // The project is tested first, so a session without one simply gives no right to edit. An
  // archived project refuses even those who hold the right.
  return project && !project->isArchived() && projectCan(project, QStringLiteral("project.edit"));
}

GoalsPanel::GoalsPanel(ProgressController& controller, ProjectSession& session, QWidget* parent)
    : KitWidget(parent),
      _controller(&controller),
      _session(&session),
      _canEdit(canEditGoals(session.project())) {
  setObjectName(QStringLiteral("goalsPanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kOverviewPanelStyle.panelMargins);
  column->setSpacing(kOverviewPanelStyle.panelSpacing);
  auto* header = new QHBoxLayout;
  auto* words = new QVBoxLayout;
  words->setSpacing(kOverviewPanelStyle.headingSpacing);
  auto* title = new TextLabel(QStringLiteral("Research goals"), goalsPanelTitleStyle);
  title->setAccessibleRole(QAccessible::Heading);
  words->addWidget(title);
  words->addWidget(
      new TextLabel(QStringLiteral("Set a target or break the work into steps."), goalsSubtleStyle));
  header->addLayout(words, 1);
  _newGoal = new DButton({}, guardCallback(this, [this] {
                           if (_controller && !_controller->saving()) _controller->toggleNewGoal();
                         }));
  _newGoal->setObjectName(QStringLiteral("newGoal"));
  _newGoal->setVariant(DButtonVariant::primary);
  header->addWidget(_newGoal, 0, Qt::AlignTop);
  column->addLayout(header);
  // An empty layout that marks the form's place between the header and the cards, so sync() can
  // add the form later without counting positions.
  _formSlot = new QVBoxLayout;
  column->addLayout(_formSlot);
  _activeColumn = new QVBoxLayout;
  _activeColumn->setSpacing(kGoalsStyle.activeSpacing);
  column->addLayout(_activeColumn);
  _empty = new EmptyState(QStringLiteral("No goals yet"),
                          QStringLiteral("Set a target or a milestone checklist to track your reading."),
                          nullptr, icons::listChecks, kOverviewPanelStyle.emptyMargins);
  column->addWidget(_empty);
  _completedLink = new DLink({}, guardCallback(this, [this] {
                               if (_controller) _controller->toggleShowCompleted();
                             }));
  _completedLink->setObjectName(QStringLiteral("completedGoals"));
  column->addWidget(_completedLink, 0, Qt::AlignLeft);
  _completedColumn = new QVBoxLayout;
  _completedColumn->setSpacing(kGoalsStyle.completedSpacing);
  column->addLayout(_completedColumn);

  connect(&controller, &ChangeNotifier::changed, this, &GoalsPanel::sync);
  connect(&session, &ChangeNotifier::changed, this, &GoalsPanel::sessionChanged);
  // The first fill; the signals connected above only report later changes.
  sync();
}

void GoalsPanel::sessionChanged() {
  // Only the right to edit matters here: other changes of the session do not
  // rebuild the goals.
  if (!_session) return;
  const bool canEdit = canEditGoals(_session->project());
  if (canEdit == _canEdit) return;
  // Stored before sync() runs, which passes it to each card and uses it to decide whether the form
  // may be open.
  _canEdit = canEdit;
  sync();
}

// Read from the layouts because _cards is a hash without an order; this gives the cards as shown,
// active ones first.
QList<GoalCard*> GoalsPanel::cards() const {
  QList<GoalCard*> out;
  for (QVBoxLayout* column : {_activeColumn, _completedColumn}) {
    for (int i = 0; i < column->count(); ++i) {
      if (auto* card = qobject_cast<GoalCard*>(column->itemAt(i)->widget())) out.append(card);
    }
  }
  return out;
}

// Works in a fixed order: header button, form, then cards. The cards are taken out of both
// columns, placed again in the controller's order, and those left without a goal are removed.
void GoalsPanel::sync() {
  if (!_controller) return;
  ++_builds;
  const ProgressController& controller = *_controller;
  const bool saving = controller.saving();
  // Losing the right to edit closes the form even if the controller still counts it as open.
  const bool formOpen = _canEdit && controller.newGoalOpen();
  _newGoal->setVisible(_canEdit);
  _newGoal->setLabel(controller.newGoalOpen() ? QStringLiteral("Cancel") : QStringLiteral("New goal"));
  _newGoal->setIcon(controller.newGoalOpen() ? Icon() : icons::plus);
  _newGoal->setOnPressed(saving ? Action() : Action(guardCallback(this, [this] {
    if (_controller && !_controller->saving()) _controller->toggleNewGoal();
  })));
  // An existing form is kept while it stays open, so a change signalled by the controller does not
  // wipe what was typed.
  if (formOpen && !_form) {
    _form = new NewGoalForm(*_controller, this);
    _formSlot->addWidget(_form);
  } else if (!formOpen && _form) {
    // The form leaves the view at once but is deleted later, because this can run inside a call
    // that began in the form itself.
    _form->hide();
    _form->setParent(nullptr);
    _form->deleteLater();
    _form = nullptr;
  }
  if (_form) _form->setSaving(saving);

  const QList<ResearchGoal> active = controller.activeGoals();
  const QList<ResearchGoal> completed = controller.completedGoals();
  // Cards are kept by goal id, so one being edited stays so across reloads.
  QHash<QString, GoalCard*> kept;
  const auto place = [&](const ResearchGoal& goal, QVBoxLayout* column) {
    // take() also removes the entry, so what is left in _cards after both lists are placed are the
    // cards with no goal to show.
    GoalCard* card = _cards.take(goal.id);
    if (card) {
      card->setGoal(goal, _canEdit);
    } else {
      card = new GoalCard(*_controller, goal, _canEdit, this);
    }
    column->addWidget(card);
    card->show();
    kept.insert(goal.id, card);
  };
  // Deleting a layout item does not delete its widget: the cards remain children of the panel and
  // can be placed again, in a new order or in the other column.
  for (QVBoxLayout* column : {_activeColumn, _completedColumn}) {
    while (QLayoutItem* item = column->takeAt(0)) delete item;
  }
  for (const ResearchGoal& goal : active) place(goal, _activeColumn);
  // While the completed list is folded its goals are not placed, so their cards are removed below
  // and made anew when it opens.
  if (controller.showCompleted()) {
    for (const ResearchGoal& goal : completed) place(goal, _completedColumn);
  }
  for (GoalCard* gone : std::as_const(_cards)) {
    // Removed in the same careful way as the form, since a card's own delete or save may have led
    // here.
    gone->hide();
    gone->setParent(nullptr);
    gone->deleteLater();
  }
  _cards = kept;

  // Needs both lists to be empty: with only completed goals folded away, the link with their
  // number shows instead. An open form also takes the place of this text.
  _empty->setVisible(active.isEmpty() && completed.isEmpty() && !formOpen);
  _completedLink->setVisible(!completed.isEmpty());
  _completedLink->setLabel(QStringLiteral("Completed goals (") + QString::number(completed.size()) +
                           QStringLiteral(")"));
  _completedLink->setIcon(controller.showCompleted() ? icons::chevronDown : icons::chevronRight);
}

void GoalsPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kOverviewPanelStyle.panelRadius,
           tokens().surface, tokens().borderStrong);
}

}  // namespace quorvel

#include "moc_goals_panel.cpp"
