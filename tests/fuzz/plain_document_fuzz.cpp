// A writing's stored content as the read-only view reads it: any text, as a
// member's document (rich JSON), HTML or plain text. Every number in it comes
// from another member: list starts and heading levels past any range must
// read without overflow, and the view's text must come out of any blocks.

#include <QString>

#include "desktop/pages/writing/plain_view.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Stored writings are read whole; larger inputs only slow the fuzzer down.
  if (size > 256 * 1024) return 0;
  const QString content = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto blocks = quorvel::parsePlainDocument(content);
  for (const auto& block : blocks) {
    if (const auto* heading = std::get_if<quorvel::staticview::PlainHeading>(&block))
      quorvel::require(heading->level >= 1 && heading->level <= 4);
  }
  (void)quorvel::plainDocumentText(blocks);
  return 0;
}
