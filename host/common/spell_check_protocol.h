#pragma once

// The spell-check channel's names and answers, the same on both forms of the
// host. Its client does not show the messages; they tell apart the failures.

#include <cstddef>

namespace quorvel {

inline constexpr char kSpellCheckChannel[] = "quorvel/spellcheck";
inline constexpr char kSpellCheckErrorCode[] = "spellcheck";
inline constexpr std::size_t kMaxSpellingSuggestions = 5;

inline constexpr char kInvalidSpellingArguments[] = "Invalid spelling arguments.";
inline constexpr char kNoSpellingLanguage[] =
    "Install a spelling language in Windows Settings and try again.";
inline constexpr char kCouldNotCheckSpelling[] = "Could not check spelling.";
inline constexpr char kCouldNotReadSpellingResults[] = "Could not read spelling results.";
inline constexpr char kCouldNotReadSpellingSuggestions[] = "Could not read spelling suggestions.";
inline constexpr char kCouldNotUpdateSpellingDictionary[] = "Could not update the spelling dictionary.";

}  // namespace quorvel
