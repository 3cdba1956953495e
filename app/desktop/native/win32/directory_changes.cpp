#include "directory_changes.h"

#include <cstddef>

namespace quorvel {

namespace {

constexpr DWORD kBufferBytes = 64 * 1024;
constexpr DWORD kFilter =
    FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_LAST_WRITE | FILE_NOTIFY_CHANGE_SIZE;

std::wstring Joined(const std::wstring& folder, const std::wstring& name) {
  if (folder.empty()) return name;
  const wchar_t last = folder.back();
  if (last == L'\\' || last == L'/') return folder + name;
  return folder + L'\\' + name;
}

bool IsPlainFile(const std::wstring& path) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  return (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
}

}  // namespace

std::vector<DirectoryChange> DecodeDirectoryChanges(const BYTE* batch, DWORD size,
                                                    const std::wstring& folder) {
  std::vector<DirectoryChange> changes;
  constexpr DWORD header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  DWORD offset = 0;
  while (offset <= size && size - offset >= header) {
    FILE_NOTIFY_INFORMATION record;
    memcpy(&record, batch + offset, header);
    const DWORD nameBytes = record.FileNameLength;
    if (nameBytes % sizeof(wchar_t) != 0 || nameBytes > size - offset - header) break;
    std::wstring name(nameBytes / sizeof(wchar_t), L'\0');
    if (nameBytes > 0) memcpy(name.data(), batch + offset + header, nameBytes);
    changes.push_back({record.Action, Joined(folder, name)});
    if (record.NextEntryOffset == 0) break;
    // Records are DWORD-aligned and move forward; anything else is damage.
    if (record.NextEntryOffset % sizeof(DWORD) != 0 || record.NextEntryOffset < header) break;
    if (record.NextEntryOffset > size - offset) break;
    offset += record.NextEntryOffset;
  }
  return changes;
}

bool ReportsDirectoryChange(DWORD action) {
  return action == FILE_ACTION_ADDED || action == FILE_ACTION_MODIFIED ||
         action == FILE_ACTION_RENAMED_NEW_NAME;
}

DirectoryChanges::DirectoryChanges(std::wstring folder)
    : _folder(std::move(folder)), _buffer(kBufferBytes / sizeof(DWORD)) {}

DirectoryChanges::~DirectoryChanges() {
  if (_directory != INVALID_HANDLE_VALUE) {
    // The read in flight writes into `_buffer`: it must end before the
    // buffer goes.
    if (_armed && CancelIoEx(_directory, &_overlapped)) {
      DWORD ignored = 0;
      GetOverlappedResult(_directory, &_overlapped, &ignored, TRUE);
    }
    CloseHandle(_directory);
  }
  if (_event) CloseHandle(_event);
}

void DirectoryChanges::Fail(const std::wstring& message) {
  _error = message;
  _armed = false;
}

bool DirectoryChanges::Start() {
  _directory = CreateFileW(_folder.c_str(), FILE_LIST_DIRECTORY,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  if (_directory == INVALID_HANDLE_VALUE) {
    Fail(L"The folder " + _folder + L" cannot be watched.");
    return false;
  }
  _event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!_event) {
    Fail(L"The folder " + _folder + L" cannot be watched.");
    return false;
  }
  return Arm();
}

bool DirectoryChanges::Arm() {
  ResetEvent(_event);
  _overlapped = OVERLAPPED{};
  _overlapped.hEvent = _event;
  if (!ReadDirectoryChangesW(_directory, _buffer.data(), kBufferBytes, TRUE, kFilter, nullptr, &_overlapped,
                             nullptr)) {
    Fail(L"The folder " + _folder + L" cannot be watched.");
    return false;
  }
  _armed = true;
  return true;
}

DirectoryChanges::Wait DirectoryChanges::Next(DWORD milliseconds, std::vector<std::wstring>& paths) {
  paths.clear();
  if (!_armed) return Wait::failed;
  const DWORD waited = WaitForSingleObject(_event, milliseconds);
  if (waited == WAIT_TIMEOUT) return Wait::timeout;
  if (waited != WAIT_OBJECT_0) {
    Fail(L"The watch of " + _folder + L" stopped working.");
    return Wait::failed;
  }
  DWORD size = 0;
  if (!GetOverlappedResult(_directory, &_overlapped, &size, FALSE)) {
    const DWORD error = GetLastError();
    Fail(error == ERROR_ACCESS_DENIED ? L"The watched folder " + _folder + L" was removed or moved."
                                      : L"The watch of " + _folder + L" stopped working.");
    return Wait::failed;
  }
  _armed = false;
  if (size == 0) {
    // The system dropped the batch: what changed meanwhile is unknown.
    Fail(L"Too many changes arrived at once; the folder must be watched again.");
    return Wait::failed;
  }
  const auto* batch = reinterpret_cast<const BYTE*>(_buffer.data());
  for (const DirectoryChange& change : DecodeDirectoryChanges(batch, size, _folder)) {
    if (!ReportsDirectoryChange(change.action) || !IsPlainFile(change.path)) continue;
    bool seen = false;
    for (const std::wstring& path : paths) seen = seen || path == change.path;
    if (!seen) paths.push_back(change.path);
  }
  if (!Arm()) return Wait::failed;
  return Wait::changes;
}

}  // namespace quorvel
