#pragma once

// What the welcome guide needs of the desktop, answered from the shell's
// services: the guide's controller, the projects listed, the navigation the
// card's buttons make and the web pages it opens.

#include "desktop/widgets/welcome_guide_overlay.h"

namespace quorvel {

class DesktopServices;

class ShellGuideHost final : public DesktopGuideHost {
 public:
  explicit ShellGuideHost(DesktopServices& services) : _services(services) {}

  WelcomeGuideModel* guide() override;
  [[nodiscard]] QList<Project> projects() const override;
  [[nodiscard]] bool showingProjects() const override;
  void goToProjects() override;
  void goToLibrary(const QString& projectId, std::optional<qint64> paperId) override;
  void openWebPage(const QString& path) override;
  void showMessage(const QString& message) override;

 private:
  DesktopServices& _services;
};

}  // namespace quorvel
