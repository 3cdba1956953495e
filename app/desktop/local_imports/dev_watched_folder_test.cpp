/*
 * Checks when the environment yields a watched folder, and that choosing it fills empty
 * preferences but leaves an existing choice alone. Both tests work on values built in memory, so
 * the paths they name need not exist.
 */
#include "desktop/local_imports/dev_watched_folder.h"

#include <gtest/gtest.h>

#include "desktop/state/preferences_controller.h"

namespace quorvel {
namespace {

// A null string leaves its variable unset, while a blank one is inserted as it is. That lets the
// table below tell a missing name from one that trimming empties.
QProcessEnvironment environment(const QString& folder, const QString& project) {
  QProcessEnvironment values;
  if (!folder.isNull()) values.insert(QStringLiteral("QUORVEL_DEV_WATCH_FOLDER"), folder);
  if (!project.isNull()) values.insert(QStringLiteral("QUORVEL_DEV_WATCH_PROJECT"), project);
  return values;
}

TEST(DevWatchedFolder, OnlyBothNamesAndAServiceOnThisComputerGiveAFolder) {
  struct Case {
    const char* name;
    QString folder, project, api;
    bool taken;
  };
  const QString local = QStringLiteral("http://127.0.0.1:8787/api/v1");
  // Each refused row breaks a single condition, so a failure points at the check that let it
  // through. The row with a loopback-like host guards against matching the address by its
  // beginning.
  const QList<Case> cases{
      {"both names, loopback", "/tmp/w", "demo-thesis", local, true},
      {"localhost", "/tmp/w", "demo-thesis", "http://localhost:8787/api/v1", true},
      {"IPv6 loopback", "/tmp/w", "demo-thesis", "http://[::1]:8787/api/v1", true},
      {"a public service", "/tmp/w", "demo-thesis", "https://api.quorvel.app/api/v1", false},
      {"a host named like loopback", "/tmp/w", "demo-thesis", "https://127.0.0.1.example.com/api/v1", false},
      {"no folder", QString(), "demo-thesis", local, false},
      {"blank folder", "  ", "demo-thesis", local, false},
      {"no project", "/tmp/w", QString(), local, false},
  };
  for (const Case& c : cases) {
    const auto folder = devWatchedFolder(environment(c.folder, c.project), c.api);
    EXPECT_EQ(folder.has_value(), c.taken) << c.name;
    if (folder) {
      EXPECT_EQ(folder->path, c.folder) << c.name;
      EXPECT_EQ(folder->projectId, c.project) << c.name;
    }
  }
}

TEST(DevWatchedFolder, IsChosenOnlyWhileNoFolderIsAndNeverReplacesTheUsersChoice) {
  // The storage loads nothing and drops what it is given, so the preferences start without a
  // watched path and the first choice succeeds.
  PreferencesController preferences(
      PreferencesController::Storage{[]() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
                                     [](QString) -> QCoro::Task<> { co_return; }});
  const DevWatchedFolder demo{QStringLiteral("/tmp/demo-watch"), QStringLiteral("demo-thesis")};
  ASSERT_TRUE(chooseDevWatchedFolder(preferences, demo));
  EXPECT_TRUE(preferences.watchFolder);
  EXPECT_EQ(preferences.watchPath, demo.path);
  EXPECT_EQ(preferences.watchProject, demo.projectId);
  EXPECT_FALSE(preferences.watchAccess.has_value());

  // A folder the user chose, even with watching turned off, stays as it is.
  preferences.watchFolder = false;
  preferences.watchPath = QStringLiteral("/home/ada/Papers");
  preferences.watchProject = QStringLiteral("mine");
  // Besides the false result, the three values are read back, since a refused choice must not
  // write even one field.
  EXPECT_FALSE(chooseDevWatchedFolder(preferences, demo));
  EXPECT_FALSE(preferences.watchFolder);
  EXPECT_EQ(preferences.watchPath, QStringLiteral("/home/ada/Papers"));
  EXPECT_EQ(preferences.watchProject, QStringLiteral("mine"));
}

}  // namespace
}  // namespace quorvel
