/*
 * Shows the dialogs for creating, renaming, permanently deleting and leaving a project, each as a
 * coroutine that ends with the user's answer once its route closes. The new-project form does its
 * work while the dialog is still open, so a failure can be shown beside the name and tried again.
 * Rename and delete only return what was typed or chosen and leave the change to the caller.
 * Button handlers hold the route through a guarded pointer, because a route can be gone before a
 * handler runs.
 */
#include "desktop/pages/projects/project_dialogs.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTextEdit>
#include <QVBoxLayout>

#include <memory>

#include "data/api_exception.h"
#include "data/async/start_detached.h"
#include "desktop/pages/people/people_dialogs.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_overlays.h"
#include "features/projects/projects_controller.h"
#include "features/projects/projects_home_text.h"
#include "state/toasts.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The project dialogs' geometry and type.
struct ProjectDialogStyle {
  int buttonHeight = 36;
  double buttonText = 13;
  int buttonInset = 14;
  double textSize = 14;
  double textHeight = 1.55;
  int columnSpacing = 14;
  int columnTop = 12;
  int aboutLines = 4;
  double createWidth = 480;
  double confirmWidth = 420;
  double renameWidth = 420;
  double deleteWidth = 440;
};
constexpr ProjectDialogStyle kDialogStyle;

DButton* dialogButton(const QString& label, DButtonVariant variant, Action onPressed) {
  auto* button = new DButton(label, std::move(onPressed));
  button->setVariant(variant);
  button->setHeight(kDialogStyle.buttonHeight);
  button->setFontSize(kDialogStyle.buttonText);
  button->setHorizontalInset(kDialogStyle.buttonInset);
  return button;
}

TextLabel* dialogText(const QString& text) {
  return new TextLabel(text, [](const QuorvelType& t) {
    return t.sans(kDialogStyle.textSize,
                  {.colour = t.tokens().inkSecondary, .height = kDialogStyle.textHeight});
  });
}

QWidget* column(std::initializer_list<QWidget*> parts, int spacing = kDialogStyle.columnSpacing) {
  auto* body = new QWidget;
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, kDialogStyle.columnTop, 0, 0);
  layout->setSpacing(spacing);
  // The parts arrive without a parent; addWidget hands them to the body, which then owns them.
  for (QWidget* part : parts) layout->addWidget(part);
  return body;
}

// The New project form; it closes its route with true once a project exists.
class NewProjectForm final : public QObject {
 public:
  // The route is the form's parent, so the form dies with it, possibly while a create call is
  // still running. The shared result slot is held by the waiting coroutine as well and survives
  // the form.
  NewProjectForm(ModalRoute& route, ProjectsController& controller,
                 std::shared_ptr<std::optional<Project>> made)
      : QObject(&route), _route(&route), _controller(&controller), _made(std::move(made)) {}

  // Has to run before save, which uses the fields and the button made here without checking them.
  QWidget* build() {
    DTextField::Options nameOptions;
    nameOptions.autofocus = true;
    nameOptions.semanticLabel = QStringLiteral("Project name");
    _name = new DTextField(nameOptions);
    _name->setObjectName(QStringLiteral("newProjectName"));
    // Enter in the name field takes the same path as the button, including the guard against
    // saving twice.
    _name->setOnSubmitted([this](const QString&) { save(); });
    _nameField = new DFormField(QStringLiteral("Project name"), _name, true);
    DTextField::Options aboutOptions;
    // The same number as minimum and maximum keeps the box at four lines, however much is typed.
    aboutOptions.maxLines = kDialogStyle.aboutLines;
    aboutOptions.minLines = kDialogStyle.aboutLines;
    aboutOptions.semanticLabel = QStringLiteral("What this project is about");
    _about = new DTextField(aboutOptions);
    _about->setObjectName(QStringLiteral("newProjectAbout"));
    auto* aboutField = new DFormField(
        QStringLiteral("What this project is about"), _about, false,
        QStringLiteral(
            "Papers are scored for relevance against this description, so a specific one ranks the "
            "library better."));
    QPointer<ModalRoute> route = _route;
    auto* cancel = dialogButton(QStringLiteral("Cancel"), DButtonVariant::secondary, [route] {
      // Closes without a value, which showNewProjectDialog treats as no project made.
      if (route) route->close();
    });
    _create = dialogButton(QStringLiteral("Create project"), DButtonVariant::primary, [this] { save(); });
    _create->setObjectName(QStringLiteral("createProject"));
    return new DDialog(QStringLiteral("New project"), column({_nameField, aboutField}), {cancel, _create},
                       kDialogStyle.createWidth);
  }

  void save() {
    // Enter and the button can both fire while a request is running; without this a second project
    // would be created.
    if (_saving) return;
    const QString name = _name->text().trimmed();
    // The name is trimmed first, so "   " counts as empty. This check comes before _saving is set,
    // or a refused name would lock the form.
    if (name.isEmpty()) {
      _nameField->setError(QStringLiteral("Give the project a name."));
      return;
    }
    _saving = true;
    _create->setBusy(true);
    _nameField->setError({});
    startDetached(run(name, _about->text().trimmed()));
  }

 private:
  // The strings are taken by value because the coroutine goes on after save has returned and its
  // locals are gone.
  QCoro::Task<> run(QString name, QString description) {
    QPointer<NewProjectForm> self(this);
    QPointer<ProjectsController> controller(_controller);
    std::optional<QString> failure;
    std::optional<Project> made;
    try {
      // The task gets a name before it is awaited, for the compiler reason given in
      // showNewProjectDialog.
      auto creating = controller->create(std::move(name), std::move(description));
      made = co_await std::move(creating);
    } catch (const std::exception& error) {
      failure = apiErrorMessage(error);
    }
    // The dialog may have been closed during the wait. From here on members are used, so the form
    // must still exist.
    if (!self) co_return;
    if (made) {
      *_made = made;
      // The slot is filled before the close, because closing lets showNewProjectDialog go on and
      // read it.
      if (_route) _route->closeWith(true);
      co_return;
    }
    // After a failure the form is unlocked with its text untouched, so the user can correct it and
    // press again.
    _saving = false;
    _create->setBusy(false);
    _nameField->setError(failure.value_or(QString()));
  }

  QPointer<ModalRoute> _route;
  QPointer<ProjectsController> _controller;
  std::shared_ptr<std::optional<Project>> _made;
  DTextField* _name = nullptr;
  DTextField* _about = nullptr;
  DFormField* _nameField = nullptr;
  DButton* _create = nullptr;
  bool _saving = false;
};

}  // namespace

QCoro::Task<std::optional<Project>> showNewProjectDialog(QWidget* context, ProjectsController& controller) {
  // Shared between this coroutine and the form, so the project can still be read after the route
  // has destroyed the form.
  auto made = std::make_shared<std::optional<Project>>();
  // Named first: GCC 12 destroys the temporaries of an awaited call too early.
  DialogBuilder builder = [&controller, made](ModalRoute& route) {
    auto* form = new NewProjectForm(route, controller, made);
    return form->build();
  };
  auto showing = showDDialog<bool>(context, std::move(builder));
  const auto closed = co_await std::move(showing);
  // A dialog closed without a value counts as cancelled, and the slot is not read.
  if (!closed.value_or(false)) co_return std::nullopt;
  co_return *made;
}

// The text comes back as typed, neither trimmed nor compared with the old name, so the caller has
// to deal with an empty or unchanged one. No value means the dialog was cancelled.
QCoro::Task<std::optional<QString>> showRenameProjectDialog(QWidget* context, QString name) {
  DialogBuilder builder = [name](ModalRoute& route) {
    DTextField::Options options;
    options.autofocus = true;
    options.semanticLabel = QStringLiteral("Project name");
    auto* field = new DTextField(options);
    field->setObjectName(QStringLiteral("renameProject"));
    field->setText(name);
    QPointer<ModalRoute> target(&route);
    field->setOnSubmitted([target](const QString& text) {
      if (target) target->closeWith(text);
    });
    auto* cancel = dialogButton(QStringLiteral("Cancel"), DButtonVariant::secondary, [target] {
      if (target) target->close();
    });
    QPointer<DTextField> typed(field);
    auto* rename = dialogButton(QStringLiteral("Rename"), DButtonVariant::primary, [target, typed] {
      // Both pointers are checked, since the text is read from the field at the moment of the
      // press.
      if (target && typed) target->closeWith(typed->text());
    });
    return new DDialog(QStringLiteral("Rename project"), column({field}), {cancel, rename},
                       kDialogStyle.renameWidth);
  };
  auto showing = showDDialog<QString>(context, std::move(builder));
  co_return co_await std::move(showing);
}

// Only a result of true is consent. Cancel gives false, and a close without a value gives an empty
// optional, so the caller must not take a present value for a yes.
QCoro::Task<std::optional<bool>> showPermanentDeleteDialog(QWidget* context, Project project) {
  DialogBuilder builder = [project](ModalRoute& route) {
    QPointer<ModalRoute> target(&route);
    DTextField::Options options;
    options.autofocus = true;
    options.semanticLabel = QStringLiteral("Type the project name to confirm");
    auto* field = new DTextField(options);
    field->setObjectName(QStringLiteral("confirmProjectName"));
    auto* fieldBox = new DFormField(QStringLiteral("Type the project name to confirm"), field);
    auto* cancel = dialogButton(QStringLiteral("Cancel"), DButtonVariant::secondary, [target] {
      if (target) target->closeWith(false);
    });
    // Starts without an action, so a press does nothing until the typed name has been accepted.
    auto* remove = dialogButton(QStringLiteral("Delete permanently"), DButtonVariant::danger, {});
    remove->setObjectName(QStringLiteral("deletePermanently"));
    QPointer<DButton> button(remove);
    // Runs at each edit and sets or removes the action again, so changing a name that already
    // matched takes the confirmation back. Enter in this field has no handler here; deleting needs
    // the button.
    field->setOnChanged([project, target, button](const QString& text) {
      if (!button) return;
      button->setOnPressed(permanentDeleteConfirmed(text, project) ? Action([target] {
        if (target) target->closeWith(true);
      })
                                                                   : Action());
    });
    return new DDialog(QStringLiteral("Delete permanently"),
                       column({dialogText(permanentDeleteText(project)), fieldBox}), {cancel, remove},
                       kDialogStyle.deleteWidth);
  };
  auto showing = showDDialog<bool>(context, std::move(builder));
  co_return co_await std::move(showing);
}

QCoro::Task<bool> showLeaveProjectDialog(QWidget* context, QString name, std::function<QCoro::Task<>()> leave,
                                         ToastController& toasts) {
  // The shared people dialog does the asking and the leaving. The toast controller is passed by
  // reference and must stay alive until this task has finished.
  co_return co_await showPeopleLeaveDialog(context, std::move(leave), std::move(name), toasts);
}

}  // namespace quorvel
