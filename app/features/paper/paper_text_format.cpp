/*
 * Turns paper values into the short texts of the detail view, with no state kept between calls
 * beyond constants and compiled patterns. Small helpers settle the recurring questions:
 * formatCounted turns a missing number into a dash, while joined leaves missing or empty parts out
 * of a line. The line builders for bylines, citations and files therefore pass on whatever they
 * have and add no separators of their own between parts. Because an empty text counts as absent,
 * the result of one helper can go straight into the next, as venueYear does inside the bylines.
 */
#include "features/paper/paper_text_format.h"

#include <QRegularExpression>
#include <QStringList>
#include <QTimeZone>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "models/english_dates.h"

namespace quorvel {

namespace {

// Stands for an unknown number or day where a value has its own slot, such as a statistic. In
// joined lines an unknown part is dropped instead.
const QString kDash = QStringLiteral("\u2014");
const QString kJoin = QStringLiteral(" \u00B7 ");

// The present, non-empty parts joined by " · ".
QString joined(const QList<std::optional<QString>>& parts, const QString& separator = kJoin) {
  QStringList kept;
  for (const auto& part : parts) {
    // An empty text counts as absent too, so callers can hand over an empty formatBytes or
    // venueYear result without getting a doubled or trailing separator.
    if (part && !part->isEmpty()) kept.append(*part);
  }
  return kept.join(separator);
}

QString dayText(const QDate& date) { return englishShortDate(date); }

// Plain digits without grouping, as years need: 2020 stays "2020", where formatCounted would give
// "2,020".
std::optional<QString> number(std::optional<qint64> value) {
  if (!value) return std::nullopt;
  return QString::number(*value);
}

// "{venue} {year}" from the parts that exist.
QString venueYear(const std::optional<QString>& venue, std::optional<qint64> year) {
  // With neither part the result is empty, and the outer joined call then drops it together with
  // its separator.
  return joined({venue, number(year)}, QStringLiteral(" "));
}

// Takes the last piece between spaces and commas, so "Alan  Turing" gives "Turing". A text made
// only of separators, or an empty one, has no pieces and comes back unchanged.
QString familyName(const QString& author) {
  static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
  const QStringList pieces = author.split(separators, Qt::SkipEmptyParts);
  return pieces.isEmpty() ? author : pieces.last();
}

}  // namespace

// ---- Numbers, dates and sizes -------------------------------------------------

QString formatCounted(std::optional<qint64> n) {
  // Only a missing number becomes the dash; a known zero is shown as "0".
  if (!n) return kDash;
  // The magnitude as unsigned, so the most negative number has its digits too.
  const quint64 magnitude = *n < 0 ? quint64(0) - quint64(*n) : quint64(*n);
  const QString digits = QString::number(magnitude);
  QString grouped;
  for (qsizetype i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits still to come are a multiple of three. For "1234" that
    // is at i = 1, with three left, giving "1,234". The test for i > 0 keeps "999" from becoming
    // ",999".
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped.append(u',');
    grouped.append(digits[i]);
  }
  return *n < 0 ? u'-' + grouped : grouped;
}

// Gives none both for a missing text and for one that does not parse, so callers need a single
// check before they add "fetched" to a line.
std::optional<QString> formatFetched(const std::optional<QString>& text) {
  if (!text || text->isEmpty()) return std::nullopt;
  static const QRegularExpression offset(QStringLiteral("[+-]\\d{2}:?\\d{2}$"));
  QString stamp = *text;
  // A stamp without "Z" or a trailing offset would be parsed as local time, and the day could then
  // shift with the computer's zone. The "Z" pins it to UTC. The offset may be written "+02:00" or
  // "-0300", and the pattern is anchored at the end so that the hyphens inside the date are not
  // taken for one.
  if (!stamp.contains(u'Z', Qt::CaseInsensitive) && !offset.match(stamp).hasMatch()) stamp.append(u'Z');
  QDateTime time = QDateTime::fromString(stamp.toUpper(), Qt::ISODateWithMs);
  if (!time.isValid()) return std::nullopt;
  // The day is taken after the conversion to UTC: 2024-03-06T01:30:00+02:00 is 23:30 UTC on the
  // day before, so it reads "5 Mar 2024".
  return dayText(time.toUTC().date());
}

QString shortDay(const std::optional<QDateTime>& time) {
  if (!time || !time->isValid()) return kDash;
  return dayText(time->toLocalTime().date());
}

// The tests run from the shortest span to the longest and their order matters, because each one
// relies on the earlier ones having failed.
QString timeAgo(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time || !time->isValid()) return QString();
  const QDateTime then = time->toLocalTime();
  const QDateTime here = now.toLocalTime();
  const qint64 seconds = then.secsTo(here);
  // A time later than `now` gives negative seconds and ends here as well, so clocks that disagree
  // slightly never produce a negative count.
  if (seconds < 60) return QStringLiteral("just now");
  // Minutes are tested before the calendar day, so at 00:10 a change made at 23:50 reads "20 min
  // ago", not "Yesterday".
  if (seconds < 3600) return QStringLiteral("%1 min ago").arg(seconds / 60);
  // Hours are counted only within one local day. At 15:30 a change at 00:10 the same day is "15 h
  // ago", while one at 23:50 the evening before falls through to "Yesterday" although it is less
  // than 24 hours old.
  if (seconds < 86400 && then.date() == here.date()) return QStringLiteral("%1 h ago").arg(seconds / 3600);
  if (then.date() == here.date().addDays(-1)) return QStringLiteral("Yesterday");
  return englishDayMonth(then.date());
}

QString formatBytes(std::optional<qint64> bytes) {
  if (!bytes || *bytes < 0) return QString();
  const double n = double(*bytes);
  if (*bytes < 1024) return QStringLiteral("%1 B").arg(*bytes);
  // The unit is chosen from the exact byte count, before rounding. Kilobytes are rounded to whole
  // numbers, so 1536 bytes (1.5) read "2 KB"; megabytes and gigabytes keep one decimal.
  if (*bytes < 1048576) return QStringLiteral("%1 KB").arg(qint64(std::round(n / 1024)));
  if (*bytes >= 1073741824) return QStringLiteral("%1 GB").arg(n / 1073741824, 0, 'f', 1);
  return QStringLiteral("%1 MB").arg(n / 1048576, 0, 'f', 1);
}

// ---- Authors and bylines --------------------------------------------------------

QList<PaperStat> authorStats(const AuthorProfile& profile) {
  const qint64 inProject = profile.inProject();
  // The first three slots show a known zero as "0". The project count shows a dash for anything
  // below one.
  return {{QStringLiteral("Works"), formatCounted(profile.worksCount())},
          {QStringLiteral("Citations"), formatCounted(profile.citedByCount())},
          {QStringLiteral("h-index"), formatCounted(profile.hIndex())},
          {QStringLiteral("In project"), inProject >= 1 ? formatCounted(inProject) : kDash}};
}

// Queued papers take precedence over the record: with 3 queued at 2 credits each the note ends in
// "6 CR", whatever the profile holds.
QString authorFootNote(qint64 queued, qint64 creditsPerPaper, const std::optional<AuthorProfile>& profile) {
  if (queued >= 1) {
    return QStringLiteral("%1 QUEUED FOR PROCESSING \u00B7 %2 CR").arg(queued).arg(queued * creditsPerPaper);
  }
  // A profile that is missing or unavailable says nothing about whether a record exists, so the
  // note stays empty. "NO OPENALEX RECORD" is kept for a profile that is available but was not
  // found.
  if (!profile || profile->unavailable()) return QString();
  if (!profile->found()) return QStringLiteral("NO OPENALEX RECORD");
  const auto fetched = formatFetched(profile->fetchedAt());
  if (!fetched) return QStringLiteral("RECORD FROM OPENALEX");
  return QStringLiteral("RECORD FROM OPENALEX \u00B7 FETCHED ") + fetched->toUpper();
}

QString bylineLine(qint64 position, qint64 authorCount) {
  // A count of zero or less takes this branch too, and `position` is then ignored.
  if (authorCount <= 1) return QStringLiteral("Sole author of this paper");
  return QStringLiteral("Author %1 of %2 on this paper").arg(position).arg(authorCount);
}

std::optional<QString> authorNote(qint64 position, qint64 authorCount, const QString& roleNote) {
  QList<std::optional<QString>> parts;
  if (position == 1 && authorCount > 1) parts.append(QStringLiteral("First author"));
  const QString note = roleNote.trimmed();
  // The position already yields "First author", so a role note saying the same in any letter case
  // is dropped to avoid showing it twice. It is dropped at other positions as well. An empty note
  // is added here but removed by joined.
  if (note.compare(QLatin1String("first author"), Qt::CaseInsensitive) != 0) parts.append(note);
  const QString line = joined(parts);
  if (line.isEmpty()) return std::nullopt;
  return line;
}

// One author is named alone, two are linked by "&", and from three on only the first is named.
// Without authors `who` stays empty and the line starts with the venue.
QString referenceByline(const PaperReference& reference) {
  const QList<QString> authors = reference.authors();
  QString who;
  if (authors.size() == 1) {
    who = familyName(authors[0]);
  } else if (authors.size() == 2) {
    who = familyName(authors[0]) + QStringLiteral(" & ") + familyName(authors[1]);
  } else if (authors.size() > 2) {
    who = familyName(authors[0]) + QStringLiteral(" et al.");
  }
  return joined({who, venueYear(reference.venue(), reference.year())});
}

QString citingByline(const CitingWork& work) {
  return joined({work.authorsShort(), venueYear(work.venue(), work.year())});
}

QString workMeta(const AuthorWork& work) {
  std::optional<QString> cited;
  // A known count of zero still gives "CITED BY 0"; only a missing count leaves the part out.
  if (const auto count = work.citedBy()) cited = QStringLiteral("CITED BY ") + formatCounted(*count);
  return joined({work.venue(), number(work.year()), cited});
}

// ---- Citation statistics --------------------------------------------------------

std::optional<QString> sourceName(const QString& key) {
  // Keys are compared exactly, including letter case. Callers treat an unknown key as no source
  // rather than showing the raw key.
  if (key == u"openalex") return QStringLiteral("OpenAlex");
  if (key == u"semanticscholar" || key == u"s2") return QStringLiteral("Semantic Scholar");
  if (key == u"crossref") return QStringLiteral("Crossref");
  return std::nullopt;
}

std::optional<QString> citationSourceLine(const CitationStats& stats) {
  const auto source = stats.source() ? sourceName(*stats.source()) : std::nullopt;
  const auto fetched = formatFetched(stats.fetchedAt());
  // Both values go into one arg call, so a percent sign followed by a digit in the first value
  // cannot be taken for the second placeholder.
  if (source && fetched) return QStringLiteral("From %1, fetched %2").arg(*source, *fetched);
  if (source) return QStringLiteral("From ") + *source;
  if (fetched) return QStringLiteral("Fetched ") + *fetched;
  return std::nullopt;
}

QList<PaperStat> footerStats(std::optional<qint64> citedBy, std::optional<qint64> pages,
                             std::optional<qint64> references, std::optional<qint64> words) {
  QList<PaperStat> stats{{QStringLiteral("CITED BY"), formatCounted(citedBy)}};
  // The word count is the one optional slot: without a positive value it is left out, whereas
  // pages and references keep their place with a dash. The list therefore has three or four
  // entries, and the index of "PAGES" depends on this.
  if (words && *words > 0) stats.append({QStringLiteral("WORDS"), formatCounted(words)});
  stats.append({QStringLiteral("PAGES"), pages && *pages >= 1 ? QString::number(*pages) : kDash});
  stats.append({QStringLiteral("REFS"), references && *references >= 1 ? formatCounted(references) : kDash});
  return stats;
}

// Two passes: the first finds the highest count, the second scales each year against it. Input
// order is kept, and each year gets an entry, even one without citations.
QList<CitationBar> barHeights(const QList<YearCount>& perYear) {
  qint64 max = 0;
  for (const YearCount& entry : perYear) max = std::max(max, entry.count);
  QList<CitationBar> bars;
  bars.reserve(perYear.size());
  for (const YearCount& entry : perYear) {
    qint64 percent = 0;
    if (max > 0 && entry.count > 0) {
      // With a maximum of 200, a count of 1 is 0.5 %, which rounds to 1 and is raised to 2. The
      // condition above keeps years without citations at 0 and avoids a division by zero when no
      // year has any.
      percent = std::max<qint64>(qint64(std::round(double(entry.count) / double(max) * 100)), 2);
    }
    bars.append({entry.count, percent, entry.year});
  }
  return bars;
}

// ---- Files ----------------------------------------------------------------------

QString fileExtension(const QString& name) {
  const qsizetype dot = name.lastIndexOf(u'.');
  // Zero or less covers both no dot (-1) and a leading dot, so "README" and ".bashrc" have no
  // extension. A dot at the very end, as in "notes.", has nothing after it and counts as none too.
  if (dot <= 0 || dot == name.size() - 1) return QString();
  return name.mid(dot).toLower();
}

QString fileTypeLabel(const QString& name) {
  const QString extension = fileExtension(name);
  // The extension includes its dot, which mid(1) removes: "data.tar.GZ" gives ".gz" and then "GZ".
  // mainFileMeta compares against the fallback "File", so the two texts must change together.
  return extension.isEmpty() ? QStringLiteral("File") : extension.mid(1).toUpper();
}

QString roleLabel(const PaperAttachment& attachment) {
  const QString role = attachment.role();
  if (role == u"primary") return QStringLiteral("Main file");
  if (role == u"supplement") return QStringLiteral("Supplement");
  if (role == u"data") return QStringLiteral("Data");
  if (role == u"assets") return QStringLiteral("Assets");
  if (role == u"poster") return QStringLiteral("Poster");
  // Reached for a role not named above. The user's own upload is tested before the creator's name,
  // so it reads "Added by you" even when a name is present.
  if (attachment.addedByMe()) return QStringLiteral("Added by you");
  if (const auto creator = attachment.createdByName(); creator && !creator->isEmpty())
    return QStringLiteral("Added by ") + *creator;
  return QStringLiteral("Added");
}

QString attachmentMeta(const PaperAttachment& attachment) {
  QString added = QStringLiteral("added ") + shortDay(attachment.createdAt());
  const auto creator = attachment.createdByName();
  // For the role "added", roleLabel already names the creator, so the name is not repeated here.
  if (!attachment.addedByMe() && creator && !creator->isEmpty() && attachment.role() != u"added")
    added += QStringLiteral(" by ") + *creator;
  return joined({fileTypeLabel(attachment.name()), formatBytes(attachment.sizeBytes()), added});
}

QString mainFileMeta(const PaperMainFile& main) {
  const QString name = main.name().isEmpty() ? QStringLiteral("Paper.pdf") : main.name();
  QString type = fileTypeLabel(name);
  if (type == u"File") type = QStringLiteral("PDF");
  std::optional<QString> pages;
  // A page count of zero is treated as unknown and left out of the line.
  if (const auto count = main.pageCount(); count && *count > 0)
    pages = *count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(*count);
  return joined({type, formatBytes(main.sizeBytes()), pages,
                 main.indexed() ? QStringLiteral("full text indexed") : QStringLiteral("not indexed yet"),
                 QStringLiteral("added ") + shortDay(main.addedAt())});
}

QString filesSummary(const std::optional<PaperAttachments>& files) {
  // The main file is held apart from the attachments and has to be added to the count. A missing
  // `files` counts as zero and returns below, which is why the later code can dereference it
  // unchecked.
  const qint64 n = files ? files->attachments().size() + (files->main() ? 1 : 0) : 0;
  if (n == 0) {
    return QStringLiteral(
        "Nothing attached yet. Add the manuscript to unlock the reader, full-text search and summaries.");
  }
  QString text = n == 1 ? QStringLiteral("1 file attached.") : QStringLiteral("%1 files attached.").arg(n);
  const auto& attachments = files->attachments();
  // The second sentence depends on what the user can do next: change the main file, mark one of
  // the attachments as main, or add a manuscript when none of them qualifies.
  if (files->main()) {
    text += QStringLiteral(
        " The main file is what Original, search and summaries run on \u2014 mark any PDF as main.");
  } else if (std::any_of(attachments.begin(), attachments.end(),
                         [](const PaperAttachment& a) { return a.canBeMain(); })) {
    text += QStringLiteral(" Mark a PDF as main to unlock the reader, full-text search and summaries.");
  } else {
    text += QStringLiteral(" Add the manuscript to unlock the reader, full-text search and summaries.");
  }
  return text;
}

// ---- Exhibits -------------------------------------------------------------------

qint64 mediaCount(const QList<PaperMedia>& media, const std::optional<PaperExhibits>& exhibits) {
  qint64 figures = 0, tableImages = 0;
  for (const PaperMedia& item : media) (item.isTable() ? tableImages : figures) += 1;
  const qint64 extracted = exhibits ? exhibits->tables.size() : 0;
  const qint64 equations = exhibits ? exhibits->equations.size() : 0;
  // Extracted tables replace the table images instead of adding to them, so a table present in
  // both forms is not counted twice. With 3 figures, 2 table images, 4 extracted tables and 1
  // equation the result is 8; with no extracted tables it is 6.
  return figures + (extracted > 0 ? extracted : tableImages) + equations;
}

std::optional<QString> pagesLabel(std::optional<qint64> page, std::optional<qint64> endPage) {
  if (!page) return std::nullopt;
  // An end page equal to the start counts as a single page: 5 and 5 give "P. 5", 5 and 7 give "PP.
  // 5–7". An end page without a start gives none.
  if (endPage && *endPage != *page) return QStringLiteral("PP. %1\u2013%2").arg(*page).arg(*endPage);
  return QStringLiteral("P. %1").arg(*page);
}

QString equationLabel(const PaperEquation& equation) {
  const QList<QString> labels = equation.labels();
  if (labels.isEmpty()) return QStringLiteral("Unnumbered");
  QStringList wrapped;
  // Each label gets its own parentheses, so "1" and "2" become "(1), (2)".
  for (const QString& label : labels) wrapped.append(u'(' + label + u')');
  return wrapped.join(QStringLiteral(", "));
}

}  // namespace quorvel
