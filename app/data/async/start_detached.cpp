#include "data/async/start_detached.h"

#include <QtGlobal>

#include <atomic>
#include <typeinfo>

namespace quorvel {

namespace {

// Constant-initialised, so a sink set while other statics are made stays set.
std::atomic<DetachedFailureSink> failureSink{nullptr};

void reportToToolkit(const std::exception_ptr& error, const SourceLocation& where) {
  // The error's own text may hold user data; only its type and place are told.
  const char* type = "unknown";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& thrown) {
    type = typeid(thrown).name();
  } catch (...) {
  }
  qCritical("Work nobody awaited failed with %s, started at %s:%u", type, where.file_name(),
            static_cast<unsigned>(where.line()));
}

QCoro::Task<> awaitDetached(QCoro::Task<> task, SourceLocation where) {
  try {
    co_await std::move(task);
  } catch (...) {
    const DetachedFailureSink sink = failureSink.load();
    (sink ? sink : &reportToToolkit)(std::current_exception(), where);
  }
}

}  // namespace

// Takes no owner and drops nothing: a task suspended on a reply or a timer
// cannot be torn down safely from outside, since what it waits on would wake
// a destroyed frame. Work that touches an owner guards itself instead, with an
// OwnerGuard checked after every co_await (owner_guard.h), and ends on its own
// once the owner is gone.
void startDetached(QCoro::Task<> task, SourceLocation where) {
  // Runs on by itself once it is suspended.
  (void)awaitDetached(std::move(task), where);
}

DetachedFailureSink setDetachedFailureSink(DetachedFailureSink sink) { return failureSink.exchange(sink); }

}  // namespace quorvel
