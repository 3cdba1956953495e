#pragma once

// The phone and tablet "Offline and sync" page: four tiles (storage, kept,
// waiting, last sync), the sync buttons, what this device keeps, what waits
// to be sent and the conflicts with both versions side by side. All rows come
// from the page's own offline controller; the page keeps no other state.
//
// A sync, a resolution or a removal that fails leaves the application's
// message behind; the page shows it as an error toast, so that a failed
// operation never passes for a finished one.

#include <QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include "data/clock.h"
#include "design/kit_widget.h"
#include "models/json.h"
#include "models/offline_scope.h"

namespace quorvel {

class MobileServices;
class NativeScreen;
class OfflineController;
class TButton;
struct OfflineQueueRow;

// The tiles in ⌊(width + 8) / 148⌋ columns (1…4), 8 apart; each row as high
// as its tallest tile; an incomplete last row leaves its places empty.
class OfflineTileGrid : public KitWidget {
  Q_OBJECT
 public:
  explicit OfflineTileGrid(QList<QWidget*> tiles, QWidget* parent = nullptr);
  [[nodiscard]] int columns() const { return _columns; }
  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  int place(int width, bool apply) const;
  QList<QWidget*> _tiles;
  mutable int _columns = 1;
};

class OfflineScreen : public KitWidget {
  Q_OBJECT
 public:
  explicit OfflineScreen(MobileServices& services, Clock& clock = Clock::system(), QWidget* parent = nullptr);
  ~OfflineScreen() override;

  [[nodiscard]] OfflineController& controller() const { return *_controller; }
  [[nodiscard]] bool tablet() const { return _tablet; }
  // "Caption|value|sub-line" of each tile, in order.
  [[nodiscard]] QStringList tileTexts() const { return _tiles; }
  [[nodiscard]] OfflineTileGrid* tileGrid() const { return _grid; }
  // Every text shown, section by section.
  [[nodiscard]] QStringList shownTexts() const;
  [[nodiscard]] QList<TButton*> buttonsLabelled(const QString& label) const;
  // Opens the "Keep offline" picker over the page.
  void openPicker();

 private:
  void refresh();
  void rebuild();
  QWidget* buildTiles();
  QWidget* buildButtons();
  QWidget* buildKept();
  QWidget* buildNotDownloaded();
  QWidget* buildWaiting();
  // The Retry and Discard line of a write that failed, or the question
  // before a discard.
  QWidget* buildFailedWriteActions(const OfflineQueueRow& row);
  QWidget* buildConflicts();
  QCoro::Task<> sync(bool rebuildOfflineCopy);
  QCoro::Task<> resolve(Json conflict, QString strategy);
  QCoro::Task<> remove(OfflineScope scope);
  QCoro::Task<> retryPapers();
  QCoro::Task<> discard(QString writeId);
  void askDiscard(std::optional<QString> writeId);
  // The application's message, when the operation just run left one.
  void showFailure();
  [[nodiscard]] QString deviceWord() const;

  MobileServices& _services;
  OfflineController* _controller;
  bool _tablet;
  NativeScreen* _frame;
  OfflineTileGrid* _grid = nullptr;
  QStringList _tiles;
  QString _key;
  // The failed write whose discard waits for the user's answer.
  std::optional<QString> _askingDiscard;
};

}  // namespace quorvel
