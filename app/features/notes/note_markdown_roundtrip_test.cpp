// Documents as the rich editor makes them, written as note Markdown and read
// again, must come back as they were: a writer that changes formatting on
// save changes the user's note.

#include <gtest/gtest.h>

#include <random>

#include "features/notes/note_markdown.h"
#include "features/notes/note_markdown_text.h"

namespace quorvel {
namespace {

QString roundTripPrint(const Json& json) { return QString::fromStdString(json.dump()); }

// ---- Editor-like documents ---------------------------------------------------

// One run of text with its marks (in the order the editor keeps them:
// link, bold, code, italic, strike), or a hard break.
struct EditorRun {
  bool hardBreak = false;
  QString text;
  std::optional<QString> href;
  bool bold = false;
  bool code = false;
  bool italic = false;
  bool strike = false;

  bool emphasised() const { return bold || italic || strike; }
  bool sameMarks(const EditorRun& other) const {
    return href == other.href && bold == other.bold && code == other.code && italic == other.italic &&
           strike == other.strike;
  }
};

// Markdown-significant characters and the pieces they form, with words and
// spaces between them.
const QStringList& editorTokens() {
  static const QStringList tokens{"a",     "word",  "b c",
                                  " ",     "  ",    "*",
                                  "**",    "_",     "__",
                                  "~",     "~~",    "`",
                                  "``",    "[",     "]",
                                  "(",     ")",     "](",
                                  "![",    "\\",    "$",
                                  "$5",    "US-$",  "$x$",
                                  "<",     ">",     "<b",
                                  "<b>",   "#",     "-",
                                  "+",     "1.",    "2)",
                                  "|",     "=",     "!",
                                  ":",     "&amp;", "é",
                                  "x_y",   "2*3",   "[^1]",
                                  "<!--",  "-->",   "\"",
                                  "'",     "[[",    "]]",
                                  "---",   "===",   "> ",
                                  "* ",    "- ",    "1. ",
                                  "a@b.c", "<a:b>", "https://e.org"};
  return tokens;
}

bool editorSpace(QChar c) { return notemd::isSpace(c); }

QString trimmedSpaces(const QString& text, bool front, bool back) {
  qsizetype from = 0;
  qsizetype to = text.size();
  while (front && from < to && editorSpace(text[from])) ++from;
  while (back && to > from && editorSpace(text[to - 1])) --to;
  return text.mid(from, to - from);
}

enum class EdgeClass { space, punctuation, word };

EdgeClass edgeClass(const EditorRun& run, bool first) {
  // Link brackets and code backticks are what stands at those edges.
  if (run.code || run.href) return EdgeClass::punctuation;
  const QChar c = first ? run.text.front() : run.text.back();
  if (editorSpace(c)) return EdgeClass::space;
  return notemd::isPunctuation(c) ? EdgeClass::punctuation : EdgeClass::word;
}

// Runs of one line in the form the dialect can hold (each rule says why):
// - no white space at either end of a line outside a link or code: Markdown
//   drops it when it reads a line, and has no escape for a space;
// - bold, italic and strike never begin or end with white space: a
//   delimiter beside a space neither opens nor closes;
// - where emphasis begins or ends between a letter and punctuation, a space
//   stands between them: no delimiter can open after a letter before
//   punctuation, nor close after punctuation before a letter;
// - code carries no other mark: the dialect keeps such text as raw Markdown.
std::vector<EditorRun> expressibleLine(std::vector<EditorRun> runs) {
  for (EditorRun& run : runs) {
    if (run.emphasised() && !run.code) run.text = trimmedSpaces(run.text, true, true);
    if (run.text.isEmpty()) run.text = QStringLiteral("a");
  }
  std::vector<EditorRun> out;
  for (EditorRun& run : runs) {
    if (!out.empty()) {
      const EditorRun& prev = out.back();
      const bool emphasisChanges =
          prev.bold != run.bold || prev.italic != run.italic || prev.strike != run.strike;
      const EdgeClass left = edgeClass(prev, false);
      const EdgeClass right = edgeClass(run, true);
      const bool clash = (left == EdgeClass::word && right == EdgeClass::punctuation) ||
                         (left == EdgeClass::punctuation && right == EdgeClass::word) ||
                         (left == EdgeClass::punctuation && right == EdgeClass::punctuation);
      if (emphasisChanges && clash) {
        EditorRun space;
        space.text = QStringLiteral(" ");
        if (prev.href == run.href) space.href = run.href;
        space.bold = prev.bold && run.bold;
        space.italic = prev.italic && run.italic;
        space.strike = prev.strike && run.strike;
        out.push_back(space);
      }
    }
    out.push_back(std::move(run));
  }
  const auto bare = [](const EditorRun& run) { return !run.code && !run.href; };
  while (!out.empty() && bare(out.front())) {
    out.front().text = trimmedSpaces(out.front().text, true, false);
    if (!out.front().text.isEmpty()) break;
    out.erase(out.begin());
  }
  while (!out.empty() && bare(out.back())) {
    out.back().text = trimmedSpaces(out.back().text, false, true);
    if (!out.back().text.isEmpty()) break;
    out.pop_back();
  }
  return out;
}

Json runMarks(const EditorRun& run) {
  Json marks = Json::array();
  if (run.href) marks.push_back(Json{{"type", "link"}, {"attrs", Json{{"href", run.href->toStdString()}}}});
  if (run.bold) marks.push_back(Json{{"type", "bold"}});
  if (run.code) marks.push_back(Json{{"type", "code"}});
  if (run.italic) marks.push_back(Json{{"type", "italic"}});
  if (run.strike) marks.push_back(Json{{"type", "strike"}});
  return marks;
}

class EditorDocuments {
 public:
  // `tokens`: what texts are made of (editorTokens() when null).
  explicit EditorDocuments(std::uint32_t seed, bool links, bool anyLinkText,
                           const QStringList* tokens = nullptr)
      : _random(seed), _links(links), _anyLinkText(anyLinkText), _tokens(tokens ? *tokens : editorTokens()) {}

  Json document() {
    Json blocks = Json::array();
    const int count = between(1, 4);
    for (int i = 0; i < count; ++i) blocks.push_back(block(0));
    return blocks;
  }

 private:
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(_random); }
  bool chance(int percent) { return between(1, 100) <= percent; }

  QString tokens(int most) {
    QString text;
    const int n = between(1, most);
    for (int i = 0; i < n; ++i) text += _tokens[between(0, int(_tokens.size()) - 1)];
    return text;
  }

  // One line of runs; link text is plain words or any tokens.
  std::vector<EditorRun> line() {
    std::vector<EditorRun> runs;
    const int n = between(1, 5);
    static const QStringList hrefs{"https://e.org/x", "https://e.org/a_(b)", "quorvel://note/7",
                                   "quorvel://paper/3", "mailto:a@b.c"};
    static const QStringList words{"see", "a b", "note", "x", "Title"};
    for (int i = 0; i < n; ++i) {
      EditorRun run;
      if (_links && chance(25)) {
        run.href = hrefs[between(0, int(hrefs.size()) - 1)];
        run.text = _anyLinkText ? tokens(3) : words[between(0, int(words.size()) - 1)];
      } else {
        run.text = tokens(3);
      }
      if (chance(12) && !run.href) {
        run.code = true;
      } else {
        run.bold = chance(30);
        run.italic = chance(30);
        run.strike = chance(15);
      }
      if (!runs.empty() && runs.back().sameMarks(run))
        runs.back().text += run.text;
      else
        runs.push_back(run);
    }
    return expressibleLine(std::move(runs));
  }

  // Inline content: lines joined by one or more hard breaks, none at the
  // ends (the dialect keeps no break at either end of a paragraph).
  Json content(bool breaks) {
    Json out = Json::array();
    const int lines = breaks ? between(1, 3) : 1;
    for (int l = 0; l < lines; ++l) {
      std::vector<EditorRun> runs = line();
      if (runs.empty()) continue;
      if (!out.empty()) {
        const int count = chance(20) ? 2 : 1;
        for (int b = 0; b < count; ++b) out.push_back(Json{{"type", "hardBreak"}});
      }
      for (const EditorRun& run : runs) {
        Json node{{"type", "text"}, {"text", run.text.toStdString()}};
        const Json marks = runMarks(run);
        if (!marks.empty()) node["marks"] = marks;
        // Neighbours with the same marks are one text node, as the editor keeps them.
        if (!out.empty() && out.back()["type"] == "text" &&
            out.back().value("marks", Json::array()) == node.value("marks", Json::array())) {
          out.back()["text"] = out.back()["text"].get<std::string>() + run.text.toStdString();
          continue;
        }
        out.push_back(std::move(node));
      }
    }
    return out;
  }

  Json paragraph() {
    Json content = this->content(true);
    // An empty paragraph writes to nothing: blank lines only separate blocks.
    if (content.empty()) content = Json::array({Json{{"type", "text"}, {"text", "a"}}});
    return Json{{"type", "paragraph"}, {"content", content}};
  }

  Json block(int depth) {
    const int kind = between(0, depth >= 2 ? 3 : 7);
    switch (kind) {
      case 0:
      case 1:
      case 2:
        return paragraph();
      case 3: {
        // Only setext headings, levels 1 and 2, hold a line break.
        const int level = between(1, 6);
        Json node{{"type", "heading"}, {"attrs", Json{{"level", level}}}};
        Json content = this->content(level <= 2);
        if (!content.empty()) node["content"] = content;
        return node;
      }
      case 4:
      case 5: {
        const bool ordered = chance(50);
        Json items = Json::array();
        const int n = between(1, 3);
        for (int i = 0; i < n; ++i) {
          Json blocks = Json::array({paragraph()});
          if (chance(30)) blocks.push_back(block(depth + 1));
          items.push_back(Json{{"type", "listItem"}, {"content", blocks}});
        }
        Json node{{"type", ordered ? "orderedList" : "bulletList"}};
        if (ordered && chance(30)) node["attrs"] = Json{{"start", between(2, 12)}};
        node["content"] = items;
        return node;
      }
      case 6: {
        Json inner = Json::array({block(depth + 1)});
        if (chance(40)) inner.push_back(block(depth + 1));
        return Json{{"type", "blockquote"}, {"content", inner}};
      }
      default: {
        if (chance(40)) return Json{{"type", "horizontalRule"}};
        Json node{{"type", "codeBlock"}};
        if (chance(50)) node["attrs"] = Json{{"language", "js"}};
        node["content"] = Json::array({Json{{"type", "text"}, {"text", tokens(6).toStdString()}}});
        return node;
      }
    }
  }

  std::mt19937 _random;
  bool _links;
  bool _anyLinkText;
  QStringList _tokens;
};

// The blocks with bold, italic and strike taken off every text, neighbours
// of equal marks joined.
Json withoutEmphasis(const Json& node) {
  if (node.is_array()) {
    Json out = Json::array();
    for (const Json& child : node) {
      Json stripped = withoutEmphasis(child);
      if (!out.empty() && stripped.value("type", "") == "text" && out.back().value("type", "") == "text" &&
          stripped.value("marks", Json::array()) == out.back().value("marks", Json::array())) {
        out.back()["text"] = out.back()["text"].get<std::string>() + stripped["text"].get<std::string>();
        continue;
      }
      out.push_back(std::move(stripped));
    }
    return out;
  }
  if (!node.is_object()) return node;
  Json out = node;
  if (node.contains("marks")) {
    Json marks = Json::array();
    for (const Json& mark : node["marks"]) {
      const std::string type = mark.value("type", "");
      if (type != "bold" && type != "italic" && type != "strike") marks.push_back(mark);
    }
    if (marks.empty())
      out.erase("marks");
    else
      out["marks"] = marks;
  }
  if (node.contains("content") && node["content"].is_array())
    out["content"] = withoutEmphasis(node["content"]);
  return out;
}

// Every document reads back with the same blocks, texts, links, code and
// breaks, and its text is settled: written again, it stays. Bold, italic
// and strike come back too except where Markdown has no way to write them:
// a delimiter cannot open after a letter before punctuation (or close after
// punctuation before a letter), two different delimiters cannot open (or
// close) against a letter, and runs that overlap at a space cannot be
// nested. There the writer keeps every character and leaves that emphasis
// out, so the comparison of emphasis is left to the cases below.
TEST(NoteMarkdownRoundTrip, EditorDocumentsReadBackAsWritten) {
  struct Run {
    const char* name;
    bool links;
    bool anyLinkText;
  } const runs[] = {{"without links", false, false},
                    {"links over plain words", true, false},
                    {"links over any text", true, true}};
  for (const Run& each : runs) {
    EditorDocuments documents(20261228, each.links, each.anyLinkText);
    int failures = 0;
    for (int round = 0; round < 3000 && failures < 3; ++round) {
      const Json document = documents.document();
      const QString written = blocksToMarkdown(document);
      const Json reread = markdownToBlocks(written);
      if (roundTripPrint(withoutEmphasis(reread)) == roundTripPrint(withoutEmphasis(document)) &&
          blocksToMarkdown(reread) == written)
        continue;
      ++failures;
      ADD_FAILURE() << each.name << "\ndocument: " << document.dump() << "\nwritten:\n"
                    << written.toStdString() << "\nreread: " << reread.dump();
    }
  }
}

// The writer writes text that plainly reads back in the usual form without
// reading it back: it must write every document exactly as the check of
// every paragraph and heading would. Prose as notes hold it, and texts full
// of Markdown's characters, with and without links.
TEST(NoteMarkdownRoundTrip, WritingWithoutTheCheckWritesWhatTheCheckWould) {
  static const QStringList prose{"a", "word", "Title", "b c", " ", ",", ".", "(",     ")", "#", "-",
                                 "é", "x2",   "2",     ":",   "|", "'", "?", "&amp;", "=", "+", "1."};
  struct Run {
    const char* name;
    bool links;
    bool anyLinkText;
    const QStringList* tokens;
  } const runs[] = {{"prose", false, false, &prose},
                    {"prose with links", true, false, &prose},
                    {"prose with links over any of it", true, true, &prose},
                    {"Markdown's characters", false, false, nullptr},
                    {"Markdown's characters with links", true, true, nullptr}};
  for (const Run& each : runs) {
    EditorDocuments documents(20261230, each.links, each.anyLinkText, each.tokens);
    int failures = 0;
    for (int round = 0; round < 1500 && failures < 3; ++round) {
      const Json document = documents.document();
      const QString written = blocksToMarkdown(document);
      const QString checked = notemd::checkedBlocksToMarkdown(document);
      if (written == checked) continue;
      ++failures;
      ADD_FAILURE() << each.name << "\ndocument: " << document.dump() << "\nwritten:\n"
                    << written.toStdString() << "\nchecked:\n"
                    << checked.toStdString();
    }
  }
  // Where the usual form plainly reads back, and the edges just past it.
  const char* const cases[] = {
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a "},{"type":"text","text":"bold","marks":[{"type":"bold"}]},{"type":"text","text":", "},{"type":"text","text":"x","marks":[{"type":"italic"}]},{"type":"text","text":"("},{"type":"text","text":"old","marks":[{"type":"strike"}]},{"type":"text","text":")s"}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a","marks":[{"type":"bold"}]},{"type":"text","text":"b","marks":[{"type":"italic"}]}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"(a)","marks":[{"type":"bold"}]},{"type":"text","text":"b"}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"x"},{"type":"text","text":"code","marks":[{"type":"code"}]},{"type":"text","text":"y","marks":[{"type":"bold"}]},{"type":"text","text":"see","marks":[{"type":"link","attrs":{"href":"https://e.org/a?b=1#c"}}]},{"type":"text","text":"!"}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a paper","marks":[{"type":"link","attrs":{"href":"quorvel://paper/12"}}]},{"type":"text","text":" and "},{"type":"text","text":"that","marks":[{"type":"link","attrs":{"href":"quorvel://note/7","title":"T"}}]}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"see","marks":[{"type":"link","attrs":{"href":"javascript:x"}}]},{"type":"text","text":" "},{"type":"text","text":"it","marks":[{"type":"link","attrs":{"href":"https://e.org/a_(b)"}}]}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"1. one"},{"type":"hardBreak"},{"type":"text","text":"- two"},{"type":"hardBreak"},{"type":"text","text":"==="}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a | b"},{"type":"hardBreak"},{"type":"text","text":"--- | ---"}]}])J",
      R"J([{"type":"heading","attrs":{"level":3},"content":[{"type":"text","text":"Section #"}]},{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"two"},{"type":"hardBreak"},{"type":"text","text":"lines"}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"`` "},{"type":"text","text":" pad ","marks":[{"type":"code"}]},{"type":"text","text":"tab\there"}]}])J",
      // What a later piece of the line holds decides these.
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a <b "},{"type":"text","text":"x","marks":[{"type":"bold"}]},{"type":"text","text":">"}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a!"},{"type":"text","text":"b","marks":[{"type":"link","attrs":{"href":"https://e.org"}}]}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"x["},{"type":"text","text":"b","marks":[{"type":"bold"}]},{"type":"text","text":"](https://e.org)"}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"US-$"},{"type":"text","text":"20","marks":[{"type":"bold"}]},{"type":"text","text":" or $x$ and 2*3, a_b ~ c \\ d `e`"}]}])J",
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a~"},{"type":"text","text":"b","marks":[{"type":"strike"}]},{"type":"text","text":"~c * d _"}]}])J",
  };
  for (const char* blocks : cases) {
    const Json document = Json::parse(blocks);
    EXPECT_EQ(blocksToMarkdown(document), notemd::checkedBlocksToMarkdown(document)) << blocks;
  }
}

// The documents that changed on save, each as the editor makes it.
TEST(NoteMarkdownRoundTrip, DocumentsThatChangedOnSave) {
  struct Case {
    const char* name;
    const char* blocks;
  } const cases[] = {
      {"link text holding an opening bracket",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"see [1","marks":[{"type":"link","attrs":{"href":"https://e.org"}}]}]}])J"},
      {"link text holding a closing bracket",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a]b","marks":[{"type":"link","attrs":{"href":"https://e.org"}}]}]}])J"},
      {"dollars around bold",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"costs US-$"},{"type":"text","text":"20","marks":[{"type":"bold"}]},{"type":"text","text":" or EUR-$"}]}])J"},
      {"an html-like span around bold",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"<b "},{"type":"text","text":"x","marks":[{"type":"bold"}]},{"type":"text","text":">"}]}])J"},
      {"two hard breaks",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"hardBreak"},{"type":"text","text":"b"}]}])J"},
      {"a hard break in a heading",
       R"J([{"type":"heading","attrs":{"level":2},"content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"b"}]}])J"},
      {"bold, italic and all three in a row, spaced",
       R"J([{"type":"paragraph","content":[{"type":"text","text":")","marks":[{"type":"bold"}]},{"type":"text","text":" "},{"type":"text","text":"a","marks":[{"type":"italic"}]},
           {"type":"text","text":" "},{"type":"text","text":"_","marks":[{"type":"bold"},{"type":"italic"},{"type":"strike"}]},{"type":"text","text":" z"}]}])J"},
      {"a link over a bracket between spaces",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a [ b","marks":[{"type":"link","attrs":{"href":"https://e.org"}}]}]}])J"},
      {"a link starting with a space",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"text","text":" b","marks":[{"type":"link","attrs":{"href":"https://e.org"}}]}]}])J"},
      {"a star between spaces after a break",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"* b"}]}])J"},
      {"a tilde before strike",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a~"},{"type":"text","text":"b","marks":[{"type":"strike"}]}]}])J"},
      {"a bang before a link",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a!"},{"type":"text","text":"b","marks":[{"type":"link","attrs":{"href":"https://e.org"}}]}]}])J"},
      {"a bracket in plain text before a link's close",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"x["},{"type":"text","text":"b","marks":[{"type":"bold"}]},{"type":"text","text":"](https://e.org)"}]}])J"},
      {"a wiki link with bold inside",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"a","marks":[{"type":"link","attrs":{"href":"quorvel://note/7"}}]},
           {"type":"text","text":"b","marks":[{"type":"link","attrs":{"href":"quorvel://note/7"}},{"type":"bold"}]}]}])J"},
      {"a tag at a line start holding stars",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"<b *x*>"}]}])J"},
      {"underscores around nested emphasis",
       R"J([{"type":"paragraph","content":[{"type":"text","text":"_","marks":[{"type":"italic"}]},{"type":"text","text":"_","marks":[{"type":"bold"},{"type":"italic"}]},
           {"type":"text","text":"__","marks":[{"type":"italic"}]}]}])J"},
  };
  for (const Case& each : cases) {
    const Json document = Json::parse(each.blocks);
    const QString written = blocksToMarkdown(document);
    EXPECT_EQ(roundTripPrint(markdownToBlocks(written)), roundTripPrint(document))
        << each.name << "\nwritten:\n"
        << written.toStdString();
  }
  // Bold ")" directly before italic "a" cannot close between punctuation and
  // a letter: the text stays whole, with no stray delimiters, and settles.
  const Json unwritable =
      Json::parse(R"J([{"type":"paragraph","content":[{"type":"text","text":")","marks":[{"type":"bold"}]},
      {"type":"text","text":"a","marks":[{"type":"italic"}]},{"type":"text","text":"_","marks":[{"type":"bold"},{"type":"italic"},{"type":"strike"}]},
      {"type":"text","text":"z"}]}])J");
  const QString unwritableText = blocksToMarkdown(unwritable);
  const Json unwritableRead = markdownToBlocks(unwritableText);
  EXPECT_EQ(roundTripPrint(withoutEmphasis(unwritableRead)), roundTripPrint(withoutEmphasis(unwritable)));
  EXPECT_EQ(blocksToMarkdown(unwritableRead), unwritableText);
  // A paragraph that starts with " * b" cannot keep its space (a line's
  // leading space means nothing in Markdown), but it stays a paragraph.
  const Json spaced = Json::parse(R"J([{"type":"paragraph","content":[{"type":"text","text":" * b"}]}])J");
  EXPECT_EQ(roundTripPrint(markdownToBlocks(blocksToMarkdown(spaced))),
            R"J([{"type":"paragraph","content":[{"type":"text","text":"* b"}]}])J");
  const Json broken = Json::parse(
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":" * b"}]}])J");
  EXPECT_EQ(
      roundTripPrint(markdownToBlocks(blocksToMarkdown(broken))),
      R"J([{"type":"paragraph","content":[{"type":"text","text":"a"},{"type":"hardBreak"},{"type":"text","text":"* b"}]}])J");
}

}  // namespace
}  // namespace quorvel
