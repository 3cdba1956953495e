/*
 * Builds the settings page for this device inside a scrolling frame that other native screens can
 * use too. The frame keeps its heading and lead in place and swaps only the body below them. The
 * settings screen listens to two controllers, one for the account and one for the device switches,
 * and builds a new body from both whenever either reports a change. User actions run as detached
 * coroutines, and their failures appear as toasts if the screen still exists.
 */
#include "ui/shell/device_settings_screen.h"

#include <QLocale>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/app_config.h"
#include "data/async/start_detached.h"
#include "data/store/platform_cache_key_store.h"
#include "design/device_icons.h"
#include "design/icons.h"
#include "features/account/account_controller.h"
#include "features/account/app_controllers.h"
#include "features/device/device_switches.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "models/account.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "ui/kit/bars.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/shell/account_actions.h"
#include "widgets/text_label.h"

namespace quorvel {

using namespace mobile;

// The first usable fact wins: a valid expiry date, then a valid creation date, then the key
// store's name alone. Dates are converted to local time before the day is taken, so a key expiring
// at 23:30 UTC on 3 March reads "Expires 4 Mar" one hour east of UTC.
QString deviceKeyLine(const std::optional<QDateTime>& createdAt, const std::optional<QDateTime>& expiresAt,
                      const QString& keyStoreName) {
  const QLocale locale;
  // Both tests are needed, since an optional can hold a date that is itself invalid, and that
  // would print as an empty text.
  if (expiresAt && expiresAt->isValid()) {
    return QStringLiteral("Expires ") +
           locale.toString(expiresAt->toLocalTime().date(), QStringLiteral("d MMM yyyy")) +
           QStringLiteral(" · ") + keyStoreName + QStringLiteral(". Approve again in your browser to renew.");
  }
  if (createdAt && createdAt->isValid()) {
    return QStringLiteral("Key created ") +
           locale.toString(createdAt->toLocalTime().date(), QStringLiteral("d MMM yyyy")) +
           QStringLiteral(" · ") + keyStoreName;
  }
  return keyStoreName;
}

// Lays out a back link that stays put above a scrolling column with the heading, the lead and room
// for one body. The body is added later through setBody, so the column's last item has to remain
// the stretch placed here.
NativeScreen::NativeScreen(MobileServices& services, const QString& title, const QString& lead,
                           QWidget* parent)
    : KitWidget(parent) {
  const bool tablet = services.navigator().formFactor() == FormFactor::tablet;
  _backLabel = tablet ? QStringLiteral("More") : QStringLiteral("Account");
  MobileNavigator* navigator = &services.navigator();
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The tablet returns to its "More" panel, while the phone takes the current screen off the
  // navigation stack. The handler holds the navigator and the form factor by value, so it does not
  // depend on the constructor's locals.
  auto* back = new TBackLink(_backLabel, [navigator, tablet] {
    if (tablet) {
      navigator->showPanel(MobilePanel::more);
    } else {
      navigator->pop();
    }
  });
  back->setFixedHeight(48);
  outer->addWidget(back, 0, Qt::AlignLeft);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(scroll);
  enableTouchScrolling(scroll);
  outer->addWidget(scroll, 1);
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(20, 8, 20, 32);
  auto* content = new QWidget;
  // The content takes all the width up to this limit, and the stretches at its sides share what is
  // left. On a page 1000 pixels wide the margins leave 960, so the column gets 680 and each side
  // 140.
  content->setMaximumWidth(680);
  row->addStretch(0);
  row->addWidget(content, 1);
  row->addStretch(0);
  _column = new QVBoxLayout(content);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(8);
  auto* heading = new TextLabel(title, [](const QuorvelType& t) { return t.serif(28, {.weight = 600}); });
  heading->setAccessibleRole(QAccessible::Heading);
  _column->addWidget(heading);
  _column->addWidget(new TextLabel(lead, [](const QuorvelType& t) {
    return t.sans(15, {.colour = t.tokens().inkTertiary, .height = 1.45});
  }));
  _column->addSpacing(8);
  _column->addStretch(1);
  scroll->setWidget(page);
  // This has to follow setWidget, because QScrollArea turns the background fill on for the widget
  // it is given. With the fill on, the page would cover the canvas colour painted by the frame.
  page->setAutoFillBackground(false);
}

// Takes over the new body and retires the old one. Deletion is deferred because the call can come
// from a handler of a switch in the old body, and hiding it keeps the two from showing together
// until then.
void NativeScreen::setBody(QWidget* body) {
  if (_body != nullptr) {
    _column->removeWidget(_body);
    _body->hide();
    _body->deleteLater();
  }
  _body = body;
  // Inserts just before the closing stretch, which keeps the body at the top. With heading, lead,
  // gap and stretch the count is 4 and the body goes in at 3; a replaced body was removed first,
  // so the sum is the same each time.
  _column->insertWidget(_column->count() - 1, _body);
}

void NativeScreen::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
}

DeviceSettingsScreen::DeviceSettingsScreen(MobileServices& services, BiometricAuthenticator& authenticator,
                                           QWidget* parent)
    : KitWidget(parent),
      _services(services),
      _account(services.controllers().account(this)),
      _switches(new DeviceSwitches(DevicePreferences(services.core().store()), authenticator, {}, this)) {
  const QString device = services.navigator().formFactor() == FormFactor::tablet ? QStringLiteral("tablet")
                                                                                 : QStringLiteral("phone");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _frame = new NativeScreen(services, QStringLiteral("This ") + device,
                            QStringLiteral("Settings for this ") + device +
                                QStringLiteral(" only. Account preferences live on the web."));
  layout->addWidget(_frame);
  // The signals are connected before the loads start, so a load that finishes quickly still causes
  // a redraw. The rebuild at the end gives the frame its first body without waiting for either.
  connect(_account, &ChangeNotifier::changed, this, &DeviceSettingsScreen::rebuild);
  connect(_switches, &ChangeNotifier::changed, this, &DeviceSettingsScreen::rebuild);
  startDetached(_account->load());
  startDetached(_switches->load());
  rebuild();
}

DeviceSettingsScreen::~DeviceSettingsScreen() { _account->dispose(); }

// Maps the row number to a setter: 0 for push, 1 for mentions and replies, 2 for shared project
// activity. The numbers must match those passed by the rows in rebuild; another value would change
// nothing.
void DeviceSettingsScreen::toggleNotification(int kind, bool on) {
  QPointer<DeviceSettingsScreen> self(this);
  AccountController* account = _account;
  ToastController* toasts = &_services.toasts();
  // What the coroutine needs is passed as parameters, which are copied into its frame. Captures
  // would belong to the temporary lambda and be gone after the first suspension.
  startDetached([](QPointer<DeviceSettingsScreen> screen, AccountController* controller,
                   ToastController* shown, int which, bool value) -> QCoro::Task<> {
    try {
      if (which == 0) co_await controller->setMobilePush(value);
      if (which == 1) co_await controller->setMobileMentions(value);
      if (which == 2) co_await controller->setMobileProjectActivity(value);
    } catch (...) {
      // Nobody awaits this coroutine, so the error is turned into a message here. It is shown only
      // while the screen exists, as it would mean little after the user has left.
      if (screen) shown->error(apiErrorMessage(std::current_exception()));
    }
  }(self, account, toasts, kind, on));
}

// Builds the complete body from the controllers' present values and hands it to the frame at the
// end. No widget is updated in place, so a new setting needs only its row here and a controller
// that signals its change.
void DeviceSettingsScreen::rebuild() {
  // The switch values and the biometric support are read further down, so a placeholder stands in
  // until they are loaded.
  if (!_switches->loaded()) {
    _frame->setBody(new TEmpty(icons::loaderCircle, QStringLiteral("Loading…")));
    return;
  }
  const bool tablet = _services.navigator().formFactor() == FormFactor::tablet;
  const QString device = tablet ? QStringLiteral("tablet") : QStringLiteral("phone");
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  QPointer<DeviceSettingsScreen> self(this);
  MobileServices* services = &_services;
  // A tap on the switch and a tap on the row lead to the same handler. The switch passes its own
  // new value, while the row passes the opposite of the value it was built with: a row built as on
  // calls onChange(false). That value is renewed by the next rebuild.
  const auto switchRow = [](const QString& title, const QString& line, bool value,
                            std::function<void(bool)> onChange, bool divider) {
    TListRowOptions options;
    options.subtitle = line;
    options.divider = divider;
    options.trailing = new TSwitch(value, onChange, title);
    auto* row = new TListRow(
        title, [onChange, value] { onChange(!value); }, options);
    row->setSemanticLabel(title);
    return row;
  };
  column->addWidget(new TSectionLabel(QStringLiteral("Notifications"), QMargins(4, 8, 4, 6), nullptr));
  // The missing right is tested first, because the user can mend it by reconnecting, whereas the
  // plain message below offers no action.
  if (_account->scopeError()) {
    column->addWidget(new ReconnectNotice(
        QStringLiteral("Reconnect this ") + device + QStringLiteral(" to change its notifications."),
        [services] { startDetached(reconnectThisDevice(*services)); }));
  } else if (!_account->notificationPreferences()) {
    column->addWidget(new TEmpty(icons::bell, QStringLiteral("Notifications could not be loaded.")));
  } else {
    const NotificationPreferences& preferences = *_account->notificationPreferences();
    auto* group = new TGroup;
    group->addChild(switchRow(
        QStringLiteral("Push notifications"), QStringLiteral("Shown when Quorvel is closed"),
        preferences.pushMobile,
        [self](bool on) {
          if (self) self->toggleNotification(0, on);
        },
        true));
    group->addChild(switchRow(
        QStringLiteral("Mentions and replies"), QStringLiteral("Replies to your comments and @mentions"),
        preferences.collaborationMentions,
        [self](bool on) {
          if (self) self->toggleNotification(1, on);
        },
        true));
    group->addChild(switchRow(
        QStringLiteral("Shared project activity"),
        QStringLiteral("Invitations and changes to shared projects"), preferences.collaborationInvites,
        [self](bool on) {
          if (self) self->toggleNotification(2, on);
        },
        false));
    column->addWidget(group);
  }
  DeviceSwitches* switches = _switches;
  ToastController* toasts = &_services.toasts();
  // Returns a handler bound to one switch, so the rows below differ only in the switch they name.
  // The set call gives back an error text on failure and nothing on success.
  const auto setSwitch = [switches, toasts, self](DeviceSwitch which) {
    return [switches, toasts, self, which](bool on) {
      startDetached([](DeviceSwitches* held, ToastController* shown, QPointer<DeviceSettingsScreen> screen,
                       DeviceSwitch kind, bool value) -> QCoro::Task<> {
        const std::optional<QString> failure = co_await held->set(kind, value);
        // A switch that could not be kept went back; the screen says why.
        if (failure && screen) shown->error(*failure);
      }(switches, toasts, self, which, on));
    };
  };
  column->addWidget(new TSectionLabel(QStringLiteral("Downloads"), QMargins(4, 16, 4, 6)));
  auto* downloads = new TGroup;
  downloads->addChild(switchRow(
      QStringLiteral("Download on Wi‑Fi only"), QStringLiteral("PDFs for kept projects wait for Wi‑Fi"),
      _switches->value(DeviceSwitch::wifiOnly), setSwitch(DeviceSwitch::wifiOnly), true));
  downloads->addChild(switchRow(QStringLiteral("Keep opened papers"),
                                QStringLiteral("Cache every PDF you open, not only kept projects"),
                                _switches->value(DeviceSwitch::keepOpenedPapers),
                                setSwitch(DeviceSwitch::keepOpenedPapers), false));
  column->addWidget(downloads);
  // On a device without biometric support the whole section is left out, heading included.
  if (_switches->biometricSupported()) {
    column->addWidget(new TSectionLabel(QStringLiteral("Security"), QMargins(4, 16, 4, 6)));
    auto* security = new TGroup;
    security->addChild(switchRow(
        QStringLiteral("Fingerprint lock"), QStringLiteral("Ask when opening Quorvel after 5 minutes"),
        _switches->value(DeviceSwitch::biometricLock), setSwitch(DeviceSwitch::biometricLock), false));
    column->addWidget(security);
  }
  column->addWidget(new TSectionLabel(QStringLiteral("Signed-in devices"), QMargins(4, 16, 4, 6)));
  auto* devices = new TGroup;
  const auto& key = _account->deviceKey();
  const QList<ApiTokenInfo>& others = _account->otherTokens();
  TListRowOptions own;
  own.icon = tablet ? icons::tablet : icons::smartphone;
  // With no key information both dates are empty, and the line falls back to the key store's name.
  // The row itself is present in any case, ahead of the other devices.
  own.subtitle = deviceKeyLine(key ? key->createdAt : std::nullopt, key ? key->expiresAt : std::nullopt,
                               PlatformCacheKeyStore::displayName());
  own.divider = !others.isEmpty();
  devices->addChild(new TListRow(QStringLiteral("This ") + device, {}, own));
  const QLocale locale;
  for (qsizetype at = 0; at < others.size(); ++at) {
    const ApiTokenInfo& other = others.at(at);
    TListRowOptions options;
    options.icon = deviceIcon(other.deviceKind());
    // A device that has used its key shows a local day and 24-hour time, such as "LAST USED 4 Mar,
    // 09:05". One without a recorded use shows a dash.
    options.subtitle = other.lastUsedAt
                           ? QStringLiteral("LAST USED ") + locale.toString(other.lastUsedAt->toLocalTime(),
                                                                            QStringLiteral("d MMM, HH:mm"))
                           : QStringLiteral("LAST USED —");
    options.divider = at + 1 < others.size();
    TButtonOptions revoke;
    revoke.variant = TButtonVariant::ghost;
    revoke.height = 32;
    options.trailing = new TButton(
        QStringLiteral("Revoke"),
        [services] {
          // The button revokes nothing itself: each one opens the same profile page, whichever
          // device it stands beside. The address comes from the app's configuration, and the
          // notice names its host.
          const QUrl profile = services->core().config().webUri(QStringLiteral("/profile"));
          // Said once the browser opened; otherwise the address is offered.
          if (!services->openOrOffer(profile, QStringLiteral("Quorvel couldn’t open the browser."))) return;
          services->notify(
              QStringLiteral("Opens in your browser"),
              QStringLiteral("Revoking another key is done on ") + profile.host() + QStringLiteral("."),
              false);
        },
        revoke);
    devices->addChild(new TListRow(other.name, {}, options));
  }
  column->addWidget(devices);
  TButtonOptions danger;
  danger.variant = TButtonVariant::danger;
  danger.expand = true;
  danger.height = 48;
  column->addSpacing(16);
  // The tap starts the shared sign-out flow, which asks first, so this button needs no question of
  // its own.
  column->addWidget(new TButton(
      QStringLiteral("Revoke key and sign out"), [services] { startDetached(confirmSignOut(*services)); },
      danger));
  _frame->setBody(body);
}

// Collects texts by widget kind and not in reading order. The search starts at the screen itself,
// so the frame's heading, lead and other labels are included along with the body.
QStringList DeviceSettingsScreen::shownTexts() const {
  QStringList texts;
  for (const TextLabel* label : findChildren<TextLabel*>()) texts.append(label->text());
  for (const TListRow* row : findChildren<TListRow*>()) texts.append(row->title());
  for (const TSectionLabel* label : findChildren<TSectionLabel*>())
    texts.append(label->accessibleFallbackName());
  return texts;
}

}  // namespace quorvel

#include "moc_device_settings_screen.cpp"
