#pragma once

// The library's menus as lists of rows, built afresh each time one opens:
// the paper menu (one paper or several picked ones), the list's background
// menu, and the rows the page publishes into the View and Edit menus. They
// hold no state; the caller binds the actions.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "desktop/widgets/d_overlays.h"
#include "models/paper.h"

namespace quorvel {

class LibraryController;

// A "Send to …" row, on every menu that offers one: it stays in its place,
// greyed with its reason, while no send dialog is bound to it.
DMenuItem sendMenuRow(const QString& label, Action action);

struct PaperMenuActions {
  std::function<void(std::optional<QString> tab)> open;
  Action read;
  Action ask;
  Action cite;
  Action copyReferences;
  std::function<void(const QString& state)> setRead;
  Action move;
  Action tag;
  Action star;
  std::function<void(bool archived)> archive;
  Action remove;
  Action restore;
  Action findSimilar;
  Action sendToNotion;
  Action sendToZotero;
};

struct PaperMenuInput {
  Paper paper;          // the paper under the pointer
  QList<Paper> papers;  // what the menu acts on, in order
  bool canEdit = false;
  bool canDelete = false;
  bool canExport = false;
  QString styleShort;
  std::optional<bool> keptOffline;  // absent: no keep-offline row
  // Not kept itself but offline through its folder or project: the row
  // would add the paper's own copy, and says so.
  bool offlineThroughScope = false;
  Action toggleKeep;
};

QList<DMenuItem> paperMenuItems(const PaperMenuInput& input, const PaperMenuActions& actions);

struct BackgroundMenuActions {
  Action addPaper;
  Action importFile;
  Action newNote;
  Action selectAll;
  Action toggleSelection;
  Action exportList;
};

QList<DMenuItem> listBackgroundMenuItems(bool canAdd, bool canWriteNotes, bool selecting, bool online,
                                         LibraryController& library, const BackgroundMenuActions& actions);

QList<DMenuItem> libraryViewMenuItems(LibraryController& library);

struct EditMenuActions {
  Action toggleSelection;
  Action selectAll;
  Action tagSelection;
  Action moveSelection;
  Action deleteSelection;
};

QList<DMenuItem> libraryEditMenuItems(bool canEdit, bool canDelete, bool selecting, bool hasPapers,
                                      bool anySelected, const EditMenuActions& actions);

// The labels a menu shows, in order: "—" for a divider, "# caption" for a
// section heading, a trailing "(off)" for rows that are not enabled and
// " ✓" for checked ones. Tests and the accessibility tree read menus so.
QStringList menuOutline(const QList<DMenuItem>& items);

}  // namespace quorvel
