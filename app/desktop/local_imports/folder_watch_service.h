#pragma once

// Imports the PDFs that appear in one folder chosen by the user into the
// Inbox of one chosen project, while a user is signed in. A file counts as
// finished once two readings of its size and time 2 s apart agree, it begins
// with the PDF signature, ends with the end-of-file marker and the PDF engine
// opens it with at least one page (off the event loop). What was imported is
// remembered by path with its SHA-256, so a file is not imported twice, and
// the capture must copy exactly the bytes that were checked (the same
// SHA-256), so a file that changed since is never uploaded.
//
// Nothing of it stalls the event loop or holds files whole: the first scan
// walks the tree on a worker and settles what it found under one timer, a
// settled file is checked in one streamed pass on a worker, and at most
// importsAtOnce files are being checked and copied at any time, the rest
// waiting in order as paths.
//
// The watch is careful with what it is given: links are never followed, a
// file above the size cap is never read into memory, a missing folder (an
// unmounted drive) is reported and never created, and nothing is imported
// into a project the signed-in account cannot add papers to. At sign-out the
// watched project is cleared, so the next account's files never go to the
// previous account's project.

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "data/async/shared_run.h"
#include "data/clock.h"
#include "desktop/state/signed_in_coordinators.h"
#include "features/capture/watched_file_records.h"
#include "features/capture/watched_tree_scan.h"
#include "services/write_queue.h"

namespace quorvel {

class DesktopServices;
class DirectoryWatch;

class FolderWatchService final : public QObject, public SignedInCoordinator {
  Q_OBJECT

 public:
  static constexpr Clock::Duration settleDelay = std::chrono::seconds(2);
  // Larger files are reported, never read: the cap of every import.
  static constexpr qint64 maximumFileBytes = WriteQueue::maximumCaptureBytes;
  static constexpr std::size_t importsAtOnce = 2;
  static inline const QString watchFailedMessage =
      QStringLiteral("Could not watch this folder. Check folder access and try again.");

  // Whether the PDF engine opens the file with at least one page.
  using Readable = std::function<QCoro::Task<bool>(QString path)>;

  explicit FolderWatchService(DesktopServices& services, Readable readable = {}, QObject* parent = nullptr);
  ~FolderWatchService() override;

  // Follows the preferences and sets the watch up.
  QCoro::Task<> start() override;
  // Disposes.
  void stop() override { dispose(); }
  void dispose();

  [[nodiscard]] const std::optional<QString>& watchedPath() const { return _watchedPath; }
  [[nodiscard]] bool watching() const { return _watch != nullptr; }
  [[nodiscard]] qsizetype settlingCount() const { return static_cast<qsizetype>(_settling.size()); }
  // Scanned files whose second reading is under way, and settled files
  // waiting for their import or being imported.
  [[nodiscard]] qsizetype importsUnderWay() const {
    return static_cast<qsizetype>(_waiting.size() + _running.size()) + _checkingBatches;
  }

  // A file under the watched folder was added or changed.
  void fileEvent(const QString& path);

 private:
  struct Settling {
    qint64 token = 0;
    qint64 accountGeneration = 0;
  };
  using Status = WatchedFileStatus;
  struct Ticket {
    QString project;
    qint64 accountGeneration = 0;
    qint64 generation = 0;
  };

  QCoro::Task<> reconfigure();
  void teardown();
  void watchFailure();
  void fileFailure(const QString& path, const QString& message);
  void sample(const QString& path, qint64 token);
  void check(const QString& path, qint64 token, Status earlier);
  [[nodiscard]] bool stillSettling(const QString& path, qint64 token) const;
  void settleFailure(const QString& path, qint64 token);
  // One timer for the files a scan found; their second readings are taken
  // on a worker.
  struct Batched {
    QString path;
    qint64 token = 0;
    Status status;
  };
  void settleBatch(const QList<WatchedFile>& files);
  QCoro::Task<> checkBatch(std::vector<Batched> batch);
  void maybeImport(const QString& path);
  void pumpImports();
  QCoro::Task<> runImport(QString path, Ticket ticket);
  QCoro::Task<> importFile(QString path, Ticket ticket);
  [[nodiscard]] bool current(const Ticket& ticket) const;
  QCoro::Task<> remember(QString path, qint64 size, QDateTime modified, QString sha,
                         qint64 accountGeneration);

  DesktopServices& _services;
  WatchedFileRecords _records;
  Readable _readable;
  std::unique_ptr<DirectoryWatch> _watch;
  std::optional<QString> _watchedPath;
  std::optional<QString> _watchedProject;
  std::map<QString, std::unique_ptr<TimerHandle>> _settleTimers;
  std::map<QString, Settling> _settling;
  std::vector<std::unique_ptr<TimerHandle>> _batchTimers;
  qsizetype _checkingBatches = 0;
  // Settled paths in the order they settled, with what they settled under;
  // a path is in at most one entry, and imports of one path never overlap.
  struct Waiting {
    QString path;
    Ticket ticket;
  };
  std::deque<Waiting> _waiting;
  std::set<QString> _running;
  qint64 _nextToken = 0;
  qint64 _generation = 0;
  bool _disposed = false;
  bool _started = false;
  QMetaObject::Connection _preferencesConnection;
};

}  // namespace quorvel
