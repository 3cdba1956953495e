/*
 * Draws the avatar button, builds its popover panel and binds both to the desktop services.
 * makeDesktopUserMenu assembles a UserMenuModel and the actions, then rebuilds the model whenever
 * the application, services, preferences or account controller report a change. A model that
 * differs goes to setModel, which repaints the button and updates an open panel through the
 * pointers buildPanel left behind. Choices travel the other way, from the panel's rows and theme
 * control through UserMenuActions to the services.
 */
#include "desktop/chrome/user_menu.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/app_config.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/chrome/chrome_text_label.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/shell/shell_guide_host.h"
#include "desktop/shell/sign_out_dialog.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/welcome_guide_overlay.h"
#include "services/local_error_log.h"
#include "state/account_session.h"
#include "state/app_controller.h"
#include "state/guide/guide_steps.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/offline_library.h"
#include "state/sync_status.h"
#include "state/toasts.h"
#include "widgets/outside_image.h"

namespace quorvel {

namespace {

struct UserMenuStyle {
  double size = 34;
  double iconSize = 16;
  double panelWidth = 264;
};
constexpr UserMenuStyle kUserMenuStyle;
// The account menu's rows are a little roomier than the other panels'.
constexpr ChromeMenuRowMetrics kUserMenuRow{16, 11, 13, 36};

}  // namespace

// The name is trimmed only for the test. A name with spaces around it is returned unchanged, while
// one made only of spaces becomes "You".
QString userMenuName(const std::optional<QString>& name) {
  if (!name || name->trimmed().isEmpty()) return QStringLiteral("You");
  return *name;
}

// Only the system choice reads darkNow, since a fixed theme names its own brightness: system with
// darkNow true gives "AUTO · DARK", light gives "LIGHT" either way.
QString themeChoiceCaption(ThemeMode mode, bool darkNow) {
  switch (mode) {
    case ThemeMode::system:
      return darkNow ? QStringLiteral("AUTO · DARK") : QStringLiteral("AUTO · LIGHT");
    case ThemeMode::light:
      return QStringLiteral("LIGHT");
    case ThemeMode::dark:
      return QStringLiteral("DARK");
  }
  // Reached only with a value outside the three enumerators.
  return {};
}

UserMenu::UserMenu(UserMenuModel model, UserMenuActions actions, QWidget* parent)
    : DPressable(parent), _model(std::move(model)), _actions(std::move(actions)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setToolTip(QStringLiteral("User menu"));
  setAccessibleName(QStringLiteral("User menu"));
  setFixedSize(sizeHint());
  ChromePopoverOptions options;
  options.width = kUserMenuStyle.panelWidth;
  options.alignEnd = true;
  options.semanticLabel = QStringLiteral("Account");
  // The popover keeps the builder and gets its content from it, so the panel is made from the
  // model held when the builder runs. Capturing this is sound because the menu owns the popover.
  _popover = std::make_unique<ChromePopover>(
      this, [this](QWidget* host, std::function<void()> close) { return buildPanel(host, close); }, options);
}

// Defined here because the header only forward-declares ChromePopover, and unique_ptr needs the
// complete type to delete it.
UserMenu::~UserMenu() = default;

// Allows the sign-out action to be set after construction, since it needs the finished menu. A
// panel's row copies the action when it is built, so a change applies to panels built later.
void UserMenu::setOnSignOut(std::function<void()> onSignOut) { _actions.onSignOut = std::move(onSignOut); }

// The model is stored before the panel is touched, so the theme control's handler already compares
// against the new choice. The pointers are null while the panel is closed, and then only the
// button changes.
void UserMenu::setModel(UserMenuModel model) {
  _model = std::move(model);
  // An open panel follows in place, so it keeps its focus.
  if (_nameLabel) _nameLabel->setText(userMenuName(_model.name));
  // An absent and an empty address are treated alike: the label is hidden, so it takes no space in
  // the column.
  if (_emailLabel) {
    const bool email = _model.email && !_model.email->isEmpty();
    _emailLabel->setText(email ? *_model.email : QString());
    _emailLabel->setVisible(email);
  }
  // An unknown balance clears the text, while a negative one is shown as zero: -5 gives the same
  // text as 0.
  if (_creditsRow)
    _creditsRow->setTrailing(_model.credits ? formatCount(std::max<qint64>(*_model.credits, 0)) : QString());
  if (_themeCaption) _themeCaption->setText(themeChoiceCaption(_model.themeMode, _model.darkNow));
  if (_themeChoice) _themeChoice->setValue(_model.themeMode);
  update();
}

void UserMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // The one-pixel inset turns the 34-pixel button into a circle 32 pixels wide with a radius of
  // 16.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  // The open popover counts like hovering, so the button stays highlighted while the pointer is
  // over the panel.
  const bool strong = isHovered() || _popover->isOpen();
  // A photo replaces both the background and the icon, so the hover and open shades show only
  // without one.
  if (!_model.photo.isNull()) {
    QPainterPath circle;
    circle.addEllipse(box);
    painter.setClipPath(circle);
    painter.drawImage(box, _model.photo);
    return;
  }
  paintBox(painter, box, box.height() / 2, strong ? t.chromeStrong : t.chromeHover);
  paintIcon(painter, QRectF(rect()), icons::user, kUserMenuStyle.iconSize, t.ink);
}

// Builds the panel from the current model and records the widgets that setModel must reach later.
// They are held in QPointers, which turn null by themselves when the panel is destroyed.
QWidget* UserMenu::buildPanel(QWidget* parent, const std::function<void()>& close) {
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(6, 8, 6, 6);
  column->setSpacing(0);
  // The lines of text that are not rows (the name, the theme's caption) start
  // and end where the rows' text does.
  const auto inset = [](QBoxLayout* layout) {
    const int padding = int(kUserMenuRow.horizontalPadding);
    layout->setContentsMargins(padding, 0, padding, 0);
    return layout;
  };
  auto* header = inset(new QVBoxLayout);
  header->setSpacing(0);
  column->addLayout(header);
  auto* name = chromeTextLabel(userMenuName(_model.name), panel, true);
  name->setObjectName(QStringLiteral("userMenuName"));
  _nameLabel = name;
  header->addWidget(name);
  const bool email = _model.email && !_model.email->isEmpty();
  _emailLabel = chromeTextLabel(email ? *_model.email : QString(), panel);
  _emailLabel->setObjectName(QStringLiteral("userMenuEmail"));
  _emailLabel->setVisible(email);
  header->addWidget(_emailLabel);
  column->addSpacing(6);
  // Adds one row to the column and returns it, so that the credits row can be completed and
  // remembered. A row without a page is an action and is never marked as selected.
  auto row = [&](const QString& label, const Icon& icon, std::function<void()> action,
                 std::optional<UserMenuPage> page = std::nullopt) {
    auto* made = new ChromeMenuRow(
        label, icon,
        [close, action] {
          // The row holds its own copies of close and action, since the references given to
          // buildPanel end with that call. Closing comes first, so the action runs once the panel
          // has been told to close.
          close();
          if (action) action();
        },
        panel);
    // The test for page is needed because two empty optionals compare equal: without it, Guide and
    // Sign out would be marked whenever the menu is on no page.
    made->setSelected(page && _model.page == page);
    made->setMetrics(kUserMenuRow);
    column->addWidget(made);
    return made;
  };
  row(QStringLiteral("Profile"), icons::user, _actions.onProfile, UserMenuPage::profile);
  ChromeMenuRow* credits =
      row(QStringLiteral("Plan & credits"), icons::coins, _actions.onCredits, UserMenuPage::credits);
  if (_model.credits) credits->setTrailing(formatCount(std::max<qint64>(*_model.credits, 0)));
  _creditsRow = credits;
  row(QStringLiteral("Settings"), icons::settings, _actions.onSettings, UserMenuPage::settings);
  row(QStringLiteral("This computer"), icons::monitor, _actions.onComputer, UserMenuPage::computer);
  row(QStringLiteral("Guide"), icons::bookOpen, _actions.onGuide);
  row(QStringLiteral("Welcome guide"), icons::sparkles, _actions.onWelcomeGuide);
  column->addSpacing(6);
  auto* themeLine = inset(new QHBoxLayout);
  themeLine->addWidget(chromeTextLabel(QStringLiteral("Theme"), panel));
  themeLine->addStretch(1);
  _themeCaption = chromeTextLabel(themeChoiceCaption(_model.themeMode, _model.darkNow), panel);
  themeLine->addWidget(_themeCaption);
  column->addLayout(themeLine);
  column->addSpacing(4);
  const QString now = _model.darkNow ? QStringLiteral("dark") : QStringLiteral("light");
  auto* themes = new DSegmented<ThemeMode>(
      {{ThemeMode::light, QStringLiteral("Light"), icons::sun, QStringLiteral("Always light")},
       {ThemeMode::dark, QStringLiteral("Dark"), icons::moon, QStringLiteral("Always dark")},
       {ThemeMode::system, QStringLiteral("System"), icons::monitor,
        QStringLiteral("Match this computer — currently ") + now}},
      _model.themeMode,
      // Against the choice in force now, not the one the panel opened with:
      // the panel stays open across choices.
      [this](ThemeMode mode) {
        // With dark in force, pressing Dark again does nothing. After Light has been stored and
        // the model refreshed, pressing Dark is a change and is passed on.
        if (mode != _model.themeMode && _actions.onThemeMode) _actions.onThemeMode(mode);
      },
      panel);
  _themeChoice = themes;
  themes->setExpand(true);
  themes->setShowIcons(true);
  // The choice's track spans the rows' highlight, as wide as they are.
  column->addWidget(themes);
  column->addSpacing(6);
  row(QStringLiteral("Sign out"), icons::logOut, _actions.onSignOut);
  return panel;
}

namespace {

// What the menu shows of the signed-in user, from the application
// controller, the account controller and the preferences. The photo is
// decoded again only when the account hands over other bytes.
UserMenuModel desktopUserMenuModel(DesktopServices& services, const UserMenu* menu,
                                   std::optional<UserMenuPage> page, QWidget* anchor) {
  AppController& app = services.app();
  const DesktopAccountController* account = services.existingAccount();
  // Two things can be missing here: the pointer is null without an account controller, and the
  // optional is empty while there is no profile. Both are tested before use.
  const std::optional<UserProfile>* profile = account ? &account->profile() : nullptr;
  // Starting from the menu's present model carries over the decoded photo and its bytes. The first
  // build has no menu and starts empty.
  UserMenuModel model = menu ? menu->model() : UserMenuModel{};
  // The session's name comes first and the profile's only fills a gap; the email below follows the
  // same order.
  model.name = app.account().userName();
  if (!model.name && profile && *profile) model.name = (*profile)->name;
  model.email = app.account().userEmail();
  if (!model.email && profile && *profile) model.email = (*profile)->email;
  const QByteArray bytes = account && account->avatarBytes() ? *account->avatarBytes() : QByteArray();
  // Clears both the image and its bytes, so one user's photo does not remain after sign-out or a
  // change to an account without one.
  if (bytes.isEmpty()) {
    model.photo = QImage();
    model.photoBytes = QByteArray();
  } else if (!bytes.isSharedWith(model.photoBytes)) {
    model.photo = decodeOutsideImage(bytes);
    model.photoBytes = bytes;
  }
  // No account or no loaded credits gives an empty value, which is distinct from a balance of
  // zero: the row then shows no number at all.
  model.credits =
      account && account->credits() ? std::optional<qint64>(account->credits()->balance) : std::nullopt;
  model.page = page;
  model.themeMode = services.preferences().themeMode;
  // The brightness comes from the tokens in force at the anchor, which is the parent for the first
  // build and the menu itself afterwards.
  model.darkNow = QuorvelTokens::of(anchor).brightness == Brightness::dark;
  return model;
}

// The new look holds at once; it is kept on this computer and, signed in,
// saved with the account. A failure to keep it is told, not only logged.
QCoro::Task<> saveThemeMode(DesktopServices* services, ThemeMode mode) {
  const OwnerGuard guard(services);
  auto keep = [mode](PreferencesController& stored) { stored.themeMode = mode; };
  // Exactly one of the two saves is started: through the account controller when signed in, else
  // straight into the preferences.
  QCoro::Task<> saving =
      services->app().signedIn() ? services->account().setTheme(mode) : services->preferences().update(keep);
  const auto saved = co_await awaitFor(guard, std::move(saving));
  // An empty result means there is no outcome to report, so the owner is used only when a result
  // came back.
  if (saved && !saved->ok()) {
    guard.owner()->toasts().error(QStringLiteral("Could not save the theme: ") +
                                  apiErrorMessage(saved->error()));
  }
}

}  // namespace

// The order matters: the account is started first, the model is read for the new menu, sign-out is
// attached once the menu exists, and the change signals are connected last.
UserMenu* makeDesktopUserMenu(DesktopServices& services, std::optional<UserMenuPage> page, QWidget* parent) {
  AppController& app = services.app();
  PreferencesController& preferences = services.preferences();
  if (app.signedIn()) services.startAccount();
  // The callbacks run after this function has returned, so they capture a pointer to the services
  // and are wrapped in guardCallback with it as the owner.
  DesktopServices* const owner = &services;
  // Turns a route into a ready callback that holds its own copy of the route, so the four page
  // actions differ only in the tab they name.
  auto go = [owner](DesktopRoute route) {
    return guardCallback(owner, [owner, route] { owner->navigator().go(route); });
  };
  UserMenuActions actions;
  actions.onThemeMode =
      guardCallback(owner, [owner](ThemeMode mode) { startDetached(saveThemeMode(owner, mode)); });
  actions.onProfile = go(AccountRoute{AccountTab::profile, std::nullopt});
  actions.onCredits = go(AccountRoute{AccountTab::credits, std::nullopt});
  actions.onSettings = go(AccountRoute{AccountTab::settings, std::nullopt});
  actions.onComputer = go(AccountRoute{AccountTab::computer, std::nullopt});
  actions.onGuide = guardCallback(
      owner, [owner] { owner->openOrOffer(owner->app().config().webUri(QStringLiteral("/docs/"))); });
  actions.onWelcomeGuide = guardCallback(owner, [owner] {
    ShellGuideHost host(*owner);
    DesktopWelcomeGuide::reopen(host);
  });
  // The sign-out action is still empty at this point, because its callback needs the pointer this
  // line produces. It is guarded by both the menu and the services, since it uses both.
  auto* menu =
      new UserMenu(desktopUserMenuModel(services, nullptr, page, parent), std::move(actions), parent);
  // Every sign-out asks about unsent work first; the avatar is the view that asks.
  menu->setOnSignOut(guardCallback(
      menu, guardCallback(owner, [owner, menu] { startDetached(signOutOfThisComputer(*owner, menu)); })));
  // Follows the signed-in user (the name arrives after sign-in, the profile
  // and photo with the account's load), the credits and the theme; the root
  // view restyles first, so the brightness read here is the new one.
  // Runs only through connections whose context is the menu.
  auto refresh = guardCallback(owner, [owner, menu, page] {
    UserMenuModel updated = desktopUserMenuModel(*owner, menu, page, menu);
    // The sources report many changes that do not concern the menu, and setModel always repaints.
    // An unchanged photo compares equal because the model was carried over from the menu with the
    // same bytes.
    if (!(updated == menu->model())) menu->setModel(std::move(updated));
  });
  // The menu is the context object, so Qt drops the connection when the menu is destroyed.
  QObject::connect(&preferences, &ChangeNotifier::changed, menu, refresh);
  // The account controller of each sign-in is followed once.
  auto followed = std::make_shared<QPointer<DesktopAccountController>>();
  // The record of the followed controller is shared because this lambda is copied into two
  // connections. A repeated notice with the same controller adds no second connection, while a new
  // controller differs from the record and is connected. If the old one was destroyed, the
  // QPointer is null, so a new one at the same address is still noticed.
  auto follow = guardCallback(owner, [owner, menu, refresh, followed] {
    DesktopAccountController* account = owner->existingAccount();
    if (account && *followed != account) {
      *followed = account;
      QObject::connect(account, &ChangeNotifier::changed, menu, refresh);
    }
  });
  // Either source may be the one to announce a sign-in or a new account controller, so both lead
  // to the same two steps.
  for (ChangeNotifier* source : std::initializer_list<ChangeNotifier*>{&app, &services}) {
    QObject::connect(source, &ChangeNotifier::changed, menu, [follow, refresh]() mutable {
      // Following comes before refreshing, so a new controller is already connected when its first
      // values are read.
      follow();
      refresh();
    });
  }
  // Connects an account controller that already exists. No refresh is needed, as the model was
  // read just above.
  follow();
  return menu;
}

// A second press on the avatar closes the panel again.
void UserMenu::pressed() { _popover->toggle(); }

}  // namespace quorvel

#include "moc_user_menu.cpp"
