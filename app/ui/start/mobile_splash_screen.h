#pragma once

// The phone and tablet splash: the product mark and wordmark, the boot's
// progress (or its start-up failure with "Try again"), its message, the
// offline pill, and the version line at the bottom edge.

#include <QCoroTask>

#include <functional>
#include <memory>

#include "design/kit_widget.h"

class QScrollArea;

namespace quorvel {

class BootController;
class BootRecovery;
class BootRecoverySource;
class OfflinePill;
class TextLabel;

// A bar 180 by 4: the value's share filled, or a running stripe without one.
class SplashBar : public KitWidget {
  Q_OBJECT
 public:
  explicit SplashBar(QWidget* parent = nullptr);
  void setValue(std::optional<double> value);
  [[nodiscard]] std::optional<double> value() const { return _value; }
  [[nodiscard]] QSize sizeHint() const override { return {180, 4}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<double> _value;
  Pulse _run{Millis(1400)};
};

class SplashScreen : public KitWidget {
  Q_OBJECT
 public:
  using VersionSource = std::function<QCoro::Task<QString>()>;

  // Asks the source for the version once; a failure leaves "LINUX" alone.
  SplashScreen(BootController& boot, VersionSource version, QWidget* parent = nullptr);
  ~SplashScreen() override;

  [[nodiscard]] SplashBar* bar() const { return _bar; }
  [[nodiscard]] BootRecovery* recovery() const { return _recovery; }
  [[nodiscard]] TextLabel* messageLabel() const { return _message; }
  [[nodiscard]] TextLabel* versionLabel() const { return _version; }
  [[nodiscard]] OfflinePill* offlinePill() const { return _offline; }
  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();
  QCoro::Task<> loadVersion(VersionSource source);

  BootController& _boot;
  std::unique_ptr<BootRecoverySource> _recoverySource;
  SplashBar* _bar;
  BootRecovery* _recovery;
  TextLabel* _message;
  OfflinePill* _offline;
  TextLabel* _version;
  QScrollArea* _scroll;
  // The message is a live region: each new one is read out.
  LiveRegionMemo _said;
};

}  // namespace quorvel
