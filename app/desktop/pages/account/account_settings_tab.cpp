/*
 * Builds the settings page: a side navigation next to one section, rebuilt as a whole when
 * something it shows has changed. The route is the source of truth for the section: a click in the
 * navigation goes through openSection() to the navigator, and refresh() reads the section back
 * from there. refresh() compares stateKey() with the key of the page on screen and either keeps
 * the widgets or replaces them all, restoring the scroll position and keyboard focus. The section
 * builders take a snapshot of the controller's state and do not update themselves, except for the
 * appearance section, which refresh() calls directly.
 */
#include "desktop/pages/account/account_settings_tab.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/paint.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/pages/account/account_frames.h"
#include "desktop/pages/account/settings_appearance_section.h"
#include "desktop/shell/sign_out_dialog.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_navigation.h"
#include "features/account/account_wording.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A new section needs a case here and in settingsSectionKey(), settingsSectionLabel() and
// buildSection(), plus an entry in settingsSections(). Leaving out a default lets the compiler
// warn about a forgotten one; the return at the end covers values outside the enum.
Icon settingsSectionIcon(SettingsSection section) {
  switch (section) {
    case SettingsSection::security:
      return icons::shield;
    case SettingsSection::access:
      return icons::keyRound;
    case SettingsSection::webhooks:
      return icons::webhook;
    case SettingsSection::connections:
      return icons::plug;
    case SettingsSection::notifications:
      return icons::bell;
    case SettingsSection::offline:
      return icons::cloudOff;
    case SettingsSection::appearance:
      return icons::palette;
    case SettingsSection::language:
      return icons::languages;
    case SettingsSection::privacy:
      return icons::lock;
  }
  return icons::settings;
}

// Gives the web settings page its tab parameter, so tabQuery("access") asks for tab=access.
WebQuery tabQuery(const QString& tab) { return {{QStringLiteral("tab"), tab}}; }

// "Change password" and the like: opens the web settings on a tab.
DButton* onTheWeb(DesktopServices& services, const QString& label, const QString& tab) {
  // The button can outlive the services object, so the handler holds it weakly and does nothing
  // once it is gone. The tab name is copied into the handler.
  QPointer<DesktopServices> locator(&services);
  auto* button = new DButton(label, [locator, tab] {
    if (locator) openWebAccountPage(*locator, QStringLiteral("/settings"), tabQuery(tab));
  });
  button->setVariant(DButtonVariant::secondary);
  button->setHeight(32);
  button->setTrailingIcon(icons::externalLink);
  return button;
}

// Adding the parts to the layout makes the box their parent, so they are deleted with it.
QWidget* column(QList<QWidget*> parts, int spacing) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  for (QWidget* part : parts) layout->addWidget(part);
  return box;
}

// The description is used only for a provider that is not linked; a linked one shows its account
// details instead.
struct ProviderLook {
  QString mark;
  QString description;
};

ProviderLook providerLook(const QString& key) {
  if (key == u"google") return {QStringLiteral("Go"), QStringLiteral("Sign in with your Google account.")};
  if (key == u"github")
    return {QStringLiteral("GH"), QStringLiteral("Useful if you push drafts to a repository.")};
  if (key == u"microsoft")
    return {QStringLiteral("MS"), QStringLiteral("Use your institutional account, including Entra SSO.")};
  if (key == u"apple")
    return {QStringLiteral("Ap"), QStringLiteral("Sign in with Apple, with the option to hide your email.")};
  // An unlisted provider still gets a tile: if providerName() returned "orcid", the mark would be
  // "O", with no description.
  return {providerName(key).left(1).toUpper(), QString()};
}

// A provider's mark on a rounded tile, the same tile as the rows' icons.
class MarkTile final : public KitWidget {
 public:
  explicit MarkTile(QString mark) : _mark(std::move(mark)) { setFixedSize(34, 34); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    // The half-pixel inset puts the outline at 0.5 to 33.5 inside the 34 px tile, on the centres
    // of its edge pixels.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, t.fill, t.border);
    paintText(painter, QRectF(rect()), _mark, type().mono(12, {.colour = t.inkSecondary, .weight = 600}),
              {.alignment = Qt::AlignCenter, .maxLines = 1});
  }

 private:
  QString _mark;
};

QWidget* markTile(const QString& mark) { return new MarkTile(mark); }

}  // namespace

// The order here is the order of the navigation. settingsSectionFromKey() searches this same list,
// so a section left out could be neither clicked nor reached by its key.
QList<SettingsSection> settingsSections() {
  return {SettingsSection::security,    SettingsSection::access,        SettingsSection::webhooks,
          SettingsSection::connections, SettingsSection::notifications, SettingsSection::offline,
          SettingsSection::appearance,  SettingsSection::language,      SettingsSection::privacy};
}

// The key travels in the route: openSection() writes it and settingsSectionFromKey() reads it
// back, so keys must differ from one another. It also opens the text built by stateKey().
QString settingsSectionKey(SettingsSection section) {
  switch (section) {
    case SettingsSection::security:
      return QStringLiteral("security");
    case SettingsSection::access:
      return QStringLiteral("access");
    case SettingsSection::webhooks:
      return QStringLiteral("webhooks");
    case SettingsSection::connections:
      return QStringLiteral("connections");
    case SettingsSection::notifications:
      return QStringLiteral("notifications");
    case SettingsSection::offline:
      return QStringLiteral("offline");
    case SettingsSection::appearance:
      return QStringLiteral("appearance");
    case SettingsSection::language:
      return QStringLiteral("language");
    case SettingsSection::privacy:
      return QStringLiteral("privacy");
  }
  // Reached only by a value outside the enum, which gets an empty key.
  return {};
}

QString settingsSectionLabel(SettingsSection section) {
  switch (section) {
    case SettingsSection::security:
      return QStringLiteral("Sign-in & security");
    case SettingsSection::access:
      return QStringLiteral("Access tokens");
    case SettingsSection::webhooks:
      return QStringLiteral("Webhooks");
    case SettingsSection::connections:
      return QStringLiteral("Connections");
    case SettingsSection::notifications:
      return QStringLiteral("Notifications");
    case SettingsSection::offline:
      return QStringLiteral("Offline");
    case SettingsSection::appearance:
      return QStringLiteral("Appearance");
    case SettingsSection::language:
      return QStringLiteral("Language");
    case SettingsSection::privacy:
      return QStringLiteral("Privacy");
  }
  return {};
}

// The inverse of settingsSectionKey(), with security as the fallback: "offline" gives the offline
// section, while a missing key or an unknown one such as "billing" gives security.
SettingsSection settingsSectionFromKey(const std::optional<QString>& key) {
  for (const SettingsSection section : settingsSections())
    if (key && settingsSectionKey(section) == *key) return section;
  return SettingsSection::security;
}

// Both pointers are weak because the click may come much later. Without the services nothing
// happens; the view is passed on unchecked, so it may be null by then.
QWidget* reconnectBanner(DesktopServices& services, QWidget* view) {
  QPointer<DesktopServices> locator(&services);
  QPointer<QWidget> shown(view);
  auto* reconnect = new DButton(QStringLiteral("Reconnect"), [locator, shown] {
    if (locator) startDetached(reconnectThisComputer(*locator, shown));
  });
  reconnect->setVariant(DButtonVariant::secondary);
  return new DBanner(kReconnectBanner, true, icons::triangleAlert, reconnect);
}

// Has three outcomes. With a summary it builds the full cards; without one it shows a card
// pointing to the web if waiting is pointless, and a spinner otherwise.
QWidget* settingsSecuritySection(DesktopServices& services, const DesktopAccountController& account) {
  const auto& summary = account.security();
  if (!summary) {
    // A load that finished without a summary, or a scope error, means there is nothing to wait
    // for, so the spinner is skipped.
    if (account.securityLoaded() || account.scopeError())
      return browserSectionCard(
          services, QStringLiteral("Sign-in & security"),
          QStringLiteral(
              "Your password, two-factor sign-in and any linked providers are managed on the web."),
          tabQuery(QStringLiteral("security")));
    auto* waiting = new QWidget;
    auto* centre = new QVBoxLayout(waiting);
    centre->setContentsMargins(0, 48, 0, 48);
    centre->addWidget(new DSpinner(20), 0, Qt::AlignCenter);
    return waiting;
  }
  // Refers to the controller's own data and is used only while the cards are built; the button
  // handlers keep no reference to it.
  const SecuritySummary& security = *summary;
  QList<QString> linkedNames;
  for (const LinkedIdentity& identity : security.identities) linkedNames << providerName(identity.provider);

  // Password.
  const QString passwordText =
      security.hasPassword
          ? QStringLiteral("Last changed ") +
                (security.passwordChangedAt ? accountLongDate(security.passwordChangedAt)
                                            : QStringLiteral("before this was recorded")) +
                QStringLiteral(". Used together with two-factor when you sign in by email.")
          : QStringLiteral("You sign in with ") +
                (linkedNames.isEmpty() ? QStringLiteral("no linked account") : joinNames(linkedNames)) +
                QStringLiteral(
                    ". Add a password if you want a way in that does not depend on those accounts.");
  // The row has a wording for either case. A password without a recorded date reads "Last changed
  // before this was recorded"; without a password the text names the linked providers, or "no
  // linked account" when there are none. The button opens the same web tab in both cases and only
  // its label differs.
  auto* password = new DSectionCard(
      QStringLiteral("Password"),
      {new SettingsRow(
          {.title = security.hasPassword ? QStringLiteral("Password") : QStringLiteral("No password set"),
           .description = passwordText,
           .leading = new SettingsIconTile(icons::lock, security.hasPassword),
           .trailing = onTheWeb(
               services,
               security.hasPassword ? QStringLiteral("Change password") : QStringLiteral("Set a password"),
               QStringLiteral("security"))})},
      accountMonoNote(credentialSummary(security.hasPassword, security.identities.size())));

  // Sign-in methods.
  const bool onlyWayIn = !security.hasPassword && security.identities.size() == 1;
  // onlyWayIn is true for exactly one linked account and no password. With two accounts, or one
  // account and a password, it is false and every linked account may be disconnected.
  QList<QWidget*> methods;
  for (const ProviderOption& provider : security.providers) {
    // Stays empty if no identity matches this provider. The loop does not stop at a match, so the
    // last of several identities for one provider would be shown.
    std::optional<LinkedIdentity> linked;
    for (const LinkedIdentity& identity : security.identities)
      if (identity.provider == provider.key) linked = identity;
    const bool lastWayIn = linked && onlyWayIn;
    // A provider that is linked is never treated as not set up, so it can still be disconnected
    // after the server has dropped its configuration.
    const bool notSetUp = !linked && !provider.configured;
    QStringList text;
    // Either detail may be missing; the parts are joined below with a dot, so an account with both
    // reads as its display name, a dot and "added" with the date.
    if (linked) {
      if (linked->display) text << *linked->display;
      if (linked->addedAt) text << QStringLiteral("added ") + accountShortDate(linked->addedAt);
    }
    auto* action = onTheWeb(services, linked ? QStringLiteral("Disconnect") : QStringLiteral("Connect"),
                            QStringLiteral("security"));
    // The danger colour is kept for a Disconnect that can be used; the disabled one for the last
    // way in stays neutral.
    if (linked && !lastWayIn) action->setForeground(&QuorvelTokens::danger);
    // The button is blocked in two cases that exclude each other, since lastWayIn needs a linked
    // account and notSetUp needs an unlinked one. At most one of the two tooltips below is
    // therefore set.
    action->setEnabled(!lastWayIn && !notSetUp);
    if (lastWayIn) action->setTooltip(QStringLiteral("Add a password or another account first"));
    if (notSetUp)
      action->setTooltip(providerName(provider.key) +
                         QStringLiteral(" sign-in is not set up on this server yet"));
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(10);
    if (linked)
      trailingRow->addWidget(new SettingsStateChip(QStringLiteral("Connected"), SettingsChipTone::success));
    trailingRow->addWidget(action);
    methods << new SettingsRow(
        {.title = providerName(provider.key),
         .description = linked ? text.join(QStringLiteral(" · ")) : providerLook(provider.key).description,
         .leading = markTile(providerLook(provider.key).mark),
         .trailing = trailing});
  }
  // The footnote goes into the card as the last of its rows, so it is appended only after the loop
  // over the providers.
  auto* footnote = new QWidget;
  auto* footRow = new QHBoxLayout(footnote);
  footRow->setContentsMargins(20, 10, 20, 14);
  footRow->setSpacing(8);
  footRow->addWidget(
      new TextLabel(
          onlyWayIn
              ? QStringLiteral(
                    "This is your only way in — add a password or another account before disconnecting it.")
              : QStringLiteral("You need at least one password or connected account. Disconnecting one does "
                               "not delete anything in your library."),
          accountSans(12, &QuorvelTokens::inkTertiary)),
      1);
  methods << footnote;
  auto* signIn = new DSectionCard(
      QStringLiteral("Sign-in methods"), methods,
      accountMonoNote(QString::number(security.identities.size()) + QStringLiteral(" of ") +
                      QString::number(security.providers.size()) + QStringLiteral(" connected")));

  // Two-factor.
  const bool on = security.twoFactorEnabled;
  // The description has three forms: off, on with a known date, and on without one, where the
  // sentence starts with "On." instead of the date.
  QList<QWidget*> factorRows{new SettingsRow(
      {.title = QStringLiteral("Authenticator app"),
       .description = on ? (security.twoFactorEnabledAt
                                ? QStringLiteral("Added ") + accountLongDate(security.twoFactorEnabledAt) +
                                      QStringLiteral(". A six-digit code is asked for on every new device.")
                                : QStringLiteral("On. A six-digit code is asked for on every new device."))
                         : QStringLiteral("A six-digit code from your phone, asked for after your password "
                                          "or a new single sign-on device."),
       .leading = new SettingsIconTile(icons::smartphone, on),
       .trailing = onTheWeb(services, on ? QStringLiteral("Manage") : QStringLiteral("Turn on"),
                            QStringLiteral("security"))})};
  // Recovery codes belong to two-factor sign-in, so the row is left out while that is off.
  if (on) {
    // A total of zero or less counts as not reported and 10 is used instead: 7 unused codes with a
    // total of 0 read "7 of 10 unused".
    const qint64 total = security.recoveryCodesTotal > 0 ? security.recoveryCodesTotal : 10;
    factorRows << new SettingsRow(
        {.title = QStringLiteral("Recovery codes"),
         .description = QString::number(security.recoveryCodesUnused) + QStringLiteral(" of ") +
                        QString::number(total) +
                        QStringLiteral(" unused. Each one signs you in once if you lose the app."),
         .leading = new SettingsIconTile(icons::keyRound, false)});
  }
  auto* twoFactor =
      new DSectionCard(QStringLiteral("Two-factor authentication"), factorRows,
                       accountMonoNote(on ? QStringLiteral("On · authenticator") : QStringLiteral("Off")));

  // Browsers.
  auto* sessions = new DSectionCard(
      QStringLiteral("Signed-in browsers"),
      {new SettingsRow(
          {.title = browserSessionsLine(security.otherSessions),
           .description = QStringLiteral("Sign any of them out, and every other device, on the web. This "
                                         "computer's own key is under This computer."),
           .leading = new SettingsIconTile(icons::globe, false),
           .trailing = onTheWeb(services, QStringLiteral("Manage"), QStringLiteral("access"))})});
  // The button on the browsers card opens the web's access tab, unlike those on the other three
  // cards, which open security.
  return column({password, signIn, twoFactor, sessions}, 17);
}

// The first row, with the button to the web, and the closing note are there in every state.
// Between them comes exactly one of a spinner, an empty note, the list of tokens or a failure
// note.
QWidget* settingsAccessSection(DesktopServices& services, const DesktopAccountController& account) {
  QList<QWidget*> rows;
  QPointer<DesktopServices> locator(&services);
  auto* manage = new DButton(QStringLiteral("Manage in browser"), [locator] {
    if (locator)
      openWebAccountPage(*locator, QStringLiteral("/settings"), tabQuery(QStringLiteral("access")));
  });
  manage->setVariant(DButtonVariant::secondary);
  manage->setTrailingIcon(icons::externalLink);
  rows << new SettingsRow(
      {.title = QStringLiteral("Personal access tokens"),
       .description = QStringLiteral("Scoped credentials for extensions and scripts. Secrets are shown once "
                                     "and can be revoked immediately."),
       .leading = new SettingsIconTile(icons::keyRound, false),
       .trailing = manage});
  // Wraps a plain sentence in the padding of a row, so the notes line up with the rows around
  // them.
  auto note = [](const QString& text) {
    return accountPadded(new TextLabel(text, accountSans(13, &QuorvelTokens::inkSecondary)),
                         QMargins(20, 12, 20, 12));
  };
  // Loading is tested first, so a reload shows the spinner even when an earlier list is still
  // held. The last branch is left for a load that has ended without a list.
  if (account.settingsLoading()) {
    auto* waiting = new QWidget;
    auto* centre = new QVBoxLayout(waiting);
    centre->setContentsMargins(0, 24, 0, 24);
    centre->addWidget(new DSpinner(18), 0, Qt::AlignCenter);
    rows << waiting;
  } else if (account.tokensLoaded() && account.tokens().isEmpty()) {
    rows << note(QStringLiteral("No active tokens."));
  } else if (account.tokensLoaded()) {
    // Empty when this computer has no key or its key has no id. The test for an empty id further
    // down then keeps a token without an id from being marked as this computer.
    const QString ownId = account.deviceKey() ? account.deviceKey()->id.value_or(QString()) : QString();
    for (const ApiTokenInfo& token : account.tokens()) {
      // Use and expiry are always stated, scopes only if there are some: a token with scopes read
      // and write that was never used reads "read · write · never used · no expiry".
      QStringList parts;
      if (!token.scopes.isEmpty()) parts << token.scopes.join(QStringLiteral(" · "));
      parts << (token.lastUsedAt ? QStringLiteral("used ") + accountShortDate(token.lastUsedAt)
                                 : QStringLiteral("never used"));
      parts << (token.expiresAt ? QStringLiteral("expires ") + accountShortDate(token.expiresAt)
                                : QStringLiteral("no expiry"));
      auto* status = new QWidget;
      auto* statusRow = new QHBoxLayout(status);
      statusRow->setContentsMargins(0, 0, 0, 0);
      statusRow->setSpacing(8);
      // Only the prefix: a token's secret is never shown here.
      if (token.prefix)
        statusRow->addWidget(
            new SettingsStateChip(*token.prefix + QStringLiteral("…"), SettingsChipTone::neutral));
      if (!ownId.isEmpty() && token.id == ownId)
        statusRow->addWidget(
            new SettingsStateChip(QStringLiteral("This computer"), SettingsChipTone::success));
      // A token without a name is listed as "Device", so the row still has a title.
      rows << new SettingsRow({.title = token.name.isEmpty() ? QStringLiteral("Device") : token.name,
                               .description = parts.join(QStringLiteral(" · ")),
                               .trailing = status});
    }
  } else {
    rows << note(QStringLiteral("The token list could not be loaded."));
  }
  auto* footer = new TextLabel(QStringLiteral("Create and revoke tokens, and sign other devices out, on the "
                                              "web. This computer's own key is under This computer."),
                               accountSans(12, &QuorvelTokens::inkTertiary));
  rows << accountPadded(footer, QMargins(20, 10, 20, 14));
  return new DSectionCard(QStringLiteral("Personal access tokens"), rows);
}

// Creates just the empty scroll area; the page itself comes with the first refresh(). Both
// references are kept and must outlive the tab.
AccountSettingsTab::AccountSettingsTab(DesktopServices& services, DesktopAccountController& account,
                                       QWidget* parent)
    : AccountTabView(parent), _services(services), _account(account) {
  setObjectName(QStringLiteral("accountSettingsTab"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  outer->addWidget(_scroll);
}

void AccountSettingsTab::openSection(SettingsSection section) {
  // Changes nothing but the route. _section and the widgets follow when refresh() reads the
  // navigator, so a click and a route opened from elsewhere take the same path.
  _services.navigator().replace(AccountRoute{AccountTab::settings, settingsSectionKey(section)});
}

// A fingerprint of the page, one value per line, which refresh() compares with the last one. A
// value newly shown by a section has to be added here too, or a change to it alone would leave the
// old page standing.
QString AccountSettingsTab::stateKey() const {
  // What the shown section reads; the appearance section follows the
  // preferences itself.
  QStringList key{settingsSectionKey(_section), _account.scopeError().value_or(QString())};
  const auto& prefs = _account.notificationPreferences();
  const PreferencesController& local = _account.preferences();
  switch (_section) {
    // Covers the server's preferences and the local ones, because buildNotifications() falls back
    // to the local values. Without server preferences, with local processing on and mentions off,
    // the values after the section key and scope error are 0, 1 and 0.
    case SettingsSection::notifications:
      key << QString::number(prefs.has_value()) << QString::number(local.notifyProcessing)
          << QString::number(local.notifyMentions);
      if (prefs)
        key << QString::number(prefs->pushProcessing) << QString::number(prefs->collaborationMentions)
            << QString::number(prefs->recommendationsEnabled);
      break;
    case SettingsSection::security:
      key << QString::number(_account.securityLoaded()) << QString::number(_account.security().has_value());
      break;
    case SettingsSection::access: {
      // These two flags decide which of the four states settingsAccessSection() shows.
      key << QString::number(_account.settingsLoading()) << QString::number(_account.tokensLoaded());
      for (const ApiTokenInfo& token : _account.tokens()) key << token.id + token.name;
      // The device key decides which row is marked "This computer", so the page must be rebuilt
      // when it arrives after the tokens.
      if (_account.deviceKey()) key << _account.deviceKey()->id.value_or(QString());
      break;
    }
    // The remaining sections show fixed text or, for appearance, follow their own data, so the
    // section key and scope error are enough.
    default:
      break;
  }
  return key.join(u'\n');
}

// May be called as often as the state changes: when the key is the same it leaves the widgets
// alone, which keeps focus and scrolling undisturbed.
void AccountSettingsTab::refresh() {
  _section = settingsSectionFromKey(accountSectionOf(_services.navigator().current()));
  const QString key = stateKey();
  // The widget test matters for the first call, when there is no page yet to keep.
  if (key == _shownKey && _scroll->widget()) {
    if (_appearance) _appearance->refresh();
    return;
  }
  _shownKey = key;
  // Read before the page is replaced, because the new content starts out at the top.
  const int scrolled = _scroll->verticalScrollBar()->value();
  // The old section is deleted along with the old page, so the pointer must not survive it.
  // buildSection() sets it again only for the appearance section.
  _appearance = nullptr;
  auto* viewport = new QWidget;
  auto* centring = new QHBoxLayout(viewport);
  centring->setContentsMargins(32, 32, 32, 48);
  auto* content = new QWidget;
  // Limits the navigation and section together; the section has its own limit of 720 px below.
  content->setMaximumWidth(1000);
  centring->addWidget(content, 1, Qt::AlignTop);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  // A scope error concerns the whole account connection, so its banner stands above the row and
  // shows in every section.
  if (_account.scopeError()) {
    stack->addWidget(reconnectBanner(_services, this));
    stack->addSpacing(20);
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(35);
  QList<DOption<SettingsSection>> items;
  for (const SettingsSection section : settingsSections())
    items.append({section, settingsSectionLabel(section), settingsSectionIcon(section)});
  QPointer<AccountSettingsTab> self(this);
  // The navigation is built anew with the page and gets _section as its selected entry, so it
  // needs no update of its own.
  auto* nav = new SideNav<SettingsSection>(
      QStringLiteral("Settings"),
      QStringLiteral("This account only. Plan and credits live under Plan & credits."), items, _section,
      [self](SettingsSection section) {
        // Goes through the route and not straight to a rebuild, so this handler never sets
        // _section itself.
        if (self) self->openSection(section);
      });
  nav->setObjectName(QStringLiteral("settingsNav"));
  row->addWidget(nav, 0, Qt::AlignTop);
  QWidget* section = buildSection();
  section->setMaximumWidth(720);
  row->addWidget(section, 1, Qt::AlignTop);
  stack->addLayout(row);
  stack->addStretch(1);
  // focusWidget() gives the descendant of this tab that last took focus. It has to be asked before
  // setWidget(), which deletes the old page and that widget with it.
  QWidget* focused = focusWidget();
  const bool hadFocus = focused && isAncestorOf(focused);
  // QScrollArea takes ownership of the new page and deletes the previous one.
  _scroll->setWidget(viewport);
  // The scroll bar limits the value to its range, so a shorter page ends up at its bottom and not
  // beyond.
  _scroll->verticalScrollBar()->setValue(scrolled);
  // The widget that had focus no longer exists, so the navigation takes over and keyboard use can
  // go on from there. Without earlier focus in the tab nothing is taken from other parts of the
  // window.
  if (hadFocus) nav->setFocus(Qt::OtherFocusReason);
}

// Returns a new widget without a parent; refresh() puts it into the page's layout, which takes it
// over. Webhooks, connections and language are managed on the web, so they get just a card that
// leads there.
QWidget* AccountSettingsTab::buildSection() {
  switch (_section) {
    case SettingsSection::security:
      return settingsSecuritySection(_services, _account);
    case SettingsSection::access:
      return settingsAccessSection(_services, _account);
    case SettingsSection::webhooks:
      return browserSectionCard(_services, QStringLiteral("Webhooks"),
                                QStringLiteral("Add and manage webhook endpoints on the web."),
                                tabQuery("webhooks"));
    case SettingsSection::connections:
      return browserSectionCard(
          _services, QStringLiteral("Connections"),
          QStringLiteral("Connect Notion and Zotero to sync notes and citations, on the web."),
          tabQuery("connections"));
    case SettingsSection::notifications:
      return buildNotifications();
    case SettingsSection::offline:
      return buildOffline();
    case SettingsSection::appearance:
      // Remembered so that refresh() can update this section in place while the key stays the
      // same.
      _appearance = new SettingsAppearanceSection(_account);
      return _appearance;
    case SettingsSection::language:
      return browserSectionCard(
          _services, QStringLiteral("Language"),
          QStringLiteral("Choose the language summaries and drafts are written in, on the web."),
          tabQuery("language"));
    case SettingsSection::privacy:
      return buildPrivacy();
  }
  // For a value outside the enum: refresh() uses the result without a null check, so an empty
  // widget is returned.
  return new QWidget;
}

// The server's preferences win when they are loaded. Until then the first two switches show the
// values kept on this computer, and the digest, which has no local value, shows off.
QWidget* AccountSettingsTab::buildNotifications() {
  const auto& prefs = _account.notificationPreferences();
  const PreferencesController& local = _account.preferences();
  QPointer<AccountSettingsTab> self(this);
  // The tab holds both by reference and so already needs them to outlive it; the handlers capture
  // plain pointers on the same condition.
  DesktopAccountController* account = &_account;
  DesktopServices* services = &_services;
  auto guarded = [self, services](QCoro::Task<> action) {
    if (self) startDetached(runGuarded(*services, self.data(), std::move(action)));
  };
  // A switch shows the stored value: a change shows only once it is kept.
  auto row = [](const QString& title, const QString& description, bool value,
                std::function<void(bool)> change) {
    auto* toggleRow = new DToggleRow(title, description, value, {}, QMargins(20, 12, 20, 12), true);
    toggleRow->toggle()->setSemanticLabel(title);
    // The switch is first set back to the value it was built with, then the change is started.
    // Turning on a switch built as off shows off again; once the stored value becomes true,
    // stateKey() differs and refresh() builds a new row that is on. A failed change therefore
    // needs no undo.
    toggleRow->toggle()->setOnChanged([toggleRow, value, change](bool on) {
      toggleRow->setValue(value);
      change(on);
    });
    return toggleRow;
  };
  QList<QWidget*> rows{
      row(QStringLiteral("Processing finished"), QStringLiteral("A paper's summary and full text are ready"),
          prefs ? prefs->pushProcessing : local.notifyProcessing,
          [account, guarded](bool on) { guarded(account->setProcessingFinished(on)); }),
      row(QStringLiteral("Mentions and replies"),
          QStringLiteral("Someone replies to your note or @mentions you"),
          prefs ? prefs->collaborationMentions : local.notifyMentions,
          [account, guarded](bool on) { guarded(account->setMentionsAndReplies(on)); }),
      row(QStringLiteral("Weekly Discover digest · email"), QStringLiteral("Saved searches with new matches"),
          prefs ? prefs->recommendationsEnabled : false,
          [account, guarded](bool on) { guarded(account->setWeeklyDigest(on)); })};
  return new DSectionCard(QStringLiteral("Notifications"), rows);
}

// Searches the whole page on screen, so the rows differ from section to section and the disabled
// ones under privacy are included. Before the first refresh() the list is empty.
QList<DToggleRow*> AccountSettingsTab::toggleRows() const {
  return _scroll->widget() ? _scroll->widget()->findChildren<DToggleRow*>() : QList<DToggleRow*>{};
}

// Unlike the cards that lead to the web, this one opens a page inside the app.
QWidget* AccountSettingsTab::buildOffline() {
  QPointer<DesktopServices> locator(&_services);
  auto* open = new DButton(QStringLiteral("Open"), [locator] {
    // The last project is looked up at the click and not when the section is built, so a project
    // opened in between is respected.
    if (locator) locator->navigator().go(OfflineRoute{locator->navigator().lastProjectId(), false});
  });
  open->setVariant(DButtonVariant::secondary);
  open->setIcon(icons::arrowUpRight);
  return new DSectionCard(QStringLiteral("Offline"),
                          {new SettingsRow({.title = QStringLiteral("Offline and sync"),
                                            .description = QStringLiteral(
                                                "What this computer keeps, and what it still has to send."),
                                            .trailing = open})});
}

// A preview without function: the switches and the button are disabled and have no handlers, and
// the values come from the table below, not from the account.
QWidget* AccountSettingsTab::buildPrivacy() {
  auto* body = new QWidget;
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(20, 0, 20, 16);
  rows->setSpacing(4);
  // Rows of one group must stand next to each other, because a heading is added wherever the group
  // differs from the row before.
  const struct {
    const char* group;
    const char* title;
    const char* description;
    bool on;
  } previews[] = {
      {"Data sharing", "Usage analytics", "Anonymous interaction data to guide what we build next.", true},
      {"Data sharing", "Personalised recommendations", "Let us read your library to improve suggestions.",
       false},
      {"Profile visibility", "Visible to collaborators",
       "People in shared projects can see your name and photo.", true},
      {"Profile visibility", "Public research profile", "Your interests and tags are visible to anyone.",
       false},
  };
  QString group;
  for (const auto& each : previews) {
    // The group starts out empty, so the first row always gets a heading. The four rows give two:
    // "Data sharing" before the first and "Profile visibility" before the third. The group text is
    // read as Latin-1, unlike title and description, so it should stay plain ASCII.
    if (group != QLatin1String(each.group)) {
      group = QLatin1String(each.group);
      rows->addSpacing(8);
      rows->addWidget(new MonoLabel(group));
    }
    auto* toggleRow =
        new DToggleRow(QString::fromUtf8(each.title), QString::fromUtf8(each.description), each.on);
    toggleRow->setEnabled(false);
    rows->addWidget(toggleRow);
  }
  auto* request = new DButton(QStringLiteral("Request"));
  request->setVariant(DButtonVariant::secondary);
  request->setIcon(icons::download);
  request->setEnabled(false);
  // The side padding is zero because the body already has margins of 20 px.
  rows->addWidget(
      new SettingsRow({.title = QStringLiteral("Download my data"),
                       .description = QStringLiteral("A zip of every paper record, note and draft."),
                       .trailing = request,
                       .padding = QMargins(0, 12, 0, 0)}));
  auto* pill = new SettingsStateChip(QStringLiteral("Coming soon"), SettingsChipTone::neutral);
  auto* card = new DSectionCard(QStringLiteral("Privacy"), {body}, pill);
  // The effect is set on the body alone, so the card's title and the "Coming soon" chip keep their
  // full strength. setGraphicsEffect() hands the effect to the body, which deletes it.
  auto* effect = new QGraphicsOpacityEffect(body);
  effect->setOpacity(0.6);
  body->setGraphicsEffect(effect);
  return card;
}

}  // namespace quorvel

#include "moc_account_settings_tab.cpp"
