/*
 * Plays the desktop platform in memory: a platform call usually notes itself in `calls`, then
 * changes plain fields or answers from values the test has set. Methods that use one another leave
 * nested entries, so a plain show() records "show" and then "focus". QCoro tasks start at once, so
 * most effects are visible as soon as the call returns, while a thrown error waits in the task
 * until it is awaited. Tray clicks carry the generation their menu was shown under, which
 * removeTray and quit move on.
 */
#include "desktop/native/scriptable_desktop_platform.h"

#include <QCoroTimer>
#include <QTimer>

#include <algorithm>

namespace quorvel::test {

void ScriptableDesktopPlatform::raiseWindowEvent(WindowEventKind kind) { emit windowEvent(kind); }

qint64 ScriptableDesktopPlatform::clickTray(const QString& id) {
  // Read before the click is delivered, because the handler may show a new tray and change it. A
  // test can pass the answer to clickTrayOf later to play a late click.
  const qint64 generation = _shownGeneration;
  clickTrayOf(generation, id);
  return generation;
}

void ScriptableDesktopPlatform::clickTrayOf(qint64 generation, const QString& id) {
  if (id != QStringLiteral("open")) {
    // Only enabled entries with that id report.
    const bool enabledEntry =
        std::any_of(trayItems.cbegin(), trayItems.cend(),
                    [&](const TrayMenuItem& item) { return item.id == id && item.enabled; });
    // The entry list describes just the menu shown last. A click from another generation cannot be
    // judged by it and goes on to deliverTrayAction with its own generation. "open" skips this
    // check since it also stands for a click on the icon. Separators have no id and so match
    // nothing.
    if (!enabledEntry && generation == _shownGeneration) return;
  }
  deliverTrayAction(generation, id);
}

void ScriptableDesktopPlatform::tapNotification(const NotificationResponse& response) {
  _notifications.receive(response);
}

bool ScriptableDesktopPlatform::pressShortcut(const GlobalShortcut& shortcut) {
  // Taken out as a copy, so a handler that unregisters the shortcuts does not destroy itself while
  // it runs. An unknown combination gives an empty function.
  const auto handler = _pressHandlers.value(shortcut.storageValue());
  if (!handler) return false;
  handler();
  return true;
}

// The pointers are borrowed: the watches belong to whoever called watchDirectory, and those
// already destroyed read as null here and are left out. Folders match by exact text.
QList<DirectoryWatch*> ScriptableDesktopPlatform::watchesOf(const QString& folder) const {
  QList<DirectoryWatch*> live;
  for (const auto& watch : _watches) {
    if (watch && watch->folder() == folder) live << watch.data();
  }
  return live;
}

QCoro::Task<> ScriptableDesktopPlatform::initWindow(bool hidden) {
  calls << (hidden ? QStringLiteral("initWindow:hidden") : QStringLiteral("initWindow"));
  _title = QStringLiteral("Quorvel");
  // With a tray, a hidden start leaves the window invisible. Without one it starts visible but
  // minimised, and no window event is raised.
  if (hidden && !hasTray) {
    // Nothing would bring a hidden window back.
    _visible = true;
    _minimized = true;
  } else if (!hidden) {
    show();
  }
  co_return;
}

QCoro::Task<bool> ScriptableDesktopPlatform::launchedAtLogin() {
  calls << QStringLiteral("launchedAtLogin");
  co_return false;
}

QCoro::Task<> ScriptableDesktopPlatform::firstFrame() { co_return; }

void ScriptableDesktopPlatform::show(bool actionRequired) {
  calls << (actionRequired ? QStringLiteral("show:actionRequired") : QStringLiteral("show"));
  // Remembered before the flag is cleared, since the show event is raised just for a restore from
  // minimised. A first show of a hidden window raises focus alone; after minimize() the order is
  // show, then focus.
  const bool wasMinimized = _minimized;
  _visible = true;
  _minimized = false;
  if (wasMinimized) emit windowEvent(WindowEventKind::show);
  focus();
}

void ScriptableDesktopPlatform::hide() {
  calls << QStringLiteral("hide");
  // Asks whether a tray is shown now, not whether the session could have one. With no icon up, the
  // calls read "hide", "minimize" and the window stays visible in the minimised state. Hiding into
  // the tray drops the focus without a blur event.
  if (!trayShown) {
    minimize();
    return;
  }
  _visible = false;
  _focused = false;
}

void ScriptableDesktopPlatform::focus() {
  calls << QStringLiteral("focus");
  // The event marks a change, so focusing a focused window is recorded but raises nothing.
  if (!_focused) {
    _focused = true;
    emit windowEvent(WindowEventKind::focus);
  }
}

void ScriptableDesktopPlatform::setTitle(const QString& text) {
  calls << QStringLiteral("setTitle:") + text;
  _title = text;
}

void ScriptableDesktopPlatform::minimize() {
  calls << QStringLiteral("minimize");
  // Visibility is left alone: a minimised window still counts as visible. Blur is raised only if
  // the window had the focus.
  _minimized = true;
  if (_focused) {
    _focused = false;
    emit windowEvent(WindowEventKind::blur);
  }
}

void ScriptableDesktopPlatform::toggleMaximize() {
  calls << QStringLiteral("toggleMaximize");
  // Flipped before the event, so a listener that asks isMaximized() gets the new state.
  _maximized = !_maximized;
  emit windowEvent(_maximized ? WindowEventKind::maximize : WindowEventKind::unmaximize);
}

void ScriptableDesktopPlatform::startDragging() { calls << QStringLiteral("startDragging"); }

void ScriptableDesktopPlatform::startResizing(Qt::Edges edges) {
  calls << QStringLiteral("startResizing:") + QString::number(static_cast<int>(edges));
}

void ScriptableDesktopPlatform::setPreventClose(bool prevent) {
  calls << (prevent ? QStringLiteral("setPreventClose:true") : QStringLiteral("setPreventClose:false"));
  _preventClose = prevent;
}

void ScriptableDesktopPlatform::requestClose() {
  // While closing is prevented the window stays as it is and the listener decides what follows.
  // Otherwise it just becomes invisible; quitCalled() stays as it was. Neither way is recorded in
  // `calls`, since this plays the user.
  if (_preventClose) {
    emit windowEvent(WindowEventKind::closeRequested);
    return;
  }
  _visible = false;
}

void ScriptableDesktopPlatform::quit() {
  calls << QStringLiteral("quit");
  // Lifts the close prevention, so a requestClose() after this is not held back.
  _preventClose = false;
  raiseTrayGeneration();
  trayShown = false;
  _quit = true;
}

QCoro::Task<QString> ScriptableDesktopPlatform::applicationVersion() { co_return version; }

// One queue serves the PDF, file, image and folder pickers in the order they are called. An empty
// entry, like an exhausted queue, plays a cancelled dialog.
QStringList ScriptableDesktopPlatform::nextPick() {
  if (pickAnswers.isEmpty()) return {};
  return pickAnswers.takeFirst();
}

QCoro::Task<QStringList> ScriptableDesktopPlatform::pickPdfs() {
  calls << QStringLiteral("pickPdfs");
  dialogs << FileDialogRequest{FileDialogRequest::Kind::open, FileTypeGroup::pdf(), true, {}};
  co_return nextPick();
}

QCoro::Task<QStringList> ScriptableDesktopPlatform::pickFiles(QString typeLabel, QStringList extensions,
                                                              bool multiple) {
  calls << QStringLiteral("pickFiles:") + typeLabel;
  std::optional<FileTypeGroup> group;
  // Without extensions the request carries no group, and the label survives only in `calls`.
  if (!extensions.isEmpty()) group = FileTypeGroup{typeLabel, extensions, {}};
  dialogs << FileDialogRequest{FileDialogRequest::Kind::open, group, multiple, {}};
  QStringList picked = nextPick();
  // A real single-choice dialog gives one file at most, so a scripted answer of two paths is cut
  // to its first.
  if (!multiple && picked.size() > 1) picked = picked.mid(0, 1);
  co_return picked;
}

QCoro::Task<std::optional<QString>> ScriptableDesktopPlatform::pickImage() {
  calls << QStringLiteral("pickImage");
  dialogs << FileDialogRequest{FileDialogRequest::Kind::open, FileTypeGroup::images(), false, {}};
  const QStringList picked = nextPick();
  if (picked.isEmpty()) co_return std::nullopt;
  co_return picked.first();
}

QCoro::Task<std::optional<QString>> ScriptableDesktopPlatform::chooseFolder(QString startIn) {
  calls << QStringLiteral("chooseFolder:") + startIn;
  dialogs << FileDialogRequest{FileDialogRequest::Kind::folder, std::nullopt, false, {}, startIn};
  const QStringList picked = nextPick();
  if (picked.isEmpty()) co_return std::nullopt;
  co_return picked.first();
}

QCoro::Task<std::optional<QString>> ScriptableDesktopPlatform::saveFile(QByteArray bytes,
                                                                        QStringList extensions,
                                                                        QString suggestedName) {
  // The reduced name goes into both the call record and the request, so a test sees what the
  // dialog would propose.
  const QString name = suggestedSaveName(suggestedName);
  calls << QStringLiteral("saveFile:") + name;
  dialogs << FileDialogRequest{FileDialogRequest::Kind::save, FileTypeGroup::forSaving(extensions), false,
                               name};
  // No path plays a cancelled save: the dialog is already recorded by then, and `savedBytes` keeps
  // its earlier content. The path is not used up, so later saves get it too.
  if (!savePath) co_return std::nullopt;
  savedBytes = bytes;
  co_return savePath;
}

QWidget* ScriptableDesktopPlatform::dropTarget(QWidget* child, DropCallbacks callbacks) {
  calls << QStringLiteral("dropTarget");
  return new FileDropTarget(child, std::move(callbacks));
}

QCoro::Task<std::optional<QString>> ScriptableDesktopPlatform::readClipboardHtml() {
  calls << QStringLiteral("readClipboardHtml");
  co_return clipboardHtml;
}

QCoro::Task<std::optional<QByteArray>> ScriptableDesktopPlatform::readClipboardImage() {
  calls << QStringLiteral("readClipboardImage");
  // The error stays set, so reads keep failing until the test clears it; a set-up error for
  // notifications is used up instead.
  if (clipboardImageError) std::rethrow_exception(clipboardImageError);
  co_return clipboardImage;
}

std::unique_ptr<DirectoryWatch> ScriptableDesktopPlatform::watchDirectory(const QString& folder) {
  calls << QStringLiteral("watchDirectory:") + folder;
  auto watch = std::make_unique<DirectoryWatch>(folder);
  // The caller owns the watch; this weak pointer lets watchesOf find it for the test without
  // keeping it alive.
  _watches << QPointer<DirectoryWatch>(watch.get());
  return watch;
}

QCoro::Task<std::optional<QString>> ScriptableDesktopPlatform::retainAccess(QString path) {
  calls << QStringLiteral("retainAccess:") + path;
  co_return path;
}

QCoro::Task<> ScriptableDesktopPlatform::showTray(QList<TrayMenuItem> items, QString tooltip) {
  calls << QStringLiteral("showTray");
  // Thrown before anything changes, so a refused tray leaves the fields as they were.
  if (!hasTray) throw TrayUnavailableError();
  trayItems = std::move(items);
  trayTooltip = std::move(tooltip);
  trayShown = true;
  // Later clicks on this menu are delivered under this generation.
  _shownGeneration = trayGeneration();
  co_return;
}

QCoro::Task<> ScriptableDesktopPlatform::removeTray() {
  calls << QStringLiteral("removeTray");
  // Moves the generation on, so that a click still under way from the removed menu counts as late.
  raiseTrayGeneration();
  trayShown = false;
  trayItems.clear();
  // After hide() into the tray, for example, the window ends up visible and minimised, and no
  // event is raised.
  if (!_visible) {
    // A window hidden in the tray would have no way back.
    _visible = true;
    _minimized = true;
  }
  co_return;
}

QCoro::Task<> ScriptableDesktopPlatform::initNotifications(QObject* context, NotificationTaps::Tap onTap,
                                                           NotificationTaps::CanOpen canOpen) {
  calls << QStringLiteral("initNotifications");
  // Set-up suspends below, and the platform may be destroyed meanwhile; the guarded pointer then
  // reads null, which must be checked before any member is used.
  QPointer<ScriptableDesktopPlatform> self(this);
  NotificationTaps::SetUp setUp = [self]() -> QCoro::Task<std::optional<NotificationResponse>> {
    // Set-up answers on a later turn of the event loop, as a real facility does.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    if (!self) co_return std::nullopt;
    // The error is taken out as it is thrown, so a second set-up can succeed. The launch response
    // is used up the same way and is not answered twice.
    if (self->notificationSetUpError) std::rethrow_exception(std::exchange(self->notificationSetUpError, {}));
    co_return std::exchange(self->launchResponse, std::nullopt);
  };
  co_await _notifications.init(context, std::move(onTap), std::move(canOpen), std::move(setUp));
}

QCoro::Task<> ScriptableDesktopPlatform::notify(qint64 id, QString title, QString body, QString payload) {
  calls << QStringLiteral("notify:") + QString::number(id);
  notifications << Shown{id, title, body, payload};
  co_return;
}

QCoro::Task<> ScriptableDesktopPlatform::clearNotifications(const QObject* context) {
  calls << QStringLiteral("clearNotifications");
  // Drops what the tap handling holds for this context; the recorded `notifications` stay for the
  // test to read.
  _notifications.clear(context);
  co_return;
}

QCoro::Task<bool> ScriptableDesktopPlatform::registerGlobalShortcut(GlobalShortcut shortcut,
                                                                    std::function<void()> onPressed) {
  calls << QStringLiteral("registerGlobalShortcut:") + shortcut.storageValue();
  // The stored text is the key, so a second registration of "PS:110" is refused and the first
  // handler stays in place. A refusal changes neither the list nor the handlers.
  if (!hotKeysWork || _pressHandlers.contains(shortcut.storageValue())) co_return false;
  shortcuts << shortcut;
  _pressHandlers.insert(shortcut.storageValue(), std::move(onPressed));
  co_return true;
}

QCoro::Task<> ScriptableDesktopPlatform::unregisterGlobalShortcuts() {
  calls << QStringLiteral("unregisterGlobalShortcuts");
  // The list and the handlers are emptied together; pressShortcut answers false from here on.
  shortcuts.clear();
  _pressHandlers.clear();
  co_return;
}

QCoro::Task<bool> ScriptableDesktopPlatform::launchAtLoginSupported() { co_return true; }

QCoro::Task<bool> ScriptableDesktopPlatform::launchAtLoginEnabled() { co_return loginStart; }

QCoro::Task<> ScriptableDesktopPlatform::setLaunchAtLogin(bool enabled) {
  calls << (enabled ? QStringLiteral("setLaunchAtLogin:true") : QStringLiteral("setLaunchAtLogin:false"));
  // The attempt is already recorded, and `loginStart` keeps its old value, as after a change the
  // system refused.
  if (loginStartRefused) throw PlatformStateError(kLoginStartFailed);
  loginStart = enabled;
  co_return;
}

}  // namespace quorvel::test

#include "moc_scriptable_desktop_platform.cpp"
