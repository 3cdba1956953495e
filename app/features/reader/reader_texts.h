#pragma once

// The fixed words of the touch readers, in one place so the tablet reader,
// the phone reader, the annotation cards and the composer say things the
// same way: kind and visibility labels, the time label of a mark, the meta
// line of a card, the markup hint, the quote copied with its reference and
// the toasts. Pure.

#include <QDateTime>
#include <QString>

#include <optional>

#include "features/reader/markup_drag_recognizer.h"
#include "features/reader/reader_values.h"

namespace quorvel {

// "Highlight", "Underline", "Strike-out", "Drawing", "Area"; any other kind
// is a "Note".
QString markKind(const QString& kind);
// "Project" for "project", "Private" for anything else.
QString visibilityLabel(const QString& visibility);
// "Just now" within a minute either way, "Today 14:05" on the same calendar
// day (or a later one), "Yesterday", "3 days ago" within a week, then "4 Mar"
// in the current year and "4 Mar 2025" before it. Days count calendar dates
// in local time, so 23:50 yesterday is "Yesterday" at 00:05. Empty for none.
QString whenLabel(const std::optional<QDateTime>& time, const QDateTime& now);
// "P. 4 · TODAY 14:05 · PROJECT"; the time part left out when empty.
QString metaLine(qint64 page, const QString& visibility, const QString& when);
// The hint over the pages while a markup tool is open; empty for other tools.
QString markupHint(mobile::FormFactor form, ReaderTool tool, const QString& colourName);
// "“quote” (Lovelace 1843, p. 4)": the quote trimmed, the author line and
// year when present, "p. 4" alone without either.
QString copyWithReference(const QString& quote, const std::optional<QString>& authors, qint64 page,
                          std::optional<int> year);
// "Marked · saved on this tablet" (or phone).
QString markedToast(mobile::FormFactor form);
QString noteSavedToast();
QString drawingSavedToast();
// Why marking, notes and replies are off: the project lets this member read.
QString readOnlyReason();

}  // namespace quorvel
