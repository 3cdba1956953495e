/*
 * Reads the service's account objects into plain values. Apart from the device key details, the
 * readers wrap the JSON in a wire type and take members through small helpers that turn missing
 * values into nothing or a default. The key details come from the bare object, and a scope list of
 * the wrong shape makes them throw. Only the profile keeps its source object, which lets it be
 * rebuilt without its picture.
 */
#include "models/account.h"

#include <QRegularExpression>

#include "models/json_helpers.h"
#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/account_wire.h"
#include "models/wire/annotations_wire.h"

namespace quorvel {
namespace {

// An aliasing shared_ptr with no owner: it points at `json` without counting or freeing it. It is
// good only while the caller's object lives, so it suits results that keep no pointer to their
// source; a UserProfile, which keeps `raw`, must not be read through it.
JsonPtr unowned(const Json& json) { return JsonPtr(JsonPtr(), &json); }

}  // namespace

// --- profile ------------------------------------------------------------------------

UserProfile UserProfile::fromJson(JsonPtr json) {
  UserProfile out;
  out.raw = objectOrEmpty(std::move(json));
  const UserProfileWire profile(out.raw);
  out.id = jsonStringAt(profile, "id");
  out.email = jsonStringAt(profile, "email").value_or(QString());
  out.name = jsonStringAt(profile, "name");
  out.profilePictureUrl = jsonStringAt(profile, "profile_picture_url");
  out.affiliation = jsonStringAt(profile, "affiliation");
  out.orcid = jsonStringAt(profile, "orcid");
  return out;
}

QString UserProfile::displayName() const { return name && !name->trimmed().isEmpty() ? *name : email; }

UserProfile UserProfile::withoutProfilePicture() const {
  if (!raw) {
    // A profile put together by hand has no object: its own fields are the
    // profile, and the rebuilt one gets an object made of them.
    Json fields = Json::object();
    fields["email"] = email.toStdString();
    const auto put = [&](const char* key, const std::optional<QString>& value) {
      fields[key] = value ? Json(value->toStdString()) : Json();
    };
    put("name", name);
    put("profile_picture_url", std::nullopt);
    put("affiliation", affiliation);
    put("orcid", orcid);
    return fromJson(std::move(fields));
  }
  // Copied because `raw` may be shared with other profiles. Reading the changed copy again keeps
  // the fields and the object of the result in agreement.
  Json copy = *raw;
  copy["profile_picture_url"] = nullptr;
  return fromJson(std::move(copy));
}

bool isValidOrcid(const QString& text) {
  static const QRegularExpression shape(QStringLiteral(R"(^[0-9]{4}-[0-9]{4}-[0-9]{4}-[0-9]{3}[0-9X]$)"));
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return true;
  if (!shape.match(trimmed).hasMatch()) return false;
  // The match guarantees sixteen characters here, the first fifteen ASCII digits, so the indexes
  // below are in range and digitValue() is never -1.
  const QString digits = QString(trimmed).remove(u'-');
  int total = 0;
  // For 0000-0002-1825-0097 the fifteen digits bring the total to 1314; 1314 % 11 is 5, and 12 - 5
  // gives 7, the last character. The outer % 11 folds 12 to 1 and 11 to 0, leaving 10 as the one
  // result written as X. Fifteen nines reach only 589806, well inside an int.
  for (qsizetype i = 0; i < 15; ++i) total = (total + digits.at(i).digitValue()) * 2;
  const int check = (12 - total % 11) % 11;
  const QChar expected = check == 10 ? QChar(u'X') : QChar(u'0' + check);
  return digits.at(15) == expected;
}

// --- security -----------------------------------------------------------------------

LinkedIdentity LinkedIdentity::fromJson(const JsonPtr& json) {
  const LinkedIdentityWire identity(json);
  auto display = jsonStringAt(identity, "display");
  if (!display) display = jsonStringAt(identity, "email");
  return {jsonStringAt(identity, "provider").value_or(QString()), display, timeOf(identity.addedAt())};
}

SecuritySummary SecuritySummary::fromJson(const JsonPtr& json) {
  const SecuritySummaryWire summary(json);
  SecuritySummary out;
  out.hasPassword = onlyTrue(summary.hasPassword());
  out.passwordChangedAt = timeOf(summary.passwordChangedAt());
  out.identities = valuesFrom<LinkedIdentity>(summary.identities());
  for (const auto& provider : listOr(summary.providers())) {
    out.providers.append(
        {jsonStringAt(provider, "key").value_or(QString()), onlyTrue(provider.configured())});
  }
  // Without a two-factor object these four fields keep their defaults: off, no time and zero
  // codes.
  if (const auto twoFactor = summary.twoFactor()) {
    out.twoFactorEnabled = onlyTrue(twoFactor->enabled());
    out.twoFactorEnabledAt = timeOf(twoFactor->enabledAt());
    out.recoveryCodesUnused = twoFactor->recoveryCodesUnused().value_or(0);
    out.recoveryCodesTotal = twoFactor->recoveryCodesTotal().value_or(0);
  }
  out.otherSessions = summary.otherSessions().value_or(0);
  return out;
}

SecuritySummary SecuritySummary::fromJson(const Json& json) { return fromJson(unowned(json)); }

// --- tokens and devices -------------------------------------------------------------

ApiTokenInfo ApiTokenInfo::fromJson(const JsonPtr& json) {
  const APITokenWire token(json);
  // The braces fill members by position. The three times at the end share a type, so a swapped
  // pair would still compile.
  return {textOr(token.id()),
          jsonStringAt(token, "name").value_or(QStringLiteral("Device")),
          jsonStringAt(token, "prefix"),
          listOr(token.scopes()),
          timeOf(token.lastUsedAt()),
          timeOf(token.expiresAt()),
          timeOf(token.revokedAt())};
}

QString ApiTokenInfo::deviceKind() const {
  // Tablets are tested first, so a name with both words is a tablet. A name that matches nothing,
  // even an empty one, is a laptop.
  if (name.contains(u"ipad", Qt::CaseInsensitive) || name.contains(u"tablet", Qt::CaseInsensitive))
    return QStringLiteral("tablet");
  if (name.contains(u"phone", Qt::CaseInsensitive)) return QStringLiteral("smartphone");
  return QStringLiteral("laptop");
}

DeviceKeyDetails DeviceKeyDetails::fromJson(const Json& json) {
  // A missing key and a non-object both give the static null, so the code below need not tell them
  // apart, and the returned reference never points at a temporary.
  const auto member = [&](const char* key) -> const Json& {
    static const Json null;
    if (!json.is_object()) return null;
    const auto it = json.find(key);
    return it == json.end() ? null : *it;
  };
  DeviceKeyDetails out;
  out.id = jsonString(member("id"));
  out.createdAt = parseTime(member("created_at"));
  out.expiresAt = parseTime(member("expires_at"));
  const Json& scopes = member("scopes");
  if (!scopes.is_null() && !scopes.is_array()) {
    throw JsonTypeError(std::string("DeviceKeyDetails: unexpected JSON ") + scopes.type_name() +
                        " for scopes");
  }
  if (scopes.is_array()) {
    for (const auto& scope : scopes) {
      // A number is kept as text and a null is dropped: [1, "read", null] becomes "1" and "read".
      if (auto text = jsonString(scope)) out.scopes.append(*text);
    }
  }
  return out;
}

AnnotationDevice AnnotationDevice::fromJson(const JsonPtr& json) {
  const DeviceWire device(json);
  return {jsonStringAt(device, "name").value_or(QStringLiteral("Browser")),
          jsonStringAt(device, "kind").value_or(QStringLiteral("desktop")), timeOf(device.lastSeenAt()),
          onlyTrue(device.current())};
}

// --- notifications ------------------------------------------------------------------

NotificationPreferences NotificationPreferences::fromJson(const JsonPtr& json) {
  const NotificationPreferencesWire preferences(json);
  // A group that is missing or not an object is replaced by an empty one, so its members take
  // their defaults. unlessFalse() keeps a choice on when it is absent or is text such as "no";
  // onlyTrue() leaves an absent choice off.
  const auto push = preferences.push().value_or(PushPrefsWire());
  const auto collaboration = preferences.collaboration().value_or(CollaborationPrefsWire());
  const auto recommendations = preferences.recommendations().value_or(RecommendationPrefsWire());
  return {unlessFalse(preferences.enabled()),
          onlyTrue(push.mobile()),
          unlessFalse(push.processing()),
          unlessFalse(collaboration.mentions()),
          unlessFalse(collaboration.invites()),
          jsonStringAt(collaboration, "via").value_or(QStringLiteral("email")),
          onlyTrue(recommendations.enabled())};
}

NotificationPreferences NotificationPreferences::fromJson(const Json& json) {
  return fromJson(unowned(json));
}

}  // namespace quorvel
