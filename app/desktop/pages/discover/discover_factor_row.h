#pragma once

// One factor of a candidate's score in its detail: the label, the weight and
// the points, a bar of the points and the factor's detail under it.

#include "design/kit_widget.h"
#include "models/discover.h"

namespace quorvel {

class DiscoverFactorRow final : public KitWidget {
  Q_OBJECT
 public:
  explicit DiscoverFactorRow(const DiscoverFactor& factor, QWidget* parent = nullptr);

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  [[nodiscard]] QuorvelTextStyle detailStyle() const;
  DiscoverFactor _factor;
};

}  // namespace quorvel
