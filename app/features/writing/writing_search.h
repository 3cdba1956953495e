#pragma once

// Find and replace over a source file's text: a query with its options turned
// into one compiled pattern, its matches in a text, the replacement text of a
// match, the whole-text plan of a replace-all, and the walking of a ghost
// suggestion as the user types it. Offsets count UTF-16 code units.
//
// Patterns are PCRE2 (QRegularExpression). Classes such as \d, \w and \s are
// ASCII; only the whole-word test reads Unicode letters, digits and marks. A
// user's pattern can take very long on some texts, so matching runs off the
// event loop through WritingSearchRun, which drops answers for an older text
// or query and gives up after a time cap.

#include <QList>
#include <QObject>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "services/text_splice.h"
#include "services/writing_collab_session.h"

class QKeyEvent;

namespace quorvel {

struct WritingSearchOptions {
  bool matchCase = false;
  bool regexp = false;
  bool byWord = false;

  [[nodiscard]] WritingSearchOptions copyWith(std::optional<bool> matchCase, std::optional<bool> regexp = {},
                                              std::optional<bool> byWord = {}) const;
  bool operator==(const WritingSearchOptions&) const = default;
};

struct WritingMatch {
  qint64 start = 0;
  qint64 end = 0;
  // The captured texts, the whole match first; a group that took no part is
  // the null text.
  QStringList groups;

  [[nodiscard]] qint64 length() const { return end - start; }
  bool operator==(const WritingMatch&) const = default;
};

class WritingSearch {
 public:
  WritingSearch() = default;
  WritingSearch(QString query, WritingSearchOptions options);

  [[nodiscard]] const QString& query() const { return _query; }
  [[nodiscard]] const WritingSearchOptions& options() const { return _options; }
  [[nodiscard]] bool hasPattern() const { return _pattern.has_value(); }
  [[nodiscard]] const std::optional<QString>& error() const { return _error; }
  [[nodiscard]] int groupCount() const;

  // Every match in text order; with `byWord`, only those that neither begin
  // nor end inside a word. Stops early, answering what it has and false in
  // `complete`, when `stop` turns true or the engine's match limit ends the
  // scan (the matches after that point are then unknown).
  [[nodiscard]] QList<WritingMatch> matches(const QString& text, const std::function<bool()>& stop = {},
                                            bool* complete = nullptr) const;
  // The text that replaces `match`: escapes read by searchUnquote, with a
  // pattern "$$", "$&" and "$n" references, line breaks made "\n".
  [[nodiscard]] QString replacement(const WritingMatch& match, const QString& replacement) const;

  // Whether every match lies inside one line (a plain query without a line
  // feed), so that an edit changes only the matches of the lines it touches.
  [[nodiscard]] bool matchesWithinLines() const;
  // The matches of `text` after `edit` made it, from those before the edit
  // (all of them, in order): the lines the edit touches are searched again,
  // every other match is carried. Only for a search whose matches lie
  // within lines.
  [[nodiscard]] QList<WritingMatch> matchesAfterEdit(const QList<WritingMatch>& before, const QString& text,
                                                     const TextSplice& edit) const;
  // The same, carrying the matches through the edit where they lie: a key's
  // edit costs a search of its lines and a move of the later offsets, no
  // copy of every match.
  void followEdit(QList<WritingMatch>& carried, const QString& text, const TextSplice& edit) const;

 private:
  QString _query;
  WritingSearchOptions _options;
  std::optional<QRegularExpression> _pattern;
  std::optional<QString> _error;
};

// "\n", "\r", "\t" and "\\" read as a line feed, carriage return, tab and one
// backslash; every other backslash stays.
QString searchUnquote(const QString& text);

// Whether [start, end) neither begins nor ends inside a word, reading whole
// code points on both sides.
bool wholeWordAt(const QString& text, qint64 start, qint64 end);

inline const QString replaceShortcutLabel = QStringLiteral("Ctrl+H");

// What a user who knows JavaScript patterns would find different, for the
// help of the find field and the pattern toggle.
inline const QString patternHelp = QStringLiteral(
    "Patterns are PCRE: \\d, \\w and \\s match ASCII only; a lookbehind needs a fixed length; "
    "write \\x{263A} for a code point; ^ and $ match at line feeds only; [^] is not accepted.");
// Ctrl+H without Shift, Alt and Meta.
bool isReplaceShortcut(const QKeyEvent& event);

// The first match that starts at or after `offset`, or 0 when none does (and
// -1 when there are no matches).
int firstMatchFrom(const QList<WritingMatch>& matches, qint64 offset);

// Replace-all as one change: the new text, the edits from the last match to
// the first (so each index holds when it is applied), and the selection's
// ends carried into the new text (an end inside a match goes to the end of
// its replacement).
struct ReplaceAllPlan {
  QString text;
  QList<TextEdit> edits;
  qint64 base = 0;
  qint64 extent = 0;
};
ReplaceAllPlan planReplaceAll(const QString& text, const QList<WritingMatch>& matches,
                              const QStringList& replacements, qint64 base, qint64 extent);

// Matches carried through one edit of the text: those the edit touches are
// dropped, those after it move by its change of length.
QList<WritingMatch> shiftMatches(const QList<WritingMatch>& matches, qint64 start, qint64 removed,
                                 qint64 added);
// The same, in place, for matches in text order (as a search gives them).
void shiftMatchesInPlace(QList<WritingMatch>& matches, qint64 start, qint64 removed, qint64 added);

// A ghost suggestion: text shown after `offset` that is not in the document.
struct GhostSuggestion {
  qint64 offset = 0;
  QString text;
  bool operator==(const GhostSuggestion&) const = default;
};

// The suggestion after a local edit: typing its start walks it forward, any
// other edit (or typing all of it) drops it.
std::optional<GhostSuggestion> followGhost(const GhostSuggestion& ghost, const TextSplice& splice);

// Runs matches off the event loop. A run started replaces the one before:
// its answer, and any answer for an older text, never arrives.
class WritingSearchRun : public QObject {
  Q_OBJECT
 public:
  struct Result {
    QList<WritingMatch> matches;
    quint64 textVersion = 0;
    // The run gave up (the time cap, or the engine's match limit ended the
    // scan); `matches` holds what it found before that, not all there are.
    bool timedOut = false;
  };
  using Done = std::function<void(const Result&)>;

  explicit WritingSearchRun(QObject* parent = nullptr);
  ~WritingSearchRun() override;

  void setTimeCap(std::chrono::milliseconds cap) { _cap = cap; }
  void start(const WritingSearch& search, const QString& text, quint64 textVersion, Done done);
  void cancel();
  [[nodiscard]] bool running() const { return _running; }

  static inline const QString tooSlowMessage =
      QStringLiteral("The pattern took too long on this file; try a simpler one");

 private:
  std::shared_ptr<std::atomic<bool>> _stop;
  quint64 _run = 0;
  bool _running = false;
  std::chrono::milliseconds _cap{2000};
};

}  // namespace quorvel
