#pragma once

// The Linux form's file operations on "quorvel.dic" (the rules of the content
// are in host/common/user_dictionary_format.h).

#include <QString>
#include <QStringList>

#include <optional>

namespace quorvel {

// "<root>/<language tag>/quorvel.dic"; empty when the root is empty.
QString UserDictionaryPath(const QString& root, const QString& languageTag);

// The file's words; an empty list when the file or its folder does not exist;
// none when it cannot be read or breaks the rules.
std::optional<QStringList> LoadUserDictionaryWords(const QString& path);

// Appends the word unless the file holds it already, creating the folders and
// the file as needed. A file that breaks the rules is left as it is (false);
// a failed write is undone by cutting the file back to its old size.
bool AppendToUserDictionary(const QString& path, const QString& word);

}  // namespace quorvel
