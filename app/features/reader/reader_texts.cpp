/*
 * Builds the display strings of the reader from plain values: mark kinds, visibility, relative
 * times, hints, toasts and a quote with its reference. The functions keep no state and take the
 * current time as an argument, so the same input gives the same text under the same locale and
 * time zone. A card's line is put together in two steps: the result of whenLabel goes into
 * metaLine as its time part, and an empty result makes that part disappear.
 */
#include "features/reader/reader_texts.h"

#include <QLocale>
#include <QStringList>

#include <cstdlib>

namespace quorvel {

QString markKind(const QString& kind) {
  if (kind == u"highlight") return QStringLiteral("Highlight");
  if (kind == u"underline") return QStringLiteral("Underline");
  if (kind == u"strike") return QStringLiteral("Strike-out");
  if (kind == u"ink") return QStringLiteral("Drawing");
  if (kind == u"area") return QStringLiteral("Area");
  return QStringLiteral("Note");
}

QString visibilityLabel(const QString& visibility) {
  return visibility == u"project" ? QStringLiteral("Project") : QStringLiteral("Private");
}

QString whenLabel(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time || !time->isValid()) return {};
  const QDateTime local = time->toLocalTime();
  const QDateTime here = now.toLocalTime();
  // Tested before the calendar days, so a mark made at 23:59:40 and seen at 00:00:10 is "Just now"
  // and not "Yesterday".
  if (std::llabs(local.secsTo(here)) < 60) return QStringLiteral("Just now");
  const qint64 days = local.date().daysTo(here.date());
  // A time later than now gives zero or negative days and lands here too.
  if (days < 1) return QStringLiteral("Today ") + local.toString(QStringLiteral("HH:mm"));
  if (days == 1) return QStringLiteral("Yesterday");
  // Comes before the year test: 30 December seen on 3 January is "4 days ago", without a year.
  if (days < 7) return QString::number(days) + QStringLiteral(" days ago");
  const QLocale locale;
  if (local.date().year() == here.date().year())
    return locale.toString(local.date(), QStringLiteral("d MMM"));
  // Qt 6.4 knows no one-letter year: "yyyy" is the full year.
  return locale.toString(local.date(), QStringLiteral("d MMM yyyy"));
}

QString metaLine(qint64 page, const QString& visibility, const QString& when) {
  QStringList parts{QStringLiteral("P. ") + QString::number(page)};
  if (!when.isEmpty()) parts << when.toUpper();
  // Same rule as visibilityLabel, in capitals: a value other than "project" reads as private.
  // Change the two together.
  parts << (visibility == u"project" ? QStringLiteral("PROJECT") : QStringLiteral("PRIVATE"));
  return parts.join(QStringLiteral(" · "));
}

QString markupHint(mobile::FormFactor form, ReaderTool tool, const QString& colourName) {
  const bool tablet = form == mobile::FormFactor::tablet;
  switch (tool) {
    case ReaderTool::pen:
      return tablet ? QStringLiteral("Pencil draws · fingers scroll")
                    : QStringLiteral("Draw with one finger · scroll with two");
    case ReaderTool::eraser:
      return QStringLiteral("Tap a mark to erase it");
    case ReaderTool::highlight:
    case ReaderTool::underline:
    case ReaderTool::strike:
      return (tablet ? QStringLiteral("Pencil marks text · ") : QStringLiteral("Drag across text · ")) +
             colourName;
    // The remaining tools, such as note, arrow or area, have no hint.
    default:
      return {};
  }
}

QString copyWithReference(const QString& quote, const std::optional<QString>& authors, qint64 page,
                          std::optional<int> year) {
  QStringList parts;
  // An empty author string counts as absent; otherwise the join would leave a stray space before
  // the year.
  if (authors && !authors->isEmpty()) parts << *authors;
  if (year) parts << QString::number(*year);
  const QString pageRef = QStringLiteral("p. ") + QString::number(page);
  const QString reference = parts.isEmpty() ? pageRef : parts.join(u' ') + QStringLiteral(", ") + pageRef;
  return QStringLiteral("\u201C") + quote.trimmed() + QStringLiteral("\u201D (") + reference + u')';
}

QString markedToast(mobile::FormFactor form) {
  return QStringLiteral("Marked · saved on this ") +
         (form == mobile::FormFactor::tablet ? QStringLiteral("tablet") : QStringLiteral("phone"));
}

QString noteSavedToast() { return QStringLiteral("Note saved on this tablet · queued to sync"); }

QString drawingSavedToast() { return QStringLiteral("Drawing saved on this tablet"); }

QString readOnlyReason() {
  return QStringLiteral(
      "You can read this paper, but this project doesn\u2019t let you mark it up or reply.");
}

}  // namespace quorvel
