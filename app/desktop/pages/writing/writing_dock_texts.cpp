/*
 * Turns the pane's state into its words, from the arguments alone and without keeping anything
 * between calls. The intent picks the set of texts, and the optional values then add to it: an
 * absent section, selection or quote leaves its part out instead of showing a gap. The name of the
 * grounding is made separately from the conversation's folders, and the starters take such a name
 * as a ready string.
 */
#include "desktop/pages/writing/writing_dock_texts.h"

#include "desktop/pages/writing/draft_parts.h"
#include "features/writing/writing_ask.h"
#include "models/answer_text.h"

namespace quorvel {

// Draft intent gives one to three starters and does not read the selection; ask intent gives
// three, or four with a selection, and does not read the sections.
QList<std::pair<QString, QString>> dockStarters(DockIntent intent, const DraftRequest& request,
                                                const QString& grounding,
                                                const std::optional<OutlineSection>& topSection,
                                                const std::optional<OutlineSection>& nextSection,
                                                bool hasSelection) {
  QList<std::pair<QString, QString>> out;
  if (intent == DockIntent::draft) {
    const QString target = draftTargetName(request.target);
    // The grounding shows in the label alone; the prompt speaks of "the grounded papers" whatever
    // it is.
    out.append({QStringLiteral("Draft ") + target + QStringLiteral(" from ") + grounding,
                QStringLiteral("Draft ") + target + QStringLiteral(" from the grounded papers.")});
    if (topSection) {
      out.append({QStringLiteral("Expand \u00A7") + topSection->number(),
                  QStringLiteral("Expand \u00A7") + topSection->number() + QLatin1Char(' ') +
                      topSection->title() + QLatin1Char('.')});
      // Nested because the prompt names both sections: from "Methods" to section 3, "Results", the
      // label is "Bridge into §3 Results" and the prompt "Write a transition from Methods into
      // Results."
      if (nextSection) {
        out.append({QStringLiteral("Bridge into \u00A7") + nextSection->number() + QLatin1Char(' ') +
                        nextSection->title(),
                    QStringLiteral("Write a transition from ") + topSection->title() +
                        QStringLiteral(" into ") + nextSection->title() + QLatin1Char('.')});
      }
    }
    return out;
  }
  out.append({QStringLiteral("What am I missing?"),
              QStringLiteral("What does the library cover that this section does not mention yet?")});
  out.append({QStringLiteral("Summarise this section"),
              QStringLiteral("Summarise what the library says about this section.")});
  out.append({QStringLiteral("Who disagrees?"),
              QStringLiteral("Which papers in the library disagree with each other about what this section "
                             "claims?")});
  if (hasSelection) {
    out.append({QStringLiteral("Cite the selection"),
                QStringLiteral("Which papers in the library support this passage?")});
  }
  return out;
}

QString dockFooter(DockIntent intent, const std::optional<QString>& spendBlock, WritingFormat format,
                   const std::optional<AssistantQuote>& quote) {
  // A spend block replaces the whole line in both intents, hints and balance included.
  if (spendBlock) return spendBlock->toUpper();
  // Carries its own leading separator, so it can be appended as it is, or be empty when there is
  // no quote.
  const QString balance =
      quote ? QStringLiteral(" \u00B7 ") + groupedNumber(quote->balance()) + QStringLiteral(" CR LEFT")
            : QString();
  if (intent == DockIntent::ask)
    return QStringLiteral("\u23CE SEND \u00B7 CITES THIS PROJECT ONLY") + balance;
  // Decides two words that belong together: plain text pairs with CITATIONS, and any other
  // format's label with REFS.BIB.
  const bool plain = format == WritingFormat::plain;
  return QStringLiteral("DRAFTS LAND IN ") +
         (plain ? QStringLiteral("PLAIN TEXT") : format.label().toUpper()) +
         QStringLiteral(" \u00B7 KEYS FROM ") +
         (plain ? QStringLiteral("CITATIONS") : QStringLiteral("REFS.BIB")) + balance;
}

QString dockGrounding(const WritingAsk& ask, const DraftRequest& request) {
  QList<FolderNode> folders;
  for (const FlatFolder& entry : ask.folders()) folders.append(entry.folder);
  // A library total that is absent is passed as 0.
  return groundingLabel(request, folders, ask.libraryTotal().value_or(0));
}

std::optional<QString> dockSectionName(const std::optional<OutlineSection>& section) {
  if (!section) return std::nullopt;
  // Trimmed for a section without a title: "§2.1 " becomes "§2.1".
  return (QStringLiteral("\u00A7") + section->number() + QLatin1Char(' ') + section->title()).trimmed();
}

}  // namespace quorvel
