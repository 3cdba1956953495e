#include "host/common/spell_check_call.h"

#include <cstdint>
#include <limits>

#include "host/common/spell_check_protocol.h"

namespace quorvel {
namespace {

void fail(engine::MethodResult& result, const char* message) { result.error(kSpellCheckErrorCode, message); }

}  // namespace

std::optional<std::u16string> StrictUtf16(const std::string& utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  for (std::size_t i = 0; i < size;) {
    const unsigned char lead = bytes[i];
    if (lead < 0x80) {
      out.push_back(static_cast<char16_t>(lead));
      ++i;
      continue;
    }
    std::size_t length = 0;
    char32_t code = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
      length = 2, code = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      length = 3, code = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      length = 4, code = lead & 0x07, minimum = 0x10000;
    } else {
      return std::nullopt;
    }
    if (size - i < length) return std::nullopt;
    for (std::size_t k = 1; k < length; ++k) {
      const unsigned char next = bytes[i + k];
      if ((next & 0xC0) != 0x80) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
    if (code >= 0x10000) {
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
    i += length;
  }
  return out;
}

void AnswerSpellCall(const engine::MethodCall& call, engine::MethodResult& result,
                     SpellCheckBackend& backend) {
  const bool isCheck = call.method == "check";
  const bool isLearn = call.method == "learn";
  const bool isIgnore = call.method == "ignore";
  if (!isCheck && !isLearn && !isIgnore) return result.notImplemented();

  const auto* argument = call.arguments.find(isCheck ? "text" : "word");
  const std::string* utf8 = argument == nullptr ? nullptr : argument->string();
  if (utf8 == nullptr || (!isCheck && utf8->empty())) return fail(result, kInvalidSpellingArguments);
  if (utf8->find('\0') != std::string::npos ||
      utf8->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail(result, kInvalidSpellingArguments);
  }
  const auto text = StrictUtf16(*utf8);
  if (!text) return fail(result, kInvalidSpellingArguments);
  // A word goes into a line-based dictionary file, so it must be one line.
  if (!isCheck && text->find_first_of(u"\r\n\t") != std::u16string::npos) {
    return fail(result, kInvalidSpellingArguments);
  }
  if (isCheck && text->empty()) return result.success(engine::MessageList{});
  if (!backend.EnsureSpellChecker()) return fail(result, kNoSpellingLanguage);

  if (isCheck) return backend.Check(*text, result);
  const bool kept = isLearn ? backend.Learn(*text) : backend.Ignore(*text);
  if (!kept) return fail(result, kCouldNotUpdateSpellingDictionary);
  result.success();
}

}  // namespace quorvel
