// The tablet's overview page over a scripted service: goals, milestone
// ticks while a save runs, coverage bars and the way from a thin area.

#include "ui/progress/progress_screen.h"

#include <gtest/gtest.h>

#include <QAccessibleActionInterface>

#include "data/api/quorvel_api.h"
#include "data/service_test_fixture.h"
#include "design/kit_test_support.h"
#include "features/progress/progress_controller.h"
#include "state/app_host.h"
#include "state/link_target.h"
#include "ui/kit/controls.h"
#include "ui/kit/lists.h"
#include "ui/kit/pressable.h"
#include "ui/shell/tablet_chrome.h"
#include "widgets/display.h"
#include "widgets/text_label.h"

namespace quorvel {
namespace {

using test::FixtureReply;

// Stands in for the app shell and keeps what the tests assert on: the error messages and the
// opened targets. The remaining calls do nothing or give a fixed answer.
class ProgressTestHost final : public AppHost {
 public:
  void open(const LinkTarget& target) override { opened << target; }
  bool openWeb(const QUrl&) override { return true; }
  void showMessage(const QString& text, const MessageOptions& options) override {
    // A message without the error flag leaves no trace here, so a check on errors says nothing
    // about ordinary notices.
    if (options.error) errors << text;
  }
  void notify(const QString&, const QString&, bool) override {}
  void copyText(const QString&) override {}
  void shareText(const QString&) override {}
  QCoro::Task<std::optional<QString>> saveFile(QString, QByteArray, QStringList) override {
    co_return std::nullopt;
  }
  QStringList errors;
  QList<LinkTarget> opened;
};

// The goals cover separate cases: g1 has one of two milestones done, g2 is overdue with a date, g3
// has a target of 0, g4 is overdue with no milestones and no date, and g5 is completed and must
// not show. The coverage counts 10, 1 and 0 give a full bar, a tenth and the floor.
const char* kProgressBody = R"({"summary":{},"goals":[
  {"id":"g1","title":"Chapter","kind":"milestones","status":"active",
   "milestones":[{"id":"m1","title":"Outline","completed":true},{"id":"m2","title":"Draft","completed":false}]},
  {"id":"g2","title":"Read the core","kind":"papers_read","status":"overdue","current":3,"target":8,
   "due_date":"2026-03-05T00:00:00Z"},
  {"id":"g3","title":"Summaries","kind":"papers_summarized","status":"active","current":2,"target":0,
   "due_date":"2026-04-01T00:00:00Z"},
  {"id":"g4","title":"Appendix","kind":"milestones","status":"overdue","milestones":[]},
  {"id":"g5","title":"Done already","kind":"papers_added","status":"completed","current":9,"target":9}],
  "group_by":"topic","coverage":[
  {"name":"Notation","count":10,"read_count":5,"thin":false},
  {"name":"Pseudocode","count":1,"read_count":0,"thin":true},
  {"name":"Empty","count":0,"read_count":0,"thin":false}]})";

// Gathers texts that would show if root were shown. Plain labels come first and section labels and
// badges after them, so the order is not that of the screen; callers test with contains().
QStringList progressTexts(const QWidget* root) {
  QStringList texts;
  for (const TextLabel* label : root->findChildren<TextLabel*>())
    if (label->isVisibleTo(root)) texts << label->text();
  // These two widget types are not TextLabels, so their text is read through the accessible name.
  for (const KitWidget* widget : root->findChildren<KitWidget*>())
    if ((qobject_cast<const TSectionLabel*>(widget) || qobject_cast<const TBadge*>(widget)) &&
        widget->isVisibleTo(root))
      texts << widget->accessibleFallbackName();
  return texts;
}

class ProgressScreenTest : public test::ServiceTest {
 protected:
  // The reply is set before a screen exists. A test that wants another one calls on() again for
  // the same path before it opens the page.
  void SetUp() override {
    kit.SetUp();
    service.on("GET", api("/projects/p1/progress"), FixtureReply::json(200, kProgressBody));
  }
  // The screen works on the controller, so it goes first, then the controller is disposed, then
  // the kit is torn down.
  void TearDown() override {
    screen.reset();
    controller.dispose();
    kit.TearDown();
  }
  ProgressScreen& open(int width = 1024) {
    screen = std::make_unique<ProgressScreen>(controller, host);
    screen->resize(width, 1366);
    screen->show();
    // columns() stays null until a body with loaded data was built, so this waits for the load as
    // well as the page. EXPECT is used because ASSERT cannot return from a function that has a
    // result.
    EXPECT_TRUE(test::waitUntil([&] {
      QCoreApplication::processEvents();
      return screen->columns() != nullptr;
    })) << controller.error().value_or("no error").toStdString();
    QCoreApplication::processEvents();
    return *screen;
  }
  std::size_t loads() const { return service.requestsTo(api("/projects/p1/progress")).size(); }

  test::KitSetup kit;
  ProgressTestHost host;
  QuorvelApi quorvelApi{client};
  // Declared after the api it uses and before the screen that uses it: members are destroyed in
  // reverse order.
  ProgressController controller{quorvelApi, "p1"};
  std::unique_ptr<ProgressScreen> screen;
};

TEST_F(ProgressScreenTest, ShowsActiveGoalsWithTheirCaptionsBadgesAndBars) {
  open();
  const QStringList texts = progressTexts(screen.get());
  // The two are g2 and g4.
  EXPECT_TRUE(texts.contains("Goals · 2 overdue")) << texts.join('|');
  EXPECT_FALSE(texts.contains("Done already"));
  EXPECT_TRUE(texts.contains("1 / 2 MILESTONES"));
  EXPECT_TRUE(texts.contains("0 / 0 MILESTONES"));
  // An overdue counting goal: its badge and bar, not its numbers nor its due line.
  EXPECT_TRUE(texts.contains("OVERDUE · 5 MAR"));
  // contains() compares whole strings, so the dated badge of g2 cannot satisfy this check.
  EXPECT_TRUE(texts.contains("OVERDUE"));  // the milestone goal without a date
  EXPECT_FALSE(texts.contains("3 / 8"));
  EXPECT_FALSE(texts.contains("Due 5 Mar 2026"));
  EXPECT_TRUE(texts.contains("2 / 0"));
  EXPECT_TRUE(texts.contains("Due 1 Apr 2026"));
  EXPECT_TRUE(texts.contains("Reading coverage · Topics"));
  // Goal bars are told from the coverage bars by their height of 8. Just the two counting goals
  // give one: 3 of 8 is 0.375, and the target of 0 must not divide.
  QList<double> goalBars;
  for (const DProgressBar* bar : screen->findChildren<DProgressBar*>())
    if (bar->height() == 8 || bar->sizeHint().height() == 8) goalBars << bar->value();
  EXPECT_EQ(goalBars, (QList<double>{3.0 / 8.0, 0.0}));  // a target of 0 is an empty bar
}

TEST_F(ProgressScreenTest, CoverageBarsCompareSizesWithAFloorAndOnlyThinAreasLeadToDiscover) {
  open();
  const auto& bars = screen->coverageBars();
  ASSERT_EQ(bars.size(), 3);
  // A scale is the area's count over the largest count: 10/10 is 1, 1/10 is 0.1, and 0/10 is
  // lifted to the floor of 0.02. The value inside the bar is the share read, 5/10 for the first
  // and 0 for an area with no papers.
  EXPECT_DOUBLE_EQ(bars.at(0).scale, 1.0);
  EXPECT_DOUBLE_EQ(bars.at(0).bar->value(), 0.5);
  EXPECT_DOUBLE_EQ(bars.at(1).scale, 0.1);
  EXPECT_DOUBLE_EQ(bars.at(2).scale, 0.02);
  EXPECT_DOUBLE_EQ(bars.at(2).bar->value(), 0.0);
  // The drawn bars follow their scales.
  EXPECT_NEAR(double(bars.at(1).bar->width()) / bars.at(0).bar->width(), 0.1, 0.02);
  // The floor has to survive rounding to pixels, so that an empty area still shows a bar.
  EXPECT_GT(bars.at(2).bar->width(), 0);

  ASSERT_EQ(screen->thinAreaLinks().size(), 1);
  screen->thinAreaLinks().at(0)->doAccessibleAction(QAccessibleActionInterface::pressAction());
  ASSERT_EQ(host.opened.size(), 1);
  // The area's name travels as the detail of the target.
  EXPECT_EQ(std::get<ProjectTarget>(host.opened.at(0)),
            (ProjectTarget{.projectId = "p1", .area = ProjectArea::discover, .detail = "Pseudocode"}));
}

// With a largest count of 0 there is nothing to divide by, and both bars must still come out at
// 0.02. The heading is a bare "Goals" because nothing is overdue.
TEST_F(ProgressScreenTest, AllZeroCoverageStillDrawsTheFloorAndAllCompletedGoalsSayNoGoals) {
  service.on("GET", api("/projects/p1/progress"), FixtureReply::json(200, R"({"summary":{},"goals":[
    {"id":"g5","title":"Done","kind":"papers_added","status":"completed"}],
    "coverage":[{"name":"A","count":0},{"name":"B","count":0}]})"));
  open();
  const QStringList texts = progressTexts(screen.get());
  EXPECT_TRUE(texts.contains("No goals yet"));
  EXPECT_TRUE(texts.contains("Goals"));
  ASSERT_EQ(screen->coverageBars().size(), 2);
  for (const auto& bar : screen->coverageBars()) EXPECT_DOUBLE_EQ(bar.scale, 0.02);
}

TEST_F(ProgressScreenTest, ChecksWaitWhileASaveRunsAndARefusedSaveSpringsBackAndSaysWhy) {
  service.on("PATCH", api("/projects/p1/goals/g1/milestones/m2"),
             FixtureReply::json(409, R"({"error":{"message":"The goal changed meanwhile."}})"));
  open();
  ASSERT_EQ(screen->checkRows().size(), 2);
  // The task starts running when it is called, so holding it without awaiting lets the test look
  // at the page in the middle of the save.
  QCoro::Task<> saving = screen->toggleMilestone("g1", "m2", true);
  // The event rounds give a queued rebuild its turn; the assertion after them makes sure the save
  // has not already ended.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  ASSERT_TRUE(controller.saving());
  // The rows are asked for again at each look, since a rebuild may have replaced them.
  for (TCheckRow* check : screen->checkRows()) EXPECT_FALSE(check->isEnabled()) << "while saving";
  EXPECT_TRUE(screen->checkRows().at(1)->value()) << "the tick shows at once";
  test::await(std::move(saving));
  // An enabled row shows that the page has caught up with the end of the save; only then is the
  // tick's return worth checking.
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !controller.saving() && screen->checkRows().size() == 2 && screen->checkRows().at(0)->isEnabled();
  }));
  EXPECT_FALSE(screen->checkRows().at(1)->value());
  // Comparing the whole list also catches a message that is said twice.
  EXPECT_EQ(host.errors, QStringList{"The goal changed meanwhile."});
}

TEST_F(ProgressScreenTest, AFailedFirstLoadOffersRetryAndALaterFailureKeepsWhatWasShown) {
  service.on("GET", api("/projects/p1/progress"),
             FixtureReply::json(500, R"({"error":{"message":"Resting."}})"));
  screen = std::make_unique<ProgressScreen>(controller, host);
  screen->resize(1024, 1366);
  screen->show();
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return !controller.loading() && progressTexts(screen.get()).contains("Progress could not load");
  }));
  service.on("GET", api("/projects/p1/progress"), FixtureReply::json(200, kProgressBody));
  // The button is found by its label and pressed through its accessible action, which needs no
  // pointer position.
  for (TButton* button : screen->findChildren<TButton*>())
    if (button->label() == "Retry") button->doAccessibleAction(QAccessibleActionInterface::pressAction());
  ASSERT_TRUE(test::waitUntil([&] {
    QCoreApplication::processEvents();
    return screen->columns() != nullptr;
  }));
  service.on("GET", api("/projects/p1/progress"),
             FixtureReply::json(500, R"({"error":{"message":"Resting."}})"));
  // The second failure is brought on through the controller, with the page already showing goals.
  test::await(controller.load());
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_NE(screen->columns(), nullptr);
  EXPECT_TRUE(progressTexts(screen.get()).contains("Goals · 2 overdue"));

  // The page made again over the same controller shows it without asking.
  const std::size_t before = loads();
  // The old page is gone before the new one is made, while the controller keeps its data.
  screen.reset();
  screen = std::make_unique<ProgressScreen>(controller, host);
  // No events run in between, so the columns must already be built by the constructor.
  EXPECT_NE(screen->columns(), nullptr);
  EXPECT_EQ(loads(), before);
}

}  // namespace
}  // namespace quorvel
