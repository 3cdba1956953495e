#pragma once

// The "NO SOURCE" chip inside an answer's paragraph: a claim the service
// could not trace to a passage. It is shown, never tapped.

#include "design/kit_widget.h"

namespace quorvel {

class NoSourceChip : public KitWidget {
  Q_OBJECT
 public:
  explicit NoSourceChip(QWidget* parent = nullptr);
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return QStringLiteral("No source"); }

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace quorvel
