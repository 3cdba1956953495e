#pragma once

// The status badge of the title strip that says in a few capitals whether
// this computer is in step with the service; a press opens "Offline and sync".

#include <functional>

#include "design/kit_widget.h"

namespace quorvel {

enum class SyncPillTone { synced, syncing, pending, conflict, offline };
QString syncPillToneName(SyncPillTone tone);

struct SyncPillStatus {
  QString text;
  SyncPillTone tone = SyncPillTone::synced;
  friend bool operator==(const SyncPillStatus&, const SyncPillStatus&) = default;
};
QString toString(const SyncPillStatus& status);

// Online a running sync wins, then conflicts, then queued writes; offline
// only the queued writes count.
SyncPillStatus syncPillStatus(qsizetype conflicts, bool online, bool syncing, qsizetype queued);

class SyncPill : public KitWidget {
  Q_OBJECT
 public:
  explicit SyncPill(QWidget* parent = nullptr);

  // Without a press handler the pill is inert: no hover, no button.
  void setStatus(const SyncPillStatus& status);
  void setOnPressed(std::function<void()> onPressed);
  [[nodiscard]] const SyncPillStatus& status() const { return _status; }
  [[nodiscard]] bool pressable() const { return bool(_onPressed); }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QString accessibleFallbackName() const override;
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(pressable()); }
  void doAccessibleAction(const QString& name) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  [[nodiscard]] QColor textColour() const;
  [[nodiscard]] QColor dotColour() const;

  SyncPillStatus _status{QStringLiteral("SYNCED"), SyncPillTone::synced};
  std::function<void()> _onPressed;
};

}  // namespace quorvel
