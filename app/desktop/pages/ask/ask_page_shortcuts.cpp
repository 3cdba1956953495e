// The item commands of the Ask page: pin, duplicate, export, copy link,
// delete and rename, given to one thread or comparison by a shortcut on the
// page or from the Edit menu, into which the page publishes what the current
// target allows. An open rail menu's item is the target first, else the item
// on screen. Delete and rename wait while a text editor has the focus.

#include <QShortcut>

#include "data/async/owner_guard.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/ask/ask_page.h"
#include "desktop/shell/desktop_shortcuts.h"
#include "desktop/state/desktop_services.h"
#include "features/ask/ask_controller.h"
#include "features/compare/compare_controller.h"

namespace quorvel {

// Each binding becomes a QShortcut owned by the page and ends in performItemAction, which looks up
// the target when the key is pressed. A change of route or of rights therefore needs no rebinding.
void AskPage::bindShortcuts() {
  struct Binding {
    QKeySequence keys;
    DesktopItemAction command;
  };
  // The menus hint "CTRL DEL" for delete: Ctrl+Delete is bound beside
  // Ctrl+Backspace so the hint does what it says.
  const QList<Binding> bindings{
      {primaryShortcut(Qt::Key_P), DesktopItemAction::pin},
      {primaryShortcut(Qt::Key_D), DesktopItemAction::duplicate},
      {primaryShortcut(Qt::Key_E), DesktopItemAction::exportItem},
      {primaryShortcut(Qt::Key_L), DesktopItemAction::copyLink},
      {primaryShortcut(Qt::Key_Backspace), DesktopItemAction::deleteItem},
      {primaryShortcut(Qt::Key_Delete), DesktopItemAction::deleteItem},
      {QKeySequence(Qt::Key_F2), DesktopItemAction::rename},
  };
  for (const Binding& binding : bindings) {
    auto* shortcut = new QShortcut(binding.keys, this);
    // The keys act while the focus is on the page or on a widget inside it, not from elsewhere in
    // the window.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    // Copied out because the lambda outlives the bindings list, which goes when this method
    // returns.
    const DesktopItemAction command = binding.command;
    connect(shortcut, &QShortcut::activated, this, [this, command] { performItemAction(command); });
    _shortcuts.append(shortcut);
  }
}

// Resolved afresh on each call and never cached. No result means that no command applies, as while
// the route and the loaded item still disagree.
std::optional<RailItem> AskPage::shortcutTarget() const {
  if (!_ask || !_compare) return std::nullopt;
  const auto current = _services.navigator().workspace();
  if (!current || current->projectId != _projectId || current->mode != WorkspaceMode::ask)
    return std::nullopt;
  // The menu's item is looked up again by key, so the answer carries the rail's present summary.
  // If it has left the rail there is no target; falling through would turn a command meant for it
  // on the item on screen.
  if (_menuTarget) {
    const QString key = _menuTarget->key();
    for (const RailItem& item : railItems()) {
      if (item.key() == key) return item;
    }
    return std::nullopt;
  }
  if (current->isComparison()) {
    if (!_compare->current() || current->item == u"new") return std::nullopt;
    // The route can run ahead of the controller: with the route at c2 and c1 still loaded, a
    // command would otherwise hit c1.
    if (current->item && *current->item != _compare->current()->id()) return std::nullopt;
    if (const auto summary = openComparisonSummary()) return RailItem(ComparisonRailItem{*summary});
    return std::nullopt;
  }
  const AskState& s = _ask->state();
  if (s.isNew || !s.conversation || s.conversationLoading) return std::nullopt;
  // A route naming a thread must match the loaded one. A route with no item, or with "new",
  // accepts the conversation that is loaded.
  if (current->item && current->item != u"new" && *current->item != s.conversation->id()) return std::nullopt;
  const ConversationSummary summary = summaryOf(*s.conversation);
  if (summary.deletedAt()) return std::nullopt;
  return RailItem(ThreadRailItem{summary});
}

// Both performItemAction and publishItemActions ask here, so a shortcut and the Edit menu cannot
// disagree about what is allowed.
bool AskPage::itemAllowed(DesktopItemAction command, const RailItem& item) const {
  if (const auto* thread = item.thread()) {
    const ConversationSummary& s = thread->summary;
    if (s.deletedAt()) return false;
    switch (command) {
      case DesktopItemAction::pin:
      case DesktopItemAction::deleteItem:
        return s.isMine();
      case DesktopItemAction::duplicate:
      case DesktopItemAction::rename:
        // An archived project still lets the owner of a thread pin or delete it, but not duplicate
        // or rename it.
        return s.isMine() && !archived();
      case DesktopItemAction::exportItem:
        return canRaw(QStringLiteral("export"));
      case DesktopItemAction::copyLink:
        return true;
    }
    return false;
  }
  // An item that is not a thread must hold a comparison; it is dereferenced unchecked.
  const ComparisonSummary& s = item.comparison()->summary;
  switch (command) {
    case DesktopItemAction::pin:
    case DesktopItemAction::deleteItem:
    case DesktopItemAction::rename:
      return can(QStringLiteral("comment"));
    case DesktopItemAction::duplicate:
      return false;
    case DesktopItemAction::exportItem:
      // The right to export is not enough: the detail held for this comparison must also have a
      // table to write.
      return canRaw(QStringLiteral("export")) && _compare && hasExportableTable(_compare->detailOf(s.id()));
    case DesktopItemAction::copyLink:
      return true;
  }
  return false;
}

QString AskPage::itemLabel(DesktopItemAction command, const RailItem& item) const {
  const bool thread = item.thread() != nullptr;
  switch (command) {
    case DesktopItemAction::pin:
      // The label names what the command will do next, so a pinned item reads "Unpin from top". A
      // pin or unpin therefore changes the published labels.
      return item.pinned() ? QStringLiteral("Unpin from top") : QStringLiteral("Pin to top");
    case DesktopItemAction::duplicate:
      return QStringLiteral("Duplicate as new thread");
    case DesktopItemAction::exportItem:
      return thread ? QStringLiteral("Export as Markdown") : QStringLiteral("Export evidence table as CSV");
    case DesktopItemAction::copyLink:
      return thread ? QStringLiteral("Copy link to thread") : QStringLiteral("Copy link to comparison");
    case DesktopItemAction::deleteItem:
      return thread ? QStringLiteral("Delete thread") : QStringLiteral("Delete comparison");
    case DesktopItemAction::rename:
      return QStringLiteral("Rename…");
  }
  return {};
}

void AskPage::performItemAction(DesktopItemAction command) {
  if (!shown() || !_ask || !_compare) return;
  // In a text field Ctrl+Backspace and Ctrl+Delete erase a word; without this check they could
  // delete the whole thread instead.
  if ((command == DesktopItemAction::deleteItem || command == DesktopItemAction::rename) &&
      focusedDesktopTextEditor())
    return;
  // The target is taken as a value before _menuTarget is cleared below. Clearing first would move
  // the command from the menu's item to the one on screen.
  const std::optional<RailItem> target = shortcutTarget();
  if (!target || !itemAllowed(command, *target)) return;
  ++_actionTick;
  _menuTarget.reset();
  scheduleUpdate();
  if (const auto* thread = target->thread()) {
    const ConversationSummary& s = thread->summary;
    switch (command) {
      case DesktopItemAction::pin:
        startDetached(_ask->togglePinned(s));
        break;
      case DesktopItemAction::duplicate:
        startDetached(_ask->duplicateThread(s));
        break;
      case DesktopItemAction::exportItem:
        startDetached(_ask->exportThread(s));
        break;
      case DesktopItemAction::copyLink:
        startDetached(copyLink(askWebPath(_projectId, QStringLiteral("ask"), s.id())));
        break;
      case DesktopItemAction::deleteItem:
        startDetached(_ask->deleteThread(s));
        break;
      case DesktopItemAction::rename:
        // Nothing is sent yet: the key marks the item being renamed, and finishRename sends the
        // new title.
        _renamingKey = target->key();
        break;
    }
    return;
  }
  const ComparisonSummary& s = target->comparison()->summary;
  switch (command) {
    case DesktopItemAction::pin:
      startDetached(togglePinComparison(s));
      break;
    // Never reached through itemAllowed, which refuses this for comparisons; the case keeps the
    // switch complete.
    case DesktopItemAction::duplicate:
      break;
    case DesktopItemAction::exportItem:
      startDetached(exportComparison(s));
      break;
    case DesktopItemAction::copyLink:
      startDetached(copyLink(askWebPath(_projectId, QStringLiteral("compare"), s.id())));
      break;
    case DesktopItemAction::deleteItem:
      startDetached(deleteComparison(s));
      break;
    case DesktopItemAction::rename:
      _renamingKey = target->key();
      break;
  }
}

void AskPage::publishItemActions() {
  const std::optional<RailItem> target = shortcutTarget();
  std::map<DesktopItemAction, QString> labels;
  if (target) {
    for (const DesktopItemAction command : desktopItemActions()) {
      if (itemAllowed(command, *target)) labels[command] = itemLabel(command, *target);
    }
  }
  // The key is compared beside the labels because two threads with equal rights have equal labels:
  // going from thread:a to thread:b must still publish.
  const std::optional<QString> key = target ? std::optional<QString>(target->key()) : std::nullopt;
  // Claiming tells the chrome's listeners; only a change is worth it.
  if (key == _publishedKey && labels == _publishedLabels) return;
  // Stored before claiming, so a call that comes back here during the claim finds nothing changed
  // and stops.
  _publishedKey = key;
  _publishedLabels = std::move(labels);
  claimChrome();
}

// Ends a rename begun by performItemAction. No title means it was given up: the mark is cleared
// and nothing is sent.
void AskPage::finishRename(const RailItem& item, std::optional<QString> title) {
  _renamingKey.reset();
  scheduleUpdate();
  if (!title || !_ask) return;
  if (const auto* thread = item.thread()) {
    startDetached(_ask->renameThread(thread->summary, *title));
  } else if (const auto* comparison = item.comparison()) {
    startDetached(renameComparison(comparison->summary, *title));
  }
}

}  // namespace quorvel
