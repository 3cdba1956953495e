#pragma once

// The Windows form's file operations on "quorvel.dic", in the per-language
// folder of the system spell checker's own user dictionaries (the content
// rules are in host/common/user_dictionary_format.h).

#include <windows.h>

#include <string>
#include <vector>

namespace quorvel {

// The current user's roaming application-data folder; empty when Windows
// gives none.
std::wstring RoamingAppDataFolder();

// "<roaming>\Microsoft\Spelling\<language>\quorvel.dic"; empty when the
// roaming folder is empty.
std::wstring UserDictionaryPath(const std::wstring& roamingFolder, const std::wstring& language);

// Reads the words of a file open at its start; false for a file that breaks
// the rules or cannot be read whole.
bool ReadDictionaryWords(HANDLE file, std::vector<std::wstring>& words);

// The words of the file at the path: none (and true) when the file or its
// folder does not exist.
bool LoadUserDictionaryWords(const std::wstring& path, std::vector<std::wstring>& words);

// Appends the word unless the file holds it, creating the folders and the file
// as needed; a failed write cuts the file back to its old size.
bool AppendToUserDictionary(const std::wstring& path, const std::wstring& word);

}  // namespace quorvel
