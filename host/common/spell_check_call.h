#pragma once

// What both forms of the spell-check channel share: reading a call (which
// method, its one text argument, strictly decoded to UTF-16 so offsets count
// the units the client counts) and answering it in the order the channel
// promises: invalid arguments first, then an empty text, then a missing
// language. The forms differ only in the spell checker behind the backend.

#include <optional>
#include <string>

#include "engine/core/method_channel.h"

namespace quorvel {

// Strict UTF-8 to UTF-16: an invalid, overlong, truncated or surrogate
// sequence gives nothing. A leading byte-order mark is kept as a unit.
std::optional<std::u16string> StrictUtf16(const std::string& utf8);

class SpellCheckBackend {
 public:
  virtual ~SpellCheckBackend() = default;
  // Makes the spell checker when there is none yet; false when no language has one.
  virtual bool EnsureSpellChecker() = 0;
  // Answers the misspellings of a non-empty text.
  virtual void Check(const std::u16string& text, engine::MethodResult& result) = 0;
  // Keeps a word for good; false when it could not be kept.
  virtual bool Learn(const std::u16string& word) = 0;
  // Accepts a word for the rest of the run; false when it could not.
  virtual bool Ignore(const std::u16string& word) = 0;
};

// Answers one call of the channel: "check" {text}, "learn" {word} and
// "ignore" {word}; any other method is not implemented.
void AnswerSpellCall(const engine::MethodCall& call, engine::MethodResult& result,
                     SpellCheckBackend& backend);

}  // namespace quorvel
