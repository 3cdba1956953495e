#pragma once

// The one change-notifying base of every controller: state changes only on the
// event loop, and listeners hear of each change synchronously through changed().

#include <QObject>

namespace quorvel {

class ChangeNotifier : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;

 signals:
  void changed();

 protected:
  // Tells every listener, synchronously, that the state changed.
  void notifyListeners() { emit changed(); }
};

}  // namespace quorvel
