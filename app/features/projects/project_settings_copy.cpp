/*
 * Turns plain settings values into the sentences, labels, file names and figures of the project
 * settings pages, keeping no state beyond two function-local statics. An export name is built from
 * a slug, a day and an extension, and the same extension lookup serves a typed name that moves to
 * another format. The credit texts treat a cap of 0 as no cap, and processing costs exist only
 * when a catalogue is passed in. The watched count walks the shared source table, so its total
 * follows the table's size.
 */
#include "features/projects/project_settings_copy.h"

#include <QRegularExpression>

#include "state/sync_status.h"

namespace quorvel {

const QList<WatchedSource>& watchedSourceTable() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid. The second field of a row is the key that watchedSummary looks up in the settings
  // values; changing it would separate the row from its stored choice.
  static const QList<WatchedSource> table{
      {QStringLiteral("aX"), QStringLiteral("arxiv"), QStringLiteral("arXiv"),
       QStringLiteral("cs.LG, cs.CL and stat.ML, checked every morning.")},
      {QStringLiteral("CR"), QStringLiteral("crossref"), QStringLiteral("Crossref"),
       QStringLiteral("Published versions, DOIs and funding metadata.")},
      {QStringLiteral("S2"), QStringLiteral("semanticScholar"), QStringLiteral("Semantic Scholar"),
       QStringLiteral("Citation graph and author records for the graph view.")},
      {QStringLiteral("OA"), QStringLiteral("openalex"), QStringLiteral("OpenAlex"),
       QStringLiteral("250M+ works; also powers the citation graph and related-work search.")},
      {QStringLiteral("PM"), QStringLiteral("pubmed"), QStringLiteral("PubMed"),
       QStringLiteral("Biomedical and life-sciences literature via NCBI.")},
  };
  return table;
}

QString exportExtension(const QString& format) {
  if (format == u"bibtex") return QStringLiteral(".bib");
  if (format == u"ris") return QStringLiteral(".ris");
  if (format == u"csljson") return QStringLiteral(".json");
  return {};
}

// The 60-character limit is applied after the slug is built, so it counts the dashes too.
QString settingsSlug(const QString& text) {
  QString slug;
  bool dash = false;
  for (const QChar c : text.toLower()) {
    if ((c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9')) {
      // Separators only set the flag; the dash is written when the next kept character arrives. In
      // "Sleep & Memory" the space, ampersand and space set it three times, and the "m" then
      // writes one dash.
      if (dash && !slug.isEmpty()) slug += u'-';
      dash = false;
      slug += c;
    } else {
      dash = true;
    }
  }
  // Leading dashes never start; a trailing run is dropped by not closing it.
  return slug.left(60);
}

QString exportFileName(const QString& format, const QString& projectName, const QString& day) {
  QStringList parts;
  // Empty parts are skipped so that no stray dash appears: a project name that slugs to nothing
  // leaves just the day. The day is used as passed, without slugging.
  for (const QString& part : {settingsSlug(projectName), day}) {
    if (!part.isEmpty()) parts << part;
  }
  const QString base = parts.isEmpty() ? QStringLiteral("citations") : parts.join(u'-');
  return base + exportExtension(format);
}

QString fileNameForFormat(const QString& current, const QString& format) {
  QString name = current.trimmed();
  if (name.isEmpty()) return {};
  // The pattern is anchored at the end, so "refs.bib.bib" loses one suffix and "notes.txt" loses
  // none. An unknown format adds nothing back, which leaves the bare name.
  static const QRegularExpression known(QStringLiteral("\\.(bib|ris|json)$"),
                                        QRegularExpression::CaseInsensitiveOption);
  name.remove(known);
  return name + exportExtension(format);
}

QString capLabel(qint64 cap) { return cap == 0 ? QStringLiteral("No cap") : formatCount(cap); }

QString capNote(qint64 cap) {
  if (cap == 0)
    return QStringLiteral("No ceiling. This project can spend from the available credit balance.");
  // The zero case has already returned, so capLabel gives a number here and the text reads
  // "2,500-credit".
  return QStringLiteral("All paid actions share this ") + capLabel(cap) +
         QStringLiteral(
             "-credit monthly cap. Completed charges and reserved credits count toward it. Raise the cap or "
             "wait "
             "for next month; topping up does not change it.");
}

qint64 capMaximum(qint64 largestPass, qint64 cap) {
  // Including 0 keeps negative inputs from giving a negative maximum; they end up at the 8000
  // default.
  qint64 m = std::max({cap, qint64(0), largestPass});
  if (m == 0) m = 8000;
  // Integer division rounds up to the next hundred: 3120 becomes 3219 / 100 = 32, then 3200, while
  // 2500 stays 2500.
  return (m + 99) / 100 * 100;
}

QString creditsTag(qint64 credits, const QString& prefix) {
  return prefix + QString::number(credits) + QStringLiteral(" CR");
}

std::optional<ProcessingCosts> processingCosts(const std::optional<CreditCatalogue>& catalogue,
                                               const ProjectSettingsValues& values) {
  if (!catalogue) return std::nullopt;
  ProcessingCosts costs;
  // The upload figure follows the project's own depth and reference setting; the three quotes
  // below fix the depth and leave the second argument at its default.
  costs.upload = catalogue->quoteForUpload(values.summaryDepth(), values.resolveReferences());
  costs.brief = catalogue->quoteForUpload(QStringLiteral("brief"));
  costs.standard = catalogue->quoteForUpload(QStringLiteral("standard"));
  costs.deep = catalogue->quoteForUpload(QStringLiteral("deep"));
  costs.ocr = catalogue->costOf(QStringLiteral("paper.ocr"));
  return costs;
}

QString watchedSummary(const ProjectSettingsValues& values) {
  qint64 n = 0;
  for (const WatchedSource& source : watchedSourceTable()) {
    if (values.watchedSource(source.key)) ++n;
  }
  return QString::number(n) + QStringLiteral(" OF ") + QString::number(watchedSourceTable().size()) +
         QStringLiteral(" WATCHED");
}

QString peopleSummary(qint64 members, qint64 pending) {
  QString text =
      QString::number(members) + (members == 1 ? QStringLiteral(" member") : QStringLiteral(" members"));
  if (pending != 0) {
    text += QStringLiteral(" · ") + QString::number(pending) + QStringLiteral(" pending ") +
            (pending == 1 ? QStringLiteral("invite") : QStringLiteral("invites"));
  }
  return text + QStringLiteral(" · roles and paper-level access");
}

QString floorDescription(qint64 floor) {
  // The thresholds are tested from high to low, so 85 and above is strict, 56 to 84 balanced, and
  // anything lower broad.
  if (floor >= 85)
    return QStringLiteral("Strict. Roughly one or two suggestions a week, almost all of them on topic.");
  if (floor >= 56)
    return QStringLiteral(
        "Balanced against the brief and keywords — about five suggestions a week at the moment.");
  return QStringLiteral("Broad. Expect a dozen suggestions a week and a fair amount of noise.");
}

}  // namespace quorvel
