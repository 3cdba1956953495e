#pragma once

// The history of routes the main window moved through, with back and forward.
// The shell shows the page of `current`; every move notifies synchronously.
// The history is never empty, holds at most 100 routes and starts at the
// launch route.

#include <QList>

#include "desktop/navigation/desktop_route.h"
#include "models/change_notifier.h"

namespace quorvel {

class DesktopNavigator : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr qsizetype maximumHistory = 100;

  explicit DesktopNavigator(QObject* parent = nullptr);

  [[nodiscard]] const DesktopRoute& current() const { return _history.at(_index); }
  [[nodiscard]] const QList<DesktopRoute>& history() const { return _history; }
  [[nodiscard]] qsizetype index() const { return _index; }

  // Moves forward to `route`, dropping the forward entries; nothing happens
  // when it equals the current route.
  void go(const DesktopRoute& route);
  // Puts `route` in place of the current one.
  void replace(const DesktopRoute& route);
  // Answer whether they moved.
  bool back();
  bool forward();
  // Starts a new history at one route.
  void reset(const DesktopRoute& route);

 private:
  QList<DesktopRoute> _history;
  qsizetype _index = 0;
};

}  // namespace quorvel
