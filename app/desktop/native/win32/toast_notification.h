#pragma once

// The toast notification's two ends that need no notification service: the
// toast XML (title, body, and the launch arguments that carry the
// notification's id and payload back), and the decoding of the arguments an
// activation hands the program.

#include <cstdint>
#include <optional>
#include <string>

namespace quorvel {

struct ToastActivation {
  std::int64_t id = 0;
  std::wstring payload;
  bool operator==(const ToastActivation&) const = default;
};

// "id=<decimal>&payload=<percent-encoded UTF-8>".
std::wstring ToastLaunchArguments(std::int64_t id, const std::wstring& payload);
// The toast document; every text is XML-escaped.
std::wstring ToastXml(std::int64_t id, const std::wstring& title, const std::wstring& body,
                      const std::wstring& payload);
// The activation of launch arguments; none for arguments that are not ours.
std::optional<ToastActivation> DecodeToastActivation(const std::wstring& arguments);

}  // namespace quorvel
