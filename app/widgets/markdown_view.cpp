#include "widgets/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextList>
#include <QTextTable>
#include <QTimer>
#include <QVBoxLayout>

#include <md4c.h>

#include <cmath>

#include "design/paint.h"
#include "widgets/standard_controls.h"
#include "widgets/text_label.h"

namespace quorvel {

// --- Addresses -----------------------------------------------------------------------------------

std::optional<MarkdownLink> markdownLink(const QString& address) {
  static const QRegularExpression pattern(QStringLiteral("^quorvel://(paper|note)/(.+)$"));
  const auto match = pattern.match(address);
  if (!match.hasMatch()) return std::nullopt;
  return MarkdownLink{match.captured(1), match.captured(2)};
}

std::optional<QString> noteAssetId(const QString& address) {
  static const QRegularExpression pattern(QStringLiteral("^quorvel://note-asset/([0-9a-f-]{36})$"));
  const auto match = pattern.match(address);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1);
}

namespace {

// Lays nothing out: math shows as its source until a typesetter is installed.
class SourceTexRenderer final : public TexRenderer {
 public:
  std::optional<QImage> render(const QString&, bool, const QFont&, const QColor&) override {
    return std::nullopt;
  }
};

std::shared_ptr<TexRenderer>& defaultTex() {
  static auto* renderer = new std::shared_ptr<TexRenderer>(std::make_shared<SourceTexRenderer>());
  return *renderer;
}

// --- Segment views -----------------------------------------------------------------------------

// A run of text blocks, shrinking to its content.
class MarkdownTextView final : public QTextBrowser {
 public:
  MarkdownTextView(QTextDocument* document, bool selectable, QuorvelMarkdown* owner) : _owner(owner) {
    document->setParent(this);
    setDocument(document);
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse
                                       : Qt::LinksAccessibleByMouse);
    setContextMenuPolicy(selectable ? Qt::DefaultContextMenu : Qt::NoContextMenu);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    document->setDocumentMargin(0);
    QPalette p = palette();
    p.setColor(QPalette::Base, Qt::transparent);
    setPalette(p);
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
      if (_owner) _owner->activateLink(url.toString());
    });
  }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override {
    std::unique_ptr<QTextDocument> measure(document()->clone());
    measure->setTextWidth(width);
    return int(std::ceil(measure->size().height()));
  }
  [[nodiscard]] QSize sizeHint() const override {
    const int width = int(std::ceil(document()->idealWidth()));
    return {width, heightForWidth(std::max(width, 1))};
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QTextBrowser::resizeEvent(event);
    const int wanted = heightForWidth(width());
    if (height() != wanted) setFixedHeight(wanted);
  }

 private:
  QPointer<QuorvelMarkdown> _owner;
};

// A code block: text in a rounded `fill` box.
class CodeBlockView final : public KitWidget {
 public:
  CodeBlockView(MarkdownTextView* text, QWidget* parent = nullptr) : KitWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(text);
    setObjectName(QStringLiteral("code-block"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    paintBox(painter, QRectF(rect()), 8, tokens().fill);
  }
};

// A block quote: `canvas` with a 3-pixel `highlight` bar on its left.
class QuoteBlockView final : public KitWidget {
 public:
  explicit QuoteBlockView(QWidget* parent = nullptr) : KitWidget(parent) {
    column = new QVBoxLayout(this);
    column->setContentsMargins(3 + 12, 8, 12, 8);
    column->setSpacing(8);
    setObjectName(QStringLiteral("block-quote"));
  }
  QVBoxLayout* column;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(rect(), tokens().canvas);
    painter.fillRect(QRect(0, 0, 3, height()), tokens().highlight);
  }
};

// --- Building ------------------------------------------------------------------------------------

struct Styles {
  QuorvelTextStyle paragraph, h1, h2, h3, link, code, codeBlock;
  QColor linkBackground, codeBackground, border;
};

QTextCharFormat charFormat(const QuorvelTextStyle& style) {
  QTextCharFormat format;
  format.setFont(style.font(), QTextCharFormat::FontPropertiesAll);
  format.setForeground(style.colour);
  return format;
}

QTextBlockFormat blockFormat(const QuorvelTextStyle& style, double bottom = 8) {
  QTextBlockFormat format;
  if (style.height) format.setLineHeight(*style.height * 100, QTextBlockFormat::ProportionalHeight);
  format.setBottomMargin(bottom);
  return format;
}

class Builder {
 public:
  Builder(const Styles& styles, QuorvelMarkdown* owner, bool selectable, LoadAsset loadAsset,
          TexRenderer* tex, QVBoxLayout* root)
      : _styles(styles), _owner(owner), _selectable(selectable), _loadAsset(std::move(loadAsset)), _tex(tex) {
    _containers.append(root);
  }

  void parse(const QString& markdown) {
    const QByteArray utf8 = markdown.toUtf8();
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB | MD_FLAG_LATEXMATHSPANS | MD_FLAG_NOHTML;
    parser.enter_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
      return static_cast<Builder*>(self)->enterBlock(type, detail);
    };
    parser.leave_block = [](MD_BLOCKTYPE type, void* detail, void* self) {
      return static_cast<Builder*>(self)->leaveBlock(type, detail);
    };
    parser.enter_span = [](MD_SPANTYPE type, void* detail, void* self) {
      return static_cast<Builder*>(self)->enterSpan(type, detail);
    };
    parser.leave_span = [](MD_SPANTYPE type, void* detail, void* self) {
      return static_cast<Builder*>(self)->leaveSpan(type, detail);
    };
    parser.text = [](MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* self) {
      return static_cast<Builder*>(self)->onText(type, QString::fromUtf8(text, qsizetype(size)));
    };
    md_parse(utf8.constData(), MD_SIZE(utf8.size()), &parser, this);
    flush();
  }

 private:
  static QString attribute(const MD_ATTRIBUTE& a) { return QString::fromUtf8(a.text, qsizetype(a.size)); }

  QVBoxLayout* container() const { return _containers.last(); }

  // The text document of the current run, created on first use.
  QTextCursor& cursor() {
    if (!_document) {
      _document = new QTextDocument();
      _document->setDefaultFont(_styles.paragraph.font());
      _cursor = QTextCursor(_document);
      _fresh = true;
    }
    return _cursor;
  }

  void flush() {
    if (!_document) return;
    // The last block keeps no space under it.
    QTextBlockFormat last = _cursor.blockFormat();
    last.setBottomMargin(0);
    _cursor.setBlockFormat(last);
    container()->addWidget(new MarkdownTextView(_document, _selectable, _owner));
    _document = nullptr;
  }

  void startBlock(const QTextBlockFormat& format, const QTextCharFormat& chars) {
    QTextCursor& c = cursor();
    if (_fresh) {
      c.setBlockFormat(format);
      c.setBlockCharFormat(chars);
      c.setCharFormat(chars);
      _fresh = false;
    } else {
      c.insertBlock(format, chars);
    }
    if (!_lists.isEmpty() && _listItemPending) {
      _lists.last()->add(c.block());
      _listItemPending = false;
    }
    _charStack = {chars};
  }

  QTextCharFormat currentFormat() const {
    return _charStack.isEmpty() ? charFormat(_styles.paragraph) : _charStack.last();
  }

  void insert(const QString& text, const QTextCharFormat& format) {
    if (_inTableCell && _fresh) _fresh = false;
    cursor().insertText(text, format);
  }

  int enterBlock(MD_BLOCKTYPE type, void* detail) {
    switch (type) {
      case MD_BLOCK_QUOTE: {
        flush();
        auto* quote = new QuoteBlockView();
        container()->addWidget(quote);
        _containers.append(quote->column);
        break;
      }
      case MD_BLOCK_UL:
      case MD_BLOCK_OL: {
        QTextListFormat format;
        format.setIndent(int(_lists.size()) + 1);
        // Ordered items write their own numbers, so a list may start anywhere.
        format.setStyle(type == MD_BLOCK_OL ? QTextListFormat::ListStyleUndefined
                                            : (_lists.size() % 2 == 0 ? QTextListFormat::ListDisc
                                                                      : QTextListFormat::ListCircle));
        _pendingLists.append(format);
        _lists.append(nullptr);
        _numbers.append(type == MD_BLOCK_OL ? int(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start) : -1);
        break;
      }
      case MD_BLOCK_LI: {
        const auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
        _listItemPending = true;
        _taskMark = li->is_task ? std::optional<bool>(li->task_mark != ' ') : std::nullopt;
        // Tight lists give their items' text without a paragraph block.
        openListBlock();
        break;
      }
      case MD_BLOCK_H: {
        const unsigned level = static_cast<MD_BLOCK_H_DETAIL*>(detail)->level;
        const QuorvelTextStyle& style = level == 1 ? _styles.h1 : (level == 2 ? _styles.h2 : _styles.h3);
        QTextBlockFormat format = blockFormat(style, 6);
        format.setTopMargin(_fresh ? 0 : 8);
        format.setHeadingLevel(int(level));
        startBlock(format, charFormat(style));
        break;
      }
      case MD_BLOCK_P:
        if (_itemBlockOpen) {
          _itemBlockOpen = false;  // the item's first paragraph uses the block opened for it
        } else {
          startBlock(blockFormat(_styles.paragraph), charFormat(_styles.paragraph));
        }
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
        QTextCursor& c = cursor();
        if (!_fresh) c.insertBlock();
        _fresh = false;
        _table = c.insertTable(int(table->head_row_count + table->body_row_count),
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

  void openListBlock() {
    for (int i = 0; i < _lists.size(); ++i) {
      if (!_lists[i]) {
        // The list is created with its first item's block.
        startBlockForList(i);
        return;
      }
    }
    QTextBlockFormat format = blockFormat(_styles.paragraph, 4);
    startBlock(format, charFormat(_styles.paragraph));
    _itemBlockOpen = true;
    insertTaskMark();
  }

  void startBlockForList(int index) {
    QTextBlockFormat format = blockFormat(_styles.paragraph, 4);
    _listItemPending = false;
    QTextCursor& c = cursor();
    if (_fresh) {
      c.setBlockFormat(format);
      c.setBlockCharFormat(charFormat(_styles.paragraph));
      _fresh = false;
    } else {
      c.insertBlock(format, charFormat(_styles.paragraph));
    }
    _lists[index] = c.createList(_pendingLists[index]);
    _charStack = {charFormat(_styles.paragraph)};
    _itemBlockOpen = true;
    insertTaskMark();
  }

  void insertTaskMark() {
    if (!_numbers.isEmpty() && _numbers.last() >= 0) {
      insert(QStringLiteral("%1. ").arg(_numbers.last()++), currentFormat());
    }
    if (!_taskMark) return;
    insert(*_taskMark ? QStringLiteral("☑ ") : QStringLiteral("☐ "), currentFormat());
    _taskMark.reset();
  }

  int leaveBlock(MD_BLOCKTYPE type, void* detail) {
    switch (type) {
      case MD_BLOCK_QUOTE:
        flush();
        if (_containers.size() > 1) _containers.removeLast();
        break;
      case MD_BLOCK_UL:
      case MD_BLOCK_OL:
        if (!_lists.isEmpty()) {
          _lists.removeLast();
          _pendingLists.removeLast();
          _numbers.removeLast();
        }
        break;
      case MD_BLOCK_LI:
        _itemBlockOpen = false;
        break;
      case MD_BLOCK_CODE: {
        _inCode = false;
        auto* document = new QTextDocument();
        document->setDefaultFont(_styles.codeBlock.font());
        QTextCursor c(document);
        if (_code.endsWith(QLatin1Char('\n'))) _code.chop(1);
        c.insertText(_code, charFormat(_styles.codeBlock));
        (void)detail;
        container()->addWidget(new CodeBlockView(new MarkdownTextView(document, _selectable, _owner)));
        break;
      }
      case MD_BLOCK_TABLE: {
        _table = nullptr;
        _inTableCell = false;
        _cursor.movePosition(QTextCursor::End);
        break;
      }
      default:
        break;
    }
    return 0;
  }

  int enterSpan(MD_SPANTYPE type, void* detail) {
    QTextCharFormat format = currentFormat();
    switch (type) {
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
      case MD_SPAN_CODE: {
        format = charFormat(_styles.code);
        format.setBackground(_styles.codeBackground);
        break;
      }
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

  int leaveSpan(MD_SPANTYPE type, void*) {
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

  void image(const QString& src, const QString& alt) {
    if (const auto id = noteAssetId(src)) {
      // The image stands on its own between the runs of text around it.
      flush();
      container()->addWidget(new NoteAssetImage(*id, alt, _loadAsset));
      return;
    }
    // Images from elsewhere are never fetched.
    insert(alt.isEmpty() ? QStringLiteral("External image") : alt, currentFormat());
  }

  void math(const QString& source, bool display) {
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
      QTextCharFormat italic = format;
      italic.setFontItalic(true);
      insert(trimmed, italic);
      return;
    }
    const QString name = QStringLiteral("tex:%1").arg(++_images);
    _cursor.document()->addResource(QTextDocument::ImageResource, QUrl(name), *rendered);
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
      _cursor.insertBlock(centred);
      _cursor.insertImage(image);
      _cursor.insertBlock(paragraph, format);
    } else {
      _cursor.insertImage(image);
    }
  }

  int onText(MD_TEXTTYPE type, const QString& text) {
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
    switch (type) {
      case MD_TEXT_NORMAL:
      case MD_TEXT_CODE:
        insert(text, currentFormat());
        break;
      case MD_TEXT_HTML:
        insert(text, currentFormat());  // shown as written, never interpreted
        break;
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
        insert(text, currentFormat());
        break;
    }
    return 0;
  }

 public:
  QStringList _links;

 private:
  const Styles& _styles;
  QuorvelMarkdown* _owner;
  bool _selectable;
  LoadAsset _loadAsset;
  TexRenderer* _tex;
  QList<QVBoxLayout*> _containers;
  QTextDocument* _document = nullptr;
  QTextCursor _cursor;
  bool _fresh = true;
  QList<QTextCharFormat> _charStack;
  QList<QTextListFormat> _pendingLists;
  QList<QTextList*> _lists;
  QList<int> _numbers;  // the next number of each ordered list, -1 for bullets
  bool _listItemPending = false;
  bool _itemBlockOpen = false;
  std::optional<bool> _taskMark;
  bool _inCode = false;
  QString _code;
  std::optional<QString> _image;
  QString _alt;
  std::optional<QString> _math;
  bool _mathDisplay = false;
  QTextTable* _table = nullptr;
  bool _inTableCell = false;
  int _row = -1;
  int _column = -1;
  int _images = 0;
};

}  // namespace

// --- QuorvelMarkdown -------------------------------------------------------------------------------

QuorvelMarkdown::QuorvelMarkdown(const QString& markdown, QList<NoteLink> links, OpenLink onOpen,
                                 bool selectable, LoadAsset loadAsset, QWidget* parent)
    : KitWidget(parent),
      _markdown(markdown),
      _links(std::move(links)),
      _onOpen(std::move(onOpen)),
      _selectable(selectable),
      _loadAsset(std::move(loadAsset)) {
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(8);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  rebuild();
}

QuorvelMarkdown::~QuorvelMarkdown() = default;

void QuorvelMarkdown::setMarkdown(const QString& markdown, QList<NoteLink> links) {
  _markdown = markdown;
  _links = std::move(links);
  rebuild();
}

void QuorvelMarkdown::setTexRenderer(std::shared_ptr<TexRenderer> renderer) {
  _tex = std::move(renderer);
  rebuild();
}

void QuorvelMarkdown::setDefaultTexRenderer(std::shared_ptr<TexRenderer> renderer) {
  defaultTex() = renderer ? std::move(renderer) : std::make_shared<SourceTexRenderer>();
}

void QuorvelMarkdown::activateLink(const QString& address) {
  const auto target = markdownLink(address);
  if (!target || !_onOpen) return;  // web pages and other addresses do nothing
  const OpenLink open = _onOpen;
  open(target->kind, target->id);
}

void QuorvelMarkdown::scheduleRebuild() {
  if (_rebuildScheduled) return;
  _rebuildScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _rebuildScheduled = false;
    rebuild();
  });
}

void QuorvelMarkdown::rebuild() {
  // The view holds nothing between builds: it parses its text anew.
  while (QLayoutItem* item = _column->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Out of the tree at once, deleted once its events are done.
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  const QuorvelType t = type();
  const auto& k = t.tokens();
  Styles styles;
  styles.paragraph = t.reading();
  styles.h1 = t.sans(22, {.height = 1.3, .weight = 600});
  styles.h2 = t.sans(18, {.height = 1.3, .weight = 600});
  styles.h3 = t.sans(15, {.height = 1.3, .weight = 600});
  styles.link = t.sans(12.5, {.colour = k.accent, .height = 1.6, .weight = 600});
  styles.code = t.mono(13, {.colour = k.ink, .weight = 400});
  styles.codeBlock = t.mono(13, {.colour = k.ink, .height = 1.5, .weight = 400});
  styles.linkBackground = k.fill;
  styles.codeBackground = k.fill;
  styles.border = k.border;
  TexRenderer* tex = (_tex ? _tex : defaultTex()).get();
  connect(tex, &TexRenderer::laidOut, this, &QuorvelMarkdown::scheduleRebuild, Qt::UniqueConnection);
  Builder builder(styles, this, _selectable, _loadAsset, tex, _column);
  builder.parse(escapeStrayDollars(renderWikiLinks(_markdown, _links)));
  // The view takes its content's height; any extra space stays below it.
  _column->addStretch(1);
  setProperty("linkAddresses", builder._links);
  updateGeometry();
}

QStringList QuorvelMarkdown::linkAddresses() const { return property("linkAddresses").toStringList(); }

QString QuorvelMarkdown::plainText() const {
  QStringList parts;
  for (int i = 0; i < _column->count(); ++i) {
    QWidget* widget = _column->itemAt(i)->widget();
    if (!widget) continue;
    for (auto* view : widget->findChildren<QTextBrowser*>()) parts << view->document()->toPlainText();
    if (auto* view = qobject_cast<QTextBrowser*>(widget)) parts << view->document()->toPlainText();
    if (auto* image = qobject_cast<NoteAssetImage*>(widget)) parts << image->message();
  }
  return parts.join(QLatin1Char('\n'));
}

QList<NoteAssetImage*> QuorvelMarkdown::assetImages() const { return findChildren<NoteAssetImage*>(); }

int QuorvelMarkdown::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

QSize QuorvelMarkdown::sizeHint() const {
  const QSize hint = layout()->sizeHint();
  return {hint.width(), heightForWidth(std::max(hint.width(), 1))};
}

}  // namespace quorvel
