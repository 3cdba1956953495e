/*
 * Encrypts and decrypts protected files with AES-256-GCM through OpenSSL. seal() builds the whole
 * file in memory, sealStream() writes the same layout piece by piece, and open() takes either
 * result apart again. The key length is checked before any other work. Each call has its own
 * cipher context, so calls share no state. The associated data is not stored in the file: open()
 * must be given the same bytes that sealing was given.
 */
#include "data/store/protected_file_cipher.h"

#include <QIODevice>

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

#include "data/store/cache_protection.h"

namespace quorvel {

namespace {

// An array of four characters without a closing zero, so sizeof kMagic is 4 and the version byte
// follows at offset 4.
constexpr char kMagic[] = {'Q', 'R', 'V', 'L'};
constexpr char kVersion = 1;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
  // The unique_ptr frees the context on every way out, including the throws below.
  CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!context) throw std::runtime_error("The cipher could not be set up.");
  return context;
}

const unsigned char* bytes(const QByteArray& array) {
  return reinterpret_cast<const unsigned char*>(array.constData());
}

unsigned char* bytes(char* data) { return reinterpret_cast<unsigned char*>(data); }

void requireKey(const QByteArray& key) {
  if (key.size() != ProtectedFileCipher::kKeyBytes) {
    throw std::invalid_argument("A protected file key must be 32 bytes.");
  }
}

// OpenSSL takes lengths as int; files are far below that, but a length that
// would not fit is refused rather than cut.
int length(qsizetype size) {
  // A size of 3,221,225,472 bytes, for example, would turn into a negative int.
  if (size > std::numeric_limits<int>::max()) throw std::length_error("The file is too large to protect.");
  return int(size);
}

}  // namespace

QByteArray ProtectedFileCipher::seal(const QByteArray& plaintext, const QByteArray& key,
                                     const QByteArray& associatedData) {
  requireKey(key);
  // GCM must not meet the same nonce twice under one key, or its secrecy and its tags no longer
  // hold; so each sealing draws a new one.
  const QByteArray nonce = secureRandomBytes(kNonceBytes);
  // For 100 bytes of plaintext this is 5 + 12 + 100 + 16 = 133 bytes: the nonce starts at 5, the
  // ciphertext at 17 and the tag at 117.
  QByteArray file(kHeaderBytes + kNonceBytes + plaintext.size() + kTagBytes, Qt::Uninitialized);
  char* out = file.data();
  std::copy(std::begin(kMagic), std::end(kMagic), out);
  out[4] = kVersion;
  std::copy(nonce.cbegin(), nonce.cend(), out + kHeaderBytes);
  char* ciphertext = out + kHeaderBytes + kNonceBytes;

  auto context = newContext();
  int written = 0;
  int finalWritten = 0;
  // The order matters: the cipher is chosen first, then the nonce length, and only then are key
  // and nonce set. Associated data goes in before the plaintext, with a null output because it is
  // authenticated but not encrypted. The tag exists only after the final call, which adds no bytes
  // of its own in GCM.
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
      (!associatedData.isEmpty() && EVP_EncryptUpdate(context.get(), nullptr, &written, bytes(associatedData),
                                                      length(associatedData.size())) != 1) ||
      EVP_EncryptUpdate(context.get(), bytes(ciphertext), &written, bytes(plaintext),
                        length(plaintext.size())) != 1 ||
      EVP_EncryptFinal_ex(context.get(), bytes(ciphertext + written), &finalWritten) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, ciphertext + plaintext.size()) !=
          1) {
    throw std::runtime_error("The file could not be encrypted.");
  }
  return file;
}

void ProtectedFileCipher::sealStream(QIODevice& plaintext, QIODevice& file, const QByteArray& key,
                                     const QByteArray& associatedData) {
  requireKey(key);
  // A short write counts as a failure. A throw part way leaves the bytes already written in
  // `file`, without a tag, so the caller has to discard them.
  const auto put = [&file](const char* data, qint64 size) {
    if (size > 0 && file.write(data, size) != size)
      throw std::runtime_error("The protected file could not be written.");
  };
  const QByteArray nonce = secureRandomBytes(kNonceBytes);
  put(kMagic, sizeof kMagic);
  put(&kVersion, 1);
  put(nonce.constData(), nonce.size());

  auto context = newContext();
  int written = 0;
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_EncryptInit_ex(context.get(), nullptr, nullptr, bytes(key), bytes(nonce)) != 1 ||
      (!associatedData.isEmpty() && EVP_EncryptUpdate(context.get(), nullptr, &written, bytes(associatedData),
                                                      length(associatedData.size())) != 1)) {
    throw std::runtime_error("The file could not be encrypted.");
  }
  // GCM gives out as many bytes as it takes in.
  constexpr qint64 chunk = qint64(1) << 20;
  // Both buffers serve every round. A plaintext of 2.5 MiB takes reads of 1,048,576, 1,048,576 and
  // 524,288 bytes, and the read after those returns 0 and ends the loop.
  QByteArray in(chunk, Qt::Uninitialized);
  QByteArray out(chunk, Qt::Uninitialized);
  while (true) {
    const qint64 read = plaintext.read(in.data(), chunk);
    if (read < 0) throw std::runtime_error("The file to protect could not be read.");
    if (read == 0) break;
    if (EVP_EncryptUpdate(context.get(), bytes(out.data()), &written, bytes(in), int(read)) != 1)
      throw std::runtime_error("The file could not be encrypted.");
    put(out.constData(), written);
  }
  char tag[kTagBytes];
  if (EVP_EncryptFinal_ex(context.get(), bytes(out.data()), &written) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, kTagBytes, tag) != 1) {
    throw std::runtime_error("The file could not be encrypted.");
  }
  put(out.constData(), written);
  // The tag covers everything before it, so it can only be written last.
  put(tag, kTagBytes);
}

QByteArray ProtectedFileCipher::open(const QByteArray& file, const QByteArray& key,
                                     const QByteArray& associatedData) {
  requireKey(key);
  // The size is checked first: it makes at(4) and the pointers below stay inside the file. The
  // minimum of 33 bytes is a file with empty plaintext.
  if (file.size() < kMinimumFileBytes || !file.startsWith(QByteArray(kMagic, 4)) || file.at(4) != kVersion) {
    throw CacheProtectionException(CacheMessages::damaged());
  }
  const char* nonce = file.constData() + kHeaderBytes;
  const char* ciphertext = nonce + kNonceBytes;
  // A file of 133 bytes holds 133 - 33 = 100 bytes of ciphertext, and the plaintext is as long.
  const qsizetype ciphertextBytes = file.size() - kMinimumFileBytes;
  QByteArray tag = file.right(kTagBytes);
  QByteArray plaintext(ciphertextBytes, Qt::Uninitialized);

  auto context = newContext();
  int written = 0;
  int finalWritten = 0;
  // Failures in these steps come from OpenSSL and are reported as a runtime error, not as damage.
  // The expected tag has to be set before the final call, which compares it.
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN, kNonceBytes, nullptr) != 1 ||
      EVP_DecryptInit_ex(context.get(), nullptr, nullptr, bytes(key),
                         reinterpret_cast<const unsigned char*>(nonce)) != 1 ||
      (!associatedData.isEmpty() && EVP_DecryptUpdate(context.get(), nullptr, &written, bytes(associatedData),
                                                      length(associatedData.size())) != 1) ||
      EVP_DecryptUpdate(context.get(), bytes(plaintext.data()), &written,
                        reinterpret_cast<const unsigned char*>(ciphertext), length(ciphertextBytes)) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, kTagBytes, tag.data()) != 1) {
    throw std::runtime_error("The file could not be decrypted.");
  }
  // Nothing of the plaintext is handed out unless the tag proves the file whole.
  if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext.data() + written), &finalWritten) != 1) {
    // A wrong key, other associated data and a changed byte all end here and look alike. The bytes
    // decrypted so far are wiped, since nothing vouches for them.
    plaintext.fill('\0');
    throw CacheProtectionException(CacheMessages::damaged());
  }
  return plaintext;
}

}  // namespace quorvel
