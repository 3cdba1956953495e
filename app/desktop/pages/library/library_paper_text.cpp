#include "desktop/pages/library/library_paper_text.h"

#include <cmath>

#include "models/wire/papers_wire.h"

namespace quorvel {

QString authorLine(const QStringList& authors) {
  if (authors.isEmpty()) return QStringLiteral("Unknown authors");
  if (authors.size() <= 2) return authors.join(QStringLiteral(", "));
  return authors.at(0) + QStringLiteral(", ") + authors.at(1) + QStringLiteral(" +") +
         QString::number(authors.size() - 2);
}

QString shortDate(const QDateTime& time) {
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  const QDate day = time.toLocalTime().date();
  return QString::number(day.day()) + u' ' + QLatin1String(months[day.month() - 1]) + u' ' +
         QString::number(day.year());
}

PaperStateWords paperStateWords(const Paper& paper) {
  switch (paperState(paper)) {
    case PaperStateKind::summarised:
      return {icons::circleCheck, QStringLiteral("Summarised")};
    case PaperStateKind::processing: {
      const double progress = paper.summarizationProgress().value_or(0);
      const long rounded = std::lround(progress);
      if (rounded < 1) return {icons::loaderCircle, QStringLiteral("Processing")};
      return {icons::loaderCircle, QStringLiteral("Processing ") + QString::number(rounded) + u'%'};
    }
    case PaperStateKind::queued:
      return {icons::clock, QStringLiteral("Queued")};
    case PaperStateKind::needsCredits:
      return {icons::coins, QStringLiteral("Needs credits"), true};
    case PaperStateKind::pausedCap:
      return {icons::pause, QStringLiteral("Paused · cap")};
    case PaperStateKind::failed:
      return {icons::circleAlert, QStringLiteral("Failed"), true};
    case PaperStateKind::pdfOnly:
      return {icons::fileText, QStringLiteral("PDF only")};
    case PaperStateKind::noPdf:
      return {icons::file, QStringLiteral("No PDF")};
    case PaperStateKind::fetching:
      return {icons::download, QStringLiteral("Getting PDF")};
    case PaperStateKind::checking:
      return {icons::fileSearch, QStringLiteral("Checking file")};
    case PaperStateKind::blocked:
      return {icons::fileX, QStringLiteral("File removed"), true};
    case PaperStateKind::checkFailed:
      return {icons::circleAlert, QStringLiteral("Check failed"), true};
  }
  return {icons::file, QString()};
}

QStringList paperMetaParts(const Paper& paper) {
  QStringList parts;
  parts << authorLine(paper.authors());
  if (paper.year()) parts << QString::number(*paper.year());
  if (const auto added = paper.addedAt()) parts << QStringLiteral("Added ") + shortDate(*added);
  if (const auto venue = paper.venue(); venue && !venue->isEmpty()) parts << *venue;
  const qint64 versions = PaperWire(paper.raw()).versionCount().value_or(1);
  if (versions > 1) parts << QString::number(versions) + QStringLiteral(" versions");
  return parts;
}

QString languageChip(const Paper& paper) {
  const QString code = paper.language().value_or(QString());
  if (code.isEmpty() || code == u"en") return {};
  return code.toUpper();
}

bool researchAreaInferred(const Paper& paper) {
  return PaperWire(paper.raw()).topicsInferred().value_or(false);
}

QString researchAreaChip(const Paper& paper) {
  const QString area = PaperWire(paper.raw()).researchArea().value_or(QString());
  if (area.isEmpty()) return {};
  return researchAreaInferred(paper) ? area + QStringLiteral(" · inferred") : area;
}

QString methodologyLine(const Paper& paper) {
  QStringList names;
  for (const QString& name : paper.methodologies()) {
    if (names.size() == 2) break;
    names << methodologyName(name);
  }
  return names.join(QStringLiteral(", "));
}

bool paperArchived(const Paper& paper) { return PaperWire(paper.raw()).archivedAt().has_value(); }
bool paperDeleted(const Paper& paper) { return PaperWire(paper.raw()).deletedAt().has_value(); }
bool paperHasNotes(const Paper& paper) { return paper.hasNotes() || paper.noteCount() > 0; }

}  // namespace quorvel
