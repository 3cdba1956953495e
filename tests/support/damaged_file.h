#pragma once

// Damaging a file on disk for tests of what reads it back.

#include <QFile>
#include <QString>

namespace quorvel::test {

// Damages a file for certain: the byte at `offset` becomes another one.
// Writing a fixed character would leave the file as it was whenever the byte
// there already is that character (one time in 256 over ciphertext).
[[nodiscard]] inline bool flipByteAt(const QString& path, qint64 offset) {
  QFile file(path);
  if (!file.open(QIODevice::ReadWrite) || !file.seek(offset)) return false;
  char byte = 0;
  if (file.read(&byte, 1) != 1 || !file.seek(offset)) return false;
  byte = char(~byte);
  return file.write(&byte, 1) == 1 && file.flush();
}

}  // namespace quorvel::test
