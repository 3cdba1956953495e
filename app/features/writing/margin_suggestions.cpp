#include "features/writing/margin_suggestions.h"

#include <QRegularExpression>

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
// placement: a consistency wording is searched with one pass of its pattern
// instead of one match per line.
class FileText {
 public:
  explicit FileText(const QStringList& lines) : _lines(lines) {}

  // The 1-based line of the first match at or after `fromLine`, else none.
  std::optional<qint64> firstMatch(const QRegularExpression& pattern, qint64 fromLine) {
    build();
    const qsizetype from = _starts.value(fromLine - 1, _text.size());
    const QRegularExpressionMatch match = pattern.match(_text, from);
    if (!match.hasMatch()) return std::nullopt;
    const auto at = std::upper_bound(_starts.cbegin(), _starts.cend(), match.capturedStart());
    return static_cast<qint64>(at - _starts.cbegin());
  }

 private:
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
  }

  const QStringList& _lines;
  bool _built = false;
  QString _text;
  QList<qsizetype> _starts;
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

std::optional<QRegularExpression> wordingPattern(const WritingSuggestion& suggestion) {
  QStringList wordings;
  for (const QString& variant : suggestion.variants()) {
    const QString trimmed = variant.trimmed();
    if (!trimmed.isEmpty()) wordings.append(QRegularExpression::escape(trimmed));
  }
  if (wordings.isEmpty()) return std::nullopt;
  return QRegularExpression(
      QStringLiteral("\\b(?:") + wordings.join(QLatin1Char('|')) + QStringLiteral(")\\b"),
      QRegularExpression::CaseInsensitiveOption);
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
