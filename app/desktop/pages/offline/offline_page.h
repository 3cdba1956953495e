#pragma once

// The "Offline and sync" page: what this computer keeps offline and still has
// to send. Cards, top to bottom: Sync (the two sync buttons and four
// figures), Saved scopes (each with Remove), Not downloaded (only while a
// kept paper could not be stored, each with why and Retry), Waiting to send
// (a failed write with Retry and a Discard that asks first) and Conflicts
// (both versions side by side with the resolutions they allow). The page is
// a view over its own offline controller, made when the page opens and
// disposed with it; each card is rebuilt only when what it shows changed.

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

#include "design/kit_widget.h"
#include "desktop/widgets/d_button.h"
#include "features/offline/offline_format.h"

class QHBoxLayout;
class QVBoxLayout;

namespace quorvel {

class AppController;
class Clock;
class OfflineController;
class ToastController;

class OfflinePage : public KitWidget {
  Q_OBJECT
 public:
  // Everything passed in outlives the page. `onBack` leaves the page.
  OfflinePage(AppController& app, ToastController& toasts, Clock& clock, Action onBack = {},
              QWidget* parent = nullptr);
  ~OfflinePage() override;
  // Inside the account frame: no title or back button of its own (the
  // frame's aside has both), and the frame's insets above and below.
  void sitInFrame(int top, int bottom);

  // Settles one conflict row with "keep_newest" or "keep_both"; a failure
  // that reaches here is an error toast.
  QCoro::Task<> resolve(OfflineConflictRow row, QString strategy);
  // Tries the papers that could not be kept again and says how it went.
  QCoro::Task<> retryPapers();
  // Takes a failed write out unsent, once the user confirmed it.
  QCoro::Task<> discard(QString writeId);

  [[nodiscard]] OfflineController& controller() const { return *_offline; }
  // Read by tests and the screens gallery.
  [[nodiscard]] DButton* syncButton() const { return _sync; }
  [[nodiscard]] DButton* rebuildButton() const { return _rebuild; }
  // Each figure as "label|value|line beneath".
  [[nodiscard]] QStringList stats() const;
  // The texts of each card's rows, in order.
  [[nodiscard]] QStringList scopeTexts() const;
  [[nodiscard]] QStringList notDownloadedTexts() const { return _notDownloadedTexts; }
  [[nodiscard]] QStringList waitingTexts() const;
  [[nodiscard]] QStringList conflictTexts() const;
  [[nodiscard]] QList<DButton*> buttonsLabelled(const QString& label) const;

 private:
  QWidget* _header = nullptr;
  QHBoxLayout* _centring = nullptr;
  void refresh();
  [[nodiscard]] QString lastSyncSub(bool online, const QList<OfflineQueueRow>& queue) const;
  QWidget* buildSync();
  QWidget* buildScopes();
  QWidget* buildNotDownloaded();
  QWidget* buildWaiting();
  QWidget* buildFailedWriteActions(const OfflineQueueRow& row);
  void askDiscard(std::optional<QString> writeId);
  QWidget* buildConflicts();
  void place(int index, QWidget* card, QString key);

  AppController& _app;
  ToastController& _toasts;
  OfflineController* _offline = nullptr;
  QVBoxLayout* _cards = nullptr;
  enum Card { syncCard, scopesCard, notDownloadedCard, waitingCard, conflictsCard, cardCount };
  QList<QWidget*> _shown = QList<QWidget*>(cardCount, nullptr);
  QStringList _keys = QStringList(cardCount, QString());
  // The failed write whose discard waits for the user's yes.
  std::optional<QString> _askingDiscard;
  DButton* _sync = nullptr;
  DButton* _rebuild = nullptr;
  QStringList _stats;
  QStringList _scopeTexts, _notDownloadedTexts, _waitingTexts, _conflictTexts;
};

}  // namespace quorvel
