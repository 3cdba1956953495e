#pragma once

// The reader's text formatting: relative times, mark labels and counts, and
// the paper byline. Plain functions without state.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace quorvel {

class AnnotationMark;

// How long ago `time` was, seen from `now`: "just now" under a minute (and for
// any time ahead of `now`), then whole minutes, hours, days, weeks, months or
// years followed by " ago".
QString relativeWhen(const QDateTime& time, const QDateTime& now);
// The same, from the local clock's present moment.
QString relativeWhen(const QDateTime& time);

// The mark's tags that are non-empty texts, in order, neither trimmed nor
// normalised.
QList<QString> markTags(const AnnotationMark& mark);
// The drawn strokes of an ink mark; none for a mark without an ink object.
std::optional<qsizetype> strokeCount(const AnnotationMark& mark);
// "Highlight", "Underline", "Arrow", "Drawing", ... and, with a colour name,
// the colour: a highlight by the colour name alone, any other mark as
// "Label · colour".
QString markKindLabel(const AnnotationMark& mark, const std::optional<QString>& colourName);
// "Smith", "Smith and Jones", "Smith et al." joined with the year by " · ".
QString readerByline(const QList<QString>& authors, std::optional<qint64> year);

}  // namespace quorvel
