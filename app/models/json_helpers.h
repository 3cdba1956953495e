#pragma once

// The lenient conversions that hand-written model code uses to read values out
// of decoded service JSON. They decide a value's type, never its meaning, and
// decide it the same way everywhere: a missing key and a JSON null behave alike.

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

#include "models/json.h"

namespace quorvel {

// A value of a shape the conversion does not take. A programming or service
// contract fault, not a message for the user.
class JsonTypeError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

// The value's text form; absent for null and for a form that is empty.
// Numbers are written in decimal, a whole real number keeping one fractional
// digit ("12.0"); lists and objects in their compact JSON form.
std::optional<QString> jsonString(const Json& value);

// Null, and a number no qint64 holds, give absent; an integer as it is, a real
// truncated toward zero. Anything else throws JsonTypeError.
std::optional<qint64> jsonInt(const Json& value);

// Null gives absent; any number as a real. Anything else throws JsonTypeError.
std::optional<double> jsonDouble(const Json& value);

// The value when it is an object, else an empty object.
Json objectOr(const Json& value);

// A new object with the same entries in the same order. Anything but an object,
// null included, throws JsonTypeError.
Json jsonMap(const Json& value);

// The object elements of a list, in order, skipping every other element. Null
// gives an empty list; anything but a list throws JsonTypeError.
QList<Json> jsonList(const Json& value);

// Reads an ISO-8601 date-time (see parseTimeUsecs) and gives it in local time.
// QDateTime keeps milliseconds; use parseTimeUsecs where microseconds matter.
std::optional<QDateTime> parseTime(const Json& value);

// The same reading as microseconds since the Unix epoch (UTC). Accepted form:
// [+-]YYYY[YY][-]MM[-]DD, then optionally "T" or " " and HH[[:]MM[[:]SS[(.|,)F+]]],
// then after a time optionally [ ]Z or [ ](+|-)HH[[:]MM]. A text with a zone is a
// moment in UTC after its offset, one without is local. Out-of-range parts (month
// 13, 31 April, hour 24), trailing text and years past 64-bit microseconds give absent.
std::optional<qint64> parseTimeUsecs(const Json& value);

}  // namespace quorvel
