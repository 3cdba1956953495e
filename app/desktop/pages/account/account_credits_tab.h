#pragma once

// "Plan & credits": a side navigation over Overview, Lab pool (for an account
// in a Lab), What things cost and Activity, the chosen section kept in the
// route, with the credits left under the navigation. The Overview holds the
// balance and its breakdown and three panels laid out in a grid; the other
// sections make their own controllers when shown and drop them when left.

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

#include <memory>
#include <optional>

#include "desktop/pages/account/account_page.h"
#include "models/credits.h"

class QListView;
class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class Clock;
class CreditActivityController;
class DButton;
class LabPoolController;
class PriceListController;
class TextLabel;
class TimerHandle;

enum class CreditsSection { overview, pool, costs, activity };
QString creditsSectionKey(CreditsSection section);
// The section with that key; the pool only for an account in a Lab.
CreditsSection creditsSectionFromKey(const std::optional<QString>& key, bool hasLab);
// Columns of the panel grid: ⌊(width + 17) / 297⌋, between 1 and the panels.
int creditPanelColumns(int width, int panels = 3);

// The ledger rows, as one list for the view. A row's time reads against the
// application's clock ("09:05", "Y’DAY", "3 MAR"), so a test's clock and the
// demo's agree with what is drawn.
class LedgerModel final : public QAbstractListModel {
  Q_OBJECT
 public:
  // The time as the row shows it.
  static constexpr int WhenRole = Qt::UserRole + 1;
  explicit LedgerModel(Clock& clock, QObject* parent = nullptr);
  // Rows that extend the ones held are inserted; anything else resets.
  void setRows(const QList<LedgerRow>& rows);
  // Today's date moved on: every row's time is read again.
  void dayChanged();
  [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
  [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
  [[nodiscard]] const LedgerRow& row(int index) const { return _rows.at(index); }

 private:
  Clock& _clock;
  QList<LedgerRow> _rows;
};

// Draws a ledger line: icon tile, time, task with its detail, amount and the
// balance after it.
class LedgerDelegate final : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kRowHeight = 48;
  explicit LedgerDelegate(QWidget* view);
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QWidget* _view;
};

// The ledger's card: its rows, its footer button and the CSV export.
class CreditsActivitySection : public KitWidget {
  Q_OBJECT
 public:
  explicit CreditsActivitySection(DesktopServices& services, QWidget* parent = nullptr);
  ~CreditsActivitySection() override;
  [[nodiscard]] CreditActivityController& controller() const { return *_controller; }
  [[nodiscard]] QListView* list() const { return _list; }
  [[nodiscard]] LedgerModel* model() const { return _model; }
  [[nodiscard]] DButton* footerButton() const { return _more; }
  [[nodiscard]] DButton* exportButton() const { return _export; }
  [[nodiscard]] QString noteText() const;

 private:
  void refresh();
  // At the next local midnight the times move on ("09:05" becomes "Y’DAY").
  void scheduleDaySeam();
  Clock& _clock;
  std::unique_ptr<TimerHandle> _daySeam;
  CreditActivityController* _controller;
  LedgerModel* _model;
  QListView* _list;
  TextLabel* _note;
  QWidget* _retry;
  DButton* _more;
  DButton* _export;
};

class AccountCreditsTab : public AccountTabView {
  Q_OBJECT
 public:
  AccountCreditsTab(DesktopServices& services, DesktopAccountController& account, QWidget* parent = nullptr);
  void refresh() override;

  [[nodiscard]] CreditsSection section() const { return _section; }
  [[nodiscard]] QWidget* panel() const { return _panel; }
  [[nodiscard]] QWidget* panelGrid() const { return _grid; }
  void openSection(CreditsSection section);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildPanel();
  QWidget* buildOverview();
  void placeGrid();
  [[nodiscard]] QString stateKey() const;

  DesktopServices& _services;
  DesktopAccountController& _account;
  CreditsSection _section = CreditsSection::overview;
  QScrollArea* _scroll = nullptr;
  QWidget* _panel = nullptr;
  QWidget* _grid = nullptr;
  QList<QWidget*> _gridPanels;
  QString _shownKey;
};

}  // namespace quorvel
