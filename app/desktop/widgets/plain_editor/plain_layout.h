#pragma once

// The flattened view of a rich document's top-level blocks that the block
// editor works on: its textblocks (one text field each) and atoms, each at
// its place in the document's position space (UTF-16 code units, the space
// the collaboration bundle counts in). A layout follows one document: an
// edit replaces the blocks it changed, and the textblocks of the blocks
// after them stay the same objects and learn their new place, so whoever
// holds one (a field) follows it without being told. A layout is therefore
// never copied.

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "models/json.h"

namespace quorvel {

struct PlainRun {
  qint64 offset = 0;  // of its first character in the textblock's text
  QString text;       // "\n" for a hard break, U+FFFC for a citation or other inline atom
  Json node;
  QList<Json> marks;

  [[nodiscard]] Json attrs() const;
  [[nodiscard]] QString type() const;
  // A citation's "label", else its "keys", else "citation".
  [[nodiscard]] QString label() const;
  [[nodiscard]] bool isHardBreak() const { return type() == QLatin1String("hardBreak"); }
  [[nodiscard]] bool hasMark(const QString& type) const;
  // "PlainRun(0, "ab", text)"
  [[nodiscard]] QString toString() const;
};

class PlainTextblock {
 public:
  PlainTextblock(QList<int> path, qint64 start, Json node, QList<PlainRun> runs);
  // The node is shared with the layout's block (an aliasing pointer into it).
  PlainTextblock(QList<int> path, qint64 start, std::shared_ptr<const Json> node,
                 std::shared_ptr<const QList<PlainRun>> runs);

  [[nodiscard]] const QList<int>& path() const { return _path; }
  [[nodiscard]] qint64 start() const { return _start; }
  [[nodiscard]] const Json& node() const { return *_node; }
  // The same node object for as long as its block did not change.
  [[nodiscard]] const std::shared_ptr<const Json>& sharedNode() const { return _node; }
  [[nodiscard]] const QList<PlainRun>& runs() const { return *_runs; }
  [[nodiscard]] const QString& text() const;
  [[nodiscard]] qint64 length() const { return _length; }
  [[nodiscard]] int block() const { return _path.isEmpty() ? 0 : _path.first(); }
  [[nodiscard]] QString type() const;
  [[nodiscard]] std::optional<int> headingLevel() const;
  // The text of [from, to): a citation gives its whole label.
  [[nodiscard]] QString plainText(qint64 from, qint64 to) const;
  // This textblock in the block at another index and start: node, runs and
  // text are shared, nothing is copied.
  [[nodiscard]] std::shared_ptr<const PlainTextblock> movedTo(int block, qint64 start) const;

 private:
  friend class PlainLayout;
  // Its layout moves it: `by` positions on, `blocks` blocks down.
  void moveBy(qint64 by, int blocks);

  QList<int> _path;
  qint64 _start;
  std::shared_ptr<const Json> _node;
  std::shared_ptr<const QList<PlainRun>> _runs;
  qint64 _length = 0;
  mutable std::optional<QString> _text;
};

struct PlainAtomBlock {
  QList<int> path;
  qint64 pos = 0;  // the atom occupies [pos, pos + 1]
};

class PlainLayout {
 public:
  using SharedBlock = std::shared_ptr<const Json>;

  static PlainLayout of(const QList<Json>& blocks);
  PlainLayout(PlainLayout&&) noexcept = default;
  PlainLayout& operator=(PlainLayout&&) noexcept = default;
  PlainLayout(const PlainLayout&) = delete;
  PlainLayout& operator=(const PlainLayout&) = delete;

  // The blocks [from, to) replaced by `blocks`: only those are read, and
  // the work is theirs but for moving the places after them. Every other
  // block keeps its textblock objects, moved to their new place.
  void replace(qint64 from, qint64 to, const QList<Json>& blocks);

  [[nodiscard]] const QList<SharedBlock>& blocks() const { return _blocks; }
  [[nodiscard]] const Json& block(qsizetype index) const { return *_blocks[index]; }
  [[nodiscard]] qsizetype blockCount() const { return _blocks.size(); }
  [[nodiscard]] const std::vector<std::shared_ptr<const PlainTextblock>>& textblocks() const {
    return _textblocks;
  }
  // The textblocks of one top-level block: from the index of its first in textblocks(), how many.
  [[nodiscard]] std::pair<qsizetype, qsizetype> textblocksOf(qsizetype block) const {
    return {_firstTextblock[block], qsizetype(_parts[block]->textblocks.size())};
  }
  [[nodiscard]] const QList<PlainAtomBlock>& atoms() const { return _atoms; }
  [[nodiscard]] const QList<qint64>& blockStarts() const { return _blockStarts; }
  [[nodiscard]] qint64 size() const { return _size; }

  // The textblock whose text holds the position (both ends included); null
  // on a node's opening or closing and on atoms. A binary search.
  [[nodiscard]] const PlainTextblock* textblockFor(qint64 position) const;
  [[nodiscard]] const PlainTextblock* textblockNear(qint64 position) const;
  [[nodiscard]] const PlainTextblock* textblockAt(const QList<int>& path) const;
  [[nodiscard]] const PlainAtomBlock* atomAt(qint64 position) const;
  [[nodiscard]] int blockIndexFor(qint64 position) const;
  [[nodiscard]] QString textBetween(qint64 from, qint64 to,
                                    const QString& blockSeparator = QStringLiteral("\n")) const;

  static QString pathKey(const QList<int>& path);

 private:
  // One top-level block laid out as if it stood first: its textblocks and
  // atoms at positions from 0, and the positions it takes.
  struct Part {
    std::vector<std::shared_ptr<const PlainTextblock>> textblocks;
    QList<PlainAtomBlock> atoms;
    qint64 size = 0;
  };
  PlainLayout() = default;
  static std::shared_ptr<const Part> partOf(const SharedBlock& block);
  static PlainLayout assemble(QList<SharedBlock> blocks, QList<std::shared_ptr<const Part>> parts);

  QList<SharedBlock> _blocks;
  QList<std::shared_ptr<const Part>> _parts;
  std::vector<std::shared_ptr<const PlainTextblock>> _textblocks;
  // Per block: the index of its first textblock in _textblocks.
  QList<qsizetype> _firstTextblock;
  QList<PlainAtomBlock> _atoms;
  QList<qint64> _blockStarts;
  qint64 _size = 0;
};

// The single replacement that turns `oldText` into `newText`: at `start`,
// `removed` code units replaced by `inserted`. With a cursor, the
// replacement slides so that it does not end after it; it never splits a
// surrogate pair.
struct PlainDiff {
  qint64 start = 0;
  qint64 removed = 0;
  QString inserted;
  bool operator==(const PlainDiff&) const = default;
};
PlainDiff plainDiff(const QString& oldText, const QString& newText,
                    std::optional<qint64> cursor = std::nullopt);

// The top-level blocks of stored rich content (a JSON object whose "type" is
// "doc"); none for anything else, invalid JSON included.
std::optional<QList<Json>> plainBlocksOf(const QString& text);

// A "text" node's text, else its children's texts joined without separator.
QString plainTextContent(const Json& node);

}  // namespace quorvel
