#pragma once

// The long-lived objects of the phone and tablet form, and its AppHost: it
// opens link targets through the navigator, web pages in the browser, shows
// messages as toasts (3 s, errors 6 s, titled notices 3.6 s), copies text and
// saves files through the platform, and sends the navigation back to its
// roots when the user is signed out. One lives for the process; the start
// publishes it to the view tree and every screen finds it with of().

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "features/account/app_controllers.h"
#include "state/app_host.h"

namespace quorvel {

class AppController;
class CaptureController;
class FeedbackDraft;
class MobileNavigator;
class MobilePlatform;
class QuorvelApi;
class ToastController;

class MobileServices : public QObject, public AppHost {
  Q_OBJECT

 public:
  static constexpr Clock::Duration messageDuration = std::chrono::seconds(3);
  static constexpr Clock::Duration errorDuration = std::chrono::seconds(6);
  static constexpr Clock::Duration noticeDuration = std::chrono::milliseconds(3600);
  // The default of the form's toast controller.
  static constexpr Clock::Duration toastDefaultDuration = std::chrono::seconds(5);
  static inline const QString copiedMessage = QStringLiteral("Copied");
  static inline const QString notHereMessage =
      QStringLiteral("That part of Quorvel opens on the web or the desktop app.");
  // Offered when a suggested name leaves nothing usable.
  static inline const QString fallbackSaveName = QStringLiteral("download");

  // Follows `core` for the life of the services: its sign-outs and notices.
  MobileServices(QuorvelApi& api, CaptureController& captures, AppController& core,
                 MobileNavigator& navigator, ToastController& toasts, MobilePlatform& platform,
                 QObject* parent = nullptr);
  ~MobileServices() override;

  // The services of the object tree `object` belongs to (the nearest
  // ancestor that was given them with provideTo), or null. Subscribes to
  // nothing.
  static MobileServices* of(const QObject* object);
  // Makes these the services of `root` and everything below it.
  void provideTo(QObject* root);

  // The facade, for the composition root; screens get their controllers from
  // controllers() or from their project's session.
  [[nodiscard]] QuorvelApi& api() const { return _api; }
  [[nodiscard]] const AppControllers& controllers() const { return _controllers; }
  [[nodiscard]] AppController& core() const { return _core; }
  [[nodiscard]] MobileNavigator& navigator() const { return _navigator; }
  [[nodiscard]] ToastController& toasts() const { return _toasts; }
  [[nodiscard]] CaptureController& captures() const { return _captures; }
  [[nodiscard]] MobilePlatform& platform() const { return _platform; }
  // Kept across openings of the feedback sheet; cleared at sign-out.
  [[nodiscard]] FeedbackDraft& feedback() const { return *_feedback; }
  // Set while the feedback sheet is being opened or shown.
  bool feedbackOpen = false;
  // The shell's whole content, so that feedback can take a picture of the
  // screen; set by the shell.
  QPointer<QObject> screenRoot;

  // AppHost.
  void open(const LinkTarget& target) override;
  // Only http and https addresses reach the browser.
  bool openWeb(const QUrl& address) override;
  using AppHost::showMessage;
  void showMessage(const QString& text, const MessageOptions& options) override;
  void notify(const QString& title, const QString& text, bool error) override;
  // Throws when the clipboard refuses.
  void copyText(const QString& text) override;
  // There is no share sheet: the text is copied and "Copied" shown (or the
  // failure, when the clipboard refused).
  void shareText(const QString& text) override;
  // The dialog offers `extensions` and proposes the name reduced to a safe
  // base name.
  QCoro::Task<std::optional<QString>> saveFile(QString suggestedName, QByteArray bytes,
                                               QStringList extensions) override;

 private:
  void onCore();
  void onNotice();

  QuorvelApi& _api;
  CaptureController& _captures;
  AppController& _core;
  MobileNavigator& _navigator;
  ToastController& _toasts;
  MobilePlatform& _platform;
  AppControllers _controllers;
  std::unique_ptr<FeedbackDraft> _feedback;
  bool _lastSignedIn = false;
};

}  // namespace quorvel
