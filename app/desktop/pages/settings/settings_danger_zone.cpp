/*
 * Turns the controller's rights and the project's state into a short list of rows, and runs the
 * chosen action from a confirmation dialog. A press on a row calls open(), which shows a
 * LifecycleDialog and waits for it. The dialog sends the request itself, then closes its route
 * with a result text or stays up with the error. If the user leaves while the request runs, its
 * outcome goes to a callback that holds the window's services and not the page. Both widgets
 * redraw through a refresh() that reads their members, so state is changed first and refresh()
 * called after.
 */
#include "desktop/pages/settings/settings_danger_zone.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "data/request_failure.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/settings/settings_controls.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/projects/project_settings_controller.h"
#include "models/json_helpers.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Falls back to 30 days without a project, the same number the dialog's constructor falls back to.
// Change both together, or a row and its dialog could name different periods.
QString purgeDays(const ProjectSettingsController& controller) {
  return QString::number(controller.project() ? controller.project()->purgeAfterDays() : 30);
}

// A missing key and a value that is not a string both give an empty string, so a null in the
// answer reads as no text and does not make get() throw.
QString textAt(const Json& member, const char* key) {
  const auto it = member.find(key);
  return it != member.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Counts as set just for a JSON true; a missing key, a null or the number 1 reads as false.
// loadMembers() therefore keeps members whose flags are absent.
bool trueAt(const Json& member, const char* key) {
  const auto it = member.find(key);
  return it != member.end() && it->is_boolean() && it->get<bool>();
}

// Ids may be strings or integers and are compared as text from here on: 42 and "42" both give
// "42". Any other type gives an empty id. The picker, the selection and the lookup in run() share
// this function, so their ids match.
QString memberId(const Json& member) {
  const auto it = member.find("user_id");
  if (it == member.end()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  if (it->is_number_integer()) return QString::number(it->get<qint64>());
  return {};
}

// An empty role is shown as the viewer role: "" gives "Viewer", "admin" gives "Admin".
QString roleTitle(const QString& role) {
  const QString key = role.isEmpty() ? QStringLiteral("viewer") : role;
  return key.left(1).toUpper() + key.mid(1);
}

TextLabel* bodyText(const QString& text) {
  return new TextLabel(text, [](const QuorvelType& type) {
    return type.sans(13, {.colour = type.tokens().inkSecondary, .height = 1.5});
  });
}

}  // namespace

// Both texts are trimmed before the test, so a name made of blanks falls through to the e-mail.
QString lifecycleMemberName(const Json& member) {
  const QString name = textAt(member, "name").trimmed();
  if (!name.isEmpty()) return name;
  const QString email = textAt(member, "email").trimmed();
  return email.isEmpty() ? QStringLiteral("Member") : email;
}

// The order here is the order on screen. Archive and restore exclude each other through
// isArchived(), so there are at most three rows. Without a project the list is empty, and the
// danger zone hides itself.
QList<DangerRow> dangerRows(const ProjectSettingsController& controller) {
  QList<DangerRow> rows;
  if (!controller.project()) return rows;
  const bool archived = controller.project()->isArchived();
  if (controller.canArchive() && !archived) {
    rows.append(
        {QStringLiteral("Archive this project"),
         QStringLiteral("Hide it from the project list and stop watching sources. Nothing is deleted."),
         QStringLiteral("Archive"), false, LifecycleAction::archive});
  }
  if (controller.canArchive() && archived) {
    rows.append({QStringLiteral("Restore this project"),
                 QStringLiteral("Bring it back to the project list and make it editable again."),
                 QStringLiteral("Restore"), false, LifecycleAction::restore});
  }
  // The row depends on the role, its action on canTransfer(). An owner who cannot transfer right
  // now still sees the row, with a disabled button; other roles do not get it.
  if (controller.project()->role() == u"owner") {
    rows.append({QStringLiteral("Transfer ownership"),
                 QStringLiteral("Hand billing and access control to another member of the project."),
                 QStringLiteral("Transfer"), false,
                 controller.canTransfer() ? std::optional(LifecycleAction::transfer) : std::nullopt});
  }
  if (controller.canDelete()) {
    rows.append({QStringLiteral("Delete this project"),
                 QStringLiteral("Removes the library, notes, annotations and drafts. Recoverable for ") +
                     purgeDays(controller) + QStringLiteral(" days."),
                 QStringLiteral("Delete"), true, LifecycleAction::deleteProject});
  }
  return rows;
}

LifecycleCopy lifecycleCopy(LifecycleAction action, qint64 paperCount, qint64 purgeDays) {
  switch (action) {
    case LifecycleAction::archive:
      return {
          QStringLiteral("Archive this project?"),
          QStringLiteral("It moves out of your project list and stops watching sources. Papers, notes and "
                         "drafts are kept and can be restored any time."),
          QStringLiteral("Archive project")};
    case LifecycleAction::restore:
      return {QStringLiteral("Restore this project?"),
              QStringLiteral("It goes back to the Active tab, and everyone can edit it again."),
              QStringLiteral("Restore project")};
    case LifecycleAction::transfer:
      return {QStringLiteral("Transfer ownership?"),
              QStringLiteral(
                  "The new owner controls billing, access and deletion. You stay on as an Admin unless "
                  "they change it. They are asked first, and it changes hands when they accept."),
              QStringLiteral("Transfer")};
    case LifecycleAction::deleteProject:
      // With 1 paper and 30 days the text starts "Its 1 paper and every note" and ends "after 30
      // days in Recently deleted."; 0 and 2 take the plural.
      return {QStringLiteral("Delete this project?"),
              QStringLiteral("Its ") + QString::number(paperCount) +
                  (paperCount == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers")) +
                  QStringLiteral(" and every note, annotation and draft in this project are removed after ") +
                  QString::number(purgeDays) + QStringLiteral(" days in Recently deleted."),
              QStringLiteral("Delete project")};
  }
  return {};
}

// ---- SettingsDangerZone -----------------------------------------------------------------------

SettingsDangerZone::SettingsDangerZone(ProjectSettingsController& controller, DesktopServices& services,
                                       QWidget* parent)
    : QWidget(parent), _controller(controller), _services(services) {
  setObjectName(QStringLiteral("settings-danger-zone"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Builds the first rows. The widget connects to no signal itself: the general tab calls
  // refresh() again whenever it refreshes.
  refresh();
}

void SettingsDangerZone::refresh() {
  const QList<DangerRow> rows = dangerRows(_controller);
  // The button label and the danger style are not compared, because dangerRows() fixes both for a
  // given title. A row that varied in those alone would not be redrawn. The note is compared, so a
  // purge period going from 30 to 14 days rebuilds the section.
  const auto same = [](const DangerRow& a, const DangerRow& b) {
    return a.title == b.title && a.note == b.note && a.action == b.action;
  };
  // Unchanged rows keep their buttons, and the focus on them, through the tab's frequent
  // refreshes. _built lets the first call through: _shown starts empty, so an empty first list
  // would otherwise count as unchanged and the widget would not be hidden.
  if (_built && std::equal(rows.begin(), rows.end(), _shown.begin(), _shown.end(), same)) return;
  _built = true;
  _shown = rows;
  // The pointer is cleared because the empty case returns below without a replacement, and the
  // next rebuild deletes whatever it holds.
  delete _section;
  _section = nullptr;
  setVisible(!rows.isEmpty());
  if (rows.isEmpty()) return;
  auto* section = new SettingsSection(QStringLiteral("Danger zone"), true);
  for (int i = 0; i < rows.size(); ++i) {
    const DangerRow& row = rows.at(i);
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("settings-danger-row"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(20, 14, 20, 14);
    auto* words = new QVBoxLayout;
    words->setSpacing(3);
    words->addWidget(new TextLabel(row.title, [](const QuorvelType& type) {
      return type.sans(13, {.colour = type.tokens().ink, .weight = 500});
    }));
    words->addWidget(new TextLabel(row.note, settingsSmallText));
    layout->addLayout(words, 1);
    // Stays empty for a row without an action, and an empty press is what disables the button
    // below.
    Action press;
    if (row.action) {
      // Copied by value, since the callback outlives both the loop and the local row list.
      const LifecycleAction action = *row.action;
      press = guardCallback(this, [this, action] { startDetached(open(action)); });
    }
    auto* button = new DButton(row.button, press);
    button->setObjectName(QStringLiteral("settings-danger-") + row.button.toLower());
    button->setVariant(row.danger ? DButtonVariant::dangerSecondary : DButtonVariant::secondary);
    button->setEnabled(bool(press));
    layout->addWidget(button, 0, Qt::AlignVCenter);
    if (i > 0) {
      section->addChild(new SettingsDivider);
    }
    section->addChild(line);
  }
  // The layout gives the section its parent; this pointer is kept for the next rebuild to delete
  // it by.
  _section = section;
  layout()->addWidget(section);
}

namespace {

// What the user is told once an action went through.
void reportLifecycleDone(DesktopServices& services, LifecycleAction action, const QString& name,
                         const QString& result) {
  ToastController& toasts = services.toasts();
  switch (action) {
    case LifecycleAction::archive:
      toasts.show(QStringLiteral("Project archived"));
      break;
    case LifecycleAction::restore:
      toasts.show(QStringLiteral("Project restored"));
      break;
    case LifecycleAction::transfer:
      // For a transfer the result is the chosen member's listed name, filled in by run(). The
      // other actions leave it empty, and their messages do not use it.
      toasts.show(QStringLiteral("Ownership offered to ") + result +
                  QStringLiteral(". It moves when they accept."));
      break;
    case LifecycleAction::deleteProject:
      toasts.show(name + QStringLiteral(" moved to Recently deleted"));
      services.navigator().go(ProjectsRoute{});
      break;
  }
}

// The title depends on how certain the failure is. If the write may have landed, archiving reads
// "Archiving is not confirmed yet"; otherwise it reads "The project was not archived". This keeps
// the user from being told that nothing happened when it may have.
QString lifecycleFailedTitle(LifecycleAction action, const std::exception_ptr& error) {
  // No answer to a request that went out: it may still be carried out.
  if (writeMayHaveLanded(error)) {
    switch (action) {
      case LifecycleAction::archive:
        return QStringLiteral("Archiving is not confirmed yet");
      case LifecycleAction::restore:
        return QStringLiteral("Restoring is not confirmed yet");
      case LifecycleAction::transfer:
        return QStringLiteral("The ownership offer is not confirmed yet");
      case LifecycleAction::deleteProject:
        return QStringLiteral("Deleting is not confirmed yet");
    }
  }
  switch (action) {
    case LifecycleAction::archive:
      return QStringLiteral("The project was not archived");
    case LifecycleAction::restore:
      return QStringLiteral("The project was not restored");
    case LifecycleAction::transfer:
      return QStringLiteral("Ownership was not offered");
    case LifecycleAction::deleteProject:
      return QStringLiteral("The project was not deleted");
  }
  return {};
}

}  // namespace

QCoro::Task<> SettingsDangerZone::open(LifecycleAction action) {
  // One dialog at a time: the flag is set before the first suspension, so a second press while the
  // dialog is up returns here.
  if (_opening) co_return;
  const OwnerGuard guard(this);
  _opening = true;
  // Read before the dialog opens, because the toast comes later, when the controller may no longer
  // hold this project.
  const QString name = _controller.project() ? _controller.project()->name() : QString();
  ProjectSettingsController* controller = &_controller;
  // An action the user left running reports here, after the dialog is gone
  // (and perhaps this page too): the window's services outlive both.
  LifecycleDialog::LeftOutcome left = [services = QPointer<DesktopServices>(&_services), action, name](
                                          const std::exception_ptr& error, const QString& result) {
    // A null error means the action succeeded, and the user then gets the same message as from a
    // dialog that stayed open.
    if (!services) return;
    if (error) {
      services->toasts().error(apiErrorMessage(error), lifecycleFailedTitle(action, error));
    } else {
      reportLifecycleDone(*services, action, name, result);
    }
  };
  // A named builder: GCC 12 destroys a lambda temporary in the arguments of
  // an awaited call too early.
  DialogBuilder builder = [controller, action, left](ModalRoute& route) -> QWidget* {
    return new LifecycleDialog(*controller, action, route, left);
  };
  // Escape is the dialog's own: while the action runs it leaves the dialog
  // and lets the action finish on its own.
  const std::optional<QString> result = co_await showDDialog<QString>(this, std::move(builder), false);
  // The page may have been destroyed while the dialog was up, so no member, _opening included, is
  // touched before this check.
  if (!guard) co_return;
  _opening = false;
  // No value means the dialog was left by Cancel or Escape. An empty string is still a value:
  // archive, restore and delete close the route with one and are reported.
  if (!result) co_return;
  reportLifecycleDone(_services, action, name, *result);
}

// ---- LifecycleDialog --------------------------------------------------------------------------

LifecycleDialog::LifecycleDialog(ProjectSettingsController& controller, LifecycleAction action,
                                 ModalRoute& route, LeftOutcome left, QWidget* parent)
    : QWidget(parent), _controller(&controller), _action(action), _route(route), _left(std::move(left)) {
  setObjectName(QStringLiteral("lifecycle-dialog"));
  const qint64 papers = controller.project() ? controller.project()->paperCount() : 0;
  const qint64 days = controller.project() ? controller.project()->purgeAfterDays() : 30;
  const LifecycleCopy copy = lifecycleCopy(action, papers, days);
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(bodyText(copy.body));
  // Built for a transfer alone. For the other actions _picker stays null, which is where refresh()
  // stops.
  if (action == LifecycleAction::transfer) {
    _picker = new QWidget;
    _picker->setObjectName(QStringLiteral("lifecycle-owner-picker"));
    new QVBoxLayout(_picker);
    _picker->layout()->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_picker);
    column->addWidget(
        new TextLabel(QStringLiteral("The new owner pays for every task this project runs from now on."),
                      settingsSmallText));
  }
  _errorRow = new QWidget;
  new QHBoxLayout(_errorRow);
  _errorRow->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_errorRow);

  // Cancel always leaves: an action under way goes on and reports in a toast.
  _cancel = new DButton(QStringLiteral("Cancel"), guardCallback(this, [this] { _route.close(); }));
  _cancel->setVariant(DButtonVariant::secondary);
  _confirm = new DButton(copy.confirm, guardCallback(this, [this] { confirm(); }));
  _confirm->setObjectName(QStringLiteral("lifecycle-confirm"));
  _confirm->setVariant(action == LifecycleAction::restore ? DButtonVariant::primary : DButtonVariant::danger);
  auto* dialog = new DDialog(copy.title, body, {_cancel, _confirm}, 440);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(dialog);
  // Must come after the error row and the buttons are made: loadMembers() runs at once up to its
  // first wait and calls refresh(), which uses them. The refresh() that follows sets the first
  // state for the other actions.
  if (action == LifecycleAction::transfer) startDetached(loadMembers());
  refresh();
}

// Asked afresh at each refresh(), since rights can change while the dialog is open. A controller
// that has gone counts as not allowed.
bool LifecycleDialog::allowed() const {
  if (!_controller) return false;
  switch (_action) {
    case LifecycleAction::archive:
    case LifecycleAction::restore:
      return _controller->canArchive();
    case LifecycleAction::transfer:
      return _controller->canTransfer();
    case LifecycleAction::deleteProject:
      return _controller->canDelete();
  }
  return false;
}

void LifecycleDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    // Closing the route does not stop a running action. run() sees the closed route and passes the
    // outcome on.
    _route.close();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void LifecycleDialog::refresh() {
  _confirm->setEnabled(!_busy && allowed() &&
                       (_action != LifecycleAction::transfer || _selected.has_value()));
  _confirm->setBusy(_busy);
  QLayout* errorLine = _errorRow->layout();
  // takeAt() gives up the layout item but not its widget, so both are deleted; otherwise the old
  // label would stay on screen as a child of the row.
  while (QLayoutItem* item = errorLine->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  if (_error) {
    auto* text = new TextLabel(
        *_error, [](const QuorvelType& type) { return type.sans(12, {.colour = type.tokens().danger}); });
    text->setObjectName(QStringLiteral("lifecycle-error"));
    text->setAccessibleRole(QAccessible::AlertMessage);
    errorLine->addWidget(text);
    // Retry reloads the member list, so it shows only while there is none. After a refused offer
    // the list is still there, and the confirm button serves for another try.
    if (_action == LifecycleAction::transfer && !_members) {
      errorLine->addWidget(
          new DLink(QStringLiteral("Retry"), guardCallback(this, [this] { startDetached(loadMembers()); })));
    }
  }
  if (!_picker) return;
  QLayout* picker = _picker->layout();
  while (QLayoutItem* item = picker->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // An unset list means not loaded; an empty one means loaded with nobody to offer to. The spinner
  // stands for the first case until an error takes its place.
  if (!_members) {
    if (!_error) picker->addWidget(new DSpinner(16));
    return;
  }
  if (_members->isEmpty()) {
    picker->addWidget(
        bodyText(QStringLiteral("There is nobody to hand it to yet. Invite someone first, and offer it "
                                "to them once they have joined.")));
    return;
  }
  picker->addWidget(new TextLabel(QStringLiteral("New owner"), settingsSectionLabel));
  // One selectable row per member, name and role, in a list that scrolls.
  QList<SettingsChoice> choices;
  for (const Json& member : std::as_const(*_members)) {
    choices.append({memberId(member), lifecycleMemberName(member), roleTitle(textAt(member, "role"))});
  }
  auto* rows = new SettingsRadioCards(choices, QStringLiteral("New owner"));
  rows->setObjectName(QStringLiteral("lifecycle-members"));
  std::function<void(const QString&)> pick;
  // Without a callback while busy, the selection cannot move away from the member the running
  // offer names.
  if (!_busy) {
    pick = guardCallback(this, [this](const QString& id) {
      if (_busy) return;
      _selected = id;
      refresh();
    });
  }
  rows->setState(_selected.value_or(QString()), std::move(pick));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMaximumHeight(180);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // The scroll area takes ownership of the rows, so deleting it at the next refresh() removes them
  // too.
  scroll->setWidget(rows);
  picker->addWidget(scroll);
}

QCoro::Task<> LifecycleDialog::loadMembers() {
  const OwnerGuard guard(this);
  // Cleared before the redraw, so that a retry shows the spinner again in place of the old error.
  _error.reset();
  refresh();
  if (!_controller) co_return;
  auto answer = co_await awaitFor(guard, _controller->membersForTransfer());
  if (!answer || _route.isClosed()) co_return;
  if (!answer->ok()) {
    _error = apiErrorMessage(answer->error());
    refresh();
    co_return;
  }
  QList<Json> kept;
  for (const Json& member : answer->value()) {
    // Leaves out the owner and anyone already offered ownership. From an owner, a member with an
    // open offer and two others, the two others are kept and the first of them is preselected.
    if (!trueAt(member, "is_owner") && !trueAt(member, "ownership_offered")) kept.append(member);
  }
  // Has to read the list before the next line moves it away.
  _selected = kept.isEmpty() ? std::nullopt : std::optional(memberId(kept.first()));
  _members = std::move(kept);
  refresh();
}

void LifecycleDialog::confirm() {
  if (_busy) return;
  if (_action == LifecycleAction::transfer && !_selected) return;
  // Refused since the dialog opened (the connection went, say): the action
  // runs into the controller's refusal, which then shows here, instead of a
  // press that says nothing.
  startDetached(run());
}

// Sends the action and waits for it. The busy flag is set before the first wait, so a second
// confirm() returns early.
QCoro::Task<> LifecycleDialog::run() {
  const OwnerGuard guard(this);
  _busy = true;
  _error.reset();
  refresh();
  QString result;
  // This lambda is called on the spot and is not a coroutine itself: it just picks the
  // controller's task and, for a transfer, notes the member's name first. That makes its capture
  // by reference sound.
  QCoro::Task<> action = [&]() -> QCoro::Task<> {
    switch (_action) {
      case LifecycleAction::archive:
        return _controller->setArchived(true);
      case LifecycleAction::restore:
        return _controller->setArchived(false);
      case LifecycleAction::deleteProject:
        return _controller->deleteProject();
      case LifecycleAction::transfer:
        break;
    }
    for (const Json& member : _members.value_or(QList<Json>())) {
      if (memberId(member) == _selected) result = lifecycleMemberName(member);
    }
    return _controller->transferOwnership(_selected.value_or(QString()));
  }();
  // The user may leave while it runs; its outcome then goes to a toast.
  QPointer<ModalRoute> route(&_route);
  // Holds copies of the guard and the route pointer, so it can be asked after the dialog or its
  // route has been destroyed.
  const auto stillShown = [guard, route] { return guard && route && !route->isClosed(); };
  // The callback is copied out of the dialog for the same reason; the result text lives in this
  // coroutine and not in the widget.
  const auto elsewhere = [left = _left, &result](const Outcome<>& ended) {
    if (left) left(ended.error(), result);
  };
  auto outcome = co_await awaitOrHandOver(stillShown, std::move(action), elsewhere);
  // No outcome here means it was handed to the callback. The dialog may be gone by then, so its
  // members are touched only after this line.
  if (!outcome) co_return;
  _busy = false;
  if (outcome->ok()) {
    _route.closeWith(result);
    co_return;
  }
  // The list and the selection are kept, so the user can press confirm again with the same choice.
  _error = apiErrorMessage(outcome->error());
  refresh();
}

}  // namespace quorvel

#include "moc_settings_danger_zone.cpp"
