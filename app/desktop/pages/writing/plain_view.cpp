/*
 * Turns stored writing content into a read-only, selectable rich text view. parsePlainDocument()
 * looks at the first visible character to choose JSON, markup or plain text, and produces a flat
 * list of blocks; nesting survives as a list depth or a quote flag. build() hands the blocks in
 * order to a writer that fills a new QTextDocument, and the view then swaps that document in.
 * Quote bars and rules are not text: the writer marks their blocks with a property, and paintEvent
 * draws them over the finished page. The painted positions repeat the margins set in build() and
 * the writer, so they have to change together.
 */
#include "desktop/pages/writing/plain_view.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>

#include <algorithm>
#include <limits>

#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "models/json.h"
#include "models/json_reading.h"
#include "models/outside_json.h"

namespace quorvel {
namespace {

using namespace staticview;

// A missing or non-string type gives an empty string, which matches no known kind, so callers
// treat the node as unknown.
QString staticType(const Json& node) {
  const auto it = node.find("type");
  return it != node.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// Strings come back bare, without JSON quotes, and null gives empty text. Other values are written
// as JSON, so a list of keys reads as ["a","b"].
QString staticText(const Json& value) {
  if (value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (value.is_null()) return {};
  return QString::fromStdString(value.dump());
}

// Returns null for a missing key, for missing attributes and for attributes that are not an
// object, so callers have one case to test.
Json staticAttr(const Json& node, const char* key) {
  const auto attrs = node.find("attrs");
  if (attrs == node.end() || !attrs->is_object()) return Json();
  const auto it = attrs->find(key);
  return it == attrs->end() ? Json() : *it;
}

// Returns a reference into the node, or to a shared empty array when there is no content list. The
// node has to outlive the result, so do not pass a temporary.
const Json& staticChildren(const Json& node) {
  static const Json none = Json::array();
  const auto it = node.find("content");
  return it != node.end() && it->is_array() ? *it : none;
}

bool hasMark(const Json& node, const char* type) {
  const auto marks = node.find("marks");
  if (marks == node.end() || !marks->is_array()) return false;
  for (const Json& mark : *marks) {
    if (mark.is_object() && staticType(mark) == QLatin1String(type)) return true;
  }
  return false;
}

// Flattens inline content in reading order. A node of an unknown kind adds nothing itself, but its
// children are still read, so text inside it is not lost.
void appendRuns(const Json& nodes, QList<PlainRun>& runs) {
  if (!nodes.is_array()) return;
  for (const Json& node : nodes) {
    if (!node.is_object()) continue;
    const QString type = staticType(node);
    if (type == QLatin1String("text")) {
      runs.append(PlainRun{staticText(node.contains("text") ? node["text"] : Json()), hasMark(node, "bold"),
                           hasMark(node, "italic"), hasMark(node, "code"), hasMark(node, "link"), false});
    } else if (type == QLatin1String("citation")) {
      const Json label = staticAttr(node, "label");
      const Json keys = staticAttr(node, "keys");
      // The citation text falls back in steps: a label that is not empty, then the keys, then the
      // bare word.
      QString text = QStringLiteral("citation");
      if (!label.is_null() && !staticText(label).isEmpty())
        text = staticText(label);
      else if (!keys.is_null())
        text = staticText(keys);
      PlainRun run;
      run.text = text;
      run.citation = true;
      runs.append(run);
    } else if (type == QLatin1String("hardBreak")) {
      // The break travels as a newline inside the run; the writer later turns it into a line
      // separator, so the block is not split.
      runs.append(PlainRun{QStringLiteral("\n")});
    } else if (type == QLatin1String("writingImage")) {
      PlainRun run;
      run.text = QStringLiteral("[image]");
      run.italic = true;
      runs.append(run);
    } else {
      appendRuns(staticChildren(node), runs);
    }
  }
}

QList<PlainRun> runsOf(const Json& node) {
  QList<PlainRun> runs;
  appendRuns(staticChildren(node), runs);
  return runs;
}

// Joins the text of nested nodes with single spaces, so two paragraphs "a" and "b" in one cell
// read "a b". Marks are dropped.
QString cellText(const Json& node) {
  const QString type = staticType(node);
  if (type == QLatin1String("text")) return staticText(node.contains("text") ? node["text"] : Json());
  if (type == QLatin1String("citation")) return staticText(staticAttr(node, "label"));
  QStringList parts;
  for (const Json& child : staticChildren(node)) {
    if (child.is_object()) parts << cellText(child);
  }
  return parts.join(QLatin1Char(' '));
}

// The result is optional so that the caller picks the default; a heading level and a list start
// both fall back to 1.
std::optional<qint64> numberAttr(const Json& node, const char* key) {
  // A member's document may hold any number: one past qint64 reads as absent.
  return jsonNumber(staticAttr(node, key));
}

// Walks the tree depth first and appends blocks in document order. depth counts the lists around a
// node and sets the indent; quote is set by a blockquote and handed down. Just paragraphs and
// table rows store the quote flag. Unknown containers are passed through to their children.
void readNode(const Json& node, int depth, bool quote, QList<PlainBlock>& out) {
  if (!node.is_object()) return;
  const QString type = staticType(node);
  const Json& children = staticChildren(node);
  if (type == QLatin1String("doc")) {
    for (const Json& child : children) readNode(child, depth, quote, out);
  } else if (type == QLatin1String("paragraph")) {
    out.append(PlainParagraph{runsOf(node), quote});
  } else if (type == QLatin1String("heading")) {
    // The clamp keeps the level within the writer's table of four sizes: 0 becomes 1, 7 becomes 4,
    // and a missing level reads as 1.
    const int level = static_cast<int>(std::clamp<qint64>(numberAttr(node, "level").value_or(1), 1, 4));
    out.append(PlainHeading{level, runsOf(node)});
  } else if (type == QLatin1String("blockquote")) {
    for (const Json& child : children) readNode(child, depth, true, out);
  } else if (type == QLatin1String("bulletList") || type == QLatin1String("orderedList")) {
    const bool bullet = type == QLatin1String("bulletList");
    qint64 number = numberAttr(node, "start").value_or(1);
    for (const Json& item : children) {
      if (!item.is_object()) continue;
      // The first direct paragraph of an item carries the marker. Everything else in it, such as a
      // second paragraph or a nested list, is read one level deeper without that marker.
      bool marked = false;
      for (const Json& child : staticChildren(item)) {
        if (!marked && child.is_object() && staticType(child) == QLatin1String("paragraph")) {
          marked = true;
          // The number is counted even for a bulleted list, where it is not shown. An ordered list
          // starting at 3 gives "3." and "4." for its first two items.
          out.append(PlainListItem{bullet ? QStringLiteral("•") : QStringLiteral("%1.").arg(number), depth,
                                   runsOf(child)});
        } else {
          readNode(child, depth + 1, quote, out);
        }
      }
      // A list may start at the largest number: the items after it keep it.
      if (number < std::numeric_limits<qint64>::max()) ++number;
    }
  } else if (type == QLatin1String("codeBlock")) {
    QString text;
    // Joins the runs into one string, which drops the marks and keeps line breaks as newlines.
    for (const PlainRun& run : runsOf(node)) text += run.text;
    out.append(PlainCode{text});
  } else if (type == QLatin1String("horizontalRule")) {
    out.append(PlainRule{});
  } else if (type == QLatin1String("table")) {
    for (const Json& row : children) {
      if (!row.is_object()) continue;
      QStringList cells;
      for (const Json& cell : staticChildren(row)) {
        if (cell.is_object()) cells << cellText(cell);
      }
      // A table row becomes one ordinary paragraph with its cells side by side: "a" and "b" read
      // as "a  |  b".
      out.append(PlainParagraph{{PlainRun{cells.join(QStringLiteral("  |  "))}}, quote});
    }
  } else {
    for (const Json& child : children) readNode(child, depth, quote, out);
  }
}

QList<PlainBlock> paragraphsOf(const QString& text) {
  // The whitespace between the two newlines may hold further newlines, so several blank lines
  // count as one break. A single newline does not match and stays inside its paragraph.
  static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"));
  QList<PlainBlock> out;
  for (const QString& piece : text.split(blankLine)) {
    const QString trimmed = piece.trimmed();
    // Pieces with nothing but whitespace are dropped, so blank content gives an empty list, which
    // the view shows as an empty document.
    if (!trimmed.isEmpty()) out.append(PlainParagraph{{PlainRun{trimmed}}, false});
  }
  return out;
}

// Marks the blocks the view paints decorations for.
enum BlockDecoration { noDecoration = 0, quoteBar = 1, ruleLine = 2 };
// Custom properties start at UserProperty, clear of Qt's own. A block without the property reads
// as 0, which is noDecoration, so ordinary blocks need no mark.
constexpr int kDecorationProperty = QTextFormat::UserProperty + 1;

// Writes the parsed blocks into a document at its cursor, each in the style
// of its kind. The cursor starts in the document's one empty block, which
// the first block written takes.
class PlainDocumentWriter {
 public:
  PlainDocumentWriter(QTextDocument* document, const QuorvelTokens& tokens, const QuorvelType& type)
      : _cursor(document), _tokens(tokens), _type(type), _reading(type.serif(15, TextArgs{.height = 1.65})) {}

  void emptyMessage(const QString& text) {
    const QuorvelTextStyle style = _type.bodySecondary();
    QTextBlockFormat format;
    format.setAlignment(Qt::AlignHCenter);
    nextBlock(format, charFormat(style));
    _cursor.insertText(text, charFormat(style));
  }

  // The helpers take the format by reference and may change its bottom margin, so the margin is
  // read back after the call: 12 by default, 8 after a heading, 18 after a rule. writeCode() uses
  // that value as the space above its box.
  void write(const PlainBlock& block) {
    QTextBlockFormat format;
    format.setBottomMargin(12);
    if (const auto* heading = std::get_if<PlainHeading>(&block)) {
      writeHeading(*heading, format);
    } else if (const auto* paragraph = std::get_if<PlainParagraph>(&block)) {
      writeParagraph(*paragraph, format);
    } else if (const auto* item = std::get_if<PlainListItem>(&block)) {
      writeListItem(*item, format);
    } else if (const auto* code = std::get_if<PlainCode>(&block)) {
      writeCode(*code);
    } else if (std::holds_alternative<PlainRule>(block)) {
      writeRule(format);
    }
    _spaceBelowBlock = std::holds_alternative<PlainCode>(block) ? 0 : format.bottomMargin();
  }

 private:
  static QTextCharFormat charFormat(const QuorvelTextStyle& style) {
    QTextCharFormat format;
    format.setFont(style.font());
    format.setForeground(style.colour);
    return format;
  }
  static void lineHeight(QTextBlockFormat& format, const QuorvelTextStyle& style) {
    format.setLineHeight(style.lineHeight(), QTextBlockFormat::FixedHeight);
  }
  // A block of one pixel's height, for what only draws (a rule) or holds
  // the place before a box.
  QTextCharFormat tinyFormat() const {
    QTextCharFormat tiny = charFormat(_reading);
    QFont font = tiny.font();
    font.setPixelSize(1);
    tiny.setFont(font);
    return tiny;
  }

  // While _firstBlock is set, the cursor already stands in an empty block, which is restyled
  // instead of adding another. Inserting there would leave a blank line above the text.
  void nextBlock(const QTextBlockFormat& format, const QTextCharFormat& chars) {
    if (_firstBlock) {
      _cursor.setBlockFormat(format);
      _cursor.setBlockCharFormat(chars);
      _firstBlock = false;
    } else {
      _cursor.insertBlock(format, chars);
    }
  }

  void insertRuns(const QList<PlainRun>& runs, const QuorvelTextStyle& base) {
    for (const PlainRun& run : runs) {
      QTextCharFormat format = charFormat(base);
      QString text = run.text;
      // Setting the font replaces the whole font of the format, so this has to come before the
      // bold, italic and underline settings below, which would otherwise be overwritten.
      if (run.citation || run.code) {
        QFont mono = _type.mono(run.citation ? 12 : 13).font();
        // Citations and code inside a heading take its heavier weight from the base style, even
        // when the run itself is not bold.
        if (run.bold || base.weight >= 600) mono.setWeight(QFont::DemiBold);
        format.setFont(mono);
        format.setBackground(_tokens.fill);
      }
      if (run.citation) {
        format.setForeground(_tokens.accent);
        // The spaces lie inside the filled background and act as padding around the label.
        text = QLatin1Char(' ') + text + QLatin1Char(' ');
      }
      if (run.bold) format.setFontWeight(QFont::DemiBold);
      if (run.italic) format.setFontItalic(true);
      if (run.link) {
        format.setForeground(_tokens.accent);
        format.setFontUnderline(true);
      }
      // Line breaks inside a block stay inside it.
      _cursor.insertText(text.replace(QLatin1Char('\n'), QChar::LineSeparator), format);
    }
  }

  void writeHeading(const PlainHeading& heading, QTextBlockFormat& format) {
    static const double sizes[] = {22, 18, 15, 14};
    // The index relies on a level from 1 to 4, which readNode() ensures by clamping. Any new
    // source of headings has to keep to that range.
    const QuorvelTextStyle style =
        _type.sans(sizes[heading.level - 1], TextArgs{.colour = _tokens.ink, .height = 1.3, .weight = 600});
    format.setTopMargin(10);
    format.setBottomMargin(8);
    format.setHeadingLevel(heading.level);
    lineHeight(format, style);
    nextBlock(format, charFormat(style));
    insertRuns(heading.runs, style);
  }

  void writeParagraph(const PlainParagraph& paragraph, QTextBlockFormat& format) {
    lineHeight(format, _reading);
    if (paragraph.quote) {
      format.setLeftMargin(15);  // the bar and the space after it
      format.setProperty(kDecorationProperty, quoteBar);
    }
    nextBlock(format, charFormat(_reading));
    insertRuns(paragraph.runs, _reading);
  }

  void writeListItem(const PlainListItem& item, QTextBlockFormat& format) {
    lineHeight(format, _reading);
    const double indent = 18.0 * item.depth;
    // Makes a hanging indent: the left margin places the text, and the negative first-line indent
    // pulls the marker back by 22. At depth 1 the text stands at 40 and the marker at 18. The tab
    // stop brings the first line level with the wrapped ones.
    format.setLeftMargin(indent + 22);
    format.setTextIndent(-22);
    format.setTabPositions({QTextOption::Tab(22, QTextOption::LeftTab)});
    nextBlock(format, charFormat(_reading));
    _cursor.insertText(item.marker + QLatin1Char('\t'), charFormat(_reading));
    insertRuns(item.runs, _reading);
  }

  // Puts the code into a frame, so that background and padding surround all its lines as one box.
  // The frame carries its own margins, which is why this takes no block format from write().
  void writeCode(const PlainCode& code) {
    const QuorvelTextStyle style =
        _type.mono(12.5, TextArgs{.colour = _tokens.inkSecondary, .height = 1.5, .weight = 500});
    QTextFrameFormat box;
    box.setBackground(_tokens.fill);
    box.setPadding(12);
    // The layout drops the bottom margin of a block followed by a frame.
    box.setTopMargin(_spaceBelowBlock);
    box.setBottomMargin(12);
    box.setBorder(0);
    // The flag is also set straight after another box, so of two code blocks in a row the second
    // passes here too, and the block between them is flattened to no height.
    if (_firstBlock) {
      // The document's first block stays before the box: it takes no room.
      QTextBlockFormat none;
      none.setLineHeight(0, QTextBlockFormat::FixedHeight);
      _cursor.setBlockFormat(none);
      _cursor.setBlockCharFormat(tinyFormat());
      _firstBlock = false;
    }
    _cursor.insertFrame(box);
    QTextBlockFormat inner;
    lineHeight(inner, style);
    // insertFrame() leaves the cursor inside the new frame, so this format and the text below
    // belong to the box.
    _cursor.setBlockFormat(inner);
    QString text = code.text;
    _cursor.insertText(text.replace(QLatin1Char('\n'), QChar::LineSeparator), charFormat(style));
    // Past the box the document holds an empty block already: the next
    // block takes it, so the box is not followed by an empty line.
    _cursor.movePosition(QTextCursor::End);
    _firstBlock = true;
  }

  void writeRule(QTextBlockFormat& format) {
    format.setProperty(kDecorationProperty, ruleLine);
    format.setTopMargin(6);
    format.setBottomMargin(18);
    // The block holds no text and is one pixel high; it reserves the place where paintEvent draws
    // the line.
    format.setLineHeight(1, QTextBlockFormat::FixedHeight);
    nextBlock(format, tinyFormat());
  }

  QTextCursor _cursor;
  const QuorvelTokens& _tokens;
  const QuorvelType& _type;
  const QuorvelTextStyle _reading;
  // True while the cursor stands in an empty block that the next block may take: at the start of
  // the document and after each code box.
  bool _firstBlock = true;
  // The space under the block just written, when it is a block (not a box).
  double _spaceBelowBlock = 0;
};

}  // namespace

// Leading whitespace is skipped to find the deciding character, but the content itself is passed
// on uncut. Text that merely starts with a brace and does not parse is shown whole as one
// paragraph, so nothing is lost.
QList<PlainBlock> parsePlainDocument(const QString& content) {
  qsizetype first = 0;
  while (first < content.size() && content.at(first).isSpace()) ++first;
  if (first < content.size() && content.at(first) == QLatin1Char('{')) {
    // Nested deeper than outside JSON may be, it is read as text like any
    // other unreadable JSON.
    const std::optional<Json> parsed = tryParseOutsideJson(content.toUtf8());
    if (!parsed) return {PlainParagraph{{PlainRun{content}}, false}};
    QList<PlainBlock> out;
    readNode(*parsed, 0, false, out);
    return out;
  }
  if (first < content.size() && content.at(first) == QLatin1Char('<')) {
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    // A tag turns into a space, so words on either side of it do not run together. Paragraphs
    // still come from blank lines alone: "<p>a</p>", a blank line and "<p>b</p>" give two
    // paragraphs, "a" and "b".
    return paragraphsOf(QString(content).replace(tag, QStringLiteral(" ")));
  }
  return paragraphsOf(content);
}

// Gives one line for each block that holds text; a rule adds none, while an empty paragraph adds
// an empty line. Citations are left out, and list markers are not included because they are not
// part of the runs.
QString plainDocumentText(const QList<PlainBlock>& blocks) {
  QStringList lines;
  const auto runsText = [](const QList<PlainRun>& runs) {
    QString text;
    for (const PlainRun& run : runs) {
      if (!run.citation) text += run.text;
    }
    return text;
  };
  for (const PlainBlock& block : blocks) {
    if (const auto* p = std::get_if<PlainParagraph>(&block))
      lines << runsText(p->runs);
    else if (const auto* h = std::get_if<PlainHeading>(&block))
      lines << runsText(h->runs);
    else if (const auto* l = std::get_if<PlainListItem>(&block))
      lines << runsText(l->runs);
    else if (const auto* c = std::get_if<PlainCode>(&block))
      lines << c->text;
  }
  return lines.join(QLatin1Char('\n'));
}

PlainDocumentView::PlainDocumentView(const QString& content, QWidget* parent) : QTextEdit(parent) {
  setReadOnly(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::NoFrame);
  setAccessibleName(tr("Document"));
  setContent(content);
}

void PlainDocumentView::setContent(const QString& content) {
  _content = content;
  build();
}

// Colours and fonts are written into the document's formats, so a theme change needs a rebuild
// from the stored content; a repaint would keep the old ones.
bool PlainDocumentView::event(QEvent* event) {
  if (event->type() == ThemeChangeEvent::eventType()) build();
  return QTextEdit::event(event);
}

// Builds a complete new document off screen and swaps it in at the end. It starts from _content
// each time, so it can be run again whenever the content or the theme changes.
void PlainDocumentView::build() {
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  const QuorvelType type = QuorvelType::of(this);
  const QList<PlainBlock> blocks = parsePlainDocument(_content);
  _empty = blocks.isEmpty();

  // QTextDocument lays a long document out as far as the view shows it and
  // the rest while it is idle.
  auto* document = new QTextDocument(this);
  // Nothing is typed into this document, so the writer's insertions need no undo history.
  document->setUndoRedoEnabled(false);
  document->setDocumentMargin(0);
  QTextFrameFormat root = document->rootFrame()->frameFormat();
  // paintEvent repeats the left margin as 56 and both sides together as 112; the top margin is
  // also the minimum that centreEmptyMessage() keeps.
  root.setLeftMargin(56);
  root.setRightMargin(56);
  root.setTopMargin(28);
  root.setBottomMargin(40);
  document->rootFrame()->setFrameFormat(root);

  QPalette colours = palette();
  colours.setColor(QPalette::Base, tokens.surface);
  colours.setColor(QPalette::Text, tokens.ink);
  colours.setColor(QPalette::Highlight, withAlpha(tokens.accent, 0.25));
  colours.setColor(QPalette::HighlightedText, tokens.ink);
  setPalette(colours);
  viewport()->setAutoFillBackground(true);

  // The writer keeps references to the tokens and the type, so both have to outlive it, as these
  // locals do.
  PlainDocumentWriter writer(document, tokens, type);
  if (_empty) writer.emptyMessage(tr("This document is empty."));
  for (const PlainBlock& block : blocks) writer.write(block);
  // The editor deletes the document it replaces when it is the editor's child.
  setDocument(document);
  // Keys still select, but nothing can be typed, so no caret blinks in the
  // text. The width belongs to the document's layout, so it is set anew.
  setCursorWidth(0);
  // This has to follow setDocument(), because it measures and changes the document the view
  // currently holds.
  centreEmptyMessage();
  viewport()->update();
}

void PlainDocumentView::resizeEvent(QResizeEvent* event) {
  // The base class goes first, so the document is laid out for the new width before the message is
  // measured.
  QTextEdit::resizeEvent(event);
  centreEmptyMessage();
}

// Centres by raising the top margin of the root frame: a viewport 400 high and a line of 20 give
// 190. In a very low viewport the margin stops at 28. With real content it returns at once,
// leaving the margins from build() alone.
void PlainDocumentView::centreEmptyMessage() {
  if (!_empty) return;
  QTextFrame* root = document()->rootFrame();
  QTextFrameFormat format = root->frameFormat();
  const double line = document()->firstBlock().layout()->boundingRect().height();
  format.setTopMargin(std::max(28.0, (viewport()->height() - line) / 2));
  root->setFrameFormat(format);
}

void PlainDocumentView::paintEvent(QPaintEvent* event) {
  // The text is painted first and the decorations go on top of it.
  QTextEdit::paintEvent(event);
  const QuorvelTokens& tokens = QuorvelTokens::of(this);
  QPainter painter(viewport());
  // Block positions are in document coordinates; subtracting the scroll values moves them into the
  // viewport.
  const QPointF offset(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
  const QRect visible = viewport()->rect();
  QAbstractTextDocumentLayout* layout = document()->documentLayout();
  const double textWidth = document()->textWidth() > 0 ? document()->textWidth() : viewport()->width();
  // From the first block shown to the last, so that painting never lays
  // out what is below the view.
  for (QTextBlock block = cursorForPosition(QPoint(0, 0)).block(); block.isValid(); block = block.next()) {
    const QRectF rect = layout->blockBoundingRect(block).translated(offset);
    // Blocks are visited from top to bottom, so the first one that starts below the view ends the
    // walk.
    if (rect.top() > visible.bottom()) break;
    const int decoration = block.blockFormat().intProperty(kDecorationProperty);
    if (decoration == noDecoration || rect.bottom() < visible.top()) continue;
    if (decoration == quoteBar) {
      // Beside the block's lines, not its margins.
      const QTextLayout* lines = block.layout();
      const QRectF text = lines->boundingRect().translated(lines->position() + offset);
      // The bar starts at the root margin and is 3 wide. Quoted text is indented by 15, which
      // leaves 12 between them.
      painter.fillRect(QRectF(56, text.top(), 3, text.height()), tokens.border);
    } else if (decoration == ruleLine) {
      // The offset of 6 matches the top margin writeRule() sets. With a text width of 700 the line
      // is 588 wide, running from margin to margin.
      painter.fillRect(QRectF(56, rect.top() + 6, textWidth - 112, 1), tokens.divider);
    }
  }
}

}  // namespace quorvel

#include "moc_plain_view.cpp"
