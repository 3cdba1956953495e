#pragma once

// What the phone's account page says about the signed-in user and the writes
// waiting on this phone, as pure functions, so that the fallbacks between the
// loaded profile and the application's cached user are decided in one place.

#include <QString>
#include <QUrl>

#include <optional>

#include "models/account.h"

namespace quorvel {

struct PhoneProfileTexts {
  // Never empty: the profile's name, else the cached name, else "Your account".
  QString name;
  // The e-mail, affiliation and load failure joined by " · "; empty for none.
  QString detail;
  // The name the avatar's initials come from; none for the plain symbol.
  std::optional<QString> avatarName;
};

inline const QString kPhoneAccountFallbackName = QStringLiteral("Your account");
inline const QString kPhoneProfileLoadFailed = QStringLiteral("Your profile could not load.");
inline const QString kPhonePlanNotLoaded = QStringLiteral("Your plan could not be loaded.");

PhoneProfileTexts phoneProfileTexts(const std::optional<UserProfile>& profile,
                                    const std::optional<QString>& cachedName,
                                    const std::optional<QString>& cachedEmail);

// The count on the "Offline and sync" row: queued writes plus unresolved
// conflicts, none below 1.
std::optional<QString> phoneWaitingBadge(qsizetype queuedWrites, qsizetype conflicts);

// "Edit profile is edited on app.example.org."
QString phoneEditedOnWebMessage(const QString& label, const QUrl& address);

}  // namespace quorvel
