// Blocks written as note Markdown, in a form the reader reads back as the
// same blocks and marks; raw blocks go back exactly as they were read.

#include <QStringList>
#include <QVarLengthArray>

#include <vector>

#include "features/notes/note_markdown.h"
#include "features/notes/note_markdown_blocks.h"
#include "features/notes/note_markdown_text.h"

namespace quorvel {

namespace {

using notemd::isAlnum;
using notemd::isAsciiPunctuation;
using notemd::isSpace;
using notemd::sameMark;
using notemd::sameMarks;

const Json& writerEmptyArray() {
  static const Json empty = Json::array();
  return empty;
}

const Json& writerContent(const Json& node) {
  if (!node.is_object()) return writerEmptyArray();
  const auto it = node.find("content");
  return it != node.end() && it->is_array() ? *it : writerEmptyArray();
}

const Json& writerAttr(const Json& node, const char* key) {
  static const Json none;
  if (!node.is_object()) return none;
  const auto attrs = node.find("attrs");
  if (attrs == node.end() || !attrs->is_object()) return none;
  const auto it = attrs->find(key);
  return it == attrs->end() ? none : *it;
}

QString writerString(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : QString();
}

QString writerMemberString(const Json& node, const char* key) {
  const Json* value = notemd::memberOf(node, key);
  return value ? writerString(*value) : QString();
}

std::string_view writerType(const Json& node) { return notemd::typeOf(node); }

std::optional<qint64> writerNumber(const Json& value) {
  if (value.is_number_integer()) return value.get<qint64>();
  if (value.is_number_float()) {
    const double d = value.get<double>();
    if (d != d || d > 1e15 || d < -1e15) return std::nullopt;
    return static_cast<qint64>(d);
  }
  return std::nullopt;
}

// The text of inline nodes without their marks.
QString writerPlainText(const Json& content) {
  QString out;
  for (const Json& node : content) {
    const std::string_view type = writerType(node);
    if (type == "text")
      out += writerMemberString(node, "text");
    else if (type == "hardBreak")
      out += u'\n';
    else if (type == "citation")
      out += writerString(writerAttr(node, "label"));
  }
  return out;
}

int writerLongestRun(const QString& text, QChar c) {
  int longest = 0;
  int run = 0;
  for (const QChar ch : text) {
    run = ch == c ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// ---- Inline content ---------------------------------------------------------

// The marks of a text, pointing into the blocks being written, which outlive
// the writer: copying mark objects was most of its time.
// Few texts carry more than four marks, so the lists stay off the heap.
using Marks = QVarLengthArray<const Json*, 4>;

struct Segment {
  QString text;
  Marks marks;
};

Marks marksOf(const Json& node) {
  Marks marks;
  const Json* list = notemd::memberOf(node, "marks");
  if (!list || !list->is_array()) return marks;
  marks.reserve(list->size());
  for (const Json& mark : *list) marks.push_back(&mark);
  return marks;
}

bool holdsMark(const Marks& marks, const Json& mark) {
  return std::any_of(marks.begin(), marks.end(), [&](const Json* own) { return sameMark(*own, mark); });
}

bool sameMarkList(const Marks& a, const Marks& b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && !sameMark(*a[i], *b[i])) return false;
  }
  return true;
}

bool segmentHas(const Segment& segment, const Json& mark) { return holdsMark(segment.marks, mark); }

bool segmentHasCode(const Segment& segment) {
  return std::any_of(segment.marks.begin(), segment.marks.end(),
                     [](const Json* mark) { return writerType(*mark) == "code"; });
}

const Json* firstLink(const Marks& marks) {
  for (const Json* mark : marks) {
    if (writerType(*mark) == "link") return mark;
  }
  return nullptr;
}

QString linkHref(const Json& mark) { return writerString(writerAttr(mark, "href")); }

bool balancedParentheses(const QString& text) {
  int open = 0;
  for (const QChar c : text) {
    if (c == u'(') ++open;
    if (c == u')' && --open < 0) return false;
  }
  return open == 0;
}

QString writeDestination(const QString& href) {
  const bool plain = !href.isEmpty() && std::none_of(href.begin(), href.end(), [](QChar c) {
    return isSpace(c) || c == u'<' || c == u'>';
  });
  if (plain) {
    if (balancedParentheses(href)) return href;
    QString out;
    for (const QChar c : href) {
      if (c == u'(' || c == u')') out += u'\\';
      out += c;
    }
    return out;
  }
  QString inner = href;
  inner.replace(u'<', QStringLiteral("%3C")).replace(u'>', QStringLiteral("%3E")).remove(u'\n');
  return u'<' + inner + u'>';
}

QString writeLinkClose(const Json& mark) {
  QString out = QStringLiteral("](") + writeDestination(linkHref(mark));
  const QString title = writerString(writerAttr(mark, "title"));
  if (!title.isEmpty()) {
    QString escaped = title;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\""));
    out += QStringLiteral(" \"") + escaped + u'"';
  }
  return out + u')';
}

QString writeOpen(const Json& mark) {
  const std::string_view type = writerType(mark);
  if (type == "bold") return QStringLiteral("**");
  if (type == "italic") return QStringLiteral("*");
  if (type == "strike") return QStringLiteral("~~");
  if (type == "link") return QStringLiteral("[");
  return {};
}

QString writeClose(const Json& mark) {
  const std::string_view type = writerType(mark);
  if (type == "link") return writeLinkClose(mark);
  return writeOpen(mark);
}

QString writeCodeSpan(const QString& text) {
  int fence = 1;
  if (text.contains(u'`')) {
    std::vector<bool> used(std::size_t(text.size()) + 2, false);
    int run = 0;
    for (int i = 0; i <= text.size(); ++i) {
      if (i < text.size() && text[i] == u'`') {
        ++run;
      } else if (run > 0) {
        used[std::size_t(run)] = true;
        run = 0;
      }
    }
    while (used[std::size_t(fence)]) ++fence;
  }
  const bool allSpace = std::all_of(text.begin(), text.end(), [](QChar c) { return isSpace(c); });
  const bool pad = text.startsWith(u'`') || text.endsWith(u'`') ||
                   (text.size() >= 2 && text.startsWith(u' ') && text.endsWith(u' ') && !allSpace);
  const QString ticks(fence, u'`');
  return pad ? ticks + u' ' + text + u' ' + ticks : ticks + text + ticks;
}

// Where "[" at `at` opens a bracket that "](" follows: the "]".
qsizetype bracketBeforeParen(const QString& text, qsizetype at) {
  for (qsizetype i = at + 1; i < text.size(); ++i) {
    if (text[i] == u']') return i + 1 < text.size() && text[i + 1] == u'(' && i > at + 1 ? i : -1;
    if (text[i] == u'\n') return -1;
  }
  return -1;
}

// The characters that may need a backslash, or may begin a literal span.
bool escapable(QChar c) {
  switch (c.unicode()) {
    case u'$':
    case u'<':
    case u'!':
    case u'[':
    case u'\\':
    case u'*':
    case u'_':
    case u'`':
    case u'~':
    case u']':
      return true;
    default:
      return false;
  }
}

// Appended to `out`, the line being written.
void writeEscaped(const QString& text, QString& out) {
  QVarLengthArray<qsizetype, 4> escapedClosers;
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    // Only these begin a literal span.
    const bool opens = c == u'$' || c == u'<' || c == u'!' || c == u'[';
    if (const std::optional<int> span = opens ? notemd::opaqueLength(text, int(i)) : std::nullopt) {
      out += QStringView(text).mid(i, *span);
      i += *span - 1;
      continue;
    }
    if (!escapable(c)) {
      // Ordinary characters up to the next one that may need a backslash go
      // out at once.
      qsizetype end = i + 1;
      while (end < n && !escapable(text[end])) ++end;
      out += QStringView(text).mid(i, end - i);
      i = end - 1;
      continue;
    }
    const std::optional<QChar> prev = i > 0 ? std::optional<QChar>(text[i - 1]) : std::nullopt;
    const std::optional<QChar> next = i + 1 < n ? std::optional<QChar>(text[i + 1]) : std::nullopt;
    const bool bothSpace = prev && next && isSpace(*prev) && isSpace(*next);
    bool escape = false;
    switch (c.unicode()) {
      case u'\\':
        if (!next || isAsciiPunctuation(*next)) {
          out += QStringLiteral("\\\\");
          continue;
        }
        break;
      case u'*':
        escape = !bothSpace;
        break;
      case u'_':
        escape = !(bothSpace || (prev && next && isAlnum(*prev) && isAlnum(*next)));
        break;
      case u'`':
        escape = true;
        break;
      case u'~':
        escape = !(prev && next && *prev != u'~' && *next != u'~');
        break;
      case u'$':
        escape = next && !isSpace(*next);
        break;
      case u'[': {
        const qsizetype closer = bracketBeforeParen(text, i);
        if (closer >= 0) {
          escape = true;
          escapedClosers.push_back(closer);
        } else {
          escape = next && *next == u'[';
        }
        break;
      }
      case u']':
        escape = std::find(escapedClosers.begin(), escapedClosers.end(), i) != escapedClosers.end();
        break;
      default:
        break;
    }
    if (escape) out += u'\\';
    out += c;
  }
}

bool guardDigitsAt(const QString& line, qsizetype* delimiterAt) {
  qsizetype i = 0;
  while (i < line.size() && i < 10 && line[i].unicode() >= u'0' && line[i].unicode() <= u'9') ++i;
  if (i < 1 || i > 9 || i >= line.size() || (line[i] != u'.' && line[i] != u')')) return false;
  if (i + 1 < line.size() && line[i + 1] != u' ') return false;
  *delimiterAt = i;
  return true;
}

bool guardRunOf(const QString& line, QChar c) {
  qsizetype i = 0;
  while (i < line.size() && line[i] == c) ++i;
  if (i == 0) return false;
  while (i < line.size() && line[i] == u' ') ++i;
  return i == line.size();
}

// A written line that would begin a block gets a backslash in front.
QString guardLine(const QString& written) {
  qsizetype from = 0;
  while (from < written.size() && notemd::isLineSpace(written[from])) ++from;
  // Every block start below begins with one of these characters.
  if (from < written.size()) {
    const char16_t first = written[from].unicode();
    const bool mayStart =
        (first >= u'0' && first <= u'9') || QStringView(u"#>-+*_=|:$<[").contains(QChar(first));
    if (!mayStart) return from == 0 ? written : written.mid(from);
  }
  QString line = written.mid(from);
  if (line.isEmpty()) return line;
  qsizetype delimiterAt = 0;
  if (guardDigitsAt(line, &delimiterAt)) return line.insert(delimiterAt, u'\\');
  int hashes = 0;
  while (hashes < line.size() && line[hashes] == u'#') ++hashes;
  const bool heading = hashes >= 1 && hashes <= 6 && (hashes == line.size() || line[hashes] == u' ');
  const bool bulletLike = (line[0] == u'-' || line[0] == u'+') && (line.size() == 1 || line[1] == u' ');
  if (heading || line[0] == u'>' || bulletLike || guardRunOf(line, u'-') || guardRunOf(line, u'=') ||
      notemd::isThematicBreakLine(line) || (line.contains(u'-') && notemd::isTableDelimiterRow(line)) ||
      line.startsWith(QStringLiteral("$$")) || notemd::isHtmlBlockStart(line) ||
      notemd::isDefinitionLine(line))
    return u'\\' + line;
  return line;
}

class InlineWriter {
 public:
  explicit InlineWriter(bool headingMode) : _heading(headingMode) {}

  QString write(const Json& content) {
    std::vector<std::vector<Segment>> lines(1);
    for (const Json& node : content) {
      const std::string_view type = writerType(node);
      if (type == "text") {
        QString text = writerMemberString(node, "text");
        text.replace(u'\n', u' ');
        if (text.isEmpty()) continue;
        lines.back().push_back(Segment{std::move(text), marksOf(node)});
      } else if (type == "hardBreak") {
        if (_heading)
          lines.back().push_back(Segment{QStringLiteral(" "), {}});
        else if (!lines.back().empty())
          lines.emplace_back();
      } else if (type == "citation") {
        const QString label = writerString(writerAttr(node, "label"));
        if (!label.isEmpty()) lines.back().push_back(Segment{label, {}});
      }
    }
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) out += QStringLiteral("  \n");
      out += guardLine(writeLine(lines[i]));
    }
    while (!out.isEmpty() && notemd::isLineSpace(out.back())) out.chop(1);
    return out;
  }

 private:
  static std::vector<Segment> joinSame(std::vector<Segment>& segments) {
    std::vector<Segment> joined;
    for (Segment& segment : segments) {
      if (!joined.empty() && sameMarkList(joined.back().marks, segment.marks))
        joined.back().text += segment.text;
      else
        joined.push_back(std::move(segment));
    }
    return joined;
  }

  static Marks sharedMarks(const Segment& own, const Segment* other) {
    Marks kept;
    if (!other) return kept;
    for (const Json* mark : own.marks) {
      if (segmentHas(*other, *mark)) kept.push_back(mark);
    }
    return kept;
  }

  // White space moved out of marks, so no delimiter stands next to a space.
  static std::vector<Segment> splitSpaces(const std::vector<Segment>& segments) {
    std::vector<Segment> out;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      const Segment& segment = segments[i];
      if (segment.marks.empty() || segmentHasCode(segment)) {
        out.push_back(segment);
        continue;
      }
      const Segment* prev = i > 0 ? &segments[i - 1] : nullptr;
      const Segment* next = i + 1 < segments.size() ? &segments[i + 1] : nullptr;
      qsizetype lead = 0;
      while (lead < segment.text.size() && isSpace(segment.text[lead])) ++lead;
      if (lead == segment.text.size()) {
        out.push_back(Segment{segment.text, sharedMarks(segment, prev)});
        continue;
      }
      qsizetype trail = 0;
      while (trail < segment.text.size() && isSpace(segment.text[segment.text.size() - 1 - trail])) ++trail;
      if (lead > 0) out.push_back(Segment{segment.text.left(lead), sharedMarks(segment, prev)});
      out.push_back(Segment{segment.text.mid(lead, segment.text.size() - lead - trail), segment.marks});
      if (trail > 0) out.push_back(Segment{segment.text.right(trail), sharedMarks(segment, next)});
    }
    return out;
  }

  static bool holds(const Marks& marks, const Json& mark) { return holdsMark(marks, mark); }

  // Open marks that the next text keeps stay open, whatever their order in
  // its list: closing and reopening them would put a delimiter where a space
  // stands beside it.
  void transition(const Marks& marks) {
    qsizetype keep = 0;
    while (keep < _open.size() && holds(marks, *_open[keep])) ++keep;
    while (_open.size() > keep) {
      _out += writeClose(*_open.back());
      _open.pop_back();
    }
    // Marks that go on longest open first, so they enclose the shorter ones.
    QVarLengthArray<std::pair<std::size_t, const Json*>, 4> opening;
    for (const Json* mark : marks) {
      if (!holds(_open, *mark)) opening.emplace_back(runLength(*mark), mark);
    }
    std::stable_sort(opening.begin(), opening.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [length, mark] : opening) {
      _out += writeOpen(*mark);
      _open.push_back(mark);
    }
  }

  // How many segments from the current one on keep the mark.
  std::size_t runLength(const Json& mark) const {
    std::size_t at = _at;
    while (at < _segments.size() && holds(_opening[at], mark)) ++at;
    return at - _at;
  }

  static bool blankSegment(const Segment& segment) {
    return !segmentHasCode(segment) &&
           std::all_of(segment.text.begin(), segment.text.end(), [](QChar c) { return isSpace(c); });
  }

  // The marks a segment needs open where its text starts.
  static Marks openingMarks(const Segment& segment) {
    const Json* link = firstLink(segment.marks);
    if (!link || !notemd::wikiTargetOf(linkHref(*link))) return segment.marks;
    Marks outer;
    for (const Json* mark : segment.marks) {
      if (writerType(*mark) != "link") outer.push_back(mark);
    }
    return outer;
  }

  // White space keeps only the open marks that it and the text after it
  // share, so marks close before it and open after it, never beside it.
  Marks blankMarks(const std::vector<Segment>& segments, std::size_t at) const {
    Marks wanted = segments[at].marks;
    std::size_t next = at + 1;
    while (next < segments.size() && blankSegment(segments[next])) {
      Marks shared;
      for (const Json* mark : wanted) {
        if (holds(segments[next].marks, *mark)) shared.push_back(mark);
      }
      wanted = std::move(shared);
      ++next;
    }
    const Marks after = next < segments.size() ? _opening[next] : Marks();
    Marks kept;
    for (const Json* mark : _open) {
      if (!holds(wanted, *mark) || !holds(after, *mark)) break;
      kept.push_back(mark);
    }
    return kept;
  }

  QString writeLine(std::vector<Segment>& raw) {
    _segments = splitSpaces(joinSame(raw));
    const std::vector<Segment>& segments = _segments;
    _opening.clear();
    _opening.reserve(segments.size());
    for (const Segment& segment : segments) _opening.push_back(openingMarks(segment));
    _out.clear();
    _open.clear();
    for (std::size_t i = 0; i < segments.size(); ++i) {
      _at = i;
      const Segment& segment = segments[i];
      const Json* link = firstLink(segment.marks);
      const std::optional<notemd::WikiTarget> wiki =
          link ? notemd::wikiTargetOf(linkHref(*link)) : std::nullopt;
      if (wiki) {
        transition(_opening[i]);
        const Json wikiMark = *link;
        QString label;
        while (i < segments.size()) {
          const Json* own = firstLink(segments[i].marks);
          if (!own || !sameMark(*own, wikiMark)) break;
          label += segments[i].text;
          ++i;
        }
        --i;
        label.replace(u']', u')').replace(u'\n', u' ');
        _out += QStringLiteral("[[") + wiki->kind + u':' + wiki->id + u'|' + label + QStringLiteral("]]");
        continue;
      }
      transition(blankSegment(segment) ? blankMarks(segments, i) : segment.marks);
      if (segmentHasCode(segment))
        _out += writeCodeSpan(segment.text);
      else
        writeEscaped(segment.text, _out);
    }
    _at = segments.size();
    transition(Marks());
    return _out;
  }

  bool _heading;
  QString _out;
  Marks _open;
  std::vector<Segment> _segments;
  // The marks each segment needs open where its text starts.
  std::vector<Marks> _opening;
  std::size_t _at = 0;
};

// ---- Blocks -----------------------------------------------------------------

class BlockWriter {
 public:
  QString document(const Json& blocks) { return writeBlocks(blocks).join(QStringLiteral("\n\n")); }

  QString document(const QList<std::shared_ptr<const Json>>& blocks, NoteMarkdownCache& cache) {
    NoteMarkdownCache next;
    const QStringList out = writeSequence(
        blocks.size(), [&](qsizetype i) -> const Json& { return *blocks[i]; },
        [&](qsizetype i, bool alternate) {
          const std::shared_ptr<const Json>& shared = blocks[i];
          const auto found = cache.entries.find(shared.get());
          const bool reused = found != cache.entries.end() && found->second.node == shared &&
                              found->second.alternate == alternate;
          const std::optional<QString> text = reused ? found->second.text : block(*shared, alternate);
          next.entries[shared.get()] = {shared, alternate, text};
          return text;
        });
    cache = std::move(next);
    return out.join(QStringLiteral("\n\n"));
  }

 private:
  QStringList writeBlocks(const Json& blocks) {
    if (!blocks.is_array()) return {};
    return writeSequence(
        qsizetype(blocks.size()), [&](qsizetype i) -> const Json& { return blocks[std::size_t(i)]; },
        [&](qsizetype i, bool alternate) { return block(blocks[std::size_t(i)], alternate); });
  }

  // A block of the same kind as the one written before it is written in the
  // other of its two forms (another list marker), so the two stay apart
  // when read back.
  template <class NodeAt, class TextOf>
  QStringList writeSequence(qsizetype count, NodeAt nodeAt, TextOf textOf) {
    QStringList out;
    std::string lastType;
    bool lastAlternate = false;
    bool any = false;
    for (qsizetype i = 0; i < count; ++i) {
      const std::string_view type = writerType(nodeAt(i));
      const bool alternate = any && type == lastType ? !lastAlternate : false;
      const std::optional<QString> text = textOf(i, alternate);
      if (!text) continue;
      out.append(*text);
      any = true;
      lastType = type;
      lastAlternate = alternate;
    }
    return out;
  }

  std::optional<QString> block(const Json& node, bool alternate) {
    const std::string_view type = writerType(node);
    const Json& content = writerContent(node);
    if (type == "paragraph") {
      QString text = InlineWriter(false).write(content);
      if (notemd::isBlankLine(text)) return std::nullopt;
      return text;
    }
    if (type == "heading") {
      const qint64 level = std::clamp<qint64>(writerNumber(writerAttr(node, "level")).value_or(1), 1, 6);
      QString text = InlineWriter(true).write(content);
      int run = 0;
      while (run < text.size() && text[text.size() - 1 - run] == u'#') ++run;
      if (run > 0 && (run == text.size() || text[text.size() - 1 - run] == u' '))
        text.insert(text.size() - run, u'\\');
      const QString hashes(int(level), u'#');
      return text.isEmpty() ? hashes : hashes + u' ' + text;
    }
    if (type == "bulletList" || type == "orderedList") return list(node, type == "orderedList", alternate);
    if (type == "blockquote") {
      const QString inner = writeBlocks(content).join(QStringLiteral("\n\n"));
      if (inner.isEmpty()) return QStringLiteral(">");
      const QStringView all(inner);
      QString out;
      out.reserve(inner.size() + 2 * (inner.count(u'\n') + 1));
      for (qsizetype from = 0;;) {
        const qsizetype end = all.indexOf(u'\n', from);
        const QStringView line = all.mid(from, (end < 0 ? all.size() : end) - from);
        out += line.isEmpty() ? QStringView(u">") : QStringView(u"> ");
        out += line;
        if (end < 0) break;
        out += u'\n';
        from = end + 1;
      }
      return out;
    }
    if (type == "codeBlock") {
      const QString text = writerPlainText(content);
      const QString language = writerString(writerAttr(node, "language"));
      if (language == QLatin1String(kRawMarkdownLanguage)) return text;
      // A language holding a backtick cannot follow a backtick fence.
      const QChar mark = language.contains(u'`') ? u'~' : u'`';
      const int longest = writerLongestRun(text, mark);
      const QString fence(longest >= 3 ? longest + 1 : 3, mark);
      QString out = fence + language + u'\n' + text;
      if (!text.isEmpty()) out += u'\n';
      return out + fence;
    }
    if (type == "horizontalRule") return QStringLiteral("---");
    if (type == "table") return table(node);
    if (type == "writingImage") {
      QString alt = writerString(writerAttr(node, "alt"));
      alt.remove(u']');
      QString src = writerString(writerAttr(node, "src"));
      if (src.isEmpty()) src = writerString(writerAttr(node, "path"));
      return QStringLiteral("![") + alt + QStringLiteral("](") + src + u')';
    }
    const QString text = writerPlainText(content);
    if (text.isEmpty()) return std::nullopt;
    return text;
  }

  // Whether a nested list may follow the item's paragraph line directly.
  static bool followsParagraph(const Json& node) {
    const std::string_view type = writerType(node);
    if (type == "orderedList") {
      if (writerNumber(writerAttr(node, "start")).value_or(1) != 1) return false;
    } else if (type != "bulletList") {
      return false;
    }
    const Json& items = writerContent(node);
    if (items.empty()) return false;
    const Json& first = writerContent(items.front());
    if (first.empty()) return false;
    return writerType(first.front()) != "paragraph" || !writerContent(first.front()).empty();
  }

  QString list(const Json& node, bool ordered, bool alternate) {
    const qint64 start = writerNumber(writerAttr(node, "start")).value_or(1);
    const Json& items = writerContent(node);
    QStringList written;
    bool anyLoose = false;
    qint64 k = 0;
    for (const Json& item : items) {
      const QString marker = ordered ? QString::number(start + k) + (alternate ? u')' : u'.') + u' '
                                     : QString(alternate ? QStringLiteral("* ") : QStringLiteral("- "));
      ++k;
      const Json& blocks = writerContent(item);
      bool tight = blocks.size() <= 1;
      if (!tight) {
        tight =
            std::all_of(blocks.begin() + 1, blocks.end(), [](const Json& b) { return followsParagraph(b); });
      }
      anyLoose = anyLoose || !tight;
      QString text = writeBlocks(blocks).join(tight ? QStringLiteral("\n") : QStringLiteral("\n\n"));
      // An item that opens with an empty paragraph puts its marker alone on
      // the first line, so the block after it cannot join the marker ("- ---"
      // would read as a rule).
      if (blocks.size() > 1 && writerType(blocks.front()) == "paragraph" &&
          notemd::isBlankLine(InlineWriter(false).write(writerContent(blocks.front()))))
        text.prepend(u'\n');
      // The marker before the first line, its width of spaces before the
      // other lines that hold anything.
      const QStringView all(text);
      const QString indent(marker.size(), u' ');
      QString prefixed;
      prefixed.reserve(text.size() + marker.size() * (text.count(u'\n') + 1));
      for (qsizetype from = 0, i = 0;; ++i) {
        const qsizetype end = all.indexOf(u'\n', from);
        const QStringView line = all.mid(from, (end < 0 ? all.size() : end) - from);
        if (i == 0) {
          prefixed += line.isEmpty() ? QStringView(marker).trimmed() : QStringView(marker);
        } else {
          prefixed += u'\n';
          if (!line.isEmpty()) prefixed += indent;
        }
        prefixed += line;
        if (end < 0) break;
        from = end + 1;
      }
      written.append(std::move(prefixed));
    }
    return written.join(anyLoose ? QStringLiteral("\n\n") : QStringLiteral("\n"));
  }

  QString table(const Json& node) {
    QStringList lines;
    bool first = true;
    for (const Json& row : writerContent(node)) {
      QStringList cells;
      for (const Json& cell : writerContent(row)) {
        QString text = writeBlocks(writerContent(cell)).join(u' ');
        text.replace(u'\n', u' ').replace(u'|', QStringLiteral("\\|"));
        cells.append(text);
      }
      lines.append(QStringLiteral("| ") + cells.join(QStringLiteral(" | ")) + QStringLiteral(" |"));
      if (first) {
        lines.append(u'|' + QStringLiteral(" --- |").repeated(cells.size()));
        first = false;
      }
    }
    return lines.join(u'\n');
  }
};

}  // namespace

QString blocksToMarkdown(const Json& blocks) { return BlockWriter().document(blocks); }

QString blocksToMarkdown(const QList<std::shared_ptr<const Json>>& blocks, NoteMarkdownCache& cache) {
  return BlockWriter().document(blocks, cache);
}

}  // namespace quorvel
