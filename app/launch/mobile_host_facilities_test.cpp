#include <gtest/gtest.h>

#include <QWidget>

#include "desktop/native/platform_values.h"
#include "desktop/native/scriptable_desktop_platform.h"
#include "launch/mobile_host_facilities.h"
#include "services/share_service.h"
#include "test_support.h"
#include "ui/platform/linux_mobile_platform.h"

namespace quorvel {
namespace {

// The phone form's dialogs and version reach the computer's platform whole:
// the save keeps its type filter and its safe name.
TEST(MobileHostFacilities, TheDialogsAndTheVersionComeFromTheDesktopPlatform) {
  test::ScriptableDesktopPlatform desktop;
  desktop.savePath = QStringLiteral("/home/ada/refs.bib");
  desktop.pickAnswers = {{QStringLiteral("/home/ada/face.png")}};
  QWidget window;
  ShareService share;
  const auto platform = makeLinuxMobilePlatform(desktop, &window, share, {});

  EXPECT_EQ(test::await(platform->saveFile(QByteArray("@article{}"), {QStringLiteral("bib")},
                                           QStringLiteral("refs.bib"))),
            QStringLiteral("/home/ada/refs.bib"));
  ASSERT_FALSE(desktop.dialogs.isEmpty());
  EXPECT_EQ(desktop.dialogs.last().group, FileTypeGroup::forSaving({QStringLiteral("bib")}));
  EXPECT_EQ(desktop.dialogs.last().suggestedName, QStringLiteral("refs.bib"));
  EXPECT_EQ(desktop.savedBytes, QByteArray("@article{}"));

  EXPECT_EQ(test::await(platform->pickImage()), QStringLiteral("/home/ada/face.png"));
  EXPECT_EQ(test::await(platform->applicationVersion()), QStringLiteral("1.0.0"));
  // A refused address never reaches the system's browser.
  EXPECT_FALSE(platform->openWeb(QUrl(QStringLiteral("file:///etc/hosts"))));
}

}  // namespace
}  // namespace quorvel
