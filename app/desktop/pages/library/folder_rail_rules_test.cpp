/*
 * Pins the folder rail's rules to exact results on one six-folder tree. That tree feeds the row,
 * lookup, drop and text checks, while the count cases use a single folder of their own. Row order
 * is compared as plain id lists, and the three parameterized suites run tables of named cases
 * through one assertion body each. Drop hints and moves are tested separately: the first table
 * turns a pointer position into a hint, and the second starts from a given hint.
 */
#include "desktop/pages/library/folder_rail_rules.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// 1 Alpha { 3 Child { 5 Grandchild } , 4 Other }, 2 beta, 6 alpha2
QList<FolderNode> tree() {
  // Siblings stand out of name order here, beta before Alpha and Other before Child, so a rule
  // that kept input order would fail the row test. The text test indexes this same order, at(0)
  // for beta and at(1) for Alpha.
  return {FolderNode::fromJson(Json::parse(R"({"id":2,"name":"beta"})")),
          FolderNode::fromJson(Json::parse(R"({"id":1,"name":"Alpha","children":[
             {"id":4,"name":"Other","parent_id":1},
             {"id":3,"name":"Child","parent_id":1,"children":[{"id":5,"name":"Grandchild","parent_id":3}]}]})")),
          FolderNode::fromJson(Json::parse(R"({"id":6,"name":"alpha2"})"))};
}

// Drops the depth, which is why the row test checks a depth separately.
QList<qint64> ids(const QList<VisibleFolder>& rows) {
  QList<qint64> out;
  for (const VisibleFolder& row : rows) out << row.folder.id();
  return out;
}

TEST(FolderRailRows, SiblingsByNameIgnoringCaseChildrenUnderExpandedOnly) {
  // Child and its Grandchild come before Other, and Alpha's whole subtree comes before alpha2.
  EXPECT_EQ(ids(visibleFolders(tree(), {})), (QList<qint64>{1, 3, 5, 4, 6, 2}));
  // Collapsing 3 hides its child 5 but keeps row 3 itself.
  EXPECT_EQ(ids(visibleFolders(tree(), {3})), (QList<qint64>{1, 3, 4, 6, 2}));
  EXPECT_TRUE(visibleFolders(tree(), {kAllPapersRow}).isEmpty()) << "collapsing All papers hides the tree";
  // Index 2 is folder 5: Alpha has depth 1, Child 2, Grandchild 3.
  EXPECT_EQ(visibleFolders(tree(), {}).at(2).depth, 3);
  EXPECT_EQ(folderTreeCount(tree()), 6);
  EXPECT_EQ(allFolderIds(tree()), (QList<qint64>{1, 3, 5, 4, 6, 2}));
}

// Both maps are keyed by folder id, and the folder under test has id 1.
struct CountCase {
  const char* name;
  QMap<qint64, qint64> totals, direct;
  bool childPapers;
  qint64 expected;
};

class FolderRowCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(FolderRowCounts, PickTheRightNumber) {
  // The tree's own count of 7 differs from the 9 and 2 in the maps, so the result shows which
  // source was used.
  const FolderNode folder = FolderNode::fromJson(Json::parse(R"({"id":1,"name":"A","paper_count":7})"));
  const CountCase& c = GetParam();
  EXPECT_EQ(folderRowCount(folder, c.totals, c.direct, c.childPapers), c.expected);
}

// With subfolder papers off and no direct count, the total 9 is expected, not zero or the tree's
// 7.
INSTANTIATE_TEST_SUITE_P(Cases, FolderRowCounts,
                         ::testing::Values(CountCase{"NoTotalUsesTheTree", {}, {}, true, 7},
                                           CountCase{"TotalWithoutDirect", {{1, 9}}, {}, false, 9},
                                           CountCase{"WithSubfolderPapers", {{1, 9}}, {{1, 2}}, true, 9},
                                           CountCase{"WithoutSubfolderPapers", {{1, 9}}, {{1, 2}}, false, 2}),
                         test::CaseName());

struct HintCase {
  const char* name;
  bool mayEdit;
  LibraryDrag drag;
  qint64 target;
  double fraction;
  std::optional<DropHint> expected;
};

class FolderDropHints : public ::testing::TestWithParam<HintCase> {};

TEST_P(FolderDropHints, BandsAndRefusals) {
  const HintCase& c = GetParam();
  EXPECT_EQ(folderDropHint(tree(), c.mayEdit, c.drag, c.target, c.fraction), c.expected);
}

// Folders 2 and 6 are unrelated, so the fraction alone decides there, and both quarter marks
// belong to the middle. The grandchild and "All papers" cases use 0.1, which would otherwise mean
// before.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderDropHints,
    ::testing::Values(HintCase{"UpperQuarterIsBefore", true, FolderDrag{2}, 6, 0.2, DropHint::before},
                      HintCase{"QuarterMarkIsInside", true, FolderDrag{2}, 6, 0.25, DropHint::inside},
                      HintCase{"MiddleIsInside", true, FolderDrag{2}, 6, 0.5, DropHint::inside},
                      HintCase{"ThreeQuarterMarkIsInside", true, FolderDrag{2}, 6, 0.75, DropHint::inside},
                      HintCase{"LowerQuarterIsAfter", true, FolderDrag{2}, 6, 0.8, DropHint::after},
                      HintCase{"OntoItselfNothing", true, FolderDrag{1}, 1, 0.5, std::nullopt},
                      HintCase{"OntoItsGrandchildNothing", true, FolderDrag{1}, 5, 0.1, std::nullopt},
                      HintCase{"OntoAllPapersInside", true, FolderDrag{5}, kAllPapersRow, 0.1,
                               DropHint::inside},
                      HintCase{"PapersAlwaysInside", true, PapersDrag{{1}}, 6, 0.05, DropHint::inside},
                      HintCase{"NothingWithoutEditRights", false, PapersDrag{{1}}, 6, 0.5, std::nullopt}),
    test::CaseName());

struct MoveCase {
  const char* name;
  qint64 dragged, target;
  DropHint hint;
  // An empty inner optional inside a filled outer one is a move to the top level, so that case
  // passes std::optional<qint64>() and not std::nullopt.
  std::optional<std::optional<qint64>> parent;  // outer none: no request
};

class FolderMoves : public ::testing::TestWithParam<MoveCase> {};

TEST_P(FolderMoves, NewParentOrNoRequest) {
  const MoveCase& c = GetParam();
  const std::optional<FolderMove> move = folderMoveFor(tree(), c.dragged, c.target, c.hint);
  // Stops the test on a mismatch, so the expected parent is dereferenced below only when it
  // exists.
  ASSERT_EQ(move.has_value(), c.parent.has_value());
  if (move) {
    EXPECT_EQ(move->parent, *c.parent);
  }
}

// Before and after mean the target's parent: 2 before 4 lands under 1, while 2 after 6 would stay
// at the top level and so asks nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderMoves,
    ::testing::Values(MoveCase{"MiddleMakesAChild", 2, 6, DropHint::inside, std::optional<qint64>(6)},
                      MoveCase{"UpperQuarterMakesASiblingOfANestedFolder", 2, 4, DropHint::before,
                               std::optional<qint64>(1)},
                      MoveCase{"TopLevelOntoTopLevelLowerQuarterAsksNothing", 2, 6, DropHint::after,
                               std::nullopt},
                      MoveCase{"SubfolderOntoAllPapersGoesToTheTop", 5, kAllPapersRow, DropHint::inside,
                               std::optional<qint64>()},
                      MoveCase{"IntoItsOwnSubtreeAsksNothing", 1, 3, DropHint::inside, std::nullopt},
                      MoveCase{"IntoTheParentItHasAsksNothing", 3, 1, DropHint::inside, std::nullopt}),
    test::CaseName());

TEST(FolderRailTexts, DeleteMessageAndSelectAllLabel) {
  const FolderNode alpha = tree().at(1);
  EXPECT_EQ(deleteFolderMessage(alpha),
            "Its subfolders go with it. The papers stay in the library, under All papers.");
  // Child has one direct subfolder, which selects the singular wording.
  EXPECT_EQ(deleteFolderMessage(alpha.children().at(1)),
            "Its subfolder goes with it. The papers stay in the library, under All papers.")
      << "one direct subfolder, however deep it goes";
  EXPECT_EQ(deleteFolderMessage(tree().at(0)), "The papers in it stay in the library, under All papers.");
  EXPECT_EQ(selectAllLabel(1), "Select all 1 paper");
  // Zero takes the plural; 1 alone is singular.
  EXPECT_EQ(selectAllLabel(0), "Select all 0 papers");
}

}  // namespace
}  // namespace quorvel
