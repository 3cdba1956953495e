#pragma once

// The phone and tablet lock over everything the application shows: while the
// device lock holds, the lock screen covers the guarded view and takes every
// touch, click and key; "Unlock" runs the device's biometric check.

#include <QPointer>

#include "design/kit_widget.h"

namespace quorvel {

class DeviceLock;
class TButton;

class MobileLockScreen : public KitWidget {
  Q_OBJECT
 public:
  explicit MobileLockScreen(DeviceLock& lock, QWidget* parent = nullptr);
  [[nodiscard]] TButton* unlockButton() const { return _unlock; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();

  DeviceLock& _lock;
  TButton* _unlock;
};

class MobileLockGate : public KitWidget {
  Q_OBJECT
 public:
  // The lock outlives the gate; `child` becomes the gate's.
  MobileLockGate(DeviceLock& lock, QWidget* child, QWidget* parent = nullptr);

  [[nodiscard]] QWidget* child() const { return _child; }
  [[nodiscard]] MobileLockScreen* lockScreen() const { return _screen; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void refresh();

  DeviceLock& _lock;
  QPointer<QWidget> _child;
  MobileLockScreen* _screen;
};

}  // namespace quorvel
