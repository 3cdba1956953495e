#pragma once

// The failure panel of the launch page, shown when either boot phase failed:
// the failure's title and a retry.

#include <QPointer>

#include "design/kit_widget.h"

namespace quorvel {

class ChangeNotifier;
class StandardButton;
class TextLabel;

// What the panel reads of the boot controller.
class BootRecoverySource {
 public:
  virtual ~BootRecoverySource() = default;
  [[nodiscard]] virtual QString errorTitle() const = 0;
  [[nodiscard]] virtual bool preparing() const = 0;
  virtual void retry() = 0;
  // Notifies on every change of the two values above.
  [[nodiscard]] virtual ChangeNotifier* notifier() = 0;
};

class BootRecovery : public KitWidget {
  Q_OBJECT
 public:
  explicit BootRecovery(BootRecoverySource* source, QWidget* parent = nullptr);
  [[nodiscard]] StandardButton* retryButton() const { return _retry; }
  [[nodiscard]] QString title() const;

 private:
  void refresh();
  BootRecoverySource* _source;
  TextLabel* _title;
  StandardButton* _retry;
};

}  // namespace quorvel
