// The phone and tablet paper lists: rows added without losing the place,
// the next page asked for near the end, and opening a paper by tap or key.

#include <QPointer>
#include <QScrollBar>
#include <QScroller>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "design/kit_test_support.h"
#include "test_support.h"
#include "ui/library/mobile_paper_list.h"
#include "ui/library/pull_to_refresh.h"

namespace quorvel::test {
namespace {

QList<Paper> mobilePaperListPapers(int from, int count) {
  QList<Paper> papers;
  for (int i = from; i < from + count; ++i)
    papers.append(Paper::fromJson(Json{{"id", i}, {"title", "Paper " + std::to_string(i)}}));
  return papers;
}

class MobilePaperListTest : public KitTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    KitTest::SetUp();
    applyApplicationTheme(buildQuorvelTheme(QuorvelTokens::light(), true));
    list = std::make_unique<MobilePaperList>(GetParam());
    list->resize(GetParam() ? 1366 : 390, GetParam() ? 1024 : 844);
    list->setNearEndHandler([this] { ++nearEnd; });
    list->setOpenHandler([this](const Paper& paper) { opened.append(paper.id()); });
    list->show();
    QCoreApplication::processEvents();
  }
  void TearDown() override {
    list.reset();
    applyApplicationTheme(nullptr);
    KitTest::TearDown();
  }

  std::unique_ptr<MobilePaperList> list;
  int nearEnd = 0;
  QList<qint64> opened;
};

TEST_P(MobilePaperListTest, TheNextPageIsAskedForWithinFourHundredPixelsOfTheEndOnly) {
  const QList<Paper> first = mobilePaperListPapers(0, 200);
  list->papers().setPapers(first, {});
  QCoreApplication::processEvents();
  QScrollBar* bar = list->verticalScrollBar();
  ASSERT_GT(bar->maximum(), 2 * MobilePaperList::kLoadAhead);
  nearEnd = 0;
  bar->setValue(bar->maximum() - MobilePaperList::kLoadAhead - 50);
  EXPECT_EQ(nearEnd, 0) << "still far from the end";
  bar->setValue(bar->maximum() - MobilePaperList::kLoadAhead + 10);
  EXPECT_GE(nearEnd, 1);

  // The page arrives: rows are added, the place is kept, and the list asks
  // again only when the new end comes near.
  const int place = bar->value();
  const int asked = nearEnd;
  QList<Paper> more = first;
  more.append(mobilePaperListPapers(200, 100));
  QSignalSpy reset(&list->papers(), &QAbstractItemModel::modelReset);
  list->papers().setPapers(more, {});
  QCoreApplication::processEvents();
  EXPECT_EQ(reset.count(), 0);
  EXPECT_EQ(list->papers().rowCount(), 300);
  EXPECT_EQ(bar->value(), place);
  EXPECT_EQ(nearEnd, asked);
}

TEST_P(MobilePaperListTest, AShortListAsksAtOnceSoATallWindowFills) {
  list->papers().setPapers(mobilePaperListPapers(0, 2), {});
  QCoreApplication::processEvents();
  EXPECT_GE(nearEnd, 1);
}

TEST_P(MobilePaperListTest, TapAndReturnOpenThePaperAndAChangedListIsReplaced) {
  list->papers().setPapers(mobilePaperListPapers(0, 20), {});
  QCoreApplication::processEvents();
  const QRect second = list->visualRect(list->model()->index(1, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
  list->setCurrentIndex(list->model()->index(3, 0));
  QTest::keyClick(list.get(), Qt::Key_Return);
  EXPECT_EQ(opened, (QList<qint64>{1, 3}));

  // Another folder: different papers, the whole list replaced.
  QSignalSpy reset(&list->papers(), &QAbstractItemModel::modelReset);
  list->papers().setPapers(mobilePaperListPapers(50, 3), {51});
  EXPECT_EQ(reset.count(), 1);
  EXPECT_EQ(list->papers().rowCount(), 3);
  EXPECT_TRUE(list->model()->index(1, 0).data(MobilePaperModel::KeptOfflineRole).toBool());
  EXPECT_FALSE(list->model()->index(0, 0).data(MobilePaperModel::KeptOfflineRole).toBool());
}

// A finger or a mouse: a tap opens the paper under it; a drag up the list
// scrolls it and opens nothing, though it was let go over a card.
TEST_P(MobilePaperListTest, ATapOpensAPaperAndADragScrollsWithoutOpeningOne) {
  static QPointingDevice* finger = QTest::createTouchDevice();
  list->papers().setPapers(mobilePaperListPapers(0, 60), {});
  QCoreApplication::processEvents();
  QWidget* viewport = list->viewport();
  QScrollBar* bar = list->verticalScrollBar();
  for (const bool touch : {false, true}) {
    SCOPED_TRACE(touch ? "finger" : "mouse");
    bar->setValue(0);
    opened.clear();
    const QPoint on = list->visualRect(list->model()->index(2, 0)).center();
    if (touch) {
      QTest::touchEvent(viewport, finger).press(0, on, viewport);
      QTest::touchEvent(viewport, finger).release(0, on, viewport);
    } else {
      QTest::mouseClick(viewport, Qt::LeftButton, {}, on);
    }
    EXPECT_EQ(opened, QList<qint64>{2});

    opened.clear();
    // Inside the offscreen screen (800 × 600), where touches find the window.
    const QPoint from(viewport->width() / 2, 500);
    if (touch) {
      QTest::touchEvent(viewport, finger).press(0, from, viewport);
    } else {
      QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    }
    for (int step = 1; step <= 10; ++step) {
      const QPoint at = from - QPoint(0, step * 30);
      if (touch) {
        QTest::touchEvent(viewport, finger).move(0, at, viewport);
      } else {
        QTest::mouseMove(viewport, at);
      }
    }
    const QPoint last = from - QPoint(0, 300);
    if (touch) {
      QTest::touchEvent(viewport, finger).release(0, last, viewport);
    } else {
      QTest::mouseRelease(viewport, Qt::LeftButton, {}, last);
    }
    EXPECT_TRUE(waitUntil([&] { return bar->value() > 0; })) << "the list followed the drag";
    EXPECT_TRUE(opened.isEmpty());
    QScroller::scroller(viewport)->stop();
  }
}

// Every row is as tall as a two-line title needs. A one-line title's meta
// line sits under it and the spare room goes above and below the texts, so
// no row shows an empty line between its title and its meta line.
TEST_P(MobilePaperListTest, AOneLineTitleKeepsItsMetaUnderItInRowsOfOneHeight) {
  QList<Paper> papers;
  papers.append(Paper::fromJson(Json{{"id", 1}, {"title", "Graphs"}, {"year", 2024}}));
  papers.append(Paper::fromJson(
      Json{{"id", 2},
           {"title",
            "A rather long title about graph neural networks on molecules that needs a second line "
            "of text in the row even on the widest tablet list we show"},
           {"year", 2024}}));
  list->resize(390, 844);
  list->papers().setPapers(papers, {});
  QCoreApplication::processEvents();
  const QImage shot = list->viewport()->grab().toImage();
  const QColor surface = QuorvelTokens::of(list.get()).surface;
  const auto blank = [&](int x0, int x1, int y) {
    for (int x = x0; x <= x1; ++x) {
      const QColor c = shot.pixelColor(x, y);
      if (std::abs(c.red() - surface.red()) + std::abs(c.green() - surface.green()) +
              std::abs(c.blue() - surface.blue()) >
          24)
        return false;
    }
    return true;
  };
  const QRect one = list->visualRect(list->model()->index(0, 0));
  const QRect two = list->visualRect(list->model()->index(1, 0));
  EXPECT_EQ(one.height(), two.height()) << "one height for every row";
  for (const QRect& row : {one, two}) {
    // Inside the card's border, left of the counts' right-hand marks.
    const int x0 = row.left() + MobilePaperDelegate::kCardSide + 8;
    const int x1 = row.left() + row.width() / 2;
    const int top = row.top() + 2;
    const int bottom = row.bottom() - (GetParam() ? 2 : MobilePaperDelegate::kCardGap + 2);
    int first = -1;
    int last = -1;
    int widestGap = 0;
    int gap = 0;
    for (int y = top; y <= bottom; ++y) {
      if (blank(x0, x1, y)) {
        ++gap;
        continue;
      }
      if (first < 0) first = y;
      if (first >= 0 && last >= 0) widestGap = std::max(widestGap, gap);
      last = y;
      gap = 0;
    }
    ASSERT_GE(first, 0) << "the row draws its texts";
    const int titleLine = QFontMetrics(list->font()).height();
    EXPECT_LT(widestGap, titleLine) << "no empty line inside the row's texts";
    EXPECT_NEAR(first - top, bottom - last, 8) << "the texts sit in the middle of the row";
  }
}

// The phone list goes with its pull attached: while it is destroyed its
// viewport still takes events (a child of the viewport let go of, as a
// kinetic scroller's is), and the pull must not read the list, half
// destroyed by then, as a scroll area.
TEST_P(MobilePaperListTest, TheListDestroyedWithItsPullAttachedIsNotReadHalfDestroyed) {
  auto* pull = new PullToRefresh(*list, []() -> QCoro::Task<> { co_return; });
  QWidget* viewport = list->viewport();
  auto* companion = new QObject(viewport);
  QObject::connect(viewport, &QObject::destroyed, companion, [companion] { delete companion; });
  const QPointer<PullToRefresh> watched(pull);
  list.reset();
  EXPECT_TRUE(watched.isNull()) << "the pull went with the list";
}

INSTANTIATE_TEST_SUITE_P(Forms, MobilePaperListTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& form) {
                           return form.param ? "TabletRows" : "PhoneCards";
                         });

}  // namespace
}  // namespace quorvel::test
