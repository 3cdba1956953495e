#pragma once

// One value that listeners watch on its own, apart from the state of the
// object that holds it: a one-shot notice that a view shows and resets, a link
// target that a shell follows. Setting a different value notifies at once;
// setting the value it already holds does nothing. After dispose() nothing is
// notified any more.

#include <utility>

#include "models/change_notifier.h"

namespace quorvel {

template <class T>
class Observable : public ChangeNotifier {
 public:
  explicit Observable(T initial = T{}, QObject* parent = nullptr)
      : ChangeNotifier(parent), _value(std::move(initial)) {}

  [[nodiscard]] const T& value() const { return _value; }

  void set(T value) {
    if (_value == value) return;
    _value = std::move(value);
    if (!_disposed) notifyListeners();
  }

  // Hands the value out and puts `T{}` in its place, telling the listeners:
  // a value meant to be used once (a pending link) is taken before it is
  // acted on, so that a listener woken meanwhile finds it gone.
  [[nodiscard]] T take() {
    T taken = std::move(_value);
    _value = T{};
    if (!_disposed) notifyListeners();
    return taken;
  }

  // Stops every notification and drops the listeners.
  void dispose() {
    if (_disposed) return;
    _disposed = true;
    disconnect(this, nullptr, nullptr, nullptr);
  }
  [[nodiscard]] bool disposed() const { return _disposed; }

 private:
  T _value;
  bool _disposed = false;
};

}  // namespace quorvel
