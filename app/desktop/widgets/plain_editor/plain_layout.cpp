/*
 * Flattens a document's JSON blocks into lists of textblocks and atoms sorted by position, and
 * answers lookups on them. `partOf` measures one top-level block as if it stood alone at position
 * 0; `assemble` and `replace` then shift the results to where the block really stands. `_blocks`,
 * `_parts` and `_firstTextblock` run parallel, while `_blockStarts` has one extra entry for the
 * document's end. The binary searches rely on that order, so an edit has to update the lists
 * together. Text comparison and the reading of stored JSON stand apart from the layout, as free
 * functions.
 */
#include "desktop/widgets/plain_editor/plain_layout.h"

#include <algorithm>

#include "models/json_reading.h"
#include "models/outside_json.h"
#include "models/truncated_integer.h"

namespace quorvel {
namespace {

// `list` with the `removed` items at `from` replaced by `items`: in place
// when as many come as go (a keystroke's one block), else rebuilt once.
template <typename List>
void splice(List& list, qsizetype from, qsizetype removed, List items) {
  // Requires `from + removed` to lie within the list. The in-place case leaves the other items
  // untouched.
  if (qsizetype(items.size()) == removed) {
    for (qsizetype i = 0; i < removed; ++i) list[from + i] = std::move(items[i]);
    return;
  }
  List out;
  out.reserve(list.size() - removed + items.size());
  for (qsizetype i = 0; i < from; ++i) out.push_back(std::move(list[i]));
  for (auto& item : items) out.push_back(std::move(item));
  for (qsizetype i = from + removed; i < qsizetype(list.size()); ++i) out.push_back(std::move(list[i]));
  list = std::move(out);
}

// An empty result covers a non-object as well as a missing or non-string type. The layout walk
// then treats such a node as a container without children, taking two positions.
QString nodeType(const Json& node) {
  if (!node.is_object()) return {};
  const auto it = node.find("type");
  return it != node.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// "content" when it is a list; anything else holds no children.
const Json& contentOf(const Json& node) {
  // Static so that a reference to it stays valid: the layout walk keeps pointers to what this
  // returns.
  static const Json none = Json::array();
  if (!node.is_object()) return none;
  const auto it = node.find("content");
  return it != node.end() && it->is_array() ? *it : none;
}

// A type that is neither here nor in `isAtomType` is walked as a container, so a new kind of leaf
// must be added to one of the two or it is measured wrongly.
bool isTextblockType(const QString& type) {
  return type == QLatin1String("paragraph") || type == QLatin1String("heading") ||
         type == QLatin1String("codeBlock");
}

bool isAtomType(const QString& type) {
  return type == QLatin1String("horizontalRule") || type == QLatin1String("writingImage");
}

// Values that are not strings come back as their JSON text, so a number 12 reads as "12"; null and
// missing both read as empty.
QString textMember(const Json& object, const char* key) {
  if (!object.is_object()) return {};
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  return it->is_string() ? QString::fromStdString(it->get<std::string>())
                         : QString::fromStdString(it->dump());
}

// Offsets count UTF-16 units from the textblock's start. An inline node other than text or a hard
// break becomes one U+FFFC, so it takes exactly one position: "ab", a break and "c" get offsets 0,
// 2 and 3, with a total length of 4.
QList<PlainRun> runsOf(const Json& textblock) {
  QList<PlainRun> runs;
  qint64 offset = 0;
  for (const Json& child : contentOf(textblock)) {
    PlainRun run;
    run.offset = offset;
    run.node = child;
    const QString type = nodeType(child);
    if (type == QLatin1String("text"))
      run.text = textMember(child, "text");
    else if (type == QLatin1String("hardBreak"))
      run.text = QStringLiteral("\n");
    else
      run.text = QString(QChar(0xFFFC));
    if (child.is_object() && child.contains("marks") && child["marks"].is_array()) {
      for (const Json& mark : child["marks"]) run.marks.append(mark);
    }
    offset += run.text.size();
    runs.append(std::move(run));
  }
  return runs;
}

}  // namespace

// Membership is checked first because `[]` on a const Json may not be used with a missing key.
Json PlainRun::attrs() const {
  if (node.is_object() && node.contains("attrs") && node["attrs"].is_object()) return node["attrs"];
  return Json::object();
}

QString PlainRun::type() const {
  const QString t = nodeType(node);
  return t.isEmpty() ? QStringLiteral("text") : t;
}

QString PlainRun::label() const {
  const Json a = attrs();
  const QString label = textMember(a, "label");
  if (!label.isEmpty()) return label;
  const QString keys = textMember(a, "keys");
  if (!keys.isEmpty()) return keys;
  return QStringLiteral("citation");
}

bool PlainRun::hasMark(const QString& wanted) const {
  return std::any_of(marks.begin(), marks.end(),
                     [&wanted](const Json& mark) { return nodeType(mark) == wanted; });
}

QString PlainRun::toString() const {
  // Dumping the text as JSON quotes it and escapes line breaks. Text and type go into one `arg`
  // call so that a "%3" inside the text is not taken for a placeholder.
  return QStringLiteral("PlainRun(%1, %2, %3)")
      .arg(offset)
      .arg(QString::fromStdString(Json(text.toStdString()).dump()), type());
}

PlainTextblock::PlainTextblock(QList<int> path, qint64 start, Json node, QList<PlainRun> runs)
    : PlainTextblock(std::move(path), start, std::make_shared<const Json>(std::move(node)),
                     std::make_shared<const QList<PlainRun>>(std::move(runs))) {}

PlainTextblock::PlainTextblock(QList<int> path, qint64 start, std::shared_ptr<const Json> node,
                               std::shared_ptr<const QList<PlainRun>> runs)
    : _path(std::move(path)), _start(start), _node(std::move(node)), _runs(std::move(runs)) {
  // Summed once, since node and runs do not change afterwards; `length()` must match the joined
  // size of the runs.
  for (const PlainRun& run : *_runs) _length += run.text.size();
}

// Changes just the start and the top-level index. Run offsets count from the textblock's own start
// and the deeper path counts from its block, so both stay right.
void PlainTextblock::moveBy(qint64 by, int blocks) {
  _start += by;
  if (blocks != 0 && !_path.isEmpty()) _path[0] += blocks;
}

std::shared_ptr<const PlainTextblock> PlainTextblock::movedTo(int block, qint64 start) const {
  // A block that only moved keeps its index: the path is shared, not copied.
  QList<int> path = _path;
  if (!path.isEmpty() && path.first() != block) path[0] = block;
  // The object is created non-const on purpose: `replace` casts the const away to move it, which
  // would be undefined for an object made const. Node and runs are shared with the original.
  auto moved = std::make_shared<PlainTextblock>(std::move(path), start, _node, _runs);
  // Joining on the original fills its cache, so further copies made from the same part share that
  // string instead of joining the runs again.
  moved->_text = text();
  return moved;
}

// Joined on first use. Index i in this text corresponds to document position `start() + i`, as
// inline nodes count for one character each.
const QString& PlainTextblock::text() const {
  if (!_text) {
    QString joined;
    joined.reserve(_length);
    for (const PlainRun& run : *_runs) joined += run.text;
    _text = std::move(joined);
  }
  return *_text;
}

QString PlainTextblock::type() const {
  const QString t = nodeType(*_node);
  return t.isEmpty() ? QStringLiteral("paragraph") : t;
}

std::optional<int> PlainTextblock::headingLevel() const {
  if (type() != QLatin1String("heading")) return std::nullopt;
  const Json& node = *_node;
  const Json attrs = node.contains("attrs") && node["attrs"].is_object() ? node["attrs"] : Json::object();
  const auto it = attrs.find("level");
  // A heading without a level counts as level 1, as does one whose level cannot be read as a
  // number.
  if (it == attrs.end()) return 1;
  // A level from a member's document may be any number, or none that fits.
  const std::optional<qint64> level = jsonNumber(*it);
  return level ? clampedInt(*level) : 1;
}

// `from` and `to` count from the textblock's start, with `to` exclusive. A citation touched by the
// range gives its whole label, so the result can be longer than the range: for "ab", a citation
// labelled "Doe" and "c", the range 1 to 4 gives "bDoec".
QString PlainTextblock::plainText(qint64 from, qint64 to) const {
  QString out;
  for (const PlainRun& run : *_runs) {
    const qint64 end = run.offset + run.text.size();
    if (from >= end || run.offset >= to) continue;
    if (run.type() == QLatin1String("citation")) {
      out += run.label();
      continue;
    }
    const qint64 a = std::max(from, run.offset) - run.offset;
    const qint64 b = std::min(to, end) - run.offset;
    out += run.text.mid(a, b - a);
  }
  return out;
}

// Walks one block in document order with `pos` as the running position. A list holding an item
// holding the paragraph "ab" opens at 0 and 1, the paragraph's text starts at 3, the paragraph
// ends at 6, and the two closings bring the size to 8.
std::shared_ptr<const PlainLayout::Part> PlainLayout::partOf(const SharedBlock& block) {
  auto part = std::make_shared<Part>();
  // An explicit stack instead of recursion: stored content can nest deeper
  // than the call stack would take.
  struct Frame {
    const Json* children;
    size_t next = 0;
    QList<int> path;
  };
  qint64 pos = 0;
  std::vector<Frame> stack;
  const auto visit = [&](const Json& node, QList<int> path) {
    const QString type = nodeType(node);
    if (isTextblockType(type)) {
      // The node aliases into the shared block: nothing of it is copied.
      auto textblock =
          std::make_shared<const PlainTextblock>(path, pos + 1, std::shared_ptr<const Json>(block, &node),
                                                 std::make_shared<const QList<PlainRun>>(runsOf(node)));
      // The two extra positions are the textblock's opening and closing, which is also why its
      // text starts at `pos + 1`.
      pos += textblock->length() + 2;
      part->textblocks.push_back(std::move(textblock));
    } else if (isAtomType(type)) {
      part->atoms.append(PlainAtomBlock{std::move(path), pos});
      pos += 1;
    } else {
      pos += 1;  // the container opens
      stack.push_back(Frame{&contentOf(node), 0, std::move(path)});
    }
  };
  // The leading 0 is a placeholder that gets overwritten with the block's real index when the part
  // is placed.
  visit(*block, QList<int>{0});
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.children->size()) {
      pos += 1;  // the container closes
      stack.pop_back();
      continue;
    }
    // The counter is advanced and the path copied before `visit`, because its `push_back` can
    // reallocate the stack and leave `top` dangling.
    const size_t index = top.next++;
    QList<int> path = top.path;
    path.append(static_cast<int>(index));
    visit((*top.children)[index], std::move(path));
  }
  part->size = pos;
  return part;
}

// For a paragraph "ab" followed by a horizontal rule the block starts become 0, 4 and 5, the text
// starts at 1, the rule stands at 4 and the size is 5.
PlainLayout PlainLayout::assemble(QList<SharedBlock> blocks, QList<std::shared_ptr<const Part>> parts) {
  PlainLayout layout;
  layout._blocks = std::move(blocks);
  layout._parts = std::move(parts);
  qint64 pos = 0;
  for (int i = 0; i < layout._parts.size(); ++i) {
    const Part& part = *layout._parts[i];
    layout._blockStarts.append(pos);
    // A block without textblocks records the index where the next one would go, so the entries
    // never decrease and can serve as range bounds.
    layout._firstTextblock.append(qsizetype(layout._textblocks.size()));
    for (const auto& relative : part.textblocks)
      layout._textblocks.push_back(relative->movedTo(i, pos + relative->start()));
    for (const PlainAtomBlock& atom : part.atoms) {
      QList<int> path = atom.path;
      path[0] = i;
      layout._atoms.append(PlainAtomBlock{std::move(path), pos + atom.pos});
    }
    pos += part.size;
  }
  layout._blockStarts.append(pos);
  layout._size = pos;
  return layout;
}

PlainLayout PlainLayout::of(const QList<Json>& blocks) {
  QList<SharedBlock> shared;
  QList<std::shared_ptr<const Part>> parts;
  shared.reserve(blocks.size());
  parts.reserve(blocks.size());
  for (const Json& block : blocks) {
    shared << std::make_shared<const Json>(block);
    parts << partOf(shared.last());
  }
  return assemble(std::move(shared), std::move(parts));
}

// Reads just the new blocks and shifts what follows. With "ab" and "cd" the block starts are 0, 4,
// 8; replacing the first by "abc" gives `by` = 1, so they become 0, 5, 9 and the text of "cd"
// moves from 5 to 6.
void PlainLayout::replace(qint64 from, qint64 to, const QList<Json>& blocks) {
  const qsizetype count = _blocks.size();
  from = std::clamp<qint64>(from, 0, count);
  // A `to` below `from` is raised to it, which turns the call into an insertion before `from`.
  to = std::clamp<qint64>(to, from, count);
  const qint64 start = _blockStarts[from];
  const qint64 end = _blockStarts[to];
  // The new blocks, read and placed where the old ones stood.
  QList<SharedBlock> shared;
  QList<std::shared_ptr<const Part>> parts;
  QList<qint64> starts;
  QList<qsizetype> firsts;
  std::vector<std::shared_ptr<const PlainTextblock>> textblocks;
  QList<PlainAtomBlock> atoms;
  // There is no `_firstTextblock` entry past the last block, so the end of the textblock list
  // stands in for it.
  const qsizetype textFrom = from < count ? _firstTextblock[from] : qsizetype(_textblocks.size());
  const qsizetype textTo = to < count ? _firstTextblock[to] : qsizetype(_textblocks.size());
  qint64 pos = start;
  for (qsizetype i = 0; i < blocks.size(); ++i) {
    shared << std::make_shared<const Json>(blocks[i]);
    parts << partOf(shared.last());
    const Part& part = *parts.last();
    const int index = int(from + i);
    starts << pos;
    firsts << textFrom + qsizetype(textblocks.size());
    for (const auto& relative : part.textblocks)
      textblocks.push_back(relative->movedTo(index, pos + relative->start()));
    for (const PlainAtomBlock& atom : part.atoms) {
      QList<int> path = atom.path;
      path[0] = index;
      atoms.append(PlainAtomBlock{std::move(path), pos + atom.pos});
    }
    pos += part.size;
  }
  const qint64 by = pos - end;
  const int moved = int(blocks.size() - (to - from));
  const qsizetype textMoved = qsizetype(textblocks.size()) - (textTo - textFrom);
  // What follows only moves: its textblocks are the same objects, told their
  // new place (they were made here, not const, and no one else changes them).
  if (by != 0 || moved != 0) {
    for (size_t k = size_t(textTo); k < _textblocks.size(); ++k)
      const_cast<PlainTextblock&>(*_textblocks[k]).moveBy(by, moved);
  }
  splice(_textblocks, textFrom, textTo - textFrom, std::move(textblocks));
  // The tails are shifted before the splices below, since `to` and `count` index the old lists;
  // after a splice they could point at the wrong entries.
  if (textMoved != 0) {
    for (qsizetype i = to; i < count; ++i) _firstTextblock[i] += textMoved;
  }
  if (by != 0) {
    // Runs through `count` to include the entry for the document's end, which `_firstTextblock`
    // does not have.
    for (qsizetype i = to; i <= count; ++i) _blockStarts[i] += by;
  }
  splice(_firstTextblock, from, to - from, std::move(firsts));
  splice(_blockStarts, from, to - from, std::move(starts));
  splice(_blocks, from, to - from, std::move(shared));
  splice(_parts, from, to - from, std::move(parts));
  // The atoms stand in position order: those of the old blocks go, the new
  // ones take their place, and those after move.
  const auto byPos = [](const PlainAtomBlock& atom, qint64 p) { return atom.pos < p; };
  // Both searches compare with the old positions, so they must precede the shift. An atom standing
  // exactly at `end` opens the following block and is therefore kept.
  const qsizetype atomFrom = std::lower_bound(_atoms.begin(), _atoms.end(), start, byPos) - _atoms.begin();
  const qsizetype atomTo = std::lower_bound(_atoms.begin(), _atoms.end(), end, byPos) - _atoms.begin();
  if (by != 0 || moved != 0) {
    for (qsizetype i = atomTo; i < _atoms.size(); ++i) {
      PlainAtomBlock& atom = _atoms[i];
      atom.pos += by;
      if (moved != 0 && !atom.path.isEmpty()) atom.path[0] += moved;
    }
  }
  splice(_atoms, atomFrom, atomTo - atomFrom, std::move(atoms));
  _size += by;
}

// Both edges of the text count as inside: "ab" starting at 1 answers for 1, 2 and 3, while 4 gives
// null. Textblocks do not overlap, so checking the last one starting at or before the position is
// enough.
const PlainTextblock* PlainLayout::textblockFor(qint64 position) const {
  const auto after = std::upper_bound(_textblocks.begin(), _textblocks.end(), position,
                                      [](qint64 p, const auto& tb) { return p < tb->start(); });
  if (after == _textblocks.begin()) return nullptr;
  const PlainTextblock* candidate = std::prev(after)->get();
  return position <= candidate->start() + candidate->length() ? candidate : nullptr;
}

// Between textblocks the following one wins, and past the last one the last is taken; null means
// the layout has no textblocks.
const PlainTextblock* PlainLayout::textblockNear(qint64 position) const {
  if (const PlainTextblock* exact = textblockFor(position)) return exact;
  const auto next = std::lower_bound(_textblocks.begin(), _textblocks.end(), position,
                                     [](const auto& tb, qint64 p) { return tb->start() < p; });
  if (next != _textblocks.end()) return next->get();
  return _textblocks.empty() ? nullptr : _textblocks.back().get();
}

QString PlainLayout::pathKey(const QList<int>& path) {
  QStringList parts;
  for (int index : path) parts << QString::number(index);
  return parts.join(QLatin1Char('.'));
}

const PlainTextblock* PlainLayout::textblockAt(const QList<int>& path) const {
  // A block's textblocks stand together: only those of the path's block are looked at.
  if (path.isEmpty() || path.first() < 0 || path.first() >= _parts.size()) return nullptr;
  const int block = path.first();
  const qsizetype first = _firstTextblock[block];
  const qsizetype count = qsizetype(_parts[block]->textblocks.size());
  for (qsizetype i = first; i < first + count; ++i) {
    if (_textblocks[size_t(i)]->path() == path) return _textblocks[size_t(i)].get();
  }
  return nullptr;
}

// Matches the atom's own position exactly. The pointer refers into `_atoms`, so it must not be
// kept across a `replace`.
const PlainAtomBlock* PlainLayout::atomAt(qint64 position) const {
  for (const PlainAtomBlock& atom : _atoms) {
    if (atom.pos == position) return &atom;
  }
  return nullptr;
}

// A position on a boundary belongs to the later block: with starts 0, 4, 8, position 3 gives 0 and
// 4 gives 1. From 8 on the result is held at the last block. An empty layout gives 0, which is
// then no valid index.
int PlainLayout::blockIndexFor(qint64 position) const {
  const int blocks = static_cast<int>(_blocks.size());
  if (blocks == 0) return 0;
  // The first block that ends after the position.
  const auto end = std::upper_bound(_blockStarts.begin() + 1, _blockStarts.end(), position);
  return std::min(int(end - (_blockStarts.begin() + 1)), blocks - 1);
}

QString PlainLayout::textBetween(qint64 from, qint64 to, const QString& blockSeparator) const {
  QStringList pieces;
  for (const auto& tb : _textblocks) {
    const qint64 start = tb->start();
    const qint64 end = start + tb->length();
    if (end < from || start > to) continue;
    const qint64 a = std::clamp<qint64>(from - start, 0, tb->length());
    const qint64 b = std::clamp<qint64>(to - start, 0, tb->length());
    // A block merely touched at its edge adds nothing, but an empty one inside the range adds an
    // empty piece and so keeps its separator. For "ab", an empty paragraph and "cd", the range 2
    // to 8 joined by a line break gives "b", an empty line and "c".
    if (b > a || (start >= from && end <= to)) pieces << tb->plainText(a, b);
  }
  return pieces.join(blockSeparator);
}

PlainDiff plainDiff(const QString& oldText, const QString& newText, std::optional<qint64> cursor) {
  const qint64 oldLength = oldText.size();
  const qint64 newLength = newText.size();
  const qint64 shorter = std::min(oldLength, newLength);
  qint64 p = 0;
  while (p < shorter && oldText.at(p) == newText.at(p)) ++p;
  // The suffix may not reach into the prefix already matched, or repeated letters would be counted
  // twice.
  qint64 s = 0;
  while (s < shorter - p && oldText.at(oldLength - 1 - s) == newText.at(newLength - 1 - s)) ++s;
  if (cursor) {
    const qint64 r = oldLength - p - s;
    const qint64 n = newLength - p - s;
    // Repeated letters leave the place of an edit ambiguous, so it slides left until it ends at
    // the cursor. From "aa" to "aaa" with the cursor at 1, `p` goes from 2 to 0 and the insertion
    // lands at 0. `r` and `n` stay fixed because `p` loses what `s` gains.
    while (p > 0 && p + n > *cursor) {
      if (oldText.at(p - 1 + r) != oldText.at(p - 1) || newText.at(p - 1 + n) != newText.at(p - 1)) break;
      --p;
      ++s;
    }
  }
  // Widens the change so that it does not cut a surrogate pair: two emoji sharing just their high
  // unit give `p` = 1, which drops to 0 so that the whole pair is replaced. The suffix check
  // follows because it compares against the final `p`.
  if (p > 0 && p < oldLength && oldText.at(p).isLowSurrogate()) --p;
  if (s > 0 && oldLength - s > p && oldText.at(oldLength - s).isLowSurrogate()) --s;
  return PlainDiff{p, oldLength - p - s, newText.mid(p, newLength - s - p)};
}

std::optional<QList<Json>> plainBlocksOf(const QString& text) {
  qsizetype first = 0;
  while (first < text.size() && text.at(first).isSpace()) ++first;
  // Text that does not open with a brace is turned away before any parsing. No value means the
  // text is no stored document, whereas an empty list means a document without blocks.
  if (first >= text.size() || text.at(first) != QLatin1Char('{')) return std::nullopt;
  // Stored content is outside text: nested too deep, it is no document.
  const std::optional<Json> parsed = tryParseOutsideJson(text.toUtf8());
  if (!parsed || !parsed->is_object() || nodeType(*parsed) != QLatin1String("doc")) return std::nullopt;
  QList<Json> blocks;
  for (const Json& child : contentOf(*parsed)) {
    if (child.is_object()) blocks.append(child);
  }
  return blocks;
}

QString plainTextContent(const Json& node) {
  // Iterative, for the same reason as the layout walk.
  QString out;
  std::vector<const Json*> pending{&node};
  while (!pending.empty()) {
    const Json* current = pending.back();
    pending.pop_back();
    if (nodeType(*current) == QLatin1String("text")) {
      out += textMember(*current, "text");
      continue;
    }
    const Json& children = contentOf(*current);
    // Pushed in reverse because the stack hands back the last one first, which restores document
    // order. Nothing is put between pieces, and a hard break adds no character.
    for (auto it = children.rbegin(); it != children.rend(); ++it) pending.push_back(&*it);
  }
  return out;
}

}  // namespace quorvel
