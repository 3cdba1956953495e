#pragma once

// A shown, active window for tests of the kit's dialogs and of the pages'
// dialogs built on them, with lookups into the dialog on top.

#include <QApplication>
#include <QPoint>
#include <QWidget>

#include <memory>

#include "design/kit_test_support.h"
#include "desktop/widgets/d_button.h"
#include "test_support.h"
#include "widgets/modal_route.h"

namespace quorvel::test {

class OverlayHostTest : public KitTest {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    window = std::make_unique<QWidget>();
    window->resize(800, 600);
    window->show();
    QApplication::setActiveWindow(window.get());
  }
  void TearDown() override {
    window.reset();
    KitTest::TearDown();
  }
  static ModalRoute* topRoute() {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last();
  }
  static DButton* buttonLabelled(QWidget* root, const QString& label) {
    for (auto* button : root->findChildren<DButton*>())
      if (button->label() == label) return button;
    return nullptr;
  }
  // Clicks the barrier well outside the dialog.
  static void clickBarrier() { click(topRoute(), QPoint(5, 5)); }

  std::unique_ptr<QWidget> window;
};

}  // namespace quorvel::test
