#include "host/common/user_dictionary_format.h"

#include <limits>

namespace quorvel {

std::optional<std::vector<std::u16string>> ReadDictionaryWords(std::span<const std::uint8_t> file) {
  if (file.size() > kMaxUserDictionaryBytes || file.size() % 2 != 0) return std::nullopt;
  std::vector<std::u16string> words;
  if (file.empty()) return words;

  const std::size_t units = file.size() / 2;
  const auto unitAt = [&](std::size_t i) {
    return static_cast<char16_t>(file[2 * i] | (static_cast<unsigned>(file[2 * i + 1]) << 8));
  };
  if (unitAt(0) != u'\uFEFF') return std::nullopt;

  std::size_t position = 1;
  while (position < units) {
    std::size_t lineFeed = position;
    while (lineFeed < units && unitAt(lineFeed) != u'\n') ++lineFeed;
    if (lineFeed == units) return std::nullopt;  // a last line without a line feed
    std::size_t end = lineFeed;
    if (end > position && unitAt(end - 1) == u'\r') --end;
    if (end > position) {
      std::u16string line;
      line.reserve(end - position);
      for (std::size_t i = position; i < end; ++i) {
        const char16_t unit = unitAt(i);
        if (unit == u'\r' || unit == u'\t' || unit == u'\0') return std::nullopt;
        line.push_back(unit);
      }
      words.push_back(std::move(line));
    }
    position = lineFeed + 1;
  }
  return words;
}

std::optional<std::vector<std::uint8_t>> DictionaryLine(std::u16string_view word, std::uint64_t oldSize) {
  std::u16string line;
  if (oldSize == 0) line.push_back(u'\uFEFF');
  line.append(word);
  line.append(u"\r\n");
  if (line.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return std::nullopt;
  if (oldSize > kMaxUserDictionaryBytes ||
      2 * static_cast<std::uint64_t>(line.size()) > kMaxUserDictionaryBytes - oldSize) {
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(2 * line.size());
  for (const char16_t unit : line) {
    bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
  }
  return bytes;
}

}  // namespace quorvel
