#pragma once

// What the writing assistant's pane says: its starters, the footer under the
// composer, the name of what a draft is grounded in and of the section at
// the caret. Pure functions of the pane's state.

#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "models/ask.h"
#include "models/writing.h"
#include "models/writing_assistant.h"
#include "models/writing_history.h"

namespace quorvel {

class WritingAsk;

enum class DockIntent { draft, ask };

// The pane's starters for an intent: (label, full prompt).
QList<std::pair<QString, QString>> dockStarters(DockIntent intent, const DraftRequest& request,
                                                const QString& grounding,
                                                const std::optional<OutlineSection>& topSection,
                                                const std::optional<OutlineSection>& nextSection,
                                                bool hasSelection);
// The footer line under the composer.
QString dockFooter(DockIntent intent, const std::optional<QString>& spendBlock, WritingFormat format,
                   const std::optional<AssistantQuote>& quote);
// What a draft of the request reads from, in the words of the conversation's
// folders and library.
QString dockGrounding(const WritingAsk& ask, const DraftRequest& request);
// "§2.1 Title" of the section at the caret, when there is one.
std::optional<QString> dockSectionName(const std::optional<OutlineSection>& section);

}  // namespace quorvel
