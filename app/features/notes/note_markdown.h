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
#include <QString>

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

}  // namespace quorvel
