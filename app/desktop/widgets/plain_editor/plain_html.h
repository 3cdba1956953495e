#pragma once

// HTML into nodes of the Plain rich-document vocabulary: pasted clipboard
// HTML, text the writing assistant inserts, blocks inserted as paragraphs
// and accepted suggestions. Only what the vocabulary holds is kept;
// everything else dissolves into its children's content.

#include <QList>
#include <QString>

#include "models/json.h"

namespace quorvel {

// Block nodes when the HTML held at least one block, else inline nodes
// (possibly none). `clipboard` also reads the inline styles word processors
// and browsers put on copied text, and folds whitespace as a browser shows it.
// Never fails: the HTML5 fragment parser repairs the markup.
QList<Json> plainNodesFromHtml(const QString& html, bool clipboard = false);

// The deepest nesting of blocks in containers (quotes, lists, tables) that
// the collaboration bundle takes; it refuses deeper content whole.
constexpr int kPlainMaxNesting = 64;

struct PlainImportedHtml {
  QList<Json> nodes;
  // Part of the HTML was nested deeper than kept, and was read flattened.
  bool flattened = false;
};

// plainNodesFromHtml with no block deeper than `maxNesting` containers: a
// quote, list or table that would reach deeper is replaced by the paragraphs,
// headings, code and pictures inside it. Linear in the size of the HTML
// however deep it nests, and safe to run off the event loop.
PlainImportedHtml plainImportHtml(const QString& html, bool clipboard, int maxNesting);

// The same flattening for nodes already imported.
PlainImportedHtml plainCapNesting(QList<Json> nodes, int maxNesting);

// Plain text with blank-line paragraphs and "#" headings as HTML for block
// insertion. The text is not escaped: inline HTML in it (citations the
// writing assistant writes) takes effect when imported.
QString plainParagraphHtml(const QString& text);

// The plain text of an HTML suggestion for display: citation elements keep
// their content, other tags go, "&amp;" becomes "&".
QString plainTextFromHtml(const QString& html);

}  // namespace quorvel
