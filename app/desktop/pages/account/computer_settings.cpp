#include "desktop/pages/account/computer_settings.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/device_icons.h"
#include "design/paint.h"
#include "design/quorvel_theme.h"
#include "desktop/native/desktop_platform.h"
#include "desktop/pages/account/account_frames.h"
#include "desktop/pages/account/account_settings_tab.h"
#include "desktop/shell/sign_out_dialog.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/d_panes.h"
#include "features/account/account_wording.h"
#include "state/app_controller.h"
#include "state/offline_library.h"
#include "state/sync_status.h"
#include "widgets/modal_route.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A switch that shows the stored value and hands the change on.
DToggle* storedToggle(const QString& label, bool value, std::function<void(bool)> change) {
  auto* toggle = new DToggle(value);
  toggle->setSemanticLabel(label);
  toggle->setOnChanged([toggle, value, change](bool on) {
    toggle->setValue(value);
    change(on);
  });
  return toggle;
}

QWidget* settingRow(const QString& title, const QString& description, QWidget* control,
                    bool twoLines = false) {
  return new SettingsRow(
      {.title = title, .description = description, .trailing = control, .twoLines = twoLines});
}

// A key caption in a thin rounded box.
class Keycap final : public KitWidget {
 public:
  explicit Keycap(QString caption) : _caption(std::move(caption)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(_caption);
  }
  [[nodiscard]] QSize sizeHint() const override {
    return {int(std::ceil(textWidth(_caption, style()))) + 12, 18};
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::StaticText; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, tokens().fill, tokens().border);
    paintText(painter, QRectF(rect()), _caption, style(), {.alignment = Qt::AlignCenter, .maxLines = 1});
  }

 private:
  [[nodiscard]] QuorvelTextStyle style() const {
    return type().mono(10, {.colour = tokens().inkSecondary, .height = 1.4});
  }
  QString _caption;
};

QWidget* keycap(const QString& caption) { return new Keycap(caption); }

}  // namespace

ComputerWords computerWords() {
#ifdef Q_OS_WIN
  return {QStringLiteral("Start with Windows"), QStringLiteral("Windows notifications"),
          QStringLiteral("Windows secure storage")};
#else
  return {QStringLiteral("Start when you log in"), QStringLiteral("System notifications"),
          QStringLiteral("system keyring")};
#endif
}

QString deviceKeyLine(const std::optional<QDateTime>& createdAt, const std::optional<QDateTime>& expiresAt) {
  const QString store = computerWords().keyStore;
  if (expiresAt)
    return QStringLiteral("Expires ") + accountShortDate(expiresAt) + QStringLiteral(" · stored in the ") +
           store + QStringLiteral(". Approve again in your browser to renew.");
  if (!createdAt) return QStringLiteral("Stored in the ") + store;
  return QStringLiteral("Key created ") + accountShortDate(createdAt) + QStringLiteral(" · stored in the ") +
         store;
}

QString watchProjectName(const QList<Project>& projects, const std::optional<QString>& id) {
  for (const Project& project : projects)
    if (id && project.id() == *id) return project.name();
  return QStringLiteral("no project");
}

ComputerSettings::ComputerSettings(DesktopServices& services, DesktopAccountController& account,
                                   QWidget* parent)
    : AccountTabView(parent), _services(services), _account(account) {
  setObjectName(QStringLiteral("computerSettings"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _cards = new QWidget;
  _stack = new QVBoxLayout(_cards);
  _stack->setContentsMargins(0, 0, 0, 0);
  _stack->setSpacing(16);
  _frame = new NativeAccountChrome(services, NativeAccountSection::computer, _cards, this);
  outer->addWidget(_frame);
}

void ComputerSettings::guarded(QCoro::Task<> action) {
  startDetached(runGuarded(_services, this, std::move(action)));
}

QString ComputerSettings::stateKey() const {
  const PreferencesController& p = _account.preferences();
  QStringList key{_account.scopeError().value_or(QString()),
                  QString::number(p.desktopNotifications),
                  QString::number(p.notifyProcessing),
                  QString::number(p.notifyMentions),
                  QString::number(p.launchAtLogin),
                  QString::number(p.keepSyncingInTray),
                  QString::number(p.watchFolder),
                  p.watchPath.value_or(QString()),
                  p.watchProject.value_or(QString()),
                  QString::number(p.keepOpenedPdfs),
                  QString::number(p.quickCapture),
                  QString::number(_account.launchAtLoginSupported())};
  if (const auto& prefs = _account.notificationPreferences())
    key << QString::number(prefs->pushProcessing) << QString::number(prefs->collaborationMentions)
        << QString::number(prefs->recommendationsEnabled);
  if (const auto& device = _account.deviceKey())
    key << device->id.value_or(QString()) << accountShortDate(device->createdAt)
        << accountShortDate(device->expiresAt);
  for (const ApiTokenInfo& token : _account.otherTokens())
    key << token.id + token.name + accountShortDate(token.lastUsedAt);
  for (const AnnotationDevice& device : _account.devices()) key << device.name + device.kind;
  for (const Project& project : _services.app().library().projects()) key << project.id() + project.name();
  return key.join(u'\n');
}

void ComputerSettings::refresh() {
  const QString key = stateKey();
  if (key == _shownKey) return;
  _shownKey = key;
  while (QLayoutItem* item = _stack->takeAt(0)) {
    if (item->widget()) {
      item->widget()->hide();
      item->widget()->deleteLater();
    }
    delete item;
  }
  if (_account.scopeError()) _stack->addWidget(reconnectBanner(_services, this));
  _stack->addWidget(buildNotifications());
  _stack->addWidget(buildStartup());
  _stack->addWidget(buildDeviceKey());
  _stack->addWidget(buildShortcuts());
  _stack->addStretch(1);
}

QWidget* ComputerSettings::buildNotifications() {
  const PreferencesController& p = _account.preferences();
  const auto& prefs = _account.notificationPreferences();
  QPointer<ComputerSettings> self(this);
  DesktopAccountController* account = &_account;
  auto run = [self](QCoro::Task<> action) {
    if (self) self->guarded(std::move(action));
  };
  return new DSectionCard(
      QStringLiteral("Notifications"),
      {settingRow(QStringLiteral("Desktop notifications"), QStringLiteral("Shown while Quorvel is running"),
                  storedToggle(QStringLiteral("Desktop notifications"), p.desktopNotifications,
                               [account, run](bool on) { run(account->setDesktopNotifications(on)); })),
       settingRow(QStringLiteral("Processing finished"),
                  QStringLiteral("A paper's summary and full text are ready"),
                  storedToggle(QStringLiteral("Processing finished"),
                               prefs ? prefs->pushProcessing : p.notifyProcessing,
                               [account, run](bool on) { run(account->setProcessingFinished(on)); })),
       settingRow(QStringLiteral("Mentions and replies"),
                  QStringLiteral("Someone replies to your note or @mentions you"),
                  storedToggle(QStringLiteral("Mentions and replies"),
                               prefs ? prefs->collaborationMentions : p.notifyMentions,
                               [account, run](bool on) { run(account->setMentionsAndReplies(on)); })),
       settingRow(QStringLiteral("Weekly Discover digest"),
                  QStringLiteral("Saved searches with new matches · email"),
                  storedToggle(QStringLiteral("Weekly Discover digest"),
                               prefs ? prefs->recommendationsEnabled : false,
                               [account, run](bool on) { run(account->setWeeklyDigest(on)); }))},
      accountMonoNote(computerWords().notifications));
}

QWidget* ComputerSettings::buildStartup() {
  const PreferencesController& p = _account.preferences();
  QPointer<ComputerSettings> self(this);
  DesktopAccountController* account = &_account;
  auto run = [self](QCoro::Task<> action) {
    if (self) self->guarded(std::move(action));
  };
  QList<QWidget*> rows;
  if (_account.launchAtLoginSupported()) {
    const QString title = computerWords().startAtLogin;
    rows << settingRow(title, QStringLiteral("Open Quorvel in the background when you log in"),
                       storedToggle(title, p.launchAtLogin,
                                    [account, run](bool on) { run(account->setLaunchAtLogin(on)); }));
  }
  rows << settingRow(QStringLiteral("Keep syncing in the system tray"),
                     QStringLiteral("Closing the window leaves Quorvel syncing in the background"),
                     storedToggle(QStringLiteral("Keep syncing in the system tray"), p.keepSyncingInTray,
                                  [account, run](bool on) { run(account->setKeepSyncingInTray(on)); }));
  const bool hasPath = p.watchPath.has_value();
  auto* controls = new QWidget;
  auto* controlRow = new QHBoxLayout(controls);
  controlRow->setContentsMargins(0, 0, 0, 0);
  controlRow->setSpacing(8);
  auto* change = new DButton(QStringLiteral("Change…"), [self] {
    if (self) startDetached(self->changeWatchFolder());
  });
  change->setVariant(DButtonVariant::secondary);
  change->setHeight(28);
  controlRow->addWidget(change);
  if (hasPath) {
    auto* clear =
        new DButton(QStringLiteral("Clear folder"), [account, run] { run(account->clearWatchFolder()); });
    clear->setVariant(DButtonVariant::secondary);
    clear->setHeight(28);
    controlRow->addWidget(clear);
  }
  auto* watch = storedToggle(QStringLiteral("Watched import folder"), p.watchFolder && hasPath,
                             [account, run](bool on) { run(account->setWatchFolderEnabled(on)); });
  watch->setEnabled(hasPath);
  controlRow->addWidget(watch);
  const QString watchText =
      hasPath ? *p.watchPath + QStringLiteral(" → ") +
                    watchProjectName(_services.app().library().projects(), p.watchProject) +
                    QStringLiteral(" · Inbox")
              : QStringLiteral("Off — pick a folder to import PDFs into a project automatically.");
  rows << settingRow(QStringLiteral("Watched import folder"), watchText, controls, true);
  rows << settingRow(QStringLiteral("Keep PDFs for opened papers"),
                     QStringLiteral("Cache every paper you open, not only saved scopes"),
                     storedToggle(QStringLiteral("Keep PDFs for opened papers"), p.keepOpenedPdfs,
                                  [account, run](bool on) { run(account->setKeepOpenedPdfs(on)); }));
  return new DSectionCard(QStringLiteral("Startup and import"), rows);
}

QWidget* ComputerSettings::buildDeviceKey() {
  QPointer<ComputerSettings> self(this);
  DesktopServices* services = &_services;
  auto* revoke = new DButton(QStringLiteral("Revoke and sign out"), [self, services] {
    if (self)
      startDetached(signOutOfThisComputer(*services, self.data(), QStringLiteral("Revoke and sign out")));
  });
  revoke->setVariant(DButtonVariant::dangerSecondary);
  const auto& device = _account.deviceKey();
  QList<QWidget*> rows{
      new SettingsRow({.title = QStringLiteral("This computer"),
                       .description = deviceKeyLine(device ? device->createdAt : std::nullopt,
                                                    device ? device->expiresAt : std::nullopt),
                       .leading = new AccountIconTile(icons::keyRound),
                       .trailing = revoke})};
  rows << new AccountRule;
  auto deviceRow = [services](const Icon& icon, const QString& name, const std::optional<QDateTime>& time) {
    const QString when = shortWhen(time);
    auto* note = accountMonoNote(when.isEmpty() ? QStringLiteral("Never synced")
                                                : QStringLiteral("Last sync ") + when);
    auto* revokeOne = new DButton(QStringLiteral("Revoke"), [services] { openWebAccountPage(*services); });
    revokeOne->setVariant(DButtonVariant::dangerGhost);
    revokeOne->setHeight(26);
    revokeOne->setTooltip(QStringLiteral("Revoke on the web"));
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(10);
    trailingRow->addWidget(note);
    trailingRow->addWidget(revokeOne);
    auto* tile = new AccountIconTile(icon);
    tile->setObjectName(QStringLiteral("deviceIcon"));
    tile->setProperty("iconName", QString::fromLatin1(icon.name));
    return new SettingsRow(
        {.title = name, .leading = tile, .trailing = trailing, .padding = QMargins(20, 8, 20, 8)});
  };
  for (const ApiTokenInfo& token : _account.otherTokens())
    rows << deviceRow(deviceIcon(token.deviceKind()), token.name, token.lastUsedAt);
  for (const AnnotationDevice& other : _account.devices())
    rows << deviceRow(deviceIcon(other.kind), other.name, other.lastSeenAt);
  if (_account.otherTokens().isEmpty() && _account.devices().isEmpty()) {
    auto* none = new TextLabel(QStringLiteral("No other devices signed in."),
                               accountSans(13, &QuorvelTokens::inkSecondary));
    rows << accountPadded(none, QMargins(20, 12, 20, 14));
  }
  return new DSectionCard(QStringLiteral("Device key"), rows);
}

QWidget* ComputerSettings::buildShortcuts() {
  const struct {
    const char* key;
    bool shift;
    const char* description;
  } shortcuts[] = {{"P", true, "Go to any screen"},
                   {"K", false, "Search the project"},
                   {"O", false, "Import PDF"},
                   {"N", true, "Quick note, from anywhere"},
                   {"R", false, "Sync now"}};
  QList<QWidget*> rows;
  for (const auto& each : shortcuts)
    rows << settingRow(QString::fromUtf8(each.description), QString(),
                       keycap(shortcutLabel(each.key, each.shift)));
  rows << settingRow(QStringLiteral("Highlight colour in the reader"), QString(),
                     keycap(QStringLiteral("1 – 5")));
  QPointer<ComputerSettings> self(this);
  DesktopAccountController* account = &_account;
  rows << settingRow(QStringLiteral("Quick note shortcut"),
                     QStringLiteral("Works even when Quorvel isn't the active window"),
                     storedToggle(QStringLiteral("Quick note shortcut"), _account.preferences().quickCapture,
                                  [self, account](bool on) {
                                    if (self) self->guarded(account->setQuickCaptureEnabled(on));
                                  }));
  return new DSectionCard(QStringLiteral("Keyboard shortcuts"), rows);
}

QCoro::Task<> ComputerSettings::changeWatchFolder() {
  QPointer<ComputerSettings> self(this);
  DesktopPlatform* platform = _services.platform();
  if (!platform) co_return;
  const QString current = _account.preferences().watchPath.value_or(QString());
  const std::optional<QString> folder = co_await platform->chooseFolder(current);
  if (!self || !folder) co_return;
  const QList<Project> projects = _services.app().library().projects();
  const std::optional<QString> currentProject = _account.preferences().watchProject;
  auto build = [projects, currentProject](ModalRoute& route) -> QWidget* {
    QPointer<ModalRoute> modal(&route);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    if (projects.isEmpty()) {
      column->addWidget(
          new TextLabel(QStringLiteral("No projects yet."), accountSans(13, &QuorvelTokens::inkSecondary)));
    } else {
      auto* scroll = new QScrollArea;
      scroll->setFrameShape(QFrame::NoFrame);
      scroll->setWidgetResizable(true);
      scroll->setMaximumHeight(320);
      auto* list = new QWidget;
      auto* rows = new QVBoxLayout(list);
      rows->setContentsMargins(0, 0, 0, 0);
      rows->setSpacing(2);
      for (const Project& project : projects) {
        const QString id = project.id();
        rows->addWidget(new NavRow(project.name(), currentProject == id, [modal, id] {
          if (modal) modal->close(QVariant(id));
        }));
      }
      scroll->setWidget(list);
      column->addWidget(scroll);
    }
    auto* cancel = new DButton(QStringLiteral("Cancel"), [modal] {
      if (modal) modal->close();
    });
    cancel->setVariant(DButtonVariant::secondary);
    return new DDialog(QStringLiteral("Import into which project?"), body, {cancel}, 420);
  };
  const std::optional<QString> projectId = co_await showDDialog<QString>(this, build);
  if (!self || !projectId) co_return;
  co_await runGuarded(_services, this, _account.changeWatchFolder(*folder, *projectId));
}

}  // namespace quorvel

#include "moc_computer_settings.cpp"
