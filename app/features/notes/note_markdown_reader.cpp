// The block structure of note Markdown: which lines make which block, with
// containers (quotes, list items) read from their own lines. The text inside
// paragraphs and headings goes to the inline reader.

#include <QStringList>

#include <vector>

#include "features/notes/note_markdown.h"
#include "features/notes/note_markdown_blocks.h"
#include "features/notes/note_markdown_text.h"
#include "models/project_note.h"

namespace quorvel {

namespace {

using notemd::definitionLabelKey;
using notemd::isAsciiPunctuation;
using notemd::isBlankLine;
using notemd::isLineSpace;
using notemd::kBreakMarker;

// Containers nested deeper than this keep their lines as one raw block.
constexpr int kMaxDepth = 24;

// One line as a container sees it: `text` with tabs expanded (every test
// reads it) and `raw` with its tabs kept (what code and raw blocks keep),
// starting at column `column` of the stored line.
struct ReaderLine {
  QString text;
  QString raw;
  int column = 0;
  bool tabs = false;
  // A lazy continuation: a container took it as more of its paragraph, so
  // it is paragraph text whatever it looks like (no underline, no new block).
  bool lazy = false;
};

QString readerExpand(const QString& raw, int column) {
  QString out;
  out.reserve(raw.size() + 8);
  int at = column;
  for (const QChar c : raw) {
    if (c == u'\t') {
      const int width = 4 - at % 4;
      out.append(QString(width, u' '));
      at += width;
    } else {
      out.append(c);
      ++at;
    }
  }
  return out;
}

ReaderLine readerLineOf(const QString& raw) {
  ReaderLine line;
  line.tabs = raw.contains(u'\t');
  line.raw = raw;
  line.text = line.tabs ? readerExpand(raw, 0) : raw;
  return line;
}

// The line without its first `count` columns; a tab that spans the cut
// leaves the spaces of its far side.
ReaderLine readerStrip(const ReaderLine& line, int count) {
  count = std::min<int>(count, int(line.text.size()));
  ReaderLine out;
  out.lazy = line.lazy;
  out.column = line.column + count;
  if (!line.tabs) {
    // The rest shares the line's characters: a stripped line lives in the
    // lines of a container read from the lines that hold it, and no line's
    // text is changed in place.
    out.text = QString::fromRawData(line.text.constData() + count, line.text.size() - count);
    out.raw = out.text;
    return out;
  }
  out.text = line.text.mid(count);
  int at = line.column;
  const int goal = line.column + count;
  qsizetype i = 0;
  while (i < line.raw.size() && at < goal) {
    at += line.raw[i] == u'\t' ? 4 - at % 4 : 1;
    ++i;
  }
  out.raw = QString(at - goal, u' ') + line.raw.mid(i);
  out.tabs = out.raw.contains(u'\t');
  return out;
}

int readerIndent(const QString& text) {
  int n = 0;
  while (n < text.size() && text[n] == u' ') ++n;
  return n;
}

bool readerBlank(const ReaderLine& line) { return isBlankLine(line.text); }

// The first white-space-separated word of a trimmed info string.
QString readerFirstWord(const QString& info) {
  qsizetype end = 0;
  while (end < info.size() && !isLineSpace(info[end])) ++end;
  return info.left(end);
}

// A backslash before ASCII punctuation stands for that character.
QString readerUnescaped(const QString& text) {
  if (!text.contains(u'\\')) return text;
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && notemd::isAsciiPunctuation(text[i + 1])) ++i;
    out += text[i];
  }
  return out;
}

// ---- Block starts -----------------------------------------------------------

struct FenceStart {
  int indent = 0;
  QChar ch;
  int length = 0;
  QString info;
};

// `strict` applies the rule that a backtick fence's info holds no backtick.
std::optional<FenceStart> fenceStart(const QString& text, bool strict = true) {
  const int indent = readerIndent(text);
  if (indent > 3 || indent >= text.size()) return std::nullopt;
  const QChar c = text[indent];
  if (c != u'`' && c != u'~') return std::nullopt;
  int run = 0;
  while (indent + run < text.size() && text[indent + run] == c) ++run;
  if (run < 3) return std::nullopt;
  FenceStart fence{indent, c, run, text.mid(indent + run)};
  if (strict && c == u'`' && fence.info.contains(u'`')) return std::nullopt;
  return fence;
}

bool isMathStart(const QString& text) {
  const int indent = readerIndent(text);
  return indent <= 3 && QStringView(text).mid(indent).startsWith(u"$$");
}

struct AtxHeading {
  int level = 1;
  QString text;
};

std::optional<AtxHeading> atxHeading(const QString& text) {
  const int indent = readerIndent(text);
  if (indent > 3) return std::nullopt;
  int level = 0;
  while (indent + level < text.size() && text[indent + level] == u'#') ++level;
  if (level < 1 || level > 6) return std::nullopt;
  const int after = indent + level;
  if (after < text.size() && text[after] != u' ') return std::nullopt;
  QString body = notemd::trimmedLine(QStringView(text).mid(after)).toString();
  // A closing run of "#" that is the whole text or follows a space goes.
  int run = 0;
  while (run < body.size() && body[body.size() - 1 - run] == u'#') ++run;
  if (run > 0 && (run == body.size() || body[body.size() - 1 - run] == u' ')) {
    body.chop(run);
    while (!body.isEmpty() && isLineSpace(body.back())) body.chop(1);
  }
  return AtxHeading{level, body};
}

bool isThematicBreak(const QString& text) {
  const int indent = readerIndent(text);
  if (indent > 3) return false;
  QChar kind;
  int count = 0;
  for (int i = indent; i < text.size(); ++i) {
    const QChar c = text[i];
    if (c == u' ') continue;
    if (c != u'-' && c != u'*' && c != u'_') return false;
    if (count > 0 && c != kind) return false;
    kind = c;
    ++count;
  }
  return count >= 3;
}

bool isQuoteLine(const QString& text) {
  const int indent = readerIndent(text);
  return indent <= 3 && indent < text.size() && text[indent] == u'>';
}

const QStringList& htmlBlockNames() {
  static const QStringList names =
      QStringLiteral(
          "address|article|aside|base|basefont|blockquote|body|caption|center|col|colgroup|dd|details|dialog|"
          "dir|div|dl|dt|fieldset|figcaption|figure|footer|form|frame|frameset|h1|h2|h3|h4|h5|h6|head|header|"
          "hr|"
          "html|iframe|legend|li|link|main|menu|menuitem|nav|noframes|ol|optgroup|option|p|param|section|"
          "search|source|"
          "summary|table|tbody|td|tfoot|th|thead|title|tr|track|ul")
          .split(u'|');
  return names;
}

bool readerAsciiLetter(QChar c) {
  return (c.unicode() >= u'a' && c.unicode() <= u'z') || (c.unicode() >= u'A' && c.unicode() <= u'Z');
}

// "<tag ...>" or "</tag>" filling the line, spaces after it.
bool isLoneTag(QStringView rest) {
  int i = 1;
  const int n = int(rest.size());
  if (i < n && rest[i] == u'/') ++i;
  if (i >= n || !readerAsciiLetter(rest[i])) return false;
  while (i < n && (readerAsciiLetter(rest[i]) || rest[i].isDigit() || rest[i] == u'-')) ++i;
  if (i < n && notemd::isSpace(rest[i]) && rest[i] != QChar(kBreakMarker)) {
    while (i < n && rest[i] != u'<' && rest[i] != u'>') ++i;
  }
  if (i < n && rest[i] == u'/') ++i;
  if (i >= n || rest[i] != u'>') return false;
  for (++i; i < n; ++i) {
    if (rest[i] != u' ') return false;
  }
  return true;
}

// The kinds of HTML block: those that end at a marker (raw text elements,
// comments, processing instructions, declarations, CDATA), those of block
// elements, and any other lone tag, which cannot interrupt a paragraph. The
// last two end at the blank line after them.
enum class HtmlKind { none, rawText, comment, instruction, declaration, cdata, block, loneTag };

HtmlKind htmlKindOf(const QString& text) {
  const int indent = readerIndent(text);
  if (indent > 3 || indent >= text.size() || text[indent] != u'<') return HtmlKind::none;
  const QStringView rest = QStringView(text).mid(indent);
  const bool closing = rest.startsWith(u"</");
  const int nameAt = closing ? 2 : 1;
  int end = nameAt;
  while (end < rest.size() && (readerAsciiLetter(rest[end]) || rest[end].isDigit())) ++end;
  if (end > nameAt) {
    const QString name = rest.mid(nameAt, end - nameAt).toString().toLower();
    const bool ends = end == rest.size() || rest[end] == u' ' || rest[end] == u'\t' || rest[end] == u'>';
    static const QStringList rawText = {QStringLiteral("pre"), QStringLiteral("script"),
                                        QStringLiteral("style"), QStringLiteral("textarea")};
    if (!closing && ends && rawText.contains(name)) return HtmlKind::rawText;
    const bool blockEnds = ends || rest.mid(end).startsWith(u"/>");
    if (blockEnds && htmlBlockNames().contains(name)) return HtmlKind::block;
  }
  if (rest.startsWith(u"<!--")) return HtmlKind::comment;
  if (rest.startsWith(u"<?")) return HtmlKind::instruction;
  if (rest.startsWith(u"<![CDATA[")) return HtmlKind::cdata;
  if (rest.size() > 2 && rest[1] == u'!' && readerAsciiLetter(rest[2])) return HtmlKind::declaration;
  return isLoneTag(rest) ? HtmlKind::loneTag : HtmlKind::none;
}

bool isHtmlStart(const QString& text) { return htmlKindOf(text) != HtmlKind::none; }

// Whether the line holds the marker that ends an HTML block of `kind`.
bool endsHtml(HtmlKind kind, const QString& text) {
  switch (kind) {
    case HtmlKind::rawText: {
      const QString lower = text.toLower();
      return lower.contains(u"</pre>") || lower.contains(u"</script>") || lower.contains(u"</style>") ||
             lower.contains(u"</textarea>");
    }
    case HtmlKind::comment:
      return text.contains(u"-->");
    case HtmlKind::instruction:
      return text.contains(u"?>");
    case HtmlKind::declaration:
      return text.contains(u'>');
    case HtmlKind::cdata:
      return text.contains(u"]]>");
    default:
      return false;
  }
}

// "[label]:" at the start of the line, the label's escapes skipped.
bool isDefinitionStart(const QString& text) {
  const int indent = readerIndent(text);
  if (indent > 3 || indent >= text.size() || text[indent] != u'[') return false;
  for (int i = indent + 1; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
      continue;
    }
    if (text[i] == u'[') return false;
    if (text[i] == u']') return i > indent + 1 && i + 1 < text.size() && text[i + 1] == u':';
  }
  return false;
}

bool definitionLineEnd(QStringView t, int& i) {
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  return i >= t.size() || t[i] == u'\n';
}

// Spaces and tabs, and at most one line end with the spaces after it;
// whether any of these stood there.
bool definitionSpace(QStringView t, int& i) {
  const int from = i;
  while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  if (i < t.size() && t[i] == u'\n') {
    ++i;
    while (i < t.size() && (t[i] == u' ' || t[i] == u'\t')) ++i;
  }
  return i > from;
}

// The cells of a table line: one leading "|" and one unescaped trailing "|"
// dropped, escaped bars ordinary.
int tableCells(const QString& line) {
  QString t = notemd::trimmedLine(line).toString();
  if (t.startsWith(u'|')) t.remove(0, 1);
  if (t.endsWith(u'|') && !(t.size() >= 2 && t[t.size() - 2] == u'\\')) t.chop(1);
  int cells = 1;
  for (int i = 0; i < t.size(); ++i) {
    if (t[i] == u'\\') {
      ++i;
      continue;
    }
    if (t[i] == u'|') ++cells;
  }
  return cells;
}

// A list marker: up to 3 spaces, "-", "+", "*" or 1 to 9 digits with "." or
// ")", then the end of the line or spaces.
std::optional<notemd::ListMarker> readerMarkerOf(const QString& text) {
  const int indent = readerIndent(text);
  if (indent > 3 || indent >= text.size()) return std::nullopt;
  notemd::ListMarker marker;
  int i = indent;
  const QChar c = text[i];
  if (c == u'-' || c == u'+' || c == u'*') {
    marker.delimiter = c;
    ++i;
  } else {
    while (i < text.size() && i - indent < 10 && text[i].isDigit() && text[i].unicode() < 0x80) ++i;
    const int digits = i - indent;
    if (digits < 1 || digits > 9 || i >= text.size() || (text[i] != u'.' && text[i] != u')'))
      return std::nullopt;
    marker.ordered = true;
    marker.number = text.mid(indent, digits).toLongLong();
    marker.delimiter = text[i];
    ++i;
  }
  const int markerLength = i - indent;
  if (i == text.size()) {
    marker.width = indent + markerLength + 1;
    marker.contentColumn = i;
    return marker;
  }
  if (text[i] != u' ') return std::nullopt;
  int spaces = 0;
  while (i + spaces < text.size() && text[i + spaces] == u' ') ++spaces;
  // Spaces alone after the marker count as a marker ending the line.
  if (spaces > 4 || i + spaces == text.size()) {
    marker.width = indent + markerLength + 1;
    marker.contentColumn = i + 1;
  } else {
    marker.width = indent + markerLength + spaces;
    marker.contentColumn = i + spaces;
  }
  marker.hasContent = true;
  return marker;
}

}  // namespace

namespace notemd {

std::optional<ListMarker> markerOf(const QString& line) { return readerMarkerOf(line); }

bool isThematicBreakLine(const QString& line) { return isThematicBreak(line); }

bool isHtmlBlockStart(const QString& line) { return isHtmlStart(line); }

bool isDefinitionLine(const QString& line) { return isDefinitionStart(line); }

std::optional<Definition> definitionAt(QStringView t, int at) {
  const int n = int(t.size());
  int i = at;
  while (i < n && t[i] == u' ' && i - at < 4) ++i;
  if (i - at > 3 || i >= n || t[i] != u'[') return std::nullopt;
  const int labelFrom = i + 1;
  int j = labelFrom;
  while (j < n && t[j] != u']') {
    if (t[j] == u'[' || j - labelFrom >= 999) return std::nullopt;
    j += t[j] == u'\\' && j + 1 < n && isAsciiPunctuation(t[j + 1]) ? 2 : 1;
  }
  if (j >= n || j + 1 >= n || t[j + 1] != u':') return std::nullopt;
  const QStringView label = t.mid(labelFrom, j - labelFrom);
  if (isBlankLine(label)) return std::nullopt;
  j += 2;
  definitionSpace(t, j);
  // The destination, in angle brackets or bare with balanced parentheses.
  if (j < n && t[j] == u'<') {
    ++j;
    while (j < n && t[j] != u'>') {
      if (t[j] == u'\n' || t[j] == u'<') return std::nullopt;
      j += t[j] == u'\\' && j + 1 < n && isAsciiPunctuation(t[j + 1]) ? 2 : 1;
    }
    if (j >= n) return std::nullopt;
    ++j;
  } else {
    const int from = j;
    int open = 0;
    while (j < n && t[j].unicode() > 0x20 && t[j].unicode() != 0x7f) {
      if (t[j] == u'\\' && j + 1 < n && isAsciiPunctuation(t[j + 1])) {
        j += 2;
        continue;
      }
      if (t[j] == u'(' && ++open > 32) return std::nullopt;
      if (t[j] == u')' && --open < 0) break;
      ++j;
    }
    if (j == from || open > 0) return std::nullopt;
  }
  const QString key = definitionLabelKey(label);
  // The end of the line after the destination, when nothing else is on it.
  std::optional<int> bare;
  if (int k = j; definitionLineEnd(t, k)) bare = std::min(k + 1, n);
  // A title after white space, over lines but not over a blank one.
  int k = j;
  if (definitionSpace(t, k) && k < n && (t[k] == u'"' || t[k] == u'\'' || t[k] == u'(')) {
    const QChar closer = t[k] == u'(' ? QChar(u')') : t[k];
    int m = k + 1;
    bool failed = false;
    while (m < n && t[m] != closer) {
      if (closer == u')' && t[m] == u'(') {
        failed = true;
        break;
      }
      if (t[m] == u'\n') {
        int next = m + 1;
        if (definitionLineEnd(t, next)) {
          failed = true;
          break;
        }
      }
      m += t[m] == u'\\' && m + 1 < n && isAsciiPunctuation(t[m + 1]) ? 2 : 1;
    }
    if (!failed && m < n) {
      ++m;
      if (definitionLineEnd(t, m)) return Definition{key, std::min(m + 1, n)};
    }
  }
  if (bare) return Definition{key, *bare};
  return std::nullopt;
}

bool isTableDelimiterRow(const QString& line) {
  const int indent = readerIndent(line);
  if (indent > 3 || !line.contains(u'-')) return false;
  QString t = line.mid(indent);
  while (!t.isEmpty() && t.back() == u' ') t.chop(1);
  if (t.startsWith(u'|')) t.remove(0, 1);
  if (t.endsWith(u'|')) t.chop(1);
  if (t.isEmpty()) return false;
  for (const QString& cell : t.split(u'|')) {
    const QString c = cell.trimmed();
    int i = 0;
    if (i < c.size() && c[i] == u':') ++i;
    const int dashes = i;
    while (i < c.size() && c[i] == u'-') ++i;
    if (i == dashes) return false;
    if (i < c.size() && c[i] == u':') ++i;
    if (i != c.size()) return false;
  }
  return true;
}

}  // namespace notemd

namespace {

Json readerParagraph(Json content) {
  Json node = notemd::nodeOf("paragraph");
  if (!content.empty()) notemd::addMember(node, "content", std::move(content));
  return node;
}

Json readerCode(const QStringList& lines, const std::optional<QString>& language) {
  Json node = notemd::nodeOf("codeBlock", 3);
  if (language) {
    Json attrs(Json::value_t::object);
    notemd::addMember(attrs, "language", notemd::utf8Of(*language));
    notemd::addMember(node, "attrs", std::move(attrs));
  }
  const bool any = std::any_of(lines.begin(), lines.end(), [](const QString& l) { return !l.isEmpty(); });
  if (any) {
    Json text = notemd::nodeOf("text");
    notemd::addMember(text, "text", notemd::utf8Of(lines.join(u'\n')));
    Json content(Json::value_t::array);
    content.push_back(std::move(text));
    notemd::addMember(node, "content", std::move(content));
  }
  return node;
}

// A raw block of the lines. The up to 3 spaces before a construct mean
// nothing, and are dropped from its first line unless `whole`: kept, they
// would let the block join a list written before it.
Json readerRaw(const std::vector<ReaderLine>& lines, std::size_t from, std::size_t to, bool whole = false) {
  QStringList kept;
  for (std::size_t i = from; i < to; ++i) kept.append(lines[i].raw);
  if (!whole && !kept.isEmpty()) {
    qsizetype spaces = 0;
    while (spaces < kept.front().size() && kept.front()[spaces] == u' ') ++spaces;
    kept.front().remove(0, spaces);
  }
  return readerCode(kept, QString::fromLatin1(kRawMarkdownLanguage));
}

class BlockReader {
 public:
  // `references`: the keys of the note's link definitions, when known.
  BlockReader(const notemd::LinkLabels& labels, const QSet<QString>* references)
      : _labels(labels), _known(references) {}

  // The keys of the definitions read.
  [[nodiscard]] const QSet<QString>& references() const { return _references; }

  Json blocks(const std::vector<ReaderLine>& lines, int depth) {
    Json out = Json::array();
    std::size_t i = 0;
    const std::size_t n = lines.size();
    while (i < n) {
      const ReaderLine& line = lines[i];
      const QString& text = line.text;
      if (readerBlank(line)) {
        ++i;
        continue;
      }
      if (depth > kMaxDepth) {
        std::size_t end = n;
        while (end > i && readerBlank(lines[end - 1])) --end;
        out.push_back(readerRaw(lines, i, end, true));
        break;
      }
      if (const std::optional<FenceStart> fence = fenceStart(text)) {
        i = fenced(lines, i, *fence, out);
      } else if (isMathStart(text)) {
        i = blockMath(lines, i, out);
      } else if (const std::optional<AtxHeading> atx = atxHeading(text)) {
        heading(atx->level, notemd::JoinedLines{atx->text, {}}, lines, i, i + 1, out);
        ++i;
      } else if (isThematicBreak(text)) {
        out.push_back(notemd::nodeOf("horizontalRule", 1));
        ++i;
      } else if (isQuoteLine(text)) {
        i = quote(lines, i, depth, out);
      } else if (const std::optional<notemd::ListMarker> marker = readerMarkerOf(text)) {
        i = list(lines, i, *marker, depth, out);
      } else if (const HtmlKind kind = htmlKindOf(text); kind != HtmlKind::none) {
        i = html(lines, i, kind, out);
      } else if (const std::size_t defined = definitionLines(lines, i)) {
        out.push_back(readerRaw(lines, i, i + defined));
        i += defined;
      } else if (i + 1 < n && isTableStart(text, lines[i + 1].text)) {
        i = table(lines, i, out);
      } else if (readerIndent(text) < 4) {
        i = paragraphOrSetext(lines, i, out);
      } else {
        i = indentedCode(lines, i, out);
      }
    }
    return out;
  }

 private:
  static bool interrupts(const QString& text) {
    if (isBlankLine(text)) return true;
    if (fenceStart(text)) return true;
    if (atxHeading(text) || isThematicBreak(text) || isQuoteLine(text)) return true;
    if (const std::optional<notemd::ListMarker> marker = readerMarkerOf(text)) {
      const bool blankContent =
          !marker->hasContent || isBlankLine(QStringView(text).mid(marker->contentColumn));
      if (!blankContent && (!marker->ordered || marker->number == 1)) return true;
    }
    const HtmlKind kind = htmlKindOf(text);
    return kind != HtmlKind::none && kind != HtmlKind::loneTag;
  }

  static bool isTableStart(const QString& first, const QString& second) {
    if (!first.contains(u'|') || !second.contains(u'|')) return false;
    if (!notemd::isTableDelimiterRow(second) || readerMarkerOf(second)) return false;
    return tableCells(first) == tableCells(second);
  }

  std::size_t fenced(const std::vector<ReaderLine>& lines, std::size_t start, const FenceStart& fence,
                     Json& out) {
    std::size_t i = start + 1;
    QStringList content;
    bool closed = false;
    for (; i < lines.size(); ++i) {
      const QString& text = lines[i].text;
      const int indent = readerIndent(text);
      if (indent <= 3) {
        int run = 0;
        while (indent + run < text.size() && text[indent + run] == fence.ch) ++run;
        if (run >= fence.length && readerIndent(text.mid(indent + run)) == text.size() - indent - run) {
          closed = true;
          break;
        }
      }
      content.append(readerStrip(lines[i], std::min(fence.indent, indent)).raw);
    }
    const std::size_t end = closed ? i + 1 : i;
    const QString info = notemd::trimmedLine(fence.info).toString();
    const QString language = readerUnescaped(readerFirstWord(info));
    if (language == QLatin1String(kRawMarkdownLanguage)) {
      // A fence of the raw language written by hand stays as written, fences
      // and all, so the writer gives it back unchanged.
      out.push_back(readerRaw(lines, start, end));
    } else {
      out.push_back(
          readerCode(content, language.isEmpty() ? std::nullopt : std::optional<QString>(language)));
    }
    return end;
  }

  std::size_t blockMath(const std::vector<ReaderLine>& lines, std::size_t start, Json& out) {
    const QStringView first = notemd::trimmedLine(lines[start].text);
    std::size_t end = start + 1;
    if (!(first.size() >= 5 && first.endsWith(u"$$"))) {
      // An unclosed block ends at the next blank line rather than taking the
      // rest of the note with it.
      while (end < lines.size() && !readerBlank(lines[end])) {
        const bool closes = notemd::trimmedLine(lines[end].text).endsWith(u"$$");
        ++end;
        if (closes) break;
      }
    }
    out.push_back(readerRaw(lines, start, end));
    return end;
  }

  void heading(int level, const notemd::JoinedLines& text, const std::vector<ReaderLine>& lines,
               std::size_t from, std::size_t to, Json& out) {
    notemd::InlineText inlines = notemd::readInline(text, _labels, _known);
    if (inlines.lossy) {
      out.push_back(readerRaw(lines, from, to));
      return;
    }
    Json node = notemd::nodeOf("heading", 3);
    Json attrs(Json::value_t::object);
    notemd::addMember(attrs, "level", level);
    notemd::addMember(node, "attrs", std::move(attrs));
    if (!inlines.content.empty()) notemd::addMember(node, "content", std::move(inlines.content));
    out.push_back(std::move(node));
  }

  static int setextLevel(const QString& text) {
    const int indent = readerIndent(text);
    if (indent > 3 || indent >= text.size()) return 0;
    const QChar c = text[indent];
    if (c != u'=' && c != u'-') return 0;
    int i = indent;
    while (i < text.size() && text[i] == c) ++i;
    while (i < text.size() && text[i] == u' ') ++i;
    if (i != text.size()) return 0;
    return c == u'=' ? 1 : 2;
  }

  std::size_t paragraphOrSetext(const std::vector<ReaderLine>& lines, std::size_t start, Json& out) {
    std::size_t i = start + 1;
    for (; i < lines.size(); ++i) {
      const QString& text = lines[i].text;
      if (isBlankLine(text)) break;
      if (lines[i].lazy) continue;
      if (const int level = setextLevel(text)) {
        // A hard break stays: the heading is the one form that holds one.
        heading(level, joinLines(lines, start, i), lines, start, i + 1, out);
        return i + 1;
      }
      if (interrupts(text)) break;
    }
    notemd::InlineText inlines = notemd::readInline(joinLines(lines, start, i), _labels, _known);
    out.push_back(inlines.lossy ? readerRaw(lines, start, i) : readerParagraph(std::move(inlines.content)));
    return i;
  }

  // Every line without its leading white space; a line end is a hard break
  // after two spaces or an odd run of backslashes (the last one goes), and
  // the spaces before it go. Code spans and HTML take back what a line end
  // cut, as they keep line ends as written.
  static notemd::JoinedLines joinLines(const std::vector<ReaderLine>& lines, std::size_t from,
                                       std::size_t to) {
    notemd::JoinedLines out;
    // Most paragraphs are one line with nothing to trim: its text is shared.
    if (to == from + 1) {
      const QString& only = lines[from].text;
      if (!only.isEmpty() && !isLineSpace(only.front()) && !isLineSpace(only.back())) {
        out.text = only;
        return out;
      }
    }
    for (std::size_t i = from; i < to; ++i) {
      QStringView line = lines[i].text;
      while (!line.isEmpty() && isLineSpace(line.front())) line = line.mid(1);
      if (i + 1 == to) {
        while (!line.isEmpty() && isLineSpace(line.back())) line.chop(1);
        out.text.append(line);
        break;
      }
      const QStringView written = line;
      bool hard = line.endsWith(u"  ");
      int slashes = 0;
      while (slashes < line.size() && line[line.size() - 1 - slashes] == u'\\') ++slashes;
      if (!hard && slashes % 2 == 1) {
        hard = true;
        line.chop(1);
      }
      while (!line.isEmpty() && isLineSpace(line.back())) line.chop(1);
      out.text.append(line);
      out.ends.push_back({int(out.text.size()), written.mid(line.size()).toString()});
      out.text.append(hard ? QChar(kBreakMarker) : QChar(u' '));
    }
    return out;
  }

  std::size_t quote(const std::vector<ReaderLine>& lines, std::size_t start, int depth, Json& out) {
    std::vector<ReaderLine> inner;
    bool continuable = false;
    std::size_t i = start;
    for (; i < lines.size(); ++i) {
      const ReaderLine& line = lines[i];
      if (isQuoteLine(line.text)) {
        int cut = readerIndent(line.text) + 1;
        if (cut < line.text.size() && line.text[cut] == u' ') ++cut;
        ReaderLine rest = readerStrip(line, cut);
        // Only paragraph text continues lazily: not a fence, a heading or
        // indented code.
        continuable = !isBlankLine(rest.text) && !fenceStart(rest.text, false) && !atxHeading(rest.text) &&
                      readerIndent(rest.text) < 4;
        inner.push_back(std::move(rest));
        continue;
      }
      if (!continuable || readerBlank(line) || interrupts(line.text)) break;
      inner.push_back(line);
      inner.back().lazy = true;
    }
    Json content = blocks(inner, depth + 1);
    if (content.empty()) content.push_back(readerParagraph(Json::array()));
    Json node = notemd::nodeOf("blockquote");
    notemd::addMember(node, "content", std::move(content));
    out.push_back(std::move(node));
    return i;
  }

  static std::optional<std::size_t> nextNonBlank(const std::vector<ReaderLine>& lines, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i) {
      if (!readerBlank(lines[i])) return i;
    }
    return std::nullopt;
  }

  static bool sameList(const notemd::ListMarker& a, const QString& text) {
    const std::optional<notemd::ListMarker> b = readerMarkerOf(text);
    return b && b->ordered == a.ordered && b->delimiter == a.delimiter && !isThematicBreak(text);
  }

  std::size_t list(const std::vector<ReaderLine>& lines, std::size_t start, const notemd::ListMarker& first,
                   int depth, Json& out) {
    Json items = Json::array();
    std::size_t i = start;
    while (i < lines.size() && sameList(first, lines[i].text)) {
      const notemd::ListMarker marker = *readerMarkerOf(lines[i].text);
      std::vector<ReaderLine> itemLines;
      itemLines.push_back(marker.hasContent ? readerStrip(lines[i], marker.contentColumn) : ReaderLine{});
      bool continuable = marker.hasContent && !isBlankLine(itemLines.back().text);
      std::size_t j = i + 1;
      while (j < lines.size()) {
        const ReaderLine& line = lines[j];
        if (readerBlank(line)) {
          // An item that begins with a blank line ends at a second one.
          if (j == i + 1 && isBlankLine(itemLines.front().text)) break;
          const std::optional<std::size_t> next = nextNonBlank(lines, j);
          if (!next || readerIndent(lines[*next].text) < marker.width) break;
          // Spaces beyond the item's indentation stay: a code block keeps them.
          for (; j < *next; ++j) itemLines.push_back(readerStrip(lines[j], marker.width));
          continuable = false;
          continue;
        }
        if (readerIndent(line.text) >= marker.width) {
          itemLines.push_back(readerStrip(line, marker.width));
          continuable = true;
          ++j;
          continue;
        }
        if (!continuable || readerMarkerOf(line.text) || interrupts(line.text)) break;
        itemLines.push_back(readerStrip(line, readerIndent(line.text)));
        itemLines.back().lazy = true;
        ++j;
      }
      Json content = blocks(itemLines, depth + 1);
      if (content.empty() || notemd::typeOf(content.front()) != "paragraph")
        content.insert(content.begin(), readerParagraph(Json::array()));
      Json item = notemd::nodeOf("listItem");
      notemd::addMember(item, "content", std::move(content));
      items.push_back(std::move(item));
      i = j;
      if (i < lines.size() && readerBlank(lines[i])) {
        const std::optional<std::size_t> next = nextNonBlank(lines, i);
        if (next && sameList(first, lines[*next].text)) i = *next;
      }
    }
    Json node = notemd::nodeOf(first.ordered ? "orderedList" : "bulletList", 3);
    if (first.ordered && first.number != 1) {
      Json attrs(Json::value_t::object);
      notemd::addMember(attrs, "start", first.number);
      notemd::addMember(node, "attrs", std::move(attrs));
    }
    notemd::addMember(node, "content", std::move(items));
    out.push_back(std::move(node));
    return i;
  }

  // An HTML block: up to and with the line that holds its end marker, or
  // up to the blank line for block elements and lone tags; kept as written.
  static std::size_t html(const std::vector<ReaderLine>& lines, std::size_t start, HtmlKind kind, Json& out) {
    std::size_t i = start;
    const bool marked = kind != HtmlKind::block && kind != HtmlKind::loneTag;
    if (marked) {
      while (i < lines.size() && !endsHtml(kind, lines[i].text)) ++i;
      i = std::min(i + 1, lines.size());
    } else {
      ++i;
      while (i < lines.size() && !readerBlank(lines[i])) ++i;
    }
    out.push_back(readerRaw(lines, start, i));
    return i;
  }

  // How many lines from `start` hold link definitions, each read whole
  // (label, destination, title, over lines where these allow) from the
  // lines a paragraph there would take; 0 when none starts there. Their
  // labels go into the reader's references.
  std::size_t definitionLines(const std::vector<ReaderLine>& lines, std::size_t start) {
    const QString& first = lines[start].text;
    const int indent = readerIndent(first);
    if (indent > 3 || indent >= first.size() || first[indent] != u'[') return 0;
    QString text;
    std::vector<int> lineStarts;
    for (std::size_t k = start; k < lines.size(); ++k) {
      if (k > start && (readerBlank(lines[k]) || (!lines[k].lazy && interrupts(lines[k].text)))) break;
      lineStarts.push_back(int(text.size()));
      text += lines[k].text;
      text += u'\n';
      // A definition is at most a label of 999 characters and its address
      // and title: the lines beyond a few cannot begin one.
      if (text.size() > 8192) break;
    }
    int at = 0;
    std::size_t count = 0;
    while (const std::optional<notemd::Definition> definition = notemd::definitionAt(text, at)) {
      _references.insert(definition->key);
      at = definition->end;
      while (count < lineStarts.size() && lineStarts[count] < at) ++count;
    }
    return count;
  }

  static std::size_t table(const std::vector<ReaderLine>& lines, std::size_t start, Json& out) {
    std::size_t i = start + 2;
    while (i < lines.size() && !interrupts(lines[i].text)) ++i;
    out.push_back(readerRaw(lines, start, i));
    return i;
  }

  static std::size_t indentedCode(const std::vector<ReaderLine>& lines, std::size_t start, Json& out) {
    QStringList code;
    qsizetype kept = 0;
    std::size_t i = start;
    for (; i < lines.size(); ++i) {
      const ReaderLine& line = lines[i];
      if (readerBlank(line)) {
        code.append(line.text.size() <= 4 ? QString() : readerStrip(line, 4).raw);
        continue;
      }
      if (readerIndent(line.text) < 4) break;
      code.append(readerStrip(line, 4).raw);
      kept = code.size();
    }
    code = code.mid(0, kept);
    out.push_back(readerCode(code, std::nullopt));
    return i;
  }

  const notemd::LinkLabels& _labels;
  const QSet<QString>* _known = nullptr;
  QSet<QString> _references;
};

}  // namespace

Json markdownToBlocks(const QString& markdown, const QList<NoteLink>& links) {
  notemd::LinkLabels labels;
  for (const NoteLink& link : links) {
    if (!link.title().isEmpty()) labels.insert(link.kind() + u':' + link.id(), link.title());
  }
  // The text is copied only when it holds what must be replaced; the lines
  // are counted first, so the list of them is made once: growing and freeing
  // large buffers made up a good part of reading a long note.
  QString text = markdown;
  if (text.contains(u'\r')) {
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
  }
  if (text.contains(QChar(kBreakMarker))) text.replace(QChar(kBreakMarker), QChar(u' '));
  std::vector<ReaderLine> lines;
  lines.reserve(std::size_t(text.count(u'\n')) + 1);
  const QStringView all(text);
  for (qsizetype from = 0;;) {
    const qsizetype end = all.indexOf(u'\n', from);
    // Each line shares the text's characters rather than copying them: the
    // text outlives the lines, and a line that is changed detaches.
    lines.push_back(
        readerLineOf(QString::fromRawData(all.data() + from, (end < 0 ? all.size() : end) - from)));
    // A line feed ends a line: after the last one there is no empty line
    // more (an unclosed fence would keep it).
    if (end < 0 || end + 1 == all.size()) break;
    from = end + 1;
  }
  BlockReader reader(labels, nullptr);
  Json blocks = reader.blocks(lines, 0);
  // A reference link may come before its definition: a note that defines
  // any is read again knowing them all.
  if (!reader.references().isEmpty()) {
    BlockReader again(labels, &reader.references());
    blocks = again.blocks(lines, 0);
  }
  if (blocks.empty()) blocks.push_back(readerParagraph(Json::array()));
  return blocks;
}

}  // namespace quorvel
