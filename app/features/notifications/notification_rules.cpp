/*
 * Turns the service's notification objects into categories, fresh lists, link targets and display
 * rows. Fields are read through NotificationWire as optionals, so a missing one leads to a
 * fallback rather than an error. freshNotifications compares a list with the receipts of earlier
 * calls and returns updated ones; nothing is kept here, so the caller has to store them and pass
 * them in next time. ActivityRow::build draws on the verb and link rules to fill one row.
 */
#include "features/notifications/notification_rules.h"

#include <QDateTime>

#include <algorithm>
#include <array>

#include "models/json_helpers.h"
#include "models/wire/notifications_wire.h"

namespace quorvel {

namespace {

struct TypeVerb {
  const char16_t* type;
  const char16_t* verb;
};

// Types absent from this table have no verb, and their rows show the notification's own title
// instead.
constexpr std::array kVerbs{
    TypeVerb{u"collab.mention", u"mentioned you"},
    TypeVerb{u"collab.reply", u"replied to your comment"},
    TypeVerb{u"collab.invitation", u"invited you to a project"},
    TypeVerb{u"collab.invitation_answered", u"answered your invitation"},
    TypeVerb{u"collab.access_changed", u"changed your access"},
    TypeVerb{u"collab.ownership_requested", u"asked to take over a project"},
    TypeVerb{u"collab.ownership_transferred", u"transferred a project to you"},
    TypeVerb{u"collab.credit_request", u"asked for more credits"},
    TypeVerb{u"collab.project_status", u"changed a project\u2019s status"},
    TypeVerb{u"recommend.new_papers", u"found new papers"},
    TypeVerb{u"library.paper_version", u"found a new version of a paper"},
};

// The whole text has to be a number that fits: "42" gives 42, while "abc" or an overflowing value
// gives none.
std::optional<qint64> integerText(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  bool ok = false;
  const qint64 value = text->toLongLong(&ok);
  return ok ? std::optional(value) : std::nullopt;
}

std::optional<QString> nonEmptyTrimmed(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  QString trimmed = text->trimmed();
  return trimmed.isEmpty() ? std::nullopt : std::optional(trimmed);
}

}  // namespace

std::optional<NotificationCategory> categoryForType(const QString& type) {
  if (type.startsWith(u"library.")) return NotificationCategory::processing;
  // These prefixes have no closing dot, so "collab.mention_in_note" is a mention as well.
  if (type.startsWith(u"collab.mention") || type.startsWith(u"collab.reply")) {
    return NotificationCategory::mentions;
  }
  return std::nullopt;
}

qint64 notificationOccurrence(const JsonPtr& notification) {
  return NotificationWire(notification).occurrences().value_or(1);
}

FreshNotifications freshNotifications(const QList<JsonPtr>& notifications,
                                      const std::optional<NotificationReceipts>& receipts) {
  struct Kept {
    QString id;
    qint64 occurrence;
    JsonPtr notification;
  };
  QList<Kept> kept;
  for (const JsonPtr& notification : notifications) {
    const NotificationWire wire(notification);
    const auto id = wire.id();
    // Without an id there is nothing to file a receipt under, so the notification is neither fresh
    // nor recorded.
    if (!id) continue;
    const QString key = QString::number(*id);
    const qint64 occurrence = notificationOccurrence(notification);
    const auto same = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) { return k.id == key; });
    if (same == kept.end()) {
      kept.append({key, occurrence, notification});
    } else if (occurrence > same->occurrence) {
      *same = {key, occurrence, notification};
    }
  }
  // Compares as numbers, because as text "10" would come before "3".
  std::stable_sort(kept.begin(), kept.end(),
                   [](const Kept& a, const Kept& b) { return a.id.toLongLong() < b.id.toLongLong(); });

  FreshNotifications result;
  // Starts from all earlier receipts, so ids missing from this list keep theirs.
  result.receipts = receipts.value_or(NotificationReceipts{});
  for (const Kept& k : kept) {
    // An unknown id counts as 0, which makes a first occurrence of 1 fresh.
    const qint64 alerted = result.receipts.value(k.id, 0);
    // Tests the argument, not the copy, which exists either way: with no receipts passed in, the
    // list is recorded but nothing is fresh.
    if (receipts && alerted < k.occurrence) result.fresh.append(k.notification);
    // A receipt only rises. With 3 recorded and 2 listed it stays at 3, so a later 3 is not fresh
    // again.
    if (k.occurrence > alerted) result.receipts.insert(k.id, k.occurrence);
  }
  return result;
}

std::optional<QString> notificationVerb(const QString& type) {
  for (const TypeVerb& entry : kVerbs) {
    if (type == QStringView(entry.type)) return QString::fromUtf16(entry.verb);
  }
  return std::nullopt;
}

bool verbIsAboutHighlights(const QString& verb) { return verb.toLower().contains(u"highlight"); }

std::optional<LinkTarget> notificationLinkTarget(const JsonPtr& notification) {
  const NotificationWire wire(notification);
  const QString projectId = wire.projectId().value_or(QString());
  // A paper target needs both the project and a whole-number subject; if either fails, the link
  // below still gets its chance.
  if (!projectId.isEmpty() && wire.subjectKind() == u"paper") {
    if (const auto paperId = integerText(wire.subjectId())) {
      return PaperTarget{.projectId = projectId, .paperId = *paperId};
    }
  }
  if (const auto link = wire.link(); link && !link->isEmpty()) return linkTargetForUrl(*link);
  return std::nullopt;
}

ActivityRow ActivityRow::build(const JsonPtr& notification, std::optional<QString> paperTitle) {
  const NotificationWire wire(notification);
  ActivityRow row;
  row.notification = notification;
  row.id = wire.id().value_or(0);
  const auto verb = notificationVerb(wire.type().value_or(QString()));
  const auto actor = nonEmptyTrimmed(wire.actorName());
  // A verb such as "mentioned you" only reads properly after a name, so a missing or blank actor
  // switches the row to the title.
  if (verb && actor) {
    row.actor = actor;
    row.action = *verb;
  } else {
    const QString title = wire.title().value_or(QString());
    row.action = title.isEmpty() ? QStringLiteral("sent an update") : title;
  }
  // Follows the verb even when the row shows the title for lack of an actor.
  row.aboutHighlights = verb && verbIsAboutHighlights(*verb);
  // A title from the caller wins; the project's name only fills in when there is none.
  if (paperTitle) {
    row.paperTitle = std::move(paperTitle);
  } else {
    row.paperTitle = nonEmptyTrimmed(wire.projectName());
  }
  if (const auto payload = wire.payload()) {
    row.description = NotificationPayloadWire(*payload).description().value_or(QString());
  }
  if (const auto created = wire.createdAt()) row.time = parseTime(Json(created->toStdString()));
  // A missing or non-boolean flag also counts as unread.
  row.unread = wire.isRead() != true;
  row.target = notificationLinkTarget(notification);
  return row;
}

}  // namespace quorvel
