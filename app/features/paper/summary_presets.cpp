/*
 * Holds the preset rules as functions over strings, with lengths counted in code points so that a
 * cut never splits a surrogate pair. Saving and adding an example both go through the same cap,
 * and fresh ids come from a time stem plus a random part that is drawn until it is free.
 */
#include "features/paper/summary_presets.h"

#include <QRandomGenerator>

#include "features/paper/paper_text_format.h"

namespace quorvel {

namespace {

constexpr quint32 kRandomBound = 36u * 36u * 36u * 36u;  // 1,679,616

// The UTF-16 length of the first n code points of the text.
qsizetype unitsOf(const QString& text, int n) {
  // A surrogate without its partner counts as one point. If the text ends before n points, the
  // result is its full length.
  qsizetype units = 0;
  for (int points = 0; points < n && units < text.size(); ++points) {
    const bool pair =
        text.at(units).isHighSurrogate() && units + 1 < text.size() && text.at(units + 1).isLowSurrogate();
    units += pair ? 2 : 1;
  }
  return units;
}

}  // namespace

int presetChars(const QString& text) {
  int points = 0;
  // Pairs are recognised as in unitsOf; the two must agree, or capPresetChars would measure by one
  // rule and cut by another.
  for (qsizetype i = 0; i < text.size(); ++i, ++points) {
    if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) ++i;
  }
  return points;
}

QString capPresetChars(const QString& text, int n) {
  if (presetChars(text) <= n) return text;
  return text.left(unitsOf(text, n));
}

bool presetDraftValid(const QString& name, const QString& text) {
  return !name.trimmed().isEmpty() && !text.trimmed().isEmpty();
}

SummaryPreset savedPreset(const QString& id, const QString& name, const QString& text) {
  // Trimming comes first so that outer blanks don't use up the limit. A cut just after a space
  // leaves that space at the end.
  return SummaryPreset{id, capPresetChars(name.trimmed(), kPresetNameChars),
                       capPresetChars(text.trimmed(), kPresetTextChars)};
}

QString newPresetId(const QStringList& existing, qint64 nowMs, const std::function<quint32()>& draw) {
  const QString stem = QStringLiteral("sp") + QString::number(nowMs, 36);
  // There is no limit on tries, so draw must sooner or later give a free value. A draw of
  // 1,679,621 reduces to 5 and adds the digit "5".
  for (;;) {
    const QString id = stem + QString::number(draw() % kRandomBound, 36);
    if (!existing.contains(id) && id != SummaryPreset::builtin().id) return id;
  }
}

QString newPresetId(const QStringList& existing) {
  // One generator for every call, seeded once; the ids only need to differ.
  static QRandomGenerator generator(QRandomGenerator::global()->generate());
  // These draws are already below the bound, so the reduction leaves them as they are.
  return newPresetId(existing, QDateTime::currentMSecsSinceEpoch(),
                     [] { return generator.bounded(kRandomBound); });
}

QString withPresetExample(const QString& current, const QString& example) {
  const QString trimmed = current.trimmed();
  // The cap cuts from the end, so the example is what gets lost: 999 characters plus the space
  // fill the limit of 1000.
  const QString joined = trimmed.isEmpty() ? example : trimmed + QLatin1Char(' ') + example;
  return capPresetChars(joined, kPresetTextChars);
}

QString presetPreview(const SummaryPreset& preset) {
  // The id decides, not the text.
  if (preset.id == SummaryPreset::builtin().id)
    return QStringLiteral("No custom instructions. quorvel’s standard summary at the depth set above.");
  return preset.text;
}

QString summaryReceiptLine(const std::optional<QDateTime>& generatedAt, const QString& presetName) {
  return QStringLiteral("Generated from the PDF · ") + shortDay(generatedAt) + QStringLiteral(" · ") +
         presetName + QStringLiteral(" instructions");
}

}  // namespace quorvel
