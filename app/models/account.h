#pragma once

// The signed-in user's own account: the profile with the ORCID check, the
// security summary, the account's access tokens, this computer's own token
// details, the devices that sync annotations and the notification choices.
// Plain values read when built; the profile also keeps its object as `raw`.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

#include "models/json.h"

namespace quorvel {

struct UserProfile {
  // Text, or a whole number written in decimal, as the service sends it.
  std::optional<QString> id;
  QString email;
  std::optional<QString> name;
  // Present when the user has a profile picture.
  std::optional<QString> profilePictureUrl;
  std::optional<QString> affiliation;
  std::optional<QString> orcid;
  JsonPtr raw;

  static UserProfile fromJson(JsonPtr json);
  static UserProfile fromJson(Json json) { return fromJson(shareJson(std::move(json))); }

  // The name as sent when it is not blank, else the e-mail address.
  [[nodiscard]] QString displayName() const;
  // The same profile rebuilt with "profile_picture_url" set to null.
  [[nodiscard]] UserProfile withoutProfilePicture() const;
};

// The check the profile editor applies to an ORCID before it saves: empty after
// trimming, or four dash-separated groups of four digits (the last may be "X")
// whose last character is the ISO 7064 MOD 11-2 check of the others.
bool isValidOrcid(const QString& text);

struct LinkedIdentity {
  QString provider;
  // "display", else "email".
  std::optional<QString> display;
  std::optional<QDateTime> addedAt;

  static LinkedIdentity fromJson(const JsonPtr& json);
};

struct ProviderOption {
  QString key;
  bool configured = false;
};

struct SecuritySummary {
  bool hasPassword = false;
  std::optional<QDateTime> passwordChangedAt;
  QList<LinkedIdentity> identities;
  QList<ProviderOption> providers;
  bool twoFactorEnabled = false;
  std::optional<QDateTime> twoFactorEnabledAt;
  qint64 recoveryCodesUnused = 0;
  qint64 recoveryCodesTotal = 0;
  // The account's other signed-in sessions.
  qint64 otherSessions = 0;

  static SecuritySummary fromJson(const JsonPtr& json);
  static SecuritySummary fromJson(const Json& json);
};

// One access token of the account.
struct ApiTokenInfo {
  QString id;
  QString name = QStringLiteral("Device");
  // The first characters of the token, shown followed by "…".
  std::optional<QString> prefix;
  QList<QString> scopes;
  std::optional<QDateTime> lastUsedAt;  // none: never used
  std::optional<QDateTime> expiresAt;   // none: no expiry
  // A token with a revocation time is revoked.
  std::optional<QDateTime> revokedAt;

  static ApiTokenInfo fromJson(const JsonPtr& json);
  // The kind of device the token was named for ("tablet", "smartphone" or
  // "laptop"), guessed from its name, as a device's own kind is given.
  [[nodiscard]] QString deviceKind() const;
};

// This computer's own access token, read from the plain object (the details the
// sign-in service keeps, or the matching entry of the token list).
struct DeviceKeyDetails {
  std::optional<QString> id;
  std::optional<QDateTime> createdAt;
  std::optional<QDateTime> expiresAt;
  QList<QString> scopes;

  // Throws JsonTypeError when "scopes" is present and neither null nor a list.
  static DeviceKeyDetails fromJson(const Json& json);
};

// A device that syncs the user's annotations.
struct AnnotationDevice {
  QString name = QStringLiteral("Browser");
  // "desktop" by default; "laptop", "tablet" and "smartphone" have own icons.
  QString kind = QStringLiteral("desktop");
  std::optional<QDateTime> lastSeenAt;
  // The device that made the request.
  bool current = false;

  static AnnotationDevice fromJson(const JsonPtr& json);

  friend bool operator==(const AnnotationDevice&, const AnnotationDevice&) = default;
};

struct NotificationPreferences {
  bool enabled = true;
  bool pushMobile = false;
  bool pushProcessing = true;
  bool collaborationMentions = true;
  bool collaborationInvites = true;
  // "email" by default, "both" once phone push is added.
  QString collaborationVia = QStringLiteral("email");
  bool recommendationsEnabled = false;

  static NotificationPreferences fromJson(const JsonPtr& json);
  static NotificationPreferences fromJson(const Json& json);
};

}  // namespace quorvel
