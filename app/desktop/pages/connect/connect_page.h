#pragma once

// The page that connects this computer to an account through the browser:
// it starts the hand-off, shows the short code the browser page shows too,
// lets the user cancel or reopen the approval page, tells about changes held
// from an earlier sign-in and offers to discard them, and links to account
// creation on the web. Everything it shows is read from the application
// controller; it keeps only the hover state of its link.

#include <QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>

#include "design/kit_widget.h"
#include "services/auth_service.h"

class QLabel;
class QScrollArea;

namespace quorvel {

class AppController;
class DButton;
class ModalRoute;
class TextLabel;

// The answers to the question a connect over held changes asks first.
enum class HeldChangesChoice { keep, send, discard };

class ConnectPage : public KitWidget {
  Q_OBJECT
 public:
  // The access this computer asks for, in this order.
  static const QStringList kScopes;

  // The controller outlives the page.
  explicit ConnectPage(AppController& app, QWidget* parent = nullptr);
  ~ConnectPage() override;

  // Runs after a connect that signed this computer in while the page is still
  // shown: the desktop start resets the navigation to the projects home alone
  // and brings the window to the front.
  void setOnSignedIn(std::function<void()> onSignedIn);
  // Opens an address in the default browser; the page passes only http and
  // https addresses. The default is the system's URL handler.
  void setOpenAddress(std::function<void(const QUrl&)> open);

  // The two operations of the page (public so keyboard shortcuts and tests
  // can run them as the buttons do). Over held changes a connect first says
  // how many wait and for which account, and the user chooses: connect to
  // send them, keep them and stay signed out, or discard them and connect.
  QCoro::Task<> connectComputer();
  QCoro::Task<> discardHeldChanges();
  void openSignup();

  // Texts the page builds from the held changes.
  static QString heldChangesBanner(const AccountRecovery& held);
  static QString discardQuestion(qint64 count);
  static QString heldQuestion(const AccountRecovery& held);
  static QString heldSendLabel(const AccountRecovery& held);
  // The question's content for a modal route: closes it with the choice as
  // an int (HeldChangesChoice); a click outside closes it without one.
  static QWidget* buildHeldQuestion(ModalRoute& route, const AccountRecovery& held);

  // Read by tests and the screens gallery.
  [[nodiscard]] bool waiting() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] QString subtitle() const;
  // The text of the neutral banner of the start card, or empty.
  [[nodiscard]] QString noticeText() const;
  // The text of the danger banner of the card shown, or empty.
  [[nodiscard]] QString errorText() const;
  [[nodiscard]] QString code() const;
  [[nodiscard]] DButton* continueButton() const { return _continue; }
  [[nodiscard]] DButton* discardButton() const { return _discard; }
  [[nodiscard]] DButton* cancelButton() const { return _cancel; }
  [[nodiscard]] DButton* reopenButton() const { return _reopen; }
  [[nodiscard]] KitWidget* signupLink() const { return _link; }
  [[nodiscard]] QWidget* startCard() const { return _start; }
  [[nodiscard]] QWidget* waitingCard() const { return _waiting; }
  [[nodiscard]] KitWidget* waitingIndicator() const { return _ring; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  class BannerSlot;
  void buildStart(QWidget* card);
  void buildWaiting(QWidget* card);
  void refresh();

  AppController& _app;
  std::function<void()> _onSignedIn;
  std::function<void(const QUrl&)> _openAddress;

  QScrollArea* _scroll = nullptr;
  QWidget* _column = nullptr;
  TextLabel* _title = nullptr;
  TextLabel* _subtitle = nullptr;
  QWidget* _start = nullptr;
  QWidget* _waiting = nullptr;
  BannerSlot* _notice = nullptr;
  BannerSlot* _startError = nullptr;
  BannerSlot* _waitingError = nullptr;
  DButton* _continue = nullptr;
  DButton* _discard = nullptr;
  DButton* _cancel = nullptr;
  DButton* _reopen = nullptr;
  KitWidget* _ring = nullptr;
  QLabel* _code = nullptr;
  KitWidget* _link = nullptr;
  // The question about held changes is being prepared or shown: a second
  // press of the button asks nothing more.
  bool _asking = false;
};

}  // namespace quorvel
