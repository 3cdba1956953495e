#pragma once

// The account actions the phone and tablet screens share: signing this device
// out after a check for unsent work, reconnecting a device whose key lacks a
// right, handing account deletion to the web, sending feedback, and reopening
// the welcome guide.

#include <QCoroTask>

#include "design/kit_widget.h"
#include "features/account/sign_out_guard.h"

namespace quorvel {

class MobileServices;
class StandardButton;

// Tells a waiting flow that the sheet it opened has closed.
class SheetWaiter : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
 signals:
  void closed();
};

// The sign-out question's content: what will be lost, then "Sync first"
// (only while writes are queued), "Cancel" and "Sign out".
class SignOutSheetBody : public KitWidget {
  Q_OBJECT
 public:
  SignOutSheetBody(const SignOutWaiting& waiting, const QString& deviceWord,
                   std::function<void(SignOutChoice)> onChoice, QWidget* parent = nullptr);
  [[nodiscard]] QStringList shownTexts() const;
  [[nodiscard]] QStringList buttonLabels() const;
};

// Shown while the sign-out runs, which lasts as long as the service takes to
// answer the revoke: says so, with a busy "Signing out…" and "Close", which
// leaves the sheet while the sign-out goes on; it closes itself when the
// sign-out ends.
class SignOutProgressBody : public KitWidget {
  Q_OBJECT
 public:
  SignOutProgressBody(const QString& deviceWord, std::function<void()> onClose, QWidget* parent = nullptr);
  [[nodiscard]] QStringList buttonLabels() const;
};

// The whole sign-out: the question, the sign-out with its waiting sheet, and
// its error toast.
QCoro::Task<> confirmSignOut(MobileServices& services);
// Asks whether to drop what the user typed and has not saved: true for
// "Discard", false for "Keep writing" or a sheet closed without a choice.
QCoro::Task<bool> askToDiscardUnsaved(MobileServices& services, const QString& title, const QString& text);

// Reconnects, and says so when the device is still signed in afterwards.
QCoro::Task<> reconnectThisDevice(MobileServices& services);
// Tells the user, then opens account deletion on the web.
void openAccountDeletion(MobileServices& services);
// One feedback sheet at a time, for the same signed-in user, with the
// current screen's context and its picture.
QCoro::Task<> sendMobileFeedback(MobileServices& services);
// Opens the welcome guide from the menu, or says why it cannot open now.
void reopenMobileWelcomeGuide(MobileServices& services);

// A card in the warning tint with a message and "Reconnect".
class ReconnectNotice : public KitWidget {
  Q_OBJECT
 public:
  ReconnectNotice(const QString& text, std::function<void()> onReconnect, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel
