#pragma once

// What the event loop's turns spend: every event the application delivers is
// timed by kind and receiver (a timer by its parent's class, a widget by its
// name, a paint by the size of what it covered), and the turns over a
// threshold keep what they spent. The turn is told where it starts and ends.

#include <QApplication>
#include <QElapsedTimer>
#include <QPaintEvent>
#include <QTimer>

#include <cxxabi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <typeinfo>
#include <utility>
#include <vector>

namespace quorvel {

class TurnProfile final : public QObject {
 public:
  explicit TurnProfile(double thresholdMs) : _threshold(thresholdMs) { qApp->installEventFilter(this); }
  ~TurnProfile() override { qApp->removeEventFilter(this); }

  void startTurn() { _turn.clear(); }
  // `at`: where the turn is in the run, for the listing of each long turn.
  void endTurn(double ms, const QString& at = {}) {
    if (ms < _threshold) return;
    ++_longTurns;
    for (const auto& [kind, spent] : _turn) _long[kind] += spent;
    if (qEnvironmentVariableIsSet("QUORVEL_BENCH_PROFILE_EACH")) {
      std::vector<std::pair<double, QString>> kinds;
      for (const auto& [kind, spent] : _turn) kinds.emplace_back(spent, kind);
      std::sort(kinds.begin(), kinds.end(), std::greater<>());
      std::fprintf(stderr, "turn %.1f ms (%s):", ms, qPrintable(at));
      for (std::size_t i = 0; i < kinds.size() && i < 4; ++i)
        std::fprintf(stderr, " %.1f %s", kinds[i].first, qPrintable(kinds[i].second));
      std::fprintf(stderr, "\n");
    }
    if (ms > _longest) {
      _longest = ms;
      _longestTurn = _turn;
    }
  }
  [[nodiscard]] int longTurns() const { return _longTurns; }
  [[nodiscard]] const std::map<QString, double>& spent() const { return _long; }
  // What the turns over the threshold spent in all, per turn, by kind.
  void printSpent() const {
    std::vector<std::pair<double, QString>> kinds;
    for (const auto& [kind, ms] : _long) kinds.emplace_back(ms, kind);
    std::sort(kinds.begin(), kinds.end(), std::greater<>());
    std::fprintf(stderr, "spent in %d turns, per turn:\n", _longTurns);
    for (std::size_t i = 0; i < kinds.size() && i < 30; ++i)
      std::fprintf(stderr, "  %7.3f %s\n", kinds[i].first / std::max(1, _longTurns),
                   qPrintable(kinds[i].second));
  }
  void print() const {
    std::fprintf(stderr, "longest turn %.1f ms:\n", _longest);
    std::vector<std::pair<double, QString>> kinds;
    for (const auto& [kind, ms] : _longestTurn) kinds.emplace_back(ms, kind);
    std::sort(kinds.begin(), kinds.end(), std::greater<>());
    for (std::size_t i = 0; i < kinds.size() && i < 25; ++i)
      std::fprintf(stderr, "  %7.2f %s\n", kinds[i].first, qPrintable(kinds[i].second));
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event == _delivering) return false;
    QElapsedTimer timer;
    timer.start();
    QString kind = (_depth > 0 ? QStringLiteral("in") : QString()) + QString::number(int(event->type())) +
                   QLatin1Char('_') + receiverName(watched);
    // A paint says how much it covered, to the hundred pixels.
    if (event->type() == QEvent::Paint) {
      const QRect box = static_cast<QPaintEvent*>(event)->region().boundingRect();
      kind += QStringLiteral("_%1x%2").arg(box.width() / 100 * 100).arg(box.height() / 100 * 100);
    }
    ++_depth;
    // Delivered here, inside the timer (this filter lets the inner pass
    // through), and stopped on the outer one.
    QEvent* outer = std::exchange(_delivering, event);
    QCoreApplication::instance()->notify(watched, event);
    _delivering = outer;
    --_depth;
    _turn[kind] += double(timer.nsecsElapsed()) / 1e6;
    return true;
  }

 private:
  // A timer says whose it is.
  static QString receiverName(QObject* watched) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(typeid(*watched).name(), nullptr, nullptr, &status);
    QString name = QLatin1String(status == 0 && demangled ? demangled : watched->metaObject()->className());
    std::free(demangled);
    if (qobject_cast<QTimer*>(watched) && watched->parent())
      name += QLatin1Char('@') + QLatin1String(watched->parent()->metaObject()->className());
    // A widget says which it is, when it has a name.
    if (watched->isWidgetType() && !watched->objectName().isEmpty())
      name += QLatin1Char('#') + watched->objectName();
    return name;
  }
  double _threshold;
  QEvent* _delivering = nullptr;
  int _depth = 0;
  int _longTurns = 0;
  double _longest = 0;
  std::map<QString, double> _turn;
  std::map<QString, double> _longestTurn;
  std::map<QString, double> _long;
};

}  // namespace quorvel
