/*
 * Presents a protected file as a read-only QIODevice that decrypts one chunk at a time. open()
 * checks the size and calls restart(), which reads the header and sets up the cipher; readData()
 * and seek() then pull chunks through decryptNext(). Decryption only runs forward, and the tag is
 * checked with the last chunk, so earlier chunks go out before that check. verify() reads a file
 * through to its end to get the verdict beforehand.
 */
#include "data/store/protected_file_reader.h"

#include <openssl/evp.h>

#include <algorithm>

#include "data/store/cache_protection.h"
#include "data/store/cache_protection_exception.h"
#include "data/store/protected_file_cipher.h"

namespace quorvel {

namespace {

// The format's magic and version, as ProtectedFileCipher writes them.
constexpr char kProtectedFileStart[] = {'Q', 'R', 'V', 'L', 1};

const unsigned char* unsignedBytes(const char* data) { return reinterpret_cast<const unsigned char*>(data); }

}  // namespace

struct ProtectedFileReader::Cipher {
  // Null when OpenSSL cannot allocate a context; restart() checks for that.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context{EVP_CIPHER_CTX_new(),
                                                                          &EVP_CIPHER_CTX_free};
};

ProtectedFileReader::ProtectedFileReader(const QString& path, QByteArray key, QByteArray associatedData,
                                         QObject* parent)
    : QIODevice(parent), _file(path), _key(std::move(key)), _associatedData(std::move(associatedData)) {}

// Wipes the plaintext of the last chunk before its memory is released.
ProtectedFileReader::~ProtectedFileReader() { _chunk.fill('\0'); }

void ProtectedFileReader::verify(const QString& path, const QByteArray& key,
                                 const QByteArray& associatedData) {
  ProtectedFileReader reader(path, key, associatedData);
  if (!reader.open(QIODevice::ReadOnly)) throw CacheProtectionException(CacheMessages::damaged());
  QByteArray scratch(kChunkBytes, Qt::Uninitialized);
  qint64 read = 0;
  // The loop has no body because reading is the point: it drives the decryption to the tag. An
  // empty plaintext gets there too, since its first read still calls decryptNext().
  while ((read = reader.read(scratch.data(), scratch.size())) > 0) {
  }
  scratch.fill('\0');
  if (read < 0 || !reader._proved || reader.pos() != reader.size())
    throw CacheProtectionException(CacheMessages::damaged());
}

bool ProtectedFileReader::open(OpenMode mode) {
  // ReadWrite contains the WriteOnly bit, so it is refused as well.
  if ((mode & QIODevice::WriteOnly) || _key.size() != ProtectedFileCipher::kKeyBytes) return false;
  _failed = false;
  if (!_file.open(QIODevice::ReadOnly) || _file.size() < ProtectedFileCipher::kMinimumFileBytes) {
    _file.close();
    setErrorString(CacheMessages::damaged());
    return false;
  }
  _plainSize = _file.size() - ProtectedFileCipher::kMinimumFileBytes;
  // Unbuffered: what was handed out is exactly what pos() says, so a seek
  // never meets plaintext the device kept in a buffer of its own.
  if (!QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return false;
  if (!restart()) {
    QIODevice::close();
    _file.close();
    return false;
  }
  return true;
}

void ProtectedFileReader::close() {
  // Clearing only lets the memory go, so the plaintext is overwritten first.
  _chunk.fill('\0');
  _chunk.clear();
  _cipher.reset();
  _file.close();
  QIODevice::close();
}

// Goes back to the first plaintext byte. The GCM context cannot run backwards, so a new one is set
// up and the proof has to be earned again from the start.
bool ProtectedFileReader::restart() {
  _chunk.fill('\0');
  _chunk.clear();
  _chunkAt = 0;
  _decrypted = 0;
  _proved = false;
  char header[ProtectedFileCipher::kHeaderBytes + ProtectedFileCipher::kNonceBytes];
  // Reading these 17 bytes also leaves the file at the first byte of ciphertext, where
  // decryptNext() goes on.
  if (!_file.seek(0) || _file.read(header, sizeof header) != qint64(sizeof header) ||
      !std::equal(std::begin(kProtectedFileStart), std::end(kProtectedFileStart), header)) {
    fail();
    return false;
  }
  _cipher = std::make_unique<Cipher>();
  EVP_CIPHER_CTX* context = _cipher->context.get();
  int written = 0;
  if (context == nullptr || EVP_DecryptInit_ex(context, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_IVLEN, ProtectedFileCipher::kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(context, nullptr, nullptr, unsignedBytes(_key.constData()),
                         unsignedBytes(header + ProtectedFileCipher::kHeaderBytes)) != 1 ||
      (!_associatedData.isEmpty() &&
       EVP_DecryptUpdate(context, nullptr, &written, unsignedBytes(_associatedData.constData()),
                         int(_associatedData.size())) != 1)) {
    fail();
    return false;
  }
  _failed = false;
  return true;
}

// Replaces the current chunk, so callers must have used it up. With 100 bytes of plaintext and
// chunks of 40, say, three calls take 40, 40 and 20 bytes, and the third also checks the tag.
bool ProtectedFileReader::decryptNext() {
  const qint64 left = _plainSize - _decrypted;
  const qint64 take = std::min(left, kChunkBytes);
  QByteArray cipherText(take, Qt::Uninitialized);
  if (_file.read(cipherText.data(), take) != take) return false;
  _chunk.fill('\0');
  _chunk.resize(take);
  EVP_CIPHER_CTX* context = _cipher->context.get();
  int written = 0;
  if (take > 0 && EVP_DecryptUpdate(context, reinterpret_cast<unsigned char*>(_chunk.data()), &written,
                                    unsignedBytes(cipherText.constData()), int(take)) != 1)
    return false;
  _decrypted += take;
  _chunkAt = 0;
  if (_decrypted < _plainSize) return true;
  // The last chunk: nothing of it goes out before the tag proves the file.
  char tag[ProtectedFileCipher::kTagBytes];
  int finalWritten = 0;
  unsigned char end[16];
  // The tag must be the very end of the file. On a false result the callers run fail(), which
  // wipes the chunk just decrypted.
  _proved = _file.read(tag, sizeof tag) == qint64(sizeof tag) && _file.atEnd() &&
            EVP_CIPHER_CTX_ctrl(context, EVP_CTRL_GCM_SET_TAG, int(sizeof tag), tag) == 1 &&
            EVP_DecryptFinal_ex(context, end, &finalWritten) == 1;
  return _proved;
}

void ProtectedFileReader::fail() {
  // The state lasts: reads return -1 until restart() succeeds.
  _failed = true;
  _chunk.fill('\0');
  _chunk.clear();
  _chunkAt = 0;
  setErrorString(CacheMessages::damaged());
}

qint64 ProtectedFileReader::readData(char* data, qint64 maxSize) {
  if (_failed) return -1;
  qint64 given = 0;
  while (given < maxSize) {
    // True right after a restart too, when both are 0, so the first read fetches the first chunk.
    // Once the file is proved, a used-up chunk means the end.
    if (_chunkAt == _chunk.size()) {
      if (_proved) break;
      if (!decryptNext()) {
        fail();
        // The whole call fails, even if part of `data` was already filled.
        return -1;
      }
    }
    const qint64 step = std::min(maxSize - given, qint64(_chunk.size()) - _chunkAt);
    std::copy_n(_chunk.constData() + _chunkAt, step, data + given);
    _chunkAt += step;
    given += step;
  }
  return given;
}

bool ProtectedFileReader::seek(qint64 pos) {
  if (!isOpen() || pos < 0 || pos > _plainSize) return false;
  // Where the next byte handed out stands in the plaintext.
  const qint64 next = _decrypted - (qint64(_chunk.size()) - _chunkAt);
  // With 80 bytes decrypted and 10 of a 40-byte chunk used, `next` is 80 - (40 - 10) = 50. Seeking
  // to 60 skips ahead in the chunk; seeking to 45 starts over from byte 0.
  if (pos < next || _failed) {
    if (!restart()) return false;
  }
  qint64 at = _decrypted - (qint64(_chunk.size()) - _chunkAt);
  while (at < pos) {
    // Skipped bytes are decrypted all the same, because the tag covers them. Since `pos` is at
    // most _plainSize, there is ciphertext left whenever this fetches a chunk.
    if (_chunkAt == _chunk.size() && !decryptNext()) {
      fail();
      return false;
    }
    const qint64 step = std::min(pos - at, qint64(_chunk.size()) - _chunkAt);
    _chunkAt += step;
    at += step;
  }
  // The base class moves its position last, once the decryption stands at the same byte.
  return QIODevice::seek(pos);
}

}  // namespace quorvel
