#include "data/async/thread_home.h"

#include <QCoreApplication>
#include <QEvent>
#include <QThreadPool>

#include "data/async/thread_handover.h"

namespace quorvel {

namespace {

QEvent::Type handoverType() {
  static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
  return type;
}

// The event is made and filled before it is handed over and read only after
// it arrived, so its address is the key of the hand-over. (A queued lambda
// would not do: Qt builds its slot object after any mark this side could set.)
class HandoverEvent : public QEvent {
 public:
  explicit HandoverEvent(std::function<void()> call) : QEvent(handoverType()), call(std::move(call)) {}
  // An event dropped before it ran is destroyed on the home's thread too.
  ~HandoverEvent() override { happensAfter(this); }
  HandoverEvent(const HandoverEvent&) = delete;
  HandoverEvent& operator=(const HandoverEvent&) = delete;
  std::function<void()> call;
};

// The key every pool job marks its start with. The pool builds its own runner
// around the job after any mark this side could set, and the job cannot read
// a key of its own before its side is marked, so all pools share this one, as
// if they shared one queue lock.
const char poolStart = 0;

}  // namespace

void startInPool(QThreadPool& pool, std::function<void()> job) {
  std::function<void()> marked = [job = std::move(job)] {
    happensAfter(&poolStart);
    job();
  };
  happensBefore(&poolStart);
  pool.start(std::move(marked));
}

void ThreadHome::post(std::function<void()> call) {
  auto* event = new HandoverEvent(std::move(call));
  happensBefore(event);
  QCoreApplication::postEvent(this, event);
}

void ThreadHome::dropPosted() { QCoreApplication::removePostedEvents(this, handoverType()); }

bool ThreadHome::event(QEvent* event) {
  // Marked before the event is read at all (even its type was written on the
  // posting thread).
  happensAfter(event);
  if (event->type() != handoverType()) return QObject::event(event);
  // Moved out first: the call may destroy this home (a caller resumed here can
  // end the object that owns it).
  std::function<void()> call = std::move(static_cast<HandoverEvent*>(event)->call);
  call();
  return true;
}

}  // namespace quorvel
