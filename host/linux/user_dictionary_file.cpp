/*
 * Reads the whole file and checks it against the format rules for loading and again for each
 * append, so changes made on disk since the last call are seen. No value means unusable, an empty
 * list means no words, and callers must keep the two apart.
 */
#include "host/linux/user_dictionary_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

#include <unistd.h>

#include "host/common/user_dictionary_format.h"

namespace quorvel {
namespace {

std::optional<std::vector<std::u16string>> readWords(QFile& file) {
  if (static_cast<std::uint64_t>(file.size()) > kMaxUserDictionaryBytes) return std::nullopt;
  const QByteArray bytes = file.readAll();
  // readAll() returns no error, so a failed or short read shows only in the size.
  if (bytes.size() != file.size()) return std::nullopt;
  return ReadDictionaryWords(std::span(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                       static_cast<std::size_t>(bytes.size())));
}

std::u16string toUtf16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), text.size());
}

}  // namespace

QString UserDictionaryPath(const QString& root, const QString& languageTag) {
  if (root.isEmpty()) return {};
  return QDir(root).filePath(languageTag + QLatin1Char('/') + QString::fromLatin1(kUserDictionaryFileName));
}

std::optional<QStringList> LoadUserDictionaryWords(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  QFile file(path);
  // Asked before opening, because a failed open alone would not tell a missing file from an
  // unreadable one.
  if (!file.exists()) return QStringList();
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const auto words = readWords(file);
  if (!words) return std::nullopt;
  QStringList out;
  for (const auto& word : *words) {
    out.push_back(QString(reinterpret_cast<const QChar*>(word.data()), static_cast<qsizetype>(word.size())));
  }
  return out;
}

bool AppendToUserDictionary(const QString& path, const QString& word) {
  if (path.isEmpty()) return false;
  if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
  QFile file(path);
  // ReadWrite creates a missing file and keeps the content of an existing one.
  if (!file.open(QIODevice::ReadWrite)) return false;
  const auto words = readWords(file);
  if (!words) return false;
  const auto unit = toUtf16(word);
  if (std::find(words->begin(), words->end(), unit) != words->end()) return true;

  const qint64 oldSize = file.size();
  const auto line = DictionaryLine(unit, static_cast<std::uint64_t>(oldSize));
  if (!line || !file.seek(oldSize)) return false;
  const auto length = static_cast<qint64>(line->size());
  // QFile buffers, so flush() must hand the bytes to the system before fsync() can push them to
  // the disk.
  const bool written = file.write(reinterpret_cast<const char*>(line->data()), length) == length &&
                       file.flush() && ::fsync(file.handle()) == 0;
  if (!written) {
    // Part of a line, without its line feed, would make later reads refuse the whole file.
    file.resize(oldSize);
    return false;
  }
  return true;
}

}  // namespace quorvel
