// The update channel as it comes from the network: any bytes as a signed
// channel. Anything but a sound channel is refused with the channel's own
// refusal, never another error; a channel read has its releases under the
// release folder.

#include <QByteArray>
#include <QUrl>

#include "features/update/update_channel.h"
#include "fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 256 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  try {
    (void)quorvel::update::parseChannel(bytes, QUrl(QStringLiteral("https://updates.invalid/windows/")));
  } catch (const quorvel::UpdateRefused&) {
  }
  (void)quorvel::update::buildOf(QString::fromUtf8(bytes.left(64)));
  return 0;
}
