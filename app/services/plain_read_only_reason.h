#pragma once

namespace quorvel {

// Why a Plain document is shown read-only: an older format only the browser
// converts, formatting this version cannot edit, or content nested deeper
// than the editor reads.
enum class PlainReadOnlyReason { needsBrowser, unsupported, tooDeep };

}  // namespace quorvel
