/*
 * Covers a guarded widget with a lock screen and lifts the cover again, driven by one DeviceLock.
 * Gate and screen both listen to the lock's change notifier: the gate reads locked() to show the
 * cover and disable the child, the screen reads busy() for its button. A press starts unlock()
 * detached, and its outcome comes back only through that notifier.
 */
#include "ui/start/mobile_lock_gate.h"

#include <QPainter>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "features/device/device_lock.h"
#include "ui/kit/controls.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

MobileLockScreen::MobileLockScreen(DeviceLock& lock, QWidget* parent) : KitWidget(parent), _lock(lock) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(32, 32, 32, 32);
  layout->addStretch(1);
  layout->addWidget(new QuorvelMark(48, this), 0, Qt::AlignHCenter);
  layout->addSpacing(20);
  auto* title = new TextLabel(
      QStringLiteral("Quorvel is locked"), [](const QuorvelType& t) { return t.serif(22, {.weight = 600}); },
      this);
  title->setAlignment(Qt::AlignHCenter);
  title->setAccessibleRole(QAccessible::Heading);
  layout->addWidget(title);
  layout->addSpacing(24);
  DeviceLock* guarded = &_lock;
  _unlock = new TButton(
      QStringLiteral("Unlock"), [guarded] { startDetached(guarded->unlock()); },
      {.icon = icons::lock, .height = 52, .expand = true, .fontSize = 16}, this);
  layout->addWidget(_unlock);
  layout->addStretch(1);
  connect(&_lock, &ChangeNotifier::changed, this, &MobileLockScreen::refresh);
  refresh();
}

void MobileLockScreen::refresh() {
  // The spinner says the check runs; a busy button takes no second press.
  _unlock->setBusy(_lock.busy());
}

void MobileLockScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
}

MobileLockGate::MobileLockGate(DeviceLock& lock, QWidget* child, QWidget* parent)
    : KitWidget(parent), _lock(lock), _child(child) {
  if (_child) _child->setParent(this);
  _screen = new MobileLockScreen(lock, this);
  connect(&_lock, &ChangeNotifier::changed, this, &MobileLockGate::refresh);
  // Run once by hand, because a lock that already holds at construction sends no change.
  refresh();
}

void MobileLockGate::resizeEvent(QResizeEvent*) {
  if (_child) _child->setGeometry(rect());
  _screen->setGeometry(rect());
}

void MobileLockGate::refresh() {
  const bool locked = _lock.locked();
  _screen->setVisible(locked);
  if (locked) {
    _screen->raise();
    // Focus moves to the cover before the child is disabled below, so Qt need not find a new place
    // for it when the focused widget goes disabled.
    _screen->setFocus();
  }
  // Nothing under the lock takes focus or keys while it holds.
  if (_child) _child->setEnabled(!locked);
}

}  // namespace quorvel

#include "moc_mobile_lock_gate.cpp"
