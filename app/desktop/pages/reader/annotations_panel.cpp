#include "desktop/pages/reader/annotations_panel.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/plain_text.h"
#include "design/quorvel_tokens.h"
#include "design/quorvel_type.h"
#include "desktop/chrome/draft_picker.h"
#include "desktop/pages/reader/reader_dialog_frame.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_fields.h"
#include "desktop/widgets/d_navigation.h"
#include "features/reader/reader_controller.h"
#include "services/local_error_log.h"
#include "state/account_session.h"
#include "state/app_controller.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

// ---- Chips ------------------------------------------------------------------------------

namespace {

constexpr const AnnotationsPanelStyle& kPanel = kAnnotationsPanelStyle;

Icon chipIcon(const MarkChip& chip) {
  if (chip.kind == MarkChip::Kind::author) return icons::users;
  if (chip.kind != MarkChip::Kind::filter) return {};
  switch (chip.filter) {
    case MarkFilter::privateOnly:
      return icons::lock;
    case MarkFilter::shared:
      return icons::users;
    case MarkFilter::notes:
      return icons::stickyNote;
    case MarkFilter::drawings:
      return icons::pencil;
    default:
      return {};
  }
}

QuorvelTextStyle chipStyle(const QuorvelType& t, const QColor& colour) {
  return t.sans(kPanel.chipSize, {.colour = colour});
}

}  // namespace

MarkChipStrip::MarkChipStrip(ReaderController& reader, QWidget* parent) : KitWidget(parent), _reader(reader) {
  setObjectName(QStringLiteral("reader-chips"));
  setAccessibleName(QStringLiteral("Filters"));
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(true);
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
  refresh();
}

void MarkChipStrip::refresh() {
  _chips = markChips(_reader.filtersPart(), _reader.palettePart().palette());
  _focused = std::clamp(_focused, 0, std::max(0, int(_chips.size()) - 1));
  updateGeometry();
  update();
}

QString MarkChipStrip::textOf(const MarkChip& chip) const {
  return chip.name + QStringLiteral("  %1").arg(chip.count);
}

QList<QRectF> MarkChipStrip::layoutFor(int width) const {
  const QuorvelType t = type();
  QList<QRectF> rects;
  double x = 0;
  double y = 0;
  for (const MarkChip& chip : _chips) {
    const bool glyph = !chipIcon(chip).isNull() || chip.kind == MarkChip::Kind::colour;
    const double w = std::ceil(textWidth(textOf(chip), chipStyle(t, Qt::black)) + kPanel.chipPadding +
                               (glyph ? kPanel.chipGlyph : 0));
    if (x > 0 && x + w > width) {
      x = 0;
      y += kPanel.chipHeight + kPanel.chipGap;
    }
    rects.append(QRectF(x, y, w, kPanel.chipHeight));
    x += w + kPanel.chipGap;
  }
  return rects;
}

int MarkChipStrip::heightForWidth(int width) const {
  const auto rects = layoutFor(width);
  return rects.isEmpty() ? 0 : int(rects.last().bottom()) + 1;
}

QSize MarkChipStrip::sizeHint() const {
  return {kPanel.stripHintWidth, heightForWidth(std::max(width(), kPanel.stripMinWidth))};
}

QRect MarkChipStrip::chipRect(const QString& key) const {
  const auto rects = layoutFor(width());
  for (qsizetype i = 0; i < _chips.size(); ++i)
    if (_chips[i].key == key) return rects[i].toAlignedRect();
  return {};
}

int MarkChipStrip::chipAt(QPoint point) const {
  const auto rects = layoutFor(width());
  for (qsizetype i = 0; i < rects.size(); ++i)
    if (rects[i].contains(point)) return int(i);
  return -1;
}

bool MarkChipStrip::choose(const QString& key) {
  for (const MarkChip& chip : _chips) {
    if (chip.key != key) continue;
    const MarkChip chosen = chip;  // the reader's notification refreshes _chips
    chooseMarkChip(_reader.filtersPart(), chosen);
    return true;
  }
  return false;
}

AccessibleItem MarkChipStrip::accessibleItem(int index) const {
  const MarkChip& chip = _chips.at(index);
  AccessibleItem item;
  item.name = chip.name + QStringLiteral(", %1").arg(chip.count);
  item.role = QAccessible::Button;
  item.state.selectable = true;
  item.state.selected = markChipOn(_reader.filtersPart(), chip);
  item.rect = layoutFor(width()).at(index).toAlignedRect();
  return item;
}

void MarkChipStrip::activateAccessibleItem(int index) {
  if (index >= 0 && index < _chips.size()) choose(_chips[index].key);
}

void MarkChipStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& tk = tokens();
  const QuorvelType t = type();
  const auto rects = layoutFor(width());
  for (qsizetype i = 0; i < _chips.size(); ++i) {
    const MarkChip& chip = _chips[i];
    const QRectF box = rects[i].adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = markChipOn(_reader.filtersPart(), chip);
    const QColor fill = on ? tk.accent : (i == _hovered ? tk.fill : tk.surface);
    paintBox(painter, box, kPanel.chipRadius, fill, on ? tk.accent : tk.border);
    const QColor ink = on ? tk.onAccent : tk.inkSecondary;
    double x = box.left() + kPanel.chipPadX;
    if (chip.kind == MarkChip::Kind::colour) {
      const auto colour =
          std::find_if(_reader.palettePart().palette().begin(), _reader.palettePart().palette().end(),
                       [&](const HighlightLabel& c) { return c.key == chip.colourKey; });
      painter.setPen(Qt::NoPen);
      painter.setBrush(colour == _reader.palettePart().palette().end() ? tk.inkFaint
                                                                       : QColor::fromRgba(colour->dot));
      painter.drawEllipse(QRectF(x + kPanel.chipDotLeft, box.center().y() - kPanel.chipDot / 2,
                                 kPanel.chipDot, kPanel.chipDot));
      x += kPanel.chipGlyph;
    } else if (const Icon icon = chipIcon(chip); !icon.isNull()) {
      paintIcon(painter, QRectF(x, box.center().y() - kPanel.chipIcon / 2, kPanel.chipIcon, kPanel.chipIcon),
                icon, kPanel.chipIcon, ink);
      x += kPanel.chipGlyph;
    }
    paintText(painter, QRectF(x, box.top(), box.right() - x - kPanel.chipTextRight, box.height()),
              textOf(chip), chipStyle(t, ink),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    if (hasFocus() && focusShown() && i == _focused)
      paintBox(painter,
               box.adjusted(-kPanel.chipRingOutset, -kPanel.chipRingOutset, kPanel.chipRingOutset,
                            kPanel.chipRingOutset),
               kPanel.chipRingRadius, Qt::transparent, tk.focusRing, kPanel.focusPen);
  }
}

void MarkChipStrip::mouseMoveEvent(QMouseEvent* event) {
  const int at = chipAt(event->position().toPoint());
  if (at != _hovered) {
    _hovered = at;
    if (at >= 0) {
      const MarkChip& chip = _chips[at];
      setToolTip(plainToolTip(markChipOn(_reader.filtersPart(), chip)
                                  ? QStringLiteral("Clear this filter")
                                  : QStringLiteral("Show only ") + chip.name.toLower()));
    } else {
      setToolTip({});
    }
    setCursor(at >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
  }
}

void MarkChipStrip::mouseReleaseEvent(QMouseEvent* event) {
  const int at = chipAt(event->position().toPoint());
  if (event->button() == Qt::LeftButton && at >= 0) {
    _focused = at;
    choose(_chips[at].key);
  }
}

void MarkChipStrip::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Left:
      _focused = std::max(0, _focused - 1);
      notifyAccessibleItemFocus(_focused);
      update();
      return;
    case Qt::Key_Right:
      _focused = std::min(int(_chips.size()) - 1, _focused + 1);
      notifyAccessibleItemFocus(_focused);
      update();
      return;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (_focused < _chips.size()) choose(_chips[_focused].key);
      return;
    default:
      KitWidget::keyPressEvent(event);
  }
}

void MarkChipStrip::leaveEvent(QEvent* event) {
  _hovered = -1;
  update();
  KitWidget::leaveEvent(event);
}

// ---- Model ------------------------------------------------------------------------------

void MarkListModel::setEntries(QList<Entry> entries) {
  bool sameKeys = entries.size() == _entries.size();
  for (qsizetype i = 0; sameKeys && i < entries.size(); ++i) sameKeys = entries[i].key == _entries[i].key;
  if (sameKeys) {
    _entries = std::move(entries);
    if (!_entries.isEmpty()) emit dataChanged(index(0), index(int(_entries.size()) - 1));
    return;
  }
  beginResetModel();
  _entries = std::move(entries);
  endResetModel();
}

const MarkListModel::Entry* MarkListModel::entry(int row) const {
  return row >= 0 && row < _entries.size() ? &_entries[row] : nullptr;
}

int MarkListModel::rowOfKey(const QString& key) const {
  for (qsizetype i = 0; i < _entries.size(); ++i)
    if (_entries[i].key == key) return int(i);
  return -1;
}

int MarkListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(_entries.size());
}

namespace {

// Two parts of a row's spoken name as sentences: a part that already ends a
// sentence (a note that ends in a full stop) gets no second stop.
QString joinSentences(const QString& first, const QString& next) {
  QString text = first.trimmed();
  if (text.isEmpty()) return next.trimmed();
  static const QString stops = QStringLiteral(".!?\u2026");
  if (!text.isEmpty() && !stops.contains(text.back())) text += QLatin1Char('.');
  return text + QLatin1Char(' ') + next.trimmed();
}

}  // namespace

QVariant MarkListModel::data(const QModelIndex& index, int role) const {
  const Entry* e = entry(index.row());
  if (!e) return {};
  if (role == kKeyRole) return e->key;
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    if (e->header) return QStringLiteral("%1, %2").arg(e->label).arg(e->count);
    QString text = e->row.kindLabel;
    if (e->row.quote) text += QStringLiteral(": ") + e->row.quote->trimmed();
    if (!e->row.body.isEmpty()) text = joinSentences(text, e->row.body);
    return joinSentences(text, e->row.byline);
  }
  return {};
}

// ---- View -------------------------------------------------------------------------------

namespace {

void paintGroupHeader(QPainter& painter, const QRectF& rect, const MarkListModel::Entry& entry,
                      const QuorvelType& t) {
  const auto& tk = t.tokens();
  painter.fillRect(rect, tk.surface);
  const auto label = t.mono(kPanel.headerSize, {.colour = tk.inkTertiary, .weight = kPanel.strongWeight});
  const auto count = t.mono(kPanel.headerSize, {.colour = tk.inkFaint});
  const QString caps = entry.label.toUpper();
  const QString number = QString::number(entry.count);
  const double left = rect.left() + kPanel.headerPadX;
  const double labelWidth = std::min(textWidth(caps, label) + 1, rect.width() * kPanel.headerLabelShare);
  const double countWidth = textWidth(number, count) + 1;
  paintText(painter, QRectF(left, rect.top(), labelWidth, rect.height()), caps, label,
            {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  paintText(painter,
            QRectF(rect.right() - kPanel.headerPadX - countWidth, rect.top(), countWidth, rect.height()),
            number, count, {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  // The rule runs between the label and the count, a gap from each.
  const double ruleRoom = 2 * (kPanel.headerPadX + kPanel.headerGap);
  painter.fillRect(QRectF(left + labelWidth + kPanel.headerGap, rect.center().y(),
                          rect.width() - ruleRoom - labelWidth - countWidth, 1),
                   tk.divider);
}

class MarkRowDelegate : public QStyledItemDelegate {
 public:
  explicit MarkRowDelegate(MarkListView* view) : QStyledItemDelegate(view), _view(view) {}

  QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const override {
    const auto* e = _view->marks()->entry(index.row());
    if (!e) return {};
    const int width = _view->viewport()->width();
    if (e->header) return {width, int(kPanel.headerHeight)};
    return {width, int(MarkRowLayout::of(e->row, width, QuorvelType::of(_view)).height)};
  }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const auto* e = _view->marks()->entry(index.row());
    if (!e) return;
    const QuorvelType t = QuorvelType::of(_view);
    if (e->header) {
      paintGroupHeader(*painter, QRectF(option.rect), *e, t);
      return;
    }
    const MarkRowLayout layout = MarkRowLayout::of(e->row, option.rect.width(), t);
    paintMarkRow(*painter, QRectF(option.rect), e->row, layout, t, _view->hoveredKey() == e->key);
    if (option.state & QStyle::State_HasFocus && _view->hasFocus()) {
      painter->save();
      painter->setRenderHint(QPainter::Antialiasing);
      paintBox(
          *painter,
          QRectF(option.rect)
              .adjusted(kPanel.rowRingInset, kPanel.rowRingInset, -kPanel.rowRingInset, -kPanel.rowRingInset),
          kPanel.rowRingRadius, Qt::transparent, t.tokens().focusRing, kPanel.focusPen);
      painter->restore();
    }
  }

 private:
  MarkListView* _view;
};

}  // namespace

MarkListView::MarkListView(MarkListModel* model, QWidget* parent) : QListView(parent), _model(model) {
  setObjectName(QStringLiteral("reader-annotation-list"));
  setAccessibleName(QStringLiteral("Annotations"));
  setModel(model);
  setItemDelegate(new MarkRowDelegate(this));
  setFrameShape(QFrame::NoFrame);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setSelectionMode(QAbstractItemView::NoSelection);
  setResizeMode(QListView::Adjust);
  setUniformItemSizes(false);
  setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  setAttribute(Qt::WA_Hover);
}

QRect MarkListView::rowRect(const QString& key) const {
  const int row = _model->rowOfKey(key);
  return row < 0 ? QRect() : visualRect(_model->index(row));
}

QRect MarkListView::copyButtonRect(const QString& key) const {
  const int row = _model->rowOfKey(key);
  const auto* e = _model->entry(row);
  if (!e || e->header) return {};
  const QRect rect = visualRect(_model->index(row));
  return MarkRowLayout::of(e->row, rect.width(), QuorvelType::of(this))
      .copyButton.translated(rect.topLeft())
      .toAlignedRect();
}

QRect MarkListView::quoteButtonRect(const QString& key) const {
  const int row = _model->rowOfKey(key);
  const auto* e = _model->entry(row);
  if (!e || e->header || !e->row.quotable) return {};
  const QRect rect = visualRect(_model->index(row));
  return MarkRowLayout::of(e->row, rect.width(), QuorvelType::of(this))
      .quoteButton.translated(rect.topLeft())
      .toAlignedRect();
}

QRect MarkListView::moreButtonRect(const QString& key) const {
  const int row = _model->rowOfKey(key);
  const auto* e = _model->entry(row);
  if (!e || e->header) return {};
  const QRect rect = visualRect(_model->index(row));
  return MarkRowLayout::of(e->row, rect.width(), QuorvelType::of(this))
      .moreButton.translated(rect.topLeft())
      .toAlignedRect();
}

void MarkListView::paintEvent(QPaintEvent* event) {
  {
    QPainter background(viewport());
    background.fillRect(viewport()->rect(), QuorvelTokens::of(this).surface);
  }
  QListView::paintEvent(event);
  // The header of the group at the top stays pinned while its rows scroll under it.
  const QModelIndex top = indexAt(QPoint(1, 1));
  if (!top.isValid()) return;
  int row = top.row();
  while (row >= 0 && !_model->entry(row)->header) --row;
  if (row < 0) return;
  double y = 0;
  // The next header pushes the pinned one up as it arrives.
  for (int next = top.row() + 1; next < _model->rowCount(); ++next) {
    if (!_model->entry(next)->header) continue;
    const QRect nextRect = visualRect(_model->index(next));
    if (nextRect.top() < kPanel.headerHeight) y = nextRect.top() - kPanel.headerHeight;
    break;
  }
  QPainter painter(viewport());
  painter.setRenderHint(QPainter::Antialiasing);
  paintGroupHeader(painter, QRectF(0, y, viewport()->width(), kPanel.headerHeight), *_model->entry(row),
                   QuorvelType::of(this));
}

void MarkListView::mouseMoveEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  const auto* e = _model->entry(index.row());
  const QString key = e && !e->header ? e->key : QString();
  if (key != _hoveredKey) {
    _hoveredKey = key;
    viewport()->update();
  }
  viewport()->setCursor(key.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  QListView::mouseMoveEvent(event);
}

bool MarkListView::viewportEvent(QEvent* event) {
  if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
  const auto* help = static_cast<QHelpEvent*>(event);
  const QPoint at = help->pos();
  const auto* e = _model->entry(indexAt(at).row());
  QString tip;
  if (e && !e->header) {
    if (copyButtonRect(e->key).contains(at)) tip = QStringLiteral("Copy quote");
    if (quoteButtonRect(e->key).contains(at)) tip = QStringLiteral("Quote in the draft");
    if (moreButtonRect(e->key).contains(at)) tip = QStringLiteral("More");
  }
  if (tip.isEmpty()) {
    QToolTip::hideText();
    event->ignore();
  } else {
    QToolTip::showText(help->globalPos(), plainToolTip(tip), viewport());
  }
  return true;
}

void MarkListView::leaveEvent(QEvent* event) {
  _hoveredKey.clear();
  viewport()->update();
  QListView::leaveEvent(event);
}

void MarkListView::mouseReleaseEvent(QMouseEvent* event) {
  QListView::mouseReleaseEvent(event);
  if (event->button() != Qt::LeftButton) return;
  const QPoint at = event->position().toPoint();
  const auto* e = _model->entry(indexAt(at).row());
  if (!e || e->header) return;
  const QString key = e->key;
  if (copyButtonRect(key).contains(at)) {
    emit copyRequested(key);
  } else if (quoteButtonRect(key).contains(at)) {
    emit quoteRequested(key, quoteButtonRect(key));
  } else if (moreButtonRect(key).contains(at)) {
    emit moreRequested(key, moreButtonRect(key));
  } else {
    emit opened(key);
  }
}

void MarkListView::keyPressEvent(QKeyEvent* event) {
  const auto* e = _model->entry(currentIndex().row());
  if (e && !e->header) {
    const QString key = e->key;
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
      emit opened(key);
      return;
    }
    if (event->matches(QKeySequence::Copy)) {
      emit copyRequested(key);
      return;
    }
    if (event->key() == Qt::Key_Menu ||
        (event->key() == Qt::Key_F10 && event->modifiers() & Qt::ShiftModifier)) {
      emit moreRequested(key, moreButtonRect(key));
      return;
    }
  }
  QListView::keyPressEvent(event);
}

namespace {

// The project's writings for a row's "Quote into" picker; none once the reader went.
QCoro::Task<QList<WritingSummary>> markDrafts(QPointer<ReaderController> reader) {
  if (!reader) co_return {};
  co_return co_await reader->drafts();
}

}  // namespace

// ---- Panel ------------------------------------------------------------------------------

namespace {

QuorvelTextStyle mutedSmall(const QuorvelType& t) {
  return t.sans(kPanel.smallSize, {.colour = t.tokens().inkTertiary});
}

}  // namespace

AnnotationsPanel::AnnotationsPanel(ReaderController& reader, ReaderPermissions permissions,
                                   ReaderServices services, AnnotationsPanelCallbacks callbacks,
                                   QWidget* parent)
    : KitWidget(parent),
      _reader(reader),
      _permissions(permissions),
      _services(std::move(services)),
      _callbacks(std::move(callbacks)) {
  setObjectName(QStringLiteral("reader-annotations-panel"));
  setAccessibleName(QStringLiteral("Annotations"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(makeHead());
  column->addWidget(makeNoteToolBanner());
  column->addWidget(makeNewNoteCard());
  column->addWidget(makeList(), 1);
  column->addWidget(makeFoot());
  // The list shows neither the page in view nor the text selection, so a
  // scroll or a drag over the text leaves it as it is.
  connect(&_reader, &ReaderController::partsChanged, this, [this](quint32 parts) {
    constexpr quint32 unshown =
        ReaderController::viewChanged | ReaderController::selectionChanged | ReaderController::passageChanged;
    if (parts & ~unshown) rebuild();
  });
  connect(&_services.app, &ChangeNotifier::changed, this, &AnnotationsPanel::rebuildFoot);
  setFixedWidth(annotationsPanelWidth(kPanel.initialWindowWidth));
  rebuild();
}

// The title with the count and the label and grouping buttons, the search
// and the filter chips.
QWidget* AnnotationsPanel::makeHead() {
  auto* head = new QWidget(this);
  auto* headColumn = new QVBoxLayout(head);
  headColumn->setContentsMargins(kPanel.headMargins);
  headColumn->setSpacing(kPanel.headSpacing);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(kPanel.titleRowSpacing);
  auto* title = new TextLabel(
      QStringLiteral("Annotations"),
      [](const QuorvelType& t) { return t.sans(kPanel.titleSize, {.weight = kPanel.strongWeight}); }, head);
  title->setAccessibleRole(QAccessible::Heading);
  _count = new CountPill(std::nullopt, 0, head);
  _count->setObjectName(QStringLiteral("reader-annotation-count"));
  auto* labels = new DIconButton(
      icons::tag, QStringLiteral("Colour labels"),
      [this] {
        if (_callbacks.onColourLabels) _callbacks.onColourLabels();
      },
      head);
  labels->setObjectName(QStringLiteral("reader-colour-labels"));
  auto* group = new DIconButton(icons::arrowUpDown, QStringLiteral("Sort and group"), {}, head);
  group->setObjectName(QStringLiteral("reader-annotation-grouping"));
  _groupButton = group;
  _groupMenu = new DMenu({}, {.width = kPanel.groupMenuWidth, .checkable = true}, this);
  group->setOnPressed([this] {
    QList<DMenuItem> items(2);
    items[0].label = QStringLiteral("Group by page");
    items[0].checked = _grouping == MarkGrouping::page;
    items[0].onSelected = [this] { setGrouping(MarkGrouping::page); };
    items[1].label = QStringLiteral("Group by colour");
    items[1].checked = _grouping == MarkGrouping::colour;
    items[1].onSelected = [this] { setGrouping(MarkGrouping::colour); };
    _groupMenu->setItems(items);
    _groupMenu->toggle(_groupButton);
  });
  titleRow->addWidget(title);
  titleRow->addWidget(_count);
  titleRow->addStretch(1);
  titleRow->addWidget(labels);
  titleRow->addWidget(group);
  headColumn->addLayout(titleRow);
  _searchField = new DSearchField(
      QStringLiteral("Search quotes, notes and tags\u2026"), [this](const QString& text) { setSearch(text); },
      head);
  _searchField->setObjectName(QStringLiteral("reader-annotation-search"));
  _searchField->setAccessibleName(QStringLiteral("Search annotations"));
  headColumn->addWidget(_searchField);
  _chips = new MarkChipStrip(_reader, head);
  headColumn->addWidget(_chips);
  return head;
}

// The note tool's hint and the new-note card sit above the list.
QWidget* AnnotationsPanel::makeNoteToolBanner() {
  auto* hint = new QWidget(this);
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(kPanel.hintMargins);
  hintRow->addWidget(new TextLabel(QStringLiteral("Click the page where the note belongs."), {}, hint), 1);
  hintRow->addWidget(new DLink(
      QStringLiteral("Cancel"), [this] { _reader.selectionPart().cancelNote(); }, hint));
  _noteToolBanner = new DBanner(hint, false, icons::info, nullptr, this);
  _noteToolBanner->setObjectName(QStringLiteral("reader-note-hint"));
  return _noteToolBanner;
}

QWidget* AnnotationsPanel::makeNewNoteCard() {
  _newNote = new QWidget(this);
  _newNote->setObjectName(QStringLiteral("reader-new-note"));
  auto* card = new QVBoxLayout(_newNote);
  card->setContentsMargins(kPanel.cardMargins);
  card->setSpacing(kPanel.cardSpacing);
  _newNoteHead = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(kPanel.smallSize, {.weight = kPanel.strongWeight}); },
      _newNote);
  // The quote reads as it does in a mark's row.
  _newNoteQuote = new TextLabel(
      {},
      [](const QuorvelType& t) {
        return t.serif(
            kMarkRowStyle.quoteSize,
            {.colour = t.tokens().inkSecondary, .height = kMarkRowStyle.quoteHeight, .italic = true});
      },
      _newNote);
  _newNoteQuote->setMaxLines(kPanel.quoteLines);
  _newNoteField = new DTextField({.hint = QStringLiteral("Write the note\u2026"),
                                  .maxLines = kPanel.noteMaxLines,
                                  .minLines = kPanel.noteMinLines,
                                  .semanticLabel = QStringLiteral("New note")},
                                 _newNote);
  auto* cardButtons = new QHBoxLayout;
  cardButtons->addStretch(1);
  auto* cancel = new DButton(
      QStringLiteral("Cancel"), [this] { _reader.selectionPart().cancelNote(); }, _newNote);
  cancel->setVariant(DButtonVariant::secondary);
  cancel->setHeight(kPanel.cardButtonHeight);
  _newNoteSave = new DButton(
      QStringLiteral("Save"), [this] { startDetached(saveNewNote()); }, _newNote);
  _newNoteSave->setObjectName(QStringLiteral("reader-new-note-save"));
  _newNoteSave->setVariant(DButtonVariant::primary);
  _newNoteSave->setHeight(kPanel.cardButtonHeight);
  cardButtons->addWidget(cancel);
  cardButtons->addWidget(_newNoteSave);
  card->addWidget(_newNoteHead);
  card->addWidget(_newNoteQuote);
  card->addWidget(_newNoteField);
  card->addLayout(cardButtons);
  return _newNote;
}

// The list, with the texts shown over it when it is empty.
QWidget* AnnotationsPanel::makeList() {
  _model = new MarkListModel(this);
  _list = new MarkListView(_model, this);
  connect(_list, &MarkListView::opened, this, &AnnotationsPanel::openMark);
  connect(_list, &MarkListView::copyRequested, this, &AnnotationsPanel::copyMark);
  connect(_list, &MarkListView::moreRequested, this, &AnnotationsPanel::openRowMenu);
  connect(_list, &MarkListView::quoteRequested, this, &AnnotationsPanel::openQuotePicker);
  _empty = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(kPanel.emptySize, {.colour = t.tokens().inkTertiary}); },
      _list->viewport());
  _empty->setObjectName(QStringLiteral("reader-annotations-empty"));
  _empty->setAlignment(Qt::AlignCenter);
  _nothingMarked = new NothingMarkedView(_list->viewport());
  _nothingMarked->setObjectName(QStringLiteral("reader-annotations-nothing-marked"));
  // The text is placed by hand over the list, so it follows the list's width.
  _list->viewport()->installEventFilter(this);
  return _list;
}

// The sync line and the export and draft buttons.
QWidget* AnnotationsPanel::makeFoot() {
  auto* foot = new QWidget(this);
  auto* footColumn = new QVBoxLayout(foot);
  footColumn->setContentsMargins(kPanel.footMargins);
  footColumn->setSpacing(kPanel.footSpacing);
  auto* line = new QHBoxLayout;
  _syncText = new TextLabel({}, mutedSmall, foot);
  _syncText->setObjectName(QStringLiteral("reader-sync-line"));
  _syncText->setMaxLines(1);
  _syncText->setWrap(false);
  _syncLink = new DLink({}, {}, foot);
  _syncLink->setObjectName(QStringLiteral("reader-sync-link"));
  _syncLink->setFontSize(kPanel.smallSize);
  line->addWidget(_syncText, 1);
  line->addWidget(_syncLink);
  footColumn->addLayout(line);
  _buttons = new QWidget(foot);
  auto* buttons = new QHBoxLayout(_buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(kPanel.footSpacing);
  _exportButton = new DButton(QStringLiteral("Export as notes"), {}, _buttons);
  _exportButton->setObjectName(QStringLiteral("reader-export-notes"));
  _exportButton->setVariant(DButtonVariant::primary);
  _exportButton->setIcon(icons::download);
  _exportButton->setHeight(kPanel.footButtonHeight);
  _exportButton->setExpand(true);
  _draftButton = new DButton(QStringLiteral("Send to draft"), {}, _buttons);
  _draftButton->setObjectName(QStringLiteral("reader-send-to-draft"));
  _draftButton->setVariant(DButtonVariant::secondary);
  _draftButton->setIcon(icons::send);
  _draftButton->setHeight(kPanel.footButtonHeight);
  buttons->addWidget(_exportButton, 1);
  buttons->addWidget(_draftButton);
  footColumn->addWidget(_buttons);
  return foot;
}

AnnotationsPanel::~AnnotationsPanel() {
  // Its closing would rebuild a panel half gone.
  delete _quotePicker;
}

void AnnotationsPanel::setPermissions(const ReaderPermissions& permissions) {
  if (permissions == _permissions) return;
  _permissions = permissions;
  rebuild();
}

void AnnotationsPanel::setPanelWidth(int width) { setFixedWidth(width); }

void AnnotationsPanel::setGrouping(MarkGrouping grouping) {
  _grouping = grouping;
  rebuild();
}

void AnnotationsPanel::setSearch(const QString& text) {
  _search = text;
  if (_searchField->text() != text) _searchField->setText(text);
  rebuild();
}

QString AnnotationsPanel::emptyText() const {
  if (!_nothingMarked->isHidden()) return NothingMarkedView::text();
  return _empty->isHidden() ? QString() : _empty->text();
}

void AnnotationsPanel::rebuild() {
  _count->setCount(int(_reader.marks().size()));
  _chips->refresh();
  rebuildNewNote();

  const QList<AnnotationMark> shown = shownMarks(_reader.filtersPart(), _search);
  const QList<MarkGroup> groups = markGroups(shown, _grouping, _reader.palettePart().palette());
  QList<AnnotationMark> ordered;
  for (const MarkGroup& group : groups) ordered.append(group.marks);
  const QList<QString> keys = markRowKeys(ordered);
  const QString userName = _services.app.account().userName().value_or(QString());
  const QDateTime now = _services.clock.now();
  const bool quotable = _permissions.canEditWriting && _services.app.online();
  QList<MarkListModel::Entry> entries;
  qsizetype k = 0;
  for (const MarkGroup& group : groups) {
    MarkListModel::Entry header;
    header.key = QStringLiteral("group-") + group.key;
    header.header = true;
    header.label = group.label;
    header.count = group.marks.size();
    entries.append(std::move(header));
    for (const AnnotationMark& mark : group.marks) {
      MarkListModel::Entry row;
      row.key = keys[k++];
      row.row = MarkRowContent::of(_reader, mark, userName, now);
      row.row.quotable = quotable && row.row.quote.has_value();
      row.row.quoting = quotable && row.key == _quotingKey;
      entries.append(std::move(row));
    }
  }
  // The scroll position stays where the user left it.
  const int scroll = _list->verticalScrollBar()->value();
  _model->setEntries(std::move(entries));
  _list->verticalScrollBar()->setValue(scroll);

  QString empty;
  if (!_reader.marks().isEmpty() && shown.isEmpty()) empty = QStringLiteral("No marks match this filter.");
  _empty->setText(empty);
  _empty->setVisible(!empty.isEmpty());
  _nothingMarked->setVisible(_reader.marks().isEmpty() && !_reader.selectionPart().pendingNote());
  placeEmpty();
  rebuildFoot();
}

// ---- NothingMarkedView

namespace {

const QString kNothingTitle = QStringLiteral("Nothing marked yet");
const QString kNothingHintBefore = QStringLiteral("Select any passage to highlight it, or press ");
const QString kNothingKey = QStringLiteral("N");
const QString kNothingHintAfter = QStringLiteral(
    " to drop a note where you are. Everything you mark appears here and in the project\u2019s notes.");

}  // namespace

NothingMarkedView::NothingMarkedView(QWidget* parent) : KitWidget(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAccessibleName(text());
}

QString NothingMarkedView::text() {
  return kNothingTitle + QStringLiteral("\n\n") + kNothingHintBefore + kNothingKey + kNothingHintAfter;
}

double NothingMarkedView::layoutHint(QTextLayout& layout, double width) const {
  const QuorvelType t = type();
  const QuorvelTextStyle body = t.sans(kPanel.emptySize, {.colour = tokens().inkTertiary});
  const QuorvelTextStyle key = t.mono(kPanel.nothingKeySize, {.colour = tokens().inkSecondary});
  layout.setText(kNothingHintBefore + kNothingKey + kNothingHintAfter);
  layout.setFont(body.font());
  QTextCharFormat keyFormat;
  keyFormat.setFont(key.font());
  keyFormat.setForeground(key.colour);
  layout.setFormats(
      {QTextLayout::FormatRange{int(kNothingHintBefore.size()), int(kNothingKey.size()), keyFormat}});
  QTextOption option(Qt::AlignHCenter);
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  const double leading = QFontMetricsF(body.font()).height() * kPanel.nothingLeading;
  double y = 0;
  layout.beginLayout();
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    line.setLineWidth(width);
    line.setPosition(QPointF(0, y));
    y += line.height() + leading;
  }
  layout.endLayout();
  return std::max(0.0, y - leading);
}

int NothingMarkedView::heightForWidth(int width) const {
  QTextLayout hint;
  const double title =
      QFontMetricsF(type().sans(kPanel.titleSize, {.weight = kPanel.strongWeight}).font()).height();
  return int(std::ceil(kPanel.nothingBadge + kPanel.nothingTitleGap + title + kPanel.nothingHintGap +
                       layoutHint(hint, width)));
}

void NothingMarkedView::paintEvent(QPaintEvent*) {
  const QuorvelTokens& t = tokens();
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF badge(width() / 2.0 - kPanel.nothingBadge / 2, 0, kPanel.nothingBadge, kPanel.nothingBadge);
  painter.setPen(Qt::NoPen);
  painter.setBrush(t.fill);
  painter.drawEllipse(badge);
  paintIcon(painter, badge, icons::highlighter, kPanel.nothingIcon, t.inkSecondary);
  const QuorvelTextStyle title = type().sans(kPanel.titleSize, {.weight = kPanel.strongWeight});
  const double titleTop = kPanel.nothingBadge + kPanel.nothingTitleGap;
  const double titleHeight = QFontMetricsF(title.font()).height();
  painter.setFont(title.font());
  painter.setPen(t.ink);
  painter.drawText(QRectF(0, titleTop, width(), titleHeight), Qt::AlignHCenter | Qt::AlignVCenter,
                   kNothingTitle);
  QTextLayout hint;
  layoutHint(hint, width());
  painter.setPen(t.inkTertiary);
  hint.draw(&painter, QPointF(0, titleTop + titleHeight + kPanel.nothingHintGap));
}

void AnnotationsPanel::placeEmpty() {
  const int emptyWidth = std::min(
      kPanel.emptyMaxWidth, std::max(kPanel.emptyMinWidth, _list->viewport()->width() - kPanel.emptyPadX));
  const int left = (_list->viewport()->width() - emptyWidth) / 2;
  _empty->setGeometry(left, kPanel.emptyTop, emptyWidth, _empty->heightForWidth(emptyWidth));
  _nothingMarked->setGeometry(left, kPanel.emptyTop, emptyWidth, _nothingMarked->heightForWidth(emptyWidth));
}

bool AnnotationsPanel::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _list->viewport() && event->type() == QEvent::Resize) placeEmpty();
  return QWidget::eventFilter(watched, event);
}

void AnnotationsPanel::rebuildNewNote() {
  const auto& pending = _reader.selectionPart().pendingNote();
  _noteToolBanner->setVisible(!pending && _reader.toolsPart().tool() == ReaderTool::note);
  const bool wasShown = !_newNote->isHidden();
  _newNote->setVisible(pending.has_value());
  if (!pending) {
    if (wasShown) _newNoteField->setText({});
    return;
  }
  const HighlightLabel& colour = _reader.palettePart().colour(_reader.toolsPart().colourKey());
  _newNoteHead->setText(
      QStringLiteral("New note \u00B7 page %1 \u00B7 %2").arg(pending->page).arg(colour.name));
  _newNoteQuote->setVisible(pending->quote.has_value());
  if (pending->quote)
    _newNoteQuote->setText(QStringLiteral("\u201C") + *pending->quote + QStringLiteral("\u201D"));
  if (!wasShown) {
    QPointer<DTextField> field(_newNoteField);
    QTimer::singleShot(0, _newNoteField, [field] {
      if (field && field->editor()) field->editor()->setFocus(Qt::OtherFocusReason);
    });
  }
  _newNoteSave->setBusy(_savingNote);
}

void AnnotationsPanel::rebuildFoot() {
  const bool online = _services.app.online();
  const ReaderSyncView view = _reader.syncPart().syncView();
  const MarkSyncLine line = markSyncLine(_reader.syncPart().conflicts().size(),
                                         _reader.syncPart().queuedCount(), online, view.action);
  _syncText->setText(line.text);
  _syncText->setStyle([tone = line.tone](const QuorvelType& t) {
    const auto& tk = t.tokens();
    return t.sans(kPanel.smallSize, {.colour = tone == MarkSyncLine::Tone::danger   ? tk.danger
                                               : tone == MarkSyncLine::Tone::notice ? tk.warningInk
                                                                                    : tk.inkTertiary});
  });
  _syncLink->setLabel(line.link);
  _syncLink->setVisible(!line.link.isEmpty());
  _syncLink->setOnTap(line.viewQueue ? _callbacks.onViewQueue : _callbacks.onSyncDetails);

  _buttons->setVisible(_permissions.canExport || _permissions.canEditWriting);
  _exportButton->setVisible(_permissions.canExport);
  _exportButton->setOnPressed(online ? Action([this] {
    if (_callbacks.onExport) _callbacks.onExport(ExportDestination::markdown);
  })
                                     : Action());
  _exportButton->setTooltip(online ? QString() : QStringLiteral("Exporting needs a connection"));
  _draftButton->setVisible(_permissions.canEditWriting);
  _draftButton->setOnPressed(online && !_reader.marks().isEmpty() ? Action([this] {
    if (_callbacks.onExport) _callbacks.onExport(ExportDestination::draft);
  })
                                                                  : Action());
  _draftButton->setTooltip(online ? QString() : QStringLiteral("Sending needs a connection"));
}

std::optional<AnnotationMark> AnnotationsPanel::markOfKey(const QString& key) const {
  const auto* e = _model->entry(_model->rowOfKey(key));
  if (!e || e->header) return std::nullopt;
  return e->row.mark;
}

void AnnotationsPanel::openMark(const QString& key) {
  const auto mark = markOfKey(key);
  if (!mark) return;
  if (_callbacks.onGoToPage) _callbacks.onGoToPage(mark->page());
  _reader.selectionPart().openNote(*mark);
}

void AnnotationsPanel::copyMark(const QString& key) {
  const auto mark = markOfKey(key);
  if (!mark) return;
  // Nothing to copy leaves what the user had on the clipboard.
  const std::optional<QString> text = markCopyText(*mark);
  if (!text) {
    _services.toasts.show(QStringLiteral("Nothing to copy"));
    return;
  }
  _services.copyText(*text);
  _services.toasts.show(QStringLiteral("Copied"));
}

QList<DMenuItem> AnnotationsPanel::rowMenu(const QString& key) {
  QList<DMenuItem> items;
  const auto mark = markOfKey(key);
  if (!mark) return items;
  const MarkRowRole role{.mine = _reader.isMine(*mark), .projectOwner = _reader.isOwner()};
  for (const MarkRowAction& action : markRowActions(*mark, role, _permissions)) {
    if (action.kind == MarkRowAction::Kind::divider) {
      items.append(DMenuItem::rule());
      continue;
    }
    DMenuItem item;
    item.label = action.label;
    item.danger = action.destructive;
    switch (action.kind) {
      case MarkRowAction::Kind::open:
        item.icon = icons::arrowRight;
        break;
      case MarkRowAction::Kind::makePrivate:
        item.icon = icons::lock;
        break;
      case MarkRowAction::Kind::share:
        item.icon = icons::users;
        break;
      default:
        item.icon = icons::trash2;
        break;
    }
    const auto kind = action.kind;
    const AnnotationMark target = *mark;
    item.onSelected = [this, kind, key, target] {
      if (kind == MarkRowAction::Kind::open) {
        openMark(key);
        return;
      }
      startDetached(runMarkAction(kind, target));
    };
    items.append(item);
  }
  return items;
}

void AnnotationsPanel::openRowMenu(const QString& key, const QRect& button) {
  constexpr int kMenuWidth = kPanel.rowMenuWidth;
  if (!_rowMenu) _rowMenu = new DMenu({}, {.width = kMenuWidth}, this);
  if (!_rowMenuAnchor) {
    _rowMenuAnchor = new QWidget(_list->viewport());
    _rowMenuAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
    _rowMenuAnchor->hide();
  }
  // Under the button, its right edge on the button's, so it opens into the
  // panel and not past the window's edge.
  _rowMenuAnchor->setGeometry(button.right() + 1 - kMenuWidth, button.top(), kMenuWidth, button.height());
  _rowMenu->setItems(rowMenu(key));
  _rowMenu->open(_rowMenuAnchor);
}

void AnnotationsPanel::openQuotePicker(const QString& key, const QRect& button) {
  const std::optional<AnnotationMark> mark = markOfKey(key);
  if (!mark) return;
  if (_quotePicker && _quotePicker->isOpen()) {
    const bool same = key == _quotingKey;
    _quotePicker->close();
    if (same) return;
  }
  if (!_quoteAnchor) {
    // The popover opens only over a trigger on screen: an empty widget on the
    // row's button, which lets the pointer through to the list.
    _quoteAnchor = new QWidget(_list->viewport());
    _quoteAnchor->setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  _quoteAnchor->setGeometry(button);
  _quoteAnchor->show();
  delete _quotePicker;
  _quotingMark = mark;
  DraftPickerOptions options;
  options.title = QStringLiteral("Quote into");
  options.alignEnd = true;
  options.loadDrafts = [reader = QPointer<ReaderController>(&_reader)] { return markDrafts(reader); };
  options.onPick = [this](const WritingSummary& writing) {
    if (_quotingMark && _callbacks.onQuoteInto) _callbacks.onQuoteInto(*_quotingMark, writing);
  };
  options.onStartDraft = _callbacks.onNewDraft;
  options.onOpenChanged = [this, key](bool open) {
    if (!open && _quoteAnchor) _quoteAnchor->hide();
    const QString shown = open ? key : QString();
    if (shown == _quotingKey) return;
    _quotingKey = shown;
    rebuild();
  };
  _quotePicker = new DraftPicker(_quoteAnchor, std::move(options), this);
  _quotePicker->open();
}

QCoro::Task<> AnnotationsPanel::runMarkAction(MarkRowAction::Kind kind, AnnotationMark mark) {
  const OwnerGuard guard(this);
  ToastController& toasts = _services.toasts;
  if (kind == MarkRowAction::Kind::removeFromProject) {
    const bool confirmed = co_await confirmSharedMarkRemoval(this);
    if (!guard || !confirmed) co_return;
  }
  QCoro::Task<> task =
      kind == MarkRowAction::Kind::share         ? _reader.setVisibility(mark, QStringLiteral("project"))
      : kind == MarkRowAction::Kind::makePrivate ? _reader.setVisibility(mark, QStringLiteral("private"))
                                                 : _reader.erase(mark);
  const auto outcome = co_await awaitFor(guard, std::move(task));
  if (!outcome) co_return;
  if (!outcome->ok()) toasts.error(apiErrorMessage(outcome->error()));
}

QCoro::Task<> AnnotationsPanel::saveNewNote() {
  if (_savingNote) co_return;
  const OwnerGuard guard(this);
  _savingNote = true;
  _newNoteSave->setBusy(true);
  ToastController& toasts = _services.toasts;
  auto task = _reader.saveNote(_newNoteField->text());
  const auto outcome = co_await awaitFor(guard, std::move(task));
  if (!outcome) co_return;
  _savingNote = false;
  _newNoteSave->setBusy(false);
  if (!outcome->ok()) toasts.error(apiErrorMessage(outcome->error()));
}

void AnnotationsPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  painter.fillRect(QRect(0, 0, 1, height()), tokens().border);
}

}  // namespace quorvel

#include "moc_annotations_panel.cpp"
