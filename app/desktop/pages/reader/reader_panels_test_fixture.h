/*
 * Gives each test a themed, visible and active host window, and closes leftover modal routes
 * before that window is destroyed. Code under test takes its dependencies from services(), whose
 * callbacks write into the fixture's fields, so a test acts on a widget and then reads those
 * fields.
 */
#pragma once

// The reader's panels and dialogs over one open paper of the fixture service:
// the reader controller fixture, the desktop theme and fonts, a window to host
// widgets, and reader services that record copies and saves.

#include <QApplication>
#include <QWidget>

#include <memory>

#include "design/kit_test_assets.h"
#include "design/quorvel_theme.h"
#include "desktop/pages/reader/reader_services.h"
#include "features/reader/reader_test_fixture.h"
#include "state/toasts.h"
#include "widgets/modal_route.h"

namespace quorvel::test {

class ReaderPanelsTest : public ReaderControllerTest {
 protected:
  void SetUp() override {
    ReaderControllerTest::SetUp();
    useTestAssets();
    applyApplicationTheme(buildDesktopTheme(Brightness::light, {}));
    window = std::make_unique<QWidget>();
    window->resize(1200, 800);
    window->show();
    QApplication::setActiveWindow(window.get());
  }
  void TearDown() override {
    // Routes are closed and pending events run while the window still exists, before the theme and
    // the base fixture are taken down.
    for (ModalRoute* route : ModalRoute::openRoutes()) route->close();
    QCoreApplication::processEvents();
    window.reset();
    applyApplicationTheme(nullptr);
    ReaderControllerTest::TearDown();
  }

  ReaderServices services() {
    // The result refers to the fixture's members and its callbacks capture this, so it must not
    // outlive the test.
    ReaderServices out{.app = *app, .toasts = toasts, .clock = clock};
    out.copyText = [this](const QString& text) { copied.append(text); };
    out.saveFile = [this](QString name, QByteArray bytes,
                          QStringList) -> QCoro::Task<std::optional<QString>> {
      suggestedNames.append(name);
      savedBytes = bytes;
      // Read when the save runs: a test that sets it to nullopt beforehand plays a cancelled
      // dialog, though the name and bytes are still recorded.
      co_return savePath;
    };
    return out;
  }
  QStringList toastTexts() const {
    QStringList out;
    for (const ToastMessage& toast : toasts.toasts()) out << toast.message;
    return out;
  }
  static ModalRoute* topRoute() {
    const auto routes = ModalRoute::openRoutes();
    return routes.isEmpty() ? nullptr : routes.last();
  }

  ToastController toasts{clock};
  std::unique_ptr<QWidget> window;
  QStringList copied;
  QStringList suggestedNames;
  QByteArray savedBytes;
  std::optional<QString> savePath = QStringLiteral("/home/ann/Documents/my notes.md");
};

}  // namespace quorvel::test
