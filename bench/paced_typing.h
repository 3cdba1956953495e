#pragma once

// Typing as a person does: a key every 60 ms for six seconds, the event loop
// running between keys as the program's would. A key is timed from its event
// through the turns its change causes to its painted frame; every other turn
// of the loop (timers, deferred work, drafts and posts) is timed on its own,
// so a stall between keys shows too.

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace quorvel::bench {

// The frame the window shows next: its repaint manager paints what was
// marked changed since the last frame and nothing else, as the update
// request the event loop delivers does. (A widget's repaint() paints all of
// it, which no key asks for.)
inline void paintChanged(QWidget* widget) {
  QEvent request(QEvent::UpdateRequest);
  QApplication::sendEvent(widget->window(), &request);
}

inline void typeKey(QWidget* widget) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
  QApplication::sendEvent(widget, &press);
}

struct PacedTyping {
  std::vector<double> keys;
  // The first key of the run and the longest of those after it: what a key
  // costs when nothing before it ran since the text opened.
  double firstKey = 0;
  double longestLaterKey = 0;
  double longestTurn = 0;
  int turnsOver16 = 0;
  void turn(double ms) {
    longestTurn = std::max(longestTurn, ms);
    if (ms > 16) ++turnsOver16;
  }
  [[nodiscard]] double at(double share) {
    std::sort(keys.begin(), keys.end());
    return keys.empty() ? 0 : keys[std::min(keys.size() - 1, std::size_t(double(keys.size()) * share))];
  }
};

// Hooks around each turn between keys, for a profile of the long ones.
struct TurnHooks {
  std::function<void()> start;
  std::function<void(double ms, int keys)> end;
  // After a key's own turns and frame, which `start` began too.
  std::function<void(double ms, int keys)> keyEnd;
};

// `keyTurns` runs the loop until the key's own change has been handled;
// `frame` paints.
inline PacedTyping typeEvery60ms(QWidget* target, const std::function<void()>& keyTurns,
                                 const std::function<void()>& frame, const TurnHooks& hooks = {}) {
  constexpr qint64 kGapMs = 60;
  constexpr qint64 kRunMs = 6000;
  PacedTyping run;
  QElapsedTimer clock;
  clock.start();
  qint64 next = 0;
  while (clock.elapsed() < kRunMs) {
    const qint64 start = clock.nsecsElapsed();
    if (clock.elapsed() >= next) {
      next += kGapMs;
      if (hooks.keyEnd && hooks.start) hooks.start();
      typeKey(target);
      keyTurns();
      frame();
      const double ms = double(clock.nsecsElapsed() - start) / 1e6;
      if (run.keys.empty())
        run.firstKey = ms;
      else
        run.longestLaterKey = std::max(run.longestLaterKey, ms);
      run.keys.push_back(ms);
      run.turn(ms);
      if (hooks.keyEnd) hooks.keyEnd(ms, int(run.keys.size()));
      continue;
    }
    if (hooks.start) hooks.start();
    QCoreApplication::processEvents();
    const double ms = double(clock.nsecsElapsed() - start) / 1e6;
    run.turn(ms);
    if (hooks.end) hooks.end(ms, int(run.keys.size()));
  }
  return run;
}

// The event loop left to turn for `ms` with nothing typed, as it does while a
// person looks at a text that just opened before the first key: what the
// program leaves for idle time runs then.
inline void idleFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The median key is the figure; beside it the tail and the longest turn.
inline void reportTyping(benchmark::State& state, PacedTyping& run) {
  state.counters["keys"] = double(run.keys.size());
  state.counters["key_median_ms"] = run.at(0.5);
  state.counters["key_p90_ms"] = run.at(0.9);
  state.counters["longest_turn_ms"] = run.longestTurn;
  state.counters["longest_key_ms"] = run.at(1.0);
  state.counters["first_key_ms"] = run.firstKey;
  state.counters["longest_later_key_ms"] = run.longestLaterKey;
  state.counters["turns_over_16ms"] = double(run.turnsOver16);
  state.SetIterationTime(run.at(0.5) / 1e3);
}

}  // namespace quorvel::bench
