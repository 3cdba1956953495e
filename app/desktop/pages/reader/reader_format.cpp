/*
 * Turns times, marks and author lists into the short texts the reader shows. Mark details are read
 * from the mark's raw JSON through the wire classes, with absent values replaced by an empty list
 * or a default label. strokesOf is the common step behind strokeCount and markKindLabel, so a
 * drawing's count and its label rest on the same strokes.
 */
#include "desktop/pages/reader/reader_format.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

#include "models/annotation_mark.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {

namespace {

// Only a count of exactly 1 is singular: 1 and "day" give "1 day ago", 3 and "week" give "3 weeks
// ago".
QString ago(qint64 count, const char* unit) {
  return QStringLiteral("%1 %2%3 ago")
      .arg(count)
      .arg(QLatin1String(unit))
      .arg(count == 1 ? QLatin1String() : QLatin1String("s"));
}

}  // namespace

QString relativeWhen(const QDateTime& time, const QDateTime& now) {
  // Each unit is the truncated quotient of the one before, so 119 seconds
  // read as one minute and 47 hours as one day.
  const qint64 micros = time.msecsTo(now) * 1000;
  if (micros < 0) return QStringLiteral("just now");
  const qint64 seconds = micros / 1'000'000;
  const qint64 minutes = seconds / 60;
  const qint64 hours = minutes / 60;
  const qint64 days = hours / 24;
  if (seconds < 60) return QStringLiteral("just now");
  if (minutes < 60) return ago(minutes, "minute");
  if (hours < 24) return ago(hours, "hour");
  if (days < 7) return ago(days, "day");
  if (days < 28) return ago(days / 7, "week");
  // 28 and 29 days divide to 0 months, which max lifts to 1; 359 days give 359 / 30 = 11.
  if (days < 360) return ago(std::max<qint64>(1, days / 30), "month");
  // 360 to 364 days divide to 0 years and are lifted to 1; 729 days still read as 1 year.
  return ago(std::max<qint64>(1, days / 365), "year");
}

QList<QString> markTags(const AnnotationMark& mark) {
  QList<QString> tags;
  for (const QString& tag : AnnotationWire(mark.raw()).tags().value_or(QList<QString>()))
    if (!tag.isEmpty()) tags.append(tag);
  return tags;
}

namespace {

// No value means there is no ink object; an empty list means there is one without usable strokes.
// Entries that are null or not objects are left out, so three entries with one null count as 2.
std::optional<QList<JsonPtr>> strokesOf(const AnnotationMark& mark) {
  const std::optional<JsonPtr> ink = AnnotationWire(mark.raw()).ink();
  if (!ink || !*ink || !(*ink)->is_object()) return std::nullopt;
  QList<JsonPtr> strokes;
  for (const JsonPtr& stroke : AnnotationInkWire(*ink).strokes().value_or(QList<JsonPtr>()))
    if (stroke && stroke->is_object()) strokes.append(stroke);
  return strokes;
}

}  // namespace

std::optional<qsizetype> strokeCount(const AnnotationMark& mark) {
  const auto strokes = strokesOf(mark);
  if (!strokes) return std::nullopt;
  return strokes->size();
}

QString markKindLabel(const AnnotationMark& mark, const std::optional<QString>& colourName) {
  const QString& kind = mark.kind();
  QString base;
  if (kind == u"ink") {
    // Holds the distinct shapes: two arrows leave one entry and read "Arrow", while an arrow and a
    // stroke without a shape leave "arrow" and "path" and read "Drawing". Ink without strokes
    // leaves the set empty and also reads "Drawing".
    QSet<QString> shapes;
    for (const JsonPtr& stroke : strokesOf(mark).value_or(QList<JsonPtr>())) {
      const QString shape = AnnotationStrokeWire(stroke).shape().value_or(QString());
      shapes.insert(shape.isEmpty() ? QStringLiteral("path") : shape);
    }
    const bool single = shapes.size() == 1;
    if (single && shapes.contains(QStringLiteral("arrow"))) {
      base = QStringLiteral("Arrow");
    } else if (single && shapes.contains(QStringLiteral("ellipse"))) {
      base = QStringLiteral("Ellipse");
    } else {
      base = QStringLiteral("Drawing");
    }
  } else if (kind == u"underline") {
    base = QStringLiteral("Underline");
  } else if (kind == u"strike") {
    base = QStringLiteral("Strike-through");
  } else if (kind == u"note") {
    base = QStringLiteral("Note");
  } else if (kind == u"area") {
    base = QStringLiteral("Area");
  } else {
    base = QStringLiteral("Highlight");
  }
  if (!colourName) return base;
  // Tests the kind, not the label: an unknown kind also gets "Highlight" as its base but keeps it
  // in front of the colour.
  if (kind == u"highlight") return *colourName;
  return base + QStringLiteral(" \u00B7 ") + *colourName;
}

QString readerByline(const QList<QString>& authors, std::optional<qint64> year) {
  static const QRegularExpression space(QStringLiteral("\\s+"));
  QList<QString> names;
  for (const QString& author : authors) {
    const QString trimmed = author.trimmed();
    if (trimmed.isEmpty()) continue;
    // The last word stands for the author. `trimmed` is not empty here, so the split has at least
    // one part and last() is valid.
    names.append(trimmed.split(space, Qt::SkipEmptyParts).last());
  }
  QString part;
  if (names.size() == 1) {
    part = names.first();
  } else if (names.size() == 2) {
    part = names[0] + QStringLiteral(" and ") + names[1];
  } else if (names.size() >= 3) {
    part = names.first() + QStringLiteral(" et al.");
  }
  // Joining only the pieces that exist avoids a stray separator; with neither authors nor year the
  // result is empty.
  QList<QString> pieces;
  if (!part.isEmpty()) pieces.append(part);
  if (year) pieces.append(QString::number(*year));
  return pieces.join(QStringLiteral(" \u00B7 "));
}

QString relativeWhen(const QDateTime& time) { return relativeWhen(time, QDateTime::currentDateTimeUtc()); }

}  // namespace quorvel
