/*
 * Shows a popup with a query field, a painted list of results or a single line of text when there
 * are none, and a footer link. A typed query leaves through onSearch, and results come back
 * through setInputs. The picker owns the highlighted index; refresh copies it and the results into
 * the row list, which reports hovers and taps by index and decides nothing itself. The field keeps
 * keyboard focus, so an event filter on it turns arrow, Enter and Escape presses into list
 * actions. Mouse, keyboard and assistive activation of a row meet in pick.
 */
#include "desktop/pages/writing/cite_picker.h"

#include <QAccessibleActionInterface>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "design/paint.h"
#include "design/plain_text.h"
#include "desktop/widgets/d_fields.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// Rows use the default size; the footer passes 10 both for measuring and for painting, so its link
// rectangle matches the drawn text.
QuorvelTextStyle citeMono(const QuorvelType& type, const QColor& colour, double size = 10.5) {
  return type.mono(size, {.colour = colour, .letterSpacing = 0.03});
}

}  // namespace

// ---- rows

CiteRowList::CiteRowList(QWidget* parent) : KitWidget(parent) {
  // Without tracking, Qt sends mouse moves only while a button is held, and hovering would not
  // move the highlight.
  setMouseTracking(true);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Takes the whole state at once. The fixed height is what gives the surrounding scroll area its
// range: 8 rows make 8 * 46 = 368 pixels. The index is stored as given, so the caller keeps it in
// range.
void CiteRowList::setRows(QList<CiteCandidate> rows, int highlighted) {
  _rows = std::move(rows);
  _highlighted = highlighted;
  setFixedHeight(int(_rows.size()) * rowHeight);
  updateGeometry();
  update();
}

QRect CiteRowList::rowRect(int index) const { return {0, index * rowHeight, width(), rowHeight}; }

QSize CiteRowList::sizeHint() const { return {CitePicker::pickerWidth, int(_rows.size()) * rowHeight}; }

// Returns -1 outside the rows. The test for a negative y is needed because integer division rounds
// towards zero, so -10 / 46 would give row 0. A y of 100 gives row 2, and a y below the last row
// fails the size check.
int CiteRowList::indexAt(const QPoint& point) const {
  if (point.y() < 0 || point.x() < 0 || point.x() >= width()) return -1;
  const int index = point.y() / rowHeight;
  return index < _rows.size() ? index : -1;
}

// The index must be below accessibleItemCount(), as the row is read unchecked.
// activateAccessibleItem does check its index, then takes the same route as a click.
AccessibleItem CiteRowList::accessibleItem(int index) const {
  AccessibleItem item;
  item.name = _rows.at(index).title();
  item.role = QAccessible::Button;
  item.state.selected = index == _highlighted;
  item.rect = rowRect(index);
  return item;
}

void CiteRowList::activateAccessibleItem(int index) {
  if (_onTap && index >= 0 && index < _rows.size()) _onTap(index);
}

void CiteRowList::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  const QuorvelTextStyle titleStyle = type().sans(13, {.colour = t.ink, .weight = 600});
  const QuorvelTextStyle metaStyle = citeMono(type(), t.inkTertiary);
  const QuorvelTextStyle keyStyle = citeMono(type(), t.accent);
  const QuorvelTextStyle newKeyStyle = citeMono(type(), t.inkFaint);
  for (int i = 0; i < _rows.size(); ++i) {
    const QRect box = rowRect(i);
    // Rows outside the repainted area are skipped, so scrolling a long list does not draw all of
    // it.
    if (!box.intersects(event->rect())) continue;
    if (i == _highlighted) paintBox(painter, QRectF(box).adjusted(6, 1, -6, -1), 7, t.chromeSelected);
    const CiteCandidate& row = _rows.at(i);
    const double left = box.left() + 16;
    const double right = box.right() - 16;
    paintText(painter, QRectF(left, box.top() + 6, right - left, 19), row.title(), titleStyle,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    const std::optional<QString> key = row.key();
    const QString keyText = key && !key->isEmpty() ? *key : QStringLiteral("NEW KEY");
    const QuorvelTextStyle& shownKey = key && !key->isEmpty() ? keyStyle : newKeyStyle;
    // The key is measured first and the meta text gets the rest of the line. In a row 418 wide the
    // line is 385 wide, so a long key is held to 173.25 and at least 199.75 remains for the meta
    // text after the gap of 12.
    const double keyWidth = std::min(textWidth(keyText, shownKey), (right - left) * 0.45);
    const QRectF line(left, box.top() + 25, right - left, 15);
    paintText(painter, QRectF(right - keyWidth, line.top(), keyWidth, line.height()), keyText, shownKey,
              {.alignment = Qt::AlignRight | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
    paintText(painter, QRectF(left, line.top(), std::max(0.0, line.width() - keyWidth - 12), line.height()),
              row.meta(), metaStyle,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }
}

void CiteRowList::mouseMoveEvent(QMouseEvent* event) {
  const int index = indexAt(event->position().toPoint());
  // Reports a row only when it differs from the highlighted one, since each report makes the
  // picker refresh. Leaving the rows keeps the last highlight.
  if (index >= 0 && index != _highlighted && _onHover) _onHover(index);
  KitWidget::mouseMoveEvent(event);
}

void CiteRowList::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (event->button() != Qt::LeftButton) return;
  const int index = indexAt(event->position().toPoint());
  if (index >= 0 && _onTap) _onTap(index);
}

// ---- footer

class CitePicker::Footer : public KitWidget {
 public:
  explicit Footer(CitePicker* picker) : KitWidget(picker), _picker(picker) {
    setMouseTracking(true);
    setFixedHeight(32);
    // Clicking the footer must not take focus from the query field, or the arrow and Enter keys
    // would stop reaching the picker's event filter.
    setFocusPolicy(Qt::NoFocus);
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::Link; }
  [[nodiscard]] QString accessibleFallbackName() const override {
    return QStringLiteral("Search outside library");
  }
  [[nodiscard]] QStringList accessibleActionNames() const override {
    return pressActionWhile(bool(_picker->_inputs.onSearchOutside));
  }
  void doAccessibleAction(const QString& name) override {
    if (name == QAccessibleActionInterface::pressAction()) follow();
  }
  // Painting, hover and clicks share this rectangle. It is measured from the texts on each call
  // and spans the full footer height, so the link starts exactly where the lead text ends.
  [[nodiscard]] QRectF linkRect() const {
    const QuorvelTextStyle lead = citeMono(type(), tokens().inkTertiary, 10);
    const double x = 16 + textWidth(leadText(), lead);
    return {x, 0, textWidth(linkText(), citeMono(type(), tokens().accent, 10)) + 2, double(height())};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QuorvelTokens& t = tokens();
    painter.fillRect(QRect(0, 0, width(), 1), t.divider);
    const QuorvelTextStyle lead = citeMono(type(), t.inkTertiary, 10);
    const QRectF link = linkRect();
    paintText(painter, QRectF(16, 0, link.left() - 16, height()), leadText(), lead,
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .wrap = false});
    const QColor ink = _overLink ? t.accentHover : t.accent;
    paintText(painter, link, linkText(), citeMono(type(), ink, 10),
              {.alignment = Qt::AlignLeft | Qt::AlignVCenter, .maxLines = 1, .wrap = false});
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    const bool over = linkRect().contains(event->position());
    if (over != _overLink) {
      _overLink = over;
      setCursor(over ? Qt::PointingHandCursor : Qt::ArrowCursor);
      update();
    }
  }
  void leaveEvent(QEvent* event) override {
    _overLink = false;
    update();
    KitWidget::leaveEvent(event);
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    event->accept();
    if (event->button() == Qt::LeftButton && linkRect().contains(event->position())) follow();
  }

 private:
  static QString leadText() { return QStringLiteral("↑↓ NAVIGATE · ⏎ INSERT · "); }
  static QString linkText() { return QStringLiteral("SEARCH OUTSIDE LIBRARY →"); }
  // Reads the action from the picker at the time of the click, so one replaced by setInputs takes
  // effect without touching the footer.
  void follow() { runAction(_picker->_inputs.onSearchOutside); }

  CitePicker* _picker;
  bool _overLink = false;
};

// ---- CitePicker

CitePicker::CitePicker(CitePickerInputs inputs, QWidget* parent)
    : KitWidget(parent), _inputs(std::move(inputs)) {
  setFixedWidth(pickerWidth);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);

  _field = new DTextField({.hint = QStringLiteral("Cite from the project library…"),
                           .height = 34,
                           .icon = icons::search,
                           .strongBorder = false,
                           .bare = true,
                           .semanticLabel = QStringLiteral("Cite from the project library")},
                          this);
  _field->lineEdit()->installEventFilter(this);
  // The highlight goes back to the first row before the search is announced, so results that
  // arrive during onSearch already find it at 0. Until setInputs brings new ones, the earlier
  // results stay listed.
  _field->setOnChanged([this](const QString& text) {
    _highlighted = 0;
    refresh();
    if (_inputs.onSearch) _inputs.onSearch(text, false);
  });
  // Return and Enter presses are taken by eventFilter before the line edit sees them. Should a
  // submit still arrive here, pick's own guard prevents a second hand-over.
  _field->setOnSubmitted([this](const QString&) { pick(_highlighted); });

  _rows = new CiteRowList;
  _rows->setOnHover([this](int index) { highlight(index); });
  _rows->setOnTap([this](int index) { pick(index); });
  _scroll = new QScrollArea(this);
  _scroll->setFrameShape(QFrame::NoFrame);
  _scroll->setWidgetResizable(true);
  _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _scroll->setFocusPolicy(Qt::NoFocus);
  _scroll->viewport()->setAutoFillBackground(false);
  _scroll->setWidget(_rows);

  _empty = new TextLabel(QString(), [](const QuorvelType& type) {
    return type.sans(12.5, {.colour = type.tokens().inkTertiary});
  });
  _empty->setContentsMargins(16, 12, 16, 12);

  _footer = new Footer(this);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(1, 8, 1, 1);
  column->setSpacing(0);
  auto* header = new QVBoxLayout;
  header->setContentsMargins(8, 0, 8, 6);
  header->addWidget(_field);
  column->addLayout(header);
  column->addWidget(_empty);
  column->addWidget(_scroll);
  column->addWidget(_footer);
  // Has to come last, because refresh uses the empty line, the scroll area and the rows.
  refresh();
}

CitePicker::~CitePicker() = default;

KitWidget* CitePicker::outsideLink() const { return _footer; }

void CitePicker::setInputs(CitePickerInputs inputs) {
  _inputs = std::move(inputs);
  const int count = int(_inputs.results.size());
  // With no results the last index would be -1, so the highlight rests at 0 instead; the next
  // results then start on the first row.
  if (_highlighted >= count) _highlighted = std::max(count - 1, 0);
  refresh();
}

// Brings every child in line with _inputs and _highlighted. A failure message takes precedence
// over the searching text, and both show only when there are no results.
void CitePicker::refresh() {
  const bool none = _inputs.results.isEmpty();
  if (none) {
    _empty->setText(_inputs.message     ? *_inputs.message
                    : _inputs.searching ? QStringLiteral("Searching the library…")
                                        : QStringLiteral("No paper in the library matches."));
  }
  _empty->setVisible(none);
  _scroll->setVisible(!none);
  _rows->setRows(_inputs.results, _highlighted);
  // Six rows need 276 pixels, over the limit of 264, so from the sixth row on the list scrolls.
  _scroll->setFixedHeight(std::min(int(_inputs.results.size()) * CiteRowList::rowHeight, maxResultsHeight));
  // Aims at the middle of the row with a margin of half a row, which brings the whole row into
  // view. It follows the height change above, as the visible area depends on it.
  if (!none)
    _scroll->ensureVisible(0, _rows->rowRect(_highlighted).center().y(), 0, CiteRowList::rowHeight / 2);
  adjustSize();
}

void CitePicker::highlight(int index) {
  if (index == _highlighted) return;
  _highlighted = index;
  refresh();
}

// An index outside the results is ignored and does not use up the single pick. The flag is set
// before the callback runs, so a pick made from inside it returns at once.
void CitePicker::pick(int index) {
  if (_picked || index < 0 || index >= _inputs.results.size()) return;
  _picked = true;
  const CiteCandidate candidate = _inputs.results.at(index);
  // The page may destroy the picker from inside the call.
  const auto onPick = _inputs.onPick;
  if (onPick) onPick(candidate);
}

// The highlight stops at both ends and does not wrap. The handled keys are consumed even when
// there are no results, so they never edit or submit the query.
bool CitePicker::onKey(QKeyEvent* event) {
  const int count = int(_inputs.results.size());
  switch (event->key()) {
    case Qt::Key_Down:
      if (count > 0) highlight(std::min(_highlighted + 1, count - 1));
      return true;
    case Qt::Key_Up:
      highlight(count > 0 ? std::clamp(_highlighted - 1, 0, count - 1) : 0);
      return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      pick(_highlighted);
      return true;
    case Qt::Key_Escape:
      runAction(_inputs.onClose);
      return true;
    default:
      return false;
  }
}

bool CitePicker::eventFilter(QObject* watched, QEvent* event) {
  // Key presses include their repeats; releases and everything else stay with the field.
  if (watched == _field->lineEdit() && event->type() == QEvent::KeyPress)
    return onKey(static_cast<QKeyEvent*>(event));
  return KitWidget::eventFilter(watched, event);
}

void CitePicker::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  // Focus is requested once control returns to the event loop, after the show has finished. By
  // then the picker may be hidden again, hence the check; if it has been destroyed, Qt drops the
  // call because the picker is its context.
  QTimer::singleShot(0, this, [this] {
    if (isVisible()) _field->lineEdit()->setFocus(Qt::OtherFocusReason);
  });
}

void CitePicker::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QuorvelTokens& t = tokens();
  // The half-pixel inset centres a one-pixel border on whole pixels and keeps it inside the
  // widget.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), t.radii.card, t.surface, t.borderStrong);
}

}  // namespace quorvel

#include "moc_cite_picker.cpp"
