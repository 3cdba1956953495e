/*
 * Checks the menus mostly through their text outline, so one comparison covers row order, wording,
 * ticks and greyed rows together. The paper menu runs through a table of papers and rights, the
 * Edit menu is called with plain flags, and the background menu needs the controller supplied by
 * its fixture. Most calls pass empty action structs, since building a list never invokes an
 * action; only the archive test selects a row.
 */
#include "desktop/pages/library/library_menus.h"

#include <gtest/gtest.h>

#include "features/library/library_test_fixture.h"
#include "test_support.h"

namespace quorvel {
namespace {

// Papers come from JSON through Paper::fromJson, so a case names only the fields it cares about
// and leaves the others to the parser.
Paper make(const std::string& json) { return Paper::fromJson(Json::parse(json)); }

// `outline` is the complete expected menu, so an added, missing or moved row fails the case.
// `count` is the number of papers acted on, the pointed one included.
struct PaperMenuCase {
  const char* name;
  std::string paper;
  int count;
  bool canEdit, canDelete, canExport;
  QStringList outline;
};

class PaperMenuTable : public ::testing::TestWithParam<PaperMenuCase> {};

// keptOffline is never set here, so no case expects a keep-offline row.
TEST_P(PaperMenuTable, RowsInOrder) {
  const PaperMenuCase& c = GetParam();
  PaperMenuInput input;
  input.paper = make(c.paper);
  // The pointed paper comes first and the rest are fillers that matter only for the count. A count
  // of 3 gives one real paper and two fillers, hence "Mark 3 as read".
  for (int i = 0; i < c.count; ++i) input.papers.append(i == 0 ? input.paper : make(R"({"id":99})"));
  input.canEdit = c.canEdit;
  input.canDelete = c.canDelete;
  input.canExport = c.canExport;
  input.styleShort = QStringLiteral("APA 7");
  // With no actions bound, ordinary rows must still appear enabled, while the two send rows must
  // turn grey with their reason.
  EXPECT_EQ(menuOutline(paperMenuItems(input, {})), c.outline);
}

// Sets every field that switches a single-paper row: the star, the read state, the archive date
// and the file. Each one flips a label or adds a row in the first case.
const char* kStarredReadArchived =
    R"({"id":1,"title":"T","is_starred":true,"read_state":"read","archived_at":"2026-01-01T00:00:00Z","has_file":true})";

// The cases cover each branch of the menu. Three papers lose the open, similar and favourites
// rows; a reader without rights keeps favourites but not archive; and a deleted paper yields
// exactly one row even when the editing and export rights are set.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaperMenuTable,
    ::testing::Values(PaperMenuCase{"OneStarredReadArchivedPaperWithEveryRight",
                                    kStarredReadArchived,
                                    1,
                                    true,
                                    true,
                                    true,
                                    {"Open", "Read and annotate", "Metadata", "# Reading", "Mark as unread",
                                     "—", "Copy reference [APA 7]", "Cite and export…",
                                     "Send to Notion… [Not available yet] (off)",
                                     "Send to Zotero… [Not available yet] (off)", "Ask about this paper",
                                     "Find similar", "# Organise", "Move to folder…", "Add tag…",
                                     "Remove from favourites", "Unarchive", "—", "Delete…"}},
                      PaperMenuCase{
                          "ThreePapersEditOnly",
                          R"({"id":1,"title":"T"})",
                          3,
                          true,
                          false,
                          false,
                          {"# Reading", "Mark 3 as read", "Mark 3 as unread", "—",
                           "Copy 3 references [APA 7]", "Cite and export…", "Ask about these papers",
                           "# Organise", "Move to folder…", "Add tag…", "Archive"}},
                      PaperMenuCase{"NoFileNoReader",
                                    R"({"id":1,"title":"T"})",
                                    1,
                                    false,
                                    false,
                                    false,
                                    {"Open", "Metadata", "# Reading", "Mark as read", "—",
                                     "Copy reference [APA 7]", "Cite and export…", "Ask about this paper",
                                     "Find similar", "# Organise", "Add to favourites"}},
                      PaperMenuCase{"DeletedWithTheRight",
                                    R"({"id":1,"deleted_at":"2026-01-01T00:00:00Z"})",
                                    2,
                                    true,
                                    true,
                                    true,
                                    {"Restore 2 papers"}},
                      PaperMenuCase{"DeletedWithoutTheRight",
                                    R"({"id":1,"deleted_at":"2026-01-01T00:00:00Z"})",
                                    1,
                                    true,
                                    false,
                                    true,
                                    {"Only people who can remove papers can restore them (off)"}}),
    test::CaseName());

// The two papers differ on purpose: the pointed one is archived and the second has no archive
// date. The single callback must therefore receive false, taken from the pointed paper alone.
TEST(LibraryMenusTest, ArchiveFollowsThePaperUnderThePointer) {
  PaperMenuInput input;
  input.paper = make(kStarredReadArchived);
  input.papers = {input.paper, make(R"({"id":2})")};
  input.canEdit = true;
  // Starts empty so that a row that is missing or never calls back fails the check, since an empty
  // optional does not equal false.
  std::optional<bool> archived;
  PaperMenuActions actions;
  actions.archive = [&](bool value) { archived = value; };
  for (const DMenuItem& item : paperMenuItems(input, actions)) {
    if (item.label == u"Unarchive") item.onSelected();
  }
  EXPECT_EQ(archived, false) << "every paper is set to the opposite of the pointed paper's state";
}

// The flags run canEdit, canDelete, selecting, hasPapers, anySelected. Without rights the divider
// must vanish along with the rows it introduces; with both rights but no papers and no selection,
// every row except the selection toggle stays visible but greyed.
TEST(LibraryMenusTest, EditRowsWithoutRightsAreTheSelectionRowsOnly) {
  EXPECT_EQ(menuOutline(libraryEditMenuItems(false, false, false, true, false, {})),
            (QStringList{"Select papers [CTRL ⇧S]", "Select all in this folder [CTRL A]"}));
  EXPECT_EQ(menuOutline(libraryEditMenuItems(true, true, true, false, false, {})),
            (QStringList{"Leave selection mode [CTRL ⇧S]", "Select all in this folder [CTRL A] (off)", "—",
                         "Add tag to selection… (off)", "Move selection to folder… (off)",
                         "Delete selection (off)"}));
}

class BackgroundMenuTest : public LibraryControllerTest {};

// Relies on the fixture's controller holding no papers and showing abstracts and scores: the zero
// total greys "Select all" and the export row, and the two display settings give the ticks.
TEST_F(BackgroundMenuTest, OfflineAndEmptyRowsAreMuted) {
  // Moves the tick to "Year" and brings in that sort's own default direction, which the reverse
  // row's label then reflects.
  library->setSort(LibrarySort::year);
  EXPECT_EQ(menuOutline(listBackgroundMenuItems(true, true, false, false, *library, {})),
            (QStringList{"Add paper…", "Import BibTeX or RIS… (off)", "New note [CTRL ⇧N]", "—",
                         "Select papers [CTRL ⇧S]", "Select all in this folder [CTRL A] (off)", "# Sort",
                         "Significance", "Date added", "Title", "First author", "Year ✓", "Citations",
                         "Reverse to low → high", "# Show", "Abstracts in the list ✓",
                         "Significance scores ✓", "—", "Export bibliography… (off)"}))
      << "the year sort runs high to low by default";
  // With neither right the first row must be the selection toggle, which also reads "Leave" here
  // because selecting is true.
  const QStringList minimal = menuOutline(listBackgroundMenuItems(false, false, true, true, *library, {}));
  EXPECT_EQ(minimal.first(), "Leave selection mode [CTRL ⇧S]") << "no divider without the add or note rows";
}

}  // namespace
}  // namespace quorvel
