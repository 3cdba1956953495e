#pragma once

// Texts and look-ups of the writing page that need no window: the outline
// section that holds a line, the preview of a stored version, and the counted
// nouns of the sidebar and the dialogs.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/writing.h"
#include "models/writing_history.h"

namespace quorvel {

// The last section of the file that starts at or before `line` (from 1).
std::optional<OutlineSection> sectionAt(const QList<OutlineSection>& sections, const QString& fileId,
                                        qint64 line);
// The last such section at the top level, else sectionAt's answer.
std::optional<OutlineSection> topSectionAt(const QList<OutlineSection>& sections, const QString& fileId,
                                           qint64 line);

// How deep a stored rich document may nest before its preview shows the
// stored text as it is.
inline constexpr int maxPreviewDepth = 128;
// A version's content as its preview shows it: source text as it is, a Plain
// document's JSON flattened to its text.
QString versionPreviewText(WritingFormat format, const QString& content);

// The note of the last build of a LaTeX or Typst writing: "NOT BUILT" or
// "BUILT 2s" for LaTeX (whole seconds, at least 1), "LIVE" or "LIVE · 1.2s",
// "LIVE · 999ms" for Typst. No duration means no successful build.
QString builtLabel(WritingFormat format, std::optional<qint64> durationMs);

// The status bar's build note and its tooltip.
struct BuildNote {
  QString note;
  QString tooltip;
  friend bool operator==(const BuildNote&, const BuildNote&) = default;
};
// `engineLabel` is the compile status's engine label, else the engine's;
// `compiledAt` the time of the shown PDF's compile, in local time.
BuildNote buildNote(WritingFormat format, bool engineAvailable, std::optional<qint64> succeededMs,
                    const QString& engineLabel, const std::optional<QDateTime>& compiledAt);

// "1 paper", "2 papers": `singular` with an "s" unless the count is 1.
QString countedNoun(qint64 count, const QString& singular);

}  // namespace quorvel
