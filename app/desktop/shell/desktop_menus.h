#pragma once

// The desktop's one table of menus (File, Edit, View, Help, Account), built
// afresh for the route at each rebuild of the shell. The in-window menu bar
// draws it and the command palette takes its commands from the same entries,
// so a command is offered exactly when its menu entry is enabled. The keys
// shown here are only captions: the shell binds the shortcuts.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "desktop/navigation/desktop_route.h"

namespace quorvel {

class DesktopNavigator;
class DesktopServices;

struct DesktopMenuEntry {
  bool separator = false;
  QString id;
  QString label;
  std::function<void()> action;
  bool enabled = false;
  std::optional<int> key;  // a Qt::Key
  std::optional<QString> keyLabel;
  bool shift = false;
  bool primary = true;

  static DesktopMenuEntry divider();
  // The shortcut's caption: none without a key label; "CTRL ⇧P" for a
  // primary entry, the key label alone ("F2") otherwise.
  [[nodiscard]] std::optional<QString> keys() const;
  // Enabled and with something to run.
  [[nodiscard]] bool runnable() const { return !separator && enabled && bool(action); }
};

struct DesktopMenuDefinition {
  QString title;
  QList<DesktopMenuEntry> entries;
};

struct DesktopMenuHandlers {
  std::function<void()> onCheckForUpdates;  // only where the copy can update itself
  std::function<void()> onFeedback;
  std::function<void()> onSignOut;
};

// The five menus for the route. `signedIn` is the shell's signed-in flag;
// `editingText` says that a text editor has the focus, which leaves Delete
// and F2 to it.
QList<DesktopMenuDefinition> desktopMenus(DesktopServices& services, const DesktopRoute& route, bool signedIn,
                                          bool editingText = false, const DesktopMenuHandlers& handlers = {});

// The project the menus act on: the route's, the project an offline page was
// opened from, else the newest one in the history.
std::optional<QString> menuProjectId(const DesktopRoute& route, const DesktopNavigator& navigator);

// Starts a sync without waiting when `sync`, then opens "Offline and sync".
void openOfflineAndSync(DesktopServices& services, const std::optional<QString>& projectId,
                        const DesktopRoute& route, bool sync = true);

// Opens the project's library when another project is shown, then lets the
// user pick PDFs for it.
void importPdfInto(DesktopServices& services, const QString& projectId);

}  // namespace quorvel
