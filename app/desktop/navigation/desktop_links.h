#pragma once

// Where something that points into the application leads on the desktop: a
// link target from a shared controller, or a link to a page of the service's
// web application (as notifications carry them). Only the path and the query
// of a link count; the first matching form wins, and what the desktop does
// not know itself goes to the shared link reader.

#include <QString>

#include <optional>

#include "desktop/navigation/desktop_route.h"
#include "state/link_target.h"

namespace quorvel {

// A route for every target.
DesktopRoute desktopRouteFor(const LinkTarget& target);
// The route a web link shows, or none when it means nothing to the desktop.
// A project id taken from a link must be a plausible id (no control
// characters, not "." or "..", at most 200 characters) or the link leads
// nowhere; request paths built from it still percent-encode it.
std::optional<DesktopRoute> desktopRouteForLink(const QString& link);
// A new Ask thread about the scope a view text names; no place when the text
// names no scope.
WorkspaceRoute newThreadAbout(const QString& projectId, const std::optional<QString>& view);

// Whether a text taken from outside can stand as a project id.
bool isPlausibleProjectId(const QString& id);

}  // namespace quorvel
