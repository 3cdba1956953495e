/*
 * Shows a project's goals beside its reading coverage and saves ticked milestones. Each change
 * notice from the controller goes through queueRebuild, which gathers several into one rebuild,
 * and the whole page body is then made anew for the loaded, loading or failed state. A tick
 * travels the other way, from its row through toggleMilestone to the controller, and a failure
 * comes back as a message. _columns, _bars and _thinLinks point into the current body, so they are
 * reset with every rebuild.
 */
#include "ui/progress/progress_screen.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "data/api_exception.h"
#include "data/async/owner_guard.h"
#include "data/async/start_detached.h"
#include "design/icons.h"
#include "features/progress/progress_controller.h"
#include "features/progress/progress_format.h"
#include "state/app_host.h"
#include "ui/kit/columns.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "ui/shell/tablet_chrome.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {

namespace {

// A card in the surface colour, radius 12, 14 inside; its border takes the
// given colour.
class ProgressCard : public KitWidget {
 public:
  // The reference is kept rather than a finished colour, so each paint resolves the border from
  // the tokens of that moment.
  explicit ProgressCard(ColourRef border) : _border(border) {
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(14, 14, 14, 14);
    _column->setSpacing(0);
  }
  [[nodiscard]] QVBoxLayout* column() const { return _column; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the outline on pixel centres, so a one-pixel line is neither
    // smeared over two pixels nor cut off at the edge.
    paintBox(painter, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, tokens().surface,
             _border.resolve(tokens()));
  }

 private:
  QVBoxLayout* _column;
  ColourRef _border;
};

// A bar that takes `scale` of the row's width, at the left.
QWidget* progressScaledBar(DProgressBar* bar, double scale) {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  // Layout stretch takes whole numbers, so the scale is counted in thousandths: 0.25 gives the bar
  // 250 and the empty space 750. At 1.0 the bar has the row to itself.
  const int share = int(std::lround(scale * 1000));
  line->addWidget(bar, share);
  if (share < 1000) line->addStretch(1000 - share);
  return row;
}

std::optional<QDate> progressDueDate(const ResearchGoal& goal) {
  if (!goal.dueDate) return std::nullopt;
  return goal.dueDate->date();
}

}  // namespace

ProgressScreen::ProgressScreen(ProgressController& controller, AppHost& host, QWidget* parent)
    : KitWidget(parent), _controller(&controller), _host(host) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  _page =
      new TabletPage(QStringLiteral("Overview"),
                     QStringLiteral("Your goals for this project, and how much of each topic you have read."),
                     nullptr, 1120, this);
  layout->addWidget(_page);
  // Connected before the load starts, so a change signalled during that call is not missed. The
  // rebuild it queues runs from the event loop, after the constructor has finished.
  connect(&controller, &ChangeNotifier::changed, this, &ProgressScreen::queueRebuild);
  // A progress loaded earlier shows at once, without a new request.
  if (!controller.progress() && !controller.loading()) startDetached(controller.load());
  // Fills the page at once with whatever state the controller is in; later changes arrive through
  // queueRebuild.
  rebuild();
}

// The ids are taken by value because the coroutine can outlive the caller's strings while the save
// is under way.
QCoro::Task<> ProgressScreen::toggleMilestone(QString goalId, QString milestoneId, bool done) {
  if (!_controller) co_return;
  // Made before the wait, as the screen may be destroyed during it. The guard must be tested first
  // afterwards: _host is a member and can be used only while the screen exists.
  const OwnerGuard guard(this);
  auto saving = _controller->toggleMilestone(goalId, milestoneId, done);
  // A failed save comes back as a value here, so it can be shown to the user instead of ending the
  // detached task with an exception.
  const Outcome<> saved = co_await capture(std::move(saving));
  // The controller's reload has already put the tick back; say why.
  if (guard && !saved) _host.showMessage(apiErrorMessage(saved.error()), {.error = true});
}

// Searched for on each call. The rows belong to the body of the moment, so fetch them again after
// a rebuild instead of keeping the pointers.
QList<TCheckRow*> ProgressScreen::checkRows() const { return _page->findChildren<TCheckRow*>(); }

void ProgressScreen::queueRebuild() {
  // Several changes before the next turn of the event loop share one rebuild.
  if (_rebuildQueued) return;
  _rebuildQueued = true;
  // The delay also lets a row or button finish its callback before the body it sits in is
  // replaced. With this as the context, the timer does nothing once the screen is destroyed.
  QTimer::singleShot(0, this, [this] {
    // Cleared before the rebuild, so a change signalled while it runs queues another one instead
    // of being lost.
    _rebuildQueued = false;
    rebuild();
  });
}

void ProgressScreen::rebuild() {
  // Reset before the body is replaced, because these point to widgets inside the old one. Without
  // a controller they stay empty.
  _columns = nullptr;
  _bars.clear();
  _thinLinks.clear();
  if (!_controller) {
    _page->setBody(new TNoProject);
    return;
  }
  _page->setBody(buildBody());
}

// Needs a controller, which rebuild has checked. Progress is tested before loading, so as long as
// there is progress to show, a reload does not swap it for the spinner.
QWidget* ProgressScreen::buildBody() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (_controller->progress()) {
    _columns =
        new TTwoColumns(buildGoals(), buildCoverage(), {.breakpoint = 640, .columnGap = 24, .stackGap = 22});
    column->addWidget(_columns);
  } else if (_controller->loading()) {
    column->addSpacing(40);
    column->addWidget(new DSpinner(20, 2), 0, Qt::AlignHCenter);
  } else {
    // Reached when there is neither progress nor a load under way. The text is the controller's
    // error, or empty when it has none.
    column->addSpacing(24);
    ProgressController* controller = _controller;
    auto* retry = new TButton(QStringLiteral("Retry"), [controller] { startDetached(controller->load()); },
                              {.height = 44});
    column->addWidget(new TEmpty(icons::circleAlert, QStringLiteral("Progress could not load"),
                                 _controller->error().value_or(QString()), retry));
  }
  column->addStretch(1);
  return body;
}

QWidget* ProgressScreen::buildGoals() {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  const QList<ResearchGoal> goals = _controller->activeGoals();
  column->addWidget(new TSectionLabel(goalsSectionLabel(goals), QMargins(4, 0, 4, 0)));
  if (goals.isEmpty()) {
    column->addWidget(new TEmpty(icons::circleAlert, QStringLiteral("No goals yet"),
                                 QStringLiteral("Set a target or a milestone checklist on the web.")));
    return block;
  }
  // Read once, so all check rows of this build are enabled or disabled together.
  const bool saving = _controller->saving();
  for (const ResearchGoal& goal : goals) {
    const bool overdue = goal.status == GoalStatus::overdue;
    const bool milestones = goal.kind == GoalKind::milestones;
    auto* card =
        new ProgressCard(overdue ? ColourRef(&QuorvelTokens::danger) : ColourRef(&QuorvelTokens::border));
    auto* header = new QHBoxLayout;
    header->setSpacing(10);
    auto* title = new TextLabel(goal.title, [](const QuorvelType& t) { return t.sans(15, {.weight = 600}); });
    title->setWrap(true);
    header->addWidget(title, 1);
    // Being overdue takes precedence: an overdue goal shows the badge in place of its count,
    // whatever its kind. A milestone goal that is not overdue shows nothing here, since its count
    // stands below the list.
    if (overdue) {
      header->addWidget(new TBadge(overdueBadgeLabel(progressDueDate(goal)), TBadgeTone::danger, 22), 0,
                        Qt::AlignTop);
    } else if (!milestones) {
      header->addWidget(
          new TextLabel(QString::number(goal.current) + QStringLiteral(" / ") + QString::number(goal.target),
                        [](const QuorvelType& t) { return t.mono(12, {.height = 1.0, .weight = 600}); }),
          0, Qt::AlignTop);
    }
    card->column()->addLayout(header);
    if (milestones) {
      card->column()->addSpacing(8);
      // The callback outlives the local goal list, so it captures its own copies of the ids, not
      // references into the list.
      const QString goalId = goal.id;
      for (const ResearchMilestone& milestone : goal.milestones) {
        const QString milestoneId = milestone.id;
        auto* check =
            new TCheckRow(milestone.title, milestone.completed, [this, goalId, milestoneId](bool done) {
              startDetached(toggleMilestone(goalId, milestoneId, done));
            });
        // One goal change is saved at a time.
        check->setEnabled(!saving);
        card->column()->addWidget(check);
      }
      card->column()->addSpacing(2);
      card->column()->addWidget(new TextLabel(
          milestoneCountLabel(goal), [](const QuorvelType& t) { return t.mono(11, {.height = 1.0}); }));
    } else {
      card->column()->addSpacing(10);
      // A target of zero gives an empty bar instead of a division by zero. Going past the target
      // fills the bar and no more: 3 of 4 gives 0.75, 5 of 4 gives 1.0, while the header still
      // says "5 / 4".
      const double value =
          goal.target > 0 ? std::clamp(double(goal.current) / double(goal.target), 0.0, 1.0) : 0.0;
      card->column()->addWidget(new DProgressBar(value, 8));
      // An overdue goal has already passed its date to the badge, so it is not repeated under the
      // bar.
      if (!overdue && goal.dueDate) {
        card->column()->addSpacing(6);
        card->column()->addWidget(new TextLabel(dueDateLabel(goal.dueDate->date()), [](const QuorvelType& t) {
          return t.sans(12.5, {.colour = t.tokens().inkTertiary});
        }));
      }
    }
    column->addWidget(card);
  }
  return block;
}

QWidget* ProgressScreen::buildCoverage() {
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  // Dereferenced without a check: buildBody calls this only when progress is present.
  const ResearchProgress& progress = *_controller->progress();
  column->addWidget(new TSectionLabel(coverageSectionLabel(_controller->grouping()), QMargins(4, 0, 4, 0)));
  const QList<ResearchCoverageRow>& rows = progress.coverage;
  if (rows.isEmpty()) {
    auto* none = new TextLabel(QStringLiteral("Nothing to show for this grouping yet."),
                               [](const QuorvelType& t) { return t.small(); });
    none->setContentsMargins(0, 4, 0, 4);
    column->addWidget(none);
    return block;
  }
  // Starts at 1 so that the division below also works when every count is zero. With counts 200
  // and 50 the bars take 1.0 and 0.25 of the width; a count of 1 would give 0.005 and is raised to
  // 0.02 to stay visible.
  qint64 largest = 1;
  for (const ResearchCoverageRow& row : rows) largest = std::max(largest, row.count);
  auto* card = new ProgressCard(&QuorvelTokens::border);
  card->column()->setSpacing(14);
  ProgressController* controller = _controller;
  AppHost* host = &_host;
  for (const ResearchCoverageRow& row : rows) {
    auto* area = new QWidget;
    auto* lines = new QVBoxLayout(area);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(6);
    auto* top = new QHBoxLayout;
    auto* name = new TextLabel(row.name, [](const QuorvelType& t) { return t.sans(14, {.weight = 600}); });
    name->setWrap(true);
    top->addWidget(name, 1);
    top->addWidget(
        new TextLabel(row.readLabel(), [](const QuorvelType& t) { return t.mono(11, {.height = 1.4}); }), 0,
        Qt::AlignTop);
    lines->addLayout(top);
    // The bar's length compares the areas' sizes; its fill shows the share read.
    const double scale = std::clamp(double(row.count) / double(largest), 0.02, 1.0);
    // Measured against the area's own count, not the largest: 20 read of 50 fills 0.4 of that
    // area's bar, however short the bar is. An empty area gives 0.
    const double read = row.count > 0 ? std::clamp(double(row.readCount) / double(row.count), 0.0, 1.0) : 0.0;
    auto* bar = new DProgressBar(read, 10, &QuorvelTokens::accent, &QuorvelTokens::fill);
    _bars.append({bar, scale});
    lines->addWidget(progressScaledBar(bar, scale));
    if (row.thin) {
      auto* label = new TextLabel(kThinAreaLink, [](const QuorvelType& t) {
        return t.sans(13, {.colour = t.tokens().accent, .weight = 600});
      });
      // Copied for the callback, because row refers into the controller's progress, which may have
      // been replaced by the time the link is pressed.
      const QString areaName = row.name;
      auto* link = new TPressable(label, [controller, host, areaName] {
        if (controller) controller->openThinAreaInDiscover(*host, areaName);
      });
      // The visible text is the same on every link; the area's name tells them apart for a screen
      // reader.
      link->setSemanticLabel(kThinAreaLink + QStringLiteral(" ") + areaName);
      link->setMinimumBox(QSizeF(0, 32));
      _thinLinks.append(link);
      lines->addWidget(link, 0, Qt::AlignLeft);
    }
    card->column()->addWidget(area);
  }
  column->addWidget(card);
  return block;
}

}  // namespace quorvel

#include "moc_progress_screen.cpp"
