#pragma once

// Texts and look-ups of the writing page that need no window: the outline
// section that holds a line, the preview of a stored version, and the counted
// nouns of the sidebar and the dialogs.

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

// "1 paper", "2 papers": `singular` with an "s" unless the count is 1.
QString countedNoun(qint64 count, const QString& singular);

}  // namespace quorvel
