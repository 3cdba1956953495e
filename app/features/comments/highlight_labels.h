#pragma once

// A project's colour labels for marks, as plain values the views turn into
// colours: the five defaults and the project's own palette read leniently
// over them.

#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

struct HighlightLabel {
  QString key;
  QString name;
  // 0xAARRGGBB.
  quint32 dot = 0;
  quint32 tint = 0;

  bool operator==(const HighlightLabel&) const = default;
};

// "1" Key claim, "2" Method, "3" Evidence, "4" Disagree, "5" Open question.
const QList<HighlightLabel>& defaultHighlightLabels();
// The default with that key, else the first default.
const HighlightLabel& defaultHighlightLabel(const QString& key);

// "#RRGGBB", "RRGGBB" or "AARRGGBB" (one "#" dropped, then trimmed) as
// 0xAARRGGBB; none for any other text.
std::optional<quint32> parseHexArgb(const QString& text);

// The palette of the service's answer ("entries"), each entry taking what it
// lacks from the default label of its key; empty when the answer lists none.
QList<HighlightLabel> paletteFromAnswer(const Json& answer);

}  // namespace quorvel
