/*
 * Checks the state, step and missing-PDF texts against small JSON records, without a service or
 * store. Each record goes through Json::parse and Paper::fromJson, so the tests also depend on the
 * field names those read. The state cases are a parameter table run by one test body, and several
 * of them set two fields that point to different states, which pins the order of the rules in
 * paperState.
 */
#include "features/library/paper_state.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace quorvel {
namespace {

// One row of the table: a label, the record as JSON text and the single state expected from it.
struct StateCase {
  const char* name;
  const char* record;
  PaperStateKind kind;
};

class PaperStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(PaperStates, TheFirstRuleThatHoldsDecides) {
  EXPECT_EQ(paperState(Paper::fromJson(Json::parse(GetParam().record))), GetParam().kind);
}

// Moving a rule in paperState shows up here. With the summary test above the upload test, for
// example, the first row would give summarised instead of blocked. The last two rows leave out
// every status and differ only in has_file.
INSTANTIATE_TEST_SUITE_P(
    Records, PaperStates,
    ::testing::Values(StateCase{"BlockedBeatsACompletedSummary",
                                R"({"upload_status":"blocked","summarization_status":"completed"})",
                                PaperStateKind::blocked},
                      StateCase{"CompletedBeatsAFailedParse",
                                R"({"summarization_status":"completed","parsing_status":"failed"})",
                                PaperStateKind::summarised},
                      StateCase{"ParsingWaitsForCredits", R"({"parsing_status":"needs_credits"})",
                                PaperStateKind::needsCredits},
                      StateCase{"QueuedStage",
                                R"({"summarization_stage":"queued","parsing_status":"processing"})",
                                PaperStateKind::queued},
                      StateCase{"NothingAndAFile", R"({"has_file":true})", PaperStateKind::pdfOnly},
                      StateCase{"NothingAtAll", R"({})", PaperStateKind::noPdf}),
    test::CaseName());

TEST(PaperStateWords, TheParsingStepComesFirst) {
  // Both fields name a step, so this fails if the stage is read before the parsing status.
  EXPECT_EQ(processingStep(Paper::fromJson(
                Json::parse(R"({"parsing_status":"processing","summarization_stage":"summarizing"})"))),
            "reading the text");
  EXPECT_EQ(processingStep(Paper::fromJson(Json::parse(R"({"summarization_stage":"summarizing"})"))),
            "writing the summary");
  // An empty record has neither a parsing status nor a stage, so there is no step.
  EXPECT_EQ(processingStep(Paper::fromJson(Json::parse("{}"))), std::nullopt);
}

TEST(PaperStateWords, EachReasonForAMissingPdfHasItsOwnText) {
  // The texts are written out in full, so a change of wording in noPdfBody has to be made here
  // too. The last two rows, an unlisted reason and no reason, expect the same general text.
  const std::pair<std::optional<QString>, QString> cases[] = {
      {QStringLiteral("no_open_access_copy"),
       QStringLiteral("No open-access copy of its PDF was found, so it was added as a record. Its details, "
                      "references and notes still work, and nothing was charged.")},
      {QStringLiteral("over_page_limit"),
       QStringLiteral("Its PDF has more than 150 pages, so it wasn’t kept. Its details, references and notes "
                      "still work, and nothing was charged.")},
      {QStringLiteral("fetch_failed"),
       QStringLiteral(
           "We couldn’t download a usable copy of its PDF. Its details, references and notes still "
           "work, and nothing was charged.")},
      {QStringLiteral("same_pdf"),
       QStringLiteral("Another paper in this project already holds the same PDF, so this one was kept as a "
                      "record. Merge the two, or delete this one.")},
      {QStringLiteral("storage_full"),
       QStringLiteral(
           "Your storage was full when its PDF arrived, so it wasn’t kept. Its details, references "
           "and notes still work, and nothing was charged.")},
      {QStringLiteral("something_new"),
       QStringLiteral(
           "It was added as a record without its PDF, so there is no text to summarise. Its details "
           "and notes still work.")},
      {std::nullopt,
       QStringLiteral(
           "It was added as a record without its PDF, so there is no text to summarise. Its details "
           "and notes still work.")},
  };
  // The reason is printed on a mismatch, with "none" for the row that has no reason, to tell which
  // row failed.
  for (const auto& [reason, text] : cases)
    EXPECT_EQ(noPdfBody(reason), text) << reason.value_or("none").toStdString();
}

}  // namespace
}  // namespace quorvel
