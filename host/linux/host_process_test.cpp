// Runs the real host program: a launch without application code, and a second
// launch while the first runs.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "engine/testing/test_app.h"
#include "test_support.h"

namespace quorvel {
namespace {

// The program with the stand-in application code beside it, in a folder of
// its own, started with a runtime folder of its own.
class HostProgram : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(QFile::copy(QStringLiteral(QUORVEL_HOST_PROGRAM), program())); }

  QString program() const { return _folder.filePath(QStringLiteral("quorvel")); }

  void giveApplicationCode() {
    ASSERT_TRUE(QDir(_folder.path()).mkpath(QStringLiteral("data")));
    ASSERT_TRUE(QFile::copy(test::testAppFolder() + QStringLiteral("/data/app.so"),
                            _folder.filePath(QStringLiteral("data/app.so"))));
  }

  std::unique_ptr<QProcess> start(const QStringList& arguments = {}) {
    auto process = std::make_unique<QProcess>();
    auto environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), _runtime.path());
    environment.insert(QStringLiteral("HOME"), _folder.path());
    process->setProcessEnvironment(environment);
    process->start(program(), arguments);
    return process;
  }

  QTemporaryDir _folder;
  QTemporaryDir _runtime;
};

TEST_F(HostProgram, WithoutApplicationCodeExitsWithOne) {
  auto process = start();
  ASSERT_TRUE(process->waitForFinished(30000));
  EXPECT_EQ(process->exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process->exitCode(), 1);
  EXPECT_TRUE(process->readAllStandardError().contains("could not be loaded"));
}

TEST_F(HostProgram, SecondLaunchExitsWithZeroWhileTheFirstRuns) {
  giveApplicationCode();
  auto first = start();
  ASSERT_TRUE(first->waitForStarted(30000));
  const QString socket = _runtime.filePath(QStringLiteral("com.quorvel.desktop.socket"));
  ASSERT_TRUE(test::waitUntil([&] { return QFile::exists(socket); }, 30000));

  auto second = start({QStringLiteral("--background")});
  ASSERT_TRUE(second->waitForFinished(30000));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(first->state(), QProcess::Running);

  first->terminate();
  EXPECT_TRUE(first->waitForFinished(30000));
}

}  // namespace
}  // namespace quorvel
