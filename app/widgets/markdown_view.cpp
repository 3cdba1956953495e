/*
 * Shows a note's Markdown as a column of records that it lays out, paints, and lets the reader
 * select and copy. rebuild() parses the source into _items, and currentLayout() places them at the
 * widget's width and caches the result. Long notes begin with estimated heights, which painting,
 * scrolling and timer slices replace with exact ones, while a trim gives back documents far from
 * view. A changed height means dropping the layout, clearing the cached heights, telling the
 * parent and placing the images again. Selection and link hits use item indexes, so they hold only
 * until the next rebuild.
 */
#include "widgets/markdown_view.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QScopedValueRollback>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <cmath>

#include "design/paint.h"
#include "widgets/markdown_builder.h"

namespace quorvel {

// --- Addresses -----------------------------------------------------------------------------------

std::optional<MarkdownLink> markdownLink(const QString& address) {
  static const QRegularExpression pattern(QStringLiteral("^quorvel://(paper|note)/(.+)$"));
  const auto match = pattern.match(address);
  if (!match.hasMatch()) return std::nullopt;
  return MarkdownLink{match.captured(1), match.captured(2)};
}

std::optional<QString> noteAssetId(const QString& address) {
  // Only the length and the alphabet are checked: 36 lowercase hex digits or hyphens, wherever the
  // hyphens stand. An uppercase ID gives nullopt.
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

// The holder is allocated once and never freed, so it outlasts static destruction at exit. It is
// returned by reference so that setDefaultTexRenderer() can replace the renderer in place.
std::shared_ptr<TexRenderer>& defaultTex() {
  static auto* renderer = new std::shared_ptr<TexRenderer>(std::make_shared<SourceTexRenderer>());
  return *renderer;
}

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
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Wrapped text makes the height depend on the width; without this flag parent layouts would not
  // ask heightForWidth().
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  // Moves with no button down are needed to show the hand cursor over links, also when the text is
  // not selectable.
  setMouseTracking(true);
  // Copy and Select all arrive as key events, which need the focus that a click gives here.
  setFocusPolicy(selectable ? Qt::ClickFocus : Qt::NoFocus);
  setContextMenuPolicy(selectable ? Qt::DefaultContextMenu : Qt::NoContextMenu);
  if (selectable) setCursor(Qt::IBeamCursor);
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

// Null restores the source renderer, so defaultTex() never holds null, which rebuild() relies on.
// Views already built pick up the new default at their next rebuild.
void QuorvelMarkdown::setDefaultTexRenderer(std::shared_ptr<TexRenderer> renderer) {
  defaultTex() = renderer ? std::move(renderer) : std::make_shared<SourceTexRenderer>();
}

void QuorvelMarkdown::activateLink(const QString& address) {
  const auto target = markdownLink(address);
  if (!target || !_onOpen) return;  // web pages and other addresses do nothing
  // The callback runs from a local copy, since opening a target can destroy this view and _onOpen
  // with it while the call is still running.
  const OpenLink open = _onOpen;
  open(target->kind, target->id);
}

// Many requests in one turn of the event loop end in a single rebuild. The flag is cleared before
// rebuild() runs, so a request made during the build gets a timer of its own, and the timer is
// dropped if the view dies first.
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
  for (MarkdownItem& item : _items) {
    if (QWidget* image = item.image.data()) {
      // Out of the tree at once, deleted once its events are done.
      image->hide();
      image->setParent(nullptr);
      image->deleteLater();
    }
  }
  _items.clear();
  _readable.clear();
  // Spots store item indexes, which mean nothing once the items are cleared, so a rebuild loses
  // the selection.
  _anchor = _focus = Spot();
  _selecting = false;
  const QuorvelType t = type();
  const auto& k = t.tokens();
  MarkdownStyles styles;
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
  // The view's own renderer wins over the shared default.
  TexRenderer* tex = (_tex ? _tex : defaultTex()).get();
  // rebuild() runs repeatedly with the same renderer; without the unique connection one laidOut
  // signal would call scheduleRebuild() once for each earlier build.
  connect(tex, &TexRenderer::laidOut, this, &QuorvelMarkdown::scheduleRebuild, Qt::UniqueConnection);
  {
    MarkdownBuilder builder(styles, this, _loadAsset, tex, _items);
    // Wiki links are rewritten first, so dollars in the titles they bring in are escaped too.
    builder.parse(escapeStrayDollars(renderWikiLinks(_markdown, _links)));
    _linkAddresses = builder.links();
  }
  qsizetype length = 0;
  for (size_t i = 0; i < _items.size(); ++i) {
    if (_items[i].hasText()) {
      // _readable keeps the indexes of the records with text in reading order; hit tests,
      // selection and accessible items walk it instead of _items.
      _readable.push_back(int(i));
      length += _items[i].textLength();
    }
    if (NoteAssetImage* image = _items[i].image) {
      // Placed by the view's layout; shown once it has a place.
      image->hide();
    }
  }
  // Decided once for each build. At or below the limit the slice, scroll and trim steps return at
  // once; above it, layouts use estimates until records are laid out.
  _estimates = length > kExactTextLength;
  _sliceNext = 0;
  invalidateLayout();
  scheduleSlice();
}

// Drops everything derived from the items' sizes. The default layout matches no real width, so the
// next currentLayout() computes a new one, and -1 does the same for the ideal width. A hidden view
// places its images when it is shown.
void QuorvelMarkdown::invalidateLayout() {
  _layout = MarkdownLayout();
  _heights.clear();
  _idealWidth = -1;
  updateGeometry();
  if (isVisible()) {
    placeImages();
    update();
  }
}

// Returns a reference to the cached _layout, so code that resets _layout must first be done with
// the boxes and then fetch the layout again. The width is raised to at least 1 for a widget that
// has no size yet.
const MarkdownLayout& QuorvelMarkdown::currentLayout() const {
  const int w = std::max(1, width());
  if (_layout.width != w) {
    _layout = layOutMarkdown(_items, w, _estimates);
    _heights.insert(w, _layout.height);
  }
  return _layout;
}

bool QuorvelMarkdown::isLaidOut() const { return currentLayout().estimated == 0; }

int QuorvelMarkdown::writtenDocuments() const {
  return int(
      std::count_if(_items.begin(), _items.end(), [](const MarkdownItem& item) { return item.isWritten(); }));
}

// Replaces estimates with measured heights for the text records that touch the area, or for all of
// them without one. True means some height changed and _heights was cleared; the caller then has
// to tell the parent and, where needed, place the images. With giveBack, documents written only
// for measuring are released.
bool QuorvelMarkdown::layOutExactly(std::optional<QRect> area, bool giveBack) const {
  if (!_estimates) return false;
  bool changed = false;
  // A record estimated at 100 pixels that measures 60 pulls the next ones up by 40, perhaps into
  // the area, so the walk repeats. Each repeat follows at least one new measurement, so the loop
  // ends.
  for (;;) {
    const MarkdownLayout& layout = currentLayout();
    if (layout.estimated == 0) return changed;
    bool laid = false;
    bool moved = false;
    for (size_t i = 0; i < _items.size(); ++i) {
      const MarkdownItem& item = _items[i];
      if (!item.hasText()) continue;
      const QRect& box = layout.boxes[i];
      if (area) {
        // Text boxes run from top to bottom, so the first one below the area ends the walk.
        if (box.top() > area->bottom()) break;
        if (box.bottom() < area->top()) continue;
      }
      if (item.knowsHeightFor(box.width())) continue;
      laid = true;
      // Noted before measuring, which can write the document; one that was already there is in use
      // and stays.
      const bool written = item.isWritten();
      if (item.heightFor(box.width()) != box.height()) moved = true;
      if (giveBack && !written) item.releaseDocument();
    }
    // The layout counted those records as estimates, and placed what follows
    // a record whose height changed.
    if (laid) _layout = MarkdownLayout();
    if (!moved) return changed;
    changed = true;
    _heights.clear();
    // Records that moved into the area lay out in the next round; with no
    // area every record is laid out already.
    if (!area) return changed;
  }
}

// Follows a change of heights once the old layout is dropped. Unlike invalidateLayout() it keeps
// the ideal width and the layout caches, which callers have dealt with already.
void QuorvelMarkdown::layoutMoved() {
  updateGeometry();
  if (isVisible()) {
    placeImages();
    update();
  }
}

void QuorvelMarkdown::scheduleSlice() {
  // At most one slice waits at a time. A hidden view schedules none; the Show event takes up again
  // from _sliceNext.
  if (!_estimates || _sliceScheduled || _sliceNext >= _items.size() || !isVisible()) return;
  _sliceScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _sliceScheduled = false;
    layOutSlice();
  });
}

void QuorvelMarkdown::layOutSlice() {
  if (!isVisible()) return;  // a show starts the slices again
  // Taken before any height changes, since afterwards the old boxes needed to work out the
  // reader's place are gone.
  const std::optional<ScrollAnchor> anchor = scrollAnchor();
  const MarkdownLayout& layout = currentLayout();
  // A record laid out away from what is seen gives its document back once its
  // height is known: the whole note held as documents costs many times its
  // text.
  const QRect seen = visibleRegion().boundingRect().adjusted(0, -kExactMargin, 0, kExactMargin);
  qsizetype left = kSliceTextLength;
  bool laid = false;
  bool moved = false;
  // The budget is checked before a record, not within it, so one longer than the whole budget is
  // still laid out in one go and ends the slice. Records whose height is already known cost
  // nothing.
  for (; _sliceNext < _items.size() && left > 0; ++_sliceNext) {
    const MarkdownItem& item = _items[_sliceNext];
    const QRect& box = layout.boxes[_sliceNext];
    if (!item.hasText() || item.knowsHeightFor(box.width())) continue;
    const bool written = item.isWritten();
    left -= item.textLength();
    laid = true;
    if (item.heightFor(box.width()) != box.height()) moved = true;
    if (!written && !box.intersects(seen)) item.releaseDocument();
  }
  if (laid) _layout = MarkdownLayout();
  if (moved) {
    // The cached totals were summed from the estimates just replaced.
    _heights.clear();
    layoutMoved();
    if (anchor) keepAnchor(*anchor);
  }
  scheduleSlice();
}

// The trim waits for the event loop so that the caller, such as a paint, can finish with its
// documents; repeated calls share one timer.
void QuorvelMarkdown::scheduleTrim() const {
  if (!_estimates || _trimScheduled) return;
  _trimScheduled = true;
  QTimer::singleShot(0, this, [this] {
    _trimScheduled = false;
    trimDocuments();
  });
}

void QuorvelMarkdown::trimDocuments() const {
  if (!_estimates) return;
  const MarkdownLayout& layout = currentLayout();
  // The empty rectangle of a hidden view intersects nothing, so all its written documents are
  // given back.
  const QRect kept =
      isVisible() ? visibleRegion().boundingRect().adjusted(0, -kKeptMargin, 0, kKeptMargin) : QRect();
  for (size_t i = 0; i < _items.size(); ++i) {
    const MarkdownItem& item = _items[i];
    if (item.isWritten() && !layout.boxes[i].intersects(kept)) item.releaseDocument();
  }
}

QString QuorvelMarkdown::recordText(const MarkdownItem& item,
                                    std::optional<std::pair<int, int>> range) const {
  // Noted before document() is called, so that a document which was already written, perhaps
  // because it is on screen, is not released below.
  const bool written = item.isWritten();
  QString text;
  {
    // The inner block ends the cursor's life before its document can be released.
    QTextDocument* document = item.document();
    if (range) {
      QTextCursor cursor(document);
      cursor.setPosition(range->first);
      cursor.setPosition(range->second, QTextCursor::KeepAnchor);
      text = cursor.selection().toPlainText();
    } else {
      text = document->toPlainText();
    }
  }
  // Reading a long note whole (a copy of all of it, a screen reader's walk)
  // would otherwise leave every record's document behind.
  if (_estimates && !written) item.releaseDocument();
  return text;
}

// The last position a selection can reach in the record: a text length of 6 ends at 5.
int QuorvelMarkdown::recordEnd(const MarkdownItem& item) { return int(item.textLength()) - 1; }

// Finds the nearest scroll area above the view and follows its vertical bar. It runs on show and
// on a change of parent, and does nothing while the area stays the same.
void QuorvelMarkdown::watchScrollArea() {
  QScrollArea* area = nullptr;
  for (QWidget* up = parentWidget(); up && !area; up = up->parentWidget()) {
    auto* candidate = qobject_cast<QScrollArea*>(up);
    // An area can also be an ancestor through a part that does not scroll; only one whose viewport
    // holds the view moves it, and visibleTop() maps through that viewport.
    if (candidate && candidate->viewport()->isAncestorOf(this)) area = candidate;
  }
  if (area == _scrollArea) return;
  disconnect(_scrollWatch);
  _scrollArea = area;
  if (area)
    _scrollWatch =
        connect(area->verticalScrollBar(), &QScrollBar::valueChanged, this, &QuorvelMarkdown::scrolled);
}

void QuorvelMarkdown::scrolled() {
  // A jump deep into a long note lays out what comes into view before it is
  // painted, so the records it passed keep the reader's place.
  if (_anchoring || !_estimates || !isVisible()) return;
  const std::optional<int> top = visibleTop();
  const std::optional<ScrollAnchor> anchor = scrollAnchor();
  // The anchor has to come from the layout before layOutExactly() changes it. There is none while
  // the view's top is on screen, and then the next paint does the exact layout.
  if (!top || !anchor) return;
  const QRect area(0, *top - kExactMargin, width(), _scrollArea->viewport()->height() + 2 * kExactMargin);
  if (!layOutExactly(area)) return;
  layoutMoved();
  keepAnchor(*anchor);
}

// The view's own y at the top edge of the viewport: 500 when it is scrolled 500 pixels past its
// top, negative when it starts further down.
std::optional<int> QuorvelMarkdown::visibleTop() const {
  if (!_scrollArea) return std::nullopt;
  return mapFrom(_scrollArea->viewport(), QPoint(0, 0)).y();
}

std::optional<QuorvelMarkdown::ScrollAnchor> QuorvelMarkdown::scrollAnchor() const {
  const std::optional<int> top = visibleTop();
  // While the view's own top is on screen nothing above the reader moves.
  if (!top || *top <= 0 || _items.empty()) return std::nullopt;
  const MarkdownLayout& layout = currentLayout();
  // The last item stands in when the viewport's top lies below every box.
  int item = int(_items.size()) - 1;
  for (size_t i = 0; i < _items.size(); ++i) {
    if (layout.boxes[i].bottom() >= *top) {
      item = int(i);
      break;
    }
  }
  // With the top at 500 and the item's box starting at 480, the offset is 20.
  return ScrollAnchor{item, *top - layout.boxes[size_t(item)].top()};
}

void QuorvelMarkdown::keepAnchor(const ScrollAnchor& anchor) {
  if (!_scrollArea) return;
  // The area takes the new height first, so its bar can reach the kept place.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  // Read again, because delivering the events may have moved the view or changed its scroll area.
  const std::optional<int> top = visibleTop();
  if (!top || !_scrollArea) return;
  const int wanted = currentLayout().boxes[size_t(anchor.item)].top() + anchor.offset;
  if (wanted == *top) return;
  const QScopedValueRollback anchoring(_anchoring, true);
  QScrollBar* bar = _scrollArea->verticalScrollBar();
  // Continuing the example of offset 20: if the box now starts at 510, the wanted place is 530,
  // and with the top still at 500 the bar moves on by 30.
  bar->setValue(bar->value() + wanted - *top);
}

void QuorvelMarkdown::placeImages() {
  const MarkdownLayout& layout = currentLayout();
  for (size_t i = 0; i < _items.size(); ++i) {
    NoteAssetImage* image = _items[i].image;
    if (!image) continue;
    image->setGeometry(layout.boxes[i]);
    image->show();
  }
}

bool QuorvelMarkdown::event(QEvent* event) {
  // A note image that loaded (or failed) asks for another height; the layout
  // is forgotten only when one really has another.
  if (event->type() == QEvent::LayoutRequest) {
    // With the layout already dropped there are no boxes to compare the images with.
    if (_layout.width < 0) {
      invalidateLayout();
    } else {
      for (size_t i = 0; i < _items.size(); ++i) {
        const NoteAssetImage* image = _items[i].image;
        if (image && image->heightForWidth(_layout.boxes[i].width()) != _layout.boxes[i].height()) {
          invalidateLayout();
          break;
        }
      }
    }
    return true;
  }
  // The base class goes first, so the steps below see the view in its new state.
  const bool handled = KitWidget::event(event);
  if (event->type() == QEvent::Show) {
    watchScrollArea();
    placeImages();
    scheduleSlice();
  } else if (event->type() == QEvent::ParentChange) {
    watchScrollArea();
  }
  return handled;
}

void QuorvelMarkdown::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  // Records lay out at the new width from the top again.
  if (event->size().width() != event->oldSize().width()) _sliceNext = 0;
  placeImages();
  scheduleSlice();
}

// Parents ask about widths the view does not have yet, so this answers from the caches or from a
// temporary layout and leaves _layout alone.
int QuorvelMarkdown::heightForWidth(int width) const {
  width = std::max(1, width);
  if (_layout.width == width) return _layout.height;
  const auto known = _heights.constFind(width);
  if (known != _heights.cend()) return *known;
  const int height = layOutMarkdown(_items, width, _estimates).height;
  // Dragging a window edge asks for many widths; the cache is emptied rather than left to grow.
  if (_heights.size() > 16) _heights.clear();
  _heights.insert(width, height);
  return height;
}

QSize QuorvelMarkdown::sizeHint() const {
  if (_idealWidth < 0) {
    // The widest record's natural width, as it was last laid out.
    double widest = 0;
    for (const MarkdownItem& item : _items) {
      if (item.hasText()) {
        // A long note's records are not all laid out, and asking a document
        // for its ideal width lays it out.
        const double text = _estimates ? item.estimatedIdealWidth() : item.document()->idealWidth();
        // The horizontal offset counts for both sides: a text 200 wide at offset 12 needs 224.
        const double ideal = text + item.textOffset().x() * 2;
        widest = std::max(widest, ideal);
      } else if (item.image) {
        widest = std::max(widest, double(item.image->sizeHint().width()));
      }
    }
    _idealWidth = int(std::ceil(widest));
  }
  // A view with no items has an ideal width of 0, and its height is asked for at 1.
  return {_idealWidth, heightForWidth(std::max(_idealWidth, 1))};
}

QString QuorvelMarkdown::plainText() const {
  QStringList parts;
  for (const MarkdownItem& item : _items) {
    if (item.hasText()) parts << recordText(item);
    // The image's message takes its place in the text.
    if (item.image) parts << item.image->message();
  }
  return parts.join(QLatin1Char('\n'));
}

QList<NoteAssetImage*> QuorvelMarkdown::assetImages() const {
  QList<NoteAssetImage*> images;
  for (const MarkdownItem& item : _items)
    if (item.image) images << item.image.data();
  return images;
}

// Lists the drawable records in order with their boxes and quote depth. All heights are made exact
// first, so this lays out a long note completely.
QList<QuorvelMarkdown::Piece> QuorvelMarkdown::pieces() const {
  // The parent learns of a changed height as after any layout.
  if (layOutExactly(std::nullopt)) const_cast<QuorvelMarkdown*>(this)->updateGeometry();
  const MarkdownLayout& layout = currentLayout();
  QList<Piece> out;
  int depth = 0;
  for (size_t i = 0; i < _items.size(); ++i) {
    const MarkdownItem& item = _items[i];
    switch (item.kind) {
      case MarkdownItem::Kind::quoteStart:
        // The depth counts the quotes open at this point: text inside a quote within a quote gets
        // 2.
        ++depth;
        continue;
      case MarkdownItem::Kind::quoteEnd:
        --depth;
        continue;
      case MarkdownItem::Kind::image:
        out.append({Piece::Kind::image, nullptr, layout.boxes[i], layout.boxes[i].topLeft(), depth});
        continue;
      case MarkdownItem::Kind::text:
      case MarkdownItem::Kind::code:
        break;
    }
    // A height can be known although the document was given back, so the text is laid out at the
    // box's width before the document is handed out.
    item.layOutText(layout.boxes[i].width());
    out.append({item.kind == MarkdownItem::Kind::code ? Piece::Kind::code : Piece::Kind::text,
                item.document(), layout.boxes[i], layout.boxes[i].topLeft() + item.textOffset(), depth});
  }
  // In a long note the trim may release documents just returned, so callers should use the
  // pointers before control goes back to the event loop.
  scheduleTrim();
  return out;
}

QList<QRect> QuorvelMarkdown::quoteBoxes() const {
  // Only the boxes are needed here, so documents written for measuring are given back at once.
  if (layOutExactly(std::nullopt, true)) const_cast<QuorvelMarkdown*>(this)->updateGeometry();
  const MarkdownLayout& layout = currentLayout();
  QList<QRect> out;
  for (size_t i = 0; i < _items.size(); ++i)
    if (_items[i].kind == MarkdownItem::Kind::quoteStart) out << layout.boxes[i];
  return out;
}

// The index counts records with text, not items: with an image between two paragraphs, index 1 is
// the second paragraph. An index out of range gives an empty item.
AccessibleItem QuorvelMarkdown::accessibleItem(int index) const {
  if (index < 0 || index >= int(_readable.size())) return {};
  const int i = _readable[size_t(index)];
  AccessibleItem item;
  item.name = recordText(_items[size_t(i)]);
  item.role = QAccessible::StaticText;
  item.state.readOnly = true;
  item.state.selectable = _selectable;
  // In a long note this box may still rest on estimates, since reading the text does not change
  // the layout.
  item.rect = currentLayout().boxes[size_t(i)];
  return item;
}

// --- Painting ------------------------------------------------------------------------------------

void QuorvelMarkdown::paintEvent(QPaintEvent* event) {
  const QRect clip = event->rect();
  // What is drawn has its exact height; the rest of a long note keeps its
  // estimate until it comes near or a slice lays it out.
  if (layOutExactly(clip.adjusted(0, -kExactMargin, 0, kExactMargin))) {
    updateGeometry();
    if (isVisible()) placeImages();
  }
  // Fetched only now, because the exact layout above may have replaced it.
  const MarkdownLayout& layout = currentLayout();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& k = tokens();
  // Only the records that meet the area painted are drawn, and only they lay
  // out at this width.
  for (size_t i = 0; i < _items.size(); ++i) {
    const QRect& box = layout.boxes[i];
    if (!box.intersects(clip)) continue;
    switch (_items[i].kind) {
      case MarkdownItem::Kind::quoteStart:
        // A quote's start comes before its contents in _items, so the background lies under the
        // text drawn later.
        painter.fillRect(box, k.canvas);
        painter.fillRect(QRect(box.left(), box.top(), kMarkdownQuoteBar, box.height()), k.highlight);
        break;
      case MarkdownItem::Kind::code:
        paintBox(painter, QRectF(box), kMarkdownCodeRadius, k.fill);
        paintText(painter, int(i), box, clip);
        break;
      case MarkdownItem::Kind::text:
        paintText(painter, int(i), box, clip);
        break;
      // Images are child widgets that paint themselves, and a quote's end has nothing to draw.
      case MarkdownItem::Kind::image:
      case MarkdownItem::Kind::quoteEnd:
        break;
    }
  }
  // Records drawn before a scroll keep their documents only while they are near.
  scheduleTrim();
}

void QuorvelMarkdown::paintText(QPainter& painter, int index, const QRect& box, const QRect& clip) const {
  const MarkdownItem& item = _items[size_t(index)];
  // The document may have been given back since its height was measured, or last laid out at
  // another width.
  item.layOutText(box.width());
  QTextDocument* document = item.document();
  const QPoint origin = box.topLeft() + item.textOffset();
  painter.save();
  painter.translate(origin);
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette = palette();
  // The painter now works from the document's origin, so the clip moves with it: at an origin of y
  // 300, a clip starting at 320 starts at 20.
  context.clip = QRectF(clip.translated(-origin));
  if (const auto range = selectionIn(index)) {
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = QTextCursor(document);
    selection.cursor.setPosition(range->first);
    selection.cursor.setPosition(range->second, QTextCursor::KeepAnchor);
    selection.format.setBackground(palette().brush(QPalette::Highlight));
    selection.format.setForeground(palette().brush(QPalette::HighlightedText));
    context.selections.append(selection);
  }
  document->documentLayout()->draw(&painter, context);
  // Bullets are drawn here rather than by the text layout, which puts them a
  // bare space before the text and cannot be told otherwise.
  if (item.kind == MarkdownItem::Kind::text) {
    const QRectF visible = context.clip;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
      if (!block.blockFormat().hasProperty(kMarkdownBulletProperty)) continue;
      const QRectF rect = markdownBulletRect(block);
      if (rect.isEmpty() || !rect.intersects(visible)) continue;
      const QColor colour = block.charFormat().foreground().color();
      if (MarkdownBullet(block.blockFormat().intProperty(kMarkdownBulletProperty)) == MarkdownBullet::ring) {
        painter.setPen(QPen(colour, 1));
        // The inset of half the pen's width keeps the whole one-pixel ring inside the bullet's
        // rectangle.
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(rect.adjusted(0.5, 0.5, -0.5, -0.5));
      } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(rect);
      }
    }
  }
  painter.restore();
}

// --- Selection and links -------------------------------------------------------------------------

QuorvelMarkdown::Spot QuorvelMarkdown::spotAt(QPoint point) const {
  const MarkdownLayout& layout = currentLayout();
  // The record with text at the point's height, else the nearest one above
  // it (at its end) or below it (at its start). Only the record chosen has
  // its document written.
  const auto endOf = [this](int i) -> Spot {
    if (i < 0) return {};
    return {i, recordEnd(_items[size_t(i)])};
  };
  int above = -1;
  for (const int i : _readable) {
    const QRect& box = layout.boxes[size_t(i)];
    const MarkdownItem& item = _items[size_t(i)];
    if (point.y() < box.top()) return above >= 0 ? endOf(above) : Spot{i, 0};
    if (point.y() <= box.bottom()) {
      item.layOutText(box.width());
      const QPointF local = point - (box.topLeft() + item.textOffset());
      const int position = item.document()->documentLayout()->hitTest(local, Qt::FuzzyHit);
      // The hit test returns -1 when it finds no position; the start of the record is used
      // instead.
      return {i, std::max(0, position)};
    }
    above = i;
  }
  // The point is below all the text, or there is none; in that case the empty spot comes back.
  return endOf(above);
}

// Unlike spotAt() this takes no nearest record: a point in a gap or beside a box has no link, so a
// click there follows nothing.
QString QuorvelMarkdown::anchorAt(QPoint point) const {
  const MarkdownLayout& layout = currentLayout();
  for (const int i : _readable) {
    const QRect& box = layout.boxes[size_t(i)];
    if (point.y() < box.top()) break;
    if (!box.contains(point)) continue;
    const MarkdownItem& item = _items[size_t(i)];
    item.layOutText(box.width());
    return item.document()->documentLayout()->anchorAt(point - (box.topLeft() + item.textOffset()));
  }
  return {};
}

// Gives the part of one record that is selected, in whichever direction the drag went. Dragging
// back from record 3, position 4, to record 1, position 2, selects record 1 from 2 to its end, all
// of record 2, and record 3 from 0 to 4.
std::optional<std::pair<int, int>> QuorvelMarkdown::selectionIn(int item) const {
  if (_anchor.item < 0 || _focus.item < 0 || _anchor == _focus) return std::nullopt;
  const bool forward =
      _anchor.item < _focus.item || (_anchor.item == _focus.item && _anchor.position < _focus.position);
  const Spot& first = forward ? _anchor : _focus;
  const Spot& last = forward ? _focus : _anchor;
  if (item < first.item || item > last.item) return std::nullopt;
  const int end = recordEnd(_items[size_t(item)]);
  const int from = item == first.item ? first.position : 0;
  const int to = item == last.item ? last.position : end;
  // A record that is only touched at its edge, or is empty, has no selection, so selectedText()
  // adds no blank line for it.
  if (from >= to) return std::nullopt;
  return std::make_pair(from, to);
}

QString QuorvelMarkdown::selectedText() const {
  QStringList parts;
  for (const int i : _readable) {
    const auto range = selectionIn(i);
    if (!range) continue;
    parts << recordText(_items[size_t(i)], range);
  }
  return parts.join(QLatin1Char('\n'));
}

void QuorvelMarkdown::selectAll() {
  if (!_selectable || _readable.empty()) return;
  _anchor = {_readable.front(), 0};
  _focus = {_readable.back(), recordEnd(_items[size_t(_readable.back())])};
  update();
}

void QuorvelMarkdown::copy() const {
  const QString text = selectedText();
  // With nothing selected the clipboard keeps what it has.
  if (!text.isEmpty()) QGuiApplication::clipboard()->setText(text);
}

void QuorvelMarkdown::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return KitWidget::mousePressEvent(event);
  // Stored even when the text is not selectable, because the release handler uses it to tell a tap
  // from a drag.
  _pressedAt = event->position().toPoint();
  if (!_selectable) return;
  const Spot spot = spotAt(_pressedAt);
  _focus = spot;
  // Shift keeps the old anchor and extends the selection to the new spot. A plain press makes both
  // ends equal, which counts as no selection.
  if (!(event->modifiers() & Qt::ShiftModifier) || _anchor.item < 0) _anchor = spot;
  _selecting = true;
  update();
}

void QuorvelMarkdown::mouseMoveEvent(QMouseEvent* event) {
  const QPoint point = event->position().toPoint();
  if (_selecting && (event->buttons() & Qt::LeftButton)) {
    const Spot spot = spotAt(point);
    if (!(spot == _focus)) {
      _focus = spot;
      update();
    }
    // During a drag the cursor's shape is left alone, also when it crosses a link.
    return;
  }
  if (!anchorAt(point).isEmpty())
    setCursor(Qt::PointingHandCursor);
  else if (_selectable)
    setCursor(Qt::IBeamCursor);
  else
    unsetCursor();
}

void QuorvelMarkdown::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return KitWidget::mouseReleaseEvent(event);
  _selecting = false;
  const QPoint point = event->position().toPoint();
  // A tap, not a drag, on a link follows it.
  if ((point - _pressedAt).manhattanLength() >= QApplication::startDragDistance()) return;
  const QString href = anchorAt(point);
  if (href.isEmpty()) return;
  _anchor = _focus = Spot();
  update();
  // This comes last, because the callback may destroy the view.
  activateLink(href);
}

void QuorvelMarkdown::mouseDoubleClickEvent(QMouseEvent* event) {
  if (!_selectable || event->button() != Qt::LeftButton) return KitWidget::mouseDoubleClickEvent(event);
  const Spot spot = spotAt(event->position().toPoint());
  if (spot.item < 0) return;
  QTextCursor cursor(_items[size_t(spot.item)].document());
  cursor.setPosition(spot.position);
  cursor.select(QTextCursor::WordUnderCursor);
  // The word's ends become the selection: for a word from 5 to 9, the anchor is 5 and the focus 9,
  // so a later Shift click extends from its start.
  _anchor = {spot.item, cursor.anchor()};
  _focus = {spot.item, cursor.position()};
  update();
}

void QuorvelMarkdown::keyPressEvent(QKeyEvent* event) {
  if (_selectable && event->matches(QKeySequence::Copy)) {
    copy();
    return;
  }
  if (_selectable && event->matches(QKeySequence::SelectAll)) {
    selectAll();
    return;
  }
  // Other keys, and all keys when the text is not selectable, go to the base class.
  KitWidget::keyPressEvent(event);
}

void QuorvelMarkdown::contextMenuEvent(QContextMenuEvent* event) {
  if (!_selectable) return KitWidget::contextMenuEvent(event);
  QMenu menu(this);
  QAction* copyAction = menu.addAction(QStringLiteral("Copy"), this, &QuorvelMarkdown::copy);
  copyAction->setShortcut(QKeySequence::Copy);
  // Copy is greyed out when there is nothing to copy; the check reads the text when the menu
  // opens.
  copyAction->setEnabled(!selectedText().isEmpty());
  QAction* all = menu.addAction(QStringLiteral("Select all"), this, &QuorvelMarkdown::selectAll);
  all->setShortcut(QKeySequence::SelectAll);
  menu.exec(event->globalPos());
}

}  // namespace quorvel

#include "moc_markdown_view.cpp"
