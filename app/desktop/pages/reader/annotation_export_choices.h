#pragma once

// The choices of the annotation export dialog as plain values: where the notes
// go, what each mark includes and what the export covers, with the texts the
// dialog derives from them.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

enum class ExportScope { paper, selection, folder, project };
enum class ExportDestination { markdown, draft, csv, docx, clipboard };

struct ExportTarget {
  ExportDestination destination;
  QString label;
  QString description;
  // ".md", "draft", ".csv", ".docx" or "text".
  QString extensionLabel;
};
// The five destinations in the order they are listed.
const QList<ExportTarget>& exportTargets();
const ExportTarget& exportTarget(ExportDestination destination);

struct ExportIncludeField {
  QString key;
  QString label;
  bool onAtOpening;
};
const QList<ExportIncludeField>& exportIncludeFields();
// Every include field at its opening value, in order.
Json defaultExportInclude();

struct ExportFolder {
  qint64 id = 0;
  QString name;
};

struct ExportScopeOption {
  ExportScope scope;
  QString label;
};
QList<ExportScopeOption> exportScopeOptions(bool hasPaper, qsizetype selectedPapers,
                                            const std::optional<ExportFolder>& folder);

// "markdown", "draft", "csv", "docx" or "clipboard".
QString exportDestinationName(ExportDestination destination);
// "paper", "selection", "folder" or "project".
QString exportScopeName(ExportScope scope);
// The format the preview of a destination is asked in (a Word export is
// previewed as Markdown).
QString exportPreviewFormat(ExportDestination destination);
// The format the file of a destination is rendered in.
QString exportFileFormat(ExportDestination destination);

QString exportSubtitle(bool hasPaper, qsizetype selectedPapers, std::optional<qint64> markCount);
QString exportSummary(ExportDestination destination, bool colourHeadings, qint64 marks, qint64 groups);
QString exportRunLabel(ExportDestination destination);

// The file name offered in the save dialog: the preview's suggestion (or
// "annotations-notes.md") with its final extension replaced by `extension`,
// reduced to a safe base name, since the suggestion comes from the service.
QString exportSuggestedName(const std::optional<QString>& previewName, const QString& extension);

// "Appended 1 mark to …" / "Appended n marks to …"; "Untitled writing" for no title.
QString exportAppendedMessage(qint64 marks, const QString& title);

}  // namespace quorvel
