/*
 * Checks that a sealed file gives back its exact plaintext through the reader and that a damaged
 * one ends in an error instead of a complete read. Each test seals a predictable plaintext under a
 * fixed key, with the file name as associated data, writes it to a temporary directory and reads
 * it back. Offsets and limits are computed from the reader's chunk size, so they follow it when it
 * changes.
 */
#include "data/store/protected_file_reader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "damaged_file.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/protected_file_cipher.h"

namespace quorvel {
namespace {

constexpr qint64 kReaderChunk = ProtectedFileReader::kChunkBytes;
const QByteArray kReaderKey(ProtectedFileCipher::kKeyBytes, '\x42');
const QByteArray kReaderFileName("queued-capture-1.enc");

QByteArray readerPlaintext(qint64 size) {
  QByteArray bytes(size, Qt::Uninitialized);
  // `i * 131` alone repeats every 256 bytes and would make all full chunks alike. The quotient
  // sets them apart: byte 0 is 0, but byte 65536, the first of the second chunk, is 261 & 0xff =
  // 5.
  for (qint64 i = 0; i < size; ++i) bytes[i] = char((i * 131 + i / 251) & 0xff);
  return bytes;
}

class ProtectedFileReaderTest : public ::testing::Test {
 protected:
  // Every call replaces the file at the same path. The QFile closes on return, so the bytes are
  // written out before a caller opens the path.
  QString write(const QByteArray& fileBytes) {
    const QString path = dir.filePath(QString::fromLatin1(kReaderFileName));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(fileBytes);
    return path;
  }
  // Everything the reader hands out, in reads of `step` bytes, and whether
  // a read failed.
  static std::pair<QByteArray, bool> drain(ProtectedFileReader& reader, qint64 step) {
    QByteArray out;
    QByteArray buffer(step, Qt::Uninitialized);
    while (true) {
      const qint64 read = reader.read(buffer.data(), step);
      if (read < 0) return {out, true};
      if (read == 0) return {out, false};
      out.append(buffer.constData(), read);
    }
  }
  // Only a CacheProtectionException counts as a refusal; any other exception escapes and fails the
  // test.
  static bool verifies(const QString& path, const QByteArray& name = kReaderFileName) {
    try {
      ProtectedFileReader::verify(path, kReaderKey, name);
      return true;
    } catch (const CacheProtectionException& error) {
      EXPECT_EQ(error.message(), QStringLiteral("This cached PDF is damaged. Download it again."));
      return false;
    }
  }

  QTemporaryDir dir;
};

TEST_F(ProtectedFileReaderTest, HandsOutThePlaintextWholeAtEveryChunkBoundary) {
  // Covers an empty file, both sides of a full chunk (65535, 65536, 65537) and 196625, which is
  // three full chunks and a tail of 17.
  for (const qint64 size :
       {qint64(0), qint64(1), kReaderChunk - 1, kReaderChunk, kReaderChunk + 1, 3 * kReaderChunk + 17}) {
    const QByteArray plain = readerPlaintext(size);
    const QString path = write(ProtectedFileCipher::seal(plain, kReaderKey, kReaderFileName));
    EXPECT_TRUE(verifies(path)) << size;
    ProtectedFileReader reader(path, kReaderKey, kReaderFileName);
    ASSERT_TRUE(reader.open(QIODevice::ReadOnly)) << size;
    EXPECT_EQ(reader.size(), size);
    // A read size that meets no chunk boundary.
    const auto [out, failed] = drain(reader, 7001);
    EXPECT_FALSE(failed) << size;
    EXPECT_EQ(out, plain) << size;
    EXPECT_TRUE(reader.atEnd()) << size;
  }
}

TEST_F(ProtectedFileReaderTest, ASeekBackStartsAgainAndOneForwardSkipsAhead) {
  const QByteArray plain = readerPlaintext(2 * kReaderChunk + 500);
  const QString path = write(ProtectedFileCipher::seal(plain, kReaderKey, kReaderFileName));
  ProtectedFileReader reader(path, kReaderKey, kReaderFileName);
  ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
  EXPECT_EQ(reader.read(kReaderChunk + 10), plain.left(kReaderChunk + 10));
  // A resent request starts the body again from its start.
  ASSERT_TRUE(reader.reset());
  EXPECT_EQ(reader.read(100), plain.left(100));
  // From position 100 this passes over the whole second chunk and lands three bytes into the last
  // one, leaving 497 of its 500 bytes.
  ASSERT_TRUE(reader.seek(2 * kReaderChunk + 3));
  EXPECT_EQ(drain(reader, 4096).first, plain.mid(2 * kReaderChunk + 3));
  ASSERT_TRUE(reader.seek(5));
  EXPECT_EQ(reader.read(10), plain.mid(5, 10));
  EXPECT_FALSE(reader.seek(plain.size() + 1));
}

// Nothing unauthenticated may leave: a damaged file fails its check, and a
// reader over it fails before it hands out the last chunk, so an upload of
// it can never be complete.
TEST_F(ProtectedFileReaderTest, ADamagedFileFailsItsCheckAndItsReaderNeverReachesTheEnd) {
  const QByteArray plain = readerPlaintext(3 * kReaderChunk + 17);
  const QByteArray sealed = ProtectedFileCipher::seal(plain, kReaderKey, kReaderFileName);
  // The first encrypted byte, behind header and nonce, so damage at `body + 10` leaves the header
  // intact.
  const qint64 body = ProtectedFileCipher::kHeaderBytes + ProtectedFileCipher::kNonceBytes;
  struct Case {
    const char* name;
    std::function<QByteArray(QByteArray)> damage;
  };
  const Case cases[] = {
      {"a flipped byte in the first chunk",
       [&](QByteArray b) {
         b[body + 10] = char(b[body + 10] ^ 1);
         return b;
       }},
      {"a flipped byte in the tag",
       [](QByteArray b) {
         b[b.size() - 1] = char(b[b.size() - 1] ^ 0x80);
         return b;
       }},
      {"cut short", [](QByteArray b) { return b.left(b.size() - 40); }},
      {"a foreign magic",
       [](QByteArray b) {
         b[0] = 'X';
         return b;
       }},
      {"shorter than a header and tag", [](QByteArray b) { return b.left(20); }},
  };
  for (const Case& c : cases) {
    // The damage functions take their bytes by value, so `sealed` stays whole for the next case
    // and for the renamed file at the end.
    const QString path = write(c.damage(sealed));
    EXPECT_FALSE(verifies(path)) << c.name;
    ProtectedFileReader reader(path, kReaderKey, kReaderFileName);
    if (!reader.open(QIODevice::ReadOnly)) continue;  // refused at its header
    const auto [out, failed] = drain(reader, 10000);
    EXPECT_TRUE(failed) << c.name;
    // A size that divides evenly ends in a full chunk, not an empty one. For the full 196625 bytes
    // the last chunk is 17, so at most 196608 may come out.
    const qint64 last = reader.size() % kReaderChunk == 0 ? kReaderChunk : reader.size() % kReaderChunk;
    EXPECT_LE(out.size(), reader.size() - last) << c.name << ": the last chunk went out";
  }
  // Moved under another name, the file no longer opens.
  EXPECT_FALSE(verifies(write(sealed), QByteArray("queued-capture-2.enc")));
}

TEST_F(ProtectedFileReaderTest, AFileChangedAfterItsCheckFailsTheReadBeforeItsEnd) {
  const QByteArray plain = readerPlaintext(2 * kReaderChunk + 9);
  const QString path = write(ProtectedFileCipher::seal(plain, kReaderKey, kReaderFileName));
  ASSERT_TRUE(verifies(path));
  ProtectedFileReader reader(path, kReaderKey, kReaderFileName);
  ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
  EXPECT_EQ(reader.read(100), plain.left(100));
  // Changes the sixth byte of the second chunk once the check has passed and the reader is open,
  // so only the reader's own pass can notice it.
  ASSERT_TRUE(test::flipByteAt(
      path, ProtectedFileCipher::kHeaderBytes + ProtectedFileCipher::kNonceBytes + kReaderChunk + 5));
  const auto [out, failed] = drain(reader, 4096);
  EXPECT_TRUE(failed);
  // The 100 bytes read earlier count too: of 131081 in all, the final 9 must stay back.
  EXPECT_LE(100 + out.size(), 2 * kReaderChunk);
  EXPECT_EQ(reader.errorString(), QStringLiteral("This cached PDF is damaged. Download it again."));
  // A failed reader stays failed until it starts again, and fails again then.
  EXPECT_EQ(reader.read(10).size(), 0);
  ASSERT_TRUE(reader.reset());
  EXPECT_TRUE(drain(reader, 4096).second);
}

}  // namespace
}  // namespace quorvel
