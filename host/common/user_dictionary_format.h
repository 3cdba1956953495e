#pragma once

// The user dictionary "quorvel.dic": UTF-16 little-endian text that begins
// with the byte-order mark U+FEFF, one word per line, every line (the last
// included) ended by a line feed; the program writes carriage return and line
// feed after each word. At most 16 MiB, the mark included; an empty file is
// allowed. Plain C++, shared by both forms of the host.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

inline constexpr std::uint64_t kMaxUserDictionaryBytes = 16 * 1024 * 1024;
inline constexpr char kUserDictionaryFileName[] = "quorvel.dic";

// The words of a whole file, in file order, empty lines skipped; none when the
// file breaks a rule (too large, odd size, no byte-order mark, a last line
// without a line feed, a line holding a carriage return, tab or NUL).
std::optional<std::vector<std::u16string>> ReadDictionaryWords(std::span<const std::uint8_t> file);

// The bytes to append for a word to a file of oldSize bytes: the byte-order
// mark first when the file is empty, then the word, carriage return and line
// feed. None when the file would pass the size limit.
std::optional<std::vector<std::uint8_t>> DictionaryLine(std::u16string_view word, std::uint64_t oldSize);

}  // namespace quorvel
