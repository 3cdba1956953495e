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

QWidget* divider(QWidget* parent, int height = 18) {
  auto* line = new QWidget(parent);
  line->setFixedSize(1, height);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, QuorvelTokens::of(parent).divider);
  line->setPalette(palette);
  return line;
}

QWidget* box(QWidget* parent, QHBoxLayout*& row, const QString& name) {
  auto* frame = new QWidget(parent);
  frame->setObjectName(name);
  row = new QHBoxLayout(frame);
  row->setContentsMargins(6, 3, 6, 3);
  row->setSpacing(4);
  return frame;
}

}  // namespace

MarkupToolbar::MarkupToolbar(ReaderController& reader, MarkupToolbarActions actions, QWidget* parent)
    : QWidget(parent), _reader(&reader), _actions(std::move(actions)) {
  setObjectName(QStringLiteral("reader-markup-toolbar"));
  _row = new ToolbarWrapLayout(this);
  _row->setContentsMargins(12, 6, 12, 7);
  _row->setSpacing(10);

  // Page and zoom: made once, so the page field keeps its focus and text.
  QHBoxLayout* pageRow = nullptr;
  QWidget* pageZoom = box(this, pageRow, QStringLiteral("reader-page-zoom"));
  auto* previous = new DIconButton(icons::chevronLeft, QStringLiteral("Previous page"), {}, pageZoom);
  pageRow->addWidget(previous);
  // The words sit on the field's middle line, not at the top of the row.
  pageRow->addWidget(new TextLabel(
                         QStringLiteral("Page"), [](const QuorvelType& t) { return t.sans(12); }, pageZoom),
                     0, Qt::AlignVCenter);
  DTextField::Options options;
  options.height = 28;
  options.mono = true;
  options.fontSize = 12;
  options.semanticLabel = QStringLiteral("Page number");
  _pageField = new DTextField(options, pageZoom);
  _pageField->setObjectName(QStringLiteral("reader-page-field"));
  _pageField->setFixedWidth(44);
  _pageField->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), _pageField));
  _pageField->setOnSubmitted(guardCallback(this, [this](const QString&) { submitPage(); }));
  _pageField->editor()->installEventFilter(this);
  pageRow->addWidget(_pageField);
  _count = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(12); }, pageZoom);
  pageRow->addWidget(_count, 0, Qt::AlignVCenter);
  auto* next = new DIconButton(icons::chevronRight, QStringLiteral("Next page"), {}, pageZoom);
  pageRow->addWidget(next);
  pageRow->addWidget(divider(pageZoom));
  auto* zoomOut = new DIconButton(icons::minus, QStringLiteral("Zoom out"), {}, pageZoom);
  pageRow->addWidget(zoomOut);
  _zoom = new TextLabel(
      {}, [](const QuorvelType& t) { return t.mono(11); }, pageZoom);
  _zoom->setObjectName(QStringLiteral("reader-zoom"));
  _zoom->setAlignment(Qt::AlignCenter);
  _zoom->setFixedWidth(44);
  pageRow->addWidget(_zoom);
  auto* zoomIn = new DIconButton(icons::plus, QStringLiteral("Zoom in"), {}, pageZoom);
  pageRow->addWidget(zoomIn);
  _pageButtons = {previous, next, zoomOut, zoomIn};
  _row->setTrailing(pageZoom);
  rebuild();
}

void MarkupToolbar::setCanAnnotate(bool canAnnotate) {
  if (_canAnnotate == canAnnotate) return;
  _canAnnotate = canAnnotate;
  rebuild();
}

void MarkupToolbar::rebuild() {
  if (!_reader) return;
  ReaderController& reader = *_reader;
  // The left group: made again from the reader's state. The old groups go at
  // the next turn of the event loop (the click that led here may come from
  // one of their buttons) and the new ones show at once: a group left to the
  // layout's queued show would be missing from the frame drawn meanwhile.
  for (const QPointer<QWidget>& group : std::exchange(_leftGroup, {})) {
    if (!group) continue;
    group->hide();
    group->deleteLater();
  }
  QHBoxLayout* wellRow = nullptr;
  QWidget* well = box(this, wellRow, QStringLiteral("reader-tool-well"));
  for (const ReaderToolEntry& entry : readerTools()) {
    if (!_canAnnotate && entry.tool != ReaderTool::select) continue;
    const ReaderTool tool = entry.tool;
    ReaderButton::Options options{
        .look = ReaderButton::Look::tool, .size = 32, .radius = 8, .iconSize = 16, .icon = toolIcon(tool)};
    auto* button = new ReaderButton(options, entry.title,
                                    guardCallback(this,
                                                  [this, tool]() {
                                                    if (_actions.onTool) _actions.onTool(tool);
                                                  }),
                                    well);
    button->setSelected(reader.tool() == tool);
    wellRow->addWidget(button);
    if (tool == ReaderTool::eraser) wellRow->addWidget(divider(well));
  }
  if (_canAnnotate) {
    auto* undo = new DIconButton(icons::undo2, QStringLiteral("Undo (CTRL Z)"), {}, well);
    if (reader.canUndo())
      undo->setOnPressed(guardCallback(this, [this]() {
        if (_actions.onUndo) _actions.onUndo();
      }));
    auto* redo = new DIconButton(icons::redo2, QStringLiteral("Redo (CTRL \u21E7Z)"), {}, well);
    if (reader.canRedo())
      redo->setOnPressed(guardCallback(this, [this]() {
        if (_actions.onRedo) _actions.onRedo();
      }));
    undo->setObjectName(QStringLiteral("reader-undo"));
    redo->setObjectName(QStringLiteral("reader-redo"));
    wellRow->addWidget(undo);
    wellRow->addWidget(redo);
  }
  _row->addLeading(well);
  well->show();
  _leftGroup << well;

  const ReaderTool tool = reader.tool();
  const bool swatches = tool == ReaderTool::select || tool == ReaderTool::highlight ||
                        tool == ReaderTool::underline || tool == ReaderTool::strike ||
                        tool == ReaderTool::note || tool == ReaderTool::area;
  const bool pens = tool == ReaderTool::pen || tool == ReaderTool::arrow || tool == ReaderTool::ellipse;
  if (_canAnnotate && swatches) {
    QHBoxLayout* swatchRow = nullptr;
    QWidget* group = box(this, swatchRow, QStringLiteral("reader-swatches"));
    for (const HighlightLabel& label : reader.palette()) {
      const QString key = label.key;
      ReaderButton::Options options{.look = ReaderButton::Look::bar,
                                    .size = 26,
                                    .radius = 6,
                                    .dot = QColor::fromRgba(label.dot),
                                    .dotSize = 18,
                                    .ringed = key == reader.colourKey()};
      auto* swatch = new ReaderButton(options, label.name + QStringLiteral(" \u00B7 press ") + key,
                                      guardCallback(this,
                                                    [this, key]() {
                                                      if (_actions.onColour) _actions.onColour(key);
                                                    }),
                                      group);
      swatch->setObjectName(QStringLiteral("reader-swatch-") + key);
      swatch->setSelected(key == reader.colourKey());
      swatchRow->addWidget(swatch);
    }
    swatchRow->addWidget(divider(group));
    const HighlightLabel& current = reader.colour(reader.colourKey());
    auto* name = new TextLabel(
        current.name, [](const QuorvelType& t) { return t.sans(12, {.weight = 500}); }, group);
    name->setWrap(false);
    swatchRow->addWidget(name);
    swatchRow->addWidget(new TextLabel(
        current.key, [](const QuorvelType& t) { return t.mono(11, {.colour = t.tokens().inkTertiary}); },
        group));
    swatchRow->addWidget(new DIconButton(icons::pencil, QStringLiteral("Rename colour labels"),
                                         guardCallback(this,
                                                       [this]() {
                                                         if (_actions.onColourLabels)
                                                           _actions.onColourLabels();
                                                       }),
                                         group));
    _row->addLeading(group);
    group->show();
    _leftGroup << group;
  } else if (_canAnnotate && pens) {
    QHBoxLayout* penRow = nullptr;
    QWidget* group = box(this, penRow, QStringLiteral("reader-pen-bar"));
    penRow->addWidget(new TextLabel(
        QStringLiteral("Pen"), [](const QuorvelType& t) { return t.sans(12); }, group));
    QPointer<ReaderController> guarded(&reader);
    const std::optional<InkColour> currentInk = penInkFor(reader.inkColour());
    for (const InkColour& ink : inkColours()) {
      const QString hex = ink.hex;
      ReaderButton::Options options{.look = ReaderButton::Look::bar,
                                    .size = 26,
                                    .radius = 6,
                                    .dot = QColor::fromRgba(ink.colour()),
                                    .dotSize = 18,
                                    .ringed = currentInk && currentInk->hex == hex};
      auto* dot = new ReaderButton(
          options, ink.label,
          [guarded, hex] {
            if (guarded) guarded->setInk(hex);
          },
          group);
      dot->setSelected(options.ringed);
      penRow->addWidget(dot);
    }
    penRow->addWidget(divider(group));
    for (const PenWidth& width : penWidths()) {
      const int key = width.key;
      ReaderButton::Options options{
          .look = ReaderButton::Look::bar, .size = 26, .radius = 6, .barHeight = width.width};
      auto* choice = new ReaderButton(
          options, width.label,
          [guarded, key] {
            if (guarded) guarded->setInkWidth(key);
          },
          group);
      choice->setObjectName(QStringLiteral("reader-pen-width-") + QString::number(key));
      choice->setSelected(reader.inkWidth() == key);
      penRow->addWidget(choice);
    }
    penRow->addWidget(divider(group));
    auto* hint = new TextLabel(
        tool == ReaderTool::pen ? QStringLiteral("Drag on the page \u00B7 shift for a straight line")
                                : QStringLiteral("Drag from one edge to the other"),
        [](const QuorvelType& t) { return t.sans(12, {.colour = t.tokens().inkTertiary}); }, group);
    hint->setWrap(false);
    penRow->addWidget(hint);
    _row->addLeading(group);
    group->show();
    _leftGroup << group;
  }

  // Page and zoom.
  const qint64 page = reader.page();
  const qint64 count = reader.pageCount();
  const bool known = count > 0;
  auto* previous = static_cast<DIconButton*>(_pageButtons[0]);
  auto* next = static_cast<DIconButton*>(_pageButtons[1]);
  auto* zoomOut = static_cast<DIconButton*>(_pageButtons[2]);
  auto* zoomIn = static_cast<DIconButton*>(_pageButtons[3]);
  previous->setOnPressed(known && page > 1 ? Action(guardCallback(this,
                                                                  [this, page]() {
                                                                    if (_actions.onGoToPage)
                                                                      _actions.onGoToPage(page - 1);
                                                                  }))
                                           : Action());
  next->setOnPressed(known && page < count ? Action(guardCallback(this,
                                                                  [this, page]() {
                                                                    if (_actions.onGoToPage)
                                                                      _actions.onGoToPage(page + 1);
                                                                  }))
                                           : Action());
  zoomOut->setOnPressed(known ? Action(guardCallback(this,
                                                     [this]() {
                                                       if (_actions.onZoom) _actions.onZoom(false);
                                                     }))
                              : Action());
  zoomIn->setOnPressed(known ? Action(guardCallback(this,
                                                    [this]() {
                                                      if (_actions.onZoom) _actions.onZoom(true);
                                                    }))
                             : Action());
  _count->setText(QStringLiteral("of ") + (known ? QString::number(count) : QStringLiteral("\u2026")));
  _zoom->setText(zoomLabel(reader.zoom()));
  if (!_pageField->editorHasFocus()) _pageField->setText(QString::number(page));
}

void MarkupToolbar::submitPage() {
  if (!_reader) return;
  const qint64 target = pageFieldTarget(_pageField->text(), _reader->page(), _reader->pageCount());
  _pageField->setText(QString::number(target));
  _pageField->editor()->clearFocus();
  if (_actions.onGoToPage) _actions.onGoToPage(target);
}

bool MarkupToolbar::eventFilter(QObject* watched, QEvent* event) {
  if (_pageField && watched == _pageField->editor() && _reader) {
    if (event->type() == QEvent::FocusIn) {
      if (auto* line = _pageField->lineEdit())
        QMetaObject::invokeMethod(line, &QLineEdit::selectAll, Qt::QueuedConnection);
    } else if (event->type() == QEvent::FocusOut) {
      // Leaving the field discards what was typed.
      _pageField->setText(QString::number(_reader->page()));
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MarkupToolbar::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = QuorvelTokens::of(this);
  QPainter painter(this);
  painter.fillRect(rect(), t.surface);
  painter.fillRect(QRect(0, height() - 1, width(), 1), t.border);
}

}  // namespace quorvel
