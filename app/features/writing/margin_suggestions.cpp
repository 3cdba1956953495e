#include "features/writing/margin_suggestions.h"

#include <QHash>
#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <optional>

#include "features/writing/writing_texts.h"

namespace quorvel {
namespace {

const QStringList& kindOrder() {
  static const QStringList order{QStringLiteral("coverage_gap"), QStringLiteral("unsupported_claim"),
                                 QStringLiteral("consistency"), QStringLiteral("clarity")};
  return order;
}

// The file as one text with the offset where each line starts, made once per
// placement, and each distinct wording pattern compiled once per placement.
// Every search remembers where it started and what it found: the first match
// at or after a later start that is still at or before that match is the same
// match, and nothing after a start that found nothing is nothing too, so
// suggestions sharing a wording (one note per section is common) scan the
// file once between them instead of once each.
class FileText {
 public:
  explicit FileText(const QStringList& lines) : _lines(lines) {}

  // The 1-based line of the first match of `wordings` (see wordingPattern)
  // at or after `fromLine`, else none.
  std::optional<qint64> firstMatch(const QString& wordings, qint64 fromLine) {
    build();
    Search& search = _searches[wordings];
    if (!search.compiled) {
      search.compiled = true;
      search.pattern = QRegularExpression(wordings, QRegularExpression::CaseInsensitiveOption);
    }
    const qsizetype from = _starts.value(fromLine - 1, _text.size());
    std::optional<qsizetype> at;
    if (const auto known = search.answered(from)) {
      at = *known;
    } else {
      // The text was checked once in build(); a check per match would read
      // the whole file again for every search.
      const QRegularExpressionMatch match =
          search.pattern.match(_text, from, QRegularExpression::NormalMatch, _matchOptions);
      if (match.hasMatch()) at = match.capturedStart();
      search.remember(from, at);
    }
    if (!at) return std::nullopt;
    const auto line = std::upper_bound(_starts.cbegin(), _starts.cend(), *at);
    return static_cast<qint64>(line - _starts.cbegin());
  }

 private:
  struct Search {
    bool compiled = false;
    QRegularExpression pattern;
    // Search starts in increasing order, each with the first match at or
    // after it (none when the rest of the text has none).
    QList<std::pair<qsizetype, std::optional<qsizetype>>> done;

    // The first match at or after `from` when an earlier search already
    // settles it: one started at or before `from` whose match is not before
    // `from`, or that found nothing.
    [[nodiscard]] std::optional<std::optional<qsizetype>> answered(qsizetype from) const {
      auto after = std::upper_bound(done.cbegin(), done.cend(), from,
                                    [](qsizetype value, const auto& entry) { return value < entry.first; });
      if (after == done.cbegin()) return std::nullopt;
      const auto& [start, found] = *std::prev(after);
      if (!found || *found >= from) return found;
      return std::nullopt;
    }

    void remember(qsizetype from, std::optional<qsizetype> found) {
      auto at = std::lower_bound(done.begin(), done.end(), from,
                                 [](const auto& entry, qsizetype value) { return entry.first < value; });
      done.insert(at, {from, found});
    }
  };

  void build() {
    if (_built) return;
    _built = true;
    qsizetype size = 0;
    for (const QString& line : _lines) size += line.size() + 1;
    _text.reserve(size);
    _starts.reserve(_lines.size());
    for (const QString& line : _lines) {
      _starts.append(_text.size());
      _text += line;
      _text += QLatin1Char('\n');
    }
    // Text with a lone surrogate keeps the per-match check, which answers
    // no match for it as before.
    if (QStringView(_text).isValidUtf16())
      _matchOptions = QRegularExpression::DontCheckSubjectStringMatchOption;
  }

  const QStringList& _lines;
  bool _built = false;
  QString _text;
  QList<qsizetype> _starts;
  QRegularExpression::MatchOptions _matchOptions = QRegularExpression::NoMatchOption;
  QHash<QString, Search> _searches;
};

std::optional<OutlineSection> sectionTitled(const std::optional<QString>& title,
                                            const QList<OutlineSection>& sections) {
  if (!title) return std::nullopt;
  const QString wanted = title->trimmed();
  for (const OutlineSection& section : sections) {
    if (section.title().trimmed() == wanted) return section;
  }
  return std::nullopt;
}

// The pattern text of a suggestion's wordings: any of them as whole words.
std::optional<QString> wordingPattern(const WritingSuggestion& suggestion) {
  QStringList wordings;
  for (const QString& variant : suggestion.variants()) {
    const QString trimmed = variant.trimmed();
    if (!trimmed.isEmpty()) wordings.append(QRegularExpression::escape(trimmed));
  }
  if (wordings.isEmpty()) return std::nullopt;
  return QStringLiteral("\\b(?:") + wordings.join(QLatin1Char('|')) + QStringLiteral(")\\b");
}

qint64 anchorLineIn(const WritingSuggestion& suggestion, qint64 lastLine, FileText& text,
                    const QList<OutlineSection>& sections) {
  if (const auto start = suggestion.lineStart()) return std::clamp<qint64>(*start, 1, lastLine);
  const std::optional<OutlineSection> section = sectionTitled(suggestion.sectionTitle(), sections);
  const qint64 sectionLine = section ? std::clamp<qint64>(section->line(), 1, lastLine) : 1;
  if (suggestion.kind() == QLatin1String("consistency")) {
    if (const auto pattern = wordingPattern(suggestion)) {
      if (const auto found = text.firstMatch(*pattern, sectionLine)) return *found;
      if (const auto found = text.firstMatch(*pattern, 1)) return *found;
    }
  }
  return sectionLine;
}

}  // namespace

int suggestionKindRank(const QString& kind) {
  const qsizetype at = kindOrder().indexOf(kind);
  return at < 0 ? 4 : static_cast<int>(at);
}

QList<PlacedSuggestion> orderByLine(QList<PlacedSuggestion> placed) {
  std::stable_sort(placed.begin(), placed.end(), [](const PlacedSuggestion& a, const PlacedSuggestion& b) {
    if (a.line != b.line) return a.line < b.line;
    return suggestionKindRank(a.suggestion.kind()) < suggestionKindRank(b.suggestion.kind());
  });
  return placed;
}

qint64 anchorLine(const WritingSuggestion& suggestion, const QStringList& lines,
                  const QList<OutlineSection>& sections) {
  FileText text(lines);
  return anchorLineIn(suggestion, std::max<qint64>(lines.size(), 1), text, sections);
}

QList<PlacedSuggestion> placeSuggestionsInLines(const QList<WritingSuggestion>& suggestions,
                                                const QStringList& lines,
                                                const QList<OutlineSection>& sections) {
  if (suggestions.isEmpty()) return {};
  FileText text(lines);
  const qint64 lastLine = std::max<qint64>(lines.size(), 1);
  QList<PlacedSuggestion> placed;
  placed.reserve(suggestions.size());
  for (const WritingSuggestion& suggestion : suggestions) {
    placed.append({anchorLineIn(suggestion, lastLine, text, sections), suggestion});
  }
  return orderByLine(std::move(placed));
}

bool placementReadsText(const QList<WritingSuggestion>& suggestions) {
  return std::any_of(suggestions.begin(), suggestions.end(), [](const WritingSuggestion& suggestion) {
    return !suggestion.lineStart() && suggestion.kind() == QLatin1String("consistency") &&
           wordingPattern(suggestion).has_value();
  });
}

std::pair<QString, DraftRequest> draftFromGap(const WritingSuggestion& suggestion,
                                              const DraftRequest& request) {
  const QString title = suggestion.sectionTitle().value_or(QString());
  const QString place = title.isEmpty() ? QStringLiteral("this section")
                                        : QStringLiteral("\u201C") + title + QStringLiteral("\u201D");
  DraftRequest next =
      request.copyWith({.target = QStringLiteral("paragraph"), .paperIds = suggestion.paperIds()});
  QString steer = QStringLiteral("Write a paragraph for ") + place + QStringLiteral(" that brings in ") +
                  QStringList(suggestion.keys()).join(QStringLiteral(", ")) + QStringLiteral(".");
  return {std::move(steer), std::move(next)};
}

QString suggestionHint(const WritingSuggestion& suggestion) {
  const QString kind = suggestion.kind();
  if (kind == QLatin1String("coverage_gap")) {
    return countedNoun(suggestion.paperIds().size(), QStringLiteral("paper")).toUpper();
  }
  if (kind == QLatin1String("consistency")) {
    return countedNoun(suggestion.places(), QStringLiteral("place")).toUpper();
  }
  if (kind == QLatin1String("clarity")) return QStringLiteral("REWRITE");
  return QStringLiteral("NO CITE");
}

// ---- SuggestionPlacementCache ---------------------------------------------------------

bool SuggestionPlacementCache::same(const QList<WritingSuggestion>& suggestions, quint64 textRevision,
                                    const QList<OutlineSection>& sections) const {
  if (!_valid || textRevision != _revision || suggestions.size() != _records.size() ||
      sections.size() != _sections.size()) {
    return false;
  }
  for (qsizetype i = 0; i < suggestions.size(); ++i) {
    if (suggestions[i].raw().get() != _records[i]) return false;
  }
  for (qsizetype i = 0; i < sections.size(); ++i) {
    if (sections[i].raw().get() != _sections[i]) return false;
  }
  return true;
}

const QList<PlacedSuggestion>& SuggestionPlacementCache::place(const QList<WritingSuggestion>& suggestions,
                                                               quint64 textRevision, const QStringList& lines,
                                                               const QList<OutlineSection>& sections) {
  return place(
      suggestions, textRevision, [&lines] { return lines; }, sections);
}

const QList<PlacedSuggestion>& SuggestionPlacementCache::place(const QList<WritingSuggestion>& suggestions,
                                                               quint64 textRevision,
                                                               const std::function<QStringList()>& lines,
                                                               const QList<OutlineSection>& sections) {
  if (same(suggestions, textRevision, sections)) return _placed;
  _placed = placeSuggestionsInLines(suggestions, lines(), sections);
  _revision = textRevision;
  _records.clear();
  for (const WritingSuggestion& suggestion : suggestions) _records.append(suggestion.raw().get());
  _sections.clear();
  for (const OutlineSection& section : sections) _sections.append(section.raw().get());
  _valid = true;
  return _placed;
}

}  // namespace quorvel
