#pragma once

// The project the phone and tablet form had chosen, kept across starts in the
// local store's record "mobile_project": the start reads it for the navigator
// and keeps it in step with the navigator's project (deleted when there is
// none, as after a sign-out).

#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class LocalStore;
class MobileNavigator;

inline constexpr const char* mobileProjectKey = "mobile_project";

// The stored project, or none when there is none or it is empty.
QCoro::Task<std::optional<QString>> readMobileProject(LocalStore& store);
// From now on every change of the navigator's project is written (or the
// record deleted); the store must outlive the navigator's changes.
void persistMobileProject(MobileNavigator& navigator, LocalStore& store);

}  // namespace quorvel
