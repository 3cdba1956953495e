#pragma once

// The welcome guide on the desktop: which widgets each step rings, what the
// card's buttons do (moving the desktop to the page a step talks about) and
// how the guide is reopened from the user menu.

#include <QCoroTask>

#include "widgets/welcome_guide.h"

namespace quorvel {

// What the desktop binding needs of the desktop's services and navigation.
class DesktopGuideHost {
 public:
  virtual ~DesktopGuideHost() = default;
  [[nodiscard]] virtual WelcomeGuideModel* guide() = 0;
  [[nodiscard]] virtual QList<Project> projects() const = 0;
  [[nodiscard]] virtual bool showingProjects() const = 0;
  virtual void goToProjects() = 0;
  // The project's library, with a paper open when one is given.
  virtual void goToLibrary(const QString& projectId, std::optional<qint64> paperId) = 0;
  // Opens a page of the web application (a path under its base address).
  virtual void openWebPage(const QString& path) = 0;
  virtual void showMessage(const QString& message) = 0;
};

class DesktopWelcomeGuide : public WelcomeGuideLayer {
  Q_OBJECT
 public:
  DesktopWelcomeGuide(DesktopGuideHost* host, QWidget* window);

  // The rings and card sides of the five steps.
  static QList<GuideTarget> targets();
  // Opens the guide again from the menu, or says why it cannot open.
  static void reopen(DesktopGuideHost& host);
  static QString holdMessage(GuideHold hold);

 private:
  QCoro::Task<> next();
  void back();

  DesktopGuideHost* _host;
};

}  // namespace quorvel
