/*
 * Turns the analytics answer's JSON into plain values. LibraryAnalytics::fromJson wraps the object
 * in a wire record, hands its summary to AnalyticsSummary::fromJson and its lists to valuesFrom,
 * which is told the type to build from the elements. Absent numbers become 0 and absent labels the
 * fallback text given beside them, so a partial answer still gives a complete value.
 * tagOptionNames stands apart: it reads loose JSON objects directly, without a wire record.
 */
#include "models/library_analytics.h"

#include "models/json_helpers.h"
#include "models/value_lists.h"
#include "models/value_reading.h"
#include "models/wire/analytics_wire.h"

namespace quorvel {

AnalyticsSummary AnalyticsSummary::fromJson(const JsonPtr& json) {
  const LibraryAnalyticsSummaryWire summary(json);
  // The braces fill the struct by position, so the order here must follow the order of the fields
  // in the header. All five share one type, and a swapped pair would compile unnoticed.
  return {summary.papers().value_or(0), summary.datedPapers().value_or(0),
          summary.unknownYearPapers().value_or(0), summary.authors().value_or(0),
          summary.venues().value_or(0)};
}

PublicationYearBucket PublicationYearBucket::fromJson(const JsonPtr& json) {
  const LibraryAnalyticsPublicationYearsWire bucket(json);
  return {bucket.year().value_or(0), bucket.count().value_or(0)};
}

VenueBucket VenueBucket::fromJson(const JsonPtr& json) {
  const LibraryAnalyticsVenuesWire bucket(json);
  // The fallback serves an absent name only: {"count": 2} gives "Unknown venue", while a name that
  // is present but empty stays empty.
  return {textOr(bucket.name(), QStringLiteral("Unknown venue")), bucket.count().value_or(0)};
}

VenueTypeBucket VenueTypeBucket::fromJson(const JsonPtr& json) {
  const LibraryAnalyticsVenueTypesWire bucket(json);
  return {textOr(bucket.type(), QStringLiteral("unknown")), bucket.count().value_or(0)};
}

AnalyticsAuthor AnalyticsAuthor::fromJson(const JsonPtr& json) {
  const LibraryAnalyticsAuthorsWire author(json);
  return {textOr(author.id()), textOr(author.name(), QStringLiteral("Unknown author")),
          author.paperCount().value_or(0)};
}

AnalyticsCollaboration AnalyticsCollaboration::fromJson(const JsonPtr& json) {
  const LibraryAnalyticsCollaborationsWire pair(json);
  return {textOr(pair.source()), textOr(pair.target()), pair.paperCount().value_or(0)};
}

TopicTrendPoint TopicTrendPoint::fromJson(const JsonPtr& json) {
  const LibraryAnalyticsTopicTrendsWire point(json);
  return {point.year().value_or(0), textOr(point.topicId()), textOr(point.topic()),
          point.count().value_or(0)};
}

LibraryAnalytics LibraryAnalytics::fromJson(const JsonPtr& json) {
  const LibraryAnalyticsWire analytics(json);
  return {AnalyticsSummary::fromJson(sharedOf(analytics.summary())),
          valuesFrom<PublicationYearBucket>(analytics.publicationYears()),
          valuesFrom<VenueBucket>(analytics.venues()),
          valuesFrom<VenueTypeBucket>(analytics.venueTypes()),
          valuesFrom<AnalyticsAuthor>(analytics.authors()),
          valuesFrom<AnalyticsCollaboration>(analytics.collaborations()),
          valuesFrom<TopicTrendPoint>(analytics.topicTrends())};
}

LibraryAnalytics LibraryAnalytics::fromJson(const Json& json) {
  // Nothing is kept, so viewing the caller's object without owning it is enough.
  return fromJson(JsonPtr(JsonPtr(), &json));
}

namespace {

std::optional<QString> textAt(const Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  return jsonString(*found);
}

}  // namespace

QStringList tagOptionNames(const QList<Json>& tags) {
  QStringList names;
  for (const Json& tag : tags) {
    if (!tag.is_object()) continue;
    // jsonString counts the empty text as absent.
    std::optional<QString> name = textAt(tag, "name");
    // Reached for a missing and for an empty name alike, so {"name": "", "tag": "ml"} gives "ml".
    if (!name) name = textAt(tag, "tag");
    if (name) names.append(*name);
  }
  return names;
}

}  // namespace quorvel
