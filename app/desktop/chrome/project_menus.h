#pragma once

// The four menus of a project's app bar (File, Edit, Cite, View) as values:
// which entries are present, which are enabled and what each does, from the
// user's rights in the project, the connection, the mode and the paper and
// folder open in the library, and what the page claims in the chrome. The
// menus are rebuilt with the chrome and keep no state of their own; entries
// that need the service are disabled offline rather than failing.

#include <QList>
#include <QString>

#include <functional>
#include <optional>

#include "desktop/navigation/desktop_route.h"
#include "desktop/widgets/d_overlays.h"
#include "models/project.h"

namespace quorvel {

struct ChromeClaim;

// One menu of the bar: a short id ("file"), the button's title, the entries
// and a hook run at every opening.
struct ChromeMenu {
  QString id;
  QString title;
  QList<DMenuItem> items;
  std::function<void()> onOpen;
};

// What a menu entry asks for that is not a plain navigation: the dialogs and
// hand-offs the chrome opens, with what they are given.
enum class ProjectMenuRequest {
  addPaper,
  importBibliography,
  importGoogleDrive,
  importDropbox,
  importZotero,
  importLibrary,
  exportBibliography,
  sendToNotion,
  sendToZotero,
  exportNotes,
  findAcrossFullText
};

struct ProjectMenuCommand {
  ProjectMenuRequest request = ProjectMenuRequest::addPaper;
  std::optional<qint64> folderId;
  std::optional<qint64> paperId;
  // The add-paper dialog's folder name, the send dialogs' scope title, the
  // notes export's format or the advanced search's prefilled text.
  QString text;
  // Importing from Zotero: whether the user may spend credits.
  bool maySpend = false;
};

struct ProjectMenuContext {
  WorkspaceRoute route;
  bool online = false;
  std::optional<Project> project;
  std::optional<qint64> openPaper;
  std::optional<qint64> openFolder;
  // The service status was fetched and says Dropbox is available.
  bool dropboxAvailable = false;
  // The import coordinator's current folder, when one is registered.
  bool importCoordinator = false;
  std::optional<qint64> importFolderId;
  QString importFolderName;
  // The chrome shows a search; the claimed search's text (absent when the
  // page claims no search).
  bool showsSearch = false;
  std::optional<QString> claimedSearchText;
  // The current citation style, unknown while no settings are loaded, and
  // whether it may be changed.
  std::optional<QString> citationStyle;
  bool citationStyleMayChange = false;
  // From the claim.
  std::function<void()> onNewNote;
  std::function<QList<DMenuItem>()> editExtras;
  std::function<QList<DMenuItem>()> viewExtras;

  // The context of a route and claim: the open paper is the claim's, or in
  // the library the place's paper; the open folder is the library place's.
  static ProjectMenuContext of(const WorkspaceRoute& route, const ChromeClaim& claim);
};

struct ProjectMenuHandlers {
  std::function<void(const DesktopRoute& route)> go;
  std::function<void(const ProjectMenuCommand& command)> run;
  // Absent when the chrome shows no search.
  std::function<void()> findInView;
  std::function<void()> findNotInLibrary;
  std::function<void()> foldFolders;
  std::function<void(const QString& styleId)> saveStyle;
  // Run at every opening of the Cite menu.
  std::function<void()> onCiteOpen;
};

// Whether the citation style may be changed: online, with a known current
// style, and with the right to edit the project (the settings' own verdict
// when they carry a project record, else the role or "project.edit").
bool citationStyleMayChange(bool online, const std::optional<QString>& current,
                            const std::optional<bool>& settingsCanEdit,
                            const std::optional<Project>& project);

// File, Edit, Cite and View, with the ids "file", "edit", "cite", "view".
QList<ChromeMenu> appChromeMenus(const ProjectMenuContext& context, const ProjectMenuHandlers& handlers);

// " (online only)" after the label while offline.
QString onlineOnlyLabel(const QString& label, bool online);

}  // namespace quorvel
