#pragma once

// Turns Markdown into the Markdown view's records: runs of text blocks, code
// blocks, note images and the quotes around them, in reading order. Internal
// to the view; one builder serves one build.

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTextCursor>

#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "design/quorvel_type.h"
#include "widgets/markdown_blocks.h"
#include "widgets/markdown_view.h"

class QTextDocument;
class QTextTable;

namespace quorvel {

struct MarkdownStyles {
  QuorvelTextStyle paragraph, h1, h2, h3, link, code, codeBlock;
  QColor linkBackground, codeBackground, border;
};

class MarkdownBuilder {
 public:
  // Note images become children of `owner`.
  MarkdownBuilder(const MarkdownStyles& styles, QuorvelMarkdown* owner, LoadAsset loadAsset, TexRenderer* tex,
                  std::vector<MarkdownItem>& items);
  ~MarkdownBuilder();
  MarkdownBuilder(const MarkdownBuilder&) = delete;
  MarkdownBuilder& operator=(const MarkdownBuilder&) = delete;

  void parse(const QString& markdown);
  // The link addresses in reading order.
  [[nodiscard]] const QStringList& links() const { return _links; }

  int enterBlock(int type, void* detail);
  int leaveBlock(int type, void* detail);
  int enterSpan(int type, void* detail);
  int leaveSpan(int type);
  int onText(int type, const QString& text);

 private:
  // One open list: its marker kind, and for a numbered list the next number.
  struct ListLevel {
    bool ordered = false;
    int next = 1;
  };

  [[nodiscard]] int listIndent() const;
  [[nodiscard]] bool hasRun() const { return _steps.has_value() || _document != nullptr; }
  // Starts a run of text when none is open.
  void openRun();
  // The cursor in the run's document, writing the document now if the run
  // holds only steps (tables and formulas are written straight into it).
  QTextCursor& documentCursor();
  // The run's current block takes the formats; `item` keeps the cursor's
  // character format.
  void setBlock(const QTextBlockFormat& format, const QTextCharFormat& chars, bool item);
  void insertBlock(const QTextBlockFormat& format, const QTextCharFormat& chars);
  void insertText(const QString& text, const QTextCharFormat& format);
  [[nodiscard]] QTextBlockFormat currentBlockFormat() const;
  void flush();
  void startBlock(QTextBlockFormat format, const QTextCharFormat& chars);
  void openListItem(bool task, bool checked);
  [[nodiscard]] QTextCharFormat currentFormat();
  QTextCharFormat charFormat(const QuorvelTextStyle& style);
  QTextBlockFormat blockFormat(const QuorvelTextStyle& style, double bottom = 8);
  QTextCharFormat spanFormat(int type, const QTextCharFormat& outer);
  QTextBlockFormat recentBlockFormat(const QTextBlockFormat& format);
  void insert(const QString& text, const QTextCharFormat& format);
  void image(const QString& src, const QString& alt);
  void addAssetImage(const QString& id, const QString& alt);
  void math(const QString& source, bool display);

  const MarkdownStyles& _styles;
  QuorvelMarkdown* _owner;
  LoadAsset _loadAsset;
  TexRenderer* _tex;
  std::vector<MarkdownItem>& _items;
  QStringList _links;
  // For each quote open, whether it drew a box of its own (quotes nested
  // deeper than the limit share the deepest box).
  QList<bool> _quoteBoxes;

  // The current run: the steps that write its document while it holds text
  // alone, else its document. Nothing here points into it once it is handed
  // to its record: lists are block formats, not QTextList objects, and the
  // table cursor lives only between a table's start and end. The run is
  // written inside one edit block: outside one, every insertion lays its
  // whole paragraph out again to place the cursor, and a paragraph of many
  // spans takes time that grows with the square of their number.
  std::optional<MarkdownTextSteps> _steps;
  QTextBlockFormat _stepsBlock;  // the format of the steps' current block
  QTextDocument* _document = nullptr;
  QTextCursor _cursor;
  bool _fresh = true;  // the document's first block is not used yet
  QList<QTextCharFormat> _charStack;

  std::vector<std::pair<const QuorvelTextStyle*, QTextCharFormat>> _charFormats;
  std::vector<std::tuple<const QuorvelTextStyle*, double, QTextBlockFormat>> _blockFormats;
  std::vector<std::tuple<int, QTextCharFormat, QTextCharFormat>> _spanFormats;  // kind, outer, span
  std::optional<QTextCharFormat> _codeSpanFormat;
  std::vector<QTextBlockFormat> _recentBlocks;  // most recent first

  QList<ListLevel> _lists;
  bool _itemBlockOpen = false;  // the current item's first block waits for its paragraph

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
  // Note images met inside a table: shown after it, as a widget cannot sit in a cell.
  QList<std::pair<QString, QString>> _imagesAfterTable;
  int _images = 0;
};

}  // namespace quorvel
