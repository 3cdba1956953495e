// The program's own parser of outside JSON over any bytes, as answers and
// event data reach it, then the lenient readers over what it gives (and over
// the text taken as a JSON string), the date-time reading included. The
// parser refuses text nested too deep instead of recursing into it, so a
// stack overflow here is a finding, not the fuzzer's noise.

#include <QByteArrayView>

#include <cstdlib>
#include <string>

#include "fuzz_target.h"
#include "models/json_helpers.h"
#include "models/outside_json.h"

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
  const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  if (const auto parsed = quorvel::tryParseOutsideJson(bytes)) {
    quorvel::readAll(*parsed);
    if (parsed->is_object() || parsed->is_array()) {
      for (const quorvel::Json& item : *parsed) quorvel::readAll(item);
    }
    // What it accepted is JSON: written out, it reads back the same.
    const std::string written = parsed->dump();
    const auto again =
        quorvel::tryParseOutsideJson(QByteArrayView(written.data(), qsizetype(written.size())));
    if (!again || *again != *parsed) std::abort();
  }
  // The throwing form agrees with the other: only its own two errors.
  try {
    (void)quorvel::parseOutsideJson(bytes);
  } catch (const quorvel::Json::exception&) {
  }
  // Strings that are not valid UTF-8 cannot be a JSON text, but a decoded
  // record can still carry any text the parser accepted.
  quorvel::readAll(quorvel::Json(text));
  return 0;
}
