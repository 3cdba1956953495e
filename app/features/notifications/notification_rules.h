#pragma once

// What every notification view reads from one notification of the service:
// its preference category, how often it recurred, which notifications are new
// since they were last alerted, the verb a row shows and where opening it
// leads. Pure functions over the service's JSON object.

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "models/json.h"
#include "state/link_target.h"

namespace quorvel {

enum class NotificationCategory { processing, mentions };

// By prefix: every "library." type is processing work, a mention or a reply
// (and longer types that start with them) is a mention; anything else has no
// category and is never alerted.
std::optional<NotificationCategory> categoryForType(const QString& type);

// "occurrences" when it is a number, else 1.
qint64 notificationOccurrence(const JsonPtr& notification);

// The highest occurrence already alerted, by notification id as text.
using NotificationReceipts = QHash<QString, qint64>;

struct FreshNotifications {
  QList<JsonPtr> fresh;
  NotificationReceipts receipts;
};

// One notification per id (the higher occurrence wins, the first on a tie),
// lowest id first; those whose occurrence is above their receipt are fresh.
// Without receipts nothing is fresh and every notification is recorded, so a
// lost receipt store seeds itself instead of alerting the whole list again.
FreshNotifications freshNotifications(const QList<JsonPtr>& notifications,
                                      const std::optional<NotificationReceipts>& receipts);

// The verb of the whole type, by exact match; none for any other type.
std::optional<QString> notificationVerb(const QString& type);
bool verbIsAboutHighlights(const QString& verb);

// A paper the notification names by project and integer subject id, else its
// web link into the workspace, else none.
std::optional<LinkTarget> notificationLinkTarget(const JsonPtr& notification);

// One notification as the lists show it.
struct ActivityRow {
  qint64 id = 0;
  // None whenever no verb applies.
  std::optional<QString> actor;
  QString action;
  std::optional<QString> paperTitle;
  QString description;
  std::optional<QDateTime> time;
  bool unread = true;
  std::optional<LinkTarget> target;
  bool aboutHighlights = false;
  JsonPtr notification;

  // `paperTitle` is the title the caller found for the paper, when it did.
  static ActivityRow build(const JsonPtr& notification, std::optional<QString> paperTitle = std::nullopt);
};

}  // namespace quorvel
