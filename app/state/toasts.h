#pragma once

// The short messages shown over the application: at most three at a time,
// each removed by its own timer or by the user. The toast layers of the
// desktop and phone shells read `toasts` and call `dismiss`.

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "data/clock.h"
#include "models/change_notifier.h"

namespace quorvel {

struct ToastMessage {
  // From one counter shared by every controller of the process.
  qint64 id = 0;
  QString message;
  std::optional<QString> title;
  std::optional<QString> actionLabel;
  std::function<void()> action;
  bool danger = false;
  Clock::Duration duration{0};
};

class ToastController : public ChangeNotifier {
  Q_OBJECT

 public:
  static constexpr int maximumShown = 3;
  static constexpr Clock::Duration errorDuration = std::chrono::seconds(7);

  struct Options {
    std::optional<QString> title;
    std::optional<QString> actionLabel;
    std::function<void()> onAction;
    bool danger = false;
    // The controller's default when absent.
    std::optional<Clock::Duration> duration;
  };

  explicit ToastController(Clock& clock = Clock::system(),
                           Clock::Duration defaultDuration = std::chrono::seconds(5),
                           QObject* parent = nullptr);
  ~ToastController() override;

  [[nodiscard]] Clock::Duration defaultDuration() const { return _defaultDuration; }

  // Shows a toast and answers its id; the oldest leaves when a fourth arrives.
  qint64 show(const QString& message, const Options& options);
  qint64 show(const QString& message);
  // A danger toast that stays 7 s whatever the default duration.
  qint64 error(const QString& message, const std::optional<QString>& title = std::nullopt);
  // Removes the toast (and cancels its timer); notifies even when it was not
  // on screen.
  void dismiss(qint64 id);
  // The toasts on screen, oldest first.
  [[nodiscard]] QList<ToastMessage> toasts() const { return _toasts; }

  // Cancels every timer; the toasts are left as they are.
  void dispose();

 private:
  Clock& _clock;
  Clock::Duration _defaultDuration;
  QList<ToastMessage> _toasts;
  std::map<qint64, std::unique_ptr<TimerHandle>> _timers;
  // Handles of timers already stopped, kept until no timer callback of ours
  // runs (a timer must not be destroyed from its own callback).
  std::vector<std::unique_ptr<TimerHandle>> _spent;
  int _inTimer = 0;
  bool _disposed = false;
};

}  // namespace quorvel
