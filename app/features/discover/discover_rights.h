#pragma once

// What the signed-in user may do in a project's Discover, read from the one
// project permission rule. The desktop page and the phone and tablet screens
// both take their controls from it, so a viewer, a role without library
// rights or an archived project sees no control that the service would only
// refuse.

#include <optional>

#include "models/project.h"

namespace quorvel {

// Each false on an archived project and without a project record.
struct DiscoverRights {
  bool canAdd = false;   // add candidates, run a scan, search by a question
  bool canEdit = false;  // shortlist, dismiss and restore, the weekly alert
  bool canDelete = false;
  bool canSpend = false;  // an add that processes the full text costs credits
  [[nodiscard]] bool canUndo() const { return canDelete && canEdit; }
  friend bool operator==(const DiscoverRights&, const DiscoverRights&) = default;
};
DiscoverRights discoverRights(const std::optional<Project>& project);

}  // namespace quorvel
