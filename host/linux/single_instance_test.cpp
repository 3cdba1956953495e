/*
 * Plays out launches within one process: each SingleInstance object stands for a launch, and
 * temporary folders keep locks and sockets away from the user's real runtime folder. Covered are
 * the roles, the come-forward request and taking over what an ended instance leaves.
 */
#include "host/linux/single_instance.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// The lock file written by hand further down must carry the same name.
constexpr char kId[] = "com.quorvel.test";

TEST(SingleInstance, SecondLaunchAsksTheFirstToComeForward) {
  QTemporaryDir runtime;
  SingleInstance first(kId, runtime.path());
  ASSERT_EQ(first.acquire(), SingleInstance::Role::first);
  ASSERT_TRUE(first.listen());
  int raised = 0;
  QObject::connect(&first, &SingleInstance::raiseRequested, [&] { ++raised; });

  SingleInstance second(kId, runtime.path());
  EXPECT_EQ(second.acquire(), SingleInstance::Role::second);
  EXPECT_TRUE(second.askRunningToComeForward());
  // The request waits in the socket until the first instance's events are handled.
  EXPECT_TRUE(test::waitUntil([&] { return raised == 1; }));
}

TEST(SingleInstance, FirstNotYetListeningIsNotReached) {
  QTemporaryDir runtime;
  SingleInstance first(kId, runtime.path());
  ASSERT_EQ(first.acquire(), SingleInstance::Role::first);
  SingleInstance second(kId, runtime.path());
  EXPECT_EQ(second.acquire(), SingleInstance::Role::second);
  // The lock is held but nothing listens yet, so connecting fails.
  EXPECT_FALSE(second.askRunningToComeForward());
}

TEST(SingleInstance, ReleasedLockGoesToTheNextLaunch) {
  QTemporaryDir runtime;
  {
    // The end of the block destroys it, which closes the server and frees the lock.
    SingleInstance first(kId, runtime.path());
    ASSERT_EQ(first.acquire(), SingleInstance::Role::first);
    ASSERT_TRUE(first.listen());
  }
  SingleInstance next(kId, runtime.path());
  EXPECT_EQ(next.acquire(), SingleInstance::Role::first);
  EXPECT_TRUE(next.listen());  // over the socket file of the one before
}

TEST(SingleInstance, LockOfADeadProcessIsTakenOver) {
  QTemporaryDir runtime;
  QFile stale(runtime.filePath(QStringLiteral("com.quorvel.test.lock")));
  ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
  // QLockFile's content: pid, application name, host name. No process has
  // this pid (above the kernel's maximum).
  stale.write("99999999\nquorvel\n\n");
  stale.close();
  SingleInstance instance(kId, runtime.path());
  // The holder's pid is not running, so the lock is stale though its file is new.
  EXPECT_EQ(instance.acquire(), SingleInstance::Role::first);
}

TEST(SingleInstance, NoUsableFolderMeansNoProtection) {
  // No file can be created there, so the lock fails for a reason other than being held.
  SingleInstance instance(kId, QStringLiteral("/proc/no-such-folder"));
  EXPECT_EQ(instance.acquire(), SingleInstance::Role::unprotected);
}

}  // namespace
}  // namespace quorvel
