#pragma once

// The strip under the projects home's top bar that says the account's credits
// run low or out, with a way to the plan and credits and a dismiss button.
// It takes no space while there is no notice, and is announced as an alert message
// so that a new notice is read out.

#include <functional>
#include <optional>

#include "design/kit_widget.h"
#include "features/projects/low_balance.h"

namespace quorvel {

class DButton;
class DIconButton;
class LowBalanceController;
class TextLabel;

class LowBalanceBanner : public KitWidget {
  Q_OBJECT

 public:
  // `share` gives the warning share of the loaded price catalogue, none while
  // no catalogue is loaded; `openCredits` opens the account's credits.
  LowBalanceBanner(LowBalanceController& controller, std::function<std::optional<double>()> share,
                   std::function<void()> openCredits, QWidget* parent = nullptr);

  // Reads the controller again.
  void refresh();

  [[nodiscard]] const std::optional<LowBalanceNotice>& notice() const { return _notice; }
  [[nodiscard]] QString text() const;
  [[nodiscard]] DButton* creditsButton() const { return _credits; }
  [[nodiscard]] DIconButton* dismissButton() const { return _dismiss; }

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::AlertMessage; }
  [[nodiscard]] QString accessibleFallbackName() const override { return text(); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LowBalanceController& _controller;
  std::function<std::optional<double>()> _share;
  std::optional<LowBalanceNotice> _notice;
  TextLabel* _title = nullptr;
  TextLabel* _body = nullptr;
  DButton* _credits = nullptr;
  DIconButton* _dismiss = nullptr;
  QWidget* _icon = nullptr;
};

}  // namespace quorvel
