#pragma once

// What the phone and tablet form asks of the system it runs on: the browser,
// the clipboard, the save and image dialogs, the application's version,
// biometric unlock, the application's lifecycle, the safe-area insets,
// leaving the application, and haptic feedback. Items shared with the
// application reach ShareService, which the platform is given. The Linux form
// lives with the views (ui/platform); tests use a fake.

#include <QByteArray>
#include <QMarginsF>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <optional>

namespace quorvel {

// The application's lifecycle states, as the system reports them.
enum class MobileLifecycle { resumed, inactive, hidden, paused, detached };

QString mobileLifecycleName(MobileLifecycle state);

class MobilePlatform : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  // Opens an address in the default browser; false when the system could not.
  // Callers check the address first (isBrowserAddress).
  virtual bool openWeb(const QUrl& address) = 0;
  // Puts plain text on the clipboard; throws when the clipboard refuses.
  virtual void copyText(const QString& text) = 0;
  // Asks where to save (offering only `extensions` when given, and proposing
  // `suggestedName`, already a safe base name), writes the bytes and answers
  // the path; none when the user cancelled. A failed write throws.
  virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QStringList extensions,
                                                       QString suggestedName) = 0;
  // The path of an image the user picked, or none.
  virtual QCoro::Task<std::optional<QString>> pickImage() = 0;
  // Such as "0.1.0".
  virtual QCoro::Task<QString> applicationVersion() = 0;

  // Whether the device offers a biometric check.
  virtual QCoro::Task<bool> biometricsSupported() = 0;
  // True only when the user passed the device's biometric check.
  virtual QCoro::Task<bool> authenticate(QString reason) = 0;

  [[nodiscard]] virtual MobileLifecycle lifecycle() const = 0;
  // The parts of the window that the system's bars cover, in logical pixels.
  [[nodiscard]] virtual QMarginsF safeInsets() const = 0;

  // Leaves the application as the system's back action does at the root.
  virtual void leave() = 0;
  // A light tick when a selection changes; nothing where there is none.
  virtual void selectionHaptic() = 0;

  // From now on the shared items reach ShareService; those that arrived
  // before (given at the start) are delivered now, once.
  virtual void startSharing() = 0;

 signals:
  void lifecycleChanged(quorvel::MobileLifecycle state);
  void safeInsetsChanged();
};

}  // namespace quorvel
