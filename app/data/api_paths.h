#pragma once

// Path segments for service addresses. Every id placed into a path goes
// through pathSegment, so an id can never add a segment, a query or a
// fragment, or climb out of its place.

#include <QString>

namespace quorvel {

// The text percent-encoded as one path segment: everything but letters,
// digits and "-._~" is escaped. An empty id, "." and ".." throw
// std::invalid_argument: URL normalisation would drop or resolve them whatever
// their encoding, so no form of them stays in its place.
QString pathSegment(const QString& id);
// An integer id in decimal.
QString pathSegment(qint64 id);

}  // namespace quorvel
