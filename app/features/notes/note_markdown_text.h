#pragma once

// What the note Markdown reader and writer share: the character classes, the
// literal spans both pass through character for character (inline math, HTML
// tags and comments, autolinks, images, footnote references), mark
// equality, and the inline reader that turns the text of one paragraph or
// heading into text nodes with marks and hard breaks.
//
// The inline text comes from the block reader with soft line breaks as
// spaces and hard breaks as U+0001. Positions are UTF-16 code units.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "models/json.h"

namespace quorvel::notemd {

// The hard-break marker inside joined inline text.
inline constexpr char16_t kBreakMarker = u'\x01';

// U+0001 and the white space of regular expressions.
bool isSpace(QChar c);
// The white space that block lines are trimmed of (no U+0001, with U+0085).
bool isLineSpace(QChar c);
bool isAsciiPunctuation(QChar c);
// Unicode punctuation and symbols.
bool isPunctuation(QChar c);
// Unicode letters and digits.
bool isAlnum(QChar c);

QStringView trimmedLine(QStringView line);
bool isBlankLine(QStringView line);

// The length of the literal span starting at `at`, if one does.
std::optional<int> opaqueLength(QStringView text, int at);
// The length of a literal span at `at` that other Markdown readers take as
// markup: a tag, comment or autolink, a character reference, an image, a
// link the dialect does not follow. A backslash inside one matters.
std::optional<int> markupSpanLength(QStringView text, int at);
// Where "[label](destination)" at `at` ends, whatever the destination.
std::optional<int> inlineLinkEnd(QStringView text, int at);
// The length of a character reference ("&amp;", "&#42;", "&#x2A;") at `at`.
std::optional<int> entityLength(QStringView text, int at);
// A link label as definitions and references match it: white space runs
// as one space, none at the ends, letter case folded.
QString definitionLabelKey(QStringView label);
// The length of a math span starting at a "$" at `at`, if one does.
std::optional<int> mathLength(QStringView text, int at);
// A member of an object, none when absent or when `value` is no object. The
// dialect reads its nodes through this rather than through Json::value, which
// copies what it returns.
// A node holds a few members with short keys: they are compared by hand,
// inline, rather than through the object's own search, whose string
// comparison costs a library call for each key.
inline const Json* memberOf(const Json& value, std::string_view key) {
  if (!value.is_object()) return nullptr;
  for (const auto& [name, member] : value.get_ref<const Json::object_t&>()) {
    if (name.size() != key.size()) continue;
    std::size_t i = 0;
    while (i < key.size() && name[i] == key[i]) ++i;
    if (i == key.size()) return &member;
  }
  return nullptr;
}
// The "type" string of a node, empty when it has none. Nodes put their type
// first; a key appears once in an object, so the first member, when it is
// "type", is the one a search would find. Inline, compared by hand: this runs
// for every node and mark read or written.
std::string_view typeOfSearched(const Json& node);
inline std::string_view typeOf(const Json& node) {
  if (node.is_object()) {
    const auto& object = node.get_ref<const Json::object_t&>();
    if (!object.empty()) {
      const std::string& key = object.front().first;
      if (key.size() == 4 && key[0] == 't' && key[1] == 'y' && key[2] == 'p' && key[3] == 'e') {
        const Json& type = object.front().second;
        return type.is_string() ? std::string_view(type.get_ref<const std::string&>()) : std::string_view();
      }
    }
  }
  return typeOfSearched(node);
}
// A node {"type": type} with room for `members` members in all, to which
// members are added with operator[]: nlohmann's brace initialisers build and
// copy a temporary array for every member, and a growing object moves its
// members each time it grows.
Json nodeOf(std::string_view type, std::size_t members = 2);

// The UTF-8 form of a text, as QString::toStdString gives it, without the
// intermediate byte array for the plain ASCII that most note text is.
std::string utf8Of(QStringView text);

// Adds a member that `node`, an object, does not hold yet: the search that
// operator[] makes first, and the null it stores before the value, are skipped.
void addMember(Json& node, const char* key, Json value);

// Where a mark of this type stands in a text node's mark list as the reader
// orders it (link, bold, code, italic, strike); 0 for a type it does not know.
int markRankOf(std::string_view type);

// Mark lists equal by type and attributes; a missing list is empty.
bool sameMarks(const Json& a, const Json& b);
bool sameMark(const Json& a, const Json& b);

// "quorvel://paper/ID" or "quorvel://note/ID" with an id holding no "|":
// the kind and the id.
struct WikiTarget {
  QString kind;
  QString id;
};
std::optional<WikiTarget> wikiTargetOf(const QString& href);
// The same, the kind and the id as parts of `href`.
struct WikiTargetView {
  QStringView kind;
  QStringView id;
};
std::optional<WikiTargetView> wikiTargetViewOf(QStringView href);

// kind + ":" + id to the title a note's links give that target.
using LinkLabels = QHash<QString, QString>;

struct InlineText {
  Json content = Json::array();
  // A code span inside another mark: the block model cannot hold it.
  bool lossy = false;
};

// The lines of one paragraph or heading joined for the inline reader. In
// `text` a soft line end is a space and a hard one kBreakMarker, each with
// what the line had before it (spaces, the backslash of a hard break) cut
// off, as text outside code spans and HTML reads. Code spans and HTML keep a
// line end as written: there it is a space and nothing before it goes, so
// every line end keeps what it cut.
struct JoinedLines {
  struct LineEnd {
    // Where the line end stands in `text`.
    int at = 0;
    QString cut;
  };
  QString text;
  // In the order of `at`.
  std::vector<LineEnd> ends;
};

// The blocks written as blocksToMarkdown writes them, but with every
// paragraph and heading put through the check that it reads back, even
// where the writer can tell at once that the usual form does: the two
// writings must be equal.
QString checkedBlocksToMarkdown(const Json& blocks);

// The inline nodes of one paragraph's or heading's joined text. `references`
// holds the keys (definitionLabelKey) of the note's link definitions: a
// reference link to one of them keeps its paragraph as written.
InlineText readInline(const JoinedLines& text, const LinkLabels& labels,
                      const QSet<QString>* references = nullptr);
// The same for a text of one line.
InlineText readInline(QStringView text, const LinkLabels& labels);

}  // namespace quorvel::notemd
