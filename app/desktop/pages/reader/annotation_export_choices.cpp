/*
 * Holds the choices and wording for exporting annotations: tables of destinations and fields, the
 * names used for them, and the sentences shown around an export. The functions keep no state of
 * their own beyond constant tables built on first use, so a result depends on the arguments alone.
 * Destination values also serve as indexes into two of the tables, which ties their order to the
 * enum.
 */
#include "desktop/pages/reader/annotation_export_choices.h"

#include <QRegularExpression>

#include "data/api_file.h"

namespace quorvel {

// The list is built on the first call and lives until the program ends, so references to it or its
// entries may be kept. Its order must follow the values of ExportDestination, because
// exportTarget() looks entries up by position.
const QList<ExportTarget>& exportTargets() {
  static const QList<ExportTarget> targets = {
      {ExportDestination::markdown, QStringLiteral("Markdown file"),
       QStringLiteral("One heading per colour, quotes as blockquotes"), QStringLiteral(".md")},
      {ExportDestination::draft, QStringLiteral("The project draft"),
       QStringLiteral("Appends to the current section in writing mode"), QStringLiteral("draft")},
      {ExportDestination::csv, QStringLiteral("Spreadsheet"),
       QStringLiteral("Page, colour, quote, note, tags, author, date"), QStringLiteral(".csv")},
      {ExportDestination::docx, QStringLiteral("Word document"),
       QStringLiteral("Styled headings, quotes and page references"), QStringLiteral(".docx")},
      {ExportDestination::clipboard, QStringLiteral("Clipboard"),
       QStringLiteral("Plain text, ready to paste anywhere"), QStringLiteral("text")},
  };
  return targets;
}

const ExportTarget& exportTarget(ExportDestination destination) {
  // The enum value is the index: docx is the fourth entry, so its value has to be 3. There is no
  // search to catch an entry out of place.
  return exportTargets()[static_cast<int>(destination)];
}

const QList<ExportIncludeField>& exportIncludeFields() {
  static const QList<ExportIncludeField> fields = {
      {QStringLiteral("quote"), QStringLiteral("Highlighted passage"), true},
      {QStringLiteral("notes_replies"), QStringLiteral("My notes and replies"), true},
      {QStringLiteral("pages"), QStringLiteral("Page numbers and positions"), true},
      {QStringLiteral("colour_headings"), QStringLiteral("Colour labels as headings"), true},
      {QStringLiteral("tags"), QStringLiteral("Tags"), true},
      {QStringLiteral("citation"), QStringLiteral("Citation key and formatted reference"), true},
      {QStringLiteral("author_time"), QStringLiteral("Author and timestamp"), false},
  };
  return fields;
}

// Turns the field table into a JSON object of key and on or off, so a field added to the table
// appears here by itself. As it stands, "author_time" starts false and the others true.
Json defaultExportInclude() {
  Json include = Json::object();
  for (const auto& field : exportIncludeFields()) include[field.key.toStdString()] = field.onAtOpening;
  return include;
}

// Runs from the narrowest scope to the widest, leaving out those that do not apply. A paper, 3
// selected papers and a folder "Methods" give "This paper", "3 selected papers", "Methods folder"
// and "Whole project". The last is added unconditionally, so the list is never empty.
QList<ExportScopeOption> exportScopeOptions(bool hasPaper, qsizetype selectedPapers,
                                            const std::optional<ExportFolder>& folder) {
  QList<ExportScopeOption> options;
  if (hasPaper) options.append({ExportScope::paper, QStringLiteral("This paper")});
  if (selectedPapers > 0) {
    options.append({ExportScope::selection, selectedPapers == 1
                                                ? QStringLiteral("1 selected paper")
                                                : QStringLiteral("%1 selected papers").arg(selectedPapers)});
  }
  if (folder) options.append({ExportScope::folder, folder->name + QStringLiteral(" folder")});
  options.append({ExportScope::project, QStringLiteral("Whole project")});
  return options;
}

QString exportDestinationName(ExportDestination destination) {
  // A second table indexed by the enum value; a new destination has to take the same position here
  // as in exportTargets().
  static const char* const names[] = {"markdown", "draft", "csv", "docx", "clipboard"};
  return QLatin1String(names[static_cast<int>(destination)]);
}

QString exportScopeName(ExportScope scope) {
  // Without a default label, compilers can warn when a new scope is not handled. Project shares
  // the return below the switch.
  switch (scope) {
    case ExportScope::paper:
      return QStringLiteral("paper");
    case ExportScope::selection:
      return QStringLiteral("selection");
    case ExportScope::folder:
      return QStringLiteral("folder");
    case ExportScope::project:
      break;
  }
  return QStringLiteral("project");
}

QString exportPreviewFormat(ExportDestination destination) {
  switch (destination) {
    case ExportDestination::draft:
      return QStringLiteral("draft");
    case ExportDestination::csv:
      return QStringLiteral("csv");
    case ExportDestination::clipboard:
      return QStringLiteral("text");
    case ExportDestination::markdown:
    // A Word document has no preview format of its own and is previewed as Markdown.
    case ExportDestination::docx:
      break;
  }
  return QStringLiteral("markdown");
}

QString exportFileFormat(ExportDestination destination) {
  switch (destination) {
    case ExportDestination::csv:
      return QStringLiteral("csv");
    case ExportDestination::docx:
      return QStringLiteral("docx");
    // Destinations without a case of their own, the draft and the clipboard included, get
    // Markdown.
    default:
      return QStringLiteral("markdown");
  }
}

// With a paper at hand the line counts its marks and ignores the selection; otherwise it counts
// the selected papers. A missing mark count reads as 0 marks.
QString exportSubtitle(bool hasPaper, qsizetype selectedPapers, std::optional<qint64> markCount) {
  static const QString tail = QStringLiteral(" \u00B7 quotes, notes, tags and page numbers");
  if (!hasPaper) {
    return (selectedPapers == 1 ? QStringLiteral("1 selected paper")
                                : QStringLiteral("%1 selected papers").arg(selectedPapers)) +
           tail;
  }
  const qint64 marks = markCount.value_or(0);
  return (marks == 1 ? QStringLiteral("1 mark on this paper")
                     : QStringLiteral("%1 marks on this paper").arg(marks)) +
         tail;
}

// The draft sentence comes first and ignores colour headings and groups. For other destinations, 5
// marks in 2 groups read "5 marks", "2 colour groups" and the grouping order, joined by middle
// dots; without colour headings only the count and page order remain.
QString exportSummary(ExportDestination destination, bool colourHeadings, qint64 marks, qint64 groups) {
  const QString count = marks == 1 ? QStringLiteral("1 mark") : QStringLiteral("%1 marks").arg(marks);
  if (destination == ExportDestination::draft)
    return count +
           QStringLiteral(" will be appended to the open section of your draft, each with a citation.");
  if (colourHeadings) {
    const QString group =
        groups == 1 ? QStringLiteral("1 colour group") : QStringLiteral("%1 colour groups").arg(groups);
    return count + QStringLiteral(" \u00B7 ") + group +
           QStringLiteral(" \u00B7 grouped by colour, then page order");
  }
  return count + QStringLiteral(" \u00B7 in page order");
}

QString exportRunLabel(ExportDestination destination) {
  if (destination == ExportDestination::draft) return QStringLiteral("Append to draft");
  if (destination == ExportDestination::clipboard) return QStringLiteral("Copy");
  return QStringLiteral("Export");
}

// The extension must come without its dot, since one is added here: "notes.md" with "docx" becomes
// "notes.docx".
QString exportSuggestedName(const std::optional<QString>& previewName, const QString& extension) {
  const QString fallback = QStringLiteral("annotations-notes.") + extension;
  QString name =
      previewName && !previewName->isEmpty() ? *previewName : QStringLiteral("annotations-notes.md");
  // Matches a last part made of letters only, so "smith.2020" keeps its year and becomes
  // "smith.2020.csv".
  static const QRegularExpression finalExtension(QStringLiteral("\\.[A-Za-z]+$"));
  name.remove(finalExtension);
  name += QLatin1Char('.') + extension;
  // The suggestion is the service's: no folders, no device names, no
  // characters the file system refuses.
  const std::optional<QString> safe = safeBaseName(name);
  // A name that was nothing but an extension, such as ".md", is left empty before the new
  // extension is added; the leading dot reveals this and the fallback is used.
  if (!safe || safe->startsWith(QLatin1Char('.'))) return fallback;
  return *safe;
}

QString exportAppendedMessage(qint64 marks, const QString& title) {
  // A title of only spaces counts as missing; any other title is shown as given.
  const QString writing = title.trimmed().isEmpty() ? QStringLiteral("Untitled writing") : title;
  // The title is filled in last, so a "%1" inside it is not taken for a placeholder.
  return marks == 1 ? QStringLiteral("Appended 1 mark to %1").arg(writing)
                    : QStringLiteral("Appended %1 marks to %2").arg(marks).arg(writing);
}

}  // namespace quorvel
