#pragma once

// Test doubles of the Spell Checking API's COM interfaces, driven by a
// script: which languages are supported, which words are misspelt (found in
// the checked text, so offsets are real UTF-16 offsets), which suggestions
// come back and which calls fail. Every object counts itself, so a test can
// check that all references were released.

#include <spellcheck.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

namespace quorvel::test {

struct FakeMisspelling {
  std::wstring word;  // reported at every place it occurs in the checked text
  CORRECTIVE_ACTION action = CORRECTIVE_ACTION_GET_SUGGESTIONS;
  std::optional<std::wstring> replacement;  // for CORRECTIVE_ACTION_REPLACE; none: a null string
};

// An error reported as it is, after the found misspellings.
struct FakeRawError {
  ULONG start = 0;
  ULONG length = 0;
  CORRECTIVE_ACTION action = CORRECTIVE_ACTION_GET_SUGGESTIONS;
};

struct FakeSpelling {
  // The script.
  std::vector<std::wstring> supportedLanguages = {L"en-US"};
  std::vector<std::wstring> failingLanguages;  // CreateSpellChecker fails for these
  std::vector<FakeMisspelling> misspellings;
  std::vector<FakeRawError> rawErrors;
  std::vector<std::optional<std::wstring>> suggestions;  // none: a null string
  HRESULT checkResult = S_OK;
  bool checkGivesNoEnumerator = false;
  int failErrorAt = -1;     // Next() of the error enumerator fails at this index
  bool failLength = false;  // get_Length fails
  HRESULT suggestResult = S_OK;
  int failSuggestionAt = -1;  // Next() of the suggestions fails at this index
  HRESULT addResult = S_OK;
  HRESULT ignoreResult = S_OK;

  // What happened.
  int factoriesMade = 0;
  std::vector<std::wstring> checkersMade;
  std::vector<std::wstring> checked;
  std::vector<std::wstring> added;
  std::vector<std::wstring> ignored;
  int liveObjects = 0;
};

// Makes a factory over the script (the SpellCheckEnvironment's createFactory).
HRESULT CreateFakeFactory(FakeSpelling& spelling, ISpellCheckerFactory** factory);

}  // namespace quorvel::test
