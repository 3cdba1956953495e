#include "desktop/pages/library/paper_list_header.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_theme.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/library/chip_flow.h"
#include "desktop/pages/library/library_filters_popover.h"
#include "desktop/pages/library/library_sort_popover.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/tag_chip.h"
#include "features/library/library_controller.h"
#include "features/library/library_selection.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

namespace {

struct ChipStyle {
  double height = 24;
  double radius = 7;
  double padLeft = 9;
  double removeSize = 18;
  double removeGap = 2;
  double padRight = 3;
  double fontSize = 12;
};
constexpr ChipStyle kChip;

const QString kAddPaperLabel = QStringLiteral("Add paper");
constexpr int kLineSpacing = 4;
constexpr int kTightSpacing = 2;
constexpr int kGapAfterView = 4;
constexpr int kGapBeforeHide = 2;

QuorvelTextStyle chipText(const QuorvelType& type, bool accent) {
  const QuorvelTokens& t = type.tokens();
  return type.sans(kChip.fontSize,
                   {.colour = accent ? t.accent : t.inkSecondary, .height = 1.2, .weight = 500});
}

}  // namespace

QString addPaperTooltip(bool online, bool inFolder) {
  if (!online)
    return inFolder ? QStringLiteral(
                          "Add a paper to this folder: offline it is kept on this computer and "
                          "uploads when you are back online")
                    : QStringLiteral(
                          "Add a paper: offline it is kept on this computer and uploads when "
                          "you are back online");
  return inFolder ? QStringLiteral("Add a paper to this folder") : QStringLiteral("Add a paper");
}

QString addNoteTooltip(bool inFolder) {
  return inFolder ? QStringLiteral("Add note to this folder") : QStringLiteral("Add note");
}

QString hideListTooltip() {
  return QStringLiteral("Hide paper list (") + shortcutLabel(QStringLiteral("\\")) +
         QStringLiteral(" hides all panels)");
}

// ---- LibraryFilterChip ----------------------------------------------------------

LibraryFilterChip::LibraryFilterChip(const QString& label, const QString& removeTooltip, bool accent,
                                     Action onRemove, QWidget* parent)
    : KitWidget(parent),
      _label(label),
      _tooltip(removeTooltip),
      _accent(accent),
      _onRemove(std::move(onRemove)) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setFocusRingShape(kChip.radius, 2, 0.35);
  // The remove button's tooltip shows over the whole chip: the chip is what
  // it removes.
  setToolTip(plainToolTip(_tooltip));
}

QSize LibraryFilterChip::sizeHint() const {
  const double text = std::ceil(textWidth(_label, chipText(type(), _accent)));
  const double width = kChip.padLeft + text + kChip.removeGap + kChip.removeSize + kChip.padRight;
  return {int(std::min(kMaxWidth, width)), int(kChip.height)};
}

QRectF LibraryFilterChip::removeRect() const {
  const double top = (height() - kChip.removeSize) / 2;
  return {width() - kChip.padRight - kChip.removeSize, top, kChip.removeSize, kChip.removeSize};
}

void LibraryFilterChip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (_accent)
    paintBox(painter, box, kChip.radius, withAlpha(t.accent, 0.10), withAlpha(t.accent, 0.28));
  else
    paintBox(painter, box, kChip.radius, t.fill, t.border);
  const QRectF text(kChip.padLeft, 0, removeRect().left() - kChip.removeGap - kChip.padLeft, height());
  paintText(painter, text, _label, chipText(type(), _accent),
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
  const QRectF remove = removeRect();
  const bool over = isHovered() && remove.contains(mapFromGlobal(QCursor::pos()));
  if (over) paintBox(painter, remove, remove.height() / 2, withAlpha(_accent ? t.accent : t.ink, 0.12));
  paintIcon(painter, remove, icons::x, 12, _accent ? t.accent : t.inkMeta);
}

void LibraryFilterChip::mouseMoveEvent(QMouseEvent* event) {
  setCursor(removeRect().contains(event->position()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
  update();
  KitWidget::mouseMoveEvent(event);
}

void LibraryFilterChip::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && removeRect().contains(event->position())) {
    remove();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void LibraryFilterChip::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      remove();
      return;
    default:
      KitWidget::keyPressEvent(event);
  }
}

void LibraryFilterChip::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction()) remove();
}

void LibraryFilterChip::remove() {
  if (!_onRemove) return;
  // Removing rebuilds the row, which deletes this chip later: run a copy.
  const Action run = _onRemove;
  run();
}

// ---- PaperListHeader ------------------------------------------------------------

PaperListHeader::PaperListHeader(LibraryController& library, LibrarySelection& selection,
                                 PaperListHeaderHandlers handlers, QWidget* parent)
    : QWidget(parent), _library(library), _selection(selection), _handlers(std::move(handlers)) {
  setObjectName(QStringLiteral("paper-list-header"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(12, 8, 12, 8);
  column->setSpacing(8);
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(kLineSpacing);
  column->addLayout(line);
  _line = line;

  auto* view = new DSegmented<bool>(
      {DOption<bool>{false, QStringLiteral("List view"), icons::list, QStringLiteral("List view")},
       DOption<bool>{true, QStringLiteral("Graph view"), icons::gitCompare,
                     QStringLiteral("Graph view — the same papers as a citation network")}},
      false,
      [this](bool graph) {
        if (_handlers.setGraph) _handlers.setGraph(graph);
      },
      this);
  view->setIconsOnly(true);
  view->setSegmentHeight(28);
  view->setAccessibleName(QStringLiteral("View"));
  // Squeezed below its natural width the switch would paint over its
  // neighbours.
  view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  _view = view;
  line->addWidget(_view);
  _afterView = new QSpacerItem(kGapAfterView, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  line->addSpacerItem(_afterView);

  _select = new DIconButton(
      icons::squareCheck, QStringLiteral("Select papers"), [this] { _selection.toggleMode(); }, this);
  line->addWidget(_select);
  _filters = new LibraryFiltersButton(
      library,
      [this](std::optional<LibraryDateFilter> filter) {
        if (_handlers.setDate) _handlers.setDate(filter);
      },
      [this] {
        if (_handlers.openBuilder) _handlers.openBuilder();
      },
      this);
  line->addWidget(_filters);
  _saveSmart = new DIconButton(
      icons::bookmark, QStringLiteral("Save these filters as a smart folder"),
      [this] {
        if (_handlers.saveSmart) _handlers.saveSmart();
      },
      this);
  line->addWidget(_saveSmart);
  _sort = new LibrarySortButton(library.viewPart(), library, this);
  line->addWidget(_sort);
  line->addStretch(1);

  _addNote = new DIconButton(
      icons::stickyNote, addNoteTooltip(false),
      [this] {
        if (_handlers.newNote) _handlers.newNote();
      },
      this);
  line->addWidget(_addNote);
  _addPaper = new DButton(kAddPaperLabel, {}, this);
  _addPaper->setAccessibleName(kAddPaperLabel);
  _addPaper->setVariant(DButtonVariant::primary);
  new GuideAnchor(GuideAnchorId::addPaper, _addPaper);
  _addPaper->setIcon(icons::plus);
  _addPaper->setHeight(28);
  _addPaper->setObjectName(QStringLiteral("guide-addPaper"));
  line->addWidget(_addPaper);
  _beforeHide = new QSpacerItem(kGapBeforeHide, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  line->addSpacerItem(_beforeHide);
  _hide = new DIconButton(
      icons::chevronsLeft, hideListTooltip(),
      [this] {
        if (_handlers.hideList) _handlers.hideList();
      },
      this);
  line->addWidget(_hide);

  connect(&library, &ChangeNotifier::changed, this, &PaperListHeader::refresh);
  connect(&selection, &ChangeNotifier::changed, this, &PaperListHeader::refresh);
  refresh();
}

void PaperListHeader::setState(const PaperListHeaderState& state) {
  if (state == _state) return;
  _state = state;
  refresh();
}

void PaperListHeader::refresh() {
  const LibraryController& library = _library;
  static_cast<DSegmented<bool>*>(_view)->setValue(_state.graph);
  const bool selecting = _selection.active();
  _select->setVisible(!_state.graph);
  _select->setTooltip(selecting ? QStringLiteral("Leave selection mode") : QStringLiteral("Select papers"));
  _select->setBackground(selecting ? ColourRef(&QuorvelTokens::fill) : ColourRef());
  _select->setColour(selecting ? ColourRef(&QuorvelTokens::accent) : ColourRef());
  _saveSmart->setVisible(!library.smartFolderId() && library.filtering());

  const bool inFolder = library.folderId() && !library.shelf() && !library.smartFolderId();
  _addNote->setVisible(_state.canWriteNotes);
  _addNote->setTooltip(addNoteTooltip(inFolder));
  _addPaper->setVisible(_state.canAdd);
  const bool online = library.online();
  _addPaper->setTooltip(addPaperTooltip(online, inFolder));
  _addPaper->setOnPressed([this] {
    if (_handlers.addPaper) _handlers.addPaper();
  });
  rebuildChips();
  fitLine();
}

void PaperListHeader::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  fitLine();
}

void PaperListHeader::squeeze(int step) {
  const QString label = step >= 1 ? QString() : kAddPaperLabel;
  if (_addPaper->label() != label) _addPaper->setLabel(label);
  const bool tight = step >= 2;
  _line->setSpacing(tight ? kTightSpacing : kLineSpacing);
  _afterView->changeSize(tight ? 0 : kGapAfterView, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  _beforeHide->changeSize(tight ? 0 : kGapBeforeHide, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
  _line->invalidate();
}

void PaperListHeader::fitLine() {
  const QMargins margins = layout()->contentsMargins();
  const int available = width() - margins.left() - margins.right();
  // The line fits when every control has its natural width (a button
  // squeezed below it cuts its words).
  int step = 0;
  for (; step < kSqueezeSteps; ++step) {
    squeeze(step);
    if (_line->sizeHint().width() <= available) break;
  }
  _squeeze = std::min(step, kSqueezeSteps - 1);
}

void PaperListHeader::rebuildChips() {
  QList<LibraryChip> chips = libraryChipRow(_library);
  // The same chips keep their widgets, so a focused chip keeps the focus.
  if (_chipsBuilt && chips == _chips) return;
  _chipsBuilt = true;
  _chips = std::move(chips);
  if (_chipRow) {
    _chipRow->hide();
    _chipRow->deleteLater();
    _chipRow = nullptr;
  }
  if (_chips.isEmpty()) return;
  _chipRow = new ChipFlow(6, this);
  _chipRow->setObjectName(QStringLiteral("paper-list-chips"));
  _chipRow->setAccessibleName(QStringLiteral("Filters in force"));
  for (const LibraryChip& chip : _chips) {
    const Action remove = [this, chip] { removeChip(chip); };
    switch (chip.look) {
      case LibraryChip::Look::caption: {
        auto* caption = new TextLabel(
            chip.label,
            [](const QuorvelType& type) {
              return type.mono(10.5, {.colour = type.tokens().inkMeta, .height = 2.2, .weight = 600});
            },
            _chipRow);
        caption->setWrap(false);
        break;
      }
      case LibraryChip::Look::tag: {
        auto* tag = new DTagChip(chip.label, chip.colour, _chipRow);
        tag->setOnRemove(remove, chip.tooltip);
        tag->setTooltip(chip.tooltip);
        break;
      }
      case LibraryChip::Look::neutral:
      case LibraryChip::Look::accent:
        new LibraryFilterChip(chip.label, chip.tooltip, chip.look == LibraryChip::Look::accent, remove,
                              _chipRow);
        break;
    }
  }
  static_cast<QVBoxLayout*>(layout())->addWidget(_chipRow);
  _chipRow->show();
}

void PaperListHeader::removeChip(const LibraryChip& chip) {
  LibraryController& library = _library;
  switch (chip.removes) {
    case LibraryChip::Removes::nothing:
      return;
    case LibraryChip::Removes::tag:
      library.toggleTag(chip.label);
      return;
    case LibraryChip::Removes::date:
      if (_handlers.setDate) _handlers.setDate(std::nullopt);
      return;
    case LibraryChip::Removes::year:
      if (_handlers.clearYear) _handlers.clearYear();
      return;
    case LibraryChip::Removes::topic:
      library.setTopic(QString());
      return;
    case LibraryChip::Removes::methodology:
      library.setMethodology(QString());
      return;
    case LibraryChip::Removes::hasNotes:
      library.setHasNotes(false);
      return;
    case LibraryChip::Removes::language:
      library.setLanguage(QString());
      return;
    case LibraryChip::Removes::advanced: {
      const std::optional<Json> tree = libraryChipTree(library);
      if (!tree) return;
      std::optional<Json> rest = removeFilterAt(*tree, chip.path);
      // A smart folder keeps its filter: the last condition is changed in
      // the builder, not removed.
      if (!rest && library.smartFolderId()) {
        if (_handlers.openBuilder) _handlers.openBuilder();
        return;
      }
      if (_handlers.applyStructured) _handlers.applyStructured(std::move(rest));
      return;
    }
  }
}

}  // namespace quorvel

#include "moc_paper_list_header.cpp"
