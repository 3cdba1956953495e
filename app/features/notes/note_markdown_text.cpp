#include "features/notes/note_markdown_text.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <cstddef>
#include <list>
#include <memory_resource>
#include <vector>

#include "features/notes/note_markdown_blocks.h"
#include "models/safe_href.h"

namespace quorvel::notemd {

namespace {

bool inlineAsciiLetter(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool inlineAsciiAlnum(QChar c) {
  return inlineAsciiLetter(c) || (c.unicode() >= u'0' && c.unicode() <= u'9');
}

bool inlineIsDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// Bounds on inline links, so that a hostile text (thousands of nested
// brackets) reads in bounded time: labels nested deeper than this are not
// read as links (a label holding a link makes no link anyway), a label ends
// within this many characters, and one paragraph reads at most this many
// labels.
constexpr int kMaxLabelDepth = 4;
constexpr int kMaxLabelLength = 999;
constexpr int kMaxLabelReads = 64;

}  // namespace

bool isSpace(QChar c) {
  const char16_t u = c.unicode();
  if (u == kBreakMarker || (u >= 0x09 && u <= 0x0d) || u == 0x20) return true;
  if (u < 0xa0) return false;
  return u == 0xa0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200a) || u == 0x2028 || u == 0x2029 ||
         u == 0x202f || u == 0x205f || u == 0x3000 || u == 0xfeff;
}

bool isLineSpace(QChar c) {
  const char16_t u = c.unicode();
  if ((u >= 0x09 && u <= 0x0d) || u == 0x20) return true;
  if (u < 0x85) return false;
  return u == 0x85 || u == 0xa0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200a) || u == 0x2028 ||
         u == 0x2029 || u == 0x202f || u == 0x205f || u == 0x3000 || u == 0xfeff;
}

bool isAsciiPunctuation(QChar c) {
  const char16_t u = c.unicode();
  return (u >= u'!' && u <= u'/') || (u >= u':' && u <= u'@') || (u >= u'[' && u <= u'`') ||
         (u >= u'{' && u <= u'~');
}

bool isPunctuation(QChar c) {
  if (c.unicode() < 0x80) return isAsciiPunctuation(c);
  switch (c.category()) {
    case QChar::Punctuation_Connector:
    case QChar::Punctuation_Dash:
    case QChar::Punctuation_Open:
    case QChar::Punctuation_Close:
    case QChar::Punctuation_InitialQuote:
    case QChar::Punctuation_FinalQuote:
    case QChar::Punctuation_Other:
    case QChar::Symbol_Math:
    case QChar::Symbol_Currency:
    case QChar::Symbol_Modifier:
    case QChar::Symbol_Other:
      return true;
    default:
      return false;
  }
}

bool isAlnum(QChar c) {
  if (c.unicode() < 0x80) return inlineAsciiAlnum(c);
  return c.isLetterOrNumber();
}

QStringView trimmedLine(QStringView line) {
  qsizetype from = 0;
  qsizetype to = line.size();
  while (from < to && isLineSpace(line[from])) ++from;
  while (to > from && isLineSpace(line[to - 1])) --to;
  return line.mid(from, to - from);
}

bool isBlankLine(QStringView line) {
  for (const QChar c : line) {
    if (!isLineSpace(c)) return false;
  }
  return true;
}

// ---- Literal spans ----------------------------------------------------------

namespace {

// White space inside a tag: a line end is a space or a break marker in the
// joined text.
bool tagSpace(QChar c) {
  const char16_t u = c.unicode();
  return u == u' ' || u == u'\t' || u == u'\n' || u == kBreakMarker;
}

// The end of the attributes and the ">" of an opening tag whose name ends at
// `i`: attribute names, "=" and values quoted or bare, "/>" or ">".
std::optional<int> openTagEnd(QStringView t, int i) {
  const int n = int(t.size());
  while (true) {
    const int spaceFrom = i;
    while (i < n && tagSpace(t[i])) ++i;
    if (i >= n) return std::nullopt;
    if (t[i] == u'>') return i + 1;
    if (t[i] == u'/') return i + 1 < n && t[i + 1] == u'>' ? std::optional<int>(i + 2) : std::nullopt;
    // An attribute needs white space before it.
    if (i == spaceFrom) return std::nullopt;
    const QChar first = t[i];
    if (!inlineAsciiLetter(first) && first != u'_' && first != u':') return std::nullopt;
    ++i;
    while (i < n && (inlineAsciiAlnum(t[i]) || t[i] == u'_' || t[i] == u'.' || t[i] == u':' || t[i] == u'-'))
      ++i;
    int j = i;
    while (j < n && tagSpace(t[j])) ++j;
    if (j >= n || t[j] != u'=') continue;
    ++j;
    while (j < n && tagSpace(t[j])) ++j;
    if (j >= n) return std::nullopt;
    if (t[j] == u'"' || t[j] == u'\'') {
      const QChar quote = t[j];
      ++j;
      while (j < n && t[j] != quote) ++j;
      if (j >= n) return std::nullopt;
      i = j + 1;
      continue;
    }
    const int valueFrom = j;
    while (j < n && !tagSpace(t[j]) && !QStringView(u"\"'=<>`").contains(t[j])) ++j;
    if (j == valueFrom) return std::nullopt;
    i = j;
  }
}

// The length of `t` from `at` up to and with the first `marker` after `from`.
std::optional<int> spanUpTo(QStringView t, int at, int from, QStringView marker) {
  const qsizetype end = t.indexOf(marker, from);
  if (end < 0) return std::nullopt;
  return int(end + marker.size()) - at;
}

std::optional<int> htmlSpanLength(QStringView t, int at) {
  const int n = int(t.size());
  const QStringView rest = t.mid(at);
  // Opening tag.
  if (at + 1 < n && inlineAsciiLetter(t[at + 1])) {
    int i = at + 2;
    while (i < n && (inlineAsciiAlnum(t[i]) || t[i] == u'-')) ++i;
    if (const std::optional<int> end = openTagEnd(t, i)) return *end - at;
  }
  // Closing tag.
  if (at + 2 < n && t[at + 1] == u'/' && inlineAsciiLetter(t[at + 2])) {
    int i = at + 3;
    while (i < n && (inlineAsciiAlnum(t[i]) || t[i] == u'-')) ++i;
    while (i < n && tagSpace(t[i])) ++i;
    if (i < n && t[i] == u'>') return i + 1 - at;
  }
  // Comment ("<!-->" and "<!--->" are comments too), processing
  // instruction, CDATA section and declaration.
  if (rest.startsWith(u"<!--")) {
    if (rest.startsWith(u"<!-->")) return 5;
    if (rest.startsWith(u"<!--->")) return 6;
    return spanUpTo(t, at, at + 4, u"-->");
  }
  if (rest.startsWith(u"<?")) return spanUpTo(t, at, at + 2, u"?>");
  if (rest.startsWith(u"<![CDATA[")) return spanUpTo(t, at, at + 9, u"]]>");
  if (at + 2 < n && t[at + 1] == u'!' && inlineAsciiLetter(t[at + 2])) return spanUpTo(t, at, at + 2, u">");
  // Autolink.
  if (at + 1 < n && inlineAsciiLetter(t[at + 1])) {
    int i = at + 2;
    while (i < n && (inlineAsciiAlnum(t[i]) || t[i] == u'+' || t[i] == u'.' || t[i] == u'-')) ++i;
    if (i < n && t[i] == u':') {
      ++i;
      while (i < n && t[i].unicode() > 0x20 && t[i] != u'<' && t[i] != u'>') ++i;
      if (i < n && t[i] == u'>') return i + 1 - at;
    }
  }
  // E-mail autolink.
  {
    static const QString local = QStringLiteral(".!#$%&'*+/=?^_`{|}~-");
    int i = at + 1;
    while (i < n && (inlineAsciiAlnum(t[i]) || local.contains(t[i]))) ++i;
    if (i > at + 1 && i < n && t[i] == u'@') {
      const int domain = ++i;
      while (i < n && (inlineAsciiAlnum(t[i]) || t[i] == u'-' || t[i] == u'.')) ++i;
      if (i > domain && i < n && t[i] == u'>') return i + 1 - at;
    }
  }
  return std::nullopt;
}

std::optional<int> imageLength(QStringView t, int at) {
  const int n = int(t.size());
  if (at + 1 >= n || t[at + 1] != u'[') return std::nullopt;
  int i = at + 2;
  while (i < n && t[i] != u']' && t[i] != u'\n' && t[i] != QChar(kBreakMarker)) ++i;
  if (i + 1 >= n || t[i] != u']' || t[i + 1] != u'(') return std::nullopt;
  i += 2;
  const auto plain = [](QChar c) { return c != u'(' && c != u')' && c != u'\n' && c != QChar(kBreakMarker); };
  while (i < n) {
    if (t[i] == u')') return i + 1 - at;
    if (t[i] == u'(') {
      int j = i + 1;
      while (j < n && plain(t[j])) ++j;
      if (j >= n || t[j] != u')') return std::nullopt;
      i = j + 1;
      continue;
    }
    if (!plain(t[i])) return std::nullopt;
    ++i;
  }
  return std::nullopt;
}

std::optional<int> footnoteLength(QStringView t, int at) {
  const int n = int(t.size());
  if (at + 1 >= n || t[at + 1] != u'^') return std::nullopt;
  int i = at + 2;
  while (i < n && t[i] != u']' && !isSpace(t[i])) ++i;
  if (i == at + 2 || i >= n || t[i] != u']') return std::nullopt;
  return i + 1 - at;
}

}  // namespace

std::optional<int> mathLength(QStringView t, int at) {
  const int n = int(t.size());
  if (at >= n || t[at] != u'$') return std::nullopt;
  if (at + 1 < n && t[at + 1] == u'$') {
    for (int i = at + 2; i + 1 < n; ++i) {
      if (t[i] == QChar(kBreakMarker)) return std::nullopt;
      if (t[i] == u'$' && t[i + 1] == u'$') {
        if (i == at + 2) return std::nullopt;
        return i + 2 - at;
      }
    }
    return std::nullopt;
  }
  if (at + 1 >= n || isSpace(t[at + 1]) || t[at + 1] == u'$') return std::nullopt;
  for (int i = at + 1; i < n; ++i) {
    const QChar c = t[i];
    if (c == QChar(kBreakMarker)) return std::nullopt;
    if (c == u'\\') {
      ++i;
      continue;
    }
    if (c == u'$') {
      if (isSpace(t[i - 1])) return std::nullopt;
      if (i + 1 < n && inlineIsDigit(t[i + 1])) return std::nullopt;
      return i + 1 - at;
    }
  }
  return std::nullopt;
}

std::optional<int> entityLength(QStringView t, int at) {
  const int n = int(t.size());
  if (at + 2 >= n || t[at] != u'&') return std::nullopt;
  int i = at + 1;
  if (t[i] == u'#') {
    ++i;
    const bool hex = i < n && (t[i] == u'x' || t[i] == u'X');
    if (hex) ++i;
    const int from = i;
    while (i < n && i - from < (hex ? 6 : 7) &&
           (inlineIsDigit(t[i]) || (hex && QStringView(u"abcdefABCDEF").contains(t[i]))))
      ++i;
    if (i == from) return std::nullopt;
  } else {
    if (!inlineAsciiLetter(t[i])) return std::nullopt;
    while (i < n && i - at <= 32 && inlineAsciiAlnum(t[i])) ++i;
  }
  if (i >= n || t[i] != u';') return std::nullopt;
  return i + 1 - at;
}

QString definitionLabelKey(QStringView label) {
  QString key;
  key.reserve(label.size());
  bool space = false;
  for (const QChar c : label) {
    if (isLineSpace(c)) {
      space = !key.isEmpty();
      continue;
    }
    if (space) key += u' ';
    space = false;
    key += c;
  }
  return key.toCaseFolded();
}

// ---- Brackets and destinations ---------------------------------------------

namespace {

struct Destination {
  QString href;
  std::optional<QString> title;
  int end = 0;
};

// Where a run of `run` backticks closes a code span opened before `from`.
std::optional<int> closingBackticks(QStringView t, int from, int run) {
  const int n = int(t.size());
  int i = from;
  while (i < n) {
    if (t[i] != u'`') {
      ++i;
      continue;
    }
    int length = 0;
    while (i + length < n && t[i + length] == u'`') ++length;
    if (length == run) return i;
    i += length;
  }
  return std::nullopt;
}

// The "]" that closes the bracket at `at`: escapes and code spans skipped,
// nested brackets counted, within the longest label read.
std::optional<int> bracketEnd(QStringView t, int at) {
  const int n = std::min<int>(int(t.size()), at + kMaxLabelLength + 1);
  int i = at + 1;
  int nesting = 1;
  while (i < n) {
    const QChar c = t[i];
    if (c == u'\\') {
      i += 2;
      continue;
    }
    if (c == u'`') {
      int run = 0;
      while (i + run < n && t[i + run] == u'`') ++run;
      const std::optional<int> close = closingBackticks(t, i + run, run);
      i = close ? *close + run : i + run;
      continue;
    }
    if (c == u'[') ++nesting;
    if (c == u']' && --nesting == 0) return i;
    ++i;
  }
  return std::nullopt;
}

bool destinationSpace(QChar c) { return c == u' ' || c == QChar(kBreakMarker); }

std::optional<Destination> parseDestination(QStringView t, int from) {
  const int n = int(t.size());
  int i = from;
  while (i < n && destinationSpace(t[i])) ++i;
  Destination out;
  if (i < n && t[i] == u'<') {
    ++i;
    while (true) {
      if (i >= n || t[i] == u'\n' || t[i] == u'<') return std::nullopt;
      if (t[i] == u'>') break;
      if (t[i] == u'\\' && i + 1 < n && isAsciiPunctuation(t[i + 1])) {
        out.href.append(t[i + 1]);
        i += 2;
        continue;
      }
      out.href.append(t[i++]);
    }
    ++i;
  } else {
    int open = 0;
    while (i < n) {
      const QChar c = t[i];
      // Only ASCII white space and controls end it: a no-break space is
      // part of the address.
      if (c.unicode() <= 0x20 || c.unicode() == 0x7f) break;
      if (c == u'\\' && i + 1 < n && isAsciiPunctuation(t[i + 1])) {
        out.href.append(t[i + 1]);
        i += 2;
        continue;
      }
      if (c == u'(') ++open;
      if (c == u')') {
        if (open == 0) break;
        --open;
      }
      out.href.append(c);
      ++i;
    }
    if (open > 0) return std::nullopt;
  }
  const int afterHref = i;
  while (i < n && destinationSpace(t[i])) ++i;
  if (i > afterHref && i < n && (t[i] == u'"' || t[i] == u'\'' || t[i] == u'(')) {
    const QChar closer = t[i] == u'(' ? QChar(u')') : t[i];
    ++i;
    QString title;
    while (true) {
      if (i >= n) return std::nullopt;
      if (t[i] == closer) break;
      if (t[i] == u'\\' && i + 1 < n && isAsciiPunctuation(t[i + 1])) {
        title.append(t[i + 1]);
        i += 2;
        continue;
      }
      title.append(t[i++]);
    }
    ++i;
    out.title = std::move(title);
    while (i < n && destinationSpace(t[i])) ++i;
  }
  if (i >= n || t[i] != u')') return std::nullopt;
  out.end = i + 1;
  return out;
}

// An inline link whose address the dialect does not follow: the whole
// "[label](destination)" as written, so that it reads and writes back
// character for character.
std::optional<int> literalLinkLength(QStringView t, int at) {
  if (at >= t.size() || t[at] != u'[') return std::nullopt;
  const std::optional<int> labelEnd = bracketEnd(t, at);
  if (!labelEnd || *labelEnd == at + 1 || *labelEnd + 1 >= t.size() || t[*labelEnd + 1] != u'(')
    return std::nullopt;
  const std::optional<Destination> destination = parseDestination(t, *labelEnd + 2);
  if (!destination || isSafeHref(destination->href) || wikiTargetOf(destination->href)) return std::nullopt;
  return destination->end - at;
}

}  // namespace

std::optional<int> markupSpanLength(QStringView t, int at) {
  if (at < 0 || at >= t.size()) return std::nullopt;
  switch (t[at].unicode()) {
    case u'<':
      return htmlSpanLength(t, at);
    case u'&':
      return entityLength(t, at);
    case u'!':
      return imageLength(t, at);
    case u'[':
      return literalLinkLength(t, at);
    default:
      return std::nullopt;
  }
}

std::optional<int> inlineLinkEnd(QStringView t, int at) {
  if (at >= t.size() || t[at] != u'[') return std::nullopt;
  const std::optional<int> labelEnd = bracketEnd(t, at);
  if (!labelEnd || *labelEnd + 1 >= t.size() || t[*labelEnd + 1] != u'(') return std::nullopt;
  const std::optional<Destination> destination = parseDestination(t, *labelEnd + 2);
  if (!destination) return std::nullopt;
  return destination->end;
}

std::optional<int> opaqueLength(QStringView text, int at) {
  if (at < 0 || at >= text.size()) return std::nullopt;
  switch (text[at].unicode()) {
    case u'$':
      return mathLength(text, at);
    case u'<':
      return htmlSpanLength(text, at);
    case u'!':
      return imageLength(text, at);
    case u'[':
      if (const std::optional<int> footnote = footnoteLength(text, at)) return footnote;
      return literalLinkLength(text, at);
    default:
      return std::nullopt;
  }
}

std::string_view typeOfSearched(const Json& node) {
  const Json* type = memberOf(node, "type");
  return type && type->is_string() ? std::string_view(type->get_ref<const std::string&>())
                                   : std::string_view();
}

Json nodeOf(std::string_view type, std::size_t members) {
  Json node(Json::value_t::object);
  auto& object = node.get_ref<Json::object_t&>();
  object.reserve(std::max<std::size_t>(members, 1));
  object.emplace_back("type", std::string(type));
  return node;
}

void addMember(Json& node, const char* key, Json value) {
  node.get_ref<Json::object_t&>().emplace_back(key, std::move(value));
}

bool sameMark(const Json& a, const Json& b) {
  if (!a.is_object() || !b.is_object()) return a == b;
  const Json* at = memberOf(a, "type");
  const Json* bt = memberOf(b, "type");
  if (at && bt ? *at != *bt : at != bt) return false;
  static const Json empty = Json::object();
  const auto ai = a.find("attrs");
  const auto bi = b.find("attrs");
  const Json& aa = ai == a.end() || ai->is_null() ? empty : *ai;
  const Json& ba = bi == b.end() || bi->is_null() ? empty : *bi;
  if (!aa.is_object() || !ba.is_object()) return aa == ba;
  if (aa.size() != ba.size()) return false;
  for (auto it = aa.begin(); it != aa.end(); ++it) {
    const auto other = ba.find(it.key());
    if (other == ba.end() || *other != it.value()) return false;
  }
  return true;
}

bool sameMarks(const Json& a, const Json& b) {
  static const Json empty = Json::array();
  const Json& la = a.is_array() ? a : empty;
  const Json& lb = b.is_array() ? b : empty;
  if (la.size() != lb.size()) return false;
  for (std::size_t i = 0; i < la.size(); ++i) {
    if (!sameMark(la[i], lb[i])) return false;
  }
  return true;
}

std::optional<WikiTargetView> wikiTargetViewOf(QStringView href) {
  static constexpr QStringView scheme = u"quorvel://";
  if (!href.startsWith(scheme)) return std::nullopt;
  const QStringView rest = href.mid(scheme.size());
  for (const char16_t* kind : {u"paper/", u"note/"}) {
    const QStringView prefix(kind);
    if (rest.startsWith(prefix) && rest.size() > prefix.size()) {
      const QStringView id = rest.mid(prefix.size());
      if (id.contains(u'|')) return std::nullopt;
      return WikiTargetView{prefix.chopped(1), id};
    }
  }
  return std::nullopt;
}

std::optional<WikiTarget> wikiTargetOf(const QString& href) {
  const std::optional<WikiTargetView> view = wikiTargetViewOf(href);
  if (!view) return std::nullopt;
  return WikiTarget{view->kind.toString(), view->id.toString()};
}

int markRankOf(std::string_view type) {
  if (type == "link") return 1;
  if (type == "bold") return 2;
  if (type == "code") return 3;
  if (type == "italic") return 4;
  if (type == "strike") return 5;
  return 0;
}

// ---- The inline reader ------------------------------------------------------

namespace {

struct InlineNode {
  enum class Kind : std::uint8_t { text, code, hardBreak, wrap, delimiter };
  Kind kind = Kind::text;
  QString text;  // text and code
  // Wrap: the mark ({"type"} with "attrs" for links) and its children.
  Json mark;
  std::vector<InlineNode> children;
  // Delimiter.
  QChar ch;
  int remaining = 0;
  int length = 0;
  bool canOpen = false;
  bool canClose = false;

  static InlineNode textNode(QString text) {
    InlineNode node;
    node.text = std::move(text);
    return node;
  }
};

// The rank of a mark type in a text node's mark list.
int markRank(const Json& mark) { return markRankOf(typeOf(mark)); }

bool holdsLink(const std::vector<InlineNode>& nodes) {
  for (const InlineNode& node : nodes) {
    if (node.kind != InlineNode::Kind::wrap) continue;
    if (typeOf(node.mark) == "link" || holdsLink(node.children)) return true;
  }
  return false;
}

// What the scanners of one paragraph share.
struct ScanState {
  int labelReads = 0;
  bool lossy = false;
  const QSet<QString>* references = nullptr;
};

class InlineScanner {
 public:
  using LineEnds = std::vector<JoinedLines::LineEnd>;

  // `base` is where the scanned text starts in the joined text whose line
  // ends `ends` lists.
  // `state` is shared with the scanners of link labels inside.
  InlineScanner(const LinkLabels& labels, const LineEnds& ends, int base, int depth, ScanState& state)
      : _labels(labels), _ends(ends), _base(base), _depth(depth), _state(state) {}

  // The nodes of the text with emphasis resolved.
  std::vector<InlineNode> parse(QStringView text) {
    std::vector<InlineNode> nodes = scan(text);
    resolveEmphasis(nodes);
    return nodes;
  }

 private:
  std::vector<InlineNode> scan(QStringView t) {
    std::vector<InlineNode> out;
    out.reserve(8);
    QString buffer;
    const auto flush = [&] { flushText(buffer, out); };
    const int n = int(t.size());
    int i = 0;
    while (i < n) {
      const QChar c = t[i];
      switch (c.unicode()) {
        case kBreakMarker: {
          flush();
          InlineNode node;
          node.kind = InlineNode::Kind::hardBreak;
          out.push_back(std::move(node));
          ++i;
          continue;
        }
        case u'\\':
          if (i + 1 < n && isAsciiPunctuation(t[i + 1])) {
            if (!guardsBlock(t, i)) _escapes.push_back(int(buffer.size()));
            buffer.append(t[i + 1]);
            i += 2;
          } else {
            buffer.append(c);
            ++i;
          }
          continue;
        case u'`': {
          int run = 0;
          while (i + run < n && t[i + run] == u'`') ++run;
          const std::optional<int> close = closingBackticks(t, i + run, run);
          if (!close) {
            buffer.append(t.mid(i, run));
            i += run;
            continue;
          }
          QString code = asWritten(t, i + run, *close);
          if (code.size() >= 2 && code.front() == u' ' && code.back() == u' ' &&
              !std::all_of(code.begin(), code.end(), [](QChar ch) { return isSpace(ch); }))
            code = code.mid(1, code.size() - 2);
          flush();
          InlineNode node;
          node.kind = InlineNode::Kind::code;
          node.text = std::move(code);
          out.push_back(std::move(node));
          i = *close + run;
          continue;
        }
        case u'[': {
          if (std::optional<int> end = wikiLink(t, i, out, buffer)) {
            i = *end;
            continue;
          }
          if (std::optional<int> span = footnoteLength(t, i)) {
            buffer.append(t.mid(i, *span));
            i += *span;
            continue;
          }
          if (std::optional<int> end = inlineLink(t, i, out, buffer)) {
            i = *end;
            continue;
          }
          if (std::optional<int> span = literalLinkLength(t, i)) {
            if (crossesLineEnd(i, i + *span)) _state.lossy = true;
            buffer.append(t.mid(i, *span));
            i += *span;
            continue;
          }
          if (isReference(t, i)) _state.lossy = true;
          buffer.append(c);
          ++i;
          continue;
        }
        case u'$':
        case u'<':
        case u'!':
          if (std::optional<int> span = opaqueLength(t, i)) {
            // HTML keeps its line ends as written, which a text node
            // cannot: such a paragraph is kept as written.
            if (c == u'<' && crossesLineEnd(i, i + *span)) _state.lossy = true;
            buffer.append(t.mid(i, *span));
            i += *span;
          } else {
            buffer.append(c);
            ++i;
          }
          continue;
        case u'*':
        case u'_':
        case u'~': {
          int run = 0;
          while (i + run < n && t[i + run] == c) ++run;
          if (c == u'~' && run != 2) {
            buffer.append(t.mid(i, run));
            i += run;
            continue;
          }
          flush();
          out.push_back(delimiter(t, i, run));
          i += run;
          continue;
        }
        default: {
          // Ordinary characters up to the next one that may start something
          // go in at once.
          int end = i + 1;
          while (end < n && !startsInline(t[end])) ++end;
          buffer.append(t.mid(i, end - i));
          i = end;
        }
      }
    }
    flush();
    return out;
  }

  // The text of t[from, to) with its line ends as written: each a space
  // after what the line had before it.
  QString asWritten(QStringView t, int from, int to) const {
    QString out;
    out.reserve(to - from);
    const auto first = std::lower_bound(_ends.begin(), _ends.end(), _base + from,
                                        [](const JoinedLines::LineEnd& end, int at) { return end.at < at; });
    int i = from;
    for (auto end = first; end != _ends.end() && end->at < _base + to; ++end) {
      const int at = end->at - _base;
      out.append(t.mid(i, at - i));
      out.append(end->cut);
      out.append(u' ');
      i = at + 1;
    }
    out.append(t.mid(i, to - i));
    // A marker no line end accounts for is still no break here.
    out.replace(QChar(kBreakMarker), QChar(u' '));
    return out;
  }

  // The characters the scanner treats on their own.
 public:
  static bool startsInline(QChar c) {
    switch (c.unicode()) {
      case kBreakMarker:
      case u'\\':
      case u'`':
      case u'[':
      case u'$':
      case u'<':
      case u'!':
      case u'*':
      case u'_':
      case u'~':
        return true;
      default:
        return false;
    }
  }

 private:
  static InlineNode delimiter(QStringView t, int at, int run) {
    const int n = int(t.size());
    const std::optional<QChar> prev = at > 0 ? std::optional<QChar>(t[at - 1]) : std::nullopt;
    const std::optional<QChar> next = at + run < n ? std::optional<QChar>(t[at + run]) : std::nullopt;
    const bool prevSpace = !prev || isSpace(*prev);
    const bool nextSpace = !next || isSpace(*next);
    const bool prevPunct = prev && isPunctuation(*prev);
    const bool nextPunct = next && isPunctuation(*next);
    const bool left = !nextSpace && (!nextPunct || prevSpace || prevPunct);
    const bool right = !prevSpace && (!prevPunct || nextSpace || nextPunct);
    InlineNode node;
    node.kind = InlineNode::Kind::delimiter;
    node.ch = t[at];
    node.remaining = run;
    node.length = run;
    if (node.ch == u'_') {
      node.canOpen = left && (!right || prevPunct);
      node.canClose = right && (!left || nextPunct);
    } else {
      // Strict flanking, as other Markdown readers read the same text: the
      // writer, not the reader, makes sure its own delimiters reread.
      node.canOpen = left;
      node.canClose = right;
    }
    return node;
  }

  std::optional<int> wikiLink(QStringView t, int at, std::vector<InlineNode>& out, QString& buffer) {
    const int n = int(t.size());
    if (at + 1 >= n || t[at + 1] != u'[') return std::nullopt;
    int i = at + 2;
    QString kind;
    for (const char16_t* candidate : {u"paper:", u"note:"}) {
      if (t.mid(i).startsWith(QStringView(candidate))) {
        kind = QStringView(candidate).chopped(1).toString();
        i += int(QStringView(candidate).size());
        break;
      }
    }
    if (kind.isEmpty()) return std::nullopt;
    const int idStart = i;
    while (i < n && t[i] != u'|' && t[i] != u']' && t[i] != u'\n') ++i;
    if (i == idStart || i >= n) return std::nullopt;
    const QString id = t.mid(idStart, i - idStart).toString();
    QString label;
    if (t[i] == u'|') {
      const int labelStart = ++i;
      while (i < n && t[i] != u']' && t[i] != u'\n') ++i;
      if (i == labelStart || i >= n) return std::nullopt;
      label = t.mid(labelStart, i - labelStart).toString();
    }
    if (i + 1 >= n || t[i] != u']' || t[i + 1] != u']') return std::nullopt;
    // The label the user wrote stays; the stored title only fills a missing one.
    if (label.isEmpty()) label = _labels.value(kind + u':' + id);
    if (label.isEmpty()) label = QStringLiteral("Unavailable link");
    flushText(buffer, out);
    InlineNode wrap;
    wrap.kind = InlineNode::Kind::wrap;
    Json attrs(Json::value_t::object);
    addMember(attrs, "href", utf8Of(QStringLiteral("quorvel://") + kind + u'/' + id));
    wrap.mark = nodeOf("link");
    addMember(wrap.mark, "attrs", std::move(attrs));
    wrap.children.push_back(InlineNode::textNode(label));
    out.push_back(std::move(wrap));
    return i + 2;
  }

  std::optional<int> inlineLink(QStringView t, int at, std::vector<InlineNode>& out, QString& buffer) {
    if (_depth >= kMaxLabelDepth || _state.labelReads >= kMaxLabelReads) return std::nullopt;
    const std::optional<int> labelEnd = bracketEnd(t, at);
    if (!labelEnd || *labelEnd + 1 >= t.size() || t[*labelEnd + 1] != u'(') return std::nullopt;
    const std::optional<Destination> destination = parseDestination(t, *labelEnd + 2);
    if (!destination) return std::nullopt;
    const QStringView labelText = t.mid(at + 1, *labelEnd - at - 1);
    if (labelText.isEmpty()) return std::nullopt;
    // Only addresses that are safe to follow become links; in-app links to
    // papers and notes are the wiki links' own targets.
    if (!isSafeHref(destination->href) && !wikiTargetOf(destination->href)) return std::nullopt;
    ++_state.labelReads;
    InlineScanner inner(_labels, _ends, _base + at + 1, _depth + 1, _state);
    std::vector<InlineNode> children = inner.parse(labelText);
    if (holdsLink(children)) return std::nullopt;
    flushText(buffer, out);
    InlineNode wrap;
    wrap.kind = InlineNode::Kind::wrap;
    Json attrs(Json::value_t::object);
    addMember(attrs, "href", utf8Of(destination->href));
    if (destination->title) addMember(attrs, "title", utf8Of(*destination->title));
    wrap.mark = nodeOf("link");
    addMember(wrap.mark, "attrs", std::move(attrs));
    wrap.children = std::move(children);
    out.push_back(std::move(wrap));
    return destination->end;
  }

  // Pairs delimiters as CommonMark's delimiter run processing does, in time
  // linear in the nodes: they are moved into a list, so a pair wraps what
  // stands between its two delimiters without moving the rest, and where no
  // opener was found for a kind of closer, the next search of that kind
  // stops there.
  static void resolveEmphasis(std::vector<InlineNode>& nodes) {
    using Kind = InlineNode::Kind;
    struct Entry {
      InlineNode node;
      std::size_t order = 0;
    };
    // Most paragraphs hold no delimiter that can close: nothing pairs, and
    // each delimiter stays as its text.
    if (std::none_of(nodes.begin(), nodes.end(), [](const InlineNode& node) {
          return node.kind == Kind::delimiter && node.canClose && node.remaining > 0;
        })) {
      for (InlineNode& node : nodes) {
        if (node.kind != Kind::delimiter) continue;
        node.kind = Kind::text;
        node.text = QString(node.remaining, node.ch);
      }
      return;
    }
    // The list's nodes come from a buffer on the stack (the heap once it is
    // full), freed at once on return: a node allocated and freed on its own
    // for every inline node was a good part of reading a marked paragraph.
    alignas(std::max_align_t) std::byte arena[16 * 1024];
    std::pmr::monotonic_buffer_resource pool(arena, sizeof arena);
    std::pmr::list<Entry> list(&pool);
    std::size_t order = 0;
    for (InlineNode& node : nodes) list.push_back(Entry{std::move(node), order++});
    nodes.clear();
    // The order below which no opener for a closer of this kind stands:
    // by character, whether the closer can also open, and its length mod 3.
    const auto kindOf = [](const InlineNode& closer) {
      const int ch = closer.ch == u'*' ? 0 : closer.ch == u'_' ? 1 : 2;
      return (ch * 2 + (closer.canOpen ? 1 : 0)) * 3 + closer.length % 3;
    };
    std::size_t bottom[18] = {};
    for (auto at = list.begin(); at != list.end();) {
      InlineNode& closer = at->node;
      if (closer.kind != Kind::delimiter || !closer.canClose || closer.remaining == 0) {
        ++at;
        continue;
      }
      const int kind = kindOf(closer);
      std::optional<std::pmr::list<Entry>::iterator> opener;
      for (auto back = at; back != list.begin();) {
        --back;
        if (back->order < bottom[kind]) break;
        const InlineNode& candidate = back->node;
        if (candidate.kind != Kind::delimiter || candidate.ch != closer.ch || !candidate.canOpen ||
            candidate.remaining == 0)
          continue;
        const bool plain = !candidate.canClose && !closer.canOpen;
        const int sum = candidate.length + closer.length;
        if (plain || sum % 3 != 0 || (candidate.length % 3 == 0 && closer.length % 3 == 0)) {
          opener = back;
          break;
        }
      }
      if (!opener) {
        bottom[kind] = at->order;
        ++at;
        continue;
      }
      InlineNode& open = (*opener)->node;
      const int used = closer.ch == u'~' || (open.remaining >= 2 && closer.remaining >= 2) ? 2 : 1;
      Entry wrap;
      wrap.order = (*opener)->order;
      wrap.node.kind = Kind::wrap;
      wrap.node.mark = nodeOf(closer.ch == u'~' ? "strike" : used == 2 ? "bold" : "italic", 1);
      for (auto inner = std::next(*opener); inner != at; ++inner) {
        if (inner->node.kind == Kind::delimiter) {
          if (inner->node.remaining > 0)
            wrap.node.children.push_back(
                InlineNode::textNode(QString(inner->node.remaining, inner->node.ch)));
        } else {
          wrap.node.children.push_back(std::move(inner->node));
        }
      }
      list.erase(std::next(*opener), at);
      open.remaining -= used;
      closer.remaining -= used;
      list.insert(at, std::move(wrap));
      if (open.remaining == 0) list.erase(*opener);
      if (closer.remaining == 0) at = list.erase(at);
    }
    nodes.reserve(list.size());
    for (Entry& entry : list) {
      InlineNode& node = entry.node;
      if (node.kind == Kind::delimiter) {
        node.kind = Kind::text;
        node.text = QString(node.remaining, node.ch);
      }
      nodes.push_back(std::move(node));
    }
  }

  // Whether the backslash at `at` starts a line that would otherwise begin a
  // block (an HTML block, block math, a definition): the writer puts it
  // there, before an inline span that stays one.
  bool guardsBlock(QStringView t, int at) const {
    if (_base + at != 0) {
      const auto end =
          std::lower_bound(_ends.begin(), _ends.end(), _base + at - 1,
                           [](const JoinedLines::LineEnd& e, int value) { return e.at < value; });
      if (end == _ends.end() || end->at != _base + at - 1) return false;
    }
    qsizetype lineEnd = at + 1;
    while (lineEnd < t.size() && t[lineEnd] != QChar(kBreakMarker) &&
           !crossesLineEnd(int(lineEnd), int(lineEnd) + 1))
      ++lineEnd;
    const QString line = t.mid(at + 1, lineEnd - at - 1).toString();
    return line.startsWith(u"$$") || isHtmlBlockStart(line) || isDefinitionLine(line);
  }

  // Whether a line end of the joined text stands in t[from, to).
  bool crossesLineEnd(int from, int to) const {
    const auto first = std::lower_bound(_ends.begin(), _ends.end(), _base + from,
                                        [](const JoinedLines::LineEnd& end, int at) { return end.at < at; });
    return first != _ends.end() && first->at < _base + to;
  }

  // The text so far as one node. A backslash the reader dropped inside what
  // the text now spells as a literal span that other Markdown readers take
  // as markup (a tag, an autolink, an entity, an image, a link) would be
  // lost on writing, which copies such spans as they stand: then the
  // paragraph is kept as written. Math and footnote references are text to
  // them either way.
  void flushText(QString& buffer, std::vector<InlineNode>& out) {
    if (buffer.isEmpty()) return;
    if (!_escapes.empty() && !_state.lossy) {
      for (int at = 0; at < buffer.size() && !_state.lossy; ++at) {
        const std::optional<int> span = markupSpanLength(buffer, at);
        if (!span) continue;
        for (const int escape : _escapes) {
          if (escape >= at && escape < at + *span) _state.lossy = true;
        }
      }
    }
    _escapes.clear();
    out.push_back(InlineNode::textNode(buffer));
    buffer.clear();
  }

  // "[label]" at `at` is a reference to a definition the note holds (a full,
  // collapsed or shortcut reference link): the block model holds no such
  // link, so the paragraph is kept as written.
  bool isReference(QStringView t, int at) const {
    if (!_state.references || _state.references->isEmpty()) return false;
    const std::optional<int> end = bracketEnd(t, at);
    if (!end) return false;
    const QString label = definitionLabelKey(t.mid(at + 1, *end - at - 1));
    if (*end + 1 < t.size() && t[*end + 1] == u'[') {
      const std::optional<int> second = bracketEnd(t, *end + 1);
      if (second) {
        if (*second == *end + 2) return _state.references->contains(label);
        return _state.references->contains(definitionLabelKey(t.mid(*end + 2, *second - *end - 2)));
      }
    }
    return _state.references->contains(label);
  }

  const LinkLabels& _labels;
  const LineEnds& _ends;
  int _base;
  int _depth;
  ScanState& _state;
  // Where the current text dropped a backslash.
  std::vector<int> _escapes;
};

// The text runs of a paragraph with the marks around each, in rank order and
// one of each type, pointing into the scanned nodes; neighbours of the same
// marks are joined here, before any JSON exists, and every mark object is
// moved into the last text that carries it rather than copied into each.
class InlineFlattener {
 public:
  using Marks = QVarLengthArray<Json*, 6>;

  struct Run {
    bool hardBreak = false;
    QString text;
    Marks marks;
  };

  void flatten(std::vector<InlineNode>& nodes, std::vector<Json*>& enclosing) {
    using Kind = InlineNode::Kind;
    for (InlineNode& node : nodes) {
      switch (node.kind) {
        case Kind::text:
          if (!node.text.isEmpty()) addText(node.text, enclosing, nullptr);
          break;
        case Kind::delimiter:
          if (node.remaining > 0) addText(QString(node.remaining, node.ch), enclosing, nullptr);
          break;
        case Kind::hardBreak:
          runs.push_back(Run{true, {}, {}});
          break;
        case Kind::code:
          if (!enclosing.empty()) lossy = true;
          if (!node.text.isEmpty()) addText(node.text, enclosing, &codeMark());
          break;
        case Kind::wrap:
          enclosing.push_back(&node.mark);
          flatten(node.children, enclosing);
          enclosing.pop_back();
          break;
      }
    }
  }

  // The runs as text and hard break nodes, without the hard breaks at either end.
  Json content() {
    std::size_t from = 0;
    std::size_t to = runs.size();
    while (from < to && runs[from].hardBreak) ++from;
    while (to > from && runs[to - 1].hardBreak) --to;
    // How many of the kept runs carry each mark: the last one takes it. Every
    // pair of delimiters made its own mark, so a long paragraph of emphasis
    // holds thousands: a list searched for each run made reading it grow
    // with the square of its length.
    QHash<const Json*, int> uses;
    uses.reserve(qsizetype(to - from));
    const auto usesOf = [&uses](const Json* mark) -> int& { return uses[mark]; };
    for (std::size_t i = from; i < to; ++i) {
      for (Json* mark : runs[i].marks) ++usesOf(mark);
    }
    Json::array_t out;
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      Run& run = runs[i];
      if (run.hardBreak) {
        out.push_back(nodeOf("hardBreak", 1));
        continue;
      }
      Json node = nodeOf("text", run.marks.empty() ? 2 : 3);
      addMember(node, "text", utf8Of(run.text));
      if (!run.marks.empty()) {
        Json::array_t list;
        list.reserve(std::size_t(run.marks.size()));
        for (Json* mark : run.marks) {
          if (--usesOf(mark) == 0 && mark != &codeMark())
            list.push_back(std::move(*mark));
          else
            list.push_back(*mark);
        }
        addMember(node, "marks", Json(std::move(list)));
      }
      out.push_back(std::move(node));
    }
    return Json(std::move(out));
  }

  std::vector<Run> runs;
  bool lossy = false;

 private:
  static Json& codeMark() {
    static Json code = nodeOf("code", 1);
    return code;
  }

  static bool sameRunMarks(const Marks& a, const Marks& b) {
    if (a.size() != b.size()) return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
      if (a[i] != b[i] && !sameMark(*a[i], *b[i])) return false;
    }
    return true;
  }

  void addText(const QString& text, const std::vector<Json*>& enclosing, Json* extra) {
    // In rank order, stable among equal ranks, the first mark of each type kept.
    Marks marks;
    const auto add = [&](Json* mark) {
      const std::string_view type = typeOf(*mark);
      for (const Json* kept : marks) {
        if (typeOf(*kept) == type) return;
      }
      const int rank = markRank(*mark);
      qsizetype at = marks.size();
      while (at > 0 && markRank(*marks[at - 1]) > rank) --at;
      marks.insert(at, mark);
    };
    for (Json* mark : enclosing) add(mark);
    if (extra) add(extra);
    if (!runs.empty() && !runs.back().hardBreak && sameRunMarks(runs.back().marks, marks)) {
      runs.back().text += text;
      return;
    }
    runs.push_back(Run{false, text, std::move(marks)});
  }
};

}  // namespace

std::string utf8Of(QStringView text) {
  // Copied while it is ASCII, in one pass; the first other character hands
  // the whole text to the UTF-8 encoder.
  const qsizetype n = text.size();
  const char16_t* units = text.utf16();
  std::string out(std::size_t(n), '\0');
  for (qsizetype i = 0; i < n; ++i) {
    if (units[i] >= 0x80) return text.toUtf8().toStdString();
    out[std::size_t(i)] = char(units[i]);
  }
  return out;
}

InlineText readInline(const JoinedLines& text, const LinkLabels& labels, const QSet<QString>* references) {
  // Most of a note's paragraphs, headings and items hold no character that
  // may begin inline syntax: they read as one text, as the scanner would
  // read them.
  const QStringView all(text.text);
  if (std::none_of(all.begin(), all.end(), [](QChar c) { return InlineScanner::startsInline(c); })) {
    InlineText plain;
    plain.content = Json(Json::value_t::array);
    if (!all.isEmpty()) {
      Json node = nodeOf("text");
      addMember(node, "text", utf8Of(all));
      plain.content.push_back(std::move(node));
    }
    return plain;
  }
  ScanState state;
  state.references = references;
  InlineScanner scanner(labels, text.ends, 0, 0, state);
  std::vector<InlineNode> nodes = scanner.parse(text.text);
  InlineFlattener flattener;
  std::vector<Json*> marks;
  flattener.flatten(nodes, marks);
  InlineText result;
  result.lossy = flattener.lossy || state.lossy;
  result.content = flattener.content();
  return result;
}

InlineText readInline(QStringView text, const LinkLabels& labels) {
  return readInline(JoinedLines{text.toString(), {}}, labels);
}

}  // namespace quorvel::notemd
