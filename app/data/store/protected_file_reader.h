#pragma once

// The plaintext of a protected file read as a device, a chunk at a time, so a
// large document is sent or copied without sitting in memory whole. The file
// is one authenticated message with its tag at the end: `verify` proves it
// whole in a first pass, and the reader keeps back its last chunk until its
// own pass has proved the tag again, so a file changed after the check ends in
// a read error before the end of its plaintext is handed out.

#include <QByteArray>
#include <QFile>
#include <QIODevice>

#include <memory>

namespace quorvel {

class ProtectedFileReader final : public QIODevice {
 public:
  // The plaintext is decrypted in chunks of this size; the last one is held
  // until the tag is proved.
  static constexpr qint64 kChunkBytes = qint64(64) << 10;

  ProtectedFileReader(const QString& path, QByteArray key, QByteArray associatedData,
                      QObject* parent = nullptr);
  ~ProtectedFileReader() override;

  // Reads the whole file through a reader and throws CacheProtectionException
  // "damaged" unless it is whole (short, of another format, or failing its
  // tag). Runs in bounded memory; meant for a worker thread.
  static void verify(const QString& path, const QByteArray& key, const QByteArray& associatedData);

  // Only for reading. Fails, with the damaged message as its error, for a
  // file that cannot be opened or does not start as a protected file.
  bool open(OpenMode mode) override;
  void close() override;
  [[nodiscard]] bool isSequential() const override { return false; }
  // The plaintext's size.
  [[nodiscard]] qint64 size() const override { return _plainSize; }
  // A seek backwards starts the decryption again from the file's start; one
  // forwards decrypts up to the place and drops what it passes.
  bool seek(qint64 pos) override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  bool restart();
  // Decrypts the next chunk into `_chunk`; false when the file fails.
  bool decryptNext();
  void fail();

  struct Cipher;
  QFile _file;
  QByteArray _key;
  QByteArray _associatedData;
  std::unique_ptr<Cipher> _cipher;
  qint64 _plainSize = 0;
  qint64 _decrypted = 0;  // plaintext bytes decrypted from the start
  QByteArray _chunk;      // the plaintext decrypted last and not yet handed out
  qint64 _chunkAt = 0;    // how much of `_chunk` was handed out
  bool _proved = false;   // the tag was proved in this pass
  bool _failed = false;
};

}  // namespace quorvel
