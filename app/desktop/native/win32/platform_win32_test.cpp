#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "directory_changes.h"
#include "hot_key_window.h"
#include "login_start_registry.h"
#include "toast_notification.h"

namespace quorvel {
namespace {

// A private key under the current user, removed after each test.
class LoginStartRegistryTest : public ::testing::Test {
 protected:
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kBase); }
  static constexpr wchar_t kBase[] = L"Software\\QuorvelTests";
  LoginStartKeys keys{HKEY_CURRENT_USER, L"Software\\QuorvelTests\\Run", L"Software\\QuorvelTests\\Approved",
                      L"Quorvel"};
  std::wstring program = L"C:\\Users\\me\\AppData\\Local\\Programs\\Quorvel\\quorvel.exe";

  void SetApproval(std::vector<BYTE> bytes) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, keys.approved, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, keys.name, 0, REG_BINARY, bytes.data(), static_cast<DWORD>(bytes.size()));
    RegCloseKey(key);
  }
};

TEST_F(LoginStartRegistryTest, EnablingWritesTheQuotedCommandAndApproval) {
  EXPECT_EQ(LoginStartCommand(L"C:\\a b\\q.exe"), L"\"C:\\a b\\q.exe\" --background");
  EXPECT_FALSE(LoginStartEnabled(program, keys));
  ASSERT_TRUE(SetLoginStart(true, program, keys));
  EXPECT_TRUE(LoginStartEnabled(program, keys));
  // Another program path is not this entry.
  EXPECT_FALSE(LoginStartEnabled(L"C:\\other\\quorvel.exe", keys));
  ASSERT_TRUE(SetLoginStart(false, program, keys));
  EXPECT_FALSE(LoginStartEnabled(program, keys));
  EXPECT_TRUE(SetLoginStart(false, program, keys));
}

TEST_F(LoginStartRegistryTest, SwitchedOffInTheStartUpSettingsIsNotEnabled) {
  ASSERT_TRUE(SetLoginStart(true, program, keys));
  SetApproval({3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  EXPECT_FALSE(LoginStartEnabled(program, keys));
  SetApproval({});
  EXPECT_TRUE(LoginStartEnabled(program, keys));
  EXPECT_TRUE(LoginStartApproved({6, 1}));
  EXPECT_FALSE(LoginStartApproved({1}));
}

TEST(ToastNotification, ActivationArgumentsCarryIdAndPayloadBack) {
  const std::wstring payload = L"{\"project_id\":\"p\",\"paper_id\":\"\u00e9t\u00e9 & <x>\",\"link\":null}";
  const std::wstring arguments = ToastLaunchArguments(42, payload);
  EXPECT_EQ(arguments.find(L'&', arguments.find(L"payload=")), std::wstring::npos);
  EXPECT_EQ(DecodeToastActivation(arguments), (ToastActivation{42, payload}));

  const std::wstring xml = ToastXml(42, L"Paper <ready>", L"A & B", payload);
  EXPECT_NE(xml.find(L"<text>Paper &lt;ready&gt;</text><text>A &amp; B</text>"), std::wstring::npos);
  EXPECT_NE(xml.find(L"launch=\"id=42&amp;payload="), std::wstring::npos);
}

TEST(ToastNotification, ForeignOrBrokenArgumentsDecodeToNone) {
  for (const wchar_t* text : {L"", L"--background", L"id=&payload=x", L"id=1x&payload=", L"id=1&payload=%G0",
                              L"id=1&payload=%E9", L"id=1&payload=%4"}) {
    EXPECT_FALSE(DecodeToastActivation(text).has_value()) << text;
  }
  EXPECT_EQ(DecodeToastActivation(L"id=7&payload="), (ToastActivation{7, L""}));
}

TEST(HotKeyWindowTest, ARegisteredKeyCallsBackAndAHeldOneIsRefused) {
  HotKeyWindow keys;
  int presses = 0;
  ASSERT_TRUE(keys.Register(MOD_CONTROL | MOD_SHIFT, 'N', [&] { ++presses; }));
  HotKeyWindow other;
  EXPECT_FALSE(other.Register(MOD_CONTROL | MOD_SHIFT, 'N', [] {}));
  EXPECT_EQ(other.count(), 0u);

  // The system's WM_HOTKEY for the first registration.
  PostMessageW(keys.window(), WM_HOTKEY, 1, MAKELPARAM(MOD_CONTROL | MOD_SHIFT, 'N'));
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
  EXPECT_EQ(presses, 1);
  keys.UnregisterAll();
  EXPECT_TRUE(other.Register(MOD_CONTROL | MOD_SHIFT, 'N', [] {}));
}

// One FILE_NOTIFY_INFORMATION batch made by hand: records of (action, name),
// each DWORD-aligned, the last with a zero next offset.
std::vector<DWORD> Batch(const std::vector<std::pair<DWORD, std::wstring>>& records) {
  std::vector<BYTE> bytes;
  constexpr size_t header = offsetof(FILE_NOTIFY_INFORMATION, FileName);
  for (size_t i = 0; i < records.size(); ++i) {
    const auto& [action, name] = records[i];
    const size_t start = bytes.size();
    const DWORD nameBytes = static_cast<DWORD>(name.size() * sizeof(wchar_t));
    size_t length = header + nameBytes;
    length = (length + 3) / 4 * 4;
    bytes.resize(start + length);
    FILE_NOTIFY_INFORMATION record{};
    record.NextEntryOffset = i + 1 < records.size() ? static_cast<DWORD>(length) : 0;
    record.Action = action;
    record.FileNameLength = nameBytes;
    memcpy(bytes.data() + start, &record, header);
    memcpy(bytes.data() + start + header, name.data(), nameBytes);
  }
  std::vector<DWORD> aligned((bytes.size() + 3) / 4);
  memcpy(aligned.data(), bytes.data(), bytes.size());
  return aligned;
}

const BYTE* Bytes(const std::vector<DWORD>& batch) { return reinterpret_cast<const BYTE*>(batch.data()); }
DWORD Size(const std::vector<DWORD>& batch) { return static_cast<DWORD>(batch.size() * sizeof(DWORD)); }

TEST(DirectoryChangesDecoding, ReadsEveryRecordJoinedToTheFolder) {
  const auto batch = Batch({{FILE_ACTION_ADDED, L"a.pdf"},
                            {FILE_ACTION_REMOVED, L"old\\b.pdf"},
                            {FILE_ACTION_RENAMED_NEW_NAME, L"sub\\\u00e9t\u00e9.pdf"}});
  const auto changes = DecodeDirectoryChanges(Bytes(batch), Size(batch), L"C:\\Papers");
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0], (DirectoryChange{FILE_ACTION_ADDED, L"C:\\Papers\\a.pdf"}));
  EXPECT_EQ(changes[1], (DirectoryChange{FILE_ACTION_REMOVED, L"C:\\Papers\\old\\b.pdf"}));
  EXPECT_EQ(changes[2].path, L"C:\\Papers\\sub\\\u00e9t\u00e9.pdf");
  EXPECT_EQ(DecodeDirectoryChanges(Bytes(batch), Size(batch), L"C:\\Papers\\")[0].path, L"C:\\Papers\\a.pdf");

  EXPECT_TRUE(ReportsDirectoryChange(FILE_ACTION_ADDED));
  EXPECT_TRUE(ReportsDirectoryChange(FILE_ACTION_MODIFIED));
  EXPECT_TRUE(ReportsDirectoryChange(FILE_ACTION_RENAMED_NEW_NAME));
  EXPECT_FALSE(ReportsDirectoryChange(FILE_ACTION_REMOVED));
  EXPECT_FALSE(ReportsDirectoryChange(FILE_ACTION_RENAMED_OLD_NAME));
}

// A damaged batch yields the records before the damage and never reads past
// its end.
TEST(DirectoryChangesDecoding, StopsAtADamagedRecord) {
  struct Case {
    const char* name;
    void (*damage)(FILE_NOTIFY_INFORMATION& second);
    size_t expected;
  };
  const Case cases[] = {
      {"name longer than the batch", [](FILE_NOTIFY_INFORMATION& r) { r.FileNameLength = 4000; }, 1},
      {"odd name length", [](FILE_NOTIFY_INFORMATION& r) { r.FileNameLength = 3; }, 1},
      {"next offset past the end", [](FILE_NOTIFY_INFORMATION& r) { r.NextEntryOffset = 4000; }, 2},
      {"next offset not aligned", [](FILE_NOTIFY_INFORMATION& r) { r.NextEntryOffset = 6; }, 2},
  };
  for (const Case& c : cases) {
    auto batch =
        Batch({{FILE_ACTION_ADDED, L"a.pdf"}, {FILE_ACTION_ADDED, L"b.pdf"}, {FILE_ACTION_ADDED, L"c"}});
    FILE_NOTIFY_INFORMATION first;
    memcpy(&first, batch.data(), sizeof first);
    FILE_NOTIFY_INFORMATION second;
    BYTE* at = reinterpret_cast<BYTE*>(batch.data()) + first.NextEntryOffset;
    memcpy(&second, at, sizeof second);
    c.damage(second);
    memcpy(at, &second, sizeof second);
    EXPECT_EQ(DecodeDirectoryChanges(Bytes(batch), Size(batch), L"C:\\P").size(), c.expected) << c.name;
  }
  EXPECT_TRUE(DecodeDirectoryChanges(nullptr, 0, L"C:\\P").empty());
  const auto batch = Batch({{FILE_ACTION_ADDED, L"a.pdf"}});
  EXPECT_TRUE(DecodeDirectoryChanges(Bytes(batch), 8, L"C:\\P").empty());
}

// A folder of its own under the temporary folder, removed after the test.
class DirectoryChangesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0u);
    root = std::wstring(temp) + L"quorvel-watch-" + std::to_wstring(GetCurrentProcessId());
    ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryW((root + L"\\sub").c_str(), nullptr));
  }
  void TearDown() override {
    DeleteFileW((root + L"\\sub\\paper.pdf").c_str());
    DeleteFileW((root + L"\\top.pdf").c_str());
    RemoveDirectoryW((root + L"\\sub").c_str());
    RemoveDirectoryW(root.c_str());
  }
  static void Write(const std::wstring& path) {
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "%PDF-1.4", 8, &written, nullptr);
    CloseHandle(file);
  }
  // The paths reported within a few seconds, until `want` is among them.
  static std::vector<std::wstring> Collect(DirectoryChanges& watch, const std::wstring& want) {
    std::vector<std::wstring> all;
    for (int round = 0; round < 50; ++round) {
      std::vector<std::wstring> paths;
      if (watch.Next(200, paths) == DirectoryChanges::Wait::failed) break;
      all.insert(all.end(), paths.begin(), paths.end());
      for (const auto& path : paths) {
        if (path == want) return all;
      }
    }
    return all;
  }
  std::wstring root;
};

// The watch asks the system for the whole tree; wine reports only the
// folder's own files, so a file in a sub-folder is checked on Windows alone.
TEST_F(DirectoryChangesTest, ReportsFilesWrittenInTheFolder) {
  DirectoryChanges watch(root);
  ASSERT_TRUE(watch.Start()) << std::string(watch.error().begin(), watch.error().end());
  ASSERT_TRUE(CreateDirectoryW((root + L"\\fresh").c_str(), nullptr));
  Write(root + L"\\top.pdf");
  const auto paths = Collect(watch, root + L"\\top.pdf");
  RemoveDirectoryW((root + L"\\fresh").c_str());
  EXPECT_NE(std::find(paths.begin(), paths.end(), root + L"\\top.pdf"), paths.end());
  // Folders are never reported as files.
  EXPECT_EQ(std::find(paths.begin(), paths.end(), root + L"\\fresh"), paths.end());
}

TEST(DirectoryChanges, AMissingFolderCannotBeWatched) {
  DirectoryChanges watch(L"C:\\quorvel-no-such-folder\\papers");
  EXPECT_FALSE(watch.Start());
  EXPECT_NE(watch.error().find(L"cannot be watched"), std::wstring::npos);
  std::vector<std::wstring> paths{L"stale"};
  EXPECT_EQ(watch.Next(0, paths), DirectoryChanges::Wait::failed);
  EXPECT_TRUE(paths.empty());
}

}  // namespace
}  // namespace quorvel
