/*
 * Lays a document's top-level blocks out as a stack of views and paints the ones on screen. Each
 * view holds a flat list of items in coordinates relative to its block, so a block can move
 * without being laid out again. Changes only mark views as stale; ensure then matches views to
 * block ids, lays the stale ones out, places them, and gives those on screen their real layout.
 * Painting and hit tests read the result, so ensure has to run first for the same frame. What was
 * laid out or moved is recorded until the next paint clears it.
 */
#include "desktop/widgets/plain_editor/plain_block_views.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "design/quorvel_appearance.h"
#include "desktop/widgets/plain_editor/plain_field.h"
#include "desktop/widgets/plain_editor/plain_layout.h"
#include "desktop/widgets/plain_editor/plain_node_attrs.h"

namespace quorvel {
namespace {

// A list marker, laid out as the item's first line is, so both share a baseline.
void paintListMarker(QPainter& painter, const PlainViewItem& item, const QRectF& r) {
  // The laid-out marker is kept on the item and made again only when the width differs. A change
  // of text or style needs no check here, because laying the block out replaces its items and so
  // drops the kept document.
  if (!item.laidOut || item.laidOut->textWidth() != r.width()) {
    auto made = std::make_shared<QTextDocument>();
    made->setDocumentMargin(0);
    made->setDefaultFont(item.style.font());
    QTextCursor cursor(made.get());
    QTextBlockFormat block;
    block.setLineHeight(item.style.lineHeight(), QTextBlockFormat::FixedHeight);
    block.setAlignment(Qt::AlignRight);
    cursor.setBlockFormat(block);
    cursor.insertText(item.text, plainCharFormat(item.style));
    made->setTextWidth(r.width());
    item.laidOut = std::move(made);
  }
  QTextDocument& marker = *item.laidOut;
  painter.save();
  painter.translate(r.topLeft());
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setColor(QPalette::Text, item.style.colour);
  marker.documentLayout()->draw(&painter, context);
  painter.restore();
}

}  // namespace

PlainBlockViews::PlainBlockViews(PlainViewSource& source) : _source(source) {}

PlainBlockViews::~PlainBlockViews() = default;

// Centres a column of at most kMaxColumn: a viewport 200 wider than that gives a left edge of 100,
// and a narrower one gives 0 and the whole width. Only the left and width mean anything; the
// height is 0.
QRectF PlainBlockViews::column(double viewportWidth) {
  const double width = std::min<double>(kMaxColumn, viewportWidth);
  const double left = std::max(0.0, (viewportWidth - width) / 2);
  return {left, 0, width, 0};
}

// A width of -1 marks a view as stale, and it can't match a real one since ensure never goes below
// 1. The real flag is left alone, so that a block already laid out in full is laid out in full
// again.
void PlainBlockViews::invalidateAll() {
  for (PlainBlockView& view : _views) view.width = -1;
  _scanAll = true;
}

// Marks one block as stale. The index is only a hint and counts when the view found there still
// has the given id; otherwise the view is looked up by id, and an id without a view is ignored.
void PlainBlockViews::invalidate(int blockId, int index) {
  // An editor that is not shown lays nothing out: past one entry a block,
  // looking at every view is as cheap, and the list stops growing.
  if (_invalidated.size() > _views.size()) {
    // Dropping the list loses nothing: the stale views still have a width of -1, and a scan of
    // every view finds them by it.
    _scanAll = true;
    _invalidated.clear();
  }
  if (index >= 0 && index < _views.size() && _views[index].id == blockId) {
    _views[index].width = -1;
    if (!_scanAll) _invalidated << index;
    return;
  }
  // Blocks came or went since the views were last placed: the view is
  // found by its id, through an index made once for all the blocks of the
  // change (a paste of thousands of paragraphs looked each one up in every
  // view).
  if (_indexById.isEmpty()) {
    // Built on the first miss and reused by the calls that follow. It holds positions in _views,
    // so ensure clears it whenever it rebuilds that list.
    _indexById.reserve(_views.size());
    for (int i = 0; i < _views.size(); ++i) _indexById.insert(_views[i].id, i);
  }
  const auto it = _indexById.constFind(blockId);
  if (it == _indexById.cend()) return;
  _views[*it].width = -1;
  if (!_scanAll) _invalidated << *it;
}

// --- layout -------------------------------------------------------------------------------

double PlainBlockViews::layoutChildren(const Json& node, const QList<int>& path,
                                       const QuorvelTextStyle& style, bool compact, double x, double y,
                                       double width, bool layOut, Items& out) {
  // Stacks a node's children from y downwards and gives the height they take. Nothing is added
  // before the first child or after the last; the spacing around the whole is left to the caller.
  const Json& children = plainNodeContent(node);
  double top = y;
  for (size_t k = 0; k < children.size(); ++k) {
    if (k > 0 && !compact) {
      // Neighbouring margins overlap and do not add up: 12 after one block and 20 before the next
      // leave a gap of 20, not 32. Compact content, as in table cells, has no gaps at all.
      const double gap = std::max(plainBlockMargins(children[k - 1], k - 1 == 0, compact).after,
                                  plainBlockMargins(children[k], k == 0, compact).before);
      if (gap > 0) top += gap;
    }
    // The path is the chain of child indexes from the document's root. placeField finds the
    // textblock by it, so each level has to append exactly its own index.
    QList<int> childPath = path;
    childPath << int(k);
    top += layoutNode(children[k], childPath, style, compact, x, top, width, layOut, out);
  }
  return top - y;
}

// Adds the items for one node to out and gives its height. Items are painted in the order they
// were added, so whatever lies behind has to go in first. A type not named here adds nothing of
// its own and simply stacks its children with the style it was given.
double PlainBlockViews::layoutNode(const Json& node, const QList<int>& path, const QuorvelTextStyle& style,
                                   bool compact, double x, double y, double width, bool layOut, Items& out) {
  const PlainEditorStyles& styles = *_source.viewStyles();
  const QuorvelTokens& tokens = styles.tokens();
  const QString type = plainNodeType(node);
  if (type == QLatin1String("paragraph")) return placeField(path, style, x, y, width, layOut, out);
  if (type == QLatin1String("heading")) {
    const auto attrs = plainNodeAttrs(node);
    const int level = int(plainNumberAttr(attrs, "level").value_or(1));
    // The heading takes its size from the level but its colour from the surrounding style, so a
    // heading inside a quote keeps the quote's ink.
    return placeField(path, styles.heading(level, style.colour), x, y, width, layOut, out);
  }
  if (type == QLatin1String("codeBlock")) {
    PlainViewItem box;
    box.kind = PlainViewItem::kBox;
    box.colour = tokens.canvas;
    box.radius = 8;
    // The box goes in before its text to be painted beneath it, and gets its rect once the text's
    // height is known. It is reached again by index because out may move its storage as it grows.
    // At a width of 600 the field is 576 wide, and a field 40 high makes a box of 60.
    const int index = int(out.size());
    out << box;
    const double h =
        placeField(path, styles.code(), x + 12, y + 10, std::max(1.0, width - 24), layOut, out) + 20;
    out[index].rect = QRectF(x, y, width, h);
    return h;
  }
  if (type == QLatin1String("bulletList") || type == QLatin1String("orderedList"))
    return layoutList(node, path, style, compact, x, y, width, layOut, out);
  if (type == QLatin1String("blockquote")) {
    PlainViewItem bar;
    bar.kind = PlainViewItem::kBar;
    bar.colour = tokens.borderStrong;
    // The bar is as tall as the quote's content, so its rect too is filled in afterwards by index.
    // A quote within a quote starts another 16 to the right.
    const int index = int(out.size());
    out << bar;
    const double h = layoutChildren(node, path, style.withColour(tokens.inkSecondary), compact, x + 16, y,
                                    std::max(1.0, width - 16), layOut, out);
    out[index].rect = QRectF(x, y, 2, h);
    return h;
  }
  if (type == QLatin1String("table")) return layoutTable(node, path, x, y, width, layOut, out);
  if (type == QLatin1String("horizontalRule")) {
    PlainViewItem rule;
    rule.kind = PlainViewItem::kRule;
    // The drawn line is only 1 high, in the middle of these 17. The rest gives atomAt a taller
    // target to hit and the selection something to fill.
    rule.rect = QRectF(x, y, width, 17);
    rule.atomPath = PlainLayout::pathKey(path);
    out << rule;
    return 17;
  }
  if (type == QLatin1String("writingImage")) return layoutImage(node, path, x, y, width, out);
  return layoutChildren(node, path, style, compact, x, y, width, layOut, out);
}

// A textblock's field at (fx, fy), fw wide; gives its height.
double PlainBlockViews::placeField(const QList<int>& path, const QuorvelTextStyle& fieldStyle, double fx,
                                   double fy, double fw, bool layOut, Items& out) {
  // A path without a textblock, or a textblock without a field, takes no height and adds no item.
  const PlainTextblock* textblock = _source.viewLayout().textblockAt(path);
  if (textblock == nullptr) return 0;
  PlainField* f = _source.viewField(*textblock);
  if (f == nullptr) return 0;
  // The style has to be set before height() is asked, since the measure depends on it. Decorations
  // are passed here only for a real layout; paintItem sets them afresh on each paint in any case.
  f->setStyle(fieldStyle, _source.viewStyles());
  if (layOut) f->setDecorations(_source.viewDecorations(*textblock));
  const double h = f->height(fw, layOut);
  PlainViewItem item;
  item.kind = PlainViewItem::kField;
  item.rect = QRectF(fx, fy, fw, h);
  item.field = f;
  out << item;
  return h;
}

// A bulleted or numbered list: a marker, then each item's children beside it.
double PlainBlockViews::layoutList(const Json& node, const QList<int>& path, const QuorvelTextStyle& style,
                                   bool compact, double x, double y, double width, bool layOut, Items& out) {
  const QString type = plainNodeType(node);
  const bool ordered = type == QLatin1String("orderedList");
  const int start = int(plainNumberAttr(plainNodeAttrs(node), "start").value_or(1));
  static const QString bullets[] = {QStringLiteral("•"), QStringLiteral("◦"), QStringLiteral("▪")};
  // The bullet follows the nesting depth. A top-level list has a path of length 1 and gets •; a
  // list in one of its items has length 3 and gets ◦; the next has length 5 and gets ▪; the one
  // after that starts over with •.
  const QString bullet = bullets[(path.size() / 2) % 3];
  const Json& items = plainNodeContent(node);
  double top = y;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0 && !compact) top += 16;
    PlainViewItem marker;
    marker.kind = PlainViewItem::kMarker;
    // Numbers count on from the list's start, so with a start of 3 the second item reads "4.".
    marker.text = ordered ? QString::number(start + int(i)) + QChar('.') : bullet;
    marker.style = style;
    // The marker has a strip 24 wide and the content begins at 30, which leaves 6 between them.
    marker.rect = QRectF(x, top, 24, style.lineHeight());
    out << marker;
    QList<int> itemPath = path;
    itemPath << int(i);
    const double h = layoutChildren(items[i], itemPath, style, compact, x + 30, top,
                                    std::max(1.0, width - 30), layOut, out);
    // An item takes at least one line even when its content has no height, so that the next marker
    // does not land on this one.
    top += std::max(h, style.lineHeight());
  }
  return top - y;
}

// A table: its caption, then the rows of cells on one grid, header cells filled.
double PlainBlockViews::layoutTable(const Json& node, const QList<int>& path, double x, double y,
                                    double width, bool layOut, Items& out) {
  const PlainEditorStyles& styles = *_source.viewStyles();
  const QuorvelTokens& tokens = styles.tokens();
  double top = y;
  const QString caption = plainTextAttr(plainNodeAttrs(node), "caption");
  if (!caption.isEmpty()) {
    PlainViewItem text;
    text.kind = PlainViewItem::kText;
    text.text = caption;
    text.style = styles.caption();
    text.rect = QRectF(x, top, width, styles.caption().lineHeight());
    out << text;
    top += text.rect.height() + 6;
  }
  const Json& rows = plainNodeContent(node);
  size_t columns = 0;
  // The longest row sets the number of columns; shorter rows leave their last cells empty. With no
  // cells at all, only the caption is laid out, and neither background nor grid is added.
  for (const Json& row : rows) columns = std::max(columns, plainNodeContent(row).size());
  if (columns == 0) return top - y;
  // Takes off one unit for each vertical line, which is one more than the columns: 604 wide with 3
  // columns gives (604 - 4) / 3 = 200. Cells don't go below 72, so ten columns in the same width
  // make a table 731 wide.
  const double cellWidth = std::max(72.0, (width - double(columns + 1)) / double(columns));
  PlainViewItem background;
  background.kind = PlainViewItem::kBox;
  const int bgIndex = int(out.size());
  // Added ahead of the cells so that the selection colour lies beneath their text. Its rect and
  // block are filled in at the end through bgIndex.
  out << background;
  PlainViewItem grid;
  grid.kind = PlainViewItem::kGrid;
  grid.colour = tokens.borderStrong;
  double rowTop = top + 1;
  QList<double> rowLines{top};
  for (size_t r = 0; r < rows.size(); ++r) {
    const Json& cells = plainNodeContent(rows[r]);
    double rowHeight = 0;
    const int rowStart = int(out.size());
    for (size_t j = 0; j < columns; ++j) {
      const double cx = x + 1 + double(j) * (cellWidth + 1);
      if (j >= cells.size() || !cells[j].is_object()) continue;
      const bool header = plainNodeType(cells[j]) == QLatin1String("tableHeader");
      QuorvelTextStyle cellStyle = styles.cell();
      if (header) {
        PlainViewItem fill;
        fill.kind = PlainViewItem::kBox;
        fill.colour = tokens.canvas;
        fill.rect = QRectF(cx, rowTop, cellWidth, 0);
        // On a box this is a mark and not an alignment. The fill has to be added before the cell's
        // text, when the row's height is not yet known, so the loop after the cells finds it by
        // this mark and stretches it.
        fill.align = 1;  // grows to the row
        out << fill;
        cellStyle = cellStyle.withWeight(600);
      }
      QList<int> cellPath = path;
      cellPath << int(r) << int(j);
      // Each cell is padded by 9 at the sides and 7 above and below, which is where the 18 here
      // and the 14 added to the row's height come from. The three have to change together.
      const double h = layoutChildren(cells[j], cellPath, cellStyle, true, cx + 9, rowTop + 7, cellWidth - 18,
                                      layOut, out);
      rowHeight = std::max(rowHeight, h + 14);
    }
    // Keeps a row one line tall when its cells are empty or absent.
    rowHeight = std::max(rowHeight, styles.cell().lineHeight() + 14);
    for (int i = rowStart; i < out.size(); ++i) {
      if (out[i].kind == PlainViewItem::kBox && out[i].align == 1) out[i].rect.setHeight(rowHeight);
    }
    // Leaves 1 for the line under the row. With top at 0 and two rows of 40, rowTop goes 1, 42, 83
    // and the lines lie at 0, 41 and 82, so the table is 83 high with its last line included.
    rowTop += rowHeight + 1;
    rowLines << rowTop - 1;
  }
  const double tableWidth = double(columns) * (cellWidth + 1) + 1;
  // The half puts the middle of a pen 1 wide in the middle of its pixel, so the line covers one
  // pixel row and does not blur over two.
  for (double ly : rowLines) grid.lines << QLineF(x, ly + 0.5, x + tableWidth - 1, ly + 0.5);
  for (size_t j = 0; j <= columns; ++j) {
    const double lx = x + double(j) * (cellWidth + 1) + 0.5;
    grid.lines << QLineF(lx, top, lx, rowTop);
  }
  // Added after the cells so that the lines are painted over the header fills.
  out << grid;
  // Painted in the selection colour while a selection covers the table's block.
  out[bgIndex].tableBlock = path.isEmpty() ? 0 : path.first();
  out[bgIndex].rect = QRectF(x, top, tableWidth, rowTop - top);
  return rowTop - y;
}

// An image at its width share and alignment, with its caption below.
double PlainBlockViews::layoutImage(const Json& node, const QList<int>& path, double x, double y,
                                    double width, Items& out) {
  const PlainEditorStyles& styles = *_source.viewStyles();
  const Json attrs = plainNodeAttrs(node);
  // The width attribute is a percentage, held between 10 and 100 and taken as 100 when absent. In
  // a column of 600, 50 gives an image 300 wide, and 5 is raised to 10 and gives 60.
  const double percent = std::clamp(plainNumberAttr(attrs, "width").value_or(100), 10.0, 100.0);
  const double w = width * percent / 100;
  const QString align = plainTextAttr(attrs, "align");
  const double left = align == QLatin1String("left")    ? x
                      : align == QLatin1String("right") ? x + width - w
                                                        : x + (width - w) / 2;
  // The file id comes first and the source address only stands in for it. The key is kept on the
  // item, since painting looks the loaded image up by it.
  QString key = plainTextAttr(attrs, "fileId");
  if (key.isEmpty()) key = plainTextAttr(attrs, "src");
  const QImage* image = _source.viewImage(attrs, key);
  // Keeps the image's proportions: 800 by 400 shown 300 wide is 150 high. Without an image, or
  // with one of no width, 120 is held open, and the height changes only when the block is laid out
  // again.
  const double h = image && image->width() > 0 ? w * image->height() / image->width() : 120;
  PlainViewItem item;
  item.kind = PlainViewItem::kImage;
  item.rect = QRectF(left, y, w, h);
  item.atomPath = PlainLayout::pathKey(path);
  item.attrs = attrs;
  item.imageKey = key;
  out << item;
  double total = h;
  const QString caption = plainTextAttr(attrs, "caption");
  if (!caption.isEmpty()) {
    PlainViewItem text;
    text.kind = PlainViewItem::kText;
    text.text = caption;
    text.style = styles.caption();
    text.align = Qt::AlignHCenter;
    text.rect = QRectF(x, y + h + 6, width, styles.caption().lineHeight());
    if (align == QLatin1String("left")) text.align = Qt::AlignLeft;
    if (align == QLatin1String("right")) text.align = Qt::AlignRight;
    out << text;
    total += 6 + text.rect.height();
  }
  return total;
}

// Lays one block out at the origin and replaces its items, so the rects the fields had are out of
// date until place runs. With layOut false the heights come from height() without a real layout,
// and view.real remembers which kind this was.
void PlainBlockViews::layoutBlock(int index, double width, bool layOut) {
  ++_layouts;
  if (!_wholeSincePaint) _laidOutSincePaint << index;
  // Blocks can be laid out many times between two paints. Once the record is longer than the list
  // of views it is given up for the flag that means everything.
  if (_laidOutSincePaint.size() > _views.size()) {
    _wholeSincePaint = true;
    _laidOutSincePaint.clear();
  }
  const PlainLayout& layout = _source.viewLayout();
  PlainBlockView& view = _views[index];
  view.items.clear();
  QList<int> path{index};
  view.height = layoutNode(layout.block(index), path, _source.viewStyles()->body(), false, 0, 0, width,
                           layOut, view.items);
  view.width = width;
  view.real = layOut;
  // Both sets of margins are kept because place picks one by position. A block that becomes the
  // first, or stops being it, then needs only to be placed again and not laid out.
  view.margins = plainBlockMargins(layout.block(index), false, false);
  view.firstMargins = plainBlockMargins(layout.block(index), true, false);
  // Makes place hand the new items' fields their rects even when the block's top has not changed.
  view.placedTop = -1;
}

// Brings the views in line with the block ids and the frame, and gives the height of the whole
// content. The ids have to be distinct and in document order, since a view's position is also the
// index of its block in the layout.
double PlainBlockViews::ensure(const QList<int>& blockIds, const Frame& frame) {
  const QRectF columnRect = column(frame.viewportWidth);
  const double width = std::max(1.0, columnRect.width() - kPadLeft - kPadRight);
  const double left = columnRect.left();
  // The views follow the block ids: a kept id keeps its laid-out view.
  if (_views.size() != blockIds.size() || _moved) {
    _scanAll = true;
    QHash<int, int> byId;
    for (int i = 0; i < _views.size(); ++i) byId.insert(_views[i].id, i);
    QList<PlainBlockView> next;
    next.reserve(blockIds.size());
    for (int id : blockIds) {
      const auto it = byId.find(id);
      if (it != byId.end()) {
        next << std::move(_views[*it]);
      } else {
        PlainBlockView view;
        view.id = id;
        next << std::move(view);
      }
    }
    _views = std::move(next);
    _indexById.clear();
  }
  // A viewport that grows while the column is already at its widest changes only the left edge. No
  // block is stale then, but the scan still makes place start at the first view, which moves the
  // fields sideways.
  if (width != _width || left != _left) {
    _scanAll = true;
    _width = width;
    _left = left;
  }
  // A block that was on screen keeps its real layout.
  int from = int(_views.size());
  int last = -1;
  if (_scanAll) {
    _wholeSincePaint = true;
    for (int i = 0; i < _views.size(); ++i) {
      if (_views[i].width != width) layoutBlock(i, width, _views[i].real);
    }
    from = 0;
    last = int(_views.size()) - 1;
  } else {
    for (const int i : std::as_const(_invalidated)) {
      // The same block may be listed twice; after the first time its width matches and it is
      // skipped.
      if (i >= _views.size() || _views[i].width == width) continue;
      layoutBlock(i, width, _views[i].real);
      from = std::min(from, i);
      last = std::max(last, i);
    }
  }
  _scanAll = false;
  _moved = false;
  _invalidated.clear();
  // The empty document is let through as well, so that the content height becomes just the padding
  // and not what it was before.
  if (from < _views.size() || _views.isEmpty()) place(from, last, left);
  // The blocks on screen get their real layout; heights may move the rest.
  for (int round = 0; round < 3; ++round) {
    const double top = frame.top;
    const double bottom = top + frame.height;
    bool moved = false;
    int first = int(_views.size());
    for (int i = firstReaching(top); i < _views.size(); ++i) {
      PlainBlockView& view = _views[i];
      if (view.top > bottom) break;
      if (view.real && view.width == width) continue;
      const double before = view.height;
      layoutBlock(i, width, true);
      first = std::min(first, i);
      last = std::max(last, i);
      if (std::abs(view.height - before) > 0.5) moved = true;
    }
    // Places the fields of the blocks laid out again, and moves the rest.
    if (first < _views.size()) place(first, last, left);
    if (!moved) break;
  }
  return _contentHeight;
}

// Sets the tops from one view on, starting from the bottom of the view before it, which therefore
// has to be in its right place already. lastLaidOut is the last view whose height may have
// changed.
void PlainBlockViews::place(int from, int lastLaidOut, double left) {
  double y = kPadTop;
  double previousAfter = 0;
  if (from > 0) {
    const PlainBlockView& before = _views[from - 1];
    const PlainBlockMargins& m = from - 1 == 0 ? before.firstMargins : before.margins;
    y = before.top + before.height + m.after;
    previousAfter = m.after;
  }
  for (int i = std::max(0, from); i < _views.size(); ++i) {
    PlainBlockView& view = _views[i];
    const PlainBlockMargins& m = i == 0 ? view.firstMargins : view.margins;
    // y already includes the margin after the previous block, so only the excess is added: 12
    // after and 20 before adds 8 for a gap of 20, while 12 and 8 adds nothing.
    y += i == 0 ? 0 : std::max(0.0, m.before - previousAfter);
    // Past what was laid out, a view in its place means the rest are in theirs.
    if (i > lastLaidOut && view.top == y && view.placedTop == y && view.placedLeft == left) return;
    if (view.top != y) _wholeSincePaint = true;
    view.top = y;
    // Fields keep their rect in the content's coordinates, so a shift up, down or sideways has to
    // be passed on to them. Views that stayed put are spared it.
    if (view.placedTop != y || view.placedLeft != left) {
      for (const PlainViewItem& item : view.items) {
        if (item.kind == PlainViewItem::kField && item.field)
          item.field->setRect(item.rect.translated(left + kPadLeft, y));
      }
      view.placedTop = y;
      view.placedLeft = left;
    }
    y += view.height + m.after;
    previousAfter = m.after;
  }
  _contentHeight = y + kPadBottom;
}

// Gives the first view whose bottom is at or below top, or the number of views when there is none.
// It is a binary search, so the views have to be placed in order from top to bottom.
int PlainBlockViews::firstReaching(double top) const {
  const auto it = std::partition_point(_views.begin(), _views.end(), [top](const PlainBlockView& view) {
    return view.top + view.height < top;
  });
  return int(it - _views.begin());
}

QRectF PlainBlockViews::blockRect(int index, double viewportWidth) const {
  if (index < 0 || index >= _views.size()) return {};
  const PlainBlockView& view = _views[index];
  const QRectF columnRect = column(viewportWidth);
  return {columnRect.left() + kPadLeft, view.top, columnRect.width() - kPadLeft - kPadRight, view.height};
}

// Gives the path key of the rule or image under a point in the content's coordinates. The other
// kinds of item are passed over, and so is the space between blocks.
std::optional<QString> PlainBlockViews::atomAt(QPointF p, double viewportWidth) const {
  const double left = column(viewportWidth).left() + kPadLeft;
  for (const PlainBlockView& view : _views) {
    if (p.y() < view.top || p.y() > view.top + view.height) continue;
    for (const PlainViewItem& item : view.items) {
      if ((item.kind != PlainViewItem::kRule && item.kind != PlainViewItem::kImage) ||
          item.atomPath.isEmpty())
        continue;
      if (item.rect.translated(left, view.top).contains(p)) return item.atomPath;
    }
  }
  return std::nullopt;
}

// --- painting -----------------------------------------------------------------------------

void PlainBlockViews::paint(QPainter& painter, const Frame& frame) {
  // Draws only from the first view that reaches the frame to the last that begins within it.
  // Positions are those of the whole content and frame.top is not taken off, so the painter has to
  // be shifted for scrolling beforehand.
  const double bottom = frame.top + frame.height;
  for (int i = firstReaching(frame.top); i < _views.size(); ++i) {
    const PlainBlockView& view = _views[i];
    if (view.top > bottom) break;
    for (const PlainViewItem& item : view.items) paintItem(painter, item, view, frame.viewportWidth);
  }
  // Starts the record of changes afresh, now that the views have been painted as they stand.
  _wholeSincePaint = false;
  _laidOutSincePaint.clear();
}

void PlainBlockViews::paintItem(QPainter& painter, const PlainViewItem& item, const PlainBlockView& view,
                                double viewportWidth) {
  const PlainEditorStyles& styles = *_source.viewStyles();
  const QuorvelTokens& tokens = styles.tokens();
  const QRectF r = item.rect.translated(column(viewportWidth).left() + kPadLeft, view.top);
  switch (item.kind) {
    case PlainViewItem::kField: {
      PlainField* f = item.field;
      if (f == nullptr) break;  // went with a reload; its block is laid out again
      f->setDecorations(_source.viewDecorations(f->textblock()));
      painter.save();
      // Uses the rect place gave the field and not r, so the text is drawn exactly where the field
      // believes it is.
      painter.translate(f->rect().topLeft());
      f->paint(painter, _source.viewFieldFocused(f), _source.viewCaretShown());
      painter.restore();
      break;
    }
    case PlainViewItem::kBox:
      paintBox(painter, item, r);
      break;
    case PlainViewItem::kBar:
      painter.fillRect(r, item.colour);
      break;
    case PlainViewItem::kGrid:
      // The lines are in the block's coordinates and the grid's own rect is never set, so the
      // difference between the two corners is just the block's offset in the content.
      painter.setPen(QPen(item.colour, 1));
      for (const QLineF& line : item.lines)
        painter.drawLine(line.translated(r.topLeft() - item.rect.topLeft()));
      break;
    case PlainViewItem::kMarker:
      paintListMarker(painter, item, r);
      break;
    case PlainViewItem::kText:
      painter.setFont(item.style.font());
      painter.setPen(item.style.colour);
      painter.drawText(r, int(item.align) | Qt::AlignVCenter, item.text);
      break;
    case PlainViewItem::kRule: {
      bool selected = false;
      // Items keep only a path key, so the atom is found again by comparing keys, and the
      // selection is asked for at paint time. A change of selection therefore needs a repaint but
      // no new layout.
      for (const PlainAtomBlock& atom : _source.viewLayout().atoms())
        if (PlainLayout::pathKey(atom.path) == item.atomPath) selected = _source.viewAtomSelected(atom);
      if (selected) painter.fillRect(r, styles.selection());
      painter.fillRect(QRectF(r.left(), r.center().y() - 0.5, r.width(), 1), tokens.border);
      break;
    }
    case PlainViewItem::kImage:
      paintImage(painter, item, r);
      break;
  }
}

// A filled box, or a table's background in the selection colour while a
// selection covers the table's block.
void PlainBlockViews::paintBox(QPainter& painter, const PlainViewItem& item, const QRectF& r) {
  // A table's background has no colour of its own: it shows only while the selection covers the
  // top-level block that holds the table, and otherwise nothing is drawn.
  if (item.tableBlock >= 0) {
    if (_source.viewBlockCovered(item.tableBlock)) painter.fillRect(r, _source.viewStyles()->selection());
    return;
  }
  if (!item.colour.isValid()) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(item.colour);
  if (item.radius > 0)
    painter.drawRoundedRect(r, item.radius, item.radius);
  else
    painter.drawRect(r);
}

// An image, or its alt text on the canvas colour until it loads; ringed when selected.
void PlainBlockViews::paintImage(QPainter& painter, const PlainViewItem& item, const QRectF& r) {
  const PlainEditorStyles& styles = *_source.viewStyles();
  const QuorvelTokens& tokens = styles.tokens();
  bool selected = false;
  for (const PlainAtomBlock& atom : _source.viewLayout().atoms())
    if (PlainLayout::pathKey(atom.path) == item.atomPath) selected = _source.viewAtomSelected(atom);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  // Drawn before the clip is set, which would cut it off. It reaches 3 beyond the image on each
  // side, and its radius of 7 is the image's 4 plus those 3, so the ring is evenly wide round the
  // corners. The image then covers its middle.
  if (selected) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(styles.selectedRing());
    painter.drawRoundedRect(r.adjusted(-3, -3, 3, 3), 7, 7);
  }
  QPainterPath clip;
  clip.addRoundedRect(r, 4, 4);
  painter.setClipPath(clip);
  const QImage* image = item.imageKey.isEmpty() ? nullptr : _source.viewLoadedImage(item.imageKey);
  if (image) {
    painter.drawImage(r, *image);
  } else {
    painter.fillRect(r, tokens.canvas);
    // Takes the first that is not empty of the alt text, the path and the word Image, so the
    // placeholder is never blank.
    QString label = plainTextAttr(item.attrs, "alt");
    if (label.isEmpty()) label = plainTextAttr(item.attrs, "path");
    if (label.isEmpty()) label = QStringLiteral("Image");
    painter.setFont(styles.caption().font());
    painter.setPen(styles.caption().colour);
    painter.drawText(r, Qt::AlignCenter, label);
  }
  painter.restore();
}

}  // namespace quorvel
