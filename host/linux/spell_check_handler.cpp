#include "host/linux/spell_check_handler.h"

#include <QLocale>
#include <QStandardPaths>
#include <QStringDecoder>

#include <limits>

#include "host/common/spell_check_protocol.h"
#include "host/linux/hunspell_speller.h"
#include "host/linux/user_dictionary_file.h"

namespace quorvel {
namespace {

using engine::MessageList;
using engine::MessageMap;

void fail(engine::MethodResult& result, const char* message) { result.error(kSpellCheckErrorCode, message); }

// Strict: an invalid sequence fails, and a leading byte-order mark is kept so
// offsets count every unit of the text.
std::optional<QString> strictUtf16(const std::string& utf8) {
  QStringDecoder decoder(QStringConverter::Utf8,
                         QStringConverter::Flag::Stateless | QStringConverter::Flag::ConvertInitialBom);
  QString text = decoder.decode(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
  if (decoder.hasError()) return std::nullopt;
  return text;
}

// A repeated word ("the the") is reported like the system spell checker does:
// the second one, with nothing to suggest but its deletion.
bool repeats(const QString& text, const WordSpan& previous, const WordSpan& word) {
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
    HandleSpellCall(call, result);
  });
}

SpellCheckHandler::~SpellCheckHandler() {
  _channel.setMethodCallHandler(nullptr);
  _speller.reset();
  _language.clear();
}

void SpellCheckHandler::HandleSpellCall(const engine::MethodCall& call, engine::MethodResult& result) {
  const bool isCheck = call.method == "check";
  const bool isLearn = call.method == "learn";
  const bool isIgnore = call.method == "ignore";
  if (!isCheck && !isLearn && !isIgnore) return result.notImplemented();

  const auto* argument = call.arguments.find(isCheck ? "text" : "word");
  const std::string* utf8 = argument == nullptr ? nullptr : argument->string();
  if (utf8 == nullptr) return fail(result, kInvalidSpellingArguments);
  if (!isCheck && utf8->empty()) return fail(result, kInvalidSpellingArguments);
  if (utf8->find('\0') != std::string::npos ||
      utf8->size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return fail(result, kInvalidSpellingArguments);
  }
  const auto text = strictUtf16(*utf8);
  if (!text) return fail(result, kInvalidSpellingArguments);
  if (!isCheck && (text->contains(QLatin1Char('\r')) || text->contains(QLatin1Char('\n')) ||
                   text->contains(QLatin1Char('\t')))) {
    return fail(result, kInvalidSpellingArguments);
  }
  if (isCheck && text->isEmpty()) return result.success(MessageList{});
  if (!EnsureSpellChecker()) return fail(result, kNoSpellingLanguage);

  if (isCheck) return check(*text, result);
  if (isLearn) {
    if (!_speller->accept(*text) ||
        !AppendToUserDictionary(UserDictionaryPath(_settings.userDictionaryRoot, _language), *text)) {
      return fail(result, kCouldNotUpdateSpellingDictionary);
    }
    return result.success();
  }
  if (!_speller->accept(*text)) return fail(result, kCouldNotUpdateSpellingDictionary);
  result.success();
}

void SpellCheckHandler::check(const QString& text, engine::MethodResult& result) {
  MessageList misspellings;
  const auto words = wordsToCheck(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const auto& word = words[i];
    const QString spelling = text.mid(word.from, word.to - word.from);
    MessageList suggestions;
    if (i > 0 && repeats(text, words[i - 1], word)) {
      // Nothing to suggest: the fix is to delete it.
    } else if (_speller->isCorrect(spelling)) {
      continue;
    } else {
      for (const auto& suggestion : _speller->suggestions(spelling)) {
        if (suggestions.size() == kMaxSpellingSuggestions) break;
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
    _language = language;
    if (LoadUserDictionary()) return true;
    // A broken user dictionary leaves no spell checker; the next call tries again.
    _speller.reset();
    _language.clear();
    return false;
  }
  return false;
}

bool SpellCheckHandler::LoadUserDictionary() {
  const auto words = LoadUserDictionaryWords(UserDictionaryPath(_settings.userDictionaryRoot, _language));
  if (!words) return false;
  for (const auto& word : *words) {
    if (!_speller->accept(word)) return false;
  }
  return true;
}

}  // namespace quorvel
