/*
 * Checks the account readers on small JSON texts written into the tests, chosen to show what an
 * empty, missing or wrongly typed member becomes and where reading has to fail. Some values are
 * filled in field by field instead, to reach code that does not depend on parsing. Tables of cases
 * cover the ORCID check and the guess of a device's kind. The tests share no state, so they can
 * run in any order.
 */
#include "models/account.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json_fixture.h"
#include "models/json_helpers.h"
#include "test_support.h"

namespace quorvel {
namespace {

using ::testing::ElementsAre;

using test::object;

TEST(UserProfile, ReadsAndRebuildsWithoutThePicture) {
  // The affiliation is sent empty to show that empty text is read as no value, not as an empty
  // string.
  const auto profile = UserProfile::fromJson(object(R"({"id": "u1", "email": "ada@lab.org", "name": "Ada",
    "profile_picture_url": "https://cdn.example/ada.png", "affiliation": "", "orcid": "0000-0000-0000-0001"})"));
  EXPECT_EQ(profile.displayName(), "Ada");
  EXPECT_EQ(profile.profilePictureUrl, "https://cdn.example/ada.png");
  EXPECT_EQ(profile.affiliation, std::nullopt);
  const auto bare = profile.withoutProfilePicture();
  EXPECT_EQ(bare.profilePictureUrl, std::nullopt);
  EXPECT_TRUE((*bare.raw)["profile_picture_url"].is_null());
  EXPECT_EQ((*bare.raw)["id"], "u1");  // the rest of the object is kept
  EXPECT_EQ(profile.profilePictureUrl, "https://cdn.example/ada.png");
}

TEST(UserProfile, AProfileMadeByHandRebuildsWithoutThePicture) {
  // A default-constructed profile has no `raw`, which sends the call down the branch that builds
  // an object from the fields.
  const auto bare = UserProfile().withoutProfilePicture();
  EXPECT_EQ(bare.email, "");
  EXPECT_EQ(bare.profilePictureUrl, std::nullopt);
  // Asserted, not just expected, because the next line dereferences the pointer.
  ASSERT_NE(bare.raw, nullptr);
  EXPECT_TRUE((*bare.raw)["profile_picture_url"].is_null());

  // The affiliation is left unset here: it goes into the rebuilt object as null and must come back
  // as no value.
  UserProfile byHand;
  byHand.email = QStringLiteral("ada@lab.org");
  byHand.name = QStringLiteral("Ada");
  byHand.profilePictureUrl = QStringLiteral("https://cdn.example/ada.png");
  byHand.orcid = QStringLiteral("0000-0000-0000-0001");
  const auto rebuilt = byHand.withoutProfilePicture();
  EXPECT_EQ(rebuilt.email, "ada@lab.org");
  EXPECT_EQ(rebuilt.name, "Ada");
  EXPECT_EQ(rebuilt.profilePictureUrl, std::nullopt);
  EXPECT_EQ(rebuilt.orcid, "0000-0000-0000-0001");
  EXPECT_EQ(rebuilt.affiliation, std::nullopt);
}

TEST(UserProfile, DisplayNameFallsBackToTheEmail) {
  const auto empty = UserProfile::fromJson(Json::object());
  EXPECT_EQ(empty.email, "");
  EXPECT_FALSE(empty.name || empty.profilePictureUrl || empty.affiliation || empty.orcid);
  EXPECT_EQ(empty.displayName(), "");
  // Trimming only decides whether the name is blank. Three spaces give way to the e-mail, yet "
  // Ada " comes back with its spaces.
  EXPECT_EQ(UserProfile::fromJson(object(R"({"email": "a@b.org", "name": "   "})")).displayName(), "a@b.org");
  EXPECT_EQ(UserProfile::fromJson(object(R"({"email": "a@b.org", "name": " Ada "})")).displayName(), " Ada ");
}

struct OrcidCase {
  const char* name;
  const char* text;
  bool valid;
};

class OrcidTest : public ::testing::TestWithParam<OrcidCase> {};

TEST_P(OrcidTest, ChecksShapeAndCheckCharacter) {
  EXPECT_EQ(isValidOrcid(QString::fromUtf8(GetParam().text)), GetParam().valid);
}

// The zeros keep the sums short: fifteen zeros give 12 % 11 = 1, while a 1 in the fifteenth place
// doubles to 2 and leaves 10, written X. WrongCheck has the right shape but ends in 0 where 1 is
// due. The X has to be a capital and may stand only at the end. OtherDigits opens with an
// Arabic-Indic zero, a digit in Unicode but not one the pattern accepts.
INSTANTIATE_TEST_SUITE_P(Cases, OrcidTest,
                         ::testing::Values(OrcidCase{"Empty", "", true}, OrcidCase{"Spaces", "   ", true},
                                           OrcidCase{"One", "0000-0000-0000-0001", true},
                                           OrcidCase{"CheckX", "0000-0000-0000-001X", true},
                                           OrcidCase{"Padded", "  0000-0000-0000-001X \t", true},
                                           OrcidCase{"Real", "0000-0002-1825-0097", true},
                                           OrcidCase{"WrongCheck", "0000-0000-0000-0000", false},
                                           OrcidCase{"SmallX", "0000-0000-0000-001x", false},
                                           OrcidCase{"NoDashes", "0000000000000001", false},
                                           OrcidCase{"XNotLast", "0000-0000-0000-00X1", false},
                                           OrcidCase{"Url", "https://orcid.org/0000-0002-1825-0097", false},
                                           OrcidCase{"OtherDigits", "\u0660000-0000-0000-0001", false}),
                         test::CaseName());

TEST(SecuritySummary, ReadsIdentitiesProvidersAndTwoFactor) {
  const auto summary = SecuritySummary::fromJson(Json::parse(R"({"has_password": true, "other_sessions": 2,
    "password_changed_at": "2024-01-01T00:00:00Z",
    "identities": [{"provider": "google", "display": "", "email": "ada@gmail.com"}, {"provider": "github", "display": "ada"},
                   {"provider": "orcid"}],
    "providers": [{"key": "google", "configured": true}, {"key": "apple"}],
    "two_factor": {"enabled": true, "enabled_at": "2024-02-01T00:00:00Z", "recovery_codes_unused": 8,
                   "recovery_codes_total": 10}})"));
  EXPECT_TRUE(summary.hasPassword);
  EXPECT_EQ(summary.otherSessions, 2);
  // The size is asserted first so that the indexed reads below cannot run past the end of the
  // list.
  ASSERT_EQ(summary.identities.size(), 3);
  EXPECT_EQ(summary.identities[0].display, "ada@gmail.com");  // an empty display falls back to the e-mail
  EXPECT_EQ(summary.identities[1].display, "ada");
  EXPECT_EQ(summary.identities[2].display, std::nullopt);
  ASSERT_EQ(summary.providers.size(), 2);
  EXPECT_TRUE(summary.providers[0].configured);
  // The second provider carries no "configured" member, and a missing one reads as false.
  EXPECT_FALSE(summary.providers[1].configured);
  EXPECT_TRUE(summary.twoFactorEnabled);
  EXPECT_EQ(summary.recoveryCodesUnused, 8);
  EXPECT_EQ(summary.recoveryCodesTotal, 10);

  // Text in place of the two-factor object is read like a missing one: nothing is thrown and the
  // defaults stay.
  const auto plain = SecuritySummary::fromJson(Json::parse(R"({"two_factor": "on"})"));
  EXPECT_FALSE(plain.twoFactorEnabled);
  EXPECT_EQ(plain.twoFactorEnabledAt, std::nullopt);
  EXPECT_EQ(plain.recoveryCodesUnused + plain.recoveryCodesTotal, 0);
}

TEST(ApiTokenInfo, NamesAndScopes) {
  const auto token = ApiTokenInfo::fromJson(
      object(R"({"id": "", "name": "", "prefix": "qv_12", "scopes": ["read", 1, "write"],
    "last_used_at": "2024-06-01T10:00:00Z", "revoked_at": "2024-06-02T10:00:00Z"})"));
  // An empty id stays empty, while an empty name gives way to the default. The number among the
  // scopes is dropped, unlike in DeviceKeyDetails, which keeps it as text.
  EXPECT_EQ(token.id, "");
  EXPECT_EQ(token.name, "Device");
  EXPECT_THAT(token.scopes, ElementsAre("read", "write"));
  EXPECT_TRUE(token.revokedAt.has_value());
  EXPECT_EQ(token.expiresAt, std::nullopt);
  EXPECT_EQ(ApiTokenInfo::fromJson(object("{}")).name, "Device");
}

TEST(ApiTokenInfo, DeviceKindFromItsName) {
  // The words are found inside longer ones and in any case: "iPhone" holds "phone" and "iPad"
  // matches "ipad". The last three rows match neither word list and fall through to the laptop.
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {{"Ada's iPad", "tablet"},
               {"Galaxy Tablet", "tablet"},
               {"iPhone 15", "smartphone"},
               {"Pixel phone", "smartphone"},
               {"Work laptop", "laptop"},
               {"Device", "laptop"},
               {"", "laptop"}};
  for (const auto& each : cases) {
    ApiTokenInfo token;
    token.name = QString::fromUtf8(each.name);
    // The name is streamed so that a failure in the loop tells which row it came from.
    EXPECT_EQ(token.deviceKind(), each.kind) << each.name;
  }
}

TEST(DeviceKeyDetails, ReadsThePlainObject) {
  const auto details = DeviceKeyDetails::fromJson(
      Json::parse(R"({"id": 42, "created_at": "2024-06-01T10:00:00Z", "scopes": [1, "read", null]})"));
  // The id was sent as the number 42 and is kept as its decimal text.
  EXPECT_EQ(details.id, "42");
  EXPECT_TRUE(details.createdAt.has_value());
  EXPECT_EQ(details.expiresAt, std::nullopt);
  EXPECT_THAT(details.scopes, ElementsAre("1", "read"));
  // A null list and a missing one both give no scopes. A bare string is not taken as a list of
  // one: it throws.
  EXPECT_TRUE(DeviceKeyDetails::fromJson(Json::parse(R"({"scopes": null})")).scopes.isEmpty());
  EXPECT_TRUE(DeviceKeyDetails::fromJson(Json::object()).scopes.isEmpty());
  EXPECT_THROW(DeviceKeyDetails::fromJson(Json::parse(R"({"scopes": "read"})")), JsonTypeError);
}

TEST(AnnotationDevice, Defaults) {
  // "id" has no field in the struct and is ignored; the missing name and kind bring out the
  // defaults.
  const auto device = AnnotationDevice::fromJson(object(R"({"id": "d1", "current": true})"));
  EXPECT_EQ(device.name, "Browser");
  EXPECT_EQ(device.kind, "desktop");
  EXPECT_TRUE(device.current);
  // The time here is a date alone, which still has to be read as a time.
  const auto laptop = AnnotationDevice::fromJson(
      object(R"({"name": "Work laptop", "kind": "laptop", "last_seen_at": "2024-06-01"})"));
  EXPECT_EQ(laptop.kind, "laptop");
  EXPECT_TRUE(laptop.lastSeenAt.has_value());
}

TEST(NotificationPreferences, DefaultsAndNestedChoices) {
  // The second text gives each group a value of the wrong type, a list, a string and a number, and
  // must read just like the empty object.
  for (const char* text : {R"({})", R"({"push": [], "collaboration": "email", "recommendations": 1})"}) {
    const auto preferences = NotificationPreferences::fromJson(Json::parse(text));
    EXPECT_TRUE(preferences.enabled) << text;
    EXPECT_FALSE(preferences.pushMobile) << text;
    EXPECT_TRUE(preferences.pushProcessing) << text;
    EXPECT_TRUE(preferences.collaborationMentions) << text;
    EXPECT_TRUE(preferences.collaborationInvites) << text;
    EXPECT_EQ(preferences.collaborationVia, "email") << text;
    EXPECT_FALSE(preferences.recommendationsEnabled) << text;
  }
  // Each choice but one is moved off its default. "invites" is the exception: the text "no" is not
  // the value false, so it stays on. "quiet_hours" has no field and is passed over.
  const auto chosen = NotificationPreferences::fromJson(Json::parse(R"({"enabled": false,
    "push": {"mobile": true, "processing": false, "quiet_hours": "22-7"},
    "collaboration": {"mentions": false, "invites": "no", "via": "both"}, "recommendations": {"enabled": true}})"));
  EXPECT_FALSE(chosen.enabled);
  EXPECT_TRUE(chosen.pushMobile);
  EXPECT_FALSE(chosen.pushProcessing);
  EXPECT_FALSE(chosen.collaborationMentions);
  EXPECT_TRUE(chosen.collaborationInvites);
  EXPECT_EQ(chosen.collaborationVia, "both");
  EXPECT_TRUE(chosen.recommendationsEnabled);
}

}  // namespace
}  // namespace quorvel
