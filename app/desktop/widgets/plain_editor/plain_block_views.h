#pragma once

// The editor's view of its top-level blocks: each laid out once into the
// items it paints (fields, list markers, code boxes, quote bars, table grids,
// rules, images and captions), then stacked in the column with the blocks'
// margins between them. A block keeps its items while its id and the
// column's width stay; blocks off screen are laid out from estimates and get
// their real layout when they come on screen.
//
// The work of a change is the change's: only the blocks invalidated are
// laid out again, the stack is placed again from the first of them and only
// as far as places move, and the blocks on screen are found by a binary
// search. What was laid out since the last paint, and whether any block
// moved, tells the editor how much of the viewport a frame must repaint.

#include <QColor>
#include <QHash>
#include <QLineF>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

#include "design/quorvel_type.h"
#include "desktop/widgets/plain_editor/plain_styles.h"
#include "models/json.h"

class QImage;
class QPainter;
class QTextDocument;

namespace quorvel {

class PlainEditorStyles;
class PlainField;
class PlainLayout;
class PlainTextblock;
struct PlainAtomBlock;
struct PlainFieldDecorations;

// What laying out and painting read from the editor.
class PlainViewSource {
 public:
  virtual ~PlainViewSource() = default;
  [[nodiscard]] virtual const PlainLayout& viewLayout() const = 0;
  [[nodiscard]] virtual const std::shared_ptr<const PlainEditorStyles>& viewStyles() const = 0;
  [[nodiscard]] virtual PlainField* viewField(const PlainTextblock& textblock) const = 0;
  [[nodiscard]] virtual PlainFieldDecorations viewDecorations(const PlainTextblock& textblock) const = 0;
  // The image of an image node once loaded; asking may start its load.
  virtual const QImage* viewImage(const Json& attrs, const QString& key) = 0;
  // The image of a key if it is loaded; never starts a load.
  [[nodiscard]] virtual const QImage* viewLoadedImage(const QString& key) const = 0;
  // Painting.
  [[nodiscard]] virtual bool viewAtomSelected(const PlainAtomBlock& atom) const = 0;
  [[nodiscard]] virtual bool viewBlockCovered(int block) const = 0;
  [[nodiscard]] virtual bool viewFieldFocused(const PlainField* field) const = 0;
  [[nodiscard]] virtual bool viewCaretShown() const = 0;
};

struct PlainViewItem {
  enum Kind { kField, kRule, kImage, kMarker, kBox, kBar, kGrid, kText };
  Kind kind = kBox;
  QRectF rect;
  // Fields may go between a layout and the next (a refused edit reloads
  // every field): the item lets go of its field then.
  QPointer<PlainField> field;
  QString text;
  QuorvelTextStyle style;
  int align = Qt::AlignLeft;
  QColor colour;
  double radius = 0;
  QString atomPath;  // rules and images: the atom's path key
  Json attrs;
  QString imageKey;
  QList<QLineF> lines;
  int tableBlock = -1;  // a table's background: the top-level block it stands for
  // A marker's text laid out at its first paint, kept with the item (which
  // lives until its block is laid out again).
  mutable std::shared_ptr<QTextDocument> laidOut;
};

struct PlainBlockView {
  int id = -1;
  double top = 0;
  double height = 0;
  double width = -1;
  bool real = false;  // laid out with its fields' real heights
  QList<PlainViewItem> items;
  PlainBlockMargins margins;       // as any block but the first
  PlainBlockMargins firstMargins;  // as the first block
  double placedTop = -1;           // where its fields were last placed
  double placedLeft = -1;
};

class PlainBlockViews {
 public:
  static constexpr double kPadLeft = 44;
  static constexpr double kPadTop = 42;
  static constexpr double kPadRight = 44;
  static constexpr double kPadBottom = 210;
  static constexpr double kMaxColumn = 808;

  // Where the blocks are shown: the viewport's width and its scrolled span.
  struct Frame {
    double viewportWidth = 0;
    double top = 0;
    double height = 0;
  };

  explicit PlainBlockViews(PlainViewSource& source);
  ~PlainBlockViews();
  PlainBlockViews(const PlainBlockViews&) = delete;
  PlainBlockViews& operator=(const PlainBlockViews&) = delete;

  // The column the document is shown in, centred in the viewport (height 0).
  [[nodiscard]] static QRectF column(double viewportWidth);

  // Every block is laid out again at the next ensure().
  void invalidateAll();
  // The block is laid out again at the next ensure(); `index`, when it is the
  // block's place, spares looking for it.
  void invalidate(int blockId, int index = -1);
  // The blocks' ids changed: the views follow the ids and are looked at and
  // placed again at the next ensure().
  void markMoved() { _moved = true; }

  // Lays out what needs it for the ids, the blocks on screen for real, and
  // places every field; gives the content's height.
  double ensure(const QList<int>& blockIds, const Frame& frame);
  // Paints the blocks in the frame; what was laid out or moved is forgotten.
  void paint(QPainter& painter, const Frame& frame);
  // Since the last paint: whether a block moved or every block was looked at
  // again (a frame must then repaint the whole viewport), and which blocks
  // were laid out again.
  [[nodiscard]] bool wholeSincePaint() const { return _wholeSincePaint; }
  [[nodiscard]] const QList<int>& laidOutSincePaint() const { return _laidOutSincePaint; }
  void paintItem(QPainter& painter, const PlainViewItem& item, const PlainBlockView& view,
                 double viewportWidth);

  [[nodiscard]] const QList<PlainBlockView>& views() const { return _views; }
  [[nodiscard]] QRectF blockRect(int index, double viewportWidth) const;
  // The path key of the rule or image under a content point.
  [[nodiscard]] std::optional<QString> atomAt(QPointF contentPoint, double viewportWidth) const;
  [[nodiscard]] int layouts() const { return _layouts; }

 private:
  using Items = QList<PlainViewItem>;
  void layoutBlock(int index, double width, bool layOut);
  // Places the views from `from` on (their tops and their fields), stopping
  // once a view after `lastLaidOut` keeps its place, as all after it then do.
  void place(int from, int lastLaidOut, double left);
  // The first view that reaches `top` or lower.
  [[nodiscard]] int firstReaching(double top) const;
  double layoutNode(const Json& node, const QList<int>& path, const QuorvelTextStyle& style, bool compact,
                    double x, double y, double width, bool layOut, Items& out);
  double placeField(const QList<int>& path, const QuorvelTextStyle& fieldStyle, double fx, double fy,
                    double fw, bool layOut, Items& out);
  double layoutList(const Json& node, const QList<int>& path, const QuorvelTextStyle& style, bool compact,
                    double x, double y, double width, bool layOut, Items& out);
  double layoutTable(const Json& node, const QList<int>& path, double x, double y, double width, bool layOut,
                     Items& out);
  double layoutImage(const Json& node, const QList<int>& path, double x, double y, double width, Items& out);
  double layoutChildren(const Json& node, const QList<int>& path, const QuorvelTextStyle& style, bool compact,
                        double x, double y, double width, bool layOut, Items& out);
  void paintBox(QPainter& painter, const PlainViewItem& item, const QRectF& r);
  void paintImage(QPainter& painter, const PlainViewItem& item, const QRectF& r);

  PlainViewSource& _source;
  QList<PlainBlockView> _views;
  bool _moved = true;
  // The next ensure() looks at every view, not only the invalidated ones.
  bool _scanAll = true;
  QList<int> _invalidated;     // indexes, since the last ensure()
  QHash<int, int> _indexById;  // made when first needed after the views changed
  double _width = -1;          // the width and column the views were placed for
  double _left = -1;
  double _contentHeight = 0;
  bool _wholeSincePaint = true;
  QList<int> _laidOutSincePaint;
  int _layouts = 0;
};

}  // namespace quorvel
