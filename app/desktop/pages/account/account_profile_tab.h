#pragma once

// The "Profile" tab: the photo, name, e-mail, affiliation and ORCID iD as
// collaborators see them, where sign-in is managed, the way to delete the
// account on the web, and signing this computer out. The fields are filled
// from the profile once per visit of the tab, so later loads never overwrite
// what the user typed; an ORCID iD that fails its check is never sent.

#include <QCoroTask>

#include "desktop/pages/account/account_page.h"

class QStackedLayout;

namespace quorvel {

class DAvatar;
class DBanner;
class DButton;
class DFormField;
class DTextField;
class TextLabel;
struct UserProfile;

inline const QString kOrcidRefused =
    QStringLiteral("That ORCID iD looks wrong — check the digits and the final checksum character.");

class AccountProfileTab : public AccountTabView {
  Q_OBJECT
 public:
  AccountProfileTab(DesktopServices& services, DesktopAccountController& account, QWidget* parent = nullptr);
  void refresh() override;

  // Checks the ORCID iD and saves what changed.
  QCoro::Task<> save();
  QCoro::Task<> changePhoto();

  [[nodiscard]] DTextField* nameField() const { return _name; }
  [[nodiscard]] DTextField* emailField() const { return _email; }
  [[nodiscard]] DTextField* affiliationField() const { return _affiliation; }
  [[nodiscard]] DTextField* orcidField() const { return _orcid; }
  [[nodiscard]] DFormField* orcidForm() const { return _orcidForm; }
  [[nodiscard]] DButton* saveButton() const { return _save; }
  [[nodiscard]] DButton* changePhotoButton() const { return _changePhoto; }
  [[nodiscard]] DButton* removePhotoButton() const { return _removePhoto; }
  [[nodiscard]] DAvatar* avatar() const { return _avatar; }
  [[nodiscard]] QString footerText() const;
  [[nodiscard]] QString signInText() const;
  [[nodiscard]] bool seeded() const { return _seeded; }

 private:
  QWidget* buildProfile();
  void seed(const UserProfile& profile);
  [[nodiscard]] bool changed(const UserProfile& profile) const;
  void refreshProfile();

  DesktopServices& _services;
  DesktopAccountController& _account;
  QStackedLayout* _stack = nullptr;
  QWidget* _waiting = nullptr;
  QWidget* _failed = nullptr;
  QWidget* _profile = nullptr;
  DTextField* _name = nullptr;
  DTextField* _email = nullptr;
  DTextField* _affiliation = nullptr;
  DTextField* _orcid = nullptr;
  DFormField* _orcidForm = nullptr;
  DAvatar* _avatar = nullptr;
  QByteArray _avatarShown;
  DButton* _changePhoto = nullptr;
  DButton* _removePhoto = nullptr;
  DButton* _save = nullptr;
  DButton* _signOut = nullptr;
  QWidget* _bannerSlot = nullptr;
  QString _failedMessage;
  TextLabel* _signIn = nullptr;
  TextLabel* _footer = nullptr;
  bool _seeded = false;
  bool _signingOut = false;
  std::optional<QString> _orcidError;
};

}  // namespace quorvel
