// The user dictionary reader over any file: the words of a file that keeps the
// rules, and then the file grown by one more line through the writer, which
// must read back as the same words plus the new one. A file the user or
// another program edited reaches the reader at every start.

#include <cstdlib>
#include <span>
#include <vector>

#include "fuzz_target.h"
#include "host/common/user_dictionary_format.h"

namespace quorvel {
namespace {}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quorvel;
  const std::span<const std::uint8_t> file(data, size);
  const std::optional<std::vector<std::u16string>> words = ReadDictionaryWords(file);
  if (!words) return 0;
  for (const std::u16string& word : *words) {
    require(!word.empty());
    for (const char16_t unit : word) require(unit != u'\n' && unit != u'\r' && unit != u'\t' && unit != 0);
  }

  const std::u16string added = u"quorvel";
  const std::optional<std::vector<std::uint8_t>> line = DictionaryLine(added, size);
  if (!line) return 0;
  std::vector<std::uint8_t> grown(file.begin(), file.end());
  grown.insert(grown.end(), line->begin(), line->end());
  const std::optional<std::vector<std::u16string>> again = ReadDictionaryWords(grown);
  require(again.has_value() && again->size() == words->size() + 1 && again->back() == added);
  require(std::equal(words->begin(), words->end(), again->begin()));
  return 0;
}
