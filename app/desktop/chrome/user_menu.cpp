#include "desktop/chrome/user_menu.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

#include "data/api/account_api.h"
#include "data/api/quorvel_api.h"
#include "data/app_config.h"
#include "design/icons.h"
#include "design/paint.h"
#include "desktop/chrome/chrome_text_label.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/shell/chrome_popover.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_controls.h"
#include "state/account_session.h"
#include "state/app_controller.h"
#include "state/guide/guide_steps.h"
#include "state/guide/welcome_guide_controller.h"
#include "state/offline_library.h"
#include "state/sync_status.h"

namespace quorvel {

namespace {

struct UserMenuStyle {
  double size = 34;
  double iconSize = 16;
  double panelWidth = 264;
};
constexpr UserMenuStyle kUserMenuStyle;

}  // namespace

QString userMenuName(const std::optional<QString>& name) {
  if (!name || name->trimmed().isEmpty()) return QStringLiteral("You");
  return *name;
}

QString themeChoiceCaption(ThemeMode mode, bool darkNow) {
  switch (mode) {
    case ThemeMode::system:
      return darkNow ? QStringLiteral("AUTO · DARK") : QStringLiteral("AUTO · LIGHT");
    case ThemeMode::light:
      return QStringLiteral("LIGHT");
    case ThemeMode::dark:
      return QStringLiteral("DARK");
  }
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
  _popover = std::make_unique<ChromePopover>(
      this, [this](QWidget* host, std::function<void()> close) { return buildPanel(host, close); }, options);
}

UserMenu::~UserMenu() = default;

void UserMenu::setModel(UserMenuModel model) {
  _model = std::move(model);
  if (_themeCaption) _themeCaption->setText(themeChoiceCaption(_model.themeMode, _model.darkNow));
  if (_themeChoice) _themeChoice->setValue(_model.themeMode);
  update();
}

void UserMenu::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  const bool strong = isHovered() || _popover->isOpen();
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

QWidget* UserMenu::buildPanel(QWidget* parent, const std::function<void()>& close) {
  auto* panel = new QWidget(parent);
  auto* column = new QVBoxLayout(panel);
  column->setContentsMargins(6, 8, 6, 6);
  column->setSpacing(0);
  auto* name = chromeTextLabel(userMenuName(_model.name), panel, true);
  name->setObjectName(QStringLiteral("userMenuName"));
  column->addWidget(name);
  if (_model.email && !_model.email->isEmpty()) column->addWidget(chromeTextLabel(*_model.email, panel));
  column->addSpacing(6);
  auto row = [&](const QString& label, const Icon& icon, std::function<void()> action,
                 std::optional<UserMenuPage> page = std::nullopt) {
    auto* made = new ChromeMenuRow(
        label, icon,
        [close, action] {
          close();
          if (action) action();
        },
        panel);
    made->setSelected(page && _model.page == page);
    column->addWidget(made);
    return made;
  };
  row(QStringLiteral("Profile"), icons::user, _actions.onProfile, UserMenuPage::profile);
  ChromeMenuRow* credits =
      row(QStringLiteral("Plan & credits"), icons::coins, _actions.onCredits, UserMenuPage::credits);
  if (_model.credits) credits->setTrailing(formatCount(std::max<qint64>(*_model.credits, 0)));
  row(QStringLiteral("Settings"), icons::settings, _actions.onSettings, UserMenuPage::settings);
  row(QStringLiteral("This computer"), icons::monitor, _actions.onComputer, UserMenuPage::computer);
  row(QStringLiteral("Guide"), icons::bookOpen, _actions.onGuide);
  row(QStringLiteral("Welcome guide"), icons::sparkles, _actions.onWelcomeGuide);
  column->addSpacing(6);
  auto* themeLine = new QHBoxLayout;
  themeLine->addWidget(chromeTextLabel(QStringLiteral("Theme"), panel));
  themeLine->addStretch(1);
  _themeCaption = chromeTextLabel(themeChoiceCaption(_model.themeMode, _model.darkNow), panel);
  themeLine->addWidget(_themeCaption);
  column->addLayout(themeLine);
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
        if (mode != _model.themeMode && _actions.onThemeMode) _actions.onThemeMode(mode);
      },
      panel);
  _themeChoice = themes;
  themes->setExpand(true);
  themes->setShowIcons(true);
  column->addWidget(themes);
  column->addSpacing(6);
  row(QStringLiteral("Sign out"), icons::logOut, _actions.onSignOut);
  return panel;
}

UserMenu* makeDesktopUserMenu(DesktopServices& services, std::optional<UserMenuPage> page, QWidget* parent) {
  AppController& app = services.app();
  PreferencesController& preferences = services.preferences();
  UserMenuModel model;
  model.name = app.account().userName();
  model.email = app.account().userEmail();
  model.page = page;
  model.themeMode = preferences.themeMode;
  model.darkNow = QuorvelTokens::of(parent).brightness == Brightness::dark;
  QPointer<DesktopServices> guarded(&services);
  auto go = [guarded](DesktopRoute route) {
    return [guarded, route] {
      if (guarded) guarded->navigator().go(route);
    };
  };
  UserMenuActions actions;
  actions.onThemeMode = [guarded](ThemeMode mode) {
    if (!guarded) return;
    (void)guarded->preferences().update([mode](PreferencesController& stored) { stored.themeMode = mode; });
    // Saved with the service as well, best effort: the choice on this
    // computer already holds.
    auto save = [](QuorvelApi& api, QString theme) -> QCoro::Task<> {
      Json change = Json::object();
      change["theme"] = theme.toStdString();
      try {
        co_await api.account.updatePreferences(std::move(change));
      } catch (const std::exception&) {
      }
    };
    (void)save(guarded->api(), themeModeName(mode));
  };
  actions.onProfile = go(AccountRoute{AccountTab::profile, std::nullopt});
  actions.onCredits = go(AccountRoute{AccountTab::credits, std::nullopt});
  actions.onSettings = go(AccountRoute{AccountTab::settings, std::nullopt});
  actions.onComputer = go(AccountRoute{AccountTab::computer, std::nullopt});
  actions.onGuide = [guarded] {
    if (guarded) guarded->openWeb(guarded->app().config().webUri(QStringLiteral("/docs/")));
  };
  actions.onWelcomeGuide = [guarded] {
    if (!guarded) return;
    const std::optional<GuideHold> held =
        guarded->app().welcomeGuide().reopen(guarded->app().library().projects());
    if (!held) return;
    // Why the guide cannot start now.
    const QString why = *held == GuideHold::offline ? QStringLiteral("The welcome guide needs a connection.")
                        : *held == GuideHold::paused
                            ? QStringLiteral("The welcome guide is paused on this account.")
                            : QStringLiteral("The welcome guide is off during a support session.");
    guarded->showMessage(why, AppHost::MessageOptions{});
  };
  actions.onSignOut = [guarded] {
    if (guarded) (void)guarded->app().signOut();
  };
  auto* menu = new UserMenu(std::move(model), std::move(actions), parent);
  // The theme can change elsewhere too (the account page, another menu);
  // the root view restyles first, so the brightness read here is the new one.
  QObject::connect(&preferences, &ChangeNotifier::changed, menu, [menu, &preferences] {
    UserMenuModel updated = menu->model();
    updated.themeMode = preferences.themeMode;
    updated.darkNow = QuorvelTokens::of(menu).brightness == Brightness::dark;
    if (updated.themeMode != menu->model().themeMode || updated.darkNow != menu->model().darkNow) {
      menu->setModel(std::move(updated));
    }
  });
  return menu;
}

void UserMenu::pressed() { _popover->toggle(); }

}  // namespace quorvel
