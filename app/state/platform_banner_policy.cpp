/*
 * Turns the gate state, notices and announcements into one ordered list, where the order of
 * appending is the order of display. planPlatformBanners checks each condition separately, so
 * several banners can stand together; it builds the short ones in place and takes the e-mail and
 * announcement ones from their helpers. Announcement times arrive as text, go through timeOf and
 * are written in local time, with the caller's formatTime for the time of day. No state is kept
 * between calls.
 */
#include "state/platform_banner_policy.h"

#include <QLocale>

#include "models/json_helpers.h"

namespace quorvel {

namespace {

// Absent and unreadable text both come out as no time, so callers need only one test.
std::optional<QDateTime> timeOf(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  return parseTime(Json(text->toStdString()));
}

// The order of the tests is the priority: suppressed, resent, missing scope, resending, then the
// plain resend. The first two return early and so escape the offline override at the end.
PlatformBanner emailBanner(const PlatformGateState& g) {
  PlatformBanner banner{
      .key = QStringLiteral("email"),
      .glyph = BannerGlyph::email,
      .text =
          QStringLiteral("Please confirm your email address to keep adding papers and using AI features. ") +
          (g.email ? QStringLiteral("Check for a link at ") + *g.email + QLatin1Char('.')
                   : QStringLiteral("Check your inbox for a link.")),
  };
  if (g.deliverySuppressed) {
    banner.detail = QStringLiteral(
        "We can't email this address right now because an earlier email to it bounced or was marked as spam. "
        "Contact Quorvel support so we can check it.");
    banner.actionLabel = QStringLiteral("Contact support");
    banner.action = BannerAction::contactSupport;
    return banner;
  }
  if (g.resent) {
    banner.detail = QStringLiteral("Link sent. Check your inbox.");
    return banner;
  }
  if (g.scopeMissing) {
    banner.actionLabel = QStringLiteral("Open in browser");
    banner.action = BannerAction::openProfile;
  } else if (g.resending) {
    // The action stays none, so the button is disabled while a request is under way.
    banner.actionLabel = QStringLiteral("Sending…");
  } else {
    banner.actionLabel = QStringLiteral("Send link again");
    banner.action = BannerAction::resendLink;
  }
  // Runs after the label is chosen: offline keeps the label but clears the action, and the reason
  // takes the place of any earlier resend error.
  if (g.online) {
    banner.detail = g.resendError;
  } else {
    banner.detail = QStringLiteral("Connect to the internet to send a new link.");
    banner.action = BannerAction::none;
  }
  return banner;
}

// An announcement that repeats the maintenance strip: the same end time and
// the same message.
bool repeatsMaintenance(const MyAnnouncementWire& announcement, const PlatformStatus& status) {
  // Without a known end time no announcement counts as a repeat, even when the messages match.
  if (!status.maintenance || !status.maintenanceUntil) return false;
  const auto ends = timeOf(announcement.maintenanceEndsAt());
  // Compares moments, not spellings: 13:00Z and 14:00+01:00 are equal.
  return ends && *ends == *status.maintenanceUntil &&
         announcement.message().value_or(QString()) == status.maintenanceMessage;
}

PlatformBanner announcementBanner(const MyAnnouncementWire& announcement,
                                  const PlatformBannerInputs& inputs) {
  // A missing or unknown tone gets the info glyph with the standard palette; only the exact tone
  // "info" gets the info palette.
  const QString tone = announcement.tone().value_or(QString());
  PlatformBanner banner{
      .glyph = tone == QLatin1String("maintenance") ? BannerGlyph::maintenance
               : tone == QLatin1String("warning")   ? BannerGlyph::warning
                                                    : BannerGlyph::info,
      .text = announcementText(announcement, inputs.formatTime),
      .palette = tone == QLatin1String("info") ? BannerPalette::info : BannerPalette::standard,
      .dismissLabel = QStringLiteral("Dismiss announcement"),
      .announcementId = announcement.id().value_or(QString()),
  };
  // An absent flag compares unequal to true, so it gives no dismiss button, and neither does the
  // application being offline.
  if (announcement.dismissible() == true && inputs.online) banner.dismiss = BannerDismiss::announcement;
  return banner;
}

}  // namespace

QString bannerTimeOfDay(const QDateTime& time) {
  const QString systemFormat = QLocale::system().timeFormat(QLocale::ShortFormat);
  // Qt marks a 12-hour clock with AP or ap in the format: "h:mm ap" gives false here, "HH:mm"
  // true.
  const bool twentyFourHours = !systemFormat.contains(QLatin1String("AP"), Qt::CaseInsensitive);
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  return us.toString(time.toLocalTime().time(),
                     twentyFourHours ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
}

QString announcementText(const MyAnnouncementWire& announcement, const BannerTimeFormat& formatTime) {
  const QString text = announcement.message().value_or(QString());
  const auto starts = timeOf(announcement.maintenanceStartsAt());
  // The end is read only when there is no readable start, so a text never names both.
  const auto ends = starts ? std::nullopt : timeOf(announcement.maintenanceEndsAt());
  const auto when = starts ? starts : ends;
  // formatTime is called only past this point, so it must be set as soon as an announcement has a
  // readable time.
  if (!when) return text;
  const QLocale us(QLocale::English, QLocale::UnitedStates);
  // Date and time of day come from the same local moment: 23:30 UTC on January 6 reads as January
  // 7 one hour east of UTC.
  const QDateTime local = when->toLocalTime();
  return text + QLatin1Char(' ') + (starts ? QStringLiteral("Starts") : QStringLiteral("Expected end")) +
         QStringLiteral(": ") + us.toString(local.date(), QStringLiteral("ddd, MMM d")) +
         QStringLiteral(", ") + formatTime(local) + QLatin1Char('.');
}

PlatformBannerPlan planPlatformBanners(const PlatformBannerInputs& inputs) {
  PlatformBannerPlan plan;
  QList<PlatformBanner>& banners = plan.banners;
  const PlatformGateState& g = inputs.gates;
  const PlatformStatus& status = g.status;

  if (inputs.keyLossNotice) {
    banners.append({.key = QStringLiteral("key-loss"),
                    .glyph = BannerGlyph::keyLoss,
                    .text = *inputs.keyLossNotice,
                    .palette = BannerPalette::urgent,
                    .dismiss = BannerDismiss::keyLossNotice,
                    .dismissLabel = QStringLiteral("Dismiss")});
  }
  if (status.maintenance) {
    banners.append({.key = QStringLiteral("maintenance"),
                    .glyph = BannerGlyph::maintenance,
                    .text = maintenanceBannerText(status, inputs.formatTime, inputs.maintenanceNow),
                    .palette = BannerPalette::urgent});
  }
  if (g.signedIn && !status.uploadsOpen) {
    banners.append(
        {.key = QStringLiteral("uploads"),
         .glyph = BannerGlyph::uploads,
         .text = QStringLiteral("Adding papers is paused for now. Your library is still readable.")});
  }
  // Generation decides the text: when it is off, the wider message shows whether or not embeddings
  // work; the indexing text is for embeddings off alone.
  if (g.signedIn && (!status.generationAvailable || !status.embeddingsAvailable)) {
    banners.append(
        {.key = QStringLiteral("ai"),
         .glyph = BannerGlyph::warning,
         .text = status.generationAvailable
                     ? QStringLiteral("AI indexing and recommendations are temporarily paused. Your library "
                                      "is still readable.")
                     : QStringLiteral(
                           "AI features are temporarily paused. Reading, notes and search still work.")});
  }
  if (g.signedIn && g.verificationRequired) banners.append(emailBanner(g));
  if (inputs.announcementsNeedReconnect) {
    banners.append({.key = QStringLiteral("reconnect"),
                    .glyph = BannerGlyph::info,
                    .text = QStringLiteral("Reconnect this device to receive account announcements."),
                    .actionLabel = QStringLiteral("Reconnect"),
                    .action = inputs.online && !inputs.busy ? BannerAction::reconnect : BannerAction::none,
                    .palette = BannerPalette::urgent});
  }
  if (g.signedIn && g.termsRequired) {
    banners.append(
        {.key = QStringLiteral("terms"),
         .glyph = BannerGlyph::terms,
         .text = QStringLiteral("Please accept the updated Terms in the browser. Your saved papers and "
                                "queued changes are kept."),
         .actionLabel = QStringLiteral("Review Terms"),
         .action = g.online ? BannerAction::reviewTerms : BannerAction::none});
  }
  QSet<QString> keys;
  for (const JsonPtr& item : inputs.announcements) {
    if (!item || !item->is_object()) continue;
    const MyAnnouncementWire announcement(item);
    // Skipped before the id is recorded, so a repeat is absent from shownAnnouncements too.
    if (repeatsMaintenance(announcement, status)) continue;
    PlatformBanner banner = announcementBanner(announcement, inputs);
    // Ids are the service's; two items that share one (or have none) still get
    // keys of their own.
    QString key = QStringLiteral("announcement:") + banner.announcementId;
    // Three items with id x get announcement:x, announcement:x#2 and announcement:x#3; the numbers
    // follow the list order.
    for (int repeat = 2; keys.contains(key); ++repeat)
      key = QStringLiteral("announcement:%1#%2").arg(banner.announcementId).arg(repeat);
    keys.insert(key);
    banner.key = key;
    if (const auto id = announcement.id()) plan.shownAnnouncements.insert(*id);
    banners.append(std::move(banner));
  }
  return plan;
}

}  // namespace quorvel
