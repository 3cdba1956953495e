// Pasted, shared and typed references over any text: the clipboard holds
// whatever another program put there. What comes out is one web link, DOI or
// arXiv identifier cut out of the text, never more than the text held.

#include <QByteArray>
#include <QString>

#include "features/capture/reference_recognition.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Longer texts are refused whole; a little over the limit shows that.
  if (size > 8 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const QString text = QString::fromUtf8(bytes);

  const auto reference = quorvel::importableReference(text);
  if (reference) {
    quorvel::require(!reference->isEmpty() && reference->size() <= 2000);
    quorvel::require(!reference->contains(QLatin1Char('\n')) && *reference == reference->trimmed());
    quorvel::require(text.contains(*reference));
  }
  quorvel::require(!quorvel::importableReference(std::nullopt));

  const QString trimmed = quorvel::trimIdentifierPunctuation(text);
  quorvel::require(text.contains(trimmed));

  quorvel::require(quorvel::hasPdfSignature(bytes) == bytes.startsWith("%PDF-"));
  (void)quorvel::isCandidatePdfPath(text);
  return 0;
}
