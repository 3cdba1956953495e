/*
 * Builds the reader's toolbar from a page and zoom group, made once in the constructor, and left
 * groups that rebuild() throws away and makes again from the reader's tool, palette and undo
 * state. Clicks on tools, colours, undo, paging and zoom leave through the callbacks in
 * MarkupToolbarActions, while inks and pen widths are written straight to the reader's tools. The
 * bar does not subscribe to the reader: rebuild() or updatePaging() has to be called after a
 * change, and until then the buttons keep the state and targets they were given. Once the reader
 * is gone, both do nothing.
 */
#include "desktop/pages/reader/markup_toolbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpressionValidator>

#include <utility>

#include "data/async/guard_callback.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/reader/reader_buttons.h"
#include "desktop/pages/reader/reader_layout.h"
#include "desktop/pages/reader/toolbar_wrap_layout.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "features/reader/reader_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

// The list is a function-local static, built at the first call, so the returned reference stays
// valid. makeToolWell() lays out its buttons in this order and sets a divider after the eraser; a
// tool added behind the eraser would land on the undo side of that divider.
const QList<ReaderToolEntry>& readerTools() {
  static const QList<ReaderToolEntry> tools = {
      {ReaderTool::select, QStringLiteral("Select text (V)")},
      {ReaderTool::highlight, QStringLiteral("Highlight (H)")},
      {ReaderTool::underline, QStringLiteral("Underline (U)")},
      {ReaderTool::strike, QStringLiteral("Strike out (S)")},
      {ReaderTool::note, QStringLiteral("Sticky note (N)")},
      {ReaderTool::pen, QStringLiteral("Draw (D)")},
      {ReaderTool::arrow, QStringLiteral("Arrow")},
      {ReaderTool::ellipse, QStringLiteral("Ellipse")},
      {ReaderTool::area, QStringLiteral("Area mark (A)")},
      {ReaderTool::eraser, QStringLiteral("Erase marks (E)")},
  };
  return tools;
}

namespace {

// The bar's geometry and type.
struct MarkupToolbarStyle {
  // The bottom margin is one pixel more than the top one. paintEvent() draws the border in the
  // bar's last pixel row, which lies inside this margin.
  QMargins margins{12, 6, 12, 7};
  int groupSpacing = 10;
  // A group's box around its row.
  QMargins boxMargins{6, 3, 6, 3};
  int boxSpacing = 4;
  int dividerHeight = 18;
  // The tools in their well.
  int toolSize = 32;
  int toolRadius = 8;
  double toolIcon = 16;
  // The colour and ink dots and the pen widths.
  int dotButtonSize = 26;
  int dotButtonRadius = 6;
  // An 18 pixel dot centred in a 26 pixel button leaves 4 pixels free on either side.
  double dotSize = 18;
  // Page and zoom.
  int pageFieldHeight = 28;
  int pageFieldWidth = 44;
  int zoomWidth = 44;
  double textSize = 12;
  double monoSize = 11;
};
// A namespace constant, so the font callbacks below can name it without a capture. They may run
// after the function that made them has returned, when its local reference style is gone.
constexpr MarkupToolbarStyle kToolbarStyle;

// The switch has no default, so a compiler can warn when a new ReaderTool has no case here. The
// return after it covers a value outside the named ones, which an enum can hold.
Icon toolIcon(ReaderTool tool) {
  switch (tool) {
    case ReaderTool::select:
      return icons::textCursor;
    case ReaderTool::highlight:
      return icons::highlighter;
    case ReaderTool::underline:
      return icons::underline;
    case ReaderTool::strike:
      return icons::strikethrough;
    case ReaderTool::note:
      return icons::stickyNote;
    case ReaderTool::pen:
      return icons::penLine;
    case ReaderTool::arrow:
      return icons::arrowUpRight;
    case ReaderTool::ellipse:
      return icons::circle;
    case ReaderTool::area:
      return icons::squareDashed;
    case ReaderTool::eraser:
      return icons::eraser;
  }
  return icons::textCursor;
}

// A plain QWidget fills no background by itself, so the line is a one pixel wide widget whose
// Window colour is painted through autoFillBackground.
QWidget* divider(QWidget* parent, int height = kToolbarStyle.dividerHeight) {
  auto* line = new QWidget(parent);
  line->setFixedSize(1, height);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QuorvelTokens::of(parent).divider);
  line->setPalette(palette);
  return line;
}

// Returns the frame and hands its layout back through row, to which the caller then adds its
// buttons. The frame owns the layout and is the parent of the group's buttons, so deleting the
// frame removes the whole group; rebuild() relies on this.
QWidget* box(QWidget* parent, QHBoxLayout*& row, const QString& name) {
  auto* frame = new QWidget(parent);
  frame->setObjectName(name);
  row = new QHBoxLayout(frame);
  row->setContentsMargins(kToolbarStyle.boxMargins);
  row->setSpacing(kToolbarStyle.boxSpacing);
  return frame;
}

}  // namespace

MarkupToolbar::MarkupToolbar(ReaderController& reader, MarkupToolbarActions actions, QWidget* parent)
    : QWidget(parent), _reader(&reader), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("reader-markup-toolbar"));
  _row = new ToolbarWrapLayout(this);
  const MarkupToolbarStyle& style = kToolbarStyle;
  _row->setContentsMargins(style.margins);
  _row->setSpacing(style.groupSpacing);

  // Page and zoom: made once, so the page field keeps its focus and text.
  QHBoxLayout* pageRow = nullptr;
  QWidget* pageZoom = box(this, pageRow, QStringLiteral("reader-page-zoom"));
  // The four page and zoom buttons start without an action. updatePaging() gives them theirs,
  // since a target depends on the page and count of that moment.
  auto* previous = new DIconButton(icons::chevronLeft, QStringLiteral("Previous page"), {}, pageZoom);
  previous->setObjectName(QStringLiteral("reader-previous-page"));
  pageRow->addWidget(previous);
  // The words sit on the field's middle line, not at the top of the row.
  pageRow->addWidget(new TextLabel(
                         QStringLiteral("Page"),
                         [](const QuorvelType& t) { return t.sans(kToolbarStyle.textSize); }, pageZoom),
                     0, Qt::AlignVCenter);
  DTextField::Options options;
  options.height = style.pageFieldHeight;
  options.mono = true;
  options.fontSize = style.textSize;
  options.semanticLabel = QStringLiteral("Page number");
  _pageField = new DTextField(options, pageZoom);
  _pageField->setObjectName(QStringLiteral("reader-page-field"));
  _pageField->setFixedWidth(style.pageFieldWidth);
  // The pattern admits digits and also the empty string, so the field can be cleared while typing.
  // submitPage() can therefore pass an empty text to pageFieldTarget().
  _pageField->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _pageField));
  _pageField->setOnSubmitted(guardCallback(this, [this](const QString&) { submitPage(); }));
  // The filter sits on the inner editor, the widget that takes the keyboard focus; eventFilter()
  // compares with the same object.
  _pageField->editor()->installEventFilter(this);
  pageRow->addWidget(_pageField);
  _count = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(kToolbarStyle.textSize); }, pageZoom);
  pageRow->addWidget(_count, 0, Qt::AlignVCenter);
  auto* next = new DIconButton(icons::chevronRight, QStringLiteral("Next page"), {}, pageZoom);
  next->setObjectName(QStringLiteral("reader-next-page"));
  pageRow->addWidget(next);
  pageRow->addWidget(divider(pageZoom));
  auto* zoomOut = new DIconButton(icons::minus, QStringLiteral("Zoom out"), {}, pageZoom);
  zoomOut->setObjectName(QStringLiteral("reader-zoom-out"));
  pageRow->addWidget(zoomOut);
  _zoom = new TextLabel(
      {}, [](const QuorvelType& t) { return t.mono(kToolbarStyle.monoSize); }, pageZoom);
  _zoom->setObjectName(QStringLiteral("reader-zoom"));
  _zoom->setAlignment(Qt::AlignCenter);
  // A fixed width keeps the zoom-in button in place when the label grows from two digits to three.
  _zoom->setFixedWidth(style.zoomWidth);
  pageRow->addWidget(_zoom);
  auto* zoomIn = new DIconButton(icons::plus, QStringLiteral("Zoom in"), {}, pageZoom);
  zoomIn->setObjectName(QStringLiteral("reader-zoom-in"));
  pageRow->addWidget(zoomIn);
  // updatePaging() reads this list by position: 0 previous, 1 next, 2 zoom out, 3 zoom in. A
  // change of order here has to be made there too.
  _pageButtons = {previous, next, zoomOut, zoomIn};
  _row->setTrailing(pageZoom);
  // Comes last because rebuild() ends in updatePaging(), which uses the page field, both labels
  // and the four buttons made above.
  rebuild();
}

// Without the right to annotate, the rebuild leaves just the select tool: no undo or redo and no
// second group. An unchanged value returns early, so the left groups are not made again for
// nothing.
void MarkupToolbar::setCanAnnotate(bool canAnnotate) {
  if (_canAnnotate == canAnnotate) return;
  _canAnnotate = canAnnotate;
  rebuild();
}

void MarkupToolbar::rebuild() {
  if (!_reader) return;
  // The left groups: made again from the reader's state. The old groups go
  // at the next turn of the event loop (the click that led here may come
  // from one of their buttons) and the new ones show at once: a group left to
  // the layout's queued show would be missing from the frame drawn meanwhile.
  for (const QPointer<QWidget>& group : std::exchange(_leftGroup, {})) {
    // The exchange has already emptied _leftGroup, so addGroup() fills it afresh below. A group
    // destroyed in the meantime reads as null and is skipped.
    if (!group) continue;
    group->hide();
    group->deleteLater();
  }
  addGroup(makeToolWell());
  const ReaderTool tool = _reader->toolsPart().tool();
  // The tool decides the second group: the text tools, the note and the area take a label colour,
  // while pen, arrow and ellipse take an ink and a width. The eraser is in neither set, so the
  // tool well stands alone.
  const bool swatches = tool == ReaderTool::select || tool == ReaderTool::highlight ||
                        tool == ReaderTool::underline || tool == ReaderTool::strike ||
                        tool == ReaderTool::note || tool == ReaderTool::area;
  const bool pens = tool == ReaderTool::pen || tool == ReaderTool::arrow || tool == ReaderTool::ellipse;
  if (_canAnnotate && swatches) {
    addGroup(makeSwatches());
  } else if (_canAnnotate && pens) {
    addGroup(makePenBar());
  }
  updatePaging();
}

// Recording the group in _leftGroup is what lets the next rebuild() find and remove it. A group
// put into the row without this would stay beside its successors.
void MarkupToolbar::addGroup(QWidget* group) {
  _row->addLeading(group);
  group->show();
  _leftGroup << group;
}

// The tools, then undo and redo.
QWidget* MarkupToolbar::makeToolWell() {
  const MarkupToolbarStyle& style = kToolbarStyle;
  QHBoxLayout* row = nullptr;
  QWidget* well = box(this, row, QStringLiteral("reader-tool-well"));
  for (const ReaderToolEntry& entry : readerTools()) {
    if (!_canAnnotate && entry.tool != ReaderTool::select) continue;
    const ReaderTool tool = entry.tool;
    ReaderButton::Options options{.look = ReaderButton::Look::tool,
                                  .size = style.toolSize,
                                  .radius = style.toolRadius,
                                  .iconSize = style.toolIcon,
                                  .icon = toolIcon(tool)};
    auto* button = new ReaderButton(options, entry.title,
                                    guardCallback(this,
                                                  [this, tool]() {
                                                    if (_actions.onTool) _actions.onTool(tool);
                                                  }),
                                    well);
    // The selection is read while building, so after a tool change it moves with the next rebuild.
    button->setSelected(_reader->toolsPart().tool() == tool);
    row->addWidget(button);
    if (tool == ReaderTool::eraser) row->addWidget(divider(well));
  }
  if (!_canAnnotate) return well;
  auto* undo = new DIconButton(icons::undo2, QStringLiteral("Undo (CTRL Z)"), {}, well);
  // With nothing to undo the button stays in its place but gets no action. The test is made at
  // build time, so a change in the undo history shows after the next rebuild; redo works the same
  // way.
  if (_reader->canUndo())
    undo->setOnPressed(guardCallback(this, [this]() {
      if (_actions.onUndo) _actions.onUndo();
    }));
  auto* redo = new DIconButton(icons::redo2, QStringLiteral("Redo (CTRL \u21E7Z)"), {}, well);
  if (_reader->canRedo())
    redo->setOnPressed(guardCallback(this, [this]() {
      if (_actions.onRedo) _actions.onRedo();
    }));
  undo->setObjectName(QStringLiteral("reader-undo"));
  redo->setObjectName(QStringLiteral("reader-redo"));
  row->addWidget(undo);
  row->addWidget(redo);
  return well;
}

// The colour labels, the current one's name and key, and the rename button.
QWidget* MarkupToolbar::makeSwatches() {
  const MarkupToolbarStyle& style = kToolbarStyle;
  ReaderController& reader = *_reader;
  QHBoxLayout* row = nullptr;
  QWidget* group = box(this, row, QStringLiteral("reader-swatches"));
  for (const HighlightLabel& label : reader.palettePart().palette()) {
    // The callback keeps its own copy of the key, because label refers into the palette, which may
    // have changed by the time of the click.
    const QString key = label.key;
    ReaderButton::Options options{.look = ReaderButton::Look::bar,
                                  .size = style.dotButtonSize,
                                  .radius = style.dotButtonRadius,
                                  .dot = QColor::fromRgba(label.dot),
                                  .dotSize = style.dotSize,
                                  .ringed = key == reader.toolsPart().colourKey()};
    // The title joins name and key: a label named Blue with the key 3 reads "Blue · press 3".
    auto* swatch = new ReaderButton(options, label.name + QStringLiteral(" \u00B7 press ") + key,
                                    guardCallback(this,
                                                  [this, key]() {
                                                    if (_actions.onColour) _actions.onColour(key);
                                                  }),
                                    group);
    swatch->setObjectName(QStringLiteral("reader-swatch-") + key);
    swatch->setSelected(key == reader.toolsPart().colourKey());
    row->addWidget(swatch);
  }
  row->addWidget(divider(group));
  // The name and key shown are looked up with the same colour key that sets the ring above.
  const HighlightLabel& current = reader.palettePart().colour(reader.toolsPart().colourKey());
  auto* name = new TextLabel(
      current.name, [](const QuorvelType& t) { return t.sans(kToolbarStyle.textSize, {.weight = 500}); },
      group);
  name->setWrap(false);
  row->addWidget(name);
  row->addWidget(new TextLabel(
      current.key,
      [](const QuorvelType& t) { return t.mono(kToolbarStyle.monoSize, {.colour = t.tokens().inkTertiary}); },
      group));
  row->addWidget(new DIconButton(icons::pencil, QStringLiteral("Rename colour labels"),
                                 guardCallback(this,
                                               [this]() {
                                                 if (_actions.onColourLabels) _actions.onColourLabels();
                                               }),
                                 group));
  return group;
}

// The pen's inks and widths, and a hint on how the tool draws.
QWidget* MarkupToolbar::makePenBar() {
  const MarkupToolbarStyle& style = kToolbarStyle;
  ReaderController& reader = *_reader;
  QHBoxLayout* row = nullptr;
  QWidget* group = box(this, row, QStringLiteral("reader-pen-bar"));
  row->addWidget(new TextLabel(
      QStringLiteral("Pen"), [](const QuorvelType& t) { return t.sans(kToolbarStyle.textSize); }, group));
  ReaderTools& tools = reader.toolsPart();
  // Matches the reader's ink to one of the offered inks. Without a match the optional is empty,
  // and the test in ringed then leaves the dots unmarked.
  const std::optional<InkColour> currentInk = penInkFor(reader.toolsPart().inkColour());
  for (const InkColour& ink : inkColours()) {
    const QString hex = ink.hex;
    ReaderButton::Options options{.look = ReaderButton::Look::bar,
                                  .size = style.dotButtonSize,
                                  .radius = style.dotButtonRadius,
                                  .dot = QColor::fromRgba(ink.colour()),
                                  .dotSize = style.dotSize,
                                  .ringed = currentInk && currentInk->hex == hex};
    // The callback captures tools by reference and does not use the bar, so the guard is on tools:
    // that is the object the call needs alive.
    auto* dot = new ReaderButton(options, ink.label,
                                 guardCallback(&tools, [&tools, hex] { tools.setInk(hex); }), group);
    dot->setSelected(options.ringed);
    row->addWidget(dot);
  }
  row->addWidget(divider(group));
  for (const PenWidth& width : penWidths()) {
    // The key is what the reader stores and what the object name carries; width.width is used just
    // for the thickness of the bar drawn on the button.
    const int key = width.key;
    ReaderButton::Options options{.look = ReaderButton::Look::bar,
                                  .size = style.dotButtonSize,
                                  .radius = style.dotButtonRadius,
                                  .barHeight = width.width};
    auto* choice = new ReaderButton(options, width.label,
                                    guardCallback(&tools, [&tools, key] { tools.setInkWidth(key); }), group);
    choice->setObjectName(QStringLiteral("reader-pen-width-") + QString::number(key));
    choice->setSelected(reader.toolsPart().inkWidth() == key);
    row->addWidget(choice);
  }
  row->addWidget(divider(group));
  // The group serves arrow and ellipse as well, but the hint about shift is for the pen alone.
  auto* hint = new TextLabel(
      reader.toolsPart().tool() == ReaderTool::pen
          ? QStringLiteral("Drag on the page \u00B7 shift for a straight line")
          : QStringLiteral("Drag from one edge to the other"),
      [](const QuorvelType& t) { return t.sans(kToolbarStyle.textSize, {.colour = t.tokens().inkTertiary}); },
      group);
  hint->setWrap(false);
  row->addWidget(hint);
  return group;
}

// Page and zoom, made once: their actions and texts follow the page.
void MarkupToolbar::updatePaging() {
  if (!_reader) return;
  // goTo() stores a fixed page number in the button's action. On page 4 of 9, previous holds 3 and
  // next holds 5, and both keep these targets until this method runs again.
  const qint64 page = _reader->viewPart().page();
  const qint64 count = _reader->viewPart().pageCount();
  // A count of 0 is treated as unknown: the four buttons lose their actions and the label reads
  // "of …".
  const bool known = count > 0;
  const auto goTo = [this](qint64 target) {
    return Action(guardCallback(this, [this, target]() {
      if (_actions.onGoToPage) _actions.onGoToPage(target);
    }));
  };
  // These buttons send true or false; the empty optional that onZoom also accepts is not used
  // here.
  const auto zoom = [this](bool zoomIn) {
    return Action(guardCallback(this, [this, zoomIn]() {
      if (_actions.onZoom) _actions.onZoom(zoomIn);
    }));
  };
  auto* previous = static_cast<DIconButton*>(_pageButtons[0]);
  auto* next = static_cast<DIconButton*>(_pageButtons[1]);
  // At page 1 of 5 toPrevious is empty and toNext leads to 2; at page 5 toNext is empty and
  // toPrevious leads to 4. In a document of one page both are empty, and the focus is not moved.
  const Action toPrevious = known && page > 1 ? goTo(page - 1) : Action();
  const Action toNext = known && page < count ? goTo(page + 1) : Action();
  // The button pressed at the first or the last page has nothing left to do;
  // its focus goes to the one that turns the other way rather than on to the
  // zoom (a button without an action hands its focus to the next stop).
  const bool nextToPrevious = next->hasFocus() && !toNext && toPrevious;
  const bool previousToNext = previous->hasFocus() && !toPrevious && toNext;
  // Each is given its action before it takes the focus, and the focus moves
  // before the other loses its action.
  if (toPrevious) previous->setOnPressed(toPrevious);
  if (toNext) next->setOnPressed(toNext);
  if (nextToPrevious) previous->setFocus(Qt::TabFocusReason);
  if (previousToNext) next->setFocus(Qt::TabFocusReason);
  if (!toPrevious) previous->setOnPressed(Action());
  if (!toNext) next->setOnPressed(Action());
  static_cast<DIconButton*>(_pageButtons[2])->setOnPressed(known ? zoom(false) : Action());
  static_cast<DIconButton*>(_pageButtons[3])->setOnPressed(known ? zoom(true) : Action());
  _count->setText(QStringLiteral("of ") + (known ? QString::number(count) : QStringLiteral("\u2026")));
  _zoom->setText(zoomLabel(_reader->viewPart().zoom()));
  // While the editor has the focus its text belongs to the user, so a page change must not
  // overwrite a half-typed number. eventFilter() brings the field up to date when the focus
  // leaves.
  if (!_pageField->editorHasFocus()) _pageField->setText(QString::number(page));
}

void MarkupToolbar::submitPage() {
  if (!_reader) return;
  const qint64 target =
      pageFieldTarget(_pageField->text(), _reader->viewPart().page(), _reader->viewPart().pageCount());
  _pageField->setText(QString::number(target));
  // The focus has to leave before the jump, because updatePaging() skips the field while its
  // editor is focused. The focus loss makes eventFilter() show the reader's current page, and the
  // paging update after the jump can then write the new one.
  _pageField->editor()->clearFocus();
  if (_actions.onGoToPage) _actions.onGoToPage(target);
}

// Watches without consuming: the base class result is returned in both cases, so the editor still
// handles its own focus events.
bool MarkupToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (_pageField && watched == _pageField->editor() && _reader) {
    if (event->type() == QEvent::FocusIn) {
      // The selection is queued because a click that brings the focus is handled by the line edit
      // after this event and would clear a selection made right now.
      if (auto* line = _pageField->lineEdit())
        QMetaObject::invokeMethod(line, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the field discards what was typed.
      _pageField->setText(QString::number(_reader->viewPart().page()));
    }
  }
  return QWidget::eventFilter(watched, event);
}

// The surface is painted first and the border over it, in the last pixel row: row 45 for a height
// of 46.
void MarkupToolbar::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = QuorvelTokens::of(this);
  QPainter painter(this);
  painter.fillRect(rect(), t.surface);
  painter.fillRect(QRect(0, height() - 1, width(), 1), t.border);
}

}  // namespace quorvel

#include "moc_markup_toolbar.cpp"
