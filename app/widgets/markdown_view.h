#pragma once

// The read-only view of a note's Markdown body: GitHub-flavoured Markdown in
// the interface's styles, TeX math, wiki links as in-application links, and
// images stored with the note. It shrinks to its content; a tap on a link to
// a paper or note goes to its owner, any other link does nothing.

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QCoroTask>

#include "design/kit_widget.h"
#include "models/project_note.h"
#include "widgets/markdown_blocks.h"
#include "widgets/markdown_text.h"

class QScrollArea;
class QTextDocument;

namespace quorvel {

class StandardButton;
class TextLabel;

using OpenLink = std::function<void(const QString& kind, const QString& id)>;
using LoadAsset = std::function<QCoro::Task<QByteArray>(const QString& id)>;

// Lays out TeX. A renderer that cannot lay a source out answers absent, and
// the view shows the source in italics instead. A renderer that lays
// formulas out in the background answers absent until it has one and then
// emits laidOut(); the views that use it build again.
class TexRenderer : public QObject {
  Q_OBJECT
 public:
  [[nodiscard]] virtual std::optional<QImage> render(const QString& tex, bool display, const QFont& font,
                                                     const QColor& colour) = 0;

 signals:
  void laidOut();
};

// The in-application target of a link address, when it is one.
struct MarkdownLink {
  QString kind;  // "paper" or "note"
  QString id;
};
std::optional<MarkdownLink> markdownLink(const QString& address);
// The note-asset id of an image address ("quorvel://note-asset/" and a
// lower-case UUID), when it is one.
std::optional<QString> noteAssetId(const QString& address);

// An image stored with a note, loaded once per id.
class NoteAssetImage : public KitWidget {
  Q_OBJECT
 public:
  enum class State { loading, failed, shown, undecodable };

  NoteAssetImage(const QString& id, const QString& alt, LoadAsset loadAsset, QWidget* parent = nullptr);
  // A different id starts a new load; the same id keeps the running or finished one.
  void setAssetId(const QString& id);
  [[nodiscard]] QString assetId() const { return _id; }
  [[nodiscard]] State state() const { return _state; }
  [[nodiscard]] QString message() const;
  [[nodiscard]] StandardButton* retryButton() const { return _retry; }
  [[nodiscard]] int loadsStarted() const { return _loads; }
  [[nodiscard]] QImage image() const { return _image; }

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Graphic; }
  [[nodiscard]] QString accessibleFallbackName() const override { return _alt; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  QCoro::Task<> load();
  void setState(State state);

  QString _id;
  QString _alt;
  LoadAsset _loadAsset;
  State _state = State::loading;
  QImage _image;
  qint64 _generation = 0;  // grows with every load; an older load's answer is dropped
  bool _started = false;
  int _loads = 0;
  TextLabel* _text;
  StandardButton* _retry;
};

// The view is one widget that lays out and paints records (runs of text,
// code blocks, quotes), however long the note: only the records a width has
// not been asked about lay out, and only those on screen paint. In a long
// note (over kExactTextLength characters) records away from the screen take
// an estimated height, and lay out when they come near it or in slices while
// the event loop is idle, so opening one costs the first screen, not the
// whole note. Text is selectable across records when `selectable`; Ctrl+C
// and the context menu copy it as plain text.
class QuorvelMarkdown : public KitWidget {
  Q_OBJECT
 public:
  // Quotes and lists nested deeper than this draw at this depth.
  static constexpr int kMaxNestingDepth = 8;
  // Notes longer than this, in characters, estimate the height of records
  // away from the screen; shorter ones lay out whole at once.
  static constexpr qsizetype kExactTextLength = 32 * 1024;
  // The text one idle slice lays out, in characters (some milliseconds).
  static constexpr qsizetype kSliceTextLength = 16 * 1024;
  // How far above and below the area painted records lay out exactly, so a
  // scroll of a screen or so meets laid-out records.
  static constexpr int kExactMargin = 800;
  // How far from the area seen a long note's records keep their documents:
  // those further away give them back once the event loop is idle, so
  // reading through the note holds the documents of a few screens, not of
  // the whole note.
  static constexpr int kKeptMargin = 3 * kExactMargin;

  QuorvelMarkdown(const QString& markdown, QList<NoteLink> links, OpenLink onOpen = {},
                  bool selectable = true, LoadAsset loadAsset = {}, QWidget* parent = nullptr);
  ~QuorvelMarkdown() override;

  void setMarkdown(const QString& markdown, QList<NoteLink> links);
  void setOnOpen(OpenLink onOpen) { _onOpen = std::move(onOpen); }
  // The renderer for math (the process default when not set).
  void setTexRenderer(std::shared_ptr<TexRenderer> renderer);
  static void setDefaultTexRenderer(std::shared_ptr<TexRenderer> renderer);

  // Follows a link address as a tap on it would.
  void activateLink(const QString& address);
  // The plain text shown, blocks separated by new lines (for tests and copying).
  [[nodiscard]] QString plainText() const;
  // The link addresses in reading order.
  [[nodiscard]] QStringList linkAddresses() const { return _linkAddresses; }
  [[nodiscard]] QList<NoteAssetImage*> assetImages() const;

  // Whether every record has its exact height at the current width (a long
  // note estimates some until they lay out).
  [[nodiscard]] bool isLaidOut() const;
  // The records with text, and how many of them hold their document now: a
  // long note writes a record's document when it lays out, is drawn or is
  // read, and gives back those laid out or read away from the screen and
  // those a scroll left kKeptMargin behind.
  [[nodiscard]] int textRecords() const { return int(_readable.size()); }
  [[nodiscard]] int writtenDocuments() const;

  // The records shown, in reading order, as laid out at the current width
  // (everything laid out exactly). In a long note the documents of records
  // away from the screen are given back at the next turn of the event loop:
  // a piece's document is for reading at once.
  struct Piece {
    enum class Kind { text, code, image };
    Kind kind;
    const QTextDocument* document;  // text and code, else null
    QRect box;                      // in the view's coordinates
    QPoint textOrigin;              // where the document's (0, 0) is drawn
    int quoteDepth;                 // quote boxes around the record
  };
  [[nodiscard]] QList<Piece> pieces() const;
  // The quote boxes drawn, in reading order.
  [[nodiscard]] QList<QRect> quoteBoxes() const;

  // The selected text, records separated by new lines; empty when none.
  [[nodiscard]] QString selectedText() const;
  void selectAll();
  void copy() const;

  [[nodiscard]] bool hasHeightForWidth() const override { return true; }
  [[nodiscard]] int heightForWidth(int width) const override;
  [[nodiscard]] QSize sizeHint() const override;

  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Document; }
  [[nodiscard]] int accessibleItemCount() const override { return int(_readable.size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override;

 protected:
  void themeChanged() override { rebuild(); }
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // A place in the text: a record and a position in its document.
  struct Spot {
    int item = -1;
    int position = 0;
    friend bool operator==(const Spot&, const Spot&) = default;
  };

  void rebuild();
  // Builds again once per event-loop turn however many formulas arrived.
  void scheduleRebuild();
  // Forgets every layout (the records' sizes changed).
  void invalidateLayout();
  // The layout at the current width, placing the note images.
  const MarkdownLayout& currentLayout() const;
  // Lays out exactly the records that meet `area` (all when absent) at the
  // current width; answers whether any height changed. With `giveBack`, a
  // record whose document this wrote gives it back once its height is known.
  bool layOutExactly(std::optional<QRect> area, bool giveBack = false) const;
  // A long note's records away from the area seen give their documents back
  // once the event loop is idle.
  void scheduleTrim() const;
  void trimDocuments() const;
  // Reads a record's text; a long note's record whose document this wrote
  // gives it back at once.
  [[nodiscard]] QString recordText(const MarkdownItem& item,
                                   std::optional<std::pair<int, int>> range = {}) const;
  // The characters of a record's document without writing it.
  [[nodiscard]] static int recordEnd(const MarkdownItem& item);
  // The positions moved: forgets the layout and tells the parent.
  void layoutMoved();
  // Lays out the next slice of records once the event loop is idle.
  void scheduleSlice();
  void layOutSlice();
  void placeImages();
  // A long note inside a scroll area keeps what the reader sees in place while
  // records above it trade their estimated heights for exact ones: the record
  // at the area's top, and how far into it the top falls.
  struct ScrollAnchor {
    int item = -1;
    int offset = 0;
  };
  void watchScrollArea();
  void scrolled();
  // The area's top in this view's coordinates (absent outside a scroll area).
  [[nodiscard]] std::optional<int> visibleTop() const;
  [[nodiscard]] std::optional<ScrollAnchor> scrollAnchor() const;
  // Scrolls the area so the anchor's record stands where it stood.
  void keepAnchor(const ScrollAnchor& anchor);
  [[nodiscard]] Spot spotAt(QPoint point) const;
  [[nodiscard]] QString anchorAt(QPoint point) const;
  // The selection in one record, as [from, to), or absent when it holds none.
  [[nodiscard]] std::optional<std::pair<int, int>> selectionIn(int item) const;
  void paintText(QPainter& painter, int item, const QRect& box, const QRect& clip) const;

  QString _markdown;
  QList<NoteLink> _links;
  OpenLink _onOpen;
  bool _selectable;
  LoadAsset _loadAsset;
  std::shared_ptr<TexRenderer> _tex;
  bool _rebuildScheduled = false;

  std::vector<MarkdownItem> _items;
  std::vector<int> _readable;  // the records with text, in reading order
  QStringList _linkAddresses;
  // The layout at the width shown, and the heights at other widths asked about.
  mutable MarkdownLayout _layout;
  mutable QHash<int, int> _heights;
  mutable int _idealWidth = -1;
  bool _estimates = false;  // a long note: records away from the screen estimate their heights
  size_t _sliceNext = 0;    // the record the next idle slice starts from
  bool _sliceScheduled = false;
  mutable bool _trimScheduled = false;
  QPointer<QScrollArea> _scrollArea;
  QMetaObject::Connection _scrollWatch;
  bool _anchoring = false;

  Spot _anchor;
  Spot _focus;
  QPoint _pressedAt;
  bool _selecting = false;
};

}  // namespace quorvel
