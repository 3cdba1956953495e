/*
 * Checks how media are grouped, labelled and put in sequence, with and without text tables, and
 * the column arithmetic of both grids. Small helpers build the models from JSON and flatten a
 * labelled list to "label#id" strings, so one comparison covers label, identity and order.
 */
#include "features/paper/paper_exhibit_groups.h"

#include <gtest/gtest.h>

#include "models/json.h"

namespace quorvel {
namespace {

QList<PaperMedia> media(const char* json) {
  QList<PaperMedia> out;
  for (const Json& item : Json::parse(json)) out.append(PaperMedia(std::make_shared<const Json>(item)));
  return out;
}

PaperExhibits exhibits(const char* json) {
  return PaperExhibits::fromJson(std::make_shared<const Json>(Json::parse(json)));
}

QStringList labels(const QList<LabelledMedia>& list) {
  QStringList out;
  for (const LabelledMedia& item : list) out.append(item.label + u'#' + QString::number(item.media.id()));
  return out;
}

// The kinds are mixed so that each group's numbering shows apart from the position: id 3 has no
// type and becomes Figure 2, id 4 becomes Table 2.
const char* const kMedia = R"([{"id": 1, "image_type": "figure"}, {"id": 2, "image_type": "table"},
    {"id": 3}, {"id": 4, "image_type": "table"}, {"id": 5, "image_type": "chart"}])";

TEST(ExhibitGroups, TableImagesAreListedAndViewedOnlyWithoutTextTables) {
  const ExhibitGroups images = exhibitGroups(media(kMedia), std::nullopt);
  EXPECT_EQ(labels(images.figures), (QStringList{"Figure 1#1", "Figure 2#3", "Figure 3#5"}))
      << "a media without a type is a figure";
  EXPECT_EQ(labels(images.imageTables), (QStringList{"Table 1#2", "Table 2#4"}));
  EXPECT_EQ(labels(images.sequence),
            (QStringList{"Figure 1#1", "Figure 2#3", "Figure 3#5", "Table 1#2", "Table 2#4"}));
  // The first table image opens after the last figure.
  EXPECT_EQ(viewerStart(images.sequence, 2), 3);
  // An id that is not in the sequence falls back to the first position.
  EXPECT_EQ(viewerStart(images.sequence, 99), 0);

  // The second table has no rows but still counts as a text table, and the table images are left
  // out.
  const ExhibitGroups text = exhibitGroups(
      media(kMedia), exhibits(R"({"tables": [{"rows": [["a"]]}, {"rows": []}], "equations": [{}]})"));
  EXPECT_EQ(text.textTables.size(), 2);
  EXPECT_TRUE(text.imageTables.isEmpty());
  EXPECT_EQ(labels(text.sequence), (QStringList{"Figure 1#1", "Figure 2#3", "Figure 3#5"}));
  EXPECT_EQ(text.equations.size(), 1);
  EXPECT_TRUE(exhibitGroups({}, std::nullopt).empty());
}

TEST(ExhibitGroups, GridsKeepTheirCellsWideEnough) {
  // For 1000 the sum is 1013 / 213, so 4 columns, and (1000 - 39) / 4 = 240.25. At 5000 the cap of
  // 6 holds, with five gaps of 13 taken off.
  const struct {
    double width;
    int figureColumns;
    double figureCell;
  } cases[] = {{212, 1, 212}, {413, 2, 200}, {1000, 4, 240.25}, {150, 1, 150}, {5000, 6, (5000 - 65) / 6.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(figureGrid(c.width).columns, c.figureColumns);
    EXPECT_DOUBLE_EQ(figureGrid(c.width).cellWidth, c.figureCell);
  }
  // 916 is exactly two rows of 440 with one gap of 36, and 1392 three with two gaps, so these
  // widths sit on the edge of a further column.
  EXPECT_EQ(referenceGrid(440).columns, 1);
  EXPECT_EQ(referenceGrid(916).columns, 2);
  EXPECT_DOUBLE_EQ(referenceGrid(916).cellWidth, 440);
  EXPECT_EQ(referenceGrid(1392).columns, 3);
  EXPECT_EQ(referenceGrid(4000).columns, 3);
}

}  // namespace
}  // namespace quorvel
