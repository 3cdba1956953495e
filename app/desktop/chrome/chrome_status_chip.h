#pragma once

// The page's status on the app bar: a dot in the tone's colour and a short
// label in monospaced capitals on one line, with the detail as its tooltip.

#include "design/kit_widget.h"
#include "desktop/state/workspace_chrome.h"

namespace quorvel {

class ChromeStatusChip : public KitWidget {
  Q_OBJECT
 public:
  explicit ChromeStatusChip(QWidget* parent = nullptr);
  void setStatus(const ChromeStatus& status);
  [[nodiscard]] const ChromeStatus& status() const { return _status; }
  [[nodiscard]] QColor dotColour() const;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _status.label; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ChromeStatus _status;
};

}  // namespace quorvel
