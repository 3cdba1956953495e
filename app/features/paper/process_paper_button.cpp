/*
 * Works out the button's face from the arguments alone, keeping no state and sending nothing. The
 * project gives the right to spend, the archive state, the payer's name and the settings to quote
 * for; the catalogue turns those into a cost, and one chain of conditions picks the tooltip.
 */
#include "features/paper/process_paper_button.h"

#include "models/credit_catalogue.h"
#include "models/json_helpers.h"
#include "models/json_reading.h"
#include "models/project_settings.h"

namespace quorvel {

ProcessPaperButtonFace processPaperButtonFace(const Paper& paper, bool online,
                                              const std::optional<Project>& project,
                                              const std::optional<CreditCatalogue>& catalogue, bool busy) {
  ProcessPaperButtonFace face;
  const bool maySpend = project && project->can(QStringLiteral("credits.spend"));
  const bool archived = project && project->isArchived();
  QString payer = QStringLiteral("the owner");
  if (project && project->raw()) {
    if (auto owner = jsonString(jsonMember(*project->raw(), "owner_name")); owner && !owner->isEmpty())
      payer = *owner;
  }
  if (catalogue) {
    // Without a project the settings are read from a null value, so a price is still quoted.
    const ProjectSettingsValues settings = ProjectSettingsValues::fromJson(
        project && project->raw() ? jsonMember(*project->raw(), "settings") : Json());
    face.cost =
        catalogue->quoteForPaper(paper, QuoteSettings{settings.summaryDepth(), settings.resolveReferences()});
  }
  face.busy = busy;
  // An unknown cost doesn't disable the button, since its tooltip invites a press to retry.
  face.pressable = online && maySpend && !archived;
  // The first match wins: an archived project seen offline shows the connection text.
  if (!online) {
    face.tooltip =
        QStringLiteral("Processing needs a connection. Saved papers and library edits still work offline.");
  } else if (archived) {
    face.tooltip = QStringLiteral("Archived projects are read-only.");
  } else if (maySpend && !face.cost) {
    face.tooltip = QStringLiteral("The price is loading. Click to retry if it is unavailable.");
  } else if (!maySpend) {
    face.tooltip = QStringLiteral("Only members allowed to spend ") + payer +
                   QStringLiteral("’s credits can run this. Ask ") + payer + QStringLiteral(" for access.");
  }
  return face;
}

}  // namespace quorvel
