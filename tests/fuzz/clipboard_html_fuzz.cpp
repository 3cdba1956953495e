// The clipboard's HTML data as another program leaves it, before it reaches
// the importer: any bytes as a CF_HTML envelope (offsets in its header that
// may point anywhere) or plain HTML. The fragment taken is text of the data,
// and an envelope made of a fragment gives that fragment back.

#include <QByteArray>
#include <QString>

#include "fuzz_target.h"
#include "quorvel_clipboard/client/quorvel_clipboard.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  const std::optional<QString> fragment = quorvel::QuorvelClipboard::htmlFragment(bytes);
  if (!fragment) return 0;
  quorvel::require(fragment->size() <= QString::fromUtf8(bytes).size());
  // What the program writes, it reads back whole.
  const QString envelope = quorvel::QuorvelClipboard::windowsHtml(*fragment);
  const std::optional<QString> again = quorvel::QuorvelClipboard::htmlFragment(envelope.toUtf8());
  quorvel::require(again.has_value() && *again == QString::fromUtf8(fragment->toUtf8()));
  return 0;
}
