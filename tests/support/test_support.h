#pragma once

// Small helpers for tests that drive coroutines and event loops.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <QCoroTask>

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// Lets GoogleTest print QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& value, std::ostream* os) { *os << '"' << value.toStdString() << '"'; }
QT_END_NAMESPACE

namespace quorvel::test {

// Names parameterised cases after their `name` member:
// INSTANTIATE_TEST_SUITE_P(Cases, SomeTest, ::testing::ValuesIn(cases), test::CaseName());
struct CaseName {
  template <class Param>
  std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
    return std::string(info.param.name);
  }
};

// Runs the event loop until the task finishes and gives its result; the
// exceptions of the task propagate.
template <class T>
T await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

// Processes events until the condition holds or the timeout passes.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

}  // namespace quorvel::test
