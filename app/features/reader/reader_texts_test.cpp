/*
 * Checks the reader's wording and the geometry of the selection menu. The wording tests compare
 * whole strings, so a changed separator or capital fails them. The placement tests use numbers
 * that can be worked out by hand from the menu, the area and the page frame.
 */
#include "features/reader/reader_texts.h"

#include <gtest/gtest.h>

#include "features/reader/reader_surface.h"

namespace quorvel {
namespace {

TEST(ReaderTextsTest, WhenLabelCountsCalendarDays) {
  // Five minutes past midnight, so that a time only 15 minutes old already lies on the previous
  // date. This separates counting dates from counting hours.
  const QDateTime now(QDate(2026, 3, 12), QTime(0, 5), Qt::LocalTime);
  struct Case {
    const char* name;
    std::optional<QDateTime> time;
    QString expected;
  };
  // The cases stand on both sides of the limits: 59 seconds is still "Just now", six days still
  // counts days, and eight days has moved on to a date. Expected dates are formatted with the
  // default QLocale, as in the code, so the test doesn't depend on the machine's language. The UTC
  // case is the same instant as the 23:50 one and must give the same label.
  const QList<Case> cases = {
      {"none", std::nullopt, ""},
      {"59 seconds ago", now.addSecs(-59), "Just now"},
      {"slightly in the future", now.addSecs(30), "Just now"},
      {"earlier today", QDateTime(QDate(2026, 3, 12), QTime(0, 1), Qt::LocalTime), "Today 00:01"},
      {"later today", QDateTime(QDate(2026, 3, 12), QTime(18, 30), Qt::LocalTime), "Today 18:30"},
      {"23:50 yesterday, minutes old", QDateTime(QDate(2026, 3, 11), QTime(23, 50), Qt::LocalTime),
       "Yesterday"},
      {"six days", QDateTime(QDate(2026, 3, 6), QTime(9, 0), Qt::LocalTime), "6 days ago"},
      {"eight days, same year", QDateTime(QDate(2026, 3, 4), QTime(9, 0), Qt::LocalTime),
       QLocale().toString(QDate(2026, 3, 4), "d MMM")},
      {"last year", QDateTime(QDate(2025, 12, 30), QTime(9, 0), Qt::LocalTime),
       QLocale().toString(QDate(2025, 12, 30), "d MMM yyyy")},
      {"given in UTC", QDateTime(QDate(2026, 3, 11), QTime(23, 50), Qt::LocalTime).toUTC(), "Yesterday"},
  };
  for (const Case& c : cases) EXPECT_EQ(whenLabel(c.time, now), c.expected) << c.name;
  // The year is written out, whatever the locale's month names.
  EXPECT_TRUE(whenLabel(QDateTime(QDate(2025, 12, 30), QTime(9, 0), Qt::LocalTime), now).endsWith(" 2025"));
}

TEST(ReaderTextsTest, LabelsHintsAndMetaLine) {
  EXPECT_EQ(markKind("strike"), "Strike-out");
  EXPECT_EQ(markKind("ink"), "Drawing");
  EXPECT_EQ(markKind("arrow"), "Note");
  EXPECT_EQ(visibilityLabel("project"), "Project");
  EXPECT_EQ(visibilityLabel(""), "Private");
  EXPECT_EQ(metaLine(4, "project", "Today 14:05"), "P. 4 · TODAY 14:05 · PROJECT");
  EXPECT_EQ(metaLine(2, "", ""), "P. 2 · PRIVATE");
  EXPECT_EQ(markupHint(mobile::FormFactor::tablet, ReaderTool::pen, "Key claim"),
            "Pencil draws · fingers scroll");
  EXPECT_EQ(markupHint(mobile::FormFactor::phone, ReaderTool::pen, "Key claim"),
            "Draw with one finger · scroll with two");
  EXPECT_EQ(markupHint(mobile::FormFactor::phone, ReaderTool::eraser, "x"), "Tap a mark to erase it");
  EXPECT_EQ(markupHint(mobile::FormFactor::tablet, ReaderTool::strike, "Method"),
            "Pencil marks text · Method");
  EXPECT_EQ(markupHint(mobile::FormFactor::phone, ReaderTool::highlight, "Method"),
            "Drag across text · Method");
  EXPECT_EQ(markedToast(mobile::FormFactor::phone), "Marked · saved on this phone");
}

TEST(ReaderTextsTest, CopyWithReference) {
  struct Case {
    std::optional<QString> authors;
    std::optional<int> year;
    QString expected;
  };
  // The empty author string must behave like a missing one, and the page stays when both author
  // and year are absent.
  const QList<Case> cases = {
      {"Lovelace et al.", 1843, "\u201Cthe engine\u201D (Lovelace et al. 1843, p. 4)"},
      {std::nullopt, 1843, "\u201Cthe engine\u201D (1843, p. 4)"},
      {"", std::nullopt, "\u201Cthe engine\u201D (p. 4)"},
      {"Babbage", std::nullopt, "\u201Cthe engine\u201D (Babbage, p. 4)"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(copyWithReference("  the engine \n", c.authors, 4, c.year), c.expected);
}

TEST(SelectionMenuPlacementTest, OffsetKeepsTheMenuInTheArea) {
  const QSizeF menu(207, 46);
  const QSizeF area(1000, 700);
  struct Case {
    const char* name;
    QRectF anchor;
    QSizeF area;
    QPointF expected;
  };
  // The menu keeps a gap of 8 to the selection and to the edges. First case: x is the anchor's
  // centre 500 minus half the menu, 103.5, and y is 300 - 46 - 8 = 246. Near the top that y would
  // be -34, so the menu goes below at 20 + 40 + 8 = 68. On the right, x stops at 1000 - 207 - 8 =
  // 785. When below doesn't fit either, y stops at 700 - 46 - 8 = 646.
  const QList<Case> cases = {
      {"above and centred", QRectF(400, 300, 200, 40), area, {396.5, 246}},
      {"near the top: below", QRectF(400, 20, 200, 40), area, {396.5, 68}},
      {"near the right edge: 8 from it", QRectF(950, 300, 40, 20), area, {785, 246}},
      {"near the left edge: 8 from it", QRectF(0, 300, 20, 20), area, {8, 246}},
      {"fits neither way: pulled up over the selection", QRectF(400, 20, 200, 660), area, {396.5, 646}},
      {"too small an area: the top-left margin", QRectF(10, 10, 20, 20), QSizeF(100, 40), {8, 8}},
  };
  for (const Case& c : cases) EXPECT_EQ(selectionMenuOffset(c.anchor, menu, c.area), c.expected) << c.name;
}

TEST(SelectionMenuPlacementTest, AnchorCoversEveryLineOnTheSurface) {
  const PagePlacement placement{QPointF(20, -300), PageFrame(2, QSizeF(500, 1000), 0)};
  // Line boxes are fractions of the page. The union runs from 0.05 to 0.95 across and 0.40 to 0.43
  // down, which on a 500 by 1000 page at (20, -300) gives x 45 to 495 and y 100 to 130.
  const QList<Json> lines = {{{"x", 0.1}, {"y", 0.40}, {"w", 0.8}, {"h", 0.01}},
                             {{"x", 0.05}, {"y", 0.41}, {"w", 0.9}, {"h", 0.01}},
                             {{"x", 0.05}, {"y", 0.42}, {"w", 0.3}, {"h", 0.01}}};
  const auto anchor = selectionAnchorOf(lines, placement);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(*anchor, QRectF(45, 100, 450, 30));
  // A page that is not laid out gives no anchor, so no menu.
  EXPECT_FALSE(selectionAnchorOf(lines, std::nullopt));
  // A turned page maps through its rotation.
  const PagePlacement turned{QPointF(0, 0), PageFrame(2, QSizeF(1000, 500), 90)};
  const auto rotated = selectionAnchorOf({lines[0]}, turned);
  ASSERT_TRUE(rotated);
  // At 90 degrees the line runs down the page: its length is 0.8 of the height 500 and its
  // thickness 0.01 of the width 1000.
  EXPECT_EQ(rotated->size(), QSizeF(10, 400));
}

}  // namespace
}  // namespace quorvel
