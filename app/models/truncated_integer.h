#pragma once

// A real number as a whole number, for every place that turns a number from
// outside (the service, the store, a mark) into an integer: converting a real
// past the integer range has no defined result, so such a value reads as
// absent instead.

#include <QtGlobal>

#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

namespace quorvel {

// The real truncated toward zero; absent for NaN, the infinities and values
// past qint64's range.
inline std::optional<qint64> truncatedInteger(double value) {
  const double whole = std::trunc(value);
  // -2^63 converts exactly; 2^63 is the first real past the range.
  constexpr double limit = 9223372036854775808.0;
  if (!(whole >= -limit && whole < limit)) return std::nullopt;
  return static_cast<qint64>(whole);
}

// A whole number held to int's range, for counts and levels an int carries.
inline int clampedInt(qint64 value) { return static_cast<int>(std::clamp<qint64>(value, INT_MIN, INT_MAX)); }

}  // namespace quorvel
