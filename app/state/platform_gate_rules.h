#pragma once

// The service's own gate rules, kept on this computer so that a request the
// service would refuse is refused before it is sent: which writes stay open
// during maintenance, add papers, need an AI capability or a confirmed e-mail
// address, and which writes wait for the updated Terms to be accepted.

#include <QString>

namespace quorvel {

// The AI capability a write needs; processing needs both generation and
// embeddings.
enum class AiNeed { none, generation, embeddings, processing };

// One write the service gates. A rule names only what sets it apart; every
// other field keeps its default.
struct WriteRule {
  const char* method = "";
  // Matches the whole path; "{id}" stands for one path segment.
  const char* pattern = "";
  bool openInMaintenance = false;
  bool addsPapers = false;
  AiNeed ai = AiNeed::none;
  bool needsConfirmedEmail = false;
};

// The first rule for the request, or null when no rule names it. `method` is in
// upper case and `path` is the request's path alone, without the API prefix.
[[nodiscard]] const WriteRule* writeRuleFor(const QString& method, const QString& path);

// Whether the write waits for the updated Terms to be accepted.
[[nodiscard]] bool termsGated(const QString& method, const QString& path);

}  // namespace quorvel
