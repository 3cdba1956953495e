/*
 * Builds the texts of the phone's account page from a loaded profile or, without one, from the
 * cached user. Every text is trimmed before use, and a blank one counts as missing. Name and
 * e-mail fall back separately, so one may come from the profile and the other from the cache.
 */
#include "features/account/phone_account_texts.h"

#include <QStringList>

namespace quorvel {

namespace {
bool phoneAccountFilled(const std::optional<QString>& text) { return text && !text->trimmed().isEmpty(); }
}  // namespace

PhoneProfileTexts phoneProfileTexts(const std::optional<UserProfile>& profile,
                                    const std::optional<QString>& cachedName,
                                    const std::optional<QString>& cachedEmail) {
  PhoneProfileTexts texts;
  std::optional<QString> found;
  if (profile) {
    // A loaded profile settles the name: the cached one is not tried even if this is blank.
    found = profile->displayName();
  } else {
    found = cachedName;
  }
  if (phoneAccountFilled(found)) {
    texts.name = found->trimmed();
    texts.avatarName = texts.name;
  } else {
    texts.name = kPhoneAccountFallbackName;
  }

  QStringList parts;
  if (profile && !profile->email.trimmed().isEmpty()) {
    parts << profile->email.trimmed();
  } else if (phoneAccountFilled(cachedEmail)) {
    parts << cachedEmail->trimmed();
  }
  if (profile && phoneAccountFilled(profile->affiliation)) parts << profile->affiliation->trimmed();
  // The load failure is mentioned only when no cached e-mail can take its place; a cached name
  // alone does not prevent it.
  if (!profile && !phoneAccountFilled(cachedEmail)) parts << kPhoneProfileLoadFailed;
  texts.detail = parts.join(QStringLiteral(" · "));
  return texts;
}

std::optional<QString> phoneWaitingBadge(qsizetype queuedWrites, qsizetype conflicts) {
  const qsizetype count = queuedWrites + conflicts;
  if (count < 1) return std::nullopt;
  return QString::number(count);
}

QString phoneEditedOnWebMessage(const QString& label, const QUrl& address) {
  return label + QStringLiteral(" is edited on ") + address.host() + QStringLiteral(".");
}

}  // namespace quorvel
