/*
 * Turns HTML into the editor's JSON nodes. The markup first loses tags nested too deeply, gumbo
 * parses the rest, and its tree is copied into elements owned here before gumbo's output is freed.
 * A reader then walks that copy, handing marks down and nodes back up; loose inline nodes are
 * gathered into paragraphs and containers nested too deeply are replaced by their leaves. Input
 * that gives only inline nodes skips those last two steps. Element depth and container depth are
 * separate limits, and exceeding either sets the `flattened` flag of the result. The plain-text
 * helpers at the end use regular expressions and no parser.
 */
#include "desktop/widgets/plain_editor/plain_html.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include <gumbo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include "models/safe_href.h"

namespace quorvel {
namespace {

// Elements deeper than this are read as plain children of the last element
// kept: the reading recurses once per level, and hostile HTML can nest
// without end.
constexpr int kMaxHtmlDepth = 160;

struct HtmlElement;
using HtmlChild = std::variant<QString, std::unique_ptr<HtmlElement>>;

// Each element owns its children, so the methods below and the destructor recurse once per level.
// That is bounded because copyTree() builds no element deeper than kMaxHtmlDepth.
struct HtmlElement {
  QString name;
  QList<QPair<QString, QString>> attributes;
  std::vector<HtmlChild> children;

  // Absent and empty are told apart: nullopt means the attribute is not there, while an empty
  // value is still returned. Marker attributes are tested by presence alone. The key is compared
  // exactly, and the first attribute of that name wins.
  [[nodiscard]] std::optional<QString> attribute(const QString& key) const {
    for (const auto& [k, v] : attributes) {
      if (k == key) return v;
    }
    return std::nullopt;
  }

  [[nodiscard]] QString text() const {
    QString out;
    appendText(out);
    return out;
  }

  // The whole recursion appends to one string, so no level builds a copy of the text below it.
  void appendText(QString& out) const {
    for (const HtmlChild& child : children) {
      if (const auto* s = std::get_if<QString>(&child))
        out += *s;
      else
        std::get<std::unique_ptr<HtmlElement>>(child)->appendText(out);
    }
  }

  // The first element of that name below this one, depth first in document order.
  [[nodiscard]] const HtmlElement* find(const QString& wanted) const {
    for (const HtmlChild& child : children) {
      if (const auto* element = std::get_if<std::unique_ptr<HtmlElement>>(&child)) {
        if ((*element)->name == wanted) return element->get();
        if (const HtmlElement* below = (*element)->find(wanted)) return below;
      }
    }
    return nullptr;
  }

  // Names and values are trimmed and lower-cased, so callers compare with lower-case words only.
  // "Font-Weight: Bold; color" gives font-weight with the value bold, and the piece without a
  // colon is skipped. A property given twice keeps its last value.
  [[nodiscard]] QHash<QString, QString> style() const {
    QHash<QString, QString> out;
    for (const QString& piece :
         attribute(QStringLiteral("style")).value_or(QString()).split(QLatin1Char(';'))) {
      const qsizetype colon = piece.indexOf(QLatin1Char(':'));
      if (colon < 0) continue;
      out.insert(piece.left(colon).trimmed().toLower(), piece.mid(colon + 1).trimmed().toLower());
    }
    return out;
  }
};

QString fromUtf8(const char* text, size_t length) {
  return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

bool isTagChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':';
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool oneOf(const QByteArray& name, std::initializer_list<const char*> names) {
  // QByteArray's == compares the characters with the C string, not the pointers.
  return std::any_of(names.begin(), names.end(), [&name](const char* each) { return name == each; });
}

// The HTML parser's tree building costs time in proportion to the depth of
// open elements for every tag, so deeply nested markup takes time quadratic
// in its depth (and its tree is freed recursively). Before parsing, the tags
// of elements opened deeper than `cap` are taken out, their text kept: one
// pass over the markup that follows opening and closing tags, the end tags
// HTML lets be left out (paragraphs, list items, cells, rows) and the
// elements that never have content. The markup comes back unchanged when
// nothing is that deep.
QByteArray capHtmlNesting(const QByteArray& in, int cap, bool& capped) {
  // Dropped elements are put on the stack as well: `kept` lets an end tag share the fate of its
  // start tag, so the output stays balanced.
  struct Open {
    QByteArray name;
    bool kept;
  };
  std::vector<Open> open;
  // Counts the open elements by name, so an end tag that matches nothing is recognised without
  // walking the stack. pop() removes a name that reaches zero, which makes being in the hash mean
  // being open.
  QHash<QByteArray, int> openCount;
  QByteArray out;
  const qsizetype n = in.size();
  const char* d = in.constData();
  qsizetype copiedTo = 0;  // everything before it is in `out` or dropped
  bool dropping = false;
  // Ranges must come in rising order and must not overlap. For "a<b>c", dropping 1 to 4 appends
  // "a" and moves copiedTo to 4; "c" follows with the next drop or at the end. The output buffer
  // is reserved only at the first drop, so markup that needs none costs no copy.
  const auto drop = [&](qsizetype from, qsizetype to) {
    if (!dropping) {
      dropping = true;
      out.reserve(n);
    }
    out.append(d + copiedTo, from - copiedTo);
    copiedTo = to;
  };
  const auto pop = [&] {
    if (--openCount[open.back().name] == 0) openCount.remove(open.back().name);
    open.pop_back();
  };
  // Looks at the innermost open element only, and closes at most one.
  const auto closeTop = [&](std::initializer_list<const char*> names) {
    if (!open.empty() && oneOf(open.back().name, names)) pop();
  };
  qsizetype i = 0;
  while (i < n) {
    if (d[i] != '<') {
      ++i;
      continue;
    }
    const qsizetype start = i;
    // Tags written inside a comment must not count as open elements. A comment that never ends
    // takes the rest of the input.
    if (n - i >= 4 && std::memcmp(d + i, "<!--", 4) == 0) {
      const qsizetype end = in.indexOf("-->", i + 4);
      i = end < 0 ? n : end + 3;
      continue;
    }
    if (i + 1 < n && (d[i + 1] == '!' || d[i + 1] == '?')) {
      const qsizetype end = in.indexOf('>', i);
      i = end < 0 ? n : end + 1;
      continue;
    }
    const bool closing = i + 1 < n && d[i + 1] == '/';
    qsizetype at = i + (closing ? 2 : 1);
    // A "<" without a letter after it, or after its slash, is plain text, as in "a < b".
    if (at >= n || !isLetter(d[at])) {
      ++i;
      continue;
    }
    const qsizetype nameStart = at;
    while (at < n && isTagChar(d[at])) ++at;
    const QByteArray name = in.mid(nameStart, at - nameStart).toLower();
    // The tag ends at the first '>' outside a quoted attribute value.
    char quote = 0;
    while (at < n && (quote != 0 || d[at] != '>')) {
      if (quote != 0) {
        if (d[at] == quote) quote = 0;
      } else if (d[at] == '"' || d[at] == '\'') {
        quote = d[at];
      }
      ++at;
    }
    // A tag that is never finished runs to the end of the input.
    const qsizetype end = at < n ? at + 1 : n;
    i = end;
    if (closing) {
      const auto known = openCount.constFind(name);
      if (known == openCount.constEnd()) {
        if (!open.empty() && !open.back().kept) drop(start, end);  // stray, among dropped elements
        continue;
      }
      bool kept = true;
      // The name is known to be open, so the loop is sure to meet it. Elements left open inside
      // are popped on the way: for a div holding an unclosed b, the end of the div pops b and then
      // div. `kept` ends up as the flag of the matching element, which decides whether this end
      // tag stays.
      while (!open.empty()) {
        const bool match = open.back().name == name;
        kept = open.back().kept;
        pop();
        if (match) break;
      }
      if (!kept) drop(start, end);
      continue;
    }
    const bool selfClosing = end - 2 > start && d[end - 2] == '/';
    const bool isVoid = oneOf(name, {"area", "base", "br", "col", "embed", "hr", "img", "input", "keygen",
                                     "link", "meta", "param", "source", "track", "wbr"});
    // Parts of a table outside any table are left out, as the parser leaves them.
    if (oneOf(name, {"td", "th", "tr", "tbody", "thead", "tfoot", "caption", "col", "colgroup"}) &&
        !openCount.contains("table"))
      continue;
    // End tags that may be left out: a block closes an open paragraph, and a
    // new item, cell or row closes the open one.
    if (oneOf(name, {"p",      "div",     "ul",         "ol",       "li",         "dl",      "dt",
                     "dd",     "table",   "blockquote", "pre",      "h1",         "h2",      "h3",
                     "h4",     "h5",      "h6",         "hr",       "section",    "article", "header",
                     "footer", "nav",     "aside",      "figure",   "figcaption", "main",    "address",
                     "center", "details", "summary",    "fieldset", "form",       "menu",    "listing"}))
      closeTop({"p"});
    // Without this, "<li>one<li>two<li>three" would count as three levels deep although the items
    // are siblings.
    if (name == "li") closeTop({"li"});
    if (name == "dt" || name == "dd") closeTop({"dt", "dd"});
    if (name == "td" || name == "th") closeTop({"td", "th"});
    // The cell has to go before the row, since closeTop() sees only the innermost element and an
    // open cell would hide its row.
    if (name == "tr") {
      closeTop({"td", "th"});
      closeTop({"tr"});
    }
    if (name == "option") closeTop({"option"});
    // The stack holds the ancestors, dropped ones included. With a cap of 160, an element with 159
    // open ancestors stays and one with 160 loses its tags.
    const bool kept = qsizetype(open.size()) < cap;
    if (!kept) {
      capped = true;
      drop(start, end);
    }
    if (isVoid || selfClosing) continue;
    // Raw text runs to its own end tag; nothing inside it is a tag.
    if (oneOf(name, {"script", "style", "textarea", "title", "xmp", "iframe", "noembed", "noframes"})) {
      // Looks for the next "</" followed by this element's name in any case; another end tag in
      // the raw text is stepped over.
      qsizetype close = end;
      while ((close = in.indexOf("</", close)) >= 0 && in.mid(close + 2, name.size()).toLower() != name) {
        close += 2;
      }
      // Stops at the end tag itself rather than after it, so that the next turn of the loop reads
      // it and pops the element pushed below.
      i = close < 0 ? n : close;
      // The content of a dropped raw element goes with its tags; otherwise a script's source would
      // be left behind as ordinary text.
      if (!kept) drop(end, i);
    }
    open.push_back({name, kept});
    ++openCount[name];
  }
  // No range was taken out, so the input is returned as it came and `out` was never filled.
  if (!dropping) return in;
  out.append(d + copiedTo, n - copiedTo);
  return out;
}

// Copies gumbo's tree into ours without recursion; below kMaxHtmlDepth the
// elements leave only their texts.
std::unique_ptr<HtmlElement> copyTree(const GumboNode* root, bool& flattened) {
  auto top = std::make_unique<HtmlElement>();
  // A stand-alone holder for the top-level nodes; its name matches none of the names the reader
  // tests for.
  top->name = QStringLiteral("#root");
  struct Frame {
    const GumboNode* node;
    // Stays valid while the tree grows: the elements live on the heap behind unique_ptr, so a
    // growing children vector moves the pointers and not the elements.
    HtmlElement* into;
    int depth;
  };
  std::vector<Frame> pending;
  const GumboVector& rootChildren = root->v.element.children;
  // Pushed last to first, because the stack hands back the newest entry first. Children A and B
  // are pushed as B, A; A is popped, and whatever it pushes comes out before B, which gives
  // document order.
  for (unsigned i = rootChildren.length; i-- > 0;) {
    pending.push_back({static_cast<const GumboNode*>(rootChildren.data[i]), top.get(), 1});
  }
  while (!pending.empty()) {
    const Frame frame = pending.back();
    pending.pop_back();
    const GumboNode* node = frame.node;
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE ||
        node->type == GUMBO_NODE_CDATA) {
      frame.into->children.emplace_back(QString::fromUtf8(node->v.text.text));
      continue;
    }
    // Comments and other nodes that are neither text nor elements leave nothing.
    if (node->type != GUMBO_NODE_ELEMENT && node->type != GUMBO_NODE_TEMPLATE) continue;
    HtmlElement* into = frame.into;
    // The parser adds elements of its own, such as tbody, so its tree can be deeper than the tags
    // counted before parsing. Past the limit `into` stays the last element kept, and the texts
    // further down are attached to that one.
    if (frame.depth > kMaxHtmlDepth) flattened = true;
    if (frame.depth <= kMaxHtmlDepth) {
      auto element = std::make_unique<HtmlElement>();
      const GumboElement& source = node->v.element;
      // Gumbo has no normalized name for a tag it does not know, so the name is cut out of the
      // source text. That text lies in the parsed buffer, which must therefore still exist while
      // the tree is copied.
      if (source.tag == GUMBO_TAG_UNKNOWN) {
        GumboStringPiece tag = source.original_tag;
        gumbo_tag_from_original_text(&tag);
        element->name = fromUtf8(tag.data, tag.length).toLower();
      } else {
        element->name = QString::fromLatin1(gumbo_normalized_tagname(source.tag));
      }
      for (unsigned i = 0; i < source.attributes.length; ++i) {
        const auto* attr = static_cast<const GumboAttribute*>(source.attributes.data[i]);
        element->attributes.append({QString::fromUtf8(attr->name), QString::fromUtf8(attr->value)});
      }
      into = element.get();
      frame.into->children.emplace_back(std::move(element));
    }
    const GumboVector& children = node->v.element.children;
    for (unsigned i = children.length; i-- > 0;) {
      pending.push_back({static_cast<const GumboNode*>(children.data[i]), into, frame.depth + 1});
    }
  }
  return top;
}

// The place in this list is the order in which a node's marks are stored. Since withMark() sorts
// by it, the same marks nested differently in the HTML come out alike, and sameMarks() may compare
// them position by position.
const QStringList& markRanks() {
  static const QStringList ranks{QStringLiteral("link"),          QStringLiteral("bold"),
                                 QStringLiteral("code"),          QStringLiteral("italic"),
                                 QStringLiteral("strike"),        QStringLiteral("underline"),
                                 QStringLiteral("writingComment")};
  return ranks;
}

QString typeOf(const Json& node) { return QString::fromStdString(node.value("type", std::string())); }

bool isInline(const Json& node) {
  const QString type = typeOf(node);
  return type == QLatin1String("text") || type == QLatin1String("citation") ||
         type == QLatin1String("hardBreak");
}

using Marks = std::vector<Json>;

// The outermost link, comment or style wins; code takes no other mark.
Marks withMark(const Marks& marks, Json mark) {
  const QString type = typeOf(mark);
  for (const Json& m : marks) {
    if (typeOf(m) == QLatin1String("code") || typeOf(m) == type) return marks;
  }
  Marks out = marks;
  out.push_back(std::move(mark));
  // Adding a link to text that is already italic gives link, italic: the new mark moves to its
  // rank instead of staying at the end.
  std::stable_sort(out.begin(), out.end(), [](const Json& a, const Json& b) {
    return markRanks().indexOf(typeOf(a)) < markRanks().indexOf(typeOf(b));
  });
  return out;
}

Marks withoutMark(const Marks& marks, const QString& type) {
  Marks out;
  for (const Json& m : marks) {
    if (typeOf(m) != type) out.push_back(m);
  }
  return out;
}

Json marksJson(const Marks& marks) {
  Json list = Json::array();
  for (const Json& m : marks) list.push_back(m);
  return list;
}

Json simpleMark(const char* type) { return Json{{"type", type}}; }

// Missing marks count as an empty list. Order matters, and attributes are compared by their
// serialized form, so two links with different addresses are different marks.
bool sameMarks(const Json& a, const Json& b) {
  const Json left = a.is_array() ? a : Json::array();
  const Json right = b.is_array() ? b : Json::array();
  if (left.size() != right.size()) return false;
  for (size_t i = 0; i < left.size(); ++i) {
    if (left[i].value("type", std::string()) != right[i].value("type", std::string())) return false;
    const Json la = left[i].contains("attrs") ? left[i]["attrs"] : Json();
    const Json ra = right[i].contains("attrs") ? right[i]["attrs"] : Json();
    if (la.dump() != ra.dump()) return false;
  }
  return true;
}

// Drops empty texts and joins neighbouring texts that carry the same marks: bold "foo" followed by
// bold "bar" becomes one bold "foobar". Citations and hard breaks are kept as they are and keep
// the texts around them apart.
QList<Json> normaliseInline(const QList<Json>& nodes) {
  QList<Json> out;
  for (const Json& node : nodes) {
    const bool text = typeOf(node) == QLatin1String("text");
    if (text && node.value("text", std::string()).empty()) continue;
    if (text && !out.isEmpty() && typeOf(out.last()) == QLatin1String("text") &&
        sameMarks(out.last().value("marks", Json()), node.value("marks", Json()))) {
      out.last()["text"] = out.last()["text"].get<std::string>() + node["text"].get<std::string>();
      continue;
    }
    out.append(node);
  }
  return out;
}

// Takes only the inline nodes it is given and leaves block nodes out. `content` and `attrs` are
// written only when there is something to put in them, so an empty paragraph is just its type.
Json textblock(const char* type, const QList<Json>& nodes, const Json& attrs = Json()) {
  QList<Json> inlineNodes;
  for (const Json& node : nodes) {
    if (isInline(node)) inlineNodes.append(node);
  }
  const QList<Json> content = normaliseInline(inlineNodes);
  Json block{{"type", type}};
  if (!attrs.is_null()) block["attrs"] = attrs;
  if (!content.isEmpty()) {
    Json list = Json::array();
    for (const Json& node : content) list.push_back(node);
    block["content"] = std::move(list);
  }
  return block;
}

Json listJson(const QList<Json>& nodes) {
  Json list = Json::array();
  for (const Json& node : nodes) list.push_back(node);
  return list;
}

// Makes a list of blocks out of mixed nodes by wrapping each run of inline nodes in a paragraph.
// Text "a", a heading and a single space give a paragraph and the heading. The result has at least
// one block, which list items, quotes and cells build on for their content.
QList<Json> blocksOf(const QList<Json>& nodes) {
  QList<Json> out;
  QList<Json> pending;
  const auto flush = [&] {
    const QList<Json> run = normaliseInline(pending);
    // White space between two block elements must not turn into a paragraph. A hard break or a
    // citation counts as content even without text beside it.
    const bool meaningful = std::any_of(run.begin(), run.end(), [](const Json& node) {
      return typeOf(node) != QLatin1String("text") ||
             !QString::fromStdString(node.value("text", std::string())).trimmed().isEmpty();
    });
    if (meaningful) out.append(textblock("paragraph", run));
    pending.clear();
  };
  for (const Json& node : nodes) {
    if (isInline(node)) {
      pending.append(node);
    } else {
      // The waiting inline run stands before this block, so it has to be written out first to keep
      // the order.
      flush();
      out.append(node);
    }
  }
  flush();
  if (out.isEmpty()) out.append(Json{{"type", "paragraph"}});
  return out;
}

// The whole trimmed text must be a decimal number that fits: " 7 " gives 7, while "5px", an empty
// text and an overflowing number give nothing.
std::optional<qint64> integerOf(const QString& text) {
  bool ok = false;
  const qint64 value = text.trimmed().toLongLong(&ok);
  return ok ? std::optional<qint64>(value) : std::nullopt;
}

// Web addresses only: a picture from anywhere else (a local file, a data
// address) is not fetched on behalf of pasted content.
QString imageSource(const QString& src) {
  const QUrl url(src.trimmed());
  const QString scheme = url.scheme().toLower();
  return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
             ? src.trimmed()
             : QString();
}

// How many levels of containers a block's own structure takes: a quote one,
// a list two (its items), a table three (rows and cells); none for the rest.
int structureDepth(const QString& type) {
  if (type == QLatin1String("blockquote")) return 1;
  if (type == QLatin1String("bulletList") || type == QLatin1String("orderedList")) return 2;
  if (type == QLatin1String("table")) return 3;
  return 0;
}

// The paragraphs, headings, code and pictures inside a block, in order.
void leavesOf(Json&& node, Json& out) {
  const QString type = typeOf(node);
  // Items, rows and cells have a structure depth of 0, like real leaves, since their container
  // already counts them. They need this test of their own, or they would be output without the
  // list or table around them.
  const bool part = type == QLatin1String("listItem") || type == QLatin1String("tableRow") ||
                    type == QLatin1String("tableCell") || type == QLatin1String("tableHeader");
  if (structureDepth(type) == 0 && !part) {
    out.push_back(std::move(node));
    return;
  }
  if (!node.contains("content")) return;
  // Descends through containers of every kind, so a quote inside a list item is taken apart as
  // well: two items with one paragraph each leave two paragraphs.
  for (Json& child : node["content"]) leavesOf(std::move(child), out);
}

void capNesting(Json&& node, int depth, int max, Json& out, bool& flattened);

// Builds the content anew because one child can turn into several or none.
void capContent(Json& node, int depth, int max, bool& flattened) {
  if (!node.contains("content")) return;
  Json content = Json::array();
  for (Json& child : node["content"]) capNesting(std::move(child), depth, max, content, flattened);
  node["content"] = std::move(content);
}

// Appends `node`, a block at `depth` containers deep, keeping every block at
// most `max` deep: a container whose structure would reach deeper is replaced
// by the blocks inside it, so that lists and tables stay whole where kept.
void capNesting(Json&& node, int depth, int max, Json& out, bool& flattened) {
  const QString type = typeOf(node);
  const int own = structureDepth(type);
  if (own == 0) {
    out.push_back(std::move(node));
    return;
  }
  // With a maximum of 3, a table at depth 0 just fits, as 0 + 3 is not above 3. The same table
  // inside a quote is at depth 1, reaches 4 and is replaced by the blocks from its cells.
  if (depth + own > max) {
    flattened = true;
    leavesOf(std::move(node), out);
    return;
  }
  if (own == 1) {
    capContent(node, depth + 1, max, flattened);
  } else if (node.contains("content")) {
    // Items, rows and cells are passed through here and not handed to capNesting(), which would
    // take them for leaves and leave their content unchecked. The blocks in a list item lie two
    // levels below the list, those in a cell three below the table.
    for (Json& item : node["content"]) {
      if (own == 2) {
        capContent(item, depth + 2, max, flattened);
        continue;
      }
      if (!item.contains("content")) continue;
      for (Json& cell : item["content"]) capContent(cell, depth + 3, max, flattened);
    }
  }
  out.push_back(std::move(node));
}

// Reads elements recursively. Marks go down by value, so a mark added for one element does not
// reach its siblings. In clipboard mode white space is collapsed, inline styles become marks and a
// div makes blocks; otherwise text is taken literally, styles are ignored and a div is
// transparent.
class HtmlReader {
 public:
  explicit HtmlReader(bool clipboard) : _clipboard(clipboard) {}

  // An element can give no node, one or several, and inline and block nodes may be mixed. Callers
  // that need blocks pass the result through blocksOf().
  QList<Json> children(const HtmlElement& element, const Marks& marks) {
    QList<Json> out;
    for (const HtmlChild& child : element.children) {
      if (const auto* text = std::get_if<QString>(&child)) {
        readText(*text, marks, out);
      } else {
        out.append(readElement(*std::get<std::unique_ptr<HtmlElement>>(child), marks));
      }
    }
    return out;
  }

 private:
  void readText(QString text, const Marks& marks, QList<Json>& out) const {
    if (_clipboard) {
      // Imports run on worker threads: each has its own.
      thread_local const QRegularExpression runs(QStringLiteral("[\\t\\r\\n ]+"));
      // Source line breaks and indentation become one space: "a", a line break, four spaces and
      // "b" give "a b". A non-breaking space is not in the pattern and survives.
      text.replace(runs, QStringLiteral(" "));
      if (text.isEmpty()) return;
    }
    Json node{{"type", "text"}, {"text", text.toStdString()}};
    if (!marks.empty()) node["marks"] = marksJson(marks);
    out.append(std::move(node));
  }

  // Applies the element's own style on top of the inherited marks. A weight of normal or 400 takes
  // away bold set further out, 500 and above adds it, and a number such as 300 or a word not
  // listed leaves the marks as they are.
  Marks styled(const HtmlElement& element, Marks marks) const {
    const QHash<QString, QString> style = element.style();
    if (style.contains(QStringLiteral("font-weight"))) {
      const QString weight = style.value(QStringLiteral("font-weight"));
      if (weight == QLatin1String("normal") || weight == QLatin1String("400")) {
        marks = withoutMark(marks, QStringLiteral("bold"));
      } else if (weight == QLatin1String("bold") || weight == QLatin1String("bolder")) {
        marks = withMark(marks, simpleMark("bold"));
      } else if (const auto number = integerOf(weight); number && *number > 499) {
        marks = withMark(marks, simpleMark("bold"));
      }
    }
    if (style.value(QStringLiteral("font-style")) == QLatin1String("italic")) {
      marks = withMark(marks, simpleMark("italic"));
    }
    // The shorthand wins over text-decoration-line when both are given. The value is searched
    // rather than compared because it can hold several words: "underline line-through" sets both
    // marks.
    const QString decoration = style.contains(QStringLiteral("text-decoration"))
                                   ? style.value(QStringLiteral("text-decoration"))
                                   : style.value(QStringLiteral("text-decoration-line"));
    if (decoration.contains(QLatin1String("underline"))) marks = withMark(marks, simpleMark("underline"));
    if (decoration.contains(QLatin1String("line-through"))) marks = withMark(marks, simpleMark("strike"));
    return marks;
  }

  QList<Json> withMarksOf(const Json& node, const Marks& marks) const {
    Json copy = node;
    if (!marks.empty()) copy["marks"] = marksJson(marks);
    return {copy};
  }

  QList<Json> readElement(const HtmlElement& element, Marks marks) {
    // Comes before the tests of the name, so a mark from the tag itself is added on top of those
    // from the style.
    if (_clipboard) marks = styled(element, marks);
    const QString& name = element.name;
    if (name == QLatin1String("br")) return withMarksOf(Json{{"type", "hardBreak"}}, marks);
    if (name == QLatin1String("cite")) {
      // The label is the element's text, and the children are not read as nodes. A cite without
      // this attribute is no citation and falls through to the end, where its content is read like
      // that of an unknown element.
      if (const auto ids = element.attribute(QStringLiteral("data-paper-ids"))) {
        const Json attrs{
            {"paperIds", ids->toStdString()},
            {"keys", element.attribute(QStringLiteral("data-keys")).value_or(QString()).toStdString()},
            {"label", element.text().toStdString()}};
        return withMarksOf(Json{{"type", "citation"}, {"attrs", attrs}}, marks);
      }
    }
    if (name == QLatin1String("strong") || name == QLatin1String("b")) {
      const QString weight = element.style().value(QStringLiteral("font-weight"));
      // The style has already taken bold away; without this test the tag would add it again, and
      // text wrapped in a b element of normal weight would turn bold.
      if (_clipboard && (weight == QLatin1String("normal") || weight == QLatin1String("400"))) {
        return children(element, marks);
      }
      return children(element, withMark(marks, simpleMark("bold")));
    }
    if (name == QLatin1String("em") || name == QLatin1String("i")) {
      return children(element, withMark(marks, simpleMark("italic")));
    }
    if (name == QLatin1String("u")) return children(element, withMark(marks, simpleMark("underline")));
    if (name == QLatin1String("s") || name == QLatin1String("del") || name == QLatin1String("strike")) {
      return children(element, withMark(marks, simpleMark("strike")));
    }
    // Code replaces the marks collected so far instead of joining them, and withMark() adds
    // nothing to it further down, so code text carries that one mark.
    if (name == QLatin1String("code")) return children(element, Marks{simpleMark("code")});
    if (name == QLatin1String("a")) {
      const auto href = element.attribute(QStringLiteral("href"));
      // Without an address, or with one isSafeHref() refuses, only the link mark is left out; the
      // text and its other marks stay.
      if (!href || !isSafeHref(*href)) return children(element, marks);
      // An absent attribute becomes JSON null, one that is present but empty an empty string.
      const auto optionalText = [&element](const char* key) -> Json {
        const auto value = element.attribute(QString::fromLatin1(key));
        return value ? Json(value->toStdString()) : Json();
      };
      // A pasted link always opens apart from the document and passes
      // nothing of it on, whatever the source asked for.
      const Json attrs{{"href", href->toStdString()},
                       {"target", "_blank"},
                       {"rel", "noopener noreferrer nofollow"},
                       {"class", optionalText("class")},
                       {"title", optionalText("title")}};
      return children(element, withMark(marks, Json{{"type", "link"}, {"attrs", attrs}}));
    }
    if (name == QLatin1String("span")) {
      if (const auto id = element.attribute(QStringLiteral("data-comment-id"))) {
        const Json attrs{
            {"id", id->toStdString()},
            {"body", element.attribute(QStringLiteral("data-comment")).value_or(QString()).toStdString()}};
        return children(element, withMark(marks, Json{{"type", "writingComment"}, {"attrs", attrs}}));
      }
      return children(element, marks);
    }
    if (name == QLatin1String("p")) return {textblock("paragraph", children(element, marks))};
    if (name == QLatin1String("div") && _clipboard) return blocksOf(children(element, marks));
    // The range of the digit keeps "hr" out, which also has two letters and starts with h.
    if (name.size() == 2 && name.at(0) == QLatin1Char('h') && name.at(1) >= QLatin1Char('1') &&
        name.at(1) <= QLatin1Char('6')) {
      return {textblock("heading", children(element, marks), Json{{"level", name.at(1).digitValue()}})};
    }
    if (name == QLatin1String("pre")) return {codeBlock(element)};
    if (name == QLatin1String("hr")) return {Json{{"type", "horizontalRule"}}};
    if (name == QLatin1String("blockquote")) {
      return {Json{{"type", "blockquote"}, {"content", listJson(blocksOf(children(element, marks)))}}};
    }
    if (name == QLatin1String("ul") || name == QLatin1String("ol")) return list(element, marks);
    if (name == QLatin1String("table")) return table(element, marks);
    if (name == QLatin1String("figure")) {
      // A figure without the marker is transparent: only its children are read.
      if (element.attribute(QStringLiteral("data-writing-image"))) return {image(element)};
      return children(element, marks);
    }
    // Their text is not document content. A caption is left out here because table() reads it from
    // its element directly.
    static const QStringList dropped{QStringLiteral("caption"), QStringLiteral("script"),
                                     QStringLiteral("style"), QStringLiteral("head"),
                                     QStringLiteral("title")};
    if (dropped.contains(name)) return {};
    // An element not handled above is unwrapped: its children take its place with the same marks.
    // One without children, such as an img outside a marked figure, leaves nothing.
    return children(element, marks);
  }

  static Json codeBlock(const HtmlElement& pre) {
    Json language;
    // Only the first child element is asked for the language; text before it is skipped. The class
    // "hljs language-python" gives "python", as the prefix is 9 characters long. Without such a
    // class the language stays null.
    for (const HtmlChild& child : pre.children) {
      const auto* element = std::get_if<std::unique_ptr<HtmlElement>>(&child);
      if (!element) continue;
      for (const QString& word :
           (*element)->attribute(QStringLiteral("class")).value_or(QString()).split(QLatin1Char(' '))) {
        if (word.startsWith(QLatin1String("language-"))) {
          language = word.mid(9).toStdString();
          break;
        }
      }
      break;
    }
    Json block{{"type", "codeBlock"}, {"attrs", Json{{"language", language}}}};
    // Takes the raw text instead of going through readText(), which in clipboard mode would
    // collapse line breaks and indentation. Markup inside the block adds its text but no marks.
    const QString text = pre.text();
    if (!text.isEmpty())
      block["content"] = Json::array({Json{{"type", "text"}, {"text", text.toStdString()}}});
    return block;
  }

  QList<Json> list(const HtmlElement& element, const Marks& marks) {
    Json items = Json::array();
    for (const HtmlChild& child : element.children) {
      const auto* item = std::get_if<std::unique_ptr<HtmlElement>>(&child);
      // Text directly inside the list, such as the white space between items, is skipped.
      if (!item) continue;
      // A child that is not an li still becomes an item of its own. A ul placed directly in a ul
      // is read as a list, and the item made for it gets an empty paragraph in front below.
      QList<Json> blocks = (*item)->name == QLatin1String("li") ? blocksOf(children(**item, marks))
                                                                : blocksOf(readElement(**item, marks));
      // Every item begins with a paragraph: one that holds only a heading gets an empty paragraph
      // before it.
      if (blocks.isEmpty() || typeOf(blocks.first()) != QLatin1String("paragraph")) {
        blocks.prepend(Json{{"type", "paragraph"}});
      }
      items.push_back(Json{{"type", "listItem"}, {"content", listJson(blocks)}});
    }
    // A list without items leaves no node, not an empty list.
    if (items.empty()) return {};
    if (element.name == QLatin1String("ul")) return {Json{{"type", "bulletList"}, {"content", items}}};
    // A start that is missing or not an integer becomes 1.
    const auto start = integerOf(element.attribute(QStringLiteral("start")).value_or(QString()));
    const auto type = element.attribute(QStringLiteral("type"));
    const Json attrs{{"start", start.value_or(1)}, {"type", type ? Json(type->toStdString()) : Json()}};
    return {Json{{"type", "orderedList"}, {"attrs", attrs}, {"content", items}}};
  }

  // The parser puts rows into a tbody even where the source has none, so rows are usually found
  // one level down. Only direct children are followed, which keeps the rows of a table nested in a
  // cell out of the outer table. A row without cells is left out.
  void collectRows(const HtmlElement& element, const Marks& marks, Json& rows) {
    for (const HtmlChild& child : element.children) {
      const auto* row = std::get_if<std::unique_ptr<HtmlElement>>(&child);
      if (!row) continue;
      if ((*row)->name == QLatin1String("tbody") || (*row)->name == QLatin1String("thead")) {
        collectRows(**row, marks, rows);
        continue;
      }
      if ((*row)->name != QLatin1String("tr")) continue;
      Json cells = Json::array();
      for (const HtmlChild& cellChild : (*row)->children) {
        const auto* cell = std::get_if<std::unique_ptr<HtmlElement>>(&cellChild);
        if (!cell || ((*cell)->name != QLatin1String("th") && (*cell)->name != QLatin1String("td"))) continue;
        cells.push_back(Json{{"type", (*cell)->name == QLatin1String("th") ? "tableHeader" : "tableCell"},
                             {"content", listJson(blocksOf(children(**cell, marks)))}});
      }
      if (!cells.empty()) rows.push_back(Json{{"type", "tableRow"}, {"content", cells}});
    }
  }

  QList<Json> table(const HtmlElement& element, const Marks& marks) {
    Json rows = Json::array();
    collectRows(element, marks, rows);
    if (rows.empty()) return {};
    QString caption = element.attribute(QStringLiteral("data-caption")).value_or(QString());
    for (const HtmlChild& child : element.children) {
      const auto* first = std::get_if<std::unique_ptr<HtmlElement>>(&child);
      // A caption element takes precedence over the data-caption attribute, even when it is empty.
      if (first && (*first)->name == QLatin1String("caption")) {
        caption = (*first)->text();
        break;
      }
    }
    return {Json{{"type", "table"}, {"attrs", Json{{"caption", caption.toStdString()}}}, {"content", rows}}};
  }

  static Json image(const HtmlElement& figure) {
    const HtmlElement* img = figure.find(QStringLiteral("img"));
    const HtmlElement* caption = figure.find(QStringLiteral("figcaption"));
    // The figure may have no img or figcaption; a null element reads as an empty string.
    const auto attr = [](const HtmlElement* element, const char* key) {
      return element ? element->attribute(QString::fromLatin1(key)).value_or(QString()) : QString();
    };
    bool ok = false;
    const double width =
        figure.attribute(QStringLiteral("data-width")).value_or(QString()).trimmed().toDouble(&ok);
    Json widthJson = ok && std::isfinite(width) ? Json(width) : Json(100);
    // Whole widths are stored as integers, so "50" is written as 50 and not 50.0, while "33.5"
    // stays a fraction. The bound keeps the conversion to qint64 within range and exact.
    if (ok && std::isfinite(width) && width == std::floor(width) && std::abs(width) < 1e15) {
      widthJson = static_cast<qint64>(width);
    }
    const Json attrs{
        {"fileId", attr(&figure, "data-file-id").toStdString()},
        {"path", attr(&figure, "data-path").toStdString()},
        {"src", imageSource(attr(img, "src")).toStdString()},
        {"alt", attr(img, "alt").toStdString()},
        {"caption", caption ? caption->text().toStdString() : std::string()},
        {"width", widthJson},
        {"align",
         figure.attribute(QStringLiteral("data-align")).value_or(QStringLiteral("center")).toStdString()}};
    return Json{{"type", "writingImage"}, {"attrs", attrs}};
  }

  bool _clipboard;
};

}  // namespace

// For callers that do not need to know whether anything was flattened: the flag is dropped here.
QList<Json> plainNodesFromHtml(const QString& html, bool clipboard) {
  return plainImportHtml(html, clipboard, kPlainMaxNesting).nodes;
}

PlainImportedHtml plainImportHtml(const QString& html, bool clipboard, int maxNesting) {
  PlainImportedHtml out;
  if (html.trimmed().isEmpty()) return out;
  const QByteArray utf8 = capHtmlNesting(html.toUtf8(), kMaxHtmlDepth, out.flattened);
  GumboOptions options = kGumboDefaultOptions;
  // Parses the input as the content of a body, so a snippet needs no document around it.
  options.fragment_context = GUMBO_TAG_BODY;
  options.fragment_namespace = GUMBO_NAMESPACE_HTML;
  options.max_errors = 0;
  GumboOutput* output =
      gumbo_parse_with_options(&options, utf8.constData(), static_cast<size_t>(utf8.size()));
  if (!output) return out;
  // Has to come before the output is destroyed, and `utf8` has to outlive both, because gumbo's
  // tree points into that buffer.
  const std::unique_ptr<HtmlElement> root = copyTree(output->root, out.flattened);
  gumbo_destroy_output(&options, output);

  HtmlReader reader(clipboard);
  QList<Json> nodes = reader.children(*root, {});
  // Purely inline content is returned without a paragraph around it, so the caller can tell it
  // from blocks: "<b>hi</b>" gives one bold text node. An empty result takes this way too and does
  // not become an empty paragraph.
  if (std::none_of(nodes.begin(), nodes.end(), [](const Json& node) { return !isInline(node); })) {
    out.nodes = normaliseInline(nodes);
    return out;
  }
  // The next assignment replaces the whole result, so what the earlier steps reported has to be
  // saved and merged in again.
  const bool deep = out.flattened;
  out = plainCapNesting(blocksOf(nodes), maxNesting);
  out.flattened = out.flattened || deep;
  return out;
}

PlainImportedHtml plainCapNesting(QList<Json> nodes, int maxNesting) {
  PlainImportedHtml out;
  Json capped = Json::array();
  for (Json& node : nodes) {
    if (isInline(node)) {
      capped.push_back(std::move(node));
      continue;
    }
    // A negative maximum counts as 0, at which every quote, list and table is replaced by its
    // leaves.
    capNesting(std::move(node), 0, std::max(0, maxNesting), capped, out.flattened);
  }
  for (Json& node : capped) out.nodes.append(std::move(node));
  return out;
}

QString plainParagraphHtml(const QString& text) {
  // A line holding only white space separates paragraphs too. "# Title", a blank line and then
  // "One" and "two" on two lines give an h1 and one paragraph "One two".
  static const QRegularExpression blank(QStringLiteral("\\n\\s*\\n"));
  // Matched against the whole trimmed piece, so "# Title" with another line of text right below it
  // is a paragraph. Four or more # signs make no heading.
  static const QRegularExpression heading(QStringLiteral("^(#{1,3})\\s+([^\\n]*)$"));
  QString out;
  for (const QString& piece : text.split(blank)) {
    const QString trimmed = piece.trimmed();
    if (trimmed.isEmpty()) continue;
    const QRegularExpressionMatch match = heading.match(trimmed);
    if (match.hasMatch()) {
      const QString level = QString::number(match.capturedLength(1));
      // Both values go in with a single arg() call, so a "%1" in the heading's own text is not
      // taken for a placeholder.
      out += QStringLiteral("<h%1>%2</h%1>").arg(level, match.captured(2));
    } else {
      out += QStringLiteral("<p>") + QString(piece).replace(QLatin1Char('\n'), QLatin1Char(' ')) +
             QStringLiteral("</p>");
    }
  }
  return out;
}

QString plainTextFromHtml(const QString& html) {
  // The shortest match ends at the first closing tag, so two citations in a row are not taken as
  // one; the option lets a label run over several lines.
  static const QRegularExpression cite(QStringLiteral("<cite[^>]*>(.*?)</cite>"),
                                       QRegularExpression::DotMatchesEverythingOption);
  static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
  QString text = html;
  text.replace(cite, QStringLiteral("\\1"));
  text.remove(tag);
  text.replace(QLatin1String("&amp;"), QLatin1String("&"));
  return text;
}

}  // namespace quorvel
