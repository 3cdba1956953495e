#pragma once

// The "Offline and sync" page: what this computer keeps offline and still has
// to send. Four cards, top to bottom: Sync (the two sync buttons and four
// figures), Saved scopes (each with Remove), Waiting to send and Conflicts
// (both versions side by side with the resolutions they allow). The page is
// a view over its own offline controller, made when the page opens and
// disposed with it; each card is rebuilt only when what it shows changed.

#include <QCoroTask>
#include <QList>
#include <QString>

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

  [[nodiscard]] OfflineController& controller() const { return *_offline; }
  // Read by tests and the screens gallery.
  [[nodiscard]] DButton* syncButton() const { return _sync; }
  [[nodiscard]] DButton* rebuildButton() const { return _rebuild; }
  // Each figure as "label|value|line beneath".
  [[nodiscard]] QStringList stats() const;
  // The texts of each card's rows, in order.
  [[nodiscard]] QStringList scopeTexts() const;
  [[nodiscard]] QStringList waitingTexts() const;
  [[nodiscard]] QStringList conflictTexts() const;
  [[nodiscard]] QList<DButton*> buttonsLabelled(const QString& label) const;

 private:
  QWidget* _header = nullptr;
  QHBoxLayout* _centring = nullptr;
  void refresh();
  QWidget* buildSync();
  QWidget* buildScopes();
  QWidget* buildWaiting();
  QWidget* buildConflicts();
  void place(int index, QWidget* card, QString key);

  AppController& _app;
  ToastController& _toasts;
  OfflineController* _offline = nullptr;
  QVBoxLayout* _cards = nullptr;
  QList<QWidget*> _shown{nullptr, nullptr, nullptr, nullptr};
  QStringList _keys{QString(), QString(), QString(), QString()};
  DButton* _sync = nullptr;
  DButton* _rebuild = nullptr;
  QStringList _stats;
  QStringList _scopeTexts, _waitingTexts, _conflictTexts;
};

}  // namespace quorvel
