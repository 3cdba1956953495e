#include "login_start_registry.h"

namespace quorvel {

namespace {

// A value of the key, or none (absent key, absent value, or a read failure).
bool ReadValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD& type, std::vector<BYTE>& bytes) {
  HKEY handle = nullptr;
  if (RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS) return false;
  DWORD size = 0;
  LSTATUS status = RegQueryValueExW(handle, name, nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    bytes.resize(size);
    status = RegQueryValueExW(handle, name, nullptr, &type, size ? bytes.data() : nullptr, &size);
    bytes.resize(size);
  }
  RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

bool WriteValue(HKEY root, const wchar_t* key, const wchar_t* name, DWORD type, const void* data,
                DWORD size) {
  HKEY handle = nullptr;
  if (RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr) != ERROR_SUCCESS) {
    return false;
  }
  const LSTATUS status = RegSetValueExW(handle, name, 0, type, static_cast<const BYTE*>(data), size);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS;
}

bool DeleteValue(HKEY root, const wchar_t* key, const wchar_t* name) {
  HKEY handle = nullptr;
  const LSTATUS opened = RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &handle);
  if (opened == ERROR_FILE_NOT_FOUND) return true;
  if (opened != ERROR_SUCCESS) return false;
  const LSTATUS status = RegDeleteValueW(handle, name);
  RegCloseKey(handle);
  return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

}  // namespace

std::wstring LoginStartCommand(const std::wstring& program) { return L"\"" + program + L"\" --background"; }

bool LoginStartApproved(const std::vector<BYTE>& value) { return value.empty() || value[0] % 2 == 0; }

bool LoginStartEnabled(const std::wstring& program, const LoginStartKeys& keys) {
  DWORD type = 0;
  std::vector<BYTE> bytes;
  if (!ReadValue(keys.root, keys.run, keys.name, type, bytes)) return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  std::wstring command(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
  while (!command.empty() && command.back() == L'\0') command.pop_back();
  if (command != LoginStartCommand(program)) return false;
  DWORD approvalType = 0;
  std::vector<BYTE> approval;
  if (!ReadValue(keys.root, keys.approved, keys.name, approvalType, approval)) return true;  // absent
  return LoginStartApproved(approval);
}

bool SetLoginStart(bool enabled, const std::wstring& program, const LoginStartKeys& keys) {
  if (!enabled) {
    const bool run = DeleteValue(keys.root, keys.run, keys.name);
    const bool approved = DeleteValue(keys.root, keys.approved, keys.name);
    return run && approved;
  }
  const std::wstring command = LoginStartCommand(program);
  const BYTE approval[12] = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  return WriteValue(keys.root, keys.run, keys.name, REG_SZ, command.c_str(),
                    static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t))) &&
         WriteValue(keys.root, keys.approved, keys.name, REG_BINARY, approval, sizeof approval);
}

}  // namespace quorvel
