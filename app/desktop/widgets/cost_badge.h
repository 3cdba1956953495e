#pragma once

// What an action will cost in credits before the user starts it: FREE,
// 240 CR or ~1,200 CR.

#include "design/kit_widget.h"
#include "models/credits.h"

namespace quorvel {

class CostBadge : public KitWidget {
  Q_OBJECT
 public:
  explicit CostBadge(qint64 credits = 0, bool approximate = false, QWidget* parent = nullptr);
  void setCost(qint64 credits, bool approximate);

  // FREE below 1 credit, else "~" when approximate, the number and " CR".
  static QString label(qint64 credits, bool approximate);
  // What assistive technology reads: "free" or "about 1,200 credits".
  static QString spokenLabel(qint64 credits, bool approximate);
  [[nodiscard]] bool isFree() const { return _credits < 1; }

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return spokenLabel(_credits, _approximate);
  }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qint64 _credits;
  bool _approximate;
};

}  // namespace quorvel
