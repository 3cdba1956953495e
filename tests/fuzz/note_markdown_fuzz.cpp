// The note Markdown reader and writer over any text: a note's body comes from
// the service and from other members. The text is read into blocks, the
// blocks are written back (whole, with every paragraph read back, and
// through the cache an editor keeps), and what was written is read again. Any text is also tried as a JSON
// block list, which the writer takes whatever nodes and fields it holds.

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

#include "features/notes/note_markdown.h"
#include "features/notes/note_markdown_text.h"
#include "fuzz_target.h"
#include "models/outside_json.h"
#include "models/project_note.h"

namespace quorvel {
namespace {

// Titles for the wiki links a seed uses, so the reader's lookup is taken.
const QList<NoteLink>& links() {
  static const QList<NoteLink> list{
      NoteLink::fromJson(shareJson(Json{{"kind", "paper"}, {"id", "12"}, {"title", "Attention"}})),
      NoteLink::fromJson(shareJson(Json{{"kind", "note"}, {"id", "7"}, {"title", "Reading list"}})),
  };
  return list;
}

void write(const Json& blocks) {
  require(blocks.is_array() && !blocks.empty());
  const QString written = blocksToMarkdown(blocks);
  // The writer skips reading back what plainly reads back in its usual
  // form; with every paragraph read back it writes the same.
  require(written == notemd::checkedBlocksToMarkdown(blocks));
  // Written out block by block through the cache an editor keeps, twice so
  // that the second takes every block from it. Only crashes and undefined
  // behaviour count here: what the writer's texts must equal is the unit
  // tests' to say while the dialect still moves.
  QList<std::shared_ptr<const Json>> shared;
  for (const Json& block : blocks) shared.append(std::make_shared<const Json>(block));
  NoteMarkdownCache cache;
  (void)blocksToMarkdown(shared, cache);
  (void)blocksToMarkdown(shared, cache);
  const Json again = markdownToBlocks(written, links());
  require(again.is_array() && !again.empty());
}

}  // namespace
}  // namespace quorvel

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Notes are long but not endless; past this the reader's cost, not its
  // correctness, is what an input would measure.
  if (size > 256 * 1024) return 0;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  quorvel::write(quorvel::markdownToBlocks(QString::fromUtf8(bytes), quorvel::links()));

  quorvel::Json json;
  try {
    json = quorvel::parseOutsideJson(bytes);
  } catch (const quorvel::Json::exception&) {
    return 0;
  }
  // Any JSON writes; a list of blocks also reads back.
  const QString written = quorvel::blocksToMarkdown(json);
  quorvel::require(quorvel::markdownToBlocks(written).is_array());
  if (json.is_array() && !json.empty()) quorvel::write(json);
  return 0;
}
