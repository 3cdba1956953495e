/*
 * Shows an account's unread count on a bell button and its notifications in a popover panel. A
 * holder registered with the desktop services owns the one notifications controller that the bells
 * share, drops it at sign-out and makes a new one on the next request. The bell follows that
 * controller through its changed signal: each signal renews the accessible name, the badge and, if
 * the panel is open, the panel's contents. Actions in the panel go back to the controller or to
 * the handlers as detached coroutines, so what they change returns by the same signal. Handlers
 * have to be set before the panel is first opened, because filling it copies one of them.
 */
#include "desktop/chrome/notification_bell.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/chrome/chrome_text_label.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "features/library/library_controller.h"
#include "features/notifications/notifications_controller.h"
#include "models/wire/notifications_wire.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "widgets/display.h"

namespace quorvel {

namespace {

struct BellStyle {
  double size = 34;
  double iconSize = 16;
  double badgeHeight = 15;
  double badgeText = 9.5;
  double panelWidth = 360;
  int listMaxHeight = 440;
  int sidePadding = 10;
};
constexpr BellStyle kBellStyle;

// Text that is missing or not an ISO date gives no moment, which lets callers fall back to
// something else. The conversion to local time decides the day a notification is listed under:
// 2025-03-03T23:30:00Z read at UTC+2 becomes 01:30 on 4 March.
std::optional<QDateTime> parseMoment(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QDateTime parsed = QDateTime::fromString(*text, Qt::ISODateWithMs);
  const QDateTime moment = parsed.isValid() ? parsed : QDateTime::fromString(*text, Qt::ISODate);
  if (!moment.isValid()) return std::nullopt;
  return moment.toLocalTime();
}

// Keeps the account's controller and disposes it when the account signs out.
class AccountNotificationsHolder : public QObject {
 public:
  // The signal does not say what changed, so the slot looks at the sign-in state itself. With the
  // holder as the context object, the connection ends when the holder does.
  explicit AccountNotificationsHolder(DesktopServices& services) : _services(services) {
    connect(&services.app(), &ChangeNotifier::changed, this, [this] {
      if (!_services.app().signedIn() && _controller) {
        _controller->dispose();
        _controller.reset();
      }
    });
  }
  // Made on first use, and again when the last one was disposed. The start is not waited for, so
  // the caller may get a controller that has no items yet. The reference holds only until the next
  // sign-out destroys the controller, so anything that lives longer should keep a QPointer, as the
  // bell does.
  NotificationsController& controller() {
    if (!_controller || _controller->disposed()) {
      _controller = _services.controllers().notifications();
      startDetached(_controller->start());
    }
    return *_controller;
  }

 private:
  DesktopServices& _services;
  std::unique_ptr<NotificationsController> _controller;
};

}  // namespace

// The empty string is what tells paintEvent to draw no badge. A count of 99 is still written out,
// 100 becomes "99+", and a negative count is treated as none.
QString bellBadgeText(qint64 unread) {
  if (unread <= 0) return {};
  return unread > 99 ? QStringLiteral("99+") : QString::number(unread);
}

// Gives the full number where the badge shortens it: 150 unread is painted as "99+" but named
// "Notifications, 150 unread".
QString bellAccessibleName(qint64 unread) {
  if (unread <= 0) return QStringLiteral("Notifications");
  return QStringLiteral("Notifications, %1 unread").arg(unread);
}

// An update time that cannot be parsed counts as absent, so the creation time is used then too.
std::optional<QDateTime> notificationMoment(const JsonPtr& notification) {
  const NotificationWire wire(notification);
  if (auto updated = parseMoment(wire.updatedAt())) return updated;
  return parseMoment(wire.createdAt());
}

// Compares calendar days, not elapsed time: at 00:10 a notification from 23:50 is already under
// "Yesterday", though it is 20 minutes old. The day of now is taken as it stands, so now has to be
// in local time.
QString notificationDayHeading(const std::optional<QDateTime>& moment, const QDateTime& now) {
  if (!moment) return QStringLiteral("Earlier");
  const QDate day = moment->toLocalTime().date();
  if (day == now.date()) return QStringLiteral("Today");
  if (day == now.addSecs(-24 * 3600).date()) return QStringLiteral("Yesterday");
  return day.toString(QStringLiteral("d MMM yyyy"));
}

// The limits are tested from the shortest up and the divisions round down: 3599 seconds give "59
// min ago", 7199 give "1 h ago". A time in the future gives negative seconds and so reads "just
// now". "Yesterday" is reached only from 24 hours on, so a notification 20 hours old from the
// previous day reads "20 h ago" even under the "Yesterday" heading.
QString notificationTimeAgo(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time) return {};
  const qint64 seconds = time->secsTo(now);
  if (seconds < 60) return QStringLiteral("just now");
  if (seconds < 3600) return QStringLiteral("%1 min ago").arg(seconds / 60);
  if (seconds < 24 * 3600) return QStringLiteral("%1 h ago").arg(seconds / 3600);
  if (time->toLocalTime().date() == now.addSecs(-24 * 3600).date()) return QStringLiteral("Yesterday");
  return time->toLocalTime().toString(QStringLiteral("d MMM"));
}

// A notification without the flag counts as unread.
bool notificationIsRead(const JsonPtr& notification) {
  return NotificationWire(notification).isRead().value_or(false);
}

// The holder is found by its type, so every call with the same services reaches the same
// controller. Nothing here asks whether someone is signed in: a call while signed out also makes
// and starts a controller.
NotificationsController& accountNotifications(DesktopServices& services) {
  auto* holder = services.lookup<AccountNotificationsHolder>();
  if (!holder) holder = services.registerAs(std::make_shared<AccountNotificationsHolder>(services));
  return holder->controller();
}

NotificationBell::NotificationBell(NotificationsController& notifications, Handlers handlers, QWidget* parent)
    : DPressable(parent), _notifications(&notifications), _handlers(std::move(handlers)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(QStringLiteral("Notifications"));
  setFixedSize(sizeHint());
  ChromePopoverOptions options;
  options.width = kBellStyle.panelWidth;
  options.alignEnd = true;
  options.semanticLabel = QStringLiteral("Notifications");
  // The popover gets a builder, not a finished panel, so the contents are made from the state at
  // the moment of opening.
  _popover = std::make_unique<ChromePopover>(
      this, [this](QWidget* host, std::function<void()> close) { return buildPanel(host, close); }, options);
  connect(&notifications, &ChangeNotifier::changed, this, [this] {
    setAccessibleName(accessibleFallbackName());
    update();
    reopen();
  });
  setAccessibleName(accessibleFallbackName());
}

// Defined here because the header only forward-declares ChromePopover, and the unique_ptr needs
// the complete type to delete it.
NotificationBell::~NotificationBell() = default;

// Null once the controller has been destroyed, as happens at sign-out, until setNotifications
// supplies the next one.
NotificationsController* NotificationBell::notifications() const { return _notifications.data(); }

// The early return matters because the desktop bell calls this on every change of the app while
// signed in; connecting the same controller again would refresh the bell twice for each signal.
// Only a controller that still exists needs disconnecting, since a destroyed QObject drops its own
// connections.
void NotificationBell::setNotifications(NotificationsController& notifications) {
  if (_notifications == &notifications) return;
  if (_notifications) disconnect(_notifications, nullptr, this, nullptr);
  _notifications = &notifications;
  connect(&notifications, &ChangeNotifier::changed, this, [this] {
    setAccessibleName(accessibleFallbackName());
    update();
    reopen();
  });
  setAccessibleName(accessibleFallbackName());
  update();
  reopen();
}

namespace {

// Imports the version a notification offers, shows the paper and says so.
QCoro::Task<bool> addOfferedVersion(QPointer<DesktopServices> services, QPointer<QWidget> bell,
                                    JsonPtr notification) {
  // Both pointers are guarded because the services or the bell may be destroyed while the import
  // is running.
  if (!services || !bell) co_return false;
  const OwnerGuard guard(bell.data());
  auto adding = accountNotifications(*services).addVersion(notification);
  const auto added = co_await awaitFor(guard, std::move(adding));
  // The services are tested again after the wait, before anything is shown or navigated.
  if (!added || !services) co_return false;
  // Returning false after the message keeps the panel open, since NotificationBell::addVersion
  // closes it only on true.
  if (!added->ok()) {
    services->showMessage(apiErrorMessage(added->error()), AppHost::MessageOptions{.error = true});
    co_return false;
  }
  if (!added->value()) co_return false;
  const NotificationsController::AddedVersion version = *added->value();
  // The library on screen lists the new paper at once.
  if (services->openProjectId() == version.projectId) {
    if (auto* library = bell->window()->findChild<LibraryController*>()) startDetached(library->load());
  }
  services->navigator().go(WorkspaceRoute::paper(version.projectId, version.paperId));
  // The general wording stays when the payload is missing, null, not an object or has no label. A
  // label "v2" gives "v2 added", otherwise the message is "New version added".
  QString label = QStringLiteral("New version");
  if (const auto payload = NotificationWire(notification).payload();
      payload && *payload && (*payload)->is_object()) {
    if (const auto named = NotificationPayloadWire(*payload).versionLabel()) label = *named;
  }
  services->showMessage(label + QStringLiteral(" added"), AppHost::MessageOptions{});
  co_return true;
}

}  // namespace

NotificationBell* makeDesktopNotificationBell(DesktopServices& services, QWidget* parent) {
  QPointer<DesktopServices> guarded(&services);
  DesktopServices* const owner = &services;
  NotificationBell::Handlers handlers;
  handlers.onNotificationSettings = guardCallback(owner, [owner] {
    owner->navigator().go(AccountRoute{AccountTab::settings, std::nullopt});
  });
  handlers.onOpenRow = guardCallback(owner, [owner](const ActivityRow& row) {
    if (!row.target) {
      owner->showMessage(QStringLiteral("This notification has no place to open."),
                         AppHost::MessageOptions{});
      return;
    }
    owner->open(*row.target);
  });
  // The bell is made with empty handlers first because onAddVersion needs a pointer to it. The
  // real ones are set below, before the panel can be opened.
  auto* bell = new NotificationBell(accountNotifications(services), {}, parent);
  QPointer<QWidget> self(bell);
  // A lambda coroutine's captures live in the closure, not in the coroutine frame. They are copied
  // into the by-value parameters of addOfferedVersion before the first suspension, and nothing
  // reads the closure after that.
  handlers.onAddVersion = [guarded, self](JsonPtr notification) -> QCoro::Task<bool> {
    co_return co_await addOfferedVersion(guarded, self, std::move(notification));
  };
  bell->setHandlers(std::move(handlers));
  // A sign-out disposes the account's controller; the next sign-in's is
  // followed by the same bell.
  QObject::connect(&services.app(), &ChangeNotifier::changed, bell, guardCallback(owner, [owner, bell] {
    // Without the sign-in test, the change sent at sign-out would make and start a new controller
    // straight away. While the account stays the same, setNotifications gets the controller it
    // already has and returns at once.
    if (owner->app().signedIn()) bell->setNotifications(accountNotifications(*owner));
  }));
  return bell;
}

QString NotificationBell::accessibleFallbackName() const {
  return bellAccessibleName(_notifications ? _notifications->unreadCount() : 0);
}

// The early return avoids a refill of the panel when the filter does not change.
void NotificationBell::setUnreadOnly(bool unreadOnly) {
  if (_unreadOnly == unreadOnly) return;
  _unreadOnly = unreadOnly;
  reopen();
}

void NotificationBell::reopen() {
  // The panel is built at each opening; a change while it is open refills it
  // in place, keeping the list's scroll position and the focused control.
  if (!_popover->isOpen() || !_panel) return;
  // Scroll position and focus have to be read before the layout is emptied, because the widgets
  // that hold them are replaced.
  int scroll = 0;
  if (auto* list = _panel->findChild<QScrollArea*>()) scroll = list->verticalScrollBar()->value();
  QString focusedName;
  QVariant focusedId;
  if (QWidget* focus = QApplication::focusWidget(); focus && _panel->isAncestorOf(focus)) {
    focusedName = focus->objectName();
    // Object names repeat from row to row, so the name alone cannot identify a control. The id is
    // looked up on the row box around it; a control outside the rows, such as the filter toggle,
    // leaves focusedId invalid.
    for (QWidget* each = focus; each && each != _panel; each = each->parentWidget()) {
      if (each->property("notificationId").isValid()) {
        focusedId = each->property("notificationId");
        break;
      }
    }
  }
  QLayout* layout = _panel->layout();
  // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the panel at once (it may be running the key that changed it).
      widget->hide();
      // Without a parent the old widgets are no longer found by the findChild and findChildren
      // calls below, which must reach the new ones. Deletion waits for the event loop because one
      // of these widgets may be the one whose callback led here, as when the filter toggle is
      // switched.
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  fillPanel(_panel, layout);
  if (auto* list = _panel->findChild<QScrollArea*>()) {
    // The rows are laid out first, so the old position exists again.
    list->widget()->adjustSize();
    // The scroll bar clamps the value to its range, so a list that became shorter ends up at its
    // bottom.
    list->verticalScrollBar()->setValue(scroll);
  }
  if (focusedName.isEmpty()) return;
  for (QWidget* each : _panel->findChildren<QWidget*>(focusedName)) {
    if (each->isHidden()) continue;
    QVariant id;
    for (QWidget* up = each; up && up != _panel; up = up->parentWidget()) {
      if (up->property("notificationId").isValid()) {
        id = up->property("notificationId");
        break;
      }
    }
    // Two invalid ids are equal too, which is how controls outside the rows get their focus back.
    // Marking notification 7 read from its toggle focuses the new toggle of 7; if the unread
    // filter has removed that row, nothing matches and no focus is set.
    if (id == focusedId) {
      each->setFocus(Qt::OtherFocusReason);
      return;
    }
  }
}

// Filters at each call and keeps the controller's order, on which the day headings in fillPanel
// depend.
QList<JsonPtr> NotificationBell::displayed() const {
  QList<JsonPtr> shown;
  if (!_notifications) return shown;
  for (const JsonPtr& item : _notifications->items()) {
    if (!_unreadOnly || !notificationIsRead(item)) shown << item;
  }
  return shown;
}

void NotificationBell::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  // The bell stays highlighted while its panel is open, even when the pointer has moved away.
  const bool lit = isHovered() || _popover->isOpen();
  if (lit) paintBox(painter, box, box.height() / 2, t.chromeHover);
  paintIcon(painter, QRectF(rect()), icons::bell, kBellStyle.iconSize, lit ? t.ink : t.inkSecondary);
  const QString badge = bellBadgeText(_notifications ? _notifications->unreadCount() : 0);
  if (badge.isEmpty()) return;
  const QuorvelTextStyle style = type().mono(kBellStyle.badgeText, {.colour = t.onAccent, .weight = 600});
  // The minimum width equals the height, so a narrow digit sits in a circle: a text 6 wide would
  // need 14 and gets 15, while one 18 wide gets 26. The badge is fixed to the right edge and grows
  // to the left.
  const double badgeWidth = std::max(kBellStyle.badgeHeight, textWidth(badge, style) + 8);
  const QRectF badgeBox(width() - badgeWidth, 0, badgeWidth, kBellStyle.badgeHeight);
  paintBox(painter, badgeBox, kBellStyle.badgeHeight / 2, t.danger);
  paintText(painter, badgeBox, badge, style, TextOptions{Qt::AlignCenter, 1, false});
}

// The notification is taken by value so that the coroutine keeps it while suspended, even if the
// row that started it is rebuilt.
QCoro::Task<> NotificationBell::open(JsonPtr notification) {
  const OwnerGuard guard(this);
  if (!_notifications) co_return;
  const NotificationWire wire(notification);
  if (const auto id = wire.id(); id && !notificationIsRead(notification)) {
    // Marking as read is not waited for and does not depend on the rest: the notification is
    // marked even if finding its row fails below.
    startDetached(_notifications->markRead({*id}, true));
  }
  const QPointer<NotificationsController> notifications = _notifications;
  const auto row = co_await awaitFor(guard, notifications->rowFor(notification));
  // On failure the panel stays open and no handler is called.
  if (!row || !row->ok()) co_return;
  _popover->close();
  if (_handlers.onOpenRow) _handlers.onOpenRow(row->value());
}

// Closes the panel only when the handler reports true. After an error, or when nothing was added,
// it stays open with the notification still in reach.
QCoro::Task<> NotificationBell::addVersion(JsonPtr notification) {
  const OwnerGuard guard(this);
  if (!_handlers.onAddVersion) co_return;
  auto adding = _handlers.onAddVersion(notification);
  const auto added = co_await awaitFor(guard, std::move(adding));
  if (!added || !added->ok() || !added->value()) co_return;
  _popover->close();
}

QWidget* NotificationBell::buildRow(const JsonPtr& item, const QDateTime& now, QWidget* parent) {
  const NotificationWire wire(item);
  const ActivityRow activity = ActivityRow::build(item);
  const bool read = notificationIsRead(item);
  const bool version = wire.type() == u"library.paper_version";
  // Joined into the subtitle with a dot between the parts, such as "Thesis · 5 min ago". A part
  // that is missing leaves no stray separator.
  QStringList meta;
  if (auto project = wire.projectName()) meta << *project;
  if (const QString ago = notificationTimeAgo(activity.time, now); !ago.isEmpty()) meta << ago;
  const QString title = wire.title().value_or(activity.description);

  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("notificationItem"));
  // Set on the box around the whole row so that reopen finds the same id from any control inside
  // it by walking up the parents.
  if (const auto itemId = wire.id()) box->setProperty("notificationId", QVariant::fromValue(*itemId));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  auto* row = new ChromeMenuRow(
      title, version ? icons::gitCompare : icons::bell, [this, item] { startDetached(open(item)); }, box);
  row->setSubtitle(meta.join(QStringLiteral(" · ")));
  row->setEmphasis(!read);
  row->setObjectName(QStringLiteral("notificationRow"));
  line->addWidget(row, 1);
  const std::optional<qint64> id = wire.id();
  // The toggle asks for the opposite of the state it was built with, and the controller's changed
  // signal then rebuilds it with the new icon and name. Its callback holds a guarded pointer to
  // the controller and does nothing once that is gone or when the notification has no id.
  auto* toggle = new DIconButton(
      read ? icons::mailOpen : icons::mail,
      read ? QStringLiteral("Mark unread") : QStringLiteral("Mark read"),
      [notifications = _notifications, id, read] {
        if (notifications && id) startDetached(notifications->markRead({*id}, !read));
      },
      box);
  toggle->setObjectName(QStringLiteral("notificationReadToggle"));
  toggle->setAccessibleName(read ? QStringLiteral("Mark unread") : QStringLiteral("Mark read"));
  toggle->setColour(read ? ColourRef(&QuorvelTokens::inkTertiary) : ColourRef(&QuorvelTokens::danger));
  line->addWidget(toggle);
  column->addLayout(line);
  if (version) {
    auto* add = new DButton(QStringLiteral("Add as new version"), {}, box);
    add->setObjectName(QStringLiteral("notificationAddVersion"));
    add->setVariant(DButtonVariant::secondary);
    add->setIcon(icons::gitCompare);
    add->setHeight(28);
    // The running state comes from the controller because the button does not outlive a refill: a
    // new one built during the import has to show as busy again.
    const bool running = id && _notifications && _notifications->addingVersions().contains(*id);
    add->setBusy(running);
    add->setOnPressed([this, item] { startDetached(addVersion(item)); });
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(36, 0, 0, 4);
    indent->addWidget(add);
    indent->addStretch(1);
    column->addLayout(indent);
  }
  return box;
}

// _close has to be set before fillPanel, which reads it. _panel is a QPointer, so it turns null
// when the panel is destroyed, and reopen checks for that.
QWidget* NotificationBell::buildPanel(QWidget* parent, const std::function<void()>& close) {
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(0, 0, 0, 4);
  column->setSpacing(4);
  _close = close;
  _panel = panel;
  fillPanel(panel, column);
  return panel;
}

// The cast relies on the QVBoxLayout that buildPanel made. Parts go into the column as widgets,
// not as nested layouts, because reopen removes only the widgets of the items it takes out.
void NotificationBell::fillPanel(QWidget* panel, QLayout* layout) {
  auto* column = static_cast<QVBoxLayout*>(layout);
  const std::function<void()> close = _close;
  column->addWidget(new ChromePopoverHeader(QStringLiteral("Notifications"), nullptr, nullptr, panel));
  auto* filterLine = new QWidget(panel);
  auto* filters = new QHBoxLayout(filterLine);
  filters->setContentsMargins(kBellStyle.sidePadding, 0, 4, 0);
  filters->setSpacing(8);
  auto* unreadLabel = chromeTextLabel(QStringLiteral("Unread only"), filterLine);
  filters->addWidget(unreadLabel);
  auto* unread = new DToggle(
      _unreadOnly, [this](bool on) { setUnreadOnly(on); }, filterLine);
  unread->setObjectName(QStringLiteral("notificationUnreadOnly"));
  unread->setCompact(true);
  unread->setSemanticLabel(QStringLiteral("Unread only"));
  filters->addWidget(unread);
  filters->addStretch(1);
  // Depends on the controller's unread count, not on the rows displayed under the current filter.
  if (_notifications && _notifications->unreadCount() > 0) {
    auto* markAll = new DButton(QStringLiteral("Mark all read"), [notifications = _notifications] {
      if (notifications) startDetached(notifications->markAllRead());
    });
    markAll->setObjectName(QStringLiteral("notificationMarkAll"));
    markAll->setParent(filterLine);
    markAll->setVariant(DButtonVariant::ghost);
    filters->addWidget(markAll);
  }
  column->addWidget(filterLine);
  const QList<JsonPtr> list = displayed();
  // The spinner appears only when there is nothing to list; rows already present stay visible
  // during a load.
  if (list.isEmpty() && _notifications && _notifications->loading()) {
    auto* spinner = new DSpinner(18, 2, {}, {}, panel);
    spinner->setObjectName(QStringLiteral("notificationSpinner"));
    column->addWidget(spinner, 0, Qt::AlignHCenter);
  } else if (list.isEmpty()) {
    auto* empty =
        _unreadOnly
            ? new EmptyState(QStringLiteral("No unread notifications"),
                             QStringLiteral("Switch off the filter to see your history."), nullptr,
                             icons::bell, QMargins(20, 24, 20, 24), panel)
            : new EmptyState(QStringLiteral("You're all caught up"),
                             QStringLiteral("Invitations, finished papers and replies will show here."),
                             nullptr, icons::bell, QMargins(20, 24, 20, 24), panel);
    empty->setObjectName(QStringLiteral("notificationEmpty"));
    column->addWidget(empty);
  } else {
    auto* body = new QWidget(panel);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(6, 0, 6, 0);
    rows->setSpacing(0);
    // Read once for the whole list, so that headings and row times agree even if midnight passes
    // while the rows are built.
    const QDateTime now = QDateTime::currentDateTime();
    // Optional because the empty string is itself a key, that of notifications without a moment; a
    // first item of that kind still gets its "Earlier" heading. Only neighbours are compared: days
    // 3, 3 and 2 March in that order give two headings.
    std::optional<QString> lastKey;
    for (const JsonPtr& item : list) {
      const auto moment = notificationMoment(item);
      const QString key = moment ? moment->toString(QStringLiteral("yyyy-MM-dd")) : QString();
      if (!lastKey || *lastKey != key) {
        auto* heading = new ChromeCaption(notificationDayHeading(moment, now), body);
        heading->setObjectName(QStringLiteral("notificationDay"));
        rows->addWidget(heading);
        lastKey = key;
      }
      rows->addWidget(buildRow(item, now, body));
    }
    column->addWidget(chromePanelList(body, panel, kBellStyle.listMaxHeight));
  }
  // Offered only when the controller has a cursor for a further page and at least one row is
  // displayed.
  if (_notifications && _notifications->nextCursor() && !list.isEmpty()) {
    const bool loadingMore = _notifications->loadingMore();
    // While a page is loading the button has no action, so pressing it again does not start a
    // second load.
    auto* older = new DButton(loadingMore ? QStringLiteral("Loading…") : QStringLiteral("Show older"),
                              loadingMore ? Action{} : Action{[notifications = _notifications] {
                                if (notifications) startDetached(notifications->loadMore());
                              }});
    older->setObjectName(QStringLiteral("notificationShowOlder"));
    older->setParent(panel);
    older->setVariant(DButtonVariant::ghost);
    column->addWidget(older);
  }
  // Closes the panel before going to the settings. Both callbacks are copied when the row is
  // built, so a handler set later reaches it only at the next refill.
  auto* settings = new ChromeMenuRow(
      QStringLiteral("Notification settings"), icons::settings,
      [close, open = _handlers.onNotificationSettings] {
        if (close) close();
        if (open) open();
      },
      panel);
  settings->setObjectName(QStringLiteral("notificationSettings"));
  settings->setShowsArrow(true);
  column->addWidget(settings);
}

void NotificationBell::pressed() { _popover->toggle(); }

}  // namespace quorvel

#include "moc_notification_bell.cpp"
