/*
 * Builds the strings, numbers and web addresses that tablet screens show or open, from values
 * passed in. The time labels rest on relativeTime, whose "Just now" is lowered when it lands
 * inside a longer label. The address builders turn ids into encoded path segments, give no address
 * when one cannot be used, and set the finished path behind the configured web base.
 */
#include "features/mobile_shell/tablet_format.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "data/api_paths.h"
#include "data/app_config.h"
#include "features/projects/projects_home_text.h"
#include "models/project.h"

namespace quorvel {

namespace {

// The number is written without digit grouping, and only exactly 1 takes the singular: "0
// projects".
QString tabletCountWord(qint64 count, const char* one, const char* many) {
  return QString::number(count) + QLatin1Char(' ') + QString::fromLatin1(count == 1 ? one : many);
}

QString tabletAgo(qint64 count, const char* one, const char* many) {
  return tabletCountWord(count, one, many) + QStringLiteral(" ago");
}

// "Just now" becomes "just now" inside a longer label.
QString tabletInlineTime(const QDateTime& time, const QDateTime& now) {
  // The match is on the exact text relativeTime returns for under a minute; a new wording there
  // needs the same change here.
  const QString said = relativeTime(time, now);
  return said == QStringLiteral("Just now") ? QStringLiteral("just now") : said;
}

// The id as one path segment, or none when it cannot be one.
std::optional<QString> tabletSegment(const QString& id) {
  try {
    return pathSegment(id);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// The web page at a path whose ids are already percent-encoded; the web
// base address's own path stays in front.
QUrl tabletWebAddress(const AppConfig& config, const QString& encodedPath, const WebQuery& query = {}) {
  QUrl address = config.webUri(QString(), query);
  // The path is read encoded, so escapes in the base survive. Trailing slashes go because
  // encodedPath begins with one: "/app/" and "/workspace/p1" join as "/app/workspace/p1".
  QString base = address.path(QUrl::FullyEncoded);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // TolerantMode keeps existing escapes; the default DecodedMode would take the percent sign
  // literally and turn "a%2Fb" into "a%252Fb".
  address.setPath(base + encodedPath, QUrl::TolerantMode);
  return address;
}

}  // namespace

QString projectsSummary(qint64 projectCount, qint64 paperCount) {
  if (projectCount <= 0) return QStringLiteral("Create a project to start collecting and reading papers.");
  return QStringLiteral("You have ") + tabletCountWord(projectCount, "project", "projects") +
         QStringLiteral(" holding ") + papersLabel(paperCount) + QLatin1Char('.');
}

QString relativeTime(const QDateTime& time, const QDateTime& now) {
  // A future time gives a negative number and an invalid one gives 0, so both end in "Just now";
  // the label functions check isValid before they call.
  const qint64 seconds = time.secsTo(now);
  if (seconds < 60) return QStringLiteral("Just now");
  const qint64 minutes = seconds / 60;
  if (minutes < 60) return tabletAgo(minutes, "minute", "minutes");
  const qint64 hours = minutes / 60;
  if (hours < 24) return tabletAgo(hours, "hour", "hours");
  const qint64 days = hours / 24;
  if (days < 7) return tabletAgo(days, "day", "days");
  if (days < 28) return tabletAgo(days / 7, "week", "weeks");
  // Years are tested before months so that 360 to 364 days do not read "12 months"; 360 / 365 is
  // 0, which max raises to 1 year. Days 28 and 29 give 0 months in the same way and read "1 month
  // ago".
  if (days >= 360) return tabletAgo(std::max<qint64>(1, days / 365), "year", "years");
  return tabletAgo(std::max<qint64>(1, days / 30), "month", "months");
}

QString projectWhenLabel(const std::optional<QDateTime>& lastOpened, const std::optional<QDateTime>& updated,
                         const QDateTime& now) {
  // An invalid last opening counts as none and falls through to the update.
  if (lastOpened && lastOpened->isValid())
    return QStringLiteral("Opened ") + tabletInlineTime(*lastOpened, now);
  if (updated && updated->isValid()) return QStringLiteral("Edited ") + tabletInlineTime(*updated, now);
  return QString();
}

QString projectPeopleLabel(qint64 memberCount) {
  if (memberCount < 2) return QStringLiteral("Only you");
  const qint64 others = memberCount - 1;
  return QStringLiteral("You and ") + QString::number(others) +
         (others == 1 ? QStringLiteral(" other") : QStringLiteral(" others"));
}

QString projectInitials(const QString& name) {
  QString initials;
  int taken = 0;
  for (const QString& word : name.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
    // Taken as a whole code point, so a letter outside the basic plane is not cut into half a
    // surrogate pair.
    const char32_t first = word.toUcs4().value(0);
    if (!QChar::isLetterOrNumber(first)) continue;
    initials += QString::fromUcs4(&first, 1).toUpper();
    // Words are counted, not characters, because toUpper can lengthen a letter: "ß" becomes "SS".
    if (++taken == 2) break;
  }
  return initials.isEmpty() ? QStringLiteral("?") : initials;
}

int projectHueIndex(const QString& text, int count) {
  if (count <= 0) return 0;
  quint32 hash = 0;
  for (const QChar unit : text) hash = hash * 31u + unit.unicode();
  // The hash wraps at 32 bits; its upper half is folded down as the absolute value of a signed
  // reading, so 0xFFFFFFFF becomes 1. This needs 64 bits because 0x80000000 folds to 2^31, too
  // large for a signed 32-bit int. For "ab" the hash is 97 * 31 + 98 = 3105, and a count of 6
  // gives index 3.
  const quint64 folded = hash < 0x80000000u ? hash : (quint64(1) << 32) - hash;
  return int(folded % quint64(count));
}

QString writingUpdatedLabel(const std::optional<QDateTime>& updatedAt,
                            const std::optional<QString>& updatedByName, const QDateTime& now) {
  const bool hasTime = updatedAt && updatedAt->isValid();
  const bool hasName = updatedByName && !updatedByName->isEmpty();
  if (hasTime && hasName)
    return QStringLiteral("Updated ") + tabletInlineTime(*updatedAt, now) + QStringLiteral(" by ") +
           *updatedByName;
  if (hasTime) return QStringLiteral("Updated ") + tabletInlineTime(*updatedAt, now);
  if (hasName) return QStringLiteral("Updated by ") + *updatedByName;
  return QString();
}

QList<Project> activeTabletProjects(const QList<Project>& projects) {
  QList<Project> active;
  for (const Project& project : projects) {
    if (project.isArchived() || project.deletedAt()) continue;
    active.append(project);
  }
  return active;
}

qint64 tabletPaperSum(const QList<Project>& projects) {
  qint64 sum = 0;
  for (const Project& project : projects) sum += project.paperCount();
  return sum;
}

int projectGridColumns(double width) {
  if (!std::isfinite(width)) return 1;
  // 576 gives 592 / 296 = 2 columns, 575 still 1. The clamp runs on the double, so a huge width is
  // cut to 6 before the cast to int could overflow.
  const double columns = std::floor((width + 16.0) / 296.0);
  return int(std::clamp(columns, 1.0, 6.0));
}

std::optional<QUrl> webHandoffUri(const AppConfig& config, WebHandoffPlace place,
                                  const std::optional<QString>& projectId) {
  switch (place) {
    case WebHandoffPlace::profile:
      return config.webUri(QStringLiteral("/profile"));
    case WebHandoffPlace::settings:
      return config.webUri(QStringLiteral("/settings"));
    case WebHandoffPlace::graph:
    case WebHandoffPlace::compare:
    case WebHandoffPlace::projectSettings:
      break;
  }
  if (!projectId) return std::nullopt;
  const std::optional<QString> project = tabletSegment(*projectId);
  if (!project) return std::nullopt;
  const QString base = QStringLiteral("/workspace/") + *project;
  if (place == WebHandoffPlace::graph) {
    return tabletWebAddress(config, base + QStringLiteral("/library"),
                            {{QStringLiteral("view"), QStringLiteral("graph")}});
  }
  if (place == WebHandoffPlace::compare) return tabletWebAddress(config, base + QStringLiteral("/compare"));
  // Only projectSettings is left here; a new place that breaks out of the switch would land on
  // this page too unless it is tested above.
  return tabletWebAddress(config, base + QStringLiteral("/settings"));
}

std::optional<QUrl> writingWebUri(const AppConfig& config, const QString& projectId,
                                  const QString& writingId) {
  const std::optional<QString> project = tabletSegment(projectId);
  const std::optional<QString> writing = tabletSegment(writingId);
  if (!project || !writing) return std::nullopt;
  return tabletWebAddress(config,
                          QStringLiteral("/workspace/") + *project + QStringLiteral("/writing/") + *writing);
}

QString addressWithoutScheme(const QUrl& address) {
  QString text = address.toString(QUrl::FullyEncoded);
  for (const QString& scheme : {QStringLiteral("https://"), QStringLiteral("http://")}) {
    if (text.startsWith(scheme)) return text.mid(scheme.size());
  }
  return text;
}

}  // namespace quorvel
