/*
 * Forwards each request of the welcome guide to the desktop services, looking the controller,
 * library or navigator up on every call and keeping no state but the services reference, which
 * must outlive this object.
 */
#include "desktop/shell/shell_guide_host.h"

#include "data/app_config.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_services.h"
#include "state/app_controller.h"
#include "state/guide/welcome_guide_controller.h"

namespace quorvel {

WelcomeGuideModel* ShellGuideHost::guide() { return &_services.app().welcomeGuide(); }

QList<Project> ShellGuideHost::projects() const { return _services.app().library().projects(); }

bool ShellGuideHost::showingProjects() const {
  return std::holds_alternative<ProjectsRoute>(_services.navigator().current());
}

void ShellGuideHost::goToProjects() { _services.navigator().go(ProjectsRoute{}); }

// Tests whether an id is present, not its value, so a paper id of 0 still opens a paper.
void ShellGuideHost::goToLibrary(const QString& projectId, std::optional<qint64> paperId) {
  _services.navigator().go(paperId ? WorkspaceRoute::paper(projectId, *paperId)
                                   : WorkspaceRoute::library(projectId));
}

void ShellGuideHost::openWebPage(const QString& path) {
  _services.openOrOffer(_services.app().config().webUri(path));
}

void ShellGuideHost::showMessage(const QString& message) { _services.showMessage(message); }

}  // namespace quorvel
