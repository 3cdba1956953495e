/*
 * Answers spell-check calls with a Windows spell checker that is opened on first need and then
 * kept. The constructor routes channel calls to AnswerSpellCall and hands it this object as the
 * backend. EnsureSpellChecker has to succeed before Check, Learn or Ignore runs, since these use
 * _spellChecker without testing it. _language is set along with the spell checker and selects the
 * dictionary file that LoadUserDictionary reads and Learn appends to.
 */
#include "host/win32/spell_check_handler.h"

#include "host/common/spell_check_protocol.h"
#include "host/win32/command_line.h"
#include "host/win32/user_dictionary_file.h"

namespace quorvel {
namespace {

using engine::MessageList;
using engine::MessageMap;

void fail(engine::MethodResult& result, const char* message) { result.error(kSpellCheckErrorCode, message); }

// wchar_t is UTF-16 on Windows.
std::wstring toWide(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// Converts a string the spell checker handed over and frees it.
std::string takeString(LPWSTR text) {
  std::string utf8 = ToUtf8(text);
  ::CoTaskMemFree(text);
  return utf8;
}

}  // namespace

HRESULT CreateSystemSpellCheckerFactory(ISpellCheckerFactory** factory) {
  return ::CoCreateInstance(__uuidof(SpellCheckerFactory), nullptr, CLSCTX_INPROC_SERVER,
                            __uuidof(ISpellCheckerFactory), reinterpret_cast<void**>(factory));
}

std::vector<std::wstring> CandidateLanguages() {
  std::vector<std::wstring> candidates;
  ULONG count = 0;
  ULONG size = 0;
  // The first call has no buffer and just asks for the size in characters. A size of 1 or less has
  // no room for a name and its terminators.
  if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, nullptr, &size) && size > 1) {
    std::wstring names(size, L'\0');
    if (::GetUserPreferredUILanguages(MUI_LANGUAGE_NAME, &count, names.data(), &size)) {
      // A list of NUL-terminated names ended by an empty one.
      for (std::size_t start = 0; start < names.size() && names[start] != L'\0';) {
        // For "de-DE\0en-US\0\0" end is 5, then start is 6 and end is 11; at 12 the empty name
        // stops the loop.
        const std::size_t end = names.find(L'\0', start);
        candidates.push_back(names.substr(start, end - start));
        // Without this, npos + 1 would wrap to 0 and the loop would start over at the first name
        // for ever.
        if (end == std::wstring::npos) break;
        start = end + 1;
      }
    }
  }
  wchar_t locale[LOCALE_NAME_MAX_LENGTH] = {};
  if (::GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0) candidates.emplace_back(locale);
  // These two need no system call, so the list is not empty even when both queries above fail.
  candidates.emplace_back(L"en-US");
  candidates.emplace_back(L"en-GB");
  return candidates;
}

SpellCheckHandler::SpellCheckHandler(engine::BinaryMessenger& messenger, SpellCheckEnvironment environment)
    : _channel(messenger, kSpellCheckChannel), _environment(std::move(environment)) {
  // Filled in here so that userDictionaryPath can call it without a test; an empty std::function
  // would throw.
  if (!_environment.roamingFolder) _environment.roamingFolder = &RoamingAppDataFolder;
  // The lambda holds a bare this. It stays valid because the destructor removes the handler and
  // the class cannot be copied.
  _channel.setMethodCallHandler([this](const engine::MethodCall& call, engine::MethodResult& result) {
    AnswerSpellCall(call, result, *this);
  });
}

SpellCheckHandler::~SpellCheckHandler() {
  _channel.setMethodCallHandler(nullptr);
  _spellChecker.reset();
  _language.clear();
}

std::wstring SpellCheckHandler::userDictionaryPath() const {
  return UserDictionaryPath(_environment.roamingFolder(), _language);
}

// The && chain fixes the order: a refused Add leaves the file untouched, and a failed file write
// skips Ignore.
bool SpellCheckHandler::Learn(const std::u16string& word) {
  const std::wstring text = toWide(word);
  // A word added in the first step stays added when a later one fails.
  return SUCCEEDED(_spellChecker->Add(text.c_str())) && AppendToUserDictionary(userDictionaryPath(), text) &&
         SUCCEEDED(_spellChecker->Ignore(text.c_str()));
}

bool SpellCheckHandler::Ignore(const std::u16string& word) {
  return SUCCEEDED(_spellChecker->Ignore(toWide(word).c_str()));
}

// Answers once on every path, with the full list or with an error; misspellings already read are
// dropped on failure.
void SpellCheckHandler::Check(const std::u16string& utf16, engine::MethodResult& result) {
  const std::wstring text = toWide(utf16);
  ComRef<IEnumSpellingError> errors;
  if (FAILED(_spellChecker->Check(text.c_str(), errors.put())) || !errors) {
    return fail(result, kCouldNotCheckSpelling);
  }
  MessageList misspellings;
  for (;;) {
    ComRef<ISpellingError> error;
    const HRESULT next = errors->Next(error.put());
    // S_FALSE marks the end and is a success code, so FAILED does not catch it. It is tested
    // first, or the null error object would turn a normal end into a failure.
    if (next == S_FALSE) break;
    ULONG start = 0;
    ULONG length = 0;
    CORRECTIVE_ACTION action = CORRECTIVE_ACTION_NONE;
    if (FAILED(next) || !error || FAILED(error->get_StartIndex(&start)) ||
        FAILED(error->get_Length(&length)) || FAILED(error->get_CorrectiveAction(&action))) {
      return fail(result, kCouldNotReadSpellingResults);
    }
    // The sum is made in 64 bits. In 32 bits a start of 0xFFFFFFFF with length 2 would wrap to 1,
    // pass the test and make substr throw.
    if (action == CORRECTIVE_ACTION_NONE || length == 0 ||
        static_cast<std::uint64_t>(start) + length > text.size()) {
      continue;
    }
    const std::wstring word = text.substr(start, length);
    std::vector<std::string> suggestions;
    if (!CollectSuggestions(error.get(), word, action, suggestions))
      return fail(result, kCouldNotReadSpellingSuggestions);
    MessageList suggestionValues(suggestions.begin(), suggestions.end());
    // "to" is exclusive: start 3 and length 4 give from 3 and to 7.
    misspellings.push_back(MessageMap{
        {"from", static_cast<std::int64_t>(start)},
        {"suggestions", std::move(suggestionValues)},
        {"to", static_cast<std::int64_t>(start) + length},
    });
  }
  result.success(std::move(misspellings));
}

// False fails the whole check; true with an empty list is a valid answer for a misspelling without
// suggestions.
bool SpellCheckHandler::CollectSuggestions(ISpellingError* error, const std::wstring& word,
                                           CORRECTIVE_ACTION action, std::vector<std::string>& suggestions) {
  if (action == CORRECTIVE_ACTION_REPLACE) {
    LPWSTR replacement = nullptr;
    if (FAILED(error->get_Replacement(&replacement))) {
      ::CoTaskMemFree(replacement);
      return false;
    }
    if (replacement != nullptr) {
      auto utf8 = takeString(replacement);
      if (!utf8.empty()) suggestions.push_back(std::move(utf8));
    }
    return true;
  }
  if (action == CORRECTIVE_ACTION_GET_SUGGESTIONS) {
    ComRef<IEnumString> strings;
    if (FAILED(_spellChecker->Suggest(word.c_str(), strings.put())) || !strings) return false;
    // The limit counts the suggestions kept, so more strings than that may be read.
    while (suggestions.size() < kMaxSpellingSuggestions) {
      LPOLESTR suggestion = nullptr;
      const HRESULT next = strings->Next(1, &suggestion, nullptr);
      if (next == S_FALSE) {
        ::CoTaskMemFree(suggestion);
        break;
      }
      if (FAILED(next) || suggestion == nullptr) {
        ::CoTaskMemFree(suggestion);
        return false;
      }
      // An empty or unconvertible suggestion is dropped and does not count.
      auto utf8 = takeString(suggestion);
      if (!utf8.empty()) suggestions.push_back(std::move(utf8));
    }
    return true;
  }
  // Deleting (a repeated word) and anything else: nothing to suggest.
  return true;
}

// A failed call keeps nothing, so the next one starts again with a new factory and the full list
// of languages.
bool SpellCheckHandler::EnsureSpellChecker() {
  if (_spellChecker) return true;
  ComRef<ISpellCheckerFactory> factory;
  if (FAILED(_environment.createFactory(factory.put())) || !factory) return false;
  for (const auto& language : CandidateLanguages()) {
    BOOL supported = FALSE;
    if (FAILED(factory->IsSupported(language.c_str(), &supported)) || !supported) continue;
    _spellChecker.reset();
    ComRef<ISpellChecker> checker;
    // A language reported as supported may still fail to open; the next candidate is tried then.
    if (FAILED(factory->CreateSpellChecker(language.c_str(), checker.put())) || !checker) continue;
    _spellChecker = std::move(checker);
    // Set before LoadUserDictionary, which builds its path from it.
    _language = language;
    // A failed load ends the search; later candidates are not tried.
    if (LoadUserDictionary()) return true;
    // A broken user dictionary leaves no spell checker; the next call tries again.
    _spellChecker.reset();
    _language.clear();
    return false;
  }
  return false;
}

// An empty path counts as a failure. The words are passed to Ignore, not Add, so loading does not
// add them to the system's word list again. If one is refused, the caller drops the checker
// together with the words ignored so far.
bool SpellCheckHandler::LoadUserDictionary() {
  const std::wstring path = userDictionaryPath();
  if (path.empty()) return false;
  std::vector<std::wstring> words;
  if (!LoadUserDictionaryWords(path, words)) return false;
  for (const auto& word : words) {
    if (FAILED(_spellChecker->Ignore(word.c_str()))) return false;
  }
  return true;
}

}  // namespace quorvel
