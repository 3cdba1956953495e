#pragma once

// The one parser for JSON that comes from outside the program: answers of the
// service and the data of its events. Such text is nested at most
// maxOutsideJsonDepth deep; deeper text is refused while it is parsed, because
// copying, writing or comparing such a value recurses once per level, and a
// hostile answer of a few hundred kilobytes would overflow the stack.

#include <QByteArrayView>

#include <cstddef>
#include <optional>

#include "models/json.h"

namespace quorvel {

inline constexpr std::size_t maxOutsideJsonDepth = 256;

// JSON text nested deeper than maxOutsideJsonDepth. A nlohmann exception, so
// code that treats a parse error as unreadable input treats this one alike.
class JsonDepthError : public Json::exception {
 public:
  JsonDepthError();
};

// Strict UTF-8, the whole text one value, nested at most maxOutsideJsonDepth
// deep. Throws nlohmann's parse_error for text that is not JSON and
// JsonDepthError for text nested deeper.
Json parseOutsideJson(QByteArrayView bytes);

// The same, giving absent for text that is not JSON or is nested too deep.
std::optional<Json> tryParseOutsideJson(QByteArrayView bytes);

}  // namespace quorvel
