/*
 * Walks a watched folder for candidate PDFs, takes their status and inspects one file's content in
 * a streamed read. The scan and the single status reading fill the same status fields, with times
 * in the store's text form, so readings taken at different moments can be compared with ==. The
 * check for the closing marker works on any seekable device, which lets the in-memory and the
 * on-disk variant share it.
 */
#include "features/capture/watched_tree_scan.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

#include "data/store/local_store.h"
#include "features/capture/reference_recognition.h"

namespace quorvel {

namespace {

bool blank(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

// Whether the last non-blank bytes of the open device are "%%EOF", read from
// the end a piece at a time (a file may end in any run of blanks).
bool endsWithCompletionMarker(QIODevice& file) {
  constexpr qint64 piece = 4096;
  QByteArray tail;  // the non-blank end found so far, at most five bytes
  qint64 end = file.size();
  while (end > 0 && tail.size() < 5) {
    const qint64 start = std::max<qint64>(0, end - piece);
    if (!file.seek(start)) return false;
    const QByteArray chunk = file.read(end - start);
    if (chunk.size() != end - start) return false;
    qsizetype at = chunk.size();
    // Blanks are skipped only until the first non-blank byte is found; after that they count as
    // content. A piece of nothing but blanks leaves the tail empty, and the skipping goes on in
    // the piece before it.
    if (tail.isEmpty()) {
      while (at > 0 && blank(chunk.at(at - 1))) --at;
    }
    const qsizetype wanted = 5 - tail.size();
    // The marker may straddle two pieces. In a file of 4099 bytes that is "%%EOF" and 4094 blanks,
    // the first read starts at byte 3 and yields "OF"; the second takes the three missing bytes
    // "%%E" and puts them in front.
    const qsizetype take = std::min(wanted, at);
    tail.prepend(chunk.mid(at - take, take));
    end = start;
  }
  return tail == "%%EOF";
}

}  // namespace

bool hasPdfCompletionMarker(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  return endsWithCompletionMarker(buffer);
}

WatchedFileStatus watchedFileStatus(const QString& path) {
  const QFileInfo info(path);
  WatchedFileStatus status;
  // isFile() follows a link to its target, so links are ruled out separately.
  status.regular = info.exists() && info.isFile() && !info.isSymLink();
  status.size = info.size();
  status.modified = LocalStore::storedTime(info.lastModified());
  return status;
}

QList<WatchedFileStatus> watchedFileStatuses(const QStringList& paths) {
  QList<WatchedFileStatus> statuses;
  statuses.reserve(paths.size());
  for (const QString& path : paths) statuses.append(watchedFileStatus(path));
  return statuses;
}

QList<WatchedFile> scanWatchedTree(const QString& folder) {
  // QDirIterator reports no error for a missing folder and just yields nothing, so without this
  // check a lost folder would look like an empty one.
  if (!QFileInfo(folder).isDir()) throw std::runtime_error("The watched folder cannot be listed.");
  QList<WatchedFile> found;
  // Below every sub-folder, never through a link and never into a hidden
  // folder.
  QDirIterator files(folder, QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot,
                     QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    const QFileInfo info = files.fileInfo();
    if (info.isSymLink() || !isCandidatePdfPath(path)) continue;
    WatchedFileStatus status;
    status.regular = info.isFile();
    status.size = info.size();
    status.modified = LocalStore::storedTime(info.lastModified());
    found.append(WatchedFile{path, status});
  }
  return found;
}

InspectedPdf inspectWatchedPdf(const QString& path, qint64 limit) {
  InspectedPdf out;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly) || file.size() > limit) return out;
  QCryptographicHash hash(QCryptographicHash::Sha256);
  constexpr qint64 piece = qint64(1) << 20;
  QByteArray buffer(piece, Qt::Uninitialized);
  QByteArray start;
  qint64 total = 0;
  while (true) {
    const qint64 got = file.read(buffer.data(), piece);
    if (got < 0) return out;
    if (got == 0) break;
    total += got;
    if (total > limit) return out;  // it grew past the limit while read
    // A read may return fewer than five bytes, so the start is gathered over as many reads as it
    // takes.
    if (start.size() < 5) start.append(buffer.constData(), std::min<qint64>(got, 5 - start.size()));
    hash.addData(QByteArrayView(buffer.constData(), got));
  }
  out.read = true;
  out.signature = hasPdfSignature(start);
  // Runs after the hashing loop because it moves the read position of the same file.
  out.completionMarker = endsWithCompletionMarker(file);
  out.sha256 = QString::fromLatin1(hash.result().toHex());
  return out;
}

}  // namespace quorvel
