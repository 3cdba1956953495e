/*
 * Builds a two-part button in one row: the left part runs the add callback, the right one toggles
 * a folder menu. The constructor works from one snapshot of inputs, so another target or busy
 * state needs a new widget. The target id feeds the tooltip, the right part's text and the menu's
 * tick. The menu belongs to the caller's owner object, so the button reaches it through guarded
 * pointers.
 */
#include "desktop/pages/discover/discover_add_split.h"

#include <QHBoxLayout>

#include "desktop/pages/discover/discover_add_split_part.h"
#include "desktop/pages/discover/discover_detail_style.h"
#include "desktop/widgets/d_overlays.h"

namespace quorvel {

namespace {

// The folders a candidate can be added to, the target ticked and the
// service's suggestion marked; a note when the project has none.
QList<DMenuItem> folderMenuItems(const QList<DiscoverPickOption>& folders, std::optional<qint64> target,
                                 const std::optional<DiscoverFolderRef>& suggested,
                                 const std::function<void(qint64)>& pick) {
  QList<DMenuItem> items;
  for (const DiscoverPickOption& folder : folders) {
    // An id that is not a whole number still gets a row, but without mark, tick or action.
    bool ok = false;
    const qint64 id = folder.id().toLongLong(&ok);
    DMenuItem item;
    item.label = folder.name();
    item.trailing = ok && suggested && suggested->id == id ? QStringLiteral("SUGGESTED") : QString();
    // An unset target equals no id, so nothing is ticked until a folder is chosen.
    item.checked = ok && target == id;
    if (ok) {
      // The callback and id are captured by value because the menu runs this long after the loop
      // has ended.
      item.onSelected = [pick, id] {
        if (pick) pick(id);
      };
    }
    items.append(item);
  }
  // The placeholder is disabled, so it reads as a note and not as a choice.
  if (items.isEmpty()) {
    DMenuItem none;
    none.label = QStringLiteral("No folders yet — it lands at Home.");
    none.enabled = false;
    items.append(none);
  }
  return items;
}

}  // namespace

QString discoverTargetFolderName(const QList<DiscoverPickOption>& folders, std::optional<qint64> folderId) {
  if (!folderId) return QStringLiteral("the library");
  for (const DiscoverPickOption& folder : folders) {
    bool ok = false;
    // A failed parse yields 0, so without the test of ok a target id of 0 would match a folder
    // whose id is not a number.
    if (folder.id().toLongLong(&ok) == *folderId && ok) return folder.name();
  }
  return QStringLiteral("the library");
}

DiscoverAddSplit::DiscoverAddSplit(Inputs inputs, QObject* menuOwner, QWidget* parent) : QWidget(parent) {
  const bool enabled = inputs.canSpend && !inputs.adding;
  const QString target = discoverTargetFolderName(inputs.folders, inputs.targetFolderId);
  const QString tooltip =
      inputs.canSpend
          ? QStringLiteral("Add to %1 · %2 credits").arg(target).arg(inputs.addCost)
          : QStringLiteral("Adding processes the paper on the owner’s credits, which your role cannot spend");
  auto* splitRow = new QHBoxLayout(this);
  splitRow->setContentsMargins(0, 0, 0, 0);
  splitRow->setSpacing(0);
  // Only the add callback is moved out here; the folders, ids and pick callback are still read
  // below.
  splitRow->addWidget(new DiscoverAddSplitPart(true, {}, tooltip, enabled, inputs.adding, inputs.addCost,
                                               std::move(inputs.onAdd)));
  const QList<DMenuItem> items =
      folderMenuItems(inputs.folders, inputs.targetFolderId, inputs.suggestedFolder, inputs.onPickFolder);
  DMenuOptions options;
  options.title = QStringLiteral("Add to folder");
  options.width = kDiscoverDetailPage.folderMenuWidth;
  options.checkable = true;
  options.alignmentOffset = kDiscoverDetailPage.folderMenuOffset;

  _folderMenu = new DMenu(items, options, menuOwner);
  // Menu and button have different owners and either may go first, so the click checks both
  // guarded pointers before toggling.
  QPointer<DMenu> menu(_folderMenu);
  QPointer<QWidget> anchor(this);
  splitRow->addWidget(new DiscoverAddSplitPart(false, target, QStringLiteral("Choose a folder"), true, false,
                                               0, [menu, anchor] {
                                                 if (menu && anchor) menu->toggle(anchor);
                                               }));
}

}  // namespace quorvel

#include "moc_discover_add_split.cpp"
