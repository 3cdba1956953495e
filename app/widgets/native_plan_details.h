#pragma once

// The account's plan as the application names it, its credit balance, its
// allowance or welcome credits and the owned storage, as the credits pages
// show them. The plan's texts come from the account area's plan functions;
// the panel redraws every minute so texts and bars that depend on the time
// stay current.

#include <QDateTime>

#include <functional>
#include <memory>
#include <optional>

#include "data/clock.h"
#include "design/kit_widget.h"
#include "models/credits.h"

class QVBoxLayout;

namespace quorvel {

class CreditCatalogue;

// The plan's texts for a summary at a moment (the account area computes them).
struct NativePlanTexts {
  QString name;                          // "Pro", "Pro, 3 months", "Lab" or "Free"
  std::optional<QString> headline;       // "About 12 full papers"
  std::optional<QString> timing;         // the plan's timing line
  std::optional<QString> welcomeTiming;  // the welcome-credit timing line
  QString explanation;
  bool free = false;
};
using NativePlanTextsFn = std::function<NativePlanTexts(const CreditSummary&, const QDateTime& now)>;
// The plan's texts from the one plan wording, its headline in papers at the
// catalogue's prices: what every form's plan details show.
NativePlanTextsFn nativePlanTextsFor(std::optional<CreditCatalogue> catalogue);

class NativePlanDetails : public KitWidget {
  Q_OBJECT
 public:
  NativePlanDetails(CreditSummary summary, NativePlanTextsFn texts, std::optional<StorageUsage> storage = {},
                    std::optional<QString> storageError = {}, std::function<void()> onRetryStorage = {},
                    Clock& clock = Clock::system(), QWidget* parent = nullptr);
  ~NativePlanDetails() override;

  // The texts shown, top to bottom (for tests and assistive technology).
  [[nodiscard]] QStringList texts() const;
  // The progress bars' values, top to bottom.
  [[nodiscard]] QList<double> bars() const;
  // The balance as shown, such as "1,284 credits".
  static QString balanceText(qint64 balance);

 private:
  void rebuild();

  CreditSummary _summary;
  NativePlanTextsFn _texts;
  std::optional<StorageUsage> _storage;
  std::optional<QString> _storageError;
  std::function<void()> _onRetryStorage;
  Clock& _clock;
  std::unique_ptr<TimerHandle> _tick;
  QVBoxLayout* _column;
};

}  // namespace quorvel
