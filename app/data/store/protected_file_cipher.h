#pragma once

// The format of a protected file: "QRVL", the version byte 1, a 12-byte nonce,
// the AES-256-GCM ciphertext and its 16-byte tag, with the file's name as
// associated data, so a file moved under another name no longer opens.

#include <QByteArray>

class QIODevice;

namespace quorvel {

class ProtectedFileCipher {
 public:
  static constexpr int kKeyBytes = 32;
  static constexpr int kNonceBytes = 12;
  static constexpr int kTagBytes = 16;
  static constexpr int kHeaderBytes = 5;
  static constexpr int kMinimumFileBytes = kHeaderBytes + kNonceBytes + kTagBytes;

  // The file's bytes for `plaintext` under `key` with a new random nonce.
  // Throws std::invalid_argument for a key of the wrong length.
  static QByteArray seal(const QByteArray& plaintext, const QByteArray& key,
                         const QByteArray& associatedData);

  // The same format for everything `plaintext` holds from where it stands,
  // read and written into `file` a chunk at a time, so a large document never
  // sits in memory whole. Throws std::runtime_error when either device fails.
  static void sealStream(QIODevice& plaintext, QIODevice& file, const QByteArray& key,
                         const QByteArray& associatedData);

  // The plaintext of a file's bytes. A short file, a wrong magic or version and
  // a failed authentication all throw CacheProtectionException "damaged"; a key
  // of the wrong length throws std::invalid_argument.
  static QByteArray open(const QByteArray& file, const QByteArray& key, const QByteArray& associatedData);
};

}  // namespace quorvel
