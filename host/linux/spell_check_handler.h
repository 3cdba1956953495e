#pragma once

// The Linux form of the spell-check channel "quorvel/spellcheck", over
// Hunspell: "check" {text} answers the misspellings as {from, suggestions, to}
// in UTF-16 offsets, "learn" {word} keeps a word for good (in the user
// dictionary "quorvel.dic" of the language), "ignore" {word} for the rest of
// the run. Arguments, answers and errors are those of the Windows form.

#include <QString>
#include <QStringList>

#include <memory>

#include "engine/core/method_channel.h"
#include "host/common/spell_check_call.h"

namespace quorvel {

class HunspellSpeller;

struct SpellCheckSettings {
  // Where the Hunspell dictionaries are (Debian's hunspell-en-us).
  QString dictionaryFolder = QStringLiteral("/usr/share/hunspell");
  // The folder with one folder per language tag, each holding "quorvel.dic";
  // empty: "Spelling" in the application's data folder.
  QString userDictionaryRoot;
  // The languages to try in order; empty: the user's languages, the locale's,
  // then "en-US" and "en-GB".
  QStringList languages;
};

class SpellCheckHandler : private SpellCheckBackend {
 public:
  SpellCheckHandler(engine::BinaryMessenger& messenger, SpellCheckSettings settings = {});
  // Removes the channel's handler and releases the spell checker.
  ~SpellCheckHandler() override;
  SpellCheckHandler(const SpellCheckHandler&) = delete;
  SpellCheckHandler& operator=(const SpellCheckHandler&) = delete;

  // The language of the spell checker; empty while there is none.
  [[nodiscard]] const QString& language() const { return _language; }

 private:
  bool EnsureSpellChecker() override;
  void Check(const std::u16string& text, engine::MethodResult& result) override;
  bool Learn(const std::u16string& word) override;
  bool Ignore(const std::u16string& word) override;
  bool LoadUserDictionary();
  [[nodiscard]] QStringList candidateLanguages() const;

  SpellCheckSettings _settings;
  engine::MethodChannel _channel;
  std::unique_ptr<HunspellSpeller> _speller;
  QString _language;
};

}  // namespace quorvel
