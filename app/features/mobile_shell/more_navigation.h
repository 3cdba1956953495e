#pragma once

// Where the tablet's "More" drawer stands and where its rows lead: the row the
// navigator's current tab and top route correspond to, the paper the reader
// row opens, and what choosing a row does to the navigator.

#include <optional>

#include "features/mobile/mobile_route.h"
#include "features/mobile_shell/more_destinations.h"

namespace quorvel {

class CaptureController;
class MobileNavigator;

// The tab of the five rail rows, else none.
std::optional<mobile::MobileTab> moreRailTab(MoreDestination destination);
// The web place of the five hand-off rows, else none.
std::optional<mobile::WebPlace> moreWebPlace(MoreDestination destination);

std::optional<MoreDestination> currentMoreDestination(mobile::MobileTab tab, const mobile::MobileRoute& top);
// The paper of the route nearest the top that is a reader or a paper.
std::optional<qint64> readerPaperIn(const mobile::RouteStack& stack);

// What a row does when it is not one of the account actions (feedback, the
// welcome guide, account deletion), which the drawer's view runs itself:
// a rail row selects its tab, a hand-off row shows its web page, "Reader"
// opens the library's paper in the reader, "Share to import" starts an empty
// capture for the current project, and the others show their page.
// Answers false for the account actions.
bool chooseMoreDestination(MoreDestination destination, MobileNavigator& navigator,
                           CaptureController& captures);

}  // namespace quorvel
