/*
 * Checks the button's face from a table: each row gives the connection, a project record and
 * whether prices are loaded, and states the expected cost, pressability and tooltip. The one test
 * body builds the model objects from JSON, so the rows also pass through the parsing the face
 * relies on.
 */
#include "features/paper/process_paper_button.h"

#include <gtest/gtest.h>

#include "models/credit_catalogue.h"
#include "test_support.h"

namespace quorvel {
namespace {

// What the process button of a paper waiting for credits says and allows.
struct ProcessFaceCase {
  const char* name;
  bool online;
  const char* project;  // the project record; "" for none
  bool priced;          // the catalogue is loaded
  bool pressable;
  std::optional<qint64> cost;
  QString tooltip;
};

class ProcessButtonFaces : public ::testing::TestWithParam<ProcessFaceCase> {};

TEST_P(ProcessButtonFaces, PriceTooltipAndPressability) {
  const ProcessFaceCase& c = GetParam();
  const Paper paper =
      Paper::fromJson(Json::parse(R"({"id":5,"has_file":true,"parsing_status":"needs_credits"})"));
  std::optional<Project> project;
  // An empty string leaves the optional unset, which is how a row asks for no project at all.
  if (*c.project) project = Project::fromJson(Json::parse(c.project));
  std::optional<CreditCatalogue> catalogue;
  if (c.priced) {
    // The prices add up to 2 + 3 + 5 + 1 = 11, the cost expected in every priced row, including
    // those where the button is disabled.
    catalogue = CreditCatalogue::fromJson(Json::parse(
        R"({"actions":{"paper.extract_text":2,"paper.references":3,"paper.summarize":5,"paper.index":1}})"));
  }
  // Busy stays false throughout; it would change canPress but neither pressable nor the tooltip.
  const ProcessPaperButtonFace face = processPaperButtonFace(paper, c.online, project, catalogue, false);
  EXPECT_EQ(face.pressable, c.pressable);
  EXPECT_EQ(face.cost, c.cost);
  EXPECT_EQ(face.tooltip, c.tooltip);
}

const char* const kSpender =
    R"({"id":"p1","role":"editor","permissions":["credits.spend"],"owner_name":"Ada"})";
// No owner_name here, so the tooltip falls back to "the owner".
const char* const kViewer = R"({"id":"p1","role":"viewer","permissions":[]})";
// No permissions are listed, yet the expected face doesn't depend on them: being archived disables
// the button and is tested before the right to spend.
const char* const kArchived = R"({"id":"p1","role":"owner","is_archived":true})";

INSTANTIATE_TEST_SUITE_P(
    Cases, ProcessButtonFaces,
    ::testing::Values(
        ProcessFaceCase{"OfflineSaysSoBeforeAnythingElse", false, kArchived, true, false, 11,
                        "Processing needs a connection. Saved papers and library edits still work offline."},
        ProcessFaceCase{"OfflineViewer", false, kViewer, false, false, std::nullopt,
                        "Processing needs a connection. Saved papers and library edits still work offline."},
        ProcessFaceCase{"ArchivedWhateverTheRights", true, kArchived, true, false, 11,
                        "Archived projects are read-only."},
        ProcessFaceCase{"PriceLoading", true, kSpender, false, true, std::nullopt,
                        "The price is loading. Click to retry if it is unavailable."},
        ProcessFaceCase{"Priced", true, kSpender, true, true, 11, ""},
        ProcessFaceCase{"ViewerWithoutAnOwnerName", true, kViewer, true, false, 11,
                        "Only members allowed to spend the owner’s credits can run this. Ask the owner for "
                        "access."},
        ProcessFaceCase{"NoProject", true, "", true, false, 11,
                        "Only members allowed to spend the owner’s credits can run this. Ask the owner for "
                        "access."}),
    test::CaseName());

}  // namespace
}  // namespace quorvel
