/*
 * Shows one of three pages in a stacked layout: a spinner while a first load runs, an error page
 * with a retry button, or the profile form. refresh() picks the page from the controller's state,
 * builds the form once a profile exists and fills it a single time. refreshProfile() then brings
 * the buttons, notes, avatar and banner in line with the controller and the typed text; edits run
 * it again, so no separate dirty flag is kept. Saving and changing the photo are coroutines that
 * hold the tab in a QPointer and test it after waiting, because the tab may be destroyed
 * meanwhile.
 */
#include "desktop/pages/account/account_profile_tab.h"

#include <QHBoxLayout>
#include <QImage>
#include <QPainter>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/paint.h"
#include "design/quorvel_appearance.h"
#include "desktop/pages/account/account_frames.h"
#include "desktop/shell/sign_out_dialog.h"
#include "desktop/state/desktop_account_controller.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_navigation.h"
#include "features/account/account_wording.h"
#include "state/app_controller.h"
#include "widgets/display.h"
#include "widgets/outside_image.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The form starts with this text and refreshProfile() puts it back once an ORCID error is cleared.
const QString kOrcidHelp = QStringLiteral(
    "Shown on your profile so collaborators and readers can find your other work · 0000-0002-1825-0097");
// Stands in for the sign-in summary while the controller holds no security details.
const QString kSignInFallback =
    QStringLiteral("Your password, two-factor sign-in and any linked providers are managed on the web.");

// A missing value and one made of blanks both become an empty string, so changed() does not count
// an untouched empty field as an edit.
QString trimmedOr(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// The card of the one irreversible action, which happens on the web.
class DangerZoneCard final : public KitWidget {
 public:
  DangerZoneCard(DesktopServices& services, QWidget* parent = nullptr) : KitWidget(parent) {
    auto* column = new QVBoxLayout(this);
    // The one-pixel margin keeps the children off the outline drawn in paintEvent().
    column->setContentsMargins(1, 1, 1, 1);
    column->setSpacing(0);
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    // The 20 px icon with 12 px above and below makes the header 44 px tall, unless its label is
    // taller, so below the card's margin it spans y 1 to 45. paintEvent() draws the dividing line
    // at y 44, the last row of that span; new margins here need a new number there.
    headerRow->setContentsMargins(20, 12, 20, 12);
    headerRow->setSpacing(8);
    auto* mark = new AccountIconTile(icons::triangleAlert);
    mark->setFixedSize(20, 20);
    headerRow->addWidget(mark);
    headerRow->addWidget(
        new TextLabel(QStringLiteral("DANGER ZONE"),
                      [](const QuorvelType& t) {
                        return t.mono(10,
                                      {.colour = t.tokens().danger, .letterSpacing = 0.06, .weight = 600});
                      }),
        1);
    column->addWidget(header);
    QPointer<DesktopServices> locator(&services);
    auto* remove = new DButton(QStringLiteral("Delete account"), [locator] {
      if (locator) openWebAccountPage(*locator, QStringLiteral("/profile"));
    });
    remove->setVariant(DButtonVariant::danger);
    column->addWidget(new SettingsRow(
        {.title = QStringLiteral("Delete account"),
         .description = QStringLiteral("Removes every project, paper and draft. This cannot be undone."),
         .trailing = remove}));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    // The half-pixel inset centres the outline on the edge pixels: a card 600 px wide gets it from
    // 0.5 to 599.5, so a one-pixel stroke is neither blurred nor cut off.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, t.surface, t.dangerBorder);
    painter.fillRect(QRectF(1, 44, width() - 2, 1), t.dangerBorder);
  }
};

}  // namespace

// Both references are kept, so the services and the controller must outlive the tab. The form
// waits for refresh(), since there may be no profile to fill it with yet.
AccountProfileTab::AccountProfileTab(DesktopServices& services, DesktopAccountController& account,
                                     QWidget* parent)
    : AccountTabView(parent), _services(services), _account(account) {
  setObjectName(QStringLiteral("accountProfileTab"));
  _stack = new QStackedLayout(this);
  _waiting = new QWidget;
  auto* waiting = new QVBoxLayout(_waiting);
  waiting->addStretch(1);
  waiting->addWidget(new DSpinner(24), 0, Qt::AlignCenter);
  waiting->addStretch(1);
  // The first widget added to a QStackedLayout becomes the current one, so the spinner shows even
  // before the first refresh().
  _stack->addWidget(_waiting);
}

// Creates the form with empty fields and sets the member pointers that seed(), changed() and
// refreshProfile() use without a null check, so it has to run before them. The handlers hold
// QPointers, because a click or a finished task can come after the tab or the controller is gone.
QWidget* AccountProfileTab::buildProfile() {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* viewport = new QWidget;
  auto* centring = new QHBoxLayout(viewport);
  centring->setContentsMargins(32, 32, 32, 48);
  auto* column = new QWidget;
  // With no horizontal alignment the column fills the width up to this limit and is centred beyond
  // it: of 936 px available it takes 720 and leaves 108 on either side.
  column->setMaximumWidth(720);
  centring->addWidget(column, 1, Qt::AlignTop);
  auto* stack = new QVBoxLayout(column);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(20);
  scroll->setWidget(viewport);

  auto* heading = new TextLabel(QStringLiteral("Profile"), [](const QuorvelType& t) {
    return t.serif(28, {.colour = t.tokens().ink, .weight = 500});
  });
  heading->setAccessibleRole(QAccessible::Heading);
  stack->addWidget(heading);
  // The negative spacer takes 14 px off the 20 px spacing, so the subtitle sits close to its
  // heading.
  stack->addSpacing(-14);
  stack->addWidget(new TextLabel(QStringLiteral("How you appear across projects and shared libraries."),
                                 accountSans(13, &QuorvelTokens::inkSecondary)));

  // Personal information.
  auto* body = new QWidget;
  auto* fields = new QVBoxLayout(body);
  fields->setContentsMargins(20, 20, 20, 16);
  fields->setSpacing(16);
  auto* photoRow = new QHBoxLayout;
  photoRow->setSpacing(12);
  _avatar = new DAvatar(QString(), 56);
  photoRow->addWidget(_avatar);
  QPointer<AccountProfileTab> self(this);
  _changePhoto = new DButton(QStringLiteral("Change photo"), [self] {
    if (self) startDetached(self->changePhoto());
  });
  _changePhoto->setVariant(DButtonVariant::secondary);
  photoRow->addWidget(_changePhoto);
  QPointer<DesktopAccountController> controller(&_account);
  _removePhoto = new DButton(QStringLiteral("Remove photo"), [controller] {
    if (controller) startDetached(controller->removePhoto());
  });
  _removePhoto->setVariant(DButtonVariant::ghost);
  photoRow->addWidget(_removePhoto);
  photoRow->addStretch(1);
  fields->addLayout(photoRow);

  // The new text is ignored because refreshProfile() reads the fields itself.
  auto rebuildOnType = [self](const QString&) {
    if (self) self->refreshProfile();
  };
  _name = new DTextField(
      {.hint = QStringLiteral("Enter your name"), .semanticLabel = QStringLiteral("Display name")});
  _name->setOnChanged(rebuildOnType);
  fields->addWidget(new DFormField(QStringLiteral("Display name"), _name));
  _email = new DTextField({.semanticLabel = QStringLiteral("Email")});
  // The address is for reading only; changed() and save() both leave it out.
  _email->setFieldEnabled(false);
  fields->addWidget(new DFormField(QStringLiteral("Email"), _email, false,
                                   QStringLiteral("Sign-in address — contact support to change it.")));
  _affiliation = new DTextField(
      {.hint = QStringLiteral("University or organisation"), .semanticLabel = QStringLiteral("Affiliation")});
  _affiliation->setOnChanged(rebuildOnType);
  fields->addWidget(new DFormField(QStringLiteral("Affiliation"), _affiliation));
  _orcid = new DTextField({.hint = QStringLiteral("0000-0000-0000-0000"),
                           .mono = true,
                           .semanticLabel = QStringLiteral("ORCID iD")});
  // Any edit withdraws the earlier refusal at once; the number is not checked again until the next
  // save(). The reset comes first because refreshProfile() chooses between error and help by
  // _orcidError.
  _orcid->setOnChanged([self](const QString&) {
    if (!self) return;
    self->_orcidError.reset();
    self->refreshProfile();
  });
  _orcidForm = new DFormField(QStringLiteral("ORCID iD"), _orcid, false, kOrcidHelp);
  fields->addWidget(_orcidForm);
  // Keeps a fixed place in the form for the error banner, which refreshProfile() removes and
  // creates anew on its runs.
  _bannerSlot = new QWidget;
  _bannerSlot->setLayout(new QVBoxLayout);
  _bannerSlot->layout()->setContentsMargins(0, 0, 0, 0);
  fields->addWidget(_bannerSlot);

  auto* signInFrame = new QWidget;
  auto* signInRow = new QHBoxLayout(signInFrame);
  signInRow->setContentsMargins(0, 0, 0, 0);
  signInRow->setSpacing(12);
  signInRow->addWidget(new AccountIconTile(icons::shield));
  _signIn = new TextLabel(QString(), accountSans(12, &QuorvelTokens::inkSecondary));
  signInRow->addWidget(_signIn, 1);
  QPointer<DesktopServices> locator(&_services);
  auto* link = new DLink(QStringLiteral("Sign-in & security →"), [locator] {
    if (locator)
      openWebAccountPage(*locator, QStringLiteral("/settings"),
                         {{QStringLiteral("tab"), QStringLiteral("security")}});
  });
  link->setFontSize(12);
  signInRow->addWidget(link);
  fields->addWidget(signInFrame);

  auto* footer = new QWidget;
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(20, 12, 20, 12);
  _footer = accountMonoNote(QString());
  footerRow->addWidget(_footer, 1);
  _save = new DButton(QStringLiteral("Save changes"), [self] {
    if (self) startDetached(self->save());
  });
  _save->setVariant(DButtonVariant::primary);
  footerRow->addWidget(_save);
  // Enter in a field saves the form, when the button would.
  const auto submit = [self](const QString&) {
    // save() does not test for a connection or for changes, so the button's state is what holds
    // Enter back.
    if (self && self->_save->isActionable()) startDetached(self->save());
  };
  for (DTextField* field : {_name, _affiliation, _orcid}) field->setOnSubmitted(submit);
  stack->addWidget(new DSectionCard(QStringLiteral("Personal information"), {body}, nullptr, footer));

  stack->addWidget(new DangerZoneCard(_services));
  _signOut = new DButton(QStringLiteral("Sign out of this computer"), [self] {
    // The flag makes a second click do nothing while the first sign-out is still running.
    if (!self || self->_signingOut) return;
    self->_signingOut = true;
    self->refreshProfile();
    // The tab is passed as a parameter and not captured: a coroutine copies its parameters into
    // its own frame, while captures would vanish with this local lambda at the first suspension.
    auto run = [](QPointer<AccountProfileTab> tab) -> QCoro::Task<> {
      co_await signOutOfThisComputer(tab->_services, tab.data());
      if (!tab) co_return;
      // Cleared however the sign-out ended, so a tab that is still there gets a usable button
      // back.
      tab->_signingOut = false;
      tab->refreshProfile();
    };
    startDetached(run(self));
  });
  _signOut->setVariant(DButtonVariant::dangerGhost);
  _signOut->setIcon(icons::logOut);
  auto* signOutRow = new QHBoxLayout;
  signOutRow->addWidget(_signOut);
  signOutRow->addStretch(1);
  stack->addLayout(signOutRow);
  stack->addStretch(1);
  return scroll;
}

// Overwrites whatever the fields hold, so refresh() calls it only while _seeded is false; nothing
// in this class sets that flag back.
void AccountProfileTab::seed(const UserProfile& profile) {
  _name->setText(profile.name.value_or(QString()));
  _email->setText(profile.email);
  _affiliation->setText(profile.affiliation.value_or(QString()));
  _orcid->setText(profile.orcid.value_or(QString()));
  _orcidError.reset();
  _seeded = true;
}

// Compares trimmed text on both sides: "Ada " against a stored "Ada" is no change, nor is an empty
// field against a missing value.
bool AccountProfileTab::changed(const UserProfile& profile) const {
  return _name->text().trimmed() != trimmedOr(profile.name) ||
         _affiliation->text().trimmed() != trimmedOr(profile.affiliation) ||
         _orcid->text().trimmed() != trimmedOr(profile.orcid);
}

// A profile in hand wins over loading and errors, so a reload or a failed save leaves the form on
// screen and the error goes to its banner.
void AccountProfileTab::refresh() {
  const auto& profile = _account.profile();
  if (!profile) {
    if (_account.loading()) {
      _stack->setCurrentWidget(_waiting);
      return;
    }
    const QString message = _account.profileError().value_or(QString());
    // The error page is rebuilt only when its message differs, so repeated refreshes keep the same
    // Retry button and its focus.
    if (!_failed || _failedMessage != message) {
      if (_failed) {
        // removeWidget() only takes the page out of the layout. Deletion is put off to the event
        // loop, since a handler of the old Retry button may still be running.
        _stack->removeWidget(_failed);
        _failed->deleteLater();
      }
      QPointer<DesktopAccountController> controller(&_account);
      auto* retry = new DButton(QStringLiteral("Retry"), [controller] {
        if (controller) startDetached(controller->reload());
      });
      retry->setVariant(DButtonVariant::secondary);
      _failed = new EmptyState(QStringLiteral("Could not load your profile"), message, retry);
      _failedMessage = message;
      _stack->addWidget(_failed);
    }
    _stack->setCurrentWidget(_failed);
    return;
  }
  if (!_profile) {
    _profile = buildProfile();
    _stack->addWidget(_profile);
  }
  // Filling comes before refreshProfile(); otherwise the empty fields would be compared with the
  // stored profile and read as unsaved changes.
  if (!_seeded) seed(*profile);
  _stack->setCurrentWidget(_profile);
  refreshProfile();
}

// Safe to repeat on a keystroke because it never writes to the text fields. The early return also
// covers calls made before refresh() has stored the built form in _profile.
void AccountProfileTab::refreshProfile() {
  const auto& profile = _account.profile();
  if (!profile || !_profile) return;
  const bool online = _services.app().online();
  const QByteArray photo = _account.avatarBytes().value_or(QByteArray());
  // The avatar is replaced only when the photo bytes or the initials differ, which spares decoding
  // the image on every keystroke. The initials come from the stored profile, not from the name
  // being typed.
  if (photo != _avatarShown || _avatar->initials() != initialsOf(profile->displayName())) {
    auto* avatar = new DAvatar(initialsOf(profile->displayName()), 56, {}, {}, {}, decodeOutsideImage(photo));
    // The avatar's parent is the card body, whose layout holds the photo row as a nested layout;
    // replaceWidget() searches nested layouts by default. It hands back the old layout item, which
    // the caller must delete, while the old widget needs its own deleteLater().
    delete _avatar->parentWidget()->layout()->replaceWidget(_avatar, avatar);
    _avatar->deleteLater();
    _avatar = avatar;
    _avatarShown = photo;
  }
  _changePhoto->setEnabled(online);
  _changePhoto->setTooltip(online ? QString() : QStringLiteral("Changing a photo needs a connection"));
  _removePhoto->setVisible(profile->profilePictureUrl.has_value());
  _removePhoto->setEnabled(online);
  const bool dirty = changed(*profile);
  _save->setEnabled(online && dirty);
  _save->setTooltip(online ? QString() : QStringLiteral("Saving needs a connection"));
  _save->setBusy(_account.savingProfile());
  _footer->setText(dirty ? QStringLiteral("UNSAVED CHANGES") : QStringLiteral("ALL CHANGES SAVED"));
  // Exactly one of error and help is set and the other emptied, so the two texts never compete
  // under the field.
  if (_orcidError) {
    _orcidForm->setHelp(QString());
    _orcidForm->setError(*_orcidError);
  } else {
    _orcidForm->setError(QString());
    _orcidForm->setHelp(kOrcidHelp);
  }
  QLayout* banners = _bannerSlot->layout();
  // takeAt() passes ownership of the item but not of its widget, so both are disposed of
  // separately.
  while (QLayoutItem* item = banners->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  if (_account.profileError()) banners->addWidget(new DBanner(*_account.profileError(), true));
  // A hidden widget takes no room in a box layout, so an empty slot adds no 16 px gap.
  _bannerSlot->setVisible(_account.profileError().has_value());
  if (const auto& security = _account.security()) {
    QList<QString> providers;
    for (const LinkedIdentity& identity : security->identities) providers << identity.provider;
    _signIn->setText(signInSummary(security->hasPassword, providers, security->twoFactorEnabled));
  } else {
    _signIn->setText(kSignInFallback);
  }
  _signOut->setBusy(_signingOut);
}

QString AccountProfileTab::footerText() const { return _footer ? _footer->text() : QString(); }

QString AccountProfileTab::signInText() const { return _signIn ? _signIn->text() : QString(); }

QCoro::Task<> AccountProfileTab::save() {
  QPointer<AccountProfileTab> self(this);
  const QString orcid = _orcid->text().trimmed();
  // An empty ORCID iD passes, which lets the user remove a stored one. Any other text must satisfy
  // isValidOrcid() or the coroutine ends here with the error shown and nothing sent.
  if (!orcid.isEmpty() && !isValidOrcid(orcid)) {
    _orcidError = kOrcidRefused;
    refreshProfile();
    co_return;
  }
  _orcidError.reset();
  refreshProfile();
  // The order is affiliation, name, ORCID iD; all three are strings, so the compiler would not
  // notice a swap. Name and affiliation go out as typed, the ORCID iD trimmed.
  const bool saved = co_await _account.saveProfile(_affiliation->text(), _name->text(), orcid);
  if (!self) co_return;
  // Only success gets a message; an error the controller reports appears in the banner through the
  // refreshProfile() below.
  if (saved) _services.showMessage(QStringLiteral("Profile saved"));
  refreshProfile();
}

QCoro::Task<> AccountProfileTab::changePhoto() {
  QPointer<AccountProfileTab> self(this);
  DesktopPlatform* platform = _services.platform();
  if (!platform) co_return;
  const std::optional<QString> path = co_await platform->pickImage();
  // No path means no image was picked, which ends the action without a message.
  if (!self || !path) co_return;
  co_await _account.changePhoto(*path);
  if (!self) co_return;
  // The error is also shown as a message, since the banner sits further down the form, away from
  // the photo buttons.
  if (const auto& error = _account.profileError()) {
    AppHost::MessageOptions options;
    options.error = true;
    _services.showMessage(*error, options);
  }
}

}  // namespace quorvel

#include "moc_account_profile_tab.cpp"
