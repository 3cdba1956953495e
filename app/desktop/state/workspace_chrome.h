#pragma once

// Where a page tells the chrome drawn around it what it wants there: its own
// search, a status chip, a primary action, commands on the selected item, an
// Escape handler. A page claims when it starts, claims again whenever what it
// publishes changes, and releases when it goes; the chrome, the menus and the
// shortcuts read `current`, the claim of the owner that first claimed most
// recently. Changes made while a frame is built are told once, after it.

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "design/icons.h"
#include "desktop/widgets/d_overlays.h"
#include "models/change_notifier.h"

namespace quorvel {

enum class ChromeStatusTone { saved, pending, problem };
QString toString(ChromeStatusTone tone);

struct ChromeStatus {
  QString label;
  ChromeStatusTone tone = ChromeStatusTone::saved;
  QString detail;
};

// A page's own search. An empty field, focus widget or placeholder is
// replaced by the chrome's own; the handlers are used as given.
struct ChromeSearch {
  std::optional<QString> placeholder;
  QPointer<QLineEdit> field;
  QPointer<QWidget> focusWidget;
  std::function<void(const QString&)> onChanged;
  std::function<void(const QString&)> onSubmitted;
};

// A primary button; without a handler it shows disabled.
struct ChromeAction {
  QString label;
  Icon icon;
  std::function<void()> onPressed;
};

struct ChromeMenuExtras {
  QPointer<ChangeNotifier> changes;
  std::function<QList<DMenuItem>()> editItems;
  std::function<QList<DMenuItem>()> viewItems;
};

enum class DesktopItemAction { pin, duplicate, exportItem, copyLink, deleteItem, rename };
QList<DesktopItemAction> desktopItemActions();
// "pin", "duplicate", "export", "copyLink", "delete", "rename".
QString desktopItemActionName(DesktopItemAction action);
QString toString(DesktopItemAction action);

struct DesktopItemCommand {
  QString label;
  std::function<void()> onInvoke;
};

struct ChromeClaim {
  std::optional<ChromeStatus> status;
  std::optional<ChromeSearch> search;
  bool showSearch = true;
  std::optional<ChromeAction> action;
  std::optional<qint64> openPaperId;
  std::function<void()> onNewNote;
  std::function<void()> onEscape;
  std::map<DesktopItemAction, DesktopItemCommand> itemActions;
  std::optional<ChromeMenuExtras> menuExtras;
  std::optional<QString> presenceLabel;
};

class WorkspaceChrome : public ChangeNotifier {
  Q_OBJECT
 public:
  using ChangeNotifier::ChangeNotifier;

  // Stores the claim under `owner` (compared by identity): in place when the
  // owner holds one, else after every other claim.
  void claim(const void* owner, ChromeClaim claim);
  // Removes the owner's claim; tells listeners only when there was one.
  void release(const void* owner);
  // The newest owner's claim, or the default claim when none is held.
  [[nodiscard]] const ChromeClaim& current() const;
  [[nodiscard]] bool holds(const void* owner) const;
  // Drops every claim; nothing is told from then on.
  void dispose();
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  void changed();

  std::vector<std::pair<const void*, ChromeClaim>> _claims;
  ChromeClaim _default;
  bool _pending = false;
  bool _disposed = false;
};

}  // namespace quorvel
