#pragma once

// The tablet's "Plan & credits" page: the plan, balance, credit sources and
// spend of this cycle, with chips that switch to the price list, the Lab pool
// (for accounts in a Lab) and the credit ledger. The page owns its account
// controller; each section owns the controller of its own data, made when
// the section is chosen and disposed when another one is.

#include <QPointer>
#include <QString>

#include <functional>

#include "design/kit_widget.h"
#include "ui/kit/controls.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class AccountController;
class Clock;
class CreditActivityController;
class LabPoolController;
class MobileServices;
class PriceListController;

// A section's status: its message and, when it can be retried, "Retry".
class CreditSectionStatus : public KitWidget {
  Q_OBJECT
 public:
  explicit CreditSectionStatus(const QString& message, std::function<void()> retry = {},
                               QWidget* parent = nullptr);
  [[nodiscard]] QString message() const { return _message; }
  [[nodiscard]] TButton* retryButton() const { return _retry; }

 private:
  QString _message;
  TButton* _retry = nullptr;
};

// The credit ledger, widening from the latest entries to the cycle and all
// history, with the CSV export.
class TabletCreditsActivity : public KitWidget {
  Q_OBJECT
 public:
  TabletCreditsActivity(MobileServices& services, Clock& clock, QWidget* parent = nullptr);
  ~TabletCreditsActivity() override;
  [[nodiscard]] CreditActivityController& controller() const { return *_controller; }
  [[nodiscard]] TButton* moreButton() const { return _more; }
  [[nodiscard]] TButton* exportButton() const { return _export; }

 private:
  void rebuild();
  CreditActivityController* _controller;
  Clock& _clock;
  QVBoxLayout* _column;
  QPointer<QWidget> _body;
  TButton* _export = nullptr;
  QPointer<TButton> _more;
};

class TabletCreditsPriceList : public KitWidget {
  Q_OBJECT
 public:
  explicit TabletCreditsPriceList(MobileServices& services, QWidget* parent = nullptr);
  ~TabletCreditsPriceList() override;
  [[nodiscard]] PriceListController& controller() const { return *_controller; }

 private:
  void rebuild();
  PriceListController* _controller;
  QVBoxLayout* _column;
  QPointer<QWidget> _body;
};

class TabletCreditsLabPool : public KitWidget {
  Q_OBJECT
 public:
  TabletCreditsLabPool(MobileServices& services, Clock& clock, QWidget* parent = nullptr);
  ~TabletCreditsLabPool() override;
  [[nodiscard]] LabPoolController& controller() const { return *_controller; }
  [[nodiscard]] TButton* reportButton() const { return _report; }

 private:
  void rebuild();
  LabPoolController* _controller;
  QVBoxLayout* _column;
  QPointer<QWidget> _body;
  QPointer<TButton> _report;
};

class CreditsScreen : public KitWidget {
  Q_OBJECT
 public:
  enum class Section { overview, costs, pool, activity };
  static inline const QString kReconnectText =
      QStringLiteral("Reconnect this tablet to see your plan and credits.");

  CreditsScreen(MobileServices& services, Clock& clock, QWidget* parent = nullptr);
  ~CreditsScreen() override;

  [[nodiscard]] AccountController& controller() const { return *_controller; }
  void select(Section section);
  // The section shown: a chosen Lab pool without a Lab shows the overview.
  [[nodiscard]] Section shownSection() const;
  [[nodiscard]] QStringList chipLabels() const { return _chipLabels; }
  [[nodiscard]] bool showsPageSpinner() const { return _pageSpinner; }
  [[nodiscard]] QWidget* sectionWidget() const { return _section; }

 private:
  void rebuild();
  [[nodiscard]] QWidget* buildBody();
  [[nodiscard]] QWidget* buildOverview();

  MobileServices& _services;
  Clock& _clock;
  AccountController* _controller;
  QScrollArea* _scroll;
  Section _selected = Section::overview;
  QStringList _chipLabels;
  bool _pageSpinner = false;
  QPointer<QWidget> _section;
  bool _rebuildQueued = false;
};

}  // namespace quorvel
