/*
 * Builds the top bar in one pass, then keeps the parts that follow other state current. Both
 * constructors end in build(), which fills a single row from left to right; the one given only a
 * navigator leaves the services pointer empty, and with it the credit meter, bell and user menu
 * are left out. Presses go out through the navigator, and the navigator's change signal comes back
 * to set the highlighted user menu entry. The meter must be made before addSignedInTools() runs,
 * because that method connects it only when it already exists.
 */
#include "desktop/shell/account_chrome.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/chrome/credit_meter.h"
#include "desktop/chrome/notification_bell.h"
#include "desktop/chrome/user_menu.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/shell/service_banner_slot.h"
#include "desktop/shell/window_chrome.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "state/app_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

// The computer tab counts as a page of its own, so leaving it adds an entry, just as coming from a
// route outside the account does. Between the other tabs the entry is replaced: with a history of
// library and profile, choosing settings leaves library and settings, still two entries.
void selectAccountTab(DesktopNavigator& navigator, AccountTab tab) {
  const auto* account = std::get_if<AccountRoute>(&navigator.current());
  if (account == nullptr || account->tab == AccountTab::computer)
    navigator.go(AccountRoute{tab, {}});
  else
    navigator.replace(AccountRoute{tab, {}});
}

namespace {

// A focusable control that a press or the activate keys run.
class PressableBox : public KitWidget {
 public:
  PressableBox(QString name, std::function<void()> onPressed, QWidget* parent)
      : KitWidget(parent), _name(std::move(name)), _onPressed(std::move(onPressed)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // The parameter was moved from in the initialiser list, so the body has to read the member.
    setToolTip(plainToolTip(_name));
    setAccessibleName(_name);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _name; }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString&) override { run(); }

 protected:
  // Acts on release and only inside the box, so dragging off before letting go cancels the press.
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) run();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
      run();
      event->accept();
      return;
    }
    KitWidget::keyPressEvent(event);
  }
  // The callback may navigate and so destroy this box together with its stored function. The local
  // copy keeps the running function alive until it returns, and nothing after the call may touch a
  // member.
  void run() {
    if (!_onPressed) return;
    const auto pressed = _onPressed;
    pressed();
  }

 private:
  QString _name;
  std::function<void()> _onPressed;
};

// The product lockup, dimmed while hovered.
class HomeLink final : public PressableBox {
 public:
  HomeLink(std::function<void()> onPressed, QWidget* parent)
      : PressableBox(QStringLiteral("Go to home"), std::move(onPressed), parent) {
    setFixedSize(104, 32);
    setFocusRingShape(6, 3, 0.22);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered()) painter.setOpacity(0.7);
    const auto& t = tokens();
    // Centred in the 32-pixel height: (32 - 18) / 2 = 7.
    const QRectF mark(2, 7, 18, 18);
    painter.setPen(Qt::NoPen);
    painter.setBrush(t.brand);
    painter.drawRoundedRect(mark, 5, 5);
    painter.setBrush(t.markTeal);
    // The mark ends at x 20 and y 25, so the dot covers 13 to 18 and 18 to 23, two pixels in from
    // the corner.
    painter.drawEllipse(QRectF(mark.right() - 7, mark.bottom() - 7, 5, 5));
    const QuorvelTextStyle word = type().sans(15, {.colour = t.wordmark, .weight = 600});
    painter.setFont(word.font());
    painter.setPen(word.colour);
    painter.drawText(QRectF(mark.right() + 7, 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                     QStringLiteral("Quorvel"));
  }
};

// A 28-pixel box with a 14-pixel close icon, filled while hovered or focused.
class CloseBox final : public PressableBox {
 public:
  CloseBox(std::function<void()> onPressed, QWidget* parent)
      : PressableBox(QStringLiteral("Close"), std::move(onPressed), parent) {
    setFixedSize(28, 28);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    if (isHovered() || hasFocus()) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(t.chromeHover);
      painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
    paintIcon(painter, QRectF(7, 7, 14, 14), icons::x, 14, t.inkSecondary);
  }
};

// A one-pixel line between the home link and the account group.
class Divider final : public KitWidget {
 public:
  explicit Divider(QWidget* parent) : KitWidget(parent) { setFixedSize(1, 22); }

 protected:
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), tokens().borderStrong); }
};

}  // namespace

// An empty result means that no menu entry is highlighted. The switch has no default label, so
// compilers that check enum switches can point here when a tab is added; the last return covers
// values outside the enum.
std::optional<UserMenuPage> userMenuPageFor(const DesktopRoute& route) {
  const auto* account = std::get_if<AccountRoute>(&route);
  if (!account) return std::nullopt;
  switch (account->tab) {
    case AccountTab::profile:
      return UserMenuPage::profile;
    case AccountTab::settings:
      return UserMenuPage::settings;
    case AccountTab::credits:
      return UserMenuPage::credits;
    case AccountTab::computer:
      return UserMenuPage::computer;
  }
  return std::nullopt;
}

AccountChrome::AccountChrome(DesktopNavigator& navigator, AccountChromeOptions options, QWidget* parent)
    : QWidget(parent), _navigator(&navigator) {
  build(std::move(options), nullptr);
}

AccountChrome::AccountChrome(DesktopServices& services, AccountChromeOptions options, QWidget* parent)
    : QWidget(parent), _services(&services), _navigator(&services.navigator()) {
  build(std::move(options), &services);
}

// Needs both the meter and the services, so it does nothing on a bar built from a navigator alone.
// Without an account, or before its credits are there, both values are cleared, so an earlier
// account's balance does not stay on show. The balance is worked out for the current local time at
// each call.
void AccountChrome::refreshCredits() {
  if (!_credits || !_services) return;
  const DesktopAccountController* account = _services->existingAccount();
  if (!account || !account->credits()) {
    _credits->setBalance(std::nullopt, std::nullopt);
    return;
  }
  _credits->setBalance(creditBalanceFromSummary(*account->credits(), _services->clock().now().toLocalTime()),
                       account->catalogue());
}

void AccountChrome::build(AccountChromeOptions options, DesktopServices* services) {
  DesktopNavigator& navigator = *_navigator;
  QWidget* parent = parentWidget();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(10);
  DesktopNavigator* const owner = &navigator;
  _home = new HomeLink(guardCallback(owner, [owner] { owner->go(ProjectsRoute{}); }), content);
  row->addWidget(_home);
  _bar = new DesktopAppBar(content, std::nullopt, this);
  column->addWidget(_bar);
  // The service banners sit right under the bar; the shell moves them here.
  column->addWidget(new ServiceBannerSlot(this));
  // In native window mode the group shows even when no tab is given, and then no segment is
  // selected. The mode is read once, from the parent at construction; moving the bar to another
  // parent later does not add or remove the group. The close box belongs to the group, so
  // showClose has no effect without it.
  const WindowChrome* chrome = WindowChrome::of(parent);
  const bool group =
      (chrome != nullptr && chrome->mode() == WindowChromeMode::native) || options.tab.has_value();
  if (group) addAccountGroup(row, options, content);
  if (options.search != nullptr) {
    options.search->setParent(content);
    options.search->setMaximumWidth(kSearchMaxWidth);
    // The stretches of 1, 2 and 1 give the field about half of the free width: of 800 pixels,
    // roughly 200, 400 and 200. Once it reaches its maximum width the rest goes to the two sides,
    // which keeps it centred between its neighbours, not in the window.
    row->addStretch(1);
    row->addWidget(options.search, 2);
    row->addStretch(1);
  } else {
    row->addStretch(1);
  }
  if (services && options.showCredits) {
    // The meter's callback can outlive the services; the guarded pointer turns null then and the
    // press does nothing.
    QPointer<DesktopServices> guardedServices(services);
    _credits = new CreditMeter(
        CreditMeterSurface::account, services->clock(),
        [guardedServices] {
          if (guardedServices)
            guardedServices->navigator().go(AccountRoute{AccountTab::credits, std::nullopt});
        },
        content);
    _credits->setObjectName(QStringLiteral("accountCreditMeter"));
    row->addWidget(_credits);
  }
  if (options.action) {
    _action = new DButton(options.action->label, options.action->onPressed, content);
    _action->setIcon(icons::plus);
    // An action without a handler stays visible but disabled, so the page can show it while it
    // cannot run.
    _action->setEnabled(bool(options.action->onPressed));
    row->addWidget(_action);
  }
  if (options.onFeedback) {
    _feedback =
        new DIconButton(icons::messageSquare, QStringLiteral("Send feedback"), options.onFeedback, content);
    row->addWidget(_feedback);
  }
  if (services) addSignedInTools(row, options, *services, content);
}

// "Account" with its tabs and, when asked, the close box.
void AccountChrome::addAccountGroup(QHBoxLayout* row, const AccountChromeOptions& options, QWidget* content) {
  DesktopNavigator* const owner = _navigator;
  row->addWidget(new Divider(content));
  auto* label = new TextLabel(
      QStringLiteral("Account"), [](const QuorvelType& t) { return t.sans(13, {.weight = 500}); }, content);
  label->setMaxLines(1);
  // Centred on the bar's line with the tabs: stretched to the bar's height a
  // label draws its words at its top.
  row->addWidget(label, 0, Qt::AlignVCenter);
  std::optional<AccountTab> selected = options.tab;
  // The computer tab has no segment in the switch, so the group then shows with nothing selected.
  if (selected == AccountTab::computer) selected.reset();
  _tabs = new DSegmented<AccountTab>(
      {{AccountTab::profile, QStringLiteral("Profile"), icons::user},
       {AccountTab::settings, QStringLiteral("Settings"), icons::settings},
       {AccountTab::credits, QStringLiteral("Credits"), icons::star}},
      selected, guardCallback(owner, [owner](AccountTab tab) { selectAccountTab(*owner, tab); }), content);
  row->addWidget(_tabs);
  if (options.showClose) {
    _close = new CloseBox(guardCallback(owner, [owner] { owner->closeAccount(); }), content);
    row->addWidget(_close);
  }
}

// The bell and the user menu, which follows the account tab shown, and the
// credit meter's connections.
void AccountChrome::addSignedInTools(QHBoxLayout* row, const AccountChromeOptions& options,
                                     DesktopServices& services, QWidget* content) {
  DesktopNavigator& navigator = *_navigator;
  if (options.showBell) {
    _bell = makeDesktopNotificationBell(services, content);
    row->addWidget(_bell);
  }
  _userMenu = makeDesktopUserMenu(services, userMenuPageFor(navigator.current()), content);
  row->addWidget(_userMenu);
  // The highlighted entry follows the account tab shown.
  QPointer<UserMenu> menu(_userMenu);
  // The chrome is the connection's context, so the connection ends with it; the menu and the
  // navigator are checked separately because either may go first.
  connect(&navigator, &ChangeNotifier::changed, this, [this, menu] {
    if (!menu || !_navigator) return;
    // Works on a copy and hands it back only when the page differs, so navigation that keeps the
    // same entry does not reset the menu's model.
    UserMenuModel model = menu->model();
    model.page = userMenuPageFor(_navigator->current());
    if (model.page != menu->model().page) menu->setModel(std::move(model));
  });
  if (_credits) {
    // The meter follows the account controller, also one made after the bar.
    auto follow = [this] {
      // Runs again on each change of the app or the services, so it can meet the same account
      // controller many times. The unique connection turns the repeats into no-ops, and Qt can
      // compare only member function pointers for that, so refreshCredits() must not become a
      // lambda here.
      if (!_services) return;
      if (DesktopAccountController* account = _services->existingAccount())
        connect(account, &ChangeNotifier::changed, this, &AccountChrome::refreshCredits,
                Qt::UniqueConnection);
      refreshCredits();
    };
    connect(&services.app(), &ChangeNotifier::changed, this, follow);
    connect(&services, &ChangeNotifier::changed, this, follow);
    // The first call gives the meter its starting value; without it the meter would wait for the
    // next change signal.
    follow();
  }
}

}  // namespace quorvel

#include "moc_account_chrome.cpp"
