/*
 * Opens a Hunspell dictionary, converts words to and from its encoding, and cuts texts into the
 * words worth checking. Words go through encode before they reach Hunspell; one the encoding
 * cannot hold counts as misspelt, gets no suggestions and cannot be accepted. Accepted words live
 * in the Hunspell object only, not in the dictionary files.
 */
#include "host/linux/hunspell_speller.h"

#include <QFileInfo>
#include <QTextBoundaryFinder>

#include <hunspell/hunspell.hxx>

namespace quorvel {

std::unique_ptr<HunspellSpeller> HunspellSpeller::open(const QString& folder, const QString& languageTag) {
  // A slash in the tag could lead out of the folder.
  if (languageTag.isEmpty() || languageTag.contains(QLatin1Char('/'))) return nullptr;
  const QString base =
      folder + QLatin1Char('/') + QString(languageTag).replace(QLatin1Char('-'), QLatin1Char('_'));
  const QString aff = base + QStringLiteral(".aff");
  const QString dic = base + QStringLiteral(".dic");
  // Hunspell's constructor does not report a missing file to its caller, so this is checked first.
  if (!QFileInfo(aff).isReadable() || !QFileInfo(dic).isReadable()) return nullptr;
  auto hunspell =
      std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
  const QString encoding = QString::fromStdString(hunspell->get_dict_encoding()).toUpper();
  bool utf8 = false;
  if (encoding == QStringLiteral("UTF-8")) {
    utf8 = true;
  } else if (encoding != QStringLiteral("ISO8859-1") && encoding != QStringLiteral("ISO-8859-1")) {
    return nullptr;
  }
  return std::unique_ptr<HunspellSpeller>(new HunspellSpeller(std::move(hunspell), utf8));
}

HunspellSpeller::HunspellSpeller(std::unique_ptr<Hunspell> hunspell, bool utf8)
    : _hunspell(std::move(hunspell)), _utf8(utf8) {}

// Defined here because the header only declares Hunspell, and unique_ptr needs the full type to
// delete it.
HunspellSpeller::~HunspellSpeller() = default;

std::optional<std::string> HunspellSpeller::encode(const QString& word) const {
  if (_utf8) return word.toStdString();
  for (const QChar c : word) {
    // Latin-1 ends at 0xFF; toLatin1 would replace anything above it, and a different word would
    // be checked.
    if (c.unicode() > 0xFF) return std::nullopt;
  }
  return word.toLatin1().toStdString();
}

bool HunspellSpeller::isCorrect(const QString& word) const {
  const auto encoded = encode(word);
  // A word the dictionary's encoding cannot hold is in no word list of it.
  return encoded && _hunspell->spell(*encoded);
}

QStringList HunspellSpeller::suggestions(const QString& word) const {
  const auto encoded = encode(word);
  if (!encoded) return {};
  QStringList out;
  for (const auto& suggestion : _hunspell->suggest(*encoded)) {
    out.push_back(_utf8 ? QString::fromStdString(suggestion) : QString::fromLatin1(suggestion));
  }
  return out;
}

bool HunspellSpeller::accept(const QString& word) {
  const auto encoded = encode(word);
  // Hunspell's add returns 0 on success.
  return encoded && _hunspell->add(*encoded) == 0;
}

// Each boundary closes the segment begun at the one before. "Use 2nd cat" gives {0, 3} and {8,
// 11}: the spaces hold no letter and "2nd" holds a digit.
std::vector<WordSpan> wordsToCheck(const QString& text) {
  std::vector<WordSpan> words;
  QTextBoundaryFinder finder(QTextBoundaryFinder::Word, text);
  qsizetype start = 0;
  for (qsizetype end = finder.toNextBoundary(); end != -1; end = finder.toNextBoundary()) {
    bool letter = false;
    bool digit = false;
    for (qsizetype i = start; i < end; ++i) {
      const QChar c = text.at(i);
      letter = letter || c.isLetter();
      digit = digit || c.isDigit();
    }
    if (letter && !digit) words.push_back({start, end});
    start = end;
  }
  return words;
}

}  // namespace quorvel
