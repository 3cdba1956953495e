#pragma once

// The texts and numbers the tablet's own screens share: counts, how long ago
// something happened, a project's people and initials, its tile's tone, the
// projects grid's columns, and the web addresses the tablet hands over to
// the browser. Every function is pure; `now` is the caller's clock reading.

#include <QDateTime>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quorvel {

class AppConfig;
class Project;

// papersLabel ("1 paper", "1,204 papers") is the projects home's.
QString projectsSummary(qint64 projectCount, qint64 paperCount);
// "Just now" under a minute (a time in the future too), then minutes, hours,
// days, weeks, months and years, each followed by " ago".
QString relativeTime(const QDateTime& time, const QDateTime& now);
// "Opened …" from the last opening, else "Edited …" from the last update,
// else empty; "Just now" is written "just now" inside.
QString projectWhenLabel(const std::optional<QDateTime>& lastOpened, const std::optional<QDateTime>& updated,
                         const QDateTime& now);
QString projectPeopleLabel(qint64 memberCount);
// Up to two initials of the words that begin with a letter or digit; "?"
// when none does.
QString projectInitials(const QString& name);
// A stable index below `count` (a 31-multiplier hash of the UTF-16 units).
int projectHueIndex(const QString& text, int count);
QString writingUpdatedLabel(const std::optional<QDateTime>& updatedAt,
                            const std::optional<QString>& updatedByName, const QDateTime& now);

// The projects the tablet's grid shows: in their order, without archived
// ones and without those with a deletion time.
QList<Project> activeTabletProjects(const QList<Project>& projects);
// The sum of their paper counts.
qint64 tabletPaperSum(const QList<Project>& projects);

// The projects grid's columns for an available width: ⌊(width + 16) / 296⌋,
// held to 1…6.
int projectGridColumns(double width);

// The web pages the tablet opens in the browser. The project places give no
// address without a project, or for an id that cannot stand as one path
// segment; ids are percent-encoded, so none can change the page it names.
enum class WebHandoffPlace { graph, compare, projectSettings, profile, settings };
std::optional<QUrl> webHandoffUri(const AppConfig& config, WebHandoffPlace place,
                                  const std::optional<QString>& projectId);
std::optional<QUrl> writingWebUri(const AppConfig& config, const QString& projectId,
                                  const QString& writingId);
// The address as the hand-off screen prints it: without "http://" or
// "https://".
QString addressWithoutScheme(const QUrl& address);

}  // namespace quorvel
