#pragma once

// The phone and tablet host of the welcome guide: it starts the guide on a
// first run (never while a sheet, a dialog or a side panel covers the shell),
// moves the navigation along with the steps, opens the help page and hands
// the layer its actions. The steps' rings need their anchors on screen; a
// step whose anchors are not there shows its card alone.

#include <QPointer>

#include "design/kit_widget.h"

namespace quorvel {

class MobileServices;
class WelcomeGuideLayer;
struct GuideTarget;
namespace mobile {
enum class FormFactor;
}

// What each of the five steps rings on a phone or a tablet, and where the
// tablet's card may stand beside it.
QList<GuideTarget> mobileGuideTargets(mobile::FormFactor form);

class MobileWelcomeGuide : public QObject {
  Q_OBJECT
 public:
  // `shell` is the widget the layer covers; both outlive the host.
  MobileWelcomeGuide(MobileServices& services, QWidget* shell);
  ~MobileWelcomeGuide() override;

  [[nodiscard]] WelcomeGuideLayer* layer() const;
  // Whether a sheet, a dialog or a panel covers the shell now.
  [[nodiscard]] bool covered() const;
  // The first-run check; runs on every change of what it reads.
  void check();
  // Where the guide's first step begins: the tablet's projects, the phone's
  // library of the sample project.
  static void goToStart(MobileServices& services);

 private:
  void next();
  void back();
  void toStart();
  void followForm();

  MobileServices& _services;
  QPointer<QWidget> _shell;
  QPointer<WelcomeGuideLayer> _layer;
  mobile::FormFactor _form{};
  bool _starting = false;
};

}  // namespace quorvel
