/*
 * Shows a query field over a list of commands and search results, and runs the row that is chosen.
 * Each change of the text refilters the commands at once and starts a delayed search, whose hits
 * are kept in `_results`; refresh() joins both into `_rows`, which the list paints and indexes.
 * Keys reach the palette through an event filter on the field, while the mouse goes through the
 * list, and both end in runRow(). That closes the palette before it runs the action, so code after
 * a close must not touch members. A generation counter keeps a search that was overtaken from
 * replacing newer results.
 */
#include "desktop/shell/command_palette.h"

#include <algorithm>

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "data/async/owner_guard.h"
#include "design/paint.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/state/desktop_services.h"
#include "features/search/palette_search.h"
#include "models/project_note.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {
struct PaletteStyle {
  int padding = 14;
  int iconSize = 16;
  double radius = 12;
  double rowRadius = 7;
  // The space around the rows on all four sides. rowAt(), rowRect() and contentHeight() all count
  // it, so painting and hit testing agree only while they use the same value.
  int listInset = 6;
  double titleSize = 13.5;
  double metaSize = 10.5;
};
constexpr PaletteStyle kPaletteStyle;
}  // namespace

// The rows, painted as one list: icon, title, then kind and keys.
class PaletteList final : public KitWidget {
 public:
  // The list keeps no rows of its own and reads them from the palette, which owns it through the
  // panel. Mouse tracking lets the highlight follow the pointer with no button held. Taking no
  // focus leaves it in the query field, where the arrow keys are handled.
  explicit PaletteList(CommandPalette* palette, QWidget* parent) : KitWidget(parent), _palette(palette) {
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
  }

  // The sign of `y` needs its own test because integer division rounds toward zero: a point at y 3
  // with no scroll gives 3 - 6 = -3, which would divide to row 0 instead of missing. Only the
  // height counts, so the side insets belong to the row beside them.
  [[nodiscard]] int rowAt(QPoint point) const {
    const int y = point.y() + _scroll - kPaletteStyle.listInset;
    const int index = y / CommandPalette::kRowHeight;
    return y >= 0 && index < _palette->rows().size() ? index : -1;
  }
  // Scrolls the least needed to show the row whole.
  void reveal(int index) {
    // Taken before any scrolling, so both tests compare the row's old place. A row whose top is at
    // -20 lowers the scroll by 26 and lands at 6, just inside the inset.
    const QRect row = rowRect(index);
    if (row.top() < kPaletteStyle.listInset) _scroll -= kPaletteStyle.listInset - row.top();
    if (row.bottom() > height() - kPaletteStyle.listInset)
      _scroll += row.bottom() - (height() - kPaletteStyle.listInset);
    clampScroll();
    update();
  }
  // The inner maximum keeps the upper bound from falling below 0 when the rows fit, since
  // std::clamp needs ordered bounds: content of 100 in a height of 300 gives 0, not -200.
  void clampScroll() { _scroll = std::clamp(_scroll, 0, std::max(0, contentHeight() - height())); }
  [[nodiscard]] int contentHeight() const {
    return static_cast<int>(_palette->rows().size()) * CommandPalette::kRowHeight +
           2 * kPaletteStyle.listInset;
  }
  [[nodiscard]] QAccessible::Role accessibleRole() const override { return QAccessible::List; }
  [[nodiscard]] int accessibleItemCount() const override { return static_cast<int>(_palette->rows().size()); }
  [[nodiscard]] AccessibleItem accessibleItem(int index) const override {
    QAccessible::State state;
    state.selectable = true;
    // With no highlight the optional is empty and equals no index, so no item is reported as
    // selected.
    state.selected = _palette->highlighted() == index;
    return {_palette->rows().at(index).title, QAccessible::Button, state, rowRect(index)};
  }
  void activateAccessibleItem(int index) override { _palette->runRow(index); }

  // In list coordinates with the scroll taken off, so a row scrolled out has a rectangle outside
  // rect(). Painting, reveal() and rowShown() rely on this.
  [[nodiscard]] QRect rowRect(int index) const {
    return {kPaletteStyle.listInset, kPaletteStyle.listInset + index * CommandPalette::kRowHeight - _scroll,
            width() - 2 * kPaletteStyle.listInset, CommandPalette::kRowHeight};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const auto& t = tokens();
    const std::optional<int> highlighted = _palette->highlighted();
    const QuorvelTextStyle title = type().sans(kPaletteStyle.titleSize, {.colour = t.ink});
    const QuorvelTextStyle meta = type().mono(kPaletteStyle.metaSize, {.colour = t.inkTertiary});
    for (int i = 0; i < _palette->rows().size(); ++i) {
      const PaletteRow& row = _palette->rows().at(i);
      const QRect box = rowRect(i);
      if (!box.intersects(rect())) continue;
      if (highlighted == i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(t.rowHover);
        painter.drawRoundedRect(QRectF(box), kPaletteStyle.rowRadius, kPaletteStyle.rowRadius);
      }
      // QRect::center() falls short of the middle for even heights: a box 40 high from 0 has its
      // center at 19, and the added 1 brings the icon to 20.
      const QRectF icon(box.left() + 10, box.center().y() - kPaletteStyle.iconSize / 2.0 + 1,
                        kPaletteStyle.iconSize, kPaletteStyle.iconSize);
      paintIcon(painter, icon, row.icon, kPaletteStyle.iconSize, t.inkSecondary);
      QString trailing = row.kind.value_or(QString());
      if (row.keys) trailing += (trailing.isEmpty() ? QString() : QStringLiteral("  ")) + *row.keys;
      painter.setFont(meta.font());
      const QFontMetrics metaMetrics(meta.font());
      // Kind and keys are measured before the title is drawn, and the title is elided to what they
      // leave. The 12 matches the right inset the trailing text is drawn with, so the two do not
      // overlap.
      const int trailingWidth = trailing.isEmpty() ? 0 : metaMetrics.horizontalAdvance(trailing) + 12;
      painter.setPen(meta.colour);
      painter.drawText(QRect(box.left(), box.top(), box.width() - 12, box.height()),
                       Qt::AlignRight | Qt::AlignVCenter, trailing);
      painter.setFont(title.font());
      painter.setPen(title.colour);
      const int left = static_cast<int>(icon.right()) + 12;
      const QRect text(left, box.top(), box.right() - left - trailingWidth - 8, box.height());
      painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(title.font()).elidedText(row.title, Qt::ElideRight, text.width()));
    }
  }
  // Over the inset or below the last row the highlight stays where it was, so Enter still has a
  // row to run.
  void mouseMoveEvent(QMouseEvent* event) override {
    const int row = rowAt(event->position().toPoint());
    if (row >= 0) _palette->setHighlight(row);
  }
  void mousePressEvent(QMouseEvent* event) override {
    const int row = rowAt(event->position().toPoint());
    // Running a row closes the palette and this list with it, so only the event is used
    // afterwards.
    if (event->button() == Qt::LeftButton && row >= 0) _palette->runRow(row);
    event->accept();
  }
  void wheelEvent(QWheelEvent* event) override {
    // A usual wheel notch reports 120, which moves the list by 30 pixels; turning the wheel away
    // from the user gives a positive value and scrolls toward the top.
    _scroll -= event->angleDelta().y() / 4;
    clampScroll();
    update();
    event->accept();
  }
  // A taller list can leave the scroll past its new limit, so it is limited again at each resize.
  void resizeEvent(QResizeEvent* event) override {
    KitWidget::resizeEvent(event);
    clampScroll();
  }

 private:
  CommandPalette* _palette;
  int _scroll = 0;
};

CommandPalette::CommandPalette(DesktopServices& services, QWidget* parent)
    : KitWidget(parent), _services(services) {
  setObjectName(QStringLiteral("commandPalette"));
  _panel = new QWidget(this);
  _panel->setObjectName(QStringLiteral("commandPalettePanel"));
  auto* column = new QVBoxLayout(_panel);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new QWidget(_panel);
  header->setFixedHeight(kHeaderHeight);
  auto* row = new QHBoxLayout(header);
  // The left margin of 14 + 16 + 10 = 40 keeps the text clear of the search icon, which the
  // palette's paintEvent() draws beneath the header.
  row->setContentsMargins(kPaletteStyle.padding + kPaletteStyle.iconSize + 10, 0, kPaletteStyle.padding, 0);
  _field = new QLineEdit(header);
  _field->setPlaceholderText(QStringLiteral("Go to a screen or run a command…"));
  _field->setAccessibleName(QStringLiteral("Go to"));
  _field->setFrame(false);
  _field->setAttribute(Qt::WA_MacShowFocusRect, false);
  // The field has to be transparent because the panel's surface is painted by the palette behind
  // it.
  _field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  _field->installEventFilter(this);
  row->addWidget(_field, 1);
  auto* escape = new TextLabel(
      QStringLiteral("ESC"), [](const QuorvelType& t) { return t.mono(10); }, header);
  row->addWidget(escape, 0, Qt::AlignVCenter);
  column->addWidget(header);
  _list = new PaletteList(this, _panel);
  column->addWidget(_list);
  _empty = new TextLabel(
      {}, [](const QuorvelType& t) { return t.sans(13, {.colour = t.tokens().inkTertiary}); }, _panel);
  _empty->setContentsMargins(kPaletteStyle.padding, 12, kPaletteStyle.padding, 16);
  column->addWidget(_empty);
  connect(_field, &QLineEdit::textChanged, this, &CommandPalette::onChanged);
  // The rows follow the route (a command may have moved the navigator) and
  // the cached projects.
  connect(&_services.navigator(), &ChangeNotifier::changed, this, &CommandPalette::refresh);
  // Comes last because refresh() uses the field, the list and the empty label, and fills the rows
  // before anything is typed.
  refresh();
}

CommandPalette::~CommandPalette() = default;

void CommandPalette::showEvent(QShowEvent* event) {
  KitWidget::showEvent(event);
  // After its first frame the query field takes the focus.
  QPointer<QLineEdit> field(_field);
  // The zero delay waits for the event loop. With `this` as context the call is dropped if the
  // palette is destroyed first, and the visibility test skips a palette that was hidden meanwhile.
  QTimer::singleShot(0, this, [field] {
    if (field && field->isVisible()) field->setFocus(Qt::PopupFocusReason);
  });
}

// The commands follow the text immediately; hits of the previous search stay listed until the
// delayed one replaces them. The highlight returns to the first row, and reveal() comes after
// refresh() because it needs the new rows and list height.
void CommandPalette::onChanged() {
  _selected = 0;
  _timer = _services.clock().singleShot(searchDelay, [this] { startDetached(search()); });
  refresh();
  _list->reveal(0);
}

// True only for a row that is visible whole; one cut by the list's edge counts as not shown.
bool CommandPalette::rowShown(int index) const {
  return index >= 0 && index < _rows.size() && _list->isVisible() &&
         _list->rect().contains(_list->rowRect(index));
}

void CommandPalette::refresh() {
  const QString query = paletteQuery(_field->text());
  const QList<PaletteCommand> commands = paletteCommands(_services, _services.navigator().current());
  _rows.clear();
  // The filter yields indexes into `commands`, and the rows are added in the order it gives.
  for (int index : filterPaletteCommands(commands, query)) {
    const PaletteCommand& command = commands.at(index);
    _rows << PaletteRow{command.title, command.icon, command.keys, std::nullopt, command.action};
  }
  // Search hits follow the commands and are not filtered again here. As they come last, hits that
  // arrive late leave the indexes of the commands above them unchanged, and so the highlight on
  // them.
  _rows << _results;
  _empty->setText(QStringLiteral("Nothing matches “") + _field->text() + QStringLiteral("”."));
  _empty->setVisible(_rows.isEmpty());
  _list->setVisible(!_rows.isEmpty());
  // Needs the finished `_rows`, since the list's height and the room for the empty message depend
  // on them.
  layoutPanel();
  _list->update();
}

QCoro::Task<> CommandPalette::search() {
  const QString text = _field->text().trimmed();
  // Raised before the length test, so even a text too short to search overtakes a running search:
  // when "ab" is cut to "a", the hits for "ab" find a newer generation and are dropped.
  const qint64 generation = ++_generation;
  const OwnerGuard guard(this, _generation);
  if (text.size() < 2) {
    _results.clear();
    refresh();
    co_return;
  }
  QList<PaletteRow> gathered;
  const std::optional<QString> project = _services.openProjectId();
  // The actions run after the palette has closed, so they capture this pointer and copied ids
  // rather than `this`, and do nothing if the services are gone.
  const QPointer<DesktopServices> services(&_services);
  if (!project) {
    // With no project open the search covers the cached projects by name, ignoring case, and does
    // not wait for anything.
    for (const Project& cached : _services.app().library().projects()) {
      if (!cached.name().toLower().contains(text.toLower())) continue;
      const QString id = cached.id();
      gathered << PaletteRow{cached.name(), icons::folder, std::nullopt, QStringLiteral("PROJECT"),
                             [services, id] {
                               if (services) startDetached(services->openProject(id));
                             }};
    }
  } else {
    const QString projectId = *project;
    auto finding = _services.controllers().findInProject(projectId, text);
    // The palette can be destroyed while this waits. Up to the guard test below, the code
    // therefore uses only locals such as `projectId`, `services` and `gathered`.
    auto finds = co_await awaitFor(guard, std::move(finding));
    // No answer ends the search and leaves the rows as they are.
    if (!finds) co_return;
    for (const Paper& paper : finds->value().papers) {
      const qint64 paperId = paper.id();
      gathered << PaletteRow{paper.title(), icons::fileText, std::nullopt, paletteByline(paper),
                             [services, projectId, paperId] {
                               if (services)
                                 services->navigator().go(ReaderRoute{projectId, paperId, {}, {}, {}});
                             }};
    }
    for (const NoteLinkTarget& target : finds->value().notes) {
      // A link target without an id has no note to open yet, so its route carries "new" in place
      // of an id.
      const QString noteId = target.id.isEmpty() ? QStringLiteral("new") : target.id;
      gathered << PaletteRow{target.title.isEmpty() ? QStringLiteral("Untitled note") : target.title,
                             icons::bookmark, std::nullopt, QStringLiteral("NOTE"),
                             [services, projectId, noteId] {
                               if (services)
                                 services->navigator().go(WorkspaceRoute::note(projectId, noteId));
                             }};
    }
  }
  // The guard is tested first because `_generation` is a member and may be read only while the
  // palette exists. A newer search also ends this one, which keeps slow, older hits from
  // overwriting later ones.
  if (!guard || generation != _generation) co_return;
  _results = gathered;
  refresh();
}

void CommandPalette::moveHighlight(int step) {
  // An empty result from stepSelection() leaves the highlight alone. No separate repaint is
  // needed, as reveal() asks for one.
  if (std::optional<int> next = stepSelection(_selected, step, int(_rows.size()))) {
    _selected = *next;
    _list->reveal(_selected);
  }
}

// Called for pointer moves, so it does not scroll: the row is already under the pointer and would
// slide away from it. An unchanged index returns early and saves a repaint at each move.
void CommandPalette::setHighlight(int index) {
  if (index < 0 || index >= _rows.size() || index == _selected) return;
  _selected = index;
  _list->update();
}

void CommandPalette::runHighlighted() {
  if (std::optional<int> index = highlighted()) runRow(*index);
}

void CommandPalette::runRow(int index) {
  // The index can come from assistive tools as well as from keys and the mouse, so it is checked
  // against the current rows.
  if (index < 0 || index >= _rows.size()) return;
  const std::function<void()> action = _rows.at(index).action;
  // Closing the palette destroys this widget: only copies are used after.
  _services.palette().close();
  // Calling an empty std::function throws, so a row without an action just closes the palette.
  if (action) action();
}

QRect CommandPalette::panelRect() const { return _panel->geometry(); }

void CommandPalette::layoutPanel() {
  const int listHeight = _rows.isEmpty() ? 0 : std::min(kListMaxHeight, _list->contentHeight());
  _list->setFixedHeight(listHeight);
  const int emptyHeight = _rows.isEmpty() ? _empty->sizeHint().height() : 0;
  // A narrow window keeps 16 pixels free on each side: at 400 wide the panel gets at most 368 and
  // then starts at x 16. Below 32 the outer maximum stops the width from going negative.
  const int panelWidth = std::min(kPanelWidth, std::max(0, width() - 32));
  _panel->setGeometry((width() - panelWidth) / 2, kPanelTop, panelWidth,
                      kHeaderHeight + listHeight + emptyHeight);
  // The palette itself paints the surface, border and shadow around the panel's geometry, so it
  // must repaint whenever that changes.
  update();
}

void CommandPalette::resizeEvent(QResizeEvent* event) {
  KitWidget::resizeEvent(event);
  layoutPanel();
}

void CommandPalette::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  // Painted from back to front: scrim, shadow, surface, then icon and rule. The child widgets draw
  // over all of it.
  painter.fillRect(rect(), t.scrim);
  const QRectF panel = QRectF(_panel->geometry());
  paintShadows(painter, panel, Radii::all(kPaletteStyle.radius), t.shadows.popover);
  painter.setPen(QPen(t.border, 1));
  painter.setBrush(t.surface);
  // The half-pixel inset centers the 1-pixel border on whole pixels; on the edge itself
  // antialiasing would spread it over two.
  painter.drawRoundedRect(panel.adjusted(0.5, 0.5, -0.5, -0.5), kPaletteStyle.radius, kPaletteStyle.radius);
  paintIcon(painter,
            QRectF(panel.left() + kPaletteStyle.padding,
                   panel.top() + (kHeaderHeight - kPaletteStyle.iconSize) / 2.0, kPaletteStyle.iconSize,
                   kPaletteStyle.iconSize),
            icons::search, kPaletteStyle.iconSize, t.inkTertiary);
  painter.fillRect(QRectF(panel.left(), panel.top() + kHeaderHeight, panel.width(), 1), t.border);
}

void CommandPalette::mousePressEvent(QMouseEvent* event) {
  // A press on the scrim closes; one on the panel does not.
  if (!_panel->geometry().contains(event->position().toPoint())) {
    _services.palette().close();
    // Returns at once, as the palette may no longer exist after closing.
    return;
  }
  event->accept();
}

// Returning true keeps the handled keys from the field. It also leaves without touching members,
// which matters after Escape and Enter, as both can close the palette. Other keys go on to the
// field as typing.
bool CommandPalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _field && event->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(event)->key()) {
      case Qt::Key_Escape:
        _services.palette().close();
        return true;
      case Qt::Key_Down:
        moveHighlight(1);
        return true;
      case Qt::Key_Up:
        moveHighlight(-1);
        return true;
      case Qt::Key_Return:
      case Qt::Key_Enter:
        runHighlighted();
        return true;
      default:
        break;
    }
  }
  return KitWidget::eventFilter(watched, event);
}

}  // namespace quorvel

#include "moc_command_palette.cpp"
