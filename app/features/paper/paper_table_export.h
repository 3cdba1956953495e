#pragma once

// An extracted table as the text its copy actions put on the clipboard:
// LaTeX, Markdown or CSV. Cell text comes from the paper, so each form escapes
// what its reader would take as markup; CSV cells that a spreadsheet would run
// as a formula are written as plain text.

#include <QList>
#include <QString>

#include "models/paper_files.h"

namespace quorvel {

using TableRows = QList<QList<QString>>;

// Inline math ($...$) stays as it is; LaTeX's special characters elsewhere
// are escaped.
QString latexEscaped(const QString& cell);
QString tableAsLatex(const PaperTable& table);
QString tableAsMarkdown(const TableRows& rows);
// Rows end in CR LF (none after the last). A cell beginning with "=", "+",
// "-", "@", a tab or a carriage return gets a leading apostrophe, so opening
// the file never evaluates text from the paper; a signed number ("-0.52")
// stays a number.
QString tableAsCsv(const TableRows& rows);

}  // namespace quorvel
