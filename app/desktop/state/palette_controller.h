#pragma once

// Whether the command palette is open: one observable flag that the shell,
// the shortcuts and the Edit menu's "Go to…" share.

#include "models/change_notifier.h"

namespace quorvel {

class PaletteController : public ChangeNotifier {
  Q_OBJECT
 public:
  using ChangeNotifier::ChangeNotifier;

  [[nodiscard]] bool isOpen() const { return _open; }
  // Each answers the new value and notifies only on a change.
  bool open() { return set(true); }
  bool close() { return set(false); }
  bool toggle() { return set(!_open); }

 private:
  bool set(bool open) {
    if (_open != open) {
      _open = open;
      notifyListeners();
    }
    return _open;
  }

  bool _open = false;
};

}  // namespace quorvel
