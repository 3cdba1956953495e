#include "features/writing/writing_search.h"

#include <QKeyEvent>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>

#include "data/async/thread_home.h"

namespace quorvel {

namespace {

// Answers of the search workers come back here; made on the event loop's
// thread at the first run and kept for the life of the process, so a worker
// that finishes late never posts to a home that went.
ThreadHome& searchHome() {
  static ThreadHome* home = new ThreadHome;
  return *home;
}

const QRegularExpression& wordCharacter() {
  static const QRegularExpression pattern(QStringLiteral(R"(^[\p{L}\p{N}\p{M}_]$)"),
                                          QRegularExpression::UseUnicodePropertiesOption);
  return pattern;
}

bool isWord(QStringView codePoint) {
  return !codePoint.isEmpty() && wordCharacter().match(codePoint.toString()).hasMatch();
}

QStringView charBefore(const QString& text, qint64 pos) {
  if (pos <= 0) return {};
  if (pos >= 2 && text.at(pos - 1).isLowSurrogate()) return QStringView(text).mid(pos - 2, 2);
  return QStringView(text).mid(pos - 1, 1);
}

QStringView charAfter(const QString& text, qint64 pos) {
  if (pos >= text.size()) return {};
  if (text.at(pos).isHighSurrogate() && pos + 1 < text.size()) return QStringView(text).mid(pos, 2);
  return QStringView(text).mid(pos, 1);
}

QString normaliseLineBreaks(QString text) {
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

}  // namespace

WritingSearchOptions WritingSearchOptions::copyWith(std::optional<bool> matchCaseValue,
                                                    std::optional<bool> regexpValue,
                                                    std::optional<bool> byWordValue) const {
  WritingSearchOptions copy = *this;
  if (matchCaseValue) copy.matchCase = *matchCaseValue;
  if (regexpValue) copy.regexp = *regexpValue;
  if (byWordValue) copy.byWord = *byWordValue;
  return copy;
}

WritingSearch::WritingSearch(QString query, WritingSearchOptions options)
    : _query(std::move(query)), _options(options) {
  if (_query.isEmpty()) return;
  const QString source = _options.regexp ? _query : QRegularExpression::escape(searchUnquote(_query));
  QRegularExpression::PatternOptions flags = QRegularExpression::NoPatternOption;
  if (!_options.matchCase) flags |= QRegularExpression::CaseInsensitiveOption;
  if (_options.regexp) flags |= QRegularExpression::MultilineOption;
  QRegularExpression pattern(source, flags);
  if (!pattern.isValid()) {
    _error = QStringLiteral("Invalid regular expression");
    return;
  }
  pattern.optimize();
  _pattern = std::move(pattern);
}

int WritingSearch::groupCount() const { return _pattern ? _pattern->captureCount() : 0; }

QList<WritingMatch> WritingSearch::matches(const QString& text, const std::function<bool()>& stop,
                                           bool* complete) const {
  QList<WritingMatch> out;
  if (complete) *complete = true;
  if (!_pattern) return out;
  const int groups = _pattern->captureCount();
  auto it = _pattern->globalMatch(text);
  bool emptyAtTheEnd = false;
  while (it.hasNext()) {
    if (stop && stop()) {
      if (complete) *complete = false;
      return out;
    }
    const QRegularExpressionMatch m = it.next();
    const qint64 start = m.capturedStart(0);
    const qint64 end = m.capturedEnd(0);
    emptyAtTheEnd = start == end && end == text.size();
    if (_options.byWord && !wholeWordAt(text, start, end)) continue;
    WritingMatch match{start, end, {}};
    match.groups.reserve(groups + 1);
    for (int g = 0; g <= groups; ++g) match.groups << m.captured(g);
    out << std::move(match);
  }
  // The engine's match limit ends a scan on a pattern that backtracks too
  // much: the iterator then turns invalid and has no next match, although
  // matches may lie further on. Such a scan is unfinished, never complete.
  // An empty match at the very end leaves the iterator invalid too (it would
  // look on past the text), and that scan did finish.
  if (complete && !it.isValid() && !emptyAtTheEnd) *complete = false;
  return out;
}

bool WritingSearch::matchesWithinLines() const {
  return _pattern && !_options.regexp && !searchUnquote(_query).contains(QLatin1Char('\n'));
}

QList<WritingMatch> WritingSearch::matchesAfterEdit(const QList<WritingMatch>& before, const QString& text,
                                                    const TextSplice& edit) const {
  QList<WritingMatch> out = before;
  followEdit(out, text, edit);
  return out;
}

void WritingSearch::followEdit(QList<WritingMatch>& carried, const QString& text,
                               const TextSplice& edit) const {
  const QStringView view(text);
  const qint64 editEnd = std::min<qint64>(edit.start + edit.text.size(), text.size());
  // The touched lines, in the new text: a line feed on either side is no
  // word character, so the whole-word test reads the same there.
  const qint64 from = edit.start <= 0 ? 0 : view.lastIndexOf(QLatin1Char('\n'), edit.start - 1) + 1;
  qint64 to = view.indexOf(QLatin1Char('\n'), editEnd);
  if (to < 0) to = text.size();
  shiftMatchesInPlace(carried, edit.start, edit.deleteCount, edit.text.size());
  const auto byStart = [](const WritingMatch& m, qint64 value) { return m.start < value; };
  const qsizetype first = std::lower_bound(carried.begin(), carried.end(), from, byStart) - carried.begin();
  const qsizetype last =
      std::lower_bound(carried.begin() + first, carried.end(), to, byStart) - carried.begin();
  QList<WritingMatch> found = matches(text.mid(from, to - from));
  for (WritingMatch& m : found) {
    m.start += from;
    m.end += from;
  }
  // A key seldom changes how many matches its line holds: those are
  // overwritten where they stand.
  const qsizetype kept = std::min(found.size(), last - first);
  std::move(found.begin(), found.begin() + kept, carried.begin() + first);
  if (found.size() > kept) {
    carried.insert(first + kept, found.size() - kept, WritingMatch{});
    std::move(found.begin() + kept, found.end(), carried.begin() + first + kept);
  } else if (last - first > kept) {
    carried.remove(first + kept, last - first - kept);
  }
}

QString WritingSearch::replacement(const WritingMatch& match, const QString& replacement) const {
  QString text = searchUnquote(replacement);
  if (_options.regexp) {
    static const QRegularExpression reference(QStringLiteral(R"(\$([$&]|\d+))"));
    const int groups = groupCount();
    QString out;
    qsizetype last = 0;
    auto it = reference.globalMatch(text);
    while (it.hasNext()) {
      const auto m = it.next();
      out += QStringView(text).mid(last, m.capturedStart(0) - last);
      last = m.capturedEnd(0);
      const QString what = m.captured(1);
      if (what == QStringLiteral("$")) {
        out += QLatin1Char('$');
      } else if (what == QStringLiteral("&")) {
        out += match.groups.value(0);
      } else {
        // The longest leading run of digits that names an existing group.
        bool done = false;
        for (qsizetype run = what.size(); run >= 1 && !done; --run) {
          const int n = what.left(run).toInt();
          if (n >= 1 && n <= groups) {
            out += match.groups.value(n) + what.mid(run);
            done = true;
          }
        }
        if (!done) out += m.captured(0);
      }
    }
    out += QStringView(text).mid(last);
    text = out;
  }
  return normaliseLineBreaks(text);
}

QString searchUnquote(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    if (c == QLatin1Char('\\') && i + 1 < text.size()) {
      const QChar next = text.at(i + 1);
      if (next == QLatin1Char('n')) {
        out += QLatin1Char('\n');
      } else if (next == QLatin1Char('r')) {
        out += QLatin1Char('\r');
      } else if (next == QLatin1Char('t')) {
        out += QLatin1Char('\t');
      } else if (next == QLatin1Char('\\')) {
        out += QLatin1Char('\\');
      } else {
        out += c;
        continue;
      }
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

bool wholeWordAt(const QString& text, qint64 start, qint64 end) {
  if (start == end) return true;
  if (isWord(charBefore(text, start)) && isWord(charAfter(text, start))) return false;
  if (isWord(charAfter(text, end)) && isWord(charBefore(text, end))) return false;
  return true;
}

bool isReplaceShortcut(const QKeyEvent& event) {
  const auto mods = event.modifiers();
  if (mods & Qt::ShiftModifier) return false;
  return event.key() == Qt::Key_H && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier) &&
         !(mods & Qt::MetaModifier);
}

int firstMatchFrom(const QList<WritingMatch>& matches, qint64 offset) {
  if (matches.isEmpty()) return -1;
  const auto it = std::lower_bound(matches.begin(), matches.end(), offset,
                                   [](const WritingMatch& m, qint64 value) { return m.start < value; });
  return it == matches.end() ? 0 : int(it - matches.begin());
}

ReplaceAllPlan planReplaceAll(const QString& text, const QList<WritingMatch>& matches,
                              const QStringList& replacements, qint64 base, qint64 extent) {
  ReplaceAllPlan plan;
  qint64 last = 0;
  for (qsizetype i = 0; i < matches.size(); ++i) {
    plan.text += QStringView(text).mid(last, matches[i].start - last);
    plan.text += replacements.value(i);
    last = matches[i].end;
  }
  plan.text += QStringView(text).mid(last);
  for (qsizetype i = matches.size() - 1; i >= 0; --i) {
    plan.edits << TextEdit{matches[i].start, matches[i].length(), replacements.value(i)};
  }
  const auto carry = [&](qint64 offset) {
    qint64 shift = 0;
    for (qsizetype i = 0; i < matches.size() && matches[i].start < offset; ++i) {
      const qint64 added = replacements.value(i).size();
      if (offset < matches[i].end) return matches[i].start + shift + added;
      shift += added - matches[i].length();
    }
    return offset + shift;
  };
  plan.base = carry(base);
  plan.extent = carry(extent);
  return plan;
}

QList<WritingMatch> shiftMatches(const QList<WritingMatch>& matches, qint64 start, qint64 removed,
                                 qint64 added) {
  QList<WritingMatch> out = matches;
  shiftMatchesInPlace(out, start, removed, added);
  return out;
}

void shiftMatchesInPlace(QList<WritingMatch>& matches, qint64 start, qint64 removed, qint64 added) {
  const qint64 end = start + removed;
  // Before the edit: ending before it, or at its start when not empty.
  const auto before = [start](const WritingMatch& m) {
    return m.end < start || (m.end == start && m.start < start);
  };
  // After it: starting past it, or at its end when it removed text.
  const auto after = [end, removed](const WritingMatch& m) {
    return m.start > end || (m.start == end && removed > 0);
  };
  const auto first = std::partition_point(matches.cbegin(), matches.cend(), before) - matches.cbegin();
  qsizetype last = first;
  while (last < matches.size() && !after(matches.at(last))) ++last;
  if (last > first) matches.remove(first, last - first);
  const qint64 shift = added - removed;
  if (shift == 0 || first == matches.size()) return;
  for (auto it = matches.begin() + first; it != matches.end(); ++it) {
    it->start += shift;
    it->end += shift;
  }
}

std::optional<GhostSuggestion> followGhost(const GhostSuggestion& ghost, const TextSplice& splice) {
  if (splice.deleteCount == 0 && splice.start == ghost.offset && !splice.text.isEmpty() &&
      splice.text.size() < ghost.text.size() && ghost.text.startsWith(splice.text)) {
    return GhostSuggestion{ghost.offset + splice.text.size(), ghost.text.mid(splice.text.size())};
  }
  return std::nullopt;
}

WritingSearchRun::WritingSearchRun(QObject* parent) : QObject(parent) {
  // Made here, on the event loop's thread, before any worker posts to it.
  searchHome();
}

WritingSearchRun::~WritingSearchRun() { cancel(); }

void WritingSearchRun::cancel() {
  if (_stop) _stop->store(true);
  _stop.reset();
  _running = false;
  ++_run;
}

void WritingSearchRun::start(const WritingSearch& search, const QString& text, quint64 textVersion,
                             Done done) {
  cancel();
  const quint64 run = _run;
  _running = true;
  auto stop = std::make_shared<std::atomic<bool>>(false);
  _stop = stop;
  QPointer<WritingSearchRun> self(this);
  ThreadHome* home = &searchHome();
  const auto cap = _cap;
  // The worker reads its own copies of the search and the text.
  startInPool(*QThreadPool::globalInstance(), [search, text, textVersion, stop, cap, home, self, run,
                                               done = std::move(done)]() mutable {
    // The time cap ends the run between two matches; one attempt of a
    // pathological pattern is bounded by the engine's own match limit,
    // and a scan either of them ended is reported as too slow.
    const auto deadline = std::chrono::steady_clock::now() + cap;
    Result result;
    result.textVersion = textVersion;
    bool complete = true;
    result.matches = search.matches(
        text, [&] { return stop->load() || std::chrono::steady_clock::now() >= deadline; }, &complete);
    result.timedOut = !complete;
    if (stop->load()) return;
    home->post([self, run, result = std::move(result), done = std::move(done)] {
      if (!self || self->_run != run) return;
      self->_running = false;
      self->_stop.reset();
      done(result);
    });
  });
}

}  // namespace quorvel

#include "moc_writing_search.cpp"
