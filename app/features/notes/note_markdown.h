#pragma once

// The note Markdown dialect: a note's stored body read into the top-level
// blocks of a rich document, and those blocks written back as body text.
// Both are pure and never fail: every text reads to at least one block, and a
// block list with unknown nodes or missing fields still writes.
//
// Markdown the block model cannot hold (tables, HTML blocks, definitions,
// block math, a code span inside another mark, containers nested too deep)
// is kept verbatim in a code block of language "x-quorvel-markdown", which
// the writer puts back unchanged. Wiki links ("[[paper:ID|label]]",
// "[[note:ID|label]]") read as links to "quorvel://paper/ID" and
// "quorvel://note/ID" and are written back as wiki links.

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>
#include <unordered_map>

#include "models/json.h"

namespace quorvel {

class NoteLink;

// The language of a code block that holds Markdown kept verbatim.
inline constexpr char kRawMarkdownLanguage[] = "x-quorvel-markdown";

// The blocks of a note body (a JSON array, never empty). A wiki link shows
// the label written in the text; a link without one shows the title that
// `links` hold for its target, else "Unavailable link".
Json markdownToBlocks(const QString& markdown, const QList<NoteLink>& links = {});

// The body text of a block list (a JSON array; anything else writes as an
// empty text). Blocks are separated by one blank line; no line feed at the end.
QString blocksToMarkdown(const Json& blocks);

// What a block wrote last time, by the identity of its node: a document kept
// as shared blocks, of which an edit replaces only a few, is written again
// without writing the blocks that did not change. Entries are kept in place
// from one writing to the next; those of blocks that went are dropped once
// they are as many as the blocks, so dropping them costs each writing a
// share of one pass, and the cache holds at most about twice the blocks.
struct NoteMarkdownCache {
  struct Entry {
    std::shared_ptr<const Json> node;
    bool alternate = false;
    std::optional<QString> text;
    quint64 written = 0;  // the writing that last used it
  };
  std::unordered_map<const Json*, Entry> entries;
  quint64 writing = 0;
  // The keys of the link definitions the blocks kept when last written.
  QSet<QString> references;
};

// The same text as blocksToMarkdown of those blocks; `cache` holds the
// blocks' texts for the next call.
QString blocksToMarkdown(const QList<std::shared_ptr<const Json>>& blocks, NoteMarkdownCache& cache);

}  // namespace quorvel
