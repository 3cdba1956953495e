/*
 * Sets the limit for awaited tasks and ends the process when one passes it.
 */
#include "test_support.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>

namespace quorvel::test {

int awaitLimitMs() {
  // Unset, non-numeric, zero or negative values fall back to 300 s; "1" gives 1000 ms.
  bool ok = false;
  const int seconds = qEnvironmentVariableIntValue("QUORVEL_TEST_AWAIT_SECONDS", &ok);
  return (ok && seconds > 0 ? seconds : 300) * 1000;
}

void abandonAwait(int limitMs, const std::source_location& awaited) {
  // Null when no test is running, such as during global set-up, hence the substitute name.
  const ::testing::TestInfo* running = ::testing::UnitTest::GetInstance()->current_test_info();
  const QByteArray name = running ? QByteArray(running->test_suite_name()) + '.' + running->name()
                                  : QByteArray("(no test running)");
  std::fprintf(
      stderr,
      "\n%s: a task awaited by the test at %s:%u did not finish within %d s; the test's order or the "
      "code under test never completes it (QUORVEL_TEST_AWAIT_SECONDS changes the limit)\n",
      name.constData(), awaited.file_name(), static_cast<unsigned>(awaited.line()), limitMs / 1000);
  std::fflush(stderr);
  std::abort();
}

}  // namespace quorvel::test
