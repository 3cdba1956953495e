#pragma once

// The conversion of a whole number the service writes either as a number or
// as a text of one (ids and pages of older clients): "12" reads as 12, other
// text is absent. Only the records that declare such a field include it.

#include "models/wire/wire_view.h"

namespace quorvel::wire {

struct Numeral {
  using Value = qint64;
  static std::optional<Value> from(const JsonPtr& owner, const Json& value);
};

}  // namespace quorvel::wire
