#pragma once

// The "Import a library" dialog over the project's LibraryImportController:
// pick a bibliography export and optionally a ZIP of PDFs, name a collection
// folder and choose processing, preview what the service would import, start
// it and watch the run. Every decision belongs to the controller; the dialog
// shows its state and forwards the user's actions. Nothing closes it while a
// preview or start is outstanding.

#include <QAbstractItemDelegate>
#include <QAbstractListModel>
#include <QCoroTask>
#include <QString>

#include <optional>

#include "models/integrations.h"

class QWidget;

namespace quorvel {

class DesktopServices;
class ProjectSession;

// "1023 B", "2 KB", "1.0 MB".
QString importFileSizeText(qint64 bytes);
// The report's summary line, for a preview or for a finished run.
QString libraryImportSummaryText(const LibraryImportReport& report);
QString libraryImportEstimateText(qint64 credits, qint64 pdfs);
// "Import 1 paper", "Import 3 papers".
QString libraryImportStartLabel(qint64 ready);

// The report's entries for a list view: the display text is the whole row
// (status, title, details, reason); the roles below give its parts.
class LibraryImportEntryModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { statusRole = Qt::UserRole + 1, titleRole, detailRole, reasonRole };
  using QAbstractListModel::QAbstractListModel;
  void setEntries(QList<LibraryImportEntry> entries);
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;

 private:
  QList<LibraryImportEntry> _entries;
};

// The delegate that paints the report's rows (status, title, details, reason).
QAbstractItemDelegate* libraryImportEntryDelegate(QObject* parent);

// Opens the dialog over the window of `context` for the session's project,
// the collection folder prefilled with the path of `folderId` when the
// library knows it. Completes when the dialog closes.
QCoro::Task<> showLibraryImportDialog(QWidget* context, DesktopServices& services, ProjectSession& session,
                                      std::optional<qint64> folderId);

}  // namespace quorvel
