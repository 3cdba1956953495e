#pragma once

// The credit chip of the chrome: an icon, the balance left (in papers when
// the price catalogue allows, else in credits) and a small bar of the share
// left, coloured by how low the balance is. Another member's balance only
// says who pays and takes no clicks; the user's own opens the plan details
// when a summary is known, else goes straight to the credits page. A minute
// timer redraws it so texts that depend on the date stay current.

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "data/api/credit_balance.h"
#include "data/clock.h"
#include "design/kit_widget.h"
#include "desktop/chrome/credit_meter_text.h"
#include "desktop/widgets/d_pressable.h"
#include "models/credit_catalogue.h"

namespace quorvel {

class ChromePopover;

class CreditMeter : public DPressable {
  Q_OBJECT
 public:
  // The clock gives the plan's timing in the tooltip and its details.
  CreditMeter(CreditMeterSurface surface, Clock& clock, std::function<void()> onOpen,
              QWidget* parent = nullptr);
  ~CreditMeter() override;

  void setBalance(std::optional<CreditBalance> balance, std::optional<CreditCatalogue> catalogue);
  [[nodiscard]] const std::optional<CreditBalance>& balance() const { return _balance; }
  [[nodiscard]] CreditMeterTone tone() const;
  [[nodiscard]] QString text() const;
  [[nodiscard]] QString title() const;
  [[nodiscard]] bool pressable() const;
  [[nodiscard]] ChromePopover* popover() const { return _popover.get(); }

  // On a narrow window the meter gives the project's name room: it keeps
  // its icon and bar and says its words in the tooltip only.
  void setCompact(bool compact);
  [[nodiscard]] bool isCompact() const { return _compact; }
  [[nodiscard]] int widthFor(bool compact) const;

  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override;
  [[nodiscard]] QString accessibleFallbackName() const override { return title(); }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(pressable()); }

 protected:
  void pressed() override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void press();
  void refresh();

  CreditMeterSurface _surface;
  Clock& _clock;
  std::function<void()> _onOpen;
  std::optional<CreditBalance> _balance;
  std::optional<CreditCatalogue> _catalogue;
  std::unique_ptr<ChromePopover> _popover;
  std::unique_ptr<TimerHandle> _minute;
  bool _compact = false;
};

}  // namespace quorvel
