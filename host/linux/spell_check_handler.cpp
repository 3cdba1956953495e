/*
 * Answers the spell-check channel with a Hunspell dictionary and the user's own word list.
 * AnswerSpellCall receives each call together with this object; EnsureSpellChecker must have
 * returned true before Learn, Ignore or Check, which use the speller without testing it. The
 * speller and its language are set and cleared together, and kept for later calls.
 */
#include "host/linux/spell_check_handler.h"

#include <QLocale>
#include <QStandardPaths>

#include "host/common/spell_check_protocol.h"
#include "host/linux/hunspell_speller.h"
#include "host/linux/user_dictionary_file.h"

namespace quorvel {
namespace {

using engine::MessageList;
using engine::MessageMap;

// Passes the length, so a NUL inside the text does not cut it short.
QString toQString(const std::u16string& text) {
  return QString(reinterpret_cast<const QChar*>(text.data()), static_cast<qsizetype>(text.size()));
}

// A repeated word ("the the") is reported like the system spell checker does:
// the second one, with nothing to suggest but its deletion.
bool repeats(const QString& text, const WordSpan& previous, const WordSpan& word) {
  // Only white space may stand between: "the, the" and "the 2 the" are not repeats, though
  // wordsToCheck puts the two words next to each other.
  for (qsizetype i = previous.to; i < word.from; ++i) {
    if (!text.at(i).isSpace()) return false;
  }
  return QStringView(text)
             .mid(previous.from, previous.to - previous.from)
             .compare(QStringView(text).mid(word.from, word.to - word.from), Qt::CaseInsensitive) == 0;
}

}  // namespace

SpellCheckHandler::SpellCheckHandler(engine::BinaryMessenger& messenger, SpellCheckSettings settings)
    : _settings(std::move(settings)), _channel(messenger, kSpellCheckChannel) {
  if (_settings.userDictionaryRoot.isEmpty()) {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!data.isEmpty()) _settings.userDictionaryRoot = data + QStringLiteral("/Spelling");
  }
  _channel.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult& result) {
    AnswerSpellCall(call, result, *this);
  });
}

SpellCheckHandler::~SpellCheckHandler() {
  // The callback holds a pointer to this object, so it goes first.
  _channel.setMethodCallHandler(nullptr);
  _speller.reset();
  _language.clear();
}

bool SpellCheckHandler::Learn(const std::u16string& word) {
  const QString text = toQString(word);
  // Accept comes first: a word the dictionary cannot encode must not reach the file, where it
  // would make later loads with this dictionary fail.
  return _speller->accept(text) &&
         AppendToUserDictionary(UserDictionaryPath(_settings.userDictionaryRoot, _language), text);
}

// Holds only as long as this speller; nothing is written to the user dictionary.
bool SpellCheckHandler::Ignore(const std::u16string& word) { return _speller->accept(toQString(word)); }

void SpellCheckHandler::Check(const std::u16string& utf16, engine::MethodResult& result) {
  const QString text = toQString(utf16);
  MessageList misspellings;
  const auto words = wordsToCheck(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& word = words[i];
    const QString spelling = text.mid(word.from, word.to - word.from);
    MessageList suggestions;
    // Tested before the spelling, since a repeated word is usually spelt right and would be passed
    // over. "the the" gives from 4, to 7 and an empty list.
    if (i > 0 && repeats(text, words[i - 1], word)) {
      // Nothing to suggest: the fix is to delete it.
    } else if (_speller->isCorrect(spelling)) {
      continue;
    } else {
      for (const auto& suggestion : _speller->suggestions(spelling)) {
        if (suggestions.size() == kMaxSpellingSuggestions) break;
        // Empty suggestions do not use up the limit.
        if (!suggestion.isEmpty()) suggestions.push_back(suggestion.toStdString());
      }
    }
    misspellings.push_back(MessageMap{
        {"from", static_cast<std::int64_t>(word.from)},
        {"suggestions", std::move(suggestions)},
        {"to", static_cast<std::int64_t>(word.to)},
    });
  }
  result.success(std::move(misspellings));
}

// Listed in the order they are tried, the system's languages before the English fallbacks; a
// locale name such as de_DE becomes de-DE.
QStringList SpellCheckHandler::candidateLanguages() const {
  if (!_settings.languages.isEmpty()) return _settings.languages;
  QStringList candidates = QLocale::system().uiLanguages();
  candidates.push_back(QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-')));
  candidates.push_back(QStringLiteral("en-US"));
  candidates.push_back(QStringLiteral("en-GB"));
  return candidates;
}

bool SpellCheckHandler::EnsureSpellChecker() {
  if (_speller) return true;
  for (const QString& language : candidateLanguages()) {
    auto speller = HunspellSpeller::open(_settings.dictionaryFolder, language);
    if (!speller) continue;
    _speller = std::move(speller);
    // LoadUserDictionary builds its path from the language, so this is set before the call.
    _language = language;
    if (LoadUserDictionary()) return true;
    // A broken user dictionary leaves no spell checker; the next call tries again.
    _speller.reset();
    _language.clear();
    // Further languages are not tried: the dictionary opened, only the user's words failed.
    return false;
  }
  return false;
}

bool SpellCheckHandler::LoadUserDictionary() {
  const auto words = LoadUserDictionaryWords(UserDictionaryPath(_settings.userDictionaryRoot, _language));
  if (!words) return false;
  for (const auto& word : *words) {
    // One refused word fails the whole load, and EnsureSpellChecker then drops the speller with
    // the words accepted so far.
    if (!_speller->accept(word)) return false;
  }
  return true;
}

}  // namespace quorvel
