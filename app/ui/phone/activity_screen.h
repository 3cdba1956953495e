#pragma once

// The notification list of the phone and tablet: the account's notifications
// newest first with their unread marks, "Mark all read", the next page as the
// user nears the end, and a tap that opens what a notification is about. The
// list belongs to the application-wide notifications controller, which the
// shell starts; this screen only reads it, resolves each notification into
// its row once, and navigates.

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

#include "design/kit_widget.h"
#include "features/notifications/notification_rules.h"
#include "models/json.h"

class QScrollArea;
class QVBoxLayout;

namespace quorvel {

class ActivityTile;
class Clock;
class MobileServices;
class NotificationsController;
class TButton;
class TEmpty;

// One notification's resolution into its row, shared by every tile of it.
class ActivityRowSlot : public QObject {
  Q_OBJECT
 public:
  std::optional<ActivityRow> row;
  bool finished = false;  // resolved, or failed (then without a row)
 signals:
  void resolved();
};

class ActivityScreen : public KitWidget {
  Q_OBJECT
 public:
  // How near the end (in logical pixels) the next page is asked for.
  static constexpr int kLoadMoreDistance = 240;
  static constexpr int kBlankTileHeight = 88;

  ActivityScreen(MobileServices& services, NotificationsController& notifications, Clock& clock,
                 QWidget* parent = nullptr);
  ~ActivityScreen() override;

  [[nodiscard]] QScrollArea* scrollArea() const { return _scroll; }
  // What the list shows now, for tests and assistive technology.
  [[nodiscard]] bool markAllShown() const;
  [[nodiscard]] std::optional<QString> emptyTitle() const;
  [[nodiscard]] QList<ActivityTile*> tiles() const;
  // How many resolutions were started (each id once).
  [[nodiscard]] int resolutionsStarted() const { return _resolutions; }

  // The scroll watcher: asks for the next page near the end.
  void onScroll();
  // The tap on a notification.
  void open(JsonPtr item);

 private:
  void rebuild();
  void queueRebuild();
  std::shared_ptr<ActivityRowSlot> rowFor(const std::optional<qint64>& id, const JsonPtr& item);

  MobileServices& _services;
  NotificationsController& _notifications;
  Clock& _clock;
  QScrollArea* _scroll;
  QWidget* _content;
  QVBoxLayout* _list;
  TButton* _markAll;
  QWidget* _spinner;
  QWidget* _moreSpinner;
  QPointer<TEmpty> _empty;
  QHash<qint64, ActivityTile*> _tiles;
  QList<ActivityTile*> _order;
  QHash<qint64, std::shared_ptr<ActivityRowSlot>> _rows;
  // The project name each kept row was resolved with.
  QHash<qint64, std::optional<QString>> _rowProjectNames;
  int _resolutions = 0;
  bool _rebuildQueued = false;
};

// One notification: blank until its row is resolved, then its card.
class ActivityTile : public KitWidget {
  Q_OBJECT
 public:
  ActivityTile(std::shared_ptr<ActivityRowSlot> slot, JsonPtr item, Clock& clock, QWidget* parent = nullptr);
  void setOnTap(std::function<void()> onTap);
  // The notification as last listed; its unread mark is set apart.
  [[nodiscard]] const JsonPtr& item() const { return _item; }
  void setItem(JsonPtr item);
  void setUnread(bool unread);
  void setSlot(std::shared_ptr<ActivityRowSlot> slot);
  [[nodiscard]] bool unread() const { return _unread; }
  // The card, once the row is known.
  [[nodiscard]] QWidget* card() const { return _card; }
  [[nodiscard]] QStringList shownTexts() const;
  [[nodiscard]] QSize sizeHint() const override;
  // Runs the tap as the card would.
  void press();

 private:
  void build();
  std::shared_ptr<ActivityRowSlot> _slot;
  JsonPtr _item;
  bool _unread;
  std::function<void()> _onTap;
  Clock& _clock;
  QWidget* _card = nullptr;
};

}  // namespace quorvel
