// The protected-file reader over any file, as a damaged or planted file sits
// in the cache folder: it opens under the one key and name the corpus was
// sealed with, or it is refused as damaged, never with another error. The same
// bytes taken as a plaintext are sealed both ways (whole and streamed), must
// open back to themselves, and must be refused once one bit is changed or
// the file is opened under another name.

#include <QBuffer>
#include <QByteArray>

#include <cstdlib>

#include "data/store/cache_protection.h"
#include "data/store/protected_file_cipher.h"
#include "fuzz_target.h"

namespace quorvel {
namespace {

// The corpus's sealed files use this key and name (see corpus/protected_file).
const QByteArray& fuzzKey() {
  static const QByteArray key(ProtectedFileCipher::kKeyBytes, '\x11');
  return key;
}
const QByteArray kName = QByteArrayLiteral("paper-7.pdf");

bool refusedAsDamaged(const QByteArray& file, const QByteArray& name) {
  try {
    (void)ProtectedFileCipher::open(file, fuzzKey(), name);
    return false;
  } catch (const CacheProtectionException&) {
    return true;
  }
}

void openAsFile(const QByteArray& file) {
  try {
    (void)ProtectedFileCipher::open(file, fuzzKey(), kName);
  } catch (const CacheProtectionException&) {
    // A damaged file; any other exception escapes and is a finding.
  }
}

void sealAndOpen(const QByteArray& plaintext, std::size_t flipAt) {
  const QByteArray whole = ProtectedFileCipher::seal(plaintext, fuzzKey(), kName);
  require(whole.size() == plaintext.size() + ProtectedFileCipher::kMinimumFileBytes);
  require(ProtectedFileCipher::open(whole, fuzzKey(), kName) == plaintext);

  QBuffer source;
  source.setData(plaintext);
  source.open(QIODevice::ReadOnly);
  QBuffer streamed;
  streamed.open(QIODevice::WriteOnly);
  ProtectedFileCipher::sealStream(source, streamed, fuzzKey(), kName);
  require(ProtectedFileCipher::open(streamed.data(), fuzzKey(), kName) == plaintext);

  QByteArray flipped = whole;
  const auto at = qsizetype(flipAt % std::size_t(flipped.size()));
  flipped[at] = char(flipped[at] ^ (1 << (flipAt % 8)));
  require(refusedAsDamaged(flipped, kName));
  require(refusedAsDamaged(whole, kName + "x"));
  require(refusedAsDamaged(whole.left(whole.size() - 1), kName));
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
  quorvel::openAsFile(input);
  std::size_t flipAt = 0;
  for (std::size_t i = 0; i < size && i < 8; ++i) flipAt = flipAt * 31 + data[i];
  quorvel::sealAndOpen(input, flipAt);
  return 0;
}
