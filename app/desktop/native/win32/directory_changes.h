#pragma once

// The directory watch on Windows: ReadDirectoryChangesW over the whole tree
// of one folder, overlapped, so the caller decides how long to wait. It
// reports the files created, written or renamed into the tree; removals and
// the old names of renames are not reported, nor folders or reparse points
// (links and junctions are never taken for files of the tree). A lost batch
// (the system's buffer overflowed) is a failure: the folder must be watched
// again and read whole, as on every other system.

#include <windows.h>

#include <string>
#include <vector>

namespace quorvel {

struct DirectoryChange {
  DWORD action = 0;
  std::wstring path;  // the folder joined with the relative name
  bool operator==(const DirectoryChange&) const = default;
};

// The records of one FILE_NOTIFY_INFORMATION batch of `size` bytes, with each
// name joined to `folder`. A record whose offsets or length leave the batch
// ends the reading: what follows it cannot be trusted.
std::vector<DirectoryChange> DecodeDirectoryChanges(const BYTE* batch, DWORD size,
                                                    const std::wstring& folder);

// Whether the watch reports a change: created, written or renamed in.
bool ReportsDirectoryChange(DWORD action);

class DirectoryChanges {
 public:
  enum class Wait { changes, timeout, failed };

  explicit DirectoryChanges(std::wstring folder);
  ~DirectoryChanges();
  DirectoryChanges(const DirectoryChanges&) = delete;
  DirectoryChanges& operator=(const DirectoryChanges&) = delete;

  // False, with `error()` set, when the folder cannot be watched.
  bool Start();
  // Waits up to `milliseconds` for the next batch; on `changes`, `paths`
  // holds the files of the batch that still exist as plain files.
  Wait Next(DWORD milliseconds, std::vector<std::wstring>& paths);
  [[nodiscard]] const std::wstring& error() const { return _error; }
  [[nodiscard]] const std::wstring& folder() const { return _folder; }

 private:
  bool Arm();
  void Fail(const std::wstring& message);

  std::wstring _folder;
  std::wstring _error;
  HANDLE _directory = INVALID_HANDLE_VALUE;
  HANDLE _event = nullptr;
  OVERLAPPED _overlapped{};
  // DWORD-aligned, as the system requires of the batch.
  std::vector<DWORD> _buffer;
  bool _armed = false;
};

}  // namespace quorvel
