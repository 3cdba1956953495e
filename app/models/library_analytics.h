#pragma once

// The shape of a library scope (the whole library, one folder or one tag) as
// the project overview charts it. Plain values: everything is read when
// LibraryAnalytics is built, and the lists keep the service's order.

#include <QList>
#include <QString>
#include <QStringList>

#include "models/json.h"

namespace quorvel {

struct AnalyticsSummary {
  qint64 papers = 0;
  qint64 datedPapers = 0;
  qint64 unknownYearPapers = 0;
  // Author records; one person may count more than once.
  qint64 authors = 0;
  qint64 venues = 0;

  static AnalyticsSummary fromJson(const JsonPtr& json);
};

struct PublicationYearBucket {
  qint64 year = 0;
  qint64 count = 0;

  static PublicationYearBucket fromJson(const JsonPtr& json);
};

struct VenueBucket {
  QString name = QStringLiteral("Unknown venue");
  qint64 count = 0;

  static VenueBucket fromJson(const JsonPtr& json);
};

struct VenueTypeBucket {
  // "journal", "conference", "preprint", "other" or "unknown" (the default).
  QString type = QStringLiteral("unknown");
  qint64 count = 0;

  static VenueTypeBucket fromJson(const JsonPtr& json);
};

struct AnalyticsAuthor {
  QString id;
  QString name = QStringLiteral("Unknown author");
  qint64 paperCount = 0;

  static AnalyticsAuthor fromJson(const JsonPtr& json);
};

// Two authors who wrote papers of the scope together, by author id.
struct AnalyticsCollaboration {
  QString source;
  QString target;
  qint64 paperCount = 0;

  static AnalyticsCollaboration fromJson(const JsonPtr& json);
};

// The papers of one topic in one year.
struct TopicTrendPoint {
  qint64 year = 0;
  QString topicId;
  QString topic;
  qint64 count = 0;

  static TopicTrendPoint fromJson(const JsonPtr& json);
};

struct LibraryAnalytics {
  AnalyticsSummary summary;
  QList<PublicationYearBucket> publicationYears;
  QList<VenueBucket> venues;
  QList<VenueTypeBucket> venueTypes;
  QList<AnalyticsAuthor> authors;
  QList<AnalyticsCollaboration> collaborations;
  QList<TopicTrendPoint> topicTrends;

  static LibraryAnalytics fromJson(const JsonPtr& json);
  static LibraryAnalytics fromJson(const Json& json);
};

// The tag scopes offered by the library counts' tag objects, in order: each
// object's "name", or its "tag" when the name is absent or empty, as text (a
// number gives its decimal text). Empty results and elements that are not
// objects are left out.
QStringList tagOptionNames(const QList<Json>& tags);

}  // namespace quorvel
