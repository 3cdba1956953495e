// The event-stream reader over any bytes: the strict UTF-8 decoder and the
// line parser, fed in chunks whose sizes the input chooses, so sequences and
// line ends split between chunks are tried too.

#include <QByteArray>

#include "data/sse_event.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte sets the chunk size (1 to 16 bytes); the rest is the stream.
  const std::size_t chunk = (data[0] % 16) + 1;
  quorvel::Utf8StreamDecoder decoder;
  quorvel::SseParser parser;
  try {
    for (std::size_t at = 1; at < size; at += chunk) {
      const std::size_t length = std::min(chunk, size - at);
      const QString text =
          decoder.decode(QByteArray(reinterpret_cast<const char*>(data + at), qsizetype(length)));
      for (const quorvel::SseEvent& event : parser.add(text)) {
        (void)event.json();
        (void)event.toString();
      }
    }
  } catch (const quorvel::SseFormatError&) {
    // Bytes that are not UTF-8 are refused; that is the decoder's contract.
  }
  return 0;
}
