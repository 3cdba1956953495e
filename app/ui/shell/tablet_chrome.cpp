/*
 * Draws the tablet's top bar, a scrolling page frame with a heading, and a drawer that lists the
 * application's destinations. The bar passes presses to the callbacks it was given and places its
 * controls by hand on every resize. The page frame keeps one column in which the body can be
 * swapped while the heading and subtitle stay. The drawer reads the core, the navigator and its
 * own filter text, and builds its rows afresh when one of them reports a change. A chosen row is
 * offered to chooseMoreDestination first, and what that declines is carried out by the drawer
 * after it closes the panel.
 */
#include "ui/shell/tablet_chrome.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "data/async/start_detached.h"
#include "design/icons.h"
#include "features/capture/capture_controller.h"
#include "features/mobile/mobile_navigator.h"
#include "features/mobile/mobile_services.h"
#include "features/mobile_shell/more_navigation.h"
#include "state/app_controller.h"
#include "ui/kit/controls.h"
#include "ui/kit/fields.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "ui/shell/account_actions.h"
#include "widgets/text_label.h"

namespace quorvel {

using namespace mobile;

namespace {

// A text child of a pressable that lets its presses through.
TextLabel* chromeText(const QString& text, StyleFn style) {
  auto* label = new TextLabel(text, std::move(style));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  label->setMaxLines(1);
  return label;
}

// The avatar: an accent circle with the initials, or a person.
class TabletAvatarFace : public KitWidget {
 public:
  // Without initials the face shows the person icon. That choice rests on the optional alone: an
  // engaged but empty string still takes the text branch and leaves a plain circle.
  explicit TabletAvatarFace(std::optional<QString> initials) : _initials(std::move(initials)) {
    setFixedSize(34, 34);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // The pressable draws its box at the content's size hint and centres it in
  // the 44 by 44 target; without one the face would sit in the corner, cut.
  [[nodiscard]] QSize sizeHint() const override { return {34, 34}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tokens().accent);
    painter.drawEllipse(QRectF(rect()));
    if (_initials) {
      const QuorvelTextStyle style = type().sans(13, {.colour = tokens().onAccent, .weight = 600});
      painter.setFont(style.font());
      painter.setPen(style.colour);
      painter.drawText(rect(), Qt::AlignCenter, *_initials);
    } else {
      paintIcon(painter, QRectF(rect()), icons::user, 18, tokens().onAccent);
    }
  }

 private:
  std::optional<QString> _initials;
};

// The search pill's magnifier, in the placeholder's colour.
class TabletSearchGlyph : public KitWidget {
 public:
  TabletSearchGlyph() {
    setFixedSize(18, 18);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  [[nodiscard]] QSize sizeHint() const override { return {18, 18}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    paintIcon(painter, QRectF(rect()), icons::search, 18, tokens().inkTertiary);
  }
};

// The unread dot over the bell: accent, ringed in the bar's surface.
class TabletBellDot : public KitWidget {
 public:
  // Takes its parent directly because no layout holds it: it floats over the bell, and the bar's
  // resizeEvent moves it into place.
  explicit TabletBellDot(QWidget* parent) : KitWidget(parent) {
    setFixedSize(12, 12);
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens().surface, 2));
    painter.setBrush(tokens().accent);
    // The 2 pixel pen is centred on the ellipse's edge, so a 10 pixel ellipse inset by 1 fills the
    // 12 pixel widget exactly. The ring covers the outer 2 pixels on each side, leaving an accent
    // disc 8 pixels across. A wider pen would be cut at the widget's edge.
    painter.drawEllipse(QRectF(1, 1, 10, 10));
  }
};

// "Offline and sync"'s count: a rounded pill with a border, small mono text.
class MoreWaitingBadge : public KitWidget {
 public:
  explicit MoreWaitingBadge(QString count) : _count(std::move(count)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  // Measures with the same mono 11, weight 600 font that paintEvent draws with; change both
  // together or the count will not fit its pill. Text 22.4 pixels wide gives int(22.4) + 16 = 38
  // by 20, about 8 pixels of room on each side.
  [[nodiscard]] QSize sizeHint() const override {
    const QuorvelTextStyle style = type().mono(11, {.weight = 600});
    return {int(QFontMetricsF(style.font()).horizontalAdvance(_count)) + 16, 20};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(tokens().border, 1));
    painter.setBrush(tokens().surface);
    // Half a pixel in on each side puts the 1 pixel border on pixel centres, so it stays crisp and
    // inside the widget. At a height of 20 the box is 19 high and the corner radius 9.5, which
    // makes the ends full half circles.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QuorvelTextStyle style = type().mono(11, {.colour = tokens().inkSecondary, .weight = 600});
    painter.setFont(style.font());
    painter.setPen(style.colour);
    painter.drawText(rect(), Qt::AlignCenter, _count);
  }

 private:
  QString _count;
};

// The switch has no default, so a compiler that checks enum switches can point out a destination
// added without an icon. The return after it serves a value that no case names.
Icon moreDestinationIcon(MoreDestination destination) {
  switch (destination) {
    case MoreDestination::reader:
      return icons::bookOpen;
    case MoreDestination::notes:
      return icons::stickyNote;
    case MoreDestination::graph:
      return icons::activity;
    case MoreDestination::compare:
      return icons::gitCompare;
    case MoreDestination::overview:
      return icons::trendingUp;
    case MoreDestination::people:
      return icons::users;
    case MoreDestination::projectSettings:
      return icons::settings2;
    case MoreDestination::profile:
      return icons::user;
    case MoreDestination::settings:
      return icons::settings;
    case MoreDestination::credits:
      return icons::coins;
    case MoreDestination::feedback:
      return icons::messageSquare;
    case MoreDestination::welcomeGuide:
      return icons::lightbulb;
    case MoreDestination::deleteAccount:
      return icons::trash2;
    case MoreDestination::share:
      return icons::inbox;
    case MoreDestination::offline:
      return icons::cloudOff;
    case MoreDestination::device:
      return icons::tablet;
    case MoreDestination::projects:
      return icons::layoutGrid;
    case MoreDestination::library:
      return icons::library;
    case MoreDestination::ask:
      return icons::messageSquare;
    case MoreDestination::writing:
      return icons::penLine;
    case MoreDestination::discover:
      return icons::sparkles;
  }
  return icons::chevronRight;
}

}  // namespace

// ---- Top bar

TabletTopBar::TabletTopBar(std::optional<QString> projectName, bool unread, std::optional<QString> initials,
                           TabletTopBarActions actions, QWidget* parent)
    : KitWidget(parent), _unread(unread) {
  auto* projectRow = new QWidget;
  // Qt applies this flag to the widget and its children, so a press anywhere on the row reaches
  // the TPressable around it instead of stopping at the text or the chevron.
  projectRow->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* rowLayout = new QHBoxLayout(projectRow);
  rowLayout->setContentsMargins(10, 0, 10, 0);
  rowLayout->setSpacing(6);
  rowLayout->addWidget(chromeText(projectName.value_or(QStringLiteral("Projects")), [](const QuorvelType& t) {
    return t.serif(18, {.height = 1.2, .weight = 600});
  }));
  auto* chevron = new TIconTile(icons::chevronDown, 18);
  chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
  rowLayout->addWidget(chevron);
  auto* project = new TPressable(projectRow, actions.onProject, this);
  // The spoken label says what a press does when a project is open, for example "Thesis, switch
  // project"; the visible text is the name alone.
  project->setSemanticLabel(projectName ? *projectName + QStringLiteral(", switch project")
                                        : QStringLiteral("Projects"));
  // The same limit as the 320 in resizeEvent, which sets the real width; keep the two equal.
  project->setMaximumWidth(320);
  _project = project;

  auto* pillRow = new QWidget;
  pillRow->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* pillLayout = new QHBoxLayout(pillRow);
  pillLayout->setContentsMargins(16, 0, 16, 0);
  pillLayout->setSpacing(8);
  pillLayout->addWidget(new TabletSearchGlyph, 0, Qt::AlignVCenter);
  pillLayout->addWidget(
      chromeText(QStringLiteral("Search papers, authors, tags…"),
                 [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkTertiary}); }),
      1, Qt::AlignVCenter);
  auto* search = new TPressable(pillRow, actions.onSearch, this);
  search->setLook(
      {&QuorvelTokens::fill, &QuorvelTokens::fillStrong, Radii::all(20), &QuorvelTokens::border, {}});
  search->setSemanticLabel(QStringLiteral("Search"));
  // The pill is as wide as the bar gives it, not as wide as its placeholder.
  search->setMinimumBox(QSizeF(TPressable::kFullWidth, 40));
  _search = search;

  auto* bell =
      new TIconButton(icons::bell, QStringLiteral("Notifications"), actions.onNotifications, {}, this);
  _bell = bell;
  // The dot is made only here, from the value given at construction, and belongs to the bell.
  if (unread) new TabletBellDot(bell);

  // Copied before the next statement moves the argument away; in the other order the member would
  // keep a moved-from string.
  _initials = initials;
  auto* avatar = new TPressable(new TabletAvatarFace(std::move(initials)), actions.onAccount, this);
  avatar->setSemanticLabel(QStringLiteral("Account and more"));
  _avatar = avatar;
}

// The bar has no layout, so this is what gives its controls their places. The order matters: the
// bell is placed from the avatar's new position, and the pill from the project button's and the
// bell's.
void TabletTopBar::resizeEvent(QResizeEvent*) {
  // This is the class's own height value, which hides QWidget::height(). The controls are
  // therefore centred on the bar's nominal height, whatever height the widget was given.
  const int h = height;
  const int projectWidth = std::min(320, _project->sizeHint().width());
  _project->setGeometry(16, (h - 44) / 2, projectWidth, 44);
  _avatar->setGeometry(width() - 16 - 44, (h - 44) / 2, 44, 44);
  _bell->setGeometry(_avatar->x() - 4 - 44, (h - 44) / 2, 44, 44);
  if (auto* dot = _bell->findChild<TabletBellDot*>()) dot->move(44 - 16, 6);
  const int left = _project->x() + _project->width() + 16;
  const int right = _bell->x() - 16;
  // The pill takes the free span up to 560 pixels, and a negative span becomes width 0. In a bar
  // 1024 wide with a 200 pixel project button, left is 232, the bell is at 916 and right is 900.
  // The span is 668, the pill 560, and it starts at 232 + 54 = 286.
  const int pillWidth = std::max(0, std::min(560, right - left));
  // Centred in the space between the project button and the bell.
  _search->setGeometry(left + (right - left - pillWidth) / 2, (h - 40) / 2, pillWidth, 40);
}

void TabletTopBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().surface);
  // Qualified because plain height is the class's own value here; the divider must lie on the last
  // pixel row of the widget as it really is.
  painter.fillRect(QRect(0, QWidget::height() - 1, width(), 1), tokens().divider);
}

// ---- Page frame

TabletPage::TabletPage(const QString& title, const QString& subtitle, QWidget* body, double maxWidth,
                       QWidget* parent)
    : KitWidget(parent) {
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  // Makes the page follow the viewport's width, which the centring of the column below depends on.
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(scroll);
  enableTouchScrolling(scroll);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(scroll);
  auto* page = new QWidget;
  auto* row = new QHBoxLayout(page);
  row->setContentsMargins(32, 28, 32, 48);
  // The two zero stretches get space only once the content has reached its maximum width, and then
  // share what is left, which centres the column. With a maxWidth of 720 in a viewport of 1100,
  // the margins leave 1036 and 158 goes to each side. On a narrower page the content takes the
  // whole row.
  row->addStretch(0);
  auto* content = new QWidget;
  content->setMaximumWidth(int(maxWidth));
  row->addWidget(content, 1);
  row->addStretch(0);
  _column = new QVBoxLayout(content);
  _column->setContentsMargins(0, 0, 0, 0);
  _column->setSpacing(0);
  auto* heading = new TextLabel(
      title, [](const QuorvelType& t) { return t.serif(28, {.letterSpacing = -0.42, .weight = 600}); },
      content);
  heading->setAccessibleRole(QAccessible::Heading);
  _column->addWidget(heading);
  _column->addSpacing(8);
  _subtitle = new TextLabel(
      subtitle,
      [](const QuorvelType& t) { return t.sans(15, {.colour = t.tokens().inkSecondary, .height = 1.5}); },
      content);
  _column->addWidget(_subtitle);
  _column->addSpacing(24);
  // Spacings count as layout items, so heading, spacing, subtitle and spacing make this 4. It must
  // be read before the stretch is added: the body goes in at 4 and pushes the stretch below it,
  // which keeps a short page at the top. Adding items above the body must happen before this line.
  _bodyIndex = _column->count();
  _column->addStretch(1);
  setBody(body);
  scroll->setWidget(page);
  // QScrollArea::setWidget turns the background fill on, so this has to come after it; otherwise
  // the page would cover the canvas colour that paintEvent draws.
  page->setAutoFillBackground(false);
}

void TabletPage::setSubtitle(const QString& subtitle) { _subtitle->setText(subtitle); }

// Takes over the new body and schedules the old one for deletion, so pass a different widget each
// time. Null is allowed and leaves the place empty. The heading, subtitle and scroll area are
// untouched.
void TabletPage::setBody(QWidget* body) {
  const int at = _bodyIndex;
  if (_body != nullptr) {
    _column->removeWidget(_body);
    _body->deleteLater();
  }
  _body = body;
  if (_body != nullptr) _column->insertWidget(at, _body);
}

// The subtitle fills the column's width, so its width stands for the room a body has. The figure
// is meaningful only after the layout has run.
int TabletPage::contentWidth() const { return _subtitle->width(); }

void TabletPage::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), tokens().canvas);
}

// ---- More drawer

MoreDrawer::MoreDrawer(MobileServices& services, QWidget* parent) : KitWidget(parent), _services(services) {
  // The column and the filter must exist before the first rebuild at the end, which reads the
  // filter's text and adds the list to the column.
  _column = new QVBoxLayout(this);
  _column->setContentsMargins(16, 20, 16, 16);
  _column->setSpacing(12);
  TTextFieldOptions options;
  options.icon = icons::search;
  options.onChanged = [this](const QString&) { rebuild(); };
  options.shape = TFieldShape::pill;
  _filter = new TTextField(QStringLiteral("Go to a screen"), options, this);
  _filter->setAccessibleName(QStringLiteral("Go to a screen"));
  _column->addWidget(_filter);
  connect(&_services.core(), &ChangeNotifier::changed, this, &MoreDrawer::rebuild);
  connect(&_services.navigator(), &ChangeNotifier::changed, this, &MoreDrawer::rebuild);
  rebuild();
}

void MoreDrawer::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(tokens().canvas);
  QPainterPath path;
  const QRectF box(rect());
  // The box starts 16 pixels left of the widget, so the left corners' curves fall outside and are
  // clipped. Only the right corners look rounded; the left edge is straight.
  path.addRoundedRect(box.adjusted(-16, 0, 0, 0), 16, 16);
  painter.drawPath(path);
}

// Runs from a row's press. When chooseMoreDestination returns true nothing more is done here, so
// the cases below matter only for destinations it declines.
void MoreDrawer::choose(MoreDestination destination) {
  MobileNavigator& navigator = _services.navigator();
  if (chooseMoreDestination(destination, navigator, _services.captures())) return;
  // Taken before the panel closes, so the actions below use the services and not a member of the
  // drawer.
  MobileServices* services = &_services;
  navigator.showPanel(std::nullopt);
  switch (destination) {
    case MoreDestination::feedback:
      startDetached(sendMobileFeedback(*services));
      break;
    case MoreDestination::welcomeGuide:
      reopenMobileWelcomeGuide(*services);
      break;
    case MoreDestination::deleteAccount:
      openAccountDeletion(*services);
      break;
    default:
      break;
  }
}

// Replaces the whole list but keeps the filter field, so typing goes on undisturbed while each
// change rebuilds the rows. The new list starts scrolled to the top.
void MoreDrawer::rebuild() {
  if (_list != nullptr) {
    _column->removeWidget(_list);
    // Taking a widget out of a layout neither hides it nor changes its parent, so without this the
    // old list would stay on screen until it is deleted.
    _list->hide();
    // Deletion waits for the event loop because a rebuild can start inside a row's own press, when
    // choosing it changes the navigator. Deleting at once would destroy the row while its callback
    // is still running.
    _list->deleteLater();
  }
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  clearScrollBackground(scroll);
  enableTouchScrolling(scroll);
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  const QString query = _filter->text();
  const QList<MoreGroup> groups = moreGroups(query);
  const MobileNavigator& navigator = _services.navigator();
  const std::optional<MoreDestination> current =
      currentMoreDestination(navigator.currentTab(), navigator.current());
  const OfflineState offline = _services.core().offlineState();
  const std::optional<QString> waiting =
      moreWaitingCount(offline.pendingWrites.size(), offline.conflicts.size());
  for (const MoreGroup& group : groups) {
    rows->addWidget(new TSectionLabel(group.title, QMargins(4, 8, 4, 6)));
    auto* card = new TGroup;
    for (qsizetype at = 0; at < group.destinations.size(); ++at) {
      const MoreDestination destination = group.destinations.at(at);
      TListRowOptions options;
      options.icon = moreDestinationIcon(destination);
      options.chevron = true;
      // A line goes between rows but not after the last: in a group of three, rows 0 and 1 get one
      // and row 2 does not.
      options.divider = at + 1 < group.destinations.size();
      options.minHeight = 48;
      options.maxLines = 1;
      // The count belongs to the offline row alone; elsewhere, or when moreWaitingCount gives
      // none, the row has no badge and its accessible label is made without a count.
      const std::optional<QString> count =
          destination == MoreDestination::offline ? waiting : std::optional<QString>();
      if (count) options.trailing = new MoreWaitingBadge(*count);
      if (destination == MoreDestination::deleteAccount) {
        options.subtitle = QStringLiteral("Opens in your browser");
        options.titleColor = &QuorvelTokens::dangerInk;
        options.chevronIcon = icons::externalLink;
      }
      auto* row = new TListRow(
          moreDestinationLabel(destination), [this, destination] { choose(destination); }, options);
      row->setSemanticLabel(moreRowAccessibleLabel(destination, count));
      // When there is no current destination the optional is empty and equals no row, so none is
      // selected.
      row->setSelected(current == destination);
      // Stored as a property too, because selectedLabel finds the chosen row by reading it back.
      row->setProperty("moreSelected", current == destination);
      card->addChild(row);
    }
    rows->addWidget(card);
    rows->addSpacing(12);
  }
  if (groups.isEmpty()) {
    auto* none = new TextLabel(moreNoMatchLine(query), [](const QuorvelType& t) {
      return t.sans(14, {.colour = t.tokens().inkTertiary});
    });
    none->setAlignment(Qt::AlignHCenter);
    rows->addSpacing(24);
    rows->addWidget(none);
  }
  // Sign out is offered only while the filter is blank; spaces alone count as blank. The callback
  // holds the services rather than the drawer or the button, both of which may go while the
  // confirmation is still running.
  if (query.trimmed().isEmpty()) {
    MobileServices* services = &_services;
    TButtonOptions options;
    options.variant = TButtonVariant::danger;
    options.expand = true;
    options.height = 48;
    options.icon = icons::logOut;
    auto* signOut = new TButton(
        QStringLiteral("Sign out"), [services] { startDetached(confirmSignOut(*services)); }, options);
    signOut->setObjectName(QStringLiteral("moreSignOut"));
    rows->addSpacing(8);
    rows->addWidget(signOut);
  }
  rows->addStretch(1);
  scroll->setWidget(list);
  // Must follow setWidget, which turns the fill on; the drawer's own canvas shows through the
  // list.
  list->setAutoFillBackground(false);
  _list = scroll;
  _column->addWidget(_list, 1);
}

// Searches under the current list, not the drawer: a replaced list remains the drawer's child
// until it is deleted, and its rows would be reported as well.
QStringList MoreDrawer::rowLabels() const {
  QStringList labels;
  if (_list == nullptr) return labels;
  for (const TListRow* row : _list->findChildren<TListRow*>()) labels.append(row->title());
  return labels;
}

// Gives the title of the first row marked by rebuild. The result is empty when the current
// destination is unknown or the filter has left its row out.
std::optional<QString> MoreDrawer::selectedLabel() const {
  if (_list == nullptr) return std::nullopt;
  for (const TListRow* row : _list->findChildren<TListRow*>()) {
    if (row->property("moreSelected").toBool()) return row->title();
  }
  return std::nullopt;
}

// Looks for the object name set in rebuild, so the two strings must match. It tells whether the
// button is in the list, not whether it is scrolled into view.
bool MoreDrawer::signOutShown() const {
  return _list != nullptr && _list->findChild<TButton*>(QStringLiteral("moreSignOut")) != nullptr;
}

}  // namespace quorvel

#include "moc_tablet_chrome.cpp"
