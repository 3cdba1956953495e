/*
 * Runs one qtkeychain job for each read, write or remove and turns its error code into a result or
 * a CacheKeyStoreError. Outside Windows a call first waits for the gate, then makes its job,
 * starts it, suspends until the finished signal and only then looks at the error. The job belongs
 * to a JobPtr inside the coroutine, so it outlives that wait.
 */
#include "data/store/platform_cache_key_store.h"

#include <QCoroSignal>

#include <qt6keychain/keychain.h>

#include <memory>

namespace quorvel {

namespace {

struct JobDeleter {
  // The coroutine can resume from within the job's own finished signal, so the job is left to the
  // event loop to delete, not destroyed under its sender.
  void operator()(QKeychain::Job* job) const { job->deleteLater(); }
};

template <class JobType>
using JobPtr = std::unique_ptr<JobType, JobDeleter>;

template <class JobType>
JobPtr<JobType> makeJob(const QString& service, const QString& name) {
  JobPtr<JobType> job(new JobType(service));
  // error() and textData() are read after the job has finished, so it must not delete itself;
  // JobPtr frees it.
  job->setAutoDelete(false);
  // Secrets stay in the secure storage or nowhere: never a plain-text file.
  job->setInsecureFallback(false);
  job->setKey(name);
  return job;
}

// Starts the job and resumes when it has finished.
QCoro::Task<> finish(QKeychain::Job* job) {
  job->start();
  co_await qCoro(job, &QKeychain::Job::finished);
}

QString describe(const QKeychain::Job& job, const char* what) {
  // One arg() call fills all three places, so a "%1" inside a key or an error text is not replaced
  // in turn.
  return QStringLiteral("The secure storage could not %1 \"%2\": %3")
      .arg(QString::fromLatin1(what), job.key(), job.errorString());
}

}  // namespace

PlatformCacheKeyStore::PlatformCacheKeyStore(QString service, LinuxKeyStoreGate* gate)
    : _service(std::move(service)), _gate(gate ? gate : &defaultLinuxGate()) {}

LinuxKeyStoreGate& PlatformCacheKeyStore::defaultLinuxGate() {
  static LinuxKeyStoreGate* gate = new LinuxKeyStoreGate(true);
  return *gate;
}

QCoro::Task<> PlatformCacheKeyStore::waitForGate() {
#ifndef Q_OS_WIN
  // The QPointer turns null if the gate is destroyed; the wait is then skipped.
  if (_gate) co_await _gate->ready();
#else
  co_return;
#endif
}

QCoro::Task<std::optional<QString>> PlatformCacheKeyStore::read(QString name) {
  co_await waitForGate();
  auto job = makeJob<QKeychain::ReadPasswordJob>(_service, name);
  co_await finish(job.get());
  switch (job->error()) {
    case QKeychain::NoError:
      co_return job->textData();
    case QKeychain::EntryNotFound:
#ifndef Q_OS_WIN
      // A locked collection hides its items and answers "not found"; only an
      // unlocked or absent one makes the answer true.
      if (_gate) co_await _gate->confirmAbsent();
#endif
      co_return std::nullopt;
    default:
      throw CacheKeyStoreError(describe(*job, "read"));
  }
}

QCoro::Task<> PlatformCacheKeyStore::write(QString name, QString value) {
  co_await waitForGate();
  auto job = makeJob<QKeychain::WritePasswordJob>(_service, name);
  job->setTextData(value);
  co_await finish(job.get());
  if (job->error() != QKeychain::NoError) throw CacheKeyStoreError(describe(*job, "store"));
}

QCoro::Task<> PlatformCacheKeyStore::remove(QString name) {
  co_await waitForGate();
  auto job = makeJob<QKeychain::DeletePasswordJob>(_service, name);
  co_await finish(job.get());
  // A missing entry counts as removed, so removing twice succeeds.
  if (job->error() != QKeychain::NoError && job->error() != QKeychain::EntryNotFound) {
    throw CacheKeyStoreError(describe(*job, "delete"));
  }
}

QCoro::Task<std::optional<QString>> PlatformCacheKeyStore::place() {
#ifdef Q_OS_WIN
  co_return QStringLiteral("Windows Credential Manager");
#else
  co_await waitForGate();
  if (!_gate) co_return std::nullopt;
  co_return co_await _gate->keyRingPlace();
#endif
}

}  // namespace quorvel
