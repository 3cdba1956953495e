// Blocks written as note Markdown, in a form the reader reads back as the
// same blocks and marks; raw blocks go back exactly as they were read.

#include <QScopedValueRollback>
#include <QStringList>
#include <QVarLengthArray>

#include <deque>
#include <vector>

#include "features/notes/note_markdown.h"
#include "features/notes/note_markdown_blocks.h"
#include "features/notes/note_markdown_text.h"
#include "models/safe_href.h"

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
  const Json* content = notemd::memberOf(node, "content");
  return content && content->is_array() ? *content : writerEmptyArray();
}

const Json& writerAttr(const Json& node, std::string_view key) {
  static const Json none;
  const Json* attrs = notemd::memberOf(node, "attrs");
  const Json* value = attrs ? notemd::memberOf(*attrs, key) : nullptr;
  return value ? *value : none;
}

QString writerString(const Json& value) {
  return value.is_string() ? QString::fromStdString(value.get_ref<const std::string&>()) : QString();
}

QString writerMemberString(const Json& node, std::string_view key) {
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
qsizetype bracketBeforeParen(QStringView text, qsizetype at) {
  for (qsizetype i = at + 1; i < text.size(); ++i) {
    if (text[i] == u']') return i + 1 < text.size() && text[i + 1] == u'(' && i > at + 1 ? i : -1;
    if (text[i] == u'\n') return -1;
  }
  return -1;
}

// Set while a document is written: the keys of the link definitions it
// keeps, against which a bracketed text would read as a reference link.
thread_local const QSet<QString>* writingReferences = nullptr;

// Whether the bracket at `at` of the line encloses a label the document
// defines: written plainly, it would become a link.
bool enclosesReference(QStringView line, qsizetype at) {
  if (!writingReferences || writingReferences->isEmpty()) return false;
  int nesting = 0;
  for (qsizetype i = at + 1; i < line.size() && i - at <= 1000; ++i) {
    if (line[i] == u'[') ++nesting;
    if (line[i] == u']' && nesting-- == 0)
      return writingReferences->contains(notemd::definitionLabelKey(line.mid(at + 1, i - at - 1)));
  }
  return false;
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

// What one piece of text is written beside. Escapes are decided against
// the characters that really stand next to the text in the written line
// (a delimiter, a bracket or the next piece), not against the ends of the
// piece: "US-$" before bold "20" needs its "$" escaped, alone it does not.
struct EscapeContext {
  std::optional<QChar> before;
  std::optional<QChar> after;
  // Inside a link's label, where every bracket would end or nest the label.
  bool label = false;
  // Every ASCII punctuation character escaped and no span copied: the
  // form that rereads whatever surrounds it.
  bool strict = false;
  // The line's texts joined, this piece starting at `offset`, so that a
  // bracket closed in a later piece is seen; closers escaped so far.
  QStringView line;
  qsizetype offset = 0;
  QVarLengthArray<qsizetype, 4>* escapedClosers = nullptr;
};

// Appended to `out`, the line being written.
void writeEscaped(const QString& text, const EscapeContext& context, QString& out) {
  const qsizetype n = text.size();
  if (context.strict) {
    // Spans that other readers take as markup are copied: a backslash in
    // one would change what it means to them.
    for (qsizetype i = 0; i < n; ++i) {
      const QChar c = text[i];
      if (const std::optional<int> span = notemd::markupSpanLength(text, int(i))) {
        out += QStringView(text).mid(i, *span);
        i += *span - 1;
        continue;
      }
      if (isAsciiPunctuation(c)) out += u'\\';
      out += c;
    }
    return;
  }
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = text[i];
    // Only these begin a literal span.
    const bool opens = c == u'$' || c == u'<' || c == u'!' || (c == u'[' && !context.label);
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
    const std::optional<QChar> prev = i > 0 ? std::optional<QChar>(text[i - 1]) : context.before;
    const std::optional<QChar> next = i + 1 < n ? std::optional<QChar>(text[i + 1]) : context.after;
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
      case u'<':
        // Spans inside this text were copied above: one that begins here
        // could only end in a later piece or line (a comment closed after a
        // mark or a break) and swallow the syntax between.
        escape = next && (next->isLetter() || *next == u'/' || *next == u'!' || *next == u'?');
        break;
      case u'!':
        // Before the bracket of a link the writer opens, "!" would make an image.
        escape = i + 1 == n && next == u'[';
        break;
      case u'[': {
        if (context.label) {
          escape = true;
          break;
        }
        const qsizetype at = context.offset + i;
        // Only a bracket that would open a link needs it: one whose
        // parenthesis holds no destination stays text as it stands.
        const qsizetype closer = context.line.isEmpty() || !notemd::inlineLinkEnd(context.line, int(at))
                                     ? -1
                                     : bracketBeforeParen(context.line, at);
        if (closer >= 0) {
          escape = true;
          if (context.escapedClosers) context.escapedClosers->push_back(closer);
        } else {
          escape = (next && (*next == u'[' || *next == u'^')) ||
                   enclosesReference(context.line.isEmpty() ? QStringView(text) : context.line,
                                     context.line.isEmpty() ? i : context.offset + i);
        }
        break;
      }
      case u']':
        escape = context.label || (context.escapedClosers &&
                                   std::find(context.escapedClosers->begin(), context.escapedClosers->end(),
                                             context.offset + i) != context.escapedClosers->end());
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

// Every block start that guardLine() guards begins with one of these.
bool mayBeginBlock(QChar c) {
  const char16_t first = c.unicode();
  return (first >= u'0' && first <= u'9') || QStringView(u"#>-+*_=|:$<[").contains(QChar(first));
}

// A written line that would begin a block gets a backslash in front.
QString guardLine(const QString& written) {
  qsizetype from = 0;
  while (from < written.size() && notemd::isLineSpace(written[from])) ++from;
  if (from < written.size() && !mayBeginBlock(written[from])) return from == 0 ? written : written.mid(from);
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

bool isEmphasis(const Json& mark) {
  const std::string_view type = writerType(mark);
  return type == "bold" || type == "italic" || type == "strike";
}

bool segmentHasLink(const Segment& segment) { return firstLink(segment.marks) != nullptr; }

using Line = std::vector<Segment>;

// How a line is written. The first form is the one the dialect normally
// writes; the others are tried, in order, when it does not read back.
struct WriteForm {
  QChar italic = u'*';
  bool strict = false;
  // A link to a paper or a note written as an inline link: a wiki link's
  // label is taken as it stands, so marks or a "]" inside it need this.
  bool inlineWiki = false;
};

// Set while notemd::checkedBlocksToMarkdown writes: every paragraph and
// heading then goes through the reading-back check.
thread_local bool checkingEveryWrite = false;

constexpr WriteForm kWriteForms[] = {
    {u'*', false, false}, {u'_', false, false}, {u'*', true, false}, {u'_', true, false}, {u'*', true, true}};

class InlineWriter {
 public:
  // The lines of a paragraph or heading as the reader is to read them back:
  // a hard break starts a line (a space in one-line mode); the dialect keeps
  // no break at either end and no white space at the start or end of a line,
  // and a delimiter cannot stand beside white space, so white space at the
  // edge of bold, italic or strike keeps only the ones the text on both of
  // its sides has.
  static std::vector<Line> linesOf(const Json& content, bool oneLine) {
    std::vector<Line> lines(1);
    // Most paragraphs are one line of fewer segments than nodes.
    lines.front().reserve(content.size());
    for (const Json& node : content) {
      const std::string_view type = writerType(node);
      // Neighbours of the same marks join as they come.
      const auto add = [&](QString text, Marks marks) {
        Line& line = lines.back();
        if (!line.empty() && sameMarkList(line.back().marks, marks))
          line.back().text += text;
        else
          line.push_back(Segment{std::move(text), std::move(marks)});
      };
      if (type == "text") {
        // The text and the marks in one pass over the node's members.
        const std::string* utf8 = nullptr;
        const Json* list = nullptr;
        for (const auto& [key, member] : node.get_ref<const Json::object_t&>()) {
          if (key == "text")
            utf8 = member.is_string() ? &member.get_ref<const std::string&>() : nullptr;
          else if (key == "marks")
            list = &member;
        }
        if (!utf8 || utf8->empty()) continue;
        QString text = QString::fromUtf8(utf8->data(), qsizetype(utf8->size()));
        if (utf8->find('\n') != std::string::npos) text.replace(u'\n', u' ');
        Marks marks;
        if (list && list->is_array()) {
          marks.reserve(qsizetype(list->size()));
          for (const Json& mark : *list) marks.push_back(&mark);
        }
        add(std::move(text), std::move(marks));
      } else if (type == "hardBreak") {
        if (oneLine)
          add(QStringLiteral(" "), {});
        else
          lines.emplace_back();
      } else if (type == "citation") {
        const QString label = writerString(writerAttr(node, "label"));
        if (!label.isEmpty()) add(label, {});
      }
    }
    for (Line& line : lines) line = normalised(std::move(line));
    while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
  }

  // The lines written in `form`, joined by hard breaks: two spaces before the
  // line feed, or a backslash alone on a line that holds nothing.
  QString write(const std::vector<Line>& lines, const WriteForm& form) {
    _form = form;
    QString out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      QString line = guardLine(writeLine(lines[i]));
      if (i + 1 < lines.size()) {
        if (line.isEmpty())
          line = QStringLiteral("\\\n");
        else
          line += QStringLiteral("  \n");
      }
      out += line;
    }
    while (!out.isEmpty() && notemd::isLineSpace(out.back())) out.chop(1);
    return out;
  }

  // The lines in the usual form, appended to `out`, when that form plainly
  // reads back as them, which holds for most of a note's text: plain words,
  // code spans without backticks, one emphasis mark over a word that starts
  // and ends with a letter or digit, links over plain words to addresses
  // written as they are. False, `out` as it was, when any piece needs the
  // reading-back check.
  static bool writePlainly(const std::vector<Line>& lines, QString& out) {
    if (lines.empty()) return false;
    const qsizetype start = out.size();
    int links = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (!writePlainLine(lines[i], links, out)) {
        out.truncate(start);
        return false;
      }
      if (i + 1 < lines.size()) out += QStringView(u"  \n");
    }
    return true;
  }

  static std::vector<Segment> joinSame(const std::vector<Segment>& segments) {
    std::vector<Segment> joined;
    for (const Segment& segment : segments) {
      if (segment.text.isEmpty()) continue;
      if (!joined.empty() && sameMarkList(joined.back().marks, segment.marks))
        joined.back().text += segment.text;
      else
        joined.push_back(segment);
    }
    return joined;
  }

 private:
  static Marks withoutEmphasis(const Marks& marks) {
    Marks kept;
    for (const Json* mark : marks) {
      if (!isEmphasis(*mark)) kept.push_back(mark);
    }
    return kept;
  }

  static Line normalised(Line joined) {
    // Most lines hold no emphasised text with white space at its edges: they
    // are only trimmed.
    const bool spacedEmphasis = std::any_of(joined.begin(), joined.end(), [](const Segment& segment) {
      return !segment.text.isEmpty() && (isSpace(segment.text.front()) || isSpace(segment.text.back())) &&
             !segmentHasCode(segment) &&
             std::any_of(segment.marks.begin(), segment.marks.end(),
                         [](const Json* mark) { return isEmphasis(*mark); });
    });
    if (!spacedEmphasis) {
      trimEnds(joined);
      return joined;
    }
    // White space cut off the edges of emphasised text.
    Line pieces;
    std::vector<bool> blank;
    for (const Segment& segment : joined) {
      const bool emphasised = std::any_of(segment.marks.begin(), segment.marks.end(),
                                          [](const Json* mark) { return isEmphasis(*mark); });
      if (!emphasised || segmentHasCode(segment)) {
        pieces.push_back(segment);
        blank.push_back(false);
        continue;
      }
      qsizetype lead = 0;
      while (lead < segment.text.size() && isSpace(segment.text[lead])) ++lead;
      qsizetype trail = 0;
      while (trail < segment.text.size() - lead && isSpace(segment.text[segment.text.size() - 1 - trail]))
        ++trail;
      if (lead > 0) {
        pieces.push_back(Segment{segment.text.left(lead), segment.marks});
        blank.push_back(true);
      }
      if (lead < segment.text.size()) {
        pieces.push_back(Segment{segment.text.mid(lead, segment.text.size() - lead - trail), segment.marks});
        blank.push_back(false);
      }
      if (trail > 0 && lead < segment.text.size()) {
        pieces.push_back(Segment{segment.text.right(trail), segment.marks});
        blank.push_back(true);
      }
    }
    // Such white space keeps an emphasis only when the text on both sides
    // has it too (the nearest pieces that are not cut-off white space).
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      if (!blank[i]) continue;
      const Segment* prev = nullptr;
      const Segment* next = nullptr;
      for (std::size_t k = i; k-- > 0;) {
        if (!blank[k]) {
          prev = &pieces[k];
          break;
        }
      }
      for (std::size_t k = i + 1; k < pieces.size(); ++k) {
        if (!blank[k]) {
          next = &pieces[k];
          break;
        }
      }
      Marks kept;
      for (const Json* mark : pieces[i].marks) {
        if (!isEmphasis(*mark) || (prev && next && segmentHas(*prev, *mark) && segmentHas(*next, *mark)))
          kept.push_back(mark);
      }
      pieces[i].marks = kept;
    }
    trimEnds(pieces);
    return joinSame(pieces);
  }

  // No white space at either end of the line, unless a link or a code span
  // holds it (they keep it inside their brackets or backticks).
  static void trimEnds(Line& pieces) {
    const auto bare = [](const Segment& segment) {
      return !segmentHasCode(segment) && !segmentHasLink(segment);
    };
    while (!pieces.empty() && bare(pieces.front())) {
      Segment& first = pieces.front();
      qsizetype lead = 0;
      while (lead < first.text.size() && isSpace(first.text[lead])) ++lead;
      first.text.remove(0, lead);
      if (!first.text.isEmpty()) break;
      pieces.erase(pieces.begin());
    }
    while (!pieces.empty() && bare(pieces.back())) {
      Segment& last = pieces.back();
      qsizetype trail = 0;
      while (trail < last.text.size() && isSpace(last.text[last.text.size() - 1 - trail])) ++trail;
      last.text.chop(trail);
      if (!last.text.isEmpty()) break;
      pieces.pop_back();
    }
  }

  bool wikiSegment(const Segment& segment) const {
    if (_form.inlineWiki) return false;
    const Json* link = firstLink(segment.marks);
    return link && notemd::wikiTargetOf(linkHref(*link));
  }

  static bool holds(const Marks& marks, const Json& mark) { return holdsMark(marks, mark); }

  // Open marks that the next text keeps stay open, whatever their order in
  // its list: closing and reopening them would put a delimiter where a space
  // stands beside it.
  void transition(const Marks& marks, QString& out) {
    qsizetype keep = 0;
    while (keep < _open.size() && holds(marks, *_open[keep])) ++keep;
    while (_open.size() > keep) {
      out += closeOf(*_open.back());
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
      out += openOf(*mark);
      _open.push_back(mark);
    }
  }

  QString openOf(const Json& mark) const {
    if (writerType(mark) == "italic") return QString(_form.italic);
    return writeOpen(mark);
  }

  QString closeOf(const Json& mark) const {
    if (writerType(mark) == "italic") return QString(_form.italic);
    return writeClose(mark);
  }

  // How many segments from the current one on keep the mark.
  std::size_t runLength(const Json& mark) const {
    std::size_t at = _at;
    while (at < _opening.size() && holds(_opening[at], mark)) ++at;
    return at - _at;
  }

  // The marks a segment needs open where its text starts.
  Marks openingMarks(const Segment& segment) const {
    if (!wikiSegment(segment)) return segment.marks;
    Marks outer;
    for (const Json* mark : segment.marks) {
      if (writerType(*mark) != "link") outer.push_back(mark);
    }
    return outer;
  }

  // One piece of the written line: the syntax before a text, and the text
  // (or none, for a wiki link, which is all syntax).
  struct Piece {
    QString syntax;
    std::optional<std::size_t> segment;
  };

  QString writeLine(const Line& segments) {
    _opening.clear();
    _opening.reserve(segments.size());
    for (const Segment& segment : segments) _opening.push_back(openingMarks(segment));
    _open.clear();
    // First the syntax between the texts, so that each text's escapes can
    // see what stands after it.
    std::vector<Piece> pieces;
    for (std::size_t i = 0; i < segments.size(); ++i) {
      _at = i;
      const Segment& segment = segments[i];
      Piece piece;
      if (wikiSegment(segment)) {
        const Json* link = firstLink(segment.marks);
        const notemd::WikiTarget wiki = *notemd::wikiTargetOf(linkHref(*link));
        transition(_opening[i], piece.syntax);
        QString label;
        while (i < segments.size()) {
          const Json* own = firstLink(segments[i].marks);
          if (!own || !sameMark(*own, *link) || !wikiSegment(segments[i])) break;
          label += segments[i].text;
          ++i;
        }
        --i;
        label.replace(u']', u')').replace(u'\n', u' ');
        piece.syntax +=
            QStringLiteral("[[") + wiki.kind + u':' + wiki.id + u'|' + label + QStringLiteral("]]");
        pieces.push_back(std::move(piece));
        continue;
      }
      transition(segment.marks, piece.syntax);
      piece.segment = i;
      pieces.push_back(std::move(piece));
    }
    _at = segments.size();
    Piece last;
    transition(Marks(), last.syntax);
    pieces.push_back(std::move(last));

    QString joined;
    std::vector<qsizetype> offsets(segments.size(), 0);
    for (std::size_t i = 0; i < segments.size(); ++i) {
      offsets[i] = joined.size();
      joined += segments[i].text;
    }
    QVarLengthArray<qsizetype, 4> escapedClosers;
    QString out;
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const Piece& piece = pieces[p];
      out += piece.syntax;
      if (!piece.segment) continue;
      const Segment& segment = segments[*piece.segment];
      if (segmentHasCode(segment)) {
        out += writeCodeSpan(segment.text);
        continue;
      }
      EscapeContext context;
      if (!out.isEmpty()) context.before = out.back();
      if (p + 1 < pieces.size()) {
        const Piece& next = pieces[p + 1];
        if (!next.syntax.isEmpty())
          context.after = next.syntax.front();
        else if (next.segment)
          context.after =
              segmentHasCode(segments[*next.segment]) ? QChar(u'`') : segments[*next.segment].text.front();
      }
      context.label = segmentHasLink(segment);
      context.strict = _form.strict;
      context.line = joined;
      context.offset = offsets[*piece.segment];
      context.escapedClosers = &escapedClosers;
      writeEscaped(segment.text, context, out);
    }
    return out;
  }

  // The characters that may begin or end syntax in inline text, or that the
  // reader does not keep as they are.
  static bool plainChar(QChar c) {
    switch (c.unicode()) {
      case notemd::kBreakMarker:
      case u'\\':
      case u'`':
      case u'[':
      case u']':
      case u'$':
      case u'<':
      case u'!':
      case u'*':
      case u'_':
      case u'~':
      case u'\t':
      case u'\n':
      case u'\r':
        return false;
      default:
        return true;
    }
  }
  static bool plainText(const QString& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), plainChar);
  }
  // Text outside any mark may also hold the characters that the usual
  // escapes make literal wherever they stand (a backslash before them, or
  // none where they can neither open nor close anything): only brackets,
  // angle brackets and bangs depend on what a later piece of the line holds.
  static bool escapedChar(QChar c) {
    switch (c.unicode()) {
      case u'\\':
      case u'`':
      case u'$':
      case u'*':
      case u'_':
      case u'~':
        return true;
      default:
        return plainChar(c);
    }
  }
  // Text that starts and ends with a letter or digit.
  static bool wordEnds(const QString& text) { return isAlnum(text.front()) && isAlnum(text.back()); }
  static bool unspacedEnds(const QString& text) { return !isSpace(text.front()) && !isSpace(text.back()); }
  static bool plainAddress(const QString& href) {
    return isSafeHref(href) && std::all_of(href.begin(), href.end(), [](QChar c) {
             return c.unicode() > 0x20 && c.unicode() != 0x7f && c != u'\\' && c != u'<' && c != u'>' &&
                    c != u'(' && c != u')' && c != notemd::kBreakMarker;
           });
  }

  // The first character a marked piece writes.
  static QChar syntaxStart(const Segment& segment) {
    if (segment.marks.isEmpty()) return QChar();
    const std::string_view type = writerType(*segment.marks.front());
    if (type == "code") return u'`';
    if (type == "strike") return u'~';
    if (type == "link") return u'[';
    return u'*';
  }

  static bool emphasisAlone(const Segment& segment) {
    return segment.marks.size() == 1 && isEmphasis(*segment.marks.front());
  }

  // One line appended to `out` as writeLine() writes it in the usual form,
  // when every piece of it plainly reads back so: marked pieces need no
  // escapes, and only unmarked ones stand next to syntax. `links` counts the
  // inline links, of which a paragraph reads a bounded number. False (and
  // `out` left to the caller to cut back) when a piece needs the check.
  static bool writePlainLine(const Line& line, int& links, QString& out) {
    if (line.empty()) return false;
    const qsizetype start = out.size();
    bool previousEmphasis = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
      const Segment& segment = line[i];
      const QString& text = segment.text;
      if (segment.marks.isEmpty()) {
        previousEmphasis = false;
        if (text.isEmpty() || !std::all_of(text.begin(), text.end(), escapedChar)) return false;
        EscapeContext context;
        if (out.size() > start) context.before = out.back();
        if (i + 1 < line.size()) {
          if (const QChar next = syntaxStart(line[i + 1]); !next.isNull()) context.after = next;
        }
        writeEscaped(text, context, out);
        continue;
      }
      if (segment.marks.size() != 1) return false;
      const Json& mark = *segment.marks.front();
      const std::string_view type = writerType(mark);
      const bool emphasis = type == "bold" || type == "italic" || type == "strike";
      if (type == "code") {
        if (text.isEmpty() || !unspacedEnds(text) || text.contains(u'`') || text.contains(u'\n') ||
            text.contains(u'\r') || text.contains(QChar(notemd::kBreakMarker)))
          return false;
        out += u'`';
        out += text;
        out += u'`';
      } else if (emphasis) {
        // Delimiters that stand against another emphasis make one run with
        // its delimiters.
        if (!plainText(text) || !wordEnds(text) || previousEmphasis ||
            (i + 1 < line.size() && emphasisAlone(line[i + 1])))
          return false;
        const QStringView delimiter = type == "bold"     ? QStringView(u"**")
                                      : type == "strike" ? QStringView(u"~~")
                                                         : QStringView(u"*");
        out += delimiter;
        out += text;
        out += delimiter;
      } else if (type == "link") {
        // A title that is no string writes as none.
        const Json& title = writerAttr(mark, "title");
        if (!plainText(text) || !unspacedEnds(text) ||
            (title.is_string() && !title.get_ref<const std::string&>().empty()))
          return false;
        const QString href = linkHref(mark);
        if (const std::optional<notemd::WikiTargetView> wiki = notemd::wikiTargetViewOf(href)) {
          if (wiki->id.contains(u']') || wiki->id.contains(u'[') || wiki->id.contains(u'\n')) return false;
          out += QStringView(u"[[");
          out += wiki->kind;
          out += u':';
          out += wiki->id;
          out += u'|';
          out += text;
          out += QStringView(u"]]");
        } else {
          if (!plainAddress(href) || text.size() > 500 || ++links > 32) return false;
          out += u'[';
          out += text;
          out += QStringView(u"](");
          out += href;
          out += u')';
        }
      } else {
        return false;
      }
      previousEmphasis = emphasis;
    }
    // No white space at either end, and nothing that would begin a block.
    const QStringView written = QStringView(out).mid(start);
    if (written.isEmpty() || isSpace(written.front()) || isSpace(written.back()) ||
        notemd::isLineSpace(written.front()) || notemd::isLineSpace(written.back()))
      return false;
    if (mayBeginBlock(written.front())) {
      const QString copy = written.toString();
      if (guardLine(copy) != copy) return false;
    }
    return true;
  }

  WriteForm _form;
  Marks _open;
  // The marks each segment needs open where its text starts.
  std::vector<Marks> _opening;
  std::size_t _at = 0;
};

// ---- Reading back -------------------------------------------------------------

// The marks the reader gives a segment: the known ones, one of each type, in
// the reader's order.
Json readingMarks(const Marks& marks) {
  std::vector<const Json*> kept;
  for (const Json* mark : marks) {
    const std::string_view type = writerType(*mark);
    if (notemd::markRankOf(type) == 0) continue;
    if (std::any_of(kept.begin(), kept.end(), [&](const Json* k) { return writerType(*k) == type; }))
      continue;
    kept.push_back(mark);
  }
  std::stable_sort(kept.begin(), kept.end(), [](const Json* a, const Json* b) {
    return notemd::markRankOf(writerType(*a)) < notemd::markRankOf(writerType(*b));
  });
  Json out = Json::array();
  for (const Json* mark : kept) {
    Json node = notemd::nodeOf(writerType(*mark));
    if (writerType(*mark) == "link") {
      Json attrs(Json::value_t::object);
      notemd::addMember(attrs, "href", notemd::utf8Of(linkHref(*mark)));
      const QString title = writerString(writerAttr(*mark, "title"));
      if (!title.isEmpty()) notemd::addMember(attrs, "title", notemd::utf8Of(title));
      notemd::addMember(node, "attrs", std::move(attrs));
    }
    out.push_back(std::move(node));
  }
  return out;
}

// The inline content the lines are meant to read back as.
Json intendedContent(const std::vector<Line>& lines) {
  Json out = Json::array();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out.push_back(notemd::nodeOf("hardBreak", 1));
    for (const Segment& segment : lines[i]) {
      Json marks = readingMarks(segment.marks);
      if (!out.empty() && writerType(out.back()) == "text" &&
          sameMarks(out.back().contains("marks") ? out.back()["marks"] : Json::array(), marks)) {
        out.back()["text"] = out.back()["text"].get<std::string>() + notemd::utf8Of(segment.text);
        continue;
      }
      Json node = notemd::nodeOf("text", 3);
      notemd::addMember(node, "text", notemd::utf8Of(segment.text));
      if (!marks.empty()) notemd::addMember(node, "marks", std::move(marks));
      out.push_back(std::move(node));
    }
  }
  return out;
}

// Whether the reader's content is the intended one: the same texts with the
// same marks (a link's empty title counts as none).
bool sameReading(const Json& read, const Json& intended) {
  if (!read.is_array() || read.size() != intended.size()) return false;
  for (std::size_t i = 0; i < read.size(); ++i) {
    const Json& a = read[i];
    const Json& b = intended[i];
    if (writerType(a) != writerType(b)) return false;
    if (writerMemberString(a, "text") != writerMemberString(b, "text")) return false;
    static const Json none = Json::array();
    const Json* am = notemd::memberOf(a, "marks");
    const Json* bm = notemd::memberOf(b, "marks");
    const Json& al = am ? *am : none;
    const Json& bl = bm ? *bm : none;
    if (al.size() != bl.size()) return false;
    for (std::size_t k = 0; k < al.size(); ++k) {
      if (writerType(al[k]) != writerType(bl[k])) return false;
      if (linkHref(al[k]) != linkHref(bl[k])) return false;
      if (writerString(writerAttr(al[k], "title")) != writerString(writerAttr(bl[k], "title"))) return false;
    }
  }
  return true;
}

// A run of segments of one line that carry one emphasis mark.
struct EmphasisRun {
  std::size_t line = 0;
  std::size_t from = 0;
  std::size_t to = 0;
  const Json* mark = nullptr;
};

std::vector<EmphasisRun> emphasisRuns(const std::vector<Line>& lines) {
  std::vector<EmphasisRun> runs;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    const Line& line = lines[l];
    for (std::size_t i = 0; i < line.size(); ++i) {
      for (const Json* mark : line[i].marks) {
        if (!isEmphasis(*mark)) continue;
        if (i > 0 && segmentHas(line[i - 1], *mark)) continue;
        std::size_t to = i;
        while (to + 1 < line.size() && segmentHas(line[to + 1], *mark)) ++to;
        runs.push_back(EmphasisRun{l, i, to, mark});
      }
    }
  }
  return runs;
}

std::vector<Line> withoutRun(std::vector<Line> lines, const EmphasisRun& run) {
  Line& line = lines[run.line];
  for (std::size_t i = run.from; i <= run.to; ++i) {
    Marks kept;
    for (const Json* mark : line[i].marks) {
      if (!(isEmphasis(*mark) && writerType(*mark) == writerType(*run.mark))) kept.push_back(mark);
    }
    line[i].marks = kept;
  }
  line = InlineWriter::joinSame(line);
  return lines;
}

// Inline content written so that it reads back as written. `frame` turns
// the written inline text into the block's text and `reads` tells whether
// that text reads back as the block with the intended content. The usual
// form comes first; where the reader would take text as syntax or a
// delimiter would not pair, other delimiters and escaping every punctuation
// character are tried. Emphasis that Markdown cannot write where it stands
// (between a letter and punctuation) is dropped, one run at a time, keeping
// the text: the note keeps every character the user typed.
//
// Text that plainly reads back in the usual form (InlineWriter::writePlainly)
// is written so by the callers without coming here.
template <class Frame, class Reads>
QString writeSettled(const std::vector<Line>& lines, Frame frame, Reads reads) {
  InlineWriter writer;
  const QString usual = frame(writer.write(lines, kWriteForms[0]));
  const auto attempt = [&](const std::vector<Line>& candidate, bool skipUsual) -> std::optional<QString> {
    const Json intended = intendedContent(candidate);
    for (const WriteForm& form : kWriteForms) {
      if (skipUsual && &form == &kWriteForms[0]) {
        if (reads(usual, intended)) return usual;
        continue;
      }
      QString text = frame(writer.write(candidate, form));
      if (reads(text, intended)) return text;
    }
    return std::nullopt;
  };
  if (std::optional<QString> text = attempt(lines, true)) return *text;
  std::vector<Line> current = lines;
  for (int round = 0; round < 32; ++round) {
    const std::vector<EmphasisRun> runs = emphasisRuns(current);
    if (runs.empty()) break;
    for (std::size_t k = 0; k < std::min<std::size_t>(runs.size(), 6); ++k) {
      if (std::optional<QString> text = attempt(withoutRun(current, runs[k]), false)) return *text;
    }
    current = withoutRun(current, runs.front());
  }
  if (std::optional<QString> text = attempt(current, false)) return *text;
  // What the dialect cannot hold at all (a code span inside another mark, a
  // link to an address it does not follow) is written in the usual form.
  return usual;
}

// Whether `text` reads as exactly one block of `type` (a heading of `level`)
// whose content is `intended`.
bool readsAsBlock(const QString& text, std::string_view type, qint64 level, const Json& intended) {
  const Json blocks = markdownToBlocks(text);
  if (blocks.size() != 1 || writerType(blocks[0]) != type) return false;
  if (type == "heading" && writerNumber(writerAttr(blocks[0], "level")).value_or(0) != level) return false;
  const Json* content = notemd::memberOf(blocks[0], "content");
  return sameReading(content ? *content : Json::array(), intended);
}

// A paragraph appended to `out`; false, `out` as it was, when it writes
// nothing but white space.
bool writeParagraph(const Json& content, QString& out) {
  const std::vector<Line> lines = InlineWriter::linesOf(content, false);
  // Plain text never writes blank.
  if (!checkingEveryWrite && InlineWriter::writePlainly(lines, out)) return true;
  const QString written = writeSettled(
      lines, [](QString text) { return text; },
      [](const QString& text, const Json& intended) {
        return intended.empty() ? notemd::isBlankLine(text) : readsAsBlock(text, "paragraph", 0, intended);
      });
  if (notemd::isBlankLine(written)) return false;
  out += written;
  return true;
}

// An ATX heading, or for levels 1 and 2 with a line break a setext heading,
// the only heading that holds one; appended to `out`.
void writeHeading(qint64 level, const Json& content, QString& out) {
  std::vector<Line> lines = InlineWriter::linesOf(content, false);
  if (lines.size() > 1 && level <= 2) {
    const QString underline = level == 1 ? QStringLiteral("===") : QStringLiteral("---");
    out += writeSettled(
        lines, [&](QString text) { return text + u'\n' + underline; },
        [&](const QString& text, const Json& intended) {
          return readsAsBlock(text, "heading", level, intended);
        });
    return;
  }
  if (lines.size() > 1) lines = InlineWriter::linesOf(content, true);
  const qsizetype start = out.size();
  const QString hashes(int(level), u'#');
  // Plain text is never empty; hashes at its end would need escaping, which
  // the check settles.
  if (!checkingEveryWrite) {
    out += hashes;
    out += u' ';
    if (InlineWriter::writePlainly(lines, out) && out.back() != u'#') return;
    out.truncate(start);
  }
  const auto frame = [&](QString text) {
    int run = 0;
    while (run < text.size() && text[text.size() - 1 - run] == u'#') ++run;
    if (run > 0 && (run == text.size() || text[text.size() - 1 - run] == u' '))
      text.insert(text.size() - run, u'\\');
    return text.isEmpty() ? hashes : hashes + u' ' + text;
  };
  out += writeSettled(lines, frame, [&](const QString& text, const Json& intended) {
    return readsAsBlock(text, "heading", level, intended);
  });
}

// ---- Blocks -----------------------------------------------------------------

// Blocks are appended to one text; a container's blocks are first written
// into a buffer of its depth, kept from one container to the next, and copied
// with the container's prefixes into the text.
// The keys of the link definitions that a raw block keeps, or the raw
// blocks inside a container.
void collectReferences(const Json& node, QSet<QString>& keys, int depth = 0) {
  const std::string_view type = writerType(node);
  if (type == "codeBlock") {
    if (writerString(writerAttr(node, "language")) != QLatin1String(kRawMarkdownLanguage)) return;
    const QString text = writerPlainText(writerContent(node)) + u'\n';
    int at = 0;
    while (const std::optional<notemd::Definition> definition = notemd::definitionAt(text, at)) {
      keys.insert(definition->key);
      at = definition->end;
    }
  } else if (depth < 32 &&
             (type == "blockquote" || type == "bulletList" || type == "orderedList" || type == "listItem")) {
    for (const Json& child : writerContent(node)) collectReferences(child, keys, depth + 1);
  }
}

class BlockWriter {
 public:
  QString document(const Json& blocks) {
    QSet<QString> references;
    if (blocks.is_array()) {
      for (const Json& block : blocks) collectReferences(block, references);
    }
    const QScopedValueRollback<const QSet<QString>*> keep(writingReferences, &references);
    QString out;
    if (blocks.is_array()) out.reserve(qsizetype(blocks.size()) * 64);
    writeBlocks(blocks, u"\n\n", out);
    return out;
  }

  QString document(const QList<std::shared_ptr<const Json>>& blocks, NoteMarkdownCache& cache) {
    const quint64 writing = ++cache.writing;
    QSet<QString> references;
    for (const std::shared_ptr<const Json>& block : blocks) collectReferences(*block, references);
    // What a block wrote depends on the definitions the others keep.
    if (references != cache.references) {
      cache.entries.clear();
      cache.references = references;
    }
    const QScopedValueRollback<const QSet<QString>*> keep(writingReferences, &references);
    QString out;
    bool any = false;
    writeSequence(
        blocks.size(), [&](qsizetype i) -> const Json& { return *blocks[i]; },
        [&](qsizetype i, bool alternate) {
          const std::shared_ptr<const Json>& shared = blocks[i];
          NoteMarkdownCache::Entry& entry = cache.entries[shared.get()];
          // An entry holds its node, so no other node can come to its address.
          if (entry.node != shared || entry.alternate != alternate) {
            entry.node = shared;
            entry.alternate = alternate;
            QString text;
            entry.text =
                block(*shared, alternate, text) ? std::optional<QString>(std::move(text)) : std::nullopt;
          }
          entry.written = writing;
          if (!entry.text) return false;
          if (any) out += QStringView(u"\n\n");
          out += *entry.text;
          any = true;
          return true;
        });
    if (cache.entries.size() > std::size_t(2 * blocks.size()) + 16) {
      for (auto it = cache.entries.begin(); it != cache.entries.end();) {
        if (it->second.written == writing)
          ++it;
        else
          it = cache.entries.erase(it);
      }
    }
    return out;
  }

 private:
  // The blocks appended to `out`, `separator` between those that write
  // anything; `firstWritten`, when given, tells whether the first block did.
  void writeBlocks(const Json& blocks, QStringView separator, QString& out, bool* firstWritten = nullptr) {
    if (!blocks.is_array()) return;
    bool any = false;
    writeSequence(
        qsizetype(blocks.size()), [&](qsizetype i) -> const Json& { return blocks[std::size_t(i)]; },
        [&](qsizetype i, bool alternate) {
          const qsizetype before = out.size();
          if (any) out += separator;
          const bool written = block(blocks[std::size_t(i)], alternate, out);
          if (i == 0 && firstWritten) *firstWritten = written;
          if (!written) out.truncate(before);
          any = any || written;
          return written;
        });
  }

  // A block of the same kind as the one written before it is written in the
  // other of its two forms (another list marker), so the two stay apart
  // when read back. `write` tells whether the block wrote anything.
  template <class NodeAt, class Write>
  static void writeSequence(qsizetype count, NodeAt nodeAt, Write write) {
    std::string_view lastType;
    bool lastAlternate = false;
    bool any = false;
    for (qsizetype i = 0; i < count; ++i) {
      // The type stays in the node, which outlives the loop.
      const std::string_view type = writerType(nodeAt(i));
      const bool alternate = any && type == lastType ? !lastAlternate : false;
      if (!write(i, alternate)) continue;
      any = true;
      lastType = type;
      lastAlternate = alternate;
    }
  }

  // The buffer for the blocks inside a container, one for each depth.
  QString& buffer() {
    while (_buffers.size() <= _depth) _buffers.emplace_back();
    QString& inner = _buffers[_depth];
    inner.truncate(0);
    return inner;
  }

  // The blocks of a container written into the buffer of its depth.
  QString& writeInner(const Json& blocks, QStringView separator, bool* firstWritten = nullptr) {
    QString& inner = buffer();
    ++_depth;
    writeBlocks(blocks, separator, inner, firstWritten);
    --_depth;
    return inner;
  }

  // The block appended to `out`; false when it writes nothing (what it
  // appended then is the caller's to cut).
  bool block(const Json& node, bool alternate, QString& out) {
    const std::string_view type = writerType(node);
    const Json& content = writerContent(node);
    if (type == "paragraph") return writeParagraph(content, out);
    if (type == "heading") {
      const qint64 level = std::clamp<qint64>(writerNumber(writerAttr(node, "level")).value_or(1), 1, 6);
      writeHeading(level, content, out);
      return true;
    }
    if (type == "bulletList" || type == "orderedList") {
      list(node, type == "orderedList", alternate, out);
      return true;
    }
    if (type == "blockquote") {
      const QString& inner = writeInner(content, u"\n\n");
      if (inner.isEmpty()) {
        out += u'>';
        return true;
      }
      const QStringView all(inner);
      for (qsizetype from = 0;;) {
        const qsizetype end = all.indexOf(u'\n', from);
        const QStringView line = all.mid(from, (end < 0 ? all.size() : end) - from);
        out += line.isEmpty() ? QStringView(u">") : QStringView(u"> ");
        out += line;
        if (end < 0) break;
        out += u'\n';
        from = end + 1;
      }
      return true;
    }
    if (type == "codeBlock") {
      const QString text = writerPlainText(content);
      const QString language = writerString(writerAttr(node, "language"));
      if (language == QLatin1String(kRawMarkdownLanguage)) {
        out += text;
        return true;
      }
      // A language holding a backtick cannot follow a backtick fence.
      const QChar mark = language.contains(u'`') ? u'~' : u'`';
      const int longest = writerLongestRun(text, mark);
      const int fence = longest >= 3 ? longest + 1 : 3;
      for (int k = 0; k < fence; ++k) out += mark;
      // The reader takes a backslash in the info string as an escape.
      for (const QChar c : language) {
        if (c == u'\\') out += u'\\';
        out += c;
      }
      out += u'\n';
      out += text;
      if (!text.isEmpty()) out += u'\n';
      for (int k = 0; k < fence; ++k) out += mark;
      return true;
    }
    if (type == "horizontalRule") {
      out += QStringView(u"---");
      return true;
    }
    if (type == "table") {
      table(node, out);
      return true;
    }
    if (type == "writingImage") {
      QString alt = writerString(writerAttr(node, "alt"));
      alt.remove(u']');
      QString src = writerString(writerAttr(node, "src"));
      if (src.isEmpty()) src = writerString(writerAttr(node, "path"));
      out += QStringView(u"![");
      out += alt;
      out += QStringView(u"](");
      out += src;
      out += u')';
      return true;
    }
    const QString text = writerPlainText(content);
    if (text.isEmpty()) return false;
    out += text;
    return true;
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

  static bool tightItem(const Json& blocks) {
    return blocks.size() <= 1 ||
           std::all_of(blocks.begin() + 1, blocks.end(), [](const Json& b) { return followsParagraph(b); });
  }

  void list(const Json& node, bool ordered, bool alternate, QString& out) {
    const qint64 start = writerNumber(writerAttr(node, "start")).value_or(1);
    const Json& items = writerContent(node);
    // Items stand a blank line apart when any of them does not keep its
    // blocks together.
    const bool anyLoose = std::any_of(items.begin(), items.end(),
                                      [](const Json& item) { return !tightItem(writerContent(item)); });
    QString marker;
    QString indent;
    qint64 k = 0;
    for (const Json& item : items) {
      if (k > 0) out += anyLoose ? QStringView(u"\n\n") : QStringView(u"\n");
      if (ordered) {
        marker.setNum(start + k);
        marker += alternate ? u')' : u'.';
        marker += u' ';
      } else if (marker.isEmpty()) {
        marker = alternate ? QStringLiteral("* ") : QStringLiteral("- ");
      }
      ++k;
      if (indent.size() != marker.size()) indent.fill(u' ', marker.size());
      const Json& blocks = writerContent(item);
      const bool tight = tightItem(blocks);
      bool firstWritten = true;
      QString& text = writeInner(blocks, tight ? QStringView(u"\n") : QStringView(u"\n\n"), &firstWritten);
      // An item that opens with an empty paragraph (one that writes nothing)
      // puts its marker alone on the first line, so the block after it
      // cannot join the marker ("- ---" would read as a rule).
      if (blocks.size() > 1 && writerType(blocks.front()) == "paragraph" && !firstWritten)
        text.prepend(u'\n');
      // The marker before the first line, its width of spaces before the
      // other lines that hold anything.
      const QStringView all(text);
      for (qsizetype from = 0, i = 0;; ++i) {
        const qsizetype end = all.indexOf(u'\n', from);
        const QStringView line = all.mid(from, (end < 0 ? all.size() : end) - from);
        if (i == 0) {
          out += line.isEmpty() ? QStringView(marker).trimmed() : QStringView(marker);
        } else {
          out += u'\n';
          if (!line.isEmpty()) out += indent;
        }
        out += line;
        if (end < 0) break;
        from = end + 1;
      }
    }
  }

  void table(const Json& node, QString& out) {
    bool first = true;
    for (const Json& row : writerContent(node)) {
      if (!first) out += u'\n';
      out += u'|';
      qsizetype cells = 0;
      for (const Json& cell : writerContent(row)) {
        const QString& text = writeInner(writerContent(cell), u" ");
        out += u' ';
        for (const QChar c : text) {
          if (c == u'\n')
            out += u' ';
          else if (c == u'|')
            out += QStringView(u"\\|");
          else
            out += c;
        }
        out += QStringView(u" |");
        ++cells;
      }
      if (cells == 0) out += QStringView(u"  |");
      if (first) {
        out += u'\n';
        out += u'|';
        for (qsizetype c = 0; c < cells; ++c) out += QStringView(u" --- |");
        first = false;
      }
    }
  }

  // A deque: a buffer stays where it is while deeper ones are added.
  std::deque<QString> _buffers;
  std::size_t _depth = 0;
};

}  // namespace

QString blocksToMarkdown(const Json& blocks) { return BlockWriter().document(blocks); }

namespace notemd {

QString checkedBlocksToMarkdown(const Json& blocks) {
  const QScopedValueRollback checking(checkingEveryWrite, true);
  return BlockWriter().document(blocks);
}

}  // namespace notemd

QString blocksToMarkdown(const QList<std::shared_ptr<const Json>>& blocks, NoteMarkdownCache& cache) {
  return BlockWriter().document(blocks, cache);
}

}  // namespace quorvel
