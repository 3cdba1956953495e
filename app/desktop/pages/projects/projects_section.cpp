/*
 * Builds the projects part of a page and keeps it in step with the projects controller and the
 * stored preferences. The constructor makes the lasting frame once: header row, a slot for the
 * body and the paging row. refresh() then fills that frame and has to be called again after a
 * state change, since nothing here calls it. Clicks go the other way: they change the controller
 * or the preferences and leave the redraw to the next refresh(). The body is the costly part, so
 * rebuildBody() replaces it only when a text describing its content differs from the last one.
 */
#include "desktop/pages/projects/projects_section.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/paint.h"
#include "desktop/pages/projects/projects_empty.h"
#include "desktop/state/preferences_controller.h"
#include "desktop/widgets/d_controls.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "features/projects/projects_controller.h"
#include "models/wire/projects_wire.h"
#include "widgets/display.h"
#include "widgets/text_label.h"
#include "widgets/welcome_guide.h"

namespace quorvel {

namespace {

// One set of sizes for the measuring and the painting code. A tab's sizeHint() and paintEvent()
// both work from these values, so a change made here keeps the two in agreement.
struct SectionStyle {
  int gridGap = 16;
  int tabHeight = 30;
  int tabInset = 12;
  // A lower limit, not a fixed width: a count pill measured at 14 is widened to 18, while one
  // measured at 25 stays 25.
  double badgeMinWidth = 18;
  int sortMenuWidth = 190;
  // A filter tab: its raised box when selected and its count badge.
  double tabRadius = 8;
  double tabRingSpread = 2;
  double tabRingAlpha = 0.5;
  double tabBoxInset = 2;
  double tabBoxRadius = 7;
  double badgeGap = 6;
  double tabTextSize = 13;
  int tabTextWeight = 500;
  double badgeTextSize = 10;
  // The section: the heading row, the tabs' track, sort and paging.
  int sectionSpacing = 16;
  int headerSpacing = 14;
  double headingSize = 22;
  int headingWeight = 500;
  QMargins tabTrackMargins{3, 3, 3, 3};
  int tabSpacing = 2;
  double captionSize = 13;
  int sortButtonHeight = 30;
  QMargins pagingMargins{0, 4, 0, 0};
  int pagingSpacing = 8;
  double pagingSize = 11;
  int pagingButtonHeight = 32;
  // Vertical space kept clear around the heading when page() scrolls to it.
  int headingScrollMargin = 24;
  int cardsSpacing = 12;
  int matchSpacing = 8;
  // The grid's cards sit this many a row.
  int gridColumns = 3;
};
// Being a constant at namespace scope, it can be read from the style callbacks below, which
// capture nothing.
constexpr SectionStyle kSectionStyle;

}  // namespace

// ---- Filter tab ---------------------------------------------------------------------

ProjectFilterTab::ProjectFilterTab(const QString& label, Action onTap, QWidget* parent)
    : KitWidget(parent), _label(label), _onTap(std::move(onTap)) {
  // Strong focus takes both Tab and clicks; without focus the tab would get no key events for
  // keyPressEvent().
  setFocusPolicy(Qt::StrongFocus);
  setCursor(Qt::PointingHandCursor);
  setFocusRingShape(kSectionStyle.tabRadius, kSectionStyle.tabRingSpread, kSectionStyle.tabRingAlpha);
}

// Equal values return early, so a repeated refresh() costs no layout or repaint. After a change
// both calls are needed: the count alters the width in sizeHint(), and the selection alters only
// the painting.
void ProjectFilterTab::setState(qint64 count, bool selected) {
  if (count == _count && selected == _selected) return;
  _count = count;
  _selected = selected;
  updateGeometry();
  update();
}

// The badge takes room only for a count above zero. With a label 40.3 wide and a pill measured at
// 14, the width is 40.3 + 24 + 6 + 18 = 88.3, rounded up to 89 so that the text is not cut.
QSize ProjectFilterTab::sizeHint() const {
  const auto style = type().sans(kSectionStyle.tabTextSize, {.weight = kSectionStyle.tabTextWeight});
  double width = textWidth(_label, style) + 2 * kSectionStyle.tabInset;
  if (_count > 0)
    width += kSectionStyle.badgeGap + std::max(kSectionStyle.badgeMinWidth,
                                               CountPill::measure(type(), QString::number(_count)).width());
  return {int(std::ceil(width)), kSectionStyle.tabHeight};
}

// The role is a plain button, so the checked state is what tells assistive tools which tab is
// selected.
QAccessible::State ProjectFilterTab::accessibleState() const {
  QAccessible::State state;
  state.checkable = true;
  state.checked = _selected;
  return state;
}

// Speaks what is drawn: a label "Active" with a count of 3 gives "Active, 3", and a count of zero
// gives the label alone, just as the badge is left out.
QString ProjectFilterTab::accessibleFallbackName() const {
  return _count > 0 ? QStringLiteral("%1, %2").arg(_label).arg(_count) : _label;
}

void ProjectFilterTab::doAccessibleAction(const QString& name) {
  if (name == QAccessibleActionInterface::pressAction() && _onTap) _onTap();
}

void ProjectFilterTab::mouseReleaseEvent(QMouseEvent* event) {
  // Letting go outside the tab cancels the click, as with ordinary buttons.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && _onTap) {
    // The call runs on a copy, so the function object stays alive even if the action leads to this
    // tab being destroyed. Nothing may touch members after the call.
    const Action tap = _onTap;
    tap();
    return;
  }
  KitWidget::mouseReleaseEvent(event);
}

void ProjectFilterTab::keyPressEvent(QKeyEvent* event) {
  // Qt reports the main Return key and the keypad's Enter as different keys, so both are listed.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) &&
      _onTap) {
    const Action tap = _onTap;
    tap();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// Places the label and badge with the same arithmetic as sizeHint(): inset, label, gap, badge.
// Change the two together, or the badge will run past the edge or sit off balance.
void ProjectFilterTab::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const auto& t = tokens();
  const SectionStyle& s = kSectionStyle;
  const QRectF box = QRectF(rect()).adjusted(s.tabBoxInset, s.tabBoxInset, -s.tabBoxInset, -s.tabBoxInset);
  if (_selected) {
    // The shadow goes first because the box is painted over it.
    paintShadows(painter, box, Radii::all(s.tabBoxRadius), t.shadows.raised);
    paintBox(painter, box, s.tabBoxRadius, t.surface, t.borderStrong);
  }
  const QColor ink = _selected ? t.ink : (isHovered() ? t.ink : t.inkTertiary);
  const auto style = type().sans(s.tabTextSize, {.colour = ink, .weight = s.tabTextWeight});
  const double labelWidth = textWidth(_label, style);
  // The extra pixel is slack, so rounding of the measured width does not clip the last letter.
  paintText(painter, QRectF(kSectionStyle.tabInset, 0, labelWidth + 1, height()), _label, style,
            {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  if (_count > 0) {
    const QString text = QString::number(_count);
    const QSizeF size = CountPill::measure(type(), text);
    const double w = std::max(kSectionStyle.badgeMinWidth, size.width());
    const QRectF badge(kSectionStyle.tabInset + labelWidth + s.badgeGap, (height() - size.height()) / 2, w,
                       size.height());
    // The badge of a tab that is not selected is the emphasised one.
    paintBox(painter, badge, badge.height() / 2, _selected ? t.fill : t.fillStrong);
    paintText(painter, badge, text,
              type().mono(s.badgeTextSize, {.colour = _selected ? t.inkTertiary : t.inkSecondary}),
              {Qt::AlignCenter, 1, false});
  }
}

// ---- Section ------------------------------------------------------------------------

ProjectsSection::ProjectsSection(ProjectsController& controller, PreferencesController& preferences,
                                 Actions actions, std::function<QDateTime()> now, QWidget* parent)
    : KitWidget(parent),
      _controller(controller),
      _preferences(preferences),
      _actions(std::move(actions)),
      _now(std::move(now)) {
  // No state is read from the controller or the preferences here. Labels, counts, menu items and
  // the body stay blank until the first refresh().
  setObjectName(QStringLiteral("projectsSection"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  const SectionStyle& s = kSectionStyle;
  column->setSpacing(s.sectionSpacing);

  auto* header = new QHBoxLayout;
  header->setSpacing(s.headerSpacing);
  _heading = new TextLabel(
      sectionHeading(false),
      [](const QuorvelType& t) {
        return t.serif(kSectionStyle.headingSize,
                       {.colour = t.tokens().ink, .weight = kSectionStyle.headingWeight});
      },
      this);
  _heading->setAccessibleRole(QAccessible::Heading);
  // page() moves the focus here after a page change, so the heading can hold it although it is not
  // a control.
  _heading->setFocusPolicy(Qt::TabFocus);
  _heading->setWrap(false);
  header->addWidget(_heading, 0, Qt::AlignVCenter);

  auto* tabs = new QWidget(this);
  tabs->setObjectName(QStringLiteral("projectTabs"));
  tabs->setAccessibleName(QStringLiteral("Project tabs"));
  auto* tabRow = new QHBoxLayout(tabs);
  tabRow->setContentsMargins(s.tabTrackMargins);
  tabRow->setSpacing(s.tabSpacing);
  for (const KeyLabel& tab : projectTabs()) {
    // The callback outlives the loop, so it keeps its own copy of the key instead of a reference
    // to the loop's item.
    const QString key = tab.key;
    auto* button = new ProjectFilterTab(
        tab.label, [this, key] { _controller.setTab(key); }, tabs);
    tabRow->addWidget(button);
    _tabs.append(button);
  }
  header->addWidget(tabs, 0, Qt::AlignVCenter);
  header->addStretch(1);

  _sortMenu =
      new DMenu({}, DMenuOptions{.width = double(kSectionStyle.sortMenuWidth), .checkable = true}, this);
  auto* sortCaption = new TextLabel(QStringLiteral("Sort"), [](const QuorvelType& t) {
    return t.sans(kSectionStyle.captionSize, {.colour = t.tokens().inkTertiary});
  });
  sortCaption->setWrap(false);
  header->addWidget(sortCaption, 0, Qt::AlignVCenter);
  // The callback reads _sortButton when it is pressed, by which time the assignment is done; the
  // menu uses the button as its anchor.
  _sortButton = new DButton(
      {}, [this] { _sortMenu->toggle(_sortButton); }, this);
  _sortButton->setVariant(DButtonVariant::ghost);
  _sortButton->setHeight(s.sortButtonHeight);
  _sortButton->setTooltip(QStringLiteral("Sort"));
  _sortButton->setTrailingIcon(icons::chevronDown);
  header->addWidget(_sortButton, 0, Qt::AlignVCenter);

  QList<DOption<QString>> layouts;
  for (const KeyLabel& layout : projectLayouts()) {
    layouts.append(
        {layout.key, layout.label, layout.key == u"grid" ? icons::layoutGrid : icons::list, layout.label});
  }
  // Starts with no choice; refresh() sets it from the preferences. A click only stores the new
  // layout, and the body follows at the next refresh().
  _layout = new DSegmented<QString>(
      layouts, std::nullopt,
      [this](QString key) {
        auto storing = _preferences.setProjectsLayout(key);
        Q_UNUSED(storing);
      },
      this);
  _layout->setIconsOnly(true);
  _layout->setAccessibleName(QStringLiteral("Layout"));
  header->addWidget(_layout, 0, Qt::AlignVCenter);
  column->addLayout(header);

  // Reserves the body's place between the header and the paging row, so a replaced body lands in
  // the same spot.
  _bodySlot = new QVBoxLayout;
  _bodySlot->setContentsMargins(0, 0, 0, 0);
  column->addLayout(_bodySlot);

  column->addWidget(buildPaging());
}

QWidget* ProjectsSection::buildPaging() {
  const SectionStyle& s = kSectionStyle;
  _paging = new QWidget(this);
  _paging->setObjectName(QStringLiteral("projectsPaging"));
  auto* paging = new QHBoxLayout(_paging);
  paging->setContentsMargins(s.pagingMargins);
  paging->setSpacing(s.pagingSpacing);
  _pagingLine = new TextLabel(
      {},
      [](const QuorvelType& t) {
        return t.mono(kSectionStyle.pagingSize, {.colour = t.tokens().inkTertiary});
      },
      _paging);
  paging->addWidget(_pagingLine, 1, Qt::AlignVCenter);
  // The three buttons start with empty actions; refresh() gives them real ones according to what
  // the controller allows.
  _previous = new DButton(QStringLiteral("Previous"), {}, _paging);
  _next = new DButton(QStringLiteral("Next"), {}, _paging);
  _refresh = new DButton(QStringLiteral("Refresh projects"), {}, _paging);
  for (DButton* button : {_previous, _next, _refresh}) {
    button->setVariant(DButtonVariant::secondary);
    button->setHeight(s.pagingButtonHeight);
    paging->addWidget(button);
  }
  _previous->setIcon(icons::chevronLeft);
  _next->setTrailingIcon(icons::chevronRight);
  _refresh->setIcon(icons::refreshCw);
  return _paging;
}

ProjectsSection::~ProjectsSection() = default;

// Both must be told: the controller holds the sort for the list, while refresh() takes the
// button's label and the menu's check mark from the preference. The result of storing is dropped,
// so nothing here waits for it.
void ProjectsSection::chooseSort(const QString& key) {
  _controller.setSort(key);
  auto storing = _preferences.setProjectsSort(key);
  Q_UNUSED(storing);
}

// Runs a controller step without making the caller wait. The coroutine lambda captures nothing and
// takes the pointer and the step as parameters, because parameters are kept in the coroutine's
// frame while captures would vanish with the lambda object at the first suspension.
void ProjectsSection::page(std::function<QCoro::Task<>()> move) {
  // Brings the heading back into view once the new page is shown.
  startDetached([](QPointer<ProjectsSection> self, std::function<QCoro::Task<>()> step) -> QCoro::Task<> {
    co_await step();
    // The section can be destroyed while the step is pending; the QPointer is then null and no
    // member may be used.
    if (!self) co_return;
    self->_heading->setFocus(Qt::OtherFocusReason);
    // Walks up to the nearest scroll area. If there is none, the heading still gets the focus and
    // nothing scrolls.
    for (QWidget* up = self->parentWidget(); up; up = up->parentWidget()) {
      if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
        scroll->ensureWidgetVisible(self->_heading, 0, kSectionStyle.headingScrollMargin);
        break;
      }
    }
  }(QPointer<ProjectsSection>(this), std::move(move)));
}

// Stores the page's values first because rebuildBody() reads _userId, both for its key and for the
// cards.
void ProjectsSection::refresh(bool resumeShown, const std::optional<QString>& userId) {
  _resumeShown = resumeShown;
  _userId = userId;
  _heading->setText(sectionHeading(resumeShown));

  const auto counts = _controller.counts();
  // Tabs were appended in projectTabs() order, so the index pairs each button with its key. A key
  // without a count reads as 0 and shows no badge.
  for (qsizetype i = 0; i < _tabs.size(); ++i) {
    const QString key = projectTabs().at(i).key;
    _tabs[i]->setState(counts.value(key, 0), _controller.tab() == key);
  }

  const QString sort = _preferences.projectsSort;
  _sortButton->setLabel(projectSortLabel(sort));
  QList<DMenuItem> items;
  for (const KeyLabel& option : projectSorts()) {
    DMenuItem item;
    item.label = option.label;
    item.checked = option.key == sort;
    const QString key = option.key;
    item.onSelected = [this, key] { chooseSort(key); };
    items.append(item);
  }
  _sortMenu->setItems(items);
  // Any stored value other than "list" counts as grid, the same rule rebuildBody() uses, so the
  // switch and the body cannot disagree.
  _layout->setValue(_preferences.projectsLayout == u"list" ? QStringLiteral("list") : QStringLiteral("grid"));

  rebuildBody();

  const bool paged = _controller.paged();
  _paging->setVisible(paged);
  if (paged) {
    _pagingLine->setText(pagingLine(_controller.pageNumber(), _controller.total()));
    // An empty Action takes away the earlier handler, so a step the controller rules out cannot be
    // started from the button.
    _previous->setOnPressed(_controller.canPrevious()
                                ? Action([this] { page([this] { return _controller.previous(); }); })
                                : Action());
    _next->setOnPressed(
        _controller.canNext() ? Action([this] { page([this] { return _controller.next(); }); }) : Action());
    // While a load or search is running, the button has no action and cannot start a second load.
    const bool busy = _controller.loading() || _controller.searching();
    _refresh->setOnPressed(busy ? Action() : Action([this] { page([this] { return _controller.load(); }); }));
  }
}

// Works in three steps: choose the kind of body, describe its content as one text, and replace the
// widget only if that text is new. Keeping the widget preserves the state of its children, such as
// keyboard focus.
void ProjectsSection::rebuildBody() {
  const QList<Project> visible = _controller.visible();
  ProjectsBodyInputs inputs;
  inputs.loadingOrSearching = _controller.loading() || _controller.searching();
  inputs.anyVisible = !visible.isEmpty();
  inputs.hasError = _controller.error().has_value();
  // A paged list counts as online whatever the controller's online() says.
  inputs.online = _controller.paged() || _controller.online();
  inputs.pageMatches = _controller.paged();
  inputs.total = _controller.total();
  inputs.pageNumber = _controller.pageNumber();
  const ProjectsBodyKind kind = projectsBodyFor(inputs);
  const bool grid = _preferences.projectsLayout != u"list";
  const QString query = _controller.query().trimmed();

  // One text that changes whenever anything the body shows changes.
  QStringList parts{QString::number(int(kind)), grid ? "g" : "l", _controller.tab(), query,
                    _userId.value_or(QString())};
  switch (kind) {
    case ProjectsBodyKind::error:
      // Relies on projectsBodyFor() choosing this kind only when hasError is set; dereferencing an
      // empty error would be undefined.
      parts << *_controller.error();
      break;
    case ProjectsBodyKind::projects:
      parts << QString::number(_controller.total());
      for (const Project& project : visible) {
        // The address of the raw data is included so that a project whose data object was replaced
        // under the same id still changes the text.
        parts << project.id() << QString::number(quintptr(project.raw().get()))
              << (_controller.isOffline(project) ? "o" : "-");
      }
      break;
    case ProjectsBodyKind::empty:
      parts << QString::number(_controller.purgeDays());
      break;
    default:
      break;
  }
  // The separator keeps neighbouring parts apart: without it, "ab" followed by "c" would join to
  // the same text as "a" followed by "bc". Anything new that a body displays must be added to the
  // parts, or changes to it will not appear.
  const QString key = parts.join(QChar(0x1f));
  if (_bodyWidget && key == _bodyKey) return;
  _bodyKey = key;
  _bodyKind = kind;
  // These point into the old body, so they are cleared before it goes. buildCards() fills them
  // again, which is why this comes before the switch.
  _cards.clear();
  _newTile = nullptr;
  _match = nullptr;
  if (_bodyWidget) {
    _bodySlot->removeWidget(_bodyWidget);
    // Deletion waits for the event loop, so a rebuild set off by a click inside the old body does
    // not destroy the widget still handling that click.
    _bodyWidget->deleteLater();
  }
  const Action retry = [this] {
    auto loading = _controller.load();
    Q_UNUSED(loading);
  };
  switch (kind) {
    case ProjectsBodyKind::loading:
      _bodyWidget = new ProjectsSkeleton(grid, this);
      break;
    case ProjectsBodyKind::error:
      _bodyWidget = new ProjectsErrorView(*_controller.error(), retry, this);
      break;
    case ProjectsBodyKind::offline:
      _bodyWidget = new ProjectsErrorView(kProjectsOfflineMessage, retry, this);
      break;
    case ProjectsBodyKind::changed:
      _bodyWidget = new ProjectsErrorView(kProjectsChangedMessage, retry, this);
      break;
    case ProjectsBodyKind::empty:
      _bodyWidget = new EmptyProjectsView(_controller.tab(), query, _controller.purgeDays(),
                                          _actions.clearSearch, _actions.create, this);
      break;
    case ProjectsBodyKind::projects:
      _bodyWidget = buildCards(visible, grid);
      break;
  }
  _bodySlot->addWidget(_bodyWidget);
}

// Fills _cards, and _match and _newTile where they apply, as it builds. It expects rebuildBody()
// to have reset them, since it only appends or assigns.
QWidget* ProjectsSection::buildCards(const QList<Project>& visible, bool grid) {
  auto* box = new QWidget(this);
  box->setObjectName(QStringLiteral("projectCards"));
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kSectionStyle.cardsSpacing);
  const QString query = _controller.query().trimmed();
  if (!query.isEmpty()) {
    auto* line = new QWidget(box);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kSectionStyle.matchSpacing);
    _match = new TextLabel(
        matchLine(_controller.total(), query),
        [](const QuorvelType& t) {
          return t.sans(kSectionStyle.captionSize, {.colour = t.tokens().inkSecondary});
        },
        line);
    _match->setWrap(false);
    _match->setMaxLines(1);
    row->addWidget(_match, 1);
    auto* clear = new DLink(QStringLiteral("Clear"), _actions.clearSearch, line);
    row->addWidget(clear);
    column->addWidget(line);
  }
  // Read once so that the cards of one build share the same moment.
  const QDateTime now = _now();
  const auto makeCard = [&](const Project& project, QWidget* parent) {
    auto* card = new ProjectCard(project, grid, _controller.isOffline(project), _userId, now,
                                 _actions.onProject, parent);
    // The guide's first stop is the sample project's card.
    new GuideAnchor(GuideAnchorId::exploreCard, card, ProjectWire(project.raw()).isSample() == true);
    _cards.append(card);
    return card;
  };
  if (grid) {
    auto* cells = new QWidget(box);
    auto* layout = new QGridLayout(cells);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(kSectionStyle.gridGap);
    layout->setVerticalSpacing(kSectionStyle.gridGap);
    const int columns = kSectionStyle.gridColumns;
    // Equal stretch keeps the columns the same width, even when a row is not full.
    for (int c = 0; c < columns; ++c) layout->setColumnStretch(c, 1);
    int index = 0;
    for (const Project& project : visible) {
      // Counts across, then down: with three columns, index 4 lands in row 1, column 1.
      layout->addWidget(makeCard(project, cells), index / columns, index % columns);
      ++index;
    }
    // The tile takes the cell after the last card, so five projects put it in row 1, column 2, and
    // six start a new row. It is left out during a search and on the other tabs.
    if (_controller.tab() == u"active" && query.isEmpty()) {
      auto* tile = new NewProjectTile(_actions.create, cells);
      _newTile = tile;
      layout->addWidget(tile, index / columns, index % columns);
    }
    column->addWidget(cells);
  } else {
    auto* list = new DListBox(box);
    for (const Project& project : visible) list->addRow(makeCard(project, list));
    column->addWidget(list);
  }
  return box;
}

// Empty when no search is active, because _match exists only beside a query.
QString ProjectsSection::matchText() const { return _match ? _match->text() : QString(); }

QString ProjectsSection::pagingText() const {
  // Asks whether the row is hidden within the section, so the answer holds even while the section
  // itself is not on screen. The label keeps its last text when paging ends, hence the check.
  return _paging->isVisibleTo(this) ? _pagingLine->text() : QString();
}

}  // namespace quorvel

#include "moc_projects_section.cpp"
