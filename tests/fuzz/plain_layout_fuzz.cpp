// A rich document as the block editor lays it out: any text read as stored
// content, then its blocks flattened into textblocks and atoms. A member's
// document may hold any shape and any number (a heading level past int, past
// qint64): the layout's places must stay in order and inside its size, and
// every place must answer its lookups.

#include <QString>

#include "desktop/widgets/plain_editor/plain_layout.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  using quorvel::require;
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
  const auto blocks = quorvel::plainBlocksOf(text);
  if (!blocks) return 0;
  const quorvel::PlainLayout layout = quorvel::PlainLayout::of(*blocks);
  require(layout.size() >= 0);
  qint64 previous = 0;
  for (const auto& textblock : layout.textblocks()) {
    require(textblock->start() >= previous && textblock->start() + textblock->length() <= layout.size());
    previous = textblock->start();
    (void)textblock->headingLevel();
    (void)textblock->plainText(0, textblock->length());
    require(layout.textblockFor(textblock->start()) != nullptr);
  }
  for (const auto& atom : layout.atoms()) require(atom.pos >= 0 && atom.pos < layout.size());
  // A bounded walk of the places, so a long document does not take long.
  const qint64 step = std::max<qint64>(1, layout.size() / 64);
  for (qint64 at = 0; at <= layout.size(); at += step) {
    (void)layout.textblockNear(at);
    (void)layout.blockIndexFor(at);
  }
  (void)layout.textBetween(0, layout.size());
  return 0;
}
