#pragma once

// The preset editor's rules as pure functions: lengths counted in code
// points (a character outside the basic plane counts once), the limits of a
// saved preset, fresh ids, and the preview and receipt lines.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include "models/project_settings.h"

namespace quorvel {

inline constexpr int kPresetNameChars = 40;
inline constexpr int kPresetTextChars = 1000;

// The number of code points of the text.
int presetChars(const QString& text);
// The text when it has at most n code points, else its first n.
QString capPresetChars(const QString& text, int n);
// Both the trimmed name and the trimmed text hold something.
bool presetDraftValid(const QString& name, const QString& text);
// The preset as kept: name and text trimmed and held within their limits.
SummaryPreset savedPreset(const QString& id, const QString& name, const QString& text);
// "sp", the time in milliseconds and a random part below 36^4, both in base
// 36; the time is taken once and the random part drawn again until the id is
// new and not the built-in one's.
QString newPresetId(const QStringList& existing);
// The same with the time and the random source given (`draw` gives any
// whole number; it is reduced below 36^4).
QString newPresetId(const QStringList& existing, qint64 nowMs, const std::function<quint32()>& draw);
// The current text trimmed, then the example after one space (or alone),
// held within the text limit.
QString withPresetExample(const QString& current, const QString& example);
// What the editor previews for a preset: its text, or for the built-in one
// the words of the standard summary.
QString presetPreview(const SummaryPreset& preset);
// "Generated from the PDF · 4 Mar 2024 · Default instructions"; "—" for an
// unknown time.
QString summaryReceiptLine(const std::optional<QDateTime>& generatedAt, const QString& presetName);

}  // namespace quorvel
