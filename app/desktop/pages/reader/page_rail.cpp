/*
 * Shows a document's pages as a scrolling column of thumbnails, or its outline as a list of rows,
 * under two tabs. Thumbnails exist only near the visible stretch: scrolling, resizing, a tab
 * change and a rebuild all lead to one pass that creates, refreshes and deletes them. That pass
 * relies on a table of top positions, which is worked out again when the page count changes or
 * when a new document or width marks it stale. Presses leave through the action callbacks, and the
 * rail itself changes neither page nor tab in response. The current page, the marks and their
 * colours are read from the reader on each pass.
 */
#include "desktop/pages/reader/page_rail.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "data/async/guard_callback.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/pages/reader/reader_buttons.h"
#include "desktop/pages/reader/reader_layout.h"
#include "features/reader/reader_controller.h"
#include "widgets/pdf/pdf_page_thumbnail.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The rail's geometry and type.
struct PageRailStyle {
  // Around the thumbnails, the tabs and the outline.
  double inset = 11;
  // A thumbnail: its picture, then a strip with its page label; a gap to the next.
  double labelStrip = 15;
  // The label fills the lowest 11 of the strip's 15 pixels, which leaves 4 between picture and
  // text.
  double labelHeight = 11;
  double labelSize = 11;
  double thumbGap = 9;
  double pictureRadius = 2;
  // The ring around the current page's picture.
  double ringWidth = 2;
  double ringOutset = 1.5;
  double ringRadius = 3;
  // The colour dots and the ink sign over a picture's lower edge.
  double markInset = 4;
  double dotSize = 5;
  // Measured from left edge to left edge, so dots 5 wide stand 2 apart.
  double dotStep = 7;
  double inkSign = 9;
  double inkSignBottom = 3;
  // The tabs.
  QMargins tabMargins{11, 11, 11, 10};
  int tabSpacing = 2;
  int tabSize = 26;
  int tabRadius = 8;
  // The outline's rows.
  int rowPadding = 6;
  int rowPaddingTop = 4;
  // Added once for each level of depth: an entry at depth 2 starts at 6 + 2 * 10 = 26.
  int depthIndent = 10;
  int rowSpacing = 8;
  double rowRadius = 8;
  double titleSize = 12;
  double numberSize = 11;
  QMargins emptyMargins{15, 19, 15, 11};
};
constexpr PageRailStyle kRailStyle;

// One page of the list: its picture with the colours of its marks, and its
// number below.
class RailThumb : public KitWidget {
 public:
  RailThumb(qint64 page, std::function<void()> onPress, QWidget* parent)
      : KitWidget(parent), _page(page), _onPress(std::move(onPress)) {
    setCursor(Qt::PointingHandCursor);
    setObjectName(QStringLiteral("reader-rail-page-%1").arg(page));
  }
  // The colours and the ink flag are only stored here, because the picture is a child and would
  // cover whatever the thumb painted under it. RailMarks draws them from a child of its own.
  void setState(bool current, QList<QColor> dots, bool ink) {
    _current = current;
    _dots = std::move(dots);
    _ink = ink;
    update();
  }
  void setPicture(QWidget* picture) {
    _picture = picture;
    placePicture();
  }
  // The dots and the ink sign over the picture; a new set replaces the old
  // one (and only it: the picture stays).
  void setMarks(QWidget* marks) {
    // Deleting a null pointer does nothing, so the first call needs no check. Passing null removes
    // the old marks and leaves the page without any.
    delete _marks.data();
    _marks = marks;
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("Page %1").arg(_page);
  }
  [[nodiscard]] QAccessible::State accessibleState() const override {
    QAccessible::State state;
    state.selected = _current;
    return state;
  }

 protected:
  [[nodiscard]] QRectF pictureRect() const { return QRectF(0, 0, width(), height() - kRailStyle.labelStrip); }
  void placePicture() {
    // One pixel is left free on each side, so the border that the thumb paints stays visible
    // around the picture.
    if (_picture) _picture->setGeometry(pictureRect().adjusted(1, 1, -1, -1).toRect());
  }
  void resizeEvent(QResizeEvent*) override { placePicture(); }
  void paintEvent(QPaintEvent*) override {
    const QuorvelTokens& t = tokens();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards puts the one-pixel border on pixel centres, which keeps its straight
    // edges sharp.
    const QRectF picture = pictureRect().adjusted(0.5, 0.5, -0.5, -0.5);
    if (_current) {
      QColor ring = t.accent;
      ring.setAlphaF(0.25);
      const double out = kRailStyle.ringOutset;
      painter.setPen(QPen(ring, kRailStyle.ringWidth));
      painter.drawRoundedRect(picture.adjusted(-out, -out, out, out), kRailStyle.ringRadius,
                              kRailStyle.ringRadius);
    }
    painter.setPen(QPen(_current ? t.accent : (isHovered() ? t.inkFaint : t.borderStrong), 1));
    painter.setBrush(t.rowHover);
    painter.drawRoundedRect(picture, kRailStyle.pictureRadius, kRailStyle.pictureRadius);
    painter.setFont(type().mono(kRailStyle.labelSize).font());
    painter.setPen(t.inkFaint);
    // This number lies beneath the picture child. It stands in for the page when there is no
    // document to make a picture from.
    painter.drawText(picture, Qt::AlignCenter, QString::number(_page));
    // The current page gets a trailing dot, as in "p 7 ·", where another page reads "p 7".
    const QString label =
        QStringLiteral("p ") + QString::number(_page) + (_current ? QStringLiteral(" \u00B7") : QString());
    painter.setPen(_current ? t.ink : t.inkTertiary);
    const double line = kRailStyle.labelHeight;
    painter.drawText(QRectF(0, height() - line, width(), line), Qt::AlignCenter, label);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && _onPress) _onPress();
  }

 private:
  qint64 _page;
  std::function<void()> _onPress;
  bool _current = false;
  QList<QColor> _dots;
  bool _ink = false;
  QPointer<QWidget> _picture;
  QPointer<QWidget> _marks;

 public:
  [[nodiscard]] const QList<QColor>& dots() const { return _dots; }
  [[nodiscard]] bool ink() const { return _ink; }
};

// The dots and the ink sign, above the page picture.
class RailMarks : public QWidget {
 public:
  RailMarks(QList<QColor> dots, bool ink, QWidget* parent)
      : QWidget(parent), _dots(std::move(dots)), _ink(ink) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PageRailStyle& style = kRailStyle;
    double x = style.markInset;
    for (const QColor& dot : _dots) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(dot);
      // Dots run from the left in the order of the list, at 4, 11, 18 and so on, while the ink
      // sign keeps to the right edge.
      painter.drawEllipse(
          QRectF(x, height() - style.markInset - style.dotSize, style.dotSize, style.dotSize));
      x += style.dotStep;
    }
    if (_ink) {
      const QPixmap sign =
          iconPixmap(icons::pencil, style.inkSign, QuorvelTokens::of(this).dangerInk, devicePixelRatioF());
      // The pixmap is made for the screen's pixel ratio. Drawing its full pixel rectangle into a
      // target in logical units keeps the sign at size 9 on every screen.
      painter.drawPixmap(QRectF(width() - style.markInset - style.inkSign,
                                height() - style.inkSignBottom - style.inkSign, style.inkSign, style.inkSign),
                         sign, sign.rect());
    }
  }

 private:
  QList<QColor> _dots;
  bool _ink;
};

// One entry of the outline: its title, wrapped to the room the page number
// leaves, indented by its depth; the whole row goes to the entry's page.
class RailOutlineRow : public KitWidget {
 public:
  // The callback must not be empty: the row calls it without a test, and an empty std::function
  // throws when called.
  RailOutlineRow(const OutlineEntry& entry, std::function<void()> onPress, QWidget* parent)
      : KitWidget(parent), _entry(entry), _onPress(std::move(onPress)) {
    setObjectName(QStringLiteral("reader-outline-row"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* line = new QHBoxLayout(this);
    const PageRailStyle& style = kRailStyle;
    line->setContentsMargins(style.rowPadding + style.depthIndent * int(entry.depth), style.rowPaddingTop,
                             style.rowPadding, style.rowPaddingTop);
    line->setSpacing(style.rowSpacing);
    _title = new TextLabel(entry.title, {}, this);
    _title->setWrap(true);
    // Without this the label would take the mouse itself, and hovering or clicking the title would
    // not count for the row. The number below needs the same.
    _title->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(_title, 1, Qt::AlignTop);
    _number = new TextLabel(
        QString::number(entry.page),
        [](const QuorvelType& t) {
          return t.mono(kRailStyle.numberSize, {.colour = t.tokens().inkFaint, .height = 1.2});
        },
        this);
    _number->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(_number, 0, Qt::AlignTop);
    _number->setContentsMargins(0, 2, 0, 0);
    // The title was created with an empty style, so this call gives it its first one. It has to
    // come after the label exists.
    restyle();
  }
  [[nodiscard]] TextLabel* title() const { return _title; }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("%1, page %2").arg(_entry.title).arg(_entry.page);
  }
  [[nodiscard]] QStringList accessibleActionNames() const override { return pressActionWhile(true); }
  void doAccessibleAction(const QString&) override { _onPress(); }

 protected:
  void interactionChanged() override {
    restyle();
    update();
  }
  // Accepting the press makes the row the receiver of the matching release. An ignored press would
  // go on to the parent.
  void mousePressEvent(QMouseEvent* event) override { event->accept(); }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    // The release counts only inside the row, so a press can be called off by dragging away before
    // letting go.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _onPress();
  }
  void keyPressEvent(QKeyEvent* event) override {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      _onPress();
      return;
    }
    KitWidget::keyPressEvent(event);
  }
  void paintEvent(QPaintEvent*) override {
    if (!isHovered()) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().divider);
    painter.drawRoundedRect(QRectF(rect()), kRailStyle.rowRadius, kRailStyle.rowRadius);
  }

 private:
  void restyle() {
    const bool hovered = isHovered();
    _title->setStyle([hovered](const QuorvelType& t) {
      return t.sans(kRailStyle.titleSize,
                    {.colour = hovered ? t.tokens().ink : t.tokens().inkSecondary, .height = 1.4});
    });
  }

  OutlineEntry _entry;
  std::function<void()> _onPress;
  TextLabel* _title = nullptr;
  TextLabel* _number = nullptr;
};

}  // namespace

PageRail::PageRail(ReaderController& reader, double width, Actions actions, QWidget* parent)
    : QWidget(parent), _reader(&reader), _width(width), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("reader-page-rail"));
  setFixedWidth(int(width));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 1, 0);
  column->setSpacing(0);
  _tabs = new QWidget(this);
  auto* tabRow = new QHBoxLayout(_tabs);
  tabRow->setContentsMargins(kRailStyle.tabMargins);
  tabRow->setSpacing(kRailStyle.tabSpacing);
  for (const auto& [each, label, icon] :
       {std::tuple{RailTab::pages, QStringLiteral("Pages"), icons::layoutGrid},
        std::tuple{RailTab::outline, QStringLiteral("Outline"), icons::list}}) {
    // The callback captures this plain copy, because not every compiler accepts a structured
    // binding in a capture.
    const RailTab chosen = each;
    auto* button = new ReaderButton({.look = ReaderButton::Look::tab,
                                     .size = kRailStyle.tabSize,
                                     .radius = kRailStyle.tabRadius,
                                     .icon = icon,
                                     .label = label},
                                    label,
                                    guardCallback(this,
                                                  [this, chosen] {
                                                    // A click only reports the chosen tab. The view
                                                    // switches when setTab is called.
                                                    if (_actions.onTab) _actions.onTab(chosen);
                                                  }),
                                    _tabs);
    // The object name is built from the visible label, for example "reader-rail-tab-pages", so
    // rewording a label also changes the name by which the button is found.
    button->setObjectName(QStringLiteral("reader-rail-tab-") + label.toLower());
    button->setMinimumWidth(0);
    button->setMaximumWidth(QWIDGETSIZE_MAX);
    // The two tabs share the rail's width.
    button->setExpand(true);
    tabRow->addWidget(button, 1);
    _tabButtons.append({chosen, button});
  }
  column->addWidget(_tabs);
  _pages = new QScrollArea(this);
  _pages->setFrameShape(QFrame::NoFrame);
  // The thumbnails' container gets its size from layoutItems, so the scroll area must not stretch
  // it. The outline below does the opposite and follows the area's width, which lets its titles
  // wrap again.
  _pages->setWidgetResizable(false);
  _pages->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _pages->viewport()->setAutoFillBackground(false);
  _content = new QWidget();
  _pages->setWidget(_content);
  column->addWidget(_pages, 1);
  _outlineView = new QScrollArea(this);
  _outlineView->setFrameShape(QFrame::NoFrame);
  _outlineView->setWidgetResizable(true);
  _outlineView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _outlineView->viewport()->setAutoFillBackground(false);
  column->addWidget(_outlineView, 1);
  // A taller viewport brings more pages into range without any scrolling, so resizes are watched
  // as well as the scroll bar.
  _pages->viewport()->installEventFilter(this);
  connect(_pages->verticalScrollBar(), &QScrollBar::valueChanged, this, &PageRail::makeVisibleThumbs);
  // This stays last, since it uses the tab buttons, both scroll areas and the thumbnails'
  // container.
  setTab(RailTab::pages);
}

void PageRail::setTab(RailTab tab) {
  _tab = tab;
  // The buttons stay: a tab is chosen from inside its button's own click.
  for (const auto& [each, button] : _tabButtons) button->setSelected(each == tab);
  _pages->setVisible(tab == RailTab::pages);
  _outlineView->setVisible(tab == RailTab::outline);
  // The outline is built only while its tab is chosen. A document set under the other tab has its
  // rows made on the next switch.
  if (tab == RailTab::outline) buildOutline();
  rebuild();
}

void PageRail::setDocument(std::shared_ptr<const PdfDocument> document, QList<double> aspects,
                           QList<OutlineEntry> outline) {
  _document = std::move(document);
  _aspects = std::move(aspects);
  _outline = std::move(outline);
  // The count of -1 matches no document, so positions are worked out again even if the new one has
  // as many pages as the old. Thumbs get their geometry only on creation, so those placed for the
  // old aspects have to go. The exchange empties the member first, and no entry is left pointing
  // at a thumb being deleted.
  _laidOutCount = -1;
  for (const QPointer<QWidget>& thumb : std::exchange(_thumbs, {})) delete thumb.data();
  if (_tab == RailTab::outline) buildOutline();
  rebuild();
}

void PageRail::setRailWidth(double width) {
  if (_width == width) return;
  _width = width;
  setFixedWidth(int(width));
  _laidOutCount = -1;
  for (const QPointer<QWidget>& thumb : std::exchange(_thumbs, {})) delete thumb.data();
  rebuild();
}

// The room a page takes in the column, including the gap after it. One pixel of the width belongs
// to the border line. A rail 140 wide leaves 140 - 1 - 22 = 117 for the picture; with an aspect of
// 0.75 that is 156 high, and strip and gap bring the item to 180.
double PageRail::itemHeight(qint64 page) const {
  const double thumbWidth = _width - 1 - 2 * kRailStyle.inset;
  return thumbWidth / railThumbAspect(_aspects, page) + kRailStyle.labelStrip + kRailStyle.thumbGap;
}

void PageRail::layoutItems() {
  const qint64 count = _reader ? _reader->viewPart().pageCount() : 0;
  if (count == _laidOutCount) return;
  // Set before the container is resized below. The resize can move the scroll bar and so re-enter
  // makeVisibleThumbs, which then finds the table complete and returns from here at once.
  _laidOutCount = count;
  _tops.clear();
  double top = kRailStyle.inset;
  for (qint64 page = 1; page <= count; ++page) {
    _tops << top;
    top += itemHeight(page);
  }
  // The gap after the last page is exchanged for the bottom inset. Three items of 180 start at 11,
  // 191 and 371 and end at 551, which gives a height of 551 - 9 + 11 = 553.
  _content->resize(int(_width - 1), int(count == 0 ? 0 : top - kRailStyle.thumbGap + kRailStyle.inset));
}

void PageRail::makeVisibleThumbs() {
  if (!_reader || _tab != RailTab::pages) return;
  // The layout comes before the scroll value is read, because a shorter container can force the
  // bar to a smaller value.
  layoutItems();
  const double offset = _pages->verticalScrollBar()->value();
  const double view = _pages->viewport()->height();
  const QList<AnnotationMark> marks = _reader->filtersPart().onPageMarks(true);
  QHash<qint64, QStringList> keys;
  QSet<qint64> inked;
  for (const AnnotationMark& mark : marks) {
    // Ink marks give a page its sign and no dot. Other marks add their colour once, in the order
    // first met, so green, yellow, green makes two dots.
    if (mark.kind() == u"ink") {
      inked.insert(mark.page());
    } else if (!keys[mark.page()].contains(mark.colourKey())) {
      keys[mark.page()] << mark.colourKey();
    }
  }
  const double thumbWidth = _width - 1 - 2 * kRailStyle.inset;
  for (qint64 page = 1; page <= _tops.size(); ++page) {
    const double top = _tops[page - 1];
    const double height = itemHeight(page) - kRailStyle.thumbGap;
    // Keeps one viewport height of thumbs beyond each end of the visible part. At offset 1000 with
    // a view of 600, the range is 400 to 2200: with items of 180, page 2 ends at 362 and is
    // dropped, while pages 3 to 13 are kept.
    const bool shown = top + height >= offset - view && top <= offset + 2 * view;
    // The lookup inserts an empty entry for a page not yet in the table. The entry is removed
    // again for a page out of range, and the reference must not be used after that.
    QPointer<QWidget>& slot = _thumbs[page];
    if (!shown) {
      delete slot.data();
      _thumbs.remove(page);
      continue;
    }
    // The cast holds because this method is the one that fills the table, and it stores nothing
    // but RailThumb objects.
    auto* thumb = static_cast<RailThumb*>(slot.data());
    if (!thumb) {
      thumb = new RailThumb(page,
                            guardCallback(this,
                                          [this, page] {
                                            if (_actions.onPage) _actions.onPage(page);
                                          }),
                            _content);
      thumb->setGeometry(QRectF(kRailStyle.inset, top, thumbWidth, height).toRect());
      // Without a document the thumb stays bare. Setting one deletes all thumbs, so they are made
      // again with pictures.
      if (_document) {
        auto* picture = new PdfPageThumbnail(_document, int(page), thumb);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        thumb->setPicture(picture);
      }
      slot = thumb;
      // A child added to a parent that is already visible stays hidden until it is shown. The
      // picture was added before this call and appears along with the thumb.
      thumb->show();
    }
    QList<QColor> dots;
    for (const QString& key : keys.value(page))
      dots << QColor::fromRgba(_reader->palettePart().colour(key).dot);
    // Runs for thumbs that already existed too, which is how a change of page or marks reaches
    // them.
    thumb->setState(page == _reader->viewPart().page(), dots, inked.contains(page));
    RailMarks* overlay = nullptr;
    if (!dots.isEmpty() || inked.contains(page)) {
      // Created after the picture, and so stacked above it. Its height leaves out the label strip,
      // which puts the dots at the picture's lower edge.
      overlay = new RailMarks(dots, inked.contains(page), thumb);
      overlay->setGeometry(0, 0, thumb->width(), thumb->height() - int(kRailStyle.labelStrip));
      overlay->show();
    }
    thumb->setMarks(overlay);
  }
}

void PageRail::rebuild() {
  makeVisibleThumbs();
  follow();
}

void PageRail::follow() {
  // Each page is followed once, so later rebuilds do not pull the list back after the user has
  // scrolled it. Under the outline tab the page is not recorded, and the list catches up on
  // returning to the thumbnails.
  if (!_reader || _tab != RailTab::pages || _reader->viewPart().page() == _followed) return;
  _followed = _reader->viewPart().page();
  // The timer ends with the rail, so the call needs no check of its own.
  QTimer::singleShot(0, this, [this] {
    if (!isVisible() || !_reader) return;
    QList<double> heights;
    for (qint64 page = 1; page <= _reader->viewPart().pageCount(); ++page) heights << itemHeight(page);
    QScrollBar* bar = _pages->verticalScrollBar();
    const auto target = railFollowTarget(heights, _reader->viewPart().page(), bar->value(),
                                         _pages->viewport()->height(), bar->maximum());
    // Without a target the list stays where it is. Moving the bar triggers makeVisibleThumbs,
    // which creates the thumbs at the new place.
    if (target) bar->setValue(int(std::round(*target)));
  });
}

void PageRail::buildOutline() {
  auto* list = new QWidget();
  auto* column = new QVBoxLayout(list);
  const int inset = int(kRailStyle.inset);
  column->setContentsMargins(inset, inset, inset, inset);
  column->setSpacing(0);
  if (_outline.isEmpty()) {
    auto* empty = new TextLabel(
        QStringLiteral("This PDF has no outline."),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary, .height = 1.5}); },
        list);
    empty->setObjectName(QStringLiteral("reader-outline-empty"));
    column->setContentsMargins(kRailStyle.emptyMargins);
    column->addWidget(empty);
  }
  for (const OutlineEntry& entry : _outline) {
    // Copied for the callback, since the outline that owns the entry can be replaced by
    // setDocument.
    const qint64 page = entry.page;
    column->addWidget(new RailOutlineRow(entry,
                                         guardCallback(this,
                                                       [this, page] {
                                                         if (_actions.onPage) _actions.onPage(page);
                                                       }),
                                         list));
  }
  // The list is stretched to at least the height of the view, and this takes up the spare room so
  // that a short outline stays at the top.
  column->addStretch(1);
  // The scroll area takes ownership of the new list and deletes the one it held before.
  _outlineView->setWidget(list);
}

bool PageRail::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _pages->viewport() && event->type() == QEvent::Resize) makeVisibleThumbs();
  // The resize is only observed and goes on to the viewport as usual.
  return QWidget::eventFilter(watched, event);
}

void PageRail::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = QuorvelTokens::of(this);
  QPainter painter(this);
  painter.fillRect(rect(), t.canvas);
  // This line fills the pixel column that the layout's right margin of 1 keeps free of children.
  painter.fillRect(QRect(width() - 1, 0, 1, height()), t.border);
  painter.fillRect(QRect(0, _tabs->height(), width() - 1, 1), t.border);
}

}  // namespace quorvel

#include "moc_page_rail.cpp"
