#pragma once

// One citation link of a candidate into the library, in its detail: what
// links them and the paper's title. A click, Enter or Space opens that paper.

#include <functional>

#include "design/kit_widget.h"
#include "models/discover.h"

namespace quorvel {

class DiscoverLibraryLinkRow final : public KitWidget {
  Q_OBJECT
 public:
  DiscoverLibraryLinkRow(const DiscoverLinkRow& link, std::function<void()> onTap, QWidget* parent = nullptr);

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Link; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString&) override { runAction(_onTap); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  DiscoverLinkRow _link;
  std::function<void()> _onTap;
};

}  // namespace quorvel
