/*
 * Checks the account page's texts as plain functions, without a service or a view. A table runs
 * the profile card through its fallbacks from profile to cache to fixed text, and a second test
 * covers the waiting badge and the message about editing on the web.
 */
#include <gtest/gtest.h>

#include "features/account/phone_account_texts.h"

namespace quorvel {
namespace {

// The affiliation is left out by default, so a case names one only when it matters.
UserProfile phoneTextsProfile(QString email, std::optional<QString> name,
                              std::optional<QString> affiliation = {}) {
  UserProfile profile;
  profile.email = std::move(email);
  profile.name = std::move(name);
  profile.affiliation = std::move(affiliation);
  return profile;
}

TEST(PhoneAccountTexts, ProfileCardFallsBackFromProfileToCacheToPlaceholder) {
  // One row holds the three inputs and the three texts expected from them; `what` names the row
  // when it fails.
  struct Case {
    const char* what;
    std::optional<UserProfile> profile;
    std::optional<QString> cachedName;
    std::optional<QString> cachedEmail;
    QString name;
    QString detail;
    std::optional<QString> avatar;
  };
  const QString ada = QStringLiteral("Ada Byron");
  const QString mail = QStringLiteral("ada@lab.org");
  // The cases go from a full profile to nothing at all. Blank and missing values both appear,
  // since both must lead to the same fallback.
  const QList<Case> cases = {
      {"profile with all parts",
       phoneTextsProfile(mail, ada, QStringLiteral("Analytical Lab")),
       {},
       {},
       ada,
       QStringLiteral("ada@lab.org · Analytical Lab"),
       ada},
      {"blank name shows the e-mail",
       phoneTextsProfile(mail, QStringLiteral("   ")),
       {},
       {},
       mail,
       mail,
       mail},
      {"profile e-mail wins over the cache", phoneTextsProfile(mail, ada), QStringLiteral("Cached"),
       QStringLiteral("old@x.org"), ada, mail, ada},
      {"empty profile e-mail takes the cached one",
       phoneTextsProfile(QString(), ada),
       {},
       QStringLiteral("old@x.org"),
       ada,
       QStringLiteral("old@x.org"),
       ada},
      {"blank affiliation is left out",
       phoneTextsProfile(mail, ada, QStringLiteral(" ")),
       {},
       {},
       ada,
       mail,
       ada},
      {"no profile, cached user", std::nullopt, ada, mail, ada, mail, ada},
      {"no profile, cached name only", std::nullopt, ada, {}, ada, kPhoneProfileLoadFailed, ada},
      {"no profile, empty cache", std::nullopt, QString(), QString(), kPhoneAccountFallbackName,
       kPhoneProfileLoadFailed, std::nullopt},
      {"nothing at all",
       std::nullopt,
       {},
       {},
       kPhoneAccountFallbackName,
       kPhoneProfileLoadFailed,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // Adds the case's name to a failure inside the loop, where the line alone would not tell which
    // row it was.
    SCOPED_TRACE(c.what);
    const PhoneProfileTexts texts = phoneProfileTexts(c.profile, c.cachedName, c.cachedEmail);
    EXPECT_EQ(texts.name, c.name);
    EXPECT_EQ(texts.detail, c.detail);
    // The avatar has no name when the card shows the fallback, so that "Your account" does not
    // turn into initials.
    EXPECT_EQ(texts.avatarName, c.avatar);
  }
}

TEST(PhoneAccountTexts, WaitingBadgeCountsWritesAndConflicts) {
  EXPECT_EQ(phoneWaitingBadge(2, 1), QStringLiteral("3"));
  // A conflict counts even with no write queued: 0 + 1 gives "1".
  EXPECT_EQ(phoneWaitingBadge(0, 1), QStringLiteral("1"));
  // Zero gives no badge at all rather than a "0".
  EXPECT_EQ(phoneWaitingBadge(0, 0), std::nullopt);
  // Only the host of the address is shown; its scheme and path are dropped.
  EXPECT_EQ(phoneEditedOnWebMessage(QStringLiteral("Edit profile"),
                                    QUrl(QStringLiteral("https://app.q.org/profile"))),
            QStringLiteral("Edit profile is edited on app.q.org."));
}

}  // namespace
}  // namespace quorvel
