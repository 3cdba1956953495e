/*
 * Keeps the coverage panel in step with the ProgressController: a change it signals, or a switch
 * between online and offline, runs rebuild(), which clears the area rows and builds them again
 * from the current progress. The constructor makes the fixed parts once, and rebuild() only
 * restyles, shows or hides those. Input runs the other way: grouping buttons, Explore links and
 * Add buttons call the controller, while an area link hands a library place to the openLibrary
 * action. What a row's callback needs is copied into it, because the progress it was built from
 * may be replaced before the click.
 */
#include "desktop/pages/overview/coverage_panel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "data/api_exception.h"
#include "data/async/guard_callback.h"
#include "data/async/owner_guard.h"
#include "design/icons.h"
#include "design/paint.h"
#include "design/quorvel_tokens.h"
#include "desktop/pages/overview/overview_parts.h"
#include "desktop/state/desktop_services.h"
#include "desktop/widgets/d_button.h"
#include "features/discover/discover_controller.h"
#include "features/progress/progress_controller.h"
#include "features/projects/project_permissions.h"
#include "models/library_place.h"
#include "services/local_error_log.h"
#include "state/app_controller.h"
#include "state/project_session.h"
#include "state/sync_status.h"
#include "state/toasts.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// The label is what the button shows; the value is the key passed to setGrouping() and compared
// with grouping().
struct CoverageGrouping {
  const char* label;
  const char* value;
};
// The order ties this table to _groupings: the constructor appends one button per entry and
// rebuild() looks up entry i for button i. The key "tag" is also compared as a literal in several
// functions below, so it cannot be changed here alone.
constexpr CoverageGrouping kCoverageGroupings[] = {{"Topics", "topic"},
                                                   {"Subfields", "subfield"},
                                                   {"Fields", "field"},
                                                   {"Domains", "domain"},
                                                   {"Tags", "tag"}};

constexpr const OverviewPanelStyle& kCoveragePanel = kOverviewPanelStyle;

QuorvelTextStyle coveragePanelTitleStyle(const QuorvelType& type) {
  return type.sans(kCoveragePanel.titleSize, {.weight = kCoveragePanel.strongWeight});
}
QuorvelTextStyle coverageIntroStyle(const QuorvelType& type) {
  return type.sans(kCoveragePanel.introSize, {.colour = type.tokens().inkMeta});
}
QuorvelTextStyle coverageReadStyle(const QuorvelType& type) {
  return type.sans(kCoverageStyle.smallSize, {.colour = type.tokens().inkMeta});
}
QuorvelTextStyle coverageThinStyle(const QuorvelType& type) {
  return type.sans(kCoverageStyle.smallSize,
                   {.colour = type.tokens().warning, .weight = kCoveragePanel.strongWeight});
}
QuorvelTextStyle coverageSuggestionStyle(const QuorvelType& type) {
  return type.sans(kCoverageStyle.suggestionSize);
}

// Only a count of exactly 1 is singular, so an empty area reads "0 papers".
QString coveragePapersCount(qint64 count) {
  return QString::number(count) + (count == 1 ? QStringLiteral(" paper") : QStringLiteral(" papers"));
}

}  // namespace

QList<ResearchSuggestedPaper> coverageSuggestionsFor(const ResearchProgress& progress, const QString& area) {
  // Leaves before the search, so a tag that happens to share its name with a topic does not pick
  // up that topic's papers.
  if (progress.groupBy == u"tag") return {};
  for (const ResearchTopicSuggestions& suggestions : progress.suggestions) {
    if (suggestions.topic.compare(area, Qt::CaseInsensitive) == 0) return suggestions.items;
  }
  // An empty list is an ordinary answer: rowFor() then offers the Explore link instead of papers.
  return {};
}

// Subfields, fields and domains have no member of their own here: an area "Physics" under "field"
// becomes topic "Physics", just as it would under "topic".
LibraryPlace coverageLibraryPlace(const QString& groupBy, const QString& area) {
  LibraryPlace place;
  if (groupBy == u"tag") {
    place.tag = area;
  } else {
    place.topic = area;
  }
  return place;
}

// --- the area link ---------------------------------------------------------------------------------

CoverageLink::CoverageLink(const ResearchCoverageRow& row, std::function<void()> onOpen, QWidget* parent)
    : KitWidget(parent), _row(row), _onOpen(std::move(onOpen)) {
  setCursor(Qt::PointingHandCursor);
  // Focus by Tab as well as by click is what lets keyPressEvent() be reached without a mouse.
  setFocusPolicy(Qt::StrongFocus);
  // Makes Qt repaint the widget as the pointer enters and leaves, which the hover colour in
  // paintEvent() relies on.
  setAttribute(Qt::WA_Hover);
  setFocusRingShape(kCoverageStyle.linkRingRadius, kCoverageStyle.linkRingSpread, kCoveragePanel.ringAlpha);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString CoverageLink::accessibleFallbackName() const {
  return QStringLiteral("Show ") + coveragePapersCount(_row.count) + QStringLiteral(" in ") + _row.name;
}

// The height is one line of the name, rounded up, plus padding: a line of 17.2 gives 18 + 4 = 22.
// The vertical size policy is Fixed, so this is the height the layout uses.
QSize CoverageLink::sizeHint() const {
  const QuorvelTextStyle name = type().sans(kCoverageStyle.nameSize, {.weight = kCoveragePanel.strongWeight});
  return {kCoverageStyle.linkHintWidth, int(std::ceil(name.lineHeight())) + kCoverageStyle.linkPadY};
}

void CoverageLink::open() {
  // Runs a local copy, because opening the library may lead to this link being destroyed, and with
  // it the stored function while it is still running.
  const auto action = _onOpen;
  if (action) action();
}

// The action's name is not looked at: a request for an action opens the link.
void CoverageLink::doAccessibleAction(const QString&) { open(); }

void CoverageLink::mouseReleaseEvent(QMouseEvent* event) {
  // The release must still be inside the link, so pressing, dragging off and letting go cancels
  // the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void CoverageLink::keyPressEvent(QKeyEvent* event) {
  if (isActivationKey(event)) {
    // Accepted before open() runs, since the event and this widget should not be touched once the
    // callback has had its way.
    event->accept();
    open();
    return;
  }
  KitWidget::keyPressEvent(event);
}

// The count is measured first and keeps its full width at the right; the name gets what remains
// and is shortened if it does not fit.
void CoverageLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QuorvelType scale = type();
  const QuorvelTextStyle count = scale.mono(kCoverageStyle.countSize);
  const QString countText = coveragePapersCount(_row.count);
  // Rounded up with one spare pixel, so that rounding cannot cut the count: a text 52.3 wide gets
  // 54.
  const double countWidth = std::ceil(textWidth(countText, count)) + 1;
  QuorvelTextStyle name = scale.sans(kCoverageStyle.nameSize,
                                     {.colour = isHovered() || focusShown() ? tokens().accent : tokens().ink,
                                      .weight = kCoveragePanel.strongWeight});
  // In a link 200 wide with a count of 54 the name has 200 - 54 - 12 = 134. In one narrower than
  // 66 the width stops at 0 rather than turning negative.
  QRectF nameBox(0, 0, std::max(0.0, width() - countWidth - kCoverageStyle.linkGap), height());
  QFont font = name.font();
  font.setUnderline(focusShown());
  // The focus highlight underlines the name in the accent colour.
  if (focusShown()) {
    // The underline lives in the changed copy of the font, not in the name style that paintText()
    // is given, so this branch draws the text itself and has to shorten it too.
    painter.setFont(font);
    painter.setPen(tokens().accent);
    const QString elided = painter.fontMetrics().elidedText(_row.name, Qt::ElideRight, int(nameBox.width()));
    painter.drawText(nameBox, Qt::AlignLeft | Qt::AlignVCenter, elided);
  } else {
    paintText(painter, nameBox, _row.name, name, {Qt::AlignLeft | Qt::AlignVCenter, 1, false});
  }
  paintText(painter, QRectF(width() - countWidth, 0, countWidth, height()), countText, count,
            {Qt::AlignRight | Qt::AlignVCenter, 1, false});
}

// --- the panel -------------------------------------------------------------------------------------

CoveragePanel::CoveragePanel(ProgressController& controller, ProjectSession& session,
                             DesktopServices& services, CoverageActions actions, QWidget* parent)
    : KitWidget(parent),
      _controller(&controller),
      _session(&session),
      _services(services),
      _actions(std::move(actions)),
      _online(services.app().isOnline()) {
  setObjectName(QStringLiteral("coveragePanel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kCoveragePanel.panelMargins);
  column->setSpacing(kCoveragePanel.panelSpacing);
  auto* title = new TextLabel(QStringLiteral("Literature coverage"), coveragePanelTitleStyle);
  title->setAccessibleRole(QAccessible::Heading);
  auto* words = new QVBoxLayout;
  words->setSpacing(kCoveragePanel.headingSpacing);
  words->addWidget(title);
  words->addWidget(
      new TextLabel(QStringLiteral("Counts and reading status for each area."), coverageIntroStyle));
  column->addLayout(words);
  auto* groupings = new QHBoxLayout;
  groupings->setSpacing(kCoverageStyle.groupingSpacing);
  for (const CoverageGrouping& grouping : kCoverageGroupings) {
    const QString value = QString::fromLatin1(grouping.value);
    // Each button's callback holds its own copy of the key, as the loop variable is gone by the
    // time of a click.
    auto* button = new DButton(QString::fromLatin1(grouping.label), guardCallback(this, [this, value] {
                                 if (_controller) startDetached(_controller->setGrouping(value));
                               }));
    button->setHeight(kCoveragePanel.buttonHeight);
    _groupings.append(button);
    groupings->addWidget(button);
  }
  groupings->addStretch(1);
  column->addLayout(groupings);
  // Starts without text because the wording depends on the grouping; rebuild() fills it in.
  _empty = new TextLabel({}, coverageIntroStyle);
  column->addWidget(_empty);
  _rows = new QVBoxLayout;
  _rows->setSpacing(0);
  column->addLayout(_rows);
  _note = new TextLabel(
      QStringLiteral("One paper can belong to several topics or tags. Thin means fewer than half "
                     "the largest area; skimmed remains to read."),
      coverageReadStyle);
  column->addWidget(_note);

  // A new grouping is not applied to the view by the button itself: the highlighted button and the
  // rows follow once the controller signals a change.
  connect(&controller, &ChangeNotifier::changed, this, &CoveragePanel::rebuild);
  // Adding needs the service: the buttons follow the connection, and nothing
  // else of the application.
  connect(&services.app(), &ChangeNotifier::changed, this, [this] {
    // The application object may signal for other reasons, and without this test each of them
    // would throw the rows away and build them again.
    if (_online == _services.app().isOnline()) return;
    // The two values are known to differ here, so flipping the flag brings it level with the
    // application.
    _online = !_online;
    rebuild();
  });
  // The first fill. It has to come last, because rebuild() uses the row layout and both labels
  // without checking that they exist.
  rebuild();
}

QList<CoverageLink*> CoveragePanel::links() const { return findChildren<CoverageLink*>(); }

// The grouping buttons are DButtons as well, so the object name tells them apart; it must stay the
// same as the one set in rowFor().
QList<DButton*> CoveragePanel::addButtons() const {
  QList<DButton*> out;
  for (DButton* button : findChildren<DButton*>()) {
    if (button->objectName() == u"suggestionAdd") out.append(button);
  }
  return out;
}

// Depends in the same way on the object name that rowFor() gives the Explore link.
QList<DLink*> CoveragePanel::exploreLinks() const {
  QList<DLink*> out;
  for (DLink* link : findChildren<DLink*>()) {
    if (link->objectName() == u"exploreArea") out.append(link);
  }
  return out;
}

// Builds one area from top to bottom: link, reading bar and status line for any area, then papers
// or an Explore link for a thin one outside the tag grouping. The box has no parent until
// rebuild() adds it to the row layout. The caller must have checked _controller, which is used
// below without a test.
QWidget* CoveragePanel::rowFor(const ResearchProgress& progress, const ResearchCoverageRow& row, bool mayAdd,
                               bool addEnabled) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(kCoverageStyle.areaMargins);
  column->setSpacing(kCoverageStyle.areaSpacing);
  const LibraryPlace place = coverageLibraryPlace(progress.groupBy, row.name);
  column->addWidget(new CoverageLink(row, guardCallback(this, [this, place] {
                                       if (_actions.openLibrary) _actions.openLibrary(place);
                                     })));
  // An area with 3 of 12 papers read fills a quarter of the bar; a count of 0 gives an empty bar
  // instead of a division by zero.
  column->addWidget(new DProgressBar(row.count > 0 ? double(row.readCount) / double(row.count) : 0.0,
                                     kCoverageStyle.barHeight, {}, {}, std::nullopt, true));
  auto* status = new QHBoxLayout;
  status->addWidget(new TextLabel(QString::number(row.readCount) + QStringLiteral(" read · ") +
                                      QString::number(row.unreadCount) + QStringLiteral(" to read"),
                                  coverageReadStyle),
                    1);
  if (row.thin) {
    auto* thin = new TextLabel(QStringLiteral("Thin area"), coverageThinStyle);
    thin->setWrap(false);
    status->addWidget(thin);
  }
  column->addLayout(status);
  // A thin tag keeps its "Thin area" mark but gets neither papers nor an Explore link.
  if (!row.thin || progress.groupBy == u"tag") return box;
  const QList<ResearchSuggestedPaper> suggestions = coverageSuggestionsFor(progress, row.name);
  if (suggestions.isEmpty()) {
    auto* explore =
        new DLink(QStringLiteral("Explore papers in this area"), guardCallback(this, [this, name = row.name] {
                    if (_controller) _controller->openThinAreaInDiscover(_services, name);
                  }));
    explore->setObjectName(QStringLiteral("exploreArea"));
    explore->setColour(&QuorvelTokens::accentHover);
    explore->setFontSize(kOverviewPanelStyle.captionSize);
    explore->setIcon(icons::arrowUpRight);
    column->addWidget(explore, 0, Qt::AlignLeft);
    return box;
  }
  column->addWidget(new RuleLine);
  column->addWidget(new MonoLabel(QStringLiteral("Cited papers you could add")));
  const auto& adding = _controller->addingSuggestion();
  for (const ResearchSuggestedPaper& paper : suggestions) {
    auto* line = new QHBoxLayout;
    line->setSpacing(kCoverageStyle.suggestionSpacing);
    auto* text = new TextLabel(
        paper.title + QStringLiteral(" · ") + formatCount(paper.citedBy) + QStringLiteral(" citations"),
        coverageSuggestionStyle);
    line->addWidget(text, 1, Qt::AlignVCenter);
    if (mayAdd) {
      // Two separate conditions apply: without the right to add there is no button at all, while a
      // button that cannot work just now stays in its place with an empty action.
      auto* add = new DButton(
          QStringLiteral("Add"),
          addEnabled
              ? Action(guardCallback(this, [this, id = paper.workId] { startDetached(this->add(id)); }))
              : Action());
      add->setObjectName(QStringLiteral("suggestionAdd"));
      add->setHeight(kCoveragePanel.buttonHeight);
      // Only the paper being added looks busy. The other buttons have no action meanwhile, since
      // addEnabled is false while an addition runs.
      add->setBusy(adding == paper.workId);
      // Names the paper, as a screen reader would otherwise read a row of identical "Add" buttons.
      add->setAccessibleName(QStringLiteral("Add ") + paper.title);
      line->addWidget(add, 0, Qt::AlignVCenter);
    }
    column->addLayout(line);
  }
  return box;
}

void CoveragePanel::rebuild() {
  if (!_controller || !_session) return;
  ++_builds;
  const ProgressController& controller = *_controller;
  for (int i = 0; i < _groupings.size(); ++i) {
    _groupings[i]->setVariant(controller.grouping() == QLatin1String(kCoverageGroupings[i].value)
                                  ? DButtonVariant::primary
                                  : DButtonVariant::subtle);
  }
  // Cleared before the early return below, so that old rows also go when there is nothing to show
  // any more.
  clearLayout(_rows);
  const auto& progress = controller.progress();
  // Progress that is not there yet and progress without areas are shown alike.
  const bool none = !progress || progress->coverage.isEmpty();
  _empty->setVisible(none);
  _note->setVisible(!none);
  _empty->setText(
      controller.grouping() == u"tag"
          ? QStringLiteral("No tagged papers yet. Add tags in the library to compare coverage.")
          : QStringLiteral("No detected topics yet. Use tags while metadata processing finishes."));
  if (none) return;
  const auto& project = _session->project();
  const bool mayAdd = projectCan(project, QStringLiteral("library.add"));
  // Needs a project that is not archived, a connection and no addition under way, so papers are
  // added one at a time.
  const bool addEnabled = project && !project->isArchived() && _online && !controller.addingSuggestion();
  for (qsizetype i = 0; i < progress->coverage.size(); ++i) {
    // Rules stand between areas only: three areas get two.
    if (i > 0) _rows->addWidget(new RuleLine);
    _rows->addWidget(rowFor(*progress, progress->coverage[i], mayAdd, addEnabled));
  }
}

// The id is taken by value because the coroutine outlives the call that started it, and the row
// holding the original may be gone by then.
QCoro::Task<> CoveragePanel::add(QString workId) {
  if (!_controller) co_return;
  const OwnerGuard guard(this);
  auto outcome = co_await awaitFor(guard, _controller->addSuggestion(workId));
  // Without an outcome nothing of the panel is touched any more.
  if (!outcome) co_return;
  if (!outcome->ok()) {
    _services.toasts().error(apiErrorMessage(outcome->error()));
    co_return;
  }
  // An open Discover list of this project shows the work as added; none is
  // made for it.
  if (outcome->value() && _session) {
    if (DiscoverController* discover = _session->existingFeature<DiscoverController>())
      discover->recordAdded(workId, *outcome->value());
  }
}

void CoveragePanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset centres a thin border on whole pixels, so it stays sharp and is not cut
  // off at the widget's edge.
  paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCoveragePanel.panelRadius,
           tokens().surface, tokens().borderStrong);
}

}  // namespace quorvel

#include "moc_coverage_panel.cpp"
