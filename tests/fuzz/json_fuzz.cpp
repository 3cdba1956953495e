// The lenient JSON readers over any text: the text parsed as JSON (and, when
// it is no JSON, taken as a JSON string) and read through every conversion,
// including the date-time reading.

#include <string>

#include "fuzz_target.h"
#include "models/json_helpers.h"

namespace quorvel {
namespace {

void readAll(const Json& value) {
  try {
    (void)jsonString(value);
  } catch (const JsonTypeError&) {
  }
  try {
    (void)jsonInt(value);
  } catch (const JsonTypeError&) {
  }
  try {
    (void)jsonDouble(value);
  } catch (const JsonTypeError&) {
  }
  try {
    (void)jsonMap(value);
  } catch (const JsonTypeError&) {
  }
  try {
    for (const Json& item : jsonList(value)) (void)jsonString(item);
  } catch (const JsonTypeError&) {
  }
  (void)parseTimeUsecs(value);
  (void)parseTime(value);
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const quorvel::Json parsed = quorvel::Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) {
    quorvel::readAll(parsed);
    if (parsed.is_object() || parsed.is_array()) {
      for (const quorvel::Json& item : parsed) quorvel::readAll(item);
    }
  }
  // Strings that are not valid UTF-8 cannot be a JSON text, but a decoded
  // record can still carry any text the parser accepted.
  quorvel::readAll(quorvel::Json(text));
  return 0;
}
