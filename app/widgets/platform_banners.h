#pragma once

// The strips that show what the service restricts (maintenance, paused
// uploads or AI, an e-mail to confirm, updated terms), the account's
// announcements and the device-key notice, one full-width strip each; and
// PlatformGateLifecycle, which keeps the gates and announcements polling only
// while the application is in the foreground. The controllers of the
// application core are read through PlatformBannersSource; which strips show
// is planPlatformBanners' decision, and the widget keeps each strip by its key.

#include <QDateTime>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <optional>

#include <QCoroTask>

#include "data/clock.h"
#include "design/kit_widget.h"
#include "models/json.h"
#include "state/platform_banner_policy.h"
#include "state/platform_gates_controller.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class ChangeNotifier;
class StandardButton;

// What the strips read of the application, gates and announcements controllers.
class PlatformBannersSource {
 public:
  virtual ~PlatformBannersSource() = default;
  [[nodiscard]] virtual bool signedIn() const = 0;
  [[nodiscard]] virtual bool online() const = 0;
  [[nodiscard]] virtual bool busy() const = 0;
  [[nodiscard]] virtual std::optional<QString> message() const = 0;
  [[nodiscard]] virtual std::optional<QString> keyLossNotice() const = 0;
  virtual void dismissKeyLossNotice() = 0;
  virtual QCoro::Task<> reconnect() = 0;
  virtual void setNotice(const QString& notice) = 0;

  [[nodiscard]] virtual PlatformGateState gates() const = 0;
  virtual void resendVerification() = 0;

  // The current announcements (MyAnnouncementWire objects).
  [[nodiscard]] virtual QList<JsonPtr> announcements() const = 0;
  // The device's token lacks the scope for account announcements.
  [[nodiscard]] virtual bool announcementsNeedReconnect() const = 0;
  // Hides the announcement and dismisses it on the service; throws on failure.
  virtual QCoro::Task<> dismissAnnouncement(QString id) = 0;
  virtual void markAnnouncementsShown(const QSet<QString>& ids) = 0;

  // Notify when any of the above changes.
  [[nodiscard]] virtual QList<ChangeNotifier*> notifiers() = 0;
};

// What the strips ask of the desktop or phone services.
class PlatformBannersHost {
 public:
  virtual ~PlatformBannersHost() = default;
  // Opens a page of the web application; false when the browser could not
  // open, after saying so (with `failure` when given) and showing the
  // address with a Copy action.
  virtual bool openWebPage(const QString& path, const QString& failure = {}) = 0;
  // Opens the support address in the mail program, or shows it with Copy.
  virtual void openSupportMail() = 0;
  virtual void showMessage(const QString& message, bool error) = 0;
};

class PlatformStrip;

class PlatformBanners : public KitWidget {
  Q_OBJECT
 public:
  PlatformBanners(PlatformBannersSource* source, PlatformBannersHost* host, Clock& clock = Clock::system(),
                  QWidget* parent = nullptr);
  ~PlatformBanners() override;

  [[nodiscard]] QList<PlatformStrip*> strips() const;
  [[nodiscard]] bool isEmpty() const { return strips().isEmpty(); }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

 private:
  void rebuild();
  void scheduleMaintenance(const PlatformStatus& status);
  void act(const PlatformBanner& banner);
  void dismissBanner(const PlatformBanner& banner);
  QCoro::Task<> dismiss(QString id);
  QCoro::Task<> reconnect();

  PlatformBannersSource* _source;
  PlatformBannersHost* _host;
  Clock& _clock;
  QScrollArea* _scroll;
  QWidget* _column;
  QVBoxLayout* _strips;
  std::unique_ptr<TimerHandle> _maintenanceTimer;
  std::optional<QDateTime> _scheduledFor;
  bool _reached = false;
};

// One strip: icon, message, detail, action and dismiss button, drawn from a
// PlatformBanner. The handlers receive the banner the strip shows.
class PlatformStrip : public KitWidget {
  Q_OBJECT
 public:
  using Palette = BannerPalette;
  struct Handlers {
    std::function<void(const PlatformBanner&)> onAction;
    std::function<void(const PlatformBanner&)> onDismiss;
  };
  PlatformStrip(PlatformBanner banner, Handlers handlers, QWidget* parent = nullptr);

  [[nodiscard]] const PlatformBanner& content() const { return _banner; }
  // Shows another state of the same banner; its controls are made again only
  // when something changed.
  void setContent(PlatformBanner banner);
  [[nodiscard]] StandardButton* actionButton() const { return _action; }
  [[nodiscard]] QWidget* dismissButton() const { return _dismiss; }
  [[nodiscard]] QColor fillColour() const;
  [[nodiscard]] QColor inkColour() const;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Notification; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void build();

  PlatformBanner _banner;
  Handlers _handlers;
  StandardButton* _action = nullptr;
  QWidget* _dismiss = nullptr;
};

// Keeps the gates and announcements active only while the application is in
// the foreground, and passes sign-in changes on to them.
class GateLifecycleSource {
 public:
  virtual ~GateLifecycleSource() = default;
  virtual void configureGates() = 0;
  virtual void setGatesActive(bool active) = 0;
  virtual void setAnnouncementsActive(bool active) = 0;
  virtual void refreshPlatformState() = 0;
  [[nodiscard]] virtual ChangeNotifier* notifier() = 0;
};

class PlatformGateLifecycle : public QObject {
  Q_OBJECT
 public:
  PlatformGateLifecycle(GateLifecycleSource* source, QObject* parent = nullptr);
  ~PlatformGateLifecycle() override;
  // Follows the application's state (resumed only when active).
  void applicationStateChanged(Qt::ApplicationState state);

 private:
  GateLifecycleSource* _source;
};

}  // namespace quorvel
