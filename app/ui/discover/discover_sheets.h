#pragma once

// The Discover sheets of phones and tablets: the folder a candidate goes to
// and what the candidates are found from. Shown from the bottom on phones and
// as a form sheet 460 wide on tablets.

#include <QString>
#include <QVariant>
#include <QWidget>

#include <functional>
#include <optional>

#include "features/discover/discover_actions.h"
#include "features/discover/discover_controller.h"
#include "features/discover/discover_format.h"
#include "models/discover.h"

namespace quorvel::mobile {

inline constexpr double kDiscoverFormSheetWidth = 460;

// The tablet form: a window at least 760 wide whose shorter side is 500 or more.
bool discoverOnTablet(const QWidget* context);
void showDiscoverSheet(QWidget* context, QWidget* content,
                       std::function<void(std::optional<QVariant>)> onClosed = {});

// What an empty Discover list says, with its action button when the copy has
// an action and a callback is given (a filter sign for loosening, run-again
// otherwise).
QWidget* discoverEmptyState(const DiscoverEmptyCopy& copy, std::function<void()> onAction = {});

// "Add to folder": one row per folder of the view, "SUGGESTED" on the
// candidate's suggested folder, the check on the one it goes to now; a tap
// records the pick (when the id is a number) and closes.
QWidget* discoverFolderSheet(DiscoverController& controller, const Candidate& candidate);

// "Look for papers like": the seed options of the view, then for a paper,
// folder or draft with two or more items the item; `onSeed` gets the chosen
// seed as the sheet closes.
QWidget* discoverSeedSheet(DiscoverController& controller, const QString& words,
                           std::function<void(const DiscoverSeed&)> onSeed);

// "Narrow it down": the published-since, citation and match chips, open
// access only, the sources a scan searches, "Reset" while a counted filter is
// changed, and "Show n new papers", which closes it. Every change applies at
// once; the sheet follows the controller while it is open.
QWidget* discoverFilterSheet(DiscoverController& controller, DiscoverActions actions);

}  // namespace quorvel::mobile
