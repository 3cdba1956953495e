#pragma once

namespace quorvel {

// Why a Plain document is shown read-only: an older format only the browser
// converts, or formatting this version cannot edit.
enum class PlainReadOnlyReason { needsBrowser, unsupported };

}  // namespace quorvel
