#pragma once

// The one change-notifying base of every controller: state changes only on the
// event loop, and listeners hear of each change synchronously through changed().
// A controller may also say which parts of its state changed (bits it defines);
// those are gathered and delivered once per event-loop turn through
// changesFlushed(), so a view updates only what changed, once, however many
// changes a turn made.

#include <QMetaMethod>
#include <QObject>

#include <utility>

namespace quorvel {

class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

  // A controller's own bits for the parts of its state; a change that names
  // none says "anything may have changed".
  using ChangeFlags = quint32;
  static constexpr ChangeFlags kAnyChange = ~ChangeFlags(0);

 signals:
  void changed();
  // The union of the flags of every change since the last delivery.
  void changesFlushed(quint32 flags);

 protected:
  // Tells every listener, synchronously, that the state changed, and adds
  // `flags` to the next turn's delivery.
  void notifyListeners(ChangeFlags flags = kAnyChange) {
    emit changed();
    if (flags == 0) return;
    // Nobody reads the flags of most controllers: they post nothing.
    static const QMetaMethod flushed = QMetaMethod::fromSignal(&ChangeNotifier::changesFlushed);
    if (!isSignalConnected(flushed)) return;
    _pendingChanges |= flags;
    if (std::exchange(_flushPosted, true)) return;
    QMetaObject::invokeMethod(this, &ChangeNotifier::flushChanges, Qt::QueuedConnection);
  }

 private:
  void flushChanges() {
    _flushPosted = false;
    emit changesFlushed(std::exchange(_pendingChanges, 0));
  }

  ChangeFlags _pendingChanges = 0;
  bool _flushPosted = false;
};

}  // namespace quorvel
