#pragma once

// The two boot phases behind the launch page. The first, prepare, builds the
// long-lived services and shows why it failed, with a retry; the second, run,
// restores the sign-in and keeps the launch page up for at least 700 ms
// (1,300 ms when signed in and offline), counted from the start of run. A
// failed second phase is shown the same way, and its retry runs that phase
// again over the services that already exist.

#include <QList>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "models/change_notifier.h"

namespace quorvel {

class AppController;

enum class BootOutcome { signedIn, signedOut };

class BootController : public ChangeNotifier {
  Q_OBJECT

 public:
  using Restart = std::function<QCoro::Task<>()>;

  static constexpr Clock::Duration defaultMinimumLaunch = std::chrono::milliseconds(700);
  static constexpr Clock::Duration offlineExtra = std::chrono::milliseconds(600);

  BootController(QString keyStoreName, Restart restart, std::optional<QString> keyMessage = std::nullopt,
                 std::optional<QString> offlineMessage = std::nullopt, Clock& clock = Clock::system(),
                 QObject* parent = nullptr);
  // Lets go of whoever still waits in untilFinished, with the answer false.
  ~BootController() override;

  // Runs `create` and answers its result, or none after a failure (shown as
  // errorTitle and message) or while a first phase already runs.
  template <class T>
  QCoro::Task<std::optional<T>> prepare(std::function<QCoro::Task<T>()> create) {
    if (preparing) co_return std::nullopt;
    QPointer<BootController> self(this);
    preparing = true;
    errorTitle.reset();
    message = openingMessage();
    notifyListeners();
    std::exception_ptr failure;
    std::optional<T> result;
    try {
      result = co_await create();
    } catch (...) {
      failure = std::current_exception();
    }
    if (!self) co_return result;
    if (failure) showFailure(failure);
    preparing = false;
    notifyListeners();
    co_return result;
  }

  // The second phase, once per successful first phase. A failure of it (the
  // store, the secure storage or the reachability test) is recorded and shown
  // like one of the first phase; `finished` then stays false until a retry
  // completes the phase.
  QCoro::Task<> run();
  // After a failed first phase: runs the start again. After a failed second
  // phase: runs the second phase again. Nothing while a first phase runs or
  // when nothing failed.
  QCoro::Task<> retry();
  // Answers true once the second phase has ended, at once when it has; false
  // when this controller goes away first (then it must not be touched).
  QCoro::Task<bool> untilFinished();

  [[nodiscard]] BootOutcome outcome() const;

  static QString openingMessage() { return QStringLiteral("Opening your offline library"); }
  static QString sending(qint64 sent, qint64 total);
  static QString offlineProjects(qsizetype projects);

  QPointer<AppController> appController;
  bool preparing = false;
  std::optional<QString> errorTitle;
  QString message = openingMessage();
  std::optional<double> progress;
  bool offline = false;
  bool finished = false;
  Clock::Duration minimumLaunch = defaultMinimumLaunch;

 private:
  void showFailure(const std::exception_ptr& failure);
  QCoro::Task<> secondPhase();
  QCoro::Task<> hold(Clock::Duration started, Clock::Duration extra = Clock::Duration(0));
  // Ends the wait of untilFinished: true when the start finished, false when
  // the controller went first.
  void releaseFinishWaits(bool finishedStart);

  QString _keyStoreName;
  Restart _restart;
  std::optional<QString> _keyMessage;
  std::optional<QString> _offlineMessage;
  Clock& _clock;
  // The last second phase failed; a retry runs it again.
  bool _secondPhaseFailed = false;
  // Joined by every untilFinished.
  SharedRun<bool> _finishRun;
};

}  // namespace quorvel
