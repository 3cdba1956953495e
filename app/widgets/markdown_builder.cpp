#include "widgets/markdown_builder.h"

#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextTable>

#include <md4c.h>

#include <algorithm>

namespace quorvel {

namespace {

QString attribute(const MD_ATTRIBUTE& a) { return QString::fromUtf8(a.text, qsizetype(a.size)); }

Qt::Alignment cellAlignment(MD_ALIGN align) {
  switch (align) {
    case MD_ALIGN_CENTER:
      return Qt::AlignHCenter;
    case MD_ALIGN_RIGHT:
      return Qt::AlignRight;
    case MD_ALIGN_LEFT:
    case MD_ALIGN_DEFAULT:
      break;
  }
  return Qt::AlignLeft;
}

}  // namespace

// A style's formats are made once a build: a font's every property is one of
// the format's, and copies of one format share them.
QTextCharFormat MarkdownBuilder::charFormat(const QuorvelTextStyle& style) {
  for (const auto& [known, format] : _charFormats)
    if (known == &style) return format;
  QTextCharFormat format;
  format.setFont(style.font(), QTextCharFormat::FontPropertiesAll);
  format.setForeground(style.colour);
  _charFormats.emplace_back(&style, format);
  return format;
}

QTextBlockFormat MarkdownBuilder::blockFormat(const QuorvelTextStyle& style, double bottom) {
  for (const auto& [known, space, format] : _blockFormats)
    if (known == &style && space == bottom) return format;
  QTextBlockFormat format;
  if (style.height) format.setLineHeight(*style.height * 100, QTextBlockFormat::ProportionalHeight);
  format.setBottomMargin(bottom);
  _blockFormats.emplace_back(&style, bottom, format);
  return format;
}

// A block format equal to one of the last few used is that one: copies of a
// format share its properties, so the steps of a note of thousands of list
// items or headings hold a few block formats, as a document's own collection
// of formats would, rather than one a block. Blocks repeat a handful of
// formats, so a short list, most recent first, finds them.
QTextBlockFormat MarkdownBuilder::recentBlockFormat(const QTextBlockFormat& format) {
  constexpr std::size_t kRecentFormats = 16;
  const auto known = std::find(_recentBlocks.begin(), _recentBlocks.end(), format);
  if (known != _recentBlocks.end()) {
    std::rotate(_recentBlocks.begin(), known, known + 1);
    return _recentBlocks.front();
  }
  if (_recentBlocks.size() == kRecentFormats) _recentBlocks.pop_back();
  _recentBlocks.insert(_recentBlocks.begin(), format);
  return format;
}

MarkdownBuilder::MarkdownBuilder(const MarkdownStyles& styles, QuorvelMarkdown* owner, LoadAsset loadAsset,
                                 TexRenderer* tex, std::vector<MarkdownItem>& items)
    : _styles(styles), _owner(owner), _loadAsset(std::move(loadAsset)), _tex(tex), _items(items) {}

// A document that never reached a record (a parse cut short) is the builder's to free.
MarkdownBuilder::~MarkdownBuilder() { delete _document; }

void MarkdownBuilder::parse(const QString& markdown) {
  const QByteArray utf8 = markdown.toUtf8();
  MD_PARSER parser{};
  parser.abi_version = 0;
  parser.flags = MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS | MD_FLAG_NOHTML;
  parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
    return static_cast<MarkdownBuilder*>(self)->enterBlock(type, detail);
  };
  parser.leave_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
    return static_cast<MarkdownBuilder*>(self)->leaveBlock(type, detail);
  };
  parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
    return static_cast<MarkdownBuilder*>(self)->enterSpan(type, detail);
  };
  parser.leave_span = [](MD_SPANTYPE type, void*, void* self) {
    return static_cast<MarkdownBuilder*>(self)->leaveSpan(type);
  };
  parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
    return static_cast<MarkdownBuilder*>(self)->onText(type, QString::fromUtf8(text, qsizetype(size)));
  };
  md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, this);
  flush();
}

int MarkdownBuilder::listIndent() const {
  return std::min(int(_lists.size()), QuorvelMarkdown::kMaxNestingDepth);
}

void MarkdownBuilder::openRun() {
  if (hasRun()) return;
  MarkdownTextSteps& steps = _steps.emplace();
  steps.defaultFont = _styles.paragraph.font();
  steps.indentWidth = kMarkdownListIndent;
  _stepsBlock = QTextBlockFormat();
  _fresh = true;
}

QTextCursor& MarkdownBuilder::documentCursor() {
  openRun();
  if (_steps) {
    _document = _steps->startDocument().release();
    _cursor = QTextCursor(_document);
    _cursor.beginEditBlock();
    _steps->play(_cursor);
    _steps.reset();
  }
  return _cursor;
}

void MarkdownBuilder::setBlock(const QTextBlockFormat& format, const QTextCharFormat& chars, bool item) {
  openRun();
  if (_steps) {
    using Kind = MarkdownTextSteps::Step::Kind;
    _steps->steps.push_back({item ? Kind::setItemBlock : Kind::setBlock, format, chars, {}});
    _stepsBlock = format;
    return;
  }
  _cursor.setBlockFormat(format);
  _cursor.setBlockCharFormat(chars);
  if (!item) _cursor.setCharFormat(chars);
}

void MarkdownBuilder::insertBlock(const QTextBlockFormat& format, const QTextCharFormat& chars) {
  openRun();
  if (_steps) {
    _steps->steps.push_back({MarkdownTextSteps::Step::Kind::insertBlock, format, chars, {}});
    _stepsBlock = format;
    ++_steps->length;
    return;
  }
  _cursor.insertBlock(format, chars);
}

void MarkdownBuilder::insertText(const QString& text, const QTextCharFormat& format) {
  openRun();
  if (_steps) {
    // Text in the format of the text before it joins it: the document holds
    // the same, and the steps one string fewer.
    std::vector<MarkdownTextSteps::Step>& steps = _steps->steps;
    if (!steps.empty() && steps.back().kind == MarkdownTextSteps::Step::Kind::text &&
        steps.back().chars == format)
      steps.back().text += text;
    else
      steps.push_back({MarkdownTextSteps::Step::Kind::text, {}, format, text});
    _steps->length += text.size();
    return;
  }
  _cursor.insertText(text, format);
}

QTextBlockFormat MarkdownBuilder::currentBlockFormat() const {
  return _steps ? _stepsBlock : _cursor.blockFormat();
}

void MarkdownBuilder::flush() {
  if (!hasRun()) return;
  if (_steps) {
    _items.emplace_back(MarkdownItem::Kind::text, std::move(*_steps));
    _steps.reset();
  } else {
    MarkdownTextSteps::finishRun(_cursor);
    _items.emplace_back(MarkdownItem::Kind::text, std::unique_ptr<QTextDocument>(_document));
  }
  // The document now belongs to its record; nothing may reach into it again.
  _document = nullptr;
  _cursor = QTextCursor();
  _table = nullptr;
  _inTableCell = false;
  _itemBlockOpen = false;
}

void MarkdownBuilder::startBlock(QTextBlockFormat format, const QTextCharFormat& chars) {
  openRun();
  if (!_lists.isEmpty()) format.setIndent(listIndent());
  if (_itemBlockOpen) {
    // The item's first block takes its paragraph or heading and keeps its marker.
    const QTextBlockFormat item = currentBlockFormat();
    if (item.hasProperty(kMarkdownBulletProperty))
      format.setProperty(kMarkdownBulletProperty, item.intProperty(kMarkdownBulletProperty));
  }
  format = recentBlockFormat(format);
  if (_itemBlockOpen) {
    setBlock(format, chars, true);
    _itemBlockOpen = false;
  } else if (_fresh) {
    setBlock(format, chars, false);
  } else {
    insertBlock(format, chars);
  }
  _fresh = false;
  _charStack = {chars};
}

void MarkdownBuilder::openListItem(bool task, bool checked) {
  const ListLevel level = _lists.isEmpty() ? ListLevel{} : _lists.last();
  QTextBlockFormat format = blockFormat(_styles.paragraph, 4);
  // A task item shows its box alone; a numbered item writes its number.
  if (!task && !level.ordered) {
    const bool ring = (listIndent() - 1) % 2 == 1;
    format.setProperty(kMarkdownBulletProperty, int(ring ? MarkdownBullet::ring : MarkdownBullet::disc));
  }
  _itemBlockOpen = false;
  startBlock(format, charFormat(_styles.paragraph));
  _itemBlockOpen = true;
  QString marker;
  if (level.ordered) marker = QStringLiteral("%1. ").arg(_lists.last().next++);
  if (task) marker += checked ? QStringLiteral("☑ ") : QStringLiteral("☐ ");
  if (!marker.isEmpty()) insertText(marker, currentFormat());
}

QTextCharFormat MarkdownBuilder::currentFormat() {
  return _charStack.isEmpty() ? charFormat(_styles.paragraph) : _charStack.last();
}

void MarkdownBuilder::insert(const QString& text, const QTextCharFormat& format) {
  openRun();
  if (_fresh && !_inTableCell) {
    // Text with no block of its own (it follows an image or a quote inside
    // an item, say) starts a paragraph; the spans around it stay open.
    const QList<QTextCharFormat> spans = _charStack;
    startBlock(blockFormat(_styles.paragraph), charFormat(_styles.paragraph));
    _charStack = spans;
  }
  _itemBlockOpen = false;
  insertText(text, format);
}

int MarkdownBuilder::enterBlock(int type, void* detail) {
  switch (MD_BLOCKTYPE(type)) {
    case MD_BLOCK_QUOTE: {
      flush();
      // Quotes nested beyond the deepest box share that box: hundreds of
      // boxes, each inset from the last, leave no width for the text.
      const bool box = _quoteBoxes.size() < QuorvelMarkdown::kMaxNestingDepth;
      _quoteBoxes.append(box);
      if (box) _items.emplace_back(MarkdownItem::Kind::quoteStart);
      break;
    }
    case MD_BLOCK_UL:
    case MD_BLOCK_OL: {
      ListLevel level;
      level.ordered = type == MD_BLOCK_OL;
      // Numbered items write their own numbers, so a list may start anywhere.
      if (level.ordered) level.next = int(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start);
      _lists.append(level);
      break;
    }
    case MD_BLOCK_LI: {
      const auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
      // Tight lists give their items' text without a paragraph block, so the
      // item's block opens here.
      openListItem(li->is_task != 0, li->is_task != 0 && li->task_mark != ' ');
      break;
    }
    case MD_BLOCK_H: {
      const unsigned level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
      const QuorvelTextStyle& style = level == 1 ? _styles.h1 : (level == 2 ? _styles.h2 : _styles.h3);
      QTextBlockFormat format = blockFormat(style, 6);
      format.setTopMargin(!hasRun() || _fresh ? 0 : 8);
      format.setHeadingLevel(int(level));
      startBlock(format, charFormat(style));
      break;
    }
    case MD_BLOCK_P:
      startBlock(blockFormat(_styles.paragraph), charFormat(_styles.paragraph));
      break;
    case MD_BLOCK_CODE:
      flush();
      _code.clear();
      _inCode = true;
      break;
    case MD_BLOCK_HR: {
      QTextBlockFormat format;
      format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                         QTextLength(QTextLength::PercentageLength, 100));
      format.setBottomMargin(8);
      startBlock(format, charFormat(_styles.paragraph));
      break;
    }
    case MD_BLOCK_TABLE: {
      const auto* table = static_cast<MD_BLOCK_TABLE_DETAIL*>(detail);
      QTextTableFormat format;
      format.setBorder(1);
      format.setBorderBrush(_styles.border);
      format.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
      format.setBorderCollapse(true);
      format.setCellSpacing(0);
      format.setCellPadding(6);
      format.setBottomMargin(8);
      QTextCursor& c = documentCursor();
      if (!_fresh) c.insertBlock();
      _fresh = false;
      _itemBlockOpen = false;
      _table = c.insertTable(int(std::max(1u, table->head_row_count + table->body_row_count)),
                             int(std::max(1u, table->col_count)), format);
      _row = -1;
      break;
    }
    case MD_BLOCK_TR:
      ++_row;
      _column = -1;
      break;
    case MD_BLOCK_TH:
    case MD_BLOCK_TD: {
      ++_column;
      if (_table && _row < _table->rows() && _column < _table->columns()) {
        _cursor = _table->cellAt(_row, _column).firstCursorPosition();
        QTextBlockFormat alignment = _cursor.blockFormat();
        alignment.setAlignment(cellAlignment(static_cast<MD_BLOCK_TD_DETAIL*>(detail)->align));
        _cursor.setBlockFormat(alignment);
        QTextCharFormat chars = charFormat(_styles.paragraph);
        if (type == MD_BLOCK_TH) chars.setFontWeight(600);
        _charStack = {chars};
        _inTableCell = true;
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

int MarkdownBuilder::leaveBlock(int type, void*) {
  switch (MD_BLOCKTYPE(type)) {
    case MD_BLOCK_QUOTE:
      flush();
      if (!_quoteBoxes.isEmpty() && _quoteBoxes.takeLast()) _items.emplace_back(MarkdownItem::Kind::quoteEnd);
      break;
    case MD_BLOCK_UL:
    case MD_BLOCK_OL:
      if (!_lists.isEmpty()) _lists.removeLast();
      _itemBlockOpen = false;
      break;
    case MD_BLOCK_LI:
      _itemBlockOpen = false;
      break;
    case MD_BLOCK_CODE: {
      _inCode = false;
      if (_code.endsWith(QLatin1Char('\n'))) _code.chop(1);
      MarkdownTextSteps steps;
      steps.defaultFont = _styles.codeBlock.font();
      steps.run = false;
      steps.length = _code.size();
      steps.steps.push_back({MarkdownTextSteps::Step::Kind::text, {}, charFormat(_styles.codeBlock), _code});
      _items.emplace_back(MarkdownItem::Kind::code, std::move(steps));
      break;
    }
    case MD_BLOCK_TABLE: {
      _table = nullptr;
      _inTableCell = false;
      _cursor.movePosition(QTextCursor::End);
      // The block after the table is the next paragraph's.
      _fresh = true;
      _charStack = {charFormat(_styles.paragraph)};
      if (!_imagesAfterTable.isEmpty()) {
        flush();
        for (const auto& [id, alt] : std::as_const(_imagesAfterTable)) addAssetImage(id, alt);
        _imagesAfterTable.clear();
      }
      break;
    }
    default:
      break;
  }
  return 0;
}

// The format of an emphasis span inside text of `outer`, made once for each
// outer format and kind of span: every bold span of a note then shares one
// format, as its document's own collection of formats would, and the steps
// kept for records not yet written hold a handful of formats rather than one
// a span. The outer formats are shared the same way, so most of them compare
// by identity.
QTextCharFormat MarkdownBuilder::spanFormat(int type, const QTextCharFormat& outer) {
  for (const auto& [kind, known, format] : _spanFormats)
    if (kind == type && known == outer) return format;
  QTextCharFormat format = outer;
  switch (MD_SPANTYPE(type)) {
    case MD_SPAN_EM:
      format.setFontItalic(true);
      break;
    case MD_SPAN_STRONG:
      format.setFontWeight(600);
      break;
    case MD_SPAN_DEL:
      format.setFontStrikeOut(true);
      break;
    case MD_SPAN_U:
      format.setFontUnderline(true);
      break;
    default:
      break;
  }
  // Outer formats differ by link, so the list is kept short.
  constexpr std::size_t kSpanFormats = 32;
  if (_spanFormats.size() == kSpanFormats) _spanFormats.erase(_spanFormats.begin());
  _spanFormats.emplace_back(type, outer, format);
  return format;
}

int MarkdownBuilder::enterSpan(int type, void* detail) {
  QTextCharFormat format = currentFormat();
  switch (MD_SPANTYPE(type)) {
    case MD_SPAN_EM:
    case MD_SPAN_STRONG:
    case MD_SPAN_DEL:
    case MD_SPAN_U:
      format = spanFormat(type, format);
      break;
    case MD_SPAN_CODE:
      if (!_codeSpanFormat) {
        _codeSpanFormat = charFormat(_styles.code);
        _codeSpanFormat->setBackground(_styles.codeBackground);
      }
      format = *_codeSpanFormat;
      break;
    case MD_SPAN_A: {
      const QString href = attribute(static_cast<MD_SPAN_A_DETAIL*>(detail)->href);
      format = charFormat(_styles.link);
      format.setBackground(_styles.linkBackground);
      format.setAnchor(true);
      format.setAnchorHref(href);
      _links.append(href);
      break;
    }
    case MD_SPAN_IMG:
      _image = attribute(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src);
      _alt.clear();
      break;
    case MD_SPAN_LATEXMATH:
    case MD_SPAN_LATEXMATH_DISPLAY:
      _math = QString();
      _mathDisplay = type == MD_SPAN_LATEXMATH_DISPLAY;
      break;
    default:
      break;
  }
  _charStack.append(format);
  return 0;
}

int MarkdownBuilder::leaveSpan(int type) {
  if (!_charStack.isEmpty()) _charStack.removeLast();
  if (type == MD_SPAN_IMG && _image) {
    const QString src = *_image;
    _image.reset();
    image(src, _alt.trimmed());
  } else if ((type == MD_SPAN_LATEXMATH || type == MD_SPAN_LATEXMATH_DISPLAY) && _math) {
    const QString source = *_math;
    _math.reset();
    math(source, _mathDisplay);
  }
  return 0;
}

void MarkdownBuilder::image(const QString& src, const QString& alt) {
  if (const auto id = noteAssetId(src)) {
    if (_table) {
      _imagesAfterTable.append({*id, alt});
      return;
    }
    // The image stands on its own between the runs of text around it.
    flush();
    addAssetImage(*id, alt);
    return;
  }
  // Images from elsewhere are never fetched.
  insert(alt.isEmpty() ? QStringLiteral("External image") : alt, currentFormat());
}

void MarkdownBuilder::addAssetImage(const QString& id, const QString& alt) {
  MarkdownItem& item = _items.emplace_back(MarkdownItem::Kind::image);
  item.image = new NoteAssetImage(id, alt, _loadAsset, _owner);
}

void MarkdownBuilder::math(const QString& source, bool display) {
  const QString dollars = display ? QStringLiteral("$$") : QStringLiteral("$");
  const QString trimmed = source.trimmed();
  // Empty math, and inline math across a line break, stay ordinary text.
  if (trimmed.isEmpty() || (!display && source.contains(QLatin1Char('\n')))) {
    insert(dollars + source + dollars, currentFormat());
    return;
  }
  const QTextCharFormat format = currentFormat();
  const auto rendered =
      _tex ? _tex->render(trimmed, display, format.font(), format.foreground().color()) : std::nullopt;
  if (!rendered) {
    insert(trimmed, spanFormat(MD_SPAN_EM, format));
    return;
  }
  // The formula goes into the current run, which may not have begun yet,
  // and is written into its document.
  insert(QString(), format);
  documentCursor();
  const QString name = QStringLiteral("tex:%1").arg(++_images);
  _document->addResource(QTextDocument::ImageResource, QUrl(name), *rendered);
  QTextImageFormat image;
  image.setName(name);
  image.setWidth(rendered->width() / rendered->devicePixelRatio());
  image.setHeight(rendered->height() / rendered->devicePixelRatio());
  image.setVerticalAlignment(QTextCharFormat::AlignMiddle);
  if (display) {
    QTextBlockFormat centred = _cursor.blockFormat();
    const QTextBlockFormat paragraph = centred;
    centred.setAlignment(Qt::AlignHCenter);
    centred.setTopMargin(6);
    centred.setBottomMargin(6);
    centred.clearProperty(kMarkdownBulletProperty);
    _cursor.insertBlock(centred);
    _cursor.insertImage(image);
    QTextBlockFormat after = paragraph;
    after.clearProperty(kMarkdownBulletProperty);
    _cursor.insertBlock(after, format);
  } else {
    _cursor.insertImage(image);
  }
}

int MarkdownBuilder::onText(int type, const QString& text) {
  if (_inCode) {
    _code += text;
    return 0;
  }
  if (_image) {
    _alt += text;
    return 0;
  }
  if (_math) {
    *_math += type == MD_TEXT_SOFTBR ? QStringLiteral("\n") : text;
    return 0;
  }
  switch (MD_TEXTTYPE(type)) {
    case MD_TEXT_ENTITY:
      insert(QTextDocumentFragment::fromHtml(text).toPlainText(), currentFormat());
      break;
    case MD_TEXT_NULLCHAR:
      insert(QString(QChar(0xFFFD)), currentFormat());
      break;
    case MD_TEXT_BR:
      insert(QString(QChar::LineSeparator), currentFormat());
      break;
    case MD_TEXT_SOFTBR:
      insert(QStringLiteral(" "), currentFormat());  // single line breaks read as spaces
      break;
    default:
      // Normal text, code, and HTML (shown as written, never interpreted).
      insert(text, currentFormat());
      break;
  }
  return 0;
}

}  // namespace quorvel
