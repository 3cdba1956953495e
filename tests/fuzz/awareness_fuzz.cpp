// Other members' awareness states, as the collaboration bundle hands them on:
// any text as JSON, each entry read as a collaborator's cursor. A wrong shape
// is a type error and nothing else; a cursor's tag is short and printable
// whatever name a member gave itself.

#include <QString>

#include "fuzz_target.h"
#include "models/json_helpers.h"
#include "models/outside_json.h"
#include "services/yjs_bridge.h"

namespace {

void readEntry(const quorvel::Json& entry) {
  try {
    const quorvel::RemoteCursor cursor = quorvel::RemoteCursor::fromJson(entry);
    const QString tag = quorvel::cursorTag(cursor);
    quorvel::require(tag.size() <= 64);
    for (const QChar c : tag) quorvel::require(c.isPrint() || c.isSurrogate());
  } catch (const quorvel::JsonTypeError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  const auto parsed =
      quorvel::tryParseOutsideJson(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
  if (!parsed) return 0;
  if (parsed->is_array()) {
    for (const quorvel::Json& entry : *parsed) readEntry(entry);
  } else {
    readEntry(*parsed);
  }
  return 0;
}
