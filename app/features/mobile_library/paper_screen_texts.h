#pragma once

// The words of the phone and tablet paper screen that depend on nothing but
// the paper, the route stack and the project's rights: the authors and facts
// lines of the header, the back link's label, the regeneration footer's
// reason and the offline button's label.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

#include "features/mobile/mobile_route.h"

namespace quorvel {

class AppConfig;
class Paper;

// "Unknown authors"; one to three joined by ", "; the first three and " et al.".
QString paperAuthorsLine(const QList<QString>& authors);
// The year, the venue in capitals and "SIG " with the rounded significance,
// those that exist, joined by " · "; empty when none does.
QString paperFactsLine(const Paper& paper);
// The page the back link returns to: the route below `shown` in its tab's
// stack ("Notifications", "Discover", "Search"), else "Library".
QString paperBackLabel(const mobile::RouteStack& stack, const mobile::MobileRoute& shown);
// Why the summary cannot be regenerated now; none when it can.
std::optional<QString> regenerateFooterReason(bool online, bool maySpend,
                                              const std::optional<QString>& payerName);

// The project's processing settings on the web ("tab" set to "processing",
// the place's other query items kept); none when the place has no address.
std::optional<QUrl> presetSettingsWebUri(const AppConfig& config, const QString& projectId);

}  // namespace quorvel
