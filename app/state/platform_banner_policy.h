#pragma once

// Which platform banners show, in what order, with what texts and actions:
// one pure function of the service gates, the account's announcements and the
// application's notices. The views only draw what it answers and keep each
// strip by its key.

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

#include "models/json.h"
#include "models/wire/notifications_wire.h"
#include "state/platform_gates_controller.h"

namespace quorvel {

// The service gates' state as the banners read it.
struct PlatformGateState {
  bool signedIn = false;
  bool online = true;
  PlatformStatus status;
  bool verificationRequired = false;
  bool deliverySuppressed = false;
  std::optional<QString> email;
  bool resent = false;
  bool resending = false;
  bool scopeMissing = false;  // this token may not ask for a confirmation e-mail
  std::optional<QString> resendError;
  bool termsRequired = false;
};

// The glyph a banner leads with, by what it stands for.
enum class BannerGlyph { keyLoss, maintenance, uploads, warning, email, info, terms };
enum class BannerPalette { standard, urgent, info };
// What a banner's button does; none with a label is a disabled button.
enum class BannerAction { none, contactSupport, openProfile, resendLink, reconnect, reviewTerms };
// What its dismiss button does; none: there is no dismiss button.
enum class BannerDismiss { none, keyLossNotice, announcement };

struct PlatformBanner {
  // Stable while the banner stands for the same condition or announcement.
  QString key;
  BannerGlyph glyph = BannerGlyph::info;
  QString text;
  std::optional<QString> detail;
  std::optional<QString> actionLabel;
  BannerAction action = BannerAction::none;
  BannerPalette palette = BannerPalette::standard;
  BannerDismiss dismiss = BannerDismiss::none;
  QString dismissLabel;
  // The announcement a dismissal is for.
  QString announcementId;

  friend bool operator==(const PlatformBanner&, const PlatformBanner&) = default;
};

// Writes a local time of day.
using BannerTimeFormat = std::function<QString(const QDateTime&)>;

struct PlatformBannerInputs {
  // The application's notice that the device key of the offline copy was lost.
  std::optional<QString> keyLossNotice;
  PlatformGateState gates;
  // The application's own online and busy state.
  bool online = true;
  bool busy = false;
  bool announcementsNeedReconnect = false;
  // The current announcements (MyAnnouncementWire objects), in order.
  QList<JsonPtr> announcements;
  // The moment the maintenance text is written for: its end time once that
  // has passed, the current time before.
  QDateTime maintenanceNow;
  BannerTimeFormat formatTime;
};

struct PlatformBannerPlan {
  QList<PlatformBanner> banners;
  // The ids of the announcements among the banners.
  QSet<QString> shownAnnouncements;
};

[[nodiscard]] PlatformBannerPlan planPlatformBanners(const PlatformBannerInputs& inputs);

// An announcement's text with its start or end time, the time of day written
// by `formatTime`.
[[nodiscard]] QString announcementText(const MyAnnouncementWire& announcement,
                                       const BannerTimeFormat& formatTime);

// The time of day in local time, "14:05" or "2:05 PM" as the system's clock is
// set, in English whatever the system language.
[[nodiscard]] QString bannerTimeOfDay(const QDateTime& time);

}  // namespace quorvel
