#pragma once

// The short texts of paper detail, as pure functions over the read-only paper
// values: counts, dates and sizes, bylines, citation lines, file lines and
// exhibit labels. None of them fails on missing data: an unknown number is a
// dash, an absent part is left out of its line, and a line with nothing to
// say is empty or none.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/paper_files.h"
#include "models/paper_references.h"

namespace quorvel {

struct PaperStat {
  QString label;
  QString value;
  friend bool operator==(const PaperStat&, const PaperStat&) = default;
};

struct CitationBar {
  qint64 count = 0;
  qint64 percent = 0;
  qint64 year = 0;
  friend bool operator==(const CitationBar&, const CitationBar&) = default;
};

// ---- Numbers, dates and sizes
// "—" for none; digits grouped by "," (-1234 gives "-1,234").
QString formatCounted(std::optional<qint64> n);
// A service time as "5 Mar 2024" (UTC day); a time without a zone is UTC.
std::optional<QString> formatFetched(const std::optional<QString>& text);
// The local day of `time`, "—" for none.
QString shortDay(const std::optional<QDateTime>& time);
// When a note last changed, for its card: "just now" under a minute, "12 min
// ago" under an hour, "3 h ago" earlier on the same day, "Yesterday", else
// the day and month ("4 Feb"); both times are compared in local time. None
// gives the empty text.
QString timeAgo(const std::optional<QDateTime>& time, const QDateTime& now);
// "1023 B", "2 KB", "1.5 MB", "1.0 GB"; empty for none or a negative size.
QString formatBytes(std::optional<qint64> bytes);

// ---- Authors and bylines
QList<PaperStat> authorStats(const AuthorProfile& profile);
QString authorFootNote(qint64 queued, qint64 creditsPerPaper, const std::optional<AuthorProfile>& profile);
QString bylineLine(qint64 position, qint64 authorCount);
std::optional<QString> authorNote(qint64 position, qint64 authorCount, const QString& roleNote);
QString referenceByline(const PaperReference& reference);
QString citingByline(const CitingWork& work);
QString workMeta(const AuthorWork& work);

// ---- Citation statistics
std::optional<QString> sourceName(const QString& key);
std::optional<QString> citationSourceLine(const CitationStats& stats);
QList<PaperStat> footerStats(std::optional<qint64> citedBy, std::optional<qint64> pages,
                             std::optional<qint64> references, std::optional<qint64> words);
// Every year with a citation keeps a visible bar (at least 2 %).
QList<CitationBar> barHeights(const QList<YearCount>& perYear);

// ---- Files
// ".pdf" for "Paper.PDF"; empty when the name has no extension.
QString fileExtension(const QString& name);
QString fileTypeLabel(const QString& name);
QString roleLabel(const PaperAttachment& attachment);
QString attachmentMeta(const PaperAttachment& attachment);
QString mainFileMeta(const PaperMainFile& main);
QString filesSummary(const std::optional<PaperAttachments>& files);

// ---- Exhibits
qint64 mediaCount(const QList<PaperMedia>& media, const std::optional<PaperExhibits>& exhibits);
std::optional<QString> pagesLabel(std::optional<qint64> page, std::optional<qint64> endPage = std::nullopt);
QString equationLabel(const PaperEquation& equation);

}  // namespace quorvel
