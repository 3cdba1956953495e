/*
 * Writes an extracted table as LaTeX, Markdown or CSV text. Each exporter joins rows whose cells
 * have first gone through that format's own escaping. The first row serves as the header in LaTeX
 * and Markdown, while CSV treats all rows alike.
 */
#include "features/paper/paper_table_export.h"

#include <QRegularExpression>
#include <QStringList>

namespace quorvel {

namespace {

// Works character by character in one pass. Successive replacements would escape the braces that
// "\textbackslash{}" itself brings in.
QString escapeLatexText(QStringView text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    switch (c.unicode()) {
      case '\\':
        out += QStringLiteral("\\textbackslash{}");
        break;
      case '~':
        out += QStringLiteral("\\textasciitilde{}");
        break;
      case '^':
        out += QStringLiteral("\\textasciicircum{}");
        break;
      case '&':
      case '%':
      case '$':
      case '#':
      case '_':
      case '{':
      case '}':
        out += u'\\';
        out += c;
        break;
      default:
        out += c;
    }
  }
  return out;
}

QString latexRow(const QList<QString>& cells) {
  QStringList escaped;
  for (const QString& cell : cells) escaped.append(latexEscaped(cell));
  return QStringLiteral("  ") + escaped.join(QStringLiteral(" & ")) + QStringLiteral(" \\\\");
}

QString markdownRow(const QList<QString>& cells) {
  QStringList escaped;
  // A bare pipe would end the cell and shift the rest of the row; the loop copies each cell so it
  // can be changed.
  for (QString cell : cells) escaped.append(cell.replace(u'|', QStringLiteral("\\|")));
  return QStringLiteral("| ") + escaped.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

// A signed number such as "-0.52" or "+3e-2%" is data, not a formula: a
// spreadsheet reads it as the number it is, so it keeps its sign unmarked.
bool isPlainNumber(const QString& cell) {
  static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?%?$"));
  return number.match(cell).hasMatch();
}

QString csvCell(QString cell) {
  // The apostrophe goes in before the quoting, so it lands inside the quotes: =A1,B1 becomes
  // "'=A1,B1".
  if (!cell.isEmpty() && QStringView(u"=+-@\t\r").contains(cell.front()) && !isPlainNumber(cell))
    cell.prepend(u'\'');
  // A comma, quote or line break would split the cell or row unless the cell is quoted; quotes
  // inside are doubled.
  const bool quote =
      cell.contains(u'"') || cell.contains(u',') || cell.contains(u'\r') || cell.contains(u'\n');
  if (!quote) return cell;
  return u'"' + cell.replace(u'"', QStringLiteral("\"\"")) + u'"';
}

}  // namespace

QString latexEscaped(const QString& cell) {
  // A math span is a dollar, at least one other character, and the next dollar.
  QString out;
  // Text from plainFrom to `at` is still waiting to be escaped. "a_b $x_1$ 5%" becomes "a\_b $x_1$
  // 5\%": the span is copied as it is, the text around it escaped.
  qsizetype plainFrom = 0;
  qsizetype at = 0;
  while (at < cell.size()) {
    const qsizetype open = cell.indexOf(u'$', at);
    if (open < 0) break;
    const qsizetype close = cell.indexOf(u'$', open + 1);
    // A dollar without a partner is left to the final escape, so "$5" becomes "\$5".
    if (close < 0) break;
    // plainFrom stays behind, which keeps the skipped dollar in the text: "$$x$" becomes "\$$x$".
    if (close == open + 1) {
      // "$$" holds nothing: the first dollar is text, the second may open a span.
      at = open + 1;
      continue;
    }
    out += escapeLatexText(QStringView(cell).mid(plainFrom, open - plainFrom));
    out += QStringView(cell).mid(open, close - open + 1);
    plainFrom = at = close + 1;
  }
  out += escapeLatexText(QStringView(cell).mid(plainFrom));
  return out;
}

QString tableAsLatex(const PaperTable& table) {
  const TableRows rows = table.rows();
  // The column count comes from the first row alone; three cells there give "lll".
  QStringList lines{
      QStringLiteral("\\begin{table}"), QStringLiteral("\\centering"),
      QStringLiteral("\\begin{tabular}{") + QString(rows.isEmpty() ? 0 : rows.first().size(), u'l') + u'}',
      QStringLiteral("\\hline")};
  for (qsizetype i = 0; i < rows.size(); ++i) {
    lines.append(latexRow(rows[i]));
    // Sets the header row off from the body.
    if (i == 0) lines.append(QStringLiteral("\\hline"));
  }
  lines << QStringLiteral("\\hline") << QStringLiteral("\\end{tabular}");
  if (const auto caption = table.caption())
    lines.append(QStringLiteral("\\caption{") + latexEscaped(*caption) + u'}');
  lines.append(QStringLiteral("\\end{table}"));
  return lines.join(u'\n');
}

QString tableAsMarkdown(const TableRows& rows) {
  // first() below needs at least one row.
  if (rows.isEmpty()) return QString();
  QStringList lines{markdownRow(rows.first())};
  // Markdown needs this line to see a table at all; two columns give "| --- | --- |".
  lines.append(markdownRow(QList<QString>(rows.first().size(), QStringLiteral("---"))));
  for (qsizetype i = 1; i < rows.size(); ++i) lines.append(markdownRow(rows[i]));
  return lines.join(u'\n');
}

QString tableAsCsv(const TableRows& rows) {
  QStringList lines;
  for (const QList<QString>& row : rows) {
    QStringList cells;
    for (const QString& cell : row) cells.append(csvCell(cell));
    lines.append(cells.join(u','));
  }
  return lines.join(QStringLiteral("\r\n"));
}

}  // namespace quorvel
