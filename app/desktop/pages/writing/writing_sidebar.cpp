/*
 * Builds the pane's widgets once, in the constructor, and from then on refills them from the input
 * it is given. setInput stores that input and pushes it into the tabs, the painted row lists, the
 * file tree and the labels. A row list knows nothing of writings or sections: it reports a row
 * index, and the sidebar looks that index up in the stored input, so rows and stored lists must
 * keep the same order. The page's callbacks are read at the moment of the click, so they may be
 * set before or after the input. Which outline row is active is worked out separately from the
 * cursor line, so a cursor move needs no new rows.
 */
#include "desktop/pages/writing/writing_sidebar.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolTip>
#include <QVBoxLayout>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "features/writing/writing_texts.h"
#include "features/writing/writing_tree.h"
#include "models/wire/writing_wire.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The colour is a pointer to a token member, looked up when the style runs and not here, so the
// result follows the tokens of the type it is given.
StyleFn monoSmall(ColourRole colour = &QuorvelTokens::inkTertiary) {
  return [colour](const QuorvelType& type) {
    return type.mono(10, {.colour = type.tokens().*colour, .letterSpacing = 0.04});
  };
}

StyleFn sidebarText(double size, ColourRole colour = &QuorvelTokens::ink, int weight = 400) {
  return [size, colour, weight](const QuorvelType& type) {
    return type.sans(size, {.colour = type.tokens().*colour, .weight = weight});
  };
}

QString plainName(WritingFormat format) {
  return format.value() == WritingFormat::plain ? QStringLiteral("Plain") : format.label();
}

// A heading with a count at the right.
QHBoxLayout* headingRow(TextLabel* heading, TextLabel* count) {
  // The row has no parent yet: the caller adds it to a layout, which takes it over. The heading's
  // stretch pushes the count to the right, and a button added later lands after the count.
  auto* row = new QHBoxLayout;
  row->setContentsMargins(8, 10, 8, 4);
  row->addWidget(heading, 1);
  row->addWidget(count);
  return row;
}

}  // namespace

Icon writingIcon(WritingFormat format) {
  switch (format.value()) {
    case WritingFormat::latex:
      return icons::fileText;
    case WritingFormat::typst:
      return icons::penLine;
    case WritingFormat::plain:
      return icons::bookOpen;
  }
  // Reached when the value matches none of the cases; such a writing gets the same icon as LaTeX.
  return icons::fileText;
}

QString formatPill(WritingFormat format) {
  switch (format.value()) {
    case WritingFormat::latex:
      return QStringLiteral("TEX");
    case WritingFormat::typst:
      return QStringLiteral("TYP");
    case WritingFormat::plain:
      return QStringLiteral("TEXT");
  }
  // An empty text means no pill: paintEvent skips the box and leaves its room to the title.
  return {};
}

// ---- painted rows

SideRowList::SideRowList(QString accessibleLabel, QWidget* parent)
    : KitWidget(parent), _label(std::move(accessibleLabel)) {
  // Without tracking, move events arrive only while a button is held, and the hover would not
  // follow the pointer.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  // The height is fixed because setRows sets it from the number of rows; the surrounding scroll
  // area does the scrolling.
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void SideRowList::setRows(QList<SideRow> rows) {
  _rows = std::move(rows);
  // The old index may now name another row or none, so the hover stays off until the next mouse
  // move.
  _hover = -1;
  // Keeps the keyboard row within the new rows: row 5 becomes row 2 when three are left. The inner
  // max holds the upper bound at 0 for an empty list, since std::clamp is undefined when its
  // bounds cross.
  _focus = std::clamp(_focus, 0, std::max(0, int(_rows.size()) - 1));
  // Each row takes 31 pixels with its gap, and the last has no gap below it: 3 rows give 3 * 31 -
  // 1 = 92. No rows would give -1, hence the max.
  setFixedHeight(std::max(0, int(_rows.size()) * (rowHeight + 1) - 1));
  update();
}

void SideRowList::setActive(std::optional<int> index) {
  bool changed = false;
  for (int i = 0; i < _rows.size(); ++i) {
    // An empty optional equals no number, so passing none clears the mark from every row.
    const bool active = index == i;
    changed = changed || _rows[i].active != active;
    _rows[i].active = active;
  }
  // Moving the cursor within one section leaves the marks as they were and costs no repaint.
  if (changed) update();
}

std::optional<int> SideRowList::activeIndex() const {
  for (int i = 0; i < _rows.size(); ++i) {
    if (_rows.at(i).active) return i;
  }
  return std::nullopt;
}

QRect SideRowList::rowRect(int index) const { return QRect(0, index * (rowHeight + 1), width(), rowHeight); }

QSize SideRowList::sizeHint() const { return {220, height()}; }

int SideRowList::indexAt(const QPoint& point) const {
  // Division rounds towards zero, so y = -5 also gives row 0, and the test against the row's
  // rectangle rejects it. That test also drops the gaps: y = 30 gives row 0, which covers 0 to 29,
  // so the answer is -1.
  const int index = point.y() / (rowHeight + 1);
  return index >= 0 && index < _rows.size() && rowRect(index).contains(point) ? index : -1;
}

// The index is not checked here: it must be below accessibleItemCount().
AccessibleItem SideRowList::accessibleItem(int index) const {
  AccessibleItem item;
  item.name = _rows.at(index).title;
  item.role = QAccessible::Button;
  item.state.selected = _rows.at(index).active;
  item.rect = rowRect(index);
  return item;
}

// Runs the same callback as a click, but leaves the keyboard row where it was. An index outside
// the rows does nothing.
void SideRowList::activateAccessibleItem(int index) {
  if (_onActivate && index >= 0 && index < _rows.size()) _onActivate(index);
}

void SideRowList::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event)
  ++_paints;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // Each row is painted from the back forward: fill, accent bar, focus ring, then its contents.
  // Icon and lead move x to the right, the pill moves `right` to the left, and the title gets what
  // remains between them.
  for (int i = 0; i < _rows.size(); ++i) {
    const SideRow& row = _rows.at(i);
    const QRectF rect = QRectF(rowRect(i)).adjusted(2, 0, -2, 0);
    if (row.active || i == _hover)
      paintBox(painter, rect, 6, row.active ? t.fill : t.rowHover, QColor(Qt::transparent));
    // The bar is for rows with an icon; an active outline row, which has none, shows by its fill
    // and title colour.
    if (row.active && !row.icon.isNull())
      painter.fillRect(QRectF(rect.left(), rect.top() + 6, 2, rect.height() - 12), t.accent);
    if (hasFocus() && i == _focus && focusShown())
      paintBox(painter, rect.adjusted(0.5, 0.5, -0.5, -0.5), 6, QColor(Qt::transparent), t.focusRing);
    double x = row.indent;
    if (!row.icon.isNull()) {
      paintIcon(painter, QRectF(x + 4, rect.top(), 16, rowHeight), row.icon, 14,
                row.active ? t.accent : t.inkSecondary);
      x += 26;
    }
    if (!row.lead.isEmpty()) {
      painter.save();
      // The number is drawn into a 60-pixel box but clipped to 22, so a long one is cut off before
      // the title, which starts at 26. The save and restore around it keep the clip from the pill
      // and title.
      painter.setClipRect(QRectF(x, rect.top(), 22, rowHeight));
      paintText(painter, QRectF(x, rect.top(), 60, rowHeight), row.lead,
                type().mono(10.5, {.colour = t.inkTertiary}), {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
      painter.restore();
      x += 26;
    }
    double right = rect.right() - 6;
    if (!row.pill.isEmpty()) {
      const QuorvelTextStyle pill = type().mono(9.5, {.colour = t.inkSecondary, .weight = 600});
      // Five pixels of padding on either side of the text. In a list 220 wide `right` starts at
      // 212; a pill 30 wide then spans 182 to 212, and the title ends at 174, 8 before it.
      const double w = textWidth(row.pill, pill) + 10;
      const QRectF box(right - w, rect.top() + 7, w, 16);
      paintBox(painter, box, 4, t.canvas, t.border);
      paintText(painter, box, row.pill, pill, {Qt::AlignCenter, 1, false});
      right -= w + 8;
    }
    // A deep indent in a narrow pane can put x beyond `right`; the width then stays at 0 instead
    // of going negative.
    paintText(painter, QRectF(x, rect.top(), std::max(0.0, right - x), rowHeight), row.title,
              type().sans(13, {.colour = row.active ? t.accent : t.ink, .weight = row.active ? 500 : 400}),
              {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  }
}

void SideRowList::mouseMoveEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  // Moves within one row end here, so the list repaints only when the pointer reaches another row
  // or a gap.
  if (index == _hover) return;
  _hover = index;
  update();
}

void SideRowList::mouseReleaseEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  if (index < 0 || event->button() != Qt::LeftButton) return;
  // Set before the callback, which may lead to setRows: that clamps _focus to the new rows, while
  // setting it afterwards could leave it pointing past them.
  _focus = index;
  if (_onActivate) _onActivate(index);
}

void SideRowList::keyPressEvent(QKeyEvent* event) {
  // With no rows _focus is still 0 and names nothing, and the clamp below would get -1 as its
  // upper bound.
  if (_rows.isEmpty()) return KitWidget::keyPressEvent(event);
  if (isActivationKey(event)) {
    if (_onActivate) _onActivate(_focus);
    return;
  }
  if (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down) {
    // The arrows stop at the first and last row without wrapping. They move the ring and do not
    // run the row's operation, which waits for an activation key.
    _focus = std::clamp(_focus + (event->key() == Qt::Key_Up ? -1 : 1), 0, int(_rows.size()) - 1);
    update();
    return;
  }
  KitWidget::keyPressEvent(event);
}

void SideRowList::leaveEvent(QEvent* event) {
  KitWidget::leaveEvent(event);
  // No move event follows once the pointer is outside, so without this the last row would stay
  // highlighted.
  _hover = -1;
  update();
}

bool SideRowList::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int index = indexAt(help->pos());
    // The row's rectangle makes Qt hide the tip once the pointer leaves that row, so a tip does
    // not linger over its neighbour.
    if (index >= 0 && !_rows.at(index).tooltip.isEmpty())
      QToolTip::showText(help->globalPos(), plainToolTip(_rows.at(index).tooltip), this, rowRect(index));
    return true;
  }
  return KitWidget::event(event);
}

// ---- the sidebar

WritingSidebar::WritingSidebar(QWidget* parent) : KitWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addLayout(buildHeader());
  // Both pages share the column with the same stretch. setInput hides one of them, and as a hidden
  // widget takes no room in the layout, the other gets the full height.
  column->addWidget(buildFilesPage(), 1);
  _outlinePage = buildOutlinePage();
  column->addWidget(_outlinePage, 1);
  column->addWidget(buildFooter());
}

// The collapse button and the tabs.
QLayout* WritingSidebar::buildHeader() {
  auto* header = new QHBoxLayout;
  header->setContentsMargins(6, 6, 8, 6);
  auto* collapse = new DIconButton(icons::panelLeft, QStringLiteral("Collapse sidebar"), [this] {
    if (_actions.onCollapse) _actions.onCollapse();
  });
  collapse->setButtonSize(28);
  header->addWidget(collapse);
  _tabs = new DSegmented<WritingSideTab>({{WritingSideTab::files, QStringLiteral("Files"), icons::folder},
                                          {WritingSideTab::outline, QStringLiteral("Outline"), icons::list}},
                                         WritingSideTab::files);
  _tabs->setObjectName(QStringLiteral("writing-sidebar-tabs"));
  _tabs->setExpand(true);
  // The handler just reports the choice; the pages are switched when setInput brings the new tab.
  _tabs->setOnChanged([this](WritingSideTab tab) {
    if (_actions.onTab) _actions.onTab(tab);
  });
  header->addWidget(_tabs, 1);

  return header;
}

QWidget* WritingSidebar::buildFilesPage() {
  // Files: one scroll view, so the tree's drag auto-scroll moves it.
  _filesScroll = new QScrollArea;
  // The contents take the width of the scroll area, so the painted rows fill the pane and follow
  // its resizing.
  _filesScroll->setWidgetResizable(true);
  _filesScroll->setFrameShape(QFrame::NoFrame);
  _filesScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  auto* files = new QWidget;
  auto* filesColumn = new QVBoxLayout(files);
  filesColumn->setContentsMargins(4, 0, 4, 8);
  filesColumn->setSpacing(0);
  _writingsCount = new TextLabel(QString(), monoSmall());
  auto* writingsHead = headingRow(
      new TextLabel(QStringLiteral("Writings"), sidebarText(12, &QuorvelTokens::inkSecondary, 600)),
      _writingsCount);
  _newWriting = new DIconButton(icons::plus, QStringLiteral("New writing"), [this] {
    if (_actions.onNewWriting) _actions.onNewWriting();
  });
  _newWriting->setButtonSize(22);
  writingsHead->addWidget(_newWriting);
  filesColumn->addLayout(writingsHead);
  _writingRows = new SideRowList(QStringLiteral("Writings"));
  _writingRows->setOnActivate([this](int index) {
    // Row and writing share an index because setInput makes one row per writing, in order.
    // SideRowList never reports a negative index, so checking the upper end is enough.
    if (_actions.onOpenWriting && index < _input.writings.size())
      _actions.onOpenWriting(_input.writings.at(index).id());
  });
  filesColumn->addWidget(_writingRows);
  filesColumn->addSpacing(14);
  auto* rule = new QWidget;
  // The widget merely reserves one pixel of height: paintEvent finds it by this name and paints
  // the line, so the two names must match.
  rule->setObjectName(QStringLiteral("files-rule"));
  rule->setFixedHeight(1);
  filesColumn->addWidget(rule);
  _writingTitle = new TextLabel(QString(), sidebarText(11.5, &QuorvelTokens::inkSecondary, 600));
  _writingTitle->setWrap(false);
  _writingTitle->setMaxLines(1);
  _fileCount = new TextLabel(QString(), monoSmall());
  auto* filesHead = headingRow(_writingTitle, _fileCount);
  _import = new DIconButton(icons::upload, QStringLiteral("Import ZIP"), [this] {
    if (_actions.onImportZip) _actions.onImportZip();
  });
  _import->setButtonSize(22);
  filesHead->addWidget(_import);
  filesColumn->addLayout(filesHead);
  _tree = new FileTree;
  filesColumn->addWidget(_tree);
  _hint =
      new TextLabel(QStringLiteral("\u2318/CTRL SELECT \u00B7 SHIFT RANGE \u00B7 DRAG TO MOVE"), monoSmall());
  _hint->setWrap(true);
  // Inset as the tree's rows are, so the hint lines up with their icons; a
  // label paints over its whole rectangle, so the inset is the layout's.
  auto* hintRow = new QHBoxLayout;
  hintRow->setContentsMargins(FileTree::rowInset, 8, FileTree::rowInset, 0);
  hintRow->addWidget(_hint);
  filesColumn->addLayout(hintRow);
  // Takes up the spare height, so that a short list stays at the top.
  filesColumn->addStretch(1);
  _filesScroll->setWidget(files);
  _tree->acceptSystemDrops(_filesScroll);

  return _filesScroll;
}

QWidget* WritingSidebar::buildOutlinePage() {
  auto* outlineScroll = new QScrollArea;
  outlineScroll->setWidgetResizable(true);
  outlineScroll->setFrameShape(QFrame::NoFrame);
  auto* outline = new QWidget;
  auto* outlineColumn = new QVBoxLayout(outline);
  outlineColumn->setContentsMargins(4, 0, 4, 8);
  outlineColumn->setSpacing(0);
  _sectionCount = new TextLabel(QString(), monoSmall());
  outlineColumn->addLayout(headingRow(
      new TextLabel(QStringLiteral("This document"), sidebarText(12, &QuorvelTokens::inkSecondary, 600)),
      _sectionCount));
  _noSections = new TextLabel(QStringLiteral("No sections yet. Headings you write appear here, numbered."),
                              sidebarText(12.5, &QuorvelTokens::inkTertiary));
  _noSections->setWrap(true);
  _noSections->setContentsMargins(8, 4, 8, 0);
  outlineColumn->addWidget(_noSections);
  _outlineRows = new SideRowList(QStringLiteral("Sections"));
  _outlineRows->setOnActivate([this](int index) {
    if (_actions.onOpenSection && index < _input.sections.size())
      _actions.onOpenSection(_input.sections.at(index));
  });
  outlineColumn->addWidget(_outlineRows);
  outlineColumn->addStretch(1);
  outlineScroll->setWidget(outline);

  return outlineScroll;
}

// The link to the library and the paper count.
QWidget* WritingSidebar::buildFooter() {
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(10, 0, 10, 0);
  auto* footerBox = new QWidget;
  // paintEvent looks the footer up by this name to draw the border along its top edge.
  footerBox->setObjectName(QStringLiteral("sidebar-footer"));
  footerBox->setFixedHeight(32);
  footerBox->setLayout(footer);
  auto* library = new DLink(QStringLiteral("LIBRARY \u2197"), [this] {
    if (_actions.onOpenLibrary) _actions.onOpenLibrary();
  });
  library->setFontSize(11);
  footer->addWidget(library, 0, Qt::AlignVCenter);
  footer->addStretch(1);
  _papers = new TextLabel(QString(), monoSmall(&QuorvelTokens::inkSecondary));
  footer->addWidget(_papers, 0, Qt::AlignVCenter);
  return footerBox;
}

void WritingSidebar::setActions(WritingSidebarActions actions) {
  _actions = std::move(actions);
  _newWriting->setVisible(bool(_actions.onNewWriting));
  // The same condition stands in setInput, because it depends on both the callback and the input,
  // and either may arrive last.
  _import->setVisible(bool(_actions.onImportZip) && _input.tree.canEdit);
}

void WritingSidebar::setInput(WritingSidebarInput input) {
  _input = std::move(input);
  _tabs->setValue(_input.tab);
  const bool filesShown = _input.tab == WritingSideTab::files;
  _filesScroll->setVisible(filesShown);
  _outlinePage->setVisible(!filesShown);

  _writingsCount->setText(QString::number(_input.writings.size()));
  QList<SideRow> writings;
  for (const WritingSummary& summary : _input.writings) {
    const WritingFormat format = WritingFormat::parse(WritingDetailWire(summary.raw()).format());
    writings.push_back({.title = summary.title(),
                        .icon = writingIcon(format),
                        .pill = formatPill(format),
                        .active = summary.id() == _input.detail.id(),
                        .tooltip = summary.title() + QStringLiteral(" \u00B7 ") + plainName(format) +
                                   QStringLiteral(" \u00B7 ") +
                                   countedNoun(summary.fileCount(), QStringLiteral("file"))});
  }
  _writingRows->setRows(writings);

  _writingTitle->setText(_input.detail.title().toUpper());
  qint64 files = 0;
  // Folders are nodes of the same list but do not count: 2 folders and 5 files show as 5.
  for (const WritingFileNode& node : _input.tree.files) files += node.isFolder() ? 0 : 1;
  _fileCount->setText(countedNoun(files, QStringLiteral("file")));
  _import->setVisible(bool(_actions.onImportZip) && _input.tree.canEdit);
  // Offline, the button stays visible but disabled, with a tooltip that gives the reason; without
  // the right to edit it is hidden altogether.
  _import->setEnabled(_input.tree.online);
  if (!_input.tree.online)
    _import->setTooltip(QStringLiteral("Importing needs a connection"));
  else
    _import->setTooltip(QStringLiteral("Import ZIP"));
  _hint->setVisible(_input.tree.canEdit);
  _tree->setInput(_input.tree);

  _sectionCount->setText(QString::number(_input.sections.size()));
  _noSections->setVisible(_input.sections.isEmpty());
  QList<SideRow> sections;
  for (const OutlineSection& section : _input.sections) {
    // A level below 1 counts as 1, which keeps the indent from going negative. Each level adds 14
    // pixels: level 1 starts at 6, level 3 at 2 * 14 + 6 = 34.
    const qint64 level = std::max<qint64>(section.level(), 1);
    QString pill;
    // "empty" takes precedence over a citation count. The count appears on top-level sections with
    // at least one citation; a level 2 section with citations gets no pill.
    if (section.empty())
      pill = QStringLiteral("empty");
    else if (level == 1 && section.citeCount() >= 1)
      pill = QString::number(section.citeCount());
    sections.push_back({.title = section.title(),
                        .lead = section.number(),
                        .pill = pill,
                        .indent = int((level - 1) * 14 + 6),
                        .tooltip = section.title()});
  }
  _outlineRows->setRows(sections);
  // Must follow setRows: the new rows all start inactive, and this marks the one holding the
  // cursor.
  refreshOutlineActive();
  _papers->setText(QString::number(_input.detail.libraryPapers()) + (_input.detail.libraryPapers() == 1
                                                                         ? QStringLiteral(" PAPER")
                                                                         : QStringLiteral(" PAPERS")));
}

void WritingSidebar::setCursorLine(qint64 line) {
  if (line == _input.cursorLine) return;
  // Kept in the input, where refreshOutlineActive reads it. The next setInput replaces it with the
  // line its own input carries.
  _input.cursorLine = line;
  refreshOutlineActive();
}

void WritingSidebar::refreshOutlineActive() {
  const QString fileId = _input.tree.activeFileId.value_or(QString());
  const std::optional<OutlineSection> active = sectionAt(_input.sections, fileId, _input.cursorLine);
  std::optional<int> index;
  if (active) {
    for (int i = 0; i < _input.sections.size(); ++i) {
      // sectionAt hands back a section and not its position, so the row is found by comparing the
      // raw data.
      if (_input.sections.at(i).raw() == active->raw()) index = i;
    }
  }
  // Outside any section the index is empty, which clears the active row.
  _outlineRows->setActive(index);
}

void WritingSidebar::paintEvent(QPaintEvent* event) {
  Q_UNUSED(event)
  QPainter painter(this);
  const QuorvelTokens& t = tokens();
  painter.fillRect(rect(), t.canvas);
  if (auto* footer = findChild<QWidget*>(QStringLiteral("sidebar-footer")))
    painter.fillRect(QRect(0, footer->y(), width(), 1), t.border);
  // The rule sits inside the scrolled contents, so its place is mapped to the sidebar and cut to
  // the scroll area; otherwise a scrolled list would draw the line across the header or footer. On
  // the outline tab it is not visible and is skipped.
  if (auto* rule = findChild<QWidget*>(QStringLiteral("files-rule")); rule && rule->isVisible())
    painter.fillRect(
        QRect(rule->mapTo(this, QPoint(0, 0)), rule->size()).intersected(_filesScroll->geometry()), t.border);
}

}  // namespace quorvel

#include "moc_writing_sidebar.cpp"
