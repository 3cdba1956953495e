/*
 * Runs the dictionary functions on real files below a temporary folder named after the process, so
 * that test processes running side by side do not meet. The fixture only picks the name: appending
 * has to create the folders, and the destructor deletes them with their contents.
 */
#include "host/win32/user_dictionary_file.h"

#include <shellapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

class UserDictionaryFile : public ::testing::Test {
 protected:
  UserDictionaryFile() {
    wchar_t temp[MAX_PATH];
    ::GetTempPathW(MAX_PATH, temp);
    _roaming = std::wstring(temp) + L"quorvel-dictionary-" + std::to_wstring(::GetCurrentProcessId());
  }
  ~UserDictionaryFile() override {
    // The shell expects a list of names closed by two nulls; c_str() supplies the second.
    std::wstring from = _roaming + L'\0';
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    operation.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&operation);
  }

  std::wstring _roaming;
};

TEST_F(UserDictionaryFile, PathIsInTheLanguagesSpellingFolder) {
  EXPECT_EQ(UserDictionaryPath(L"C:\\Users\\a\\AppData\\Roaming", L"en-GB"),
            L"C:\\Users\\a\\AppData\\Roaming\\Microsoft\\Spelling\\en-GB\\quorvel.dic");
  EXPECT_EQ(UserDictionaryPath(L"", L"en-GB"), L"");
  const std::wstring roaming = RoamingAppDataFolder();
  EXPECT_FALSE(roaming.empty());
}

TEST_F(UserDictionaryFile, AppendCreatesFoldersAndKeepsEachWordOnce) {
  const std::wstring path = UserDictionaryPath(_roaming, L"en-US");
  // The old entry shows that loading empties the vector even when there is no file.
  std::vector<std::wstring> words{L"stale"};
  EXPECT_TRUE(LoadUserDictionaryWords(path, words));  // no folder yet: nothing to load
  EXPECT_TRUE(words.empty());

  EXPECT_TRUE(AppendToUserDictionary(path, L"Quorvel"));
  // This character takes two UTF-16 units, so the pair has to survive writing and reading.
  EXPECT_TRUE(AppendToUserDictionary(path, L"\U0001F600"));
  EXPECT_TRUE(AppendToUserDictionary(path, L"Quorvel"));
  // Differs from the first word in case only and is kept as a word of its own.
  EXPECT_TRUE(AppendToUserDictionary(path, L"quorvel"));
  ASSERT_TRUE(LoadUserDictionaryWords(path, words));
  EXPECT_EQ(words, (std::vector<std::wstring>{L"Quorvel", L"\U0001F600", L"quorvel"}));
}

TEST_F(UserDictionaryFile, FileTooLargeIsRefusedAndLeftAsItIs) {
  const std::wstring path = UserDictionaryPath(_roaming, L"en-US");
  ASSERT_TRUE(AppendToUserDictionary(path, L"a"));
  // Opened without sharing, so it has to be closed before the functions under test can open the
  // file.
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  LARGE_INTEGER size;
  // An even number, so the refusal cannot come from the odd-size rule.
  size.QuadPart = 16 * 1024 * 1024 + 2;
  ::SetFilePointerEx(file, size, nullptr, FILE_BEGIN);
  ::SetEndOfFile(file);
  ::CloseHandle(file);

  std::vector<std::wstring> words;
  EXPECT_FALSE(LoadUserDictionaryWords(path, words));
  EXPECT_FALSE(AppendToUserDictionary(path, L"b"));
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  ::GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes);
  EXPECT_EQ(attributes.nFileSizeLow, 16u * 1024 * 1024 + 2);
}

}  // namespace
}  // namespace quorvel
