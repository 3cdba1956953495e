#pragma once

// The small texts of the people page: relative times, when a member was last
// active, what a present person is doing, first names, a role with its
// article and where a permission's value comes from. Pure functions; the
// time functions take "now" so they read the same under a fake clock.

#include <QDateTime>
#include <QLocale>
#include <QString>

#include <optional>
#include <utility>

namespace quorvel {

class PresenceMember;

// "Owner", "Admin", "Editor", "Commenter"; "Viewer" for any other key.
QString roleTitle(const QString& role);
// "just now", "5 min ago", "2 hours ago", "Yesterday 14:05", "3 days ago",
// "2 weeks ago", "2 months ago"; "Yesterday" goes by the calendar date.
QString peopleAgo(const QDateTime& time, const QDateTime& now);
QString peopleLastActive(const std::optional<QDateTime>& time, const QDateTime& now);
// Whether the person is editing, and the line saying what they do.
std::pair<bool, QString> peopleDoingOf(const PresenceMember& presence);
QString peopleFirstName(const std::optional<QString>& name, const QString& email);
// "an Editor", "a Viewer".
QString peopleRoleWithArticle(const QString& role);
QString peoplePermissionSource(bool grantable, bool isOverride, const QString& role);
// An activity's exact time: the locale's numeric date with the whole year,
// then the hour and minute ("5/14/2025 3:07 PM" in US English).
QString peopleActivityTime(const QDateTime& local, const QLocale& locale);
// The viewer's banner: whom to ask for another role, by name when it is known.
QString peopleAskForRoleText(const std::optional<QString>& ownerName);

}  // namespace quorvel
