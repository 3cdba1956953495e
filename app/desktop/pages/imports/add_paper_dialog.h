#pragma once

// The "Add paper" dialog: one paper into a project by upload, a DOI, arXiv
// identifier or link, a catalogue search, a manual record, or the web
// application's Google Drive import; its last tab leads to the library
// import. Every route files into one target folder (or none). One action
// runs at a time. Offline, uploads and links are kept on this computer and
// upload at the next sync; the tabs that need the service say so and keep
// what was typed. With uploads paused a banner stands in for the tab.

#include <QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace quorvel {

class DesktopServices;
class ProjectSession;

struct AddPaperOptions {
  std::optional<qint64> folderId;
  QString folderName = QStringLiteral("All papers");
  // Opens on the search tab with this query (nothing is searched yet).
  std::optional<QString> searchQuery;
};

// `session` may be null: nothing is refreshed and "Import file" does nothing.
QCoro::Task<> showAddPaperDialog(QWidget* context, DesktopServices& services, ProjectSession* session,
                                 QString projectId, AddPaperOptions options = {});

// Opens the project's Google Drive import in the browser; answers whether it
// opened. A failure shows an error toast whose "Copy link" copies the address.
QCoro::Task<bool> openGoogleDriveImport(DesktopServices& services, ProjectSession& session,
                                        std::optional<qint64> folderId);

}  // namespace quorvel
