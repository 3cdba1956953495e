#include "desktop/chrome/notification_bell.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/chrome/chrome_text_label.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "features/notifications/notifications_controller.h"
#include "models/wire/notifications_wire.h"
#include "state/app_controller.h"

namespace quorvel {

namespace {

struct BellStyle {
  double size = 34;
  double iconSize = 16;
  double badgeHeight = 15;
  double badgeText = 9.5;
  double panelWidth = 360;
  int listMaxHeight = 440;
};
constexpr BellStyle kBellStyle;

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
  explicit AccountNotificationsHolder(DesktopServices& services) : _services(services) {
    connect(&services.app(), &ChangeNotifier::changed, this, [this] {
      if (!_services.app().signedIn() && _controller) {
        _controller->dispose();
        _controller.reset();
      }
    });
  }
  NotificationsController& controller() {
    if (!_controller || _controller->disposed()) {
      _controller = std::make_unique<NotificationsController>(_services.api(), _services.app());
      (void)_controller->start();
    }
    return *_controller;
  }

 private:
  DesktopServices& _services;
  std::unique_ptr<NotificationsController> _controller;
};

}  // namespace

QString bellBadgeText(qint64 unread) {
  if (unread <= 0) return {};
  return unread > 99 ? QStringLiteral("99+") : QString::number(unread);
}

QString bellAccessibleName(qint64 unread) {
  if (unread <= 0) return QStringLiteral("Notifications");
  return QStringLiteral("Notifications, %1 unread").arg(unread);
}

std::optional<QDateTime> notificationMoment(const JsonPtr& notification) {
  const NotificationWire wire(notification);
  if (auto updated = parseMoment(wire.updatedAt())) return updated;
  return parseMoment(wire.createdAt());
}

QString notificationDayHeading(const std::optional<QDateTime>& moment, const QDateTime& now) {
  if (!moment) return QStringLiteral("Earlier");
  const QDate day = moment->toLocalTime().date();
  if (day == now.date()) return QStringLiteral("Today");
  if (day == now.addSecs(-24 * 3600).date()) return QStringLiteral("Yesterday");
  return day.toString(QStringLiteral("d MMM yyyy"));
}

QString notificationTimeAgo(const std::optional<QDateTime>& time, const QDateTime& now) {
  if (!time) return {};
  const qint64 seconds = time->secsTo(now);
  if (seconds < 60) return QStringLiteral("just now");
  if (seconds < 3600) return QStringLiteral("%1 min ago").arg(seconds / 60);
  if (seconds < 24 * 3600) return QStringLiteral("%1 h ago").arg(seconds / 3600);
  if (time->toLocalTime().date() == now.addSecs(-24 * 3600).date()) return QStringLiteral("Yesterday");
  return time->toLocalTime().toString(QStringLiteral("d MMM"));
}

bool notificationIsRead(const JsonPtr& notification) {
  return NotificationWire(notification).isRead().value_or(false);
}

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
  _popover = std::make_unique<ChromePopover>(
      this, [this](QWidget* host, std::function<void()> close) { return buildPanel(host, close); }, options);
  connect(&notifications, &ChangeNotifier::changed, this, [this] {
    setAccessibleName(accessibleFallbackName());
    update();
    reopen();
  });
  setAccessibleName(accessibleFallbackName());
}

NotificationBell::~NotificationBell() = default;

QString NotificationBell::accessibleFallbackName() const {
  return bellAccessibleName(_notifications ? _notifications->unreadCount() : 0);
}

void NotificationBell::setUnreadOnly(bool unreadOnly) {
  if (_unreadOnly == unreadOnly) return;
  _unreadOnly = unreadOnly;
  reopen();
}

void NotificationBell::reopen() {
  // The panel is built at each opening; a change redraws it in place.
  if (!_popover->isOpen()) return;
  _popover->close();
  _popover->open();
}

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
  const bool lit = isHovered() || _popover->isOpen();
  if (lit) paintBox(painter, box, box.height() / 2, t.chromeHover);
  paintIcon(painter, QRectF(rect()), icons::bell, kBellStyle.iconSize, lit ? t.ink : t.inkSecondary);
  const QString badge = bellBadgeText(_notifications ? _notifications->unreadCount() : 0);
  if (badge.isEmpty()) return;
  const QuorvelTextStyle style = type().mono(kBellStyle.badgeText, {.colour = t.onAccent, .weight = 600});
  const double badgeWidth = std::max(kBellStyle.badgeHeight, textWidth(badge, style) + 8);
  const QRectF badgeBox(width() - badgeWidth, 0, badgeWidth, kBellStyle.badgeHeight);
  paintBox(painter, badgeBox, kBellStyle.badgeHeight / 2, t.danger);
  paintText(painter, badgeBox, badge, style, TextOptions{Qt::AlignCenter, 1, false});
}

QCoro::Task<> NotificationBell::open(JsonPtr notification) {
  const OwnerGuard guard(this);
  if (!_notifications) co_return;
  const NotificationWire wire(notification);
  if (const auto id = wire.id(); id && !notificationIsRead(notification)) {
    (void)_notifications->markRead({*id}, true);
  }
  const QPointer<NotificationsController> notifications = _notifications;
  const auto row = co_await awaitFor(guard, notifications->rowFor(notification));
  if (!row || !row->ok()) co_return;
  _popover->close();
  if (_handlers.onOpenRow) _handlers.onOpenRow(row->value());
}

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
  QStringList meta;
  if (auto project = wire.projectName()) meta << *project;
  if (const QString ago = notificationTimeAgo(activity.time, now); !ago.isEmpty()) meta << ago;
  const QString title = wire.title().value_or(activity.description);

  auto* box = new QWidget(parent);
  box->setObjectName(QStringLiteral("notificationItem"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  auto* row = new ChromeMenuRow(
      title, version ? icons::gitCompare : icons::bell, [this, item] { (void)open(item); }, box);
  row->setSubtitle(meta.join(QStringLiteral(" · ")));
  row->setEmphasis(!read);
  row->setObjectName(QStringLiteral("notificationRow"));
  line->addWidget(row, 1);
  const std::optional<qint64> id = wire.id();
  auto* toggle = new DIconButton(
      read ? icons::mailOpen : icons::mail,
      read ? QStringLiteral("Mark unread") : QStringLiteral("Mark read"),
      [notifications = _notifications, id, read] {
        if (notifications && id) (void)notifications->markRead({*id}, !read);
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
    const bool running = id && _notifications && _notifications->addingVersions().contains(*id);
    add->setBusy(running);
    add->setOnPressed([this, item] { (void)addVersion(item); });
    auto* indent = new QHBoxLayout;
    indent->setContentsMargins(36, 0, 0, 4);
    indent->addWidget(add);
    indent->addStretch(1);
    column->addLayout(indent);
  }
  return box;
}

QWidget* NotificationBell::buildPanel(QWidget* parent, const std::function<void()>& close) {
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(8, 8, 8, 8);
  column->addWidget(chromeTextLabel(QStringLiteral("Notifications"), panel, true));
  auto* filters = new QHBoxLayout;
  auto* unread = new QCheckBox(QStringLiteral("Unread only"), panel);
  unread->setChecked(_unreadOnly);
  connect(unread, &QCheckBox::toggled, this, [this](bool on) { setUnreadOnly(on); });
  filters->addWidget(unread);
  filters->addStretch(1);
  if (_notifications && _notifications->unreadCount() > 0) {
    auto* markAll = new DButton(QStringLiteral("Mark all read"), [notifications = _notifications] {
      if (notifications) (void)notifications->markAllRead();
    });
    markAll->setParent(panel);
    markAll->setVariant(DButtonVariant::ghost);
    filters->addWidget(markAll);
  }
  column->addLayout(filters);
  const QList<JsonPtr> list = displayed();
  if (list.isEmpty() && _notifications && _notifications->loading()) {
    column->addWidget(chromeTextLabel(QStringLiteral("Loading…"), panel));
  } else if (list.isEmpty()) {
    column->addWidget(chromeTextLabel(
        _unreadOnly ? QStringLiteral("No unread notifications") : QStringLiteral("You're all caught up"),
        panel, true));
    column->addWidget(chromeTextLabel(
        _unreadOnly ? QStringLiteral("Switch off the filter to see your history.")
                    : QStringLiteral("Invitations, finished papers and replies will show here."),
        panel));
  } else {
    auto* body = new QWidget(panel);
    auto* rows = new QVBoxLayout(body);
    rows->setContentsMargins(0, 0, 0, 0);
    const QDateTime now = QDateTime::currentDateTime();
    std::optional<QString> lastKey;
    for (const JsonPtr& item : list) {
      const auto moment = notificationMoment(item);
      const QString key = moment ? moment->toString(QStringLiteral("yyyy-MM-dd")) : QString();
      if (!lastKey || *lastKey != key) {
        auto* heading = new ChromeCaption(notificationDayHeading(moment, now).toUpper(), body);
        heading->setObjectName(QStringLiteral("notificationDay"));
        rows->addWidget(heading);
        lastKey = key;
      }
      rows->addWidget(buildRow(item, now, body));
    }
    column->addWidget(chromePanelList(body, panel, kBellStyle.listMaxHeight));
  }
  if (_notifications && _notifications->nextCursor() && !list.isEmpty()) {
    const bool loadingMore = _notifications->loadingMore();
    auto* older = new DButton(loadingMore ? QStringLiteral("Loading…") : QStringLiteral("Show older"),
                              loadingMore ? Action{} : Action{[notifications = _notifications] {
                                if (notifications) (void)notifications->loadMore();
                              }});
    older->setParent(panel);
    older->setVariant(DButtonVariant::ghost);
    column->addWidget(older);
  }
  auto* settings = new ChromeMenuRow(
      QStringLiteral("Notification settings"), icons::settings,
      [close, open = _handlers.onNotificationSettings] {
        close();
        if (open) open();
      },
      panel);
  settings->setShowsArrow(true);
  column->addWidget(settings);
  return panel;
}

void NotificationBell::pressed() { _popover->toggle(); }

}  // namespace quorvel
