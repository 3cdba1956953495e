#pragma once

// The citation style a member keeps on this computer for one project when
// the project's own style is not theirs to change. Kept in the offline
// store under "citation_style:" and the project id.

#include <QString>

#include <QCoroTask>

#include <optional>

namespace quorvel {

class AppController;

[[nodiscard]] QString keptCitationStyleKey(const QString& projectId);
// The style id kept for the project, as stored; none when nothing is kept.
// A failed read passes on.
QCoro::Task<std::optional<QString>> keptCitationStyle(AppController& app, QString projectId);
// Keeps `styleId` for the project; a failed write passes on.
QCoro::Task<> keepCitationStyle(AppController& app, QString projectId, QString styleId);

}  // namespace quorvel
