#pragma once

// The folder rail's five context menus (a folder, "All papers", the rail's
// background, a shelf, a smart folder) as lists of rows built afresh each
// time one opens. Entries that need the service stay in place while offline,
// disabled and labelled "(online only)". They hold no state; the rail binds
// the actions.

#include <QList>
#include <QString>

#include "desktop/widgets/d_overlays.h"

namespace quorvel {

struct RailMenuRights {
  bool mayAdd = false;
  bool mayEdit = false;
  bool mayDelete = false;
  bool mayExport = false;
  bool online = true;
};

struct FolderMenuInput {
  RailMenuRights rights;
  bool collapsed = false;
  bool hasChildren = false;
  qint64 count = 0;
  bool kept = false;
  QString styleShort;
};

struct FolderMenuActions {
  Action addPaper, newSubfolder, rename, toggle, expandAll, collapseAll, selectAll, exportBibliography,
      copyReferences, openGraph, copyLink, ask, sendToNotion, sendToZotero, toggleKeep, remove;
};

QList<DMenuItem> folderMenuItems(const FolderMenuInput& input, const FolderMenuActions& actions);

struct RootMenuInput {
  RailMenuRights rights;
  bool collapsed = false;
  bool hasFolders = false;
  qint64 count = 0;
  bool kept = false;
  QString styleShort;
};

struct RootMenuActions {
  Action addPaper, newFolder, toggle, expandAll, collapseAll, selectAll, exportBibliography, copyReferences,
      openGraph, toggleKeep;
};

QList<DMenuItem> rootMenuItems(const RootMenuInput& input, const RootMenuActions& actions);

struct BackgroundRailMenuInput {
  RailMenuRights rights;
  bool settingsEditable = false;  // the subfolder setting is shown
  bool settingsEnabled = false;
  bool showChildPapers = true;
  bool showTagRail = true;
  bool kept = false;
};

struct BackgroundRailMenuActions {
  Action newFolder, addPaper, expandEvery, collapseEvery, toggleChildPapers, toggleTagRail, librarySettings,
      projectSettings, toggleKeep;
};

QList<DMenuItem> railBackgroundMenuItems(const BackgroundRailMenuInput& input,
                                         const BackgroundRailMenuActions& actions);

struct ShelfMenuActions {
  Action selectAll, exportBibliography;
};

QList<DMenuItem> shelfMenuItems(qint64 count, const ShelfMenuActions& actions);

struct SmartMenuActions {
  Action open, editFilters, rename, remove;
};

// Renaming and deleting a smart folder change it for everyone in the
// project, so they are offered only to those who may edit the library.
QList<DMenuItem> smartFolderMenuItems(bool mayEdit, const SmartMenuActions& actions);

}  // namespace quorvel
