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

class MobileWelcomeGuide : public QObject {
  Q_OBJECT
 public:
  // `shell` is the widget the layer covers; both outlive the host.
  MobileWelcomeGuide(MobileServices& services, QWidget* shell);
  ~MobileWelcomeGuide() override;

  [[nodiscard]] WelcomeGuideLayer* layer() const { return _layer; }
  // Whether a sheet, a dialog or a panel covers the shell now.
  [[nodiscard]] bool covered() const;
  // The first-run check; runs on every change of what it reads.
  void check();

 private:
  void next();
  void back();
  void toStart();

  MobileServices& _services;
  QPointer<QWidget> _shell;
  WelcomeGuideLayer* _layer = nullptr;
  bool _starting = false;
};

}  // namespace quorvel
