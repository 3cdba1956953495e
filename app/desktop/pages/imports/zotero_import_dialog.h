#pragma once

// The Zotero import dialog over the project's ZoteroImportController: the
// way in (an API key with optional WebDAV storage, or an RDF export),
// the preview with its collections and processing choice, and the run until
// it ends. The key, the WebDAV values and the chosen file live only in the
// dialog's fields; closing it leaves a running import to the controller.

#include <QCoroTask>

class QWidget;

namespace quorvel {

class ProjectSession;

// `canSpend`: the user may spend the project's credits.
QCoro::Task<> showZoteroImportDialog(QWidget* context, bool canSpend, ProjectSession& session);

}  // namespace quorvel
