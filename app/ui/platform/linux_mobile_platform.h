#pragma once

// The phone and tablet form's platform on a Linux computer, where it runs in
// an ordinary window: no biometric check, no haptics, no system bars (the
// insets are zero). The lifecycle follows the application's state and the
// window (minimised: hidden, then paused; restored: resumed); leaving
// minimises the window. A file or text dropped on the window, or given at the
// start as "--share TEXT|PATH", is shared into the application. The browser,
// the clipboard, the dialogs and the version come from the computer's own
// platform, through facilities the launch makes over it.

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>

#include "features/mobile/mobile_platform.h"
#include "models/offline_scope.h"

class QMimeData;
class QWidget;

namespace quorvel {

class ShareService;

// What the computer's platform lends the phone and tablet form.
class MobileHostFacilities {
 public:
  virtual ~MobileHostFacilities() = default;
  // Called with http and https addresses only.
  virtual bool openBrowser(const QUrl& address) = 0;
  // Throws when the clipboard refuses.
  virtual void copyText(const QString& text) = 0;
  virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QStringList extensions,
                                                       QString suggestedName) = 0;
  virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
  virtual QCoro::Task<QString> applicationVersion() = 0;
};

class LinuxMobilePlatform final : public MobilePlatform {
  Q_OBJECT

 public:
  static inline const QString shareArgument = QStringLiteral("--share");

  // Watches `window` (which it does not own) for its state and for drops.
  LinuxMobilePlatform(std::unique_ptr<MobileHostFacilities> host, QWidget* window, ShareService& share,
                      QStringList arguments, QObject* parent = nullptr);
  ~LinuxMobilePlatform() override;

  // What "--share" gives, when present and followed by a value: the file
  // when the value names an existing file, else the text.
  static std::optional<PendingCapture> startShare(const QStringList& arguments);
  // The captures of a drop: one per local file, else its text; none else.
  static QList<PendingCapture> capturesOf(const QMimeData& data);

  bool openWeb(const QUrl& address) override;
  void copyText(const QString& text) override;
  QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QStringList extensions,
                                               QString suggestedName) override;
  QCoro::Task<std::optional<QString>> pickImage() override;
  QCoro::Task<QString> applicationVersion() override;
  QCoro::Task<bool> biometricsSupported() override;
  QCoro::Task<bool> authenticate(QString reason) override;
  [[nodiscard]] MobileLifecycle lifecycle() const override { return _lifecycle; }
  [[nodiscard]] QMarginsF safeInsets() const override { return {}; }
  void leave() override;
  void selectionHaptic() override {}
  void startSharing() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void moveTo(MobileLifecycle state);
  void onApplicationState(Qt::ApplicationState state);
  void share(const PendingCapture& capture);

  std::unique_ptr<MobileHostFacilities> _host;
  QPointer<QWidget> _window;
  ShareService& _share;
  MobileLifecycle _lifecycle = MobileLifecycle::resumed;
  bool _sharing = false;
  // Shared before anyone listened: the start's argument.
  QList<PendingCapture> _waiting;
};

}  // namespace quorvel
