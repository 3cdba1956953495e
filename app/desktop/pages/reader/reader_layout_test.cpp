#include "desktop/pages/reader/reader_layout.h"

#include <gtest/gtest.h>

#include "desktop/navigation/desktop_route.h"

namespace quorvel {
namespace {

const QString kNotLoaded = "The PDF could not be loaded. Try again, or open the paper from the library.";

Paper paperWith(bool file) {
  return Paper::fromJson(Json{{"id", 7}, {"title", "Graphs"}, {"has_file", file}});
}

TEST(ReaderFailure, ChoosesTheTextAndRetryFromPaperFileAndConnection) {
  struct Case {
    std::optional<bool> file;  // none: no paper
    bool online;
    bool noPdf;
    std::optional<QString> error;
    QString text;
    bool retry;
  };
  const QList<Case> cases = {
      {true, true, true, {}, kNotLoaded, true},
      {true, false, false, {}, kNotLoaded, false},
      {true,
       false,
       true,
       {},
       "This PDF isn\u2019t kept on this computer. Connect to open it, or keep it offline from the library.",
       false},
      {false, true, false, {}, "This paper has no PDF to read. Its details are in the library.", false},
      {false, false, true, {}, "This paper has no PDF to read. Its details are in the library.", false},
      {std::nullopt,
       true,
       false,
       {},
       "This paper could not be loaded. Return to the library and try again.",
       true},
      {std::nullopt, false, false, QString("Stored copy is damaged."), "Stored copy is damaged.", false},
      {std::nullopt, false, false, {}, "This paper is not available offline.", false},
  };
  for (const Case& c : cases) {
    const std::optional<Paper> paper = c.file ? std::optional<Paper>(paperWith(*c.file)) : std::nullopt;
    ASSERT_TRUE(!paper || paper->hasFile() == *c.file);
    EXPECT_EQ(readerFailure(paper, c.online, c.noPdf, c.error), (ReaderFailure{c.text, c.retry}))
        << c.text.toStdString();
  }
}

AnnotationMark markOn(const QString& id, qint64 page, std::optional<QString> clientId = std::nullopt) {
  Json json = {{"id", id.toStdString()}, {"paper_id", 7}, {"page", page}, {"kind", "highlight"}};
  if (clientId) json["client_id"] = clientId->toStdString();
  return AnnotationMark::fromJson(json);
}

TEST(ReaderOpeningPage, FirstMatchWins) {
  const QList<AnnotationMark> marks = {markOn("a1", 4), markOn("", 9, QString("c-9"))};
  const ReaderPassage passage = ReaderPassage::fromJson(Json{{"id", 3}, {"page", 6}, {"text", "x"}});
  struct Case {
    std::optional<int> page;
    std::optional<QString> mark;
    std::optional<QString> passage;
    bool passageLoaded;
    std::optional<qint64> expected;
  };
  const QList<Case> cases = {
      {2, QString("a1"), {}, false, 2},              // the route's page before the mark
      {{}, QString("a1"), {}, false, 4},             // the linked mark's page
      {{}, QString("c-9"), {}, false, 9},            // found by client id
      {{}, QString("gone"), {}, false, {}},          // an unknown mark: page 1, not the resume page
      {{}, {}, QString("3"), true, 6},               // the cited passage
      {{}, {}, QString("3"), false, {}},             // a passage that did not load
      {{}, {}, {}, false, 12},                       // the resume page
      {{}, QString("gone"), QString("3"), true, 6},  // mark missing, passage next
  };
  for (const Case& c : cases) {
    ReaderRoute route{"p1", 7, c.page, c.mark, c.passage};
    EXPECT_EQ(readerOpeningPage(route, marks, c.passageLoaded ? std::optional(passage) : std::nullopt, 12),
              c.expected);
  }
}

TEST(ReaderColumns, RailAndPanelFollowThePageWidth) {
  const QList<std::tuple<double, double, double>> cases = {
      {1280, 176, 376}, {1279, 180, 376}, {1000, 180, 300}, {500, 180, 180}};
  for (const auto& [width, rail, panel] : cases) {
    EXPECT_EQ(readerRailWidth(width), rail) << width;
    EXPECT_DOUBLE_EQ(readerPanelWidth(width), panel) << width;
  }
}

TEST(ReaderTexts, BannerFolderPageFieldAndZoom) {
  EXPECT_EQ(offlineBannerText(1),
            "Offline \u2014 1 change is queued on this computer. Everything you mark is saved locally and "
            "will sync.");
  EXPECT_TRUE(offlineBannerText(2).startsWith("Offline \u2014 2 changes are queued"));
  EXPECT_EQ(folderPathText({}), std::nullopt);
  EXPECT_EQ(folderPathText({"a", "b", "c", "d", "e", "f", "g", "h"}),
            QString("a \u2044 b \u2044 c \u2044 d \u2044 e \u2044 f"));
  const QList<std::tuple<QString, qint64, qint64, qint64>> fields = {{"0", 5, 12, 1},  {"9999", 5, 12, 12},
                                                                     {"", 5, 12, 5},   {" 7 ", 5, 12, 7},
                                                                     {"x3", 5, 12, 5}, {"4", 5, 0, 1}};
  for (const auto& [text, current, count, expected] : fields)
    EXPECT_EQ(pageFieldTarget(text, current, count), expected) << text.toStdString();
  EXPECT_EQ(zoomLabel(1.235), "124%");
  EXPECT_EQ(zoomLabel(0.5), "50%");
  EXPECT_EQ(steppedPage(12, 12, +1), 12);
  EXPECT_EQ(steppedPage(1, 12, -1), 1);
  EXPECT_EQ(steppedPage(1, 0, +1), std::nullopt);
}

TEST(TitleBlockFit, GivesUpSpaceInItsOrder) {
  // Title 300, byline 100, folder 200: used = 300 + 109 + 227 = 636.
  const auto fit = [](double inside) { return fitTitleBlock(inside + 24, 300, 100.0, 200.0); };
  EXPECT_EQ(fit(700), (TitleBlockFit{false, 300, true, 100, true, 200}));
  // The folder shrinks first, to 60 at most.
  EXPECT_EQ(fit(600), (TitleBlockFit{false, 300, true, 100, true, 164}));
  // Then the title down to 160.
  EXPECT_EQ(fit(450), (TitleBlockFit{false, 254, true, 100, true, 60}));
  // Then the folder goes, then the title down to 120.
  EXPECT_EQ(fit(300), (TitleBlockFit{false, 160, true, 100, false, 60}));
  EXPECT_EQ(fit(240), (TitleBlockFit{false, 131, true, 100, false, 60}));
  // Then the byline goes, and last the title shrinks to nothing.
  EXPECT_EQ(fit(200), (TitleBlockFit{false, 120, false, 100, false, 60}));
  EXPECT_EQ(fit(80), (TitleBlockFit{false, 80, false, 100, false, 60}));
  EXPECT_TRUE(fitTitleBlock(24, 300, {}, {}).empty);
  // A long title is cut at 340 even with room to spare.
  EXPECT_EQ(fitTitleBlock(2000, 500, {}, {}).title, 340);
}

TEST(PopoverPlacement, SitsRightUnderTheMarkAndStaysInTheVisiblePart) {
  EXPECT_FALSE(popoverCanFit(QRectF(0, 0, 311, 400)));
  EXPECT_FALSE(popoverCanFit(QRectF(0, 0, 400, 127)));
  EXPECT_TRUE(popoverCanFit(QRectF(0, 0, 312, 128)));
  const QRectF visible(0, 100, 600, 500);
  EXPECT_EQ(placePopover(200, visible, {320, 200}).topLeft, QPointF(268, 200));
  // Near the bottom it is pushed up, never above the visible top.
  EXPECT_EQ(placePopover(560, visible, {320, 200}).topLeft, QPointF(268, 388));
  EXPECT_EQ(placePopover(900, QRectF(0, 100, 600, 150), {320, 300}).topLeft.y(), 112);
  // Too wide: 12 from the left.
  EXPECT_EQ(placePopover(200, QRectF(0, 0, 330, 400), {320, 100}).topLeft.x(), 12);
}

TEST(DragWrite, ThresholdsShapesAndRotation) {
  const PageFrame frame(2, QSizeF(1000, 1000), 0);
  // A pen drag of two positions writes a path; one writes nothing.
  const DragWrite two = dragWrite(ReaderTool::pen, false, {{100, 100}, {200, 300}}, frame);
  ASSERT_TRUE(std::holds_alternative<InkWrite>(two));
  EXPECT_EQ(std::get<InkWrite>(two), (InkWrite{{{0.1, 0.1}, {0.2, 0.3}}, "path"}));
  EXPECT_TRUE(std::holds_alternative<std::monostate>(dragWrite(ReaderTool::pen, false, {{100, 100}}, frame)));
  struct Case {
    ReaderTool tool;
    bool straight;
    double length;  // in page widths
    std::optional<QString> shape;
  };
  const QList<Case> cases = {{ReaderTool::pen, true, 0.0029, {}},
                             {ReaderTool::pen, true, 0.003, "line"},
                             {ReaderTool::arrow, false, 0.0099, {}},
                             {ReaderTool::arrow, false, 0.01, "arrow"},
                             {ReaderTool::ellipse, false, 0.05, "ellipse"}};
  for (const Case& c : cases) {
    const DragWrite write = dragWrite(c.tool, c.straight, {{100, 100}, {100 + c.length * 1000, 100}}, frame);
    if (!c.shape) {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(write)) << c.length;
    } else {
      ASSERT_TRUE(std::holds_alternative<InkWrite>(write)) << c.length;
      EXPECT_EQ(std::get<InkWrite>(write).shape, *c.shape);
      EXPECT_EQ(std::get<InkWrite>(write).points.size(), 2);
    }
  }
  // Areas: 1.5% by 0.4% writes nothing, 1.5% by 0.6% one rectangle.
  EXPECT_TRUE(
      std::holds_alternative<std::monostate>(dragWrite(ReaderTool::area, false, {{0, 0}, {15, 4}}, frame)));
  const DragWrite area = dragWrite(ReaderTool::area, false, {{100, 200}, {115, 206}}, frame);
  ASSERT_TRUE(std::holds_alternative<AreaWrite>(area));
  EXPECT_EQ(std::get<AreaWrite>(area).rect["page"], 2);
  // On a page turned a quarter the stored point is over the unrotated page.
  const PageFrame turned(1, QSizeF(1000, 500), 90);
  const DragWrite rotated = dragWrite(ReaderTool::arrow, false, {{1000, 0}, {500, 250}}, turned);
  ASSERT_TRUE(std::holds_alternative<InkWrite>(rotated));
  EXPECT_EQ(std::get<InkWrite>(rotated).points.first(), QPointF(0, 0));
  // The draft is the stroke the end will write; the area draws none.
  EXPECT_EQ(dragDraft(ReaderTool::pen, true, {{100, 100}, {150, 120}, {200, 100}}, frame)->shape, "line");
  EXPECT_EQ(dragDraft(ReaderTool::area, false, {{100, 100}, {200, 200}}, frame), std::nullopt);
}

TEST(PageRail, FollowsTheCurrentPageWithRoomToSpare) {
  // A letter page in a rail of 176: 153 / (17/22) + 24 = 222.
  const double item = 153 / railThumbAspect({}, 1) + 24;
  EXPECT_DOUBLE_EQ(item, 222);
  const QList<double> heights(20, item);
  // Page 5's thumbnail spans 899 .. 1112; a view of 600 at 0 scrolls to 1112 - 600 + 11.
  EXPECT_DOUBLE_EQ(*railFollowTarget(heights, 5, 0, 600, 4000), 523);
  EXPECT_EQ(railFollowTarget(heights, 2, 0, 600, 4000), std::nullopt);
  // Coming from below it lands 11 above the thumbnail's top.
  EXPECT_DOUBLE_EQ(*railFollowTarget(heights, 3, 2000, 600, 4000), 444);
  EXPECT_DOUBLE_EQ(railThumbAspect({0.5, 0}, 2), 17.0 / 22.0);
}

}  // namespace
}  // namespace quorvel
