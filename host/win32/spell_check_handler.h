#pragma once

// The spell-check channel "quorvel/spellcheck" over the Windows Spell
// Checking API: "check" {text} answers the misspellings as {from,
// suggestions, to} in UTF-16 offsets, "learn" {word} adds a word to the user
// word list of the language and to "quorvel.dic", "ignore" {word} ignores it
// for the rest of the run. Every failure is an error with the code
// "spellcheck"; every call is answered before the handler returns.

#include <windows.h>
// The Spell Checking API's interfaces.
#include <spellcheck.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/core/method_channel.h"
#include "host/common/spell_check_call.h"
#include "host/win32/com_ref.h"

namespace quorvel {

// CoCreateInstance of the system's SpellCheckerFactory, in-process.
HRESULT CreateSystemSpellCheckerFactory(ISpellCheckerFactory** factory);

// The languages to try, in order: the user's preferred UI languages, the
// user's default locale, then "en-US" and "en-GB" (duplicates kept).
std::vector<std::wstring> CandidateLanguages();

// What the handler takes from the system; the tests give their own.
struct SpellCheckEnvironment {
  std::function<HRESULT(ISpellCheckerFactory**)> createFactory = &CreateSystemSpellCheckerFactory;
  std::function<std::wstring()> roamingFolder;  // empty: the user's roaming application-data folder
};

class SpellCheckHandler : private SpellCheckBackend {
 public:
  SpellCheckHandler(engine::BinaryMessenger& messenger, SpellCheckEnvironment environment = {});
  // Removes the channel's handler, releases the spell checker and forgets the language.
  ~SpellCheckHandler() override;
  SpellCheckHandler(const SpellCheckHandler&) = delete;
  SpellCheckHandler& operator=(const SpellCheckHandler&) = delete;

  [[nodiscard]] const std::wstring& language() const { return _language; }
  [[nodiscard]] bool hasSpellChecker() const { return static_cast<bool>(_spellChecker); }

 private:
  bool EnsureSpellChecker() override;
  void Check(const std::u16string& text, engine::MethodResult& result) override;
  bool Learn(const std::u16string& word) override;
  bool Ignore(const std::u16string& word) override;
  bool LoadUserDictionary();
  bool CollectSuggestions(ISpellingError* error, const std::wstring& word, CORRECTIVE_ACTION action,
                          std::vector<std::string>& suggestions);
  [[nodiscard]] std::wstring userDictionaryPath() const;

  engine::MethodChannel _channel;
  ComRef<ISpellChecker> _spellChecker;
  std::wstring _language;
  SpellCheckEnvironment _environment;
};

}  // namespace quorvel
