#pragma once

// The background coordinators that run only while a user is signed in (the
// tray, background sync, the notification centre, the watched folder and the
// quick-note hot key). They start in a fixed order at each sign-in and stop
// in the same order at each sign-out.
//
// Each coordinator fills a slot; the desktop start lists the slots. A failed
// start of one is recorded and the ones after it still start. A start that a
// stop overtakes while it waits ends without starting anything further, and
// a start that a newer sign-in overtook never starts the newer coordinators a
// second time: every start sequence holds the generation it began in.

#include <QList>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace quorvel {

class DesktopServices;

// One coordinator of a sign-in.
class SignedInCoordinator {
 public:
  virtual ~SignedInCoordinator() = default;
  virtual QCoro::Task<> start() = 0;
  // Ends its work; called once, also while its start is still under way.
  virtual void stop() = 0;
};

struct CoordinatorSlot {
  QString name;
  std::function<std::shared_ptr<SignedInCoordinator>(DesktopServices&)> make;
  // Whether the start sequence waits for this start before the next one.
  bool awaited = true;
  // Registers the new coordinator in the locator (replacing an earlier
  // sign-in's); empty for coordinators nobody looks up.
  std::function<void(DesktopServices&, const std::shared_ptr<SignedInCoordinator>&)> registerIn;
};

class SignedInCoordinators : public QObject {
  Q_OBJECT

 public:
  SignedInCoordinators(DesktopServices& services, QList<CoordinatorSlot> coordinatorSlots,
                       QObject* parent = nullptr);
  ~SignedInCoordinators() override;

  // The hand-over from the desktop start: empties the slots, follows the
  // sign-in from now on, and starts at once (waited for) when signed in.
  QCoro::Task<> handOver();

  [[nodiscard]] bool running() const { return _running; }
  // The coordinators of the current sign-in, in slot order (none while
  // signed out).
  [[nodiscard]] QList<std::shared_ptr<SignedInCoordinator>> current() const { return _current; }

 private:
  void onCore();
  QCoro::Task<> start();
  void stop();

  DesktopServices& _services;
  QList<CoordinatorSlot> _slots;
  QList<std::shared_ptr<SignedInCoordinator>> _current;
  bool _running = false;
  qint64 _generation = 0;
};

}  // namespace quorvel
