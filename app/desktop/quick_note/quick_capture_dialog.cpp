/*
 * Builds the quick note dialog, settles where the note goes and hands the text to
 * queueQuickNote(). The constructor reads the current route once: a project route fixes the
 * project, a reader route adds the paper, and other routes switch to pick mode with a button and
 * menu. State changes end in refresh(), which redraws the target label and the buttons from the
 * members. save() checks the input and starts queue(), which closes the dialog on success or
 * unlocks it and shows a toast on failure.
 */
#include "desktop/quick_note/quick_capture_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/plain_text.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_overlays.h"
#include "features/notes/quick_note.h"
#include "models/paper.h"
#include "models/project.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/toasts.h"

namespace quorvel {

QuickCaptureDialog::QuickCaptureDialog(DesktopServices& services, QWidget* parent)
    : QDialog(parent), _services(services) {
  setWindowTitle(QStringLiteral("Quick note"));
  setFixedWidth(width);
  setModal(true);

  const DesktopRoute route = services.navigator().current();
  if (const auto project = routeProjectId(route)) {
    _projectId = project;
    for (const Project& cached : services.app().library().projects()) {
      // A project that is not in the cached library leaves the name empty, and the label then says
      // "a project".
      if (cached.id() == *project) _projectName = cached.name();
    }
    if (const auto* reader = std::get_if<ReaderRoute>(&route)) {
      _paperId = reader->paperId;
      startDetached(loadPaper(reader->projectId, reader->paperId));
    }
  } else {
    _pickMode = true;
    const auto& projects = services.app().library().projects();
    // The first project is preselected, so a note can be saved without opening the menu; with no
    // projects the target stays empty and save() does nothing.
    if (!projects.isEmpty()) {
      _projectId = projects.first().id();
      _projectName = projects.first().name();
    }
  }

  auto* layout = new QVBoxLayout(this);
  _editor = new QPlainTextEdit(this);
  _editor->setPlaceholderText(QStringLiteral("Type a note…"));
  _editor->setAccessibleName(QStringLiteral("Quick note"));
  const int line = _editor->fontMetrics().lineSpacing();
  // The height follows the font: at a line spacing of 20 the editor is between 4 * 20 + 12 = 92
  // and 6 * 20 + 12 = 132 pixels high.
  _editor->setMinimumHeight(line * 4 + 12);
  _editor->setMaximumHeight(line * 6 + 12);
  layout->addWidget(_editor);

  if (_pickMode) {
    _pick = new DButton({}, {}, this);
    _pick->setObjectName(QStringLiteral("quickNoteProject"));
    _pick->setVariant(DButtonVariant::ghost);
    _pick->setTrailingIcon(icons::chevronDown);
    _pick->setAccessibleName(QStringLiteral("Choose a project"));
    DMenuOptions options;
    options.width = 280;
    _projectMenu = new DMenu({}, options, this);
    _pick->setOnPressed([this] {
      // Read when opened, so projects synced while the dialog is up are offered.
      QList<DMenuItem> items;
      for (const Project& project : _services.app().library().projects()) {
        DMenuItem item;
        item.label = project.name();
        // The id and name are copied into the action, so it does not depend on the project list
        // after the menu is built.
        item.onSelected = [this, id = project.id(), name = project.name()] { choose(id, name); };
        items.append(item);
      }
      if (items.isEmpty()) return;
      _projectMenu->setItems(items);
      _projectMenu->toggle(_pick);
    });
    layout->addWidget(_pick, 0, Qt::AlignLeft);
  } else {
    _target = plainLabel({}, this);
    layout->addWidget(_target);
  }

  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  _cancel = new DButton(QStringLiteral("Cancel"), {}, this);
  _cancel->setObjectName(QStringLiteral("quickNoteCancel"));
  _cancel->setVariant(DButtonVariant::secondary);
  _save = new DButton(QStringLiteral("Save"), {}, this);
  _save->setObjectName(QStringLiteral("quickNoteSave"));
  _save->setVariant(DButtonVariant::primary);
  // Saving draws a spinner before the label; the button is as wide as that
  // from the start, so the row does not jump when a save begins.
  _save->setBusy(true);
  _save->setMinimumWidth(_save->sizeHint().width());
  _save->setBusy(false);
  buttons->addWidget(_cancel);
  buttons->addWidget(_save);
  layout->addLayout(buttons);
  // Has to come after both buttons exist, because refresh() uses _save and _cancel without a null
  // check.
  refresh();
  // Focused once the dialog has drawn its first frame.
  QTimer::singleShot(0, _editor, [editor = QPointer<QPlainTextEdit>(_editor)] {
    if (editor) editor->setFocus();
  });
}

// The paper wins over the project. For a reader route the text is "Save to: this paper" until
// loadPaper() has the title, then for example "Save to: Spin glasses".
QString QuickCaptureDialog::targetLabel() const {
  if (_paperId) return QStringLiteral("Save to: ") + _paperTitle.value_or(QStringLiteral("this paper"));
  if (_pickMode && !_projectId) return QStringLiteral("Save to: choose a project");
  return QStringLiteral("Save to: Notes Inbox of ") + _projectName.value_or(QStringLiteral("a project"));
}

void QuickCaptureDialog::choose(const QString& projectId, const QString& name) {
  _projectId = projectId;
  _projectName = name;
  refresh();
}

void QuickCaptureDialog::refresh() {
  // Just one of _pick and _target is created, depending on _pickMode; the other stays null.
  if (_pick) _pick->setLabel(targetLabel());
  if (_target) _target->setText(targetLabel());
  // A button without an action is drawn and announced as disabled.
  // The button keeps its text while saving; being busy is its progress.
  _save->setBusy(_saving);
  _save->setOnPressed([this] { save(); });
  _cancel->setOnPressed(_saving ? Action() : Action([this] { reject(); }));
}

QCoro::Task<> QuickCaptureDialog::loadPaper(QString projectId, qint64 paperId) {
  (void)projectId;
  const OwnerGuard guard(this);
  auto reading = _services.controllers().quickNotePaperTitle(paperId);
  const auto title = co_await awaitFor(guard, std::move(reading));
  // Ends when the dialog is gone or there is no title; the label then stays at "this paper".
  if (!title || !title->value()) co_return;
  _paperTitle = *title->value();
  refresh();
}

void QuickCaptureDialog::keyPressEvent(QKeyEvent* event) {
  // Only Control is tested, so Ctrl+Shift+Enter saves as well. Enter without Control goes on to
  // QDialog.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      event->modifiers().testFlag(Qt::ControlModifier)) {
    save();
    return;
  }
  if (event->key() == Qt::Key_Escape) {
    reject();
    return;
  }
  QDialog::keyPressEvent(event);
}

void QuickCaptureDialog::save() {
  // A second Ctrl+Enter while a save is running must not queue the note twice.
  if (_saving) return;
  const QString text = _editor->toPlainText().trimmed();
  if (!_projectId || text.isEmpty()) return;
  // Set before refresh(), which reads it to mark Save busy and take the action from Cancel.
  _saving = true;
  refresh();
  startDetached(queue(text));
}

QCoro::Task<> QuickCaptureDialog::queue(QString text) {
  const OwnerGuard guard(this);
  // The project id can be dereferenced because save(), the only caller, returns early without one.
  QCoro::Task<QString> queueing = queueQuickNote(_services.app(), *_projectId, std::move(text), _paperId);
  const auto queued = co_await awaitFor(guard, std::move(queueing));
  if (!queued) co_return;
  if (queued->ok()) {
    // _saving stays true here, so the closing dialog cannot start another save.
    accept();
    co_return;
  }
  // The dialog stays open with its text, and the buttons work again for another try.
  _saving = false;
  refresh();
  _services.toasts().error(QStringLiteral("Could not save the note: ") + apiErrorMessage(queued->error()));
}

}  // namespace quorvel

#include "moc_quick_capture_dialog.cpp"
