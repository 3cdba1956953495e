/*
 * Checks relativeWhen around the limits of its units, and the height of ReaderDialogFrame in a
 * short and a tall window. The time cases are a table run against one fixed `now`, so the clock
 * plays no part. The frame tests open a real dialog, let pending events run, measure the frame,
 * then close the route and await the task so that it ends before its window goes out of scope.
 */
#include "desktop/pages/reader/reader_format.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

#include "design/kit_test_support.h"
#include "desktop/pages/reader/reader_dialog_frame.h"
#include "test_support.h"
#include "widgets/modal_route.h"

namespace quorvel {
namespace {

// `name` becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores. A negative `secondsAgo` puts the time ahead of `now`.
struct WhenCase {
  const char* name;
  qint64 secondsAgo;
  const char* expected;
};

class RelativeWhenTest : public ::testing::TestWithParam<WhenCase> {};

TEST_P(RelativeWhenTest, CountsWholeUnitsByTruncation) {
  const QDateTime now = QDateTime::fromString(QStringLiteral("2026-03-01T12:00:00Z"), Qt::ISODate);
  const QDateTime then = now.addSecs(-GetParam().secondsAgo);
  EXPECT_EQ(relativeWhen(then, now), QString::fromUtf8(GetParam().expected));
}

constexpr qint64 kMinute = 60;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

// Several cases sit on either side of a limit: 27 days are 27 / 7 = 3 weeks and 28 the first
// month; 359 days are 11 months and 360 the first year.
INSTANTIATE_TEST_SUITE_P(
    Times, RelativeWhenTest,
    ::testing::Values(WhenCase{"Now", 0, "just now"}, WhenCase{"FiftyNineSeconds", 59, "just now"},
                      WhenCase{"Ahead", -3 * kHour, "just now"}, WhenCase{"OneMinute", 60, "1 minute ago"},
                      WhenCase{"AlmostTwoMinutes", 119, "1 minute ago"},
                      WhenCase{"AlmostADay", 23 * kHour + 59 * kMinute, "23 hours ago"},
                      WhenCase{"OneDay", kDay, "1 day ago"}, WhenCase{"SixDays", 6 * kDay, "6 days ago"},
                      WhenCase{"OneWeek", 7 * kDay, "1 week ago"},
                      WhenCase{"TwentySevenDays", 27 * kDay, "3 weeks ago"},
                      WhenCase{"TwentyEightDays", 28 * kDay, "1 month ago"},
                      WhenCase{"SixtyDays", 60 * kDay, "2 months ago"},
                      WhenCase{"ThreeFiftyNineDays", 359 * kDay, "11 months ago"},
                      WhenCase{"ThreeSixtyDays", 360 * kDay, "1 year ago"},
                      WhenCase{"TwoYears", 730 * kDay, "2 years ago"}),
    [](const auto& tp) { return std::string(tp.param.name); });

class ReaderDialogFrameTest : public test::KitTest {};

TEST_F(ReaderDialogFrameTest, CardStopsShortOfAShortWindowAndItsBodyScrolls) {
  QWidget window;
  window.resize(1000, 500);
  window.show();
  auto task = showReaderDialog<bool>(&window, [](ModalRoute&) {
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    // Forty lines of 30 pixels need at least 1200, far more than the window's 500, so the body has
    // to scroll.
    for (int i = 0; i < 40; ++i) {
      auto* line = new QWidget;
      line->setFixedHeight(30);
      column->addWidget(line);
    }
    return new ReaderDialogFrame(QStringLiteral("Export notes"), QStringLiteral("A subtitle"), body,
                                 new QWidget, 820);
  });
  QCoreApplication::processEvents();
  const auto routes = ModalRoute::openRoutes();
  // last() needs a list that is not empty, so the test stops here if no dialog opened.
  ASSERT_FALSE(routes.isEmpty());
  auto* frame = qobject_cast<ReaderDialogFrame*>(routes.last()->content());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->width(), 820);
  // The window's 500 less the frame's margin of 48.
  EXPECT_LE(frame->height(), 452);
  EXPECT_GT(frame->scrollArea()->verticalScrollBar()->maximum(), 0) << "the body scrolls";
  routes.last()->close();
  test::await(std::move(task));
}

// The cap here is 800 - 48 = 752, so a height under 200 can only come from the content. The null
// footer also covers a frame without one.
TEST_F(ReaderDialogFrameTest, CardShrinksToShortContent) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  auto task = showReaderDialog<bool>(&window, [](ModalRoute&) {
    auto* body = new QWidget;
    body->setFixedHeight(60);
    return new ReaderDialogFrame(QStringLiteral("Highlight colours"), QStringLiteral("Names"), body, nullptr,
                                 520);
  });
  QCoreApplication::processEvents();
  auto* frame = qobject_cast<ReaderDialogFrame*>(ModalRoute::openRoutes().last()->content());
  ASSERT_NE(frame, nullptr);
  EXPECT_LT(frame->height(), 200);
  EXPECT_EQ(frame->scrollArea()->verticalScrollBar()->maximum(), 0);
  ModalRoute::openRoutes().last()->close();
  test::await(std::move(task));
}

}  // namespace
}  // namespace quorvel
