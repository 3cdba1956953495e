#pragma once

// The short texts of the tablet's overview page: the goals caption, due
// dates, the overdue badge, the milestone count and the coverage caption.

#include <QDate>
#include <QList>
#include <QString>

#include <optional>

#include "models/research_progress.h"

namespace quorvel {

// "Goals", or "Goals · 2 overdue".
QString goalsSectionLabel(const QList<ResearchGoal>& goals);
// "Due 5 Mar 2026".
QString dueDateLabel(const QDate& date);
// "OVERDUE", or "OVERDUE · 5 MAR".
QString overdueBadgeLabel(const std::optional<QDate>& date);
// "2 / 5 MILESTONES".
QString milestoneCountLabel(const ResearchGoal& goal);
// "Reading coverage · Topics" and the other groupings' names.
QString coverageSectionLabel(const QString& grouping);

}  // namespace quorvel
