/*
 * Locates, reads and extends the word file of one language. Loading and appending share one
 * whole-file read that refuses a file which is too large, of odd size or malformed, so a word is
 * appended only to a file that parsed. Each call opens the file anew and keeps nothing in memory
 * afterwards.
 */
#include "host/win32/user_dictionary_file.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <algorithm>

#include "host/common/user_dictionary_format.h"

namespace quorvel {
namespace {

// Closes the file on every path.
class FileHandle {
 public:
  explicit FileHandle(HANDLE handle) : _handle(handle) {}
  ~FileHandle() {
    if (valid()) ::CloseHandle(_handle);
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  // Both failure values are covered: CreateFileW gives INVALID_HANDLE_VALUE, while some other
  // Windows calls give null.
  [[nodiscard]] bool valid() const { return _handle != INVALID_HANDLE_VALUE && _handle != nullptr; }
  [[nodiscard]] HANDLE get() const { return _handle; }

 private:
  HANDLE _handle;
};

// A view without a copy, usable only while the string lives. On Windows both character types are
// 16 bits wide, so the length carries over unchanged.
std::u16string_view units(const std::wstring& text) {
  return {reinterpret_cast<const char16_t*>(text.data()), text.size()};
}

}  // namespace

std::wstring RoamingAppDataFolder() {
  PWSTR path = nullptr;
  std::wstring folder;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)) && path != nullptr) {
    folder = path;
  }
  ::CoTaskMemFree(path);
  return folder;
}

std::wstring UserDictionaryPath(const std::wstring& roamingFolder, const std::wstring& language) {
  if (roamingFolder.empty()) return {};
  std::wstring path = roamingFolder;
  if (path.back() != L'\\' && path.back() != L'/') path += L'\\';
  return path + L"Microsoft\\Spelling\\" + language + L"\\quorvel.dic";
}

bool ReadDictionaryWords(HANDLE file, std::vector<std::wstring>& words) {
  LARGE_INTEGER size{};
  // Checked before any memory is taken. The content is 16-bit units, so an odd size such as 7
  // bytes cannot be whole. On this return the caller's words are still the old ones.
  if (!::GetFileSizeEx(file, &size) || size.QuadPart < 0 ||
      static_cast<std::uint64_t>(size.QuadPart) > kMaxUserDictionaryBytes || size.QuadPart % 2 != 0) {
    return false;
  }
  words.clear();
  if (size.QuadPart == 0) return true;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
  DWORD read = 0;
  if (!::ReadFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
      read != bytes.size()) {
    return false;
  }
  // This is the overload that takes bytes, not a recursive call.
  const auto parsed = quorvel::ReadDictionaryWords(bytes);
  if (!parsed) return false;
  for (const auto& word : *parsed)
    words.emplace_back(reinterpret_cast<const wchar_t*>(word.data()), word.size());
  return true;
}

bool LoadUserDictionaryWords(const std::wstring& path, std::vector<std::wstring>& words) {
  words.clear();
  if (path.empty()) return false;
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) {
    // Read at once, before another call can replace it. Errors such as a sharing violation stay
    // failures, so a locked file is not taken for an empty one.
    const DWORD error = ::GetLastError();
    // Nothing learned yet: nothing to load.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  return ReadDictionaryWords(file.get(), words);
}

bool AppendToUserDictionary(const std::wstring& path, const std::wstring& word) {
  if (path.empty()) return false;
  const std::wstring folder = path.substr(0, path.find_last_of(L'\\'));
  const int created = ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  if (created != ERROR_SUCCESS && created != ERROR_ALREADY_EXISTS && created != ERROR_FILE_EXISTS)
    return false;

  // Read access is needed because the duplicate check uses the same handle. Sharing for reading
  // only keeps other writers out between that check and the write.
  FileHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file.valid()) return false;
  std::vector<std::wstring> words;
  if (!ReadDictionaryWords(file.get(), words)) return false;
  if (std::find(words.begin(), words.end(), word) != words.end()) return true;

  LARGE_INTEGER oldSize{};
  // Moving to the end also yields the old size, which is the point to cut back to if the write
  // fails.
  if (!::SetFilePointerEx(file.get(), LARGE_INTEGER{}, &oldSize, FILE_END)) return false;
  const auto line = DictionaryLine(units(word), static_cast<std::uint64_t>(oldSize.QuadPart));
  if (!line) return false;
  DWORD written = 0;
  // A failed flush is handled like a short write, even though every byte was accepted.
  if (!::WriteFile(file.get(), line->data(), static_cast<DWORD>(line->size()), &written, nullptr) ||
      written != line->size() || !::FlushFileBuffers(file.get())) {
    ::SetFilePointerEx(file.get(), oldSize, nullptr, FILE_BEGIN);
    ::SetEndOfFile(file.get());
    return false;
  }
  return true;
}

}  // namespace quorvel
