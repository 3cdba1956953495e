/*
 * Keeps the list of toasts and one running timer for each, both keyed by the toast's id. Showing
 * appends a toast and starts its timer; expiry, the user and overflow all leave through dismiss,
 * which notifies the listeners. Stopped timer handles are parked in _spent and freed only when no
 * timer callback is running.
 */
#include "state/toasts.h"

#include <atomic>

namespace quorvel {

namespace {

std::atomic<qint64> lastToastId{0};

}  // namespace

ToastController::ToastController(Clock& clock, Clock::Duration defaultDuration, QObject* parent)
    : ChangeNotifier(parent), _clock(clock), _defaultDuration(defaultDuration) {}

ToastController::~ToastController() { dispose(); }

qint64 ToastController::show(const QString& message, const Options& options) {
  if (_inTimer == 0) _spent.clear();
  ToastMessage toast;
  toast.id = ++lastToastId;
  toast.message = message;
  toast.title = options.title;
  toast.actionLabel = options.actionLabel;
  toast.action = options.onAction;
  toast.danger = options.danger;
  toast.duration = options.duration.value_or(_defaultDuration);
  _toasts.append(toast);
  // This removal notifies as well, so listeners hear twice when a toast pushes another out.
  if (_toasts.size() > maximumShown) dismiss(_toasts.first().id);
  // After dispose a toast still joins the list but gets no timer.
  if (!_disposed) {
    const qint64 id = toast.id;
    _timers[id] = _clock.singleShot(toast.duration, [this, id] {
      // While this count is above zero, a show() called by a listener leaves _spent alone, and
      // with it the handle whose callback is running.
      ++_inTimer;
      dismiss(id);
      --_inTimer;
    });
  }
  notifyListeners();
  return toast.id;
}

qint64 ToastController::show(const QString& message) { return show(message, Options()); }

qint64 ToastController::error(const QString& message, const std::optional<QString>& title) {
  Options options;
  options.title = title;
  options.danger = true;
  options.duration = errorDuration;
  return show(message, options);
}

void ToastController::dismiss(qint64 id) {
  if (const auto timer = _timers.find(id); timer != _timers.end()) {
    timer->second->stop();
    _spent.push_back(std::move(timer->second));
    _timers.erase(timer);
  }
  _toasts.removeIf([id](const ToastMessage& toast) { return toast.id == id; });
  notifyListeners();
}

void ToastController::dispose() {
  _disposed = true;
  for (auto& [id, timer] : _timers) {
    timer->stop();
    _spent.push_back(std::move(timer));
  }
  _timers.clear();
  if (_inTimer == 0) _spent.clear();
}

}  // namespace quorvel

#include "moc_toasts.cpp"
