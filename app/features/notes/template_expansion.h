#pragma once

// A note template filled in on this computer from a kept paper and its
// summary: {{title}}, {{authors}}, {{year}} and {{summary.*}}.

#include <QString>

#include <optional>

#include "models/paper.h"

namespace quorvel {

// Every "{{name}}" (letters a to z, "_" and ".") becomes its trimmed value;
// an empty or unknown "summary." name becomes a line saying no summary is
// available yet, any other empty or unknown name disappears. Everything else
// stays as written.
QString expandNoteTemplate(const QString& body, const Paper& paper,
                           const std::optional<SummaryData>& summary);

}  // namespace quorvel
