/*
 * Turns a snapshot of rights, counts and fold state, together with a set of callbacks, into the
 * entries of the rail's menus. The functions keep no state and run none of the callbacks; they
 * only place them in the entries. A missing right usually leaves an entry out, while being offline
 * or having nothing to act on usually disables it. The folder and root menus share their middle
 * section through one template, so a change there shows in both.
 */
#include "desktop/pages/library/folder_rail_menus.h"

#include "design/quorvel_theme.h"
#include "desktop/pages/library/folder_rail_rules.h"
#include "desktop/pages/library/library_menus.h"

namespace quorvel {

namespace {

// Returns the item by value so that callers can still add a trailing hint, a check mark or the
// danger look. The action is stored even when the row is disabled.
DMenuItem railRow(const QString& label, Action action, bool enabled = true) {
  DMenuItem item;
  item.label = label;
  item.onSelected = std::move(action);
  item.enabled = enabled;
  return item;
}

// An entry that needs the service: disabled and labelled while offline.
// Adding a paper is not one: offline its dialog keeps uploads and links for
// the next sync.
DMenuItem onlineRow(const QString& label, Action action, bool online) {
  // The suffix follows the whole label, so offline "New folder…" reads "New folder… (online
  // only)".
  return railRow(online ? label : label + QStringLiteral(" (online only)"), std::move(action), online);
}

// The shortcut is only shown here, not bound. With a count of 0 the row stays in the menu but is
// disabled.
DMenuItem selectAllRow(qint64 count, Action action) {
  DMenuItem item = railRow(selectAllLabel(count), std::move(action), count > 0);
  item.trailing = shortcutLabel(QStringLiteral("A"));
  return item;
}

QString copyReferencesLabel(const QString& styleShort) {
  return QStringLiteral("Copy references in ") + styleShort;
}

// The rows a folder and the root share: folding the tree below, then acting
// on the papers listed. `Actions` is the folder's or the root's action set.
template <class Actions>
void addTreeAndListRows(QList<DMenuItem>& items, bool collapsed, bool hasChildren, qint64 count,
                        const QString& styleShort, const Actions& a) {
  // Opens with a rule but ends without one, so the caller can add rows to the last group: the
  // folder menu adds its link there, the root menu its offline entry. Both action types need the
  // same member names for this to compile.
  items << DMenuItem::rule();
  // The label names what a click will do, not the present state. For a folder without children the
  // three fold rows are disabled, whatever `collapsed` says.
  items << railRow(collapsed ? QStringLiteral("Expand") : QStringLiteral("Collapse"), a.toggle, hasChildren);
  items << railRow(QStringLiteral("Expand all subfolders"), a.expandAll, hasChildren);
  items << railRow(QStringLiteral("Collapse all subfolders"), a.collapseAll, hasChildren);
  items << DMenuItem::rule();
  items << selectAllRow(count, a.selectAll);
  items << railRow(QStringLiteral("Export bibliography…"), a.exportBibliography, count > 0);
  items << railRow(copyReferencesLabel(styleShort), a.copyReferences, count > 0);
  items << DMenuItem::rule();
  items << railRow(QStringLiteral("Open in the graph"), a.openGraph);
}

}  // namespace

QList<DMenuItem> folderMenuItems(const FolderMenuInput& input, const FolderMenuActions& a) {
  const RailMenuRights& r = input.rights;
  QList<DMenuItem> items;
  if (r.mayAdd) items << railRow(QStringLiteral("Add paper here…"), a.addPaper);
  if (r.mayEdit) {
    items << onlineRow(QStringLiteral("New subfolder…"), a.newSubfolder, r.online);
    // Disabled offline like the row above, but without the "(online only)" suffix. F2 is just a
    // hint here; the row itself handles the key.
    DMenuItem rename = railRow(QStringLiteral("Rename…"), a.rename, r.online);
    rename.trailing = QStringLiteral("F2");
    items << rename;
  }
  addTreeAndListRows(items, input.collapsed, input.hasChildren, input.count, input.styleShort, a);
  items << railRow(QStringLiteral("Copy folder link"), a.copyLink);
  items << DMenuItem::rule();
  items << railRow(QStringLiteral("Ask about this folder"), a.ask);
  // The export right covers only the two send rows. Exporting the bibliography and copying
  // references, in the shared section, depend on the count alone.
  if (r.mayExport) {
    items << sendMenuRow(QStringLiteral("Send to Notion…"), a.sendToNotion);
    items << sendMenuRow(QStringLiteral("Send to Zotero…"), a.sendToZotero);
  }
  items << railRow(
      input.kept ? QStringLiteral("Stop keeping offline") : QStringLiteral("Keep folder available offline"),
      a.toggleKeep);
  // Deleting cannot be queued, so offline it is not offered at all.
  if (r.mayDelete && r.online) {
    items << DMenuItem::rule();
    DMenuItem remove = railRow(QStringLiteral("Delete folder…"), a.remove);
    remove.danger = true;
    items << remove;
  }
  return items;
}

// Uses the same shared section as a folder, with `hasFolders` in place of `hasChildren`: in a
// project without folders the fold rows are disabled.
QList<DMenuItem> rootMenuItems(const RootMenuInput& input, const RootMenuActions& a) {
  const RailMenuRights& r = input.rights;
  QList<DMenuItem> items;
  if (r.mayAdd) items << railRow(QStringLiteral("Add paper here…"), a.addPaper);
  if (r.mayEdit) items << onlineRow(QStringLiteral("New subfolder…"), a.newFolder, r.online);
  addTreeAndListRows(items, input.collapsed, input.hasFolders, input.count, input.styleShort, a);
  items << railRow(input.kept ? QStringLiteral("Stop keeping project offline")
                              : QStringLiteral("Keep project available offline"),
                   a.toggleKeep);
  return items;
}

QList<DMenuItem> railBackgroundMenuItems(const BackgroundRailMenuInput& input,
                                         const BackgroundRailMenuActions& a) {
  const RailMenuRights& r = input.rights;
  QList<DMenuItem> items;
  if (r.mayEdit) items << onlineRow(QStringLiteral("New folder…"), a.newFolder, r.online);
  if (r.mayAdd) items << railRow(QStringLiteral("Add paper…"), a.addPaper);
  items << DMenuItem::rule();
  items << railRow(QStringLiteral("Expand every folder"), a.expandEvery);
  items << railRow(QStringLiteral("Collapse every folder"), a.collapseEvery);
  items << DMenuItem::rule();
  // Two separate switches: not editable leaves the row out, while editable but not enabled shows
  // it disabled, still with its current check mark.
  if (input.settingsEditable) {
    DMenuItem child =
        railRow(QStringLiteral("Include subfolder papers"), a.toggleChildPapers, input.settingsEnabled);
    child.checked = input.showChildPapers;
    items << child;
  }
  DMenuItem tagRail = railRow(QStringLiteral("Tag rail"), a.toggleTagRail);
  // The check mark reflects the input given when the menu was built; choosing the row only runs
  // the callback.
  tagRail.checked = input.showTagRail;
  items << tagRail;
  items << DMenuItem::rule();
  items << railRow(QStringLiteral("Library settings…"), a.librarySettings);
  items << railRow(QStringLiteral("Project settings…"), a.projectSettings);
  items << railRow(input.kept ? QStringLiteral("Stop keeping project offline")
                              : QStringLiteral("Keep project available offline"),
                   a.toggleKeep);
  return items;
}

// Both rows stay visible on an empty shelf but are disabled, so the menu keeps its shape.
QList<DMenuItem> shelfMenuItems(qint64 count, const ShelfMenuActions& a) {
  return {selectAllRow(count, a.selectAll),
          railRow(QStringLiteral("Export bibliography…"), a.exportBibliography, count > 0)};
}

QList<DMenuItem> smartFolderMenuItems(bool mayEdit, const SmartMenuActions& a) {
  QList<DMenuItem> items{railRow(QStringLiteral("Open"), a.open),
                         railRow(QStringLiteral("Edit filters…"), a.editFilters)};
  // Without the edit right the menu ends after the first two rows, so editing the filters is still
  // offered while renaming and deleting are not.
  if (!mayEdit) return items;
  items << railRow(QStringLiteral("Rename…"), a.rename);
  items << DMenuItem::rule();
  DMenuItem remove = railRow(QStringLiteral("Delete smart folder…"), a.remove);
  remove.danger = true;
  items << remove;
  return items;
}

}  // namespace quorvel
