#pragma once

// What the application tells the user about its own work: whether a
// user-started operation runs, how the last one failed, the notice that the
// offline key was lost, the one-shot notice that the shells show as a toast
// and the link a tapped push notification leads to. The parts of the
// application controller write it through the operations below; views read it
// through the controller's const accessor. Changes of `busy`, `message` and
// `keyLossNotice` notify only when the writer says so (notify()), so that one
// step of an operation notifies once.

#include <QString>

#include <optional>
#include <utility>

#include "models/change_notifier.h"
#include "state/link_target.h"
#include "state/observable.h"

namespace quorvel {

class AppNotices : public ChangeNotifier {
  Q_OBJECT

 public:
  using ChangeNotifier::ChangeNotifier;

  [[nodiscard]] bool busy() const { return _busy; }
  // The last failure shown to the user.
  [[nodiscard]] const std::optional<QString>& message() const { return _message; }
  [[nodiscard]] const std::optional<QString>& keyLossNotice() const { return _keyLossNotice; }
  // One-shot notice that the shells show as a toast and reset.
  [[nodiscard]] Observable<std::optional<QString>>& notice() { return _notice; }
  [[nodiscard]] const Observable<std::optional<QString>>& notice() const { return _notice; }
  // Where a tapped push notification leads.
  [[nodiscard]] Observable<std::optional<LinkTarget>>& pendingLink() { return _pendingLink; }
  [[nodiscard]] const Observable<std::optional<LinkTarget>>& pendingLink() const { return _pendingLink; }

  // ---- Written by the parts of the application controller
  void setBusy(bool busy) { _busy = busy; }
  void setMessage(std::optional<QString> message) { _message = std::move(message); }
  void clearMessage() { _message.reset(); }
  void setKeyLossNotice(std::optional<QString> notice) { _keyLossNotice = std::move(notice); }
  void notify() { notifyListeners(); }

  // Stops the notifications of the one-shot values.
  void dispose() {
    _notice.dispose();
    _pendingLink.dispose();
  }

 private:
  bool _busy = false;
  std::optional<QString> _message;
  std::optional<QString> _keyLossNotice;
  Observable<std::optional<QString>> _notice;
  Observable<std::optional<LinkTarget>> _pendingLink;
};

}  // namespace quorvel
