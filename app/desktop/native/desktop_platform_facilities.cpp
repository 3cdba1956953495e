// PluginDesktopPlatform beyond the window: file dialogs and saving, the drop
// target, clipboard reads, the directory watch, the tray, notifications, hot
// keys and start at login, each over this system's facility.

#include <QCoroSignal>
#include <QFileDialog>
#include <QSaveFile>
#include <QWidget>

#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "desktop/native/desktop_platform.h"
#include "engine/channel_call.h"
#include "quorvel_clipboard/client/quorvel_clipboard.h"

namespace quorvel {

// The system's file dialog over `parent`, opened without blocking the loop.
QCoro::Task<QStringList> PluginDesktopPlatform::systemFileDialog(QPointer<QWidget> parent,
                                                                 FileDialogRequest request) {
  // The dialog is a child of `parent`, so it can be destroyed with that window while the user is
  // still choosing.
  auto* dialog = new QFileDialog(parent);
  // Closing must not delete the dialog, because the selection is read from it after it has
  // finished. The deleteLater below frees it instead.
  dialog->setAttribute(Qt::WA_DeleteOnClose, false);
  QPointer<QFileDialog> guard(dialog);
  if (request.kind == FileDialogRequest::Kind::folder) {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    // With an empty `startIn` the directory is left unset and Qt picks the starting place.
    if (!request.startIn.isEmpty()) dialog->setDirectory(request.startIn);
  } else if (request.kind == FileDialogRequest::Kind::save) {
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(request.suggestedName);
  } else {
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // The mode decides how many paths can come back: ExistingFiles allows several, ExistingFile
    // one.
    dialog->setFileMode(request.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  // Without a group the dialog shows every file.
  if (request.group) dialog->setNameFilter(request.group->filter());
  // open() shows the dialog modal to its parent and returns at once, unlike exec(), so the result
  // has to be awaited.
  dialog->open();
  const int result = co_await qCoro(dialog, &QDialog::finished);
  // The dialog may have gone with its parent during the wait. The raw pointer must not be touched
  // then, and the caller gets the same empty list as for a cancel.
  if (!guard) co_return {};
  const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList{};
  // Deleted later rather than here, since this code may be running inside the dialog's own
  // `finished` signal.
  dialog->deleteLater();
  co_return chosen;
}

// Several PDFs may be chosen. The paths come back as the dialog gave them, and a cancel is an
// empty list.
QCoro::Task<QStringList> PluginDesktopPlatform::pickPdfs() {
  const FileDialogRequest request{FileDialogRequest::Kind::open, FileTypeGroup::pdf(), true, {}};
  co_return co_await _options.fileDialog(request);
}

QCoro::Task<QStringList> PluginDesktopPlatform::pickFiles(QString typeLabel, QStringList extensions,
                                                          bool multiple) {
  std::optional<FileTypeGroup> group;
  // No extensions means no group at all, and then `typeLabel` is not used.
  if (!extensions.isEmpty()) group = FileTypeGroup{typeLabel, extensions, {}};
  const FileDialogRequest request{FileDialogRequest::Kind::open, group, multiple, {}};
  QStringList picked = co_await _options.fileDialog(request);
  // The dialog function comes from the options, so `multiple` is enforced here as well: asked for
  // one file and answered with /a.pdf and /b.pdf, this returns just /a.pdf.
  if (!multiple && picked.size() > 1) picked = picked.mid(0, 1);
  co_return picked;
}

QCoro::Task<std::optional<QString>> PluginDesktopPlatform::pickImage() {
  const FileDialogRequest request{FileDialogRequest::Kind::open, FileTypeGroup::images(), false, {}};
  const QStringList picked = co_await _options.fileDialog(request);
  if (picked.isEmpty()) co_return std::nullopt;
  co_return picked.first();
}

// Goes through the same dialog function as the file pickers, with the folder kind and `startIn` as
// the last field. A cancel answers nullopt.
QCoro::Task<std::optional<QString>> PluginDesktopPlatform::chooseFolder(QString startIn) {
  const FileDialogRequest request{FileDialogRequest::Kind::folder, std::nullopt, false, {}, startIn};
  const QStringList picked = co_await _options.fileDialog(request);
  // An empty first path counts as a cancel too, so a caller that gets a value has a path it can
  // use.
  if (picked.isEmpty() || picked.first().isEmpty()) co_return std::nullopt;
  co_return picked.first();
}

// Asks for a path, then writes all of `bytes` there. Answers the path written, or nullopt on a
// cancel, when nothing is touched; a failed write throws PlatformStateError. The three outcomes
// are distinct so that a caller does not take a failure for a cancel.
QCoro::Task<std::optional<QString>> PluginDesktopPlatform::saveFile(QByteArray bytes, QStringList extensions,
                                                                    QString suggestedName) {
  // A named request: temporaries in an awaited call's arguments do not
  // reliably outlive the suspension with this compiler.
  const FileDialogRequest request{FileDialogRequest::Kind::save, FileTypeGroup::forSaving(extensions), false,
                                  suggestedSaveName(suggestedName)};
  const QStringList chosen = co_await _options.fileDialog(request);
  if (chosen.isEmpty() || chosen.first().isEmpty()) co_return std::nullopt;
  const QString path = chosen.first();
  // Written beside the target and moved over it once flushed, so a failed
  // write never leaves half a file in place of the old one.
  QSaveFile file(path);
  // The steps run in this order and stop at the first that fails, so errorString() tells of that
  // step. A short write counts as a failure: for 4 bytes, write() must answer 4. Without a
  // successful commit() the target keeps its old content.
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.flush() ||
      !file.commit()) {
    throw PlatformStateError(
        QStringLiteral("The file could not be saved: %1").arg(file.errorString()).toStdString());
  }
  co_return path;
}

QWidget* PluginDesktopPlatform::dropTarget(QWidget* child, DropCallbacks callbacks) {
  // The new widget takes over `child` but has no parent itself, so the caller must put it in a
  // layout or delete it.
  return new FileDropTarget(child, std::move(callbacks));
}

QCoro::Task<std::optional<QString>> PluginDesktopPlatform::readClipboardHtml() {
  return readClipboardHtmlThrough(_options.messenger);
}

// Needs just a messenger, so code without a platform object can use it too. The messenger is held
// by reference during the read and must outlive the task. A null messenger, a failed call and an
// absent plug-in all answer nullopt; other exceptions reach the caller.
QCoro::Task<std::optional<QString>> readClipboardHtmlThrough(engine::BinaryMessenger* messenger) {
  if (messenger == nullptr) co_return std::nullopt;
  QuorvelClipboard clipboard(*messenger);
  try {
    // The await has to stay inside the try: returning the task unawaited would let its exceptions
    // pass these handlers.
    co_return co_await clipboard.readHtml();
  } catch (const engine::MethodChannelException&) {
    // The clipboard is busy: editors fall back to plain text.
  } catch (const engine::MissingPluginException&) {
    // No clipboard plug-in on this system.
  }
  co_return std::nullopt;
}

// Unlike the HTML read, this one passes failures on, so nullopt means that the plug-in answered
// without an image. A null messenger is reported as a missing plug-in, which gives callers one
// error to handle for both.
QCoro::Task<std::optional<QByteArray>> PluginDesktopPlatform::readClipboardImage() {
  if (_options.messenger == nullptr)
    throw engine::MissingPluginException("quorvel/clipboard", "readImage", false);
  QuorvelClipboard clipboard(*_options.messenger);
  co_return co_await clipboard.readImage();
}

std::unique_ptr<DirectoryWatch> PluginDesktopPlatform::watchDirectory(const QString& folder) {
  // The caller owns the watch and must keep it for as long as it wants paths.
  return _options.backends.directories->watch(folder);
}

// Plain paths stay usable here without any grant, so the path comes straight back.
QCoro::Task<std::optional<QString>> PluginDesktopPlatform::retainAccess(QString path) { co_return path; }

bool PluginDesktopPlatform::traySupported() const { return _options.backends.tray->available(); }

// A host alone is not enough: the icon must be showing, or a hidden window would leave the user
// nothing to click.
bool PluginDesktopPlatform::canHideToTray() const {
  const auto& tray = _options.backends.tray;
  return tray->available() && tray->shown();
}

QCoro::Task<> PluginDesktopPlatform::showTray(QList<TrayMenuItem> items, QString tooltip) {
  const auto& tray = _options.backends.tray;
  if (!tray->available()) throw TrayUnavailableError();
  // The callback carries the generation current at this moment, so deliverTrayAction can tell a
  // click on this tray from one on a tray since removed.
  const qint64 generation = trayGeneration();
  tray->show(items, tooltip, guardCallback(this, [this, generation](const QString& id) {
               deliverTrayAction(generation, id);
             }));
  co_return;
}

QCoro::Task<> PluginDesktopPlatform::removeTray() {
  // Raised before the backend is called, so a click arriving during or after the removal already
  // belongs to an old generation.
  raiseTrayGeneration();
  _options.backends.tray->remove();
  // A window hidden in the tray would have no way back.
  if (_window && !_window->isVisible() && !_quitting && _windowPrepared) _window->showMinimized();
  co_return;
}

QCoro::Task<> PluginDesktopPlatform::initNotifications(QObject* context, NotificationTaps::Tap onTap,
                                                       NotificationTaps::CanOpen canOpen) {
  // The set-up closure shares ownership of the backend and holds the tap receiver weakly. A
  // response that arrives after the platform has gone is therefore dropped.
  std::shared_ptr<NotificationBackend> backend = _options.backends.notifications;
  QPointer<NotificationTaps> taps(&_notifications);
  NotificationTaps::SetUp setUp = [backend, taps]() {
    return backend->setUp([taps](const NotificationResponse& response) {
      if (taps) taps->receive(response);
    });
  };
  co_await _notifications.init(context, std::move(onTap), std::move(canOpen), std::move(setUp));
}

QCoro::Task<> PluginDesktopPlatform::notify(qint64 id, QString title, QString body, QString payload) {
  // The local copy keeps the backend alive until show() finishes, even if the platform is
  // destroyed during the await.
  std::shared_ptr<NotificationBackend> backend = _options.backends.notifications;
  co_await backend->show(id, std::move(title), std::move(body), std::move(payload));
}

QCoro::Task<> PluginDesktopPlatform::clearNotifications(const QObject* context) {
  _notifications.clear(context);
  co_return;
}

// False covers both a shortcut the backend refused and a backend that threw, so callers need no
// handler of their own.
QCoro::Task<bool> PluginDesktopPlatform::registerGlobalShortcut(GlobalShortcut shortcut,
                                                                std::function<void()> onPressed) {
  try {
    co_return _options.backends.hotKeys->registerShortcut(shortcut, std::move(onPressed));
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<> PluginDesktopPlatform::unregisterGlobalShortcuts() {
  _options.backends.hotKeys->unregisterAll();
  co_return;
}

QCoro::Task<bool> PluginDesktopPlatform::launchAtLoginSupported() { co_return true; }

// A state that cannot be read is reported as off.
QCoro::Task<bool> PluginDesktopPlatform::launchAtLoginEnabled() {
  try {
    co_return _options.backends.loginStart->enabled();
  } catch (const std::exception&) {
    co_return false;
  }
}

QCoro::Task<> PluginDesktopPlatform::setLaunchAtLogin(bool enabled) {
  // Errors are let through here, as the user asked for a change and has to learn that it did not
  // happen.
  _options.backends.loginStart->setEnabled(enabled);
  co_return;
}

}  // namespace quorvel
