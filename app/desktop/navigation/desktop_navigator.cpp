#include "desktop/navigation/desktop_navigator.h"

namespace quorvel {

DesktopNavigator::DesktopNavigator(QObject* parent) : ChangeNotifier(parent), _history{LaunchRoute{}} {}

void DesktopNavigator::go(const DesktopRoute& route) {
  if (route == current()) return;
  _history.erase(_history.begin() + _index + 1, _history.end());
  _history.append(route);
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
