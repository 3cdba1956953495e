/*
 * Fills a note template in one pass from left to right, looking names up in a table built from the
 * paper and, when there is one, its summary. Inserted values go straight to the output and are not
 * scanned again, so a title holding "{{year}}" keeps it as text.
 */
#include "features/notes/template_expansion.h"

#include <QHash>
#include <QStringList>

namespace quorvel {

namespace {

// Blank entries are skipped; a list with nothing left gives an empty string, which the caller
// treats like a missing value.
QString templateList(const QList<QString>& entries) {
  QStringList lines;
  for (const QString& entry : entries) {
    const QString trimmed = entry.trimmed();
    if (!trimmed.isEmpty()) lines.append(QStringLiteral("- ") + trimmed);
  }
  return lines.join(u'\n');
}

bool templateNameChar(QChar c) { return (c >= u'a' && c <= u'z') || c == u'_' || c == u'.'; }

}  // namespace

QString expandNoteTemplate(const QString& body, const Paper& paper,
                           const std::optional<SummaryData>& summary) {
  QHash<QString, QString> values;
  values.insert(QStringLiteral("title"), paper.title());
  values.insert(QStringLiteral("authors"), paper.authors().join(QStringLiteral(", ")));
  values.insert(QStringLiteral("year"), paper.year() ? QString::number(*paper.year()) : QString());
  if (summary) {
    values.insert(QStringLiteral("summary.overview"), summary->overview().value_or(QString()));
    values.insert(QStringLiteral("summary.methodology"), summary->methodology().value_or(QString()));
    values.insert(QStringLiteral("summary.key_findings"), templateList(summary->findings()));
    values.insert(QStringLiteral("summary.limitations"), templateList(summary->limitations()));
  }
  QString out;
  out.reserve(body.size());
  qsizetype i = 0;
  while (i < body.size()) {
    if (body.mid(i, 2) == u"{{") {
      qsizetype end = i + 2;
      while (end < body.size() && templateNameChar(body[end])) ++end;
      // Needs at least one name character and the closing braces right after it. For "{{year}}" at
      // 0, end stops at 6, the name is the 4 characters from 2, and reading goes on at 8.
      if (end > i + 2 && body.mid(end, 2) == u"}}") {
        const QString name = body.mid(i + 2, end - i - 2);
        const QString value = values.value(name).trimmed();
        if (!value.isEmpty())
          out += value;
        else if (name.startsWith(QLatin1String("summary.")))
          out += QStringLiteral("_No summary is available for this section yet._");
        i = end + 2;
        continue;
      }
    }
    // A failed match moves on by one character, not two, so "{{{year}}" copies the first brace and
    // still finds the name from the second.
    out += body[i];
    ++i;
  }
  return out;
}

}  // namespace quorvel
