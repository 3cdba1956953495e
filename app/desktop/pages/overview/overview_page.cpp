/*
 * Builds one scrolling column of header, feed row and sections, then binds it to three
 * session-owned controllers: feed, analytics and progress. A scope change enters through setScope,
 * which writes the route and tells the feed and analytics controllers; their change notices then
 * drive the rebuild methods, so no section is redrawn directly by the action that changed it. The
 * widgets must exist before takeDependencies runs, because its first call already fills them. The
 * controllers are held through QPointer and checked before use, since the session can dispose them
 * while the page still stands. Work on the network runs in detached coroutines.
 */
#include "desktop/pages/overview/overview_page.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "desktop/navigation/desktop_navigator.h"
#include "desktop/navigation/desktop_route.h"
#include "desktop/pages/overview/coverage_panel.h"
#include "desktop/pages/overview/goals_panel.h"
#include "desktop/pages/overview/library_shape_charts.h"
#include "desktop/pages/overview/overview_feed.h"
#include "desktop/pages/overview/overview_parts.h"
#include "desktop/pages/overview/overview_style.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "desktop/widgets/d_navigation.h"
#include "desktop/widgets/d_overlays.h"
#include "desktop/widgets/tab_chain.h"
#include "features/overview/analytics_controller.h"
#include "features/overview/overview_controller.h"
#include "features/progress/progress_controller.h"
#include "features/projects/project_controllers.h"
#include "models/library_analytics.h"
#include "models/library_place.h"
#include "models/query_form.h"
#include "models/research_progress.h"
#include "services/local_error_log.h"
#include "state/project_session.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

constexpr const OverviewPageStyle& kPage = kOverviewPageStyle;

// Handed to the label as a function rather than as a finished style, so the size, weight and ink
// are worked out from the type object the label passes in.
QuorvelTextStyle pageTitleStyle(const QuorvelType& type) {
  return type.serif(kPage.titleSize, {.colour = type.tokens().ink, .weight = kPage.titleWeight});
}
QuorvelTextStyle pageIntroStyle(const QuorvelType& type) {
  return type.sans(kPage.introSize, {.colour = type.tokens().inkTertiary, .height = kPage.introHeight});
}

// Expanding lets the card fill its row when it stands alone, as in the shape section.
// rebuildProgress overrides the horizontal policy with Ignored, so that there only the stretch
// factors decide the width.
QWidget* pageStateCard(QWidget* content) {
  auto* card = new DCard(content, kOverviewPanelStyle.cardMargins);
  card->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  return card;
}

// The height is fixed so the section keeps a known size while it loads, whatever the spinner
// measures. The box has no parent until the caller places it in a card or layout.
QWidget* pageSpinnerBox(int height) {
  auto* box = new QWidget;
  box->setFixedHeight(height);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(new DSpinner(kOverviewPanelStyle.spinnerSize), 0, Qt::AlignCenter);
  return box;
}

// The check matters because calling an empty std::function throws. The callback is copied into the
// link, so it does not depend on the caller's variable after this returns.
QWidget* pageRetryBanner(const QString& message, std::function<void()> retry) {
  return new DBanner(message, true, icons::triangleAlert, new DLink(QStringLiteral("Retry"), [retry] {
                       if (retry) retry();
                     }));
}

}  // namespace

// Each early return gives an empty scope, which the rest of the page reads as the whole project.
// Folder and tag are read independently, so a place that names only folder 12 gives that folder
// and no tag.
OverviewScope overviewScopeOf(const std::optional<WorkspaceRoute>& route) {
  if (!route || route->mode != WorkspaceMode::overview || !route->place) return {};
  const auto parameters = decodeQuery(*route->place);
  if (!parameters) return {};
  return {queryInteger(parameters->value(QStringLiteral("folder"))),
          nonEmptyParameter(*parameters, QStringLiteral("tag"))};
}

// The order of the list is the order of the cards, as rebuildStats adds them one by one. With 40
// papers, 37 of them dated, the first entry reads "40" over "37 dated · 3 unknown year"; when
// scoped, the second caption becomes "Ready to review · whole project".
QList<OverviewStat> overviewStats(const AnalyticsSummary& analytics, const ResearchProgressSummary& progress,
                                  bool scoped) {
  // The progress figures always cover the whole project; the analytics cover
  // the scope.
  const QString suffix = scoped ? QStringLiteral(" · whole project") : QString();
  // QString::number ignores the locale, so twelve thousand shows as "12000" without a separator.
  const auto number = [](qint64 value) { return QString::number(value); };
  return {
      {QStringLiteral("PAPERS"), number(analytics.papers),
       number(analytics.datedPapers) + QStringLiteral(" dated · ") + number(analytics.unknownYearPapers) +
           QStringLiteral(" unknown year")},
      {QStringLiteral("SUMMARIZED"), number(progress.papersSummarized),
       QStringLiteral("Ready to review") + suffix},
      {QStringLiteral("READ BY THE TEAM"), number(progress.papersRead),
       QStringLiteral("Marked read by an active member") + suffix},
      {QStringLiteral("AUTHOR RECORDS"), number(analytics.authors), QStringLiteral("People may repeat")},
      {QStringLiteral("VENUES"), number(analytics.venues),
       QStringLiteral("Normalised labels where available")},
  };
}

// The services are kept by reference and must outlive the page; the session is kept through a
// QPointer because it, or its controllers, may go first. The project id is copied, so routes can
// be built without asking the session again.
OverviewPage::OverviewPage(DesktopServices& services, ProjectSession& session, QWidget* parent)
    : QWidget(parent), _services(services), _session(&session), _projectId(session.projectId()) {
  setObjectName(QStringLiteral("overviewPage"));
  // The ProjectControllers object is a temporary used only for the lookup. The page stores a
  // pointer to the controller and never deletes it.
  _feed = &ProjectControllers(session).overview();

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  _scroll = new QScrollArea(this);
  // Without this the viewport would stay at its own size instead of following the width of the
  // scroll area, and the column could not grow or wrap with the window.
  _scroll->setWidgetResizable(true);
  _scroll->setFrameShape(QFrame::NoFrame);
  outer->addWidget(_scroll);
  auto* viewport = new QWidget(_scroll);
  viewport->setObjectName(QStringLiteral("overviewViewport"));
  auto* centring = new QHBoxLayout(viewport);
  centring->setContentsMargins(kPage.paddingH, kPage.paddingTop, kPage.paddingH, kPage.paddingBottom);
  auto* columnWidget = new QWidget(viewport);
  // In a viewport 1600 wide the two side paddings of 40 leave 1520, of which the column takes 1320
  // and the rest stays empty.
  columnWidget->setMaximumWidth(kPage.columnMaxWidth);
  centring->addWidget(columnWidget, 1);
  auto* column = new QVBoxLayout(columnWidget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(kPage.sectionGap);
  _scroll->setWidget(viewport);

  column->addLayout(buildHeader());
  column->addWidget(buildFeedRow());
  addSections(column);

  // Every creation of the page shows a fresh feed for the route's scope.
  const OverviewScope scope = overviewScopeOf(services.navigator().workspace());
  startDetached(_feed->setScope(scope.folderId, scope.tag));

  // Must come after the header, feed row and sections are built: the first call runs the four
  // rebuilds, which write to the title, the selects, the feed row and the section columns without
  // checking them for null.
  takeDependencies();
  // The feed row redraws itself on the controller's notice, so the page only has to put the new
  // rows into the Tab order.
  connect(_feed, &ChangeNotifier::changed, this, &OverviewPage::scheduleTabOrder);
  connect(&session, &ChangeNotifier::changed, this, [this] { takeDependencies(); });
  // The session disposes its controllers when the project closes, which may
  // be before the page goes: nothing of the page may run once they are gone.
  connect(_feed, &QObject::destroyed, this, [this] {
    // Qt clears QPointers before it emits destroyed, so the feed already reads null here;
    // release() skips it and disconnects whichever of the other controllers and the session still
    // exist.
    release();
    hide();
    // deleteLater rather than delete, as this runs inside a signal emission. A page without a
    // parent is only hidden, and its deletion is left to whoever holds it.
    if (this->parent() != nullptr) deleteLater();
  });
}

// The title and intro, with the folder and tag selects at the right.
QLayout* OverviewPage::buildHeader() {
  auto* header = new QHBoxLayout;
  header->setSpacing(kPage.headerSpacing);
  auto* words = new QVBoxLayout;
  words->setSpacing(kPage.wordsSpacing);
  words->addWidget(new MonoLabel(QStringLiteral("WORKSPACE OVERVIEW")));
  _title = new TextLabel({}, pageTitleStyle);
  _title->setObjectName(QStringLiteral("overviewTitle"));
  _title->setAccessibleRole(QAccessible::Heading);
  words->addWidget(_title);
  auto* intro = new TextLabel(
      QStringLiteral("Track goals and coverage, then check the shape of the library — when the work "
                     "appeared, where it was published, who collaborates — to spot collection bias "
                     "before it becomes review bias."),
      pageIntroStyle);
  intro->setMaximumWidth(kPage.introMaxWidth);
  words->addWidget(intro);
  header->addLayout(words);
  // The intro keeps its measure; the selects stay at the right edge.
  header->addStretch(1);
  // Both menus and both buttons start empty; rebuildHeader gives them their items and captions
  // once the analytics controller is taken.
  _folderMenu = new DMenu({}, {.width = kPage.menuWidth}, this);
  _tagMenu = new DMenu({}, {.width = kPage.menuWidth}, this);
  // The lambda captures the page and reads _folderButton when clicked. Capturing the button itself
  // would copy a null pointer, since the member is assigned only after the constructor call that
  // receives this callback. The tag button works the same way.
  _folderButton = new DButton({}, guardCallback(this, [this] { _folderMenu->toggle(_folderButton); }));
  _tagButton = new DButton({}, guardCallback(this, [this] { _tagMenu->toggle(_tagButton); }));
  for (DButton* select : {_folderButton, _tagButton}) {
    select->setVariant(DButtonVariant::secondary);
    select->setHeight(kPage.selectHeight);
    select->setTrailingIcon(icons::chevronDown);
  }
  _folderButton->setObjectName(QStringLiteral("folderSelect"));
  _tagButton->setObjectName(QStringLiteral("tagSelect"));
  auto* selects = new QHBoxLayout;
  selects->setSpacing(kPage.selectSpacing);
  selects->addWidget(_folderButton);
  selects->addWidget(_tagButton);
  header->addLayout(selects);
  header->setAlignment(selects, Qt::AlignBottom);
  return header;
}

// What needs attention now.
QWidget* OverviewPage::buildFeedRow() {
  // onShowWholeProject is left empty here. rebuildHeader supplies or clears it through setScoped,
  // because whether the page is scoped changes over its life.
  OverviewFeedHandlers feed;
  feed.onDismiss =
      guardCallback(this, [this](const OverviewAttentionItemWire& item) { startDetached(dismiss(item)); });
  feed.onRestore = guardCallback(this, [this] { startDetached(restore()); });
  feed.onOpen = guardCallback(this, [this](const OverviewTargetWire& target) { openTarget(target); });
  // Loads again without passing a scope, so the retry uses the one the controller already holds.
  feed.onRetry = guardCallback(this, [this] {
    if (_feed) startDetached(_feed->load());
  });
  const QPointer<OverviewPage> self(this);
  // This handler has to return a time even when the page is gone, so it holds a QPointer and falls
  // back to the system clock instead of doing nothing.
  feed.now = [self] { return self ? self->_services.clock().now() : QDateTime::currentDateTime(); };
  _feedRow = new OverviewFeedRow(*_feed, std::move(feed));
  return _feedRow;
}

// The library's figures, goals and coverage, and the shape of the library,
// each under its divider; they fill in as their controllers load.
void OverviewPage::addSections(QVBoxLayout* column) {
  // Library figures.
  column->addWidget(new SectionDivider(QStringLiteral("Library")));
  // The container stays for the life of the page and only the contents of its inner column are
  // replaced, so a rebuild never moves the section within the page. The progress and shape
  // containers below follow the same pattern.
  _stats = new QWidget;
  _stats->setObjectName(QStringLiteral("overviewStats"));
  _statsColumn = new QVBoxLayout(_stats);
  _statsColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_stats);

  // Goals and coverage.
  column->addWidget(new SectionDivider(QStringLiteral("Progress")));
  _progressRow = new QWidget;
  _progressRow->setObjectName(QStringLiteral("overviewProgress"));
  _progressColumn = new QVBoxLayout(_progressRow);
  _progressColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_progressRow);

  // The shape of the library.
  column->addWidget(new SectionDivider(QStringLiteral("Library shape")));
  _shape = new QWidget;
  _shape->setObjectName(QStringLiteral("overviewShape"));
  _shapeColumn = new QVBoxLayout(_shape);
  _shapeColumn->setContentsMargins(0, 0, 0, 0);
  column->addWidget(_shape);
  // Takes up spare height at the bottom, so short sections stay at the top instead of being spread
  // out.
  column->addStretch(1);
}

// QObject would drop the connections by itself, but only after this class's members and the child
// widgets are gone. Cutting them here keeps a notice sent in between from reaching a rebuild.
OverviewPage::~OverviewPage() { release(); }

// Disconnects every signal of each sender that leads to this page, including lambdas that use the
// page as their context. It can run twice, once when the feed is destroyed and again in the
// destructor; the second run finds nothing left to cut.
void OverviewPage::release() {
  for (QObject* controller : {static_cast<QObject*>(_feed.data()), static_cast<QObject*>(_analytics.data()),
                              static_cast<QObject*>(_progress.data())}) {
    if (controller) disconnect(controller, nullptr, this, nullptr);
  }
  if (_session) disconnect(_session, nullptr, this, nullptr);
}

// Asks the analytics controller, not the route, so the captions match the figures' source. An
// empty tag counts as no tag, while a folder id counts whatever its value, since only its presence
// is tested. Without a controller the answer is false.
bool OverviewPage::scoped() const {
  return _analytics && (_analytics->folderId() || (_analytics->tag() && !_analytics->tag()->isEmpty()));
}

// Runs in the constructor and again on each session notice, so every step is guarded against
// repetition: a controller is connected only while its pointer is null. Connecting twice would run
// each rebuild twice per notice.
void OverviewPage::takeDependencies() {
  if (!_session) return;
  const ProjectControllers controllers(*_session);
  const bool first = !_analytics;
  if (!_analytics) {
    _analytics = &controllers.analytics();
    connect(_analytics, &ChangeNotifier::changed, this, &OverviewPage::rebuildHeader);
    connect(_analytics, &ChangeNotifier::changed, this, &OverviewPage::rebuildStats);
    connect(_analytics, &ChangeNotifier::changed, this, &OverviewPage::rebuildShape);
    connect(_analytics, &ChangeNotifier::changed, this, &OverviewPage::scheduleTabOrder);
  }
  if (!_progress) {
    _progress = &controllers.progress();
    // The stats row joins figures from both controllers, so it listens to this one as well as to
    // the analytics.
    connect(_progress, &ChangeNotifier::changed, this, &OverviewPage::rebuildStats);
    connect(_progress, &ChangeNotifier::changed, this, &OverviewPage::rebuildProgress);
    connect(_progress, &ChangeNotifier::changed, this, &OverviewPage::scheduleTabOrder);
  }
  // The route's scope is applied once per page. Otherwise each session notice, such as a new
  // project name, would set the scope again and start another request.
  if (!_routeScopeApplied) {
    _routeScopeApplied = true;
    const OverviewScope scope = overviewScopeOf(_services.navigator().workspace());
    // The controller outlives pages, so it may already hold data or be loading for an earlier
    // scope; then setScope makes the switch. An idle controller gets its folder and tag first and
    // is loaded afterwards, so its first request already carries the scope.
    if (_analytics->analytics() || _analytics->loading()) {
      startDetached(_analytics->setScope(scope.folderId, scope.tag));
    } else {
      _analytics->setFolderId(scope.folderId);
      _analytics->setTag(scope.tag);
      startDetached(_analytics->load());
    }
  }
  // The error test keeps a failed load from being repeated on every session notice. After a
  // failure the next attempt comes from the Retry link in the progress section.
  if (!_progress->progress() && !_progress->loading() && !_progress->error())
    startDetached(_progress->load());
  // Draws from whatever the controllers hold now. Data loaded before the page existed may bring no
  // further notice, so waiting for one could leave the sections blank.
  if (first) {
    rebuildHeader();
    rebuildStats();
    rebuildProgress();
    rebuildShape();
  } else {
    // The project's name is the only part of the session the header shows.
    rebuildHeader();
  }
}

void OverviewPage::rebuildHeader() {
  if (!_analytics) return;
  ++_headerBuilds;
  // The two branches combine into a temporary optional, which the const reference keeps alive
  // until the end of the method.
  const auto& project = _session ? _session->project() : std::nullopt;
  _title->setText((project ? project->name() : QStringLiteral("Project")) + QStringLiteral(" at a glance"));
  _folderButton->setLabel(QStringLiteral("Folder · ") + _analytics->folderLabel());
  _tagButton->setLabel(QStringLiteral("Tag · ") + _analytics->tag().value_or(QStringLiteral("All")));
  // The selects keep their whole caption; the intro beside them wraps instead.
  for (DButton* select : {_folderButton, _tagButton}) select->setMinimumWidth(select->sizeHint().width());
  QList<DMenuItem> folders;
  DMenuItem all;
  all.label = QStringLiteral("All folders");
  all.current = !_analytics->folderId();
  all.onSelected = guardCallback(this, [this] { setFolder(std::nullopt); });
  folders.append(all);
  for (const FolderOption& option : _analytics->folders()) {
    DMenuItem item;
    item.label = folderOptionText(option);
    item.current = _analytics->folderId() == option.id;
    // The id is copied into the callback because the loop's reference ends long before an item is
    // chosen. The tag items below copy their text for the same reason.
    item.onSelected = guardCallback(this, [this, id = option.id] { setFolder(id); });
    folders.append(item);
  }
  _folderMenu->setItems(folders);
  QList<DMenuItem> tags;
  DMenuItem allTags;
  allTags.label = QStringLiteral("All tags");
  allTags.current = !_analytics->tag();
  allTags.onSelected = guardCallback(this, [this] { setTag(std::nullopt); });
  tags.append(allTags);
  for (const QString& tag : _analytics->tags()) {
    DMenuItem item;
    item.label = tag;
    item.current = _analytics->tag() == tag;
    item.onSelected = guardCallback(this, [this, tag] { setTag(tag); });
    tags.append(item);
  }
  _tagMenu->setItems(tags);
  // The feed's error offers the whole project while the page is scoped.
  _feedRow->setScoped(scoped() ? std::function<void()>(guardCallback(this, [this] { resetScope(); }))
                               : std::function<void()>());
}

// Clears and redraws the whole row on a notice from either controller. It returns early until both
// are taken, which also covers notices that arrive while takeDependencies is still running.
void OverviewPage::rebuildStats() {
  if (!_analytics || !_progress) return;
  ++_statsBuilds;
  clearLayout(_statsColumn);
  const auto& analytics = _analytics->analytics();
  const auto& progress = _progress->progress();
  // The row needs both results, so one alone still shows the spinner. Once either controller
  // reports an error the banner replaces it, with the analytics message first if both failed. When
  // both results are present, an error from a later reload is not shown here.
  if (!analytics || !progress) {
    if (!_analytics->error() && !_progress->error()) {
      _statsColumn->addWidget(pageSpinnerBox(kPage.statsLoadingHeight));
    } else {
      _statsColumn->addWidget(new DBanner(
          _analytics->error() ? *_analytics->error() : _progress->error().value_or(QString()), true));
    }
    return;
  }
  auto* row = new QHBoxLayout;
  row->setSpacing(kPage.statGap);
  for (const OverviewStat& stat : overviewStats(analytics->summary, progress->summary, scoped())) {
    auto* card = new StatCard(stat.label, stat.value, stat.caption);
    // Five equal shares of the width less the gaps.
    card->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // At the full column width of 1320 the four gaps of 10 leave 1280, so each card is 256 wide.
    // The Ignored policy above keeps a long caption from claiming more than its share.
    row->addWidget(card, 1);
  }
  _statsColumn->addLayout(row);
}

// Switches between the two panels and a pair of state cards. While progress data exists the panels
// are kept across notices, so they are not torn down on each reload.
void OverviewPage::rebuildProgress() {
  if (!_progress || !_session) return;
  ++_progressBuilds;
  if (_progress->progress()) {
    // The panels follow the controller themselves; they are made once.
    if (_goals) return;
    clearLayout(_progressColumn);
    auto* row = new QHBoxLayout;
    row->setSpacing(kPage.progressGap);
    _goals = new GoalsPanel(*_progress, *_session);
    CoverageActions actions;
    actions.openLibrary = guardCallback(this, [this](const LibraryPlace& place) { openLibrary(place); });
    _coverage = new CoveragePanel(*_progress, *_session, _services, std::move(actions));
    _goals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    _coverage->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Of 1320 the gap of 22 leaves 1298, shared 27 to 23 as about 701 and 597. AlignTop lets each
    // panel keep its own height instead of stretching to match the taller one.
    row->addWidget(_goals, kPage.goalsStretch, Qt::AlignTop);
    row->addWidget(_coverage, kPage.coverageStretch, Qt::AlignTop);
    _progressColumn->addLayout(row);
    return;
  }
  clearLayout(_progressColumn);
  // The pointers are reset along with the cleared layout, so that the next result with data builds
  // new panels instead of returning early on an old one.
  _goals = nullptr;
  _coverage = nullptr;
  // Made as a function because a widget can stand in only one place: it is called once for each
  // side, giving two cards with the same state and a Retry link of their own.
  const auto status = [&]() -> QWidget* {
    if (_progress->error()) {
      return pageStateCard(pageRetryBanner(*_progress->error(), guardCallback(this, [this] {
        if (_progress) startDetached(_progress->load());
      })));
    }
    return pageStateCard(pageSpinnerBox(kPage.progressLoadingHeight));
  };
  // With no data, no error and no load running, the section stays empty until the controller
  // notifies again.
  if (!_progress->error() && !_progress->loading()) return;
  auto* row = new QHBoxLayout;
  row->setSpacing(kPage.progressGap);
  QWidget* left = status();
  QWidget* right = status();
  left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  right->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  row->addWidget(left, kPage.goalsStretch);
  row->addWidget(right, kPage.coverageStretch);
  _progressColumn->addLayout(row);
}

void OverviewPage::rebuildShape() {
  if (!_analytics) return;
  ++_shapeBuilds;
  const auto& analytics = _analytics->analytics();
  // The charts are created once, even before there is data, and afterwards only shown or hidden.
  // Their links turn a click into a library place: a year becomes a filter, while a venue or an
  // author is passed by name as the search text.
  if (!_charts) {
    LibraryShapeLinks links;
    links.onYear = guardCallback(this, [this](qint64 year) {
      LibraryPlace place;
      place.publishedYear = int(year);
      openLibrary(place);
    });
    links.onVenue = guardCallback(this, [this](const VenueBucket& venue) {
      LibraryPlace place;
      place.query = venue.name;
      openLibrary(place);
    });
    links.onAuthor = guardCallback(this, [this](const AnalyticsAuthor& author) {
      LibraryPlace place;
      place.query = author.name;
      openLibrary(place);
    });
    _charts = new LibraryShapeCharts(*_analytics, std::move(links), _shape);
    _shapeColumn->addWidget(_charts);
  }
  // A result with zero papers hides the charts too, and leads to the empty state below.
  const bool showCharts = analytics && analytics->summary.papers > 0;
  _charts->setVisible(showCharts);
  // The old card may hold the very link whose click led here, so it is taken out of view and out
  // of the layout at once but deleted only when control returns to the event loop.
  if (_shapeState) {
    _shapeState->hide();
    _shapeState->setParent(nullptr);
    _shapeState->deleteLater();
    _shapeState = nullptr;
  }
  if (showCharts) return;
  // Error and loading cards appear only while there is no result at all; during a reload that
  // keeps its data the charts or the empty state stay. If nothing has loaded, failed or started,
  // no card is made.
  if (!analytics && _analytics->error()) {
    _shapeState = pageStateCard(pageRetryBanner(*_analytics->error(), guardCallback(this, [this] {
      if (_analytics) startDetached(_analytics->load());
    })));
  } else if (!analytics && _analytics->loading()) {
    _shapeState = pageStateCard(pageSpinnerBox(kPage.shapeLoadingHeight));
  } else if (analytics) {
    DLink* link = nullptr;
    // The link is offered only when there is a scope to leave; an empty whole project has nothing
    // wider to show.
    if (scoped()) {
      link =
          new DLink(QStringLiteral("Show the whole project"), guardCallback(this, [this] { resetScope(); }));
    }
    _shapeState = pageStateCard(new EmptyState(
        scoped() ? QStringLiteral("No papers in this scope")
                 : QStringLiteral("Add papers to see the library take shape"),
        QStringLiteral(
            "The charts use the metadata already in the library; no credits or extra processing are "
            "required."),
        link, icons::library));
  }
  if (_shapeState) _shapeColumn->addWidget(_shapeState);
}

// Several notices in one turn of the event loop lead to a single ordering: the first sets the flag
// and the others return. The timer has the page as its context, so it does not fire once the page
// is gone.
void OverviewPage::scheduleTabOrder() {
  if (_tabOrderDue) return;
  _tabOrderDue = true;
  // After the sections have rebuilt on the same notice.
  QTimer::singleShot(0, this, [this] {
    _tabOrderDue = false;
    orderTabChain(this);
  });
}

bool OverviewPage::focusNextPrevChild(bool next) {
  // The network makes its author buttons when its layout lands, which the
  // page is not told of: the order is checked again as Tab moves on.
  orderTabChain(this);
  return QWidget::focusNextPrevChild(next);
}

// The one path for scope changes. The tag is normalised first, so route, feed and analytics agree
// that an empty tag means none. The progress controller is not told, because its figures cover the
// whole project. Both values are copied for each receiver, not moved, as they are used three
// times.
void OverviewPage::setScope(std::optional<qint64> folderId, std::optional<QString> tag) {
  if (tag && tag->isEmpty()) tag.reset();
  _services.navigator().replace(WorkspaceRoute::overview(_projectId, folderId, tag));
  if (_feed) startDetached(_feed->setScope(folderId, tag));
  if (_analytics) startDetached(_analytics->setScope(folderId, tag));
}

// Keeps the other half of the scope: with folder 3 and a tag chosen, passing no folder leaves the
// tag in force. setTag does the same for the folder.
void OverviewPage::setFolder(std::optional<qint64> folderId) {
  setScope(folderId, _analytics ? _analytics->tag() : std::nullopt);
}

void OverviewPage::setTag(std::optional<QString> tag) {
  setScope(_analytics ? _analytics->folderId() : std::nullopt, std::move(tag));
}

void OverviewPage::resetScope() { setScope(std::nullopt, std::nullopt); }

// Uses go rather than the replace of setScope, since this leaves the overview for another mode.
void OverviewPage::openLibrary(const LibraryPlace& place) {
  _services.navigator().go(WorkspaceRoute::library(_projectId, place));
}

// A target without a route, such as one of an unknown kind, leaves the page where it is.
void OverviewPage::openTarget(const OverviewTargetWire& target) {
  if (const auto route = overviewTargetRoute(_projectId, target)) _services.navigator().go(*route);
}

// The item is taken by value so the coroutine owns its copy; the row it came from may be rebuilt
// while the request is under way. An item without a key cannot be named to the controller and ends
// the call at once.
QCoro::Task<> OverviewPage::dismiss(OverviewAttentionItemWire item) {
  const auto key = item.key();
  if (!key || !_feed) co_return;
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _feed->dismiss(*key));
  // An empty outcome ends the coroutine before any member is touched. Success needs no step here,
  // as the feed row follows the controller's own notice; only a failure raises a toast.
  if (outcome && !outcome->ok()) _services.toasts().error(apiErrorMessage(outcome->error()));
}

// Follows the same pattern as dismiss, but for all dismissed items together, so it needs no key.
QCoro::Task<> OverviewPage::restore() {
  if (!_feed) co_return;
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _feed->restoreAll());
  if (outcome && !outcome->ok()) _services.toasts().error(apiErrorMessage(outcome->error()));
}

}  // namespace quorvel

#include "moc_overview_page.cpp"
