#pragma once

// One Hunspell dictionary of one language, spoken to in UTF-16 (QString)
// whatever the dictionary's own encoding.

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class Hunspell;

namespace quorvel {

class HunspellSpeller {
 public:
  // The dictionary "<folder>/<tag with '_' for '-'>.aff" and ".dic", or none
  // when either file is missing or its encoding is one this does not speak.
  static std::unique_ptr<HunspellSpeller> open(const QString& folder, const QString& languageTag);
  ~HunspellSpeller();

  [[nodiscard]] bool isCorrect(const QString& word) const;
  // Hunspell's suggestions in its order; words the encoding cannot carry are dropped.
  [[nodiscard]] QStringList suggestions(const QString& word) const;
  // Accepts the word from now on (for the life of this object).
  bool accept(const QString& word);

 private:
  HunspellSpeller(std::unique_ptr<Hunspell> hunspell, bool utf8);
  [[nodiscard]] std::optional<std::string> encode(const QString& word) const;

  std::unique_ptr<Hunspell> _hunspell;
  bool _utf8;
};

// A word of a text to check, in UTF-16 offsets.
struct WordSpan {
  qsizetype from = 0;
  qsizetype to = 0;
};

// The words of a text by the Unicode word boundaries: runs that hold a letter
// and no digit (numbers, codes and punctuation are not spell-checked).
std::vector<WordSpan> wordsToCheck(const QString& text);

}  // namespace quorvel
