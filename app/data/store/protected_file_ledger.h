#pragma once

// The protected files this process began writing, with the account generation
// each was written for. A clearing sweeps the files of the generation it
// clears; the ledger tells it which names belong to a newer one (a capture
// queued while a sign-out runs), so those stay. Shared between the event loop,
// which notes a name before the file exists, and the sweep on other threads.

#include <QHash>
#include <QString>

#include <memory>
#include <mutex>

namespace quorvel {

class ProtectedFileLedger {
 public:
  // The ledger of one store, made on first use and kept until the store
  // lets it go (its generations count from its own start).
  static std::shared_ptr<ProtectedFileLedger> of(const void* store) {
    const std::lock_guard lock(registryMutex());
    auto& ledger = registry()[store];
    if (!ledger) ledger = std::make_shared<ProtectedFileLedger>();
    return ledger;
  }
  static void release(const void* store) {
    const std::lock_guard lock(registryMutex());
    registry().remove(store);
  }

  // Noted before the file is written, so a sweep that meets the file also
  // finds its note.
  void note(const QString& name, qint64 generation) {
    const std::lock_guard lock(_mutex);
    _generations.insert(name, generation);
  }
  // Whether the file was written for a generation after `generation`.
  // A name with one more extension is the file's temporary copy while it is
  // written, and counts as the file.
  [[nodiscard]] bool newerThan(const QString& name, qint64 generation) const {
    const std::lock_guard lock(_mutex);
    for (const QString& candidate : {name, name.section(QLatin1Char('.'), 0, -2)}) {
      const auto found = _generations.constFind(candidate);
      if (found != _generations.cend() && *found > generation) return true;
    }
    return false;
  }
  // Forgets the files of `generation` and before, once they were swept.
  void forgetUpTo(qint64 generation) {
    const std::lock_guard lock(_mutex);
    _generations.removeIf([generation](const auto& entry) { return entry.value() <= generation; });
  }

 private:
  static std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
  }
  static QHash<const void*, std::shared_ptr<ProtectedFileLedger>>& registry() {
    static QHash<const void*, std::shared_ptr<ProtectedFileLedger>> ledgers;
    return ledgers;
  }

  mutable std::mutex _mutex;
  QHash<QString, qint64> _generations;
};

}  // namespace quorvel
