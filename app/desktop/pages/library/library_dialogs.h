#pragma once

// The small modal dialogs of the library page: the folder a paper moves to,
// the tag for papers, the confirmation of a delete and the name of a smart
// folder. They change nothing: the caller acts on the answer. Their texts
// are pure functions below so that they read the same everywhere.

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

#include "features/library/library_controller.h"
#include "features/library/library_paper_actions.h"

class QWidget;

namespace quorvel {

QString moveDialogTitle(qsizetype count);
QString moveDialogText(qsizetype count);
QString moveDialogAction(qsizetype count);
QString tagDialogTitle(qsizetype count);
QString deleteDialogTitle(qsizetype count);
QString deleteDialogMessage(const QStringList& titles);
QString deleteDialogAction(qsizetype count);

// The move dialog answers a FolderChoice (features/library/library_paper_actions.h).
QCoro::Task<std::optional<FolderChoice>> showMovePapersDialog(QWidget* context, qsizetype count,
                                                              QList<FolderRow> rows);
QCoro::Task<std::optional<QString>> showTagPapersDialog(QWidget* context, qsizetype count,
                                                        QList<TagCount> tags);
QCoro::Task<bool> confirmDeletePapers(QWidget* context, QStringList titles);
QCoro::Task<std::optional<QString>> showSaveSmartFolderDialog(QWidget* context, bool canSave,
                                                              QString suggestedName);

}  // namespace quorvel

Q_DECLARE_METATYPE(quorvel::FolderChoice)
