/*
 * Implements the spell checking COM interfaces over one shared script object. The factory makes
 * checkers, a checker's Check gives an enumerator of errors and its Suggest an enumerator of
 * strings, and they take their results and planned failures from the script. An object starts with
 * one reference that belongs to whoever asked for it and deletes itself when the last is released.
 * The script is written to even in the destructors, so it must outlive them all.
 */
#include "host/win32/testing/fake_spell_checker.h"

#include <algorithm>
#include <cstring>

// COM objects end through Release, never through a pointer to their
// interface, whose destructor is not virtual by design.
#pragma GCC diagnostic ignored "-Wnon-virtual-dtor"

namespace quorvel::test {
namespace {

// Copies into COM task memory, which the receiver frees with CoTaskMemFree. An absent text gives a
// null pointer, an empty one a string holding just the terminator.
LPWSTR comString(const std::optional<std::wstring>& text) {
  if (!text) return nullptr;
  // The extra unit is the terminator: with a 2-byte wchar_t, "cat" takes (3 + 1) * 2 = 8 bytes.
  const std::size_t bytes = (text->size() + 1) * sizeof(wchar_t);
  auto* out = static_cast<LPWSTR>(::CoTaskMemAlloc(bytes));
  std::memcpy(out, text->c_str(), bytes);
  return out;
}

// Reference counting shared by the fakes. The count is a plain integer, so an object must not be
// used from several threads at once.
template <class Interface>
class Counted : public Interface {
 public:
  explicit Counted(FakeSpelling& spelling) : _spelling(spelling) { ++_spelling.liveObjects; }
  // Virtual because Release deletes through this class, and the strings and vectors of the derived
  // objects have to go too.
  virtual ~Counted() { --_spelling.liveObjects; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (iid == __uuidof(IUnknown) || iid == __uuidof(Interface)) {
      *object = static_cast<Interface*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
  ULONG STDMETHODCALLTYPE Release() override {
    // Kept in a local because the member no longer exists after the delete.
    const ULONG left = --_references;
    if (left == 0) delete this;
    return left;
  }

 protected:
  FakeSpelling& _spelling;

 private:
  // The creator's reference, so no AddRef follows a new.
  ULONG _references = 1;
};

class FakeError final : public Counted<ISpellingError> {
 public:
  FakeError(FakeSpelling& spelling, ULONG start, ULONG length, CORRECTIVE_ACTION action,
            std::optional<std::wstring> replacement)
      : Counted(spelling),
        _start(start),
        _length(length),
        _action(action),
        _replacement(std::move(replacement)) {}

  HRESULT STDMETHODCALLTYPE get_StartIndex(ULONG* value) override {
    *value = _start;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Length(ULONG* value) override {
    // Looked up at the call, so a test can switch the failure on after the error was made; the
    // output is left untouched.
    if (_spelling.failLength) return E_FAIL;
    *value = _length;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_CorrectiveAction(CORRECTIVE_ACTION* value) override {
    *value = _action;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_Replacement(LPWSTR* value) override {
    *value = comString(_replacement);
    return S_OK;
  }

 private:
  ULONG _start;
  ULONG _length;
  CORRECTIVE_ACTION _action;
  std::optional<std::wstring> _replacement;
};

// Plain values that become a COM object only when Next reaches them, so an error nobody fetched
// does not count as live.
struct ErrorSpec {
  ULONG start;
  ULONG length;
  CORRECTIVE_ACTION action;
  std::optional<std::wstring> replacement;
};

class FakeErrors final : public Counted<IEnumSpellingError> {
 public:
  FakeErrors(FakeSpelling& spelling, std::vector<ErrorSpec> errors)
      : Counted(spelling), _errors(std::move(errors)) {}

  HRESULT STDMETHODCALLTYPE Next(ISpellingError** value) override {
    *value = nullptr;
    // Tested before the end of the list, so the index may equal the number of errors: with two
    // errors and failErrorAt 2, two calls succeed and the third fails instead of giving S_FALSE.
    // The position does not move on failure, so a repeated call fails again. The default of -1
    // matches no position.
    if (static_cast<int>(_next) == _spelling.failErrorAt) return E_FAIL;
    if (_next == _errors.size()) return S_FALSE;
    const auto& error = _errors[_next++];
    *value = new FakeError(_spelling, error.start, error.length, error.action, error.replacement);
    return S_OK;
  }

 private:
  std::vector<ErrorSpec> _errors;
  std::size_t _next = 0;
};

// Reads the suggestions from the script at each call, unlike the error enumerator, which holds its
// own list.
class FakeStrings final : public Counted<IEnumString> {
 public:
  explicit FakeStrings(FakeSpelling& spelling) : Counted(spelling) {}

  HRESULT STDMETHODCALLTYPE Next(ULONG count, LPOLESTR* values, ULONG* fetched) override {
    // Strings are handed out one at a time; another count is refused before the outputs are
    // touched.
    if (count != 1) return E_INVALIDARG;
    *values = nullptr;
    if (fetched != nullptr) *fetched = 0;
    if (static_cast<int>(_next) == _spelling.failSuggestionAt) return E_FAIL;
    if (_next == _spelling.suggestions.size()) return S_FALSE;
    *values = comString(_spelling.suggestions[_next++]);
    if (fetched != nullptr) *fetched = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumString**) override { return E_NOTIMPL; }

 private:
  std::size_t _next = 0;
};

class FakeChecker final : public Counted<ISpellChecker> {
 public:
  FakeChecker(FakeSpelling& spelling, std::wstring language)
      : Counted(spelling), _language(std::move(language)) {}

  HRESULT STDMETHODCALLTYPE get_LanguageTag(LPWSTR* value) override {
    *value = comString(_language);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Check(LPCWSTR text, IEnumSpellingError** value) override {
    *value = nullptr;
    const std::wstring checkedText(text);
    // Recorded ahead of the planned failures, so a failed check leaves its text here too.
    _spelling.checked.push_back(checkedText);
    if (FAILED(_spelling.checkResult)) return _spelling.checkResult;
    // Success with a null enumerator: a caller has to test the pointer as well as the result.
    if (_spelling.checkGivesNoEnumerator) return S_OK;
    std::vector<ErrorSpec> errors;
    for (const auto& misspelling : _spelling.misspellings) {
      // The search resumes one unit after each hit, so overlapping places count: "aa" in "aaa" is
      // reported at 0 and 1. A hit inside a longer word counts as well. Errors come out grouped by
      // misspelling in script order, not sorted by position.
      for (auto at = checkedText.find(misspelling.word); at != std::wstring::npos;
           at = checkedText.find(misspelling.word, at + 1)) {
        // Words the user ignored or added are no longer reported.
        if (known(misspelling.word)) break;
        errors.push_back({static_cast<ULONG>(at), static_cast<ULONG>(misspelling.word.size()),
                          misspelling.action, misspelling.replacement});
      }
    }
    // These are not compared with the text or with the known words, so a range past the end of the
    // text can be reported.
    for (const auto& raw : _spelling.rawErrors)
      errors.push_back({raw.start, raw.length, raw.action, std::nullopt});
    *value = new FakeErrors(_spelling, std::move(errors));
    return S_OK;
  }
  // The word is not looked at: whatever is asked, the script's one list of suggestions comes back.
  HRESULT STDMETHODCALLTYPE Suggest(LPCWSTR, IEnumString** value) override {
    *value = nullptr;
    if (FAILED(_spelling.suggestResult)) return _spelling.suggestResult;
    *value = new FakeStrings(_spelling);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Add(LPCWSTR word) override {
    // On a planned failure the word is not recorded, so later checks still report it.
    if (FAILED(_spelling.addResult)) return _spelling.addResult;
    _spelling.added.emplace_back(word);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Ignore(LPCWSTR word) override {
    if (FAILED(_spelling.ignoreResult)) return _spelling.ignoreResult;
    _spelling.ignored.emplace_back(word);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AutoCorrect(LPCWSTR, LPCWSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOptionValue(LPCWSTR, BYTE*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_OptionIds(IEnumString**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_Id(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE get_LocalizedName(LPWSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE add_SpellCheckerChanged(ISpellCheckerChangedEventHandler*, DWORD*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE remove_SpellCheckerChanged(DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOptionDescription(LPCWSTR, IOptionDescription**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ComprehensiveCheck(LPCWSTR text, IEnumSpellingError** value) override {
    return Check(text, value);
  }

 private:
  // Compares whole words by case. The lists live in the script, so a word added through one
  // checker is known to the others.
  bool known(const std::wstring& word) const {
    const auto has = [&](const std::vector<std::wstring>& words) {
      return std::find(words.begin(), words.end(), word) != words.end();
    };
    return has(_spelling.added) || has(_spelling.ignored);
  }

  std::wstring _language;
};

class FakeFactory final : public Counted<ISpellCheckerFactory> {
 public:
  explicit FakeFactory(FakeSpelling& spelling) : Counted(spelling) {}

  HRESULT STDMETHODCALLTYPE get_SupportedLanguages(IEnumString**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsSupported(LPCWSTR language, WINBOOL* value) override {
    // Tags have to match whole and by case: L"en-us" is not found in the default list, which holds
    // L"en-US".
    const auto& supported = _spelling.supportedLanguages;
    *value = std::find(supported.begin(), supported.end(), language) != supported.end();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateSpellChecker(LPCWSTR language, ISpellChecker** value) override {
    *value = nullptr;
    const auto& failing = _spelling.failingLanguages;
    // Refused before it is recorded, so checkersMade lists successes only. The supported languages
    // are not consulted, so an unsupported one still gets a checker.
    if (std::find(failing.begin(), failing.end(), language) != failing.end()) return E_FAIL;
    _spelling.checkersMade.emplace_back(language);
    *value = new FakeChecker(_spelling, language);
    return S_OK;
  }
};

}  // namespace

// The caller receives the factory's first reference and must release it for liveObjects to return
// to zero.
HRESULT CreateFakeFactory(FakeSpelling& spelling, ISpellCheckerFactory** factory) {
  ++spelling.factoriesMade;
  *factory = new FakeFactory(spelling);
  return S_OK;
}

}  // namespace quorvel::test
