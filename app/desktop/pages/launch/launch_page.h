#pragma once

// The page shown while the application boots: the product mark and wordmark,
// the boot's progress (or, after a failed first phase, its recovery panel),
// the boot's message line, the offline pill, and the version line at the
// bottom. It reads the boot controller and keeps only the version text.

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

#include "design/kit_widget.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class BootController;
class BootRecovery;
class BootRecoverySource;
class DIndeterminateBar;
class DProgressBar;
class OfflinePill;
class TextLabel;

class LaunchPage : public KitWidget {
  Q_OBJECT
 public:
  // Answers the application's version; may fail, which leaves the line
  // without a version.
  using VersionSource = std::function<QCoro::Task<QString>()>;

  // A null label takes the running platform's ("windows" on Windows).
  LaunchPage(BootController& boot, std::optional<QString> platformLabel = std::nullopt,
             QWidget* parent = nullptr);
  ~LaunchPage() override;

  // Asks the source for the version at once; the line shows it when it comes.
  void setVersionSource(VersionSource source);

  // "windows" on Windows, else the running kernel's name ("linux").
  static QString runningPlatformLabel();
  // "VERSION 1.2.0 · WINDOWS", or the label in capitals alone without a version.
  static QString versionLine(const QString& version, const QString& platformLabel);

  // Read by tests and the screens gallery.
  [[nodiscard]] QString platformLabel() const { return _platformLabel; }
  [[nodiscard]] QString version() const { return _version; }
  [[nodiscard]] TextLabel* messageLabel() const { return _message; }
  [[nodiscard]] TextLabel* versionLabel() const { return _versionLine; }
  [[nodiscard]] DIndeterminateBar* indeterminateBar() const { return _indeterminate; }
  [[nodiscard]] DProgressBar* progressBar() const { return _determinate; }
  [[nodiscard]] BootRecovery* recovery() const { return _recovery; }
  [[nodiscard]] OfflinePill* offlinePill() const { return _offline; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void themeChanged() override;

 private:
  void refresh();
  void placeVersionLine();
  QCoro::Task<> loadVersion(VersionSource source);

  BootController& _boot;
  QString _platformLabel;
  QString _version;
  quint64 _versionRequest = 0;
  std::unique_ptr<BootRecoverySource> _recoverySource;

  QScrollArea* _scroll = nullptr;
  QWidget* _column = nullptr;
  QWidget* _barSlot = nullptr;
  DIndeterminateBar* _indeterminate = nullptr;
  DProgressBar* _determinate = nullptr;
  BootRecovery* _recovery = nullptr;
  TextLabel* _message = nullptr;
  QWidget* _offlineGap = nullptr;
  OfflinePill* _offline = nullptr;
  TextLabel* _versionLine = nullptr;
};

}  // namespace quorvel
