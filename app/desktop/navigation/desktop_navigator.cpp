#include "desktop/navigation/desktop_navigator.h"

namespace quorvel {

DesktopNavigator::DesktopNavigator(QObject* parent) : ChangeNotifier(parent), _history{LaunchRoute{}} {}

void DesktopNavigator::go(const DesktopRoute& route) {
  if (route == current()) return;
  // Drops the forward entries and makes room for the new one. (Resized and
  // assigned rather than appended: GCC 12 at -O3 reports QList's temporary
  // copy of an appended variant as maybe uninitialized, a false warning.)
  _history.resize(_index + 2);
  _history.last() = route;
  _index = _history.size() - 1;
  if (_history.size() > maximumHistory) {
    _history.removeFirst();
    --_index;
  }
  notifyListeners();
}

void DesktopNavigator::replace(const DesktopRoute& route) {
  _history[_index] = route;
  notifyListeners();
}

bool DesktopNavigator::back() {
  if (_index == 0) return false;
  --_index;
  notifyListeners();
  return true;
}

bool DesktopNavigator::forward() {
  if (_index >= _history.size() - 1) return false;
  ++_index;
  notifyListeners();
  return true;
}

void DesktopNavigator::reset(const DesktopRoute& route) {
  if (_history.size() == 1 && _history.first() == route) return;
  _history = {route};
  _index = 0;
  notifyListeners();
}

}  // namespace quorvel
