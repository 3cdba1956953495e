/*
 * Builds the short captions and badges for goals, due dates, milestones and reading coverage. The
 * wording is fixed English, while the month names come from one locale shared by both date labels.
 */
#include "features/progress/progress_format.h"

#include <QLocale>

#include <algorithm>

namespace quorvel {

namespace {

// The default locale when it has month names, else the C locale: a date is
// never shown without its month.
const QLocale& progressDateLocale() {
  // Chosen on the first call and kept, so a default locale set later has no effect here. January
  // stands in for all the months in the check.
  static const QLocale locale = [] {
    const QLocale chosen;
    return chosen.monthName(1, QLocale::ShortFormat).isEmpty() ? QLocale::c() : chosen;
  }();
  return locale;
}

}  // namespace

QString goalsSectionLabel(const QList<ResearchGoal>& goals) {
  const auto overdue = std::count_if(goals.begin(), goals.end(), [](const ResearchGoal& goal) {
    return goal.status == GoalStatus::overdue;
  });
  if (overdue == 0) return QStringLiteral("Goals");
  return QStringLiteral("Goals · ") + QString::number(overdue) + QStringLiteral(" overdue");
}

QString dueDateLabel(const QDate& date) {
  return QStringLiteral("Due ") + progressDateLocale().toString(date, QStringLiteral("d MMM yyyy"));
}

QString overdueBadgeLabel(const std::optional<QDate>& date) {
  if (!date) return QStringLiteral("OVERDUE");
  // Only the date is upper-cased, since the prefix already is: "5 Mar" becomes "5 MAR".
  return QStringLiteral("OVERDUE · ") +
         progressDateLocale().toString(*date, QStringLiteral("d MMM")).toUpper();
}

QString milestoneCountLabel(const ResearchGoal& goal) {
  // A goal without milestones gives "0 / 0 MILESTONES".
  return QString::number(goal.completedMilestones()) + QStringLiteral(" / ") +
         QString::number(goal.milestones.size()) + QStringLiteral(" MILESTONES");
}

QString coverageSectionLabel(const QString& grouping) {
  // Stays in place for "topic" and for any key not matched below, so "venue" also reads "Topics".
  QString name = QStringLiteral("Topics");
  if (grouping == QStringLiteral("subfield")) name = QStringLiteral("Subfields");
  if (grouping == QStringLiteral("field")) name = QStringLiteral("Fields");
  if (grouping == QStringLiteral("domain")) name = QStringLiteral("Domains");
  if (grouping == QStringLiteral("tag")) name = QStringLiteral("Tags");
  return QStringLiteral("Reading coverage · ") + name;
}

}  // namespace quorvel
