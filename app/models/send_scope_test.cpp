/*
 * Checks how scopes are titled, how repeated paper ids collapse, and which request part each kind
 * of scope yields. A parameterized suite covers picked papers, and plain tests cover direct
 * construction, folders and the whole project.
 */
#include "models/send_scope.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// One row of the suite: the ids and title passed in, and what the scope should then hold. The name
// becomes part of the test's name, so it must be unique and alphanumeric.
struct PickedCase {
  const char* name;
  QList<qint64> ids;
  std::optional<QString> title;
  QString expectedTitle;
  QList<qint64> expectedIds;
};

class PickedPapersScopeTest : public ::testing::TestWithParam<PickedCase> {};

TEST_P(PickedPapersScopeTest, TitlesByDistinctCountAndKeepsFirstOrder) {
  const PickedCase& c = GetParam();
  const PaperSendScope scope = pickedPapersScope(c.ids, c.title);
  EXPECT_EQ(scope.title(), c.expectedTitle);
  EXPECT_EQ(scope.paperIds(), c.expectedIds);
  // The scope converts to the variant here, so the same title is also checked through the visitor.
  EXPECT_EQ(sendScopeTitle(scope), c.expectedTitle);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PickedPapersScopeTest,
    ::testing::Values(
        PickedCase{"oneWithoutTitle", {9}, std::nullopt, "1 selected paper", {9}},
        PickedCase{"oneWithTitle", {9}, QStringLiteral("Current paper"), "Current paper", {9}},
        PickedCase{"sameIdTwice", {12, 12}, QStringLiteral("Attention"), "Attention", {12}},
        PickedCase{
            "manyDropTheTitle", {3, 1, 3, 2}, QStringLiteral("Ignored"), "3 selected papers", {3, 1, 2}},
        PickedCase{"none", {}, std::nullopt, "0 selected papers", {}}),
    [](const auto& p) { return std::string(p.param.name); });

// Titling by count belongs to pickedPapersScope: built directly, two distinct papers still carry
// "Mine".
TEST(SendScopeTest, ConstructorKeepsCallerTitleAndDeduplicates) {
  const PaperSendScope scope({5, 5, 7}, QStringLiteral("Mine"));
  // The extra parentheses stop the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(scope.paperIds(), (QList<qint64>{5, 7}));
  EXPECT_EQ(scope.title(), QStringLiteral("Mine"));
}

TEST(SendScopeTest, FolderAndProjectTitlesAndRequestParts) {
  const SendScope folder = folderSendScope(4, QStringLiteral("Methods"));
  EXPECT_EQ(sendScopeTitle(folder), QStringLiteral("Methods and its subfolders"));
  EXPECT_EQ(sendFolderId(folder), 4);
  EXPECT_FALSE(sendPaperIds(folder));

  const SendScope project = ProjectSendScope{};
  EXPECT_EQ(sendScopeTitle(project), QStringLiteral("Whole project"));
  EXPECT_FALSE(sendFolderId(project));
  EXPECT_FALSE(sendPaperIds(project));

  const SendScope papers = pickedPapersScope({2, 3});
  EXPECT_EQ(sendPaperIds(papers), (QList<qint64>{2, 3}));
  EXPECT_FALSE(sendFolderId(papers));
}

}  // namespace
}  // namespace quorvel
